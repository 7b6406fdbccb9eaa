/*
 * Keeps a crash journal of whole-file rewrites, so that a rewrite cut short can be undone at the
 * next start. recordRewrite() appends a sealed '+' line naming the target, its kept copy, and the
 * identities of the new file and the old one. recordSettled() appends a '-' line, truncates the
 * journal once nothing is under way, or compacts it off the event loop once it is long. recover()
 * parses the journal up to its first damaged line, then keeps, removes or puts back each unsettled
 * target and clears the new and kept folders. A single process-wide mutex guards the map of open
 * journals.
 */
#include "storage/rewritejournal.h"

#include "core/programfolder.h"
#include "storage/fileio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace RewriteJournal {

namespace {

// The journals this process writes, by the bot's folder: the loop records, the sync
// worker settles.
struct Open
{
    // Below zero until openJournal() succeeds; size follows the file's bytes and decides when
    // compaction runs.
    int fd = -1;
    qint64 size = 0;
    // Targets with a rewrite not yet settled, and their latest lines: all a compacted
    // journal holds (the name leads to one of the latest files the bot put there).
    QHash<QByteArray, QList<QByteArray>> live;
};
// A journal this long that still holds a rewrite under way (a busy bot never lets it
// empty) is written anew with the lines that still stand, off the event loop.
constexpr qint64 CompactAt = 256 * 1024;
// Whether the caller is the event loop's thread, where no compaction may run.
bool onEventLoop()
{
    // With no application object, as during start-up or at exit, the caller counts as off the
    // loop, so compaction may run.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
std::mutex &journalLock()
{
    static auto *lock = new std::mutex; // never destroyed: a round may settle at exit
    return *lock;
}
std::map<QByteArray, Open> &journals()
{
    // Allocated on the heap and never freed, for the same reason as the lock.
    static auto *open = new std::map<QByteArray, Open>;
    return *open;
}

qint64 mtimeOf(const struct stat &st)
{
    // Whole nanoseconds, the unit of Identity::mtimeNs, so recover() can compare the two directly.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void appendNumber(QByteArray &line, qint64 number)
{
    line += ' ';
    FileIo::appendDecimal(line, number);
}

void appendIdentity(QByteArray &line, const Identity &identity, bool withHash)
{
    appendNumber(line, qint64(identity.device));
    appendNumber(line, qint64(identity.inode));
    appendNumber(line, identity.size);
    appendNumber(line, identity.mtimeNs);
    if (withHash) {
        line += ' ';
        FileIo::appendHex(line, identity.hash);
    }
}

// A line closed by the checksum of what comes before it.
QByteArray sealed(QByteArray line)
{
    // The checksum covers everything before the final space, which is exactly the part parse()
    // checks it against.
    const quint32 sum = FileIo::checksum(line.constData(), line.size());
    line += ' ';
    FileIo::appendHex(line, sum);
    line += '\n';
    return line;
}

QByteArray journalPath(const QByteArray &folder)
{
    return folder + '/' + FileName;
}

// Under journalLock().
Open *openJournal(const QByteArray &folder)
{
    Open &open = journals()[folder];
    if (open.fd < 0) {
        open.fd = ::open(journalPath(folder).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        struct stat st
        {
        };
        // A journal left by an earlier run counts from its current length, so compaction may come
        // sooner.
        open.size = open.fd >= 0 && ::fstat(open.fd, &st) == 0 ? qint64(st.st_size) : 0;
    }
    return open.fd >= 0 ? &open : nullptr;
}

bool makeFolder(const QByteArray &folder)
{
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

struct Entry
{
    QByteArray kept;
    std::optional<Identity> old;
    QList<Identity> written;
};

bool parseIdentity(const QList<QByteArray> &fields, qsizetype at, bool withHash, Identity *identity)
{
    // A '+' line holds: op, hex target, kept name or '-', five written fields (3..7), then either
    // four old fields (8..11) or a single '-'.
    if (fields.size() < at + (withHash ? 5 : 4))
        return false;
    bool ok = true;
    bool each = false;
    // each reports only the last conversion, so ok gathers the success of every field; a field
    // that fails still leaves its zero in identity.
    identity->device = fields.at(at).toULongLong(&each);
    ok = ok && each;
    identity->inode = fields.at(at + 1).toULongLong(&each);
    ok = ok && each;
    identity->size = fields.at(at + 2).toLongLong(&each);
    ok = ok && each;
    identity->mtimeNs = fields.at(at + 3).toLongLong(&each);
    ok = ok && each;
    if (withHash) {
        identity->hash = fields.at(at + 4).toUInt(&each, 16);
        ok = ok && each;
    }
    return ok;
}

// The entries the journal's whole lines leave standing, by target.
std::map<QByteArray, Entry> parse(const QByteArray &bytes)
{
    std::map<QByteArray, Entry> entries;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break; // cut by a power loss
        const QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        // The checksum is the last field. A line with no space, or one that begins with a space,
        // stops parsing just as a wrong sum does.
        const qsizetype space = line.lastIndexOf(' ');
        bool ok = false;
        if (space <= 0 || line.mid(space + 1).toUInt(&ok, 16) != FileIo::checksum(line.constData(), space) ||
            !ok)
            break; // a damaged line: what follows it cannot be trusted either
        const QList<QByteArray> fields = line.left(space).split(' ');
        if (fields.size() < 2)
            break;
        // The target is stored in hex so that spaces in a path cannot split its fields; fromHex
        // gives back the raw path bytes.
        const QByteArray target = QByteArray::fromHex(fields.at(1));
        if (fields.at(0) == "-") {
            // A settle drops everything recorded for the target so far; a later '+' starts a new
            // entry.
            entries.erase(target);
            continue;
        }
        Identity written;
        if (fields.at(0) != "+" || fields.size() < 8 || !parseIdentity(fields, 3, true, &written))
            break;
        Entry &entry = entries[target];
        // Only the first '+' after a settle sets kept and old; later ones add written identities
        // only.
        if (entry.written.isEmpty()) {
            entry.kept = fields.at(2) == "-" ? QByteArray() : fields.at(2);
            Identity old;
            // When the old field is a single '-', parsing it fails and old stays empty.
            if (!entry.kept.isEmpty() && parseIdentity(fields, 8, false, &old))
                entry.old = old;
        }
        entry.written.append(written);
    }
    return entries;
}

bool sameFile(const struct stat &st, const Identity &identity)
{
    // The same device and inode means the same file object, whatever its size or name is now.
    return quint64(st.st_dev) == identity.device && quint64(st.st_ino) == identity.inode;
}

// Empties a folder of the bot's own, but for the names in spare.
void clearFolder(const QByteArray &folder, const QSet<QByteArray> &spare)
{
    const QDir dir(QFile::decodeName(folder));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray native = QFile::encodeName(name);
        if (!spare.contains(native))
            ::unlink((folder + '/' + native).constData());
    }
}

} // namespace

quint32 hash(const char *data, qsizetype size, quint32 seed)
{
    return FileIo::checksum(data, size, seed);
}

std::optional<quint32> hashOf(int fd, qint64 size)
{
    quint32 sum = 2166136261u;
    // One buffer of at most 1 MiB is reused. Example: a 3 MiB file is read in three pieces, each
    // folded in with the running sum as the seed. A size of 0 returns the seed unchanged.
    QByteArray chunk(qsizetype(std::min<qint64>(size, 1 << 20)), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const qint64 piece = std::min<qint64>(size - at, chunk.size());
        // A failed read gives no hash at all, so recover() cannot count the file as whole.
        if (!FileIo::preadAll(fd, chunk.data(), piece, at))
            return std::nullopt;
        sum = hash(chunk.constData(), qsizetype(piece), sum);
        at += piece;
    }
    return sum;
}

// The bot's folder under the program home, made along with its new and kept subfolders, for a
// target inside that home and on the same file system; otherwise empty.
QByteArray folderFor(const QByteArray &target)
{
    const QString home = ProgramFolder::home();
    if (home.isEmpty())
        return {};
    const QByteArray root = FileIo::nativePath(home);
    const QByteArray prefix = root.endsWith('/') ? root : root + '/';
    if (!target.startsWith(prefix))
        return {};
    const QByteArray folder = prefix + FolderName;
    struct stat own
    {
    };
    if (::stat(folder.constData(), &own) != 0) {
        if (!makeFolder(folder) || ::stat(folder.constData(), &own) != 0)
            return {};
    }
    if (!makeFolder(folder + "/new") || !makeFolder(folder + "/kept"))
        return {};
    // A second name and a rename reach only within one file system.
    const qsizetype slash = target.lastIndexOf('/');
    struct stat there
    {
    };
    // The device of the target's parent must match the folder's. Example: target "/a" has its
    // slash at 0, so left(1) is "/".
    if (::stat(target.left(std::max<qsizetype>(slash, 1)).constData(), &there) != 0 ||
        there.st_dev != own.st_dev)
        return {};
    return folder;
}

bool recordRewrite(const QByteArray &folder, const QByteArray &target, const QByteArray &kept,
                   const Identity &written, const std::optional<Identity> &old)
{
    QByteArray line = "+ " + target.toHex() + ' ' + (kept.isEmpty() ? QByteArray("-") : kept);
    appendIdentity(line, written, true);
    if (old)
        appendIdentity(line, *old, false);
    else
        line += " -";
    line = sealed(line);
    const std::lock_guard<std::mutex> lock(journalLock());
    Open *open = openJournal(folder);
    if (!open || !FileIo::writeAll(open->fd, line.constData(), line.size()))
        return false;
    FileIo::journalAppended(journalPath(folder));
    open->size += line.size();
    QList<QByteArray> &lines = open->live[target];
    // Compaction writes back at most the four latest lines for each target.
    constexpr qsizetype MaxLines = 4;
    if (lines.size() >= MaxLines)
        lines.removeFirst();
    lines.append(line);
    return true;
}

namespace {

// Under journalLock(), off the event loop: the journal anew with the lines that stand.
void compact(const QByteArray &folder, Open &open)
{
    const QByteArray path = journalPath(folder);
    const QByteArray fresh = path + ".new";
    QByteArray bytes;
    for (const QList<QByteArray> &lines : std::as_const(open.live)) {
        for (const QByteArray &line : lines)
            bytes += line;
    }
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Its lines on the disk before its name replaces the old journal, which holds them too.
    if (fd < 0 || !FileIo::writeAll(fd, bytes.constData(), bytes.size()) || !FileIo::syncData(fd) ||
        ::rename(fresh.constData(), path.constData()) != 0) {
        // Any failure leaves the old journal and its descriptor as they were, and removes the
        // partial .new file.
        if (fd >= 0)
            ::close(fd);
        ::unlink(fresh.constData());
        return;
    }
    ::close(fd);
    // The old descriptor is closed only once the new file has opened; size restarts at the
    // compacted length.
    const int appended = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appended < 0)
        return;
    ::close(open.fd);
    open.fd = appended;
    open.size = bytes.size();
}

} // namespace

void recordSettled(const QByteArray &folder, const QByteArray &target)
{
    const std::lock_guard<std::mutex> lock(journalLock());
    const auto it = journals().find(folder);
    // Nothing is done for an unknown folder, a journal never opened, or a target with no live
    // rewrite.
    if (it == journals().end() || it->second.fd < 0 || it->second.live.remove(target) == 0)
        return;
    Open &open = it->second;
    // Nothing left to undo: the journal starts again from nothing.
    if (open.live.isEmpty() && ::ftruncate(open.fd, 0) == 0) {
        open.size = 0;
        return;
    }
    // Reached when other targets still stand, or when ftruncate failed: the '-' line cancels this
    // target for parse().
    const QByteArray line = sealed("- " + target.toHex());
    if (FileIo::writeAll(open.fd, line.constData(), line.size()))
        open.size += line.size();
    // Example: with CompactAt at 256 KiB, a size of 262145 bytes compacts, but only off the event
    // loop; on the loop the journal keeps growing until a later settle.
    if (open.size > CompactAt && !onEventLoop())
        compact(folder, open);
}

Recovered recover(const QString &root)
{
    Recovered recovered;
    const QByteArray folder = FileIo::nativePath(QDir(root).filePath(QLatin1String(FolderName)));
    QByteArray bytes;
    // A missing journal is expected and stays silent; any other read error is only warned of, and
    // recovery goes on.
    if (!FileIo::readWhole(journalPath(folder), -1, bytes) && errno != ENOENT)
        qWarning("Could not read %s: %s", journalPath(folder).constData(),
                 qPrintable(FileIo::errnoText(errno)));
    QSet<QByteArray> ours; // this process's own, still under way
    {
        // The targets this process still has under way are taken under the lock; below they are
        // left alone and their kept copies are spared.
        const std::lock_guard<std::mutex> lock(journalLock());
        if (const auto it = journals().find(folder); it != journals().end()) {
            for (auto live = it->second.live.cbegin(); live != it->second.live.cend(); ++live)
                ours.insert(live.key());
        }
    }
    QSet<QByteArray> spare;
    for (const auto &[target, entry] : parse(bytes)) {
        const QString shown = QFile::decodeName(target);
        if (ours.contains(target)) {
            spare.insert(entry.kept);
            continue;
        }
        const QByteArray kept = entry.kept.isEmpty() ? QByteArray() : folder + "/kept/" + entry.kept;
        struct stat st
        {
        };
        // Opened read-only, without following a symbolic link or blocking on a FIFO; a target that
        // is not regular, or cannot be opened, matches no identity.
        const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        const Identity *mine = nullptr;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // The last identity that matches wins: the same file object, not modified after the
            // recorded time and no longer than what was written.
            for (const Identity &written : entry.written) {
                if (sameFile(st, written) && mtimeOf(st) <= written.mtimeNs &&
                    qint64(st.st_size) <= written.size)
                    mine = &written;
            }
        }
        // Whole means the exact recorded size and hash; anything shorter or different counts as
        // cut short.
        const bool whole = mine && qint64(st.st_size) == mine->size && hashOf(fd, mine->size) == mine->hash;
        if (fd >= 0)
            ::close(fd);
        if (!mine) {
            // Replaced, removed or written since: the operator's, whatever it holds.
            ++recovered.left;
            qInfo("Left %s as it is: it changed after the bot's last rewrite of it", qPrintable(shown));
            continue;
        }
        if (whole) {
            ++recovered.kept;
            qInfo("Kept %s: the bot's last rewrite of it is whole", qPrintable(shown));
            continue;
        }
        recovered.touched.append(shown);
        // No kept copy means the bot made the file, so a cut-short one is removed; a failed unlink
        // is not counted but stays in touched.
        if (kept.isEmpty()) {
            if (::unlink(target.constData()) == 0) {
                ++recovered.removed;
                qInfo("Removed %s: the bot made it and its bytes were cut short", qPrintable(shown));
            }
            continue;
        }
        struct stat keptSt
        {
        };
        // The kept copy goes back only if it is still the recorded old file object, at its
        // recorded size.
        const bool keptIsOld = entry.old && ::lstat(kept.constData(), &keptSt) == 0 &&
                               sameFile(keptSt, *entry.old) && qint64(keptSt.st_size) == entry.old->size;
        if (keptIsOld && ::rename(kept.constData(), target.constData()) == 0) {
            ++recovered.putBack;
            qInfo("Put back %s: the bot's rewrite of it was cut short", qPrintable(shown));
        } else {
            recovered.touched.removeLast();
            ++recovered.left;
            qWarning(
                "Left %s as it is: the bot's rewrite of it was cut short and the version before it is gone",
                qPrintable(shown));
        }
    }
    // Each touched target's folder is synced so that the removal or rename survives a power loss.
    for (const QString &target : std::as_const(recovered.touched)) {
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        FileIo::syncFolder(target.left(slash));
    }
    // Both folders lose every file whose name is not in spare.
    clearFolder(folder + "/new", spare);
    clearFolder(folder + "/kept", spare);
    // With nothing of its own under way, the journal is removed and its descriptor closed, so the
    // next recordRewrite() starts a fresh one.
    if (ours.isEmpty()) {
        ::unlink(journalPath(folder).constData());
        const std::lock_guard<std::mutex> lock(journalLock());
        if (const auto it = journals().find(folder); it != journals().end()) {
            if (it->second.fd >= 0)
                ::close(it->second.fd);
            journals().erase(it);
        }
    }
    return recovered;
}

} // namespace RewriteJournal
