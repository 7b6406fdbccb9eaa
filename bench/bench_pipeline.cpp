// Messages per second through the answer pipeline (the reader's ban check and message
// log included, the answer timer excluded) over command bases of several sizes and
// message logs of several sizes. The event loop runs between messages now and then, so
// the storage layer's background folds of the message log are part of the figure.
// Each case prints its system calls per message: rw_calls_per_msg from /proc/self/io
// (read and write calls of the whole process), read_path_calls_per_msg from the storage
// layer's own count of what its reads cost (stat, open, read, notifications), which
// /proc/self/io does not see. For every kind at once: strace -f -c around a run.
#include "connection/distribution.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/linetexts.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "engine/answerengine.h"
#include "engine/answersender.h"
#include "engine/bancheck.h"
#include "engine/notepad.h"
#include "engine/vote.h"
#include "files/chatbanlist.h"
#include "files/distributionlist.h"
#include "files/notepadfiles.h"
#include "files/userblacklist.h"
#include "files/votefile.h"
#include "pipeline/messagestate.h"
#include "records/messagerecords.h"
#include "session/outbox.h"
#include "setupwrite.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace {

QString commandBase(int commands, const QString &prefix)
{
    QString text;
    for (int i = 0; i < commands; ++i) {
        text += QStringLiteral("Команда: ") + prefix + QString::number(i) + CrLf +
                QStringLiteral("Действие: ответ номер ") + QString::number(i) + CrLf +
                QStringLiteral("====") + CrLf;
    }
    return text;
}

