#include "storage/openappends.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

int OpenAppends::cap()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MaxOpen;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 8, 1, MaxOpen));
}

SharedFd OpenAppends::take(const QString &path, bool ownerOnly, std::optional<FileStamp> *stamp)
{
    if (stamp)
        stamp->reset();
    if (m_held.isEmpty())
        return {};
    auto it = m_held.find(path);
    if (it == m_held.end() || !it->fd)
        return {};
    // The entry stays, lent out, so that keep() finds its place again without a new one.
    SharedFd fd = std::exchange(it->fd, {});
    if (ownerOnly && !it->ownerOnly)
        return {}; // opened without the permission check an owner-only append makes
    if (stamp)
        *stamp = std::exchange(it->stamp, std::nullopt);
    return fd;
}

void OpenAppends::keep(const QString &path, SharedFd fd, bool ownerOnly, quint64 tick,
                       const std::optional<FileStamp> &stamp)
{
    auto it = m_held.find(path);
    if (it == m_held.end()) {
        const int most = cap();
        while (!m_held.isEmpty() && m_held.size() >= most)
            closeLeastRecent();
        it = m_held.insert(path, Held{});
    }
    *it = Held{std::move(fd), stamp, ownerOnly, tick, ++m_uses};
}

void OpenAppends::restamp(const QString &path, const FileStamp &from, const FileStamp &to)
{
    if (m_held.isEmpty())
        return;
    if (auto it = m_held.find(path); it != m_held.end() && it->stamp == from)
        it->stamp = to;
}

void OpenAppends::unstamp(const QString &path)
{
    if (m_held.isEmpty())
        return;
    if (auto it = m_held.find(path); it != m_held.end())
        it->stamp.reset();
}

void OpenAppends::closeLeastRecent()
{
    auto oldest = m_held.begin();
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->use < oldest->use)
            oldest = it;
    }
    m_held.erase(oldest);
}

void OpenAppends::close(const QString &path)
{
    if (m_held.isEmpty())
        return;
    // A lent descriptor is its borrower's: it comes back through keep(), or goes.
    if (auto it = m_held.find(path); it != m_held.end() && it->fd)
        m_held.erase(it);
}

void OpenAppends::closeAll()
{
    m_held.clear();
}

void OpenAppends::closeIdle(quint64 tick, quint64 idleTicks)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        // An entry whose descriptor never came back (a failed append) goes too.
        if (!it->fd || tick - it->tick > idleTicks)
            it = m_held.erase(it);
        else
            ++it;
    }
}
