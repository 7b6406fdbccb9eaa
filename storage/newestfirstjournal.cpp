#include "storage/newestfirstjournal.h"

#include "core/eventloopturn.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/syncround.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fold of a large file runs less often than the timer, so it never takes more
// than about a twentieth of the time; the journal is made durable in between.
constexpr qint64 FoldCostFactor = 20;
constexpr qint64 MaxFoldIntervalMs = 60'000;
// A file is folded once its unfolded lines reach this share of it (1/16), but never for
// less than FoldFloor bytes of them: a line then costs at most about seventeen of its
// size in copies whatever the file's size, and a small file is not rewritten for every
// few lines. Lines fewer than that wait at most FoldWaitIntervals intervals (half a
// minute with the one-second timer) in a small file, MaxJournalAgeMs in a large one:
// what another program reading the file may lag. Lines at rest wait as well: their fold
// shares the wake-up that syncs the second's other lines, and a bot that has gone quiet
// does nothing more until then. The bot's own readers see them at once. The threshold and the first wait need
// no look at the file.
constexpr qint64 FoldGrowthShare = 16;
constexpr qint64 FoldFloor = 64 * 1024;
constexpr qint64 FoldWaitIntervals = 30;
constexpr qint64 SmallFoldFile = 1024 * 1024; // copied in one round, not a step a round
constexpr qint64 MaxJournalAgeMs = 10 * 60'000;
// A large file's copy on the sync worker, a round's step: an eighth of the file, at least
// FoldStepBytes and at most MaxFoldStepBytes, so the worker is not held from the other
// rounds for long, and a log of a hundred MiB is still folded in a few seconds' rounds.
constexpr qint64 FoldStepBytes = 4 * 1024 * 1024;
constexpr qint64 MaxFoldStepBytes = 16 * 1024 * 1024;

