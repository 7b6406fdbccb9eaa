#pragma once

#include "storage/atomicwrite.h"
#include "storage/filecache.h"
#include "storage/filestamp.h"
#include "storage/problemreports.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

class QFile;
class QTimer;
class SyncRound;

// What a journal needs of the layer that owns its file, beside the problem reports:
// the layer's view of the file brought up to date after a fold, a file the fold
// replaced watched for late writes, and the whole file read and rewritten when no
// journal can be kept.
class JournalFiles
{
public:
    virtual ~JournalFiles() = default;
    virtual void changed(const QString &path) = 0;
    // size: the replaced file's size at the last look before the rename.
    virtual void replaced(const QString &path, int fd, qint64 size) = 0;
    // false: something is there that cannot be read.
    virtual bool read(const QString &path, QByteArray *bytes) = 0;
    virtual void rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly) = 0;
    // What a fold or a journal's rewrite leaves to sync: the owner's next round syncs it,
    // off the event loop.
    virtual void syncLater(SyncRound round) = 0;
    // The file as the owner knows it (a look at the disk only when nothing vouches for it).
    virtual std::optional<FileStamp> stamp(const QString &path) = 0;
};

// The journal of a newest-first file: new lines go to "<file>.journal", oldest first,
// each framed as
//   "+" <length> " " <checksum, hex> LF <the line's bytes>
// so a record cut by a power loss (or filled with zeros) is recognised and dropped
// together with anything after it. A fold writes the newest-first file anew exactly as
// one rewrite per line would have (each line on top, the previous content, one CR LF
// more per rewrite of a non-empty file), after appending the marker
//   "=" <size of the folded file> LF
// to the journal: a journal still found with its marker after a crash was folded when
// the file already has that size, and is folded again otherwise. Appends are not
// synced; the timer's round syncs the journal about once a second, together with every
// other file the round wrote.
//
// The fold runs on the sync worker as steps of the owner's rounds: a small file is copied
// whole in one round, a large one a few MiB a round, so the worker is never held long
// and the bot never stops for it. Lines that arrive meanwhile go on to the journal after
// the marker and stay unfolded: once the new name is durable the worker replaces the
// journal by one that holds just them (until then the marker says which records the file
// has taken in). The loop makes, renames and removes no name of its own accord: the
// journal itself (and its folder) is made by the worker when the first line comes, and
// rewritten there when a fold failed or went stale; a writer of the file, the start and
// the exit fold at once on the loop instead. The lines not yet in the file are kept in memory as well, so
// readers see them on top of the file without waiting for any fold. Problems go to the reports; what the
// owner holds of the file follows through JournalFiles.
class NewestFirstJournal
{
public:
    // A journal a previous run left is taken in and folded at once.
    NewestFirstJournal(ProblemReports &reports, std::unique_ptr<JournalFiles> files, QString path,
                       bool ownerOnly);
    ~NewestFirstJournal();
    NewestFirstJournal(const NewestFirstJournal &) = delete;
    NewestFirstJournal &operator=(const NewestFirstJournal &) = delete;

