#include "storage/syncround.h"

#include "storage/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written since the last sync: more than this, and the file's writing is started
// before the first of the round's syncs is waited for.
constexpr qint64 LargeWrite = 1024 * 1024;

qint64 addedUp(qint64 a, qint64 b)
{
    return a < 0 || b < 0 ? -1 : a + b;
}

} // namespace

SharedFd shareFd(int fd)
{
    return SharedFd(new int(fd), [](const int *held) {
        ::close(*held);
        delete held;
    });
}

// --- a round ----------------------------------------------------------------------------

SyncRound::~SyncRound()
{
    close();
}

SyncRound::SyncRound(SyncRound &&other) noexcept
    : m_files(std::exchange(other.m_files, {}))
    , m_fileAt(std::exchange(other.m_fileAt, {}))
    , m_duplicates(std::exchange(other.m_duplicates, 0))
    , m_folders(std::exchange(other.m_folders, {}))
    , m_afterData(std::exchange(other.m_afterData, {}))
    , m_toClose(std::exchange(other.m_toClose, {}))
    , m_before(std::exchange(other.m_before, {}))
    , m_afterNames(std::exchange(other.m_afterNames, {}))
{}

SyncRound &SyncRound::operator=(SyncRound &&other) noexcept
{
    if (this != &other) {
        close();
        m_files = std::exchange(other.m_files, {});
        m_fileAt = std::exchange(other.m_fileAt, {});
        m_duplicates = std::exchange(other.m_duplicates, 0);
        m_folders = std::exchange(other.m_folders, {});
        m_afterData = std::exchange(other.m_afterData, {});
        m_toClose = std::exchange(other.m_toClose, {});
        m_before = std::exchange(other.m_before, {});
        m_afterNames = std::exchange(other.m_afterNames, {});
    }
    return *this;
}

void SyncRound::close()
{
    for (const File &file : std::as_const(m_files)) {
        if (!file.shared && file.fd >= 0)
            ::close(file.fd);
    }
    m_files.clear();
    m_fileAt.clear();
    m_duplicates = 0;
    m_folders.clear();
    m_afterData.clear();
    m_afterNames.clear();
    for (const int fd : std::as_const(m_toClose))
        ::close(fd);
    m_toClose.clear();
}

void SyncRound::add(int fd, qint64 written)
{
    if (fd < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0) {
        add(fd, quint64(st.st_dev), quint64(st.st_ino), written);
        return;
    }
    const int copy = FileIo::withDescriptor([fd] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
    if (copy >= 0)
        appendFile({copy, 0, 0, written, {}, {}});
}

void SyncRound::appendFile(File file)
{
    if (file.inode != 0)
        m_fileAt.insert({file.device, file.inode}, m_files.size());
    if (file.fd >= 0 && !file.shared)
        ++m_duplicates;
    m_files.append(std::move(file));
}

int SyncRound::maxDuplicates()
{
    constexpr int Most = 64;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Most;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 16, 1, Most));
}

void SyncRound::add(int fd, quint64 device, quint64 inode, qint64 written)
{
    if (fd < 0)
        return;
    if (const auto at = m_fileAt.constFind({device, inode}); at != m_fileAt.cend()) {
        File &file = m_files[*at];
        file.written = addedUp(file.written, written);
        return;
    }
    if (inode == 0) {
        // Not known by its inode: only the very same unknown file is one already held.
        for (File &file : m_files) {
            if (file.device == device && file.inode == inode) {
                file.written = addedUp(file.written, written);
                return;
            }
        }
    }
    const int copy = m_duplicates < maxDuplicates()
                         ? FileIo::withDescriptor([fd] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); })
                         : -1;
    if (copy >= 0) {
        appendFile({copy, device, inode, written, {}, {}});
        return;
    }
    // Many files a round, or a low limit: no descriptor is held for it, its name is.
    char link[4096];
    const ssize_t size =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), link, sizeof link);
    if (size > 0 && size < ssize_t(sizeof link))
        appendFile({-1, device, inode, written, {}, QByteArray(link, size)});
}

void SyncRound::add(const SharedFd &fd, quint64 device, quint64 inode, qint64 written)
{
    if (!fd || *fd < 0)
        return;
    added({*fd, device, inode, written, fd, {}});
}

