// The chat windows' logic over the chat files, without widgets: staff numbers, rooms,
// obscenity lists, auto-messages, the options example and the member list model.
#include "chat/automessagesedit.h"
#include "chat/chatmembersfile.h"
#include "chat/chatmembersmodel.h"
#include "chat/chatoptionsedit.h"
#include "chat/chatreference.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomsedit.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "chat/chatstaffedit.h"
#include "chat/obscenityedit.h"
#include "core/namedtimer.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Every file the chat code writes ends each line, the last one included, with CRLF, so the
// expected file texts below are built with it.
const QString CRLF = QStringLiteral("\r\n");
// Builds an expected file text by putting CRLF after each item: {"a", "b"} gives "a\r\nb\r\n", and
// an empty list gives just "\r\n", since the join is empty and one CRLF is still added.
QString lines(const QStringList &list)
{
    return list.join(CRLF) + CRLF;
}
} // namespace

// Each test works against a fresh program folder, a timer registry and a chat service. The
// editors' static functions are called directly and read or write the chat files through TextFile,
// so the tests check file text, return codes and signals instead of widgets.
class tst_ChatWindowLogic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staffNumber_data();
    void staffNumber();
    void staffAddAndDuplicates();
    void staffRemoveDropsEveryRoleOfTheNumber();

    void roomAdd_data();
    void roomAdd();
    void roomRemoveLeavesTheCommonRoom();

    void obscenitySaveIsStable_data();
    void obscenitySaveIsStable();

    void autoMessagesApplyKeepsEntriesBeforeAGap();
    void autoMessagesAdd_data();
    void autoMessagesAdd();
    void autoMessagesRemoveOnlyTheShownLine();

    void optionsExample_data();
    void optionsExample();

    void memberModelFollowsTheService();

private:
    // The folder the chat files live in; it is made first and released last, because the flush in
    // cleanup() still writes into it.
    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<TimerRegistry> m_timers;
    // Built over m_timers, so it must be destroyed before the registry it was given.
    std::unique_ptr<ChatService> m_chat;
};

void tst_ChatWindowLogic::init()
{
    // A new folder for every test, and every data row, so no file left by an earlier row is read.
    m_home = std::make_unique<ProgramHome>();
    // If the folder could not be set up, the test stops here instead of writing somewhere else.
    QVERIFY(m_home->isValid());
    m_timers = std::make_unique<TimerRegistry>();
    // The send callback reports success and records nothing; these tests look at files and
    // signals, not at outgoing messages.
    m_chat =
        std::make_unique<ChatService>(*m_timers, [](int, const QString &, const QString &) { return true; });
}

void tst_ChatWindowLogic::cleanup()
{
    // The service goes before the timers it was built on.
    m_chat.reset();
    m_timers.reset();
    // Pending storage writes are flushed while the folder still exists, before it is released
    // below.
    Storage::instance().flushAll();
    m_home.reset();
}

void tst_ChatWindowLogic::staffNumber_data()
{
    QTest::addColumn<QString>("typed");
    // The number kept after normalising what was typed, or empty when the input is refused: " 77 "
    // is trimmed to "77", "007" loses its zeros, 2147483647 is accepted but one more is refused,
    // as are zero, signs, fractions, letters and inner blanks.
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("plain") << "123456"
                           << "123456";
    QTest::newRow("blanks around") << " 77 "
                                   << "77";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("largest") << "2147483647"
                             << "2147483647";
    QTest::newRow("too large") << "2147483648"
                               << "";
    QTest::newRow("zero") << "0"
                          << "";
    QTest::newRow("negative") << "-5"
                              << "";
    QTest::newRow("fraction") << "12.5"
                              << "";
    QTest::newRow("letters") << "12a"
                             << "";
    QTest::newRow("blank inside") << "12 34"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ChatWindowLogic::staffNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // acceptedNumber gives no value for a refused input; value_or turns that into the empty string
    // the data row uses.
    const std::optional<QString> accepted = ChatStaffEditor::acceptedNumber(typed);
    QCOMPARE(accepted.value_or(QString()), stored);
    using R = ChatStaffEditor::AddResult;
    // add() answers Added exactly when the number was accepted, and NotAccepted otherwise.
    QCOMPARE(ChatStaffEditor::add(ChatStaffEditor::Role::Moderator, typed),
             stored.isEmpty() ? R::NotAccepted : R::Added);
    // The number is read back in its normalised form, so "007" comes back as "7".
    QCOMPARE(ChatStaffEditor::numbers(ChatStaffEditor::Role::Moderator),
             stored.isEmpty() ? QStringList() : QStringList{stored});
    // Only a successful add creates the staff file; a refused one leaves none behind.
    QCOMPARE(TextFile::exists(ChatStaff::FilePath), !stored.isEmpty());
}

