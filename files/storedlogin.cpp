/*
 * Turns the auto-login number and password into their scrambled texts and back. It also reads and
 * writes them in the general settings, in the stored-login file and, in plain text, in the
 * remembered-login file. Numbers go through a fixed formula in double precision, and passwords
 * become four digits per Windows-1251 byte. decode joins both unscramblers and requires the number
 * to fit 32 bits; fromSettings and readFile feed it their stored values.
 */
#include "files/storedlogin.h"

#include "core/cp1251.h"
#include "core/vbvalues.h"
#include "storage/generalsettings.h"

#include <cmath>
#include <limits>

namespace StoredLogin {

namespace {

// 2^63: the first value a qint64 cannot hold.
constexpr double kInt64Limit = 9223372036854775808.0;

int positionOffset(qsizetype index)
{
    // Positions count from 1: index 0 is odd.
    return index % 2 == 0 ? 1 : 2;
}

} // namespace

QString scrambleNumber(double number)
{
    // Evaluated left to right, so 3 gives (69 / 3 + 10) / 50 = 33 / 50 = 0.66.
    return VbValues::numberText((number * 23 / 3 + 10) / 50);
}

std::optional<QString> scrambleNumber(const QString &typed)
{
    const std::optional<double> number = VbValues::toNumber(typed);
    if (!number)
        return std::nullopt;
    return scrambleNumber(*number);
}

std::optional<qint64> unscrambleNumber(const QString &scrambled)
{
    const std::optional<double> value = VbValues::toNumber(scrambled);
    if (!value)
        return std::nullopt;
    // The inverse of the scramble: 0.66 gives (33 - 10) * 3 / 23 = 3. Rounding absorbs the small
    // floating-point error a round trip leaves.
    const double number = VbValues::roundHalfEven((*value * 50 - 10) * 3 / 23);
    // The range is checked before the cast because converting NaN, infinity or a value outside
    // qint64 is undefined. The upper bound is exclusive since 2^63 itself does not fit.
    if (!std::isfinite(number) || number < -kInt64Limit || number >= kInt64Limit)
        return std::nullopt;
    return qint64(number);
}

QString scramblePassword(const QString &password)
{
    const QByteArray bytes = Cp1251::encode(password);
    QString digits;
    digits.reserve(bytes.size() * 4);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Always four digits, also for the control characters, so every group stays whole.
        const int code = quint8(bytes.at(i)) + positionOffset(i);
        // Codes reach at most 255 + 2 = 257, so four zero-padded digits always suffice. 'p' (112)
        // at index 0 gives 113, written as "0113".
        digits += QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
    }
    return digits;
}

QString unscramblePassword(const QString &scrambled)
{
    QByteArray bytes;
    bytes.reserve(scrambled.size() / 4);
    // Only whole groups are taken: a 10-character text gives groups 0 and 1, and its last two
    // characters are dropped.
    for (qsizetype group = 0; 4 * (group + 1) <= scrambled.size(); ++group) {
        const std::optional<double> value = VbValues::toNumber(scrambled.mid(4 * group, 4));
        if (!value)
            continue;
        // The offset follows the group index, which is the byte position used when scrambling, so
        // a skipped group does not shift the later ones.
        const double code = *value - positionOffset(group);
        // A code outside a byte or with a fraction adds nothing; "12.5" reads as a number but
        // gives a fractional code.
        if (code < 0 || code > 255 || code != double(qint64(code)))
            continue;
        bytes.append(char(quint8(code)));
    }
    return Cp1251::decode(bytes);
}

std::optional<Credentials> decode(const QString &scrambledNumber, const QString &scrambledPassword)
{
    const std::optional<qint64> number = unscrambleNumber(scrambledNumber);
    // The password is decoded only once the number fits a qint32.
    if (!number || *number < std::numeric_limits<qint32>::min() ||
        *number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return Credentials{qint32(*number), unscramblePassword(scrambledPassword)};
}

std::optional<Credentials> fromSettings(const Settings &settings)
{
    // Only a missing key gives nullopt here. An empty value reaches decode, whose number decoding
    // gives nullopt.
    const std::optional<QString> number = settings.value(GeneralSettings::Key::AutoICQNumber);
    if (!number)
        return std::nullopt;
    return decode(*number, settings.autoPassword());
}

TextFile::Result writeSettings(bool autoEnter, const QString &typedNumber, const QString &password)
{
    namespace Key = GeneralSettings::Key;
    // A typed text that holds no number writes an empty AutoICQNumber. The password is always
    // written scrambled.
    return GeneralSettings::mergeSettings({
        {Key::AutoEnter, autoEnter ? QStringLiteral("1") : QStringLiteral("0")},
        {Key::AutoICQNumber, scrambleNumber(typedNumber).value_or(QString())},
        {Key::AutoPassword, scramblePassword(password)},
    });
}

std::optional<FileLogin> readFile()
{
    const QStringList lines = TextFile::readLines(FilePath);
    if (!lines.isEmpty() && !VbValues::isNumber(lines.at(0)))
        TextFile::reportBadLine(FilePath, 1, TextFile::notANumber(lines.at(0)));
    // A first line that is not a number is reported above, but the file is used only when that
    // line holds 1.
    if (lines.isEmpty() || !VbValues::holdsNumber(lines.at(0), 1))
        return std::nullopt;
    FileLogin login;
    if (const std::optional<Credentials> both = decode(lines.value(1), QString()))
        login.uin = both->uin;
    else if (!lines.value(1).isEmpty())
        TextFile::reportBadLine(FilePath, 2, TextFile::notANumber(lines.at(1)));
    login.password = unscramblePassword(lines.value(2));
    return login;
}

} // namespace StoredLogin

namespace RememberedLogin {

std::optional<Boxes> read()
{
    const QStringList lines = TextFile::readLines(FilePath);
    // A file with fewer than two lines, or either line empty, gives nothing.
    if (lines.size() < 2 || lines.at(0).isEmpty() || lines.at(1).isEmpty())
        return std::nullopt;
    return Boxes{lines.at(0), lines.at(1)};
}

TextFile::Result write(const QString &number, const QString &password)
{
    return TextFile::writeLines(FilePath, {number, password}, TextFile::Option::OwnerOnly);
}

} // namespace RememberedLogin
