#include "session/sessiondrain.h"

#include "core/eventloopturn.h"
#include "session/sessionrecords.h"
#include "session/socketcontrol.h"

#include <QScopedValueRollback>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>

#include <vector>

void SessionFrames::reset()
{
    reader.clear();
    pending.clear();
    peerGone = false;
    ++generation;
}

SessionDrain::SessionDrain(QObject *owner, Handle handle, PeerGone peerGone, Trace trace)
    : m_handle(std::move(handle))
    , m_peerGone(std::move(peerGone))
    , m_trace(std::move(trace))
    , m_timer(new QTimer(owner))
{
    m_timer->setInterval(0);
    QObject::connect(m_timer, &QTimer::timeout, owner, [this] { drainAll(FramesPerTurn); });
}

void SessionDrain::add(int slot, SessionFrames &frames)
{
    const auto it = std::lower_bound(m_frames.begin(), m_frames.end(), slot,
                                     [](const auto &entry, int number) { return entry.first < number; });
    if (it != m_frames.end() && it->first == slot)
        it->second = &frames;
    else
        m_frames.insert(it, {slot, &frames});
}

SessionFrames *SessionDrain::framesOf(int slot)
{
    for (const auto &[number, frames] : m_frames) {
        if (number == slot)
            return frames;
    }
    return nullptr;
}

void SessionDrain::arrived(int slot, const QByteArray &data)
{
    SessionFrames *s = framesOf(slot);
    if (!s)
        return;
    const int desyncs = s->reader.desyncCount();
    const QList<QByteArray> frames = s->reader.feedShared(data);
    if (s->reader.desyncCount() != desyncs)
        m_trace(
            QStringLiteral("session connection %1 lost the frame marker; damaged bytes dropped").arg(slot));
    if (frames.isEmpty())
        return;

    // One entry for the bytes of the chunk's frames; a lone frame is logged without a copy.
    if (m_records && frames.size() == 1)
        m_records->logReceived(frames.first());
    else if (m_records)
        m_records->logReceived(frames.join());
    s->pending.append(frames);
    // A burst is not read faster than it is handled: the rest waits in the socket.
    if (s->pending.size() >= MaxPendingFrames && s->socket)
        s->socket->setReadingPaused(true);
    // Frames are handled at once, in the turn their bytes woke the loop in, up to a turn's
    // share (a second connection's message in the same turn costs no turn of its own);
    // the rest, or what comes while frames are being handled, waits for the drain's next turn.
    if (const int share = m_draining ? 0 : shareLeft(); share > 0) {
        drainAll(share);
        return;
    }
    if (!m_timer->isActive())
        m_timer->start();
}

bool SessionDrain::closedWithFramesWaiting(int slot)
{
    SessionFrames *s = framesOf(slot);
    if (!s || s->pending.isEmpty())
        return false;
    s->peerGone = true;
    return true;
}

int SessionDrain::shareLeft()
{
    const quint64 turn = eventLoopTurn();
    if (turn != m_turn) {
        m_turn = turn;
        m_drainedInTurn = 0;
    }
    return FramesPerTurn - m_drainedInTurn;
}

bool SessionDrain::scheduled() const
{
    return m_timer->isActive();
}

void SessionDrain::drainAll(int budget)
{
    const QScopedValueRollback draining(m_draining, true);
    // A few frames in all per turn, taken from the connections in turn, so one busy bot
    // cannot hold back the others and the answer timer runs often.
    shareLeft(); // counts this turn's frames from here
    bool more = true;
    while (budget > 0 && more) {
        more = false;
        // Slots may be added by a handler: walk a copy of the numbers (on the stack for
        // the usual few bots: this runs for every chunk).
        QVarLengthArray<int, 32> busy;
        for (const auto &[number, frames] : m_frames) {
            if (frames->waiting())
                busy.push_back(number);
        }
        for (const int slot : busy) {
            if (budget <= 0)
                break;
            if (drainSlot(slot, 1)) {
                --budget;
                ++m_drainedInTurn;
            }
            const SessionFrames *frames = framesOf(slot);
            more = more || (frames && frames->waiting());
        }
    }
    bool pending = false;
    for (const auto &[number, frames] : m_frames)
        pending = pending || frames->waiting();
    if (!pending)
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start(); // a drain run straight from the data leaves the rest to the timer
}

int SessionDrain::drainSlot(int slot, int most)
{
    // A slot's frames stay where they are once added: a handler may reset them, not move them.
    SessionFrames *s = framesOf(slot);
    if (!s)
        return 0;
    const quint64 generation = s->generation;
    int handled = 0;
    for (; handled < most; ++handled) {
        if (s->generation != generation || s->pending.isEmpty())
            break;
        m_handle(slot, s->pending.takeFirst());
    }
    if (s->socket && s->socket->readingPaused() && s->pending.size() < MaxPendingFrames / 2)
        s->socket->setReadingPaused(false);
    if (s->generation == generation && s->peerGone && s->pending.isEmpty()) {
        s->peerGone = false;
        m_peerGone(slot);
    }
    return handled;
}
