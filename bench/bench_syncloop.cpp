// The event loop's turns while the bot's storage is under a steady load of replies, each
// of whose writes must be durable before the reply goes, alone and while another process
// writes a large file on the same disk and flushes it (as a backup or a download would).
// Prints the longest stretch the event loop was kept from other work (a 0 ms timer's
// longest gap), the median and the longest turn that did the writes, and how long the
// replies waited for their durability. Messages come on a fixed schedule, every other one
// from a user whose reply tells of a record (his writes, made in his writer scope) and the
// rest from users who wrote nothing: each reply's delay runs from the moment its message
// was due to the moment it may go (its own writes durable), so a stalled loop counts too.
// Not a timed test: its smoke run checks only that every reply became durable and every
// file holds what was written. The longest write turn is split into the time the thread
// ran, waited for a core (a busy machine) and slept in the kernel (a file call waiting on
// the disk or the file system's journal).
//
// With --records R, each reply that writes also has one of R records rewritten by the
// background tick (a deferred record, as the activity list's refresh), so the tick's
// rewrites run beside the replies'.
//
//   bench_syncloop [--seconds N] [--writer-mib M] [--records R] [--quick]
//   bench_syncloop --writer <file> <mib>     (the second process, started by the first)
#include "core/programfolder.h"
#include "files/connectionlogfile.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The second process: writes mib MiB in 1 MiB blocks, syncing every 8 MiB, over and over
// until it is stopped.
int runWriter(const char *file, long mib)
{
    std::vector<char> block(1 << 20, 'x');
    for (;;) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 1;
        for (long i = 0; i < mib; ++i) {
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) {
                ::close(fd);
                return 1;
            }
            if (i % 8 == 7)
                ::fdatasync(fd);
        }
        ::fdatasync(fd);
        ::close(fd);
    }
}

double percentile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[std::min(values.size() - 1, size_t(share * double(values.size())))]) / 1000.0;
}

