#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The machine code a process runs for each message, counted by callgrind (valgrind): how
// many distinct 64-byte lines of code, and in how many 4 KiB pages, run at least as often
// as there were messages while the counting was on. On a machine whose caches go cold
// while a process sleeps between two messages, what a message costs follows these lines
// more than its instructions: each is fetched from memory again after every sleep.
//
// A process is started under callgrind with its counting off (wrap()); start() turns the
// counting on, stop() dumps and turns it off, and reads the dump.
namespace CodeFootprint {

struct Figures
{
    qint64 lines = 0;        // lines of code run at least once a message
    qint64 pages = 0;        // the pages they lie in
    double instructions = 0; // instructions a message, all the window's included
    QString dump;            // the dump it was read from
};

// Whether valgrind is installed.
bool available();

// The program and arguments that run program with arguments under callgrind, counting off,
// its dumps named after tag in dir.
QString wrapperProgram();
QStringList wrap(const QString &dir, const QString &tag, const QString &program,
                 const QStringList &arguments);

// Turns pid's counting on.
bool start(qint64 pid);

// Dumps what pid ran since start(), turns its counting off, and reads the dump: the lines
// run at least messages times (with a tenth's leeway, for two messages in one wake-up).
std::optional<Figures> stop(qint64 pid, const QString &dir, const QString &tag, double messages);

// Reads a callgrind dump written with instruction addresses (--dump-instr=yes
// --compress-pos=no): the text, not a file, so a test can hand it one.
Figures count(const QByteArray &dump, double messages);

} // namespace CodeFootprint