// The read and write system calls of this process so far (syscr + syscw of
// /proc/self/io); -1 where the kernel does not tell.
qint64 readWriteCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    qint64 calls = 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscr: ") || line.startsWith("syscw: "))
            calls += line.mid(7).toLongLong();
    }
    return calls;
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Heap bytes in use, by the allocator's own count.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Runs the event loop until the storage layer's once-a-second batch has run (the bench
// shortens its period), or until nothing waits for it.
void runBatch()
{
    Storage &storage = Storage::instance();
    const quint64 before = storage.tickCount();
    while (storage.isTicking() && storage.tickCount() == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Users ten to a secondary bot, each with his assignment and his activity line (the
// date and time after `seen`): the distribution's files written, one message from each.
QList<MessageState> distributedUsers(int users, const QString &seen)
{
    const int bots = std::max(1, users / BotDistribution::UsersPerBot);
    QStringList listLines;
    for (int bot = 0; bot < bots; ++bot)
        listLines.append(
            QStringLiteral("%1 %2 pw %3").arg(bot + 2).arg(700000 + bot).arg(BotDistribution::UsersPerBot));
    QStringList assignmentLines;
    QStringList activityLines;
    QList<MessageState> messages;
    for (int i = 0; i < users; ++i) {
        MessageState message;
        message.senderUin = QString::number(10000000 + i);
        message.slot = 2 + i % bots;
        message.messageText = QStringLiteral("привет");
        assignmentLines.append(QString::number(message.slot) + QLatin1Char(' ') + message.senderUin);
        activityLines.append(message.senderUin + seen);
        messages.append(message);
    }
    Bench::must(bool(TextFile::writeLines(DistributionList::FilePath, listLines)));
    Bench::must(bool(TextFile::writeLines(BotDistribution::AssignmentFile, assignmentLines)));
    Bench::must(bool(TextFile::writeLines(BotDistribution::ActivityFile, activityLines)));
    return messages;
}

// The distribution's users written and each one's first message let through (the first
// look at each file is not per message).
struct DistributionRun
{
    QTemporaryDir home;
    QList<MessageState> messages;
    qint64 referred = 0;
    qint64 passed = 0;
    std::optional<BotDistribution> distribution; // made once the program folder is set

    explicit DistributionRun(int users)
    {
        ProgramFolder::setHome(home.path());
        messages = distributedUsers(users, QStringLiteral(" 01.01.2026 10:00:00"));
        distribution.emplace([this](int, const QString &, const QString &) { ++referred; },
                             [](int) { return true; });
        for (MessageState &message : messages)
            passed += distribution->distribute(message) ? 1 : 0;
        Storage::instance().flushAll();
    }
};

// Arguments: number of commands in each of the group and the common file; size of the
// message log before the first message, in bytes; lines in each of the user blacklist and
// the chat ban list (the sender is in neither, so both are looked through).
void BM_Pipeline(benchmark::State &state)
{
    const int commands = int(state.range(0));
    const qint64 logBytes = state.range(1);
    const int bans = int(state.range(2));
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    if (bans > 0) {
        QString users;
        QString chat;
        for (int i = 0; i < bans; ++i) {
            const QString number = QString::number(500000 + i);
            users += number + QStringLiteral(":^:01.01.2099:^:спам") + CrLf;
            chat += QStringLiteral("ник") + QString::number(i) + QStringLiteral(":^:") + number +
                    QStringLiteral(":^:01.01.2099 10:00:00:^:флуд") + CrLf;
        }
        Bench::must(bool(TextFile::writeAll(UserBlacklist::FilePath, users)));
        Bench::must(bool(TextFile::writeAll(ChatBanList::FilePath, chat)));
    }
    Bench::must(bool(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                        commandBase(commands, QStringLiteral("общая")))));
    Bench::must(bool(TextFile::writeAll(QStringLiteral("\\Команды\\Друзья.txt"),
                                        commandBase(commands, QStringLiteral("своя")))));
    Bench::must(bool(
        TextFile::writeAll(QStringLiteral("\\Группы\\Номера.txt"), QStringLiteral("424242:Друзья\r\n"))));
    if (logBytes > 0) {
        const QByteArray line = Cp1251::encode(
            QString(QStringLiteral("05.03.2008 - 9:05:07 - 123456 : старое сообщение в логе") + CrLf));
        Bench::must(
            bool(TextFile::writeBytes(Records::MessageLogPath, line.repeated(logBytes / line.size() + 1))));
    }

    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    qint64 sent = 0;
    AnswerEngine engine(timer1, [&sent](int, const QString &, const QString &) {
        ++sent;
        return true;
    });
    // The last common command: the group file and the common file are searched whole.
    const QString wanted = QStringLiteral("общая") + QString::number(commands - 1);
    qint64 count = 0;
    // Once through before counting: the first look at each file is not per message.
    {
        MessageState message;
        message.senderUin = QStringLiteral("424242");
        message.messageText = wanted;
        message.slot = 1;
        checkBans(message);
        logMessage(message);
        engine.processMessage(message);
        timer1.tick();
    }
    const qint64 callsBefore = readWriteCalls();
    const quint64 storageCallsBefore = Storage::instance().readSystemCalls();
    for (auto _ : state) {
        MessageState message;
        message.senderUin = QStringLiteral("424242");
        message.messageText = wanted;
        message.slot = 1;
        checkBans(message);
        logMessage(message);
        engine.processMessage(message);
        state.PauseTiming();
        timer1.tick();
        state.ResumeTiming();
        // The storage layer's timer (folds and syncs) runs inside the measured time.
        if (++count % 64 == 0)
            QCoreApplication::processEvents();
    }
    const double messages = double(std::max<qint64>(count, 1));
    // Every read and write call of the process over the loop (the log's appends and the
    // background folds included), and the storage layer's own count of what its reads
    // cost (stat, open, read, notifications), which /proc/self/io does not see whole.
    state.counters["rw_calls_per_msg"] = double(readWriteCalls() - callsBefore) / messages;
    state.counters["read_path_calls_per_msg"] =
        double(Storage::instance().readSystemCalls() - storageCallsBefore) / messages;
    // Outside the measured loop: the next case starts without this one's journal.
    Storage::instance().flushAll();
    Storage::discard();
    state.SetItemsProcessed(state.iterations());
    state.counters["answers"] = double(sent);
    state.counters["peak_rss_KiB"] = double(peakRssKiB());
}

// Arguments: the size of the common command base in bytes, and the length of one long line
// in the general settings file (0: none). Files beyond the read cache's small-file limit
// are read and decoded once per change too: a 20 MB base answers within twice the time of
// a 1 MB one.
void BM_BigFiles(benchmark::State &state)
{
    const qint64 baseBytes = state.range(0);
    const qint64 settingsLine = state.range(1);
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    // About 60 bytes a record.
    const int commands = int(std::max<qint64>(1, baseBytes / 60));
    Bench::must(bool(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                        commandBase(commands, QStringLiteral("общая")))));
    if (settingsLine > 0) {
        Bench::must(
            bool(TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"),
                                    QStringLiteral("Заметка=") + QString(settingsLine, QLatin1Char('x')) +
                                        CrLf + QStringLiteral("AI=0") + CrLf)));
    }
    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    AnswerEngine engine(timer1, [](int, const QString &, const QString &) { return true; });
    const QString wanted = QStringLiteral("общая") + QString::number(commands - 1);
    const auto answer = [&] {
        MessageState message;
        message.senderUin = QStringLiteral("424242");
        message.messageText = wanted;
        message.slot = 1;
        engine.processMessage(message);
        timer1.tick();
    };
    answer(); // the first read of each file is not per message
    for (auto _ : state)
        answer();
    Storage::instance().flushAll();
    Storage::discard();
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_rss_KiB"] = double(peakRssKiB());
}

// Argument: distinct users, ten to a secondary bot, each with his assignment and activity
// line. Messages come from each in turn to his own bot: the distribution's check and the
// refresh of his activity line, with the list's rewrite once a batch in the measured time.
// A message costs the same with 10,000 users as with 100.
void BM_Distribution(benchmark::State &state)
{
    const int users = int(state.range(0));
    DistributionRun run(users);
    QList<MessageState> &messages = run.messages;
    BotDistribution &distribution = *run.distribution;
    qint64 &passed = run.passed;
    qint64 count = 0;
    for (auto _ : state) {
        MessageState &message = messages[count % users];
        passed += distribution.distribute(message) ? 1 : 0;
        // The storage layer's timer (the list's rewrite) runs inside the measured time.
        if (++count % 64 == 0)
            QCoreApplication::processEvents();
    }
    Storage::instance().flushAll();
    Storage::discard();
    if (run.referred != 0 || passed != count + users)
        state.SkipWithError("a message of a user to his own bot was not let through");
    state.SetItemsProcessed(state.iterations());
}

// Argument: distinct users already assigned. Each iteration a new user is given a bot
// (his line appended to the assignment list, as the main bot does) and his first message
// reaches that bot: its look at the list goes on from the lines it went through before.
// A new user costs the same with 100,000 users as with 1,000.
void BM_NewUser(benchmark::State &state)
{
    const int users = int(state.range(0));
    DistributionRun run(users);
    const QList<MessageState> &messages = run.messages;
    BotDistribution &distribution = *run.distribution;
    qint64 passed = 0;
    qint64 count = 0;
    for (auto _ : state) {
        MessageState message = messages[count % users];
        message.senderUin = QString::number(20000000 + count);
        Bench::must(
            bool(TextFile::appendLine(BotDistribution::AssignmentFile,
                                      QString::number(message.slot) + QLatin1Char(' ') + message.senderUin)));
        passed += distribution.distribute(message) ? 1 : 0;
        if (++count % 1 == 0)
            QCoreApplication::processEvents();
    }
    Storage::instance().flushAll();
    Storage::discard();
    if (run.referred != 0 || passed != count)
        state.SkipWithError("a new user's message to his bot was not let through");
    state.SetItemsProcessed(state.iterations());
}

// Argument: the size of each of four files read for every message, in MiB: the user
// blacklist, the voters' list of a running vote, the assignment list of the distribution
// and the common command base. Each stays parsed while in use: none pushes another out of
// the read cache, so an answer after the first costs no read or decode of any of them.
void BM_BigFilesInTurn(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    const QString sender = QStringLiteral("424242");
    const auto numbers = [&](const QString &prefix, const QString &suffix, const QString &last) {
        QString text;
        for (int i = 0; text.size() < bytes; ++i)
            text += prefix + QString::number(30000000 + i) + suffix + CrLf;
        return text + last + CrLf;
    };
    const int commands = int(std::max<qint64>(1, bytes / 60));
    Bench::must(bool(
        TextFile::writeAll(UserBlacklist::FilePath, numbers(QString(), QStringLiteral(":^:01.01.2099:^:спам"),
                                                            QStringLiteral("1:^:01.01.2099:^:спам")))));
    Bench::must(
        bool(TextFile::writeAll(VoteFile::VotersPath, numbers(QString(), QString(), QStringLiteral("1")))));
    Bench::must(
        bool(TextFile::writeAll(VoteFile::DefinitionPath, QStringLiteral("Вопрос:^:да:^:нет") + CrLf)));
    Bench::must(
        bool(TextFile::writeAll(BotDistribution::AssignmentFile,
                                numbers(QStringLiteral("3 "), QString(), QStringLiteral("2 ") + sender))));
    Bench::must(bool(TextFile::writeLines(
        DistributionList::FilePath, {QStringLiteral("2 700000 pw 1"), QStringLiteral("3 700001 pw 9")})));
    Bench::must(bool(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                        commandBase(commands, QStringLiteral("общая")))));
    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    qint64 sent = 0;
    AnswerEngine engine(timer1, [&sent](int, const QString &, const QString &) {
        ++sent;
        return true;
    });
    BotDistribution distribution([](int, const QString &, const QString &) {}, [](int) { return true; });
    Vote vote([](int, const QString &, const QString &) { return true; });
    const QString wanted = QStringLiteral("общая") + QString::number(commands - 1);
    const auto answer = [&] {
        MessageState message;
        message.senderUin = sender;
        message.messageText = wanted;
        message.slot = 2;
        if (!checkBans(message) && distribution.distribute(message) &&
            vote.handleVote(message) == StageOutcome::Continue) {
            engine.processMessage(message);
            timer1.tick();
        }
    };
    answer(); // the first read of each file is not per message
    const qint64 before = sent;
    for (auto _ : state)
        answer();
    Storage::instance().flushAll();
    Storage::discard();
    if (sent - before != state.iterations())
        state.SkipWithError("not every message was answered");
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_rss_KiB"] = double(peakRssKiB());
}

