#include "core/loginnumber.h"

#include "core/numbers.h"

#include <limits>

namespace LoginNumber {

namespace {

// The log-in takes a number of at most 10 digits: it compares it as a 32-bit value.
constexpr int MaxLoginDigits = 10;

} // namespace

std::optional<qint32> fromText(const QString &text)
{
    const std::optional<qint64> number = Numbers::value(text, MaxLoginDigits);
    if (!number || *number < 1 || *number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*number);
}

} // namespace LoginNumber
