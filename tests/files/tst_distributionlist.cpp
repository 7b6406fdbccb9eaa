// The distribution list: the one line format, the one number rule, its states on disk,
// the count rewrite and the page's write.
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

// Registering these types lets QTest columns and QFETCH carry an optional login number and a list
// state as row data.
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(DistributionList::State)

class TestDistributionList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void loginNumber_data();
    void loginNumber();
    void parseLine_data();
    void parseLine();
    void state_data();
    void state();
    void slotForNumber_data();
    void slotForNumber();
    void changeCountKeepsOtherLines();
    void nulReadsAsTheRewriteWritesIt_data();
    void nulReadsAsTheRewriteWritesIt();
    void writeNumbersSlotsFromTwo();
    void writeRefusesEmptyAndUnreadable_data();
    void writeRefusesEmptyAndUnreadable();

private:
    // The list's relative path is resolved under the current home, because mkfifo and stat need
    // the absolute name that TextFile otherwise hides.
    QString filePath() const { return TextFile::filePath(DistributionList::FilePath); }
    // Owned by the test and recreated for every test function, so no file written by one row can
    // be seen by the next.
    std::unique_ptr<QTemporaryDir> m_home;
    QStringList m_reports; // the storage layer's reports, by path
};

// Every test starts from an empty temporary home, with the report log cleared and a reporter that
// records only the path of each problem.
void TestDistributionList::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // The home must be set before any TextFile or DistributionList call, since their paths resolve
    // against it.
    ProgramFolder::setHome(m_home->path());
    m_reports.clear();
    Storage::setReporter(
        [this](Storage::Problem, const QString &path, const QString &) { m_reports << path; });
}

void TestDistributionList::cleanup()
{
    // The reporter is cleared first so nothing after the test adds to m_reports; resetting m_home
    // deletes the folder and every file the test wrote.
    Storage::setReporter({});
    m_home.reset();
}

// A login number is ASCII digits only, with no sign or blank, and a value from 1 to 2147483647.
// Leading zeros are allowed, so "0123" gives 123. "2147483648" is one past the 32-bit maximum and
// is refused, and "0" is refused even though it parses.
void TestDistributionList::loginNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("number");
    QTest::newRow("nine digits") << "123456789" << std::optional<qint32>(123456789);
    QTest::newRow("one") << "1" << std::optional<qint32>(1);
    QTest::newRow("largest") << "2147483647" << std::optional<qint32>(2147483647);
    QTest::newRow("leading zero") << "0123" << std::optional<qint32>(123);
    QTest::newRow("beyond 32 bits") << "2147483648" << std::optional<qint32>();
    QTest::newRow("eleven digits") << "12345678901" << std::optional<qint32>();
    QTest::newRow("zero") << "0" << std::optional<qint32>();
    QTest::newRow("empty") << "" << std::optional<qint32>();
    QTest::newRow("sign") << "-5" << std::optional<qint32>();
    QTest::newRow("blank") << "12 3" << std::optional<qint32>();
    QTest::newRow("non-ASCII digits") << "١٢٣" << std::optional<qint32>();
}

void TestDistributionList::loginNumber()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, number);
    QCOMPARE(DistributionList::loginNumber(text), number);
    // isLoginNumber must agree with loginNumber, true exactly when a value comes out.
    QCOMPARE(DistributionList::isLoginNumber(text), number.has_value());
}

// A line is slot index, number, password and an optional count, split on runs of blanks. Slots run
// from 2 to 32400, so 1 and 32401 fail. A missing, non-numeric or negative count reads as 0 rather
// than failing the line. The password ends at the first blank, so "2 111 my pass 0" gives password
// "my", and the fourth field "pass" is not a number, so the count is 0.
void TestDistributionList::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("count");
    QTest::newRow("whole") << "2 111 aaa 5" << true << 2 << "111"
                           << "aaa" << 5;
    QTest::newRow("no count") << "3 111 aaa" << true << 3 << "111"
                              << "aaa" << 0;
    QTest::newRow("count not a number") << "3 111 aaa x" << true << 3 << "111"
                                        << "aaa" << 0;
    QTest::newRow("negative count") << "3 111 aaa -4" << true << 3 << "111"
                                    << "aaa" << 0;
    QTest::newRow("double blanks") << "2  111  aaa  1" << true << 2 << "111"
                                   << "aaa" << 1;
    QTest::newRow("password cut at a blank") << "2 111 my pass 0" << true << 2 << "111"
                                             << "my" << 0;
    QTest::newRow("highest slot") << "32400 111 aaa 0" << true << 32400 << "111"
                                  << "aaa" << 0;
    QTest::newRow("slot of the main bot") << "1 111 aaa 0" << false << 0 << ""
                                          << "" << 0;
    QTest::newRow("slot too high") << "32401 111 aaa 0" << false << 0 << ""
                                   << "" << 0;
    QTest::newRow("number beyond 32 bits") << "2 4294967295 aaa 0" << false << 0 << ""
                                           << "" << 0;
    QTest::newRow("no password") << "2 111" << false << 0 << ""
                                 << "" << 0;
    QTest::newRow("letters for a number") << "2 abc aaa 0" << false << 0 << ""
                                          << "" << 0;
}

