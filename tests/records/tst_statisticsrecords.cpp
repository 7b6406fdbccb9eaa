// The statistics as the windows read them, written by the answer engine's own records
// during the test: counts held back in memory are seen, days are apart, the per-number
// filter cuts by date and time.
#include "core/clock.h"
#include "core/cp1251.h"
#include "records/messagerecords.h"
#include "records/statisticsrecords.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/badlinereport.h"
#include "support/hostiletexts.h"
#include "support/incomingmessage.h"
#include "support/programhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>

// Each test runs over a fresh ProgramHome with a FixedClock installed as the Clock instance, so
// every date and time in the expected lines, such as 10.12.2026 - 9:05:07, comes from m_clock, and
// Storage is discarded on both sides of each test.
class tst_StatisticsRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dayAsTheEngineRecordedIt();
    void aNewDayGoesToItsOwnFolder();
    void sendersOfEveryForm_data();
    void sendersOfEveryForm();
    void filterMessages_data();
    void filterMessages();
    void requestsPerDay();
    void hostileTextIsOneMessage_data();
    void hostileTextIsOneMessage();
    void countFileForms_data();
    void countFileForms();
    void dayTextsThatLeaveTheFolder_data();
    void dayTextsThatLeaveTheFolder();
    void badLineReportedOncePerVersion_data();
    void badLineReportedOncePerVersion();
    void linesThatAreNoNumberLeftOut();
    void ownAppendsAreNoNews_data();
    void ownAppendsAreNoNews();
    void counterWrittenInPlace_data();
    void counterWrittenInPlace();
    void counterGrowsWithoutSyncsOfItsOwn_data();
    void counterGrowsWithoutSyncsOfItsOwn();
    void timeOfArrivalInEveryRecord();

private:
    void record(const QString &uin, const QString &text);
    std::unique_ptr<ProgramHome> m_home;
    // Starts at 10.12.2026 9:05:07; init sets it back to that moment before every test, so a day
    // or minute advanced by one test never carries into the next.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7))};
};

void tst_StatisticsRecords::init()
{
    // Drops whatever Storage still holds from an earlier test before the new program folder is
    // made, so counts and lists begin from the files alone.
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7)));
    // Installed after the time is set, so the first record already reads 9:05:07.
    Clock::setInstance(&m_clock);
}

void tst_StatisticsRecords::cleanup()
{
    // The reverse of init: Storage first, then the clock instance, then the program folder.
    Storage::discard();
    Clock::setInstance(nullptr);
    m_home.reset();
}

void tst_StatisticsRecords::record(const QString &uin, const QString &text)
{
    // Goes through the same recordStatistics the engine calls, so the times written follow m_clock
    // at the moment of each call.
    recordStatistics(message(uin, text));
}

void tst_StatisticsRecords::dayAsTheEngineRecordedIt()
{
    record("111", "привет");
    // The step shows in the lines: the first message stays at 9:05:07 and the third is written at
    // 9:06:07.
    m_clock.advanceSecs(60);
    record("222", "как дела");
    record("111", "ещё");
    // The counter is written in batches; the reader sees the current count anyway.
    QCOMPARE(StatisticsRecords::requestCount("10.12.2026"), QStringLiteral("3"));
    // Each number once, though 111 wrote twice.
    QCOMPARE(StatisticsRecords::numbers("10.12.2026"), QStringList({"111", "222"}));
    // Only 111's messages, each as date - unpadded hour:mm:ss - number : text, ended by CRLF.
    QCOMPARE(StatisticsRecords::messagesText("10.12.2026", "111"),
             QStringLiteral("10.12.2026 - 9:05:07 - 111 : привет\r\n10.12.2026 - 9:06:07 - 111 : ещё\r\n"));
    QCOMPARE(StatisticsRecords::usersSinceStart(), QStringList({"111", "222"}));
    // A hand-edited list with an empty line lists no empty number.
    QVERIFY(TextFile::writeBytes("\\Статистика\\10.12.2026\\Хинты.txt", "111\r\n\r\n222\r\n"));
    QCOMPARE(StatisticsRecords::numbers("10.12.2026"), QStringList({"111", "222"}));
    // A day without statistics.
    QCOMPARE(StatisticsRecords::requestCount("09.12.2026"), QStringLiteral("0"));
    QVERIFY(StatisticsRecords::numbers("09.12.2026").isEmpty());
    QCOMPARE(StatisticsRecords::messagesText("09.12.2026", "111"), QString());
}

