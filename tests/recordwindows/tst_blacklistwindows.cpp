// The blacklist window, the entry window and the calendar, driven through their controls
// inside the main window: both lists in one, saves that refill the list, deletes of
// either kind of row, the search, and dates picked in the calendar.
#include "chat/chatmembersfile.h"
#include "chatwindows/chat_window.h"
#include "core/cp1251.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/calendar_window.h"
#include "recordwindows/log_window.h"
#include "recordwindowsfixture.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/typing.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

namespace {
// Two user bans in the form number:^:date:^:reason; the second reason holds the separator itself,
// and the list shows all of it as the reason.
const QString Users = QStringLiteral("123:^:01.01.2030:^:spam\r\n456:^:02.02.2030:^:мат:^:флуд\r\n");
// Two chat bans in the form name:^:number:^:date and time:^:reason; the second line has unpadded
// date and time fields, which the list shows as they stand.
const QString Chat = QStringLiteral("Vasya:^:123:^:01.01.2030 10:00:00:^:flood\r\n"
                                    "Петя:^:789:^:1.1.2030 1:1:01:^:x\r\n");
} // namespace

// Drives the blacklist window, its entry window and the calendar from their controls inside the
// main window, and checks the user blacklist and chat ban files byte for byte afterwards.
class tst_BlacklistWindows : public RecordWindowsFixture
{
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void listsBothFiles();
    void addThroughTheEntryWindow();
    void chatMemberBarredWithTheChatReason();
    void chatHandOverOverAnotherEntry();
    void saveThatWritesNothingSaysSo_data();
    void saveThatWritesNothingSaysSo();
    void addAfterAPurgeThatKeptNothing();
    void refusedEntries_data();
    void refusedEntries();
    void changeKeepsThePlaceAndRefillsBothLists();
    void chatBanRowsAreNotChanged();
    void longReasonShownCutChangedWhole();
    void deleteRows_data();
    void deleteRows();
    void search_data();
    void search();
    void calendarAnswersTheLastAsker();
    void aHundredThousandEntries_data();
    void aHundredThousandEntries();

private:
    // Opens the list the way the operator does, through the main window's menu action.
    BlacklistWindow *openBlacklist();
    // Writes both files; the tests that need them must call this before opening the window.
    void writeLists();
    // Picks a date the way the operator does in a calendar already on screen.
    void pickDate(const QDate &date);
};

BlacklistWindow *tst_BlacklistWindows::openBlacklist()
{
    main().action(QStringLiteral("cher_m"))->trigger();
    return window<BlacklistWindow>(BlacklistWindow::RosterKey);
}

void tst_BlacklistWindows::writeLists()
{
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, Users));
    QVERIFY(TextFile::writeAll(ChatBanList::FilePath, Chat));
}

