// Both blacklists as one list: the rows, the entry window's save, deletes of either
// kind of row, the search, and the change notice after every write.
#include "core/clock.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "records/blacklistbook.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Row = BlacklistBook::Row;
using Outcome = BlacklistBook::SaveOutcome;
using Mode = BlacklistBook::SaveMode;

namespace {
// Stands for "no file" in both directions: a row that gives it as the starting text gets no file
// written, and a row that expects it after the call expects the file to be missing rather than
// empty.
const QString Gone = QStringLiteral("<gone>");

// The read state is checked first so that an absent file and an empty file stay distinct: an empty
// file reads as "" and an absent one as Gone.
QString fileText(const QString &path)
{
    return TextFile::readState(path) == TextFile::ReadState::Missing ? Gone : TextFile::readAll(path);
}

// Writes nothing for Gone, so the path keeps whatever state the fresh home from init() gave it.
void setFile(const QString &path, const QString &text)
{
    if (text != Gone)
        QVERIFY(TextFile::writeAll(path, text));
}
} // namespace

// Registering Row lets it sit in a QTest column and travel through the book's signals;
// value<Row>() in save() and remove() depends on this.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(QList<Row>)

class tst_BlacklistBook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void save_data();
    void save();
    void remove_data();
    void remove();
    void find();

private:
    // Made anew in init() and dropped in cleanup(), so every row works in a home of its own.
    std::unique_ptr<ProgramHome> m_home;
};

// Storage is discarded before the new home is made, so a row starts without anything Storage kept
// from the row before it.
void tst_BlacklistBook::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_BlacklistBook::cleanup()
{
    Storage::discard();
    m_home.reset();
}

// A user line is number, date, reason; a chat ban line has a nickname in front of those. The last
// member of a Row is true only for rows read from the chat ban list.
void tst_BlacklistBook::rows_data()
{
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QList<Row>>("rows");
    QTest::newRow("user entry") << "123:^:01.01.2030:^:spam\r\n"
                                << Gone << QList<Row>{{"123", "01.01.2030", "spam", false}};
    // The nickname of a chat ban line does not reach the row: the number, date-time and reason
    // come from the second, third and fourth fields.
    QTest::newRow("chat ban") << Gone << "Vasya:^:123:^:01.01.2030 10:00:00:^:flood\r\n"
                              << QList<Row>{{"123", "01.01.2030 10:00:00", "flood", true}};
    // All user rows come before the chat rows, and each file keeps its own order (2 before 1). The
    // leading empty line of the chat file yields no row.
    QTest::newRow("users first, each in file order") << "2:^:02.02.2030:^:b\r\n1:^:01.01.2030:^:a\r\n"
                                                     << "\r\nНик:^:9:^:1.1.2030 1:1:01:^:x\r\n"
                                                     << QList<Row>{{"2", "02.02.2030", "b", false},
                                                                   {"1", "01.01.2030", "a", false},
                                                                   {"9", "1.1.2030 1:1:01", "x", true}};
    // Only the first two separators split a user line, so everything after the second one,
    // separators included, is the reason.
    QTest::newRow("reason with the separator shows whole")
        << "5:^:01.01.2030:^:мат:^:флуд\r\n"
        << Gone << QList<Row>{{"5", "01.01.2030", "мат:^:флуд", false}};
    // A line with an empty number field is skipped in either file.
    QTest::newRow("lines without a number left out") << ":^:01.01.2030:^:x\r\n"
                                                     << "Ник:^::^:1.1.2030 1:1:01:^:y\r\n"
                                                     << QList<Row>{};
    QTest::newRow("no files") << Gone << Gone << QList<Row>{};
}

// rows() is static and reads both files itself, so no book object is needed here.
void tst_BlacklistBook::rows()
{
    QFETCH(QString, users);
    QFETCH(QString, chat);
    setFile(UserBlacklist::FilePath, users);
    setFile(ChatBanList::FilePath, chat);
    QTEST(BlacklistBook::rows(), "rows");
}

