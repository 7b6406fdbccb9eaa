/*
 * Builds the calendar, opened on today with Monday first; a click or activation runs
 * pickSelectedDate, which hides the window and passes the date to the DatePicker.
 */
#include "recordwindows/calendar_window.h"

#include "core/clock.h"
#include "records/datepicker.h"
#include "windowkit/windowkit.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

CalendarWindow::CalendarWindow(DatePicker &picker, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
{
    setWindowTitle(QStringLiteral("Календарь"));
    m_calendar = WindowKit::named(new QCalendarWidget(this), Controls::Calendar);
    m_calendar->setSelectedDate(Clock::instance().today());
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarWindow::pickSelectedDate);
    connect(m_calendar, &QCalendarWidget::activated, this, &CalendarWindow::pickSelectedDate);
}

void CalendarWindow::pickSelectedDate()
{
    const QDate date = m_calendar->selectedDate();
    // The date is read first, and the calendar is hidden before pick runs, so the asker gets the
    // date with the calendar already out of view.
    WindowKit::hideInFrame(this);
    m_picker.pick(date);
}
