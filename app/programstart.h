#pragma once

#include <QString>

#include <memory>

class QLockFile;

// What the program checks before it touches its program folder: the folder exists, and
// no other Korvane runs on it.
namespace ProgramStart {

// The lock file every running Korvane holds in its program folder.
inline const QString LockFileName = QStringLiteral("Korvane.lock");

struct Claim
{
    bool ok = false;
    QString refusal;                 // the text shown to the operator when not ok
    std::unique_ptr<QLockFile> lock; // held for the whole run
};

// Refuses a folder that does not exist (it is never created) and a folder another
// running Korvane holds. A lock left by a program that died is taken over.
Claim claimFolder(const QString &folder);

// Without a display to connect to, Qt's default platform aborts the program: a bot a
// service manager starts has none, so it runs offscreen unless a platform was chosen.
// Called before the application object is made; argv may name one with -platform.
void chooseOffscreenWithoutDisplay(int argc, char **argv);

} // namespace ProgramStart
