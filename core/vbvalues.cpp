/*
 * Converts between text and numbers by fixed rules that ignore the machine's locale. toNumber
 * accepts decimal text padded with blanks, with a dot or a comma as the separator and an optional
 * exponent. fitText feeds its result to fitRounded, which rounds with roundHalfEven, so text and
 * double inputs share one rounding and range rule. numberText and printForm write a double back
 * with up to fifteen significant digits. upperCase maps each UTF-16 unit through a fixed table and
 * hands back its argument when nothing changes.
 */
#include "core/vbvalues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VbValues {

namespace {

// Only space and tab count as padding; any other whitespace, such as a line break, fails the shape
// check in toNumber.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Rounds first and then checks the range on the rounded value: for quint8, 255.4 rounds to 255 and
// fits, while 255.5 rounds to 256 and is refused. On any refusal target is left unchanged.
template<typename T> bool fitRounded(double value, T &target)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = roundHalfEven(value);
    if (rounded < double(std::numeric_limits<T>::min()) || rounded > double(std::numeric_limits<T>::max()))
        return false;
    target = T(rounded);
    return true;
}

template<typename T> bool fitText(const QString &text, T &target)
{
    const auto number = toNumber(text);
    // Empty or malformed text gives nullopt, so it fails the same way as an out-of-range number.
    return number && fitRounded(*number, target);
}

} // namespace

std::optional<double> toNumber(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trims by moving indices rather than by copying; an all-blank text leaves begin equal to end.
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;

    // Plain digits, as most counts and switches in the files are: read directly, exact
    // up to fifteen digits.
    if (end > begin && end - begin <= 15) {
        double whole = 0;
        qsizetype d = begin;
        // Stops at the first non-digit. If that is before end, the text holds a sign, a separator
        // or an exponent, and it falls through to the general path with whole discarded. Fifteen
        // digits stay below 2^53, so the sum is exact.
        while (d < end && isDigit(text.at(d)))
            whole = whole * 10 + (text.at(d++).unicode() - u'0');
        if (d == end)
            return whole;
    }

    // Validate the shape first, then let the C-locale parser read the normalised text.
    QByteArray normalised;
    // Builds an ASCII copy in the C parser's syntax, with a comma separator turned into '.', so
    // "1,5" and "1.5" both read as 1.5.
    normalised.reserve(end - begin);
    qsizetype i = begin;
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        normalised.append(char(text.at(i++).unicode()));
    int mantissaDigits = 0;
    while (i < end && isDigit(text.at(i))) {
        normalised.append(char(text.at(i++).unicode()));
        ++mantissaDigits;
    }
    if (i < end && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','))) {
        normalised.append('.');
        ++i;
        while (i < end && isDigit(text.at(i))) {
            normalised.append(char(text.at(i++).unicode()));
            ++mantissaDigits;
        }
    }
    // At least one digit is needed on either side of the separator, so ".5" and "5." pass while
    // ".", "-" and an empty text fail here.
    if (mantissaDigits == 0)
        return std::nullopt;
    // An 'e' needs at least one digit after its optional sign: "1e" and "1e+" fail, and "1E-3" is
    // passed on as "1e-3".
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        normalised.append('e');
        ++i;
        if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            normalised.append(char(text.at(i++).unicode()));
        int exponentDigits = 0;
        while (i < end && isDigit(text.at(i))) {
            normalised.append(char(text.at(i++).unicode()));
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Any character left over, such as a second separator or trailing letters, refuses the whole
    // text.
    if (i != end)
        return std::nullopt;

    bool ok = false;
    const double value = QString::fromLatin1(normalised).toDouble(&ok);
    // An overflowing text such as "1e999" is refused by one of these two checks rather than
    // returned as infinity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value == 0.0 ? 0.0 : value; // no negative zero
}

// Compares exactly after parsing, so "1,0", " 1 " and "1e0" all hold 1, and unparsable text holds
// no value.
bool holdsNumber(const QString &text, double value)
{
    const auto number = toNumber(text);
    return number && *number == value;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Other fractions go to
// the nearest whole number, and infinities and NaN pass through unchanged.
double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    // fmod of a negative odd floor is -1, so the test compares with zero only. For -2.5 the floor
    // is -3, which is odd, and the result is -2.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// The text overloads parse and then round, while the double overloads only round; both leave
// target unchanged when they return false.
bool toByte(const QString &text, quint8 &target)
{
    return fitText(text, target);
}
bool toInt16(const QString &text, qint16 &target)
{
    return fitText(text, target);
}
bool toInt32(const QString &text, qint32 &target)
{
    return fitText(text, target);
}
bool toByte(double value, quint8 &target)
{
    return fitRounded(value, target);
}
bool toInt16(double value, qint16 &target)
{
    return fitRounded(value, target);
}
bool toInt32(double value, qint32 &target)
{
    return fitRounded(value, target);
}

QString numberText(double value)
{
    // Infinity and NaN give an empty string.
    if (!std::isfinite(value))
        return {};
    // -0.0 compares equal to 0.0 and also lands here, so both print "0".
    if (value == 0.0)
        return QStringLiteral("0");
    // 'g' with 15 digits is exactly VB's rule: no trailing zeros, exponent form when the
    // decimal exponent is below -4 or at least 15. QString::number ignores the locale.
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Only the letter changes, so 1e+15 becomes "1E+15".
        text[e] = QLatin1Char('E');
        // Qt already writes a sign and at least two exponent digits ("1e+15", "1e-05").
    }
    return text;
}

QString printForm(double value)
{
    // A whole count, the usual case (a counter), needs none of the general form's work.
    if (value >= 0 && value < 1e9 && value == std::floor(value))
        return QLatin1Char(' ') + QString::number(qint64(value)) + QLatin1Char(' ');
    // Formats the magnitude, so the sign is written only once, in front.
    QString digits = numberText(std::fabs(value));
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (value < 0 ? QLatin1String("-") : QLatin1String(" ")) + digits + QLatin1Char(' ');
}

// Uses a fixed mapping per UTF-16 unit, not the locale's case rules; 0x0451 changes only when yo
// is YoCase::Upper.
QString upperCase(const QString &text, YoCase yo)
{
    const auto upper = [yo](char16_t u) -> char16_t {
        if (u >= u'a' && u <= u'z')
            return char16_t(u - 0x20);
        if (u >= 0x0430 && u <= 0x044F)
            return char16_t(u - 0x20);
        if (u == 0x0451 && yo == YoCase::Upper)
            return 0x0401;
        return u;
    };
    // A text with nothing to change is handed back shared, without a copy.
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = begin + text.size();
    const char16_t *first = std::find_if(begin, end, [&upper](char16_t u) { return upper(u) != u; });
    if (first == end)
        return text;
    QString result(text.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(result.data());
    // The prefix before the first changed unit is copied verbatim, and only the rest goes through
    // upper.
    to = std::copy(begin, first, to);
    std::transform(first, end, to, upper);
    return result;
}

} // namespace VbValues
