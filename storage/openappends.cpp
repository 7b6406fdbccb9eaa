#include "storage/openappends.h"

#include <unistd.h>

#include <utility>

int OpenAppends::take(const QString &path, bool ownerOnly)
{
    if (m_held.isEmpty())
        return -1;
    auto it = m_held.find(path);
    if (it == m_held.end() || it->fd < 0)
        return -1;
    // The entry stays, lent out, so that keep() finds its place again without a new one.
    const int fd = std::exchange(it->fd, -1);
    if (ownerOnly && !it->ownerOnly) {
        // Opened without the permission check an owner-only append makes.
        ::close(fd);
        return -1;
    }
    return fd;
}

void OpenAppends::keep(const QString &path, int fd, bool ownerOnly, quint64 tick)
{
    auto it = m_held.find(path);
    if (it == m_held.end()) {
        if (m_held.size() >= MaxOpen)
            closeLeastRecent();
        it = m_held.insert(path, Held{});
    } else if (it->fd >= 0) {
        ::close(it->fd);
    }
    *it = Held{fd, ownerOnly, tick, ++m_uses};
}

void OpenAppends::closeLeastRecent()
{
    auto oldest = m_held.begin();
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->use < oldest->use)
            oldest = it;
    }
    if (oldest->fd >= 0)
        ::close(oldest->fd);
    m_held.erase(oldest);
}

void OpenAppends::close(const QString &path)
{
    if (m_held.isEmpty())
        return;
    // A lent descriptor is its borrower's: it comes back through keep(), or goes.
    if (auto it = m_held.find(path); it != m_held.end() && it->fd >= 0) {
        ::close(it->fd);
        m_held.erase(it);
    }
}

void OpenAppends::closeAll()
{
    for (const Held &held : std::as_const(m_held)) {
        if (held.fd >= 0)
            ::close(held.fd);
    }
    m_held.clear();
}

void OpenAppends::closeIdle(quint64 tick, quint64 idleTicks)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        // An entry whose descriptor never came back (a failed append) goes too.
        if (it->fd < 0 || tick - it->tick > idleTicks) {
            if (it->fd >= 0)
                ::close(it->fd);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}
