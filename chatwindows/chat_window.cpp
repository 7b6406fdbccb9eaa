/*
 * Builds the chat administration window: a column of buttons on the left switches a stacked set of
 * pages (members, staff, settings, rooms, obscenity lists and auto-messages), and three buttons
 * open side windows through the window host by their roster keys. The constructor builds every
 * page before it connects any signals, because the page builders create the widgets and models
 * that later connects and fills use. Each page's data is read fresh from the chat editor classes
 * when its button is pressed, so switching pages acts as a reload. Rooms also follow the service's
 * room and member signals, and the auto-message page follows the editor's changed signal and the
 * optional timer tick. The window keeps two pieces of state between calls: which obscenity list is
 * in the editor, and the raw auto-message file text as last loaded.
 */
#include "chatwindows/chat_window.h"

#include "chat/automessagesedit.h"
#include "chat/chatmembersmodel.h"
#include "chat/chatroomsedit.h"
#include "chat/chatservice.h"
#include "chat/chatstaffedit.h"
#include "chat/obscenityedit.h"
#include "chatwindows/chat_side_windows.h"
#include "core/namedtimer.h"
#include "core/showntext.h"
#include "core/textrowsmodel.h"
#include "core/windowkeys.h"
#include "platform/dialogs.h"
#include "storage/textfile.h"
#include "windowkit/chatmemberentry.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
using WindowKit::named;

// Every caption is passed through named with a name from Controls, so each label carries the
// object name listed for it.
QLabel *label(const QString &text, QWidget *parent, const char *name)
{
    return named(new QLabel(text, parent), name);
}

// Makes a flat, single-selection QTreeWidget that serves as a multi-column list, with one column
// per header. Without root decoration there is no expander indent, and uniform row heights let Qt
// skip measuring each row. The registrations and auto-message views both use it.
QTreeWidget *listView(const QStringList &headers, QWidget *parent, const char *name)
{
    auto *view = named(new QTreeWidget(parent), name);
    view->setColumnCount(int(headers.size()));
    view->setHeaderLabels(headers);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

// Every message box this file shows goes through the Dialogs singleton and uses the Information
// icon, whatever the title says.
void showError(const QString &title, const QString &text)
{
    Dialogs::instance().message(title, text, Dialogs::Icon::Information);
}

// The obscenity page swaps between these pairs. The rule label names the list in the editor, and
// the switch button names the other list, so the button caption is always the list a click would
// show.
const QString WordsRule = QStringLiteral("1мат=1строка");
const QString ExceptionsRule = QStringLiteral("1исключение=1строка");
const QString ToExceptions = QStringLiteral("Исключения");
const QString ToWords = QStringLiteral("Маты");
} // namespace

// dynamic_cast gives null both for a null window and for a window of another type, and both cases
// return false. banSelectedMember ignores this result and removes the member from the chat either
// way.
bool ChatWindows::handToBlacklistWindow(QWidget *entryWindow, const QString &number)
{
    // The entry window takes the member through its own method.
    auto *entry = dynamic_cast<ChatMemberEntry *>(entryWindow);
    if (!entry)
        return false;
    entry->openForChatMember(number);
    return true;
}

