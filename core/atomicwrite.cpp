#include "core/atomicwrite.h"

#include "core/fileio.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicWrite {

Outcome write(const QString &path, const QByteArray &bytes, bool ownerOnly,
              const std::function<bool()> &stillCurrent, std::optional<FileStamp> *written, QString *reason)
{
    *written = std::nullopt;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return Outcome::Failed;
    }
    constexpr QFile::Permissions ownerRw = QFile::ReadOwner | QFile::WriteOwner;
    // QSaveFile copies the old file's permissions onto its temporary file; narrow them
    // before any byte is written so a password never lies in a readable file.
    if (ownerOnly)
        file.setPermissions(ownerRw);
    // write() only fills Qt's buffer; a disk that fills up shows at flush(), and
    // commit() would still put the truncated file in place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *reason = file.errorString();
        file.cancelWriting();
        return Outcome::Failed;
    }
    struct stat st
    {
    };
    if (::fstat(int(file.handle()), &st) == 0)
        *written = FileStamp::fromStat(st);
    if (stillCurrent) {
        // Synced first, so the commit that follows the last look is only a rename.
        if (::fsync(int(file.handle())) != 0) {
            *reason = FileIo::errnoText(errno);
            file.cancelWriting();
            return Outcome::Failed;
        }
        if (!stillCurrent()) {
            file.cancelWriting();
            return Outcome::Stale;
        }
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return Outcome::Failed;
    }
    if (ownerOnly && !QFile::setPermissions(path, ownerRw)) {
        *reason = QStringLiteral("cannot restrict permissions of %1").arg(path);
        return Outcome::Failed;
    }
    return Outcome::Written;
}

} // namespace AtomicWrite
