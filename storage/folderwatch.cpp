#include "storage/folderwatch.h"

#include "storage/fileio.h"
#include "storage/leftovers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Files known to be missing (or present) while their folder is unchanged.
constexpr qsizetype MaxWatchedPaths = 100'000;

bool g_folderNotifications = true;

bool remoteFileSystem(const QByteArray &folder)
{
    struct statfs fs
    {
    };
    if (::statfs(folder.constData(), &fs) != 0)
        return true;
    switch (quint32(fs.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        // Changes made on another machine are not notified here.
        return true;
    default:
        return false;
    }
}

QString parentFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Whether a folder's path holds a symbolic link (or is not the folder's own name).
bool throughLink(const QString &folder)
{
    char *real = ::realpath(FileIo::nativePath(folder).constData(), nullptr);
    if (!real)
        return true;
    const bool same = QFile::decodeName(real) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    std::free(real);
    return !same;
}

} // namespace

FolderWatch::FolderWatch(std::function<void(const QString &path)> changed, std::function<void()> lost,
                         FreshnessBoard *board)
    : m_changed(std::move(changed))
    , m_lost(std::move(lost))
    , m_board(board)
{}

FolderWatch::~FolderWatch()
{
    delete m_notifier;
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void FolderWatch::setNotificationsForTest(bool on)
{
    g_folderNotifications = on;
}

void FolderWatch::ensureWatcher()
{
    if (m_watcherSetUp)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || thread() != app->thread())
        return; // no event loop to deliver anything: every read looks
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return;
    m_watcherSetUp = true;
    if (!g_folderNotifications)
        return;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::collectNotifications);
}

int FolderWatch::watchFolderOf(const QString &path)
{
    ensureWatcher();
    if (m_inotify < 0)
        return -1;
    const qsizetype lastLength = m_lastFolder.size();
    if (lastLength > 1 && path.size() > lastLength + 1 && path.at(lastLength) == QLatin1Char('/') &&
        QStringView(path).first(lastLength) == m_lastFolder &&
        QStringView(path).sliced(lastLength + 1).indexOf(QLatin1Char('/')) < 0)
        return m_lastWatch;
    QString folder = parentFolderOf(path);
    const qsizetype ownLength = folder.size();
    // A missing folder: its nearest existing ancestor tells when it appears.
    while (!folder.isEmpty()) {
        if (auto it = m_watchOf.constFind(folder); it != m_watchOf.cend()) {
            if (folder.size() == ownLength) {
                m_lastFolder = folder;
                m_lastWatch = it.value();
            }
            return it.value();
        }
        m_lastFolder.clear(); // the folders' watches change
        const QByteArray native = FileIo::nativePath(folder);
        ++m_systemCalls;
        // A file's content counts as changed when its writer closes it (or renames a new
        // one over it), not at every write: the program's own appends to files it keeps
        // open, its message log among them, would otherwise wake it once more for each.
        const int watch =
            ::inotify_add_watch(m_inotify, native.constData(),
                                IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch < 0) {
            if ((errno == ENOENT || errno == ENOTDIR) && folder != QLatin1String("/")) {
                folder = parentFolderOf(folder);
                continue;
            }
            // The watch limit, a folder we may not read: such files are looked at instead.
            m_watchOf.insert(folder, -1);
            return -1;
        }
        if (m_folderOf.contains(watch) || remoteFileSystem(native) || throughLink(folder)) {
            // The same folder under another name, one whose changes may come from
            // elsewhere unseen, or one a symbolic link names: the link may come to name
            // another folder, and no watch tells of that.
            if (!m_folderOf.contains(watch))
                ::inotify_rm_watch(m_inotify, watch);
            m_watchOf.insert(folder, -1);
            return -1;
        }
        m_watchOf.insert(folder, watch);
        m_folderOf.insert(watch, folder);
        return watch;
    }
    return -1;
}

void FolderWatch::remember(const QString &path, int watch, bool isFile, const FileStamp &stamp)
{
    if (const Known *held = known(path); !held || held->isFile != isFile || held->stamp != stamp)
        advance(path);
    if (watch < 0) {
        m_known.remove(path);
        return;
    }
    if (m_known.size() >= MaxWatchedPaths) {
        m_known.clear(); // asked again; nothing is lost but a system call
        if (m_board)
            m_board->advanceAll();
    }
    m_known.insert(path, Known{isFile, stamp});
    m_dependents[watch].insert(path);
}

void FolderWatch::rememberAnew(const QString &path, int watch, bool isFile, const FileStamp &stamp)
{
    if (watch < 0 || m_known.size() >= MaxWatchedPaths) {
        forget(path);
        remember(path, watch, isFile, stamp);
        return;
    }
    advance(path);
    // A path known is among its watch's dependents already: a notification that drops it
    // from them drops it from the known ones too.
    const qsizetype known = m_known.size();
    m_known.emplace(path, Known{isFile, stamp});
    if (m_known.size() != known)
        m_dependents[watch].insert(path);
}

