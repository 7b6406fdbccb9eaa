#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/linemerge.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

#include <QCoreApplication>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// The checked rewrite: made over the version of the file read, looked at once more
// before the new file takes its place, and merged with an operator's edit that came in
// between; also the in-place patch and the removal decided on a version read, and the
// late writes into a file such a rewrite replaced.

Storage::Written Storage::rewriteOver(const QString &path, const QByteArray &bytes,
                                      const std::optional<Stamp> &from, bool ownerOnly,
                                      const Settled &settled)
{
    return m_rewrites->rewriteChecked(path, bytes, &from, ownerOnly, settled);
}

StorageRewrites::Written StorageRewrites::rewriteChecked(const QString &path, const QByteArray &bytes,
                                                         const std::optional<Stamp> *from, bool ownerOnly,
                                                         const Settled &settled)
{
    // Whatever came of it, the writers of rewrites it took the place of hear of it.
    return toldSuperseded(path, makeRewrite(path, bytes, from, ownerOnly, settled));
}

StorageRewrites::Written StorageRewrites::makeRewrite(const QString &path, const QByteArray &bytes,
                                                      const std::optional<Stamp> *from, bool ownerOnly,
                                                      const Settled &settled)
{
    // A record's rewrite (the tick's work, or a deferred record a reader ran) is made by
    // the sync worker as the first step of the next tick's round, renamed there and made
    // durable by the same round. Any other in a turn of a running event loop is made by
    // the worker as the first step of the turn's round; outside one it is on the disk when
    // this returns (its writer, and whoever reads the file next, count on that): renamed
    // at once, its new file and its name synced by the turn's round. Either way the loop
    // keeps its bytes for readers until the worker has put it in place.
    const bool staging =
        (m_parts.rounds->staging() || m_parts.rounds->inRecordWork()) && QCoreApplication::instance();
    const bool onWorker = staging || rewritesOnWorker();
    // A record of path waiting to run goes first: this one is made over what it leaves.
    if (!staging)
        m_parts.appends->runDeferred(path);
    // Made over a rewrite still under way on the worker (its view, or no version at all):
    // goes after it there. Outside a turn (no running loop, the exit) those are put in
    // place first.
    WorkerJob overJob;
    std::optional<Stamp> settledFrom;
    if (!m_onWorker.empty()) {
        if (WorkerJob pending = latestOnWorker(path);
            pending && onWorker &&
            (!from || *from == std::optional<Stamp>(pending->viewStamp) || (pending->remove && !*from))) {
            overJob = std::move(pending);
        } else if (pending && onWorker && from) {
            // Made from a version older than what the layer holds: read again (the view),
            // rather than wait here for the worker.
            return changedSinceRead(path);
        } else if (pending) {
            settledFrom = settledVersion(path, from ? *from : std::nullopt);
            if (from)
                from = &settledFrom;
        }
    }
    settleBeforeRewrite(path);
    // Late bytes in a file the last rewrite replaced go in first: the check below then
    // finds the file changed and the caller merges them.
    takeLateWrites(path, false);
    // Another program replaced or changed the file since it was read: what was made of
    // that read must not go over the new version. Nothing is written or reported; the
    // caller reads again.
    // A version the layer gave its own write without a look is held against the disk as
    // the stamp a look finds, while the file is still as the layer left it.
    std::optional<Stamp> looked;
    if (from && *from && (*from)->isOwn()) {
        looked = m_parts.cache->onDisk(path, **from);
        from = &looked;
    }
    if (!overJob && from && FileStamp::of(path) != *from)
        return changedSinceRead(path);
    if (overJob ? overJob->bytes == bytes && overJob->ownerOnly == ownerOnly && !overJob->remove
                : holdsAlready(path, bytes, ownerOnly)) {
        if (settled)
            settled(AtomicWrite::Outcome::Written);
        return {true, false, {}};
    }
    if (const std::optional<Written> refused = refusedOver(path))
        return *refused;
    QStringList newFolders;
    QString reason;
    // On the worker the folders are made there, before its new file.
    if (!onWorker && !FileIo::makeParent(path, &reason, &newFolders))
        return StorageParts::failed(*m_parts.reports, StorageProblem::Write, path, reason);
    const int watch = m_parts.cache->watch().watchFolderOf(path);
    if (onWorker)
        return rewriteOnWorker(path, bytes, from, ownerOnly, settled, newFolders, watch, std::move(overJob),
                               false, staging);
    return rewriteNow(path, bytes, from, ownerOnly, settled, newFolders, watch);
}