void tst_StatisticsRecords::aNewDayGoesToItsOwnFolder()
{
    record("111", "вечер");
    // One second after midnight: the 11th gets its own counter and list, and the 10th keeps its
    // single request.
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(0, 0, 1)));
    record("111", "утро");
    record("222", "утро");
    QCOMPARE(StatisticsRecords::requestCount("10.12.2026"), QStringLiteral("1"));
    QCOMPARE(StatisticsRecords::requestCount("11.12.2026"), QStringLiteral("2"));
    QCOMPARE(StatisticsRecords::numbers("10.12.2026"), QStringList({"111"}));
    QCOMPARE(StatisticsRecords::numbers("11.12.2026"), QStringList({"111", "222"}));
    QCOMPARE(StatisticsRecords::messagesText("11.12.2026", "111"),
             QStringLiteral("11.12.2026 - 0:00:01 - 111 : утро\r\n"));
    // The users list spans days, so 111 is listed once though he wrote on both.
    QCOMPARE(StatisticsRecords::usersSinceStart(), QStringList({"111", "222"}));
}

void tst_StatisticsRecords::sendersOfEveryForm_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("kept"); // a day file of his own in the day's folder
    QTest::newRow("a number") << "123456" << true;
    QTest::newRow("a screen name") << "Vasya" << true;
    // Both separator forms are tried, since program paths here use backslashes and paths on disk
    // use slashes.
    QTest::newRow("up and out") << "../../../вне" << false;
    QTest::newRow("up and out, backslashes") << "..\\..\\..\\вне" << false;
}

// A sender's name makes his day file's name: a number, a screen name, never a way out of
// the program folder.
void tst_StatisticsRecords::sendersOfEveryForm()
{
    QFETCH(QString, sender);
    QFETCH(bool, kept);
    record(sender, "текст");
    // Flushed because the checks below read the disk with QFile, not through Storage.
    Storage::instance().flushAll();
    // Where the way up would lead, from the day's folder to above the program folder.
    for (const QString &folder : {QStringLiteral("/Статистика"), QString(), QStringLiteral("/..")})
        QVERIFY(!QFile::exists(m_home->path() + folder + QStringLiteral("/вне.txt")));
    // For the way-out rows the open fails, so kept being false also checks that no file of that
    // name was made in the day's folder.
    QFile own(m_home->path() + QStringLiteral("/Статистика/10.12.2026/%1.txt").arg(sender));
    QCOMPARE(own.open(QIODevice::ReadOnly), kept);
    if (kept)
        QCOMPARE(own.readAll(),
                 Cp1251::encode(QStringLiteral("10.12.2026 - 9:05:07 - %1 : текст\r\n").arg(sender)));
    // A sender whose file is refused still counts: the counter is 1 in every row.
    QCOMPARE(StatisticsRecords::requestCount("10.12.2026"), QStringLiteral("1"));
}

void tst_StatisticsRecords::filterMessages_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("kept");
    const QString first = QStringLiteral("10.12.2026 - 9:05:07 - 111 : утро");
    const QString second = QStringLiteral("10.12.2026 - 21:00:00 - 111 : вечер");
    // The first message has a second line; the filter keeps only its dated first line, so first
    // ends at утро.
    QTest::newRow("the whole day, first lines of a long message only") << "10.12.2026"
                                                                       << "" << QStringList{first, second};
    // 9:05:07 and 09:05:07 both pick the first message, so the hour matches with or without its
    // leading zero.
    QTest::newRow("exact time, unpadded hour") << "10.12.2026"
                                               << "9:05:07" << QStringList{first};
    QTest::newRow("exact time, padded hour") << "10.12.2026"
                                             << "09:05:07" << QStringList{first};
    QTest::newRow("exact time of the evening") << "10.12.2026"
                                               << "21:00:00" << QStringList{second};
    // One second off keeps nothing: the time must match to the second.
    QTest::newRow("time without a message") << "10.12.2026"
                                            << "9:05:08" << QStringList{};
    QTest::newRow("another date") << "11.12.2026"
                                  << "" << QStringList{};
    // An empty date keeps nothing rather than every day.
    QTest::newRow("empty date") << ""
                                << "" << QStringList{};
}

void tst_StatisticsRecords::filterMessages()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    // Recorded at 9:05:07 with a line break inside the text.
    record("111", "утро\r\nвторая строка");
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(21, 0)));
    record("111", "вечер");
    // QTEST compares with the kept column of the current row.
    QTEST(StatisticsRecords::filterMessages(date, "111", time), "kept");
}

