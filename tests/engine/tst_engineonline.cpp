// The answer engine behind a real session on the local OSCAR server: users write to the
// main bot (no secondary bots) and get their answers over the wire.
#include "engine/answersender.h"
#include "support/enginefixture.h"
#include "support/mustwrite.h"

#include "core/cp1251.h"
#include "core/datetexts.h"
#include "engine/bancheck.h"
#include "engine/intakestages.h"
#include "files/adminfile.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "pipeline/firstchecks.h"
#include "records/messagerecords.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/httpserver.h"
#include "support/onlinebot.h"
#include "support/programhome.h"
#include "tools/server/oscarserver.h"

#include "core/programfolder.h"
#include "files/hexlog.h"
#include "storage/storage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>

namespace {

// Shared constants: the wait for every QTRY, the bot's own number, two distinct users, and the
// common command file's path in the program folder's backslash form.
constexpr int Timeout = OnlineBot::DefaultTimeoutMs;
const QString Bot = OnlineBot::DefaultUin;
const QString User = QStringLiteral("424242");
const QString Other = QStringLiteral("535353");
const QString Common = QStringLiteral("\\Команды\\Общая.txt");

} // namespace

// init builds a new fixture, engine and logged-in bot before every test function, and cleanup
// tears them down after it, so each test starts from its own session and program home.
class tst_EngineOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsAnswered();
    void longAnswerAndTwoUsers();
    void answerKinds();
    void bansStatisticsAndLog();
    void bannedSenderRefusedOnce_data();
    void bannedSenderRefusedOnce();
    void burstAnswersLeaveWhileReading();
    void answerNeverBeforeItsDelay();
    void downloadDecodedAndCleaned_data();
    void downloadDecodedAndCleaned();
    void burstPacedWithinRateLimit();
    void answersGoOnUnderFileSizeLimit();
    void linkedCommandFileFollowed_data();
    void linkedCommandFileFollowed();

private:
    // The clock stands, so a run across midnight cannot split the day's records.
    std::unique_ptr<OnlineBotFixture> m_online;
    // The engine is built over the fixture's bot, which is why cleanup resets it first.
    std::unique_ptr<BotEngine> m_engine;
};

void tst_EngineOnline::init()
{
    m_online = std::make_unique<OnlineBotFixture>(OnlineBotFixture::StandingClock);
    QVERIFY(m_online->home.isValid());
    QVERIFY2(m_online->bot->isListening(), qPrintable(m_online->bot->errorString()));
    m_engine = std::make_unique<BotEngine>(*m_online->bot);
    m_engine->wire(*m_online->bot);

    // A server that holds its clients to a rate class, strict enough that a burst of
    // answers sent at once would be refused.
    if (QByteArray(QTest::currentTestFunction()) == "burstPacedWithinRateLimit")
        m_online->bot->server().setRateLimit(RateLimit{100, 120, 50, 10, 5, 120});

    // The bot logs in only after the engine is wired and any rate limit is set, so the session
    // opens with both in place.
    QVERIFY(m_online->bot->logIn());
}

void tst_EngineOnline::cleanup()
{
    // The engine goes before the fixture whose bot it was built on.
    m_engine.reset();
    m_online.reset();
}

// Three rows: a chat-ban line; a blacklist line ending two days ahead with reason "спам"; and that
// same blacklist line for a user who is also listed as an administrator and sends a power word.
// The expected refusal for a blacklist ban repeats the end date and the reason.
void tst_EngineOnline::bannedSenderRefusedOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal");
    const QString later = DateTexts::dateText(QDate::currentDate().addDays(2));
    QTest::newRow("chat ban") << ChatBanList::FilePath
                              << QStringLiteral("Ник:^:") + User + QStringLiteral(":^:x:^:флуд")
                              << BanCheck::ChatBanText;
    QTest::newRow("blacklist") << UserBlacklist::FilePath
                               << User + QStringLiteral(":^:") + later + QStringLiteral(":^:спам")
                               << QStringLiteral("Вы забанены до: ") + later +
                                      QStringLiteral("\r\nПричина бана: спам");
    // A banned administrator's power word is refused like any message.
    QTest::newRow("power word") << UserBlacklist::FilePath
                                << User + QStringLiteral(":^:") + later + QStringLiteral(":^:спам")
                                << QStringLiteral("Вы забанены до: ") + later +
                                       QStringLiteral("\r\nПричина бана: спам");
}

