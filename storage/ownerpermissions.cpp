/*
 * Removes group and other access from the regular files it is given, walking every file under a
 * folder it is given, and also tries each given file's journal. The count returned covers only
 * files whose mode actually changed.
 */
#include "storage/ownerpermissions.h"

#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace OwnerPermissions {

int tighten(const QStringList &paths)
{
    int tightened = 0;
    const auto tightenFile = [&tightened](const QString &file) {
        struct stat st
        {
        };
        // lstat rather than stat, so a symbolic link is skipped instead of followed, and so are
        // folders and devices.
        if (::lstat(FileIo::nativePath(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        // Example: mode 0644 has 0044 outside the owner bits, so it becomes 0600 and is counted; a
        // file already at 0600 is neither changed nor counted.
        if ((st.st_mode & 0077) != 0 && ::chmod(FileIo::nativePath(file).constData(), st.st_mode & 0700) == 0)
            ++tightened;
    };
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                tightenFile(it.next());
        } else {
            tightenFile(path);
            tightenFile(NewestFirstJournal::pathFor(path));
        }
    }
    return tightened;
}

} // namespace OwnerPermissions