// Reads size bytes at offset; false: fewer were there.
bool readAt(int fd, qint64 offset, qint64 size, QByteArray &bytes)
{
    bytes.resize(size);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

// Every write of the journal file is made under its lock, and so is the worker's removal
// or replacement of it after a fold: a line is never appended to a journal the worker has
// just taken the lines out of. The worker holds it for a removal or a small rewrite (no
// sync); a line that finds it held leaves with the turn's end.
struct NewestFirstJournal::Guard
{
    std::mutex lock;
    // Bumped whenever the journal file is removed or replaced: a tidying the worker was
    // given for an earlier file does nothing.
    quint64 generation = 0;
    // The worker removed or replaced it: the loop's descriptor leads to the old one.
    bool reopen = false;
};

// What the loop and the sync worker share of a job: its state (each job's first state, 0,
// is Queued), told under the lock to whoever waits for it to change.
struct NewestFirstJournal::WorkerStep
{
    std::atomic<int> state{0};
    std::mutex lock;
    std::condition_variable changed;

    void become(int to)
    {
        {
            const std::lock_guard<std::mutex> held(lock);
            state = to;
        }
        changed.notify_all();
    }
};

// A fold made by the sync worker as steps of the rounds that sync its marker: the copy
// before a round's syncs (a small file's whole, a large one's a step a round), the rename
// once the new file and the marker are durable, the journal tidied once the folder is
// synced. The loop takes the outcome in when it hears of the round, and readers see each
// line once meanwhile (the new file is known by its inode before it takes the name).
struct NewestFirstJournal::WorkerFold : WorkerStep
{
    // Partial: copied in part, the next step waits for a round.
    enum State { Queued, Copying, Partial, Copied, Renaming, Renamed, Gone };

    // Given by the loop.
    QString path;
    QString journalPath;
    bool ownerOnly = false;
    // The folded lines, oldest first (shared with the loop's list, not copied there); put
    // newest first on the worker.
    QList<QByteArray> lines;
    qsizetype count = 0;
    qint64 topBytes = 0;
    qint64 lineEnds = 0;
    std::optional<FileStamp> oldStamp; // the version the marker counted
    qint64 markerEnd = 0;              // the journal's size after the marker
    quint64 journalDevice = 0;
    quint64 journalInode = 0;
    quint64 generation = 0;
    std::shared_ptr<Guard> guard;
    qint64 stepBytes = 0; // at most this much copied a round; 0: all at once
    int stepsQueued = 1;  // the loop's: the copy steps given to rounds

    // The new file, from its copy to its rename (under lock, or the worker's while it
    // copies or renames).
    std::unique_ptr<AtomicWrite::NewFile> out;
    int oldFd = -1; // the old file, open from the first step to the last
    qint64 copied = 0;
    std::atomic<int> stepsRun{0};
    std::atomic<quint64> newDevice{0};
    std::atomic<quint64> newInode{0};

    // The outcome, under lock once the state tells it.
    AtomicWrite::Outcome outcome = AtomicWrite::Outcome::Failed;
    QString error;
    int replacedFd = -1;
    bool cancelled = false;

    // The journal's tidying: done (or found needless) once tidied is set.
    std::atomic<bool> tidied{false};
    bool tidyChanged = false;
    SyncRound later; // the rewritten journal's sync

    bool adopted = false; // the loop's

    ~WorkerFold()
    {
        if (replacedFd >= 0)
            ::close(replacedFd);
        if (oldFd >= 0)
            ::close(oldFd);
    }
};

namespace {

using WorkerFold = NewestFirstJournal::WorkerFold;

void giveUp(WorkerFold &job, AtomicWrite::Outcome outcome, const QString &error)
{
    {
        const std::lock_guard<std::mutex> held(job.lock);
        job.outcome = outcome;
        job.error = error;
        job.out.reset();
        if (job.oldFd >= 0)
            ::close(std::exchange(job.oldFd, -1));
        job.state = WorkerFold::Gone;
    }
    job.changed.notify_all();
}

void renameOnWorker(WorkerFold &job);
void tidyOnWorker(WorkerFold &job);

// The journal written anew with bytes, or removed when they are none (the worker's, under
// the guard); later takes the new file's sync. True when the name holds them, or is gone.
bool writeJournalAnew(const QString &path, const QByteArray &native, const QByteArray &bytes, bool ownerOnly,
                      SyncRound &later)
{
    if (bytes.isEmpty())
        return FileIo::unlinkFile(native.constData()) == 0 || errno == ENOENT;
    std::optional<FileStamp> written;
    QString reason;
    return AtomicWrite::write(path, bytes, ownerOnly, nullptr, &written, &reason, &later) ==
           AtomicWrite::Outcome::Written;
}

// The steps of a round for a fold copied whole: the rename once the data is durable, the
// journal's tidying once the folder is.
void renameSteps(const std::shared_ptr<WorkerFold> &job, SyncRound &round)
{
    round.afterData([job] { renameOnWorker(*job); });
    round.addFolderOf(job->path);
    round.afterNames([job] { tidyOnWorker(*job); });
}

// The fold's lines as the new file begins with them; the loop's list is let go.
QByteArray newestFirst(WorkerFold &job)
{
    QByteArray top;
    top.reserve(job.topBytes);
    for (qsizetype i = job.count - 1; i >= 0; --i)
        top += job.lines.at(i);
    job.lines = {};
    return top;
}

// Whether the file at path is still the version the marker counted.
bool stillCounted(const WorkerFold &job)
{
    struct stat st
    {
    };
    if (::stat(FileIo::nativePath(job.path).constData(), &st) != 0)
        return errno == ENOENT && !job.oldStamp;
    return S_ISREG(st.st_mode) && job.oldStamp && FileStamp::fromStat(st) == *job.oldStamp;
}

// Before a round's syncs: the new file written (the lines, the old file, the line ends),
// a step a round for a large file, when the file is still the version the marker counted.
// Once all is written it joins the round with the steps that put it in place.
void copyOnWorker(const std::shared_ptr<WorkerFold> &shared, SyncRound &round)
{
    WorkerFold &job = *shared;
    int from = WorkerFold::Queued;
    if (!job.state.compare_exchange_strong(from, WorkerFold::Copying)) {
        from = WorkerFold::Partial;
        if (!job.state.compare_exchange_strong(from, WorkerFold::Copying))
            return; // taken back by the loop, or done
    }
    ++job.stepsRun;
    QString error;
    if (from == WorkerFold::Queued) {
        const QByteArray native = FileIo::nativePath(job.path);
        const int old = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (old < 0 && errno != ENOENT)
            return giveUp(job, AtomicWrite::Outcome::Failed, FileIo::errnoText(errno));
        std::optional<FileStamp> there;
        struct stat st
        {
        };
        if (old >= 0 && ::fstat(old, &st) == 0 && S_ISREG(st.st_mode))
            there = FileStamp::fromStat(st);
        if (old >= 0 && (there != job.oldStamp || there->size == 0))
            ::close(old);
        else if (old >= 0)
            job.oldFd = old;
        // Another program changed it since the marker counted it: his version stays, and
        // the loop folds the lines into it again.
        if (there != job.oldStamp)
            return giveUp(job, AtomicWrite::Outcome::Stale, QString());
        auto out = std::make_unique<AtomicWrite::NewFile>();
        if (!FileIo::makeParent(job.path, &error) || !out->open(job.path, job.ownerOnly, &error) ||
            !out->write(newestFirst(job))) {
            if (error.isEmpty())
                error = ProblemReports::writeError(out->file(), out->handle());
            out->cancel();
            return giveUp(job, AtomicWrite::Outcome::Failed, error);
        }
        job.out = std::move(out);
    } else if (!stillCounted(job)) {
        // Changed between two steps: the copy so far goes.
        return giveUp(job, AtomicWrite::Outcome::Stale, QString());
    }
    const qint64 size = job.oldStamp ? job.oldStamp->size : 0;
    const qint64 budget = job.stepBytes > 0 ? job.stepBytes : std::numeric_limits<qint64>::max();
    qint64 done = 0;
    QByteArray chunk;
    bool ok = true;
    while (ok && job.oldFd >= 0 && job.copied < size && done < budget) {
        const qint64 want = std::min<qint64>({size - job.copied, budget - done, qint64(1) << 20});
        // Cut short meanwhile: someone else's version, the lines go into it later.
        if (!readAt(job.oldFd, job.copied, want, chunk))
            return giveUp(job, AtomicWrite::Outcome::Stale, QString());
        ok = job.out->write(chunk);
        job.copied += want;
        done += want;
    }
    if (ok && job.oldFd >= 0 && job.copied < size) {
        job.become(WorkerFold::Partial);
        return;
    }
    // The line ends of the rewrites go last.
    if (ok && job.lineEnds > 0)
        ok = job.out->write(QByteArray("\r\n").repeated(job.lineEnds));
    if (ok)
        ok = job.out->finishWriting(&error);
    if (!ok) {
        if (error.isEmpty())
            error = ProblemReports::writeError(job.out->file(), job.out->handle());
        job.out->cancel();
        return giveUp(job, AtomicWrite::Outcome::Failed, error);
    }
    if (job.oldFd >= 0)
        ::close(std::exchange(job.oldFd, -1));
    struct stat st
    {
    };
    if (::fstat(job.out->handle(), &st) == 0) {
        job.newDevice = quint64(st.st_dev);
        job.newInode = quint64(st.st_ino);
    }
    round.add(job.out->handle(), job.topBytes + size + 2 * job.lineEnds);
    renameSteps(shared, round);
    job.become(WorkerFold::Copied);
}

// Once the new file and the marker are durable: the new file takes the name, looked at
// just before and after as every checked rewrite is. Not synced here: the round syncs the
// folder next.
void renameOnWorker(WorkerFold &job)
{
    int copied = WorkerFold::Copied;
    if (!job.state.compare_exchange_strong(copied, WorkerFold::Renaming))
        return;
    job.out->markSynced();
    std::optional<FileStamp> written;
    QString error;
    int replaced = -1;
    const AtomicWrite::Outcome outcome = job.out->commit(&job.oldStamp, &written, &error, nullptr, &replaced);
    {
        const std::lock_guard<std::mutex> held(job.lock);
        job.outcome = outcome;
        job.error = error;
        job.replacedFd = replaced;
        job.out.reset();
        job.state = outcome == AtomicWrite::Outcome::Written ? WorkerFold::Renamed : WorkerFold::Gone;
    }
    job.changed.notify_all();
}

// Once the new name is durable: the journal loses the records the file took in. What came
// after the marker stays (in a journal written anew, synced by a later round); nothing
// came: the journal goes.
void tidyOnWorker(WorkerFold &job)
{
    if (job.state.load() != WorkerFold::Renamed || job.tidied.load())
        return;
    NewestFirstJournal::Guard &guard = *job.guard;
    {
        const std::lock_guard<std::mutex> held(guard.lock);
        const QByteArray native = FileIo::nativePath(job.journalPath);
        const int fd = guard.generation == job.generation
                           ? ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)
                           : -1;
        struct stat st
        {
        };
        QByteArray rest;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && quint64(st.st_dev) == job.journalDevice &&
            quint64(st.st_ino) == job.journalInode && st.st_size >= job.markerEnd &&
            readAt(fd, job.markerEnd, st.st_size - job.markerEnd, rest)) {
            SyncRound later;
            const bool changed = writeJournalAnew(job.journalPath, native, rest, job.ownerOnly, later);
            if (changed && !rest.isEmpty())
                job.later = std::move(later);
            if (changed) {
                ++guard.generation;
                guard.reopen = true;
                job.tidyChanged = true;
            }
        }
        if (fd >= 0)
            ::close(fd);
    }
    job.tidied = true;
}

} // namespace

// The journal written anew on the sync worker with the lines the loop still holds (keep,
// framed) and whatever the loop appended to it after it asked (from on), under the guard;
// removed when that is nothing. A journal that is not the one the loop wrote (inode)
// holds nothing of its: keep alone is written.
struct NewestFirstJournal::JournalJob : WorkerStep
{
    enum State { Queued, Running, Done, Gone };

    QString journalPath;
    bool ownerOnly = false;
    QByteArray keep;
    qint64 from = 0;
    quint64 device = 0;
    quint64 inode = 0; // 0: the loop had none open
    quint64 generation = 0;
    std::shared_ptr<Guard> guard;

    bool replaced = false; // the journal was replaced or removed
    bool failed = false;
};

// The journal of a log's first line (and its folder) made on the sync worker; its new
// names join the round that made them.
struct NewestFirstJournal::MakeJob : WorkerStep
{
    enum State { Queued, Running, Done, Gone };

    QString journalPath;
    bool ownerOnly = false;
    quint64 generation = 0; // the guard's when asked for
    // Written into it at once: the lines that waited for it and the marker of the fold
    // that follows in the same round (which learns where its marker ends).
    QByteArray initial;
    std::shared_ptr<WorkerFold> fold;

    int fd = -1; // the journal, for the loop to adopt
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    QString error;

