#include "storage/filestamp.h"

#include "storage/fileio.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace {

// A file changed this recently may change again within the same timestamp tick
// without its stamp changing; such a file is read again next time.
constexpr qint64 RacyWindowNs = 50'000'000;

} // namespace

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat st
    {
    };
    if (FileIo::statPath(FileIo::nativePath(path), st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return fromStat(st);
}

FileStamp FileStamp::fromStat(const struct stat &st)
{
    FileStamp stamp;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    stamp.inode = st.st_ino;
    stamp.device = st.st_dev;
    return stamp;
}

FileStamp FileStamp::own(const FileStamp &base, qint64 size)
{
    // Only the main thread writes.
    static qint64 marks = 0;
    FileStamp stamp = base;
    stamp.size = size;
    stamp.mtimeNs = -++marks;
    stamp.ctimeNs = stamp.mtimeNs;
    return stamp;
}

bool FileStamp::isRecent() const
{
    if (isOwn())
        return true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return nowNs - std::max(mtimeNs, ctimeNs) < RacyWindowNs;
}