ChatWindow::ChatWindow(ChatService &service, AutoMessagesEditor &autoMessages, NamedTimer *autoMessageTimer,
                       WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_autoMessages(autoMessages)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Чат"));

    auto *buttons = new QVBoxLayout;
    m_membersButton = named(new QPushButton(QStringLiteral("Кто в чате"), this), Controls::MembersButton);
    m_staffButton = named(new QPushButton(QStringLiteral("Администрация"), this), Controls::StaffButton);
    m_settingsButton = named(new QPushButton(QStringLiteral("Настройки"), this), Controls::SettingsButton);
    m_optionsButton = named(new QPushButton(QStringLiteral("Доп. настройки"), this), Controls::OptionsButton);
    m_roomsButton = named(new QPushButton(QStringLiteral("Комнаты"), this), Controls::RoomsButton);
    m_obscenityButton = named(new QPushButton(QStringLiteral("Анти-мат"), this), Controls::ObscenityButton);
    m_autoMessagesButton =
        named(new QPushButton(QStringLiteral("Автосообщения"), this), Controls::AutoMessagesButton);
    m_logButton = named(new QPushButton(QStringLiteral("Логи чата"), this), Controls::LogButton);
    // The log button is left out of this loop on purpose: it sits 24 px below the page buttons,
    // apart from them.
    for (QPushButton *button : {m_membersButton, m_staffButton, m_settingsButton, m_optionsButton,
                                m_roomsButton, m_obscenityButton, m_autoMessagesButton})
        buttons->addWidget(button);
    buttons->addSpacing(24);
    buttons->addWidget(m_logButton);
    buttons->addStretch();

    // The order in which pages are added to the stack does not matter, because showPage selects a
    // page by its widget pointer, not by its index.
    m_pages = named(new QStackedWidget(this), Controls::Pages);
    // These builders must run before the connects below: they create m_chatSwitchBox, m_members,
    // the room model and the lists that the connections and fills dereference.
    m_membersPage = buildMembersPage();
    m_staffPage = buildStaffPage();
    m_settingsPage = buildSettingsPage();
    m_roomsPage = buildRoomsPage();
    m_obscenityPage = buildObscenityPage();
    m_autoMessagesPage = buildAutoMessagesPage();
    for (QWidget *page :
         {m_membersPage, m_staffPage, m_settingsPage, m_roomsPage, m_obscenityPage, m_autoMessagesPage})
        m_pages->addWidget(page);

    // On a small screen the window scrolls rather than put its buttons and its frame's
    // own out of reach.
    auto *layout = new QHBoxLayout(WindowKit::scrollingBody(this));
    layout->addLayout(buttons);
    layout->addWidget(m_pages, 1);

    connect(m_membersButton, &QPushButton::clicked, this, &ChatWindow::showMembers);
    connect(m_staffButton, &QPushButton::clicked, this, &ChatWindow::showStaff);
    connect(m_settingsButton, &QPushButton::clicked, this, &ChatWindow::showSettings);
    connect(m_optionsButton, &QPushButton::clicked, this, &ChatWindow::openOptionsWindow);
    connect(m_roomsButton, &QPushButton::clicked, this, &ChatWindow::showRooms);
    connect(m_obscenityButton, &QPushButton::clicked, this, &ChatWindow::showObscenity);
    connect(m_autoMessagesButton, &QPushButton::clicked, this, &ChatWindow::showAutoMessages);
    connect(m_logButton, &QPushButton::clicked, this, &ChatWindow::openLogWindow);

    // The lists follow the chat while the window is open.
    connect(&m_service, &ChatService::roomsChanged, this, &ChatWindow::fillRooms);
    // The rooms page shows how many people are in each room, so a member joining, leaving or
    // changing room also refills it.
    connect(&m_service, &ChatService::membersChanged, this, &ChatWindow::fillRooms);
    connect(&m_service, &ChatService::memberRoomChanged, this, &ChatWindow::fillRooms);
    // m_chatSwitchBox exists only because buildSettingsPage ran above. With a null receiver, Qt
    // would refuse to make this connection.
    connect(&m_service, &ChatService::chatSwitched, m_chatSwitchBox, &QCheckBox::setChecked);
    connect(&m_autoMessages, &AutoMessagesEditor::changed, this, &ChatWindow::fillAutoMessages);
    // The timer is optional. Without it, the auto-message page updates only when it is opened or
    // when the editor emits changed.
    if (autoMessageTimer)
        connect(autoMessageTimer, &NamedTimer::ticked, this, &ChatWindow::autoMessagesTicked);

    // The window opens on the members page with the settings, members and staff filled.
    showPage(m_membersPage);
    // The stored switch and interval replace the box's unchecked state and the "20" that
    // buildSettingsPage put there as a starting text.
    const ChatSwitchView chatSwitch = ChatSwitchView::read();
    m_chatSwitchBox->setChecked(chatSwitch.on);
    m_intervalEdit->setText(chatSwitch.interval);
    fillStaffLists();
}

