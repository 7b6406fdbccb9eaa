/*
 * The "Логи" window: a day box, a pick-date button, a show button and a tree view over a
 * MessageLogModel. The constructor loads the whole log. Show reloads only the day typed in the
 * box. Pick date names this window as the requester to the date picker and opens the calendar; the
 * answer comes back through setPickedDate, which only fills the box, so the operator still presses
 * Show to load that day.
 */
#include "recordwindows/log_window.h"

#include "records/datepicker.h"
#include "records/messagelogmodel.h"
#include "recordwindows/calendar_window.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using WindowKit::named;

// --- LogWindow -------------------------------------------------------------------------

LogWindow::LogWindow(DatePicker &picker, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
    , m_windows(windows)
    , m_log(new MessageLogModel(this))
{
    setWindowTitle(QStringLiteral("Логи"));
    m_dayLabel = named(new QLabel(QStringLiteral("Показать логи за :"), this), Controls::DayLabel);
    m_dayEdit = named(new QLineEdit(this), Controls::DayBox);
    m_pickDateButton = named(new QPushButton(QStringLiteral("Выбрать дату"), this), Controls::PickDateButton);
    m_showButton = named(new QPushButton(QStringLiteral("Показать"), this), Controls::ShowButton);
    m_logView = named(new QTreeView(this), Controls::LogView);
    // Uniform row heights let the view skip measuring each row, which matters for a long log.
    m_logView->setUniformRowHeights(true);
    m_logView->setRootIsDecorated(false);
    m_logView->setHeaderHidden(true);
    // Wide enough for the lines on screen; the others are never measured.
    m_logView->header()->setResizeContentsPrecision(0);
    m_logView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The model is set only after the view is configured, and the log is loaded at the end of
    // construction.
    m_logView->setModel(m_log);

    auto *day = new QHBoxLayout;
    day->addWidget(m_dayLabel);
    day->addWidget(m_dayEdit, 1);
    day->addWidget(m_pickDateButton);
    day->addWidget(m_showButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(day);
    layout->addWidget(m_logView, 1);

    connect(m_showButton, &QPushButton::clicked, this, &LogWindow::showDay);
    WindowKit::pressOnEnter(m_dayEdit, m_showButton);
    connect(m_pickDateButton, &QPushButton::clicked, this, &LogWindow::pickDate);

    // Until Show is pressed, the view holds the whole log.
    m_log->loadAll();
}

void LogWindow::setPickedDate(const QString &dateText)
{
    m_dayEdit->setText(dateText);
}

void LogWindow::showDay()
{
    // The typed text goes to the model as it is; nothing here checks that it is a date.
    m_log->loadDay(m_dayEdit->text());
}

void LogWindow::pickDate()
{
    // The requester is set before the calendar opens, so a date picked there is routed back to
    // this window.
    m_picker.request(DatePicker::Requester::Log);
    m_windows.show<CalendarWindow>(QLatin1String(CalendarWindow::RosterKey));
}
