/*
 * Two statistics windows. StatisticsWindow shows one day: its request count, the list of distinct
 * numbers with their count as hints, and a chart of requests over the ChartDays days ending on
 * that day. Choosing a number enables the messages button, which opens NumberStatisticsWindow for
 * that number and the date in the messages box. NumberStatisticsWindow shows that number's
 * messages for a day, a search with an optional time, and a per-day chart of its messages. m_uin
 * is set only by openMessages and is used by search and chart alike. Both windows pick dates the
 * same way the log window does.
 */
#include "recordwindows/statistics_windows.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "records/datepicker.h"
#include "records/statisticsrecords.h"
#include "recordwindows/calendar_window.h"
#include "recordwindows/day_chart.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowKit::named;

namespace {

QString today()
{
    // Formatted by DateTexts::dateText, the same formatter used for yesterday in the constructor.
    return DateTexts::dateText(Clock::instance().today());
}

QString toEditor(const QString &text)
{
    // Turns CRLF into LF and drops one trailing newline, so the editor shows no empty last line:
    // "a\r\nb\r\n" becomes "a\nb".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    return shown;
}

} // namespace

// --- StatisticsWindow ------------------------------------------------------------------

StatisticsWindow::StatisticsWindow(DatePicker &picker, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
    , m_windows(windows)
{
    m_openLabel = named(new QLabel(QStringLiteral("Открыть статистику за:"), this), Controls::OpenLabel);
    m_openDayEdit = named(new QLineEdit(this), Controls::OpenDayBox);
    m_openButton = named(new QPushButton(QStringLiteral("Открыть"), this), Controls::OpenButton);
    m_summaryLabel = named(new QLabel(QStringLiteral("Общая информация:"), this), Controls::SummaryLabel);
    m_requestsLabel = named(new QLabel(QStringLiteral("Обращений к боту :"), this), Controls::RequestsLabel);
    m_requestCount = named(new QLabel(this), Controls::RequestCountLabel);
    m_hintsLabel = named(new QLabel(QStringLiteral("Хинты                   :"), this), Controls::HintsLabel);
    m_hintCount = named(new QLabel(this), Controls::HintCountLabel);
    m_hintsNote = named(
        new QLabel(QStringLiteral("Хинты - какое кол-во различных ICQ-номеров обратилось к боту."), this),
        Controls::HintsNote);
    m_hintsNote->setWordWrap(true);
    m_numbersLabel = named(new QLabel(QStringLiteral("Выберите ICQ-номер:"), this), Controls::NumbersLabel);
    m_numbersList = named(new QListWidget(this), Controls::NumbersList);
    m_messagesDayLabel =
        named(new QLabel(QStringLiteral("Просмотреть сообщения за :"), this), Controls::MessagesDayLabel);
    m_messagesDayEdit = named(new QLineEdit(this), Controls::MessagesDayBox);
    m_pickDateButton = named(new QPushButton(QStringLiteral("Выбрать дату"), this), Controls::PickDateButton);
    m_messagesButton =
        named(new QPushButton(QStringLiteral("Просмотреть сообщения"), this), Controls::MessagesButton);
    // Disabled until a number is selected; the selection-changed handler keeps it in step with the
    // selection.
    m_messagesButton->setEnabled(false);
    m_requestsChart = named(new DayChart(this), Controls::RequestsChart);

    auto *open = new QHBoxLayout;
    open->addWidget(m_openLabel);
    open->addWidget(m_openDayEdit, 1);
    open->addWidget(m_openButton);
    auto *numbers = new QGridLayout;
    numbers->addWidget(m_summaryLabel, 0, 0, 1, 2);
    numbers->addWidget(m_requestsLabel, 1, 0);
    numbers->addWidget(m_requestCount, 1, 1);
    numbers->addWidget(m_hintsLabel, 2, 0);
    numbers->addWidget(m_hintCount, 2, 1);
    numbers->addWidget(m_hintsNote, 3, 0, 1, 2);
    numbers->setColumnStretch(1, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(numbers, 1);
    top->addWidget(m_requestsChart, 2);
    auto *messages = new QHBoxLayout;
    messages->addWidget(m_messagesDayLabel);
    messages->addWidget(m_messagesDayEdit, 1);
    messages->addWidget(m_pickDateButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(open);
    layout->addLayout(top);
    layout->addWidget(m_numbersLabel);
    layout->addWidget(m_numbersList, 1);
    layout->addLayout(messages);
    layout->addWidget(m_messagesButton);

    connect(m_openButton, &QPushButton::clicked, this, &StatisticsWindow::openDay);
    WindowKit::pressOnEnter(m_openDayEdit, m_openButton);
    WindowKit::pressOnEnter(m_messagesDayEdit, m_messagesButton);
    connect(m_messagesButton, &QPushButton::clicked, this, &StatisticsWindow::showNumberMessages);
    connect(m_pickDateButton, &QPushButton::clicked, this, &StatisticsWindow::pickDate);
    connect(m_numbersList, &QListWidget::itemSelectionChanged, this,
            [this] { m_messagesButton->setEnabled(!m_numbersList->selectedItems().isEmpty()); });

    // Shows today's figures, while the open box is prefilled with yesterday and the messages box
    // with today.
    showDay(today());
    m_openDayEdit->setText(DateTexts::dateText(Clock::instance().today().addDays(-1)));
    m_messagesDayEdit->setText(today());
}

void StatisticsWindow::showDay(const QString &dateText)
{
    m_shownDay = dateText;
    setWindowTitle(QStringLiteral("Статистика за : ") + dateText);
    m_requestCount->setText(StatisticsRecords::requestCount(dateText));
    // showDay can run many times, so the old list is cleared before the new numbers are added.
    m_numbersList->clear();
    const QStringList numbers = StatisticsRecords::numbers(dateText);
    m_numbersList->addItems(numbers);
    // The hint count is simply the number of listed numbers.
    m_hintCount->setText(QString::number(numbers.size()));
    // Clearing the list drops the selection, so the button is disabled to match.
    m_messagesButton->setEnabled(false);
    // The chart spans ChartDays days inclusive: day - (ChartDays - 1) through day. Text that does
    // not parse gives an empty chart.
    if (const std::optional<QDate> day = DateTexts::parseDate(dateText))
        m_requestsChart->setDays(StatisticsRecords::requestsPerDay(day->addDays(1 - ChartDays), *day));
    else
        m_requestsChart->setDays({});
}

void StatisticsWindow::setPickedDate(const QString &dateText)
{
    m_messagesDayEdit->setText(dateText);
}

void StatisticsWindow::openDay()
{
    const QString day = m_openDayEdit->text();
    // Only the length is checked. Text that is not 10 characters clears the list but leaves the
    // previous day's counts, chart and title. Text of 10 characters that does not parse still
    // reaches showDay.
    if (day.size() != 10) {
        m_numbersList->clear();
        m_messagesButton->setEnabled(false);
        return;
    }
    // The messages box follows the opened day, and the open box is then reset to today.
    m_messagesDayEdit->setText(day);
    showDay(day);
    m_openDayEdit->setText(today());
}

void StatisticsWindow::showNumberMessages()
{
    const QList<QListWidgetItem *> selected = m_numbersList->selectedItems();
    if (selected.isEmpty())
        return;
    // Only the first selected number is used.
    const QString uin = selected.first()->text();
    const QString date = m_messagesDayEdit->text();
    // If the host cannot show the window, nothing is opened.
    if (NumberStatisticsWindow *messages =
            m_windows.show<NumberStatisticsWindow>(QLatin1String(NumberStatisticsWindow::RosterKey)))
        messages->openMessages(uin, date);
}

void StatisticsWindow::pickDate()
{
    // The requester is set before the calendar opens, so the picked date lands in the messages
    // box.
    m_picker.request(DatePicker::Requester::Statistics);
    m_windows.show<CalendarWindow>(QLatin1String(CalendarWindow::RosterKey));
}

// --- NumberStatisticsWindow ------------------------------------------------------------

NumberStatisticsWindow::NumberStatisticsWindow(DatePicker &picker, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
    , m_windows(windows)
{
    // A placeholder title, replaced once openMessages names a number and a date.
    setWindowTitle(QStringLiteral("Статистика UIN за Date"));
    m_dayLabel = named(new QLabel(QStringLiteral("Просмотреть сообщения за:"), this), Controls::DayLabel);
    m_dayEdit = named(new QLineEdit(this), Controls::DayBox);
    m_pickDateButton = named(new QPushButton(QStringLiteral("Выбрать дату"), this), Controls::PickDateButton);
    m_timeLabel =
        named(new QLabel(QStringLiteral("Если хотите точный результат по времени, укажите время :"), this),
              Controls::TimeLabel);
    m_timeEdit = named(new QLineEdit(this), Controls::TimeBox);
    m_searchButton = named(new QPushButton(QStringLiteral("Поиск"), this), Controls::SearchButton);
    m_messagesView = named(new QPlainTextEdit(this), Controls::MessagesView);
    m_messagesView->setTabChangesFocus(true);
    m_messagesView->setReadOnly(true);
    m_messagesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines are not wrapped, so each record stays on one line and the view scrolls sideways.
    m_messagesView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_messagesChart = named(new DayChart(this), Controls::MessagesChart);

    auto *date = new QHBoxLayout;
    date->addWidget(m_dayLabel);
    date->addWidget(m_dayEdit, 1);
    date->addWidget(m_pickDateButton);
    auto *time = new QHBoxLayout;
    time->addWidget(m_timeLabel);
    time->addWidget(m_timeEdit, 1);
    time->addWidget(m_searchButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(date);
    layout->addLayout(time);
    layout->addWidget(m_messagesView, 2);
    layout->addWidget(m_messagesChart, 1);

    connect(m_searchButton, &QPushButton::clicked, this, &NumberStatisticsWindow::searchMessages);
    WindowKit::pressOnEnter(m_dayEdit, m_searchButton);
    WindowKit::pressOnEnter(m_timeEdit, m_searchButton);
    connect(m_pickDateButton, &QPushButton::clicked, this, &NumberStatisticsWindow::pickDate);
}

void NumberStatisticsWindow::openMessages(const QString &uin, const QString &dateText)
{
    // Stored for later searches and charts, which use it instead of taking a number.
    m_uin = uin;
    setWindowTitle(QStringLiteral("Статистика ") + uin + QStringLiteral(" за ") + dateText);
    // The text from the records is normalised by toEditor before it is shown.
    m_messagesView->setPlainText(toEditor(StatisticsRecords::messagesText(dateText, uin)));
    updateChart(dateText);
}

void NumberStatisticsWindow::setPickedDate(const QString &dateText)
{
    m_dayEdit->setText(dateText);
}

void NumberStatisticsWindow::updateChart(const QString &dateText)
{
    // Unlike StatisticsWindow::showDay, a date that does not parse leaves the old chart in place.
    if (const std::optional<QDate> day = DateTexts::parseDate(dateText))
        m_messagesChart->setDays(
            StatisticsRecords::messagesPerDay(m_uin, day->addDays(1 - StatisticsWindow::ChartDays), *day));
}

void NumberStatisticsWindow::searchMessages()
{
    m_messagesView->clear();
    // Uses the day box, the stored number and the time box. The lines are joined with LF and get
    // no trailing newline.
    const QStringList lines = StatisticsRecords::filterMessages(m_dayEdit->text(), m_uin, m_timeEdit->text());
    m_messagesView->setPlainText(lines.join(QLatin1Char('\n')));
    // The chart follows the day box, not the date openMessages was given.
    updateChart(m_dayEdit->text());
}

void NumberStatisticsWindow::pickDate()
{
    // As in the other windows, the requester is registered before the calendar is shown.
    m_picker.request(DatePicker::Requester::NumberStatistics);
    m_windows.show<CalendarWindow>(QLatin1String(CalendarWindow::RosterKey));
}
