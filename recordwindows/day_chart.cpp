/*
 * Draws a bar chart of per-day request counts: each bar's height is its count relative to the
 * largest count, with the count written above the bar and a day.month label under some of the
 * bars. setDays stores the list and asks for new geometry and a repaint. layout() works out every
 * rectangle from the current width and font on each call, and paintEvent draws from that result,
 * so nothing laid out is kept between paints. Counts are turned upright when the widest one does
 * not fit its bar's slot, and labels are thinned so they never overlap.
 */
#include "recordwindows/day_chart.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

// Pixels kept free on every side of the chart.
constexpr int Margin = 4;
// Room between two neighbouring labels.
constexpr int LabelGap = 6;
// The bars a chart is usually asked to show; its minimum width keeps them apart.
constexpr int UsualDays = 14;

// Two-digit day and month; layout() measures label width from "00.00", which has the same number
// of characters.
QString labelOf(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM"));
}

} // namespace

DayChart::DayChart(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DayChart::setDays(const QList<StatisticsRecords::DayCount> &days)
{
    m_days = days;
    // minimumSizeHint depends on the number of days, so the parent layout must re-read it.
    updateGeometry();
    update();
}

QSize DayChart::sizeHint() const
{
    return {420, 160};
}

QSize DayChart::minimumSizeHint() const
{
    // Every bar at least as wide as an upright count, so counts never touch.
    const int bars = std::max(UsualDays, int(m_days.size()));
    // An upright count takes one line height across, plus two pixels of room.
    const int slot = fontMetrics().height() + 2;
    // Fewer than UsualDays days still reserve UsualDays slots. With a font height of 14, a slot is
    // 16, so the width is 14 * 16 + 8 = 232.
    return {std::max(200, bars * slot + 2 * Margin), 100};
}

DayChart::Layout DayChart::layout() const
{
    Layout result;
    if (m_days.isEmpty())
        return result;
    const QFontMetrics metrics = fontMetrics();
    const int textHeight = metrics.height();
    int widestValue = 0;
    // Starting at 1 keeps the division at the bar height from ever being by zero; all-zero days
    // draw zero-height bars.
    qint64 most = 1;
    for (const StatisticsRecords::DayCount &day : m_days) {
        most = std::max(most, day.requests);
        widestValue = std::max(widestValue, metrics.horizontalAdvance(QString::number(day.requests)));
    }
    const int areaWidth = width() - 2 * Margin;
    // A widget too narrow for any area gives an empty layout, and paintEvent then draws only the
    // background.
    if (areaWidth <= 0)
        return result;
    // A fractional slot spreads the bars evenly: a width of 428 leaves an area of 420, which for
    // 14 days gives slots of 30.
    const double slot = double(areaWidth) / double(m_days.size());
    // For example, a widest count of 35 px plus 2 exceeds a 30 px slot, so every count is drawn
    // upright.
    result.uprightValues = widestValue + 2 > slot;
    const int valueHeight = result.uprightValues ? widestValue : textHeight;
    // The top keeps room for the counts: their text height, or their widest width when upright.
    // The bottom keeps one line for the date labels.
    const QRect area = rect().adjusted(Margin, valueHeight + Margin, -Margin, -(textHeight + Margin));
    if (area.height() <= 0)
        return result;

    // 70% of the slot and at least one pixel: a slot of 30 gives bars 21 wide.
    const int barWidth = std::max(1, int(slot * 0.7));
    for (int i = 0; i < m_days.size(); ++i) {
        const StatisticsRecords::DayCount &day = m_days.at(i);
        // Centres the bar in its slot: with slot 30 and bar 21, bar i starts 30*i + 4 pixels into
        // the area.
        const int x = area.left() + int(slot * i + (slot - barWidth) / 2);
        // The largest count fills the whole area height. With an area 100 high, a count of 5
        // against a most of 20 gives 25.
        const int height = int(double(area.height()) * double(day.requests) / double(most));
        // Every bar ends on area.bottom(), including zero-height ones, because QRect's bottom() is
        // top + height - 1; paintEvent relies on this for the baseline.
        result.bars.append(QRect(x, area.bottom() + 1 - height, barWidth, height));
        const int center = x + barWidth / 2;
        const QString value = QString::number(day.requests);
        const int valueWidth = metrics.horizontalAdvance(value);
        const int top = result.bars.last().top() - 2;
        if (result.uprightValues)
            result.values.append(QRect(center - textHeight / 2, top - valueWidth, textHeight, valueWidth));
        else
            result.values.append(QRect(center - valueWidth / 2, top - textHeight, valueWidth, textHeight));
    }

    // Every step-th day is labelled, counting back from the last day; a label pushed
    // inside the chart at its edge is left out when it would touch its neighbour.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00.00"));
    // With a label 30 px wide, a gap of 6 and a slot of 30, ceil(36 / 30) gives 2, so every second
    // day is labelled.
    const int step = std::max(1, int(std::ceil(double(labelWidth + LabelGap) / slot)));
    // Walking back from the end means the newest day is always labelled.
    for (int i = int(m_days.size()) - 1; i >= 0; i -= step) {
        const int center = result.bars.at(i).center().x();
        QRect label(center - labelWidth / 2, area.bottom() + 2, labelWidth, textHeight);
        // Clamping keeps edge labels inside the widget, which is what can bring them too close to
        // a neighbour.
        if (label.left() < 0)
            label.moveLeft(0);
        if (label.right() > width() - 1)
            label.moveRight(width() - 1);
        // labels.first() is the label to the right of this one, added on the step before.
        if (!result.labels.isEmpty() && label.right() + LabelGap / 2 >= result.labels.first().left())
            continue;
        // labelled and labels are prepended together, so paintEvent pairs them by index.
        result.labelled.prepend(i);
        result.labels.prepend(label);
    }
    return result;
}

void DayChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const Layout shown = layout();
    if (shown.bars.isEmpty())
        return;
    const QColor bar = palette().color(QPalette::Highlight);
    painter.setPen(palette().color(QPalette::Text));
    // All bars share one bottom, so the first bar's bottom gives the baseline.
    const int baseline = shown.bars.first().bottom();
    painter.drawLine(QPoint(Margin, baseline), QPoint(width() - Margin, baseline));
    for (int i = 0; i < shown.bars.size(); ++i) {
        painter.fillRect(shown.bars.at(i), bar);
        // values, bars and m_days share indices, because layout() appends one bar and one value
        // per day in order.
        const QString value = QString::number(m_days.at(i).requests);
        const QRect place = shown.values.at(i);
        if (shown.uprightValues) {
            painter.save();
            // Moves the origin to the box's bottom-left; after rotating by -90 the text runs
            // upward, so the drawing rectangle swaps width and height.
            painter.translate(place.bottomLeft() + QPoint(0, 1));
            painter.rotate(-90);
            painter.drawText(QRect(0, 0, place.height(), place.width()), Qt::AlignLeft | Qt::AlignVCenter,
                             value);
            painter.restore();
        } else {
            painter.drawText(place, Qt::AlignCenter, value);
        }
    }
    for (int i = 0; i < shown.labels.size(); ++i)
        painter.drawText(shown.labels.at(i), Qt::AlignCenter, labelOf(m_days.at(shown.labelled.at(i)).date));
}
