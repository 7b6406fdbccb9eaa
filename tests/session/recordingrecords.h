#pragma once

#include "session/sessionrecords.h"

#include <QByteArray>
#include <QList>

// The session's records kept in memory: what a part wrote, in order, and the visible
// list it reads.
struct RecordingRecords final : SessionRecords
{
    QStringList events;
    QList<QByteArray> received;
    QStringList visibleList;

    bool logEvent(const QString &event) override
    {
        events.append(event);
        return true;
    }
    bool logReceived(QByteArrayView bytes) override
    {
        received.append(bytes.toByteArray());
        return true;
    }
    QStringList visibleListLines() override { return visibleList; }
};