void tst_StatisticsRecords::hostileTextIsOneMessage_data()
{
    // The rows and their text column come from HostileTexts.
    HostileTexts::addRows();
}

// Whatever the user typed is one message of his in the day file: no line of it reads as
// a message of its own, of another day or another number.
void tst_StatisticsRecords::hostileTextIsOneMessage()
{
    QFETCH(QString, text);
    record("111", text);
    record("111", "ещё");
    const QString prefix = QStringLiteral("10.12.2026 - 9:05:07 - 111 : ");
    // Two messages kept: the hostile text, however many lines it spans, is one, and ещё is the
    // other.
    const QStringList kept = StatisticsRecords::filterMessages("10.12.2026", "111", QString());
    QCOMPARE(kept.size(), 2);
    QVERIFY(kept.at(0).startsWith(prefix));
    QCOMPARE(kept.at(1), prefix + QStringLiteral("ещё"));
    // Nothing in the text reads as another date or a time of its own; 9:00:00 matches nothing,
    // since both messages were recorded at 9:05:07.
    QVERIFY(StatisticsRecords::filterMessages("11.12.2026", "111", QString()).isEmpty());
    QVERIFY(StatisticsRecords::filterMessages("10.12.2026", "111", "9:00:00").isEmpty());
    const QStringList lines = TextFile::readLines("\\Статистика\\10.12.2026\\111.txt");
    QVERIFY(lines.at(0).startsWith(prefix));
    // mid(1, size - 2) leaves out the first line and the last, which is the ещё message; every
    // line between must be a continuation.
    for (const QString &line : lines.mid(1, lines.size() - 2))
        QVERIFY2(TextFile::isContinuation(line), qPrintable(line.left(80)));
    // Splitting the whole text with entries also gives two, so that reader agrees with the filter.
    QCOMPARE(TextFile::entries(StatisticsRecords::messagesText("10.12.2026", "111")).size(), 2);
    QCOMPARE(StatisticsRecords::numbers("10.12.2026"), QStringList{"111"});
}

void tst_StatisticsRecords::requestsPerDay()
{
    record("1", "a");
    // To the 12th, leaving the 11th without records.
    m_clock.advanceDays(2);
    record("1", "b");
    record("2", "c");
    const QList<StatisticsRecords::DayCount> days =
        StatisticsRecords::requestsPerDay(QDate(2026, 12, 9), QDate(2026, 12, 12));
    QCOMPARE(days.size(), 4);
    QList<qint64> counts;
    for (const auto &day : days)
        counts.append(day.requests);
    QCOMPARE(counts, QList<qint64>({0, 1, 0, 2}));
    QCOMPARE(days.first().date, QDate(2026, 12, 9));
    const QList<StatisticsRecords::DayCount> mine =
        StatisticsRecords::messagesPerDay("2", QDate(2026, 12, 10), QDate(2026, 12, 12));
    QCOMPARE(mine.size(), 3);
    QCOMPARE(mine.last().requests, 1);
    QCOMPARE(mine.first().requests, 0);
    // A reversed range gives an empty list.
    QVERIFY(StatisticsRecords::requestsPerDay(QDate(2026, 12, 12), QDate(2026, 12, 9)).isEmpty());
}

void tst_StatisticsRecords::countFileForms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    // The counter may be padded with blanks and CRLF or be bare digits; both read as the trimmed
    // number.
    QTest::newRow("print form") << QByteArray(" 17 \r\n") << "17";
    QTest::newRow("bare digits") << QByteArray("5") << "5";
    QTest::newRow("zero") << QByteArray(" 0 \r\n") << "0";
    // An empty file and a word both read as 0.
    QTest::newRow("empty") << QByteArray() << "0";
    QTest::newRow("words") << QByteArray("много") << "0";
    // Beyond 64 bits the count stays at the largest it can show.
    QTest::newRow("beyond 64 bits") << QByteArray("2E21") << "9223372036854775807";
    QTest::newRow("far beyond") << QByteArray("1E300\r\n") << "9223372036854775807";
    // Below the 64-bit range the count shows 0, not the lowest value.
    QTest::newRow("negative beyond") << QByteArray("-2E21") << "0";
}

void tst_StatisticsRecords::countFileForms()
{
    QFETCH(QByteArray, file);
    // A day never recorded, so only these bytes decide the count.
    QVERIFY(TextFile::writeBytes("\\Статистика\\01.01.2026\\Обращения.txt", file));
    QTEST(StatisticsRecords::requestCount("01.01.2026"), "shown");
}

