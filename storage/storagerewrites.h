#pragma once

#include "storage/filecache.h"
#include "storage/latewritewatch.h"
#include "storage/storage.h"
#include "storage/storagerounds.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace StorageParts {
struct Context;
} // namespace StorageParts

// The checked rewrites behind the Storage façade: made over the version of the file read,
// looked at once more before the new file takes its place, and merged with an operator's
// edit that came in between; made on the sync worker as the first step of the tick's round
// (the records' rewrites) or of the turn's; the in-place patch and the removal decided on a
// version read; and the files such a rewrite replaced, watched for late writes.
class StorageRewrites
{
public:
    using Entry = CachedFile;
    using Settled = Storage::Settled;
    using Stamp = FileStamp;
    using Written = Storage::Written;

    explicit StorageRewrites(const StorageParts::Context &parts);
    ~StorageRewrites();

    // The rewrite of every kind: checked when from is given (the version read).
    Written rewriteChecked(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                           bool ownerOnly, const Settled &settled = {});
    // The rewrite done at once: synced, renamed, its name joining the turn's round.
    Written rewriteNow(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                       bool ownerOnly, const Settled &settled, QStringList newNames, int watch);
    // The encoding text is written in: 1251 unless the file's own encoding is needed.
    Storage::Encoding rewriteEncoding(const QString &path, const QString &text);
    // See Storage::patch(), removeOver() and watchReplaced().
    Storage::Patched patch(const QString &path, const Stamp &from, const QList<Storage::Piece> &pieces);
    Written removeOver(const QString &path, const std::optional<Stamp> &from);
    // A removal in a turn of a running event loop, unlinked on the sync worker as the first
    // step of the turn's round: readers find the file gone at once, and its outcome fails
    // the turn's replies when the disk refused it. One in the tick's records is the first
    // step of the tick's round, as a record's rewrite is. read: the version it goes over
    // (nullptr: whatever is there). nullopt: not one for the worker, made here.
    std::optional<Written> removeOnWorker(const QString &path, const std::optional<Stamp> *read);
    // A removal of path is under way on the worker: readers find no file.
    bool removalPending(const QString &path) const;
    void watchReplaced(const QString &path, int fd, qint64 size);
    // Takes in what was written to the replaced files of path (every path when empty);
    // ageing: a tick passed, and files watched long enough are let go.
    void takeLateWrites(const QString &path, bool ageing);
    bool hasReplaced() const { return !m_replaced.isEmpty(); }
    // A replaced file whose late writes no notification tells of: the ticks look at it.
    bool replacedNeedLooks() const;
    // The exit: every replaced file is let go once round has run.
    void closeReplacedAfter(SyncRound &round);

    // A reader's view of a rewrite of path not in place yet (its new bytes, under a
    // version of its own); nullptr when none. viewStamp(): that version.
    Entry *stagedView(const QString &path);
    std::optional<Stamp> viewStamp(const QString &path);
    // A rewrite of path (not a removal) is under way: readers find a file.
    bool isStaged(const QString &path) const;
    // The version a reader of the tick's rewrite of path was given (the parser's, for a
    // bad line).
    std::optional<Stamp> stagedViewStamp(const QString &path);
    // A bad line told of in version from is no news in the tick's new file of path once it
    // takes its place; false when none is under way.
    bool carryOnStaged(const QString &path, const Stamp &from);
    // Every rewrite of path under way is in place when this returns (made here when the
    // worker has not begun it, else waited for).
    void settleOnWorker(const QString &path);
    // An append (pieces, in the file's encoding) or a patch in a turn of a running event
    // loop or among the tick's records, met by a rewrite or removal of path still under way
    // on the worker: made a rewrite that follows it there, of its bytes with the change, so
    // the loop waits for nothing; readers see the change at once. A patch answers the
    // version readers are given then (the view's, which no file on disk has: one made over
    // it after the rewrite is taken in goes stale and reads again). nullopt: nothing of
    // path under way, or no loop to leave free; the write is made as usual.
    std::optional<Written> appendOnWorker(const QString &path, bool ownerOnly, bool wholeLines,
                                          const std::function<QByteArray(Storage::Encoding)> &pieces);
    std::optional<Storage::Patched> patchOnWorker(const QString &path, const Stamp &from,
                                                  const QList<Storage::Piece> &pieces);
    // The tick's rewrites wait for their round (its first step makes them).
    bool hasStaged() const { return !m_tickJobs.empty(); }
    // The tick's rewrites join the tick's round about to be submitted.
    void stagedJoinTick();
    // The tick's round has run (synced: its syncs held): the outcomes of the rewrites that
    // joined it are taken in; a placed one joins again, to be written again should the
    // sync have failed.
    void commitTickStaged(bool synced, StorageRounds::TurnWrites &again);
    // The present turn's rewrites on the worker, for its round's continuation.
    struct WorkerRewrite;
    using WorkerJob = std::shared_ptr<WorkerRewrite>;
    std::vector<WorkerJob> takeTurnJobs() { return std::exchange(m_turnJobs, {}); }
    // The writers of superseded rewrites whose carrier joined the present turn's round.
    std::vector<Settled> takeTurnWaiters() { return std::exchange(m_turnWaiters, {}); }
    // The outcomes of a turn's jobs, its round run (synced: its syncs held); a placed one
    // joins writes, to be written again should the sync have failed. false: one failed.
    bool takeInWorkerRewrites(const std::vector<WorkerJob> &jobs, quint64 mark, bool synced,
                              StorageRounds::TurnWrites &writes);
    // The instance goes: nothing staged takes its place, descriptors kept are closed.
    void dropStaged();
    void closeKeptFiles();