// Each sender's statistics of the day as his one message before left them (his day file,
// the users since start-up, the day's distinct numbers and its request counter), written
// straight to the folder before the storage layer looks at it, without a sync: a fixture.
void writeDayFiles(const QList<MessageState> &messages)
{
    const QString day =
        Records::StatisticsFolder + QLatin1Char('\\') + DateTexts::dateText(Clock::instance().today());
    Bench::must(QDir().mkpath(TextFile::filePath(day)), "the day's statistics folder");
    QByteArray numbers;
    for (const MessageState &message : messages) {
        const QByteArray uin = message.senderUin.toLatin1();
        numbers += uin + "\r\n";
        QFile file(TextFile::filePath(day + QLatin1Char('\\') + message.senderUin + QStringLiteral(".txt")));
        // Owner-only, as the bot leaves them: no permission change at his next line.
        Bench::must(file.open(QIODevice::WriteOnly) &&
                        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                        file.write(Cp1251::encode(Records::logEntry(message))) > 0,
                    "a day file");
    }
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(TextFile::filePath(path));
        Bench::must(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "a statistics file");
    };
    write(Records::UsersPath, numbers);
    write(day + QStringLiteral("\\Хинты.txt"), numbers);
    write(day + QStringLiteral("\\Обращения.txt"), " " + QByteArray::number(messages.size()) + " \r\n");
}

