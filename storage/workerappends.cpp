/*
 * A queue of appends written off the event loop. add() queues a job, runQueued() on the worker's
 * thread runs each job in order and files it as written or given back, takeFinished() hands both
 * lists to the event loop, and takeBack() pulls a path's unrun jobs back first. One mutex guards
 * the queue, both lists and the running path.
 */
#include "storage/workerappends.h"

#include "storage/fileio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

void WorkerAppends::add(Job job)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(std::move(job));
    // Counted until takeBack() or takeFinished() takes the job in, so busy() stays true while it
    // waits, runs or sits finished.
    ++m_outstanding;
}

void WorkerAppends::runQueued()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = job.path;
        // The lock is dropped for the write so add() and takeBack() are not held up by the file
        // calls.
        lock.unlock();
        const bool written = run(job);
        lock.lock();
        (written ? m_written : m_returned).push_back(std::move(job));
        m_running = QString();
        m_ran.notify_all();
    }
}

std::vector<WorkerAppends::Job> WorkerAppends::takeBack(const QString &path)
{
    std::vector<Job> taken;
    std::unique_lock<std::mutex> lock(m_lock);
    // The job under way only opens, looks, writes and closes: no sync is waited for here.
    m_ran.wait(lock, [&] { return m_running.isNull() || m_running != path; });
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->path == path) {
            taken.push_back(std::move(*it));
            it = m_queue.erase(it);
            --m_outstanding;
        } else {
            ++it;
        }
    }
    return taken;
}

void WorkerAppends::takeFinished(std::vector<Job> &written, std::vector<Job> &returned)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_outstanding -= qsizetype(m_written.size() + m_returned.size());
    written = std::exchange(m_written, {});
    returned = std::exchange(m_returned, {});
}

bool WorkerAppends::run(Job &job)
{
    // Never made here: a file that is gone is the event loop's to make again.
    const int fd =
        FileIo::openFile(job.native.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    job.opened = true;
    struct stat st
    {
    };
    // Any difference from the file the layer left gives the job back unwritten.
    bool written = FileIo::lookAt(fd, st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
                   quint64(st.st_dev) == job.expected.device && quint64(st.st_ino) == job.expected.inode &&
                   qint64(st.st_size) == job.expected.size && (!job.ownerOnly || (st.st_mode & 0777) == 0600);
    if (written) {
        qsizetype done = 0;
        written = FileIo::writeAll(fd, job.bytes.constData(), job.bytes.size(), &done);
        // Half a line would be glued to the next one: cut back, bytes another added stay.
        if (!written && done > 0 && ::fstat(fd, &st) == 0)
            (void)::ftruncate(fd, std::max<qint64>(qint64(st.st_size) - done, job.expected.size));
    }
    ::close(fd);
    return written;
}
