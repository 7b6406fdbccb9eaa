#pragma once

#include "storage/filestamp.h"
#include "storage/pathlengths.h"
#include "storage/syncround.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// Descriptors of the files the program appends to again and again (a sender's statistics
// day file, the hex log), kept open between appends: an append then costs its write and
// the stamps around it, not an open and a close as well, and no close tells the folder
// watch of a change that is the program's own. Only a file whose folder is watched is
// kept: the watch's news that the name leads elsewhere (a rename, a removal, a change of
// permissions) closes it, so the next append opens the file the name leads to; news of a
// write in place leaves it open (it still writes to that file) and the next append looks
// at the file first. A close of a descriptor that wrote is itself news of a write, so one
// closed for such news would bring the same news again at every turn. A descriptor
// not written for a while (yesterday's day files) is closed, so are the least recently
// used when too many are open. A descriptor is shared with the sync rounds that hold it:
// closing it here lets it go, and the last holder closes it.
class OpenAppends
{
public:
    static constexpr int MaxOpen = 65536;
    // How many each keeper keeps: the two of the layer (appends, patches) together at most
    // a quarter of the process's descriptor limit (RLIMIT_NOFILE), so a container's or a
    // service's low limit leaves the rest for reads and rewrites; a server's (its soft
    // limit raised to the hard one at start) keeps one for each of thousands of senders.
    static int cap();

    OpenAppends() = default;
    ~OpenAppends()
    {
        m_letGo = nullptr;
        closeAll();
    }
    OpenAppends(const OpenAppends &) = delete;
    OpenAppends &operator=(const OpenAppends &) = delete;

    // Whether a descriptor is kept for path.
    bool holds(const QString &path) const
    {
        if (m_held.isEmpty() || !m_lengths.mayHold(path))
            return false;
        const auto it = m_held.constFind(path);
        return it != m_held.cend() && it->fd;
    }
    // Hands the descriptor kept for path over to the caller (none when none): one opened
    // for an owner-only file only serves an owner-only append. *stamp, when asked, gets
    // the stamp it was kept with (nullopt when none).
    SharedFd take(const QString &path, bool ownerOnly, std::optional<FileStamp> *stamp = nullptr);
    // Keeps fd open for path until the next take(); tick: the background tick's count;
    // stamp: the file's as the last write left it, when known.
    void keep(const QString &path, SharedFd fd, bool ownerOnly, quint64 tick,
              const std::optional<FileStamp> &stamp = std::nullopt);
    // The file kept as `from` is known as `to` (looked at since).
    void restamp(const QString &path, const FileStamp &from, const FileStamp &to);
    // The file kept open for path was written in place by someone: the descriptor still
    // writes to it, but its stamp is looked at again before the next append.
    void unstamp(const QString &path);
    void close(const QString &path);
    // Lets everything go; the cap is taken again at the next keep (the limit may have
    // changed: a relief at the limit comes here).
    void closeAll();
    bool isEmpty() const { return m_held.isEmpty(); }
    // Closes the descriptors not written since more than idleTicks ticks before tick.
    void closeIdle(quint64 tick, quint64 idleTicks);
    // Told of each descriptor let go for want of room, for idleness or at the limit (not
    // one closed by close(), for news of the file): its close is the program's own.
    void setLetGo(std::function<void(const QString &path)> letGo) { m_letGo = std::move(letGo); }

private:
    void closeLeastRecent();

    struct Held
    {
        SharedFd fd;
        std::optional<FileStamp> stamp;
        bool ownerOnly = false;
        quint64 tick = 0;
        quint64 use = 0;
    };
    QHash<QString, Held> m_held;
    PathLengths m_lengths; // of m_held's paths
    // The entry take() lent out last: keep() finds it there while m_changes (every entry
    // added or let go) has not moved since (m_lentAt; 0: none lent).
    QHash<QString, Held>::iterator m_lent;
    quint64 m_lentAt = 0;
    quint64 m_changes = 1;
    // The held paths by their last use, the least recent first: found without a look
    // through thousands.
    std::map<quint64, QString> m_byUse;
    quint64 m_uses = 0;
    int m_cap = 0; // cap() as last taken: a system call, not one an append
    std::function<void(const QString &path)> m_letGo;
};
