#include "core/textencoding.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// The rewrites a turn of the event loop or the tick's records make, written and renamed on
// the sync worker: the loop never waits on the disk's journal for a name, a new file or a
// link, and reads the new bytes from the view it keeps until the worker's outcome comes
// back.

bool StorageRewrites::rewritesOnWorker() const
{
    // Outside a running event loop (a tool, the start before it, a test's own calls) the
    // caller may count on the file being in place when the call returns.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && !m_parts.rounds->closing() && !m_parts.rounds->staging() &&
           !m_parts.rounds->inRecordWork() && QThread::currentThread() == app->thread() &&
           QThread::currentThread()->loopLevel() > 0;
}

bool StorageRewrites::rewritesInTick() const
{
    return (m_parts.rounds->staging() || m_parts.rounds->inRecordWork()) && QCoreApplication::instance();
}

StorageRewrites::WorkerJob StorageRewrites::followedOnWorker(const QString &path) const
{
    if (m_onWorker.empty() || (!rewritesInTick() && !rewritesOnWorker()))
        return nullptr;
    return latestOnWorker(path);
}

std::optional<StorageRewrites::Written>
StorageRewrites::appendOnWorker(const QString &path, bool ownerOnly, bool wholeLines,
                                const std::function<QByteArray(Storage::Encoding)> &pieces)
{
    const WorkerJob pending = followedOnWorker(path);
    if (!pending)
        return std::nullopt;
    // Onto what readers are given: the bytes of the rewrite under way, or no file at all.
    QByteArray bytes = pending->remove ? QByteArray() : pending->bytes;
    const Storage::Encoding encoding = bytes.isEmpty() ? Storage::Encoding::Cp1251 : TextEncoding::of(bytes);
    QByteArray added = pieces(encoding);
    // A hand-edited last line without its line end would take the new line in.
    if (!bytes.isEmpty() && !StorageParts::endsWithLineEnd(bytes) && wholeLines && !added.isEmpty() &&
        !added.startsWith('\r') && !added.startsWith('\n'))
        bytes.append("\r\n");
    while (!added.isEmpty()) {
        bytes.append(added);
        added = pieces(encoding);
    }
    // A new file is made as the append would make it; else the permissions stay as the
    // rewrite before it leaves them.
    const std::optional<Stamp> over =
        pending->remove ? std::nullopt : std::optional<Stamp>(pending->viewStamp);
    // A refusal is reported as the rewrite's.
    return rewriteChecked(path, bytes, &over, pending->remove ? ownerOnly : pending->ownerOnly);
}

std::optional<Storage::Patched> StorageRewrites::patchOnWorker(const QString &path, const Stamp &from,
                                                               const QList<Storage::Piece> &pieces)
{
    using Outcome = AtomicWrite::Outcome;
    const WorkerJob pending = followedOnWorker(path);
    if (!pending)
        return std::nullopt;
    // Made from another version than the one readers are given: its writer reads again.
    if (pending->remove || from != pending->viewStamp)
        return Storage::Patched{Outcome::Stale, std::nullopt};
    QByteArray bytes = pending->bytes;
    for (const Storage::Piece &piece : pieces) {
        if (piece.offset < 0 || piece.offset + piece.bytes.size() > bytes.size()) {
            // Nothing of the patch is written: half of it would be a version nobody made.
            m_parts.reports->report(StorageProblem::Write, path, QStringLiteral("a piece beyond the end"));
            return Storage::Patched{Outcome::Failed, std::nullopt};
        }
    }
    for (const Storage::Piece &piece : pieces)
        bytes.replace(piece.offset, piece.bytes.size(), piece.bytes);
    const std::optional<Stamp> over = from;
    const Written written = rewriteChecked(path, bytes, &over, pending->ownerOnly);
    if (!written.ok)
        return Storage::Patched{written.stale ? Outcome::Stale : Outcome::Failed, std::nullopt};
    return Storage::Patched{Outcome::Written, viewStamp(path)};
}

