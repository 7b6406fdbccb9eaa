#include "core/namedtimer.h"
#include "storage/atomicwrite.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"

#include <QCoreApplication>
#include <QTimer>

#include <limits>

#include <sys/inotify.h>

// The deferred records and the background tick: once a second, only while something
// waits for it, the second's records are written in one batch, the rewrites among them
// staged beside their files until the tick's round has made them durable.

void Storage::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    if (m_deferred.appendLater(path, text, ownerOnly)) {
        m_fresh.advance(path);
        ensureTimer();
    }
}

void Storage::defer(const QString &path, std::function<void()> flush)
{
    m_deferred.defer(path, std::move(flush));
    m_fresh.advance(path);
    ensureTimer();
}

void Storage::flushPending(const QString &path)
{
    runDeferred(path);
    settleOnWorker(path);
    settleStaged(path);
    foldJournalOf(path);
}

void Storage::foldJournalOf(const QString &path)
{
    if (m_journals.empty())
        return;
    if (auto it = m_journals.find(path);
        it != m_journals.end() && (it->second->hasRecords() || it->second->folding()))
        it->second->fold();
}

void Storage::runDeferred(const QString &path)
{
    if (m_deferred.isEmpty())
        return;
    ++m_recordWork;
    m_deferred.run(path);
    --m_recordWork;
}

void Storage::flushAll()
{
    // The rounds under way end first: their files take their places. What waited for a
    // later round runs with the exit's.
    ++m_syncingAll;
    m_worker.finish();
    flushPending([](NewestFirstJournal &journal) { journal.fold(); });
    // Every file an append journal holds is synced, and the journals go.
    for (const auto &[folder, journal] : m_appendJournals)
        journal->checkpoint(m_nextTick);
    finishRounds();
    // Only once every rename is done: what was written to a replaced file after its last
    // look goes into the file that took its place, and that is made durable too.
    takeLateWrites(QString(), true);
    for (const Replaced &replaced : std::as_const(m_replaced))
        m_nextTick.closeAfter(replaced.fd);
    m_replaced.clear();
    closeAllKept();
    finishRounds();
    --m_syncingAll;
}

void Storage::finishRounds()
{
    // Whatever waits for a round, waited for here (the exit); a round's renames make
    // names for one more.
    for (int round = 0; round < 4; ++round) {
        if (m_turnQueued)
            submitTurn();
        if (!m_tickInFlight && (!m_staged.empty() || !m_nextTick.isEmpty() || !m_lazy.isEmpty()))
            submitTick();
        m_worker.finish();
        if (!m_turnQueued && m_nextTick.isEmpty() && m_staged.empty() && m_lazy.isEmpty())
            break;
    }
}

void Storage::tick()
{
    // The rounds that did not wake the loop (nothing waited for them): a lazy one may end
    // a fold, which then takes its place in this turn.
    if (!m_flushing)
        m_worker.collect();
    // The last round still runs (a slow disk): its records wait for the next tick.
    if (m_flushing || m_tickInFlight)
        return;
    ++m_ticks;
    writeAgainLater();
    // Yesterday's day files and the like: closed once they stop growing.
    m_openAppends.closeIdle(m_ticks, 60);
    m_openPatches.closeIdle(m_ticks, 60);
    m_staging = true;
    flushPending([this](NewestFirstJournal &journal) { journal.tick(m_tickMs, m_nextTick); });
    tickAppendJournals();
    m_staging = false;
    submitTick();
}

void Storage::tickAppendJournals()
{
    for (const auto &[folder, journal] : m_appendJournals) {
        QString failure;
        if (journal->tick(m_nextTick, &failure))
            continue;
        // Its files are synced by this round instead: nothing is lost, the operator hears.
        report(Problem::Write, AppendJournal::pathIn(folder), failure);
    }
}

void Storage::appendJournalsAfterRound(bool synced)
{
    for (auto it = m_appendJournals.begin(); it != m_appendJournals.end();) {
        it->second->afterRound(synced);
        it = it->second->idle() ? m_appendJournals.erase(it) : std::next(it);
    }
}

