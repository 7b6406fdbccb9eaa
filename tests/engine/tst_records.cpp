// The ban check, the day statistics and the message log.
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "engine/answerengine.h"
#include "engine/answersender.h"
#include "engine/bancheck.h"
#include "records/messagerecords.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/mustwrite.h"
#include "support/programhome.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {
// Path of the user blacklist, relative to the program folder. As the rows below write it, each
// line is a number, the last day of the ban and a reason, joined by ":^:".
const QString Blacklist = QStringLiteral("\\Списки пользователей\\Черный список.txt");
// Path of the chat ban list. Its lines carry a nick, a number, a time and a reason. Every row
// checks that the ban check leaves this file exactly as written.
const QString ChatBans = QStringLiteral("\\Подпрограммы\\Черный список.txt");
// Marker for the blacklistAfter column. It is compared before the file is read, so a row holding
// it expects the blacklist to be absent afterwards, not to contain this text.
const QString Gone = QStringLiteral("<gone>");
// Statistics folder for the day the fixed clock is set to in init. Tests that move the clock a day
// ahead expect the files in a sibling folder instead.
const QString Day = QStringLiteral("\\Статистика\\05.03.2008");

// Builds the message a stage sees. replyText starts as "прежний" so that rows expecting no ban can
// show the stage left the reply alone.
MessageState message(const QString &uin, const QString &text = QString())
{
    MessageState state;
    state.senderUin = uin;
    state.messageText = text;
    state.replyText = QStringLiteral("прежний");
    return state;
}
} // namespace

// Each test runs against an empty program folder. A fixed clock is installed as the global Clock,
// so the times in entries and the day folder are known.
class tst_Records : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bans_data();
    void bans();

    void statisticsOfADay();
    void newUserReported();
    void listedUserFoundInEveryFileForm_data();
    void listedUserFoundInEveryFileForm();
    void hintsScanStopsAtEmptyLine();
    void newDayNewFolder();
    void messageLogNewestFirst();
    void messageLogKeepsEveryByte();
    void logAndDayFileTakeTheSameEntry();
    void messageLogAfterKillAndRestart();
    void statisticsFollowHandEdits();
    void refusedWriteKeepsAnswering();
    void editedCommandBaseChangesNextAnswer();

private:
    // Replaced in every init, so no test sees files left by another.
    std::unique_ptr<ProgramHome> m_home;
    // The initialiser and init set the same moment. Tests that advance the clock therefore each
    // start from the same second.
    FixedClock m_clock{QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7))};
};

void tst_Records::init()
{
    // Storage state is dropped without a flush, as the kill test shows. This keeps anything cached
    // or pending from the previous folder out of the new one.
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    // Reset here because statisticsOfADay, newDayNewFolder and others move the clock forward.
    m_clock.set(QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)));
    // From here on, every timestamp, the day folder name and the "expires today" decision come
    // from m_clock.
    Clock::setInstance(&m_clock);
}

void tst_Records::cleanup()
{
    // Discards again so a test's pending writes don't leak. The reporter from
    // refusedWriteKeepsAnswering is cleared and the fixed clock uninstalled before the next test
    // object runs.
    Storage::discard();
    Storage::setReporter({});
    Clock::setInstance(nullptr);
}