// This thread's time on a core and waiting for one, in ns (the scheduler's own count).
struct SchedTimes
{
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

SchedTimes schedTimes()
{
    SchedTimes times;
    if (FILE *stat = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long run = 0;
        long long wait = 0;
        if (std::fscanf(stat, "%lld %lld", &run, &wait) == 2)
            times = {run, wait};
        std::fclose(stat);
    }
    return times;
}

struct Figures
{
    qint64 longestGapUs = 0;
    // The longest write turn: on a core, waiting for one, asleep in the kernel.
    qint64 longestRunUs = 0;
    qint64 longestWaitUs = 0;
    qint64 longestSleepUs = 0;
    std::vector<qint64> workTurnsUs;
    std::vector<qint64> durableUs;
    // From a message's due time to the moment its reply may go.
    std::vector<qint64> writerReplyUs;
    std::vector<qint64> quietReplyUs;
    int replies = 0;
    int unsettled = 0;
};

// The records the tick rewrites (--records), and the last value asked for in each.
int recordFiles = 0;
QHash<QString, int> recordValues;

QString recordPath(int i)
{
    return QStringLiteral("\\Статистика\\Записи\\%1.txt").arg(i);
}

QString writerKey(int n)
{
    return QString::number(100000 + n % 50);
}

// One reply's writes, as the statistics, the lists and the logs of a message make them.
void writeForReply(int n)
{
    const Storage::WriterScope scope(writerKey(n));
    const QString day = QStringLiteral("\\Статистика\\13.12.2026\\");
    (void)TextFile::appendLine(
        day + QStringLiteral("%1.txt").arg(100000 + n % 50),
        QStringLiteral("13.12.2026 - 12:00:00 - %1 : сообщение %2").arg(100000 + n % 50).arg(n));
    (void)TextFile::writeAll(day + QStringLiteral("Обращения.txt"), QStringLiteral(" %1 \r\n").arg(n));
    (void)TextFile::updateLines(QStringLiteral("\\Настройки\\Список.txt"), [n](QStringList &lines) {
        if (lines.size() < 20)
            lines.append(QString());
        lines[n % lines.size()] = QStringLiteral("%1 - строка %2").arg(n % 20).arg(n);
        return true;
    });
    Storage::instance().prependLine(TextFile::filePath(QStringLiteral("\\Логи\\логи.txt")),
                                    QStringLiteral("13.12.2026 - 12:00:00 - 424242 : %1\r\n").arg(n).toUtf8(),
                                    true);
    if (n % 25 == 0)
        ConnectionLogFile::prepend(QStringLiteral("Номер %1: событие.").arg(n));
    if (recordFiles > 0) {
        // Nobody is told of it: written anew by the next tick, with the last value asked for.
        const QString record = recordPath(n % recordFiles);
        recordValues[record] = n;
        Storage::instance().defer(TextFile::filePath(record), [record] {
            (void)TextFile::writeAll(record, QStringLiteral("%1\r\n").arg(recordValues.value(record)));
        });
    }
}

// Replies at intervalMs for seconds, measuring every turn.
Figures run(QCoreApplication &app, int seconds, int intervalMs)
{
    Figures figures;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = clock.nsecsElapsed();
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestGapUs = std::max(figures.longestGapUs, (now - lastProbe) / 1000);
        lastProbe = now;
    });
    // Each reply waits for the durable mark its writes were given.
    struct Waiting
    {
        quint64 mark;
        qint64 sinceNs;
    };
    std::vector<Waiting> waiting;
    QObject context;
    Storage::onDurable(&context, [&] {
        const quint64 durable = Storage::durableMark();
        const qint64 now = clock.nsecsElapsed();
        auto it = waiting.begin();
        for (; it != waiting.end() && it->mark <= durable; ++it)
            figures.durableUs.push_back((now - it->sinceNs) / 1000);
        waiting.erase(waiting.begin(), it);
    });
    // Replies whose own writes wait for their round: the due time of each.
    struct Reply
    {
        QString key;
        qint64 dueNs;
        bool wrote;
    };
    std::vector<Reply> held;
    const auto release = [&](qint64 now) {
        for (auto it = held.begin(); it != held.end();) {
            if (Storage::writtenMarkFor(it->key) > Storage::durableMark()) {
                ++it;
                continue;
            }
            (it->wrote ? figures.writerReplyUs : figures.quietReplyUs).push_back((now - it->dueNs) / 1000);
            it = held.erase(it);
        }
    };
    Storage::onDurable(&context, [&] { release(clock.nsecsElapsed()); });
    QTimer load;
    load.setInterval(intervalMs);
    load.setTimerType(Qt::PreciseTimer);
    const qint64 firstDueNs = clock.nsecsElapsed();
    qint64 messages = 0; // due so far, handled
    QObject::connect(&load, &QTimer::timeout, [&] {
        // Every message due by now is handled, late ones too: a stalled loop delays them.
        while (firstDueNs + messages * intervalMs * 1000000LL <= clock.nsecsElapsed()) {
            const qint64 dueNs = firstDueNs + messages * intervalMs * 1000000LL;
            const bool wrote = messages % 2 == 0;
            ++messages;
            if (!wrote) {
                const QString key = QStringLiteral("quiet %1").arg(messages % 50);
                held.push_back({key, dueNs, false});
                continue;
            }
            const int n = figures.replies++;
            const SchedTimes before = schedTimes();
            const qint64 start = clock.nsecsElapsed();
            writeForReply(n);
            const qint64 end = clock.nsecsElapsed();
            const SchedTimes after = schedTimes();
            const qint64 turnUs = (end - start) / 1000;
            if (figures.workTurnsUs.empty() ||
                turnUs > *std::max_element(figures.workTurnsUs.begin(), figures.workTurnsUs.end())) {
                figures.longestRunUs = (after.runNs - before.runNs) / 1000;
                figures.longestWaitUs = (after.waitNs - before.waitNs) / 1000;
                figures.longestSleepUs =
                    std::max<qint64>(0, turnUs - figures.longestRunUs - figures.longestWaitUs);
            }
            figures.workTurnsUs.push_back(turnUs);
            if (Storage::writtenMark() > Storage::durableMark())
                waiting.push_back({Storage::writtenMark(), start});
            held.push_back({writerKey(n), dueNs, true});
        }
        release(clock.nsecsElapsed());
    });
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &app, [&] {
        load.stop();
        // The last replies' rounds, then out.
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    });
    probe.start();
    load.start();
    stop.start(seconds * 1000);
    app.exec();
    figures.unsettled = int(waiting.size() + held.size());
    return figures;
}