void Storage::submitTick()
{
    for (Staged &staged : m_staged)
        staged.inTick = true;
    if (holdOrJoinLazy())
        return;
    if (m_nextTick.isEmpty())
        return afterTickRound(true, QString());
    // The worker syncs each file the tick wrote; the new files take their places in the
    // turn that hears it is done. A round that leaves this thread nothing to do (only
    // appends to sync) while more work waits wakes it only if it fails: the next tick,
    // which comes for that work, takes its end in.
    // The last round of a busy spell answers all the same: no tick is coming for it, and
    // one kept for it alone would wake an idle bot a second later.
    bool quiet = m_staged.empty() && m_replaced.isEmpty() && recordsWait();
    for (const auto &[path, journal] : m_journals)
        quiet = quiet && !journal->awaitingRound();
    m_tickInFlight = true;
    m_worker.submit(
        std::exchange(m_nextTick, {}),
        [this](bool ok, const QString &failure) { afterTickRound(ok, failure); },
        quiet ? SyncWorker::Answer::OnFailure : SyncWorker::Answer::Always);
    if (quiet)
        ensureTimer();
}

void Storage::afterTickRound(bool synced, const QString &failure)
{
    m_tickInFlight = false;
    if (m_closing)
        return;
    // Nothing it held may be taken as durable: the operator hears that the disk refused.
    if (!synced)
        reportFailedRound(failure);
    // A failed round leaves each new file to sync itself before its rename.
    std::list<Staged> staged;
    for (auto it = m_staged.begin(); it != m_staged.end();) {
        auto next = std::next(it);
        if (it->inTick)
            staged.splice(staged.end(), m_staged, it);
        it = next;
    }
    m_stagedRoundRefused = !synced;
    for (Staged &one : staged)
        commitStaged(one, synced);
    m_stagedRoundRefused = false;
    for (auto &[path, journal] : m_journals)
        journal->afterRound(synced);
    appendJournalsAfterRound(synced);
    takeLateWrites(QString(), true);
    stopWhenIdle();
}

void Storage::stopWhenIdle()
{
    // Nothing to do, nothing done: the next record starts the timer again.
    if (m_timer && !hasPendingWork()) {
        m_timer->stop();
        wakeForFolds();
        armLazyWake();
    }
}

bool Storage::roundMayWait() const
{
    // New files wait for it before they take their places, writes the disk refused to be
    // tried again: those rounds run at once. A replaced file is only watched (its close
    // waits with the round), and a fold of lines nobody is told of rides the lazy round
    // while more keep coming; once they stop, it is put in place at once.
    if (!m_staged.empty() || !m_retryLater.rewrites.isEmpty() || !m_retryLater.appends.isEmpty())
        return false;
    for (const auto &[path, journal] : m_journals) {
        if (journal->awaitingRound() && !journal->linesComing())
            return false;
    }
    return true;
}

qint64 Storage::lazyWaitMs() const
{
    if (m_lazy.isEmpty())
        return -1;
    return std::max<qint64>(0, qint64(LazyTicks) * m_tickMs - m_lazySince.elapsed());
}

bool Storage::holdOrJoinLazy()
{
    const bool mayWait = m_syncingAll == 0 && !m_closing && QCoreApplication::instance() && roundMayWait();
    if (mayWait && !m_nextTick.isEmpty()) {
        if (m_lazy.isEmpty())
            m_lazySince.start();
        m_lazy.absorb(std::exchange(m_nextTick, {}));
    }
    if (m_lazy.isEmpty())
        return false;
    if (mayWait && lazyWaitMs() > 0) {
        // Nothing runs now: the journals hear of no round; a replaced file's watch ages.
        takeLateWrites(QString(), true);
        stopWhenIdle();
        return true;
    }
    bool checkpoint = false;
    for (const auto &[folder, journal] : m_appendJournals)
        checkpoint = checkpoint || journal->checkpointWaits();
    if (mayWait && !checkpoint) {
        // Due, and nothing waits for its end: it wakes the loop only if it fails.
        submitLazy();
        takeLateWrites(QString(), true);
        stopWhenIdle();
        return true;
    }
    // The parts that waited first, in the order they were written.
    m_lazy.absorb(std::exchange(m_nextTick, {}));
    m_nextTick = std::exchange(m_lazy, {});
    m_lazySince.invalidate();
    if (m_lazyWake)
        m_lazyWake->stop();
    return false;
}

