#include "storage/appendfile.h"

#include "storage/fileio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

AppendFile::~AppendFile()
{
    if (m_fd >= 0 && !m_shared)
        ::close(m_fd);
}

bool AppendFile::open(const QString &path, bool ownerOnly, QString *reason)
{
    m_native = FileIo::nativePath(path);
    int flags = O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    const mode_t mode = ownerOnly ? 0600 : 0666;
    // Read access tells how the file ends; a file we may only write is appended to as it is.
    m_canRead = true;
    m_created = false;
    m_newFolders.clear();
    int fd = FileIo::openFile(m_native.constData(), O_RDWR | flags);
    // A symbolic link: the file it names.
    m_viaLink = fd < 0 && errno == ELOOP;
    if (m_viaLink) {
        flags &= ~O_NOFOLLOW;
        fd = FileIo::openFile(m_native.constData(), O_RDWR | flags);
    }
    if (fd < 0 && errno == ENOENT) {
        // A new file: its name, and any folder made for it, must be synced as well.
        if (!FileIo::makeParent(path, reason, &m_newFolders))
            return false;
        flags |= O_CREAT;
        fd = FileIo::openFile(m_native.constData(), O_RDWR | flags, mode);
        m_created = fd >= 0;
    }
    if (fd < 0 && errno == EACCES) {
        m_canRead = false;
        fd = FileIo::openFile(m_native.constData(), O_WRONLY | flags, mode);
        m_created = fd >= 0 && (flags & O_CREAT) != 0;
    }
    if (fd < 0) {
        *reason = FileIo::errnoText(errno);
        return false;
    }
    struct stat st
    {
    };
    if (FileIo::lookAt(fd, st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("not a regular file");
        return false;
    }
    if (ownerOnly && (st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        *reason = QStringLiteral("cannot restrict permissions of %1").arg(path);
        return false;
    }
    m_fd = fd;
    m_before = FileStamp::fromStat(st);
    m_unlooked = false;
    m_written = 0;
    return true;
}

bool AppendFile::adopt(const QString &path, SharedFd fd, const FileStamp *known)
{
    struct stat st
    {
    };
    if (!fd)
        return false;
    if (!known && (FileIo::lookAt(*fd, st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0))
        return false;
    // A kept descriptor is closed by its last holder, never by name here: no name needed.
    Q_UNUSED(path);
    m_native.clear();
    m_fd = *fd;
    m_shared = std::move(fd);
    m_viaLink = false;
    m_canRead = true; // only a descriptor open for reading too is kept
    m_created = false;
    m_newFolders.clear();
    m_before = known ? *known : FileStamp::fromStat(st);
    m_unlooked = known != nullptr;
    m_written = 0;
    return true;
}

char AppendFile::lastByte() const
{
    char last = '\n';
    if (m_before.size <= 0 || !FileIo::preadAll(m_fd, &last, 1, m_before.size - 1))
        last = '\n';
    return last;
}

FileEncoding AppendFile::sniffEncoding() const
{
    return FileIo::sniffEncoding(m_fd, m_before.size);
}

bool AppendFile::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    const bool written = FileIo::writeAll(m_fd, bytes.constData(), bytes.size(), &done);
    m_writeError = errno;
    m_written += done;
    return written;
}

void AppendFile::rollBack()
{
    // A short write would leave half a line for the next one to glue on. A length not
    // looked at before the append is taken from what is there, less what this one wrote:
    // bytes another program added meanwhile stay.
    qint64 length = m_before.size;
    struct stat st
    {
    };
    if (m_unlooked && FileIo::lookAt(m_fd, st) == 0)
        length = std::max<qint64>(qint64(st.st_size) - m_written, 0);
    ::ftruncate(m_fd, length);
    if (!m_shared)
        ::close(m_fd);
    m_shared.reset();
    m_fd = -1;
}

SharedFd AppendFile::release(std::optional<FileStamp> *after)
{
    struct stat st
    {
    };
    *after = FileIo::lookAt(m_fd, st) == 0 ? std::optional<FileStamp>(FileStamp::fromStat(st)) : std::nullopt;
    return releaseUnlooked();
}

SharedFd AppendFile::releaseUnlooked()
{
    if (!m_shared)
        m_shared = shareFd(m_fd);
    m_fd = -1;
    return std::exchange(m_shared, {});
}

bool AppendFile::close(std::optional<FileStamp> *after, QString *reason)
{
    struct stat st
    {
    };
    *after = FileIo::lookAt(m_fd, st) == 0 ? std::optional<FileStamp>(FileStamp::fromStat(st)) : std::nullopt;
    // A shared descriptor is closed by its last holder.
    const int result = m_shared ? 0 : ::close(m_fd);
    m_shared.reset();
    m_fd = -1;
    if (result != 0) {
        const int closeError = errno;
        ::truncate(m_native.constData(), m_before.size);
        *reason = FileIo::errnoText(closeError);
        return false;
    }
    return true;
}
