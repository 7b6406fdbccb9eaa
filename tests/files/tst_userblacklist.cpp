// The user blacklist: the one line format, the ban check's reading, the lift and the
// start-up's purge.
#include "core/programfolder.h"
#include "files/userblacklist.h"
#include "storage/textfile.h"
#include "support/banappender.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// A fixed "today" for the date checks, so isStanding and purgeExpired give the same answers
// whatever day the tests run.
const QDate Today(2026, 12, 10);
// Marks "no file". As a starting value it means the file is not created; as an expected value it
// means the file must not exist.
const QString Gone = QStringLiteral("<gone>");
} // namespace

// Tests UserBlacklist on lines of the form "number:^:until:^:reason" with CRLF ends. Each test
// function runs in a fresh temporary program folder.
class TestUserBlacklist : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void parseLine_data();
    void parseLine();
    void standing_data();
    void standing();
    void banOf_data();
    void banOf();
    void lift_data();
    void lift();
    void purge_data();
    void purge();
    void addReachesTheBanCheck_data();
    void addReachesTheBanCheck();
    void addRefusesAListedNumber();
    void change_data();
    void change();
    void refusal_data();
    void refusal();
    void liftKeepsLinesAnOperatorAppendsMeanwhile();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestUserBlacklist::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    ProgramFolder::setHome(m_home->path());
}

void TestUserBlacklist::cleanup()
{
    m_home.reset();
}

void TestUserBlacklist::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("reason");
    // The fields split at the first two ":^:" separators, so the reason keeps any later
    // separators, and a missing reason is read as empty.
    QTest::newRow("three fields") << "123:^:06.03.2008:^:спам" << true << "123"
                                  << "06.03.2008"
                                  << "спам";
    QTest::newRow("reason with the separator") << "123:^:06.03.2008:^:мат:^:и флуд" << true << "123"
                                               << "06.03.2008"
                                               << "мат:^:и флуд";
    QTest::newRow("no reason") << "123:^:06.03.2008" << true << "123"
                               << "06.03.2008"
                               << "";
    // An empty until field still parses; parseLine does not judge the date.
    QTest::newRow("empty until") << "123:^::^:x" << true << "123"
                                 << ""
                                 << "x";
    // A line with no separator at all is not an entry.
    QTest::newRow("no separator") << "123" << false << ""
                                  << ""
                                  << "";
    QTest::newRow("empty") << "" << false << ""
                           << ""
                           << "";
}

void TestUserBlacklist::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    const std::optional<UserBlacklist::Entry> entry = UserBlacklist::parseLine(line);
    QCOMPARE(entry.has_value(), parsed);
    if (!entry)
        return;
    QTEST(entry->number, "number");
    QTEST(entry->until, "until");
    QTEST(entry->reason, "reason");
    // formatLine must give the line back, except that an entry with an empty reason always gets a
    // trailing separator: "123:^:06.03.2008" formats as "123:^:06.03.2008:^:".
    QCOMPARE(UserBlacklist::formatLine(*entry),
             entry->reason.isEmpty() && !line.endsWith(":^:") ? line + QStringLiteral(":^:") : line);
}

void TestUserBlacklist::standing_data()
{
    QTest::addColumn<QString>("until");
    QTest::addColumn<bool>("standing");
    // A ban stands only while its until date lies after today: 11.12.2026 stands, while today,
    // 10.12.2026, and earlier days do not. A single-digit day is read too.
    QTest::newRow("tomorrow") << "11.12.2026" << true;
    QTest::newRow("today") << "10.12.2026" << false;
    QTest::newRow("yesterday") << "9.12.2026" << false;
    // A date that cannot be read, whether plain text or an impossible day such as 31 February,
    // keeps the ban standing instead of ending it.
    QTest::newRow("not a date") << "навсегда" << true;
    QTest::newRow("impossible date") << "31.02.2026" << true;
}

void TestUserBlacklist::standing()
{
    QFETCH(QString, until);
    QFETCH(bool, standing);
    // The entry is built as number, until, reason, the order Entry is brace-initialized in
    // throughout this file.
    QCOMPARE(UserBlacklist::isStanding({"1", until, ""}, Today), standing);
}

void TestUserBlacklist::banOf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until"); // empty: no ban
    // The first line whose whole number field matches decides, and lines without a separator are
    // skipped.
    QTest::newRow("found") << "7:^:01.01.2030:^:a\r\n123:^:06.03.2008:^:x\r\n"
                           << "123"
                           << "06.03.2008";
    QTest::newRow("first line decides") << "123:^:1.1.2030:^:a\r\n123:^:2.2.2030:^:b\r\n"
                                        << "123"
                                        << "1.1.2030";
    QTest::newRow("whole number field") << "123:^:06.03.2008:^:x\r\n"
                                        << "12"
                                        << "";
    QTest::newRow("line without separator skipped") << "123\r\n123:^:1.1.2030\r\n"
                                                    << "123"
                                                    << "1.1.2030";
    // Reading stops at the first empty line, so the ban on 123 that follows it is not found.
    QTest::newRow("after an empty line") << "7:^:01.01.2030:^:a\r\n\r\n123:^:06.03.2008:^:x\r\n"
                                         << "123"
                                         << "";
    // An empty file column means no file is written at all.
    QTest::newRow("no file") << ""
                             << "123"
                             << "";
}

