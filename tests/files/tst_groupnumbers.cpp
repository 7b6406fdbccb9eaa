// The numbers file of the user groups: the engine's look-up, the group manager's list,
// adding and deleting numbers, checked byte for byte.
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "files/groupnumbers.h"
#include "storage/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {
// Marks "no file" in the tables. setFile writes nothing when given it, and fileContent returns it
// when the file cannot be opened. One string column can so say both "start without the file" and
// "expect the file gone".
const QString Missing = QStringLiteral("<missing>");

// Gives the Windows-1251 bytes of the test text, the form the numbers file is written and compared
// in, so Cyrillic group names reach the file as bytes.
QByteArray cp(const QString &text)
{
    return Cp1251::encode(text);
}
} // namespace

// Data-driven checks of GroupNumbers against a numbers file of "number:group" lines ended by CRLF
// and stored in Windows-1251. Each case runs in its own temporary program folder.
class TestGroupNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void groupOf_data();
    void groupOf();
    void groupOfFollowsEveryChange();
    void numbersOf_data();
    void numbersOf();
    void normalizedNumber_data();
    void normalizedNumber();
    void add_data();
    void add();
    void removeNumber_data();
    void removeNumber();
    void unreadableFileIsNeverRewritten();

private:
    void setFile(const QString &content);
    QString fileContent() const;
    // Temporary folder used as the program's home. init replaces it and cleanup destroys it, so no
    // file written by one case is seen by the next.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestGroupNumbers::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Point the program folder at the fresh directory before any GroupNumbers call, because the
    // numbers file path is resolved inside it.
    ProgramFolder::setHome(m_home->path());
}

void TestGroupNumbers::cleanup()
{
    // Resetting deletes the folder together with everything the case wrote into it.
    m_home.reset();
}

void TestGroupNumbers::setFile(const QString &content)
{
    // Missing means the case starts with no file at all, which differs from an empty file:
    // removeNumber deletes an empty file but leaves a missing one missing.
    if (content == Missing)
        return;
    // Raw bytes are written, so the content reaches the file exactly as given, including an
    // unended last line.
    QVERIFY(TextFile::writeBytes(GroupNumbers::FilePath, cp(content)));
}

QString TestGroupNumbers::fileContent() const
{
    QFile file(TextFile::filePath(GroupNumbers::FilePath));
    // A file that was deleted or never created reads as Missing, so it compares equal to the
    // Missing value in a row.
    if (!file.open(QIODevice::ReadOnly))
        return Missing;
    // Decoding back from Windows-1251 lets the rows compare as QString.
    return Cp1251::decode(file.readAll());
}

void TestGroupNumbers::groupOf_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("group");
    QTest::newRow("missing file") << Missing << "123"
                                  << "";
    // Lines are read to the end and the last match wins: 123 maps to А, then to В, so В comes
    // back, and the line for 5 between them changes nothing.
    QTest::newRow("last line wins") << "123:А\r\n5:Б\r\n123:В\r\n"
                                    << "123"
                                    << "В";
    // Only the first colon separates number from group; everything after it, colons included, is
    // the group.
    QTest::newRow("split at the first colon") << "123:Вторая:с:двоеточиями\r\n"
                                              << "123"
                                              << "Вторая:с:двоеточиями";
    // The number part must equal the asked number as a whole, so asking for 12 does not match the
    // line for 123.
    QTest::newRow("exact number only") << "123:А\r\n"
                                       << "12"
                                       << "";
    // The stored number is compared untrimmed, so " 123" never matches 123.
    QTest::newRow("stored blank never matches") << " 123:А\r\n"
                                                << "123"
                                                << "";
    // A later line with an empty group part still wins, so the answer becomes empty even though an
    // earlier line gave А.
    QTest::newRow("empty group part") << "123:А\r\n123:\r\n"
                                      << "123"
                                      << "";
    // A line with no colon is skipped rather than read as the number with an empty group, so the
    // earlier А stands.
    QTest::newRow("line without colon assigns nothing") << "123:А\r\n123\r\n"
                                                        << "123"
                                                        << "А";
    // The final line is read even without its CRLF.
    QTest::newRow("unended last line") << "123:Друзья"
                                       << "123"
                                       << "Друзья";
}

