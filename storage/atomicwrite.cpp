#include "storage/atomicwrite.h"

#include "storage/fileio.h"
#include "storage/leftovers.h"
#include "storage/linemerge.h"
#include "storage/problemreports.h"
#include "storage/rewritejournal.h"
#include "storage/syncround.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicWrite {

namespace {

// The file a rewrite of path replaces: a symbolic link is followed, so the link stays.
QString targetOf(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

// Whether renameat2 cannot do what was asked here (an old kernel, a file system without
// it), so a plain rename must do.
bool renameFlagUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// One version of a file, as far as a rename of it does not change (the rename touches
// its ctime).
bool sameVersion(const struct stat &st, const FileStamp &version)
{
    const FileStamp now = FileStamp::fromStat(st);
    return now.inode == version.inode && now.device == version.device && now.size == version.size &&
           now.mtimeNs == version.mtimeNs;
}

// The versions kept for a restart to put back, one per target: the one the first
// rewrite not yet durable replaced, under a name in the bot's own folder
// (RewriteJournal), which records each such rewrite before its rename. A later rewrite
// of the same target before that is durable keeps the same one, and takes over letting
// it go. The event loop's thread makes and claims them; a round's thread lets them go.
struct Kept
{
    QByteArray folder;      // the bot's folder that holds it and its journal
    QByteArray name;        // its path under kept/; empty: no file was there
    quint64 generation = 0; // the rewrite whose round lets it go
    quint64 durable = 0;    // the last rewrite whose round has run
    int pins = 0;           // rewrites under way that count on it
};
// Never destroyed: a round may still let a version go while the process exits.
std::mutex &keptLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}
QHash<QByteArray, Kept> &keptVersions()
{
    static auto *kept = new QHash<QByteArray, Kept>;
    return *kept;
}

QByteArray randomPart()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray part(6, Qt::Uninitialized);
    for (char &c : part)
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return part;
}

// A second name in folder's kept/ for the file at target (empty when none is there), and
// the identity of that file. false: neither can be said.
bool makeKept(const QByteArray &target, const QByteArray &folder, QByteArray &name,
              std::optional<RewriteJournal::Identity> &old)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = folder + "/kept/" + randomPart();
        if (FileIo::linkFile(target.constData(), name.constData()) == 0) {
            struct stat st
            {
            };
            if (::lstat(name.constData(), &st) != 0) {
                ::unlink(name.constData());
                return false;
            }
            old = RewriteJournal::Identity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                                           FileStamp::fromStat(st).mtimeNs, 0};
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno != ENOENT)
            return false;
        name.clear();
        old.reset();
        return true;
    }
    return false;
}

// Pins the kept version of target, made now unless one is kept already, and records in
// the bot's journal that target is about to be the file `written`.
bool pinKept(const QByteArray &target, const QByteArray &folder, const RewriteJournal::Identity &written)
{
    const std::lock_guard<std::mutex> lock(keptLock());
    QHash<QByteArray, Kept> &kept = keptVersions();
    if (auto it = kept.find(target); it != kept.end()) {
        struct stat st
        {
        };
        if (it->name.isEmpty() || ::lstat(it->name.constData(), &st) == 0) {
            const QByteArray name = it->name.mid(it->name.lastIndexOf('/') + 1);
            std::optional<RewriteJournal::Identity> old;
            if (!it->name.isEmpty())
                old = RewriteJournal::Identity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                                               FileStamp::fromStat(st).mtimeNs, 0};
            if (!RewriteJournal::recordRewrite(it->folder, target, name, written, old))
                return false;
            ++it->pins;
            return true;
        }
        kept.erase(it); // gone behind the program's back: made anew
    }
    QByteArray name;
    std::optional<RewriteJournal::Identity> old;
    if (!makeKept(target, folder, name, old))
        return false;
    if (!RewriteJournal::recordRewrite(folder, target, name.mid(name.lastIndexOf('/') + 1), written, old)) {
        if (!name.isEmpty())
            ::unlink(name.constData());
        return false;
    }
    kept.insert(target, Kept{folder, name, 0, 0, 1});
    return true;
}