void FolderWatch::expectOwn(int watch, const QString &path, quint32 mask)
{
    if (watch < 0 || m_inotify < 0)
        return;
    // As many as the kernel queues by default (max_queued_events): the first day files of
    // thousands of senders made in one turn are all the program's own news, not another's
    // change that would close their kept descriptors. They come in order: each is met at
    // the front.
    constexpr qsizetype MaxExpected = 16384;
    if (m_own.size() >= MaxExpected)
        m_own.removeFirst();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    m_own.append(Own{watch, mask, QFile::encodeName(path.mid(slash + 1))});
}

void FolderWatch::expectOwnClose(int watch, const QString &path)
{
    if (watch < 0 || m_inotify < 0)
        return;
    // Far more than a second's senders: past it the oldest news is taken as another's.
    constexpr qsizetype MaxExpectedCloses = 65536;
    if (m_ownCloses.size() >= MaxExpectedCloses)
        m_ownCloses.clear();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    ++m_ownCloses[{watch, QFile::encodeName(QStringView(path).sliced(slash + 1).toString())}];
}

void FolderWatch::unexpectOwnClose(int watch, const QString &path)
{
    if (m_ownCloses.isEmpty())
        return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const auto it =
        m_ownCloses.find({watch, QFile::encodeName(QStringView(path).sliced(slash + 1).toString())});
    if (it != m_ownCloses.end() && --it.value() <= 0)
        m_ownCloses.erase(it);
}

bool FolderWatch::isOwn(int watch, quint32 mask, const char *name, std::size_t length)
{
    if (mask & IN_ISDIR)
        return false;
    const QByteArrayView bytes(name, qsizetype(length));
    if (mask == IN_CLOSE_WRITE && !m_ownCloses.isEmpty()) {
        const auto it = m_ownCloses.find({watch, bytes.toByteArray()});
        if (it != m_ownCloses.end()) {
            if (--it.value() <= 0)
                m_ownCloses.erase(it);
            return true;
        }
    }
    // An atomic rewrite's new file, "<target>.new-" and six random characters: only the
    // program makes these names (see Leftovers).
    constexpr qsizetype RandomPart = 6;
    const QByteArrayView mark(Leftovers::NewFileMark);
    if (bytes.size() > mark.size() + RandomPart &&
        bytes.sliced(bytes.size() - RandomPart - mark.size(), mark.size()) == mark)
        return true;
    for (qsizetype i = 0; i < m_own.size(); ++i) {
        const Own &own = m_own.at(i);
        if (own.watch == watch && (mask & own.mask) && own.name == bytes) {
            m_own.removeAt(i);
            return true;
        }
    }
    return false;
}

void FolderWatch::collectNotifications()
{
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ++m_systemCalls;
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_own.clear(); // what was to come has come
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                forgetWatched();
                continue;
            }
            // The program's own news, dropped before its name is decoded.
            if (event->len > 0 &&
                isOwn(event->wd, event->mask, event->name, ::strnlen(event->name, event->len)))
                continue;
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            notified(event->wd, event->mask, name);
        }
        if (got < ssize_t(sizeof buffer) / 2) {
            m_own.clear();
            return; // drained
        }
    }
}

void FolderWatch::notified(int watch, quint32 mask, const QString &name)
{
    auto dependents = m_dependents.find(watch);
    const bool folderGone = mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT);
    if (folderGone) {
        if (dependents != m_dependents.end()) {
            const QSet<QString> paths = std::move(dependents.value());
            m_dependents.erase(dependents);
            for (const QString &path : paths)
                changed(path);
        }
        if (const QString folder = m_folderOf.take(watch); !folder.isNull())
            m_watchOf.remove(folder);
        m_lastFolder.clear();
        if (!(mask & IN_IGNORED))
            ::inotify_rm_watch(m_inotify, watch);
        return;
    }
    if (dependents == m_dependents.end() || name.isEmpty())
        return;
    const QString prefix = m_folderOf.value(watch) + QLatin1Char('/') + name;
    QSet<QString> &paths = dependents.value();
    if (paths.remove(prefix))
        changed(prefix, !(mask & ~(IN_CLOSE_WRITE | IN_MODIFY)));
    // A folder that appeared or went under a watched one: the files known below it.
    if (mask & IN_ISDIR || !(mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))) {
        const QString below = prefix + QLatin1Char('/');
        for (auto it = paths.begin(); it != paths.end();) {
            if (it->startsWith(below)) {
                changed(*it);
                it = paths.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void FolderWatch::changed(const QString &path, bool inPlace)
{
    m_known.remove(path);
    advance(path);
    if (inPlace && m_inPlace)
        m_inPlace(path);
    else if (m_changed)
        m_changed(path);
}

void FolderWatch::forgetWatched()
{
    m_own.clear();
    m_ownCloses.clear();
    // Notifications were lost: everything is looked at again.
    m_known.clear();
    m_dependents.clear();
    if (m_board)
        m_board->advanceAll();
    if (m_lost)
        m_lost();
}
