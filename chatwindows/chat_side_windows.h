#pragma once

#include <QList>
#include <QWidget>

class AutoMessagesEditor;
class ChatService;
class NamedTimer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Допополнительные настройки чата": the eleven chat options and a live example of the
// chat line's prefix.
class ChatOptionsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form42";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ShowDateCheck[] = "Check1";
        static constexpr char ShowTimeCheck[] = "Check2";
        static constexpr char ShowSenderUinCheck[] = "Check3";
        static constexpr char ShowNickCheck[] = "Check4";
        static constexpr char JoinLeaveNoticesCheck[] = "Check5";
        static constexpr char MemberListAllowedCheck[] = "Check6";
        static constexpr char ShowMemberUinsCheck[] = "Check10";
        static constexpr char PrivateMessagesCheck[] = "Check7";
        static constexpr char IgnoreOwnMessagesCheck[] = "Check8";
        static constexpr char HistoryAllowedCheck[] = "Check11";
        static constexpr char RememberMembersCheck[] = "Check9";
        static constexpr char ExampleLabel[] = "Label3";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char MessageLookHeading[] = "Label1";
        static constexpr char ExampleHeading[] = "Label2";
        static constexpr char UsersHeading[] = "Label4";
        static constexpr char GlobalHeading[] = "Label5";
        static constexpr char ExampleTimer[] = "Timer1";
    };

    explicit ChatOptionsWindow(QWidget *parent = nullptr);

private:
    void apply();         // "Применить"
    void updateExample(); // rebuilds the example

    // The boxes in the order of the option file's lines 1 to 11.
    QList<QCheckBox *> optionBoxes() const;

    QCheckBox *m_showDateBox = nullptr;
    QCheckBox *m_showTimeBox = nullptr;
    QCheckBox *m_showSenderUinBox = nullptr;
    QCheckBox *m_showNickBox = nullptr;
    QCheckBox *m_joinLeaveNoticesBox = nullptr;
    QCheckBox *m_memberListAllowedBox = nullptr;
    QCheckBox *m_privateMessagesBox = nullptr;
    QCheckBox *m_ignoreOwnMessagesBox = nullptr;
    QCheckBox *m_rememberMembersBox = nullptr;
    QCheckBox *m_showMemberUinsBox = nullptr;
    QCheckBox *m_historyAllowedBox = nullptr;
    QLabel *m_exampleLabel = nullptr;
    QPushButton *m_applyButton = nullptr;
    NamedTimer *m_exampleTimer = nullptr;
};

// "Лог чата": the chat log as it stood when the window opened, and its deletion.
class ChatLogWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form43";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char LogText[] = "Text1";
        static constexpr char DeleteButton[] = "Command1";
    };

    ChatLogWindow(ChatService &service, QWidget *parent = nullptr);

private:
    void deleteLog(); // "Удалить логи"

    QPlainTextEdit *m_logText = nullptr;
    QPushButton *m_deleteButton = nullptr;
    ChatService &m_service;
};

// "Добавление автосообщения": adds one auto-message entry.
class AutoMessageAddWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form51";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char TextBox[] = "Text1";
        static constexpr char CountBox[] = "Text2";
        static constexpr char HintBox[] = "Text3";
        static constexpr char DirectionBox[] = "Text4";
        static constexpr char AddButton[] = "Command1";
        static constexpr char TextLabel[] = "Label1";
        static constexpr char CountLabel[] = "Label2";
        static constexpr char DirectionLabel[] = "Label3";
        static constexpr char DirectionHint[] = "Label4";
    };

    AutoMessageAddWindow(AutoMessagesEditor &editor, QWidget *parent = nullptr);

private:
    void addAutoMessage(); // "Добавить"

    QLineEdit *m_textEdit = nullptr;      // the text
    QLineEdit *m_countEdit = nullptr;     // the count
    QLineEdit *m_hintEdit = nullptr;      // hint
    QLineEdit *m_directionEdit = nullptr; // the direction
    QPushButton *m_addButton = nullptr;
    AutoMessagesEditor &m_editor;
};