// The grid uses three columns: caption, box and unit. Captions and hints span all three, and the
// stretch on row 5 keeps the rows at the top of the page.
QWidget *ChatWindow::buildSettingsPage()
{
    auto *page = named(new QWidget(this), Controls::SettingsPage);
    m_chatSwitchBox = named(new QCheckBox(QStringLiteral("Включить чат"), page), Controls::ChatSwitchCheck);
    m_intervalEdit = named(new QLineEdit(QStringLiteral("20"), page), Controls::IntervalBox);
    m_applySettingsButton = named(new QPushButton(QStringLiteral("Применить основыне настройки"), page),
                                  Controls::ApplySettingsButton);
    auto *grid = new QGridLayout(page);
    grid->addWidget(m_chatSwitchBox, 0, 0, 1, 3);
    grid->addWidget(
        label(QStringLiteral("Если галочка стоит, значит чат работает."), page, Controls::SwitchHint), 1, 0,
        1, 3);
    grid->addWidget(label(QStringLiteral("Интервал передачи сообщений"), page, Controls::IntervalLabel), 2,
                    0);
    grid->addWidget(m_intervalEdit, 2, 1);
    grid->addWidget(label(QStringLiteral("с."), page, Controls::IntervalUnitLabel), 2, 2);
    grid->addWidget(
        label(QStringLiteral("ЧЕРЕЗ какое время начнётся отсылка сообщений."), page, Controls::IntervalHint),
        3, 0, 1, 3);
    grid->addWidget(m_applySettingsButton, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    connect(m_applySettingsButton, &QPushButton::clicked, this, &ChatWindow::applySettings);
    return page;
}

// The members list and the registrations view share one slot in the layout, and only one is
// visible at a time. showRegistrations and showMembers swap them.
QWidget *ChatWindow::buildMembersPage()
{
    auto *page = named(new QWidget(this), Controls::MembersPage);
    // The model is parented to the window rather than the page, and it reads its members from the
    // same service the window uses.
    m_members = new ChatMembersModel(m_service, this);
    m_membersList = named(new QListView(page), Controls::MembersList);
    m_membersList->setModel(m_members);
    m_membersList->setUniformItemSizes(true);
    m_membersList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_membersList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_registrationsView =
        listView({QStringLiteral("ICQ номер"), QStringLiteral("Ник")}, page, Controls::RegistrationsView);
    m_registrationsView->hide();
    m_banButton =
        named(new QPushButton(QStringLiteral("Перенести в чёрный список"), page), Controls::BanButton);
    m_kickButton =
        named(new QPushButton(QStringLiteral("Удалить пользователя из чата"), page), Controls::KickButton);
    m_registrationsButton =
        named(new QPushButton(QStringLiteral("Кто зарегестрирован"), page), Controls::RegistrationsButton);
    // Both buttons start disabled and only updateMemberButtons enables them, once a row is
    // selected.
    m_banButton->setEnabled(false);
    m_kickButton->setEnabled(false);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(label(QStringLiteral("Сейчас в чате"), page, Controls::MembersLabel));
    layout->addWidget(m_membersList, 1);
    layout->addWidget(m_registrationsView, 1);
    // Two rows: side by side the three long captions would make the window scroll
    // sideways on a small or scaled screen.
    auto *rows = new QGridLayout;
    rows->addWidget(m_banButton, 0, 0);
    rows->addWidget(m_kickButton, 0, 1);
    rows->addWidget(m_registrationsButton, 1, 0);
    layout->addLayout(rows);

    connect(m_membersList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ChatWindow::updateMemberButtons);
    // A refill resets the model, which drops the selection. This connection re-checks the buttons
    // so they turn off when the chat is empty.
    connect(m_members, &QAbstractItemModel::modelReset, this, &ChatWindow::updateMemberButtons);
    connect(m_banButton, &QPushButton::clicked, this, &ChatWindow::banSelectedMember);
    connect(m_kickButton, &QPushButton::clicked, this, &ChatWindow::kickSelectedMember);
    connect(m_registrationsButton, &QPushButton::clicked, this, &ChatWindow::showRegistrations);
    return page;
}

// Each group takes three grid rows: the label on row*3, the list across row*3+1 and row*3+2 in
// column 0, and the add and remove buttons beside it. For example, group 2 (premoderators) uses
// rows 6, 7 and 8.
QWidget *ChatWindow::buildStaffPage()
{
    auto *page = named(new QWidget(this), Controls::StaffPage);
    auto *grid = new QGridLayout(page);
    const auto group = [&](int row, const QString &title, const char *labelName, QListWidget *&list,
                           const char *listName, QPushButton *&add, const char *addName, QPushButton *&remove,
                           const char *removeName) {
        list = named(new QListWidget(page), listName);
        // Three lists share the page's height; each asks for a few rows only.
        list->setSizePolicy(list->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        // The minimum height is three text lines plus both frame edges plus 4 px. With a line
        // spacing of 16 and a frame width of 1, that gives 48 + 2 + 4 = 54 px.
        list->setMinimumHeight(3 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth() + 4);
        add = named(new QPushButton(QStringLiteral("Добавить"), page), addName);
        remove = named(new QPushButton(QStringLiteral("Удалить"), page), removeName);
        grid->addWidget(label(title, page, labelName), row * 3, 0, 1, 2);
        grid->addWidget(list, row * 3 + 1, 0, 2, 1);
        grid->addWidget(add, row * 3 + 1, 1);
        grid->addWidget(remove, row * 3 + 2, 1, Qt::AlignTop);
    };
    group(0, QStringLiteral("Администраторы:"), Controls::AdministratorsLabel, m_administratorsList,
          Controls::AdministratorsList, m_addAdministratorButton, Controls::AddAdministratorButton,
          m_removeAdministratorButton, Controls::RemoveAdministratorButton);
    group(1, QStringLiteral("Модераторы:"), Controls::ModeratorsLabel, m_moderatorsList,
          Controls::ModeratorsList, m_addModeratorButton, Controls::AddModeratorButton,
          m_removeModeratorButton, Controls::RemoveModeratorButton);
    group(2, QStringLiteral("Премодераторы"), Controls::PremoderatorsLabel, m_premoderatorsList,
          Controls::PremoderatorsList, m_addPremoderatorButton, Controls::AddPremoderatorButton,
          m_removePremoderatorButton, Controls::RemovePremoderatorButton);
    connect(m_addAdministratorButton, &QPushButton::clicked, this, &ChatWindow::addAdministrator);
    connect(m_removeAdministratorButton, &QPushButton::clicked, this, &ChatWindow::removeAdministrator);
    connect(m_addModeratorButton, &QPushButton::clicked, this, &ChatWindow::addModerator);
    connect(m_removeModeratorButton, &QPushButton::clicked, this, &ChatWindow::removeModerator);
    connect(m_addPremoderatorButton, &QPushButton::clicked, this, &ChatWindow::addPremoderator);
    connect(m_removePremoderatorButton, &QPushButton::clicked, this, &ChatWindow::removePremoderator);
    return page;
}

QWidget *ChatWindow::buildRoomsPage()
{
    auto *page = named(new QWidget(this), Controls::RoomsPage);
    // The model has three columns. Column 0 holds the room number, which selectedRoom and
    // fillRooms use to identify a room.
    m_rooms = new TextRowsModel(
        {QStringLiteral("Номер"), QStringLiteral("Название"), QStringLiteral("Кол-во людей (сейчас)")}, this);
    m_roomsView = named(new QTreeView(page), Controls::RoomsView);
    m_roomsView->setModel(m_rooms);
    m_roomsView->setRootIsDecorated(false);
    m_roomsView->setUniformRowHeights(true);
    m_roomsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addRoomButton = named(new QPushButton(QStringLiteral("Добавить"), page), Controls::AddRoomButton);
    m_removeRoomButton = named(new QPushButton(QStringLiteral("Удалить"), page), Controls::RemoveRoomButton);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(label(QStringLiteral("Список комнат:"), page, Controls::RoomsLabel));
    layout->addWidget(m_roomsView, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(m_addRoomButton);
    row->addWidget(m_removeRoomButton);
    layout->addLayout(row);
    connect(m_addRoomButton, &QPushButton::clicked, this, &ChatWindow::addRoom);
    connect(m_removeRoomButton, &QPushButton::clicked, this, &ChatWindow::removeSelectedRoom);
    return page;
}

// The labels start in the words state (WordsRule, and a button offering the exceptions).
// showObscenity sets that state again each time the page opens.
QWidget *ChatWindow::buildObscenityPage()
{
    auto *page = named(new QWidget(this), Controls::ObscenityPage);
    m_obscenityRuleLabel = label(WordsRule, page, Controls::ObscenityRuleLabel);
    m_obscenityEdit = named(new QPlainTextEdit(page), Controls::ObscenityEdit);
    // Tab moves focus out of the editor instead of inserting a tab character into the list.
    m_obscenityEdit->setTabChangesFocus(true);
    m_saveObscenityButton =
        named(new QPushButton(QStringLiteral("Сохранить"), page), Controls::SaveObscenityButton);
    m_switchObscenityButton = named(new QPushButton(ToExceptions, page), Controls::SwitchObscenityButton);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_obscenityRuleLabel);
    layout->addWidget(m_obscenityEdit, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(m_saveObscenityButton);
    row->addWidget(m_switchObscenityButton);
    layout->addLayout(row);
    connect(m_saveObscenityButton, &QPushButton::clicked, this, &ChatWindow::saveObscenityList);
    connect(m_switchObscenityButton, &QPushButton::clicked, this, &ChatWindow::switchObscenityList);
    return page;
}

// Entries are shown read-only in the view. They are added through the side window opened by "+"
// and removed through "-", while the interval and order are saved with the apply button.
QWidget *ChatWindow::buildAutoMessagesPage()
{
    auto *page = named(new QWidget(this), Controls::AutoMessagesPage);
    m_autoMessagesView = listView({QStringLiteral("ID"), QStringLiteral("Текст"), QStringLiteral("Счётчик"),
                                   QStringLiteral("Тип счётчика")},
                                  page, Controls::AutoMessagesView);
    m_autoMessageIntervalEdit =
        named(new QLineEdit(AutoMessagesEditor::DefaultInterval, page), Controls::AutoMessageIntervalBox);
    // Only whole seconds the auto-message tick can use.
    m_autoMessageIntervalEdit->setValidator(
        new QIntValidator(AutoMessages::MinInterval, AutoMessages::MaxInterval, m_autoMessageIntervalEdit));
    m_randomOrderBox =
        named(new QCheckBox(QStringLiteral("В случайном порядке"), page), Controls::RandomOrderCheck);
    m_applyAutoMessagesButton =
        named(new QPushButton(QStringLiteral("Применить"), page), Controls::ApplyAutoMessagesButton);
    m_addAutoMessageButton =
        named(new QPushButton(QStringLiteral("+"), page), Controls::AddAutoMessageButton);
    m_removeAutoMessageButton =
        named(new QPushButton(QStringLiteral("-"), page), Controls::RemoveAutoMessageButton);
    // Remove starts disabled. The selection lambda below enables it, and fillAutoMessages disables
    // it again after each reload.
    m_removeAutoMessageButton->setEnabled(false);

    auto *layout = new QVBoxLayout(page);
    auto *heading =
        label(QStringLiteral("Введите сообщенияе (я) которые буду транслироваться время от времени"), page,
              Controls::AutoMessagesHeading);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(m_autoMessagesView, 1);
    auto *interval = new QHBoxLayout;
    interval->addWidget(label(QStringLiteral("Интервал:"), page, Controls::AutoMessageIntervalLabel));
    interval->addWidget(m_autoMessageIntervalEdit);
    interval->addWidget(label(QStringLiteral("сек."), page, Controls::AutoMessageIntervalUnitLabel));
    interval->addWidget(m_randomOrderBox);
    interval->addStretch();
    layout->addLayout(interval);
    auto *row = new QHBoxLayout;
    row->addWidget(label(QStringLiteral("1 строчка = 1 сообщение"), page, Controls::AutoMessagesRuleLabel));
    row->addStretch();
    row->addWidget(m_applyAutoMessagesButton);
    row->addWidget(m_addAutoMessageButton);
    row->addWidget(m_removeAutoMessageButton);
    layout->addLayout(row);

    // Any change in selection re-evaluates the button, so clearing the selection disables it as
    // well.
    connect(m_autoMessagesView, &QTreeWidget::itemSelectionChanged, this, [this] {
        m_removeAutoMessageButton->setEnabled(!m_autoMessagesView->selectedItems().isEmpty());
    });
    connect(m_applyAutoMessagesButton, &QPushButton::clicked, this, &ChatWindow::applyAutoMessages);
    connect(m_addAutoMessageButton, &QPushButton::clicked, this, &ChatWindow::openAutoMessageAddWindow);
    connect(m_removeAutoMessageButton, &QPushButton::clicked, this, &ChatWindow::removeSelectedAutoMessage);
    return page;
}

// This only switches the visible page. Reloading a page's data is left to the show methods that
// call it.
void ChatWindow::showPage(QWidget *page)
{
    m_pages->setCurrentWidget(page);
}

// --- page buttons ------------------------------------------------------------------------

void ChatWindow::showMembers()
{
    showPage(m_membersPage);
    // The member list comes back in front of the registrations.
    m_registrationsView->hide();
    m_membersList->show();
    // refill re-reads the members from the service, and the modelReset connection then re-checks
    // the buttons. The direct call below covers a refill that leaves the model unchanged.
    m_members->refill();
    updateMemberButtons();
}

void ChatWindow::showStaff()
{
    showPage(m_staffPage);
    // Entries that moderation's commands added meanwhile show too.
    fillStaffLists();
}

void ChatWindow::showSettings()
{
    showPage(m_settingsPage);
}

void ChatWindow::showRooms()
{
    showPage(m_roomsPage);
    fillRooms();
}

void ChatWindow::showObscenity()
{
    showPage(m_obscenityPage);
    // Opening the page always shows the words list and replaces any text typed but not saved in
    // either list.
    showObscenityList(false);
}

void ChatWindow::showAutoMessages()
{
    showPage(m_autoMessagesPage);
    fillAutoMessages();
}

void ChatWindow::openOptionsWindow()
{
    // The side window is looked up and shown by the host under the key that ChatOptionsWindow
    // declares.
    m_windows.showWindow(QLatin1String(ChatOptionsWindow::RosterKey));
}

void ChatWindow::openLogWindow()
{
    m_windows.showWindow(QLatin1String(ChatLogWindow::RosterKey));
}

// --- settings page -----------------------------------------------------------------------

void ChatWindow::applySettings()
{
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)m_service.setChatSwitch(m_chatSwitchBox->isChecked(), m_intervalEdit->text());
}

// --- members page ------------------------------------------------------------------------

QString ChatWindow::selectedMemberText() const
{
    // Returns the display text of the first selected row, or an empty string when nothing is
    // selected. Callers treat an empty string as "no selection".
    const QModelIndexList rows = m_membersList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return rows.first().data().toString();
}

void ChatWindow::updateMemberButtons()
{
    // With no members, both buttons go off. Otherwise this method only ever enables them, so after
    // a removal that leaves members they stay enabled with nothing selected. Kick and ban then
    // return early on the empty selection text.
    if (m_members->rowCount() == 0) {
        m_banButton->setEnabled(false);
        m_kickButton->setEnabled(false);
        return;
    }
    // A selection enables the buttons; they stay so after a removal that leaves members.
    if (!selectedMemberText().isEmpty()) {
        m_banButton->setEnabled(true);
        m_kickButton->setEnabled(true);
    }
}

void ChatWindow::removeSelectedMember()
{
    const QModelIndexList rows = m_membersList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The member is looked up by row in the model, so the uin sent to the service comes from the
    // model, not from the display text. A row the model cannot map yields nothing and the call
    // does nothing.
    const std::optional<ChatMember> member = m_members->member(rows.first().row());
    if (!member)
        return;
    // No row is selected after a removal, not even the one that takes its place.
    m_membersList->selectionModel()->clear();
    // The removal goes to the service first, then the model is refilled from it. The button check
    // afterwards sees the emptied selection, and sees an empty list if the last member left.
    m_service.removeMember(member->uin);
    m_members->refill();
    updateMemberButtons();
}

void ChatWindow::kickSelectedMember()
{
    // This guard repeats the selection test that removeSelectedMember makes on the selected rows,
    // so a row with empty display text is also treated as unselected.
    if (selectedMemberText().isEmpty())
        return;
    removeSelectedMember();
}

void ChatWindow::banSelectedMember()
{
    const QString text = selectedMemberText();
    if (text.isEmpty())
        return;
    // The number handed to the blacklist window is taken from the display text, while the removal
    // below uses the model's uin.
    const QString number = ChatBlacklistHandover::numberOf(text);
    // showWindow's return value goes straight to the handover. If it is not a member-entry window,
    // nothing is handed over, but the member is still removed on the next line.
    ChatWindows::handToBlacklistWindow(m_windows.showWindow(QLatin1String(WindowKeys::BlacklistEntry)),
                                       number);
    removeSelectedMember();
}

void ChatWindow::showRegistrations()
{
    m_membersList->hide();
    m_registrationsView->show();
    // The view is rebuilt from ChatRegistrations every time, and the items are added in a single
    // call after the loop.
    m_registrationsView->clear();
    QList<QTreeWidgetItem *> items;
    // "Ник" shows the registration line after its number: the dash, a blank and the nick.
    for (const ChatRegistrations::Row &row : ChatRegistrations::rows())
        items.append(
            new QTreeWidgetItem(QStringList{row.uin, ShownText::cut(QStringLiteral("- ") + row.nick)}));
    m_registrationsView->addTopLevelItems(items);
}

// --- administration page -----------------------------------------------------------------

void ChatWindow::fillStaffLists()
{
    using Role = ChatStaffEditor::Role;
    // Each list is cleared and refilled from ChatStaffEditor, so any current selection in it is
    // lost.
    const auto fill = [](QListWidget *list, Role role) {
        list->clear();
        list->addItems(ChatStaffEditor::numbers(role));
    };
    fill(m_administratorsList, Role::Administrator);
    fill(m_moderatorsList, Role::Moderator);
    fill(m_premoderatorsList, Role::Premoderator);
}

void ChatWindow::addStaff(int role)
{
    using Role = ChatStaffEditor::Role;
    const Role which = Role(role);
    // Only administrators get their own prompt. Moderators and premoderators both get the
    // moderator prompt, and the role passed to add keeps them apart.
    const QString typed = which == Role::Administrator
                              ? Dialogs::instance().input(QStringLiteral("Администраторы"),
                                                          QStringLiteral("Введите UIN администратора"))
                              : Dialogs::instance().input(QStringLiteral("Добавление"),
                                                          QStringLiteral("Введите ICQ номер модератора."));
    // Only Duplicate shows a message and only Added refills the lists. Any other result, such as a
    // cancelled or rejected entry, passes silently.
    const ChatStaffEditor::AddResult result = ChatStaffEditor::add(which, typed);
    if (result == ChatStaffEditor::AddResult::Duplicate)
        showError(QStringLiteral("Ошибка"), QStringLiteral("Человек с таким UINом уже добавлен."));
    if (result == ChatStaffEditor::AddResult::Added)
        fillStaffLists();
}

void ChatWindow::removeStaff(QListWidget *list)
{
    // Both a current item and a selection are required, because a list can keep a current item
    // after its selection is cleared.
    QListWidgetItem *item = list->currentItem();
    if (!item || !item->isSelected())
        return;
    // Removal is by number text alone, with no role passed, and the lists refill only when the
    // editor reports that something was removed.
    if (ChatStaffEditor::remove(item->text()))
        fillStaffLists();
}

// These six slots adapt the button signals to addStaff and removeStaff. The role travels as an int
// and is cast back inside addStaff.
void ChatWindow::addAdministrator()
{
    addStaff(int(ChatStaffEditor::Role::Administrator));
}

void ChatWindow::addModerator()
{
    addStaff(int(ChatStaffEditor::Role::Moderator));
}

void ChatWindow::addPremoderator()
{
    addStaff(int(ChatStaffEditor::Role::Premoderator));
}

void ChatWindow::removeAdministrator()
{
    removeStaff(m_administratorsList);
}

void ChatWindow::removeModerator()
{
    removeStaff(m_moderatorsList);
}

void ChatWindow::removePremoderator()
{
    removeStaff(m_premoderatorsList);
}

// --- rooms page --------------------------------------------------------------------------

void ChatWindow::fillRooms()
{
    // The selection is remembered by room number, because setRows replaces every row. After the
    // refill, the same room is made current again, or nothing is selected if that room is gone.
    const QString selected = selectedRoom();
    QList<QStringList> rows;
    // The model shows a hand-edited room line of megabytes cut and keeps the whole number
    // for deleting.
    for (const ChatRoomsEditor::Row &row : ChatRoomsEditor::rows())
        rows.append({row.number, row.name, QString::number(row.members)});
    m_rooms->setRows(std::move(rows));
    if (selected.isEmpty())
        return;
    // This is a linear search on column 0, and it stops at the first row with the same number.
    for (int row = 0; row < m_rooms->rowCount(); ++row) {
        if (m_rooms->text(row, 0) == selected) {
            m_roomsView->setCurrentIndex(m_rooms->index(row, 0));
            break;
        }
    }
}

QString ChatWindow::selectedRoom() const
{
    const QModelIndex current = m_roomsView->currentIndex();
    // A valid current index alone is not enough, because the view keeps one after the selection is
    // cleared. Requiring the row to be selected makes an unselected view return empty.
    if (!current.isValid() || !m_roomsView->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return {};
    return m_rooms->text(current.row(), 0);
}

void ChatWindow::addRoom()
{
    // Both prompts always run, even when the first is left empty. ChatRoomsEditor::add judges the
    // pair and reports BadInput.
    const QString number =
        Dialogs::instance().input(QStringLiteral("Комнаты"), QStringLiteral("Введите номер комнаты"));
    const QString name =
        Dialogs::instance().input(QStringLiteral("Комнаты"), QStringLiteral("Введите название"));
    switch (ChatRoomsEditor::add(m_service, number, name)) {
    case ChatRoomsEditor::AddResult::BadInput:
        showError(
            QStringLiteral("Ошибка"),
            QStringLiteral(
                "Обнаружена ошибка в заполнении данных. Обратите внимание: номер 0 использовать нельзя."));
        break;
    case ChatRoomsEditor::AddResult::InUse:
        showError(QStringLiteral("Комнаты"), QStringLiteral("Комната с таким номером уже существует"));
        break;
    // Added and Failed show nothing here, and this method does not refill the list. The rooms page
    // changes only through the service signals connected in the constructor, or when the page is
    // reopened.
    case ChatRoomsEditor::AddResult::Added:
    case ChatRoomsEditor::AddResult::Failed:
        break;
    }
}

void ChatWindow::removeSelectedRoom()
{
    const QString number = selectedRoom();
    if (number.isEmpty())
        return;
    // As with adding, the view is not refilled here. An empty number (no selection) never reaches
    // the editor.
    ChatRoomsEditor::remove(m_service, number);
}

// --- obscenity page ----------------------------------------------------------------------

void ChatWindow::showObscenityList(bool exceptions)
{
    // The flag records which list is in the editor, so that saveObscenityList writes the text back
    // to the same list and switchObscenityList knows which list to show next.
    m_exceptionsShown = exceptions;
    m_obscenityEdit->setPlainText(
        ObscenityEditor::text(exceptions ? ObscenityEditor::List::Exceptions : ObscenityEditor::List::Words));
    m_obscenityRuleLabel->setText(exceptions ? ExceptionsRule : WordsRule);
    m_switchObscenityButton->setText(exceptions ? ToWords : ToExceptions);
}

void ChatWindow::switchObscenityList()
{
    // Switching loads the other list from storage and replaces any unsaved text in the editor.
    showObscenityList(!m_exceptionsShown);
}

void ChatWindow::saveObscenityList()
{
    const ObscenityEditor::List list =
        m_exceptionsShown ? ObscenityEditor::List::Exceptions : ObscenityEditor::List::Words;
    // On success the editor is reloaded with what ObscenityEditor::text returns after the save,
    // not with the typed text. On failure the typed text stays for another try.
    if (ObscenityEditor::save(list, m_obscenityEdit->toPlainText()))
        m_obscenityEdit->setPlainText(ObscenityEditor::text(list));
}

// --- auto-message page -------------------------------------------------------------------

void ChatWindow::fillAutoMessages()
{
    // The raw file text is the baseline that autoMessagesTicked compares against. It is taken on
    // every reload, including when the page has no text.
    m_autoMessagesText = TextFile::readAll(AutoMessages::FilePath);
    m_autoMessagesView->clear();
    // clear drops every item and with them the selection, so the remove button is turned off to
    // match.
    m_removeAutoMessageButton->setEnabled(false);
    const AutoMessagesEditor::Page page = AutoMessagesEditor::read();
    // With no text, the view stays empty and the interval and random-order boxes keep their
    // previous values.
    if (!page.hasText)
        return;
    m_autoMessageIntervalEdit->setText(page.interval);
    m_randomOrderBox->setChecked(page.random);
    QList<QTreeWidgetItem *> items;
    for (const AutoMessagesEditor::Row &row : page.rows) {
        auto *item = new QTreeWidgetItem(QStringList{QString::number(row.id), ShownText::cut(row.entry.text),
                                                     ShownText::cut(row.entry.count),
                                                     ShownText::cut(row.entry.direction)});
        // The entry's line is stored in the first column's user data, so removal can pass the line
        // as well as the id shown in column 0.
        item->setData(0, Qt::UserRole, row.line);
        items.append(item);
    }
    m_autoMessagesView->addTopLevelItems(items);
}

void ChatWindow::autoMessagesTicked()
{
    // The tick counts and removes entries: the page follows when the file changed.
    if (m_pages->currentWidget() == m_autoMessagesPage &&
        TextFile::readAll(AutoMessages::FilePath) != m_autoMessagesText)
        fillAutoMessages();
}

void ChatWindow::applyAutoMessages()
{
    // The interval box text and the random-order flag go to the editor as they are. Parsing and
    // saving them lie with AutoMessagesEditor.
    m_autoMessages.apply(m_autoMessageIntervalEdit->text(), m_randomOrderBox->isChecked());
}

void ChatWindow::openAutoMessageAddWindow()
{
    m_windows.showWindow(QLatin1String(AutoMessageAddWindow::RosterKey));
}

void ChatWindow::removeSelectedAutoMessage()
{
    // As in removeStaff, the current item must also be selected. Otherwise a stale current item
    // would be removed after its selection is cleared.
    QTreeWidgetItem *item = m_autoMessagesView->currentItem();
    if (!item || !item->isSelected())
        return;
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)m_autoMessages.remove(item->text(0).toInt(), item->data(0, Qt::UserRole).toString());
}
