#include "storage/openappends.h"

#include <unistd.h>

int OpenAppends::take(const QString &path, bool ownerOnly)
{
    if (m_held.isEmpty())
        return -1;
    auto it = m_held.find(path);
    if (it == m_held.end())
        return -1;
    const Held held = it.value();
    m_held.erase(it);
    if (ownerOnly && !held.ownerOnly) {
        // Opened without the permission check an owner-only append makes.
        ::close(held.fd);
        return -1;
    }
    return held.fd;
}

void OpenAppends::keep(const QString &path, int fd, bool ownerOnly, quint64 tick)
{
    if (auto it = m_held.find(path); it != m_held.end()) {
        ::close(it->fd);
        m_held.erase(it);
    }
    if (m_held.size() >= MaxOpen) {
        auto oldest = m_held.begin();
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->use < oldest->use)
                oldest = it;
        }
        ::close(oldest->fd);
        m_held.erase(oldest);
    }
    m_held.insert(path, Held{fd, ownerOnly, tick, ++m_uses});
}

void OpenAppends::close(const QString &path)
{
    if (m_held.isEmpty())
        return;
    if (auto it = m_held.find(path); it != m_held.end()) {
        ::close(it->fd);
        m_held.erase(it);
    }
}

void OpenAppends::closeAll()
{
    for (const Held &held : std::as_const(m_held))
        ::close(held.fd);
    m_held.clear();
}

void OpenAppends::closeIdle(quint64 tick, quint64 idleTicks)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (tick - it->tick > idleTicks) {
            ::close(it->fd);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}
