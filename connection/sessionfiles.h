#pragma once

#include "session/sessionrecords.h"

// The session's records in the program folder: the day's connection log, WORK.log and
// the visible list file.
class SessionFiles final : public SessionRecords
{
public:
    bool logEvent(const QString &event) override;
    bool logReceived(QByteArrayView bytes) override;
    QStringList visibleListLines() override;
};
