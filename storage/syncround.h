#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A descriptor several hold (one kept open between appends and the rounds that sync
// it): closed when the last lets it go, on whichever thread that is, so a round never
// syncs a closed or reused descriptor.
using SharedFd = std::shared_ptr<const int>;
SharedFd shareFd(int fd);

// What one round makes durable: the data of its files (fdatasync of each) and the names
// in its folders (fsync of each folder that got a new or renamed name), with the steps
// that may run only once the data is durable (a rewrite's kept old version let go) in
// between. Never the whole
// file system: a round costs what its own files cost, whatever else the disk is busy
// with. It keeps a duplicate of each descriptor added, so the writer may close its own
// at once; the duplicates are closed when the round has run or is dropped. A shared
// descriptor (one kept open between writes) is held, not duplicated.
class SyncRound
{
public:
    SyncRound() = default;
    ~SyncRound();
    SyncRound(SyncRound &&other) noexcept;
    SyncRound &operator=(SyncRound &&other) noexcept;
    SyncRound(const SyncRound &) = delete;
    SyncRound &operator=(const SyncRound &) = delete;

    // The file open at fd (a file already in the round is not added twice); written: the
    // bytes written to it since its last sync, -1 when not known.
    void add(int fd, qint64 written = -1);
    // The same for a file whose device and inode the writer knows already (no fstat).
    void add(int fd, quint64 device, quint64 inode, qint64 written = -1);
    // The same, holding the shared descriptor until the round has run.
    void add(const SharedFd &fd, quint64 device, quint64 inode, qint64 written = -1);
    // The same without a descriptor: the file at path, if it is still that file, is opened
    // and synced on the round's thread.
    void addPath(const QString &path, quint64 device, quint64 inode);
    // A round holds at most this many duplicates (fewer under a low descriptor limit);
    // a file beyond them is synced by its path, opened on the round's thread.
    static int maxDuplicates();
    // The folder that holds path, for a name that is new there or was renamed.
    void addFolderOf(const QString &path);
    void addFolder(const QString &folder);
    // Runs on the round's thread once every file's data is durable, before the folders
    // are synced; not at all when a sync failed or the round is dropped.
    void afterData(std::function<void()> step);
    // The same once the data of the file open at fd (added to the round) is durable,
    // whatever became of the other files'.
    void afterDataOf(int fd, std::function<void()> step);
    // Runs on the round's thread once every folder of the round is synced (the names in
    // them durable); not at all when a sync failed or the round is dropped.
    void afterNames(std::function<void()> step);
    // Closes fd on the round's thread once the round has run (or when it is dropped):
    // the last close of a file no name leads to frees it, which may wait on the file
    // system's journal as long as a sync.
    void closeAfter(int fd);
    // Everything other holds joins this round; other is left empty.
    void absorb(SyncRound &&other);
    bool isEmpty() const
    {
        return m_files.isEmpty() && m_folders.isEmpty() && m_afterData.empty() && m_toClose.isEmpty() &&
               m_before.empty() && m_afterNames.empty();
    }
    // Runs on the round's thread before anything is synced (a rewrite's new file written
    // and put in place there), in the order given; it may add files, folders and steps to
    // the round it is given. Not at all when the round is dropped.
    void beforeData(std::function<void(SyncRound &)> step);
    // Runs the steps before the data now (sync() does it first).
    void prepare();
    // Syncs the files, runs the steps after them, then syncs the folders, on the calling
    // thread, and empties the round. false: a sync failed (*failure, when given, names
    // what and why), so nothing in the round may be taken as durable.
    bool sync(QString *failure = nullptr);

    // What a round holds, for telling apart the rounds merged into one (see
    // SyncWorker): its files by device and inode (0 0 when not known) and its folders.
    struct Parts
    {
        QList<std::pair<quint64, quint64>> files;
        QStringList folders;
    };
    Parts parts() const;
    // After sync(): whether every file and folder of parts was synced (the first that
    // failed named in *failure).
    bool synced(const Parts &parts, QString *failure) const;

private:
    struct File
    {
        int fd = -1; // -1: opened by its path when synced (see add())
        quint64 device = 0;
        quint64 inode = 0;
        qint64 written = -1;
        SharedFd shared; // else fd is the round's own duplicate
        QByteArray path;
    };
    void close();
    void added(File file);

    struct Step
    {
        std::function<void()> run;
        quint64 device = 0; // with inode: runs once that file is durable; 0 0: every file
        quint64 inode = 0;
    };
    struct Failed
    {
        quint64 device = 0;
        quint64 inode = 0;
        QString what; // the file or folder, then why
    };

    QList<File> m_files;
    // m_files by device and inode (files known so), and how many of them are the round's
    // own duplicates: a round of thousands of day files adds each in constant time.
    QHash<std::pair<quint64, quint64>, qsizetype> m_fileAt;
    qsizetype m_duplicates = 0;
    void appendFile(File file);
    QStringList m_folders;
    std::vector<Step> m_afterData;
    // What the last sync() could not make durable.
    QList<Failed> m_failedFiles;
    QList<Failed> m_failedFolders;
    QList<int> m_toClose;
    std::vector<std::function<void(SyncRound &)>> m_before;
    std::vector<std::function<void()>> m_afterNames;
};

// Runs rounds off the event loop: one background thread takes them in the order they
// were submitted (all that wait at once as one round), and each round's continuation is
// called on the thread that owns the worker (a queued call), in the same order. The continuation of a round
// never runs before that of a round submitted earlier.
class SyncWorker : public QObject
{
    Q_OBJECT
public:
    // ok: every sync of the round succeeded; failure names the one that did not.
    using Done = std::function<void(bool ok, const QString &failure)>;

    // Always: the thread wakes the owner's event loop to call done once the round has run.
    // OnFailure: only a failed round wakes it; a round that did well is just recorded as
    // run, and done is called at the owner's next collect() (or with a later answer).
    enum class Answer { Always, OnFailure };

    explicit SyncWorker(QObject *parent = nullptr);
    ~SyncWorker() override;

    void submit(SyncRound round, Done done, Answer answer = Answer::Always);
    // Rounds submitted whose continuation has not run yet.
    bool isBusy() const { return !m_jobs.empty(); }
    // Calls the continuations of the rounds run so far, in order; never waits.
    void collect() { deliver(); }
    // Blocks until every round submitted has run and calls their continuations now (the
    // exit, and a caller outside a running event loop).
    void finish();
    // Rounds run so far (tests and benchmarks).
    quint64 roundsRun() const { return m_rounds.load(); }
    // Times the thread woke the owner's event loop (tests and benchmarks).
    quint64 answers() const { return m_answers.load(); }
    // The thread sleeps until a round comes, with no time-out to wake it (tests).
    bool waitsForWork() const { return m_waitsForWork.load(); }

private:
    struct Job
    {
        SyncRound round;
        Done done;
        Answer answer = Answer::Always;
        bool finished = false;
        bool ok = true;
        QString failure;
    };
    void run();
    void deliver();

    std::deque<std::shared_ptr<Job>> m_jobs; // the owner's thread; in order
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Job>> m_queue; // under m_lock: for the thread
    bool m_stop = false;
    bool m_delivering = false;
    std::atomic<quint64> m_rounds{0};
    std::atomic<quint64> m_answers{0};
    std::atomic<bool> m_waitsForWork{false};
    std::thread m_thread;
};
