#pragma once

#include "core/namedtimer.h"

#include <functional>

class IcqSession;
class TimerRegistry;

// The status remembered across runs: "Timer9" ticks once 200 ms after each log-in and
// sets the status of the last exit again when "Запоминать статус при выходе" is on.
class SavedStatus
{
public:
    // The timer's object name, as the operator's documentation has it.
    static constexpr char TimerName[] = "Timer9";

    // restored gets the status code that was set again (1 online, 2 occupied, 3 invisible).
    // "Timer9" is listed in timers; its tick is attached by the owner.
    SavedStatus(IcqSession &session, TimerRegistry &timers, std::function<void(int code)> restored);

    // "Timer9", off at 200 ms until a log-in enables it.
    NamedTimer &timer() { return m_timer9; }

    void restoreStatus();

    // The status to set again: SaveStatus holds 1 and SaveStatusMade 1, 2 or 3; else 0.
    static int statusToRestore();
    // "Запоминать статус при выходе": writes SaveStatus for the flipped check mark and
    // returns the new check mark.
    static bool toggleRemember(bool checked);

private:
    IcqSession &m_session;
    NamedTimer m_timer9{QLatin1String(TimerName), 200};
    std::function<void(int)> m_restored;
};