void TestUserBlacklist::banOf()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    QFETCH(QString, until);
    if (!file.isEmpty())
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, file));
    const std::optional<UserBlacklist::Entry> ban = UserBlacklist::banOf(number);
    // An empty until column stands for "no ban expected".
    QCOMPARE(ban.has_value(), !until.isEmpty());
    if (ban)
        QCOMPARE(ban->until, until);
}

void TestUserBlacklist::lift_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // lift removes every line of the number, whatever its date, and keeps the other lines in their
    // order.
    QTest::newRow("every line of the number")
        << "7:^:1.1.2030:^:a\r\n123:^:1.1.2000:^:x\r\n8:^:1.1.2030:^:b\r\n123:^:1.1.2030:^:y\r\n"
        << "7:^:1.1.2030:^:a\r\n8:^:1.1.2030:^:b\r\n";
    // When no line is left, the file is deleted rather than left empty.
    QTest::newRow("only line: the file goes") << "123:^:1.1.2000:^:x\r\n" << Gone;
    // An empty line left behind would end the ban check before the later bans.
    QTest::newRow("other lines kept, empty ones dropped") << "junk\r\n123:^:1.1.2000\r\n\r\n9:^:x\r\n"
                                                          << "junk\r\n9:^:x\r\n";
    QTest::newRow("only empty lines left: the file goes") << "\r\n123:^:1.1.2000:^:x\r\n\r\n" << Gone;
    // When the number is not listed, the file stays exactly as it was.
    QTest::newRow("not listed: untouched") << "7:^:1.1.2030:^:a\r\n"
                                           << "7:^:1.1.2030:^:a\r\n";
}

void TestUserBlacklist::lift()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, before));
    // lift must report success on every row, also when the number was not listed.
    QVERIFY(UserBlacklist::lift(QStringLiteral("123")));
    if (after == Gone)
        QVERIFY(!TextFile::exists(UserBlacklist::FilePath));
    else
        QCOMPARE(TextFile::readAll(UserBlacklist::FilePath), after);
}

void TestUserBlacklist::purge_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("expired");
    QTest::addColumn<int>("malformed");
    // Bans dated today or earlier are removed and counted as expired: 09.12.2026 goes, 11.12.2026
    // stays.
    QTest::newRow("tomorrow stays, yesterday goes") << "111:^:11.12.2026:^:спам\r\n222:^:09.12.2026:^:мат\r\n"
                                                    << "111:^:11.12.2026:^:спам\r\n"
                                                    << 1 << 0;
    // Nothing kept: no empty line is left for the ban check to stop at.
    QTest::newRow("empty until and no separator go") << "111:^::^:x\r\n222\r\n" << Gone << 0 << 2;
    // 10.12.2026 is today, so it counts as expired just like 1.1.2000.
    QTest::newRow("all past: the file goes") << "111:^:1.1.2000\r\n222:^:10.12.2026:^:x\r\n"
                                             << Gone << 2 << 0;
    QTest::newRow("only a line end: the file goes") << "\r\n" << Gone << 0 << 0;
    QTest::newRow("empty lines go uncounted") << "111:^:1.1.2030\r\n\r\n222:^:1.1.2030\r\n"
                                              << "111:^:1.1.2030\r\n222:^:1.1.2030\r\n"
                                              << 0 << 0;
    // The kept last line gets its CRLF when the file is rewritten.
    QTest::newRow("unended last line is ended") << "111:^:1.1.2030\r\n222:^:1.1.2000:^:x\r\n333:^:1.1.2030"
                                                << "111:^:1.1.2030\r\n333:^:1.1.2030\r\n"
                                                << 1 << 0;
    // A ban whose date cannot be read is standing, so the line stays and is counted in neither
    // field.
    QTest::newRow("unreadable date stays") << "111:^:навсегда:^:x\r\n"
                                           << "111:^:навсегда:^:x\r\n"
                                           << 0 << 0;
    // An empty file is left as an empty file and is not deleted, unlike a file the purge itself
    // empties.
    QTest::newRow("empty file left alone") << ""
                                           << "" << 0 << 0;
    QTest::newRow("missing file left alone") << Gone << Gone << 0 << 0;
}

