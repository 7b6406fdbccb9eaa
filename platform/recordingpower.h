#pragma once

#include "platform/power.h"

#include <QList>

// Test double: records every request and answers `result`, with `refusal` as the
// reason a request was not sent. A test emits requestFailed() itself to play a
// refusal that comes later.
class RecordingPower : public Power
{
    Q_OBJECT

public:
    enum class Request { PowerOff, Reboot };

    using Power::Power;

    bool powerOff() override
    {
        requests.append(Request::PowerOff);
        return answer();
    }
    bool reboot() override
    {
        requests.append(Request::Reboot);
        return answer();
    }

    QList<Request> requests;
    bool result = true;
    QString refusal;

private:
    bool answer()
    {
        setLastError(result ? QString() : refusal);
        return result;
    }
};