void tst_BlacklistWindows::pickDate(const QDate &date)
{
    auto *calendar = window<CalendarWindow>(CalendarWindow::RosterKey);
    QVERIFY(calendar);
    // The calendar must already be visible, so a caller first has to ask for it or show it.
    QVERIFY(calendar->isVisible());
    // Selecting the date alone is not a pick; the Return key on the calendar's inner table view
    // makes QCalendarWidget emit activated.
    control<QCalendarWidget>(calendar, CalendarWindow::Controls::Calendar)->setSelectedDate(date);
    auto *view =
        control<QCalendarWidget>(calendar, CalendarWindow::Controls::Calendar)->findChild<QTableView *>();
    QVERIFY(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
}

void tst_BlacklistWindows::listsBothFiles()
{
    writeLists();
    BlacklistWindow *list = openBlacklist();
    QVERIFY(list);
    auto *entriesView = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
    QCOMPARE(list->windowTitle(), QStringLiteral("Чёрный список"));
    QCOMPARE(entriesView->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Номер ICQ"));
    QCOMPARE(entriesView->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Забанён до"));
    QCOMPARE(entriesView->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Причина"));
    // User bans first and chat bans after them, each group in file order; a chat row shows the
    // member's number, not the name.
    QCOMPARE(rows(entriesView),
             QStringList({"123 | 01.01.2030 | spam", "456 | 02.02.2030 | мат:^:флуд",
                          "123 | 01.01.2030 10:00:00 | flood", "789 | 1.1.2030 1:1:01 | x"}));
    // With nothing selected both Change and Remove are disabled.
    QVERIFY(!control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(!control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton)->isEnabled());
}

void tst_BlacklistWindows::addThroughTheEntryWindow()
{
    // Only the chat file exists here; the user file is created by the save.
    QVERIFY(TextFile::writeAll(ChatBanList::FilePath, Chat));
    BlacklistWindow *list = openBlacklist();
    click(control<QPushButton>(list, BlacklistWindow::Controls::AddButton));
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    auto *saveButton = control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton);
    QCOMPARE(entry->windowTitle(), QStringLiteral("Добавление в чёрный список"));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text(),
             QStringLiteral("11.12.2026")); // tomorrow
    QCOMPARE(saveButton->text(), QStringLiteral("Добавить"));
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), QStringLiteral("555"));
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox), QStringLiteral("реклама"));
    click(saveButton);
    QVERIFY(m_dialogs.shown.isEmpty());
    // The new file holds one line, the fields joined by ":^:" and ended by CRLF.
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("555:^:11.12.2026:^:реклама\r\n"));
    // The list refilled from both files at once.
    QCOMPARE(rows(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView)),
             QStringList({"555 | 11.12.2026 | реклама", "123 | 01.01.2030 10:00:00 | flood",
                          "789 | 1.1.2030 1:1:01 | x"}));
    // The window stays open as it was; the same number again is refused.
    click(saveButton);
    // The second save with the same number is refused with a box, and the file keeps one line.
    expectBox(QStringLiteral("Чёрный список"), QStringLiteral("Такой UIN уже есть."));
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("555:^:11.12.2026:^:реклама\r\n"));
}

void tst_BlacklistWindows::chatMemberBarredWithTheChatReason()
{
    // What the chat window's "Перенести в чёрный список" does: the member's number
    // locked, the chat reason, tomorrow's date; the operator saves.
    auto *entry = show<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    // The hand-over succeeds, locks the number box and leaves the window in add mode.
    QVERIFY(ChatWindows::handToBlacklistWindow(entry, QStringLiteral("777")));
    QVERIFY(!control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->isEnabled());
    QCOMPARE(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton)->text(),
             QStringLiteral("Добавить"));
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The saved line carries the chat reason and the next day's date.
    QCOMPARE(fileText(UserBlacklist::FilePath),
             QStringLiteral("777:^:11.12.2026:^:Забанён(а) в чате, администратором.\r\n"));
}

void tst_BlacklistWindows::chatHandOverOverAnotherEntry()
{
    // The entry window shows another entry in change mode, with a date of its own.
    writeLists();
    BlacklistWindow *list = openBlacklist();
    // Opens the entry window in change mode for the first user ban, number 123.
    QVERIFY(pickRow(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView), 0));
    click(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton));
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    auto *saveButton = control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton);
    QCOMPARE(saveButton->text(), QStringLiteral("Изменить"));
    // The chat window hands its member over through its own button.
    QVERIFY(TextFile::writeAll(ChatMemberList::FilePath, QStringLiteral("777 - Вася - 0\r\n")));
    main().action(QStringLiteral("chat_menu"))->trigger();
    auto *chat = window<ChatWindow>(ChatWindow::RosterKey);
    QVERIFY(chat);
    auto *members = control<QListView>(chat, ChatWindow::Controls::MembersList);
    const QModelIndex member = members->model()->index(0, 0);
    // Clicks the centre of the first row in the viewport to select that member before the ban
    // button.
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, members->visualRect(member).center());
    click(control<QPushButton>(chat, ChatWindow::Controls::BanButton));
    // The hand-over turns the open window back to add mode and fills it for the chat member,
    // replacing the entry it showed.
    QCOMPARE(saveButton->text(), QStringLiteral("Добавить"));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->text(),
             QStringLiteral("777"));
    QVERIFY(!control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->isEnabled());
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text(),
             QStringLiteral("11.12.2026"));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->text(),
             BlacklistEntryWindow::ChatReason);
    click(saveButton);
    QVERIFY(m_dialogs.shown.isEmpty());
    // The new line goes after the two existing user bans, which stay untouched.
    QCOMPARE(fileText(UserBlacklist::FilePath),
             Users + QStringLiteral("777:^:11.12.2026:^:Забанён(а) в чате, администратором.\r\n"));
    // The ban holds right after the save.
    QVERIFY(UserBlacklist::banOf(QStringLiteral("777")));
}

