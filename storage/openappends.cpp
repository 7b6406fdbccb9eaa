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
    if (m_held.isEmpty() || !m_lengths.mayHold(path))
        return {};
    auto it = m_held.find(path);
    if (it == m_held.end() || !it->fd)
        return {};
    // The entry stays, lent out, so that keep() finds its place again without a new one,
    // and without a look-up while nothing was added or let go meanwhile.
    m_lent = it;
    m_lentAt = m_changes;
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
    auto it = std::exchange(m_lentAt, 0) == m_changes && m_lent.key() == path ? m_lent : m_held.find(path);
    if (it == m_held.end()) {
        if (m_cap == 0)
            m_cap = cap();
        while (!m_byUse.empty() && m_held.size() >= m_cap)
            closeLeastRecent();
        ++m_changes;
        m_lengths.add(path);
        it = m_held.insert(path, Held{});
        *it = Held{std::move(fd), stamp, ownerOnly, tick, ++m_uses};
        m_byUse.emplace(m_uses, path);
        return;
    }
    // Its place in the order of use moves: the same node, no new name copied for it.
    auto node = m_byUse.extract(it->use);
    *it = Held{std::move(fd), stamp, ownerOnly, tick, ++m_uses};
    if (node.empty()) {
        m_byUse.emplace(m_uses, path);
    } else {
        node.key() = m_uses;
        m_byUse.insert(m_byUse.end(), std::move(node));
    }
}

void OpenAppends::restamp(const QString &path, const FileStamp &from, const FileStamp &to)
{
    if (m_held.isEmpty() || !m_lengths.mayHold(path))
        return;
    if (auto it = m_held.find(path); it != m_held.end() && it->stamp == from)
        it->stamp = to;
}

void OpenAppends::unstamp(const QString &path)
{
    if (m_held.isEmpty() || !m_lengths.mayHold(path))
        return;
    if (auto it = m_held.find(path); it != m_held.end())
        it->stamp.reset();
}

void OpenAppends::closeLeastRecent()
{
    if (m_byUse.empty())
        return;
    const auto oldest = m_byUse.begin();
    if (const auto it = m_held.constFind(oldest->second); it != m_held.cend()) {
        if (it->fd && m_letGo)
            m_letGo(oldest->second);
        ++m_changes;
        m_lengths.remove(it.key());
        m_held.erase(it);
    }
    m_byUse.erase(oldest);
}

void OpenAppends::close(const QString &path)
{
    if (m_held.isEmpty() || !m_lengths.mayHold(path))
        return;
    // A lent descriptor is its borrower's: it comes back through keep(), or goes.
    if (auto it = m_held.find(path); it != m_held.end() && it->fd) {
        m_byUse.erase(it->use);
        ++m_changes;
        m_lengths.remove(path);
        m_held.erase(it);
    }
}

void OpenAppends::closeAll()
{
    if (m_letGo) {
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
            if (it->fd)
                m_letGo(it.key());
        }
    }
    ++m_changes;
    m_lengths.clear();
    m_held.clear();
    m_byUse.clear();
    m_cap = 0;
}

void OpenAppends::closeIdle(quint64 tick, quint64 idleTicks)
{
    // The least recently kept come first, and a keep's tick only grows: the idle ones are
    // found at the front, not by a look through thousands at every tick. An entry whose
    // descriptor never came back (a failed append) holds none, and goes once it is as old.
    while (!m_byUse.empty()) {
        const auto oldest = m_byUse.begin();
        const auto it = m_held.find(oldest->second);
        if (it != m_held.end() && tick - it->tick <= idleTicks)
            break;
        if (it != m_held.end()) {
            if (it->fd && m_letGo)
                m_letGo(it.key());
            ++m_changes;
            m_lengths.remove(it.key());
            m_held.erase(it);
        }
        m_byUse.erase(oldest);
    }
}
