/*
 * Measures the code a stretch of a process's work runs, per message, under valgrind's callgrind
 * with instrumentation off at first. wrap builds the valgrind command line, start zeroes the
 * counters and switches instrumentation on through callgrind_control, and stop dumps, switches it
 * off and parses the newest dump of that pid with count. count sums each address's instruction
 * count, takes each 64-byte line's most run instruction, and keeps the lines and 4 KiB pages that
 * ran at least 0.9 times per message, with the instructions per message.
 */
#include "codefootprint.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace CodeFootprint {

namespace {

constexpr int LineShift = 6;  // 64-byte lines of code
constexpr int PageShift = 12; // 4 KiB pages
// With 1000 messages a line of code needs 900 runs to count.
constexpr double Leeway = 0.9;

bool control(const QStringList &arguments)
{
    // True only if callgrind_control ends normally with code 0 within two minutes; its output is
    // not read.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("callgrind_control"), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The dumps callgrind_control -d has written for pid: <tag>.<pid>.1, .2, ...
QStringList dumpsOf(const QString &dir, const QString &tag, qint64 pid)
{
    const QString stem = QStringLiteral("%1.%2.").arg(tag).arg(pid);
    QStringList names = QDir(dir).entryList({stem + QLatin1Char('*')}, QDir::Files);
    // Sorted by the numeric suffix, so .10 follows .9 and the last name is the newest dump.
    std::sort(names.begin(), names.end(), [&stem](const QString &a, const QString &b) {
        return a.mid(stem.size()).toInt() < b.mid(stem.size()).toInt();
    });
    return names;
}

} // namespace

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("callgrind_control")).isEmpty();
}

QString wrapperProgram()
{
    return QStringLiteral("valgrind");
}

QStringList wrap(const QString &dir, const QString &tag, const QString &program, const QStringList &arguments)
{
    // The %p in the out-file name puts the pid after the tag, as dumpsOf expects; uncompressed
    // positions keep each cost line's absolute "0x" address for count.
    QStringList wrapped{QStringLiteral("--tool=callgrind"),
                        QStringLiteral("--instr-atstart=no"),
                        QStringLiteral("--dump-instr=yes"),
                        QStringLiteral("--compress-pos=no"),
                        QStringLiteral("--compress-strings=no"),
                        QStringLiteral("--callgrind-out-file=%1/%2.%p").arg(dir, tag),
                        program};
    wrapped.append(arguments);
    return wrapped;
}

bool start(qint64 pid)
{
    // Zeroing before switching on makes the dump count only from here.
    return control({QStringLiteral("-z"), QString::number(pid)}) &&
           control({QStringLiteral("-i"), QStringLiteral("on"), QString::number(pid)});
}

std::optional<Figures> stop(qint64 pid, const QString &dir, const QString &tag, double messages)
{
    // Only a dump count grown past this shows that -d wrote a new file.
    const qsizetype before = dumpsOf(dir, tag, pid).size();
    const bool dumped = control({QStringLiteral("-d"), QString::number(pid)});
    // Switched off even when the dump failed.
    control({QStringLiteral("-i"), QStringLiteral("off"), QString::number(pid)});
    // callgrind_control answers once the dump is written.
    const QStringList dumps = dumpsOf(dir, tag, pid);
    if (!dumped || dumps.size() <= before)
        return std::nullopt;
    QFile file(QDir(dir).filePath(dumps.last()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Figures figures = count(file.readAll(), messages);
    figures.dump = file.fileName();
    return figures;
}

Figures count(const QByteArray &dump, double messages)
{
    // How often each instruction ran: a cost line is "<address> <source line> <Ir>".
    QHash<quint64, qint64> runs;
    qint64 instructions = 0;
    bool callCost = false;
    for (qsizetype at = 0; at < dump.size();) {
        qsizetype end = dump.indexOf('\n', at);
        if (end < 0)
            end = dump.size();
        const QByteArrayView line = QByteArrayView(dump).sliced(at, end - at);
        at = end + 1;
        if (line.startsWith("calls=")) {
            // The line after it is the call's inclusive cost, counted in the callee.
            callCost = true;
            continue;
        }
        if (!line.startsWith("0x"))
            continue;
        // Skips the inclusive cost line right after "calls=", so a callee's instructions are not
        // counted twice.
        if (std::exchange(callCost, false))
            continue;
        const qsizetype space = line.indexOf(' ');
        const qsizetype last = line.lastIndexOf(' ');
        if (space <= 2 || last < space)
            continue;
        bool ok = false;
        const quint64 address = line.sliced(2, space - 2).toULongLong(&ok, 16);
        // An unparsable cost reads as 0 and is dropped with the others below 1.
        const qint64 ir = line.sliced(last + 1).trimmed().toLongLong();
        if (!ok || ir <= 0)
            continue;
        runs[address] += ir;
        instructions += ir;
    }
    // A line of code runs as often as its most run instruction.
    QHash<quint64, qint64> lineRuns;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        qint64 &most = lineRuns[it.key() >> LineShift];
        most = std::max(most, it.value());
    }
    Figures figures;
    QSet<quint64> pages;
    // Zero messages still ask for 0.9 runs.
    const double least = Leeway * std::max(1.0, messages);
    for (auto it = lineRuns.cbegin(); it != lineRuns.cend(); ++it) {
        if (double(it.value()) < least)
            continue;
        ++figures.lines;
        // Shifting the line index by six more bits gives its 4 KiB page.
        pages.insert(it.key() >> (PageShift - LineShift));
    }
    figures.pages = pages.size();
    figures.instructions = double(instructions) / std::max(1.0, messages);
    return figures;
}

} // namespace CodeFootprint