void tst_EngineOnline::bannedSenderRefusedOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    mustWrite(TextFile::writeLines(file, {line}));
    // Only the "power word" row adds the administrator file and sends the power word instead of
    // the greeting.
    const bool powerWord = QByteArray(QTest::currentDataTag()) == "power word";
    if (powerWord)
        mustWrite(TextFile::writeLines(AdminFile::FilePath, {User, QString()}));
    // A command the base would answer, so anything past the ban would show.
    const QString text = powerWord ? QStringLiteral("!выключить") : QStringLiteral("привет");

    QVERIFY(m_online->bot->server().injectText(User, Bot, text));
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    // The other user's answer waits for the answer timer: any second refusal, sent at
    // once, has arrived by then.
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other).size(), 1, Timeout);
    // Exactly one refusal, and nothing answered past the ban.
    QCOMPARE(m_online->bot->sentTo(User), QStringList{refusal});
    // Neither counted nor logged.
    QVERIFY(!TextFile::readAll(Records::MessageLogPath).contains(User));
}

// Wraps the intake's message-processing stage in a counting stage, which runs the original stage
// unchanged. Each time a message is taken, it records how many answers the server has already
// received from the bot. AI=1 with AITime=1 keeps the imitation delay at 1 ms; AITime reads as
// milliseconds, as answerNeverBeforeItsDelay shows with 2000.
void tst_EngineOnline::burstAnswersLeaveWhileReading()
{
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    QVERIFY(GeneralSettings::mergeSettings(
        {{QStringLiteral("AI"), QStringLiteral("1")}, {QStringLiteral("AITime"), QStringLiteral("1")}}));
    // How many answers the server had received each time the bot took a message.
    QList<qsizetype> answeredBefore;
    IntakeStages stages = m_online->bot->intake().stages();
    MessageStage *process = stages.processMessage;
    // The original stage is captured by value because stages.processMessage is pointed at the
    // wrapper next.
    FunctionStage counting([&, process](MessageState &state) {
        answeredBefore.append(m_online->bot->server().messagesSentBy(Bot).size());
        return process->run(state);
    });
    stages.processMessage = &counting;
    m_online->bot->intake().setStages(stages);

    // Written at once, in as few writes as the server can: the bot reads it in big chunks.
    m_online->bot->server().setSessionWriteMode(OscarServer::WriteMode::Coalesced);
    // 40 users writing 10 times each make 400 messages in one burst.
    constexpr int Users = 40;
    constexpr int EachWrites = 10;
    for (int i = 0; i < EachWrites; ++i) {
        for (int u = 0; u < Users; ++u)
            QVERIFY(m_online->bot->server().injectText(QString::number(500000 + u), Bot,
                                                       QStringLiteral("привет")));
    }
    // Waits until every one of the 400 messages has passed the counting stage.
    QTRY_COMPARE_WITH_TIMEOUT(answeredBefore.size(), Users * EachWrites, Timeout);
    // The first answers are out while the last messages of the burst are still being read.
    QVERIFY2(answeredBefore.constLast() > 0, "every answer waited for the whole burst");
    // Then every message must be answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->server().messagesSentBy(Bot).size(),
                              qsizetype(Users * EachWrites), Timeout);
}

