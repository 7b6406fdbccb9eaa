#include "core/namedtimer.h"
#include "storage/atomicwrite.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

#include <QCoreApplication>
#include <QTimer>

#include <limits>

#include <sys/inotify.h>

// The deferred records and the background tick: once a second, only while something
// waits for it, the second's records are written in one batch, the rewrites among them
// staged beside their files until the tick's round has made them durable.

void StorageAppends::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    if (m_deferred.appendLater(path, text, ownerOnly)) {
        m_parts.cache->fresh().advance(path);
        m_parts.rounds->ensureTimer();
    }
}

void StorageAppends::defer(const QString &path, std::function<void()> flush)
{
    m_deferred.defer(path, std::move(flush));
    m_parts.cache->fresh().advance(path);
    m_parts.rounds->ensureTimer();
}

void Storage::flushPending(const QString &path)
{
    m_appends->runDeferred(path);
    m_rewrites->settleOnWorker(path);
    m_appends->foldJournalOf(path);
}

void StorageAppends::foldJournalOf(const QString &path)
{
    if (m_journals.empty())
        return;
    if (auto it = findJournal(path);
        it != m_journals.end() && (it->second->hasRecords() || it->second->folding()))
        it->second->fold();
}

void StorageAppends::runDeferred(const QString &path)
{
    if (!m_handed.isEmpty())
        settleHanded(path);
    if (m_deferred.isEmpty())
        return;
    // Its reader or writer comes next: its own appends are written here.
    const bool handOff = std::exchange(m_handOff, false);
    m_parts.rounds->enterRecordWork();
    m_deferred.run(path);
    m_parts.rounds->leaveRecordWork();
    m_handOff = handOff;
}

void StorageRounds::flushAll()
{
    // The rounds under way end first: their files take their places. What waited for a
    // later round runs with the exit's.
    ++m_syncingAll;
    m_worker.finish();
    flushPending([](NewestFirstJournal &journal) { journal.fold(); });
    // Every file an append journal holds is synced, and the journals go.
    m_parts.appends->checkpointAppendJournals(m_nextTick);
    finishRounds();
    // Only once every rename is done: what was written to a replaced file after its last
    // look goes into the file that took its place, and that is made durable too.
    m_parts.rewrites->takeLateWrites(QString(), true);
    m_parts.rewrites->closeReplacedAfter(m_nextTick);
    m_parts.appends->closeAllKept();
    finishRounds();
    --m_syncingAll;
}

void StorageRounds::finishRounds()
{
    // Whatever waits for a round, waited for here (the exit); a round's renames make
    // names for one more.
    for (int round = 0; round < 4; ++round) {
        if (m_turnQueued)
            submitTurn();
        if (!m_tickInFlight && (m_parts.rewrites->hasStaged() || !m_nextTick.isEmpty() || !m_lazy.isEmpty()))
            submitTick();
        m_worker.finish();
        if (!m_turnQueued && m_nextTick.isEmpty() && !m_parts.rewrites->hasStaged() && m_lazy.isEmpty())
            break;
    }
}

void StorageRounds::tick()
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
    // Yesterday's day files and the like: closed once they stop growing (a minute's
    // ticks); looked for every eighth tick, not through thousands of them every second.
    if (m_ticks % 8 == 0)
        m_parts.appends->closeIdle(m_ticks);
    m_staging = true;
    flushPending([this](NewestFirstJournal &journal) { journal.tick(m_tickMs, m_nextTick); });
    m_parts.appends->tickAppendJournals(m_nextTick);
    m_staging = false;
    submitTick();
}

void StorageAppends::tickAppendJournals(SyncRound &round)
{
    for (const auto &[folder, journal] : m_appendJournals) {
        QString failure;
        if (journal->tick(round, &failure))
            continue;
        // Its files are synced by this round instead: nothing is lost, the operator hears.
        m_parts.reports->report(StorageProblem::Write, AppendJournal::pathIn(folder), failure);
    }
}

void StorageAppends::appendJournalsAfterRound(bool synced)
{
    for (auto it = m_appendJournals.begin(); it != m_appendJournals.end();) {
        it->second->afterRound(synced);
        if (!it->second->idle()) {
            ++it;
            continue;
        }
        m_journalNames.clear(); // they point at the journals
        it = m_appendJournals.erase(it);
    }
}

