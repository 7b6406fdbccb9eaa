// The chat windows driven through their controls inside the main window while chat
// messages and delivery ticks arrive in between; every file they touch stays consistent
// with what the windows show.
#include "chatwindowsfixture.h"

#include "chat/automessagesedit.h"
#include "chat/chatmembersmodel.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatswitchfile.h"
#include "chatwindows/chat_side_windows.h"
#include "chatwindows/chat_window.h"
#include "core/showntext.h"
#include "recordwindows/blacklist_windows.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/namedtimers.h"
#include "support/typing.h"
#include "windowkit/chatmemberentry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {
// Member numbers used as senders and recipients in the tests. The member list and the files keep
// members in the order they register, so expected rows list Vasya, then Petya, then Kolya.
const QString Vasya = QStringLiteral("100001");
const QString Petya = QStringLiteral("100002");
const QString Kolya = QStringLiteral("100003");
// Every file is compared against text whose lines, including the last, end with this pair.
const QString CRLF = QStringLiteral("\r\n");
// Joins the lines with CRLF and adds one more CRLF at the end. {"a","b"} gives "a\r\nb\r\n", an
// empty list gives "\r\n", and a leading empty string gives a file that starts with a bare CRLF.
QString lines(const QStringList &list)
{
    return list.join(CRLF) + CRLF;
}
// Builds the text of one row of the members list, which is also what ChatMember::line() yields.
// The room defaults to "0", the common room, so memberLine(Vasya, "Вася") is "100001 - Вася - 0".
QString memberLine(const QString &uin, const QString &nick, const QString &room = QStringLiteral("0"))
{
    return uin + QStringLiteral(" - ") + nick + QStringLiteral(" - ") + room;
}

// A stand-in for the blacklist entry window: its number and reason boxes, filled as the
// real window fills them for a chat member.
class EntryWindow : public QWidget, public ChatMemberEntry
{
    Q_OBJECT
public:
    // Both boxes are children of the window, so they go when the window goes. They are public
    // fields so the test can read what the ban filled in.
    explicit EntryWindow(QWidget *parent)
        : QWidget(parent)
    {
        number = new QLineEdit(this);
        reason = new QLineEdit(this);
    }
    // Puts the number into a box that can no longer be edited and sets a fixed reason. The ban
    // test compares against exactly these values, so any change here must be made there too.
    void openForChatMember(const QString &uin) override
    {
        number->setText(uin);
        number->setEnabled(false);
        reason->setText(QStringLiteral("Забанён(а) в чате, администратором."));
    }
    // Null only until the constructor runs; after that both always point at their boxes.
    QLineEdit *number = nullptr;
    QLineEdit *reason = nullptr;
};

// An entry window that only notes the members handed to it.
class RecordingEntryWindow : public QWidget, public ChatMemberEntry
{
    Q_OBJECT
public:
    // Appends each number in call order. The test expects exactly one entry after one handoff.
    void openForChatMember(const QString &number) override { opened.append(number); }
    QStringList opened;
};
} // namespace

// QtTest runs each private slot as a test function, with init before it and cleanup after it. Each
// test therefore assumes the state setUp leaves; for example, the first test expects no chat
// switch to exist.
class tst_ChatWindows : public ChatWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void opensOnTheMembersPage();
    void pageButtonsShowOnePage();
    void settingsPageWritesTheSwitch_data();
    void settingsPageWritesTheSwitch();
    void memberListFollowsTheChat();
    void removingMembersKeepsFileAndList();
    void memberHandedToTheBlacklistWindow();
    void registrationsView();
    void staffPage();
    void roomsPage();
    void longRoomLineShownCutDeletedWhole();
    void obscenityPage();
    void autoMessagesPageAndAddWindow();
    void optionsWindow();
    void logWindow();
    void thousandMembers();

private:
    // Sends the registration command as that member and checks that the member list holds him at
    // once, with no deliver() in between. A QVERIFY failing here returns only from this helper,
    // but QtTest still records the failure.
    void registerMember(const QString &uin, const QString &nick)
    {
        say(uin, QStringLiteral("!РЕГ ") + nick);
        QVERIFY(ChatMemberList::find(uin));
    }
};

// Checks the state the window opens with: its title, the members page as the current page, and the
// switch defaults. Ban and kick are disabled because nothing is selected yet.
void tst_ChatWindows::opensOnTheMembersPage()
{
    // No chat switch: the box unticked, the interval "5".
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    QCOMPARE(chat->windowTitle(), QStringLiteral("Чат"));
    QCOMPARE(control<QStackedWidget>(chat, ChatWindow::Controls::Pages)->currentWidget(),
             control<QWidget>(chat, ChatWindow::Controls::MembersPage));
    QVERIFY(!control<QCheckBox>(chat, ChatWindow::Controls::ChatSwitchCheck)->isChecked());
    QCOMPARE(control<QLineEdit>(chat, ChatWindow::Controls::IntervalBox)->text(), QStringLiteral("5"));
    QVERIFY(!control<QPushButton>(chat, ChatWindow::Controls::BanButton)->isEnabled());
    QVERIFY(!control<QPushButton>(chat, ChatWindow::Controls::KickButton)->isEnabled());
}