StorageRewrites::Stamp StorageRewrites::nextViewStamp(const std::optional<Stamp> &base, qint64 size)
{
    // Told apart from every version on disk (no file has a negative change time).
    static qint64 views = 0;
    Stamp view = base.value_or(Stamp{});
    view.size = size;
    view.ctimeNs = -++views;
    return view;
}

StorageRewrites::WorkerJob StorageRewrites::latestOnWorker(const QString &path) const
{
    for (auto it = m_onWorker.rbegin(); it != m_onWorker.rend(); ++it) {
        if ((*it)->path == path)
            return *it;
    }
    return nullptr;
}

std::optional<StorageRewrites::Stamp> StorageRewrites::settledVersion(const QString &path,
                                                                      const std::optional<Stamp> &given)
{
    const WorkerJob job = m_onWorker.empty() ? nullptr : latestOnWorker(path);
    if (!job)
        return given;
    settleOnWorker(path);
    if (!given || *given != job->viewStamp)
        return given;
    if (job->outcome == AtomicWrite::Outcome::Written && job->placed)
        return job->placed;
    Stamp none;
    none.size = -2;
    none.ctimeNs = -1;
    return none;
}

StorageRewrites::Written StorageRewrites::rewriteOnWorker(const QString &path, const QByteArray &bytes,
                                                          const std::optional<Stamp> *from, bool ownerOnly,
                                                          const Settled &settled, const QStringList &newNames,
                                                          int watch, WorkerJob after, bool remove, bool tick)
{
    auto job = std::make_shared<WorkerRewrite>();
    job->path = path;
    job->bytes = bytes;
    job->remove = remove;
    job->tick = tick;
    job->ownerOnly = ownerOnly;
    job->watch = watch;
    job->settled = settled;
    if (after) {
        // Over the view of one still under way: what a merge puts the change onto is
        // what that one was made over.
        job->from = after->from;
        job->base = after->base;
        job->baseBytes = after->baseBytes;
        // Not begun: it never reaches the disk; its bytes are in this one. A turn's is
        // never left to the tick's round: the turn's replies wait for its own.
        if ((after->tick || !tick) && supersedeQueued(after))
            job->after = after->after;
        else
            job->after = std::move(after);
        if (!from)
            job->from.reset(); // unchecked: whatever is there goes
        else if (!job->from && job->after)
            // Checked over the view of an unchecked one: over what that one puts in place,
            // so another program's edit that comes after its rename is merged, not lost
            // (place() takes the version from it).
            job->from = std::optional<Stamp>(job->after->viewStamp);
    } else {
        if (from)
            job->from = *from;
        job->base = from ? *from : FileStamp::of(path);
        if (const Entry *held = m_parts.cache->files().find(path);
            from && held && *from == std::optional<Stamp>(held->stamp))
            job->baseBytes = held->bytes;
        else if (from && !*from)
            job->baseBytes = QByteArray();
        else if (from && m_mergeBase)
            job->baseBytes = *m_mergeBase;
    }
    job->viewStamp = nextViewStamp(job->base, bytes.size());
    m_onWorker.push_back(job);
    if (tick) {
        // Its round tells them, as it tells its own writer.
        job->carried = takeSuperseded(path);
        m_tickJobs.push_back(job);
    } else {
        m_turnJobs.push_back(job);
    }
    m_parts.cache->fresh().advance(path);
    m_parts.cache->watch().expectOwn(watch, path, remove ? IN_DELETE : IN_MOVED_TO);
    SyncRound part;
    part.beforeData([job](SyncRound &round) {
        int queued = WorkerRewrite::Queued;
        if (job->state.compare_exchange_strong(queued, WorkerRewrite::Running))
            place(*job, round);
    });
    part.addFolderOf(path);
    for (const QString &folder : newNames)
        part.addFolderOf(folder);
    if (tick) {
        // The tick's round that follows runs it first, then syncs its data and its name.
        m_parts.rounds->nextTick().absorb(std::move(part));
        m_parts.rounds->ensureTimer();
    } else {
        m_parts.rounds->toRound(std::move(part));
    }
    return {true, false, {}};
}