void tst_BlacklistWindows::saveThatWritesNothingSaysSo_data()
{
    // The user file as it stands when the operator presses Save, after the entry window opened;
    // "<gone>" means the file is removed.
    QTest::addColumn<QString>("usersMeanwhile"); // the file when the operator saves
    QTest::addColumn<bool>("refuseWrites");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The first two rows show a "not listed" box and the third a write error, each under its own
    // title.
    QTest::newRow("entry deleted meanwhile") << "456:^:02.02.2030:^:мат\r\n"
                                             << false << "Чёрный список" << BlacklistBook::NotListedText;
    QTest::newRow("file deleted meanwhile")
        << "<gone>" << false << "Чёрный список" << BlacklistBook::NotListedText;
    QTest::newRow("disk refuses the rewrite") << Users << true << "Ошибка" << BlacklistBook::NotWrittenText;
}

void tst_BlacklistWindows::saveThatWritesNothingSaysSo()
{
    QFETCH(QString, usersMeanwhile);
    writeLists();
    BlacklistWindow *list = openBlacklist();
    QVERIFY(pickRow(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView), 0));
    click(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton));
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    // The file is changed or removed after the entry window has loaded the first line.
    if (usersMeanwhile == QStringLiteral("<gone>"))
        QVERIFY(TextFile::remove(UserBlacklist::FilePath));
    else
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, usersMeanwhile));
    // Cleared so that the typed reason replaces the old one.
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->clear();
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox),
             QStringLiteral("новая причина"));
    {
        std::optional<FileProbe::NoNewFiles> refused;
        // The write guard is raised only for the disk row, chosen by its data tag.
        if (QTest::currentDataTag() == QByteArray("disk refuses the rewrite")) {
            refused.emplace();
            QVERIFY(refused->active());
        }
        click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    }
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Other kinds of box may come first, so the first Message box is the one checked.
    const auto box = std::find_if(m_dialogs.shown.cbegin(), m_dialogs.shown.cend(), [](const auto &shown) {
        return shown.kind == RecordingDialogs::Kind::Message;
    });
    QVERIFY(box != m_dialogs.shown.cend());
    QCOMPARE(box->title, title);
    QCOMPARE(box->text, text);
    // The save wrote nothing: the file is exactly as the row left it, or still absent ("<gone>").
    QCOMPARE(fileText(UserBlacklist::FilePath), usersMeanwhile);
}

void tst_BlacklistWindows::addAfterAPurgeThatKeptNothing()
{
    // The start-up purge found only ended bans: no empty line stays for the ban check
    // to stop at, so a ban added afterwards holds at once.
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, QStringLiteral("1:^:01.01.2000:^:old\r\n")));
    // Run with the fixture's start date, when the only line has already ended.
    UserBlacklist::purgeExpired(Start.date());
    // A file with no ban left is removed, not left empty.
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("<gone>"));
    auto *entry = show<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), QStringLiteral("555"));
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox), QStringLiteral("спам"));
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The file is made again with just the new line.
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("555:^:11.12.2026:^:спам\r\n"));
    QVERIFY(UserBlacklist::banOf(QStringLiteral("555")));
}

void tst_BlacklistWindows::refusedEntries_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("reason");
    // Each row has one field empty or malformed, and all of them must meet the same refusal.
    QTest::newRow("empty number") << ""
                                  << "11.12.2026"
                                  << "x";
    QTest::newRow("empty date") << "5"
                                << ""
                                << "x";
    QTest::newRow("empty reason") << "5"
                                  << "11.12.2026"
                                  << "";
    QTest::newRow("letters in the number") << "5a"
                                           << "11.12.2026"
                                           << "x";
    // A number in exponent form is refused as well as one with letters.
    QTest::newRow("a number in exponent form") << "1e3"
                                               << "11.12.2026"
                                               << "x";
    QTest::newRow("date not a date") << "5"
                                     << "завтра"
                                     << "x";
    // A date that does not exist is refused like text that is not a date.
    QTest::newRow("impossible date") << "5"
                                     << "31.02.2027"
                                     << "x";
}