// Under keptLock(): the kept version goes, and with it the journal's record.
void letGo(QHash<QByteArray, Kept>::iterator it)
{
    if (!it->name.isEmpty())
        ::unlink(it->name.constData());
    RewriteJournal::recordSettled(it->folder, it.key());
    keptVersions().erase(it);
}

// The rewrite that pinned it took target's place: its round lets the kept version go.
quint64 claimKept(const QByteArray &target)
{
    const std::lock_guard<std::mutex> lock(keptLock());
    QHash<QByteArray, Kept> &kept = keptVersions();
    const auto it = kept.find(target);
    if (it == kept.end())
        return 0;
    --it->pins;
    return ++it->generation;
}

// The rewrite that pinned it did not take target's place.
void unpinKept(const QByteArray &target)
{
    const std::lock_guard<std::mutex> lock(keptLock());
    QHash<QByteArray, Kept> &kept = keptVersions();
    const auto it = kept.find(target);
    if (it == kept.end())
        return;
    if (--it->pins == 0 && it->durable == it->generation)
        letGo(it);
}

// The round of the rewrite `generation` made its data durable: once the latest version
// put in target's place is durable, nothing is left to put back.
void releaseKept(const QByteArray &target, quint64 generation)
{
    const std::lock_guard<std::mutex> lock(keptLock());
    QHash<QByteArray, Kept> &kept = keptVersions();
    const auto it = kept.find(target);
    if (it == kept.end())
        return;
    it->durable = std::max(it->durable, generation);
    if (it->durable == it->generation && it->pins == 0)
        letGo(it);
}

} // namespace

bool isKeptVersion(quint64 device, quint64 inode)
{
    const std::lock_guard<std::mutex> lock(keptLock());
    for (const Kept &kept : std::as_const(keptVersions())) {
        struct stat st
        {
        };
        if (!kept.name.isEmpty() && ::lstat(kept.name.constData(), &st) == 0 &&
            quint64(st.st_dev) == device && quint64(st.st_ino) == inode)
            return true;
    }
    return false;
}

namespace {

// The process's file-creation mask, read without changing it: umask(2) can only be read
// by setting it, and a new file the event loop makes meanwhile would get the wrong one
// while a rewrite is made on the sync worker.
mode_t creationMask()
{
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask);
    }
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Bytes written to the file of fd past size (by another program that found it under its
// name for a moment) are appended to the file at target. The size up to which it was
// taken in.
qint64 takeAppendedTo(int fd, qint64 size, const QByteArray &target)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= size)
        return size;
    QByteArray late(st.st_size - size, Qt::Uninitialized);
    if (!FileIo::preadAll(fd, late.data(), late.size(), size))
        return size;
    const int to = ::open(target.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (to < 0)
        return size;
    const bool ok = FileIo::writeAll(to, late.constData(), late.size());
    ::close(to);
    return ok ? qint64(st.st_size) : size;
}

bool readThrough(int fd, QByteArray &out)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    out.resize(qsizetype(st.st_size));
    return FileIo::preadAll(fd, out.data(), out.size(), 0);
}

// The first size bytes of the file of fd.
bool readPart(int fd, qint64 size, QByteArray &out)
{
    out.resize(qsizetype(size));
    return fd >= 0 && FileIo::preadAll(fd, out.data(), out.size(), 0);
}

bool readFile(const QByteArray &path, QByteArray &out, struct stat *st = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat own
    {
    };
    const bool ok = ::fstat(fd, st ? st : &own) == 0 && readThrough(fd, out);
    ::close(fd);
    return ok;
}

// Whether the file at target holds the change from base to mine (taken back out of it,
// the change is found there).
bool holdsChange(const QByteArray &base, const QByteArray &mine, const QByteArray &target)
{
    QByteArray now;
    if (!readFile(target, now))
        return false;
    if (base == mine || now == mine)
        return true;
    const std::optional<QByteArray> without = LineMerge::apply(mine, base, now);
    return without && *without != now;
}