void StorageRounds::submitTick()
{
    // The turn's round first: a record's rewrite made over one of the turn's follows it.
    if (m_turnQueued)
        submitTurn();
    m_parts.rewrites->stagedJoinTick();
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
    const bool quiet = !m_parts.rewrites->hasStaged() && !m_parts.rewrites->hasReplaced() && recordsWait() &&
                       !m_parts.appends->journalsAwaitRound();
    m_tickInFlight = true;
    m_worker.submit(
        std::exchange(m_nextTick, {}),
        [this](bool ok, const QString &failure) { afterTickRound(ok, failure); },
        quiet ? SyncWorker::Answer::OnFailure : SyncWorker::Answer::Always);
    if (quiet)
        ensureTimer();
}

void StorageRounds::afterTickRound(bool synced, const QString &failure)
{
    m_tickInFlight = false;
    if (m_closing)
        return;
    // Nothing it held may be taken as durable: the operator hears that the disk refused.
    if (!synced)
        reportFailedRound(failure);
    StorageRounds::TurnWrites again;
    m_parts.rewrites->commitTickStaged(synced, again);
    if (!synced)
        writeAgain(again, false);
    m_parts.appends->eachJournal([synced](NewestFirstJournal &journal) { journal.afterRound(synced); });
    m_parts.appends->appendJournalsAfterRound(synced);
    m_parts.rewrites->takeLateWrites(QString(), true);
    stopWhenIdle();
}

void StorageRounds::stopWhenIdle()
{
    // Nothing to do, nothing done: the next record starts the timer again.
    if (m_timer && !hasPendingWork()) {
        m_timer->stop();
        wakeForFolds();
        armLazyWake();
    }
}

bool StorageRounds::roundMayWait() const
{
    // New files wait for it before they take their places, writes the disk refused to be
    // tried again: those rounds run at once. A replaced file is only watched (its close
    // waits with the round), and a fold of lines nobody is told of rides the lazy round
    // while more keep coming; once they stop, it is put in place at once.
    if (m_parts.rewrites->hasStaged() || !m_retryLater.rewrites.isEmpty() || !m_retryLater.appends.isEmpty())
        return false;
    return !m_parts.appends->foldAwaitsRound();
}

qint64 StorageRounds::lazyWaitMs() const
{
    if (m_lazy.isEmpty())
        return -1;
    return std::max<qint64>(0, qint64(LazyTicks) * m_tickMs - m_lazySince.elapsed());
}