void tst_Records::bans_data()
{
    // Columns: the chat ban file and the blacklist (an empty string means the file is not created
    // at all), the sender, the expected result and flag, the expected reply, and the blacklist
    // text afterwards or Gone.
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("blacklist");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("banned");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("blacklistAfter");

    const QString chatText = QStringLiteral("Вы забанены в чате. Попробуйте обратиться к боту позже.");
    // The chat ban names number 123. The next two rows show that 1234 and 12 do not match it, so
    // the number field is compared whole, not as a prefix or substring.
    const QString chat = QStringLiteral("Ник:^:123:^:06.03.2008 10:00:00:^:флуд\r\n");
    QTest::newRow("chat ban") << chat << ""
                              << "123" << true << chatText << Gone;
    QTest::newRow("chat ban, longer number") << chat << ""
                                             << "1234" << false << "прежний" << Gone;
    QTest::newRow("chat ban, shorter number") << chat << ""
                                              << "12" << false << "прежний" << Gone;
    // The chat ban decides first. The blacklist line for 123 has already expired, yet it is left
    // in place because the chat ban ended the check before the blacklist was pruned.
    QTest::newRow("chat ban wins over blacklist") << chat << "123:^:04.03.2008:^:x\r\n"
                                                  << "123" << true << chatText << "123:^:04.03.2008:^:x\r\n";

    // The ban runs to the day after the clock's day, so it is still in force, the reply quotes its
    // date and reason, and the line stays.
    const QString tomorrow = QStringLiteral("123:^:06.03.2008:^:спам\r\n");
    QTest::newRow("ban until tomorrow")
        << "" << tomorrow << "123" << true << "Вы забанены до: 06.03.2008\r\nПричина бана: спам" << tomorrow;
    QTest::newRow("whole number field") << "" << tomorrow << "12" << false << "прежний" << tomorrow;
    // Only the first two separators split the line. Everything after them, separators included, is
    // the reason quoted back.
    QTest::newRow("reason holding the separator")
        << ""
        << "123:^:06.03.2008:^:мат:^:и флуд\r\n"
        << "123" << true << "Вы забанены до: 06.03.2008\r\nПричина бана: мат:^:и флуд"
        << "123:^:06.03.2008:^:мат:^:и флуд\r\n";
    // A date that cannot be read still counts as a ban. The text is echoed as written and the line
    // is kept.
    QTest::newRow("date not readable") << ""
                                       << "123:^:когда-нибудь:^:x\r\n"
                                       << "123" << true << "Вы забанены до: когда-нибудь\r\nПричина бана: x"
                                       << "123:^:когда-нибудь:^:x\r\n";
    // A ban ending on the clock's own day counts as expired. Its line is removed, and because it
    // was the only line, the file is deleted rather than left empty.
    QTest::newRow("expires today, only line") << ""
                                              << "123:^:05.03.2008:^:x\r\n"
                                              << "123" << false << "прежний" << Gone;
    // A first matching line that has expired ends the check unbanned. Both lines for 123 go,
    // including the later one dated years ahead. Lines for 7 and 8 stay in order.
    QTest::newRow("expired, other lines kept")
        << ""
        << "7:^:01.01.2030:^:a\r\n123:^:04.03.2008:^:x\r\n8:^:01.01.2030:^:b\r\n123:^:01.01.2030:^:y\r\n"
        << "123" << false << "прежний"
        << "7:^:01.01.2030:^:a\r\n8:^:01.01.2030:^:b\r\n";
    // The scan stops at the empty line, so the 123 line after it is never seen: no ban, and the
    // file is not rewritten.
    QTest::newRow("after an empty line") << ""
                                         << "7:^:01.01.2030:^:a\r\n\r\n123:^:06.03.2008:^:x\r\n"
                                         << "123" << false << "прежний"
                                         << "7:^:01.01.2030:^:a\r\n\r\n123:^:06.03.2008:^:x\r\n";
    // Neither file exists. The sender passes, and the check creates no blacklist.
    QTest::newRow("in neither list") << ""
                                     << ""
                                     << "123" << false << "прежний" << Gone;
}

void tst_Records::bans()
{
    QFETCH(QString, chat);
    QFETCH(QString, blacklist);
    QFETCH(QString, sender);
    QFETCH(bool, banned);
    QFETCH(QString, reply);
    QFETCH(QString, blacklistAfter);
    // An empty column leaves the file missing, which the ban check must take as no bans, not as an
    // error.
    if (!chat.isEmpty())
        mustWrite(TextFile::writeAll(ChatBans, chat));
    if (!blacklist.isEmpty())
        mustWrite(TextFile::writeAll(Blacklist, blacklist));
    MessageState state = message(sender);
    // The return value and senderBanned must agree. replyText is overwritten only when banned;
    // otherwise it stays "прежний".
    QCOMPARE(checkBans(state), banned);
    QCOMPARE(state.senderBanned, banned);
    QCOMPARE(state.replyText, reply);
    // Gone covers both a deleted file and one that was never written.
    if (blacklistAfter == Gone)
        QVERIFY(!TextFile::exists(Blacklist));
    else
        QCOMPARE(TextFile::readAll(Blacklist), blacklistAfter);
    // For rows without a chat file, this also shows that reading a missing file gives an empty
    // string.
    QCOMPARE(TextFile::readAll(ChatBans), chat); // never written
}

