#pragma once

#include "core/namedtimer.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QString>

#include <functional>

// The program holds each timer in the part it drives; tests reach one by the name the
// operator's documentation gives it, through the list every timer is registered in.
namespace TestTimers {

// The first listed timer of that name; nullptr when none is.
inline NamedTimer *named(const TimerRegistry &timers, const QString &name)
{
    for (NamedTimer *timer : timers.timers()) {
        if (timer->name() == name)
            return timer;
    }
    return nullptr;
}

// Replaces the tick handler of the named timer; false when none is listed.
inline bool attach(const TimerRegistry &timers, const QString &name, std::function<void()> handler)
{
    NamedTimer *timer = named(timers, name);
    if (!timer)
        return false;
    timer->setHandler(std::move(handler));
    return true;
}

// The intervals Qt has registered for a timer object (empty when it does not run).
inline QList<int> registeredIntervals(QObject *object)
{
    QList<int> intervals;
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(object);
    for (const auto &info : timers)
        intervals.append(info.interval);
    return intervals;
}

} // namespace TestTimers