bool StorageRewrites::supersedeQueued(const WorkerJob &job)
{
    int queued = WorkerRewrite::Queued;
    if (!job->state.compare_exchange_strong(queued, WorkerRewrite::Cancelled))
        return false;
    job->applied = true;
    m_onWorker.remove(job);
    if (job->tick)
        std::erase(m_tickJobs, job);
    if (job->settled)
        parkSuperseded(job->path, std::move(job->settled));
    for (Settled &carried : job->carried)
        parkSuperseded(job->path, std::move(carried));
    job->carried.clear();
    return true;
}

StorageRewrites::WorkerJob StorageRewrites::queuedTickJob(const QString &path) const
{
    if (m_tickJobs.empty())
        return nullptr;
    WorkerJob job = latestOnWorker(path);
    if (!job || !job->tick || job->state.load() != WorkerRewrite::Queued)
        return nullptr;
    return job;
}

void StorageRewrites::place(WorkerRewrite &job, SyncRound &round)
{
    std::optional<std::optional<Stamp>> from = job.from;
    std::optional<QByteArray> base = job.baseBytes;
    AtomicWrite::Outcome outcome = AtomicWrite::Outcome::Stale;
    std::optional<Stamp> written;
    QString reason;
    int replacedFd = -1;
    qint64 replacedFrom = 0;
    // Made over an earlier one's view: over what that one put in place, else over what
    // it was made over (its bytes are in this one's).
    if (const WorkerRewrite *before = job.after.get(); before && from) {
        const std::lock_guard<std::mutex> lock(job.after->lock);
        if (before->remove && before->outcome == AtomicWrite::Outcome::Written) {
            from = std::optional<Stamp>(); // it goes where no file is now
            base = QByteArray();
        } else if (before->outcome == AtomicWrite::Outcome::Written && before->placed) {
            from = before->placed;
            base = before->bytes;
        } else {
            from = before->usedFrom;
            base = before->usedBase;
        }
    }
    if (from && *from && !base) {
        // What it was made over, should the file turn out changed: read while it is still
        // that version, so the change can be made again over another program's.
        QByteArray bytes;
        const QByteArray native = FileIo::nativePath(job.path);
        if (FileStamp::of(job.path) == *from && FileIo::readWhole(native, (**from).size, bytes) &&
            FileStamp::of(job.path) == *from)
            base = std::move(bytes);
    }
    // A folder it goes into that is not there yet is made here, each a new name above it.
    QStringList newFolders;
    if (!job.remove && !FileIo::makeParent(job.path, &reason, &newFolders))
        outcome = AtomicWrite::Outcome::Failed;
    for (const QString &folder : std::as_const(newFolders))
        round.addFolderOf(folder);
    if (job.remove)
        outcome = unlinkOver(job.path, from, &reason, &replacedFd, &replacedFrom);
    else if (reason.isEmpty())
        outcome =
            from ? AtomicWrite::writeFrom(job.path, job.bytes, job.ownerOnly, *from, &written, &reason,
                                          &replacedFd, &round, &replacedFrom)
                 : AtomicWrite::write(job.path, job.bytes, job.ownerOnly, nullptr, &written, &reason, &round);
    // The new file under its name (the rename changed its change time): the version a
    // rewrite made over this one's bytes expects. Found changed already (an append through
    // a descriptor opened after the rename, or another file renamed over it), it is a
    // version no file has, so that rewrite goes stale and its change is made again over
    // the other program's file, from this one's bytes.
    std::optional<Stamp> placed;
    if (outcome == AtomicWrite::Outcome::Written && written) {
        const std::optional<Stamp> now = FileStamp::of(job.path);
        placed = written;
        if (now && now->inode == written->inode && now->device == written->device)
            placed = now;
        if (placed != now || now->size != written->size || now->mtimeNs != written->mtimeNs)
            placed->size = -2;
    }
    {
        const std::lock_guard<std::mutex> lock(job.lock);
        job.outcome = outcome;
        job.written = written;
        job.placed = placed;
        job.reason = reason;
        job.replacedFd = replacedFd;
        job.replacedFrom = replacedFrom;
        job.usedFrom = from;
        job.usedBase = base;
        job.state = WorkerRewrite::Placed;
    }
    job.placedSignal.notify_all();
}