void tst_Records::statisticsOfADay()
{
    // The first message from a number returns true (a new user). It writes the day counter as " 1
    // ", lists the number in the hints and starts the sender's day file.
    QVERIFY(recordStatistics(message(QStringLiteral("123"), QStringLiteral("привет\r\nвторая"))));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 1 \r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Хинты.txt")), QStringLiteral("123\r\n"));
    // Entry format: date, then the time with the hour unpadded (9:05:07), then the number and
    // text. Each further line of the text is indented by one space.
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\123.txt")),
             QStringLiteral("05.03.2008 - 9:05:07 - 123 : привет\r\n вторая\r\n"));

    // A minute later the same number returns false because it is already known. The counter still
    // counts the message, 123 is not hinted twice, and the new sender 456 brings the counter to 3.
    m_clock.advanceSecs(60);
    QVERIFY(!recordStatistics(message(QStringLiteral("123"), QStringLiteral("ещё"))));
    QVERIFY(recordStatistics(message(QStringLiteral("456"), QStringLiteral("я"))));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 3 \r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Хинты.txt")), QStringLiteral("123\r\n456\r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\123.txt")),
             QStringLiteral(
                 "05.03.2008 - 9:05:07 - 123 : привет\r\n вторая\r\n05.03.2008 - 9:06:07 - 123 : ещё\r\n"));
    // The users list gets each new number once, in the order first seen.
    QCOMPARE(TextFile::readAll(Records::UsersPath), QStringLiteral("123\r\n456\r\n"));
}

void tst_Records::newUserReported()
{
    // Pre-seeded list: "2" is found and the file is not rewritten, while "3" is appended with the
    // same CR LF ending.
    mustWrite(TextFile::writeAll(Records::UsersPath, QStringLiteral("1\r\n2\r\n")));
    QVERIFY(!recordStatistics(message(QStringLiteral("2"))));
    QCOMPARE(TextFile::readAll(Records::UsersPath), QStringLiteral("1\r\n2\r\n"));
    QVERIFY(recordStatistics(message(QStringLiteral("3"))));
    QCOMPARE(TextFile::readAll(Records::UsersPath), QStringLiteral("1\r\n2\r\n3\r\n"));
}

void tst_Records::listedUserFoundInEveryFileForm_data()
{
    // Raw bytes of the users list in the shapes a hand or another program might leave. Every row
    // lists 1 and 2 and never 3.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n");
    QTest::newRow("LF") << QByteArray("1\n2\n");
    QTest::newRow("CR") << QByteArray("1\r2\r");
    QTest::newRow("no end after the last") << QByteArray("1\r\n2");
    QTest::newRow("an empty line between") << QByteArray("1\r\n\r\n2\r\n");
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF"
                                                       "1\r\n2\r\n");
    // 13, 31 and 303 contain the digit 3 but are not the number 3. Lines must match whole for 3 to
    // stay new.
    QTest::newRow("numbers with 3 in them") << QByteArray("13\r\n31\r\n303\r\n1\r\n2\r\n");
    // 302 lines ended by CR alone: "1", the numbers 100 to 399, then "2" with no line end. None of
    // 300 to 399 equals 3.
    QByteArray many = "1\r";
    for (int n = 100; n < 400; ++n)
        many += QByteArray::number(n) + '\r';
    QTest::newRow("hundreds of lines ended by CR alone") << many + "2";
}

// The user list as a hand or another program may have left it: a listed number is known
// in every form the readers take, and an unlisted one is new.
void tst_Records::listedUserFoundInEveryFileForm()
{
    QFETCH(QByteArray, bytes);
    mustWrite(TextFile::writeBytes(Records::UsersPath, bytes));
    // Both listed numbers read as known, whatever the line endings or the mark at the start of the
    // file.
    QVERIFY(!recordStatistics(message(QStringLiteral("2"))));
    QVERIFY(!recordStatistics(message(QStringLiteral("1"))));
    // 3 is new and gets appended. The second call must find it, so the append may not run it into
    // a last line that had no ending ("2" followed by "3" would read as 23).
    QVERIFY(recordStatistics(message(QStringLiteral("3"))));
    QVERIFY(!recordStatistics(message(QStringLiteral("3"))));
}

