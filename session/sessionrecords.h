#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What the session keeps outside itself: the lines of the day's connection log, the hex
// log of what the servers sent, and the visible list its sign-on sends. The session
// does no file work; the program hands it an implementation (SessionFiles) where it is
// assembled.
class SessionRecords
{
public:
    virtual ~SessionRecords() = default;

    // Puts the event in front of the day's connection log; false when it cannot be written.
    virtual bool logEvent(const QString &event) = 0;
    // One hex log entry of bytes a server sent; false when the log has no place.
    virtual bool logReceived(QByteArrayView bytes) = 0;
    // The visible list's lines, as the operator keeps them; none when it is missing.
    virtual QStringList visibleListLines() = 0;
};
