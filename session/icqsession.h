#pragma once

#include "core/timescale.h"
#include "session/credentials.h"
#include "session/durablehold.h"
#include "session/framereader.h"
#include "session/incomingreader.h"
#include "session/loginconnection.h"
#include "session/outbox.h"
#include "session/packetreader.h"
#include "session/ratepacer.h"
#include "session/sessiondrain.h"
#include "session/sessionslot.h"
#include "session/signon.h"
#include "session/slotsender.h"
#include "session/slottable.h"
#include "session/snactable.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SocketControl;

// The ICQ session of every bot: the slot table and the dispatch. It outlives the login
// window: closing that window drops no bot. Each SessionSlot holds its parts, the login leg
// (LoginConnection), the sign-on (SignOn), the session connection's frames (SessionFrames)
// and the sender with its pace (SlotSender), and ties them together; the session's
// SessionDrain hands every connection's frames to the dispatch a few per turn, SnacTable
// sends each SNAC to its handler, and each incoming message leaves as messageReceived().
//
// Slots are fixed: the main bot is slot 1, the distribution line with index k is slot k,
// and a bot that logs in again keeps its slot.
class QTimer;

// When the parts of a text given whole may go: the first not before delayMs from now,
// each later one intervalMs after the one before (the answer timer's spacing); a
// sequenced text waits behind the recipient's sequenced texts queued before it.
struct SessionTextPace
{
    qint64 delayMs = 0;
    qint64 intervalMs = 0;
    bool sequenced = false;
};

class IcqSession : public QObject
{
    Q_OBJECT
public:
    // One slot per line the distribution list may have (DistributionList::MaxSlot).
    static constexpr int MaxSlot = 32400;
    static constexpr qint32 SequenceStep = SessionSlot::SequenceStep;
    // How long a log-in may take from opening the login connection to its sign-on.
    static constexpr int DefaultLoginTimeoutMs = 30000;

    using LoginPhase = SessionSlot::LoginPhase;
    using SessionEnd = SessionSlot::SessionEnd;
    using LoginFailure = SessionSlot::LoginFailure;

    // records: where the connection log, the hex log and the visible list are; it
    // outlives the session.
    explicit IcqSession(SessionRecords &records, QObject *parent = nullptr);
    ~IcqSession() override;

    // --- login state ---------------------------------------------------------------
    qint32 mainUin() const { return m_mainUin; }
    void setMainUin(qint32 uin) { m_mainUin = uin; }
    QString mainPassword() const { return m_mainPassword; }
    void setMainPassword(const QString &password) { m_mainPassword = password; }
    int currentLoginSlot() const { return m_currentLoginSlot; }
    // 0 until setOnlineStatus has reached a signed-on bot in this run.
    int currentStatus() const { return m_currentStatus; }
    // The latest login reply that handed a bot over.
    using HandOver = SessionSlot::HandOver;
    const HandOver &lastHandOver() const { return m_handOver; }

    // --- slots ---------------------------------------------------------------------
    // The slot's record as it stands (see SessionSlot); a slot never used reads as an idle one
    // with no numbers and no connections.
    const SessionSlot &slot(int slot) const;
    // The number handed over to the slot's session connection; empty = free.
    QString sessionUin(int slot) const;
    // The sequence number the next frame of a slot without a hello of its own takes.
    qint32 nextSequence() const { return m_nextSequence; }
    // Every slot in use, ascending.
    QList<int> slotNumbers() const;

    bool isSignedOn(int slot) const;
    // Logging in or signing on.
    bool loginInProgress(int slot) const;
    // The credentials of the slot's latest log-in that reached its sign-on.
    std::optional<Credentials> lastSuccessfulLogin(int slot) const;
    // The credentials of the slot's latest log-in, whatever became of it.
    Credentials lastLoginAttempt(int slot) const;
    // Whether the login server refused that log-in.
    bool lastLoginRefused(int slot) const;
    void setLoginTimeout(int ms) { m_loginTimeoutMs = ms; }
    // What the log-in time-out does when it runs out: the slot's log-in is given up now.
    // Tests call it rather than wait for the timer.
    void loginDeadlinePassed(int slot);

    // Opens the slot's login connection to the server. The login packet carries the
    // credentials' number text and password, the reply must name that number. mainUin and
    // mainPassword become the credentials'. A log-in that has not signed on within the
    // log-in time-out, or whose connections end before, is given up: loginFailed.
    void startLogin(int slot, const Credentials &credentials, const ServerAddress &server);
    // The same with the password in mainPassword.
    void startLogin(int slot, const QString &numberText, const QString &host, quint16 port);
    // closeConnection on the slot's login connection, then its session connection; the
    // slot is idle afterwards and nothing is reported.
    void closeSlot(int slot);
    void closeAll();
    // Empties the slot's table entries (its connections are left as they are).
    void releaseSlot(int slot);

    // Hands one frame, as read whole from the slot's session connection, straight to the
    // session handler: the way tests and fuzzing reach every SNAC handler without a socket.
    void dispatchFrame(int slot, QByteArrayView frame);