void TestGroupNumbers::groupOf()
{
    QFETCH(QString, content);
    QFETCH(QString, uin);
    QFETCH(QString, group);
    setFile(content);
    // An empty QString is the answer both for a missing file and for a number with no line.
    QCOMPARE(GroupNumbers::groupOf(uin), group);
}

void TestGroupNumbers::groupOfFollowsEveryChange()
{
    // Asked for every message over what it gathered from the file: each change, by the
    // program or by hand, is seen at the next question.
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("123")), QString());
    // add appends and does not replace: after the second add the file holds two lines for 123, and
    // groupOf answers with the later one.
    QVERIFY(GroupNumbers::add(QStringLiteral("123"), QStringLiteral("Друзья")));
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("123")), QStringLiteral("Друзья"));
    QVERIFY(GroupNumbers::add(QStringLiteral("123"), QStringLiteral("Враги")));
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("123")), QStringLiteral("Враги"));
    // Overwriting the file by hand replaces all of it, so 123 drops out of the answers at once.
    setFile(QStringLiteral("5:Свои\r\n"));
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("123")), QString());
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("5")), QStringLiteral("Свои"));
    QVERIFY(TextFile::remove(GroupNumbers::FilePath));
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("5")), QString());
}

void TestGroupNumbers::numbersOf_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("missing file") << Missing << "А" << QStringList();
    // Numbers come back in file order with duplicates kept. The group must match exactly:
    // lowercase а and "А Б" are other groups, which gives 1, 3, 3.
    QTest::newRow("file order, exact group") << "1:А\r\n2:а\r\n3:А\r\n3:А\r\n4:А Б\r\n"
                                             << "А" << QStringList{"1", "3", "3"};
    QTest::newRow("blanks inside the group") << "4:А Б\r\n"
                                             << "А Б" << QStringList{"4"};
    QTest::newRow("colon in the group") << "7:x:y\r\n"
                                        << "x:y" << QStringList{"7"};
    // Asking for the empty group finds the lines whose group part is empty: here 8, not 9.
    QTest::newRow("empty group") << "8:\r\n9:А\r\n"
                                 << "" << QStringList{"8"};
}

void TestGroupNumbers::numbersOf()
{
    QFETCH(QString, content);
    QFETCH(QString, group);
    QFETCH(QStringList, numbers);
    setFile(content);
    QCOMPARE(GroupNumbers::numbersOf(group), numbers);
}

void TestGroupNumbers::normalizedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("number");
    // Blanks around the number are trimmed. Then anything other than the ASCII digits 0 to 9 makes
    // the whole answer empty, so "  123 " gives 123, while "12 3", "-12" or "12:3" give nothing.
    QTest::newRow("digits") << "123456"
                            << "123456";
    QTest::newRow("blanks around") << "  123 "
                                   << "123";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank only") << "   "
                                << "";
    QTest::newRow("colon") << "12:3"
                           << "";
    QTest::newRow("letter") << "12a"
                            << "";
    QTest::newRow("blank inside") << "12 3"
                                  << "";
    QTest::newRow("sign") << "-12"
                          << "";
    // Decimal digits outside ASCII are refused like letters.
    QTest::newRow("non-ASCII digit") << QStringLiteral("١٢") << "";
}

void TestGroupNumbers::normalizedNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, number);
    QCOMPARE(GroupNumbers::normalizedNumber(typed), number);
}