    ~MakeJob()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

using JournalJob = NewestFirstJournal::JournalJob;
using MakeJob = NewestFirstJournal::MakeJob;

void rewriteOnWorker(JournalJob &job, SyncRound *round)
{
    int queued = JournalJob::Queued;
    if (!job.state.compare_exchange_strong(queued, JournalJob::Running))
        return; // taken back by the loop
    NewestFirstJournal::Guard &guard = *job.guard;
    {
        const std::lock_guard<std::mutex> held(guard.lock);
        if (guard.generation != job.generation) {
            // Replaced or removed by the loop since it asked: its own rewrite stands.
            job.become(JournalJob::Done);
            return;
        }
        const QByteArray native = FileIo::nativePath(job.journalPath);
        QByteArray rest;
        if (job.inode != 0) {
            const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st
            {
            };
            if (fd >= 0 && ::fstat(fd, &st) == 0 && quint64(st.st_dev) == job.device &&
                quint64(st.st_ino) == job.inode && st.st_size > job.from &&
                !readAt(fd, job.from, st.st_size - job.from, rest))
                rest.clear();
            if (fd >= 0)
                ::close(fd);
        }
        const QByteArray bytes = job.keep + rest;
        SyncRound later;
        const bool changed = writeJournalAnew(job.journalPath, native, bytes, job.ownerOnly, later);
        if (changed && round && !bytes.isEmpty())
            round->absorb(std::move(later));
        if (changed) {
            ++guard.generation;
            guard.reopen = true;
            job.replaced = true;
        } else {
            job.failed = true;
        }
    }
    job.become(JournalJob::Done);
}

void makeOnWorker(MakeJob &job, SyncRound &round)
{
    int queued = MakeJob::Queued;
    if (!job.state.compare_exchange_strong(queued, MakeJob::Running))
        return; // taken back by the loop
    QString error;
    QStringList created;
    int fd = -1;
    if (FileIo::makeParent(job.journalPath, &error, &created)) {
        fd = FileIo::openFile(FileIo::nativePath(job.journalPath).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, job.ownerOnly ? 0600 : 0666);
        if (fd < 0)
            error = FileIo::errnoText(errno);
    }
    struct stat st
    {
    };
    if (fd >= 0) {
        if (job.ownerOnly)
            ::fchmod(fd, 0600);
        if (!job.initial.isEmpty() && !FileIo::writeAll(fd, job.initial.constData(), job.initial.size())) {
            error = FileIo::errnoText(errno);
            ::close(fd);
            fd = -1;
        }
    }
    if (job.fold && fd < 0)
        giveUp(*job.fold, AtomicWrite::Outcome::Failed, error); // its marker is nowhere
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0) {
            job.device = quint64(st.st_dev);
            job.inode = quint64(st.st_ino);
            job.size = st.st_size;
        }
        // Its name, and those of the folders made for it, made durable with the round.
        round.addFolderOf(job.journalPath);
        for (const QString &folder : std::as_const(created))
            round.addFolderOf(folder);
        if (job.fold) {
            // The marker durable with the fold's new file, before its rename.
            round.add(fd, job.device, job.inode);
            job.fold->markerEnd = job.size;
            job.fold->journalDevice = job.device;
            job.fold->journalInode = job.inode;
        }
    }
    {
        const std::lock_guard<std::mutex> held(job.lock);
        job.fd = fd;
        job.error = error;
        job.state = MakeJob::Done;
    }
    job.changed.notify_all();
}

// Waits for a job of the worker that is running this moment (bounded: no sync inside).
template<typename Job> void waitWhileRunning(Job &job)
{
    std::unique_lock<std::mutex> held(job.lock);
    job.changed.wait(held, [&job] { return job.state.load() != Job::Running; });
}

} // namespace

QString NewestFirstJournal::pathFor(const QString &path)
{
    return path + QStringLiteral(".journal");
}

namespace {

qint64 wallClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

bool NewestFirstJournal::foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs)
{
    if (unfoldedBytes <= 0 && ageMs < MaxJournalAgeMs)
        return false;
    // The journal grown by a share of the file: a line costs the same however large it is.
    const bool grown = unfoldedBytes >= std::max(fileSize / FoldGrowthShare, FoldFloor);
    const qint64 wait = fileSize <= SmallFoldFile ? std::min(FoldWaitIntervals * intervalMs, MaxJournalAgeMs)
                                                  : MaxJournalAgeMs;
    return (grown && ageMs >= intervalMs) || ageMs >= wait;
}

bool NewestFirstJournal::mayBeDue(qint64 unfoldedBytes, qint64 ageMs, qint64 intervalMs)
{
    // Below the floor and the shortest wait nothing is due, whatever the file's size.
    return unfoldedBytes >= FoldFloor || ageMs >= std::min(FoldWaitIntervals * intervalMs, MaxJournalAgeMs);
}

NewestFirstJournal::NewestFirstJournal(ProblemReports &reports, std::unique_ptr<JournalFiles> files,
                                       QString path, bool ownerOnly)
    : m_reports(reports)
    , m_files(std::move(files))
    , m_path(std::move(path))
    , m_journalPath(pathFor(m_path))
    , m_ownerOnly(ownerOnly)
    , m_guard(std::make_shared<Guard>())
{
    m_sinceFold.start();
    if (QFileInfo(m_journalPath).isFile())
        recover();
}

NewestFirstJournal::~NewestFirstJournal()
{
    ++m_now;
    settleJournalWork();
    writeGathered();
    if (m_out)
        m_out->cancel();
    if (m_workerFold) {
        // Nothing more of it reaches the disk.
        for (int state : {WorkerFold::Queued, WorkerFold::Partial, WorkerFold::Copied})
            m_workerFold->state.compare_exchange_strong(state, WorkerFold::Gone);
    }
    {
        const std::lock_guard<std::mutex> held(m_guard->lock);
        ++m_guard->generation;
    }
    closeFd();
}

void NewestFirstJournal::add(const QByteArray &line)
{
    if (m_broken) {
        prependDirectly(line);
        return;
    }
    // The first line of a turn goes to the journal at once, so a lone message costs one
    // write; the later lines of the same turn leave together once its handlers have run.
    // Readers see them at once either way: the lines are held in memory from here.
    const quint64 turn = eventLoopTurn();
    if (turn == m_writtenTurn || m_gatheredRetry) {
        // (A retry armed: these wait behind the turn's lines the journal could not take.)
        if (m_gathered.isEmpty())
            callAtTurnEnd(&m_turnEnd, [this] { writeGatheredOrRetry(); });
        m_gathered += frame(line);
        ++m_gatheredLines;
        taken(line);
        return;
    }
    if (!m_gathered.isEmpty()) {
        // The worker holds the journal this moment (tidying a large one): this line waits
        // behind the others for the retry rather than keep the loop waiting.
        writeGatheredOrRetry();
        if (m_gatheredRetry) {
            m_gathered += frame(line);
            ++m_gatheredLines;
            taken(line);
            return;
        }
    }
    const QByteArray framed = frame(line);
    switch (appendToJournal(framed, false)) {
    case Written::NoJournal:
        return prependDirectly(line);
    case Written::Refused:
        return;
    case Written::Busy:
    case Written::Waiting:
        // The worker is tidying the journal this moment, or making it: the line leaves at
        // the turn's end, or once the journal is there.
        if (m_gathered.isEmpty())
            callAtTurnEnd(&m_turnEnd, [this] { writeGatheredOrRetry(); });
        m_gathered += framed;
        ++m_gatheredLines;
        break;
    case Written::Done:
        break;
    }
    m_writtenTurn = turn;
    taken(line);
}