void TestUserBlacklist::purge()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, expired);
    QFETCH(int, malformed);
    if (before != Gone)
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, before));
    // purgeExpired rewrites the file and returns the two counts beside it.
    const UserBlacklist::Purged purged = UserBlacklist::purgeExpired(Today);
    QCOMPARE(purged.expired, expired);
    QCOMPARE(purged.malformed, malformed);
    if (after == Gone)
        QVERIFY(!TextFile::exists(UserBlacklist::FilePath));
    else
        QCOMPARE(TextFile::readAll(UserBlacklist::FilePath), after);
}

void TestUserBlacklist::addReachesTheBanCheck_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // In every row the new ban ends up after the existing bans, with no empty line ahead of it.
    const QString ban = QStringLiteral("555:^:11.12.2026:^:спам\r\n");
    QTest::newRow("missing file") << Gone << ban;
    QTest::newRow("empty file") << "" << ban;
    QTest::newRow("appended to a clean file") << "1:^:1.1.2030:^:a\r\n"
                                              << "1:^:1.1.2030:^:a\r\n" + ban;
    // A file holding only an empty line ends up holding only the new ban.
    QTest::newRow("one empty line") << "\r\n" << ban;
    QTest::newRow("empty lines between bans") << "1:^:1.1.2030:^:a\r\n\r\n\r\n2:^:1.1.2030:^:b\r\n"
                                              << "1:^:1.1.2030:^:a\r\n2:^:1.1.2030:^:b\r\n" + ban;
    QTest::newRow("unended last line") << "1:^:1.1.2030:^:a"
                                       << "1:^:1.1.2030:^:a\r\n" + ban;
    // An LF-only line is kept as it is, and the new line is still written with CRLF.
    QTest::newRow("LF-only file") << "1:^:1.1.2030:^:a\n"
                                  << "1:^:1.1.2030:^:a\n" + ban;
}

void TestUserBlacklist::addReachesTheBanCheck()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    if (before != Gone)
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, before));
    QVERIFY(UserBlacklist::add({"555", "11.12.2026", "спам"}));
    QCOMPARE(TextFile::readAll(UserBlacklist::FilePath), after);
    // Whatever the starting file, banOf must find the ban just added.
    QVERIFY(UserBlacklist::banOf(QStringLiteral("555")));
}

void TestUserBlacklist::addRefusesAListedNumber()
{
    QVERIFY(UserBlacklist::add({"123", "11.12.2026", "спам"}));
    // A number already listed is refused, and so is an empty number, while 1234 counts as
    // different from 123 and is added.
    QVERIFY(!UserBlacklist::add({"123", "12.12.2026", "ещё"}));
    QVERIFY(!UserBlacklist::add({"", "12.12.2026", "x"}));
    QVERIFY(UserBlacklist::add({"1234", "12.12.2026", "x"}));
    QCOMPARE(TextFile::readAll(UserBlacklist::FilePath),
             QStringLiteral("123:^:11.12.2026:^:спам\r\n1234:^:12.12.2026:^:x\r\n"));
    QVERIFY(UserBlacklist::contains("1234"));
    // contains matches whole numbers only.
    QVERIFY(!UserBlacklist::contains("12"));
}

void TestUserBlacklist::change_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Every line of the number is rewritten in place with the new entry; the other lines keep
    // their place.
    QTest::newRow("in place") << "7:^:1.1.2030:^:a\r\n123:^:1.1.2000:^:x\r\n8:^:1.1.2030:^:b\r\n"
                              << "7:^:1.1.2030:^:a\r\n123:^:02.02.2031:^:новая\r\n8:^:1.1.2030:^:b\r\n";
    // Both lines of the same number are replaced.
    QTest::newRow("both lines of a hand-edited file")
        << "123:^:1.1.2000:^:x\r\n123:^:1.1.2001:^:y\r\n"
        << "123:^:02.02.2031:^:новая\r\n123:^:02.02.2031:^:новая\r\n";
    // 1234 is not 123, so nothing changes.
    QTest::newRow("whole number field only") << "1234:^:1.1.2000:^:x\r\n"
                                             << "1234:^:1.1.2000:^:x\r\n";
    // Empty lines are dropped, and the unended last line gets its CRLF.
    QTest::newRow("empty lines dropped") << "\r\n123:^:1.1.2000:^:x\r\n\r\n8:^:1.1.2030:^:b"
                                         << "123:^:02.02.2031:^:новая\r\n8:^:1.1.2030:^:b\r\n";
    // An empty file is deleted and a missing file is not created. change reports success in both
    // cases.
    QTest::newRow("empty file goes") << "" << Gone;
    QTest::newRow("missing file stays missing") << Gone << Gone;
}

void TestUserBlacklist::change()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    if (before != Gone)
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, before));
    QVERIFY(UserBlacklist::change({"123", "02.02.2031", "новая"}));
    if (after == Gone)
        QVERIFY(!TextFile::exists(UserBlacklist::FilePath));
    else
        QCOMPARE(TextFile::readAll(UserBlacklist::FilePath), after);
}