void tst_Records::hintsScanStopsAtEmptyLine()
{
    // The hints file has an empty line before 123. The counter starts from a hand-written 41.
    mustWrite(TextFile::writeAll(Day + QStringLiteral("\\Хинты.txt"), QStringLiteral("1\r\n\r\n123\r\n")));
    mustWrite(TextFile::writeAll(Day + QStringLiteral("\\Обращения.txt"), QStringLiteral(" 41 \r\n")));
    // The return value is not checked here, only the files.
    recordStatistics(message(QStringLiteral("123")));
    // 123 after the empty line is not found, so it is appended again. The counter is read and
    // incremented: 41 becomes 42.
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Хинты.txt")),
             QStringLiteral("1\r\n\r\n123\r\n123\r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 42 \r\n"));
}

void tst_Records::newDayNewFolder()
{
    recordStatistics(message(QStringLiteral("123")));
    // One day later the same number opens a new day folder. There the counter starts at 1 and 123
    // is hinted afresh, while the earlier day's counter stays at 1.
    m_clock.advanceDays(1);
    recordStatistics(message(QStringLiteral("123")));
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Статистика\\06.03.2008\\Обращения.txt")),
             QStringLiteral(" 1 \r\n"));
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Статистика\\06.03.2008\\Хинты.txt")),
             QStringLiteral("123\r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 1 \r\n"));
}

void tst_Records::messageLogNewestFirst()
{
    // The folder "\Логи" does not exist yet: it is created.
    logMessage(message(QStringLiteral("1"), QStringLiteral("первое")));
    // The first entry stands alone, with no empty line after it.
    QCOMPARE(TextFile::readAll(Records::MessageLogPath),
             QStringLiteral("05.03.2008 - 9:05:07 - 1 : первое\r\n"));
    // An hour later, so the second entry shows 10:05:07.
    m_clock.advanceSecs(3600);
    logMessage(message(QStringLiteral("2"), QStringLiteral("второе\r\nстрока")));
    // The newer entry goes before the old text, and a CR LF is added after the old text. After two
    // writes the log ends in one empty line.
    QCOMPARE(
        TextFile::readAll(Records::MessageLogPath),
        QStringLiteral(
            "05.03.2008 - 10:05:07 - 2 : второе\r\n строка\r\n05.03.2008 - 9:05:07 - 1 : первое\r\n\r\n"));
}

// The message log and the sender's day file hold one entry for a message, made once:
// messages of one second, one after another, each get their own.
void tst_Records::logAndDayFileTakeTheSameEntry()
{
    // Expected entries for five messages in the same second. Bare LF and bare CR each become CR LF
    // plus the one-space indent. The row starting with the "!Выключить" command expects everything
    // after its colon written as "***".
    const struct
    {
        const char *uin;
        QString text;
        QString entry;
    } rows[] = {
        {"123", QStringLiteral("привет"), QStringLiteral("05.03.2008 - 9:05:07 - 123 : привет\r\n")},
        {"123", QStringLiteral("привет\r\nвторая"),
         QStringLiteral("05.03.2008 - 9:05:07 - 123 : привет\r\n вторая\r\n")},
        {"123", QStringLiteral("а\nб\rв"), QStringLiteral("05.03.2008 - 9:05:07 - 123 : а\r\n б\r\n в\r\n")},
        {"456", QStringLiteral("а\nб\rв"), QStringLiteral("05.03.2008 - 9:05:07 - 456 : а\r\n б\r\n в\r\n")},
        {"456", QStringLiteral("!Выключить :секрет"),
         QStringLiteral("05.03.2008 - 9:05:07 - 456 : !Выключить :***\r\n")},
    };
    QString log;
    QHash<QString, QString> days;
    for (const auto &row : rows) {
        MessageState state = message(QString::fromLatin1(row.uin), row.text);
        // Sets the receive time once, so the log writer and the statistics writer stamp the same
        // moment.
        state.receivedAt = m_clock.now();
        // The log and the statistics are fed the same state one after the other, and both must
        // produce the row's entry exactly.
        logMessage(state);
        recordStatistics(state);
        // The log is expected newest first, while each day file is expected oldest first, one file
        // per sender number.
        log.prepend(row.entry);
        days[state.senderUin] += row.entry;
    }
    // (Each entry put before the old text adds an empty line after it, as the log always has.)
    QCOMPARE(TextFile::readAll(Records::MessageLogPath), log + QStringLiteral("\r\n").repeated(4));
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        QCOMPARE(TextFile::readAll(Day + QLatin1Char('\\') + it.key() + QStringLiteral(".txt")), it.value());
}