void SyncRound::addPath(const QString &path, quint64 device, quint64 inode)
{
    added({-1, device, inode, -1, {}, FileIo::nativePath(path)});
}

void SyncRound::added(File file)
{
    if (const auto at = file.inode != 0 ? m_fileAt.constFind({file.device, file.inode}) : m_fileAt.cend();
        at != m_fileAt.cend()) {
        File &mine = m_files[*at];
        mine.written = addedUp(mine.written, file.written);
        if (!file.shared && file.fd >= 0)
            ::close(file.fd);
        return;
    }
    appendFile(std::move(file));
}

void SyncRound::addFolderOf(const QString &path)
{
    addFolder(QFileInfo(path).absolutePath());
}

void SyncRound::addFolder(const QString &folder)
{
    if (!folder.isEmpty() && !m_folders.contains(folder))
        m_folders.append(folder);
}

void SyncRound::afterData(std::function<void()> step)
{
    m_afterData.push_back({std::move(step), 0, 0});
}

void SyncRound::afterDataOf(int fd, std::function<void()> step)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        afterData(std::move(step));
        return;
    }
    m_afterData.push_back({std::move(step), quint64(st.st_dev), quint64(st.st_ino)});
}

SyncRound::Parts SyncRound::parts() const
{
    Parts parts;
    for (const File &file : m_files)
        parts.files.append({file.device, file.inode});
    parts.folders = m_folders;
    return parts;
}

bool SyncRound::synced(const Parts &parts, QString *failure) const
{
    for (const Failed &failed : m_failedFiles) {
        for (const auto &[device, inode] : parts.files) {
            // A file not known by its inode may be any one.
            if ((device == failed.device && inode == failed.inode) || inode == 0 || failed.inode == 0) {
                if (failure)
                    *failure = failed.what;
                return false;
            }
        }
    }
    for (const Failed &failed : m_failedFolders) {
        if (parts.folders.contains(failed.what.section(QStringLiteral(": "), 0, 0))) {
            if (failure)
                *failure = failed.what;
            return false;
        }
    }
    return true;
}

void SyncRound::closeAfter(int fd)
{
    if (fd >= 0)
        m_toClose.append(fd);
}

void SyncRound::absorb(SyncRound &&other)
{
    for (File &file : other.m_files)
        added(std::move(file));
    other.m_files.clear();
    other.m_fileAt.clear();
    other.m_duplicates = 0;
    for (const QString &folder : std::as_const(other.m_folders))
        addFolder(folder);
    for (Step &step : other.m_afterData)
        m_afterData.push_back(std::move(step));
    m_toClose += std::exchange(other.m_toClose, {});
    for (auto &step : other.m_before)
        m_before.push_back(std::move(step));
    other.m_before.clear();
    for (auto &step : other.m_afterNames)
        m_afterNames.push_back(std::move(step));
    other.m_afterNames.clear();
    other.close();
}

void SyncRound::afterNames(std::function<void()> step)
{
    m_afterNames.push_back(std::move(step));
}

void SyncRound::beforeData(std::function<void(SyncRound &)> step)
{
    m_before.push_back(std::move(step));
}

void SyncRound::prepare()
{
    // A step may add to the round, steps of its own too.
    while (!m_before.empty()) {
        std::vector<std::function<void(SyncRound &)>> steps = std::exchange(m_before, {});
        for (const auto &step : steps)
            step(*this);
    }
}