void tst_BlacklistBook::save_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("after");
    // The mode travels through the column as an int and is cast back with Mode(mode) in save().
    const int add = int(Mode::Add);
    const int change = int(Mode::Change);
    // A one-line file with number 123456. Rows that must not write expect these exact bytes
    // afterwards.
    const QString listed = QStringLiteral("123456:^:01.01.2030:^:спам\r\n");
    // Adding to a missing file creates it, with one CRLF-ended line of number, date and reason.
    QTest::newRow("add to a missing file") << Gone << add << "123"
                                           << "06.03.2008"
                                           << "спам" << Outcome::Saved << "123:^:06.03.2008:^:спам\r\n";
    // 12345 is a prefix of the listed 123456, but it is not the same number, so the entry is added
    // and appended after the existing line.
    QTest::newRow("add after a longer number")
        << listed << add << "12345"
        << "06.03.2008"
        << "x" << Outcome::Saved << listed + "12345:^:06.03.2008:^:x\r\n";
    // An exact match on the number gives NumberListed and leaves the file as it was.
    QTest::newRow("add a listed number") << listed << add << "123456"
                                         << "06.03.2008"
                                         << "x" << Outcome::NumberListed << listed;
    // An empty reason, letters in the number and a date that does not parse all give
    // FieldsMissing, and none of them writes anything.
    QTest::newRow("empty reason") << listed << add << "1"
                                  << "06.03.2008"
                                  << "" << Outcome::FieldsMissing << listed;
    QTest::newRow("letters in the number") << listed << add << "12a"
                                           << "06.03.2008"
                                           << "x" << Outcome::FieldsMissing << listed;
    QTest::newRow("date not a date") << listed << add << "1"
                                     << "завтра"
                                     << "x" << Outcome::FieldsMissing << listed;
    // Text that the list's code page cannot encode gives NotEncodable, and the file is not
    // touched.
    QTest::newRow("reason out of the code page") << listed << add << "1"
                                                 << "06.03.2008"
                                                 << "спам 😀" << Outcome::NotEncodable << listed;
    QTest::newRow("change in place") << listed << change << "123456"
                                     << "02.02.2031"
                                     << "другое" << Outcome::Saved << "123456:^:02.02.2031:^:другое\r\n";
    // Every line whose number is exactly 123456 is rewritten, here the second and the fourth, even
    // though the fourth has "1" as its date. Lines for 1 and 12345 keep their place and bytes.
    QTest::newRow("change: every line of the number, longer numbers and the rest kept")
        << "1:^:01.01.2030:^:a\r\n123456:^:01.01.2030:^:b\r\n12345:^:01.01.2030:^:c\r\n123456:^:1:^:d\r\n"
        << change << "123456"
        << "02.02.2031"
        << "e" << Outcome::Saved
        << "1:^:01.01.2030:^:a\r\n123456:^:02.02.2031:^:e\r\n12345:^:01.01.2030:^:c\r\n"
           "123456:^:02.02.2031:^:e\r\n";
    // A last line without CRLF still lacks one after it is changed.
    QTest::newRow("change: an unended last line stays unended")
        << "7:^:01.01.2030:^:a\r\n123456:^:01.01.2030:^:b" << change << "123456"
        << "02.02.2031"
        << "спам" << Outcome::Saved << "7:^:01.01.2030:^:a\r\n123456:^:02.02.2031:^:спам";
    // A change and an add both drop empty lines from the file.
    QTest::newRow("change: a file with an empty line loses it")
        << "7:^:01.01.2030:^:a\r\n\r\n123456:^:01.01.2030:^:b\r\n"
        << change << "123456"
        << "02.02.2031"
        << "x" << Outcome::Saved << "7:^:01.01.2030:^:a\r\n123456:^:02.02.2031:^:x\r\n";
    QTest::newRow("add: a file with an empty line loses it")
        << "7:^:01.01.2030:^:a\r\n\r\n"
        << add << "8"
        << "02.02.2031"
        << "x" << Outcome::Saved << "7:^:01.01.2030:^:a\r\n8:^:02.02.2031:^:x\r\n";
    // Before the new line is appended, the unended last line gets its CRLF, so the new entry
    // starts on a line of its own.
    QTest::newRow("add: an unended last line is ended first")
        << "7:^:01.01.2030:^:a" << add << "8"
        << "02.02.2031"
        << "x" << Outcome::Saved << "7:^:01.01.2030:^:a\r\n8:^:02.02.2031:^:x\r\n";
    // Nothing to change is no success: the window says so.
    QTest::newRow("change of an unlisted number") << listed << change << "7"
                                                  << "02.02.2031"
                                                  << "x" << Outcome::NotListed << listed;
    // With no file there is nothing to change: NotListed, and the file is still missing.
    QTest::newRow("change with no file") << Gone << change << "7"
                                         << "02.02.2031"
                                         << "x" << Outcome::NotListed << Gone;
}

void tst_BlacklistBook::save()
{
    QFETCH(QString, before);
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(QString, until);
    QFETCH(QString, reason);
    QFETCH(Outcome, outcome);
    setFile(UserBlacklist::FilePath, before);
    // The book is built only after the file is in place.
    BlacklistBook book;
    QSignalSpy added(&book, &BlacklistBook::added);
    QSignalSpy replaced(&book, &BlacklistBook::replaced);
    QCOMPARE(book.save(Mode(mode), number, until, reason), outcome);
    QTEST(fileText(UserBlacklist::FilePath), "after");
    // An open list learns what was written, and only that.
    QSignalSpy &told = Mode(mode) == Mode::Add ? added : replaced;
    // The two spies are counted together, so a save fires exactly one signal in total and a failed
    // save fires none.
    QCOMPARE(added.size() + replaced.size(), outcome == Outcome::Saved ? 1 : 0);
    if (outcome == Outcome::Saved)
        QCOMPARE(told.at(0).at(0).value<Row>(), (Row{number, until, reason, false}));
    // The folder is expected after every row, including the rows that wrote nothing.
    QVERIFY(TextFile::folderExists(QStringLiteral("\\Списки пользователей")));
}

