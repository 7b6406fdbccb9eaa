#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The one rule of a number text, wherever it comes from: 1 to maxDigits ASCII digits and
// nothing else (no sign, no blanks). Each caller names its own limit and says why it is
// that one. Leading zeros count as digits but do not make another value.
namespace Numbers {

// More digits than this would not fit the value.
constexpr int MaxDigitsLimit = 18;

// The value of a number text; nullopt when it breaks the rule. maxDigits is 1 to
// MaxDigitsLimit.
std::optional<qint64> value(QStringView text, int maxDigits);

// The same rule over bytes as they stand in a packet or a file.
bool isNumber(QByteArrayView text, int maxDigits);

} // namespace Numbers