// Clicks every page button in turn. After each click, exactly one of the six pages may be visible.
void tst_ChatWindows::pageButtonsShowOnePage()
{
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *settingsPage = control<QWidget>(chat, ChatWindow::Controls::SettingsPage);
    auto *membersPage = control<QWidget>(chat, ChatWindow::Controls::MembersPage);
    auto *staffPage = control<QWidget>(chat, ChatWindow::Controls::StaffPage);
    auto *roomsPage = control<QWidget>(chat, ChatWindow::Controls::RoomsPage);
    auto *obscenityPage = control<QWidget>(chat, ChatWindow::Controls::ObscenityPage);
    auto *autoMessagesPage = control<QWidget>(chat, ChatWindow::Controls::AutoMessagesPage);
    const QList<QPair<QPushButton *, QWidget *>> pages = {
        {control<QPushButton>(chat, ChatWindow::Controls::StaffButton), staffPage},
        {control<QPushButton>(chat, ChatWindow::Controls::SettingsButton), settingsPage},
        {control<QPushButton>(chat, ChatWindow::Controls::RoomsButton), roomsPage},
        {control<QPushButton>(chat, ChatWindow::Controls::ObscenityButton), obscenityPage},
        {control<QPushButton>(chat, ChatWindow::Controls::AutoMessagesButton), autoMessagesPage},
        {control<QPushButton>(chat, ChatWindow::Controls::MembersButton), membersPage}};
    // The buttons are clicked out of layout order, so each click leaves a different page than the
    // one before it.
    for (const auto &[button, page] : pages) {
        click(button);
        QVERIFY(page->isVisible());
        // Counting all visible pages catches a page left showing under the new one, which
        // page->isVisible() alone would miss.
        int visible = 0;
        for (QWidget *each :
             {settingsPage, membersPage, staffPage, roomsPage, obscenityPage, autoMessagesPage})
            visible += each->isVisible() ? 1 : 0;
        QCOMPARE(visible, 1);
    }
    // The options and log buttons leave the page as it is. Each opens its own window, which the
    // main window keeps under that window's roster key.
    click(control<QPushButton>(chat, ChatWindow::Controls::OptionsButton));
    QVERIFY(window<ChatOptionsWindow>(ChatOptionsWindow::RosterKey));
    click(control<QPushButton>(chat, ChatWindow::Controls::LogButton));
    QVERIFY(window<ChatLogWindow>(ChatLogWindow::RosterKey));
}

// Each row gives whether the switch stays ticked, what is typed as the interval, and the exact
// switch file expected afterwards. The flag line is " 1 " and the interval line follows it. "15"
// is written as typed, while "0", "-3", letters and empty all end up as "20". Unticking leaves no
// file at all.
void tst_ChatWindows::settingsPageWritesTheSwitch_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file"); // empty: no file
    QTest::newRow("on, 15") << true << "15"
                            << " 1 \r\n15\r\n";
    QTest::newRow("on, 0") << true << "0"
                           << " 1 \r\n20\r\n";
    QTest::newRow("on, -3") << true << "-3"
                            << " 1 \r\n20\r\n";
    QTest::newRow("on, letters") << true << "abc"
                                 << " 1 \r\n20\r\n";
    QTest::newRow("on, empty") << true << ""
                               << " 1 \r\n20\r\n";
    QTest::newRow("off") << false << "15"
                         << "";
}

// Starts from a switch file that is on with interval "7", which the window must read when it
// opens. The test then changes the box and the interval on the settings page, applies, and checks
// the file and ChatSwitch::isOn(). Bad intervals are replaced without any message box.
void tst_ChatWindows::settingsPageWritesTheSwitch()
{
    QFETCH(bool, on);
    QFETCH(QString, typed);
    QFETCH(QString, file);
    // Written before openChat, because the window takes the checkbox and interval from the file
    // when it opens, as the two checks below show.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("7")));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *chatSwitchBox = control<QCheckBox>(chat, ChatWindow::Controls::ChatSwitchCheck);
    auto *intervalEdit = control<QLineEdit>(chat, ChatWindow::Controls::IntervalBox);
    QVERIFY(chatSwitchBox->isChecked());
    QCOMPARE(intervalEdit->text(), QStringLiteral("7"));
    click(control<QPushButton>(chat, ChatWindow::Controls::SettingsButton));
    // The box starts ticked from the file, so only the rows that want the switch off click it.
    if (!on)
        click(chatSwitchBox);
    QCOMPARE(chatSwitchBox->isChecked(), on);
    // The box still shows "7" from the file, so it is emptied before the row's text is typed.
    intervalEdit->clear();
    typeInto(intervalEdit, typed);
    click(control<QPushButton>(chat, ChatWindow::Controls::ApplySettingsButton));
    // An empty file column means the file must be absent, not merely empty. readAll is then
    // compared with the empty string as well.
    QCOMPARE(TextFile::exists(ChatSwitch::FilePath), !file.isEmpty());
    QCOMPARE(TextFile::readAll(ChatSwitch::FilePath), file);
    QCOMPARE(ChatSwitch::isOn(), on);
    expectNoMessageBox();
}