void tst_ChatWindowLogic::staffAddAndDuplicates()
{
    using Role = ChatStaffEditor::Role;
    using R = ChatStaffEditor::AddResult;
    QCOMPARE(ChatStaffEditor::add(Role::Administrator, QStringLiteral("123456")), R::Added);
    // Each staff line is the role word, a colon and the number.
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath), lines({QStringLiteral("Администратор:123456")}));
    // The same number in any role is refused; a number that only holds it is not.
    QCOMPARE(ChatStaffEditor::add(Role::Moderator, QStringLiteral("123456")), R::Duplicate);
    // " 0123456" normalises to "123456", so the duplicate check compares normalised numbers, not
    // the text as typed.
    QCOMPARE(ChatStaffEditor::add(Role::Premoderator, QStringLiteral(" 0123456")), R::Duplicate);
    QCOMPARE(ChatStaffEditor::add(Role::Premoderator, QStringLiteral("1234")), R::Added);
    QCOMPARE(ChatStaffEditor::add(Role::Moderator, QStringLiteral("23456")), R::Added);
    // New lines are appended in the order they were added, not grouped by role: the Premoderator
    // line sits between the other two.
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath),
             lines({QStringLiteral("Администратор:123456"), QStringLiteral("Премодератор:1234"),
                    QStringLiteral("Модератор:23456")}));
    QCOMPARE(ChatStaffEditor::numbers(Role::Administrator), QStringList{QStringLiteral("123456")});
    QCOMPARE(ChatStaffEditor::numbers(Role::Moderator), QStringList{QStringLiteral("23456")});
    QCOMPARE(ChatStaffEditor::numbers(Role::Premoderator), QStringList{QStringLiteral("1234")});
    // ChatStaff, the reader the chat itself uses, sees the line the editor just wrote.
    QVERIFY(ChatStaff::holds(QStringLiteral("1234"), ChatStaff::Premoderator));
}

void tst_ChatWindowLogic::staffRemoveDropsEveryRoleOfTheNumber()
{
    // The same number is seeded in two roles to show that removal is by number, not by line.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath,
                                 {QStringLiteral("Администратор:123456"), QStringLiteral("Модератор:5"),
                                  QStringLiteral("Модератор:123456")}));
    // An empty number and a number with no line are refused; "12345" is a prefix of "123456" but
    // matches nothing.
    QVERIFY(!ChatStaffEditor::remove(QString()));
    QVERIFY(!ChatStaffEditor::remove(QStringLiteral("12345")));
    // One call drops both lines of 123456, whatever their roles.
    QVERIFY(ChatStaffEditor::remove(QStringLiteral("123456")));
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath), lines({QStringLiteral("Модератор:5")}));
    QVERIFY(ChatStaffEditor::remove(QStringLiteral("5")));
    // Removing the last entry leaves a file holding one empty line, "\r\n", rather than deleting
    // it.
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath), CRLF);
    // Adding after the last removal puts the entry after the empty line, which no reader
    // minds.
    QCOMPARE(ChatStaffEditor::add(ChatStaffEditor::Role::Moderator, QStringLiteral("9")),
             ChatStaffEditor::AddResult::Added);
    // The empty line is not read as a number, so only "9" comes back.
    QCOMPARE(ChatStaffEditor::numbers(ChatStaffEditor::Role::Moderator), QStringList{QStringLiteral("9")});
}