void TestDistributionList::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    const std::optional<DistributionList::Entry> entry = DistributionList::parseLine(line);
    QCOMPARE(entry.has_value(), parsed);
    // A refused line carries no fields, so the remaining columns only matter for parsed rows.
    if (!entry)
        return;
    QTEST(entry->index, "index");
    QTEST(entry->number, "number");
    QTEST(entry->password, "password");
    QTEST(entry->count, "count");
}

// Both a missing file and a zero-byte file count as empty. A FIFO in the file's place is neither
// listed nor empty but Unreadable.
void TestDistributionList::state_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<DistributionList::State>("state");
    QTest::addColumn<bool>("empty");
    QTest::newRow("missing") << "missing" << DistributionList::State::Missing << true;
    QTest::newRow("empty") << "empty" << DistributionList::State::Empty << true;
    QTest::newRow("listed") << "listed" << DistributionList::State::Listed << false;
    QTest::newRow("a FIFO") << "fifo" << DistributionList::State::Unreadable << false;
}

void TestDistributionList::state()
{
    QFETCH(QString, kind);
    QFETCH(DistributionList::State, state);
    QFETCH(bool, empty);
    // mkfifo creates no parent folders, so the folder is made first for every row alike.
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Настройки")));
    if (kind == "empty")
        QVERIFY(TextFile::writeBytes(DistributionList::FilePath, QByteArray()));
    else if (kind == "listed")
        QVERIFY(TextFile::writeBytes(DistributionList::FilePath, "2 111 aaa 0\r\n"));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(filePath()).constData(), 0600), 0);
    // The static state query, isEmpty and a full load must all agree about the same file.
    QCOMPARE(DistributionList::state(), state);
    QCOMPARE(DistributionList::isEmpty(), empty);
    QCOMPARE(DistributionList::load().fileState(), state);
    // An unreadable list is reported, the others are not.
    QCOMPARE(m_reports.contains(filePath()), state == DistributionList::State::Unreadable);
}

// Lookup compares number values, so "0222" finds slot 3, and the first match wins: "111" sits on
// slots 2 and 4 and gives 2. Anything not found gives 1, a slot parseLine never accepts. That
// includes "444", whose line comes after the empty line.
void TestDistributionList::slotForNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("slot");
    QTest::newRow("listed") << "222" << 3;
    QTest::newRow("leading zero") << "0222" << 3;
    QTest::newRow("first of two") << "111" << 2;
    QTest::newRow("not listed") << "999" << 1;
    QTest::newRow("after the empty line") << "444" << 1;
    QTest::newRow("not a number") << "abc" << 1;
}

void TestDistributionList::slotForNumber()
{
    QFETCH(QString, number);
    QFETCH(int, slot);
    QVERIFY(TextFile::writeBytes(DistributionList::FilePath,
                                 "2 111 a 0\r\n3 222 b 0\r\n4 111 c 0\r\n\r\n5 444 d 0\r\n"));
    QCOMPARE(DistributionList::load().slotForNumber(number), slot);
}

// Lines that fail to parse are kept in skipped() and written back untouched. The changed line is
// rewritten with single blanks: "3  222  b  4" plus 1 becomes "3 222 b 5".
void TestDistributionList::changeCountKeepsOtherLines()
{
    QVERIFY(TextFile::writeBytes(DistributionList::FilePath, "2 111 a 0\r\nnot a bot\r\n3  222  b  4\r\n"));
    DistributionList list = DistributionList::load();
    QCOMPARE(list.skipped(), QStringList{"not a bot"});
    QVERIFY(list.changeCount(3, 1));
    QCOMPARE(TextFile::readBytes(DistributionList::FilePath),
             QByteArray("2 111 a 0\r\nnot a bot\r\n3 222 b 5\r\n"));
    // A count of 0 minus 1 stays 0, yet the call still succeeds and leaves the file byte for byte
    // as it was.
    QVERIFY(list.changeCount(2, -1)); // never below 0
    QCOMPARE(TextFile::readBytes(DistributionList::FilePath),
             QByteArray("2 111 a 0\r\nnot a bot\r\n3 222 b 5\r\n"));
    // A slot with no entry in the list makes changeCount fail.
    QVERIFY(!list.changeCount(7, 1));
}