void tst_StatisticsRecords::dayTextsThatLeaveTheFolder_data()
{
    QTest::addColumn<QString>("day");
    // Each row names a day that would climb out of Статистика into Логи.
    QTest::newRow("parent") << "..";
    QTest::newRow("path") << "../Логи";
    QTest::newRow("backslash") << "..\\Логи";
}

void tst_StatisticsRecords::dayTextsThatLeaveTheFolder()
{
    QFETCH(QString, day);
    // Decoys: read as a day folder, Логи would give the number 999 and the count 3.
    QVERIFY(TextFile::writeBytes("\\Логи\\Хинты.txt", "999\r\n"));
    QVERIFY(TextFile::writeBytes("\\Логи\\Обращения.txt", " 3 \r\n"));
    QVERIFY(!StatisticsRecords::isDayText(day));
    QVERIFY(StatisticsRecords::numbers(day).isEmpty());
    QCOMPARE(StatisticsRecords::requestCount(day), QStringLiteral("0"));
}

void tst_StatisticsRecords::badLineReportedOncePerVersion_data()
{
    // Each row: the file, a good content, the bad bytes, the line of the bad line in them, and the
    // read that must meet it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<std::function<void()>>("read");
    using Read = std::function<void()>;
    const QString counter = QStringLiteral("\\Статистика\\01.01.2026\\Обращения.txt");
    const Read readCount = [] { StatisticsRecords::requestCount(QStringLiteral("01.01.2026")); };
    QTest::newRow("counter: a word") << counter << QByteArray(" 17 \r\n") << QByteArray("много\r\n") << 1
                                     << readCount;
    QTest::newRow("counter: two numbers")
        << counter << QByteArray("\r\n5\r\n\r\n") << QByteArray(" 5 \r\n\r\n 6 \r\n") << 3 << readCount;
    QTest::newRow("counter: binary") << counter << QByteArray(" 0 ") << QByteArray(" 5\x01 \r\n") << 1
                                     << readCount;
    QTest::newRow("counter: the chart meets it")
        << counter << QByteArray(" 3 \r\n") << QByteArray("три\r\n") << 1
        << Read([] { StatisticsRecords::requestsPerDay(QDate(2025, 12, 31), QDate(2026, 1, 2)); });
    QTest::newRow("counter: the next message meets it")
        << QStringLiteral("\\Статистика\\10.12.2026\\Обращения.txt") << QByteArray(" 3 \r\n")
        << QByteArray("\r\nмного\r\n") << 2 << Read([] {
               recordStatistics(message(QStringLiteral("111"), QStringLiteral("x")));
               Storage::instance().flushAll();
           });
    QTest::newRow("numbers of the day: a name")
        << QStringLiteral("\\Статистика\\01.01.2026\\Хинты.txt") << QByteArray("111\r\n\r\n222\r\n")
        << QByteArray("111\r\nВася\r\n") << 2
        << Read([] { StatisticsRecords::numbers(QStringLiteral("01.01.2026")); });
    QTest::newRow("users since start: a huge line")
        << Records::UsersPath << QByteArray("111\r\n")
        << QByteArray("111\r\n\r\n") + QByteArray(100000, '1') + "\r\n"
        << 3 << Read([] { StatisticsRecords::usersSinceStart(); });
}

void tst_StatisticsRecords::badLineReportedOncePerVersion()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(std::function<void()>, read);
    // The helper takes its arguments in another order: bytes and line before read, the good
    // content last.
    checkBadLineReportedOncePerVersion(file, bytes, line, read, good);
}

void tst_StatisticsRecords::linesThatAreNoNumberLeftOut()
{
    // Вася and the control byte are no numbers and are left out, leaving 111 and 222.
    QVERIFY(TextFile::writeBytes("\\Статистика\\01.01.2026\\Хинты.txt", "111\r\nВася\r\n\x01\r\n222\r\n"));
    QCOMPARE(StatisticsRecords::numbers(QStringLiteral("01.01.2026")), (QStringList{"111", "222"}));
    // A message typed with line breaks goes on over lines without a date: they are part of it.
    record(QStringLiteral("111"), QStringLiteral("раз\r\nдва"));
    int reports = 0;
    // Counts every problem reported from here on, after the non-numbers were read.
    Storage::setReporter([&reports](Storage::Problem, const QString &, const QString &) { ++reports; });
    // One message, though it spans two lines.
    QCOMPARE(StatisticsRecords::filterMessages(QStringLiteral("10.12.2026"), QStringLiteral("111"), QString())
                 .size(),
             1);
    QVERIFY(StatisticsRecords::messagesText(QStringLiteral("10.12.2026"), QStringLiteral("111"))
                .contains(QStringLiteral("два")));
    Storage::setReporter({});
    // Nothing reported: the undated line два is a continuation, not a bad line.
    QCOMPARE(reports, 0);
}