void tst_BlacklistWindows::refusedEntries()
{
    QFETCH(QString, number);
    QFETCH(QString, until);
    QFETCH(QString, reason);
    auto *entry = show<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), number);
    // The date box starts filled, so it is cleared before the row's value is typed.
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->clear();
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox), until);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox), reason);
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    expectBox(QStringLiteral("Ошибка"), QStringLiteral("Одно из полей не заполнено."));
    // Nothing is written; the user file does not even come into being.
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("<gone>"));
    // The window stays with the operator's input so it can be corrected.
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->text(), number);
}

void tst_BlacklistWindows::changeKeepsThePlaceAndRefillsBothLists()
{
    writeLists();
    BlacklistWindow *list = openBlacklist();
    auto *entriesView = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
    auto *changeButton = control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton);
    QVERIFY(pickRow(entriesView, 0));
    QVERIFY(changeButton->isEnabled());
    click(changeButton);
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    auto *reasonEdit = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox);
    // In change mode the number is locked and the fields come from the first line of the user
    // file.
    QVERIFY(!control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->isEnabled());
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->text(),
             QStringLiteral("123"));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text(),
             QStringLiteral("01.01.2030"));
    QCOMPARE(reasonEdit->text(), QStringLiteral("spam"));
    QCOMPARE(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton)->text(),
             QStringLiteral("Изменить"));
    reasonEdit->clear();
    typeInto(reasonEdit, QStringLiteral("спам и флуд"));
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // Only the reason of the first line changes; the second line and the chat file stay as they
    // were.
    QCOMPARE(fileText(UserBlacklist::FilePath),
             QStringLiteral("123:^:01.01.2030:^:спам и флуд\r\n456:^:02.02.2030:^:мат:^:флуд\r\n"));
    QCOMPARE(fileText(ChatBanList::FilePath), Chat);
    QCOMPARE(rows(entriesView),
             QStringList({"123 | 01.01.2030 | спам и флуд", "456 | 02.02.2030 | мат:^:флуд",
                          "123 | 01.01.2030 10:00:00 | flood", "789 | 1.1.2030 1:1:01 | x"}));
    // The changed row is still the selected one.
    QVERIFY(entriesView->selectionModel()->isRowSelected(0));
    QVERIFY(changeButton->isEnabled());
}

void tst_BlacklistWindows::chatBanRowsAreNotChanged()
{
    writeLists();
    BlacklistWindow *list = openBlacklist();
    // Row 2 is the first chat ban: it can be removed but not changed.
    QVERIFY(pickRow(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView), 2));
    QVERIFY(!control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton)->isEnabled());
}

void tst_BlacklistWindows::longReasonShownCutChangedWhole()
{
    // A reason of 200000 characters, each U+0436.
    const QString reason(200000, QChar(0x0436)); // "ж"
    QVERIFY(
        TextFile::writeAll(UserBlacklist::FilePath, QStringLiteral("123:^:01.01.2030:^:") + reason + "\r\n"));
    BlacklistWindow *list = openBlacklist();
    // The list shows the first 1000 characters of the reason followed by an ellipsis.
    QCOMPARE(rows(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView)),
             QStringList{QStringLiteral("123 | 01.01.2030 | ") + reason.left(1000) + QChar(0x2026)});
    QVERIFY(pickRow(control<QTreeView>(list, BlacklistWindow::Controls::EntriesView), 0));
    click(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton));
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    // The entry window gets the reason in full, not the cut text.
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->text(), reason);
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->clear();
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox),
             QStringLiteral("02.02.2031"));
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // Changing only the date writes the whole reason back.
    QCOMPARE(fileText(UserBlacklist::FilePath), QStringLiteral("123:^:02.02.2031:^:") + reason + "\r\n");
}

