#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The number rule of every log-in: 1 to 10 ASCII digits with a value from 1 to
// 2147483647 (the login compares the number as a 32-bit value). nullopt otherwise.
// The session's credentials and the distribution list share it.
namespace LoginNumber {

std::optional<qint32> fromText(const QString &text);

} // namespace LoginNumber
