#include "storage/syncround.h"

#include "storage/fileio.h"

#include <QSet>

#include <sys/stat.h>

void SyncRound::add(int fd)
{
    if (fd >= 0 && !m_fds.contains(fd))
        m_fds.append(fd);
}

bool SyncRound::sync()
{
    const QList<int> fds = std::exchange(m_fds, {});
    if (fds.isEmpty())
        return true;
    if (fds.size() == 1)
        return FileIo::syncData(fds.first());
    bool ok = true;
    QSet<quint64> devices;
    for (const int fd : fds) {
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            ok = FileIo::syncData(fd) && ok;
            continue;
        }
        if (!devices.contains(quint64(st.st_dev))) {
            devices.insert(quint64(st.st_dev));
            ok = FileIo::syncFileSystem(fd) && ok;
        }
    }
    return ok;
}