    // The journal of the file at path.
    static QString pathFor(const QString &path);
    // When the timer folds: once the unfolded lines reach a share of the file (at least a
    // floor in bytes) and the interval since the last fold has passed, or when they have
    // waited too long (a small file's wait a number of intervals, a large one's minutes).
    static bool foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs);
    // false: foldDue() is false for any file size.
    static bool mayBeDue(qint64 unfoldedBytes, qint64 ageMs, qint64 intervalMs);
    // One record as it stands in the journal.
    static QByteArray frame(const QByteArray &line);
    // Valid records still to fold, oldest first. validEnd: where the valid part ends.
    static QList<QByteArray> parse(const QByteArray &bytes, qint64 fileSize, qsizetype &validEnd);

    void add(const QByteArray &line);
    bool hasRecords() const { return !m_records.isEmpty(); }
    bool folding() const { return m_out != nullptr || m_workerFold != nullptr; }
    // A fold waiting for a round: the sync worker's (its copy, rename and the journal's
    // tidying), or a background fold's name.
    bool awaitingRound() const { return awaitingAnswer() || m_making != nullptr; }
    // The same, but for the journal the worker makes for a first line: the loop takes that
    // in at its next line or tick without being woken for it.
    bool awaitingAnswer() const
    {
        return m_workerFold != nullptr || namesPending() || m_journalJob != nullptr;
    }
    // A line came in the period before the last tick: the round may wait for more (not
    // while a large file is copied a step a round).
    bool linesComing() const;
    // Not in the file yet, oldest first.
    const QList<QByteArray> &records() const { return m_records; }

    // The background timer's turn (its period tickMs): adds the journal to round, and
    // when a fold is due, writes the marker and leaves the fold of a small file to the
    // round's own steps on the sync worker: the new file written before the round's syncs,
    // put in place once it and the marker are durable, the file's folder synced after
    // that, and only then the journal tidied (a large file copied a step a round first).
    // afterRound() takes in what the worker made of it.
    void tick(qint64 tickMs, SyncRound &round);
    void afterRound(bool synced);
    // Something for the timer now: appends to sync, a fold under way or its journal to
    // tidy. Lines that wait for their fold ask for it through foldWaitMs().
    bool needsTick() const
    {
        return m_unsynced || folding() || m_journalStale || m_journalJob != nullptr || m_making != nullptr;
    }
    // How long before a fold of the waiting lines may be due, given the timer's period: 0
    // now, -1 when no line waits.
    qint64 foldWaitMs(qint64 tickMs) const;
    // Folds everything now: the fold under way, then the lines that came after it.
    bool fold();
    // The file goes away: its unfolded lines and any fold under way go with it.
    bool drop();
    // The fold on the sync worker now, whatever the file's size (tests and benchmarks).
    void startBackgroundFold();

    // What a reader of the file sees: the unfolded lines on top of the file's bytes,
    // as the fold will leave them. Small results are kept until a line or the file
    // changes.
    CachedFile *view(const QByteArray &fileBytes, const FileStamp &fileStamp);

    struct WorkerStep;
    struct WorkerFold;
    struct Guard;
    struct JournalJob;
    struct MakeJob;
    // Tests: the lock the sync worker holds while it tidies the journal after a fold.
    std::mutex &guardLockForTests();

