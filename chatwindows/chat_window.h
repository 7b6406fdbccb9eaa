#pragma once

#include <QString>
#include <QWidget>

class AutoMessagesEditor;
class ChatMembersModel;
class ChatService;
class NamedTimer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class TextRowsModel;
class WindowHost;

namespace ChatWindows {
// Fills the shown blacklist entry window for a chat member: the number (locked) and the
// chat's reason. False when the window is no ChatMemberEntry.
bool handToBlacklistWindow(QWidget *entryWindow, const QString &number);
} // namespace ChatWindows

// "Чат": the operator's window of the chat, six pages behind a column of page buttons.
// Every list follows the chat service's change signals while the window is open.
class ChatWindow : public QWidget
{
    Q_OBJECT
public:
    ChatWindow(ChatService &service, AutoMessagesEditor &autoMessages, NamedTimer *autoMessageTimer,
               WindowHost &windows, QWidget *parent = nullptr);

    // "Комнаты": the rooms page, filled from the room list.
    void showRooms();

    ChatMembersModel *members() const { return m_members; }

private:
    // Page buttons.
    void showMembers();       // "Кто в чате"
    void showStaff();         // "Администрация"
    void showSettings();      // "Настройки"
    void showObscenity();     // "Анти-мат"
    void showAutoMessages();  // "Автосообщения"
    void openOptionsWindow(); // "Доп. настройки"
    void openLogWindow();     // "Логи чата"

    // Members page.
    void banSelectedMember();  // "Перенести в чёрный список"
    void kickSelectedMember(); // "Удалить пользователя из чата"
    void showRegistrations();  // "Кто зарегестрирован"
    // Settings page.
    void applySettings(); // "Применить основыне настройки"
    // Administration page.
    void addAdministrator();
    void removeAdministrator();
    void addModerator();
    void removeModerator();
    void addPremoderator();
    void removePremoderator();
    // Rooms page.
    void addRoom();            // "Добавить"
    void removeSelectedRoom(); // "Удалить"
    // Obscenity page.
    void saveObscenityList();   // "Сохранить"
    void switchObscenityList(); // "Исключения" / "Маты"
    // Auto-message page.
    void applyAutoMessages();         // "Применить"
    void openAutoMessageAddWindow();  // "+"
    void removeSelectedAutoMessage(); // "-"

    QWidget *buildSettingsPage();
    QWidget *buildMembersPage();
    QWidget *buildStaffPage();
    QWidget *buildRoomsPage();
    QWidget *buildObscenityPage();
    QWidget *buildAutoMessagesPage();

    void showPage(QWidget *page);
    void updateMemberButtons();
    QString selectedMemberText() const;
    void removeSelectedMember();
    void fillStaffLists();
    void addStaff(int role);
    void removeStaff(QListWidget *list);
    void fillRooms();
    void showObscenityList(bool exceptions);
    void fillAutoMessages();
    void autoMessagesTicked();
    // The number of the room picked on the rooms page; empty when none is.
    QString selectedRoom() const;

    QStackedWidget *m_pages = nullptr;     // "Pages"
    QWidget *m_settingsPage = nullptr;     // "Picture1"
    QWidget *m_membersPage = nullptr;      // "Picture2"
    QWidget *m_staffPage = nullptr;        // "Picture3": administration
    QWidget *m_roomsPage = nullptr;        // "Picture4"
    QWidget *m_obscenityPage = nullptr;    // "Picture5"
    QWidget *m_autoMessagesPage = nullptr; // "Picture6"

    QPushButton *m_membersButton = nullptr;      // "Command3"
    QPushButton *m_staffButton = nullptr;        // "Command9"
    QPushButton *m_settingsButton = nullptr;     // "Command7"
    QPushButton *m_optionsButton = nullptr;      // "Command8"
    QPushButton *m_roomsButton = nullptr;        // "Command13"
    QPushButton *m_obscenityButton = nullptr;    // "Command16"
    QPushButton *m_autoMessagesButton = nullptr; // "Command22"
    QPushButton *m_logButton = nullptr;          // "Command10"

    // Settings page.
    QCheckBox *m_chatSwitchBox = nullptr;         // "Check1"
    QLineEdit *m_intervalEdit = nullptr;          // "Text1"
    QPushButton *m_applySettingsButton = nullptr; // "Command6"

    // Members page.
    QListView *m_membersList = nullptr;           // "List1"
    QTreeWidget *m_registrationsView = nullptr;   // "ListView3"
    QPushButton *m_banButton = nullptr;           // "Command1"
    QPushButton *m_kickButton = nullptr;          // "Command2"
    QPushButton *m_registrationsButton = nullptr; // "Command11"

    // Administration page.
    QListWidget *m_administratorsList = nullptr;        // "List3"
    QListWidget *m_moderatorsList = nullptr;            // "List2"
    QListWidget *m_premoderatorsList = nullptr;         // "List4"
    QPushButton *m_addAdministratorButton = nullptr;    // "Command12"
    QPushButton *m_removeAdministratorButton = nullptr; // "Command19"
    QPushButton *m_addModeratorButton = nullptr;        // "Command4"
    QPushButton *m_removeModeratorButton = nullptr;     // "Command5"
    QPushButton *m_addPremoderatorButton = nullptr;     // "Command20"
    QPushButton *m_removePremoderatorButton = nullptr;  // "Command21"

    // Rooms page: a room list may hold many thousands of rooms, so its rows are laid out
    // only when shown.
    QTreeView *m_roomsView = nullptr;          // "ListView1"
    QPushButton *m_addRoomButton = nullptr;    // "Command14"
    QPushButton *m_removeRoomButton = nullptr; // "Command15"

    // Obscenity page.
    QLabel *m_obscenityRuleLabel = nullptr;         // "Label9"
    QPlainTextEdit *m_obscenityEdit = nullptr;      // "Text3"
    QPushButton *m_saveObscenityButton = nullptr;   // "Command17"
    QPushButton *m_switchObscenityButton = nullptr; // "Command18"

    // Auto-message page.
    QTreeWidget *m_autoMessagesView = nullptr;        // "ListView2"
    QLineEdit *m_autoMessageIntervalEdit = nullptr;   // "Text2"
    QCheckBox *m_randomOrderBox = nullptr;            // "Check2"
    QPushButton *m_applyAutoMessagesButton = nullptr; // "Command23"
    QPushButton *m_addAutoMessageButton = nullptr;    // "Command24"
    QPushButton *m_removeAutoMessageButton = nullptr; // "Command25"

    ChatService &m_service;
    AutoMessagesEditor &m_autoMessages;
    WindowHost &m_windows;
    ChatMembersModel *m_members = nullptr;
    TextRowsModel *m_rooms = nullptr; // number, name, members; the whole number kept
    bool m_exceptionsShown = false;
    QString m_autoMessagesText; // the file as the page last showed it
};