// With the human imitation at a whole-second delay, every answer reaches the user no
// sooner than that delay after his message was sent (a lower bound only: a busy machine
// may be late, never early).
void tst_EngineOnline::answerNeverBeforeItsDelay()
{
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    QVERIFY(GeneralSettings::mergeSettings(
        {{QStringLiteral("AI"), QStringLiteral("1")}, {QStringLiteral("AITime"), QStringLiteral("2000")}}));
    // The stopwatch restarts just before each message, and the server's routing signal records
    // when the bot's answer to User passes through. The ten runs go one at a time, each waiting
    // for its own answer, so each time belongs to its own message.
    QElapsedTimer sinceSend;
    QList<qint64> arrivedAfter;
    connect(&m_online->bot->server(), &OscarServer::messageRouted, this,
            [&](const QString &from, const QString &to, const QByteArray &) {
                if (from == Bot && to == User)
                    arrivedAfter.append(sinceSend.elapsed());
            });
    constexpr int Runs = 10;
    for (int run = 1; run <= Runs; ++run) {
        sinceSend.start();
        QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
        QTRY_COMPARE_WITH_TIMEOUT(arrivedAfter.size(), run, Timeout);
        QVERIFY2(arrivedAfter.constLast() >= 2000,
                 qPrintable(QStringLiteral("run %1: after %2 ms").arg(run).arg(arrivedAfter.constLast())));
    }
    QCOMPARE(m_online->bot->sentTo(User), QStringList(Runs, QStringLiteral("Здравствуй!")));
}

void tst_EngineOnline::burstPacedWithinRateLimit()
{
    // Fifteen users' questions at once, as many each as one may have waiting: their
    // answers fall due together.
    constexpr int Users = 15;
    // One command per answer, MaxRepliesPerRecipient of them for each of the 15 users.
    constexpr int Answers = Users * Outbox::MaxRepliesPerRecipient;
    // Spreads the questions round-robin over users 555000 to 555014: question 1 goes to 555001,
    // question 15 to 555000 and question 16 to 555001 again.
    const auto userOf = [](int i) { return QString::number(555000 + i % Users); };
    QString base;
    for (int i = 1; i <= Answers; ++i)
        base += rec(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(Common, base));
    // The session's rate pacer for slot 1 must exist and be active before the burst.
    QVERIFY(m_online->bot->session().ratePacer(1) && m_online->bot->session().ratePacer(1)->isActive());

    for (int i = 1; i <= Answers; ++i)
        QVERIFY(m_online->bot->server().injectText(userOf(i), Bot, QStringLiteral("вопрос %1").arg(i)));
    // Paced at about one answer per 60 ms once the level's reserve is spent; the long
    // window lets the server's count lag ours by seconds (a loaded machine) without a refusal.
    for (int u = 0; u < Users; ++u) {
        // A user's expected answers are those of his own questions in ascending order, so both
        // delivery and per-user order are checked.
        QStringList expected;
        for (int i = 1; i <= Answers; ++i) {
            if (userOf(i) == userOf(u))
                expected << QStringLiteral("ответ %1").arg(i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(userOf(u)), expected, 120000);
    }
    // Nothing refused, the session never closed.
    QCOMPARE(m_online->bot->server().rateRefusals(), 0);
    QCOMPARE(m_online->bot->server().rateDisconnects(), 0);
    QVERIFY(m_online->bot->server().isOnline(Bot));
    QVERIFY(m_online->bot->session().isSignedOn(1));
    QCOMPARE(m_online->bot->session().slot(1).pacedFrames(), 0);
    // Rate warnings alone do not fail the test; their count is only reported.
    if (m_online->bot->server().rateWarnings() != 0)
        qInfo() << "rate warnings:" << m_online->bot->server().rateWarnings();
}

// User is listed in the group file under "Друзья", so he gets both the common answer and that
// group's own command. Other is in no group: he is told the command does not exist, and his
// request goes to the unknown-commands log as "number: text". The signature file's text appears on
// every answer as "\r\n-- Korvane". Each message waits for the previous answer, so the order is
// fixed.
void tst_EngineOnline::commandsAnswered()
{
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\Друзья.txt"), rec("свой", "для друзей")));
    mustWrite(
        TextFile::writeAll(QStringLiteral("\\Группы\\Номера.txt"), User + QStringLiteral(":Друзья\r\n")));
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\Подпись.txt"),
                                 QStringLiteral("1\r\n-- \r\nKorvane\r\n")));

    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 1, Timeout);
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("свой")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 2, Timeout);
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("свой")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other).size(), 1, Timeout);

    QCOMPARE(m_online->bot->sentTo(User),
             (QStringList{"Здравствуй!\r\n-- Korvane", "для друзей\r\n-- Korvane"}));
    QCOMPARE(m_online->bot->sentTo(Other),
             QStringList{"Извините, но такой команды нет. Обратитесь к администратору.\r\n-- Korvane"});
    QCOMPARE(TextFile::readAll(Records::UnknownLogPath), Other + QStringLiteral(": свой\r\n"));
}