void print(const char *what, const Figures &f)
{
    std::printf(
        "%-22s replies %5d  longest loop stall %8.1f ms  write turns: median %6.2f ms  p99 %7.1f ms  "
        "max %7.1f ms (ran %.1f, waited for a core %.1f, slept %.1f)  durable after: median %6.1f ms  "
        "max %7.1f ms  reply delay, wrote nothing: median %6.1f ms  max %7.1f ms; wrote: median %6.1f ms  "
        "max %7.1f ms  unsettled %d\n",
        what, f.replies, double(f.longestGapUs) / 1000.0, percentile(f.workTurnsUs, 0.5),
        percentile(f.workTurnsUs, 0.99), percentile(f.workTurnsUs, 1.0), double(f.longestRunUs) / 1000.0,
        double(f.longestWaitUs) / 1000.0, double(f.longestSleepUs) / 1000.0, percentile(f.durableUs, 0.5),
        percentile(f.durableUs, 1.0), percentile(f.quietReplyUs, 0.5), percentile(f.quietReplyUs, 1.0),
        percentile(f.writerReplyUs, 0.5), percentile(f.writerReplyUs, 1.0), f.unsettled);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(argv[2], std::atol(argv[3]));
    QCoreApplication app(argc, argv);
    int seconds = 10;
    long writerMib = 768;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--writer-mib" && i + 1 < argc)
            writerMib = std::atol(argv[++i]);
        else if (arg == "--records" && i + 1 < argc)
            recordFiles = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--quick") {
            seconds = 1;
            writerMib = 32;
        }
    }
    // The program folder and the writer's file on the same disk: beside the program.
    QTemporaryDir home(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_syncloop-XXXXXX"));
    if (!home.isValid())
        return 1;
    ProgramFolder::setHome(home.path());
    TextFile::ensureFolder(QStringLiteral("\\Логи"));
    Storage::instance().openNewestFirst(TextFile::filePath(QStringLiteral("\\Логи\\логи.txt")), true);

    const Figures alone = run(app, seconds, 10);
    print("alone", alone);

    QProcess writer;
    writer.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--writer"), home.filePath(QStringLiteral("big.bin")), QString::number(writerMib)});
    if (!writer.waitForStarted())
        return 1;
    const Figures beside = run(app, seconds, 10);
    print("beside a large writer", beside);
    writer.kill();
    writer.waitForFinished();
    QFile::remove(home.filePath(QStringLiteral("big.bin")));

    Storage::instance().flushAll();
    const bool settled = alone.unsettled == 0 && beside.unsettled == 0;
    const QString counter = TextFile::readAll(QStringLiteral("\\Статистика\\13.12.2026\\Обращения.txt"));
    bool written = counter == QStringLiteral(" %1 \r\n").arg(beside.replies - 1);
    for (auto it = recordValues.cbegin(); it != recordValues.cend(); ++it)
        written = written && TextFile::readAll(it.key()) == QStringLiteral("%1\r\n").arg(it.value());
    if (!settled || !written)
        std::printf("FAILED: %s\n",
                    !settled ? "a reply never became durable" : "a file does not hold its last write");
    return settled && written ? 0 : 1;
}