void tst_BlacklistBook::remove_data()
{
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<Row>("row");
    QTest::addColumn<QString>("usersAfter");
    QTest::addColumn<QString>("chatAfter");
    // The user file lists 123 and 7. The chat file holds 123 twice, under two nicknames and dates,
    // and 8 once.
    const QString users = QStringLiteral("123:^:01.01.2030:^:a\r\n7:^:01.01.2030:^:b\r\n");
    const QString chat =
        QStringLiteral("Вася:^:123:^:1.1.2030 1:1:01:^:x\r\nПетя:^:8:^:1.1.2030 1:1:01:^:y\r\n"
                       "Василий:^:123:^:2.2.2030 2:2:02:^:z\r\n");
    // A user row is removed from the user file only; the chat lines for 123 stay.
    QTest::newRow("user row: only the user blacklist")
        << users << chat << Row{"123", "01.01.2030", "a", false} << "7:^:01.01.2030:^:b\r\n"
        << chat;
    // A chat row removes every chat line with its number, whatever the nickname or date, and
    // leaves the user file alone.
    QTest::newRow("chat row: every chat line of the number")
        << users << chat << Row{"123", "1.1.2030 1:1:01", "x", true} << users
        << "Петя:^:8:^:1.1.2030 1:1:01:^:y\r\n";
    // Removing the only user line deletes the user file itself.
    QTest::newRow("last user row: the file goes")
        << "7:^:01.01.2030:^:b\r\n"
        << Gone << Row{"7", "01.01.2030", "b", false} << Gone << Gone;
    // Every line with exactly 12 goes, whatever its date, not just the one that matches the row's
    // date. The line for 123 stays.
    QTest::newRow("user row: every line of the number, longer numbers kept")
        << "12:^:01.01.2030:^:a\r\n123:^:01.01.2030:^:b\r\n12:^:02.02.2030:^:c\r\n"
        << Gone << Row{"12", "01.01.2030", "a", false} << "123:^:01.01.2030:^:b\r\n"
        << Gone;
    QTest::newRow("user row: an empty line goes too")
        << "12:^:01.01.2030:^:a\r\n\r\n123:^:01.01.2030:^:b\r\n"
        << Gone << Row{"12", "01.01.2030", "a", false} << "123:^:01.01.2030:^:b\r\n"
        << Gone;
    // After a removal, the lines that remain are written back with CRLF ends even if they had bare
    // LF before.
    QTest::newRow("user row: bare LF line ends")
        << "12:^:01.01.2030:^:a\n123:^:01.01.2030:^:b\n"
        << Gone << Row{"12", "01.01.2030", "a", false} << "123:^:01.01.2030:^:b\r\n"
        << Gone;
    // A file that is already gone still counts as a removal: true, and one removed signal.
    QTest::newRow("user file gone meanwhile")
        << Gone << Gone << Row{"7", "01.01.2030", "b", false} << Gone << Gone;
    // Unlike the user file, an emptied chat ban list stays on disk holding one empty line.
    QTest::newRow("last chat ban: one empty line stays")
        << Gone << "Петя:^:8:^:1.1.2030 1:1:01:^:y\r\n"
        << Row{"8", "1.1.2030 1:1:01", "y", true} << Gone << "\r\n";
}

void tst_BlacklistBook::remove()
{
    QFETCH(QString, users);
    QFETCH(QString, chat);
    QFETCH(Row, row);
    setFile(UserBlacklist::FilePath, users);
    setFile(ChatBanList::FilePath, chat);
    BlacklistBook book;
    QSignalSpy removed(&book, &BlacklistBook::removed);
    // remove() returns true in every row, including the one with no file.
    QVERIFY(book.remove(row));
    QCOMPARE(removed.size(), 1);
    // The signal hands back the same Row that was passed in.
    QCOMPARE(removed.at(0).at(0).value<Row>(), row);
    QTEST(fileText(UserBlacklist::FilePath), "usersAfter");
    QTEST(fileText(ChatBanList::FilePath), "chatAfter");
    // The emptied chat ban list adds no row.
    for (const Row &left : BlacklistBook::rows())
        QVERIFY(left.number != row.number || left.chatBan != row.chatBan);
}

void tst_BlacklistBook::find()
{
    // Number "1" appears as a user row and as a chat row, and "12" sits between them.
    const QList<Row> rows{{"1", "", "", false}, {"12", "", "", false}, {"1", "", "", true}};
    // The search returns the first index at or after the start whose number equals the text
    // exactly. From 1 it skips "12" and finds index 2; from 3 it is past the end, so nothing; "2"
    // matches no row, because it is only part of "12".
    QCOMPARE(BlacklistBook::find(rows, "1", 0), std::optional<int>(0));
    QCOMPARE(BlacklistBook::find(rows, "1", 1), std::optional<int>(2));
    QCOMPARE(BlacklistBook::find(rows, "1", 3), std::nullopt);
    QCOMPARE(BlacklistBook::find(rows, "2", 0), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_BlacklistBook)
#include "tst_blacklistbook.moc"