void tst_ChatWindowLogic::roomAdd_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    // The result is kept as the int value of ChatRoomsEditor::AddResult and cast back in
    // roomAdd().
    QTest::addColumn<int>("result");
    using R = ChatRoomsEditor::AddResult;
    QTest::newRow("room") << "5"
                          << "Флуд" << int(R::Added);
    // Zero, also spelt "00", is refused.
    QTest::newRow("zero") << "0"
                          << "Ноль" << int(R::BadInput);
    QTest::newRow("zero spelt otherwise") << "00"
                                          << "Ноль" << int(R::BadInput);
    QTest::newRow("letters") << "a"
                             << "Буквы" << int(R::BadInput);
    QTest::newRow("empty number") << ""
                                  << "Пусто" << int(R::BadInput);
    QTest::newRow("empty name") << "6"
                                << "" << int(R::BadInput);
    QTest::newRow("blank name") << "6"
                                << "  " << int(R::BadInput);
    // A number holding path characters is refused as bad input.
    QTest::newRow("path in the number") << "../1"
                                        << "Путь" << int(R::BadInput);
    // Room 2 already exists in every row, so adding it again gives InUse.
    QTest::newRow("in use") << "2"
                            << "Другая" << int(R::InUse);
    // "02" is not taken as room 2: the in-use check compares the number as typed, and the file
    // gets the line "02 Другая".
    QTest::newRow("same number spelt otherwise") << "02"
                                                 << "Другая" << int(R::Added);
}

void tst_ChatWindowLogic::roomAdd()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(int, result);
    // Every row starts with room 2 in the service and in the room file.
    QVERIFY(m_chat->addRoom(Room{QStringLiteral("2"), QStringLiteral("Вторая")}));
    // The service must announce a room change only when a room was really added.
    QSignalSpy rooms(m_chat.get(), &ChatService::roomsChanged);
    QCOMPARE(int(ChatRoomsEditor::add(*m_chat, number, name)), result);
    const bool added = result == int(ChatRoomsEditor::AddResult::Added);
    QCOMPARE(rooms.size(), added ? 1 : 0);
    QStringList expected = {QStringLiteral("2 Вторая")};
    if (added)
        expected.append(number + QLatin1Char(' ') + name);
    // A room line is the number, a space and the name; a refused add leaves the file exactly as
    // addRoom() wrote it.
    QCOMPARE(TextFile::readAll(RoomList::FilePath), lines(expected));
}

void tst_ChatWindowLogic::roomRemoveLeavesTheCommonRoom()
{
    QCOMPARE(ChatRoomsEditor::add(*m_chat, QStringLiteral("3"), QStringLiteral("Третья")),
             ChatRoomsEditor::AddResult::Added);
    // One member in room 3, so its row in the editor shows a member count of 1.
    QVERIFY(RoomMembers::add(QStringLiteral("3"), QStringLiteral("100"), QStringLiteral("Вася")));
    // rows() puts the common room "0" first even though it was never added to the file.
    const QList<ChatRoomsEditor::Row> rows = ChatRoomsEditor::rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).number, QStringLiteral("0"));
    QCOMPARE(rows.at(0).name, QStringLiteral("Общая"));
    QCOMPARE(rows.at(1).members, 1);
    // The common room cannot be removed, and an empty number is refused.
    QVERIFY(!ChatRoomsEditor::remove(*m_chat, QStringLiteral("0")));
    QVERIFY(!ChatRoomsEditor::remove(*m_chat, QString()));
    QVERIFY(ChatRoomsEditor::remove(*m_chat, QStringLiteral("3")));
    QCOMPARE(ChatRoomsEditor::rows().size(), 1);
    // The room's member file stays; only the room list changed.
    QCOMPARE(RoomMembers::count(QStringLiteral("3")), 1);
}

