#include "core/loginnumber.h"

#include <limits>

namespace LoginNumber {

namespace {

constexpr int kMaxLoginDigits = 10;

} // namespace

std::optional<qint32> fromText(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxLoginDigits)
        return std::nullopt;
    qint64 number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    if (number < 1 || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number);
}

} // namespace LoginNumber