// Argument: distinct users, ten to a secondary bot, each with his assignment and activity
// line. A hundred of them write between two runs of the once-a-second batch, each to his
// own bot: the distribution's check, his activity refresh and his statistics; the batch
// writes what they changed. Process CPU time per message, the batch's share included:
// with 100,000 users within twice that with 100.
void BM_Batch(benchmark::State &state)
{
    constexpr int PerBatch = 100;
    const int users = int(state.range(0));
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    Storage::instance().setTickInterval(1);
    // A second passes between two batches, so each refresh changes its user's line; the
    // hour keeps two digits (a line that changes its length has the list written anew).
    const QDateTime noon(QDate(2026, 3, 5), QTime(12, 0));
    FixedClock clock(noon);
    Clock::setInstance(&clock);
    QList<MessageState> messages =
        distributedUsers(users, QLatin1Char(' ') + DateTexts::dateTimeText(Clock::instance().now()));
    qint64 referred = 0;
    BotDistribution distribution([&referred](int, const QString &, const QString &) { ++referred; },
                                 [](int) { return true; });
    qint64 count = 0;
    const auto message = [&] {
        MessageState &next = messages[count++ % users];
        if (distribution.distribute(next))
            recordStatistics(next);
        if (count % PerBatch == 0) {
            runBatch();
            clock.advanceSecs(1);
            if (clock.time().hour() >= 23)
                clock.set(noon);
        }
    };
    // Each has written once before: his day's files are there, as for every message but
    // a user's first of the day. Written here as a fixture in one go: through the bot, the
    // first message of each user creates and syncs his day file, which took the 100,000
    // users' set-up half an hour of device flushes.
    writeDayFiles(messages);
    for (MessageState &each : messages)
        (void)distribution.distribute(each); // a referral is counted by the callback
    runBatch();
    // The main thread's own CPU beside the process's (the sync worker's included there).
    const auto threadCpuNs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    const qint64 mainBefore = threadCpuNs();
    for (auto _ : state)
        message();
    const qint64 mainCpu = threadCpuNs() - mainBefore;
    state.counters["main_us"] = double(mainCpu) / 1e3 / double(std::max<qint64>(state.iterations(), 1));
    Storage::instance().flushAll();
    Storage::discard();
    Clock::setInstance(nullptr);
    if (referred != 0)
        state.SkipWithError("a message of a user to his own bot was not let through");
    state.SetItemsProcessed(state.iterations());
}