AtomicWrite::Outcome StorageRewrites::unlinkOver(const QString &path,
                                                 const std::optional<std::optional<Stamp>> &from,
                                                 QString *reason, int *replacedFd, qint64 *replacedFrom)
{
    AtomicWrite::Outcome outcome = AtomicWrite::Outcome::Written;
    const QByteArray native = FileIo::nativePath(path);
    // Checked: only the version it was made over goes; another program's stays. Nothing
    // there (or no plain file) is as asked.
    if (const std::optional<Stamp> now = FileStamp::of(path); now && from && now != *from) {
        outcome = AtomicWrite::Outcome::Stale;
    } else if (now) {
        // Kept open past the removal: what is appended to it after the look is not lost.
        *replacedFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        *replacedFrom = now->size;
        const bool refused = StorageParts::removalRefused(path);
        if (refused || FileIo::unlinkFile(native.constData()) != 0) {
            *reason = refused ? QStringLiteral("Permission denied") : FileIo::errnoText(errno);
            outcome = AtomicWrite::Outcome::Failed;
            if (*replacedFd >= 0)
                ::close(*replacedFd);
            *replacedFd = -1;
        }
    }
    return outcome;
}

bool StorageRewrites::removalPending(const QString &path) const
{
    if (m_onWorker.empty())
        return false;
    const WorkerJob job = latestOnWorker(path);
    return job && job->remove;
}

std::optional<StorageRewrites::Written> StorageRewrites::removeOnWorker(const QString &path,
                                                                        const std::optional<Stamp> *read)
{
    // A removal in the tick's records (or a deferred record a reader ran) is unlinked by
    // the sync worker as the first step of the tick's round, as a record's rewrite is
    // renamed there; any other outside a running event loop is made at once.
    const bool tick = rewritesInTick();
    if (!tick && !rewritesOnWorker())
        return std::nullopt;
    const WorkerJob pending = m_onWorker.empty() ? nullptr : latestOnWorker(path);
    if (pending && pending->remove) {
        // Already going: a version read before it is older than what readers are given.
        if (read && *read)
            return changedSinceRead(path);
        return Written{true, false, {}};
    }
    std::optional<Stamp> from;
    if (read) {
        if (pending && *read != std::optional<Stamp>(pending->viewStamp))
            return changedSinceRead(path); // read again: the view is newer
        if (!pending) {
            takeLateWrites(path, false);
            from = *read && (*read)->isOwn() ? m_parts.cache->onDisk(path, **read) : *read;
            if (FileStamp::of(path) != from) {
                m_parts.cache->invalidate(path);
                return Written{false, true, {}};
            }
            if (!from)
                return Written{true, false, {}};
        }
    } else if (!pending && !FileStamp::of(path)) {
        return std::nullopt; // nothing of the layer's to go: the caller's own answer
    }
    // Refused before anything is handed over: the caller keeps what it would have taken.
    const QString folder = QFileInfo(path).absolutePath();
    const bool refused = StorageParts::removalRefused(path);
    if (refused || ::access(FileIo::nativePath(folder).constData(), W_OK | X_OK) != 0) {
        const QString reason = refused ? QStringLiteral("Permission denied") : FileIo::errnoText(errno);
        m_parts.reports->report(StorageProblem::Remove, path, reason);
        return Written{false, false, QStringLiteral("%1 cannot be deleted").arg(path)};
    }
    // The cache keeps what it holds until the outcome: the bytes a merge would start from.
    m_parts.appends->dropAppendRecords(path);
    m_parts.appends->dropUnfolded(path); // lines not folded yet go with the file
    const std::optional<Stamp> *over = read ? (pending ? read : &from) : nullptr;
    // A rewrite still queued that it takes the place of: its writer hears with this one.
    return toldSuperseded(path,
                          rewriteOnWorker(path, QByteArray(), over, false, {}, {},
                                          m_parts.cache->watch().watchFolderOf(path), pending, true, tick));
}