// The file a rename took out of the name (at temp) was another program's version made
// over base, his save just before the rename: what it changed goes onto the file there
// now rather than away (where the change is found; else his version there stands). Yet
// another save of his landing as it is put on is read and put on again; a save that
// lands in turn within that put is taken care of one level down, a few levels at most.
void keepDisplaced(const QByteArray &temp, const QByteArray &base, const QByteArray &target)
{
    static thread_local int depth = 0;
    constexpr int MaxDepth = 4;
    constexpr int MaxAttempts = 16;
    QByteArray displaced;
    if (depth >= MaxDepth || !readFile(temp, displaced))
        return;
    ++depth;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        QByteArray there;
        struct stat st
        {
        };
        if (!readFile(target, there, &st) || !S_ISREG(st.st_mode))
            break;
        // A save of his made over the displaced one (or over an attempt's file, once it
        // stood in the name) holds his change already.
        if (holdsChange(base, displaced, target))
            break;
        const std::optional<QByteArray> merged = LineMerge::apply(base, displaced, there);
        if (!merged || *merged == there)
            break;
        NewFile again;
        QString ignored;
        std::optional<FileStamp> put;
        const std::optional<FileStamp> version = FileStamp::fromStat(st);
        if (!again.open(QFile::decodeName(target), false, &ignored) || !again.write(*merged) ||
            again.commit(&version, &put, &ignored) != Outcome::Stale)
            break;
    }
    --depth;
}

} // namespace

NewFile::~NewFile()
{
    cancel();
}