void tst_ChatWindowLogic::obscenitySaveIsStable_data()
{
    // box is the text as typed with \n breaks, file the expected text on disk, shown what the
    // editor gives back; empty lines in the box are dropped, and the exceptions file always starts
    // with an empty line.
    QTest::addColumn<bool>("exceptions");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("words") << false << "хрень\nблин"
                           << "хрень\r\nблин\r\n"
                           << "хрень\nблин";
    QTest::newRow("words with a gap") << false << "хрень\n\nблин\n"
                                      << "хрень\r\nблин\r\n"
                                      << "хрень\nблин";
    QTest::newRow("empty words") << false << ""
                                 << "\r\n"
                                 << "";
    QTest::newRow("exceptions") << true << "оскорблять\nблинчик"
                                << "\r\nоскорблять\r\nблинчик\r\n"
                                << "оскорблять\nблинчик";
    QTest::newRow("empty exceptions") << true << ""
                                      << "\r\n"
                                      << "";
}

void tst_ChatWindowLogic::obscenitySaveIsStable()
{
    QFETCH(bool, exceptions);
    QFETCH(QString, box);
    QFETCH(QString, file);
    QFETCH(QString, shown);
    const auto list = exceptions ? ObscenityEditor::List::Exceptions : ObscenityEditor::List::Words;
    // The other list is used to check that saving one list never creates the other list's file.
    const auto other = exceptions ? ObscenityEditor::List::Words : ObscenityEditor::List::Exceptions;
    QVERIFY(ObscenityEditor::save(list, box));
    QCOMPARE(TextFile::readAll(ObscenityEditor::filePath(list)), file);
    QCOMPARE(ObscenityEditor::text(list), shown);
    // Saved again as shown, the file stays the same.
    QVERIFY(ObscenityEditor::save(list, ObscenityEditor::text(list)));
    QCOMPARE(TextFile::readAll(ObscenityEditor::filePath(list)), file);
    QVERIFY(!TextFile::exists(ObscenityEditor::filePath(other)));
    if (!exceptions) {
        // Every saved word is tested by the chat, the one after a gap included.
        QCOMPARE(ObscenityLists::words(),
                 TextFile::splitLines(file).filter(QRegularExpression(QStringLiteral("."))));
    }
}

void tst_ChatWindowLogic::autoMessagesApplyKeepsEntriesBeforeAGap()
{
    // Line one is the interval, line two the on/off switch with its blanks, then entries of text,
    // count and direction joined by "&^"; the entry "y" comes after an empty line.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath,
                                 {QStringLiteral("30"), QStringLiteral(" 0 "), QStringLiteral("x&^+&&^="),
                                  QString(), QStringLiteral("y&^+&&^=")}));
    AutoMessagesEditor editor;
    QSignalSpy changed(&editor, &AutoMessagesEditor::changed);
    // apply() rewrites the interval and the switch, which becomes " 1 ", and keeps only the
    // entries before the first empty line, so "y" is dropped.
    QVERIFY(editor.apply(QStringLiteral("45"), true));
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("45"), QStringLiteral(" 1 "), QStringLiteral("x&^+&&^=")}));
    // One apply() gives one changed signal, so the page can refill itself.
    QCOMPARE(changed.size(), 1);
    // An interval the tick cannot use keeps the file's own.
    QVERIFY(editor.apply(QStringLiteral("0"), false));
    // The switch still follows the argument when the interval is refused.
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("45"), QStringLiteral(" 0 "), QStringLiteral("x&^+&&^=")}));
    QVERIFY(TextFile::remove(AutoMessages::FilePath));
    // With no file, an unusable interval such as "abc" falls back to 600, and no entries are
    // written.
    QVERIFY(editor.apply(QStringLiteral("abc"), false));
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("600"), QStringLiteral(" 0 ")}));
    const AutoMessagesEditor::Page page = AutoMessagesEditor::read();
    // The file exists, so the page has text, but it holds no rows.
    QVERIFY(page.hasText);
    QVERIFY(page.rows.isEmpty());
}

