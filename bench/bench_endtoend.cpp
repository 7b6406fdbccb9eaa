// The whole bot under a burst: the local OSCAR server, Korvane itself on a fresh program
// folder with a main bot and secondary bots, and many users that each write a burst of
// messages at once with the answer delay at 1 ms. A plain echo peer runs the same bursts
// through the same server first (what the machine can do at best). For each burst size it
// prints both rates and their ratio, latency percentiles, lost and misdirected answers,
// and Korvane's CPU time and system calls per message, counted around the burst from
// the scheduler's count in /proc/<pid>/task/*/schedstat and /proc/<pid>/io (syscr +
// syscw: the read- and write-like calls).
// Then one more burst runs with perf stat attached to Korvane, which counts every system
// call (stat, open and poll too), unless --no-perf or perf is missing. With --strace one
// more burst, and with a paced run one more paced run, go under strace -c -f, which counts
// every call by name; the rates of these extra runs are not reported, the counting slows
// the bot.
//
// A burst queues every message before the first answer leaves, so even answers in the
// order of arrival wait at least half the slowest one's time at the median. For latency
// alone, the same messages also go out at an even pace, a quarter of the echo's burst
// rate by default, for the echo and for the bot: what an answer costs when no queue
// stands before it. The bot's CPU time and system calls per message are counted around
// the paced run too (perf stat counts every call over it), beside the burst's: at a real
// rate (--paced-rate 20: users writing a few messages a second) each message wakes the
// bot on its own, and what a wake-up costs is no longer shared by a queue of messages.
//
// The floor (bench_floorpeer, a separate process without Qt) runs the same bursts and
// paced messages after the echo, against the same server: it logs in as the bot does,
// answers after the same delay, appends one log line a message and syncs its log once a
// second, which is what the bot must do for a message at the least. Its CPU time, wake-ups
// (the times a process went to sleep on its own: /proc/<pid>/task/*/status) and system
// calls are counted as the bot's, and printed beside them with the ratios; it idles over
// the bot's idle seconds. --no-floor skips it.
//
// Before it, two Qt floors do the same work in turn, on the numbers the floor then takes
// over. The qt floor (bench_qtfloor) is a Qt program on the sockets, timers and files the
// bot uses (a QApplication as the bot has, a QTcpSocket per number, a QFile written and
// flushed per message). The qt loop floor (bench_qtloopfloor) is the floor's own protocol
// code on Qt's event loop (a QSocketNotifier per plain socket, one re-armed QTimer for the
// answers and a coarse one for the sync): the least a Qt program does for a message. The
// floor shows what the kernel makes a message cost at the least; qt loop floor / floor is
// what the event loop adds, qt floor / qt loop floor what QTcpSocket and its writes add,
// and korvane / qt loop floor is the bot's own. Each gets lines of its own under the
// floor's; its idle second is counted right after its own runs, as it is gone before the
// bot starts. Each runs when it was built; --qt-floor PATH and --qt-loop-floor PATH name
// others, --no-qt-floor and --no-qt-loop-floor skip them, and --no-floor skips all floors.
//
//   bench_endtoend [--bots 9] [--users 90] [--bursts 10,100] [--korvane PATH] [--strace]
//                  [--no-perf] [--strict] [--paced-share 0.25] [--paced-rate n]
//                  [--paced-messages n] [--real-pace 0.5,1] [--real-pace-seconds 20]
//                  [--real-class [--room]] [--floor PATH] [--no-floor]
//                  [--qt-floor PATH] [--no-qt-floor] [--qt-loop-floor PATH] [--no-qt-loop-floor]
//                  [--code-lines DIR] [--idle-strace] [--idle-after-ms 2500]
//
// First, at a real number's pace (--real-pace: messages a second a number, as a real server
// lets a number answer about one message every 2 s), each peer answers the users' messages
// for --real-pace-seconds, after each user's first message to his number and a quiet
// second; it prints CPU, wake-ups, calls of all kinds and device syncs (fdatasync, fsync,
// sync_file_range, by perf stat) a message, the bot's against each floor's. 0 skips them.
// Users log in all at once (a thousand and a hundred numbers take seconds: --bots 100
// --users 1000); the times of the log-ins and hand-overs are printed. --idle-strace prints
// what the bot's threads call, by time, over its idle seconds (strace); --idle-after-ms sets
// how long after the bursts those seconds start.
//
// With --room beside --real-class every user is a member of the one room, nobody floods
// or asks, and it prints each line's wait until the last member had it
// (--bots 50 --users 500: a room of 500 on 50 numbers).
//
// With --real-class the server holds the bots to the rate class ICQ servers hold ordinary
// messages to (a burst of about 85, then about one message every 2 s per number), the chat
// is on, and instead of the bursts, on every secondary bot at once, one user floods 150
// messages, members sit in the chat (one of them writes a line every 1.5 s for 30 s,
// delivered every second) and the other users ask a question every 10 s: it prints the askers' waits (median,
// 99th percentile), the chat lines each member missed or got twice, and what the server refused or closed
// (both must be 0).
//
// With --code-lines DIR the bot and each floor run under callgrind (valgrind), counting only
// over their paced messages, and it prints how many distinct 64-byte lines of machine code
// each ran at least once a message, in how many pages, and its instructions a message;
// callgrind's dumps stay in DIR. On a machine whose caches go cold while a process sleeps,
// a paced message's CPU time follows these lines; the run's own times are valgrind's then.
//
// With --strict it exits non-zero when an answer was lost or misdirected (the smoke run).
#include "codefootprint.h"
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString MainBot = QStringLiteral("100001");
const QString Greeting = QStringLiteral("привет");
const QString Answer = QStringLiteral("Здравствуй!");
const QString EchoUin = QStringLiteral("900001");
const QByteArray Password = "pass";
// The bot's answer delay (AITime), and the floor's.
constexpr int AnswerDelayMs = 1;

QString secondaryBot(int index) // index from 2
{
    return QString::number(100000 + index);
}

// The floor's numbers, one beside each secondary bot.
QString floorUin(int index) // index from 2
{
    return QString::number(800000 + index);
}

QString userUin(int index)
{
    return QString::number(300001 + index);
}

// Runs the event loop until done() holds or the time runs out; false on time-out.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

long peakRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What the kernel counted for a process: CPU time, read- and write-like system calls, and
// the times it went to sleep on its own (a wait for a socket, a timer or the disk), each
// of which is a wake-up.
struct ProcessCounters
{
    double cpuSeconds = 0;
    qint64 syscalls = 0;
    qint64 wakeups = 0;
};

ProcessCounters processCounters(qint64 pid)
{
    ProcessCounters counters;
    // The scheduler's count in nanoseconds, summed over the threads: the clock ticks of
    // /proc/<pid>/stat are too coarse for a few hundred lone messages.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    bool scheduled = false;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const double ns = schedstat.readAll().split(' ').value(0).toDouble(&ok);
        if (ok) {
            counters.cpuSeconds += ns / 1e9;
            scheduled = true;
        }
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                counters.wakeups += line.mid(24).trimmed().toLongLong();
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!scheduled && stat.open(QIODevice::ReadOnly)) {
        // The fields after the command name, which may hold spaces; utime and stime are
        // the 14th and 15th fields of the line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double ticks = double(sysconf(_SC_CLK_TCK));
        counters.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("syscr:") || line.startsWith("syscw:"))
                counters.syscalls += line.mid(6).trimmed().toLongLong();
        }
    }
    return counters;
}

struct Figures
{
    qint64 expected = 0;
    qint64 answered = 0;
    qint64 misdirected = 0;
    double seconds = 0;
    QList<qint64> latenciesMs;

    double rate() const { return seconds > 0 ? double(answered) / seconds : 0.0; }
    qint64 lost() const { return expected - answered; }
    qint64 percentile(double p) const
    {
        if (latenciesMs.isEmpty())
            return -1;
        return latenciesMs.at(
            std::min<qsizetype>(latenciesMs.size() - 1, qsizetype(p * double(latenciesMs.size()))));
    }
    qint64 maxLatency() const { return latenciesMs.isEmpty() ? -1 : latenciesMs.constLast(); }
};

// One user: knows which bot serves him, when each message of his burst left and when
// each answer came.
struct User
{
    std::unique_ptr<OscarPeer> peer;
    QString bot;
    QList<qint64> sentAt;
    QList<qint64> answeredAt;
    qint64 foreign = 0; // answers from a bot that does not serve him, or of the wrong text
};

void printFigures(const char *who, const Figures &f)
{
    std::printf(
        "  %-13s answers/s %8.0f  latency ms min %lld p50 %5lld p95 %5lld p99 %5lld max %5lld  lost %lld  "
        "misdirected %lld\n",
        who, f.rate(), f.latenciesMs.isEmpty() ? -1LL : f.latenciesMs.constFirst(), f.percentile(0.5),
        f.percentile(0.95), f.percentile(0.99), f.maxLatency(), f.lost(), f.misdirected);
}