void TestUserBlacklist::refusal_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("refused");
    // An empty message means the entry is accepted. The reason may contain the separator, since
    // parseLine keeps everything after the second one.
    QTest::newRow("sound") << "123"
                           << "02.02.2031"
                           << "спам" << false;
    QTest::newRow("reason with the separator") << "123"
                                               << "02.02.2031"
                                               << "a:^:b" << false;
    // The number must be non-empty and plain digits, so letters, a sign and the exponent form are
    // all refused.
    QTest::newRow("empty number") << ""
                                  << "02.02.2031"
                                  << "спам" << true;
    QTest::newRow("empty date") << "123"
                                << ""
                                << "спам" << true;
    QTest::newRow("empty reason") << "123"
                                  << "02.02.2031"
                                  << "" << true;
    QTest::newRow("number with letters") << "12a"
                                         << "02.02.2031"
                                         << "спам" << true;
    QTest::newRow("number with a sign") << "-12"
                                        << "02.02.2031"
                                        << "спам" << true;
    QTest::newRow("number in exponent form") << "1e5"
                                             << "02.02.2031"
                                             << "спам" << true;
    // The until date must be a real date with two-digit day and month: text, 31 February and
    // 2.2.2031 are refused, even though isStanding reads the short form.
    QTest::newRow("date not a date") << "123"
                                     << "завтра"
                                     << "спам" << true;
    QTest::newRow("impossible date") << "123"
                                     << "31.02.2031"
                                     << "спам" << true;
    QTest::newRow("short date form") << "123"
                                     << "2.2.2031"
                                     << "спам" << true;
    // A line break inside the reason is refused, since each entry has to stay on one line.
    QTest::newRow("reason with a line break") << "123"
                                              << "02.02.2031"
                                              << "a\r\nb" << true;
}

void TestUserBlacklist::refusal()
{
    QFETCH(QString, number);
    QFETCH(QString, until);
    QFETCH(QString, reason);
    QFETCH(bool, refused);
    // refusal returns text, and it is empty when the entry is acceptable.
    QCOMPARE(!UserBlacklist::refusal({number, until, reason}).isEmpty(), refused);
}

void TestUserBlacklist::liftKeepsLinesAnOperatorAppendsMeanwhile()
{
    // 400 expired bans are lifted one by one while a shell appends the operator's bans
    // with >> every few milliseconds: every appended line stays, every expired one goes.
    constexpr int Expired = 400;
    // Number of lines the appender process adds while the lifting goes on.
    constexpr int Appended = 300;
    // The resolved path is handed to the appender process, which writes to the file itself and not
    // through TextFile.
    const QString path = TextFile::filePath(UserBlacklist::FilePath);
    // The folder is created first so the file can be written at its place.
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Списки пользователей")));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 400 expired bans, numbered 100000 to 100399 and all dated 01.01.2020.
        for (int n = 0; n < Expired; ++n)
            file.write(QByteArray::number(100000 + n) + ":^:01.01.2020:^:old\r\n");
    }
    QProcess writer;
    // The checks below expect each appended line to carry the number 700000+n and to end in
    // "operator".
    QVERIFY(startBanAppender(writer, path, Appended));
    int lifted = 0;
    // Lifting runs from a timer on the test's event loop, so the waiting inside QTRY keeps it
    // going.
    QTimer lifter;
    lifter.setInterval(10);
    connect(&lifter, &QTimer::timeout, this, [&] {
        // lifted moves on only when lift reports success, so a failed attempt is repeated with the
        // same number at the next tick.
        if (lifted < Expired && UserBlacklist::lift(QString::number(100000 + lifted)))
            ++lifted;
    });
    lifter.start();
    // Waits up to two minutes for all 400 lifts and for the writer process to exit.
    QTRY_VERIFY_WITH_TIMEOUT(lifted == Expired && writer.state() == QProcess::NotRunning, 120000);
    QCOMPARE(writer.exitCode(), 0);
    const auto operatorLines = [&] {
        QFile file(path);
        // An unopenable file gives -1, which never equals Appended, so the wait goes on.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("operator\r\n")) : -1;
    };
    // A line written to a replaced file just after the last look comes back at a tick.
    QTRY_COMPARE_WITH_TIMEOUT(operatorLines(), Appended, 10000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // No expired line may survive.
    QCOMPARE(bytes.count(":^:old"), 0);
    // Each appended number must be present by its number, not merely counted.
    for (int n = 1; n <= Appended; ++n)
        QVERIFY2(bytes.contains(QByteArray::number(700000 + n) + ":^:"), QByteArray::number(700000 + n));
}

QTEST_GUILESS_MAIN(TestUserBlacklist)
#include "tst_userblacklist.moc"