void tst_ChatWindows::memberListFollowsTheChat()
{
    // The switch is turned on before anyone registers, as in every test that registers members.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
    auto *membersButton = control<QPushButton>(chat, ChatWindow::Controls::MembersButton);
    QCOMPARE(rows(membersList), QStringList{memberLine(Vasya, QStringLiteral("Вася"))});
    // Selecting a row is what enables ban and kick; the first test showed both disabled with
    // nothing selected.
    QVERIFY(pick(membersList, memberLine(Vasya, QStringLiteral("Вася"))));
    QVERIFY(control<QPushButton>(chat, ChatWindow::Controls::BanButton)->isEnabled());
    QVERIFY(control<QPushButton>(chat, ChatWindow::Controls::KickButton)->isEnabled());

    // Others join, talk and get their lines while Vasya stays selected.
    registerMember(Petya, QStringLiteral("Петя"));
    // Vasya's line reaches Petya only through deliver(). The sent pieces are joined, so the check
    // does not depend on how the text was split into messages.
    say(Vasya, QStringLiteral("привет"));
    deliver();
    QVERIFY(sentTo(Petya).join(QString()).contains(QStringLiteral("привет")));
    registerMember(Kolya, QStringLiteral("Коля"));
    // Rows follow registration order. The selection must survive these refills: still exactly one
    // selected row, and it is row 0.
    QCOMPARE(rows(membersList), QStringList({memberLine(Vasya, QStringLiteral("Вася")),
                                             memberLine(Petya, QStringLiteral("Петя")),
                                             memberLine(Kolya, QStringLiteral("Коля"))}));
    QCOMPARE(membersList->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(membersList->selectionModel()->selectedRows().first().row(), 0);

    // A room change and a leave show at once.
    QVERIFY(m_chat->addRoom(Room{QStringLiteral("5"), QStringLiteral("Флуд")}));
    QVERIFY(m_chat->moveMember(Petya, QStringLiteral("5")));
    say(Kolya, QStringLiteral("!EXIT"));
    deliver();
    QCOMPARE(rows(membersList),
             QStringList({memberLine(Vasya, QStringLiteral("Вася")),
                          memberLine(Petya, QStringLiteral("Петя"), QStringLiteral("5"))}));
    // Ties the window to the stored list: each row must equal ChatMember::line() of each stored
    // member, in the same order.
    QStringList fileLines;
    for (const ChatMember &member : ChatMemberList::members())
        fileLines.append(member.line());
    QCOMPARE(rows(membersList), fileLines);
    // After Kolya's row went, the selection still holds Vasya's row by content.
    QCOMPARE(membersList->selectionModel()->selectedRows().first().data().toString(),
             memberLine(Vasya, QStringLiteral("Вася")));

    // "Кто в чате" twice lists each member once.
    click(membersButton);
    click(membersButton);
    QCOMPARE(rows(membersList), fileLines);
}

void tst_ChatWindows::removingMembersKeepsFileAndList()
{
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *kickButton = control<QPushButton>(chat, ChatWindow::Controls::KickButton);
    auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);

    // Nothing selected: nothing happens.
    click(kickButton);
    QCOMPARE(ChatMemberList::members().size(), 2);

    QVERIFY(pick(membersList, memberLine(Vasya, QStringLiteral("Вася"))));
    click(kickButton);
    // Kicking Vasya rewrites the member file with only Petya's line, updates the list, and takes
    // Vasya out of room "0".
    QCOMPARE(TextFile::readAll(ChatMemberList::FilePath), lines({memberLine(Petya, QStringLiteral("Петя"))}));
    QCOMPARE(rows(membersList), QStringList{memberLine(Petya, QStringLiteral("Петя"))});
    QVERIFY(!RoomMembers::contains(QStringLiteral("0"), Vasya));
    // With one member left and no selection, kick stays enabled. It is disabled only once the list
    // is empty, as the end of this test checks.
    QVERIFY(kickButton->isEnabled());
    QVERIFY(membersList->selectionModel()->selectedRows().isEmpty());

    // The removed member's lines no longer reach him; the other member still gets his.
    say(Petya, QStringLiteral("кто тут"));
    m_sent.clear();
    deliver();
    QVERIFY(sentTo(Vasya).isEmpty());
    QCOMPARE(sentTo(Petya).size(), 1);

    QVERIFY(pick(membersList, memberLine(Petya, QStringLiteral("Петя"))));
    click(kickButton);
    // Removing the last member deletes the member file instead of leaving it empty.
    QVERIFY(!TextFile::exists(ChatMemberList::FilePath));
    QVERIFY(rows(membersList).isEmpty());
    QVERIFY(!control<QPushButton>(chat, ChatWindow::Controls::BanButton)->isEnabled());
    QVERIFY(!kickButton->isEnabled());
    expectNoMessageBox();
}

void tst_ChatWindows::memberHandedToTheBlacklistWindow()
{
    EntryWindow *entry = nullptr;
    // Registers a factory under the blacklist entry key, so the ban button opens an EntryWindow as
    // a child window. The lambda captures entry by reference. entry stays null until the factory
    // runs, which is how the test proves that a ban with no selection opens nothing.
    m_main->addWindow(QLatin1String(BlacklistEntryWindow::RosterKey),
                      QStringLiteral("Добавление в чёрный список"), WindowHost::Placement::Child,
                      [&entry](QWidget *parent) -> QWidget * {
                          entry = new EntryWindow(parent);
                          return entry;
                      });
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *banButton = control<QPushButton>(chat, ChatWindow::Controls::BanButton);
    auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
    // Nothing selected: the entry window stays closed.
    click(banButton);
    QVERIFY(!entry);

    QVERIFY(pick(membersList, memberLine(Vasya, QStringLiteral("Вася"))));
    click(banButton);
    QVERIFY(entry);
    QCOMPARE(entry->number->text(), Vasya);
    QVERIFY(!entry->number->isEnabled());
    QCOMPARE(entry->reason->text(), QStringLiteral("Забанён(а) в чате, администратором."));
    // He is gone from the chat at once.
    QVERIFY(!ChatMemberList::find(Vasya));
    QCOMPARE(rows(membersList), QStringList{memberLine(Petya, QStringLiteral("Петя"))});

    // Without an entry window nothing is handed over.
    QVERIFY(!ChatWindows::handToBlacklistWindow(nullptr, Vasya));
    QWidget bare;
    QVERIFY(!ChatWindows::handToBlacklistWindow(&bare, Vasya));
    RecordingEntryWindow recording;
    QVERIFY(ChatWindows::handToBlacklistWindow(&recording, Petya));
    QCOMPARE(recording.opened, QStringList{Petya});
}