void tst_EngineOnline::longAnswerAndTwoUsers()
{
    // 4500 characters are split as in tst_AnswerSender::parts: 2000, 2000 and 500, with the
    // opening line on the first part and the closing line on the last. Other's short answer,
    // queued right after, arrives whole.
    const QString longAnswer = QString(4500, QChar(0x0416)); // "Ж"
    mustWrite(TextFile::writeAll(Common, rec("длинный", longAnswer) + rec("короткий", "коротко")));
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("длинный")));
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("короткий")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 3, Timeout);
    QCOMPARE(m_online->bot->sentTo(User),
             (QStringList{QStringLiteral("Начало сообщения:\r\n\r\n") + longAnswer.left(2000),
                          longAnswer.left(2000),
                          longAnswer.left(500) + QStringLiteral("\r\n\r\nКонец сообщения.")}));
    QCOMPARE(m_online->bot->sentTo(Other), QStringList{"коротко"});
}

void tst_EngineOnline::answerKinds()
{
    // One request for each answer kind: a file, a random answer with a single entry, a download
    // from a live local server, a download from a port where nothing listens, and a program's
    // output file. The failed download ends as the unknown-command text. Answers are compared
    // sorted, so the test does not depend on the order they arrive in.
    LocalHttpServer http({LocalHttpServer::ok(Cp1251::encode(QStringLiteral("скачано")))});
    QVERIFY(http.isListening());
    LocalHttpServer dead;
    QVERIFY(dead.isListening());
    const quint16 deadPort = dead.port();
    dead.close(); // nothing listens there any more: every try fails at once
    // A failed download is tried again until the wait is over; keep that wait short here.
    m_engine->engine.setDownloadTimeout(1000);
    m_engine->engine.setDownloadRetryInterval(100);

    mustWrite(TextFile::writeAll(QStringLiteral("\\ответ.txt"), QStringLiteral("из файла")));
    mustWrite(TextFile::writeAll(QStringLiteral("\\источник.txt"), QStringLiteral("от программы")));
    mustWrite(TextFile::writeAll(
        Common, rec("файл", "'Ответ из файла'\r\nответ.txt") +
                    rec("случай", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nединственный\r\n#") +
                    rec("сеть", "'Ответ из файла, скаченного из интернета'\r\n" + http.url()) +
                    rec("мимо", QStringLiteral("'Ответ из файла, скаченного из интернета'\r\n"
                                               "http://127.0.0.1:%1/x")
                                    .arg(deadPort)) +
                    rec("прог", "'Ответ из файла, генерирующегося программой'\r\ncp источник.txt "
                                "вывод.txt\r\n1\r\nвывод.txt")));
    const QStringList requests{"файл", "случай", "сеть", "мимо", "прог"};
    for (const QString &request : requests)
        QVERIFY(m_online->bot->server().injectText(User, Bot, request));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 5, Timeout);
    QStringList answers = m_online->bot->sentTo(User);
    answers.sort();
    QStringList expected{"из файла", "единственный", "скачано",
                         "Извините, но такой команды нет. Обратитесь к администратору.", "от программы"};
    expected.sort();
    QCOMPARE(answers, expected);
}

