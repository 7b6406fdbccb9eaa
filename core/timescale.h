#pragma once

#include <QtGlobal>

#include <chrono>
#include <limits>

// How fast the program's time runs against the machine's. In use it is 1: every clock and
// timer is the machine's own. A test runs the bot and the local server faster than real
// time, all their clocks and timers together, by setting KORVANE_TIME_SCALE in the
// environment (read once, at the first use) or calling setFactor().
//
// Program time is what the bot and the server reason in: the steady and wall clocks
// below, rate-class levels, answer delays, time-outs. Machine time is what a Qt timer
// counts. A timer armed for a span of program time gets machine(span), never shorter.
namespace TimeScale {

double factor();
// From now on program time runs factor times as fast as the machine's (at least 1/1000,
// at most 1000); the clocks go on from where they stand, never back.
void setFactor(double factor);
// True once a factor other than 1 has been set: until then the clocks are the machine's.
bool isScaled();

// A span of program time as a machine timer's interval: 0 stays 0, any other span takes at
// least 1 ms and never passes early.
int machineMs(qint64 programMs);
std::chrono::milliseconds machine(std::chrono::milliseconds programSpan);
// A span a machine timer counted, in program time.
qint64 programMs(qint64 machineMs);

// The program's clock that never steps, from an arbitrary start.
qint64 steadyMs();
qint64 steadyNs();
// The program's wall time, milliseconds since the epoch (UTC).
qint64 msecsSinceEpoch();

} // namespace TimeScale

// QElapsedTimer on the program's steady clock: what a rate or a wait is measured with.
class ScaledElapsedTimer
{
public:
    void start() { m_started = TimeScale::steadyNs(); }
    qint64 restart()
    {
        const qint64 now = TimeScale::steadyNs();
        const qint64 passed = (now - m_started) / 1000000;
        m_started = now;
        return passed;
    }
    void invalidate() { m_started = Invalid; }
    bool isValid() const { return m_started != Invalid; }
    qint64 elapsed() const { return (TimeScale::steadyNs() - m_started) / 1000000; }
    bool hasExpired(qint64 timeout) const { return timeout >= 0 && elapsed() > timeout; }

private:
    static constexpr qint64 Invalid = std::numeric_limits<qint64>::min();
    qint64 m_started = Invalid;
};