NewestFirstJournal::Written NewestFirstJournal::appendToJournal(const QByteArray &bytes, bool mayWait,
                                                                quint64 *generation)
{
    if (m_making) {
        takeInMaking();
        if (m_making && m_now == 0)
            return Written::Waiting;
        settleJournalWork();
    }
    std::unique_lock<std::mutex> held(m_guard->lock, std::defer_lock);
    if (mayWait)
        held.lock();
    else if (!held.try_lock())
        return Written::Busy;
    if (std::exchange(m_guard->reopen, false))
        closeFd();
    switch (openFd(m_now > 0)) {
    case Opened::Open:
        break;
    case Opened::Failed:
        return Written::NoJournal;
    case Opened::Missing:
        // The first line: the worker makes the journal (and its folder); the lines wait
        // in memory, where readers have them, unless it was made at once.
        held.unlock();
        makeJournalLater();
        if (m_making)
            return Written::Waiting;
        if (m_fd < 0)
            return Written::NoJournal;
        return appendToJournal(bytes, mayWait, generation);
    }
    if (!FileIo::writeAll(m_fd, bytes.constData(), bytes.size())) {
        const int error = errno;
        // A record cut short would hide every record after it.
        ::ftruncate(m_fd, m_journalSize);
        m_reports.report(StorageProblem::Append, m_journalPath, FileIo::errnoText(error));
        return Written::Refused;
    }
    m_journalSize += bytes.size();
    m_unsynced = true;
    if (generation)
        *generation = m_guard->generation;
    m_reports.resolved(StorageProblem::Append, m_journalPath);
    return Written::Done;
}

bool NewestFirstJournal::writeGathered(bool mayWait)
{
    if (m_gathered.isEmpty())
        return true;
    const Written written = appendToJournal(m_gathered, mayWait);
    if (written == Written::Busy)
        return false;
    if (written == Written::Waiting)
        return true; // kept for the journal the worker makes
    m_gathered.clear();
    const qsizetype count = std::exchange(m_gatheredLines, 0);
    if (written == Written::Done)
        return true;
    // Refused: the turn's later lines go, as a line the journal refuses at once goes.
    for (qsizetype i = 0; i < count && !m_records.isEmpty(); ++i) {
        m_recordBytes -= m_records.constLast().size();
        m_records.removeLast();
        m_addedNs.removeLast();
    }
    ++m_version;
    return true;
}

std::mutex &NewestFirstJournal::guardLockForTests()
{
    return m_guard->lock;
}

void NewestFirstJournal::writeGatheredOrRetry()
{
    m_gatheredRetry = false;
    if (writeGathered(false))
        return;
    // The sync worker is tidying the journal after a fold, which may take a while on a
    // busy disk: the loop does not wait for it. Readers have the lines from memory; they
    // try again shortly, and the next lines wait behind them.
    m_gatheredRetry = true;
    QTimer::singleShot(GatheredRetryMs, &m_turnEnd, [this] { writeGatheredOrRetry(); });
}

void NewestFirstJournal::forgetGathered()
{
    m_gathered.clear();
    m_gatheredLines = 0;
}

void NewestFirstJournal::taken(const QByteArray &line)
{
    if (m_records.isEmpty())
        m_sinceFold.restart();
    m_records.append(line);
    m_addedNs.append(wallClockNs());
    m_recordBytes += line.size();
    m_addedSinceTick = true;
    ++m_version;
    m_unsynced = true;
}

void NewestFirstJournal::tick(qint64 tickMs, SyncRound &round)
{
    takeInMaking();
    // Lines the journal is busy for now wait for their retry and a later tick's round.
    if (!m_gatheredRetry)
        writeGatheredOrRetry();
    if (m_unsynced && m_fd >= 0) {
        addTo(round);
        m_unsynced = false;
    }
    // A line came since the last tick: a fold's round may wait for the next ones.
    m_linesComing = std::exchange(m_addedSinceTick, false);
    if (folding() || m_journalJob)
        return;
    if (m_journalStale && !m_making) {
        // A fold's marker or folded lines still stand in it: the worker writes it anew
        // first, and a later tick folds.
        rewriteJournalLater();
        return;
    }
    if (m_records.isEmpty() || m_broken)
        return;
    const qint64 interval = foldInterval(tickMs);
    const qint64 age = m_sinceFold.elapsed();
    if (!mayBeDue(m_recordBytes, age, interval))
        return;
    // The layer's own knowledge of the file, looked at only when its watch cannot vouch.
    const std::optional<FileStamp> stamp = m_files->stamp(m_path);
    const qint64 fileSize = stamp ? stamp->size : 0;
    if (!foldDue(m_recordBytes, fileSize, age, interval)) {
        // Grown enough, but this tick came before an interval passed since the first of the
        // lines: the fold at the next tick makes the journal with them and its marker, so
        // the journal's making takes no round of its own now.
        int queued = MakeJob::Queued;
        if (m_making && m_now == 0 && m_gatheredLines == m_records.size() &&
            foldDue(m_recordBytes, fileSize, interval, interval) &&
            m_making->state.compare_exchange_strong(queued, MakeJob::Gone))
            m_making.reset();
        return;
    }
    // The fold is the round's own: neither the marker nor the new file costs a sync of its
    // own, nor its name a round of its own (a large file's copy goes on in later rounds).
    startWorkerFold(round);
}

bool NewestFirstJournal::linesComing() const
{
    if (m_making || m_journalJob || (m_workerFold && m_workerFold->stepBytes > 0))
        return false;
    return m_linesComing;
}