void tst_BlacklistWindows::deleteRows_data()
{
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("usersAfter");
    QTest::addColumn<QString>("chatAfter");
    QTest::addColumn<bool>("buttonsAfter");
    // The selected row goes from its own file, and the other file stays untouched.
    QTest::newRow("user row") << Users << Chat << 0 << "456:^:02.02.2030:^:мат:^:флуд\r\n" << Chat << false;
    QTest::newRow("chat row") << Users << Chat << 2 << Users << "Петя:^:789:^:1.1.2030 1:1:01:^:x\r\n"
                              << false;
    // Deleting the only user ban removes the file.
    QTest::newRow("last user row: the file goes") << "7:^:01.01.2030:^:b\r\n"
                                                  << "" << 0 << "<gone>"
                                                  << "" << false;
    // Deleting the only chat ban leaves a file holding one CRLF instead of removing it.
    QTest::newRow("last chat ban: one empty line") << ""
                                                   << "Петя:^:789:^:1.1.2030 1:1:01:^:x\r\n"
                                                   << 0 << ""
                                                   << "\r\n"
                                                   << false;
}

void tst_BlacklistWindows::deleteRows()
{
    QFETCH(QString, users);
    QFETCH(QString, chat);
    QFETCH(int, row);
    // An empty string means that file is not written, and it is not checked afterwards.
    if (!users.isEmpty())
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, users));
    if (!chat.isEmpty())
        QVERIFY(TextFile::writeAll(ChatBanList::FilePath, chat));
    BlacklistWindow *list = openBlacklist();
    auto *entriesView = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
    const int before = entriesView->model()->rowCount();
    QVERIFY(pickRow(entriesView, row));
    click(control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    QFETCH(QString, usersAfter);
    QFETCH(QString, chatAfter);
    if (!users.isEmpty())
        QCOMPARE(fileText(UserBlacklist::FilePath), usersAfter);
    if (!chat.isEmpty())
        QCOMPARE(fileText(ChatBanList::FilePath), chatAfter);
    // One row fewer, and with the selection gone Change and Remove are disabled again.
    QCOMPARE(entriesView->model()->rowCount(), before - 1);
    QTEST(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton)->isEnabled(), "buttonsAfter");
    QTEST(control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton)->isEnabled(), "buttonsAfter");
}

void tst_BlacklistWindows::search_data()
{
    // Queued answers reply to the search prompts in order; prompts is how many prompts must be
    // shown.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("usersAfter");
    QTest::addColumn<QString>("chatAfter");
    QTest::addColumn<bool>("entryOpened");
    QTest::addColumn<bool>("notFound");
    QTest::newRow("not listed") << "999" << QStringList{} << 0 << Users << Chat << false << true;
    // Number 123 is in both lists: "0" passes the user match and an empty answer passes the chat
    // match, so the search ends with the not-found box.
    QTest::newRow("both matches passed over")
        << "123" << QStringList{"0", ""} << 2 << Users << Chat << false << true;
    QTest::newRow("1 opens the entry") << "123" << QStringList{"1"} << 1 << Users << Chat << true << false;
    // The answer is accepted with spaces around it.
    QTest::newRow("2 deletes the user entry")
        << "123" << QStringList{" 2 "} << 1 << "456:^:02.02.2030:^:мат:^:флуд\r\n"
        << Chat << false << false;
    // "0" passes the user match, and "2" then deletes the matching chat ban, not the user entry.
    QTest::newRow("2 on the chat ban deletes the ban")
        << "123" << QStringList{"0", "2"} << 2 << Users << "Петя:^:789:^:1.1.2030 1:1:01:^:x\r\n"
        << false << false;
    // 12 does not match 123: only a whole number matches.
    QTest::newRow("whole number only") << "12" << QStringList{} << 0 << Users << Chat << false << true;
}

