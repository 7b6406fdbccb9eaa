/*
 * Runs named countdowns in program time. Each NamedTimer keeps its interval in program
 * milliseconds and arms a QBasicTimer with the TimeScale machine equivalent. Every change of
 * interval or enabled state goes through restart(), which stops the basic timer and re-arms it
 * only while isRunning(). timerEvent() checks a precise deadline in due-time mode before calling
 * tick(), which runs the handler under a reentry guard and then emits ticked(). TimerRegistry
 * holds QPointers, so a destroyed timer drops out of every listing.
 */
#include "core/namedtimer.h"

#include "core/timescale.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

NamedTimer::NamedTimer(const QString &name, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_interval(qMax(0, intervalMs))
{
    setObjectName(name);
}

void NamedTimer::setInterval(int ms)
{
    m_interval = qMax(0, ms);
    // A new interval restarts the countdown, even the same value.
    restart();
}

void NamedTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return; // enabling an enabled timer keeps its countdown
    m_enabled = enabled;
    restart();
}

void NamedTimer::start(int ms)
{
    m_interval = qMax(0, ms);
    m_enabled = true;
    restart();
}

void NamedTimer::setCountsToDueTime(bool on)
{
    if (on == m_dueTime)
        return;
    m_dueTime = on;
    if (m_timer.isActive()) {
        // Same countdown, another precision.
        const int remaining =
            std::max(1, QAbstractEventDispatcher::instance()->remainingTime(m_timer.timerId()));
        // The deadline restarts from the time actually left, at least 1 ms. When that differs from
        // a full interval, m_rearmed makes the next due event restore the full period.
        m_deadline = QDeadlineTimer(remaining, Qt::PreciseTimer);
        m_rearmed = remaining != machineInterval();
        m_timer.start(remaining, timerType(), this);
    }
}

Qt::TimerType NamedTimer::timerType() const
{
    // The machine interval decides the precision: 5000 ms gives VeryCoarseTimer, while 1500 ms, or
    // any due-time timer, gives PreciseTimer.
    return !m_dueTime && ticksOnWholeSeconds(machineInterval()) ? Qt::VeryCoarseTimer : Qt::PreciseTimer;
}

int NamedTimer::machineInterval() const
{
    return TimeScale::machineMs(m_interval);
}

bool NamedTimer::isRunning() const
{
    return m_enabled && m_interval > 0;
}

int NamedTimer::remainingMs() const
{
    if (!m_timer.isActive())
        return -1;
    // The dispatcher reports machine milliseconds, so they are turned back into program time.
    return int(TimeScale::programMs(QAbstractEventDispatcher::instance()->remainingTime(m_timer.timerId())));
}

void NamedTimer::setHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void NamedTimer::tick()
{
    // A tick from inside the running handler, such as a handler that calls tick(), is dropped.
    if (m_inHandler)
        return;
    QPointer<NamedTimer> self(this);
    // A copy, so a handler that replaces the handler does not destroy what is running.
    const std::function<void()> handler = m_handler;
    m_inHandler = true;
    if (handler)
        handler();
    if (!self)
        return; // the handler deleted its own timer
    m_inHandler = false;
    Q_EMIT ticked();
}

void NamedTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId()) {
        if (m_dueTime) {
            // A due time never passes early: an early event waits for the rest.
            const qint64 leftNs = m_deadline.remainingTimeNSecs();
            if (leftNs > 0) {
                // Rounded up to whole milliseconds: 1,200,000 ns left re-arms for 2 ms, so the
                // next event cannot again come before the deadline.
                m_timer.start(int((leftNs + 999999) / 1000000), Qt::PreciseTimer, this);
                m_rearmed = true;
                return;
            }
            if (m_rearmed) {
                m_rearmed = false;
                // A basic timer started for a remainder would keep repeating at that shorter
                // period, so it goes back to the full interval.
                m_timer.start(machineInterval(), Qt::PreciseTimer, this);
            }
            // Advanced from the previous due time, not from now, so a late event does not push
            // later ticks back.
            m_deadline += machineInterval();
        }
        tick();
        return;
    }
    QObject::timerEvent(event);
}

void NamedTimer::restart()
{
    m_timer.stop();
    if (!isRunning())
        return;
    m_rearmed = false;
    m_deadline = QDeadlineTimer(machineInterval(), Qt::PreciseTimer);
    m_timer.start(machineInterval(), timerType(), this);
}

TimerRegistry::TimerRegistry(QObject *parent)
    : QObject(parent)
{}

NamedTimer *TimerRegistry::add(const QString &name, int intervalMs)
{
    for (const QPointer<NamedTimer> &timer : std::as_const(m_timers)) {
        // Only timers this registry created match a name. A timer listed by reference under the
        // same name does not match.
        if (timer && timer->parent() == this && timer->name() == name)
            return timer;
    }
    auto *timer = new NamedTimer(name, intervalMs, this);
    m_timers.append(timer);
    return timer;
}

void TimerRegistry::add(NamedTimer &timer)
{
    if (!m_timers.contains(&timer))
        m_timers.append(&timer);
}

QList<NamedTimer *> TimerRegistry::timers() const
{
    QList<NamedTimer *> live;
    for (const QPointer<NamedTimer> &timer : m_timers) {
        if (timer)
            live.append(timer);
    }
    return live;
}

QStringList TimerRegistry::names() const
{
    QStringList names;
    for (const NamedTimer *timer : timers())
        names.append(timer->name());
    return names;
}

void TimerRegistry::disableAll()
{
    for (NamedTimer *timer : timers())
        timer->setEnabled(false);
}