bool StorageRewrites::applyRemoval(const WorkerJob &job, AtomicWrite::Outcome outcome, bool later)
{
    m_parts.cache->invalidate(job->path);
    switch (outcome) {
    case AtomicWrite::Outcome::Written:
        m_parts.reports->resolved(StorageProblem::Remove, job->path);
        if (!later) {
            FolderWatch &watch = m_parts.cache->watch();
            watch.remember(job->path, watch.watchFolderOf(job->path), false, Stamp{});
        }
        return true;
    case AtomicWrite::Outcome::Stale: {
        // Another program changed it since it was read: his lines stay, the ones it
        // removed go (see mergeStale()).
        if (later)
            return true;
        mergeStale(*job);
        return true;
    }
    case AtomicWrite::Outcome::Failed:
        m_parts.reports->report(StorageProblem::Remove, job->path, job->reason);
        return false;
    }
    return true;
}

void StorageRewrites::settleOnWorker(const QString &path)
{
    // A stale one's change is made again over the other program's version, as a rewrite
    // of its own: that one is put in place too (a few times at most, should he go on).
    for (int pass = 0; pass < 8 && !m_onWorker.empty() && latestOnWorker(path); ++pass)
        settleJobsOf(path);
}

void StorageRewrites::settleJobsOf(const QString &path)
{
    std::vector<WorkerJob> jobs;
    for (const WorkerJob &job : m_onWorker) {
        if (job->path == path)
            jobs.push_back(job);
    }
    for (const WorkerJob &job : jobs) {
        int queued = WorkerRewrite::Queued;
        if (job->state.compare_exchange_strong(queued, WorkerRewrite::Running)) {
            // Not begun on the worker: made here, its sync joining this turn's round.
            SyncRound later;
            place(*job, later);
            later.addFolderOf(job->path);
            m_parts.rounds->toRound(std::move(later));
        } else {
            // Under way on the worker: the writer of another kind waits for its rename.
            std::unique_lock<std::mutex> lock(job->lock);
            job->placedSignal.wait(lock, [&job] { return job->state.load() == WorkerRewrite::Placed; });
        }
        applyWorkerRewrite(job);
    }
}

