#pragma once

#include "core/eventloopturn.h"
#include "storage/filehandle.h"
#include "storage/filestamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>

class QSocketNotifier;

// Watches the folders the storage layer reads from (inotify), so that a file of an
// unchanged folder needs no system call: it remembers which paths are files (and their
// stamps) while their folder's watch vouches for them, and tells of each path a
// notification names. It also counts the turns of the event loop, for the files no
// watch covers (a network file system, the watch limit, a symbolic link): those are
// looked at once per turn. Outside a running event loop, every look is a turn of its
// own and pending notifications are collected at each look.
class FolderWatch : public QObject
{
    Q_OBJECT
public:
    // What a watched folder says of a path.
    struct Known
    {
        bool isFile = false;
        FileStamp stamp; // of the file when isFile (size -1: not known)
    };

    // changed: a notification named path (what was known of it is forgotten first);
    // lost: notifications were lost, so nothing held may be trusted.
    // board: what is known of a path changing advances its number there.
    FolderWatch(std::function<void(const QString &path)> changed, std::function<void()> lost,
                FreshnessBoard *board = nullptr);
    ~FolderWatch() override;

    // Called instead of changed for news that a file was written in place (the same file
    // under its name, closed after a write): what was known of it is forgotten all the
    // same, but a descriptor held on it still writes to it.
    void setWrittenInPlace(std::function<void(const QString &path)> inPlace)
    {
        m_inPlace = std::move(inPlace);
    }

    // Watches made after this call are refused, as on a network file system (tests).
    static void setNotificationsForTest(bool on);

    // The watch of the folder that holds path (of its nearest existing ancestor when the
    // folder is missing); -1 when changes there cannot be notified.
    int watchFolderOf(const QString &path);
    // Takes in the notifications that have arrived but not been delivered yet.
    void checkForChanges()
    {
        if (m_inotify >= 0)
            collectNotifications();
    }
    // The same when no running event loop would deliver them before a look.
    void checkUnlessDelivered()
    {
        if (m_inotify >= 0 && !loopRunning())
            collectNotifications();
    }
    // Takes in the news that has come, at most once a turn: the kernel queues a
    // notification with the call that makes it, so a change another program made before
    // this is told of now. True when notifications come at all: what no news named since
    // is as the program left it (save for a change later in the same turn).
    bool vouchNow()
    {
        if (m_inotify < 0)
            return false;
        if (const quint64 turn = currentTurn(); turn != m_drainedTurn) {
            m_drainedTurn = turn;
            // The write's own call, in place of the looks around it: not the read path's.
            const quint64 calls = m_systemCalls;
            collectNotifications();
            m_systemCalls = calls;
        }
        return m_inotify >= 0;
    }
    bool loopRunning() const { return m_watcherSetUp && thread()->loopLevel() > 0; }
    // The loop's turn, counted once for the program (core/eventloopturn.h).
    quint64 currentTurn() { return loopRunning() ? eventLoopTurn() : nextEventLoopTurn(); }

    // What is known of path while its folder stays unchanged; nullptr when nothing.
    const Known *known(const QString &path) const
    {
        if (m_known.isEmpty())
            return nullptr;
        auto it = m_known.constFind(path);
        return it == m_known.cend() ? nullptr : &it.value();
    }
    // Remembers whether a file is there while the watched folder stays unchanged.
    void remember(const QString &path, int watch, bool isFile, const FileStamp &stamp);
    // forget() then remember(), with one look-up: the layer's own write changed the file.
    void rememberAnew(const QString &path, int watch, bool isFile, const FileStamp &stamp);
    void forget(const QString &path)
    {
        m_known.remove(path);
        advance(path);
    }
    // path is to be told of when a notification of watch names it.
    void depend(int watch, const QString &path) { m_dependents[watch].insert(path); }
    // The program itself has just made path (IN_CREATE) or renamed a file over it
    // (IN_MOVED_TO) in the folder of watch: that news is its own and is dropped when it
    // comes, before it is looked at. Neither kind is merged with another's later change
    // (a creation needs a removal between, a rename has its own cookie), so an operator's
    // change that follows is told of. Expectations the next drain of the queue does not
    // meet are forgotten.
    void expectOwn(int watch, const QString &path, quint32 mask);
    // The program will close a descriptor it wrote path through (in the folder of watch),
    // on whichever thread and however late: the IN_CLOSE_WRITE that comes of it is its
    // own news, dropped when it comes. Kept until met, unlike expectOwn(): a descriptor
    // the sync worker or a round lets go closes after any drain of the queue. Another's
    // close of the same name met first stands for it, and the program's own then counts
    // as another's: news comes late, never lost.
    void expectOwnClose(int watch, const QString &path);
    // The close expected will not come (the descriptor was never opened).
    void unexpectOwnClose(int watch, const QString &path);

    // System calls made: watches added and notifications read (for a read or a look).
    quint64 systemCalls() const { return m_systemCalls; }

private:
    void ensureWatcher();
    void collectNotifications();
    void notified(int watch, quint32 mask, const QString &name);
    bool isOwn(int watch, quint32 mask, const char *name, std::size_t length);
    // inPlace: the news was only of a write to the file under its name.
    void changed(const QString &path, bool inPlace = false);
    void forgetWatched();
    void advance(const QString &path)
    {
        if (m_board)
            m_board->advance(path);
    }

    std::function<void(const QString &path)> m_changed;
    std::function<void(const QString &path)> m_inPlace;
    std::function<void()> m_lost;
    FreshnessBoard *m_board = nullptr;
    int m_inotify = -1;
    bool m_watcherSetUp = false;
    QSocketNotifier *m_notifier = nullptr;
    QHash<QString, int> m_watchOf; // folder -> watch, -1 when it cannot be watched
    // The folder the last file asked about lies in, and its entry there: a second's many
    // files of one folder (the day's statistics) find it without a look-up each.
    QString m_lastFolder;
    int m_lastWatch = -1;
    QHash<int, QString> m_folderOf;
    QHash<int, QSet<QString>> m_dependents; // watch -> paths known through it
    QHash<QString, Known> m_known;
    struct Own
    {
        int watch = -1;
        quint32 mask = 0;
        QByteArray name;
    };
    QList<Own> m_own;
    // Closes expected (see expectOwnClose()): how many, by watch and name.
    QHash<std::pair<int, QByteArray>, int> m_ownCloses;
    quint64 m_drainedTurn = 0;
    quint64 m_systemCalls = 0;
};