void tst_ChatWindows::registrationsView()
{
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    // Vasya registers and leaves before the window opens. The members list is therefore empty,
    // while the registrations still hold him.
    say(Vasya, QStringLiteral("!EXIT"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
    auto *registrationsButton = control<QPushButton>(chat, ChatWindow::Controls::RegistrationsButton);
    auto *registrationsView = control<QTreeWidget>(chat, ChatWindow::Controls::RegistrationsView);
    QVERIFY(rows(membersList).isEmpty());
    click(registrationsButton);
    QVERIFY(registrationsView->isVisible());
    QVERIFY(!membersList->isVisible());
    // Each expected row is the number followed by the nick prefixed by "- ".
    QCOMPARE(rows(registrationsView), QStringList{Vasya + QStringLiteral("|- Вася")});
    // Petya registers while the view is open, and the button is clicked again before the new row
    // is checked.
    registerMember(Petya, QStringLiteral("Петя"));
    click(registrationsButton);
    QCOMPARE(rows(registrationsView),
             QStringList({Vasya + QStringLiteral("|- Вася"), Petya + QStringLiteral("|- Петя")}));
    // "Кто в чате" brings the member list back.
    click(control<QPushButton>(chat, ChatWindow::Controls::MembersButton));
    QVERIFY(membersList->isVisible());
    QVERIFY(!registrationsView->isVisible());
    QCOMPARE(rows(membersList), QStringList{memberLine(Petya, QStringLiteral("Петя"))});
}

void tst_ChatWindows::staffPage()
{
    // The staff file holds "role:number" lines plus one line with no colon. The colon-less line
    // never shows in the lists, yet every rewrite below keeps it in its place. Note that
    // "Старший:777" appears in the premoderators list.
    QVERIFY(
        TextFile::writeLines(ChatStaff::FilePath, {QStringLiteral("Модератор:555"), QStringLiteral("Ерунда"),
                                                   QStringLiteral("Старший:777")}));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *administratorsList = control<QListWidget>(chat, ChatWindow::Controls::AdministratorsList);
    auto *moderatorsList = control<QListWidget>(chat, ChatWindow::Controls::ModeratorsList);
    auto *premoderatorsList = control<QListWidget>(chat, ChatWindow::Controls::PremoderatorsList);
    auto *addPremoderatorButton = control<QPushButton>(chat, ChatWindow::Controls::AddPremoderatorButton);
    auto *removeModeratorButton = control<QPushButton>(chat, ChatWindow::Controls::RemoveModeratorButton);
    click(control<QPushButton>(chat, ChatWindow::Controls::StaffButton));
    QVERIFY(rows(administratorsList).isEmpty());
    QCOMPARE(rows(moderatorsList), QStringList{QStringLiteral("555")});
    QCOMPARE(rows(premoderatorsList), QStringList{QStringLiteral("777")});

    // queueText answers the next input dialog. The spaces around the number are trimmed, so
    // "123456" is stored. m_dialogs.shown records each dialog with its kind, title and text, and
    // is cleared after the checks so later counts start from zero.
    m_dialogs.queueText(QStringLiteral(" 123456 "));
    click(control<QPushButton>(chat, ChatWindow::Controls::AddAdministratorButton));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Input);
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Администраторы"));
    QCOMPARE(m_dialogs.shown.first().text, QStringLiteral("Введите UIN администратора"));
    m_dialogs.shown.clear();
    QCOMPARE(rows(administratorsList), QStringList{QStringLiteral("123456")});

    // The same number as a moderator: refused.
    m_dialogs.queueText(QStringLiteral("123456"));
    click(control<QPushButton>(chat, ChatWindow::Controls::AddModeratorButton));
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Добавление"));
    QCOMPARE(m_dialogs.shown.first().text, QStringLiteral("Введите ICQ номер модератора."));
    m_dialogs.shown.removeFirst();
    expectBox(QStringLiteral("Ошибка"), QStringLiteral("Человек с таким UINом уже добавлен."));

    // Cancel and letters: nothing, silently.
    click(addPremoderatorButton);
    m_dialogs.queueText(QStringLiteral("abc"));
    click(addPremoderatorButton);
    expectNoMessageBox();

    m_dialogs.queueText(QStringLiteral("1234"));
    click(addPremoderatorButton);
    m_dialogs.shown.clear();
    QCOMPARE(rows(premoderatorsList), QStringList({QStringLiteral("777"), QStringLiteral("1234")}));
    // New staff lines go to the end in the order they were added, as "Администратор:" and
    // "Премодератор:". The existing lines, including the unknown one and "Старший:777", keep their
    // places.
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath),
             lines({QStringLiteral("Модератор:555"), QStringLiteral("Ерунда"), QStringLiteral("Старший:777"),
                    QStringLiteral("Администратор:123456"), QStringLiteral("Премодератор:1234")}));
    QVERIFY(ChatStaff::holds(QStringLiteral("123456"), ChatStaff::Administrator));

    // Remove without a selection does nothing; with one, the number goes.
    click(removeModeratorButton);
    QCOMPARE(rows(moderatorsList), QStringList{QStringLiteral("555")});
    QVERIFY(pick(moderatorsList, QStringLiteral("555")));
    click(removeModeratorButton);
    QVERIFY(rows(moderatorsList).isEmpty());
    QVERIFY(pick(administratorsList, QStringLiteral("123456")));
    click(control<QPushButton>(chat, ChatWindow::Controls::RemoveAdministratorButton));
    QVERIFY(rows(administratorsList).isEmpty());
    QCOMPARE(TextFile::readAll(ChatStaff::FilePath),
             lines({QStringLiteral("Ерунда"), QStringLiteral("Старший:777"),
                    QStringLiteral("Премодератор:1234")}));
    expectNoMessageBox();
}