bool StorageRewrites::applyWorkerRewrite(const WorkerJob &job, bool refused)
{
    if (job->applied)
        return true;
    job->applied = true;
    m_onWorker.remove(job);
    if (job->tick)
        std::erase(m_tickJobs, job);
    AtomicWrite::Outcome outcome;
    {
        const std::lock_guard<std::mutex> lock(job->lock);
        outcome = job->outcome;
    }
    m_parts.cache->fresh().advance(job->path);
    const bool later = latestOnWorker(job->path) != nullptr;
    if (job->replacedFd >= 0)
        watchReplaced(job->path, job->replacedFd, job->replacedFrom);
    bool ok = true;
    if (job->remove) {
        ok = applyRemoval(job, outcome, later);
        if (job->settled)
            job->settled(outcome);
        return ok;
    }
    switch (outcome) {
    case AtomicWrite::Outcome::Written:
        m_parts.cache->watch().expectOwn(job->watch, job->path, IN_MOVED_TO);
        // Held as these bytes only while the file is still exactly as the worker left it.
        if (!later && job->placed && FileStamp::of(job->path) == job->placed)
            rewritten(job->path, job->bytes, job->placed, job->watch, job->ownerOnly);
        else {
            m_parts.reports->resolved(StorageProblem::Write, job->path);
            m_parts.appends->closeKept(job->path); // it holds the file the new one replaced
            m_parts.cache->invalidate(job->path);
        }
        // The new file is what readers were given meanwhile: a bad line told of then is
        // no news, nor one of the version the writer kept the lines of.
        if (const std::optional<Stamp> now = job->placed; now && !later) {
            m_parts.reports->carryBadLine(job->path, job->viewStamp, *now);
            if (job->carryFrom)
                m_parts.reports->carryBadLine(job->path, *job->carryFrom, *now);
        }
        break;
    case AtomicWrite::Outcome::Stale: {
        m_parts.cache->invalidate(job->path);
        // A later rewrite of the file under way holds this one's bytes and goes over the
        // same version: it merges the other program's edit, or takes the place.
        if (job->settled || later)
            break;
        // Without the bytes it was made over, mergeStale() reports it not written.
        mergeStale(*job);
        break;
    }
    case AtomicWrite::Outcome::Failed:
        m_parts.cache->invalidate(job->path);
        m_parts.reports->report(StorageProblem::Write, job->path, job->reason);
        ok = false;
        break;
    }
    if (job->settled)
        job->settled(outcome);
    // Those it took the place of: their change made again with its own by the merge (or
    // carried by a later rewrite), else as it went; not durable when its round was refused.
    AtomicWrite::Outcome carried = outcome;
    if (outcome == AtomicWrite::Outcome::Stale && !job->settled)
        carried = AtomicWrite::Outcome::Written;
    if (carried == AtomicWrite::Outcome::Written && refused)
        carried = AtomicWrite::Outcome::Failed;
    for (const Settled &settled : std::exchange(job->carried, {}))
        settled(carried);
    return ok;
}

void StorageRewrites::stagedJoinTick()
{
    for (const WorkerJob &job : m_tickJobs)
        job->joined = true;
}

void StorageRewrites::commitTickStaged(bool synced, StorageRounds::TurnWrites &again)
{
    std::vector<WorkerJob> jobs;
    for (const WorkerJob &job : m_tickJobs) {
        if (job->joined)
            jobs.push_back(job);
    }
    for (const WorkerJob &job : jobs) {
        if (m_parts.rounds->closing())
            break;
        applyWorkerRewrite(job, !synced);
        // In place, but the disk may have dropped its bytes: written again from memory.
        if (!synced && !job->remove && job->outcome == AtomicWrite::Outcome::Written && job->placed)
            again.rewrites.append({job->path, *job->placed, job->bytes, job->ownerOnly});
    }
}

void StorageRewrites::dropStaged()
{
    // Nothing more is renamed: those the worker has not begun never are.
    for (const WorkerJob &job : m_tickJobs) {
        int queued = WorkerRewrite::Queued;
        if (job->state.compare_exchange_strong(queued, WorkerRewrite::Cancelled)) {
            job->applied = true;
            m_onWorker.remove(job);
        }
    }
    m_tickJobs.clear();
}

bool StorageRewrites::takeInWorkerRewrites(const std::vector<WorkerJob> &jobs, quint64 mark, bool synced,
                                           StorageRounds::TurnWrites &writes)
{
    bool ok = true;
    // A stale one's change made again is nobody's write: the replies that told of it wait
    // for its round instead.
    m_madeAgain = false;
    {
        const Storage::WriterScope nobody(QStringLiteral("\x01made again"));
        for (const WorkerJob &job : jobs) {
            if (m_parts.rounds->closing())
                break;
            if (!applyWorkerRewrite(job))
                ok = false;
            else if (!synced && job->outcome == AtomicWrite::Outcome::Written && job->placed)
                writes.rewrites.append({job->path, *job->placed, job->bytes, job->ownerOnly});
        }
    }
    if (m_madeAgain && m_parts.rounds->turnQueued())
        StorageParts::holdDurable(mark, m_parts.rounds->turnMark());
    return ok;
}