void tst_ChatWindowLogic::autoMessagesAdd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<int>("result");
    using R = AutoMessagesEditor::AddResult;
    // Names the rows by what the count means: "+&" in the endless row, a number in the counted
    // one.
    QTest::newRow("endless") << "Привет всем"
                             << "+&"
                             << "=" << int(R::Added);
    QTest::newRow("counted") << "Реклама"
                             << "3"
                             << "<" << int(R::Added);
    QTest::newRow("empty") << ""
                           << "+&"
                           << "=" << int(R::Empty);
    // The separator is forbidden in any of the three fields, since it would split the line into
    // wrong parts.
    QTest::newRow("separator in the text") << "a&^b"
                                           << "+&"
                                           << "=" << int(R::Forbidden);
    QTest::newRow("separator in the count") << "a"
                                            << "1&^2"
                                            << "=" << int(R::Forbidden);
    QTest::newRow("separator in the direction") << "a"
                                                << "1"
                                                << "&^" << int(R::Forbidden);
}

void tst_ChatWindowLogic::autoMessagesAdd()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    QFETCH(QString, direction);
    QFETCH(int, result);
    // What the tick leaves after removing the only entry.
    const QStringList before = {QStringLiteral("20"), QStringLiteral(" 0 "), QString()};
    // The file ends with an empty line, as the tick leaves it.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath, before));
    AutoMessagesEditor editor;
    QCOMPARE(int(editor.add(text, count, direction)), result);
    if (result == int(AutoMessagesEditor::AddResult::Added)) {
        // A new entry takes the place of the trailing empty line instead of going after it.
        QCOMPARE(
            TextFile::readAll(AutoMessages::FilePath),
            lines({QStringLiteral("20"), QStringLiteral(" 0 "), text + "&^" + count + "&^" + direction}));
        // Reading back splits the line at the separators into the same three fields.
        const AutoMessagesEditor::Page page = AutoMessagesEditor::read();
        QCOMPARE(page.rows.size(), 1);
        QCOMPARE(page.rows.first().entry.text, text);
        QCOMPARE(page.rows.first().entry.count, count);
        QCOMPARE(page.rows.first().entry.direction, direction);
    } else {
        // A refused add leaves the file untouched, trailing empty line included.
        QCOMPARE(TextFile::readAll(AutoMessages::FilePath), lines(before));
    }
}

void tst_ChatWindowLogic::autoMessagesRemoveOnlyTheShownLine()
{
    // Rows are counted from 1 as shown: a is row 1, b row 2, c row 3.
    const QString a = QStringLiteral("a&^+&&^="), b = QStringLiteral("b&^2&^<"),
                  c = QStringLiteral("c&^1&^>");
    QVERIFY(
        TextFile::writeLines(AutoMessages::FilePath, {QStringLiteral("20"), QStringLiteral(" 1 "), a, b, c}));
    AutoMessagesEditor editor;
    QSignalSpy changed(&editor, &AutoMessagesEditor::changed);
    // The tick took "a" meanwhile: row 2 as shown ("b") now stands at position 1.
    QVERIFY(
        TextFile::writeLines(AutoMessages::FilePath, {QStringLiteral("20"), QStringLiteral(" 1 "), b, c}));
    // remove() takes the shown row and the text shown there; row 2 of the file now holds c, not b,
    // so it answers Stale and removes nothing.
    QCOMPARE(editor.remove(2, b), AutoMessagesEditor::RemoveResult::Stale);
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("20"), QStringLiteral(" 1 "), b, c}));
    // A Stale answer emits changed so that the page shows the file as it now is.
    QCOMPARE(changed.size(), 1); // the page refills
    // A row past the end of the file is also Stale.
    QCOMPARE(editor.remove(9, c), AutoMessagesEditor::RemoveResult::Stale);
    // Row 2 of the file does hold c, so this removal goes ahead.
    QCOMPARE(editor.remove(2, c), AutoMessagesEditor::RemoveResult::Removed);
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("20"), QStringLiteral(" 1 "), b}));
    QCOMPARE(editor.remove(1, b), AutoMessagesEditor::RemoveResult::Removed);
    // After the last entry only the interval and the switch remain, without an empty line.
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath), lines({QStringLiteral("20"), QStringLiteral(" 1 ")}));
}

