#pragma once

#include <QWidget>

class MessageLogModel;
class QLabel;
class QLineEdit;
class QTreeView;
class QPushButton;
class DatePicker;
class WindowHost;

// "Логи": the message log, newest first, all of it or one day. The log may be large, so
// the window shows it through a model that reads it a chunk per event-loop turn.
class LogWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form7";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char DayLabel[] = "Label1";
        static constexpr char DayBox[] = "Text2";
        static constexpr char PickDateButton[] = "Command2";
        static constexpr char ShowButton[] = "Command1";
        static constexpr char LogView[] = "Text1";
    };

    LogWindow(DatePicker &picker, WindowHost &windows, QWidget *parent = nullptr);

    // The date picker's answer.
    void setPickedDate(const QString &dateText);
    MessageLogModel &log() { return *m_log; }

private:
    void showDay();  // "Показать"
    void pickDate(); // "Выбрать дату"

    QLabel *m_dayLabel = nullptr;
    QLineEdit *m_dayEdit = nullptr;
    QPushButton *m_pickDateButton = nullptr;
    QPushButton *m_showButton = nullptr;
    QTreeView *m_logView = nullptr; // a view that lays out only the rows on screen

    DatePicker &m_picker;
    WindowHost &m_windows;
    MessageLogModel *m_log = nullptr;
};