NewestFirstJournal::FoldStart NewestFirstJournal::beginFold(struct stat &st, bool &exists, bool mayWait)
{
    if (m_journalStale)
        tidyJournal();
    // The marker counts every record before it.
    if (!writeGathered(mayWait))
        return FoldStart::Nothing;
    if (m_records.isEmpty() || m_broken)
        return FoldStart::Nothing;
    if (!m_gathered.isEmpty()) {
        // Every line waits for the journal the worker makes: the fold makes it with them,
        // in its own round, when the worker has not begun to.
        int queued = MakeJob::Queued;
        if (!m_making || m_now > 0 || m_gatheredLines != m_records.size() ||
            !m_making->state.compare_exchange_strong(queued, MakeJob::Gone))
            return FoldStart::Nothing;
        m_making.reset();
    }
    exists = ::stat(FileIo::nativePath(m_path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_reports.report(StorageProblem::KeptUnreadable, m_path, QStringLiteral("not a regular file"));
        return FoldStart::Refused;
    }
    if (exists && st.st_size == 0) {
        forgetEmptied(FileStamp::fromStat(st));
        if (m_records.isEmpty())
            return FoldStart::Nothing;
    }
    return FoldStart::Go;
}

bool NewestFirstJournal::startWorkerFold(SyncRound &round)
{
    QElapsedTimer cost;
    cost.start();
    struct stat st
    {
    };
    bool exists = false;
    if (beginFold(st, exists, false) != FoldStart::Go)
        return false;
    const qint64 oldSize = exists ? qint64(st.st_size) : 0;
    const qsizetype count = m_records.size();
    const qint64 lineEnds = oldSize > 0 ? count : count - 1;
    qint64 topBytes = 0;
    for (const QByteArray &record : std::as_const(m_records))
        topBytes += record.size();
    const qint64 newSize = oldSize + 2 * lineEnds + topBytes;
    auto job = std::make_shared<WorkerFold>();
    const QByteArray marker = '=' + QByteArray::number(newSize) + '\n';
    std::shared_ptr<MakeJob> make;
    if (!m_gathered.isEmpty()) {
        // No journal yet: the worker makes it with the lines and the marker first.
        make = std::make_shared<MakeJob>();
        make->journalPath = m_journalPath;
        make->ownerOnly = m_ownerOnly;
        make->initial = m_gathered + marker;
        make->fold = job;
        forgetGathered();
        const std::lock_guard<std::mutex> held(m_guard->lock);
        make->generation = job->generation = m_guard->generation;
    } else if (appendToJournal(marker, false, &job->generation) != Written::Done) {
        return false; // (busy: a later tick)
    }
    m_unsynced = false;
    job->path = m_path;
    job->journalPath = m_journalPath;
    job->ownerOnly = m_ownerOnly;
    // The list is shared, not copied: the loop's next line detaches its own.
    job->lines = m_records;
    job->count = count;
    job->topBytes = topBytes;
    job->lineEnds = lineEnds;
    if (exists)
        job->oldStamp = FileStamp::fromStat(st);
    job->markerEnd = m_journalSize;
    job->journalDevice = m_device;
    job->journalInode = m_inode;
    job->guard = m_guard;
    // Without an event loop no later round comes for the next step.
    if (oldSize > SmallFoldFile && QCoreApplication::instance())
        job->stepBytes = std::clamp(oldSize / 8, FoldStepBytes, MaxFoldStepBytes);
    m_workerFold = job;
    m_foldCount = count;
    if (make) {
        m_making = make;
        round.beforeData([make](SyncRound &joined) { makeOnWorker(*make, joined); });
    } else {
        addTo(round);
    }
    round.beforeData([job](SyncRound &joined) { copyOnWorker(job, joined); });
    m_foldCostMs = cost.elapsed();
    return true;
}

void NewestFirstJournal::queueCopyStep()
{
    const std::shared_ptr<WorkerFold> job = m_workerFold;
    ++job->stepsQueued;
    SyncRound next;
    addTo(next); // the marker is durable with the new file whichever round ends the copy
    next.beforeData([job](SyncRound &joined) { copyOnWorker(job, joined); });
    m_files->syncLater(std::move(next));
}

void NewestFirstJournal::addRenameSteps(const std::shared_ptr<WorkerFold> &job, SyncRound &round)
{
    renameSteps(job, round);
}

void NewestFirstJournal::takeInWorkerFold(bool synced, bool settling)
{
    const std::shared_ptr<WorkerFold> job = m_workerFold;
    const int state = job->state.load();
    if (state == WorkerFold::Queued || state == WorkerFold::Copying || state == WorkerFold::Renaming)
        return; // its round has not run yet
    if (state == WorkerFold::Partial) {
        // The next step of the copy with the next round (once the last one given has run).
        if (!settling && job->stepsRun.load() == job->stepsQueued)
            queueCopyStep();
        return;
    }
    if (state == WorkerFold::Copied) {
        // A sync of the round was refused before the rename: the next round syncs the new
        // file and the marker again, the old version staying in place until then.
        if (!synced) {
            SyncRound again;
            addTo(again);
            {
                const std::lock_guard<std::mutex> held(job->lock);
                if (job->out)
                    again.add(job->out->handle());
            }
            addRenameSteps(job, again);
            m_files->syncLater(std::move(again));
        }
        return;
    }
    if (!job->adopted) {
        job->adopted = true;
        AtomicWrite::Outcome outcome;
        QString error;
        int replaced = -1;
        bool cancelled = false;
        {
            const std::lock_guard<std::mutex> held(job->lock);
            outcome = job->outcome;
            error = job->error;
            replaced = std::exchange(job->replacedFd, -1);
            cancelled = job->cancelled;
        }
        if (state == WorkerFold::Gone) {
            m_workerFold.reset();
            if (cancelled) {
                // Its marker goes with the journal's next tidying.
                m_foldCount = 0;
                m_journalStale = true;
                return;
            }
            // Someone changed the file meanwhile (his version stays), or the disk refused:
            // the marker goes, and a later tick folds into what is there.
            failFold(error, outcome == AtomicWrite::Outcome::Failed, settling);
            return;
        }
        if (replaced >= 0 && job->oldStamp)
            m_files->replaced(m_path, replaced, job->oldStamp->size);
        else if (replaced >= 0)
            ::close(replaced);
        m_files->changed(m_path);
        m_reports.resolved(StorageProblem::Write, m_path);
        // Until the worker tidies the journal, its marker tells which records the file holds.
        dropFoldedRecords();
        m_sinceFold.restart();
    }
    if (job->tidied.load()) {
        m_workerFold.reset();
        if (job->tidyChanged) {
            m_journalStale = false;
            m_files->syncLater(std::move(job->later));
            const std::lock_guard<std::mutex> held(m_guard->lock);
            if (std::exchange(m_guard->reopen, false)) {
                // Nothing was appended since: what waited for a sync went into the new
                // journal, which its own round syncs.
                closeFd();
                m_unsynced = false;
            }
        }
        return;
    }
    if (settling) {
        // The writer's fold tidies the journal at once (the worker's tidying, should its
        // round still come, finds the journal changed and does nothing).
        m_workerFold.reset();
        return;
    }
    // In place, but its folder was not synced (a refused round): a round of its own does
    // that, then tidies.
    if (!synced) {
        SyncRound again;
        addRenameSteps(job, again);
        m_files->syncLater(std::move(again));
    }
}

void NewestFirstJournal::settleWorkerFold()
{
    if (!m_workerFold)
        return;
    const std::shared_ptr<WorkerFold> job = m_workerFold;
    for (;;) {
        int state = job->state.load();
        if (state == WorkerFold::Queued || state == WorkerFold::Partial || state == WorkerFold::Copied) {
            if (!job->state.compare_exchange_strong(state, WorkerFold::Gone))
                continue;
            const std::lock_guard<std::mutex> held(job->lock);
            job->out.reset(); // the new file goes
            if (job->oldFd >= 0)
                ::close(std::exchange(job->oldFd, -1));
            job->cancelled = true;
            break;
        }
        if (state == WorkerFold::Copying || state == WorkerFold::Renaming) {
            std::unique_lock<std::mutex> held(job->lock);
            job->changed.wait(held, [&job] {
                const int now = job->state.load();
                return now != WorkerFold::Copying && now != WorkerFold::Renaming;
            });
            continue;
        }
        break;
    }
    takeInWorkerFold(false, true);
    m_workerFold.reset();
}

qint64 NewestFirstJournal::foldInterval(qint64 tickMs) const
{
    return std::clamp(FoldCostFactor * m_foldCostMs, tickMs, MaxFoldIntervalMs);
}

qint64 NewestFirstJournal::foldWaitMs(qint64 tickMs) const
{
    if (m_records.isEmpty() || folding())
        return -1;
    const qint64 age = m_sinceFold.elapsed();
    if (mayBeDue(m_recordBytes, age, foldInterval(tickMs)))
        return 0;
    return std::max<qint64>(1, std::min(FoldWaitIntervals * foldInterval(tickMs), MaxJournalAgeMs) - age);
}

void NewestFirstJournal::dropFoldedRecords()
{
    for (qsizetype i = 0; i < m_foldCount; ++i)
        m_recordBytes -= m_records.at(i).size();
    m_records.remove(0, m_foldCount);
    m_addedNs.remove(0, m_foldCount);
    m_foldCount = 0;
    ++m_version;
    m_journalStale = true;
}

void NewestFirstJournal::afterRound(bool synced)
{
    if (m_making) {
        takeInMaking();
        // The lines that waited for it.
        if (!m_making && !m_gathered.isEmpty() && !m_gatheredRetry)
            writeGatheredOrRetry();
    }
    if (m_journalJob)
        takeInJournalJob();
    if (m_workerFold)
        takeInWorkerFold(synced, false);
    if (namesPending() && !synced)
        syncFoldName(); // the next round tries the folder again
    if (m_journalStale && !folding() && !namesPending())
        rewriteJournalLater();
}

bool NewestFirstJournal::fold()
{
    // Asked for now (a writer of the file, the start, the exit): the journal is tidied at
    // once, as no round is waited for here. A fold on the worker is taken back, or waited
    // for when it is being copied or renamed this moment; so is the journal's own work.
    ++m_now;
    const auto done = qScopeGuard([this] { --m_now; });
    settleJournalWork();
    settleWorkerFold();
    m_foldNamed.reset();
    if (m_journalStale && !folding())
        tidyJournal();
    while (m_out)
        step(std::numeric_limits<qint64>::max());
    m_foldNamed.reset();
    if (m_journalStale && !folding())
        tidyJournal();
    if (m_records.isEmpty())
        return true;
    if (!startFold())
        return false;
    while (m_out)
        step(std::numeric_limits<qint64>::max());
    m_foldNamed.reset();
    if (m_journalStale && !folding())
        tidyJournal();
    return m_records.isEmpty();
}

bool NewestFirstJournal::drop()
{
    ++m_now;
    const auto done = qScopeGuard([this] { --m_now; });
    settleJournalWork();
    settleWorkerFold();
    forgetGathered();
    const bool had = !m_records.isEmpty();
    if (m_out) {
        m_out->cancel();
        m_out.reset();
        m_old.reset();
    }
    m_journalStale = false;
    m_foldNamed.reset();
    {
        const std::lock_guard<std::mutex> held(m_guard->lock);
        ++m_guard->generation;
        m_guard->reopen = false;
        closeFd();
        ::unlink(FileIo::nativePath(m_journalPath).constData());
    }
    m_records.clear();
    m_addedNs.clear();
    m_recordBytes = 0;
    m_journalSize = 0;
    ++m_version;
    return had;
}

CachedFile *NewestFirstJournal::view(const QByteArray &fileBytes, const FileStamp &fileStamp)
{
    if (fileBytes.isEmpty())
        forgetEmptied(fileStamp);
    if (m_viewValid && m_viewVersion == m_version && m_viewStamp == fileStamp &&
        m_viewFile.constData() == fileBytes.constData() && m_viewFile.size() == fileBytes.size())
        return &m_view;
    // The worker's fold may have put its new file in place already: the lines it took in
    // are read from the file then.
    qsizetype first = 0;
    if (m_workerFold && fileStamp.inode != 0 && fileStamp.inode == m_workerFold->newInode.load() &&
        fileStamp.device == m_workerFold->newDevice.load())
        first = m_foldCount;
    QByteArray bytes;
    bytes.reserve(fileBytes.size() + m_recordBytes + 2 * m_records.size());
    for (qsizetype i = m_records.size() - 1; i >= first; --i)
        bytes += m_records.at(i);
    bytes += fileBytes;
    const qint64 shown = m_records.size() - first;
    const qint64 lineEnds = fileBytes.isEmpty() ? shown - 1 : shown;
    if (lineEnds > 0)
        bytes += QByteArray("\r\n").repeated(lineEnds);
    if (bytes.size() > FileCache::MaxCachedFile) {
        // Too large to keep: handed out once, like a large file.
        m_viewValid = false;
        m_view = CachedFile{};
        m_viewFile.clear();
        static CachedFile large;
        large = CachedFile{};
        large.stamp = fileStamp;
        large.racy = true;
        large.bytes = std::move(bytes);
        large.transient = true;
        return &large;
    }
    m_view = CachedFile{};
    m_view.stamp = fileStamp;
    m_view.bytes = std::move(bytes);
    m_viewValid = true;
    m_viewVersion = m_version;
    m_viewStamp = fileStamp;
    m_viewFile = fileBytes;
    return &m_view;
}

QList<QByteArray> NewestFirstJournal::parse(const QByteArray &bytes, qint64 fileSize, qsizetype &validEnd)
{
    QList<QByteArray> pending;
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    while (pos < n) {
        const qsizetype lineFeed = bytes.indexOf('\n', pos);
        if (lineFeed < 0)
            break;
        const QByteArray header = bytes.mid(pos + 1, lineFeed - pos - 1);
        if (bytes.at(pos) == '=') {
            bool ok = false;
            const qint64 size = header.toLongLong(&ok);
            if (!ok)
                break;
            if (size == fileSize)
                pending.clear(); // folded before the previous run ended
            pos = lineFeed + 1;
            continue;
        }
        if (bytes.at(pos) != '+')
            break;
        const qsizetype blank = header.indexOf(' ');
        bool lengthOk = false;
        const qint64 length = header.left(blank).toLongLong(&lengthOk);
        // A record's checksum is CRC-32C; a journal an earlier run left holds FNV-1a.
        quint32 sum = 0;
        FileIo::SumForm form = FileIo::SumForm::Crc;
        const bool sumOk = FileIo::readSumField(
            QByteArrayView(header).sliced(blank < 0 ? header.size() : blank + 1), &sum, &form);
        // Compared against what is left, so no length can overflow the sum.
        if (blank < 0 || !lengthOk || !sumOk || length < 0 || length > n - (lineFeed + 1))
            break;
        const char *data = bytes.constData() + lineFeed + 1;
        if (FileIo::sumOf(form, data, length) != sum)
            break;
        pending.append(QByteArray(data, length));
        pos = lineFeed + 1 + length;
    }
    validEnd = pos;
    return pending;
}

QByteArray NewestFirstJournal::frame(const QByteArray &line)
{
    QByteArray framed;
    framed.reserve(32 + line.size());
    framed += '+';
    FileIo::appendDecimal(framed, line.size());
    framed += ' ';
    FileIo::appendCrcField(framed, FileIo::crc32c(line.constData(), line.size()));
    framed += '\n';
    framed += line;
    return framed;
}

// A journal a previous run left: its valid records are taken in and folded at once.
void NewestFirstJournal::recover()
{
    QFile journal(m_journalPath);
    if (!journal.open(QIODevice::ReadOnly)) {
        // What it holds cannot be taken in, so it is left alone.
        m_reports.report(StorageProblem::Read, m_journalPath, journal.errorString());
        m_broken = true;
        return;
    }
    const QByteArray bytes = journal.readAll();
    journal.close();
    const std::optional<FileStamp> stamp = FileStamp::of(m_path);
    qsizetype validEnd = 0;
    m_records = parse(bytes, stamp ? stamp->size : 0, validEnd);
    for (const QByteArray &record : std::as_const(m_records))
        m_recordBytes += record.size();
    // Added at the latest when the journal last changed.
    const std::optional<FileStamp> journalStamp = FileStamp::of(m_journalPath);
    m_addedNs = QList<qint64>(m_records.size(), journalStamp ? journalStamp->mtimeNs : 0);
    ++m_version;
    // A torn or damaged tail is cut off before anything is appended after it; what
    // came before it is folded as usual.
    if (validEnd != bytes.size()) {
        m_reports.report(StorageProblem::Damaged, m_journalPath,
                         QStringLiteral("повреждённая запись с байта %1 отброшена (%2 байт)")
                             .arg(validEnd)
                             .arg(bytes.size() - validEnd));
        ::truncate(FileIo::nativePath(m_journalPath).constData(), validEnd);
    }
    m_journalSize = validEnd;
    if (m_records.isEmpty())
        removeJournal();
    else
        fold();
}

void NewestFirstJournal::startBackgroundFold()
{
    if (folding())
        return;
    if (!QCoreApplication::instance()) {
        fold();
        return;
    }
    {
        // Asked for by a test or a benchmark: the journal's own work done first, here.
        ++m_now;
        const auto done = qScopeGuard([this] { --m_now; });
        settleJournalWork();
        writeGathered();
        if (m_journalStale)
            tidyJournal();
    }
    SyncRound round;
    if (startWorkerFold(round))
        m_files->syncLater(std::move(round));
}

// Writes the marker and the new lines, and opens the old file for the copy. The marker
// is synced by the round that syncs the new file: until that has run, the file's old
// version is kept for a restart to put back, and the marker, durable or not, cannot be
// taken for a fold that was not.
bool NewestFirstJournal::startFold()
{
    QElapsedTimer cost;
    cost.start();
    struct stat st
    {
    };
    bool exists = false;
    if (const FoldStart start = beginFold(st, exists); start != FoldStart::Go)
        return start == FoldStart::Nothing;
    const qint64 oldSize = exists ? qint64(st.st_size) : 0;
    auto old = std::make_unique<QFile>(m_path);
    if (exists && !old->open(QIODevice::ReadOnly)) {
        m_reports.report(StorageProblem::KeptUnreadable, m_path, old->errorString());
        return false;
    }
    const qsizetype count = m_records.size();
    const qint64 lineEnds = oldSize > 0 ? count : count - 1;
    qint64 newSize = oldSize + 2 * lineEnds;
    for (qsizetype i = 0; i < count; ++i)
        newSize += m_records.at(i).size();

    if (appendToJournal('=' + QByteArray::number(newSize) + '\n', true) != Written::Done)
        return false;
    m_unsynced = false;

    QString error;
    auto out = std::make_unique<AtomicWrite::NewFile>();
    bool ok = FileIo::makeParent(m_path, &error) && out->open(m_path, m_ownerOnly, &error);
    for (qsizetype i = count - 1; ok && i >= 0; --i)
        ok = out->write(m_records.at(i));
    if (!ok) {
        if (error.isEmpty())
            error = ProblemReports::writeError(out->file(), out->handle());
        out->cancel();
        return failFold(error);
    }
    m_old = exists && oldSize > 0 ? std::move(old) : nullptr;
    m_out = std::move(out);
    m_oldStamp = exists ? std::optional<FileStamp>(FileStamp::fromStat(st)) : std::nullopt;
    m_foldCount = count;
    m_foldLineEnds = lineEnds;
    m_copyDone = false;
    m_foldCostMs = cost.elapsed();
    return true;
}

// Copies up to about budget bytes of the old file; commits when all is copied.
void NewestFirstJournal::step(qint64 budget)
{
    if (!m_out)
        return;
    const bool background = budget != std::numeric_limits<qint64>::max();
    QElapsedTimer cost;
    cost.start();
    bool ok = true;
    if (!m_copyDone) {
        qint64 done = 0;
        while (ok && m_old && !m_old->atEnd() && done < budget) {
            const QByteArray chunk = m_old->read(std::min<qint64>(budget - done, 1 << 20));
            if (chunk.isEmpty()) {
                ok = m_old->error() == QFileDevice::NoError && m_old->atEnd();
                break;
            }
            ok = m_out->write(chunk);
            done += chunk.size();
        }
        if (ok && (!m_old || m_old->atEnd())) {
            // The line ends of the rewrites go last.
            if (m_foldLineEnds > 0)
                ok = m_out->write(QByteArray("\r\n").repeated(m_foldLineEnds));
            m_copyDone = true;
        }
        if (!ok) {
            const QString error = ProblemReports::writeError(m_out->file(), m_out->handle());
            m_out->cancel();
            failFold(error);
            return;
        }
        if (!m_copyDone || background) {
            m_foldCostMs += cost.elapsed();
            return;
        }
    }
    commit(background);
    m_foldCostMs += cost.elapsed();
}

void NewestFirstJournal::commit(bool background)
{
    // Looked at just before the rename and, through the descriptor kept open, once more
    // after it: someone who changed the file while it was copied keeps his content, and a
    // later fold folds into it.
    std::optional<FileStamp> written;
    QString error;
    int replaced = -1;
    // The new file's data and the marker are synced by the owner's next round (unless its
    // last one did): the rename does not wait for them, the old version is kept instead.
    SyncRound later;
    if (!m_out->isSynced())
        addTo(later);
    const AtomicWrite::Outcome outcome =
        m_out->commit(&m_oldStamp, &written, &error, nullptr, &replaced, &later);
    m_files->syncLater(std::move(later));
    if (outcome == AtomicWrite::Outcome::Written)
        syncFoldName();
    if (replaced >= 0)
        m_files->replaced(m_path, replaced, m_oldStamp->size);
    switch (outcome) {
    case AtomicWrite::Outcome::Stale:
        failFold(QString(), false);
        return;
    case AtomicWrite::Outcome::Failed:
        failFold(error);
        return;
    case AtomicWrite::Outcome::Written:
        break;
    }
    m_out.reset();
    m_old.reset();
    if (m_ownerOnly)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_files->changed(m_path);
    m_reports.resolved(StorageProblem::Write, m_path);
    // The rename itself is not synced: lost to a crash, it leaves the old file and the
    // marker, which says the file has not taken the lines in, so they are folded again.

    // Until the journal is replaced, its marker tells which records the file holds;
    // in the background that waits for a turn of its own.
    dropFoldedRecords();
    if (!background)
        tidyJournal();
    m_sinceFold.restart();
}

void NewestFirstJournal::syncFoldName()
{
    SyncRound round;
    round.addFolderOf(m_path);
    auto named = std::make_shared<std::atomic<bool>>(false);
    round.afterNames([named] { *named = true; });
    m_foldNamed = std::move(named);
    m_files->syncLater(std::move(round));
}

void NewestFirstJournal::tidyJournal()
{
    // Stays as it is (its marker tells what the file took in) until the rename is durable;
    // a later fold appends its own marker after it.
    if (namesPending())
        return;
    m_foldNamed.reset();
    m_journalStale = false;
    if (m_records.isEmpty())
        removeJournal();
    else
        rewriteJournal(); // on failure the marker still tells the folded ones
}

void NewestFirstJournal::rewriteJournalLater()
{
    if (m_journalJob || m_making) {
        // After the worker's work under way.
        m_journalStale = true;
        return;
    }
    m_journalStale = false;
    auto job = std::make_shared<JournalJob>();
    job->journalPath = m_journalPath;
    job->ownerOnly = m_ownerOnly;
    job->guard = m_guard;
    {
        // Held by the worker only for a removal or a small rewrite.
        const std::lock_guard<std::mutex> held(m_guard->lock);
        if (std::exchange(m_guard->reopen, false))
            closeFd();
        if (openFd(false) == Opened::Open && m_inode != 0) {
            job->from = m_journalSize;
            job->device = m_device;
            job->inode = m_inode;
        }
        job->generation = m_guard->generation;
    }
    // Every line in memory, the turn's gathered ones too: the journal's end writes none.
    for (const QByteArray &record : std::as_const(m_records))
        job->keep += frame(record);
    forgetGathered();
    m_journalJob = job;
    SyncRound round;
    round.beforeData([job](SyncRound &joined) { rewriteOnWorker(*job, &joined); });
    m_files->syncLater(std::move(round));
    takeInJournalJob(); // done at once where no round is waited for
}

void NewestFirstJournal::takeInJournalJob()
{
    if (!m_journalJob || m_journalJob->state.load() != JournalJob::Done)
        return;
    const std::shared_ptr<JournalJob> job = std::exchange(m_journalJob, nullptr);
    if (job->failed) {
        m_journalStale = true; // tried again after the next round
        return;
    }
    if (!job->replaced)
        return;
    const std::lock_guard<std::mutex> held(m_guard->lock);
    if (std::exchange(m_guard->reopen, false)) {
        // Nothing was appended since: what waited for a sync went into the new journal,
        // which the round that wrote it synced.
        closeFd();
        m_unsynced = false;
    }
}

void NewestFirstJournal::makeJournalLater()
{
    if (m_making)
        return;
    auto job = std::make_shared<MakeJob>();
    job->journalPath = m_journalPath;
    job->ownerOnly = m_ownerOnly;
    {
        const std::lock_guard<std::mutex> held(m_guard->lock);
        job->generation = m_guard->generation;
    }
    m_making = job;
    SyncRound round;
    round.beforeData([job](SyncRound &joined) { makeOnWorker(*job, joined); });
    m_files->syncLater(std::move(round));
    takeInMaking(); // made at once where no round is waited for
}

void NewestFirstJournal::takeInMaking()
{
    if (!m_making || m_making->state.load() != MakeJob::Done)
        return;
    const std::shared_ptr<MakeJob> job = std::exchange(m_making, nullptr);
    int fd = -1;
    QString error;
    {
        const std::lock_guard<std::mutex> held(job->lock);
        fd = std::exchange(job->fd, -1);
        error = job->error;
    }
    if (fd < 0) {
        // The lines stay in memory; the next one (or the next tick's) asks again.
        m_reports.report(StorageProblem::Append, m_journalPath, error);
        return;
    }
    const std::lock_guard<std::mutex> held(m_guard->lock);
    // Replaced or removed since it was made (the tidying of the fold it began with): the
    // journal is opened anew, or made again, by the next append.
    if (m_fd >= 0 || m_guard->reopen || m_guard->generation != job->generation) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_shared = shareFd(m_fd);
    m_device = job->device;
    m_inode = job->inode;
    m_journalSize = job->size;
}

void NewestFirstJournal::settleJournalWork()
{
    if (const std::shared_ptr<MakeJob> job = m_making) {
        int queued = MakeJob::Queued;
        if (job->state.compare_exchange_strong(queued, MakeJob::Gone)) {
            m_making.reset(); // made here by the next append
        } else {
            waitWhileRunning(*job);
            takeInMaking();
        }
    }
    if (const std::shared_ptr<JournalJob> job = m_journalJob) {
        int queued = JournalJob::Queued;
        if (job->state.compare_exchange_strong(queued, JournalJob::Gone)) {
            m_journalJob.reset();
            m_journalStale = true; // rewritten here by the fold
        } else {
            waitWhileRunning(*job);
            takeInJournalJob();
        }
    }
}

bool NewestFirstJournal::failFold(const QString &error, bool reported, bool now)
{
    m_out.reset();
    m_old.reset();
    m_foldCount = 0;
    if (reported)
        m_reports.report(StorageProblem::Write, m_path, error);
    // The marker goes, so that it cannot be taken for this file's size later.
    if (now)
        rewriteJournal();
    else
        rewriteJournalLater();
    m_sinceFold.restart();
    return false;
}

// Replaces the journal by one that holds just the unfolded records.
bool NewestFirstJournal::rewriteJournal()
{
    const std::lock_guard<std::mutex> held(m_guard->lock);
    ++m_guard->generation;
    m_guard->reopen = false;
    closeFd();
    QByteArray bytes;
    for (const QByteArray &record : std::as_const(m_records))
        bytes += frame(record);
    // The rename is not synced: lost to a crash, it leaves the old journal, whose marker
    // tells which of its records the file holds.
    std::optional<FileStamp> written;
    QString error;
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        AtomicWrite::write(m_journalPath, bytes, m_ownerOnly, nullptr, &written, &error, &later);
    m_files->syncLater(std::move(later));
    if (outcome != AtomicWrite::Outcome::Written)
        return false; // the turn's gathered lines still go to the old journal
    forgetGathered(); // written with the others
    m_journalSize = bytes.size();
    m_unsynced = false;
    return true;
}

void NewestFirstJournal::removeJournal()
{
    forgetGathered(); // no record is left in memory to write
    const std::lock_guard<std::mutex> held(m_guard->lock);
    ++m_guard->generation;
    m_guard->reopen = false;
    closeFd();
    if (FileIo::unlinkFile(FileIo::nativePath(m_journalPath).constData()) != 0 && errno != ENOENT) {
        // A journal that can neither go nor be emptied would be folded twice.
        if (::truncate(FileIo::nativePath(m_journalPath).constData(), 0) != 0) {
            m_reports.report(StorageProblem::Remove, m_journalPath, FileIo::errnoText(errno));
            m_broken = true;
        }
    }
    m_journalSize = 0;
    m_unsynced = false;
}

NewestFirstJournal::Opened NewestFirstJournal::openFd(bool create)
{
    if (m_fd >= 0)
        return Opened::Open;
    QString error;
    if (create && !FileIo::makeParent(m_journalPath, &error)) {
        m_reports.report(StorageProblem::Append, m_journalPath, error);
        return Opened::Failed;
    }
    m_fd =
        FileIo::openFile(FileIo::nativePath(m_journalPath).constData(),
                         O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), m_ownerOnly ? 0600 : 0666);
    if (m_fd < 0) {
        if (!create && (errno == ENOENT || errno == ENOTDIR))
            return Opened::Missing;
        m_reports.report(StorageProblem::Append, m_journalPath, FileIo::errnoText(errno));
        return Opened::Failed;
    }
    if (m_ownerOnly)
        ::fchmod(m_fd, 0600);
    struct stat st
    {
    };
    // Held by each round that syncs it rather than duplicated for it: closed by whichever
    // lets it go last.
    m_shared = shareFd(m_fd);
    m_device = 0;
    m_inode = 0;
    if (::fstat(m_fd, &st) == 0) {
        m_journalSize = st.st_size;
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }
    return Opened::Open;
}

