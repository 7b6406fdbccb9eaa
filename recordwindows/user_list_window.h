#pragma once

#include <QWidget>

class QFrame;
class QListView;
class UserListModel;
class QPushButton;
class AnswerEngine;
class WindowHost;

// "Список пользователей": every number that wrote to the bot since the program started,
// kept current while the window is open; a number's messages of today, or a message to it.
class UserListWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form28";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char UsersList[] = "List1";
        static constexpr char Separator[] = "Line1";
        static constexpr char HistoryButton[] = "Command1";
        static constexpr char MessageButton[] = "Command2";
    };

    UserListWindow(AnswerEngine &engine, WindowHost &windows, QWidget *parent = nullptr);

    // The list afresh from the user file; the selected number stays selected.
    void refill();
    // The numbers added to the user file since the last look, at the end of the list.
    void takeNewNumbers();
    // takeNewNumbers() once the present event-loop turn is over: a burst of new numbers
    // is taken in at once.
    void takeNewNumbersSoon();

private:
    void showHistory();  // "Просмотреть историю"
    void writeMessage(); // "Написать сообщение"

    QListView *m_usersList = nullptr; // over a model: a list of any length opens at once
    UserListModel *m_model = nullptr;
    QFrame *m_separator = nullptr;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_messageButton = nullptr;

    QString selectedNumber() const;
    void updateButtons();

    WindowHost &m_windows;
    bool m_takeQueued = false;
};