void Storage::submitLazy()
{
    if (m_lazy.isEmpty() || m_closing)
        return;
    m_lazySince.invalidate();
    if (m_lazyWake)
        m_lazyWake->stop();
    // Beside the turn's round, which wakes the loop: this one only if it fails.
    m_worker.submit(
        std::exchange(m_lazy, {}), [this](bool ok, const QString &failure) { afterLazyRound(ok, failure); },
        SyncWorker::Answer::OnFailure);
}

void Storage::afterLazyRound(bool synced, const QString &failure)
{
    if (m_closing)
        return;
    if (!synced)
        reportFailedRound(failure);
    for (auto &[path, journal] : m_journals)
        journal->afterRound(synced);
    appendJournalsAfterRound(synced);
    if (hasPendingWork())
        ensureTimer();
}

void Storage::armLazyWake()
{
    const qint64 wait = lazyWaitMs();
    if (wait < 0 || (m_timer && m_timer->isActive()))
        return;
    startWake(m_lazyWake, wait);
}

void Storage::startWake(QTimer *&wake, qint64 ms)
{
    if (!wake) {
        wake = new QTimer(this);
        wake->setSingleShot(true);
        wake->setTimerType(Qt::CoarseTimer);
        connect(wake, &QTimer::timeout, this, &Storage::ensureTimer);
    }
    wake->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

Storage::Written Storage::stage(const QString &path, const QByteArray &bytes,
                                const std::optional<Stamp> *from, bool ownerOnly, const Settled &settled,
                                const QStringList &newFolders, int watch)
{
    auto file = std::make_unique<AtomicWrite::NewFile>();
    QString reason;
    if (!file->open(path, ownerOnly, &reason))
        return {false, false, reason};
    if (!file->write(bytes)) {
        reason = file->file().errorString();
        file->cancel();
        return {false, false, reason};
    }
    if (!file->finishWriting(&reason)) {
        file->cancel();
        return {false, false, reason};
    }
    Staged staged;
    staged.path = path;
    staged.file = std::move(file);
    staged.bytes = bytes;
    staged.watch = watch;
    staged.ownerOnly = ownerOnly;
    staged.settled = settled;
    if (from)
        staged.from = *from;
    // What the writer made his bytes from: what a merge would put his change onto.
    if (Staged *prior = findStaged(path)) {
        staged.base = prior->base;
        staged.baseBytes = prior->baseBytes;
        // Its bytes are in the new one (made over its view) or overwritten by it.
        supersedeStaged(prior);
        staged.carried = takeSuperseded(path);
    } else {
        staged.base = from ? *from : stampOf(path);
        if (const Entry *held = m_cache.find(path);
            from && held && *from == std::optional<Stamp>(held->stamp))
            staged.baseBytes = held->bytes;
        else if (from && !*from)
            staged.baseBytes = QByteArray();
    }
    // Told apart from every version on disk (no file has a negative change time).
    static qint64 views = 0;
    staged.viewStamp = staged.base.value_or(Stamp{});
    staged.viewStamp.size = bytes.size();
    staged.viewStamp.ctimeNs = -++views;
    m_nextTick.add(staged.file->handle(), bytes.size());
    for (const QString &folder : newFolders)
        m_nextTick.addFolderOf(folder);
    m_staged.push_back(std::move(staged));
    m_fresh.advance(path);
    ensureTimer();
    return {true, false, {}};
}

void Storage::supersedeStaged(Staged *staged)
{
    staged->file->cancel();
    // Its bytes are in the write that replaces it: told when that one settles.
    if (staged->settled)
        parkSuperseded(staged->path, std::move(staged->settled));
    for (Settled &carried : staged->carried)
        parkSuperseded(staged->path, std::move(carried));
    m_staged.remove_if([staged](const Staged &one) { return &one == staged; });
}

void Storage::parkSuperseded(const QString &path, Settled settled)
{
    m_superseded.emplace_back(path, std::move(settled));
}

Storage::Written Storage::toldSuperseded(const QString &path, Written written)
{
    if (m_superseded.empty())
        return written;
    // Outside a running event loop a write is done when it returns, as its own writer hears.
    if (written.ok && m_turnQueued && rewritesOnWorker()) {
        // Made, not yet durable: they hear with the turn's replies.
        for (Settled &settled : takeSuperseded(path))
            m_turnWaiters.push_back(std::move(settled));
        return written;
    }
    tellSuperseded(path, written.ok      ? AtomicWrite::Outcome::Written
                         : written.stale ? AtomicWrite::Outcome::Stale
                                         : AtomicWrite::Outcome::Failed);
    return written;
}

std::vector<Storage::Settled> Storage::takeSuperseded(const QString &path)
{
    std::vector<Settled> taken;
    for (auto it = m_superseded.begin(); it != m_superseded.end();) {
        if (it->first == path) {
            taken.push_back(std::move(it->second));
            it = m_superseded.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void Storage::tellSuperseded(const QString &path, AtomicWrite::Outcome outcome)
{
    for (const Settled &settled : takeSuperseded(path))
        settled(outcome);
}

void Storage::commitStaged(Staged &staged, bool synced)
{
    if (synced)
        staged.file->markSynced();
    std::optional<Stamp> written;
    QString reason;
    int replacedFd = -1;
    qint64 replacedFrom = 0;
    // Unsynced (a writer of path came first, or the round failed): in place at once, synced
    // by a round of its own.
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        staged.from ? staged.file->commit(&*staged.from, &written, &reason, nullptr, &replacedFd, &later,
                                          &replacedFrom)
                    : staged.file->commit(nullptr, &written, &reason, nullptr, nullptr, &later);
    if (!later.isEmpty())
        toRound(std::move(later));
    if (replacedFd >= 0)
        watchReplaced(staged.path, replacedFd, replacedFrom);
    if (outcome == AtomicWrite::Outcome::Written) {
        m_watch.expectOwn(staged.watch, staged.path, IN_MOVED_TO);
        rewritten(staged.path, staged.bytes, written, staged.watch, staged.ownerOnly);
        // The new file is what readers were given meanwhile: a bad line told of then is
        // no news, nor one of the version the writer kept the lines of.
        if (const std::optional<Stamp> now = stampOf(staged.path)) {
            m_reports.carryBadLine(staged.path, staged.viewStamp, *now);
            if (staged.carryFrom)
                m_reports.carryBadLine(staged.path, *staged.carryFrom, *now);
        }
        // The renamed name is synced by the next tick's round.
        m_nextTick.addFolderOf(staged.path);
        ensureTimer();
    } else {
        invalidate(staged.path);
    }
    // Another program's edit since the read is not a failure: its writer reads again.
    if (outcome == AtomicWrite::Outcome::Failed)
        report(Problem::Write, staged.path, reason);
    if (staged.settled)
        staged.settled(outcome);
    else if (outcome == AtomicWrite::Outcome::Stale)
        mergeStale(staged);
    // Those it superseded: made again with it by the merge, else as it went; not durable
    // when its round was refused.
    AtomicWrite::Outcome carried = outcome;
    if (outcome == AtomicWrite::Outcome::Stale && !staged.settled)
        carried = AtomicWrite::Outcome::Written;
    if (carried == AtomicWrite::Outcome::Written && m_stagedRoundRefused)
        carried = AtomicWrite::Outcome::Failed;
    for (const Settled &settled : staged.carried)
        settled(carried);
}

void Storage::settleStaged(const QString &path)
{
    for (auto it = m_staged.begin(); it != m_staged.end(); ++it) {
        if (it->path != path)
            continue;
        Staged staged = std::move(*it);
        m_staged.erase(it);
        if (staged.settled) {
            // Its writer puts his change onto what the other writer leaves (a later tick).
            staged.file->cancel();
            staged.settled(AtomicWrite::Outcome::Stale);
            for (const Settled &carried : staged.carried)
                carried(AtomicWrite::Outcome::Stale);
            return;
        }
        // Its round may still be syncing a copy of the descriptor: the writer finds it in
        // place now, and a round of the writer's turn syncs it once more.
        commitStaged(staged, false);
        return;
    }
}

Storage::Staged *Storage::findStaged(const QString &path)
{
    for (Staged &staged : m_staged) {
        if (staged.path == path)
            return &staged;
    }
    return nullptr;
}

namespace {

// What readers are given of a rewrite not in place yet: its bytes, under a version of its
// own, made on the first read.
CachedFile *viewOf(std::unique_ptr<CachedFile> &view, const QByteArray &bytes, const FileStamp &stamp)
{
    if (!view) {
        view = std::make_unique<CachedFile>();
        view->bytes = bytes;
        view->stamp = stamp;
        view->racy = true;
    }
    return view.get();
}

} // namespace

Storage::Entry *Storage::stagedView(const QString &path)
{
    // A rewrite under way on the worker is newer than any staged one.
    if (const WorkerJob job = m_onWorker.empty() ? nullptr : latestOnWorker(path))
        return viewOf(job->view, job->bytes, job->viewStamp);
    if (m_staged.empty())
        return nullptr;
    Staged *staged = findStaged(path);
    // Stamped as the version the new file goes over: a rewrite made from this view
    // replaces the staged one.
    return staged ? viewOf(staged->view, staged->bytes, staged->viewStamp) : nullptr;
}

bool Storage::hasPendingWork() const
{
    return !m_replaced.isEmpty() || !m_nextTick.isEmpty() || m_tickInFlight || !m_staged.empty() ||
           !m_retryLater.rewrites.isEmpty() || !m_retryLater.appends.isEmpty() || recordsWait();
}

bool Storage::recordsWait() const
{
    if (!m_deferred.isEmpty())
        return true;
    for (const auto &[folder, journal] : m_appendJournals) {
        if (journal->waits())
            return true;
    }
    for (const auto &[path, journal] : m_journals) {
        if (journal->needsTick() || journal->foldWaitMs(m_tickMs) == 0)
            return true;
    }
    return false;
}

void Storage::reportFailedRound(const QString &failure)
{
    // The failure names the file (or folder) first, then the reason: told once a file.
    report(Problem::Sync, failure.section(QLatin1Char(':'), 0, 0), failure.section(QStringLiteral(": "), 1));
}

void Storage::wakeForFolds()
{
    // Lines that only wait for their fold keep no timer running: one wake-up when the
    // first of them may be due.
    qint64 wait = -1;
    for (const auto &[path, journal] : m_journals) {
        const qint64 ms = journal->foldWaitMs(m_tickMs);
        if (ms >= 0 && (wait < 0 || ms < wait))
            wait = ms;
    }
    if (wait < 0) {
        if (m_foldWake)
            m_foldWake->stop();
        return;
    }
    startWake(m_foldWake, wait);
}

bool Storage::tickTimerRuns() const
{
    return m_timer && m_timer->isActive();
}

bool Storage::isTicking() const
{
    return (m_timer && m_timer->isActive()) || (m_foldWake && m_foldWake->isActive()) ||
           (m_lazyWake && m_lazyWake->isActive());
}

void Storage::flushPending(const std::function<void(NewestFirstJournal &)> &eachJournal)
{
    if (m_flushing)
        return;
    m_flushing = true;
    ++m_recordWork;
    m_deferred.runAll();
    --m_recordWork;
    for (auto &[path, journal] : m_journals)
        eachJournal(*journal);
    m_flushing = false;
}

void Storage::ensureTimer()
{
    if (!QCoreApplication::instance())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        setTickInterval(m_tickMs);
        connect(m_timer, &QTimer::timeout, this, &Storage::tick);
    }
    if (!m_timer->isActive()) {
        m_timer->start();
        if (m_foldWake)
            m_foldWake->stop();
        if (m_lazyWake)
            m_lazyWake->stop();
    }
}

void Storage::setTickInterval(int ms)
{
    m_tickMs = ms;
    if (m_timer) {
        // The second's batch runs in the wake-up the program's other whole-second timers share.
        m_timer->setTimerType(ticksOnWholeSeconds(ms) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
        m_timer->setInterval(ms);
    }
}