// Argument: distinct users, each sending a command and a note through the reader's ban
// check, the message log, the distribution (no secondary bots) and the answer pipeline, with the
// once-a-second batch between each hundred. The heap a distinct user leaves behind:
// the heap grown over those messages less what the same number of messages from one
// user left, per user.
void BM_UserMemory(benchmark::State &state)
{
    const int users = int(state.range(0));
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    Storage::instance().setTickInterval(1);
    Bench::must(bool(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                        commandBase(10, QStringLiteral("общая")))));
    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    AnswerEngine engine(timer1, [](int, const QString &, const QString &) { return true; });
    BotDistribution distribution([](int, const QString &, const QString &) {}, [](int) { return true; });
    Notepad notepad([](int, const QString &, const QString &) { return true; });
    Bench::must(bool(TextFile::writeAll(NotepadFiles::SwitchPath, QStringLiteral(" 1 ") + CrLf)));
    // A command, and a note of his own: a file of each user written and read.
    const QStringList texts{QStringLiteral("общая5"),
                            QStringLiteral("!БЛОКНОТ_ЗАПИСЬ") + CrLf + QStringLiteral("позвонить в среду")};
    const auto messages = [&](bool distinct) {
        for (int i = 0; i < users; ++i) {
            for (const QString &text : texts) {
                MessageState message;
                message.senderUin = QString::number(distinct ? 20000000 + i : 424242);
                message.messageText = text;
                message.slot = 1;
                if (!checkBans(message) && distribution.distribute(message)) {
                    logMessage(message);
                    if (notepad.handleNotepad(message) == StageOutcome::Continue) {
                        engine.processMessage(message);
                        timer1.tick();
                    }
                }
            }
            if ((i + 1) % 100 == 0)
                runBatch();
        }
        Storage::instance().flushAll();
        malloc_trim(0);
        return heapInUse();
    };
    for (auto _ : state) {
        const qint64 start = messages(false); // the files and what a message costs
        const qint64 oneUser = messages(false) - start;
        const qint64 distinctUsers = messages(true) - start - oneUser;
        state.counters["bytes_per_user"] = double(distinctUsers - oneUser) / users;
    }
    Storage::discard();
    state.counters["peak_rss_KiB"] = double(peakRssKiB());
}