void StorageRewrites::settleBeforeRewrite(const QString &path)
{
    // As flushPending(path), but a rewrite under way on the worker stays there (this one
    // follows it).
    m_parts.appends->runDeferred(path);
    m_parts.appends->foldJournalOf(path);
    m_parts.appends->dropAppendRecords(path);
}

StorageRewrites::Written StorageRewrites::changedSinceRead(const QString &path)
{
    m_parts.cache->invalidate(path);
    return {false, true, QStringLiteral("%1 changed since it was read").arg(path)};
}

std::optional<StorageRewrites::Written> StorageRewrites::refusedOver(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(FileIo::nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return StorageParts::failed(*m_parts.reports, StorageProblem::Write, path,
                                    QStringLiteral("%1 is a folder").arg(path));
    // What cannot be read was never taken in, so writing over it would lose it.
    bool readable = S_ISREG(st.st_mode);
    if (readable) {
        const Entry *entry = m_parts.cache->files().find(path);
        if (!entry || entry->stamp != FileStamp::fromStat(st)) {
            const int fd = ::open(FileIo::nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            readable = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (!readable)
        return StorageParts::failed(*m_parts.reports, StorageProblem::KeptUnreadable, path,
                                    QStringLiteral("the file there cannot be read"));
    return std::nullopt;
}

StorageRewrites::Written StorageRewrites::rewriteNow(const QString &path, const QByteArray &bytes,
                                                     const std::optional<Stamp> *from, bool ownerOnly,
                                                     const Settled &settled, QStringList newNames, int watch)
{
    std::optional<Stamp> written;
    QString reason;
    // Looked at once more just before the rename, and the file replaced once more after it.
    // In place at once; its data and name are synced by the turn's round, off the event
    // loop, and until then the version it replaced is kept for a restart to put back.
    int replacedFd = -1;
    qint64 replacedFrom = 0;
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        from ? AtomicWrite::writeFrom(path, bytes, ownerOnly, *from, &written, &reason, &replacedFd, &later,
                                      &replacedFrom)
             : AtomicWrite::write(path, bytes, ownerOnly, nullptr, &written, &reason, &later);
    if (replacedFd >= 0)
        watchReplaced(path, replacedFd, replacedFrom);
    switch (outcome) {
    case AtomicWrite::Outcome::Stale:
        return changedSinceRead(path);
    case AtomicWrite::Outcome::Failed:
        return StorageParts::failed(*m_parts.reports, StorageProblem::Write, path, reason);
    case AtomicWrite::Outcome::Written:
        break;
    }
    m_parts.cache->watch().expectOwn(watch, path, IN_MOVED_TO);
    rewritten(path, bytes, written, watch, ownerOnly);
    if (written && !m_parts.rounds->staging() && !m_parts.rounds->inRecordWork())
        m_parts.rounds->keepTurnRewrite(path, *written, bytes, ownerOnly);
    later.addFolderOf(path);
    for (const QString &folder : std::as_const(newNames))
        later.addFolderOf(folder);
    m_parts.rounds->toRound(std::move(later));
    if (settled)
        settled(AtomicWrite::Outcome::Written);
    return {true, false, {}};
}

void StorageRewrites::mergeStale(const WorkerRewrite &job)
{
    const QString what =
        QStringLiteral("%1 changed while the program's change to it was written").arg(job.path);
    if (!job.usedBase) {
        m_parts.reports->report(StorageProblem::Write, job.path, what + QStringLiteral(": not written"));
        return;
    }
    // The change made again over the file as the other program left it: his lines stay,
    // the program's go where their neighbours are. Made over a version read here, so
    // another edit in the moment between is met by reading again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray theirs;
        const std::optional<Stamp> now = FileStamp::of(job.path);
        if (!now || !FileIo::readWhole(FileIo::nativePath(job.path), now->size, theirs)) {
            m_parts.reports->report(StorageProblem::Write, job.path, what + QStringLiteral(": not written"));
            return;
        }
        const std::optional<QByteArray> merged = LineMerge::apply(*job.usedBase, job.bytes, theirs);
        if (!merged) {
            m_parts.reports->report(StorageProblem::Write, job.path, what + QStringLiteral(": not written"));
            return;
        }
        // Should it meet yet another edit on the sync worker, it is made again over that.
        m_mergeBase = &theirs;
        const Written written = rewriteChecked(job.path, *merged, &now, job.ownerOnly);
        m_mergeBase = nullptr;
        if (written.ok) {
            m_madeAgain = true;
            return;
        }
        if (!written.stale) {
            m_parts.reports->report(StorageProblem::Write, job.path,
                                    what + QStringLiteral(": ") + written.error);
            return;
        }
    }
    m_parts.reports->report(StorageProblem::Write, job.path, what + QStringLiteral(": not written"));
}

Storage::Written Storage::rewriteTextOver(const QString &path, const QString &text,
                                          const std::optional<Stamp> &from, bool ownerOnly,
                                          const Settled &settled)
{
    return rewriteOver(path, encodeForRewrite(text, m_rewrites->rewriteEncoding(path, text)), from, ownerOnly,
                       settled);
}

Storage::Patched StorageRewrites::patch(const QString &path, const Stamp &given,
                                        const QList<Storage::Piece> &pieces)
{
    using Outcome = AtomicWrite::Outcome;
    if (const std::optional<Storage::Patched> followed = patchOnWorker(path, given, pieces))
        return *followed;
    settleOnWorker(path);
    // The watch's news taken in first: another program's change closes the descriptor
    // kept for the file, so one still kept is the file as the last patch left it.
    const bool vouched = m_parts.appends->patches().holds(path) && m_parts.cache->watch().vouchNow();
    // Kept open between patches while the folder's watch would tell of another program's
    // change (which closes it), as the appends' descriptors are; not through a link.
    const int watch = m_parts.cache->isWatched(path) ? m_parts.cache->watch().watchFolderOf(path) : -1;
    std::optional<Stamp> keptAs;
    SharedFd shared = m_parts.appends->patches().take(path, false, vouched ? &keptAs : nullptr);
    const bool unlooked = shared && watch >= 0 && keptAs == given;
    const Stamp from = unlooked ? given : m_parts.cache->onDisk(path, given);
    if (!shared) {
        const int opened = ::open(FileIo::nativePath(path).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (opened >= 0)
            shared = shareFd(opened);
    }
    if (!shared) {
        const int error = errno;
        m_parts.cache->invalidate(path);
        if (error == ENOENT || error == ENOTDIR)
            return {Outcome::Stale, std::nullopt};
        m_parts.reports->report(StorageProblem::Write, path, FileIo::errnoText(error));
        return {Outcome::Failed, std::nullopt};
    }
    // Closed when the last of its holders lets it go: this call, the kept ones, a round.
    const int fd = *shared;
    struct stat st
    {
    };
    // Another version than the one the pieces were made for: its writer reads it again.
    if (!unlooked &&
        (FileIo::lookAt(fd, st) != 0 || !S_ISREG(st.st_mode) || FileStamp::fromStat(st) != from)) {
        m_parts.cache->invalidate(path);
        return {Outcome::Stale, std::nullopt};
    }
    qint64 written = 0;
    for (const Storage::Piece &piece : pieces) {
        if (piece.offset < 0 || piece.offset + piece.bytes.size() > from.size) {
            // Nothing of the patch is written: half of it would be a version nobody made.
            m_parts.cache->invalidate(path);
            m_parts.reports->report(StorageProblem::Write, path, QStringLiteral("a piece beyond the end"));
            return {Outcome::Failed, std::nullopt};
        }
        written += piece.bytes.size();
    }
    // The bytes of exactly this version, when the layer holds them: the pieces close to
    // one another go as one write, the bytes between them as they are.
    std::optional<QByteArray> result;
    QByteArray before; // the same, as they were
    if (const Entry *held = m_parts.cache->files().find(path);
        held && held->stamp == from && held->bytes.size() == from.size) {
        before = held->bytes;
        result = held->bytes;
        for (const Storage::Piece &piece : pieces)
            result->replace(piece.offset, piece.bytes.size(), piece.bytes);
    }
    m_parts.cache->invalidate(path);
    const auto refused = [&](int error) {
        m_parts.reports->report(StorageProblem::Write, path, FileIo::errnoText(error));
        return Storage::Patched{Outcome::Failed, std::nullopt};
    };
    qint64 merged = 0;
    QList<std::pair<qint64, qint64>> covered; // what the merged writes covered
    if (result) {
        QList<std::pair<qint64, qint64>> spans; // [start, end) in offset order
        spans.reserve(pieces.size());
        for (const Storage::Piece &piece : pieces)
            spans.append({piece.offset, piece.offset + piece.bytes.size()});
        std::sort(spans.begin(), spans.end());
        constexpr qint64 MaxGap = 4096;
        for (qsizetype i = 0; i < spans.size();) {
            const qint64 start = spans.at(i).first;
            qint64 end = spans.at(i).second;
            for (++i; i < spans.size() && spans.at(i).first - end <= MaxGap; ++i)
                end = std::max(end, spans.at(i).second);
            if (end > start && !FileIo::writeAllAt(fd, result->constData() + start, end - start, start))
                return refused(errno);
            merged += end - start;
            covered.append({start, end});
        }
    } else {
        for (const Storage::Piece &piece : pieces) {
            if (!FileIo::writeAllAt(fd, piece.bytes.constData(), piece.bytes.size(), piece.offset))
                return refused(errno);
        }
    }
    if (result)
        written = merged; // the bytes between went too
    std::optional<Stamp> after;
    if (unlooked)
        after = Stamp::own(from, from.size); // as the watch vouches: only these bytes changed
    else if (FileIo::lookAt(fd, st) == 0 && qint64(st.st_size) == from.size)
        after = FileStamp::fromStat(st);
    // Durable with the tick's round in the tick (through the journal of its records when
    // the layer knows the bytes written over), else with the turn's (off the event loop).
    const bool journalled =
        after && result && watch >= 0 && (m_parts.rounds->staging() || m_parts.rounds->inRecordWork()) &&
        written <= AppendJournal::MaxRecordBytes &&
        m_parts.appends->journalWrite(
            path, shared, after->device, after->inode, false, [&](const QByteArray &name, QByteArray &into) {
                for (const auto &[start, end] : std::as_const(covered))
                    AppendJournal::patchFrameInto(into, name, start,
                                                  QByteArrayView(before).sliced(start, end - start),
                                                  QByteArrayView(*result).sliced(start, end - start));
            });
    if (journalled) {
        // Synced at the journal's checkpoint.
    } else if (after) {
        SyncRound part;
        part.add(shared, after->device, after->inode, written);
        m_parts.rounds->toRound(std::move(part));
    } else {
        m_parts.rounds->toRound(fd, {}, nullptr, written);
    }
    if (watch >= 0 && after) {
        m_parts.appends->patches().keep(path, std::move(shared), false, m_parts.rounds->ticks(), after);
        // The version written is known without a look until the watch tells otherwise.
        if (result)
            m_parts.cache->store(path, *after, *result, watch);
        else
            m_parts.cache->watch().remember(path, watch, true, *after);
    }
    m_parts.reports->resolved(StorageProblem::Write, path);
    return {Outcome::Written, after};
}

StorageRewrites::Written StorageRewrites::removeOver(const QString &path, const std::optional<Stamp> &read)
{
    return toldSuperseded(path, removeNow(path, read));
}

StorageRewrites::Written StorageRewrites::removeNow(const QString &path, const std::optional<Stamp> &read)
{
    m_parts.appends->runDeferred(path);
    if (const std::optional<Written> removed = removeOnWorker(path, &read))
        return *removed;
    // Made over the view of the tick's rewrite not begun yet: that rewrite never reaches
    // the disk, and the file goes if it is still the version the rewrite was made over.
    std::optional<Stamp> over = read;
    if (const WorkerJob queued = queuedTickJob(path); queued && !queued->after &&
                                                      read == std::optional<Stamp>(queued->viewStamp) &&
                                                      supersedeQueued(queued))
        over = queued->base;
    const std::optional<Stamp> view = settledVersion(path, over);
    takeLateWrites(path, false);
    const std::optional<Stamp> from = view && view->isOwn() ? m_parts.cache->onDisk(path, *view) : view;
    if (FileStamp::of(path) != from) {
        m_parts.cache->invalidate(path);
        return {false, true, {}};
    }
    if (!from)
        return {true, false, {}};
    // Kept open past the removal: what is appended to it after the look is not lost.
    const int fd = ::open(FileIo::nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!m_parts.facade->remove(path)) {
        if (fd >= 0)
            ::close(fd);
        return {false, false, QStringLiteral("%1 cannot be deleted").arg(path)};
    }
    if (fd >= 0)
        watchReplaced(path, fd, from->size);
    return {true, false, {}};
}

void StorageRewrites::watchReplaced(const QString &path, int fd, qint64 size)
{
    // A few files at a time: the oldest is let go (this may run inside a fold's commit,
    // where nothing may be appended).
    // One with late bytes waiting is let go only when all have them: folds that follow one
    // another faster than the ticks must not drop a line written into an older one.
    constexpr qsizetype MaxWatched = 16;
    if (m_replaced.size() >= MaxWatched) {
        qsizetype drop = 0;
        for (qsizetype i = 0; i < m_replaced.size(); ++i) {
            struct stat st
            {
            };
            if (::fstat(m_replaced.at(i).fd, &st) != 0 || st.st_size <= m_replaced.at(i).size) {
                drop = i;
                break;
            }
        }
        letGoReplaced(drop, m_parts.rounds->nextTick());
    }
    // Three ticks, and two seconds at least: a writer that is still not done by then (one
    // that opened it before the rename and was kept from writing that long) is not waited
    // for. Only ticks that come count: while the bot is idle the file stays watched.
    constexpr int LeastMs = 2000;
    const int tickMs = m_parts.rounds->tickMs();
    // Told of each late write, it keeps no timer running: the ticks that come for other work
    // age it, and the exit lets it go. Where no notification comes, the ticks look.
    const int watch = m_lateWrites.watch(fd);
    m_replaced.append({path, fd, size, std::max(3, (LeastMs + tickMs - 1) / std::max(1, tickMs)), watch});
    if (watch < 0) {
        m_parts.rounds->ensureTimer();
        return;
    }
    // Written between the rename and the watch: the next tick takes it in.
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_size > size)
        m_parts.rounds->ensureTimer();
}

bool StorageRewrites::replacedNeedLooks() const
{
    return std::any_of(m_replaced.cbegin(), m_replaced.cend(),
                       [](const Replaced &one) { return one.watch < 0; });
}

void StorageRewrites::letGoReplaced(qsizetype i, SyncRound &round)
{
    const Replaced gone = m_replaced.takeAt(i);
    if (gone.watch >= 0 && std::none_of(m_replaced.cbegin(), m_replaced.cend(),
                                        [&gone](const Replaced &one) { return one.watch == gone.watch; }))
        m_lateWrites.unwatch(gone.watch);
    // Its last close frees a file no name leads to: on the sync worker.
    round.closeAfter(gone.fd);
}

void StorageRewrites::takeLateWrites(const QString &path, bool ageing)
{
    for (qsizetype i = 0; i < m_replaced.size();) {
        Replaced &replaced = m_replaced[i];
        if (!path.isEmpty() && replaced.path != path) {
            ++i;
            continue;
        }
        struct stat st
        {
        };
        bool done = ::fstat(replaced.fd, &st) != 0;
        const FileStamp now = done ? FileStamp{} : FileStamp::fromStat(st);
        // Nothing else writes to a file no name leads to any more: it only grows by late
        // writes of those who opened it before. (A file another link still names is not
        // lost: it is left alone.)
        // The name it keeps until the new file is durable is none.
        const bool nameless =
            !done &&
            (st.st_nlink == 0 || (st.st_nlink == 1 && AtomicWrite::isKeptVersion(st.st_dev, st.st_ino)));
        const int fd = replaced.fd;
        if (nameless && now.size > replaced.size) {
            // Taken in so far before the append, which may come back here (a rewrite under
            // way outside a running loop put in place first, merged again): another writer
            // that opened it before may still come.
            const qint64 taken = replaced.size;
            const QString target = replaced.path;
            replaced.size = now.size;
            QByteArray late(now.size - taken, Qt::Uninitialized);
            if (FileIo::preadAll(fd, late.data(), late.size(), taken)) {
                QString error;
                // The file that took its place keeps its permissions. The append follows a
                // rewrite under way (or, outside a running loop, puts it in place first,
                // which may watch a file of its own): the list is looked up again after it.
                (void)m_parts.facade->append(target, late, false, &error);
            }
            const auto it = std::find_if(m_replaced.begin(), m_replaced.end(),
                                         [fd](const Replaced &one) { return one.fd == fd; });
            if (it == m_replaced.end())
                continue;
            i = it - m_replaced.begin();
        }
        if (!done && ageing)
            done = --m_replaced[i].ticksLeft <= 0;
        if (!done) {
            ++i;
            continue;
        }
        const auto it = std::find_if(m_replaced.begin(), m_replaced.end(),
                                     [fd](const Replaced &one) { return one.fd == fd; });
        if (it == m_replaced.end())
            continue;
        i = it - m_replaced.begin();
        letGoReplaced(i, m_parts.rounds->nextTick());
    }
}

StorageRewrites::StorageRewrites(const StorageParts::Context &parts)
    : m_parts(parts)
    , m_lateWrites([this] { takeLateWrites(QString(), false); })
{}

StorageRewrites::~StorageRewrites() = default;

void StorageRewrites::closeReplacedAfter(SyncRound &round)
{
    while (!m_replaced.isEmpty())
        letGoReplaced(0, round);
}

void StorageRewrites::closeKeptFiles()
{
    for (const WorkerJob &job : m_onWorker) {
        if (job->state.load() == WorkerRewrite::Placed && job->replacedFd >= 0)
            ::close(job->replacedFd);
    }
    for (const Replaced &replaced : std::as_const(m_replaced))
        ::close(replaced.fd);
}

std::optional<StorageRewrites::Stamp> StorageRewrites::viewStamp(const QString &path)
{
    if (const WorkerJob job = m_onWorker.empty() ? nullptr : latestOnWorker(path))
        return job->viewStamp;
    return stagedViewStamp(path);
}

std::optional<StorageRewrites::Stamp> StorageRewrites::stagedViewStamp(const QString &path)
{
    if (const WorkerJob job = m_tickJobs.empty() ? nullptr : latestOnWorker(path); job && job->tick)
        return job->viewStamp;
    return std::nullopt;
}

bool StorageRewrites::carryOnStaged(const QString &path, const Stamp &from)
{
    const WorkerJob job = m_tickJobs.empty() ? nullptr : latestOnWorker(path);
    if (!job || !job->tick || job->remove)
        return false;
    job->carryFrom = from;
    return true;
}

bool StorageRewrites::isStaged(const QString &path) const
{
    const WorkerJob job = m_onWorker.empty() ? nullptr : latestOnWorker(path);
    return job && !job->remove;
}

// --- the façade's checked writes --------------------------------------------------------

Storage::Patched Storage::patch(const QString &path, const Stamp &from, const QList<Piece> &pieces)
{
    return m_rewrites->patch(path, from, pieces);
}

Storage::Written Storage::removeOver(const QString &path, const std::optional<Stamp> &from)
{
    return m_rewrites->removeOver(path, from);
}

void Storage::watchReplaced(const QString &path, int fd, qint64 size)
{
    m_rewrites->watchReplaced(path, fd, size);
}