bool StorageRounds::holdOrJoinLazy()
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
        m_parts.rewrites->takeLateWrites(QString(), true);
        stopWhenIdle();
        return true;
    }
    const bool checkpoint = m_parts.appends->checkpointWaits();
    if (mayWait && !checkpoint) {
        // Due, and nothing waits for its end: it wakes the loop only if it fails.
        submitLazy();
        m_parts.rewrites->takeLateWrites(QString(), true);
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

void StorageRounds::submitLazy()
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

void StorageRounds::afterLazyRound(bool synced, const QString &failure)
{
    if (m_closing)
        return;
    if (!synced)
        reportFailedRound(failure);
    m_parts.appends->eachJournal([synced](NewestFirstJournal &journal) { journal.afterRound(synced); });
    m_parts.appends->appendJournalsAfterRound(synced);
    if (hasPendingWork())
        ensureTimer();
}

void StorageRounds::armLazyWake()
{
    const qint64 wait = lazyWaitMs();
    if (wait < 0 || (m_timer && m_timer->isActive()))
        return;
    startWake(m_lazyWake, wait);
}

void StorageRounds::startWake(QTimer *&wake, qint64 ms)
{
    if (!wake) {
        wake = new QTimer(this);
        wake->setSingleShot(true);
        wake->setTimerType(Qt::CoarseTimer);
        connect(wake, &QTimer::timeout, this, &StorageRounds::ensureTimer);
    }
    wake->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void StorageRewrites::parkSuperseded(const QString &path, Settled settled)
{
    m_superseded.emplace_back(path, std::move(settled));
}

StorageRewrites::Written StorageRewrites::toldSuperseded(const QString &path, Written written)
{
    if (m_superseded.empty())
        return written;
    // Outside a running event loop a write is done when it returns, as its own writer hears.
    if (written.ok && m_parts.rounds->turnQueued() && rewritesOnWorker()) {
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

std::vector<StorageRewrites::Settled> StorageRewrites::takeSuperseded(const QString &path)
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

void StorageRewrites::tellSuperseded(const QString &path, AtomicWrite::Outcome outcome)
{
    for (const Settled &settled : takeSuperseded(path))
        settled(outcome);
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

StorageRewrites::Entry *StorageRewrites::stagedView(const QString &path)
{
    // The latest rewrite of path under way on the worker, the turn's or the tick's.
    if (const WorkerJob job = m_onWorker.empty() ? nullptr : latestOnWorker(path))
        return viewOf(job->view, job->bytes, job->viewStamp);
    return nullptr;
}

bool StorageRounds::hasPendingWork() const
{
    // A replaced file told of its late writes waits for no tick: the ticks that come age it.
    return m_parts.rewrites->replacedNeedLooks() || !m_nextTick.isEmpty() || m_tickInFlight ||
           m_parts.rewrites->hasStaged() || !m_retryLater.rewrites.isEmpty() ||
           !m_retryLater.appends.isEmpty() || recordsWait();
}

bool StorageRounds::recordsWait() const
{
    return m_parts.appends->recordsWait(m_tickMs);
}

void StorageRounds::reportFailedRound(const QString &failure)
{
    // The failure names the file (or folder) first, then the reason: told once a file.
    m_parts.reports->report(StorageProblem::Sync, failure.section(QLatin1Char(':'), 0, 0),
                            failure.section(QStringLiteral(": "), 1));
}

void StorageRounds::wakeForFolds()
{
    // Lines that only wait for their fold keep no timer running: one wake-up when the
    // first of them may be due.
    const qint64 wait = m_parts.appends->foldWaitMs(m_tickMs);
    if (wait < 0) {
        if (m_foldWake)
            m_foldWake->stop();
        return;
    }
    startWake(m_foldWake, wait);
}

bool StorageRounds::tickTimerRuns() const
{
    return m_timer && m_timer->isActive();
}

bool StorageRounds::isTicking() const
{
    return (m_timer && m_timer->isActive()) || (m_foldWake && m_foldWake->isActive()) ||
           (m_lazyWake && m_lazyWake->isActive());
}

void StorageRounds::flushPending(const std::function<void(NewestFirstJournal &)> &eachJournal)
{
    if (m_flushing)
        return;
    m_flushing = true;
    ++m_recordWork;
    m_parts.appends->runAllDeferred();
    --m_recordWork;
    m_parts.appends->eachJournal(eachJournal);
    m_flushing = false;
}

void StorageRounds::ensureTimer()
{
    if (!QCoreApplication::instance())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        setTickInterval(m_tickMs);
        connect(m_timer, &QTimer::timeout, this, &StorageRounds::tick);
    }
    if (!m_timer->isActive()) {
        m_timer->start();
        if (m_foldWake)
            m_foldWake->stop();
        if (m_lazyWake)
            m_lazyWake->stop();
    }
}

void StorageRounds::setTickInterval(int ms)
{
    m_tickMs = ms;
    if (m_timer) {
        // The second's batch runs in the wake-up the program's other whole-second timers share.
        m_timer->setTimerType(ticksOnWholeSeconds(ms) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
        m_timer->setInterval(ms);
    }
}

// --- the façade's records and tick ------------------------------------------------------

void Storage::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    m_appends->appendLater(path, text, ownerOnly);
}

void Storage::defer(const QString &path, std::function<void()> flush)
{
    m_appends->defer(path, std::move(flush));
}

void Storage::flushAll()
{
    m_rounds->flushAll();
}

void Storage::setTickInterval(int ms)
{
    m_rounds->setTickInterval(ms);
}

bool Storage::isTicking() const
{
    return m_rounds->isTicking();
}

bool Storage::tickTimerRuns() const
{
    return m_rounds->tickTimerRuns();
}

quint64 Storage::tickCount() const
{
    return m_rounds->ticks();
}
