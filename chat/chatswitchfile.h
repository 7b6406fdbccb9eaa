#pragma once

#include <QString>

// "\Подпрограммы\Чат.txt": line 1 " 1 " when the chat is on, line 2 the delivery
// interval in seconds as the operator typed it. (The chat files' common rules:
// chat/chatfilecommon.h.)
class ChatSwitch
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Чат.txt");
    static inline const QString OnText = QStringLiteral(" 1 ");
    static inline const QString DefaultInterval = QStringLiteral("20");

    // Line 1 equals " 1 " exactly (the chat engine's test).
    static bool isOn();
    // Line 1 holds the number 1 ("1" or " 1 "; the reconnection notice's test).
    static bool holdsOne();
    // Line 2, as stored.
    static QString intervalText();
    // The chat window's apply: on writes " 1 " and the interval (DefaultInterval when
    // the box is empty, not a number or not above 0); off deletes the file.
    [[nodiscard]] static bool write(bool on, const QString &interval);
};