    // --- sending -------------------------------------------------------------------
    // Queues txt for toUin in the slot's outbox, as one message; it is written to the
    // session connection when its turn comes and the server's rate class lets it go (see
    // Outbox for the order). False, with a trace, when the frame could not be built or the
    // slot never had a session connection. What waits stays across a reconnect and leaves
    // after the sign-on, unless it waited longer than Outbox::MaxAgeMs.
    bool sendMessageOn(int slot, const QString &txt, const QString &toUin,
                       Outbox::Kind kind = Outbox::Kind::Reply);
    // The same for text[from, from + length) (length -1: to its end), cut into messages of
    // at most Outbox::PartLength characters as it leaves; a Merged text joins the
    // recipient's waiting delivery. The text is shared, not copied.
    bool sendPartsOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                     Outbox::Form form = Outbox::Form::InParts, qsizetype from = 0, qsizetype length = -1);
    // The same with who the text is from: a writer's texts are bounded apart from the
    // recipient's own, and the lead starts every part the text is cut into.
    bool sendLineOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind, Outbox::Form form,
                    const Outbox::Source &source, qsizetype from = 0, qsizetype length = -1);
    using TextPace = SessionTextPace;
    // A text given whole, cut into marked parts as it leaves (Outbox::Form::Marked); it
    // waits and is bounded as one text, and source names its cause.
    bool sendTextOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                    const Outbox::Source &source, const TextPace &pace = {});
    // What waits in each slot's outbox, by slot, as far as each text has gone (a stop keeps it).
    QList<QPair<int, QList<Outbox::Saved>>> waitingTexts() const;
    // Texts a stop kept, back in the slot's outbox: they go once the slot has signed on,
    // unless they have waited longer than Outbox::MaxAgeMs by then.
    void restoreWaiting(int slot, const QList<Outbox::Saved> &texts);
    // The bound of what waits to go out on every slot together, for those that keep texts
    // on their way to the outbox.
    std::shared_ptr<OutboxBudget> outboxBudget() const { return m_outboxBudget; }
    // Withdraws what the chat made that waits for toUin on every slot (a member who left).
    void withdrawQueued(const QString &toUin);
    // Messages queued while a write a reply may tell of is not durable yet wait for it
    // before they enter the outbox (see DurableHold); the composition root sets the gate.
    void setDurableGate(DurableHold::Gate gate) { m_durableHold.setGate(std::move(gate)); }
    // The gate's durable mark moved.
    void releaseDurable() { m_durableHold.release(); }
    // Messages of the kind waiting for the recipient in the slot's outbox.
    qsizetype waitingFor(int slot, Outbox::Kind kind, const QString &toUin) const;
    // Whether the watchdog's probe waits in the slot's outbox.
    bool probeWaiting(int slot) const;
    // The slot's pacer: the rate classes its server announced.
    const RatePacer *ratePacer(int slot) const;
    // Sets status 1 online, 2 occupied or 3 invisible on every signed-on slot.
    void setOnlineStatus(int status);
    // Whether a trace line is read: traced() is connected, or the debug log is on.
    bool tracing() const;
    // The trace sink: emits traced() and writes the debug log.
    void trace(const QString &txt);

    // --- hooks ---------------------------------------------------------------------
    // Set by the owner before the first log-in.
    // Runs once per sign-on, between the set-status request and client-ready.
    void setPostLoginHook(std::function<void(int slot)> hook) { m_postLogin = std::move(hook); }
    // The reader every incoming message goes to first, called directly (the intake), then
    // messageReceived() to whoever else listens. One at a time: false when another is
    // set. An empty reader removes it.
    using MessageReader = std::function<void(const IncomingMessage &message)>;
    bool setMessageReader(MessageReader reader);

signals:
    void traced(const QString &line);
    // An incoming text message, read and checked; the session does nothing more with it.
    void messageReceived(const IncomingMessage &message);
    // A log-in starts with this number: it is one of the bot's own from now on.
    void loginStarted(const QString &number);
    // An error box for the user: the login server's refusal, or a connection's own
    // (SocketControl::alert). The window side shows it, critical, under key.
    void alert(const QString &title, const QString &text, const QString &key);
    // The login server refused the log-in on the slot (its alert has gone out already).
    void loginRefused(int slot);
    // The login server handed the slot over to a session server.
    void handedOver(int slot);
    // The slot's sign-on sequence has run to its end.
    void signedOn(int slot);
    // The server ended the slot's signed-on session; the slot is closed and idle.
    void sessionLost(int slot, IcqSession::SessionEnd how);
    // The slot's log-in was given up before its sign-on; the slot is closed and idle.
    void loginFailed(int slot, IcqSession::LoginFailure why);
    // A message left the slot's outbox and was written to its session connection.
    void messageWritten(int slot, const QString &toUin);

private:
    // What the slots ask of the session.
    class SlotContext;

    SessionSlot *findSlot(int slot);
    const SessionSlot *findSlot(int slot) const;
    SessionSlot &slotAt(int slot);
    void dispatch(int slot, const FlapFrame &frame);
    bool queueOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind, Outbox::Form form,
                 qsizetype from, qsizetype length, const Outbox::Source &source = {},
                 const Outbox::Spacing &spacing = {});
    // SNAC 4,7: reads the message and hands it on as messageReceived() (messagehandoff.cpp).
    void readMessage(int slot, const SnacView &snac);

    SessionRecords &m_records;
    // Before the slots, which hold it.
    std::unique_ptr<SlotContext> m_slotContext;
    SlotTable<SessionSlot> m_slots;
    DurableHold m_durableHold;
    // What every slot's outbox holds, together.
    std::shared_ptr<OutboxBudget> m_outboxBudget = std::make_shared<OutboxBudget>();
    SessionDrain m_drain;
    // While a sign-on step holds the writes, what the slots' outboxes let go waits; the
    // last release writes it, one call per slot.
    int m_holdingWrites = 0;
    QList<int> m_heldSlots;
    SnacTable m_snacs;
    // The pacers' clock.
    ScaledElapsedTimer m_paceClock;

    int m_loginTimeoutMs = DefaultLoginTimeoutMs;
    qint32 m_mainUin = 0;
    QString m_mainPassword;
    int m_currentLoginSlot = 0;
    int m_currentStatus = 0;
    qint32 m_nextSequence = 0;
    HandOver m_handOver;

    std::function<void(int)> m_postLogin;
    MessageReader m_messageReader;
};