bool SyncRound::sync(QString *failure)
{
    prepare();
    m_failedFiles.clear();
    m_failedFolders.clear();
    // A file with much to write has its writing started before the first sync is waited
    // for, so the disk takes them together; an appended line goes straight to its sync.
    if (m_files.size() > 1) {
        for (const File &file : std::as_const(m_files)) {
            if (file.fd >= 0 && (file.written < 0 || file.written > LargeWrite))
                ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    // The data first: a name made durable must not lead to a file whose bytes are not.
    for (const File &file : std::as_const(m_files)) {
        if (file.fd < 0) {
            // Synced by its name, when that still leads to it: a file no name leads to has
            // nothing anyone will read.
            const int fd = ::open(file.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            struct stat st
            {
            };
            if (fd < 0 || ::fstat(fd, &st) != 0 || quint64(st.st_dev) != file.device ||
                quint64(st.st_ino) != file.inode) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            if (!FileIo::syncData(fd))
                m_failedFiles.append(
                    {file.device, file.inode,
                     QFile::decodeName(file.path) + QStringLiteral(": ") + FileIo::errnoText(errno)});
            ::close(fd);
            continue;
        }
        if (!FileIo::syncData(file.fd)) {
            const QString what = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(file.fd)).symLinkTarget() +
                                 QStringLiteral(": ") + FileIo::errnoText(errno);
            m_failedFiles.append({file.device, file.inode, what});
        }
    }
    // A step waits for its own file only: one refused file keeps nothing else back.
    for (const Step &step : m_afterData) {
        bool durable = true;
        for (const Failed &failed : std::as_const(m_failedFiles)) {
            if (step.inode == 0 || failed.inode == 0 ||
                (failed.device == step.device && failed.inode == step.inode))
                durable = false;
        }
        if (durable)
            step.run();
    }
    for (const QString &folder : std::as_const(m_folders)) {
        if (FileIo::syncFolder(folder))
            continue;
        // No folder there holds no name to make durable: the write that was to make one in
        // it could not (and said so), or it went with the folder since.
        if (errno == ENOENT || errno == ENOTDIR)
            continue;
        m_failedFolders.append({0, 0, folder + QStringLiteral(": ") + FileIo::errnoText(errno)});
    }
    const bool ok = m_failedFiles.isEmpty() && m_failedFolders.isEmpty();
    if (ok) {
        for (const auto &step : m_afterNames)
            step();
    }
    if (!ok && failure)
        *failure = m_failedFiles.isEmpty() ? m_failedFolders.first().what : m_failedFiles.first().what;
    close();
    return ok;
}

// --- the worker -------------------------------------------------------------------------

SyncWorker::SyncWorker(QObject *parent)
    : QObject(parent)
    , m_thread([this] { run(); })
{}

SyncWorker::~SyncWorker()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SyncWorker::submit(SyncRound round, Done done, Answer answer)
{
    auto job = std::make_shared<Job>();
    job->round = std::move(round);
    job->done = std::move(done);
    job->answer = answer;
    m_jobs.push_back(job);
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SyncWorker::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_waitsForWork = m_queue.empty() && !m_stop;
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        m_waitsForWork = false;
        if (m_queue.empty())
            return; // stopping: every round submitted has run
        // Every round waiting now is run as one (group commit): a file or folder many of
        // them hold is synced once, and a slow disk makes the rounds fewer, not the queue
        // longer. Each round's data is still durable before any name and before its
        // steps after the data.
        const std::vector<std::shared_ptr<Job>> batch(m_queue.begin(), m_queue.end());
        lock.unlock();
        SyncRound merged;
        std::vector<SyncRound::Parts> parts;
        for (const std::shared_ptr<Job> &job : batch) {
            // Its files written and renamed first: each is told of what they added.
            job->round.prepare();
            parts.push_back(job->round.parts());
            merged.absorb(std::move(job->round));
        }
        QString failure;
        const bool ok = merged.sync(&failure);
        lock.lock();
        // A round that leaves the owner nothing to do does not wake it: its continuation
        // waits for the owner's next look (collect()) or the next answer.
        bool answer = !ok;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::shared_ptr<Job> &job = batch[i];
            m_queue.pop_front();
            // Each round is told of its own files: another's refused file is not its failure.
            job->ok = ok || merged.synced(parts[i], &job->failure);
            job->finished = true;
            answer = answer || job->answer == Answer::Always;
        }
        if (answer)
            ++m_answers;
        m_rounds += batch.size();
        m_finished.notify_all();
        if (answer)
            QMetaObject::invokeMethod(this, &SyncWorker::deliver, Qt::QueuedConnection);
    }
}

void SyncWorker::deliver()
{
    // A continuation may submit another round or finish() them all: not entered twice.
    if (m_delivering)
        return;
    m_delivering = true;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_jobs.empty() || !m_jobs.front()->finished)
                break;
            job = m_jobs.front();
        }
        m_jobs.pop_front();
        if (job->done)
            job->done(job->ok, job->failure);
    }
    m_delivering = false;
}

void SyncWorker::finish()
{
    while (!m_jobs.empty()) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_finished.wait(lock, [this] { return m_queue.empty(); });
        }
        if (m_delivering)
            return; // the delivery under way goes on with them
        deliver();
    }
}