void tst_StatisticsRecords::ownAppendsAreNoNews_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::function<void()>>("read");
    // Both files get an append when a new number writes; each read is the one that would see the
    // change.
    QTest::newRow("users since start")
        << Records::UsersPath << std::function<void()>([] { StatisticsRecords::usersSinceStart(); });
    QTest::newRow("numbers of the day")
        << QStringLiteral("\\Статистика\\10.12.2026\\Хинты.txt")
        << std::function<void()>([] { StatisticsRecords::numbers(QStringLiteral("10.12.2026")); });
}

void tst_StatisticsRecords::ownAppendsAreNoNews()
{
    QFETCH(QString, file);
    QFETCH(std::function<void()>, read);
    // The file starts with 111 and Вася, then a message from 222 makes the program's own append.
    checkOwnWriteIsNoNews(file, "111\r\nВася\r\n", read,
                          [this] { record(QStringLiteral("222"), QStringLiteral("x")); });
}

void tst_StatisticsRecords::counterWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("before"); // the file before the first message; "-": none
    QTest::addColumn<QString>("between");   // what happens between the two batches
    QTest::addColumn<QByteArray>("after");  // the file after the second
    QTest::addColumn<bool>("inPlace");      // the second batch kept the file (no new one)
    // No file: two messages give 2, in print form: a blank, the digits, a blank and CRLF.
    QTest::newRow("no file, next second") << QByteArray("-") << "" << QByteArray(" 2 \r\n") << true;
    // After a restart the count goes on from the file: 5 and two messages give 7.
    QTest::newRow("a restart") << QByteArray(" 5 \r\n") << "restart" << QByteArray(" 7 \r\n") << true;
    // The hand edit to 40 between the batches is taken up: 40 and the second message give 41.
    QTest::newRow("a hand edit") << QByteArray(" 5 \r\n") << "edit" << QByteArray(" 41 \r\n") << true;
    // 8 and two give 10, one digit wider, still in the same file.
    QTest::newRow("one digit more") << QByteArray(" 8 \r\n") << "" << QByteArray(" 10 \r\n") << true;
    // Bare 7 and two give 9, rewritten in print form.
    QTest::newRow("bare digits") << QByteArray("7") << "" << QByteArray(" 9 \r\n") << true;
}