void NewestFirstJournal::addTo(SyncRound &round)
{
    if (m_fd < 0)
        return;
    if (m_inode != 0)
        round.add(m_shared, m_device, m_inode);
    else
        round.add(m_fd);
}

void NewestFirstJournal::closeFd()
{
    m_shared.reset();
    m_fd = -1;
}

// Lines added before someone emptied the file (the operator clearing the log) go with
// what he emptied: he never saw them in the file, and they must not come back on top.
void NewestFirstJournal::forgetEmptied(const FileStamp &file)
{
    if (file.size != 0 || m_records.isEmpty() || folding() || m_addedNs.constFirst() >= file.mtimeNs)
        return;
    qsizetype gone = 0;
    while (gone < m_records.size() && m_addedNs.at(gone) < file.mtimeNs)
        m_recordBytes -= m_records.at(gone++).size();
    m_records.remove(0, gone);
    m_addedNs.remove(0, gone);
    ++m_version;
    if (m_making) {
        // No journal yet: every line waits in memory for it, and these no longer.
        forgetGathered();
        for (const QByteArray &record : std::as_const(m_records)) {
            m_gathered += frame(record);
            ++m_gatheredLines;
        }
        return;
    }
    // Written anew by the worker with just the lines that stay.
    rewriteJournalLater();
}

// Without a journal: the whole file rewritten per line, as before.
void NewestFirstJournal::prependDirectly(const QByteArray &line)
{
    QByteArray previous;
    if (!m_files->read(m_path, &previous))
        return;
    QByteArray log = line;
    if (!previous.isEmpty())
        log += previous + "\r\n";
    m_files->rewrite(m_path, log, m_ownerOnly);
}