void tst_ChatWindows::longRoomLineShownCutDeletedWhole()
{
    // Hand-edited: a room name of megabytes would freeze the page were it laid out whole.
    const QString name(300 * 1000, QChar(0x0444));
    // The room file holds one "number name" line per room. The common room 0 is not in it, yet the
    // page always shows it first.
    QVERIFY(TextFile::writeAll(RoomList::FilePath, "5 " + name + "\r\n7 Игры\r\n"));
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *roomsView = control<QTreeView>(chat, ChatWindow::Controls::RoomsView);
    click(control<QPushButton>(chat, ChatWindow::Controls::RoomsButton));
    // The long name is shown through ShownText::cut, which yields at most ShownText::MaxChars plus
    // one characters. The member count is 0 in every row.
    QCOMPARE(rows(roomsView), QStringList({QStringLiteral("0|Общая|0"), "5|" + ShownText::cut(name) + "|0",
                                           QStringLiteral("7|Игры|0")}));
    QVERIFY(ShownText::cut(name).size() <= ShownText::MaxChars + 1);
    // The row is picked by its number in column 0, not by the shortened name. Remove then deletes
    // the whole file line, leaving only "7 Игры".
    QVERIFY(pick(roomsView, 0, QStringLiteral("5")));
    click(control<QPushButton>(chat, ChatWindow::Controls::RemoveRoomButton));
    QCOMPARE(TextFile::readAll(RoomList::FilePath), lines({QStringLiteral("7 Игры")}));
    expectNoMessageBox();
}

void tst_ChatWindows::roomsPage()
{
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *roomsView = control<QTreeView>(chat, ChatWindow::Controls::RoomsView);
    auto *addRoomButton = control<QPushButton>(chat, ChatWindow::Controls::AddRoomButton);
    auto *removeRoomButton = control<QPushButton>(chat, ChatWindow::Controls::RemoveRoomButton);
    click(control<QPushButton>(chat, ChatWindow::Controls::RoomsButton));
    // Vasya sits in room 0, so the common room's count column shows 1.
    QCOMPARE(rows(roomsView), QStringList{QStringLiteral("0|Общая|1")});

    // Two queued answers, for the number and then the name. Room 0 is refused with an error box
    // and no room file is created. Both dialog records are dropped before the box is checked.
    m_dialogs.queueText(QStringLiteral("0"));
    m_dialogs.queueText(QStringLiteral("Ноль"));
    click(addRoomButton);
    m_dialogs.shown.removeFirst();
    m_dialogs.shown.removeFirst();
    expectBox(QStringLiteral("Ошибка"),
              QStringLiteral(
                  "Обнаружена ошибка в заполнении данных. Обратите внимание: номер 0 использовать нельзя."));
    QVERIFY(!TextFile::exists(RoomList::FilePath));

    m_dialogs.queueText(QStringLiteral("5"));
    m_dialogs.queueText(QStringLiteral("Флуд"));
    click(addRoomButton);
    // Adding a room asks two questions in order, number then name. The room is written as "5
    // Флуд".
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(0).title, QStringLiteral("Комнаты"));
    QCOMPARE(m_dialogs.shown.at(0).text, QStringLiteral("Введите номер комнаты"));
    QCOMPARE(m_dialogs.shown.at(1).text, QStringLiteral("Введите название"));
    m_dialogs.shown.clear();
    QCOMPARE(TextFile::readAll(RoomList::FilePath), lines({QStringLiteral("5 Флуд")}));
    QCOMPARE(rows(roomsView), QStringList({QStringLiteral("0|Общая|1"), QStringLiteral("5|Флуд|0")}));

    // A number that is already taken is refused, with a box titled differently from the room-0
    // error.
    m_dialogs.queueText(QStringLiteral("5"));
    m_dialogs.queueText(QStringLiteral("Другая"));
    click(addRoomButton);
    m_dialogs.shown.removeFirst();
    m_dialogs.shown.removeFirst();
    expectBox(QStringLiteral("Комнаты"), QStringLiteral("Комната с таким номером уже существует"));

    // A member changes rooms by command: the counts follow.
    say(Vasya, QStringLiteral("!ROOM 5"));
    deliver();
    QCOMPARE(ChatMemberList::find(Vasya)->room, QStringLiteral("5"));
    QCOMPARE(rows(roomsView), QStringList({QStringLiteral("0|Общая|0"), QStringLiteral("5|Флуд|1")}));

    // A room picked stays picked while the list refills: the delete takes that room.
    for (const auto &[number, name] : {std::pair{"7", "Игры"}, std::pair{"9", "Кино"}}) {
        if (QString::fromLatin1(number) == QLatin1String("9"))
            QVERIFY(pick(roomsView, 0, QStringLiteral("7")));
        // The narrow literals hold UTF-8 names, so they are decoded with fromUtf8. The ASCII-only
        // number is compared through fromLatin1.
        m_dialogs.queueText(QString::fromUtf8(number));
        m_dialogs.queueText(QString::fromUtf8(name));
        click(addRoomButton);
        m_dialogs.shown.clear();
    }
    QCOMPARE(rows(roomsView), QStringList({QStringLiteral("0|Общая|0"), QStringLiteral("5|Флуд|1"),
                                           QStringLiteral("7|Игры|0"), QStringLiteral("9|Кино|0")}));
    click(removeRoomButton);
    QCOMPARE(TextFile::readAll(RoomList::FilePath),
             lines({QStringLiteral("5 Флуд"), QStringLiteral("9 Кино")}));
    QVERIFY(pick(roomsView, 0, QStringLiteral("9")));
    click(removeRoomButton);
    QCOMPARE(TextFile::readAll(RoomList::FilePath), lines({QStringLiteral("5 Флуд")}));
    // Both the selection and the current index are cleared, so neither can point at a room for the
    // next click.
    roomsView->clearSelection();
    roomsView->setCurrentIndex(QModelIndex());

    // Nothing selected: nothing happens; the common room cannot go.
    click(removeRoomButton);
    // Picking the common room and clicking remove leaves the room file unchanged.
    QVERIFY(pick(roomsView, 0, QStringLiteral("0")));
    click(removeRoomButton);
    QCOMPARE(TextFile::readAll(RoomList::FilePath), lines({QStringLiteral("5 Флуд")}));
    QVERIFY(pick(roomsView, 0, QStringLiteral("5")));
    click(removeRoomButton);
    // Removing the last room leaves a file holding a single CRLF, which is lines() of an empty
    // list. The member file, by contrast, is deleted when it empties.
    QCOMPARE(TextFile::readAll(RoomList::FilePath), CRLF);
    QCOMPARE(rows(roomsView), QStringList{QStringLiteral("0|Общая|0")});
    expectNoMessageBox();
}