void tst_Records::messageLogKeepsEveryByte()
{
    // The old log holds every byte value from 0 to 255 and then CR LF. Prepending an entry must
    // leave those bytes exactly as they were.
    QByteArray old;
    for (int b = 0; b < 256; ++b)
        old.append(char(b));
    old += "\r\n";
    mustWrite(TextFile::writeBytes(Records::MessageLogPath, old));
    logMessage(message(QStringLiteral("1"), QStringLiteral("ё")));
    // Expected bytes: the new entry in CP1251 (the letter is a single byte), the old bytes
    // untouched, then the usual added CR LF.
    QCOMPARE(TextFile::readBytes(Records::MessageLogPath),
             QByteArray("05.03.2008 - 9:05:07 - 1 : \xb8\r\n") + old + "\r\n");
}

void tst_Records::messageLogAfterKillAndRestart()
{
    // The log starts with one hand-written entry. Its bytes on disk become the base of the
    // expected text.
    mustWrite(TextFile::writeBytes(Records::MessageLogPath, "05.03.2008 - 9:00:00 - 9 : old\r\n"));
    // The expected log: one whole rewrite per message, as the log has always been kept.
    QByteArray expected = TextFile::readBytes(Records::MessageLogPath);
    // Logs a message and updates the expected bytes by the log's rule: new entry, old text, CR LF.
    // The clock then moves one second so every entry has its own time.
    const auto logged = [&](const QString &uin, const QString &text) {
        logMessage(message(uin, text));
        // The hour is formatted unpadded (H), and the text goes through the same line splitting
        // and CP1251 encoding the log uses.
        expected = QByteArray("05.03.2008 - ") +
                   m_clock.now().time().toString(QStringLiteral("H:mm:ss")).toLatin1() + " - " +
                   uin.toLatin1() + " : " + Cp1251::encode(TextFile::entryLines(text)) + "\r\n" + expected +
                   "\r\n";
        m_clock.advanceSecs(1);
    };
    logged(QStringLiteral("1"), QStringLiteral("раз"));
    logged(QStringLiteral("2"), QStringLiteral("два\r\nстроки"));
    Storage::instance().flushAll(); // a run that ended normally
    // After a flush the file holds the seeded entry and entries 1 and 2.
    QCOMPARE(TextFile::readBytes(Records::MessageLogPath), expected);

    // Entries 3 and 4 are logged but never flushed before storage is dropped.
    logged(QStringLiteral("3"), QStringLiteral("три"));
    logged(QStringLiteral("4"), QStringLiteral("четыре"));
    Storage::discard();        // kill -9: nothing folded, the journal stays
    Records::openMessageLog(); // the restart
    // After the reopen, the file on disk must already hold entries 3 and 4, so an unflushed entry
    // survives a killed run.
    QCOMPARE(TextFile::readBytes(Records::MessageLogPath), expected);
    logged(QStringLiteral("5"), QStringLiteral("пять"));
    // Read straight after logging, with no flush in between, the file must already show the fifth
    // entry.
    QCOMPARE(TextFile::readBytes(Records::MessageLogPath), expected);
}