// Counts each user's answers from his bot against the messages he sent.
void listenForAnswers(std::vector<User> &users, const QElapsedTimer &clock, const QString &expectedText)
{
    for (User &user : users) {
        user.sentAt.clear();
        user.answeredAt.clear();
        user.foreign = 0;
        QObject::disconnect(user.peer.get(), &OscarPeer::messageReceived, nullptr, nullptr);
        User *u = &user;
        QObject::connect(user.peer.get(), &OscarPeer::messageReceived,
                         [u, &clock, expectedText](const QString &from, const QString &text) {
                             if (from != u->bot || !text.startsWith(expectedText) ||
                                 u->answeredAt.size() >= u->sentAt.size())
                                 ++u->foreign;
                             else
                                 u->answeredAt.append(clock.elapsed());
                         });
    }
}

qint64 answeredCount(const std::vector<User> &users)
{
    qint64 n = 0;
    for (const User &user : users)
        n += user.answeredAt.size();
    return n;
}

// Waits for the answers still due, then gathers the figures; the rate counts from the
// first message sent to the last answer.
Figures collect(std::vector<User> &users, const QElapsedTimer &clock, qint64 expected)
{
    Figures figures;
    figures.expected = expected;
    runUntil([&] { return answeredCount(users) >= figures.expected; }, 120000);
    // A short grace period catches answers that arrive twice or to the wrong user.
    const qint64 end = clock.elapsed();
    runUntil([&clock, end] { return clock.elapsed() > end + 300; }, 1000);
    qint64 lastAnswer = 0;
    for (const User &user : users) {
        for (qsizetype i = 0; i < user.answeredAt.size(); ++i) {
            figures.latenciesMs.append(user.answeredAt.at(i) - user.sentAt.at(i));
            lastAnswer = std::max(lastAnswer, user.answeredAt.at(i));
        }
        figures.misdirected += user.foreign;
    }
    std::sort(figures.latenciesMs.begin(), figures.latenciesMs.end());
    figures.answered = answeredCount(users);
    figures.seconds = double(std::max<qint64>(1, lastAnswer)) / 1000.0;
    return figures;
}

// Every user writes his burst at once to his bot; waits for the answers.
Figures runBurst(std::vector<User> &users, int burst, const QString &expectedText)
{
    QElapsedTimer clock;
    clock.start();
    listenForAnswers(users, clock, expectedText);
    for (int k = 0; k < burst; ++k) {
        for (User &user : users) {
            user.sentAt.append(clock.elapsed());
            user.peer->sendText(user.bot, Greeting);
        }
    }
    return collect(users, clock, qint64(users.size()) * burst);
}

// The users write total messages in turn at an even pace, together ratePerSecond messages
// a second, each user's first message at his own moment; waits for the answers. Below
// what the bot can carry, a message's latency is then its own cost, not its place in a
// queue that a burst builds before the first answer leaves.
Figures runPaced(std::vector<User> &users, qint64 total, double ratePerSecond, const QString &expectedText)
{
    QElapsedTimer clock;
    clock.start();
    listenForAnswers(users, clock, expectedText);
    const double gapMs = 1000.0 / std::max(1.0, ratePerSecond); // between two messages of all users
    qint64 sent = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        while (sent < total && double(sent) * gapMs <= double(now)) {
            User &user = users[size_t(sent % qint64(users.size()))];
            user.sentAt.append(clock.elapsed());
            user.peer->sendText(user.bot, Greeting);
            ++sent;
        }
        if (sent == total)
            pace.stop();
    });
    pace.start();
    runUntil([&] { return sent == total; }, 600000);
    return collect(users, clock, total);
}

bool prepareHome(const QString &home, quint16 port, int bots)
{
    ProgramFolder::setHome(home);
    const QString one = QStringLiteral("1\r\n");
    bool ok = TextFile::writeAll(QStringLiteral("\\Разрешение.txt"), one).ok &&
              TextFile::writeAll(QStringLiteral("\\Обучение.txt"), one).ok &&
              TextFile::writeAll(QStringLiteral("\\Выход.txt"), one).ok;
    ok = ok &&
         TextFile::writeLines(
             QStringLiteral("\\Настройки\\Общие.txt"),
             {QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(port),
              QStringLiteral("AutoEnter=1"),
              QStringLiteral("AutoICQNumber=") + StoredLogin::scrambleNumber(MainBot.toDouble()),
              QStringLiteral("AutoPassword=") + StoredLogin::scramblePassword(QString::fromLatin1(Password)),
              // PlaySounds=1 turns the sounds off.
              QStringLiteral("PlaySounds=1"), QStringLiteral("AI=1"),
              QStringLiteral("AITime=%1").arg(AnswerDelayMs)})
             .ok;
    QStringList distribution;
    for (int k = 2; k <= bots + 1; ++k)
        distribution.append(
            QStringLiteral("%1 %2 %3 0").arg(k).arg(secondaryBot(k), QString::fromLatin1(Password)));
    ok = ok && TextFile::writeLines(DistributionList::FilePath, distribution).ok;
    ok = ok && TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                  QStringLiteral("Команда: ") + Greeting + QStringLiteral("\r\nДействие: ") +
                                      Answer + QStringLiteral("\r\n====\r\n"))
                   .ok;
    ok = ok && TextFile::writeLines(QStringLiteral("\\Команды\\Настройки.txt"),
                                    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")})
                   .ok;
    return ok;
}

// The chat on, delivered every second, for the run under the real class.
bool turnChatOn()
{
    return TextFile::writeLines(QStringLiteral("\\Подпрограммы\\Чат.txt"),
                                {QStringLiteral(" 1 "), QStringLiteral("1")})
        .ok;
}

