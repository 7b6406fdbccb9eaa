/*
 * Formats dates and times as "dd.MM.yyyy" and "H:mm:ss" text and parses the same shapes back,
 * accepting only ASCII digits with fixed separators. The formatters remember their last input and
 * text per thread, so repeated calls for the same day or second return the kept string instead of
 * building a new one; parseDateTime() splits at the first blank and parses each half on its own.
 */
#include "core/datetexts.h"

#include <QStringBuilder>

namespace DateTexts {

namespace {

QString twoDigits(int n)
{
    // 0..99 is built from two digit characters directly; any other value (negative, or three
    // digits and more) goes through arg(), padded to at least two places.
    if (n >= 0 && n < 100) {
        const QChar digits[2] = {QChar(char16_t(u'0' + n / 10)), QChar(char16_t(u'0' + n % 10))};
        return QString(digits, 2);
    }
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Reads minDigits..maxDigits ASCII digits at text[pos..]; advances pos.
std::optional<int> readNumber(const QString &text, qsizetype &pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Stops at maxDigits even mid-number: "123" with a maximum of 2 reads 12 and leaves pos on the
    // 3, which the caller's next check then rejects.
    while (pos < text.size() && digits < maxDigits) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - u'0');
        ++digits;
        ++pos;
    }
    // Fewer digits than required fails; pos has still moved past whatever digits were read.
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

bool readChar(const QString &text, qsizetype &pos, QChar expected)
{
    if (pos >= text.size() || text.at(pos) != expected)
        return false;
    ++pos;
    return true;
}

} // namespace

QString dateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Every message writes the date several times over: the last text is kept.
    thread_local QDate lastDate;
    thread_local QString lastText;
    if (date == lastDate)
        return lastText;
    // Day and month are zero-padded and the year padded to four: 5 March 2008 gives "05.03.2008".
    QString text = twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    lastDate = date;
    lastText = text;
    return text;
}

QString timeText(const QTime &time)
{
    if (!time.isValid())
        return {};
    // The text names the second; within it the last text is kept.
    const int second = time.msecsSinceStartOfDay() / 1000;
    thread_local int lastSecond = -1;
    thread_local QString lastText;
    if (second == lastSecond)
        return lastText;
    // The hour is not padded: 09:05:07 gives "9:05:07", which parseTime() accepts because the hour
    // may have one or two digits.
    QString text = QString::number(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) +
                   QLatin1Char(':') + twoDigits(time.second());
    lastSecond = second;
    lastText = text;
    return text;
}

QString dateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    // Built in one allocation: the activity list and the records write it for every message.
    return dateText(dateTime.date()) % QLatin1Char(' ') % timeText(dateTime.time());
}

std::optional<QDate> parseDate(const QString &text)
{
    qsizetype pos = 0;
    const auto day = readNumber(text, pos, 1, 2);
    if (!day || !readChar(text, pos, QLatin1Char('.')))
        return std::nullopt;
    const auto month = readNumber(text, pos, 1, 2);
    if (!month || !readChar(text, pos, QLatin1Char('.')))
        return std::nullopt;
    // The year must be exactly four digits and the text must end right after it, so trailing
    // characters fail the parse.
    const auto year = readNumber(text, pos, 4, 4);
    if (!year || pos != text.size())
        return std::nullopt;
    // Numbers that read fine can still name no day: "31.02.2008" builds an invalid QDate and is
    // rejected here.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(const QString &text)
{
    qsizetype pos = 0;
    const auto hour = readNumber(text, pos, 1, 2);
    if (!hour || !readChar(text, pos, QLatin1Char(':')))
        return std::nullopt;
    // Minutes and seconds need exactly two digits, unlike the hour.
    const auto minute = readNumber(text, pos, 2, 2);
    if (!minute || !readChar(text, pos, QLatin1Char(':')))
        return std::nullopt;
    const auto second = readNumber(text, pos, 2, 2);
    if (!second || pos != text.size())
        return std::nullopt;
    if (!QTime::isValid(*hour, *minute, *second))
        return std::nullopt;
    return QTime(*hour, *minute, *second);
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Only the first blank splits: "05.03.2008 9:05:07" parses, while a second blank stays in the
    // time part, which then fails.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    const auto date = parseDate(text.left(blank));
    const auto time = parseTime(text.mid(blank + 1));
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

} // namespace DateTexts