// Each row puts a NUL at a different place in the first bot's line, or on a line of its own, next
// to a clean second line.
void TestDistributionList::nulReadsAsTheRewriteWritesIt_data()
{
    QTest::addColumn<QByteArray>("file");
    // "@" stands for the NUL.
    const auto withNul = [](const char *text) { return QByteArray(text).replace('@', '\0'); };
    QTest::newRow("in the password") << withNul("2 111 a@b 3\r\n3 222 c 1\r\n");
    QTest::newRow("the whole password") << withNul("2 111 @ 3\r\n3 222 c 1\r\n");
    QTest::newRow("after the count") << withNul("2 111 a 3@\r\n3 222 c 1\r\n");
    QTest::newRow("between number and password") << withNul("2 111@a 3\r\n3 222 c 1\r\n");
    QTest::newRow("after the index") << withNul("2@111 a 3\r\n3 222 c 1\r\n");
    QTest::newRow("a line of its own") << withNul("2 111 a 3\r\n@\r\n3 222 c 1\r\n");
    QTest::newRow("at the end, no count") << withNul("2 111 a@\r\n3 222 c 1\r\n");
}

// The list reads a NUL as a blank, so a count rewrite never turns a bot's line into one
// that no longer parses, nor changes what the other fields say; the line it changes is
// written anew with that blank, and every other line keeps its bytes, NUL and all.
void TestDistributionList::nulReadsAsTheRewriteWritesIt()
{
    QFETCH(QByteArray, file);
    QVERIFY(TextFile::writeBytes(DistributionList::FilePath, file));
    // The snapshot taken before any change is the reference for field values in every round.
    const DistributionList before = DistributionList::load();
    QVERIFY(!before.entries().isEmpty());
    for (const DistributionList::Entry &entry : before.entries()) {
        // Each round reloads, because the file is restored at the end of the previous round.
        DistributionList list = DistributionList::load();
        QVERIFY(list.changeCount(entry.index, +1));
        const DistributionList after = DistributionList::load();
        QCOMPARE(after.entries().size(), before.entries().size());
        for (qsizetype i = 0; i < before.entries().size(); ++i) {
            const DistributionList::Entry &was = before.entries().at(i);
            const DistributionList::Entry &now = after.entries().at(i);
            QCOMPARE(now.index, was.index);
            QCOMPARE(now.number, was.number);
            QCOMPARE(now.password, was.password);
            // Only the entry whose slot was changed gains one; every other field of every entry
            // must read the same as before.
            QCOMPARE(now.count, was.index == entry.index ? was.count + 1 : was.count);
        }
        // Splitting on '\n' keeps each '\r' inside its line, so the byte comparison also checks
        // line ends. entry.line indexes these split lines from zero.
        const QList<QByteArray> wasLines = file.split('\n');
        const QList<QByteArray> nowLines = TextFile::readBytes(DistributionList::FilePath).split('\n');
        QCOMPARE(nowLines.size(), wasLines.size());
        for (qsizetype i = 0; i < nowLines.size(); ++i) {
            if (i == entry.line)
                QVERIFY(!nowLines.at(i).contains('\0'));
            else
                QCOMPARE(nowLines.at(i), wasLines.at(i));
        }
        // Restoring the original bytes lets every entry be tested against the same starting file.
        QVERIFY(TextFile::writeBytes(DistributionList::FilePath, file));
    }
}

// Accounts get slots from 2 upward in the given order, each with count 0 and a CRLF end. The
// non-ASCII password is stored as the byte sequence shown and decodes back to the same text on
// load.
void TestDistributionList::writeNumbersSlotsFromTwo()
{
    QVERIFY(DistributionList::write({{"111", "aaa"}, {"222", "пароль"}}));
    QCOMPARE(TextFile::readBytes(DistributionList::FilePath),
             QByteArray("2 111 aaa 0\r\n3 222 \xef\xe0\xf0\xee\xeb\xfc 0\r\n"));
    // The struct is zero-initialised so no field holds garbage if stat fails.
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(filePath()).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits and drops the file-type bits.
    QCOMPARE(int(info.st_mode & 0777), 0600);
    const QList<DistributionList::Account> accounts = DistributionList::load().accounts();
    QCOMPARE(accounts, (QList<DistributionList::Account>{{"111", "aaa"}, {"222", "пароль"}}));
}

// write must refuse both an empty account list and a file it cannot read, leaving what is on disk
// alone.
void TestDistributionList::writeRefusesEmptyAndUnreadable_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("no accounts") << false;
    QTest::newRow("unreadable file") << true;
}

void TestDistributionList::writeRefusesEmptyAndUnreadable()
{
    QFETCH(bool, fifo);
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Настройки")));
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(filePath()).constData(), 0600), 0);
        // The write fails rather than replacing the FIFO; the stat afterwards proves the node is
        // still a FIFO.
        QVERIFY(!DistributionList::write({{"111", "aaa"}}));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(filePath()).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    } else {
        QVERIFY(TextFile::writeBytes(DistributionList::FilePath, "2 111 aaa 0\r\n"));
        // An empty account list leaves the existing list byte for byte as it was.
        QVERIFY(!DistributionList::write({}));
        QCOMPARE(TextFile::readBytes(DistributionList::FilePath), QByteArray("2 111 aaa 0\r\n"));
    }
}

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included here.
QTEST_GUILESS_MAIN(TestDistributionList)
#include "tst_distributionlist.moc"