void tst_ChatWindows::obscenityPage()
{
    QVERIFY(TextFile::writeLines(ObscenityLists::WordsPath, {QStringLiteral("хрень")}));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *obscenityEdit = control<QPlainTextEdit>(chat, ChatWindow::Controls::ObscenityEdit);
    auto *obscenityButton = control<QPushButton>(chat, ChatWindow::Controls::ObscenityButton);
    auto *obscenityRuleLabel = control<QLabel>(chat, ChatWindow::Controls::ObscenityRuleLabel);
    auto *switchObscenityButton = control<QPushButton>(chat, ChatWindow::Controls::SwitchObscenityButton);
    auto *saveObscenityButton = control<QPushButton>(chat, ChatWindow::Controls::SaveObscenityButton);
    // The edit box is filled only when the page is opened, so it starts empty.
    QVERIFY(obscenityEdit->toPlainText().isEmpty());
    click(obscenityButton);
    QCOMPARE(obscenityEdit->toPlainText(), QStringLiteral("хрень"));
    QCOMPARE(obscenityRuleLabel->text(), QStringLiteral("1мат=1строка"));
    QCOMPARE(switchObscenityButton->text(), QStringLiteral("Исключения"));

    // Saved unchanged, the file stays the same.
    click(saveObscenityButton);
    QCOMPARE(TextFile::readAll(ObscenityLists::WordsPath), lines({QStringLiteral("хрень")}));
    QVERIFY(!TextFile::exists(ObscenityLists::ExceptionsPath));

    click(switchObscenityButton);
    QCOMPARE(obscenityRuleLabel->text(), QStringLiteral("1исключение=1строка"));
    QCOMPARE(switchObscenityButton->text(), QStringLiteral("Маты"));
    // The edit starts empty in exceptions mode here. The saved exceptions file begins with an
    // empty line, so the expected text is "\r\nхреновина\r\nхренов\r\n", and the words file is
    // left untouched.
    typeInto(obscenityEdit, QStringLiteral("хреновина\nхренов"));
    click(saveObscenityButton);
    QCOMPARE(TextFile::readAll(ObscenityLists::ExceptionsPath),
             lines({QString(), QStringLiteral("хреновина"), QStringLiteral("хренов")}));
    QCOMPARE(TextFile::readAll(ObscenityLists::WordsPath), lines({QStringLiteral("хрень")}));

    // Another page and back: the words again.
    click(control<QPushButton>(chat, ChatWindow::Controls::SettingsButton));
    click(obscenityButton);
    QCOMPARE(obscenityEdit->toPlainText(), QStringLiteral("хрень"));
    QCOMPARE(switchObscenityButton->text(), QStringLiteral("Исключения"));
    obscenityEdit->clear();
    // The blank line between the words is dropped on save, so the file holds two lines.
    typeInto(obscenityEdit, QStringLiteral("хрень\n\nблин"));
    click(saveObscenityButton);
    QCOMPARE(TextFile::readAll(ObscenityLists::WordsPath),
             lines({QStringLiteral("хрень"), QStringLiteral("блин")}));

    // The chat tests the word after the former gap, and forgives the exceptions.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    m_sent.clear();
    say(Vasya, QStringLiteral("ну блин"));
    QVERIFY(sentTo(Vasya).contains(ChatTexts::ObscenityText));
    m_sent.clear();
    say(Vasya, QStringLiteral("какая хреновина"));
    QVERIFY(!sentTo(Vasya).contains(ChatTexts::ObscenityText));
}

