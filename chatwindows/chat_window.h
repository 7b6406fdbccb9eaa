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
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form33";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char MembersButton[] = "Command3";
        static constexpr char StaffButton[] = "Command9";
        static constexpr char SettingsButton[] = "Command7";
        static constexpr char OptionsButton[] = "Command8";
        static constexpr char RoomsButton[] = "Command13";
        static constexpr char ObscenityButton[] = "Command16";
        static constexpr char AutoMessagesButton[] = "Command22";
        static constexpr char LogButton[] = "Command10";
        static constexpr char SettingsPage[] = "Picture1";
        static constexpr char ChatSwitchCheck[] = "Check1";
        static constexpr char IntervalBox[] = "Text1";
        static constexpr char ApplySettingsButton[] = "Command6";
        static constexpr char SwitchHint[] = "Label1";
        static constexpr char IntervalLabel[] = "Label3";
        static constexpr char IntervalUnitLabel[] = "Label4";
        static constexpr char IntervalHint[] = "Label14";
        static constexpr char MembersPage[] = "Picture2";
        static constexpr char MembersList[] = "List1";
        static constexpr char BanButton[] = "Command1";
        static constexpr char KickButton[] = "Command2";
        static constexpr char RegistrationsButton[] = "Command11";
        static constexpr char MembersLabel[] = "Label2";
        static constexpr char StaffPage[] = "Picture3";
        static constexpr char AdministratorsLabel[] = "Label5";
        static constexpr char AdministratorsList[] = "List3";
        static constexpr char AddAdministratorButton[] = "Command12";
        static constexpr char RemoveAdministratorButton[] = "Command19";
        static constexpr char ModeratorsLabel[] = "Label7";
        static constexpr char ModeratorsList[] = "List2";
        static constexpr char AddModeratorButton[] = "Command4";
        static constexpr char RemoveModeratorButton[] = "Command5";
        static constexpr char PremoderatorsLabel[] = "Label6";
        static constexpr char PremoderatorsList[] = "List4";
        static constexpr char AddPremoderatorButton[] = "Command20";
        static constexpr char RemovePremoderatorButton[] = "Command21";
        static constexpr char RoomsPage[] = "Picture4";
        static constexpr char AddRoomButton[] = "Command14";
        static constexpr char RemoveRoomButton[] = "Command15";
        static constexpr char RoomsLabel[] = "Label8";
        static constexpr char ObscenityPage[] = "Picture5";
        static constexpr char ObscenityRuleLabel[] = "Label9";
        static constexpr char ObscenityEdit[] = "Text3";
        static constexpr char SaveObscenityButton[] = "Command17";
        static constexpr char SwitchObscenityButton[] = "Command18";
        static constexpr char AutoMessagesPage[] = "Picture6";
        static constexpr char AutoMessageIntervalBox[] = "Text2";
        static constexpr char RandomOrderCheck[] = "Check2";
        static constexpr char ApplyAutoMessagesButton[] = "Command23";
        static constexpr char AddAutoMessageButton[] = "Command24";
        static constexpr char RemoveAutoMessageButton[] = "Command25";
        static constexpr char AutoMessagesHeading[] = "Label10";
        static constexpr char AutoMessageIntervalLabel[] = "Label11";
        static constexpr char AutoMessageIntervalUnitLabel[] = "Label12";
        static constexpr char AutoMessagesRuleLabel[] = "Label13";
        static constexpr char Pages[] = "Pages";
        static constexpr char RegistrationsView[] = "ListView3";
        static constexpr char RoomsView[] = "ListView1";
        static constexpr char AutoMessagesView[] = "ListView2";
    };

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

    QStackedWidget *m_pages = nullptr; // "Pages"
    QWidget *m_settingsPage = nullptr;
    QWidget *m_membersPage = nullptr;
    QWidget *m_staffPage = nullptr; // administration
    QWidget *m_roomsPage = nullptr;
    QWidget *m_obscenityPage = nullptr;
    QWidget *m_autoMessagesPage = nullptr;

    QPushButton *m_membersButton = nullptr;
    QPushButton *m_staffButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_optionsButton = nullptr;
    QPushButton *m_roomsButton = nullptr;
    QPushButton *m_obscenityButton = nullptr;
    QPushButton *m_autoMessagesButton = nullptr;
    QPushButton *m_logButton = nullptr;

    // Settings page.
    QCheckBox *m_chatSwitchBox = nullptr;
    QLineEdit *m_intervalEdit = nullptr;
    QPushButton *m_applySettingsButton = nullptr;

    // Members page.
    QListView *m_membersList = nullptr;
    QTreeWidget *m_registrationsView = nullptr; // "ListView3"
    QPushButton *m_banButton = nullptr;
    QPushButton *m_kickButton = nullptr;
    QPushButton *m_registrationsButton = nullptr;

    // Administration page.
    QListWidget *m_administratorsList = nullptr;
    QListWidget *m_moderatorsList = nullptr;
    QListWidget *m_premoderatorsList = nullptr;
    QPushButton *m_addAdministratorButton = nullptr;
    QPushButton *m_removeAdministratorButton = nullptr;
    QPushButton *m_addModeratorButton = nullptr;
    QPushButton *m_removeModeratorButton = nullptr;
    QPushButton *m_addPremoderatorButton = nullptr;
    QPushButton *m_removePremoderatorButton = nullptr;

    // Rooms page: a room list may hold many thousands of rooms, so its rows are laid out
    // only when shown.
    QTreeView *m_roomsView = nullptr; // "ListView1"
    QPushButton *m_addRoomButton = nullptr;
    QPushButton *m_removeRoomButton = nullptr;

    // Obscenity page.
    QLabel *m_obscenityRuleLabel = nullptr;
    QPlainTextEdit *m_obscenityEdit = nullptr;
    QPushButton *m_saveObscenityButton = nullptr;
    QPushButton *m_switchObscenityButton = nullptr;

    // Auto-message page.
    QTreeWidget *m_autoMessagesView = nullptr; // "ListView2"
    QLineEdit *m_autoMessageIntervalEdit = nullptr;
    QCheckBox *m_randomOrderBox = nullptr;
    QPushButton *m_applyAutoMessagesButton = nullptr;
    QPushButton *m_addAutoMessageButton = nullptr;
    QPushButton *m_removeAutoMessageButton = nullptr;

    ChatService &m_service;
    AutoMessagesEditor &m_autoMessages;
    WindowHost &m_windows;
    ChatMembersModel *m_members = nullptr;
    TextRowsModel *m_rooms = nullptr; // number, name, members; the whole number kept
    bool m_exceptionsShown = false;
    QString m_autoMessagesText; // the file as the page last showed it
};