// Under the real class: on every secondary bot a flood, a busy chat and users who ask in
// between. Returns the process exit code.
// With room, every user is a member of the one room and nobody floods or asks: a room as
// big as the users, the wait until its last member has each line.
int runRealClass(std::vector<User> &users, const OscarServer &server, bool strict, bool room)
{
    const int Flood = room ? 0 : 150;
    const int Lines = room ? 5 : 20;
    constexpr int LineGapMs = 1500;
    constexpr int AskGapMs = 10000;
    const int Asks = room ? 0 : 3;
    const int Members = room ? int(users.size()) : 6;
    const QString Registered = QStringLiteral("Благодарю за регистрацию");
    QElapsedTimer clock;
    clock.start();

    // The users of each bot: the first floods, the next Members chat, the rest ask.
    QHash<QString, QList<User *>> byBot;
    for (User &user : users)
        byBot[user.bot].append(&user);
    QList<User *> flooders;
    QList<User *> members;
    QList<User *> writers;
    QList<User *> askers;
    for (const QList<User *> &group : std::as_const(byBot)) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (room)
                members.append(group.at(i));
            else if (i == 0)
                flooders.append(group.at(i));
            else if (i <= Members)
                members.append(group.at(i));
            else
                askers.append(group.at(i));
        }
        // One room for all: one member writes, everybody hears each line once.
        if (group.size() > (room ? 0 : 1) && writers.isEmpty())
            writers.append(group.at(room ? 0 : 1));
    }
    QHash<User *, QStringList> received;
    // When each member first had each line, and when each line was written.
    QHash<User *, QHash<int, qint64>> lineAt;
    QList<qint64> lineSent;
    static const QRegularExpression linePattern(QStringLiteral("строка (\\d+)\\b"));
    for (User &user : users) {
        QObject::disconnect(user.peer.get(), &OscarPeer::messageReceived, nullptr, nullptr);
        User *u = &user;
        QObject::connect(user.peer.get(), &OscarPeer::messageReceived,
                         [u, &received, &clock, &lineAt](const QString &from, const QString &text) {
                             if (from != u->bot) {
                                 ++u->foreign;
                                 return;
                             }
                             received[u].append(text);
                             for (const QRegularExpressionMatch &match : linePattern.globalMatch(text))
                                 lineAt[u].insert(match.captured(1).toInt(), clock.elapsed());
                             if (text == Answer && u->answeredAt.size() < u->sentAt.size())
                                 u->answeredAt.append(clock.elapsed());
                         });
        user.sentAt.clear();
        user.answeredAt.clear();
        user.foreign = 0;
    }
    for (User *member : std::as_const(members))
        member->peer->sendText(member->bot, QStringLiteral("!рег Ник") + member->peer->objectName());
    const bool registered = runUntil(
        [&] {
            return std::all_of(members.cbegin(), members.cend(), [&](User *m) {
                return received.value(m).join(QString()).contains(Registered);
            });
        },
        120000);
    if (!registered) {
        std::fprintf(stderr, "not every member was registered in the chat\n");
        return 2;
    }

    const qint64 start = clock.elapsed();
    for (User *flooder : std::as_const(flooders)) {
        for (int i = 0; i < Flood; ++i)
            flooder->peer->sendText(flooder->bot, Greeting);
    }
    int lines = 0;
    QTimer writing;
    writing.setInterval(LineGapMs);
    QObject::connect(&writing, &QTimer::timeout, [&] {
        ++lines;
        lineSent.append(clock.elapsed());
        for (User *writer : std::as_const(writers))
            writer->peer->sendText(writer->bot, QStringLiteral("строка %1").arg(lines));
        if (lines == Lines)
            writing.stop();
    });
    writing.start();
    // Each asker at his own moment, every AskGapMs.
    QTimer asking;
    asking.setInterval(50);
    QObject::connect(&asking, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed() - start;
        for (qsizetype i = 0; i < askers.size(); ++i) {
            User *asker = askers.at(i);
            const qint64 due =
                AskGapMs * asker->sentAt.size() + (AskGapMs * i) / std::max<qsizetype>(1, askers.size());
            if (asker->sentAt.size() < Asks && now >= due) {
                asker->sentAt.append(clock.elapsed());
                asker->peer->sendText(asker->bot, Greeting);
            }
        }
    });
    asking.start();
    const qint64 expected = qint64(askers.size()) * Asks;
    runUntil(
        [&] {
            qint64 answered = 0;
            for (User *asker : std::as_const(askers))
                answered += asker->answeredAt.size();
            return lines == Lines && answered == expected;
        },
        300000);
    asking.stop();
    writing.stop();
    // The chat's last lines and the flood's last answers.
    const qint64 chatEnd = clock.elapsed();
    const auto linesOf = [&](User *member) {
        QList<int> got;
        for (const QString &text : received.value(member)) {
            for (const QRegularExpressionMatch &match : linePattern.globalMatch(text))
                got.append(match.captured(1).toInt());
        }
        return got;
    };
    runUntil(
        [&] {
            return std::all_of(members.cbegin(), members.cend(),
                               [&](User *m) { return linesOf(m).size() >= Lines; });
        },
        300000);

    Figures waits;
    waits.expected = expected;
    for (User *asker : std::as_const(askers)) {
        for (qsizetype i = 0; i < asker->answeredAt.size(); ++i)
            waits.latenciesMs.append(asker->answeredAt.at(i) - asker->sentAt.at(i));
        waits.misdirected += asker->foreign;
    }
    std::sort(waits.latenciesMs.begin(), waits.latenciesMs.end());
    waits.answered = waits.latenciesMs.size();
    qint64 missed = 0;
    qint64 twice = 0;
    for (User *member : std::as_const(members)) {
        const QList<int> got = linesOf(member);
        for (int line = 1; line <= Lines; ++line) {
            const qsizetype n = got.count(line);
            missed += n == 0 ? 1 : 0;
            twice += n > 1 ? n - 1 : 0;
        }
    }
    qint64 floodAnswers = 0;
    for (User *flooder : std::as_const(flooders))
        floodAnswers += received.value(flooder).count(Answer);
    std::printf(
        "the real rate class (window 80, clear 2500, alert 2000, limit 1500, disconnect 800, max 6000), "
        "%lld bots: each a flood of %d messages and %d members in the chat (a line every %.1f s for %d s), "
        "%lld users asking every %d s\n",
        qint64(byBot.size()), Flood, Members, LineGapMs / 1000.0, Lines * LineGapMs / 1000,
        qint64(askers.size()), AskGapMs / 1000);
    std::printf("  askers' waits ms: p50 %lld, p99 %lld, max %lld; answered %lld of %lld, misdirected %lld\n",
                waits.percentile(0.5), waits.percentile(0.99), waits.maxLatency(), waits.answered, expected,
                waits.misdirected);
    std::printf(
        "  chat: %lld lines missed, %lld got twice, over %lld members (the last delivered %.0f s after "
        "the chat ended); the floods' answers: %lld of %lld (the rest over the bound of waiting "
        "replies)\n",
        missed, twice, qint64(members.size()), double(clock.elapsed() - chatEnd) / 1000.0, floodAnswers,
        qint64(flooders.size()) * Flood);
    // Each line's wait until the last member had it; a member who never had it counts as
    // the end of the run.
    QList<qint64> lastMember;
    for (int line = 1; line <= lineSent.size(); ++line) {
        qint64 last = 0;
        for (User *member : std::as_const(members))
            last = std::max(last, lineAt.value(member).value(line, clock.elapsed()) - lineSent.at(line - 1));
        lastMember.append(last);
    }
    if (!lastMember.isEmpty()) {
        std::printf("  the wait until the last of %lld members had a line, ms:", qint64(members.size()));
        for (const qint64 wait : std::as_const(lastMember))
            std::printf(" %lld", wait);
        std::printf(" (the longest %lld)\n", *std::max_element(lastMember.cbegin(), lastMember.cend()));
    }
    std::printf("  the server: %d SNACs refused, %d sessions closed, %d warnings\n", server.rateRefusals(),
                server.rateDisconnects(), server.rateWarnings());
    const bool sound = waits.answered == expected && waits.misdirected == 0 && missed == 0 && twice == 0 &&
                       server.rateRefusals() == 0 && server.rateDisconnects() == 0;
    return strict && !sound ? 1 : 0;
}

bool logInUsers(std::vector<User> &users, quint16 port)
{
    int failures = 0;
    QString firstFailure;
    for (User &user : users) {
        QObject::connect(user.peer.get(), &OscarPeer::failed, [&](const QString &reason) {
            if (failures++ == 0)
                firstFailure = reason;
        });
        user.peer->logIn(QStringLiteral("127.0.0.1"), port, user.peer->objectName(), Password);
    }
    const bool online = runUntil(
        [&users] {
            return std::all_of(users.begin(), users.end(), [](const User &u) { return u.peer->isOnline(); });
        },
        60000);
    for (User &user : users)
        QObject::disconnect(user.peer.get(), &OscarPeer::failed, nullptr, nullptr);
    if (!online)
        std::fprintf(stderr, "%lld of %lld users online; %d log-ins failed (%s)\n",
                     qint64(std::count_if(users.begin(), users.end(),
                                          [](const User &u) { return u.peer->isOnline(); })),
                     qint64(users.size()), failures, qPrintable(firstFailure));
    return online;
}

} // namespace

// Runs one more run while counter counts, stops it with SIGINT and hands back the
// run's figures with the summary the counter wrote to out; nullopt when it wrote none.
std::optional<std::pair<Figures, QByteArray>> countedRun(const std::function<Figures()> &run,
                                                         QProcess &counter, const QString &out)
{
    const Figures f = run();
    ::kill(pid_t(counter.processId()), SIGINT);
    counter.waitForFinished(15000);
    QFile summary(out);
    if (!summary.open(QIODevice::ReadOnly))
        return std::nullopt;
    return std::pair{f, summary.readAll()};
}

// perf stat counting every system call a process enters while it runs; nothing when perf
// is not there or may not count.
class SyscallCount
{
public:
    bool start(qint64 pid)
    {
        if (!m_dir.isValid())
            return false;
        m_perf.setProcessChannelMode(QProcess::MergedChannels);
        // Every call, and the device syncs among them.
        m_perf.start(QStringLiteral("perf"),
                     {QStringLiteral("stat"), QStringLiteral("-e"),
                      QStringLiteral("raw_syscalls:sys_enter,syscalls:sys_enter_fdatasync,"
                                     "syscalls:sys_enter_fsync,syscalls:sys_enter_sync_file_range"),
                      QStringLiteral("-x,"), QStringLiteral("-o"), out(), QStringLiteral("-p"),
                      QString::number(pid)});
        if (!m_perf.waitForStarted(10000))
            return false;
        // perf says nothing once it counts: give it a moment (on a loaded machine it may
        // take most of a second to attach), then check it is still there.
        runUntil([] { return false; }, 1000);
        return m_perf.state() == QProcess::Running;
    }

    // What perf prints for a process it never saw run: it slept throughout, or perf was not
    // attached yet.
    static constexpr qint64 NotCounted = -2;

    // Stops perf; the calls it counted, NotCounted, or -1.
    qint64 stop()
    {
        if (m_perf.state() != QProcess::Running)
            return -1;
        ::kill(pid_t(m_perf.processId()), SIGINT);
        m_perf.waitForFinished(15000);
        QFile summary(out());
        if (!summary.open(QIODevice::ReadOnly))
            return -1;
        qint64 calls = -1;
        m_syncs = -1;
        for (const QByteArray &line : summary.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            if (fields.size() < 3)
                continue;
            bool ok = false;
            const qint64 count = fields.at(0).toLongLong(&ok);
            if (fields.at(2) == "raw_syscalls:sys_enter") {
                if (fields.at(0) == "<not counted>")
                    calls = NotCounted;
                else
                    calls = ok ? count : -1;
            } else if (fields.at(2).startsWith("syscalls:sys_enter_") && ok) {
                m_syncs = std::max<qint64>(m_syncs, 0) + count;
            }
        }
        if (calls == NotCounted)
            m_syncs = 0;
        return calls;
    }

    // The device syncs (fdatasync, fsync, sync_file_range) among the calls stop() counted;
    // -1 when perf could not count them.
    qint64 syncs() const { return m_syncs; }

private:
    QString out() const { return m_dir.filePath(QStringLiteral("perf.txt")); }

