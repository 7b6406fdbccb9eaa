#pragma once

#include "storage/filestamp.h"
#include "storage/syncround.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class NewestFirstJournal;
class QTimer;
namespace StorageParts {
struct Context;
} // namespace StorageParts

// The sync worker and its rounds behind the Storage façade: the present turn's round,
// whose replies wait for it (see Storage::writtenMark()); the next tick's round, for the
// records nobody is told of; the lazy round that only makes unannounced lines durable;
// writing again what the disk refused to keep; and the background tick with its timer and
// one-shot wake-ups, running only while something waits for it.
class StorageRounds : public QObject
{
    Q_OBJECT
public:
    using Stamp = FileStamp;

    explicit StorageRounds(const StorageParts::Context &parts);
    ~StorageRounds() override;

    // A rewrite of the present turn, kept until its round has run: written again from
    // these bytes when the disk refused its sync (see afterTurnRound()).
    struct TurnRewrite
    {
        QString path;
        Stamp written;
        QByteArray bytes;
        bool ownerOnly = false;
        int attempt = 0; // rounds the disk refused it so far
    };
    // The same for an append: its bytes, written again at their offset.
    struct TurnAppend
    {
        QString path;
        Stamp written; // the file just after it
        qint64 offset = 0;
        QByteArray bytes;
        int attempt = 0;
    };
    struct TurnWrites
    {
        QList<TurnRewrite> rewrites;
        QList<TurnAppend> appends;
        qint64 appendBytes = 0;
    };

    // The round a write just made joins: the next tick's for records nobody is told of
    // (the tick's own work, deferred records), else the present turn's, whose replies
    // wait for it. fd: the file written (-1: its data is on the disk already); newNames:
    // paths that are new or renamed in their folders; written: bytes written to it.
    void toRound(int fd, const QStringList &newNames, const Stamp *identity = nullptr, qint64 written = -1);
    // The same for a round a rewrite filled (its new file, the version it replaced let go
    // once that is durable, its name).
    void toRound(SyncRound part);
    // See Storage::syncWithNextTick().
    void syncWithNextTick(SyncRound round);
    // Runs step on the sync worker's thread now, ahead of the rounds submitted later and
    // held for no tick; the event loop hears of it only if the round fails.
    void runOnWorker(std::function<void(SyncRound &)> step);
    // The next tick's round: its staged files, the journals' appends, the deferred
    // records' appends and the names the last tick's renames made.
    SyncRound &nextTick() { return m_nextTick; }
    // An append of the present turn, kept for afterTurnRound().
    void keepTurnAppend(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                        const QByteArray &bytes);
    // A rewrite of the present turn, kept the same way.
    void keepTurnRewrite(const QString &path, const Stamp &written, const QByteArray &bytes, bool ownerOnly);
    bool turnQueued() const { return m_turnQueued; }
    quint64 turnMark() const { return m_turnMark; }

    // Whether a write made now belongs to the tick (its rewrites staged) or to a deferred
    // record running: either way it joins the next tick's round.
    bool staging() const { return m_staging; }
    bool inRecordWork() const { return m_recordWork > 0; }
    void enterRecordWork() { ++m_recordWork; }
    void leaveRecordWork() { --m_recordWork; }
    // The instance goes: nothing more is renamed.
    bool closing() const { return m_closing; }
    // The instance goes (a killed process): the present turn's round is submitted and the
    // rounds under way end; nothing after them is renamed.
    void close();

