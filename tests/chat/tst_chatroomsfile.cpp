// The room list: "number name" lines, the room number grammar, rewrites that keep the
// operator's lines, and names that stay on one line.
#include "chat/chatroommembersfile.h"
#include "chat/chatroomsfile.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QDir>
#include <QTest>

// Each test function, and each data row, gets a fresh ProgramHome from init that cleanup drops, so
// a room file written by one row never reaches the next.
class tst_ChatRoomsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reading_data();
    void reading();
    void adding_data();
    void adding();
    void removing_data();
    void removing();

private:
    std::unique_ptr<ProgramHome> m_dir;
};

namespace {

// The rooms as "number|name", in file order.
QStringList roomTexts()
{
    // Joining number and name with '|' lets one QStringList comparison check both fields and the
    // file order at once.
    QStringList texts;
    for (const Room &room : RoomList::rooms())
        texts.append(room.number + QLatin1Char('|') + room.name);
    return texts;
}

} // namespace

void tst_ChatRoomsFile::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
}

void tst_ChatRoomsFile::cleanup()
{
    m_dir.reset();
}

void tst_ChatRoomsFile::reading_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("rooms");
    QTest::newRow("missing") << QByteArray() << QStringList{};
    QTest::newRow("empty lines skipped, blanks kept in the name")
        << QByteArray("\r\n5 Kitchen\r\n\r\n7 Games and sport\r\n")
        << QStringList{"5|Kitchen", "7|Games and sport"};
    // 'six' has no blank and ' 8 x' starts with one, so neither is a room; only '5 a' is read,
    // though the removing rows show both lines stay in the file.
    QTest::newRow("no blank or a blank first is no room")
        << QByteArray("six\r\n 8 x\r\n5 a\r\n") << QStringList{"5|a"};
    // A number followed by a blank and nothing more is still a room, with an empty name.
    QTest::newRow("empty name") << QByteArray("5 \r\n") << QStringList{"5|"};
    // Bare LF line ends and a last line with no end at all still split the rooms.
    QTest::newRow("lone LF, no last line end") << QByteArray("5 a\n7 b") << QStringList{"5|a", "7|b"};
    QTest::newRow("Windows-1251 name") << QByteArray("5 \xca\xf3\xf5\xed\xff\r\n") << QStringList{"5|Кухня"};
}

void tst_ChatRoomsFile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rooms);
    // An empty byte array writes no file, so the 'missing' row reads with no room file present.
    if (!file.isEmpty())
        QVERIFY(TextFile::writeBytes(RoomList::FilePath, file));
    QCOMPARE(roomTexts(), rooms);
    for (const QString &text : rooms) {
        // section(0, 0) takes the text before '|', the room number, so every listed room must also
        // be found by its number.
        const std::optional<Room> room = RoomList::find(text.section(QLatin1Char('|'), 0, 0));
        QVERIFY(room);
        // line() must give number and name joined by one blank, e.g. '7|Games and sport' becomes
        // '7 Games and sport'.
        QCOMPARE(room->line(), QString(text).replace(QLatin1Char('|'), QLatin1Char(' ')));
    }
    // No row holds room 9, so find must come back empty in every case, the missing file included.
    QVERIFY(!RoomList::find(QStringLiteral("9")));
}