    QTemporaryDir m_dir;
    QProcess m_perf;
    qint64 m_syncs = -1;
};

// Runs one more burst with perf stat counting every system call the process enters (stat,
// open and poll included, which /proc/<pid>/io leaves out); the calls per answer, or -1
// when perf is not there or may not count.
double perfBurst(std::vector<User> &users, int burst, qint64 pid, Figures *figures)
{
    SyscallCount perf;
    if (!perf.start(pid))
        return -1;
    *figures = runBurst(users, burst, Answer);
    const qint64 calls = perf.stop();
    if (calls < 0) // a burst that perf did not see is not a burst without calls
        return -1;
    return double(calls) / double(std::max<qint64>(1, figures->answered));
}

// Runs one more run (a burst, or paced messages) with strace counting Korvane's system
// calls by name; prints the calls per message and the busiest calls. False when strace
// could not attach.
bool straceRun(const char *what, const std::function<Figures()> &run, qint64 pid)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("strace.txt"));
    QProcess strace;
    strace.setProcessChannelMode(QProcess::MergedChannels);
    strace.start(QStringLiteral("strace"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-o"),
                                            out, QStringLiteral("-p"), QString::number(pid)});
    if (!strace.waitForStarted(10000))
        return false;
    // strace says so once it has attached to every thread.
    QByteArray said;
    const bool attached = runUntil(
        [&] {
            said += strace.readAll();
            return said.count("attached") >= 1 && strace.state() == QProcess::Running;
        },
        10000);
    if (!attached) {
        strace.kill();
        strace.waitForFinished(5000);
        return false;
    }
    runUntil([] { return false; }, 500); // the remaining threads
    const auto counted = countedRun(run, strace, out);
    if (!counted)
        return false;
    const Figures &f = counted->first;
    const QList<QByteArray> lines = counted->second.split('\n');
    qint64 total = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.contains("total") && fields.size() >= 4)
            total = fields.value(3).toLongLong();
    }
    std::printf("strace -c -f over %s of %lld messages (%lld answered): %.1f system calls per message\n",
                what, f.expected, f.answered, f.answered > 0 ? double(total) / double(f.answered) : 0.0);
    int shown = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields.value(0).contains('.') || line.contains("total"))
            continue;
        const qint64 calls = fields.value(3).toLongLong();
        std::printf("  %-20s %8lld calls  %6.2f per message\n", fields.constLast().constData(), calls,
                    f.answered > 0 ? double(calls) / double(f.answered) : 0.0);
        if (++shown == 16)
            break;
    }
    return true;
}

// What a process spent between two counts, per message (or per second, idle).
struct Cost
{
    double cpuSeconds = 0;
    double wakeups = 0;
    double syscalls = 0;     // read- and write-like, from /proc/<pid>/io
    double allSyscalls = -1; // every kind, as perf stat counted them; -1 without perf
    double syncs = -1;       // device syncs (fdatasync, fsync, sync_file_range); -1 without perf
};

Cost costOf(const ProcessCounters &before, const ProcessCounters &after, double units)
{
    units = std::max(units, 1.0);
    Cost cost;
    cost.cpuSeconds = (after.cpuSeconds - before.cpuSeconds) / units;
    cost.wakeups = double(after.wakeups - before.wakeups) / units;
    cost.syscalls = double(after.syscalls - before.syscalls) / units;
    return cost;
}

// "3.41", or "-" when the floor spent nothing to compare with.
QByteArray ratioText(double bot, double floor)
{
    return floor > 0 ? QByteArray::number(bot / floor, 'f', 2) : QByteArrayLiteral("-");
}

// One process's cost: its CPU time, wake-ups and calls.
void printCost(const Cost &c)
{
    std::printf("%.0f us CPU, %.2f wake-ups, %.1f read/write calls", c.cpuSeconds * 1e6, c.wakeups,
                c.syscalls);
    if (c.allSyscalls >= 0)
        std::printf(", %.1f calls of all kinds (perf stat)", c.allSyscalls);
    if (c.syncs >= 0)
        std::printf(", %.3f device syncs", c.syncs);
}

// The bot's cost over a floor's, item by item.
void printRatios(const char *floorName, const Cost &bot, const Cost &floor)
{
    std::printf("korvane / %s: CPU %s, wake-ups %s, read/write calls %s", floorName,
                ratioText(bot.cpuSeconds, floor.cpuSeconds).constData(),
                ratioText(bot.wakeups, floor.wakeups).constData(),
                ratioText(bot.syscalls, floor.syscalls).constData());
    if (bot.allSyscalls >= 0 && floor.allSyscalls >= 0)
        std::printf(", calls of all kinds %s", ratioText(bot.allSyscalls, floor.allSyscalls).constData());
}

// One line of the bot's cost beside the floor's, and their ratios.
void printCosts(const char *what, const Cost &bot, const std::optional<Cost> &floor)
{
    std::printf("  %s: korvane ", what);
    printCost(bot);
    if (floor) {
        std::printf("; floor ");
        printCost(*floor);
        std::printf("; ");
        printRatios("floor", bot, *floor);
    }
    std::printf("\n");
}

// A Qt floor's cost for the same, on a line of its own under the floor's, and the bot's
// ratios to it.
void printQtFloorCosts(const char *name, const char *what, const Cost &bot, const Cost &qtFloor)
{
    std::printf("  %s: %s: ", name, what);
    printCost(qtFloor);
    std::printf("; ");
    printRatios(name, bot, qtFloor);
    std::printf("\n");
}

// What a floor did for one scenario, and what it cost it.
struct FloorFigures
{
    Figures burst;
    Figures paced;
    Cost burstCost;
    Cost pacedCost;
    // With nothing to answer, a second (with --paced-rate).
    Cost idle;
    // The code its paced messages ran (with --code-lines).
    std::optional<CodeFootprint::Figures> code;
};

struct Scenario
{
    int burst = 0;
    Figures echo;
    Figures bot;
    // The same messages at an even pace, a share of the echo's burst rate.
    double pacedRate = 0;
    Figures pacedEcho;
    Figures pacedBot;
    Cost botBurst;
    // What the bot spent on the paced messages, every call counted by perf stat over the
    // same run.
    Cost botPaced;
    // The bot with nothing to answer, a second (with --paced-rate): what a paced message
    // also carries; the floor idles over the same seconds.
    Cost botIdle;
    // The code the bot's paced messages ran (with --code-lines).
    std::optional<CodeFootprint::Figures> botCode;
    // The floor without Qt, the qt floor, and the floor's code on Qt's event loop.
    FloorFigures floor;
    FloorFigures qtFloor;
    FloorFigures qtLoopFloor;
};

// A row at a real number's pace: each number (a secondary bot, or a floor's number) is
// written perNumber messages a second, as a real server lets it answer; every peer runs
// the same messages, and what each spent a message is counted as for the paced run.
struct PaceRow
{
    double perNumber = 0;
    qint64 messages = 0;
    Figures bot;
    Cost botCost;
    Figures floor;
    Cost floorCost;
    Figures qtFloor;
    Cost qtFloorCost;
    Figures qtLoopFloor;
    Cost qtLoopFloorCost;
};

// Runs total messages at rate a second with the process's CPU time, wake-ups and calls
// counted (with perf, every call and the device syncs too); into figures, and the cost a
// message.
Cost countedPaced(std::vector<User> &users, qint64 total, double rate, qint64 pid, bool perf,
                  Figures *figures)
{
    SyscallCount count;
    const bool counting = perf && count.start(pid);
    const ProcessCounters before = processCounters(pid);
    *figures = runPaced(users, total, rate, Answer);
    const ProcessCounters after = processCounters(pid);
    const qint64 calls = counting ? count.stop() : -1;
    const double answered = double(std::max<qint64>(1, figures->answered));
    Cost cost = costOf(before, after, answered);
    if (calls >= 0)
        cost.allSyscalls = double(calls) / answered;
    if (calls >= 0 && count.syncs() >= 0)
        cost.syncs = double(count.syncs()) / answered;
    return cost;
}

// The rows at a real pace for one peer, on numbers numbers: into each row's figures and
// cost of that peer.
void runPaceRows(std::vector<User> &users, std::vector<PaceRow> &rows, Figures PaceRow::*figures,
                 Cost PaceRow::*cost, qint64 pid, int numbers, bool perf)
{
    if (rows.empty())
        return;
    // A user's first message to his number (his first lines of the day, the files that
    // come with them) is not the pace's: each writes one first, uncounted. Then what that
    // and the start left to do settles: a second without a wake-up, half a minute at most.
    (void)runBurst(users, 1, Answer);
    for (int second = 0; second < 30; ++second) {
        const ProcessCounters before = processCounters(pid);
        runUntil([] { return false; }, 1000);
        if (processCounters(pid).wakeups == before.wakeups)
            break;
    }
    for (PaceRow &row : rows)
        row.*cost = countedPaced(users, row.messages, row.perNumber * numbers, pid, perf, &(row.*figures));
}