bool NewFile::open(const QString &path, bool ownerOnly, QString *reason)
{
    cancel();
    m_target = FileIo::nativePath(targetOf(path));
    // In the bot's own folder, where no name of the operator's is; beside the target where
    // there is none (a file outside the program folder, another file system).
    m_folder = RewriteJournal::folderFor(m_target);
    m_temp = m_folder.isEmpty() ? m_target + Leftovers::NewFileMark + "XXXXXX" : m_folder + "/new/XXXXXX";
    m_hash = RewriteJournal::hash(nullptr, 0);
    m_hashed = 0;
    // Made owner-only: a password never lies in a readable file, not even for a moment.
    m_fd = FileIo::withDescriptor([this] { return FileIo::makeTemp(m_temp.data(), O_CLOEXEC); });
    if (m_fd < 0) {
        *reason = FileIo::errnoText(errno);
        m_temp.clear();
        return false;
    }
    mode_t mode = S_IRUSR | S_IWUSR;
    if (!ownerOnly) {
        struct stat st
        {
        };
        if (::stat(m_target.constData(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode = 0666 & ~creationMask();
        }
    }
    if (mode != (S_IRUSR | S_IWUSR) && ::fchmod(m_fd, mode) != 0) {
        *reason = FileIo::errnoText(errno);
        cancel();
        return false;
    }
    if (!m_file.open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        *reason = m_file.errorString();
        cancel();
        return false;
    }
    return true;
}

void NewFile::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_synced = false;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

bool NewFile::write(QByteArrayView bytes)
{
    m_hash = RewriteJournal::hash(bytes.data(), bytes.size(), m_hash);
    m_hashed += bytes.size();
    return m_file.write(bytes.data(), bytes.size()) == bytes.size();
}

bool NewFile::finishWriting(QString *reason)
{
    if (m_fd < 0) {
        *reason = QStringLiteral("no new file");
        return false;
    }
    if (!m_file.isOpen())
        return true;
    // A full disk shows at the flush or the sync, before anything takes path's place.
    if (!m_file.flush()) {
        *reason = ProblemReports::writeError(m_file, m_fd);
        return false;
    }
    m_file.close();
    return true;
}

Outcome NewFile::commit(const std::optional<FileStamp> *from, std::optional<FileStamp> *written,
                        QString *reason, const std::function<bool()> &stillCurrent, int *replaced,
                        SyncRound *later, qint64 *lateFrom)
{
    const QByteArray target = m_target;
    bool pinned = false;
    const auto keep = [&] {
        if (!later || m_folder.isEmpty() || !*written)
            return false;
        const FileStamp &stamp = **written;
        RewriteJournal::Identity identity{stamp.device, stamp.inode, stamp.size, stamp.mtimeNs, m_hash};
        if (m_hashed != stamp.size) {
            // Written past write(): read back for its hash.
            const std::optional<quint32> hash = RewriteJournal::hashOf(m_fd, stamp.size);
            if (!hash)
                return false;
            identity.hash = *hash;
        }
        return pinned = pinKept(target, m_folder, identity);
    };
    const Outcome outcome = put(from, written, reason, stillCurrent, replaced, keep, lateFrom);
    if (pinned) {
        if (outcome == Outcome::Written && m_fd >= 0) {
            const quint64 generation = claimKept(target);
            later->add(m_fd);
            later->afterDataOf(m_fd, [target, generation] { releaseKept(target, generation); });
            later->addFolderOf(QFile::decodeName(target));
        } else {
            unpinKept(target);
        }
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return outcome;
}

Outcome NewFile::put(const std::optional<FileStamp> *from, std::optional<FileStamp> *written, QString *reason,
                     const std::function<bool()> &stillCurrent, int *replaced,
                     const std::function<bool()> &keep, qint64 *lateFrom)
{
    *written = std::nullopt;
    if (replaced)
        *replaced = -1;
    if (lateFrom)
        *lateFrom = from && *from ? (**from).size : 0;
    const auto fail = [&](const QString &why) {
        *reason = why;
        cancel();
        return Outcome::Failed;
    };
    QString unwritten;
    if (!finishWriting(&unwritten))
        return fail(unwritten);
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) == 0)
        *written = FileStamp::fromStat(st);
    // Just before the rename (after the last look at path, as the second name changes the
    // change time of the file there): the version there kept until a round has made the
    // new one durable, else the new file synced now. Either way a crash never leaves a
    // cut file in path's place.
    const auto ready = [&] {
        if (m_synced || keep())
            return true;
        if (!FileIo::syncData(m_fd))
            return false;
        m_synced = true;
        return true;
    };
    if (stillCurrent && !stillCurrent()) {
        cancel();
        return Outcome::Stale;
    }
    const char *temp = m_temp.constData();
    const char *target = m_target.constData();
    if (!from) {
        if (!ready() || FileIo::renameFile(temp, target) != 0)
            return fail(FileIo::errnoText(errno));
        m_temp.clear();
        return Outcome::Written;
    }

    // The version there now, through a descriptor kept open: a writer that opened the
    // file before the rename may still write to it after.
    const int old = ::open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const auto closeOld = [old] {
        if (old >= 0)
            ::close(old);
    };
    std::optional<FileStamp> there;
    struct stat oldSt
    {
    };
    if (old >= 0 ? ::fstat(old, &oldSt) == 0 : (errno != ENOENT && ::stat(target, &oldSt) == 0)) {
        if (S_ISREG(oldSt.st_mode))
            there = FileStamp::fromStat(oldSt);
    }
    if (there != *from) {
        closeOld();
        cancel();
        return Outcome::Stale;
    }
    if (!ready()) {
        closeOld();
        return fail(FileIo::errnoText(errno));
    }
    if (!*from) {
        // No file was there: none may have come since.
        if (FileIo::renameFile(temp, target, RENAME_NOREPLACE) != 0) {
            const int error = errno;
            if (error == EEXIST) {
                closeOld();
                cancel();
                return Outcome::Stale;
            }
            if (!renameFlagUnsupported(error) || FileIo::renameFile(temp, target) != 0) {
                closeOld();
                return fail(FileIo::errnoText(renameFlagUnsupported(error) ? errno : error));
            }
        }
        closeOld();
        m_temp.clear();
        return Outcome::Written;
    }

    // The exchange leaves the replaced file under the new file's temporary name, where it
    // can be looked at once more: an editor's rename just before is seen too.
    bool exchanged = FileIo::renameFile(temp, target, RENAME_EXCHANGE) == 0;
    if (!exchanged) {
        const int error = errno;
        if (!renameFlagUnsupported(error) || FileIo::renameFile(temp, target) != 0) {
            closeOld();
            return fail(FileIo::errnoText(renameFlagUnsupported(error) ? errno : error));
        }
        m_temp.clear();
    }
    bool changed = false;
    struct stat now
    {
    };
    if (old >= 0)
        changed = ::fstat(old, &now) != 0 || !sameVersion(now, **from);
    if (exchanged && !changed)
        changed = ::lstat(temp, &now) != 0 || !sameVersion(now, **from);
    const auto newThere = [&] {
        return ::stat(target, &now) == 0 && *written && FileStamp::fromStat(now).inode == (*written)->inode &&
               FileStamp::fromStat(now).device == (*written)->device;
    };
    // Another program's save came over the new file at once, made over the version read
    // before the rename: without the change, the caller makes it again over his.
    QByteArray base;
    QByteArray mine;
    if (!changed && !newThere() && readPart(old, (**from).size, base) &&
        readPart(m_fd, (*written)->size, mine) && !holdsChange(base, mine, m_target)) {
        changed = true;
    } else if (!changed) {
        if (replaced && old >= 0)
            *replaced = old;
        else
            closeOld();
        if (exchanged)
            ::unlink(temp);
        m_temp.clear();
        return Outcome::Written;
    }

    // The other program's change came after all: its version goes back in place (unless
    // yet another has replaced the new file already) and the caller merges again.
    const bool stillNew = newThere();
    if (exchanged) {
        if (stillNew && FileIo::renameFile(temp, target, RENAME_EXCHANGE) == 0) {
            // Another program's save that came over the new file just before the exchange
            // back is what went out: his change goes onto what is back.
            if (::lstat(temp, &now) == 0 && FileStamp::fromStat(now).inode != (*written)->inode &&
                readPart(m_fd, (*written)->size, mine))
                keepDisplaced(m_temp, mine, m_target);
            ::unlink(temp);
            // A line another program appended to the new file in the moment it stood in
            // the name's place goes on to the file back there; one written through a
            // descriptor opened then, later still, is the caller's to take in.
            const qint64 taken = takeAppendedTo(m_fd, (*written)->size, target);
            if (replaced && lateFrom) {
                *replaced = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
                *lateFrom = taken;
            }
        } else {
            // What the exchange took out, his save or the replaced file with his append,
            // while yet another save replaced the new file.
            bool holdsMine = false;
            if (*written && readPart(old, (**from).size, base) && readPart(m_fd, (*written)->size, mine)) {
                if (::lstat(temp, &now) == 0 && FileStamp::fromStat(now).inode == (**from).inode &&
                    FileStamp::fromStat(now).device == (**from).device)
                    (void)takeAppendedTo(old, (**from).size, target);
                else
                    keepDisplaced(m_temp, base, m_target);
                holdsMine = holdsChange(base, mine, m_target);
            }
            ::unlink(temp);
            m_temp.clear();
            if (holdsMine) {
                // Saved over the new file: its change is there; the caller finds another
                // version than the one it wrote and reads again.
                closeOld();
                return Outcome::Written;
            }
        }
        m_temp.clear();
    } else if (stillNew && old >= 0) {
        QByteArray bytes;
        if (readThrough(old, bytes)) {
            NewFile back;
            QString ignored;
            std::optional<FileStamp> put;
            if (back.open(QFile::decodeName(m_target), false, &ignored)) {
                back.write(bytes);
                (void)back.commit(nullptr, &put, &ignored);
            }
        }
    }
    closeOld();
    *written = std::nullopt;
    return Outcome::Stale;
}

Outcome write(const QString &path, const QByteArray &bytes, bool ownerOnly,
              const std::function<bool()> &stillCurrent, std::optional<FileStamp> *written, QString *reason,
              SyncRound *later)
{
    *written = std::nullopt;
    NewFile file;
    if (!file.open(path, ownerOnly, reason))
        return Outcome::Failed;
    if (!file.write(bytes)) {
        *reason = ProblemReports::writeError(file.file(), file.handle());
        file.cancel();
        return Outcome::Failed;
    }
    return file.commit(nullptr, written, reason, stillCurrent, nullptr, later);
}

Outcome writeFrom(const QString &path, const QByteArray &bytes, bool ownerOnly,
                  const std::optional<FileStamp> &from, std::optional<FileStamp> *written, QString *reason,
                  int *replaced, SyncRound *later, qint64 *lateFrom)
{
    if (replaced)
        *replaced = -1;
    *written = std::nullopt;
    NewFile file;
    if (!file.open(path, ownerOnly, reason))
        return Outcome::Failed;
    if (!file.write(bytes)) {
        *reason = ProblemReports::writeError(file.file(), file.handle());
        file.cancel();
        return Outcome::Failed;
    }
    return file.commit(&from, written, reason, nullptr, replaced, later, lateFrom);
}

} // namespace AtomicWrite
