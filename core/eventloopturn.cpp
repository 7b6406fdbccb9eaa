#include "core/eventloopturn.h"

#include <QAbstractEventDispatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {
quint64 g_turn = 1;
} // namespace

quint64 eventLoopTurn()
{
    static QPointer<QAbstractEventDispatcher> counted;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return ++g_turn; // no event loop: every call is a turn of its own
    if (counted != dispatcher) {
        counted = dispatcher;
        ++g_turn;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { ++g_turn; });
    }
    return g_turn;
}

quint64 nextEventLoopTurn()
{
    return ++g_turn;
}

namespace {

struct TurnEnd
{
    QPointer<QAbstractEventDispatcher> dispatcher;
    // A zero timer for loops that never wait (processEvents by hand); a loop that waits
    // runs the work before it, and the timer is stopped then.
    QPointer<QTimer> fallback;
    // Connected to the dispatcher's aboutToBlock once, while work waits: a turn with
    // nothing to do at its end pays no signal for it.
    bool beforeWait = false;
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
        state.beforeWait = false;
    }
    state.waiting.append({QPointer<QObject>(context), std::move(work)});
    if (!state.beforeWait) {
        state.beforeWait = true;
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
            [] {
                TurnEnd &waiting = turnEnd();
                waiting.beforeWait = false;
                if (!waiting.waiting.isEmpty())
                    waiting.runAll();
            },
            Qt::SingleShotConnection);
    }
    if (!state.fallback->isActive())
        state.fallback->start();
}