void tst_BlacklistWindows::search()
{
    QFETCH(QString, number);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(bool, entryOpened);
    QFETCH(bool, notFound);
    writeLists();
    BlacklistWindow *list = openBlacklist();
    for (const QString &answer : answers)
        m_dialogs.queueText(answer);
    typeInto(control<QLineEdit>(list, BlacklistWindow::Controls::SearchBox), number);
    click(control<QPushButton>(list, BlacklistWindow::Controls::SearchButton));
    int shownPrompts = 0;
    // Every input prompt is counted and its title and text are compared exactly.
    for (const RecordingDialogs::Shown &box : std::as_const(m_dialogs.shown)) {
        if (box.kind != RecordingDialogs::Kind::Input)
            continue;
        ++shownPrompts;
        QCOMPARE(box.title, QStringLiteral("Поиск"));
        QCOMPARE(box.text, QStringLiteral("Найден номер. Что вы хотите сдлеать:\r\n0 - искать дальше\r\n"
                                          "1 - просмотреть информацию\r\n2 - удалить"));
    }
    QCOMPARE(shownPrompts, prompts);
    // The not-found box must be the last box shown.
    const bool notFoundShown = !m_dialogs.shown.isEmpty() &&
                               m_dialogs.shown.last().kind == RecordingDialogs::Kind::Message &&
                               m_dialogs.shown.last().title == QStringLiteral("Поиск") &&
                               m_dialogs.shown.last().text == QStringLiteral("Такого номера не найдено");
    QCOMPARE(notFoundShown, notFound);
    QTEST(fileText(UserBlacklist::FilePath), "usersAfter");
    QTEST(fileText(ChatBanList::FilePath), "chatAfter");
    // The entry window opens only for the answer "1", in change mode with the user entry's reason.
    auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QCOMPARE(entry != nullptr, entryOpened);
    if (entry) {
        QCOMPARE(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton)->text(),
                 QStringLiteral("Изменить"));
        QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->text(),
                 QStringLiteral("spam"));
    }
}

void tst_BlacklistWindows::calendarAnswersTheLastAsker()
{
    auto *entry = show<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
    QVERIFY(entry);
    // The log window asks first, then the entry window: only the entry window gets it.
    auto *log = show<LogWindow>(LogWindow::RosterKey);
    QVERIFY(log);
    // The log window asks for a date first, and the entry window asks after it.
    click(control<QPushButton>(log, LogWindow::Controls::PickDateButton));
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::PickDateButton));
    pickDate(QDate(2027, 3, 5));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text(),
             QStringLiteral("05.03.2027"));
    QCOMPARE(control<QLineEdit>(log, LogWindow::Controls::DayBox)->text(), QString());
    // A pick hides the calendar.
    QVERIFY(!window<CalendarWindow>(CalendarWindow::RosterKey)->isVisible());
    // A pick with no request only hides the calendar.
    show<CalendarWindow>(CalendarWindow::RosterKey);
    pickDate(QDate(2027, 4, 1));
    QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text(),
             QStringLiteral("05.03.2027"));
    QCOMPARE(control<QLineEdit>(log, LogWindow::Controls::DayBox)->text(), QString());
    // A window closed meanwhile gets the date when it is made again.
    click(control<QPushButton>(log, LogWindow::Controls::PickDateButton));
    // The log window asks again and is closed before the pick.
    close(LogWindow::RosterKey);
    pickDate(QDate(2027, 5, 9));
    log = window<LogWindow>(LogWindow::RosterKey);
    QVERIFY(log);
    QCOMPARE(control<QLineEdit>(log, LogWindow::Controls::DayBox)->text(), QStringLiteral("09.05.2027"));
}

// QTEST_MAIN only needs the class declaration, so the member definitions below it still belong to
// the test.
QTEST_MAIN(tst_BlacklistWindows)
void tst_BlacklistWindows::aHundredThousandEntries_data()
{
    // Six rows: each of delete, add and change, once as is and once with a line appended to the
    // file by hand.
    QTest::addColumn<QString>("operation");
    // Another program appends a line after the window opened (a shell's >>).
    QTest::addColumn<bool>("handEdit");
    for (const bool handEdit : {false, true}) {
        const char *const after = handEdit ? ", a line appended by hand meanwhile" : "";
        for (const char *operation : {"delete", "add", "change"})
            QTest::newRow(qPrintable(QString::fromLatin1(operation) + QString::fromLatin1(after)))
                << QString::fromLatin1(operation) << handEdit;
    }
}