// A floor on Qt run before the floor, on its numbers: whether it runs, and what it counted.
struct QtFloorRun
{
    const char *name;
    QString option; // the path's option; "no-" before it skips the floor
    QString log;
    FloorFigures Scenario::*figures;
    Figures PaceRow::*paceFigures;
    Cost PaceRow::*paceCost;
    bool runs = false;
    double perfBurstCalls = -1;
};

// Where a peer's code is counted (with --code-lines): callgrind's dumps' folder, and the
// peer's name in them.
struct CodeCount
{
    QString dir;
    QString tag;
    bool on() const { return !dir.isEmpty(); }
    // The program and arguments that start program, under callgrind when counted.
    QString program(const QString &path) const { return on() ? CodeFootprint::wrapperProgram() : path; }
    QStringList arguments(const QString &path, const QStringList &arguments) const
    {
        return on() ? CodeFootprint::wrap(dir, tag, path, arguments) : arguments;
    }
};

// One peer's code a paced message, beside the bot's.
void printCode(const char *name, const std::optional<CodeFootprint::Figures> &code,
               const std::optional<CodeFootprint::Figures> &bot)
{
    if (!code) {
        std::printf("  %s: code a paced message: not counted\n", name);
        return;
    }
    std::printf("  %s: code a paced message: %lld lines of 64 bytes in %lld pages, %.0f instructions", name,
                code->lines, code->pages, code->instructions);
    if (bot && code->lines > 0)
        std::printf("; korvane / %s: lines %.2f, instructions %.2f", name,
                    double(bot->lines) / double(code->lines),
                    code->instructions > 0 ? bot->instructions / code->instructions : 0.0);
    std::printf(" (%s)\n", qPrintable(code->dump));
}

// The floor beside the bot: the same bursts and paced messages through a floor peer, its
// costs counted as the bot's are, each user writing to the floor number beside his bot's;
// into the scenarios' figures of that floor. With perf, one more burst of the first size
// counted by perf stat, as the bot's is: its calls per answer, else -1.
double runFloor(std::vector<User> &users, std::vector<Scenario> &scenarios, FloorFigures Scenario::*which,
                qint64 pid, int bots, const std::function<qint64(const Scenario &)> &pacedTotal, bool perf,
                const CodeCount &code, std::vector<PaceRow> &paceRows, Figures PaceRow::*paceFigures,
                Cost PaceRow::*paceCost)
{
    for (size_t i = 0; i < users.size(); ++i)
        users[i].bot = floorUin(2 + int(i % size_t(bots)));
    // The real pace first, before any burst has left work behind.
    if (!code.on())
        runPaceRows(users, paceRows, paceFigures, paceCost, pid, bots, perf);
    for (Scenario &scenario : scenarios) {
        FloorFigures &floor = scenario.*which;
        const ProcessCounters before = processCounters(pid);
        floor.burst = runBurst(users, scenario.burst, Answer);
        const ProcessCounters after = processCounters(pid);
        floor.burstCost = costOf(before, after, double(floor.burst.answered));
        if (scenario.pacedRate <= 0)
            continue;
        SyscallCount count;
        const bool counting = perf && count.start(pid);
        const bool codeCounted = code.on() && CodeFootprint::start(pid);
        const ProcessCounters pacedBefore = processCounters(pid);
        floor.paced = runPaced(users, pacedTotal(scenario), scenario.pacedRate, Answer);
        const ProcessCounters pacedAfter = processCounters(pid);
        const qint64 calls = counting ? count.stop() : -1;
        if (codeCounted)
            floor.code = CodeFootprint::stop(pid, code.dir, code.tag, double(floor.paced.answered));
        floor.pacedCost = costOf(pacedBefore, pacedAfter, double(floor.paced.answered));
        if (calls >= 0)
            floor.pacedCost.allSyscalls = double(calls) / double(std::max<qint64>(1, floor.paced.answered));
        if (calls >= 0 && count.syncs() >= 0)
            floor.pacedCost.syncs = double(count.syncs()) / double(std::max<qint64>(1, floor.paced.answered));
    }
    Figures counted;
    return perf ? perfBurst(users, scenarios.front().burst, pid, &counted) : -1;
}

// What a process spends with nothing to do, a second: counted from start() to finish(),
// every call counted by perf stat too, with perf (each count over its own seconds, as perf
// covers a little more than the idle spell).
class IdleCount
{
public:
    void start(qint64 pid, bool perf)
    {
        m_pid = pid;
        m_counting = perf && m_calls.start(pid);
        m_countClock.start();
        m_before = processCounters(pid);
    }

    // seconds: the idle spell's.
    Cost finish(double seconds)
    {
        const ProcessCounters after = processCounters(m_pid);
        // A second, not a message: the units are the seconds.
        Cost cost = costOf(m_before, after, seconds);
        if (!m_counting)
            return cost;
        const qint64 countMs = std::max<qint64>(1, m_countClock.elapsed());
        qint64 calls = m_calls.stop();
        // A process perf never saw run over the idle seconds, which the scheduler confirms,
        // made no call; perf's silence otherwise counts nothing.
        if (calls == SyscallCount::NotCounted)
            calls = after.cpuSeconds == m_before.cpuSeconds ? 0 : -1;
        if (calls >= 0)
            cost.allSyscalls = double(calls) * 1000.0 / double(countMs);
        return cost;
    }

private:
    qint64 m_pid = 0;
    bool m_counting = false;
    SyscallCount m_calls;
    QElapsedTimer m_countClock;
    ProcessCounters m_before;
};

// A floor with nothing to answer, a second, counted once its last log line is synced: for
// a floor that is gone before the bot idles.
Cost floorIdleCost(qint64 pid, bool perf)
{
    // The floor syncs its log within a second of the last line.
    constexpr int SettleMs = 1500;
    constexpr int IdleMs = 3000;
    runUntil([] { return false; }, SettleMs);
    IdleCount count;
    count.start(pid, perf);
    QElapsedTimer idle;
    idle.start();
    runUntil([] { return false; }, IdleMs);
    return count.finish(double(std::max<qint64>(1, idle.elapsed())) / 1000.0);
}

// The floor numbers, all online (or all offline) at the server.
bool floorNumbers(const OscarServer &server, int bots, bool online)
{
    for (int k = 2; k <= bots + 1; ++k)
        if (server.isOnline(floorUin(k)) != online)
            return false;
    return true;
}

// Starts a floor peer and waits until the server has every floor number online.
bool startFloor(QProcess &floor, const QString &path, const QStringList &arguments, const OscarServer &server,
                int bots, const CodeCount &code)
{
    floor.start(code.program(path), code.arguments(path, arguments));
    const bool online =
        floor.waitForStarted(10000) && runUntil([&] { return floorNumbers(server, bots, true); }, 60000);
    if (!online) {
        floor.kill();
        floor.waitForFinished(5000);
    }
    return online;
}

