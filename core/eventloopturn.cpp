#include "core/eventloopturn.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>

quint64 eventLoopTurn()
{
    static quint64 turn = 1;
    static QPointer<QAbstractEventDispatcher> counted;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return ++turn; // no event loop: every call is a turn of its own
    if (counted != dispatcher) {
        counted = dispatcher;
        ++turn;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { ++turn; });
    }
    return turn;
}

namespace {

struct TurnEnd
{
    QPointer<QAbstractEventDispatcher> dispatcher;
    // A zero timer for loops that never wait (processEvents by hand); a loop that waits
    // runs the work before it, and the timer is stopped then.
    QPointer<QTimer> fallback;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;

    void runAll()
    {
        if (fallback)
            fallback->stop();
        while (!waiting.isEmpty()) {
            const auto work = std::exchange(waiting, {});
            for (const auto &[context, call] : work) {
                if (context)
                    call();
            }
        }
    }
};

TurnEnd &turnEnd()
{
    static TurnEnd state;
    return state;
}

} // namespace

void callAtTurnEnd(QObject *context, std::function<void()> work)
{
    TurnEnd &state = turnEnd();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        work(); // no event loop: the turn ends with the call
        return;
    }
    if (state.dispatcher != dispatcher) {
        state.dispatcher = dispatcher;
        state.fallback = new QTimer(dispatcher);
        state.fallback->setSingleShot(true);
        state.fallback->setInterval(0);
        QObject::connect(state.fallback, &QTimer::timeout, dispatcher, [] { turnEnd().runAll(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
            if (!turnEnd().waiting.isEmpty())
                turnEnd().runAll();
        });
    }
    state.waiting.append({QPointer<QObject>(context), std::move(work)});
    if (!state.fallback->isActive())
        state.fallback->start();
}