void tst_BlacklistWindows::aHundredThousandEntries()
{
    QFETCH(QString, operation);
    QFETCH(bool, handEdit);
    // 100000 user bans, numbers 100000 to 199999.
    constexpr int Count = 100000;
    QList<QByteArray> lines;
    // Room for the hand-appended line and the added line.
    lines.reserve(Count + 2);
    for (int i = 0; i < Count; ++i)
        lines.append(QByteArray::number(100000 + i) + ":^:01.01.2030:^:spam");
    // Written as raw bytes with CRLF, exactly as the expected text is joined at the end.
    QVERIFY(TextFile::writeBytes(UserBlacklist::FilePath, lines.join("\r\n") + "\r\n"));
    QVERIFY(TextFile::writeAll(ChatBanList::FilePath, Chat));
    BlacklistWindow *list = openBlacklist();
    auto *view = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
    const QAbstractItemModel *model = view->model();
    const auto shown = [model](int row) {
        return QStringList({model->index(row, 0).data().toString(), model->index(row, 1).data().toString(),
                            model->index(row, 2).data().toString()})
            .join(QStringLiteral(" | "));
    };
    // The 100000 user rows come first, then the two chat rows.
    QCOMPARE(model->rowCount(), Count + 2);
    QCOMPARE(shown(Count - 1), QStringLiteral("199999 | 01.01.2030 | spam"));
    QCOMPARE(shown(Count), QStringLiteral("123 | 01.01.2030 10:00:00 | flood"));
    if (handEdit) {
        // Appended directly to the file after the window loaded; the expected lines get it too, so
        // the save must keep it.
        QFile file(TextFile::filePath(UserBlacklist::FilePath));
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("999:^:01.01.2031:^:hand\r\n") > 0);
        file.close();
        lines.append("999:^:01.01.2031:^:hand");
    }

    // Row 50000 holds number 150000.
    const int target = Count / 2;
    if (operation == QLatin1String("delete")) {
        QVERIFY(pickRow(view, target));
        click(control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton));
        lines.removeAt(target);
        // The count is the same with or without the hand line: the view does not pick up the
        // appended line, while the file keeps it.
        QCOMPARE(model->rowCount(), Count + 1);
        // After the delete, row 50000 shows the next number, 150001.
        QCOMPARE(shown(target), QStringLiteral("150001 | 01.01.2030 | spam"));
    } else if (operation == QLatin1String("add")) {
        click(control<QPushButton>(list, BlacklistWindow::Controls::AddButton));
        auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
        QVERIFY(entry);
        typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), QStringLiteral("555"));
        typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox),
                 QStringLiteral("реклама"));
        click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
        // The file stores the reason in Windows-1251, so the expected line is encoded the same
        // way.
        lines.append("555:^:11.12.2026:^:" + Cp1251::encode(QStringLiteral("реклама")));
        QCOMPARE(model->rowCount(), Count + 3);
        // The new row goes straight after the last user row, before the chat rows.
        QCOMPARE(shown(Count), QStringLiteral("555 | 11.12.2026 | реклама"));
        // A listed number far down the file is still refused.
        auto *number = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox);
        number->clear();
        // A number near the end of the file is still found as a duplicate.
        typeInto(number, QStringLiteral("199998"));
        click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
        expectBox(QStringLiteral("Чёрный список"), QStringLiteral("Такой UIN уже есть."));
    } else {
        QVERIFY(pickRow(view, target));
        click(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton));
        auto *entry = window<BlacklistEntryWindow>(BlacklistEntryWindow::RosterKey);
        QVERIFY(entry);
        auto *reason = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox);
        reason->clear();
        typeInto(reason, QStringLiteral("флуд и мат"));
        click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
        // Only the reason changes; the number and the date stay as they were.
        lines[target] = "150000:^:01.01.2030:^:" + Cp1251::encode(QStringLiteral("флуд и мат"));
        QCOMPARE(model->rowCount(), Count + 2);
        QCOMPARE(shown(target), QStringLiteral("150000 | 01.01.2030 | флуд и мат"));
    }
    // No box was shown other than the duplicate refusal of the add row.
    QVERIFY(std::none_of(m_dialogs.shown.cbegin(), m_dialogs.shown.cend(),
                         [](const auto &box) { return box.text != QStringLiteral("Такой UIN уже есть."); }));
    // Every other line byte for byte, the operator's line too; the chat bans as they were.
    QCOMPARE(FileProbe::bytes(TextFile::filePath(UserBlacklist::FilePath)), lines.join("\r\n") + "\r\n");
    QCOMPARE(fileText(ChatBanList::FilePath), Chat);
    // The first row is unchanged by an operation in the middle of the file.
    QCOMPARE(shown(0), QStringLiteral("100000 | 01.01.2030 | spam"));
}

#include "tst_blacklistwindows.moc"