void tst_EngineOnline::bansStatisticsAndLog()
{
    // With the fixture's standing clock, User's ban ends tomorrow and Other's ended yesterday.
    // Other is answered, his expired line leaves the blacklist and User's line stays. Only Other's
    // message reaches today's statistics folder: the request count, the hints list, the users
    // list, his own day file and the log's single line.
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    const QString today = DateTexts::dateText(m_online->clock.today());
    const QString tomorrow = DateTexts::dateText(m_online->clock.today().addDays(1));
    const QString yesterday = DateTexts::dateText(m_online->clock.today().addDays(-1));
    mustWrite(TextFile::writeLines(UserBlacklist::FilePath,
                                   {User + QStringLiteral(":^:") + tomorrow + QStringLiteral(":^:спам"),
                                    Other + QStringLiteral(":^:") + yesterday + QStringLiteral(":^:было")}));

    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other).size(), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 1, Timeout);
    QCOMPARE(m_online->bot->sentTo(User), QStringList{QStringLiteral("Вы забанены до: ") + tomorrow +
                                                      QStringLiteral("\r\nПричина бана: спам")});
    QCOMPARE(m_online->bot->sentTo(Other), QStringList{"Здравствуй!"});
    // The expired ban is gone, the standing one stays.
    QCOMPARE(TextFile::readLines(UserBlacklist::FilePath),
             QStringList{User + QStringLiteral(":^:") + tomorrow + QStringLiteral(":^:спам")});

    // The banned message is neither counted nor logged.
    const QString day = QStringLiteral("\\Статистика\\") + today;
    QCOMPARE(TextFile::readAll(day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 1 \r\n"));
    QCOMPARE(TextFile::readLines(day + QStringLiteral("\\Хинты.txt")), QStringList{Other});
    QCOMPARE(TextFile::readLines(Records::UsersPath), QStringList{Other});
    QVERIFY(TextFile::readAll(day + QStringLiteral("\\") + Other + QStringLiteral(".txt"))
                .endsWith(QStringLiteral(" - ") + Other + QStringLiteral(" : привет\r\n")));
    const QStringList log = TextFile::readLines(Records::MessageLogPath);
    QCOMPARE(log.size(), 1);
    QVERIFY(log.at(0).startsWith(today + QStringLiteral(" - ")));
    QVERIFY(log.at(0).endsWith(QStringLiteral(" - ") + Other + QStringLiteral(" : привет")));

    // The next message goes on top, with the empty line every rewrite leaves.
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("еще раз")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other).size(), 2, Timeout);
    // Three lines: the new entry, the empty line and the earlier entry.
    QCOMPARE(TextFile::readLines(Records::MessageLogPath).size(), 3);
    QVERIFY(TextFile::readLines(Records::MessageLogPath).at(0).endsWith(QStringLiteral(" : еще раз")));
    // The day's request count rises to 2.
    QCOMPARE(TextFile::readAll(day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 2 \r\n"));
}

void tst_EngineOnline::downloadDecodedAndCleaned_data()
{
    // Each row pairs a response body and Content-Type with the text that must be sent. The rows
    // cover UTF-8 with no charset, with one and with a quoted one; Windows-1251 with and without a
    // charset; and bodies with control bytes, of which only \r, \n and \t are kept.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("answer");

    const QString weather = QStringLiteral("Погода: ясно, -5");
    QTest::newRow("UTF-8 without a charset") << weather.toUtf8() << QByteArray("text/plain") << weather;
    QTest::newRow("UTF-8 said so") << weather.toUtf8() << QByteArray("text/plain; charset=UTF-8") << weather;
    QTest::newRow("UTF-8 said so, quoted")
        << weather.toUtf8() << QByteArray("text/html;charset=\"utf-8\"") << weather;
    QTest::newRow("Windows-1251") << Cp1251::encode(QStringLiteral("Погода: ясно"))
                                  << QByteArray("text/plain") << QStringLiteral("Погода: ясно");
    QTest::newRow("Windows-1251 said so")
        << Cp1251::encode(QStringLiteral("Курс: 90")) << QByteArray("text/plain; charset=windows-1251")
        << QStringLiteral("Курс: 90");
    // The literal is cut into pieces because a \x escape takes every hex digit after it: "\x01b"
    // would be one character, not \x01 followed by "b". Traced: \x01, \x07, ESC and the NUL are
    // dropped and "[0m" stays, which gives "abc\r\nd\te[0mf".
    static const char controls[] = "a\x01"
                                   "b\x07"
                                   "c\r\nd\te\x1b[0m\x00"
                                   "f";
    // Subtracting one from sizeof leaves out the literal's terminating zero but keeps the \x00
    // inside it.
    QTest::newRow("control bytes") << QByteArray(controls, sizeof controls - 1) << QByteArray("text/plain")
                                   << QStringLiteral("abc\r\nd\te[0mf");
    QTest::newRow("control bytes in UTF-8")
        << QByteArray("\x07") + weather.toUtf8() + QByteArray("\x0c") << QByteArray("text/plain") << weather;
}

// A download answer is sent as the text it is: UTF-8 read as UTF-8, and no bytes that
// are no text.
void tst_EngineOnline::downloadDecodedAndCleaned()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, answer);
    // Serves the row's body at /answer.txt on a local server and asks for it once. The sent answer
    // must be the decoded, cleaned text, while the downloaded file holds the body byte for byte.
    LocalHttpServer http;
    QVERIFY(http.isListening());
    LocalHttpServer::Response response;
    response.body = body;
    response.contentType = contentType;
    http.setResponse(QStringLiteral("/answer.txt"), response);
    mustWrite(TextFile::writeAll(Common,
                                 rec("сеть", "'Ответ из файла, скаченного из интернета'\r\n" + http.url())));

    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("сеть")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 1, Timeout);
    QCOMPARE(m_online->bot->sentTo(User).first(), answer);
    // The downloaded file keeps the bytes as they came.
    QCOMPARE(TextFile::readBytes(AnswerEngine::DownloadedAnswerPath), body);
}