    // Everything pending goes to disk (the exit sequence).
    void flushAll();
    void ensureTimer();
    void setTickInterval(int ms);
    int tickMs() const { return m_tickMs; }
    quint64 ticks() const { return m_ticks; }
    bool isTicking() const;
    bool tickTimerRuns() const;
    quint64 roundsRun() const { return m_worker.roundsRun(); }
    quint64 roundAnswers() const { return m_worker.answers(); }
    bool syncWorkerWaits() const { return m_worker.waitsForWork(); }

private:
    void joinTurn(int fd, const QStringList &newNames, const Stamp *identity = nullptr, qint64 written = -1);
    void submitTurn();
    // A write refused this many rounds in a row is not tried again: its kept version waits
    // for a later write of the file, and the operator has been told.
    static constexpr int MaxWriteAttempts = 4;
    // Appended bytes a turn keeps for writing again, at most (a longer append is not).
    static constexpr qint64 MaxTurnAppendBytes = 1024 * 1024;
    // A turn's round has run: the replies that wait for it go; a write whose sync the disk
    // refused is written again from memory, unless another hand changed its file since.
    void afterTurnRound(quint64 mark, bool ok, const QString &failure, const TurnWrites &writes);
    // Writes the rewrites and appends of writes again (see afterTurnRound()); atTick: those
    // the disk went on refusing, at their tick.
    void writeAgain(const TurnWrites &writes, bool atTick);
    // The tick's turn of the writes the disk went on refusing.
    void writeAgainLater();
    static constexpr qsizetype MaxRetriedWrites = 256;
    // The rewrite of the present turn to path just made is its writeAttempt'th.
    void countAttempt(const QString &path, int attempt);

    // Runs the deferred work and the journals' turns with unchecked rewrites staged: their
    // new files, the journals' appends and the small folds' new files are then made
    // durable by one round on the sync worker, and only after it, in a later turn, do the
    // new files take their places. A crash leaves each file either whole and old or whole
    // and new.
    void tick();
    // The tick's round has run (off the event loop): the staged files take their places.
    void afterTickRound(bool synced, const QString &failure);
    void submitTick();
    // Submits what waits for a round and waits for the worker, until nothing waits.
    void finishRounds();
    bool hasPendingWork() const;
    // Deferred records, or journal lines to sync or fold now: a tick is coming for them.
    bool recordsWait() const;
    // A sync round failed: failure names the file or folder, then the reason.
    void reportFailedRound(const QString &failure);
    // Runs the deferred writes, then eachJournal on every journal; not re-entered.
    void flushPending(const std::function<void(NewestFirstJournal &)> &eachJournal);
    // Arms the one wake-up for the earliest fold of lines that wait in a journal.
    void wakeForFolds();

    // --- syncs nobody waits for ---------------------------------------------------------
    // A tick's round that only makes unannounced lines durable (records, the message log's
    // journal, the append journal) waits here instead of running: it joins the round of
    // the next write a reply waits for, or the next tick's round that must run, else it runs
    // once LazyTicks tick periods have passed since its first part, and at the exit. A
    // killed bot loses none of those lines (the page cache has them); a power cut at most
    // that much.
    static constexpr int LazyTicks = 30;
    // Whether the round m_nextTick holds may wait (nothing in it waits for its end).
    bool roundMayWait() const;
    qint64 lazyWaitMs() const;
    // Holds the tick's round back when it may wait (true: nothing to submit now); else
    // what waited joins it.
    bool holdOrJoinLazy();
    // Stops the timer when nothing waits for a tick, arming the wake-ups still due.
    void stopWhenIdle();
    // What waited goes to the worker now, beside a round a reply waits for.
    void submitLazy();
    void afterLazyRound(bool synced, const QString &failure);
    void armLazyWake();
    // A one-shot wake-up of the tick in ms (made on first use).
    void startWake(QTimer *&wake, qint64 ms);

    const StorageParts::Context &m_parts;
    SyncRound m_nextTick;
    // The present turn's round: writes a reply may tell of (see Storage::writtenMark()).
    SyncRound m_turn;
    TurnWrites m_turnWrites;
    // Writes the disk refused MaxWriteAttempts rounds in a row: tried again at each tick.
    TurnWrites m_retryLater;
    bool m_turnQueued = false;
    quint64 m_turnMark = 0;
    SyncWorker m_worker;
    bool m_tickInFlight = false;
    bool m_staging = false;
    // Deferred records running: their writes wait for the next tick's round.
    int m_recordWork = 0;
    bool m_closing = false;
    quint64 m_ticks = 0;
    QTimer *m_timer = nullptr;
    QTimer *m_foldWake = nullptr;
    int m_tickMs = 1000;
    bool m_flushing = false;
    SyncRound m_lazy;
    QElapsedTimer m_lazySince; // since the first part waited; invalid when none waits
    QTimer *m_lazyWake = nullptr;
    int m_syncingAll = 0;
};
