#include "core/clock.h"

#include "core/timescale.h"

#include <QFileInfo>

namespace {
Clock *g_clock = nullptr;
} // namespace

Clock &Clock::instance()
{
    static SystemClock system;
    return g_clock ? *g_clock : system;
}

void Clock::setInstance(Clock *clock)
{
    g_clock = clock;
}

QDateTime SystemClock::now() const
{
    if (!TimeScale::isScaled())
        return QDateTime::currentDateTime();
    return QDateTime::fromMSecsSinceEpoch(TimeScale::msecsSinceEpoch());
}

QDateTime SystemClock::thisSecond() const
{
    // One a thread: the sync worker may read the clock too.
    thread_local LocalSecond second;
    return second.at(TimeScale::msecsSinceEpoch());
}

QDateTime LocalSecond::at(qint64 msecsSinceEpoch)
{
    const qint64 second = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : (msecsSinceEpoch - 999) / 1000;
    if (!m_known || second != m_second) {
        m_local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        m_second = second;
        m_known = true;
    }
    return m_local;
}

qint64 SystemClock::msecsSinceEpoch() const
{
    return TimeScale::msecsSinceEpoch();
}

qint64 SystemClock::steadyMs() const
{
    return TimeScale::steadyMs();
}

void SystemClock::settleTimeZone()
{
    const QString machineZone = QStringLiteral("/etc/localtime");
    // Without the file the library uses UTC either way, and one created later is still
    // seen while TZ stays unset.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(machineZone))
        return;
    qputenv("TZ", ":" + machineZone.toLocal8Bit());
}

FixedClock::FixedClock(const QDateTime &start)
    : m_now(start)
{}
