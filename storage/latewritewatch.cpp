/*
 * Watches open files for writes through one inotify descriptor, and calls the callback given at
 * construction when a watched file has been modified. The descriptor and its Qt notifier are
 * created lazily on the first watch call, and only on the application's main thread. watch returns
 * an id for unwatch, or -1 when notifications are off, the descriptor is invalid or no watcher
 * exists. When the notifier fires, collect drains every pending event and calls the callback at
 * most once.
 */
#include "storage/latewritewatch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

bool g_notifications = true;

} // namespace

LateWriteWatch::LateWriteWatch(std::function<void()> written)
    : m_written(std::move(written))
{}

LateWriteWatch::~LateWriteWatch()
{
    // The notifier is destroyed before the descriptor it listens on is closed.
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void LateWriteWatch::setNotificationsForTest(bool on)
{
    g_notifications = on;
}

void LateWriteWatch::ensureWatcher()
{
    if (m_tried)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    // Only where an event loop delivers the news.
    if (!app || QThread::currentThread() != app->thread())
        return;
    m_tried = true;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { collect(); });
}

int LateWriteWatch::watch(int fd)
{
    if (!g_notifications || fd < 0)
        return -1;
    ensureWatcher();
    if (m_inotify < 0)
        return -1;
    // The descriptor's own file, whatever name leads to it now, if any.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd);
    const int watch = ::inotify_add_watch(m_inotify, own.constData(), IN_MODIFY);
    return watch >= 0 ? watch : -1;
}

void LateWriteWatch::unwatch(int watch)
{
    if (watch >= 0 && m_inotify >= 0)
        ::inotify_rm_watch(m_inotify, watch);
}

void LateWriteWatch::collect()
{
    alignas(struct inotify_event) char buffer[4096];
    bool written = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0, or an error such as EAGAIN on the non-blocking descriptor, ends the drain.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Each event takes its fixed header plus len bytes of name.
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
            // A lost notification may have been a write: looked at all the same.
            if (event->mask & (IN_MODIFY | IN_Q_OVERFLOW))
                written = true;
        }
    }
    if (written && m_written)
        m_written();
}
