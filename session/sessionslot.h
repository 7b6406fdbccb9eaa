#pragma once

#include "session/durablehold.h"
#include "session/loginconnection.h"
#include "session/outbox.h"
#include "session/packetreader.h"
#include "session/sessiondrain.h"
#include "session/sessionrecords.h"
#include "session/signon.h"
#include "session/slotsender.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class SocketControl;

// One slot: its numbers, where its log-in stands, and its parts, the login leg
// (LoginConnection), the sign-on (SignOn), the session connection's frames
// (SessionFrames, handled by the session's SessionDrain) and the sender with its pace
// (SlotSender). It ties them together; what it needs of the session that holds it (the
// trace, the writes held over a sign-on step, the shared sequence, the pace clock, the
// durable hold, the post-login hook, the records, and what it reports) it asks through
// its Context.
class SessionSlot
{
    Q_GADGET
public:
    static constexpr qint32 SequenceStep = 12171;

    // Where a slot's log-in stands.
    enum class LoginPhase {
        Idle,      // nothing open: never logged in, closed by us, failed or lost
        LoggingIn, // on the login connection
        SigningOn, // handed over, the session's sign-on is running
        SignedOn,  // the session is up
    };
    Q_ENUM(LoginPhase)
    // How the server ended a signed-on session.
    enum class SessionEnd {
        ServerClosed,  // the session connection closed or broke
        SignedOff,     // a channel-4 frame
        AnotherClient, // a channel-4 frame: the number logged in elsewhere
        BotClosed,     // the bot closed it itself (a rate class no client can keep): it logs in again
    };
    Q_ENUM(SessionEnd)
    // Why a log-in was given up before its sign-on.
    enum class LoginFailure {
        NoConnection,  // the login or session server could not be reached
        LoginClosed,   // the login server closed without an answer
        Refused,       // the login server refused
        SessionClosed, // the session server closed during the sign-on
        SignedOff,     // the session server sent a channel-4 frame during the sign-on
        TimedOut,      // no sign-on within the log-in time-out
    };
    Q_ENUM(LoginFailure)

    // A login reply that handed a bot over: its cookie and session server.
    struct HandOver
    {
        QByteArray cookie;
        QString host;
        quint16 port = 0;
    };

    // What a slot needs of the session that holds it.
    class Context
    {
    public:
        virtual ~Context() = default;
        // Owns the slot's connections and timers.
        virtual QObject *owner() = 0;
        virtual void trace(const QString &line) = 0;
        // While a sign-on step builds its frames the writes of every slot wait: true when
        // they do, and the slot's pass is run again once they go.
        virtual bool holdsWrites(int slot) = 0;
        virtual void holdWrites() = 0;
        virtual void letWritesGo() = 0;
        // The sequence number the next frame of a slot without a hello of its own takes.
        virtual qint32 &nextSequence() = 0;
        // The pacers' clock, in ms.
        virtual qint64 paceNowMs() const = 0;
        virtual int loginTimeoutMs() const = 0;
        virtual DurableHold &durableHold() = 0;
        // The connection log and the visible list.
        virtual SessionRecords &records() = 0;
        // A text of its own to another, on the slot given (a failure text told to whoever asked).
        virtual void sendMessageOn(int slot, const QString &text, const QString &toUin) = 0;
        virtual void postLogin(int slot) = 0;
        // The session connection's bytes go to the session's drain, which may still hold
        // frames that came before the connection closed.
        virtual void sessionBytes(int slot, const QByteArray &data) = 0;
        virtual bool framesWaiting(int slot) = 0;

        // What the slot reports.
        virtual void loginBytes(int slot) = 0;
        virtual void alert(const QString &title, const QString &text, const QString &key) = 0;
        virtual void loginRefused(int slot) = 0;
        // The login reply's hand-over, read; the slot then goes on to its session server.
        virtual void handOverRead(const HandOver &handOver) = 0;
        virtual void handedOver(int slot) = 0;
        virtual void signedOn(int slot) = 0;
        virtual void sessionLost(int slot, SessionEnd how) = 0;
        virtual void loginFailed(int slot, LoginFailure why) = 0;
        virtual void messageWritten(int slot, const QString &toUin) = 0;
    };

