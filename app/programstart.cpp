/*
 * Checks the program folder before start-up and picks Qt's platform: the folder's lock file is
 * taken without waiting and kept in the returned Claim, and with no display variable or platform
 * argument the offscreen platform is set.
 */
#include "app/programstart.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace ProgramStart {

Claim claimFolder(const QString &folder)
{
    Claim claim;
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir()) {
        claim.refusal = QStringLiteral("Папка программы не найдена: ") + shown;
        return claim;
    }
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(LockFileName));
    // Never stale by age: only a lock whose owner is gone is taken over.
    lock->setStaleLockTime(0);
    // tryLock(0) returns at once; on success the lock moves into the claim, so the folder stays
    // held for as long as the Claim lives.
    if (lock->tryLock(0)) {
        claim.ok = true;
        claim.lock = std::move(lock);
        return claim;
    }
    // LockFailedError means another live process holds the lock; any other error gets the general
    // refusal.
    if (lock->error() == QLockFile::LockFailedError)
        claim.refusal = QStringLiteral("Korvane уже запущен с этой папкой программы: ") + shown;
    else
        claim.refusal = QStringLiteral("Не удалось занять папку программы: ") + shown;
    return claim;
}

void chooseOffscreenWithoutDisplay(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace ProgramStart