void tst_ChatWindows::autoMessagesPageAndAddWindow()
{
    // The auto-message file holds the interval, then the random-order flag, then one entry per
    // line as text, count and direction separated by "&^". "Раз&^+&&^=" splits into "Раз", "+&"
    // and "=", which is the row "1|Раз|+&|=" numbered from 1.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath,
                                 {QStringLiteral("2"), QStringLiteral(" 0 "), QStringLiteral("Раз&^+&&^=")}));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *autoMessageIntervalEdit = control<QLineEdit>(chat, ChatWindow::Controls::AutoMessageIntervalBox);
    auto *randomOrderBox = control<QCheckBox>(chat, ChatWindow::Controls::RandomOrderCheck);
    auto *autoMessagesView = control<QTreeWidget>(chat, ChatWindow::Controls::AutoMessagesView);
    auto *removeAutoMessageButton = control<QPushButton>(chat, ChatWindow::Controls::RemoveAutoMessageButton);
    click(control<QPushButton>(chat, ChatWindow::Controls::AutoMessagesButton));
    QCOMPARE(autoMessageIntervalEdit->text(), QStringLiteral("2"));
    QVERIFY(!randomOrderBox->isChecked());
    QCOMPARE(rows(autoMessagesView), QStringList{QStringLiteral("1|Раз|+&|=")});
    // Removal stays disabled until an entry is picked.
    QVERIFY(!removeAutoMessageButton->isEnabled());

    click(control<QPushButton>(chat, ChatWindow::Controls::AddAutoMessageButton));
    auto *add = window<AutoMessageAddWindow>(AutoMessageAddWindow::RosterKey);
    QVERIFY(add);
    auto *countEdit = control<QLineEdit>(add, AutoMessageAddWindow::Controls::CountBox);
    auto *directionEdit = control<QLineEdit>(add, AutoMessageAddWindow::Controls::DirectionBox);
    auto *textEdit = control<QLineEdit>(add, AutoMessageAddWindow::Controls::TextBox);
    auto *addButton = control<QPushButton>(add, AutoMessageAddWindow::Controls::AddButton);
    // The add window opens with count "+&" and direction "=" already filled in.
    QCOMPARE(countEdit->text(), QStringLiteral("+&"));
    QCOMPARE(directionEdit->text(), QStringLiteral("="));
    // Text containing "&^" is refused, since "&^" separates the fields of an entry line. No entry
    // is written.
    typeInto(textEdit, QStringLiteral("a&^b"));
    click(addButton);
    expectBox(QStringLiteral("Ошибка"), QStringLiteral("Вы ввели запрщённые символы '&^' (без кавычек)"));
    textEdit->clear();
    typeInto(textEdit, QStringLiteral("Два"));
    countEdit->clear();
    typeInto(countEdit, QStringLiteral("1"));
    directionEdit->clear();
    typeInto(directionEdit, QStringLiteral("<"));
    click(addButton);
    // The new entry is appended as "Два&^1&^<" and shown as row 2. The text box keeps "Два" after
    // the add.
    QCOMPARE(TextFile::readAll(AutoMessages::FilePath),
             lines({QStringLiteral("2"), QStringLiteral(" 0 "), QStringLiteral("Раз&^+&&^="),
                    QStringLiteral("Два&^1&^<")}));
    QCOMPARE(rows(autoMessagesView),
             QStringList({QStringLiteral("1|Раз|+&|="), QStringLiteral("2|Два|1|<")}));
    QCOMPARE(textEdit->text(), QStringLiteral("Два"));

    // The tick, in order, sends "Два" twice and takes it off: the page follows.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    QVERIFY(pick(autoMessagesView, 1, QStringLiteral("Два")));
    QVERIFY(removeAutoMessageButton->isEnabled());
    // The comma expression ticks the auto-message timer, delivers, then tests the file. QTRY
    // repeats the whole expression for up to 20 seconds, so each retry is one more tick. Once
    // "Два" leaves the file, its row goes too, and with it the selection that enabled removal.
    NamedTimer *autoTimer = TestTimers::named(m_main->timers(), QStringLiteral("auto_soob"));
    QTRY_VERIFY_WITH_TIMEOUT((autoTimer->tick(), deliver(),
                              !TextFile::readAll(AutoMessages::FilePath).contains(QStringLiteral("Два"))),
                             20000);
    QVERIFY(sentTo(Vasya).join(QString()).contains(QStringLiteral("Два")));
    QCOMPARE(rows(autoMessagesView), QStringList{QStringLiteral("1|Раз|+&|=")});
    QVERIFY(!removeAutoMessageButton->isEnabled());

    // Delete takes the entry it shows.
    QVERIFY(pick(autoMessagesView, 1, QStringLiteral("Раз")));
    click(removeAutoMessageButton);
    QVERIFY(!TextFile::readAll(AutoMessages::FilePath).contains(QStringLiteral("Раз")));
    QVERIFY(rows(autoMessagesView).isEmpty());

    // Apply: the interval and the order.
    autoMessageIntervalEdit->clear();
    typeInto(autoMessageIntervalEdit, QStringLiteral("45"));
    click(randomOrderBox);
    click(control<QPushButton>(chat, ChatWindow::Controls::ApplyAutoMessagesButton));
    // Apply rewrites the first two lines: the interval "45" and the random-order flag as " 1 ",
    // padded like the file's other flags.
    QCOMPARE(TextFile::readLines(AutoMessages::FilePath).mid(0, 2),
             QStringList({QStringLiteral("45"), QStringLiteral(" 1 ")}));
    expectNoMessageBox();
}