    // --- rewrites made on the sync worker ----------------------------------------------
    // A rewrite made in a turn of a running event loop, or by the tick's records, is
    // written, recorded in the rewrite journal and renamed into place by the sync worker,
    // as the first step of its turn's round (the tick's round for a record's); the loop
    // serves its bytes to readers at once (a view) and takes in its outcome when the round
    // has run. A writer of another kind follows it there too (a removal, and an append
    // or a patch made a rewrite of its own, see appendOnWorker()).
    struct WorkerRewrite
    {
        enum State { Queued, Running, Placed, Cancelled };
        QString path;
        QByteArray bytes;
        bool ownerOnly = false;
        bool remove = false; // the file is unlinked, not rewritten
        // A record's: the step of the tick's round, not of the turn's. joined: that round
        // has been submitted.
        bool tick = false;
        bool joined = false;
        // The writers of rewrites it took the place of, told when its round has run (a
        // record's; a turn's are told with the turn's replies).
        std::vector<Settled> carried;
        // A version whose bad line told of is no news in the new file (see
        // Storage::carryBadLineReport()).
        std::optional<Stamp> carryFrom;
        int watch = -1;
        // A checked rewrite: the version it goes over (nullopt: no file was there).
        std::optional<std::optional<Stamp>> from;
        // An earlier rewrite of the path still under way that this one was made over: it
        // goes over what that one put in place.
        std::shared_ptr<WorkerRewrite> after;
        Settled settled;
        std::optional<Stamp> base;
        std::optional<QByteArray> baseBytes;
        Stamp viewStamp;
        std::unique_ptr<Entry> view;
        // Set by whichever thread places it (under lock), read by the loop after.
        std::atomic<int> state{Queued};
        std::mutex lock;
        std::condition_variable placedSignal;
        AtomicWrite::Outcome outcome{};
        std::optional<Stamp> written; // the new file, as it was written
        std::optional<Stamp> placed;  // the same under its name, after the rename
        // What it was made over in the end: the version it went over, and its bytes (an
        // earlier one's that took the place, else what that one was made over).
        std::optional<std::optional<Stamp>> usedFrom;
        std::optional<QByteArray> usedBase;
        QString reason;
        int replacedFd = -1;
        qint64 replacedFrom = 0; // late bytes in it begin there
        bool applied = false;    // the loop took its outcome in
    };

private:
    struct Replaced
    {
        QString path;
        int fd = -1;
        qint64 size = 0;
        int ticksLeft = 0;
        int watch = -1; // its late writes are told of (see LateWriteWatch)
    };
    // The replaced file at i is let go: its watch at once, its descriptor once round has run.
    void letGoReplaced(qsizetype i, SyncRound &round);

    // What waits for path is written first: deferred work, a journal.
    void settleBeforeRewrite(const QString &path);
    Written changedSinceRead(const QString &path);
    // A rewrite refused for what is there now (a folder, a file that cannot be read).
    std::optional<Written> refusedOver(const QString &path);
    // A checked rewrite whose file another program changed just before the rename: the
    // change made over the version read goes onto the new one where it can (an append
    // after it), else it is reported.
    // job: the rewrite (or removal) found stale, with the bytes it was made over.
    void mergeStale(const WorkerRewrite &job);
    // What a rewrite leaves the layer holding of path.
    void rewritten(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &written,
                   int watch, bool ownerOnly);
    // Whether path holds exactly bytes (and is owner-only when asked), as the layer knows.
    bool holdsAlready(const QString &path, const QByteArray &bytes, bool ownerOnly);