void tst_ChatWindowLogic::optionsExample_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("uin");
    QTest::addColumn<bool>("nick");
    QTest::addColumn<QString>("example");
    // All four switches off give a fixed sentence instead of an example.
    QTest::newRow("none") << false << false << false << false << "Все параметры выключены";
    QTest::newRow("nick") << false << false << false << true << "ник";
    QTest::newRow("time and nick") << false << true << false << true << "9:05:07 ник";
    // The parts come in the order date, time, number, nick, joined by single spaces, with fixed
    // words standing for the number and the nick.
    QTest::newRow("all") << true << true << true << true << "11.12.2026 9:05:07 ICQ-номер ник";
    QTest::newRow("date and number") << true << false << true << false << "11.12.2026 ICQ-номер";
}

void tst_ChatWindowLogic::optionsExample()
{
    QFETCH(bool, date);
    QFETCH(bool, time);
    QFETCH(bool, uin);
    QFETCH(bool, nick);
    // A fixed moment keeps the text independent of the clock; the hour has no leading zero while
    // minutes and seconds keep two digits, as in 9:05:07.
    const QDateTime now(QDate(2026, 12, 11), QTime(9, 5, 7));
    // QTEST fetches the "example" column and compares it with the text.
    QTEST(ChatOptionsExample::text(date, time, uin, nick, now), "example");
}

void tst_ChatWindowLogic::memberModelFollowsTheService()
{
    // Members are written straight to the member file before the model exists, so the model must
    // read them when it is built.
    QVERIFY(
        ChatMemberList::add(ChatMember{QStringLiteral("100"), QStringLiteral("Вася"), QStringLiteral("0")}));
    QVERIFY(
        ChatMemberList::add(ChatMember{QStringLiteral("200"), QStringLiteral("Петя"), QStringLiteral("0")}));
    ChatMembersModel model(*m_chat);
    QCOMPARE(model.rowCount(), 2);
    // A row reads as number, nick and room, joined by " - ".
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("200 - Петя - 0"));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // These spies tell row-by-row updates apart from a full reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // A removal through the service removes exactly one row.
    QVERIFY(m_chat->removeMember(QStringLiteral("100")));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model.rowCount(), 1);
    // "300" goes into the file directly, so the service raises no signal for it at this point.
    QVERIFY(
        ChatMemberList::add(ChatMember{QStringLiteral("300"), QStringLiteral("Коля"), QStringLiteral("0")}));
    // Moving "200" into room 0, where it already is, still makes the model insert one row, the
    // "300" added above.
    QVERIFY(m_chat->moveMember(QStringLiteral("200"), QStringLiteral("0")));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("300 - Коля - 0"));
    QVERIFY(m_chat->addRoom(Room{QStringLiteral("4"), QStringLiteral("Четвёртая")}));
    QVERIFY(m_chat->moveMember(QStringLiteral("200"), QStringLiteral("4")));
    // The move into room 4 updates row 0 in place.
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("200 - Петя - 4"));
    // None of these changes reset the model.
    QCOMPARE(reset.size(), 0);
    // After all these steps the model's members equal the file's list.
    QCOMPARE(model.members(), ChatMemberList::members());
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(tst_ChatWindowLogic)
#include "tst_chatwindowlogic.moc"