    // An idle record, with no numbers and no connections, until attached.
    SessionSlot() = default;
    SessionSlot(const SessionSlot &) = delete;
    SessionSlot &operator=(const SessionSlot &) = delete;

    // Ties the record to its session as slot `number`; the first use does it.
    void attach(Context *context, int number, std::shared_ptr<OutboxBudget> budget);
    bool attached() const { return m_context != nullptr; }

    // Frames and messages not written yet.
    int pacedFrames() const;

    int number = 0;
    // The number whose log-in runs or ran on the login connection; empty = free.
    QString loginUin;
    // The number handed over to the session connection; empty = free.
    QString sessionUin;
    // The session connection, nullptr until first used (the login connection is login's).
    SocketControl *sessionSocket = nullptr;
    // The sequence number of the next session frame; 0 before the first hello.
    qint32 sequence = 0;
    // When the sign-on asked for the rate classes, on the pace clock; -1 not asked.
    qint64 ratesAskedMs = -1;
    LoginPhase phase = LoginPhase::Idle;
    LoginConnection login;
    SignOn signOn;
    SessionFrames frames;
    SlotSender sender;

    // The number its notes name: its session's, else its log-in's.
    QString noteNumber() const { return sessionUin.isEmpty() ? loginUin : sessionUin; }
    bool loginInProgress() const { return phase == LoginPhase::LoggingIn || phase == LoginPhase::SigningOn; }
    // What its sign-on asks of it.
    SignOn::Link signOnLink();
    // The connections, made on first use.
    SocketControl *loginConnection();
    SocketControl *sessionConnection();
    // Whether the log-in time-out is counting.
    bool loginDeadlinePending() const;
    void stopLoginDeadline();
    // Closes both connections; nothing is reported.
    void close();
    void resetSession();

    // The log-in time-out starts counting.
    void startLoginDeadline();
    // The log-in time-out ran out: the log-in is given up.
    void loginDeadlinePassed();

    // --- the login leg
    // What its login connection asks of it.
    LoginConnection::Link loginLink();
    void onLoginRefused(std::optional<quint16> errorCode);
    void handOver(const QByteArray &cookie, const QString &host, quint16 port);
    void onLoginConnectionEnded(LoginFailure why);
    void onSessionConnectionEnded(LoginFailure why);
    // Gives up the log-in: closes it, writes the connection log, loginFailed.
    void failLogin(LoginFailure why, std::optional<quint16> errorCode = std::nullopt);
    // The server ended the signed-on session: closes it, writes the connection log, sessionLost.
    void endSession(SessionEnd how);
    void onSignOffFrame(const FlapFrame &frame);

    // --- the sending side
    qint32 takeSequence();
    bool sendFrame(quint8 channel, const QByteArray &payload);
    // Writes what may go now, in the outbox's order; the pace timer waits for the rest.
    void sendPaced();
    // A text nothing waits before, written at once (SlotSender::takeAlone()); false: it must wait.
    bool sendAlone(const SlotSender::Alone &alone);
    // Writes a pass in one call; a connection that refuses it gets it back in its places.
    // Whether the connection took it.
    bool write(SlotSender::Pass &pass, qint32 slotSequence, qint32 nextSequence);
    void queue(const QString &text, const QString &toUin, Outbox::Kind kind, Outbox::Form form,
               qsizetype from, qsizetype length, const Outbox::Source &source,
               const Outbox::Spacing &spacing);
    bool readRateClasses(QByteArrayView data);
    void onRateChange(const SnacView &snac);
    // A class of the server no client can keep to: the log says so and the slot is
    // closed, to log in again; true when it was.
    bool giveUpOnRates();
    // SNAC 4,1: a message the server did not take.
    void onMessageError(const SnacView &snac);
    // The sign-on's last frames are queued: what waited for it may go.
    void releaseMessages();

private:
    Context *m_context = nullptr;
};
