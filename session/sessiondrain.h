#pragma once

#include "session/framereader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class SessionRecords;
class SocketControl;

class QObject;
class QTimer;

// One session connection's frames: the reader that joins its chunks, and the frames read
// but not handled yet, in arrival order.
class SessionFrames
{
public:
    // A new connection: what was read on the old one is void. A pass that is handling
    // frames stops at the next one.
    void reset();

    bool waiting() const { return !pending.isEmpty(); }

    FrameReader reader;
    QList<QByteArray> pending;
    // The connection whose reading pauses while too much waits; nullptr until it exists.
    SocketControl *socket = nullptr;
    // The server closed the connection; told once the frames before it are handled.
    bool peerGone = false;
    // Bumped by reset(), so a pass stops handling frames of a connection that a handler
    // closed under it.
    quint64 generation = 0;
};

// The session's frame drain, shared by every slot: frames are handled a few per turn of
// the event loop, taken from the connections in turn, so one busy bot cannot hold back
// the others and answers and other connections run in between.
class SessionDrain
{
public:
    // Frames of one session connection handled per turn of the event loop.
    static constexpr int FramesPerTurn = 8;
    // Frames read ahead of handling before the connection's reading pauses.
    static constexpr qsizetype MaxPendingFrames = 256;

    // Handles one whole frame of the slot's session connection.
    using Handle = std::function<void(int slot, const QByteArray &frame)>;
    // The server closed the slot's connection and every frame before that is handled.
    using PeerGone = std::function<void(int slot)>;
    using Trace = std::function<void(const QString &line)>;

    SessionDrain(QObject *owner, Handle handle, PeerGone peerGone, Trace trace);

    // Where the bytes of the frames read are logged, before they are handled; without
    // records they are not.
    void setRecords(SessionRecords *records) { m_records = records; }

    // The slot's frames take part in the drain from now on; they must outlive it.
    void add(int slot, SessionFrames &frames);

    // Bytes read on the slot's session connection: whole frames are handled at once, in the
    // turn their bytes woke the loop in, up to a turn's share; the rest waits for the next.
    void arrived(int slot, const QByteArray &data);
    // The server closed the slot's connection: true when frames still wait, and it is told
    // once they are handled; false when it is to be told now.
    bool closedWithFramesWaiting(int slot);

    // Handles at most budget frames of all connections, taken in turn.
    void drainAll(int budget);
    // Handles at most `most` waiting frames of the slot; returns how many.
    int drainSlot(int slot, int most);
    // Frames the present turn may still handle.
    int shareLeft();
    // Whether the drain's timer waits to run.
    bool scheduled() const;

private:
    SessionFrames *framesOf(int slot);

    // By slot number, in its order: a few bots, walked for every chunk, so a vector.
    std::vector<std::pair<int, SessionFrames *>> m_frames;
    Handle m_handle;
    PeerGone m_peerGone;
    Trace m_trace;
    SessionRecords *m_records = nullptr;
    // A zero timer, not posted events, so the answer timer and the sockets get their
    // turn between the few frames handled per connection each time it fires.
    QTimer *m_timer = nullptr;
    quint64 m_turn = 0;      // the event-loop turn frames were last handled in
    int m_drainedInTurn = 0; // and how many
    bool m_draining = false;
};
