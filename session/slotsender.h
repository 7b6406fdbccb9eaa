#pragma once

#include "session/outbox.h"
#include "session/ratepacer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>

class QObject;
class QTimer;
class SessionRecords;

// One bot's sending side: what waits to go out on its session connection (the Outbox)
// beside the server's rate classes that say when (the RatePacer). A pass takes what may
// go now, in the outbox's order and within the classes, as one buffer of frames that
// the session writes in one call; the connection log hears of a backlog and of dropped
// replies from here, through the records its slot sets.
class SlotSender
{
public:
    // What one pass takes at most before it lets the event loop run.
    static constexpr int FramesPerPass = 64;
    // Messages one pass writes at most under a rate class before the server has had time
    // to answer them: a server that lowered the level without a word refuses these few,
    // not a whole pass, and the first refusal stops the rest (RatePacer::noteRefused).
    static constexpr int MessagesAhead = 10;
    // The wait after such a pass: twice the round trip, within these bounds.
    static constexpr qint64 MinAheadGapMs = 20;
    static constexpr qint64 MaxAheadGapMs = 1000;

    // Builds the frame of a payload with the connection's next sequence number.
    using Frame = std::function<QByteArray(quint8 channel, const QByteArray &payload)>;
    // The session's trace sink.
    using Trace = std::function<void(const QString &line)>;

    struct Pass
    {
        QByteArray bytes;                // the frames, numbered, in order
        QList<Outbox::Message> messages; // the messages among them, in order
        // How long until more may go: -1 nothing waits for the pace; 0 the next turn.
        qint64 waitMs = -1;
        RatePacer pacerBefore; // for undo()
        quint16 requestBefore = 0;
        QList<quint64> returnedBefore;
        quint64 orderBefore = 0;
        qsizetype sentBefore = 0;
    };
    // Messages remembered by their request id, for the server's refusals.
    static constexpr qsizetype MostRemembered = 512;
    static constexpr qint64 RememberMs = 2 * 60 * 1000;

    RatePacer &pacer() { return m_pacer; }
    const RatePacer &pacer() const { return m_pacer; }
    Outbox &outbox() { return m_outbox; }
    const Outbox &outbox() const { return m_outbox; }

    // Where the connection log's lines go; without records they are only traced.
    void setRecords(SessionRecords *records) { m_records = records; }

    // Until the sign-on has sent its last frame, messages wait.
    bool holdsMessages() const { return m_holdMessages; }
    void setHoldMessages(bool hold) { m_holdMessages = hold; }

    // A new connection: its server announces its own classes, frames for the old one are
    // void, the probe asked about the old one; the messages wait for the next sign-on.
    void resetConnection();

    // Takes what may go now: the session's own frames (void when the connection is not
    // open), then, when messagesMayGo, the messages.
    Pass take(qint64 nowMs, bool open, bool messagesMayGo, const Frame &frame, const Trace &toTrace);
    // A text given to go out now, as the outbox would take it (Outbox::add()).
    struct Alone
    {
        Outbox::Kind kind = Outbox::Kind::Reply;
        Outbox::Form form = Outbox::Form::Whole;
        const QString &toUin;
        const QString &text;
        qint64 queuedMs = 0;
        const Outbox::Source &source;
        const Outbox::Spacing &spacing;
    };
    // The next frame's sequence number, taken only for a frame that is written.
    using Sequence = std::function<quint16()>;
    // A reply that goes as one message when nothing waits before it on the connection and
    // the class and the recipient's share let one go now skips the outbox's queue: its
    // frame is written into pass (empty) at once, with the id and cause the outbox would
    // give it, paced and remembered for a refusal and for undo() as take() does, but not
    // listed in pass.messages. Its id; 0: it must wait, and nothing changed.
    quint64 takeAlone(Pass &pass, const Alone &alone, qint64 nowMs, bool open, bool messagesMayGo,
                      const Sequence &sequence);
    // The connection refused the pass: the pace as before it, the messages back in their places.
    void undo(const Pass &pass);
    // The server refused the SNAC of this request id (of the family and subtype) for its
    // rate: the message it carried goes back to be sent again, in its place among those
    // refused before it. False when no message sent on this connection had the id.
    bool refused(quint32 requestId, quint16 family, quint16 subtype, qint64 nowMs);
    // The request id the next message takes.
    static quint32 messageRequestId(quint16 number) { return (quint32(number) << 16) | 0x0006; }

