#include "session/eventloopturn.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>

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
