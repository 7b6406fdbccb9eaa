#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QVarLengthArray>

#include <optional>

// One rate class as a server announces it (SNAC 1,7) or changes it (1,A). Levels are
// moving averages of the milliseconds between a client's SNACs of the class.
struct RateClass
{
    quint16 id = 0;
    quint32 window = 0;
    quint32 clearLevel = 0;
    quint32 alertLevel = 0;
    quint32 limitLevel = 0;
    quint32 disconnectLevel = 0;
    quint32 currentLevel = 0;
    quint32 maxLevel = 0;
};

// Keeps a session connection's SNACs within the server's rate classes: each class's
// level, worked out as the server does, stays above its alert level, with a margin for
// the time a frame takes to reach the server. A connection whose server announced no
// class is never held back.
class RatePacer
{
public:
    struct Announcement
    {
        QList<RateClass> classes;
        // (family << 16 | subtype) -> class id.
        QHash<quint32, quint16> classOf;
    };

    // The body of a 1,7 SNAC; nullopt when it is not one. With or without the last-time
    // and state fields after each class, as servers differ.
    static std::optional<Announcement> parseRateInfo(QByteArrayView body);
    // The body of a 1,A SNAC: a code, then one class.
    static std::optional<RateClass> parseRateChange(QByteArrayView body);

    // The new level after `elapsedMs` since the class's previous SNAC.
    static qint64 nextLevel(const RateClass &rate, qint64 level, qint64 elapsedMs);
    // The lowest level the pacer lets a class reach.
    static qint64 floorLevel(const RateClass &rate);
    // The level a class below its limit waits for before its next SNAC: the limit, and a
    // little over for the frame's way to the server.
    static qint64 limitTarget(const RateClass &rate);
    // Longest a class may make one SNAC wait from an empty level to its floor; a class
    // that asks for more is no class a client can keep to.
    static constexpr qint64 MostWaitMs = 10 * 60 * 1000;
    // Whether a client can keep to the class: its floor and limit within its maximum, and
    // its window short enough that a wait stays within MostWaitMs.
    static bool canBeMet(const RateClass &rate);

    void reset();
    // Takes the server's classes; their levels stand at their current level at nowMs.
    void announce(const Announcement &announcement, qint64 nowMs);
    // The server told a class's parameters and level anew.
    void update(const RateClass &rate, qint64 nowMs);
    bool isActive() const { return !m_classes.isEmpty(); }
    // The first class taken that no client can keep to; nullopt when there is none.
    std::optional<RateClass> unmetClass() const;

    // Milliseconds until a SNAC of the family and subtype may go out; 0 = now. Below the
    // floor (after the server's warning, say) a SNAC goes a little slower than the floor's
    // pace, which lifts the level on each send, rather than after a pause long enough for
    // one send to reach the floor. Below the limit the server refuses every SNAC: the wait
    // is the one pause after which a send reaches the limit.
    qint64 waitMs(quint16 family, quint16 subtype, qint64 nowMs) const;
    // The milliseconds between SNACs of the class at its steady pace; 0 without a class.
    qint64 steadyIntervalMs(quint16 family, quint16 subtype) const;
    // The SNAC went out at nowMs.
    void noteSent(quint16 family, quint16 subtype, qint64 nowMs);
    // The server refused a SNAC of the class for its rate at nowMs: its level is below the limit.
    void noteRefused(quint16 family, quint16 subtype, qint64 nowMs);
    // The class's level as of its last SNAC; -1 for no such class.
    qint64 level(quint16 classId) const;

private:
    struct State
    {
        RateClass rate;
        qint64 level = 0;
        qint64 lastMs = 0;
    };
    const State *stateFor(quint16 family, quint16 subtype) const;
    State *find(quint16 classId);
    const State *find(quint16 classId) const;

    // A handful per server, held in place: a copy (a pass's undo point) costs no
    // allocation, and a send changes a level without a copy of any container.
    QVarLengthArray<State, 8> m_classes;
    QHash<quint32, quint16> m_classOf;
    // Pairs no class names fall in the lowest class, as servers count them.
    quint16 m_defaultClass = 0;
    std::optional<RateClass> m_unmet;
};