void tst_ChatRoomsFile::adding_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QByteArray>("after");
    // Room 5 for rows that add to an existing list; the refused rows expect exactly these bytes
    // afterwards, so a refusal writes nothing.
    const QByteArray five("5 a\r\n");
    QTest::newRow("first room") << QByteArray() << "5"
                                << "a" << true << QByteArray("5 a\r\n");
    // The number grammar takes a sign and a comma fraction, so '-1,5' is added as written.
    QTest::newRow("signed fraction") << five << "-1,5"
                                     << "b" << true << QByteArray("5 a\r\n-1,5 b\r\n");
    // '05' is accepted beside '5', so a used number is found by its text, not by its value.
    QTest::newRow("another text, another room") << five << "05"
                                                << "b" << true << QByteArray("5 a\r\n05 b\r\n");
    // A file with no final line end gets CR LF before the new line, so the two rooms do not run
    // together.
    QTest::newRow("hand edit without a line end") << QByteArray("5 a") << "7"
                                                  << "b" << true << QByteArray("5 a\r\n7 b\r\n");
    // CR LF, lone LF, lone CR and NUL each become one blank: 'x\r\ny' gives 'x y', not two blanks.
    QTest::newRow("line breaks and NUL become blanks")
        << five << "7" << QStringLiteral("x\r\ny\nz\rw") + QChar(0) + QStringLiteral("v") << true
        << QByteArray("5 a\r\n7 x y z w v\r\n");
    QTest::newRow("separators stay as they are")
        << five << "7"
        << "x - y:^:z^&^&" << true << QByteArray("5 a\r\n7 x - y:^:z^&^&\r\n");
    // Refused because 5 is already in the list; the file keeps its bytes.
    QTest::newRow("used number") << five << "5"
                                 << "b" << false << five;
    // Number 0 is refused even with a free name, so 0 cannot be added as a room here.
    QTest::newRow("common room") << five << "0"
                                 << "b" << false << five;
    QTest::newRow("empty name") << five << "7"
                                << "" << false << five;
    // A backslash path in the number is refused, like a blank inside it.
    QTest::newRow("path in the number") << five << "..\\7"
                                        << "b" << false << five;
    QTest::newRow("blank in the number") << five << "7 8"
                                         << "b" << false << five;
}

void tst_ChatRoomsFile::adding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, added);
    QFETCH(QByteArray, after);
    if (!file.isEmpty())
        QVERIFY(TextFile::writeBytes(RoomList::FilePath, file));
    QCOMPARE(RoomList::add(Room{number, name}), added);
    QCOMPARE(TextFile::readBytes(RoomList::FilePath), after);
    if (!added)
        return;
    // The room reads back as one room, and its members' folder is there.
    QCOMPARE(RoomList::rooms().size(), after.count("\r\n"));
    QVERIFY(RoomList::find(number));
    // A successful add also makes the members' folder under the program home.
    QVERIFY(QDir(m_dir->filePath(RoomMembers::Folder)).exists());
}

void tst_ChatRoomsFile::removing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QByteArray>("after");
    // A removal rewrites the whole file and leaves the empty lines out.
    QTest::newRow("empty lines dropped")
        << QByteArray("5 a\r\n\r\n7 b\r\n") << "5" << true << QByteArray("7 b\r\n");
    QTest::newRow("the operator's lines kept")
        << QByteArray("six\r\n5 a\r\n 8 x\r\n") << "5" << true << QByteArray("six\r\n 8 x\r\n");
    // Every line with the number goes, not only the first.
    QTest::newRow("every line of the number")
        << QByteArray("5 a\r\n7 b\r\n5 c\r\n") << "5" << true << QByteArray("7 b\r\n");
    // Removing the last room leaves one CR LF rather than an empty file.
    QTest::newRow("the last room leaves an empty line")
        << QByteArray("5 a\r\n") << "5" << true << QByteArray("\r\n");
    // Only the whole number text matches: '5' removes neither '55' nor '5.5', and the call returns
    // false.
    QTest::newRow("whole numbers only")
        << QByteArray("55 a\r\n5.5 b\r\n") << "5" << false << QByteArray("55 a\r\n5.5 b\r\n");
    // Only the first word is matched, so a name of '7' does not count as room 7.
    QTest::newRow("a name is no number") << QByteArray("5 7\r\n") << "7" << false << QByteArray("5 7\r\n");
}

void tst_ChatRoomsFile::removing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, number);
    QFETCH(bool, removed);
    QFETCH(QByteArray, after);
    // Every removing row has a non-empty file, so the file is always written first.
    QVERIFY(TextFile::writeBytes(RoomList::FilePath, file));
    QCOMPARE(RoomList::remove(number), removed);
    QCOMPARE(TextFile::readBytes(RoomList::FilePath), after);
    // Whether or not a line went, the number must not be found afterwards.
    QVERIFY(!RoomList::find(number));
}

QTEST_GUILESS_MAIN(tst_ChatRoomsFile)
#include "tst_chatroomsfile.moc"