private:
    void recover();
    // The fold on the sync worker (see tick()); false: none started.
    bool startWorkerFold(SyncRound &round);
    // The next copy step of a large file's fold joins the owner's next round.
    void queueCopyStep();
    // The steps of a round for it: the rename once the data is durable, the journal's
    // tidying once the folder is.
    static void addRenameSteps(const std::shared_ptr<WorkerFold> &job, SyncRound &round);
    // Takes in what the worker made of it; false: still under way.
    // settling: a writer's fold follows at once and tidies the journal itself.
    void takeInWorkerFold(bool synced, bool settling);
    // A writer of the file (or the exit) needs the fold done now: taken back when the
    // worker has not begun it or waits for the round's syncs, else waited for (a copy or a
    // rename of a small file, no sync).
    void settleWorkerFold();
    enum class Written { Done, Busy, NoJournal, Refused, Waiting };
    // Appends to the journal under the guard the worker's tidying takes; Busy: the worker
    // holds it now (only when mayWait is false); Waiting: the worker makes the journal
    // (the bytes are not written).
    // *generation: the journal file's, as it was written.
    Written appendToJournal(const QByteArray &bytes, bool mayWait, quint64 *generation = nullptr);
    // What either fold begins with: the journal tidied, the turn's lines written, the file
    // looked at (st, exists). Nothing: no line to fold; Refused: told of.
    enum class FoldStart { Go, Nothing, Refused };
    // mayWait false: the worker holding the journal this moment (tidying a large one) puts
    // the fold off to a later tick rather than keep the loop waiting.
    FoldStart beginFold(struct stat &st, bool &exists, bool mayWait = true);
    bool startFold();
    // The records a fold put in the file leave memory; the journal's marker still counts
    // them until it is tidied.
    void dropFoldedRecords();
    void step(qint64 budget);
    void commit(bool background);
    void tidyJournal();
    // A fold's rename waits for the round that syncs the file's folder: until then the
    // journal keeps its marker and the folded records, which a start needs should the
    // rename be lost.
    bool namesPending() const { return m_foldNamed && !*m_foldNamed; }
    void syncFoldName();
    // now: a writer's or the exit's fold (the journal rewritten at once), else the worker's.
    bool failFold(const QString &error, bool reported = true, bool now = true);
    // Replaces or removes the journal file (under the guard).
    bool rewriteJournal();
    void removeJournal();
    // The same on the sync worker: the journal written anew with just the lines in memory
    // (and what the loop appends meanwhile), or removed when none is left.
    void rewriteJournalLater();
    void takeInJournalJob();
    // The journal (and its folder) made on the sync worker for the first line; lines wait
    // in memory meanwhile. takeInMaking(): adopts its descriptor once made.
    void makeJournalLater();
    void takeInMaking();
    // A writer's fold, the start and the exit: the worker's journal work not begun is
    // taken back (the journal made here), that under way waited for.
    void settleJournalWork();
    enum class Opened { Open, Missing, Failed };
    // create: the journal is made here if it is not there (the writer's and the exit's
    // folds); else a missing journal is left to the worker.
    Opened openFd(bool create);
    void closeFd();
    // The later lines of the present turn, written in one call: at the turn's end, before
    // a fold's marker, before the tick's sync and at the journal's end. A rewrite of the
    // journal from memory writes them with the others, and a removal has none left.
    // false: the worker holds the journal now (only when mayWait is false); nothing written.
    bool writeGathered(bool mayWait = true);
    // At a turn's end: written without waiting for the worker, else tried again shortly.
    void writeGatheredOrRetry();
    void forgetGathered();
    // A line the journal took, as readers and the fold see it.
    void taken(const QByteArray &line);
    // The journal's descriptor joins round.
    void addTo(SyncRound &round);
    qint64 foldInterval(qint64 tickMs) const;
    void prependDirectly(const QByteArray &line);
    void forgetEmptied(const FileStamp &file);

    ProblemReports &m_reports;
    std::unique_ptr<JournalFiles> m_files;
    QString m_path;
    QString m_journalPath;
    bool m_ownerOnly = false;
    int m_fd = -1;
    std::shared_ptr<const int> m_shared; // owns m_fd
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_journalSize = 0;
    bool m_unsynced = false;
    bool m_broken = false;
    QList<QByteArray> m_records; // not in the file yet, oldest first
    QList<qint64> m_addedNs;     // when each was added (the wall clock, as file times)
    qint64 m_recordBytes = 0;
    quint64 m_version = 0;
    quint64 m_writtenTurn = 0; // the event loop's turn whose first line went out at once
    QByteArray m_gathered;     // the later lines of that turn, framed
    qsizetype m_gatheredLines = 0;
    QObject m_turnEnd;            // the turn's end writes them while the journal lives
    bool m_gatheredRetry = false; // the journal was busy: a retry is armed
    static constexpr int GatheredRetryMs = 2;
    QElapsedTimer m_sinceFold;
    qint64 m_foldCostMs = 0;

    // The fold under way.
    std::unique_ptr<AtomicWrite::NewFile> m_out;
    std::unique_ptr<QFile> m_old;
    std::optional<FileStamp> m_oldStamp;
    qsizetype m_foldCount = 0;
    qint64 m_foldLineEnds = 0;
    bool m_copyDone = false;
    bool m_addedSinceTick = false; // a line came since the last tick
    bool m_linesComing = false;    // one had come before the last tick
    bool m_journalStale = false;   // still holds the records the file took in
    int m_now = 0;                 // inside a fold that may not wait for a round
    // Set on the sync worker once a round has synced the folded file's folder; null when
    // no fold's rename waits for one.
    std::shared_ptr<std::atomic<bool>> m_foldNamed;
    // The small fold the sync worker makes; null when none.
    std::shared_ptr<WorkerFold> m_workerFold;
    // The journal's rewrite and its making on the sync worker; null when none.
    std::shared_ptr<JournalJob> m_journalJob;
    std::shared_ptr<MakeJob> m_making;
    // Shared with the worker, which removes or replaces the journal after a fold: every
    // write of the journal is made under it.
    std::shared_ptr<Guard> m_guard;

    // What readers saw last.
    CachedFile m_view;
    bool m_viewValid = false;
    quint64 m_viewVersion = 0;
    FileStamp m_viewStamp;
    QByteArray m_viewFile;
};
