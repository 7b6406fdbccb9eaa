#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

// The number of the event loop's current turn: it grows by one each time the loop wakes.
// Work that may run once a turn straight from its notification (the first chunk a socket
// reads, the first frames the session handles, the first frame a connection sends) keeps
// the turn it ran in and queues whatever comes later in the same turn. Without an event
// loop every call is a turn of its own. Never 0, so 0 stands for no turn.
quint64 eventLoopTurn();
// A turn of its own for work done while no loop runs (before it starts, or in a test):
// the count goes on from the same number, so a turn is never taken twice.
quint64 nextEventLoopTurn();

// Calls work once the present turn's handlers have run: just before the loop next waits,
// so it costs no wake-up of its own, or at the next turn where the loop does not wait (a
// test's loop run by hand). Dropped when context is destroyed first.
void callAtTurnEnd(QObject *context, std::function<void()> work);