void tst_ChatWindows::optionsWindow()
{
    // The options file is one " 0 " or " 1 " flag per line. With these four lines the nick box is
    // ticked and the join/leave box is not, and the example label shows just "ник".
    QVERIFY(TextFile::writeLines(ChatOptions::FilePath, {QStringLiteral(" 0 "), QStringLiteral(" 0 "),
                                                         QStringLiteral(" 0 "), QStringLiteral(" 1 ")}));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    click(control<QPushButton>(chat, ChatWindow::Controls::OptionsButton));
    auto *options = window<ChatOptionsWindow>(ChatOptionsWindow::RosterKey);
    QVERIFY(options);
    auto *showNickBox = control<QCheckBox>(options, ChatOptionsWindow::Controls::ShowNickCheck);
    auto *exampleLabel = control<QLabel>(options, ChatOptionsWindow::Controls::ExampleLabel);
    auto *applyButton = control<QPushButton>(options, ChatOptionsWindow::Controls::ApplyButton);
    QCOMPARE(options->windowTitle(), QStringLiteral("Допополнительные настройки чата"));
    QVERIFY(showNickBox->isChecked());
    QVERIFY(!control<QCheckBox>(options, ChatOptionsWindow::Controls::JoinLeaveNoticesCheck)->isChecked());
    QCOMPARE(exampleLabel->text(), QStringLiteral("ник"));
    click(showNickBox);
    // With every part unticked, the example says so and apply is refused with an error box. The
    // file is not rewritten and keeps its four lines.
    QCOMPARE(exampleLabel->text(), QStringLiteral("Все параметры выключены"));
    click(applyButton);
    expectBox(QStringLiteral("Ошибка"), QStringLiteral("Должен быть хотя бы один выводимый параметр"));
    QCOMPARE(TextFile::readLines(ChatOptions::FilePath).size(), 4);

    click(control<QCheckBox>(options, ChatOptionsWindow::Controls::ShowDateCheck));
    click(showNickBox);
    click(control<QCheckBox>(options, ChatOptionsWindow::Controls::PrivateMessagesCheck));
    QVERIFY(exampleLabel->text().endsWith(QStringLiteral(" ник")));
    click(applyButton);
    QCOMPARE(
        TextFile::readAll(ChatOptions::FilePath),
        lines({QStringLiteral(" 1 "), QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 1 "),
               QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 1 "),
               QStringLiteral(" 0 "), QStringLiteral(" 0 "), QStringLiteral(" 0 ")}));
    QVERIFY(ChatOptions::isSet(ChatOptions::PrivateMessages));
    // Each later apply rewrites the flags, so the members' numbers option takes effect on its own.
    click(control<QCheckBox>(options, ChatOptionsWindow::Controls::ShowMemberUinsCheck));
    click(applyButton);
    QVERIFY(ChatOptions::isSet(ChatOptions::ShowMemberUins));
    expectNoMessageBox();
}

void tst_ChatWindows::logWindow()
{
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    // The message is said before the window opens, so the window shows what the log held when it
    // opened.
    say(Vasya, QStringLiteral("привет"));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    click(control<QPushButton>(chat, ChatWindow::Controls::LogButton));
    auto *log = window<ChatLogWindow>(ChatLogWindow::RosterKey);
    QVERIFY(log);
    auto *logText = control<QPlainTextEdit>(log, ChatLogWindow::Controls::LogText);
    auto *deleteButton = control<QPushButton>(log, ChatLogWindow::Controls::DeleteButton);
    const QString shown = logText->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("привет")));
    // The message appears above the registration line, which was logged before it: the window
    // lists newer entries first.
    QVERIFY(shown.indexOf(QStringLiteral("привет")) <
            shown.indexOf(QStringLiteral("Регистрация нового ника")));
    // Delete empties the chat log but leaves the window's text as it was. A second delete on the
    // empty log changes nothing either.
    click(deleteButton);
    QVERIFY(ChatLog::text().isEmpty());
    click(deleteButton);
    QCOMPARE(logText->toPlainText(), shown);
    expectNoMessageBox();
}

void tst_ChatWindows::thousandMembers()
{
    QList<ChatMember> members;
    // Numbers 300000 to 300999 with nicks "ник0" to "ник999", all in room 0, are written straight
    // to the member file before the window opens.
    for (int i = 0; i < 1000; ++i)
        members.append(
            ChatMember{QString::number(300000 + i), QStringLiteral("ник%1").arg(i), QStringLiteral("0")});
    QVERIFY(ChatMemberList::write(members));
    ChatWindow *chat = openChat();
    QVERIFY(chat);
    auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
    QCOMPARE(membersList->model()->rowCount(), 1000);
    QVERIFY(pick(membersList, members.at(500).line()));
    // Watches for model resets while the chat changes, so that a refill of all thousand rows would
    // be counted.
    QSignalSpy reset(chat->members(), &QAbstractItemModel::modelReset);
    // The switch is turned on only after the window opens, so Vasya's registration arrives as a
    // change to a list already shown.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
    registerMember(Vasya, QStringLiteral("Вася"));
    // One member added and one removed: 1000 + 1 - 1 gives 1000 rows. No reset may occur, and the
    // selection must stay on the 501st member's line.
    QVERIFY(m_chat->removeMember(members.at(10).uin));
    QCOMPARE(membersList->model()->rowCount(), 1000);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(membersList->selectionModel()->selectedRows().first().data().toString(), members.at(500).line());
}

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// classes with Q_OBJECT are defined in this .cpp file.
QTEST_MAIN(tst_ChatWindows)
#include "tst_chatwindows.moc"