void tst_Records::statisticsFollowHandEdits()
{
    // Two users recorded, so the counter, the hints and the users list all exist before the hand
    // edits.
    recordStatistics(message(QStringLiteral("1")));
    recordStatistics(message(QStringLiteral("2")));
    // The operator edits the day's files while the bot runs.
    QVERIFY(TextFile::writeAll(Day + QStringLiteral("\\Обращения.txt"), QStringLiteral(" 100 \r\n")));
    // The hints file is rewritten with QFile, outside TextFile, and the users list is removed
    // outright. The next message must see both changes.
    QFile hints(ProgramFolder::path(Day + QStringLiteral("\\Хинты.txt")));
    QVERIFY(hints.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hints.write("2\r\n");
    hints.close();
    QVERIFY(QFile::remove(ProgramFolder::path(Records::UsersPath)));

    // User 1 is new again because the users list was deleted. The counter goes from the
    // hand-written 100 to 101, 1 is hinted after the hand-written 2, and the list is recreated
    // holding only 1.
    QVERIFY(recordStatistics(message(QStringLiteral("1"))));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Обращения.txt")), QStringLiteral(" 101 \r\n"));
    QCOMPARE(TextFile::readAll(Day + QStringLiteral("\\Хинты.txt")), QStringLiteral("2\r\n1\r\n"));
    QCOMPARE(TextFile::readAll(Records::UsersPath), QStringLiteral("1\r\n"));
    // The counter is written in batches: the exit's flush leaves it whole on disk.
    recordStatistics(message(QStringLiteral("1")));
    Storage::instance().flushAll();
    // Read with a plain QFile, outside TextFile, to see the bytes actually on disk after the
    // flush: 101 plus one more message makes 102.
    QFile counter(ProgramFolder::path(Day + QStringLiteral("\\Обращения.txt")));
    QVERIFY(counter.open(QIODevice::ReadOnly));
    QCOMPARE(counter.readAll(), QByteArray(" 102 \r\n"));
}

void tst_Records::refusedWriteKeepsAnswering()
{
    // Counts every problem storage reports, whatever its kind, path or text.
    int reports = 0;
    Storage::setReporter([&reports](Storage::Problem, const QString &, const QString &) { ++reports; });
    // A file where the statistics folder should be: the disk refuses every write there.
    QVERIFY(TextFile::writeAll(Records::StatisticsFolder, QStringLiteral("x")));
    // Answers leave through this timer. tick() delivers what processMessage queued, so no real
    // timer or event loop is needed.
    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    QList<QString> sent;
    // The send function records the answer text and reports success, so every answer that reaches
    // it counts as sent.
    AnswerEngine engine(timer1, [&sent](int, const QString &text, const QString &) {
        sent.append(text);
        return true;
    });
    timer1.setInterval(1);
    // A one-command base in the common command file, answering "привет" with "здравствуй".
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                                 QStringLiteral("Команда: привет\r\nДействие: здравствуй\r\n====\r\n")));
    // Three identical messages on slot 1, each processed and then delivered by a tick, while every
    // statistics write is refused.
    for (int i = 0; i < 3; ++i) {
        MessageState state = message(QStringLiteral("123"), QStringLiteral("привет"));
        state.slot = 1;
        engine.processMessage(state);
        timer1.tick();
    }
    Storage::instance().flushAll();
    // All three were answered: refused statistics writes do not stop the engine from answering.
    QCOMPARE(sent, QList<QString>(3, QStringLiteral("здравствуй")));
    // At least one report, so the refusals are not silent.
    QVERIFY(reports >= 1);
    QVERIFY(reports <= 4); // once per file and kind, not once per message
}

void tst_Records::editedCommandBaseChangesNextAnswer()
{
    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    QList<QString> sent;
    AnswerEngine engine(timer1, [&sent](int, const QString &text, const QString &) {
        sent.append(text);
        return true;
    });
    timer1.setInterval(1);
    const QString common = QStringLiteral("\\Команды\\Общая.txt");
    mustWrite(TextFile::writeAll(common, QStringLiteral("Команда: привет\r\nДействие: первый\r\n====\r\n")));
    // Sends "привет" and delivers it, returning the last answer sent, or an empty string when
    // nothing went out.
    const auto ask = [&] {
        MessageState state = message(QStringLiteral("123"), QStringLiteral("привет"));
        state.slot = 1;
        engine.processMessage(state);
        timer1.tick();
        return sent.isEmpty() ? QString() : sent.takeLast();
    };
    QCOMPARE(ask(), QStringLiteral("первый"));
    // Edited by hand while the bot runs (same length, same file).
    QFile file(ProgramFolder::path(common));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The words are replaced in the raw CP1251 bytes, and the file is written from offset 0
    // without truncation. Because the byte count is unchanged, the change has to be noticed from
    // the new content, not from a new size.
    const QByteArray edited = file.readAll().replace(Cp1251::encode(u"первый"), Cp1251::encode(u"второй"));
    QVERIFY(file.seek(0));
    file.write(edited);
    file.close();
    // The next message must already get the edited answer.
    QCOMPARE(ask(), QStringLiteral("второй"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_Records)
#include "tst_records.moc"