    // What may wait for one recipient follows what the server's class lets go.
    void boundOutbox();
    // The connection log's notes on the backlog of the bot `number`.
    void tellBacklog(const QString &number, const Trace &toTrace);
    // cause: whose texts went (the recipient's own, or another's), dropped: how many.
    void tellDropped(const QString &number, const QString &toUin, const QString &cause, qsizetype dropped,
                     qint64 nowMs, const Trace &toTrace);
    // A text of cause for toUin was not queued: a bound of what may wait refused it.
    void tellRefused(const QString &number, const QString &toUin, const QString &cause, qint64 nowMs,
                     const Trace &toTrace);
    // Whether key has not been told within the last minute; if so, it is told now.
    static bool firstThisMinute(QHash<QString, qint64> &told, const QString &key, qint64 nowMs);
    // How the connection log names a cause.
    static QString causeName(const QString &cause);

    // The pace's timer: fire runs when the rest may go, in waitMs or sooner if it was
    // already due sooner. The timer is made on first use, owned by owner.
    void armPace(QObject *owner, const std::function<void()> &fire, qint64 waitMs);
    // The pace is worked out anew.
    void stopPace();
    // How long the server took to answer a request of the sign-on.
    void noteRoundTrip(qint64 ms) { m_roundTripMs = std::max<qint64>(0, ms); }
    // How long until fewer than MessagesAhead messages were written within the gap.
    qint64 inFlightWaitMs(qint64 nowMs) const;
    // How long a message waits before it may go: the messages in flight, then the class.
    qint64 messageWaitMs(qint64 nowMs) const;
    // Each recipient's share of the class's burst (the burst measured on first use).
    int burstShare(qint64 nowMs);
    qint64 aheadGapMs() const { return std::clamp<qint64>(2 * m_roundTripMs, MinAheadGapMs, MaxAheadGapMs); }

    // The time messages age by: the program's steady clock (a test moves it), in ms.
    static qint64 ageNowMs();

    // One recipient takes at most this share of a burst the class lets go at once.
    static constexpr int BurstShareDivisor = 4;
    // How often a pass looks for messages that waited too long.
    static constexpr qint64 AgeCheckMs = 10000;

private:
    // The sends a recipient has had lately, as counted against his share of the burst.
    struct Spend
    {
        double sends = 0;
        qint64 atMs = 0;
    };
    double spentBy(const QString &toUin, qint64 nowMs) const;
    double spentOf(const Spend &spend, qint64 nowMs) const;
    void noteSpent(const QString &toUin, qint64 nowMs);
    qint64 spendIntervalMs() const;
    void measureBurst(qint64 nowMs);
    // Forgets the sent messages too old or too many to be refused, noting for undo() how
    // many of the rest were there before the pass.
    void forgetOldSent(qint64 nowMs, Pass *pass);
    void log(const QString &line);

    SessionRecords *m_records = nullptr;
    RatePacer m_pacer;
    Outbox m_outbox;
    // The sign-on's round trip; until measured, a distant server's.
    qint64 m_roundTripMs = 100;
    QTimer *m_paceTimer = nullptr;
    bool m_holdMessages = true;
    // Messages sent on this connection by request id, oldest first, and the number of the
    // next one (the high word of its id; unasked server SNACs have the top bit).
    struct Sent
    {
        quint32 requestId = 0;
        qint64 sentMs = 0;
        // The place the message first took in the outbox's order; a message sent again keeps it.
        quint64 order = 0;
        Outbox::Message message;
    };
    std::deque<Sent> m_sent;
    quint16 m_nextRequest = 1;
    quint64 m_nextOrder = 1;
    // The places of the refused messages put back and not taken again: they stand at the
    // outbox's front, in this order.
    QList<quint64> m_returned;
    // The connection log has said that the backlog passed a minute's worth of sends.
    bool m_backlogTold = false;
    // When the connection log last said that a recipient's oldest messages were dropped,
    // and how many such lines the number has had in the present minute.
    QHash<QString, qint64> m_dropToldMs;
    // When the connection log last said that a cause's text was not queued.
    QHash<QString, qint64> m_refusalToldMs;
    qint64 m_dropMinuteMs = -1;
    int m_dropLinesThisMinute = 0;
    // The messages a burst of the class lets go at once (-1: to be measured), and each
    // recipient's share of it.
    int m_burst = -1;
    int m_bestBurst = 0;
    QHash<QString, Spend> m_spent;
    // Messages dropped for their age while connected, not yet told; told once.
    qint64 m_lastAgeCheckMs = -1;
    int m_staleDropped = 0;
    bool m_staleTold = false;
};
