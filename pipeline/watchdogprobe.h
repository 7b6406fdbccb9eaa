#pragma once

#include <QString>
#include <QStringView>

// What the reconnect watchdog sends to itself, and how the intake knows it came back: the
// intake and the first checks both look for it.
namespace WatchdogProbe {

inline const QString Text = QStringLiteral(")(/\\Tsting)(|\\Online");

// Its text, sent by the main bot's own number. The same text from anyone else proves
// nothing about the main bot's session.
inline bool isReturned(QStringView text, QStringView sender, QStringView mainNumber)
{
    return text == Text && !mainNumber.isEmpty() && sender == mainNumber;
}

} // namespace WatchdogProbe
