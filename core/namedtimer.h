#pragma once

#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Whole-second intervals of periodic ticks tick on the clock's whole seconds, all in one
// wake-up of the program instead of one each (a tick may come up to half a second early or
// late, never drifting); shorter or odd intervals keep to the millisecond, and so does a
// timer that counts down to a due time (NamedTimer::setCountsToDueTime()).
inline bool ticksOnWholeSeconds(int intervalMs)
{
    return intervalMs >= 1000 && intervalMs % 1000 == 0;
}

// A timer with the semantics the bot's logic was written for:
// - an interval of 0 never ticks, even when enabled;
// - setting the interval of a running timer restarts its countdown;
// - enabling an enabled timer does not restart it;
// - intervals above 65535 ms work;
// - a tick handler is never entered twice at once.
class NamedTimer : public QObject
{
    Q_OBJECT
public:
    explicit NamedTimer(const QString &name, int intervalMs = 0, QObject *parent = nullptr);

    QString name() const { return m_name; }

    int interval() const { return m_interval; }
    void setInterval(int ms);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // setInterval(ms) and setEnabled(true) with one restart of the countdown.
    void start(int ms);

    // A timer armed for a due time (an answer's delay) must never tick early: it keeps to
    // the millisecond whatever its interval, and a timer event that still comes before the
    // due time re-arms it for the rest. Off by default: periodic ticks share wake-ups.
    void setCountsToDueTime(bool on);
    bool countsToDueTime() const { return m_dueTime; }

    // True while enabled with a positive interval, i.e. a tick is pending.
    bool isRunning() const;
    // Milliseconds of program time to the next tick; -1 when none is pending.
    int remainingMs() const;

    // The one tick handler; later attachments replace earlier ones.
    void setHandler(std::function<void()> handler);

    // Runs the handler now, as a tick would (unless it is already running).
    void tick();

Q_SIGNALS:
    void ticked();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void restart();
    Qt::TimerType timerType() const;
    // The interval as the machine's timer counts it (core/timescale.h).
    int machineInterval() const;

    QString m_name;
    int m_interval = 0;
    bool m_enabled = false;
    bool m_inHandler = false;
    bool m_dueTime = false;
    bool m_rearmed = false;    // counting down the rest of an interval after an early event
    QDeadlineTimer m_deadline; // when the next tick is due
    QBasicTimer m_timer;
    std::function<void()> m_handler;
};

// Every timer of the program, each registered by the part that owns and drives it. The
// list serves what needs them all at once (the exit sequence's "nothing may tick"); no
// part finds its timer here, each holds its own. A registered timer leaves the list when
// it is destroyed.
class TimerRegistry : public QObject
{
    Q_OBJECT
public:
    explicit TimerRegistry(QObject *parent = nullptr);

    // Makes a timer owned by the list, off, with its design interval. Adding a name twice
    // returns the existing one.
    NamedTimer *add(const QString &name, int intervalMs);
    // Lists a timer its owner keeps.
    void add(NamedTimer &timer);
    // The live timers in the order they came.
    QList<NamedTimer *> timers() const;
    QStringList names() const;
    // Stops every timer: none ticks until its owner enables it again.
    void disableAll();

private:
    QList<QPointer<NamedTimer>> m_timers;
};
