#pragma once

#include <QWidget>

class QCalendarWidget;
class DatePicker;

// "Календарь": the one date picker. A click on a date hands it to the window that asked
// last (through the hub's DatePicker) and hides the calendar; it stays loaded, so it
// keeps the date picked last.
class CalendarWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form30";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char Calendar[] = "Calendar1";
    };

    explicit CalendarWindow(DatePicker &picker, QWidget *parent = nullptr);

    // A click on a date: the selected date goes to the asker, the calendar hides.
    void pickSelectedDate();

private:
    QCalendarWidget *m_calendar = nullptr;

    DatePicker &m_picker;
};