// Collects every path the storage reports as a failed append, then flushes pending writes so the
// hex log's size on disk is current. The soft file-size limit is lowered to that size plus 4096
// bytes before 40 messages, each waited for in turn. The loop stops at the first message left
// unanswered, so answered counts those that were.
void tst_EngineOnline::answersGoOnUnderFileSizeLimit()
{
    // Started under a file-size limit (ulimit -f): the hex log reaches it while users
    // write. The limit's signal would kill the whole test, as it killed the bot.
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    QStringList refused;
    Storage::setReporter([&refused](Storage::Problem problem, const QString &path, const QString &) {
        if (problem == Storage::Problem::Append)
            refused.append(path);
    });
    Storage::instance().flushAll();
    const QString log = ProgramFolder::path(HexLog::FileName);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(QFileInfo(log).size() + 4096);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    int answered = 0;
    for (int n = 1; n <= 40; ++n) {
        if (!m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")) ||
            !QTest::qWaitFor([&] { return m_online->bot->sentTo(User).size() == n; }, Timeout))
            break;
        answered = n;
    }
    Storage::instance().flushAll();
    const QByteArray bytes = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ::setrlimit(RLIMIT_FSIZE, &old);
    Storage::setReporter({});

    QCOMPARE(answered, 40);
    QCOMPARE(m_online->bot->sentTo(User), QStringList(40, QStringLiteral("Здравствуй!")));
    // The log stopped at the limit with whole entries; the operator heard of it once.
    QVERIFY(qint64(bytes.size()) <= qint64(limit.rlim_cur));
    QVERIFY(bytes.startsWith("Server send:\r\n"));
    QVERIFY(bytes.endsWith("\r\n\r\n"));
    // Every entry starts with "Server send:", so splitting at 'S' must give pieces that each begin
    // "erver send:\r\n" and end " \r\n\r\n", with no entry cut short.
    for (const QByteArray &entry : bytes.split('S')) {
        if (!entry.isEmpty())
            QVERIFY2(entry.startsWith("erver send:\r\n") && entry.endsWith(" \r\n\r\n"), entry.constData());
    }
    // The failed append is reported once, and for the hex log only.
    QCOMPARE(refused, QStringList{log});
}