void TestGroupNumbers::add_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    // add appends the line "number:group\r\n" and creates the file when it is missing.
    QTest::newRow("creates the file") << Missing << "123"
                                      << "Друзья" << true << "123:Друзья\r\n";
    QTest::newRow("empty file") << ""
                                << "123"
                                << "А" << true << "123:А\r\n";
    // Existing bytes, empty lines and lines of any shape stay unchanged ahead of the new line.
    QTest::newRow("old content kept byte for byte") << "5:Б\r\n\r\nhand written\r\n"
                                                    << "123"
                                                    << "А" << true << "5:Б\r\n\r\nhand written\r\n123:А\r\n";
    // An unended last line first gets its CRLF, so the new entry does not run on into "5:Б123:А".
    QTest::newRow("unended last line gets its end") << "5:Б"
                                                    << "123"
                                                    << "А" << true << "5:Б\r\n123:А\r\n";
    // add does no duplicate check: the same pair added twice gives two identical lines.
    QTest::newRow("same number again") << "123:А\r\n"
                                       << "123"
                                       << "А" << true << "123:А\r\n123:А\r\n";
    QTest::newRow("empty group") << Missing << "123"
                                 << "" << true << "123:\r\n";
    // The group is written as given, blanks and colons included. groupOf's first-colon split reads
    // it back whole.
    QTest::newRow("group with colon and blanks") << Missing << "1"
                                                 << "a b:c" << true << "1:a b:c\r\n";
    // A number that is not all digits is refused with false, and the file is left byte for byte.
    QTest::newRow("not digits refused") << "5:Б\r\n"
                                        << "12a"
                                        << "А" << false << "5:Б\r\n";
    // Unlike normalizedNumber, add does not trim, so " 12" is refused. A refused add on a missing
    // file creates nothing.
    QTest::newRow("blank refused") << Missing << " 12"
                                   << "А" << false << Missing;
    QTest::newRow("empty refused") << Missing << ""
                                   << "А" << false << Missing;
}

void TestGroupNumbers::add()
{
    QFETCH(QString, before);
    QFETCH(QString, number);
    QFETCH(QString, group);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    setFile(before);
    // The result is converted to bool before the comparison, so it only has to test as true or
    // false.
    QCOMPARE(bool(GroupNumbers::add(number, group)), ok);
    QCOMPARE(fileContent(), after);
}

void TestGroupNumbers::removeNumber_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("after");
    // Every line whose number part equals the number goes, whatever its group; the other lines
    // keep their order.
    QTest::newRow("every group of the number") << "123:А\r\n5:Б\r\n123:Б\r\n6:А\r\n"
                                               << "123"
                                               << "5:Б\r\n6:А\r\n";
    // When no line remains, the file is deleted rather than left empty.
    QTest::newRow("only number deletes the file") << "123:А\r\n123:Б\r\n"
                                                  << "123" << Missing;
    // An empty file is deleted as well.
    QTest::newRow("empty file deleted") << ""
                                        << "123" << Missing;
    // A missing file is not created.
    QTest::newRow("missing stays missing") << Missing << "123" << Missing;
    // The file is rewritten even when nothing is removed, so the unended last line "6:А" comes
    // back with its CRLF.
    QTest::newRow("no such number keeps the lines") << "5:Б\r\n6:А"
                                                    << "123"
                                                    << "5:Б\r\n6:А\r\n";
    // Matching is on the whole number part, untrimmed, so 123 and " 12" survive the removal of 12.
    QTest::newRow("exact number part") << "12:А\r\n123:А\r\n 12:А\r\n"
                                       << "12"
                                       << "123:А\r\n 12:А\r\n";
    // A line without a colon has no number part. It is kept even though its text equals the
    // number.
    QTest::newRow("hand-written lines without colon kept") << "123\r\n123:А\r\n"
                                                           << "123"
                                                           << "123\r\n";
}

void TestGroupNumbers::removeNumber()
{
    QFETCH(QString, before);
    QFETCH(QString, number);
    QFETCH(QString, after);
    setFile(before);
    // removeNumber must report success on every row, the missing-file row included.
    QVERIFY(GroupNumbers::removeNumber(number));
    QCOMPARE(fileContent(), after);
}

void TestGroupNumbers::unreadableFileIsNeverRewritten()
{
    // A FIFO where the file should be: something is there that cannot be read.
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Группы")));
    const QString path = TextFile::filePath(GroupNumbers::FilePath);
    // The named pipe exists but is not a regular file, so its content cannot be read as the
    // numbers file.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Both writers must return false here instead of replacing what they could not read.
    QVERIFY(!GroupNumbers::add(QStringLiteral("123"), QStringLiteral("А")));
    QVERIFY(!GroupNumbers::removeNumber(QStringLiteral("123")));
    // The pipe must still be there and must not have been swapped for a regular file.
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

QTEST_GUILESS_MAIN(TestGroupNumbers)
#include "tst_groupnumbers.moc"