// Arguments: users, and answers each asks of a command whose answer is 1,000,000
// characters, faster than any number may send them: nothing is taken off the outbox. The
// heap the waiting answers hold, against one copy of the answer and the outboxes' bound of
// bytes; past the bound a request is not queued.
void BM_WaitingAnswers(benchmark::State &state)
{
    const int users = int(state.range(0));
    const int requests = int(state.range(1));
    constexpr qsizetype AnswerLength = 1000000;
    QTemporaryDir home;
    ProgramFolder::setHome(home.path());
    QString answer;
    answer.reserve(AnswerLength);
    while (answer.size() < AnswerLength)
        answer += QStringLiteral("строка %1 ответа ........................ ").arg(answer.size());
    answer.truncate(AnswerLength);
    Bench::must(
        bool(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                QStringLiteral("Команда: длинный") + CrLf + QStringLiteral("Действие: ") +
                                    answer + CrLf + QStringLiteral("====") + CrLf)));
    const qint64 answerBytes = qint64(AnswerLength) * qint64(sizeof(QChar));
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = heapInUse();
        auto budget = std::make_shared<OutboxBudget>();
        {
            Outbox outbox;
            outbox.setBudget(budget);
            qint64 queued = 0;
            qint64 refused = 0;
            NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
            AnswerEngine engine(timer1, [](int, const QString &, const QString &) { return true; });
            // A round's answers fall due a second later.
            qint64 clockMs = 0;
            engine.answerSender().setClock([&clockMs] { return clockMs; });
            engine.answerSender().setBudget(budget);
            engine.answerSender().setTextSender([&](const QString &text, const TextHandOver &how) {
                Outbox::Spacing spacing;
                spacing.notBeforeMs = how.delayMs;
                spacing.intervalMs = how.intervalMs;
                spacing.sequenced = how.sequenced;
                const bool ok = outbox.add(Outbox::Kind::Reply, Outbox::Form::Marked, how.toUin, text, 0, 0,
                                           -1, {how.cause}, spacing) != 0;
                (ok ? queued : refused) += 1;
                return ok;
            });
            for (int r = 0; r < requests; ++r) {
                for (int u = 0; u < users; ++u) {
                    MessageState message;
                    message.senderUin = QString::number(30000000 + u);
                    message.messageText = QStringLiteral("длинный");
                    message.slot = 1;
                    engine.processMessage(message);
                }
                clockMs += 1000;
                timer1.tick();
            }
            malloc_trim(0);
            const qint64 grown = heapInUse() - before;
            state.counters["grown_MB"] = double(grown) / 1e6;
            state.counters["bound_MB"] = double(2 * answerBytes + budget->mostBytes()) / 1e6;
            state.counters["within_bound"] = grown <= 2 * answerBytes + budget->mostBytes() ? 1 : 0;
            state.counters["queued"] = double(queued);
            state.counters["refused"] = double(refused);
            state.counters["waiting_MB"] = double(budget->bytes()) / 1e6;
        }
        Storage::instance().flushAll();
    }
    Storage::discard();
    state.counters["peak_rss_KiB"] = double(peakRssKiB());
}

} // namespace

BENCHMARK(BM_WaitingAnswers)
    ->ArgNames({"users", "requests"})
    ->Args({20, 20})
    ->Args({1, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Batch)->ArgNames({"users"})->Arg(100)->Arg(10000)->Arg(100000)->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);

BENCHMARK(BM_BigFilesInTurn)->ArgNames({"file_MiB"})->Arg(12)->Arg(17)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UserMemory)->ArgNames({"users"})->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Distribution)->ArgNames({"users"})->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_NewUser)
    ->ArgNames({"users"})
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_BigFiles)
    ->ArgNames({"base_bytes", "settings_line"})
    ->Args({1 << 20, 0})
    ->Args({20 << 20, 0})
    ->Args({1 << 20, 10 << 20})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Pipeline)
    ->ArgNames({"commands", "log_bytes", "bans"})
    ->Args({10, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({10, 1 << 20, 0})
    ->Args({1000, 1 << 20, 0})
    ->Args({10000, 1 << 20, 0})
    ->Args({10, 100 << 20, 0})
    ->Args({1000, 100 << 20, 0})
    ->Args({10000, 100 << 20, 0})
    ->Args({1000, 1 << 20, 1000})
    ->Args({1000, 1 << 20, 100000})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // As the program does at start.
    SystemClock::settleTimeZone();
    QCoreApplication app(argc, argv);
    FileIo::raiseDescriptorLimit();
    // By default each case runs long enough for the message log to be folded in the
    // background during the run; --benchmark_min_time overrides it (the smoke test).
    std::vector<char *> args(argv, argv + argc);
    char defaultMinTime[] = "--benchmark_min_time=3";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *arg) { return std::strncmp(arg, "--benchmark_min_time", 20) == 0; }))
        args.push_back(defaultMinTime);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // Inside a running event loop, as the bot's handlers run: file notifications are
    // delivered between messages instead of being looked for at each read.
    QTimer::singleShot(0, &app, [&app] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        app.exit(0);
    });
    const int result = app.exec();
    std::printf("peak memory: %ld KiB\n", peakRssKiB());
    return result;
}