void tst_EngineOnline::linkedCommandFileFollowed_data()
{
    // The four ways the linked commands change between the two messages.
    QTest::addColumn<QString>("change");
    QTest::newRow("its target edited") << "edit";
    QTest::newRow("its target renamed over") << "replace";
    QTest::newRow("the link switched") << "switch";
    QTest::newRow("the commands folder a switched link") << "folder";
}

void tst_EngineOnline::linkedCommandFileFollowed()
{
    // Two folders of command files answer the same greeting differently. The first greeting must
    // be answered from the linked one, and the second from whatever the link names after the
    // change.
    QFETCH(QString, change);
    // The operator keeps the common commands elsewhere and links them in.
    const QString elsewhere = m_online->home.path() + QStringLiteral("/общие");
    const QString other = m_online->home.path() + QStringLiteral("/другие");
    // Writes Windows-1251 text to a ".tmp" file and renames it over the target, so the name points
    // to the new file in one step. QVERIFY and QCOMPARE inside these lambdas return from the
    // lambda only; the failure is still recorded.
    const auto write = [](const QString &file, const QString &text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file + QStringLiteral(".tmp"));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = Cp1251::encode(text);
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();
        QCOMPARE(::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(file).constData()),
                 0);
    };
    // Makes the new symlink under a ".new" name, removing any left from before, then renames it
    // over the link, which replaces the link in one step.
    const auto linkOver = [](const QString &target, const QString &link) {
        QFile::remove(link + QStringLiteral(".new"));
        QVERIFY(QFile::link(target, link + QStringLiteral(".new")));
        QCOMPARE(::rename(QFile::encodeName(link + QStringLiteral(".new")).constData(),
                          QFile::encodeName(link).constData()),
                 0);
    };
    const QString name = QStringLiteral("/Общая.txt");
    write(elsewhere + name, rec("привет", "первый ответ"));
    write(other + name, rec("привет", "другой ответ"));
    const QString folder = m_online->home.filePath(QStringLiteral("\\Команды"));
    // In the "folder" row the whole commands folder is replaced by a link to the first folder; in
    // the others only Общая.txt is a link inside a real folder.
    if (change == QLatin1String("folder")) {
        QVERIFY(QDir(folder).removeRecursively());
        linkOver(elsewhere, folder);
    } else {
        QVERIFY(QDir().mkpath(folder));
        linkOver(elsewhere + name, folder + name);
    }
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User), QStringList{QStringLiteral("первый ответ")},
                              Timeout);

    QString expected = QStringLiteral("другой ответ");
    if (change == QLatin1String("edit")) {
        expected = QStringLiteral("ответ после правки");
        // Truncates and rewrites the target in place, with no rename. The file is closed when out
        // goes out of scope at the end of this branch, before the next message.
        QFile out(elsewhere + name);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Cp1251::encode(rec("привет", expected)));
    } else if (change == QLatin1String("replace")) {
        expected = QStringLiteral("ответ из новой версии");
        write(elsewhere + name, rec("привет", expected));
    } else if (change == QLatin1String("switch")) {
        // The file link now names the second folder's file, whose answer is the default expected
        // one.
        linkOver(other + name, folder + name);
    } else {
        // The folder link now names the second folder.
        linkOver(other, folder);
    }
    // The next answer follows what the link names now.
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 2, Timeout);
    QCOMPARE(m_online->bot->sentTo(User).last(), expected);
}

QTEST_GUILESS_MAIN(tst_EngineOnline)
#include "tst_engineonline.moc"