// Ends a floor peer and waits until the server has seen every floor number go, so that the
// next one to take them over is seen logging in.
bool stopFloor(QProcess &floor, const OscarServer &server, int bots)
{
    floor.terminate();
    if (!floor.waitForFinished(15000)) {
        floor.kill();
        floor.waitForFinished(5000);
    }
    return runUntil([&] { return floorNumbers(server, bots, false); }, 60000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("bots"), QStringLiteral("secondary bots"), QStringLiteral("n"), QStringLiteral("9")});
    parser.addOption(
        {QStringLiteral("users"), QStringLiteral("users"), QStringLiteral("n"), QStringLiteral("90")});
    parser.addOption({QStringLiteral("bursts"), QStringLiteral("messages per user, one scenario each"),
                      QStringLiteral("n,n"), QStringLiteral("10,100")});
    parser.addOption({QStringLiteral("korvane"), QStringLiteral("the program"), QStringLiteral("path"),
                      QStringLiteral(KORVANE_BINARY_DIR "/mainwindow/korvane")});
    parser.addOption({QStringLiteral("floor"), QStringLiteral("the floor peer"), QStringLiteral("path"),
                      QStringLiteral(KORVANE_FLOOR_PEER)});
    parser.addOption(
        {QStringLiteral("no-floor"), QStringLiteral("skip the floor peer's runs, and the qt floor's")});
    parser.addOption({QStringLiteral("qt-floor"), QStringLiteral("the floor peer on Qt"),
                      QStringLiteral("path"), QStringLiteral(KORVANE_QT_FLOOR_PEER)});
    parser.addOption({QStringLiteral("no-qt-floor"), QStringLiteral("skip the qt floor's runs")});
    parser.addOption({QStringLiteral("qt-loop-floor"), QStringLiteral("the floor's code on Qt's event loop"),
                      QStringLiteral("path"), QStringLiteral(KORVANE_QT_LOOP_FLOOR_PEER)});
    parser.addOption({QStringLiteral("no-qt-loop-floor"), QStringLiteral("skip the qt loop floor's runs")});
    parser.addOption(
        {QStringLiteral("strace"), QStringLiteral("count the system calls by name over one more burst")});
    parser.addOption({QStringLiteral("idle-strace"),
                      QStringLiteral("trace the bot's calls by time over its idle seconds (strace)")});
    parser.addOption({QStringLiteral("no-perf"), QStringLiteral("skip the burst counted by perf stat")});
    parser.addOption({QStringLiteral("strict"), QStringLiteral("fail on a lost or misdirected answer")});
    parser.addOption({QStringLiteral("code-lines"),
                      QStringLiteral("count under callgrind the lines of code each peer runs for a paced "
                                     "message, its dumps into dir"),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("real-class"),
                      QStringLiteral("hold the bots to the real rate class and run a flood and a busy chat "
                                     "instead of the bursts")});
    parser.addOption({QStringLiteral("room"),
                      QStringLiteral("with --real-class: every user a member of the one room, no flood, no "
                                     "askers")});
    parser.addOption({QStringLiteral("paced-share"),
                      QStringLiteral("the paced run's rate as a share of the echo's burst rate (0 skips it)"),
                      QStringLiteral("share"), QStringLiteral("0.25")});
    parser.addOption(
        {QStringLiteral("paced-rate"),
         QStringLiteral("the paced run's rate in messages a second, instead of a share of the echo's"),
         QStringLiteral("n")});
    parser.addOption({QStringLiteral("idle-after-ms"),
                      QStringLiteral("how long after the bursts the idle seconds start (2500 by default)"),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("real-pace"),
                      QStringLiteral("rows at a real number's pace, messages a second a number, run first "
                                     "(0 skips them)"),
                      QStringLiteral("r,r"), QStringLiteral("0.5,1")});
    parser.addOption({QStringLiteral("real-pace-seconds"), QStringLiteral("how long each real-pace row runs"),
                      QStringLiteral("s"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("paced-messages"),
                      QStringLiteral("the paced run's messages in all (default: as many as the burst's)"),
                      QStringLiteral("n")});
    parser.process(app);
    // With --code-lines, each peer runs under callgrind; its dumps stay in the folder given.
    QString codeDir;
    if (parser.isSet(QStringLiteral("code-lines"))) {
        codeDir = QDir(parser.value(QStringLiteral("code-lines"))).absolutePath();
        if (!CodeFootprint::available()) {
            std::fprintf(stderr, "--code-lines needs valgrind (apt install valgrind)\n");
            return 2;
        }
        if (!QDir().mkpath(codeDir)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(codeDir));
            return 2;
        }
    }
    const auto codeCount = [&codeDir](const QString &tag) { return CodeCount{codeDir, tag}; };
    const int bots = std::max(1, parser.value(QStringLiteral("bots")).toInt());
    const int userCount = std::max(1, parser.value(QStringLiteral("users")).toInt());
    std::vector<Scenario> scenarios;
    for (const QString &burst :
         parser.value(QStringLiteral("bursts")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Scenario scenario;
        scenario.burst = std::max(1, burst.toInt());
        scenarios.push_back(scenario);
    }
    if (scenarios.empty()) {
        std::fprintf(stderr, "no burst size given\n");
        return 2;
    }
    std::vector<PaceRow> paceRows;
    if (!parser.isSet(QStringLiteral("real-class")) && !parser.isSet(QStringLiteral("code-lines"))) {
        const double seconds = std::max(0.0, parser.value(QStringLiteral("real-pace-seconds")).toDouble());
        for (const QString &rate :
             parser.value(QStringLiteral("real-pace")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            PaceRow row;
            row.perNumber = rate.toDouble();
            row.messages = qint64(row.perNumber * bots * seconds + 0.5);
            if (row.perNumber > 0 && row.messages > 0)
                paceRows.push_back(row);
        }
    }
    // A secondary bot serves ten users at most.
    if (userCount > 10 * bots) {
        std::fprintf(stderr, "%d secondary bots serve at most %d users\n", bots, 10 * bots);
        return 2;
    }

    OscarServer server;
    server.addAccount(MainBot, Password);
    for (int k = 2; k <= bots + 1; ++k)
        server.addAccount(secondaryBot(k), Password);
    for (int k = 2; k <= bots + 1; ++k)
        server.addAccount(floorUin(k), Password);
    for (int i = 0; i < userCount; ++i)
        server.addAccount(userUin(i), Password);
    server.addAccount(EchoUin, Password);
    if (!server.listen()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    const quint16 port = server.loginPort();

    // The ceiling: a peer that sends every text straight back.
    OscarPeer echo;
    QObject::connect(&echo, &OscarPeer::messageReceived,
                     [&echo](const QString &from, const QString &text) { echo.sendText(from, text); });
    echo.logIn(QStringLiteral("127.0.0.1"), port, EchoUin, Password);

    std::vector<User> users;
    for (int i = 0; i < userCount; ++i) {
        User user;
        user.peer = std::make_unique<OscarPeer>();
        user.peer->setObjectName(userUin(i));
        users.push_back(std::move(user));
    }
    QElapsedTimer loginClock;
    loginClock.start();
    if (!logInUsers(users, port) || !runUntil([&echo] { return echo.isOnline(); }, 10000)) {
        std::fprintf(stderr, "users could not log in (the server took %d connections, %d log-ins)\n",
                     server.loginConnectionsAccepted(), server.loginAttempts());
        return 2;
    }
    std::printf("%d users logged in in %.1f s\n", userCount, double(loginClock.elapsed()) / 1000.0);
    for (User &user : users)
        user.bot = EchoUin;
    const double pacedShare = parser.value(QStringLiteral("paced-share")).toDouble();
    const double pacedRate = parser.value(QStringLiteral("paced-rate")).toDouble();
    const qint64 pacedLimit = parser.value(QStringLiteral("paced-messages")).toLongLong();
    const auto pacedTotal = [&](const Scenario &scenario) {
        const qint64 all = qint64(users.size()) * scenario.burst;
        return pacedLimit > 0 ? std::min(all, pacedLimit) : all;
    };
    for (Scenario &scenario : scenarios) {
        scenario.echo = runBurst(users, scenario.burst, Greeting);
        scenario.pacedRate = pacedRate > 0 ? pacedRate : scenario.echo.rate() * pacedShare;
        if (scenario.pacedRate > 0)
            scenario.pacedEcho = runPaced(users, pacedTotal(scenario), scenario.pacedRate, Greeting);
    }

    const bool realClass = parser.isSet(QStringLiteral("real-class"));
    // The floor: what the bot's work costs at the least on this machine, in this run. It
    // stays up, idle, beside the bot. The qt floor runs the same before it, on the same
    // numbers, and is gone before the floor logs them in again.
    QTemporaryDir floorDir;
    QProcess floor;
    const bool floorRuns = !realClass && !parser.isSet(QStringLiteral("no-floor"));
    std::vector<QtFloorRun> qtFloors{
        {"qt floor", QStringLiteral("qt-floor"), QStringLiteral("qtfloor.log"), &Scenario::qtFloor,
         &PaceRow::qtFloor, &PaceRow::qtFloorCost, false, -1},
        {"qt loop floor", QStringLiteral("qt-loop-floor"), QStringLiteral("qtloopfloor.log"),
         &Scenario::qtLoopFloor, &PaceRow::qtLoopFloor, &PaceRow::qtLoopFloorCost, false, -1}};
    for (QtFloorRun &qt : qtFloors) {
        const QString path = parser.value(qt.option);
        qt.runs = floorRuns && !parser.isSet(QStringLiteral("no-") + qt.option);
        if (qt.runs && !parser.isSet(qt.option) && !QFileInfo(path).isExecutable()) {
            std::fprintf(stderr, "the %s (%s) is not built; it does not run\n", qt.name, qPrintable(path));
            qt.runs = false;
        }
    }
    const bool qtFloorRuns =
        std::any_of(qtFloors.cbegin(), qtFloors.cend(), [](const QtFloorRun &qt) { return qt.runs; });
    const bool perfCounts = !parser.isSet(QStringLiteral("no-perf"));
    qint64 floorPid = 0;
    double floorPerfBurstCalls = -1;
    if (floorRuns) {
        const auto floorArguments = [&](const QString &log) {
            QStringList arguments{
                QStringLiteral("--port"),       QString::number(port),
                QStringLiteral("--password"),   QString::fromLatin1(Password),
                QStringLiteral("--delay-ms"),   QString::number(AnswerDelayMs),
                QStringLiteral("--answer-hex"), QString::fromLatin1(Cp1251::encode(Answer).toHex()),
                QStringLiteral("--log"),        floorDir.filePath(log)};
            for (int k = 2; k <= bots + 1; ++k)
                arguments.append(floorUin(k));
            return arguments;
        };
        // The Qt floors in turn on the floor's numbers, each gone before the next logs in.
        for (QtFloorRun &qt : qtFloors) {
            if (!qt.runs)
                continue;
            QProcess qtFloor;
            qtFloor.setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            qtFloor.setProcessEnvironment(env);
            const CodeCount qtCode = codeCount(QFileInfo(qt.log).completeBaseName());
            if (!startFloor(qtFloor, parser.value(qt.option), floorArguments(qt.log), server, bots, qtCode)) {
                std::fprintf(stderr, "the %s peer did not log in\n", qt.name);
                return 2;
            }
            const qint64 qtFloorPid = qtFloor.processId();
            qt.perfBurstCalls = runFloor(users, scenarios, qt.figures, qtFloorPid, bots, pacedTotal,
                                         perfCounts, qtCode, paceRows, qt.paceFigures, qt.paceCost);
            if (pacedRate > 0) {
                const Cost idle = floorIdleCost(qtFloorPid, perfCounts);
                for (Scenario &scenario : scenarios)
                    (scenario.*qt.figures).idle = idle;
            }
            if (!stopFloor(qtFloor, server, bots)) {
                std::fprintf(stderr, "the %s peer's numbers did not go offline\n", qt.name);
                return 2;
            }
        }
        floor.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!startFloor(floor, parser.value(QStringLiteral("floor")),
                        floorArguments(QStringLiteral("floor.log")), server, bots,
                        codeCount(QStringLiteral("floor")))) {
            std::fprintf(stderr, "the floor peer did not log in\n");
            return 2;
        }
        floorPid = floor.processId();
        floorPerfBurstCalls =
            runFloor(users, scenarios, &Scenario::floor, floorPid, bots, pacedTotal, perfCounts,
                     codeCount(QStringLiteral("floor")), paceRows, &PaceRow::floor, &PaceRow::floorCost);
    }
    // Only the bots sign on from here on: the users and the echo stay unlimited.
    if (realClass)
        server.setRateLimit(RateLimit{});
    QTemporaryDir home;
    if (!prepareHome(home.path(), port, bots) || (realClass && !turnChatOn())) {
        std::fprintf(stderr, "could not prepare the program folder\n");
        return 2;
    }
    // The setup's writes are synced off this loop; until they are durable a replaced
    // file keeps its old version beside it, which a bot starting now would put back as
    // a write cut short.
    const quint64 written = Storage::writtenMark();
    if (!runUntil([written] { return Storage::durableMark() >= written; }, 60000)) {
        std::fprintf(stderr, "the program folder's files were not synced\n");
        return 2;
    }
    QProcess korvane;
    korvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    korvane.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    korvane.setProcessEnvironment(env);
    const CodeCount botCode = codeCount(QStringLiteral("korvane"));
    const QString korvanePath = parser.value(QStringLiteral("korvane"));
    korvane.start(botCode.program(korvanePath),
                  botCode.arguments(korvanePath, {QStringLiteral("--home"), home.path()}));
    if (!korvane.waitForStarted(10000)) {
        std::fprintf(stderr, "korvane did not start\n");
        return 2;
    }
    const qint64 pid = korvane.processId();
    QElapsedTimer botsClock;
    botsClock.start();
    const bool online = runUntil(
        [&] {
            if (!server.isOnline(MainBot))
                return false;
            for (int k = 2; k <= bots + 1; ++k)
                if (!server.isOnline(secondaryBot(k)))
                    return false;
            return true;
        },
        120000);
    int exitCode = 0;
    if (!online) {
        std::fprintf(stderr, "Korvane's bots did not all log in\n");
        exitCode = 2;
    } else {
        std::printf("korvane's %d numbers logged in in %.1f s\n", bots + 1,
                    double(botsClock.elapsed()) / 1000.0);
        botsClock.restart();
        // Each user is handed over to a secondary bot, which greets him.
        for (User &user : users) {
            user.bot.clear();
            QObject::disconnect(user.peer.get(), &OscarPeer::messageReceived, nullptr, nullptr);
            User *u = &user;
            QObject::connect(user.peer.get(), &OscarPeer::messageReceived,
                             [u](const QString &from, const QString &) {
                                 if (from != MainBot && u->bot.isEmpty())
                                     u->bot = from;
                             });
            user.peer->sendText(MainBot, Greeting);
        }
        const bool assigned = runUntil(
            [&users] {
                return std::all_of(users.begin(), users.end(),
                                   [](const User &u) { return !u.bot.isEmpty(); });
            },
            300000);
        if (assigned)
            std::printf("%d users were given their bots in %.1f s\n", userCount,
                        double(botsClock.elapsed()) / 1000.0);
        if (!assigned) {
            std::fprintf(stderr, "not every user was given a bot\n");
            exitCode = 2;
        } else if (realClass) {
            exitCode = runRealClass(users, server, parser.isSet(QStringLiteral("strict")),
                                    parser.isSet(QStringLiteral("room")));
        } else {
            runPaceRows(users, paceRows, &PaceRow::bot, &PaceRow::botCost, pid, bots,
                        !parser.isSet(QStringLiteral("no-perf")));
            for (Scenario &scenario : scenarios) {
                const ProcessCounters before = processCounters(pid);
                scenario.bot = runBurst(users, scenario.burst, Answer);
                const ProcessCounters after = processCounters(pid);
                scenario.botBurst = costOf(before, after, double(scenario.bot.answered));
                if (scenario.pacedRate <= 0)
                    continue;
                if (pacedRate > 0) {
                    // At a real rate, what the bot spends doing nothing counts: the burst's
                    // batches are written by now; then nothing for a while.
                    const int SettleMs =
                        parser.isSet(QStringLiteral("idle-after-ms"))
                            ? std::max(0, parser.value(QStringLiteral("idle-after-ms")).toInt())
                            : 2500;
                    constexpr int IdleMs = 5000;
                    runUntil([] { return false; }, SettleMs);
                    const bool perfOn = !parser.isSet(QStringLiteral("no-perf"));
                    IdleCount botIdle;
                    IdleCount floorIdle;
                    botIdle.start(pid, perfOn);
                    if (floorRuns)
                        floorIdle.start(floorPid, perfOn);
                    // What wakes the idle bot, call by call, with the time of each.
                    QTemporaryDir idleTraceDir;
                    QProcess idleTrace;
                    const QString idleTraceFile = idleTraceDir.filePath(QStringLiteral("idle.txt"));
                    if (parser.isSet(QStringLiteral("idle-strace"))) {
                        idleTrace.start(QStringLiteral("strace"),
                                        {QStringLiteral("-f"), QStringLiteral("-tt"), QStringLiteral("-o"),
                                         idleTraceFile, QStringLiteral("-p"), QString::number(pid)});
                        idleTrace.waitForStarted(10000);
                    }
                    QElapsedTimer idle;
                    idle.start();
                    runUntil([] { return false; }, IdleMs);
                    const double seconds = double(std::max<qint64>(1, idle.elapsed())) / 1000.0;
                    scenario.botIdle = botIdle.finish(seconds);
                    if (idleTrace.state() == QProcess::Running) {
                        ::kill(pid_t(idleTrace.processId()), SIGINT);
                        idleTrace.waitForFinished(15000);
                        QFile trace(idleTraceFile);
                        if (trace.open(QIODevice::ReadOnly)) {
                            const QList<QByteArray> lines = trace.readAll().split('\n');
                            std::printf(
                                "strace -f -tt over the idle seconds after the bursts of %d: %lld lines\n",
                                scenario.burst, qint64(lines.size()));
                            for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 60); ++i)
                                std::printf("  %s\n", lines.at(i).left(160).constData());
                        }
                    }
                    if (floorRuns)
                        scenario.floor.idle = floorIdle.finish(seconds);
                }
                SyscallCount perf;
                const bool counting = !parser.isSet(QStringLiteral("no-perf")) && perf.start(pid);
                const bool codeCounted = botCode.on() && CodeFootprint::start(pid);
                const ProcessCounters pacedBefore = processCounters(pid);
                scenario.pacedBot = runPaced(users, pacedTotal(scenario), scenario.pacedRate, Answer);
                const ProcessCounters pacedAfter = processCounters(pid);
                const qint64 allCalls = counting ? perf.stop() : -1;
                const double paced = double(std::max<qint64>(1, scenario.pacedBot.answered));
                if (codeCounted)
                    scenario.botCode = CodeFootprint::stop(pid, botCode.dir, botCode.tag, paced);
                scenario.botPaced = costOf(pacedBefore, pacedAfter, paced);
                if (allCalls >= 0)
                    scenario.botPaced.allSyscalls = double(allCalls) / paced;
                if (allCalls >= 0 && perf.syncs() >= 0)
                    scenario.botPaced.syncs = double(perf.syncs()) / paced;
            }
            const long rss = peakRssKiB(pid);
            std::printf("%d secondary bots, %d users, answer delay %d ms; the echo%s ran first through the "
                        "same server\n",
                        bots, userCount, AnswerDelayMs,
                        floorRuns ? (qtFloorRuns ? ", the qt floors and the floor" : " and the floor") : "");
            for (const PaceRow &row : paceRows) {
                std::printf(
                    "at a real number's pace, %.1f messages a second a number (%.1f/s over %d numbers), "
                    "%lld messages:\n",
                    row.perNumber, row.perNumber * bots, bots, row.messages);
                printFigures("korvane", row.bot);
                if (floorRuns)
                    printFigures("floor", row.floor);
                for (const QtFloorRun &qt : qtFloors) {
                    if (qt.runs)
                        printFigures(qt.name, row.*qt.paceFigures);
                }
                const bool unsound = row.bot.lost() != 0 || row.bot.misdirected != 0;
                if (parser.isSet(QStringLiteral("strict")) && unsound)
                    exitCode = 1;
                printCosts("real pace, a message", row.botCost,
                           floorRuns ? std::optional<Cost>(row.floorCost) : std::nullopt);
                for (const QtFloorRun &qt : qtFloors) {
                    if (qt.runs)
                        printQtFloorCosts(qt.name, "real pace, a message", row.botCost, row.*qt.paceCost);
                }
            }
            for (const Scenario &scenario : scenarios) {
                const Figures &bot = scenario.bot;
                std::printf(
                    "%d x %d x %d messages: korvane %.0f/s, echo %.0f/s, ratio %.2f; korvane p50 %lld ms of "
                    "max %lld ms (%.2f); lost %lld, misdirected %lld; %.0f us CPU and %.1f read/write "
                    "system calls per message\n",
                    bots, userCount, scenario.burst, bot.rate(), scenario.echo.rate(),
                    scenario.echo.rate() > 0 ? bot.rate() / scenario.echo.rate() : 0.0, bot.percentile(0.5),
                    bot.maxLatency(),
                    bot.maxLatency() > 0 ? double(bot.percentile(0.5)) / double(bot.maxLatency()) : 0.0,
                    bot.lost(), bot.misdirected, scenario.botBurst.cpuSeconds * 1e6,
                    scenario.botBurst.syscalls);
                printFigures("echo", scenario.echo);
                printFigures("korvane", bot);
                if (parser.isSet(QStringLiteral("strict")) && (bot.lost() != 0 || bot.misdirected != 0))
                    exitCode = 1;
                if (floorRuns) {
                    printFigures("floor", scenario.floor.burst);
                    std::printf("  korvane / floor answers/s %s\n",
                                ratioText(bot.rate(), scenario.floor.burst.rate()).constData());
                    if (parser.isSet(QStringLiteral("strict")) &&
                        (scenario.floor.burst.lost() != 0 || scenario.floor.burst.misdirected != 0))
                        exitCode = 1;
                }
                for (const QtFloorRun &qt : qtFloors) {
                    if (!qt.runs)
                        continue;
                    const Figures &qtBurst = (scenario.*qt.figures).burst;
                    printFigures(qt.name, qtBurst);
                    std::printf("  korvane / %s answers/s %s\n", qt.name,
                                ratioText(bot.rate(), qtBurst.rate()).constData());
                    if (parser.isSet(QStringLiteral("strict")) &&
                        (qtBurst.lost() != 0 || qtBurst.misdirected != 0))
                        exitCode = 1;
                }
                printCosts("burst, a message", scenario.botBurst,
                           floorRuns ? std::optional<Cost>(scenario.floor.burstCost) : std::nullopt);
                for (const QtFloorRun &qt : qtFloors) {
                    if (qt.runs)
                        printQtFloorCosts(qt.name, "burst, a message", scenario.botBurst,
                                          (scenario.*qt.figures).burstCost);
                }
                if (scenario.pacedRate <= 0)
                    continue;
                const Figures &paced = scenario.pacedBot;
                std::printf(
                    "  the same messages paced at %.0f/s: korvane p50 %lld ms of max %lld ms (%.2f), echo "
                    "p50 "
                    "%lld ms of max %lld ms; lost %lld, misdirected %lld\n",
                    scenario.pacedRate, paced.percentile(0.5), paced.maxLatency(),
                    paced.maxLatency() > 0 ? double(paced.percentile(0.5)) / double(paced.maxLatency()) : 0.0,
                    scenario.pacedEcho.percentile(0.5), scenario.pacedEcho.maxLatency(), paced.lost(),
                    paced.misdirected);
                std::printf("  paced: %.0f us CPU and %.1f read/write system calls per message",
                            scenario.botPaced.cpuSeconds * 1e6, scenario.botPaced.syscalls);
                if (scenario.botPaced.allSyscalls >= 0)
                    std::printf(", %.1f system calls of all kinds (perf stat)",
                                scenario.botPaced.allSyscalls);
                std::printf("; burst: %.0f us CPU and %.1f read/write calls; paced / burst CPU %.1f",
                            scenario.botBurst.cpuSeconds * 1e6, scenario.botBurst.syscalls,
                            scenario.botBurst.cpuSeconds > 0
                                ? scenario.botPaced.cpuSeconds / scenario.botBurst.cpuSeconds
                                : 0.0);
                if (pacedRate > 0)
                    std::printf("; idle: %.0f us CPU and %.1f read/write calls a second",
                                scenario.botIdle.cpuSeconds * 1e6, scenario.botIdle.syscalls);
                std::printf("\n");
                printFigures("echo", scenario.pacedEcho);
                printFigures("korvane", paced);
                if (parser.isSet(QStringLiteral("strict")) && (paced.lost() != 0 || paced.misdirected != 0))
                    exitCode = 1;
                if (floorRuns) {
                    printFigures("floor", scenario.floor.paced);
                    if (parser.isSet(QStringLiteral("strict")) &&
                        (scenario.floor.paced.lost() != 0 || scenario.floor.paced.misdirected != 0))
                        exitCode = 1;
                }
                for (const QtFloorRun &qt : qtFloors) {
                    if (!qt.runs)
                        continue;
                    const Figures &qtPaced = (scenario.*qt.figures).paced;
                    printFigures(qt.name, qtPaced);
                    if (parser.isSet(QStringLiteral("strict")) &&
                        (qtPaced.lost() != 0 || qtPaced.misdirected != 0))
                        exitCode = 1;
                }
                printCosts("paced, a message", scenario.botPaced,
                           floorRuns ? std::optional<Cost>(scenario.floor.pacedCost) : std::nullopt);
                for (const QtFloorRun &qt : qtFloors) {
                    if (qt.runs)
                        printQtFloorCosts(qt.name, "paced, a message", scenario.botPaced,
                                          (scenario.*qt.figures).pacedCost);
                }
                if (botCode.on()) {
                    printCode("korvane", scenario.botCode, std::nullopt);
                    if (floorRuns)
                        printCode("floor", scenario.floor.code, scenario.botCode);
                    for (const QtFloorRun &qt : qtFloors) {
                        if (qt.runs)
                            printCode(qt.name, (scenario.*qt.figures).code, scenario.botCode);
                    }
                }
                if (pacedRate > 0) {
                    printCosts("idle, a second", scenario.botIdle,
                               floorRuns ? std::optional<Cost>(scenario.floor.idle) : std::nullopt);
                    for (const QtFloorRun &qt : qtFloors) {
                        if (qt.runs)
                            printQtFloorCosts(qt.name, "idle, a second", scenario.botIdle,
                                              (scenario.*qt.figures).idle);
                    }
                }
            }
            std::printf("korvane peak memory (VmHWM): %ld KiB\n", rss);
            if (!parser.isSet(QStringLiteral("no-perf"))) {
                Figures f;
                const double calls = perfBurst(users, scenarios.front().burst, pid, &f);
                if (calls < 0) {
                    std::printf("perf stat could not count korvane's system calls\n");
                } else {
                    std::printf("perf stat over one more burst of %lld messages (%lld answered): %.1f system "
                                "calls per message, all kinds",
                                f.expected, f.answered, calls);
                    if (floorPerfBurstCalls >= 0)
                        std::printf("; the floor's %.1f, korvane / floor %s", floorPerfBurstCalls,
                                    ratioText(calls, floorPerfBurstCalls).constData());
                    std::printf("\n");
                    for (const QtFloorRun &qt : qtFloors) {
                        if (qt.perfBurstCalls >= 0)
                            std::printf("  %s: %.1f system calls per message over a burst of its own, all "
                                        "kinds; korvane / %s %s\n",
                                        qt.name, qt.perfBurstCalls, qt.name,
                                        ratioText(calls, qt.perfBurstCalls).constData());
                    }
                }
            }
            if (parser.isSet(QStringLiteral("strace"))) {
                const Scenario &first = scenarios.front();
                if (!straceRun(
                        "one more burst", [&] { return runBurst(users, first.burst, Answer); }, pid))
                    std::printf("strace could not attach to korvane\n");
                // Where a paced message's calls go: each one wakes the bot alone.
                if (first.pacedRate > 0 &&
                    !straceRun(
                        "more paced messages",
                        [&] { return runPaced(users, pacedTotal(first), first.pacedRate, Answer); }, pid))
                    std::printf("strace could not attach to korvane\n");
            }
        }
    }
    korvane.terminate();
    if (!korvane.waitForFinished(15000))
        korvane.kill();
    if (floorRuns) {
        floor.terminate();
        if (!floor.waitForFinished(15000))
            floor.kill();
    }
    return exitCode;
}
