#pragma once

#include <QString>
#include <QWidget>

class DayChart;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class DatePicker;
class WindowHost;

// "Статистика за : <date>": one day's requests and distinct numbers, a chart of the
// requests of the two weeks up to that day, and a number's messages of a chosen date.
class StatisticsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form16";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char OpenLabel[] = "Label7";
        static constexpr char OpenDayBox[] = "Text1";
        static constexpr char OpenButton[] = "Command1";
        static constexpr char SummaryLabel[] = "Label1";
        static constexpr char RequestsLabel[] = "Label2";
        static constexpr char RequestCountLabel[] = "Label5";
        static constexpr char HintsLabel[] = "Label3";
        static constexpr char HintCountLabel[] = "Label6";
        static constexpr char HintsNote[] = "Label4";
        static constexpr char NumbersLabel[] = "Label8";
        static constexpr char NumbersList[] = "List1";
        static constexpr char MessagesDayLabel[] = "Label11";
        static constexpr char MessagesDayBox[] = "Text2";
        static constexpr char PickDateButton[] = "Command3";
        static constexpr char MessagesButton[] = "Command2";
        static constexpr char RequestsChart[] = "Chart1";
    };

    StatisticsWindow(DatePicker &picker, WindowHost &windows, QWidget *parent = nullptr);

    static constexpr int ChartDays = 14;

    // The date picker's answer.
    void setPickedDate(const QString &dateText);
    // The day on show.
    QString shownDay() const { return m_shownDay; }

private:
    void openDay();            // "Открыть"
    void showNumberMessages(); // "Просмотреть сообщения"
    void pickDate();           // "Выбрать дату"

    QLabel *m_openLabel = nullptr;
    QLineEdit *m_openDayEdit = nullptr;
    QPushButton *m_openButton = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QLabel *m_requestsLabel = nullptr;
    QLabel *m_requestCount = nullptr;
    QLabel *m_hintsLabel = nullptr;
    QLabel *m_hintCount = nullptr;
    QLabel *m_hintsNote = nullptr;
    QLabel *m_numbersLabel = nullptr;
    QListWidget *m_numbersList = nullptr;
    QLabel *m_messagesDayLabel = nullptr;
    QLineEdit *m_messagesDayEdit = nullptr;
    QPushButton *m_pickDateButton = nullptr;
    QPushButton *m_messagesButton = nullptr;
    DayChart *m_requestsChart = nullptr;

    void showDay(const QString &dateText);

    DatePicker &m_picker;
    WindowHost &m_windows;
    QString m_shownDay;
};

// "Статистика <number> за <date>": one number's messages, narrowed to a date and an
// exact time. It keeps the number it was opened for.
class NumberStatisticsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form17";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char DayLabel[] = "Label1";
        static constexpr char DayBox[] = "Text2";
        static constexpr char PickDateButton[] = "Command2";
        static constexpr char TimeLabel[] = "Label2";
        static constexpr char TimeBox[] = "Text3";
        static constexpr char SearchButton[] = "Command1";
        static constexpr char MessagesView[] = "Text1";
        static constexpr char MessagesChart[] = "Chart1";
    };

    NumberStatisticsWindow(DatePicker &picker, WindowHost &windows, QWidget *parent = nullptr);

    // The statistics and user list windows: that number's messages of that date.
    void openMessages(const QString &uin, const QString &dateText);
    QString number() const { return m_uin; }
    // The date picker's answer.
    void setPickedDate(const QString &dateText);

private:
    void searchMessages(); // "Поиск"
    void pickDate();       // "Выбрать дату"

    QLabel *m_dayLabel = nullptr;
    QLineEdit *m_dayEdit = nullptr;
    QPushButton *m_pickDateButton = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLineEdit *m_timeEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPlainTextEdit *m_messagesView = nullptr;
    DayChart *m_messagesChart = nullptr;

    void updateChart(const QString &dateText);

    DatePicker &m_picker;
    WindowHost &m_windows;
    QString m_uin;
};
