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
    explicit ChatOptionsWindow(QWidget *parent = nullptr);

private:
    void apply();         // "Применить"
    void updateExample(); // rebuilds the example

    // The boxes in the order of the option file's lines 1 to 11.
    QList<QCheckBox *> optionBoxes() const;

    QCheckBox *m_showDateBox = nullptr;          // "Check1"
    QCheckBox *m_showTimeBox = nullptr;          // "Check2"
    QCheckBox *m_showSenderUinBox = nullptr;     // "Check3"
    QCheckBox *m_showNickBox = nullptr;          // "Check4"
    QCheckBox *m_joinLeaveNoticesBox = nullptr;  // "Check5"
    QCheckBox *m_memberListAllowedBox = nullptr; // "Check6"
    QCheckBox *m_privateMessagesBox = nullptr;   // "Check7"
    QCheckBox *m_ignoreOwnMessagesBox = nullptr; // "Check8"
    QCheckBox *m_rememberMembersBox = nullptr;   // "Check9"
    QCheckBox *m_showMemberUinsBox = nullptr;    // "Check10"
    QCheckBox *m_historyAllowedBox = nullptr;    // "Check11"
    QLabel *m_exampleLabel = nullptr;            // "Label3"
    QPushButton *m_applyButton = nullptr;        // "Command1"
    NamedTimer *m_exampleTimer = nullptr;        // "Timer1"
};

// "Лог чата": the chat log as it stood when the window opened, and its deletion.
class ChatLogWindow : public QWidget
{
    Q_OBJECT
public:
    ChatLogWindow(ChatService &service, QWidget *parent = nullptr);

private:
    void deleteLog(); // "Удалить логи"

    QPlainTextEdit *m_logText = nullptr;   // "Text1"
    QPushButton *m_deleteButton = nullptr; // "Command1"
    ChatService &m_service;
};

// "Добавление автосообщения": adds one auto-message entry.
class AutoMessageAddWindow : public QWidget
{
    Q_OBJECT
public:
    AutoMessageAddWindow(AutoMessagesEditor &editor, QWidget *parent = nullptr);

private:
    void addAutoMessage(); // "Добавить"

    QLineEdit *m_textEdit = nullptr;      // "Text1": the text
    QLineEdit *m_countEdit = nullptr;     // "Text2": the count
    QLineEdit *m_hintEdit = nullptr;      // "Text3": hint
    QLineEdit *m_directionEdit = nullptr; // "Text4": the direction
    QPushButton *m_addButton = nullptr;   // "Command1"
    AutoMessagesEditor &m_editor;
};