    // Whether a rewrite made now goes to the sync worker in the turn's round.
    bool rewritesOnWorker() const;
    // Whether one made now is a record's, the first step of the tick's round.
    bool rewritesInTick() const;
    // The last rewrite or removal of path under way that a write made now would follow on
    // the worker (nullptr: none, or one made now is made at once).
    WorkerJob followedOnWorker(const QString &path) const;
    // tick: a record's, the first step of the next tick's round; else the turn's.
    Written rewriteOnWorker(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                            bool ownerOnly, const Settled &settled, const QStringList &newNames, int watch,
                            WorkerJob after, bool remove = false, bool tick = false);
    // A job not begun that a later write of its file takes the place of: it never reaches
    // the disk, and its writers are told when that write is (their bytes are in it, or
    // overwritten by it). false: begun already.
    bool supersedeQueued(const WorkerJob &job);
    // The tick's rewrite of path still queued, nullptr when none (or a later one is).
    WorkerJob queuedTickJob(const QString &path) const;
    // Writes the job's new file and puts it in place (on whichever thread runs it); its
    // files and names join round.
    static void place(WorkerRewrite &job, SyncRound &round);
    // place() for a removal, over the version from (unset: whatever is there); the file
    // removed stays open in replacedFd, for late writes.
    static AtomicWrite::Outcome unlinkOver(const QString &path,
                                           const std::optional<std::optional<Stamp>> &from, QString *reason,
                                           int *replacedFd, qint64 *replacedFrom);
    // What a removal's outcome leaves the layer holding; false when the disk refused it.
    bool applyRemoval(const WorkerJob &job, AtomicWrite::Outcome outcome, bool later);
    // The last rewrite of path still under way on the worker; nullptr when none.
    WorkerJob latestOnWorker(const QString &path) const;
    // The rewrites of path under way are put in place; a version given that is their view
    // becomes the version they left (one no file has when they did not take the place).
    std::optional<Stamp> settledVersion(const QString &path, const std::optional<Stamp> &given);
    void settleJobsOf(const QString &path);
    // What a job's outcome leaves the layer holding; false when it failed. refused: the
    // round that made it did not make it durable (its carried writers hear a failure).
    bool applyWorkerRewrite(const WorkerJob &job, bool refused = false);
    static Stamp nextViewStamp(const std::optional<Stamp> &base, qint64 size);

    // --- writers of superseded rewrites -------------------------------------------------
    // A rewrite queued on the worker that a later write of its file takes the place of is told how that write
    // went, not at once: its writer waits here, by path, until the write is made; then hears at once when it
    // was not made (Stale, or Failed), else when the round that makes it durable has run (Failed when the
    // disk refused it).
    void parkSuperseded(const QString &path, Settled settled);
    std::vector<Settled> takeSuperseded(const QString &path);
    // The waiters of path hear of the write that carries their bytes (see m_superseded).
    Written toldSuperseded(const QString &path, Written written);
    void tellSuperseded(const QString &path, AtomicWrite::Outcome outcome);
    // rewriteChecked() and removeOver() before their superseded writers are told.
    Written makeRewrite(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                        bool ownerOnly, const Settled &settled);
    Written removeNow(const QString &path, const std::optional<Stamp> &read);

    const StorageParts::Context &m_parts;
    std::list<WorkerJob> m_onWorker;
    // The bytes of the version a merge's rewrite is made over (see mergeStale()), for the
    // rewrite it hands to the worker; nullptr otherwise.
    const QByteArray *m_mergeBase = nullptr;
    // A stale rewrite's change was handed to the worker again (see mergeStale()).
    bool m_madeAgain = false;
    // The present turn's such rewrites, taken in by its round's continuation.
    std::vector<WorkerJob> m_turnJobs;
    QList<Replaced> m_replaced;
    LateWriteWatch m_lateWrites;
    // The tick's rewrites whose outcomes are not taken in yet, in order.
    std::vector<WorkerJob> m_tickJobs;
    std::vector<std::pair<QString, Settled>> m_superseded;
    // Those whose carrier joined the present turn's round.
    std::vector<Settled> m_turnWaiters;
};