void tst_StatisticsRecords::counterWrittenInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, between);
    QFETCH(QByteArray, after);
    QFETCH(bool, inPlace);
    const QString counter = m_home->filePath(QStringLiteral("\\Статистика\\10.12.2026\\Обращения.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(counter).path()));
    const auto putOnDisk = [&](const QByteArray &bytes) {
        QFile disk(counter);
        QVERIFY(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(disk.write(bytes), bytes.size());
    };
    if (before != "-")
        putOnDisk(before);
    // Gives 0 if stat fails; equal numbers show the second flush wrote into the same file.
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(counter).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    record(QStringLiteral("111"), QStringLiteral("раз"));
    Storage::instance().flushAll();
    // Taken after the first flush, so the no-file row has a file to compare as well.
    const auto first = inode();
    if (between == QLatin1String("restart")) {
        Storage::discard(); // as a killed process: the next run starts from the file
    } else if (between == QLatin1String("edit")) {
        putOnDisk(" 40 \r\n");
    }
    record(QStringLiteral("222"), QStringLiteral("два"));
    Storage::instance().flushAll();
    QFile disk(counter);
    QVERIFY(disk.open(QIODevice::ReadOnly));
    QCOMPARE(disk.readAll(), after);
    // Every row expects the same inode.
    QCOMPARE(inode() == first, inPlace);
    QCOMPARE(StatisticsRecords::requestCount(QStringLiteral("10.12.2026")),
             QString::fromLatin1(after.trimmed()));
}

void tst_StatisticsRecords::counterGrowsWithoutSyncsOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("the same width") << QByteArray(" 7 \r\n") << 2 << QByteArray(" 9 \r\n");
    QTest::newRow("one digit more") << QByteArray(" 8 \r\n") << 2 << QByteArray(" 10 \r\n");
    // 9 and 91 messages give 100, two digits wider.
    QTest::newRow("two digits more") << QByteArray(" 9 \r\n") << 91 << QByteArray(" 100 \r\n");
}

void tst_StatisticsRecords::counterGrowsWithoutSyncsOfItsOwn()
{
    // The counter announces nothing: a number one digit longer is written in place with
    // the second's other records, synced with them later; it makes no new file and asks
    // the device for nothing of its own.
    QFETCH(QByteArray, before);
    QFETCH(int, messages);
    QFETCH(QByteArray, after);
    Storage &storage = Storage::instance();
    // The journal goes into the program folder, and a short tick interval lets the ticks write the
    // counter within the waits below.
    storage.setJournalFolder(m_home->path());
    storage.setTickInterval(100);
    const QString counter = m_home->filePath(QStringLiteral("\\Статистика\\10.12.2026\\Обращения.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(counter).path()));
    {
        QFile disk(counter);
        QVERIFY(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(disk.write(before), before.size());
    }
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(counter).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    // Taken before any message, so any replacement of the file shows.
    const quint64 first = inode();
    std::mutex lock;
    QStringList own;
    // Keeps every call except Open on a file named from Обращения; the lock guards own both here
    // and where it is read below.
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &path) {
        if (call != FileIo::Call::Open &&
            QFileInfo(path).fileName().startsWith(QStringLiteral("Обращения"))) {
            const std::lock_guard<std::mutex> held(lock);
            own.append(QString::number(int(call)) + QLatin1Char(' ') + path);
        }
    });
    for (int i = 0; i < messages; ++i)
        record(QString::number(100 + i), QStringLiteral("раз"));
    const auto onDisk = [&] {
        QFile disk(counter);
        return disk.open(QIODevice::ReadOnly) ? disk.readAll() : QByteArray();
    };
    // In the page cache within the tick: a killed process loses none of it.
    QTRY_COMPARE_WITH_TIMEOUT(onDisk(), after, 30000);
    // Waits until ticking stops before the recorder is removed, so no late call escapes the check.
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    FileIo::setCallRecorder(nullptr);
    {
        const std::lock_guard<std::mutex> held(lock);
        QVERIFY2(own.isEmpty(), qPrintable(own.join(QStringLiteral("; "))));
    }
    // The same inode as before the first message: no new file was made.
    QCOMPARE(inode(), first);
    QCOMPARE(StatisticsRecords::requestCount(QStringLiteral("10.12.2026")),
             QString::fromLatin1(after.trimmed()));
    // A last flush changes none of the bytes.
    storage.flushAll();
    QCOMPARE(onDisk(), after);
}

void tst_StatisticsRecords::timeOfArrivalInEveryRecord()
{
    // The message came in before midnight; its records are written a moment after.
    MessageState state = message(QStringLiteral("111"), QStringLiteral("ночь"));
    // Received one second before midnight on the 10th, recorded at 0:00:00 on the 11th.
    state.receivedAt = QDateTime(QDate(2026, 12, 10), QTime(23, 59, 59));
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(0, 0, 0)));
    logMessage(state);
    recordStatistics(state);
    Storage::instance().flushAll();
    const QString line = QStringLiteral("10.12.2026 - 23:59:59 - 111 : ночь\r\n");
    QCOMPARE(StatisticsRecords::messagesText(QStringLiteral("10.12.2026"), QStringLiteral("111")), line);
    // The request counts on the day of arrival: 1 on the 10th, 0 on the 11th.
    QCOMPARE(StatisticsRecords::requestCount(QStringLiteral("10.12.2026")), QStringLiteral("1"));
    QCOMPARE(StatisticsRecords::requestCount(QStringLiteral("11.12.2026")), QStringLiteral("0"));
    // The message log gets the same line, with the time of arrival.
    QCOMPARE(TextFile::readAll(Records::MessageLogPath), line);
    // Another message at the same second, the same line as far as the time goes.
    MessageState second = message(QStringLiteral("111"), QStringLiteral("ещё"));
    // Copied, so both messages carry 23:59:59.
    second.receivedAt = state.receivedAt;
    // No flush: the reader sees the new line while it is still in memory.
    recordStatistics(second);
    QCOMPARE(StatisticsRecords::messagesText(QStringLiteral("10.12.2026"), QStringLiteral("111")),
             line + QStringLiteral("10.12.2026 - 23:59:59 - 111 : ещё\r\n"));
}

QTEST_GUILESS_MAIN(tst_StatisticsRecords)
#include "tst_statisticsrecords.moc"
