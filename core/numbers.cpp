/*
 * Checks and parses number text with one template over QStringView and QByteArrayView, with the
 * overloaded digitOf() giving digit values for either kind of text.
 */
#include "core/numbers.h"

#include "core/softassert.h"

namespace Numbers {

namespace {

// The digit's value; -1 for anything else.
int digitOf(QChar c)
{
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}
int digitOf(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

template<typename Text> std::optional<qint64> digitsValue(Text text, int maxDigits)
{
    KORVANE_ASSERT(maxDigits >= 1 && maxDigits <= MaxDigitsLimit, return std::nullopt);
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint64 result = 0;
    for (const auto c : text) {
        const int digit = digitOf(c);
        if (digit < 0)
            return std::nullopt;
        // A MaxDigitsLimit of 18 keeps the value below 10^18, inside qint64, so this cannot
        // overflow. For example, "007" gives 7.
        result = result * 10 + digit;
    }
    return result;
}

} // namespace

std::optional<qint64> value(QStringView text, int maxDigits)
{
    return digitsValue(text, maxDigits);
}

bool isNumber(QByteArrayView text, int maxDigits)
{
    return digitsValue(text, maxDigits).has_value();
}

} // namespace Numbers
