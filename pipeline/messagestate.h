#pragma once

#include <QDateTime>
#include <QString>

// One incoming message on its way from the reader through the engine, chat and
// moderation. Each message has its own, passed by reference: a second message never
// overwrites the first one's sender or answer.
struct MessageState
{
    QString senderUin;   // 1 to 15 ASCII digits, checked by the reader
    QString messageText; // the stages may normalise it in place
    QString replyText;   // the answer, or the ban text from the ban check
    bool senderBanned = false;
    bool messageHandled = false;
    int slot = 0; // the bot slot that received the message; answers go out on it
    // When it came in, read once for every record that tells the time (invalid: the
    // records read the clock themselves).
    QDateTime receivedAt;
};
