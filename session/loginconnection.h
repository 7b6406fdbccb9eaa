#pragma once

#include "session/credentials.h"
#include "session/framereader.h"
#include "session/loginexchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class SocketControl;
class QTimer;

// One slot's login connection and the log-in it carries: the login packet once the
// server says hello, then the server's reply, and the log-in time-out. Its frames are
// numbered on from LoginExchange::LoginSequence. It makes the socket, takes its signals
// and reads what arrives; what a reply asks of the slot (a refusal, a hand-over) and
// the connection's end it reports through its Link.
class LoginConnection
{
public:
    // How the connection ended while the log-in waited for its reply.
    enum class End {
        NoConnection, // the login server could not be reached
        Closed,       // the login server closed without an answer
    };
    // What the log-in reports to its slot.
    struct Link
    {
        // The slot number its trace lines name.
        int slot = 0;
        std::function<void(const QString &line)> note;
        // Bytes of the login server's arrived.
        std::function<void()> bytesCame;
        // The connection's own error box (SocketControl::alert).
        std::function<void(const QString &title, const QString &text, const QString &key)> alert;
        // The server refused the log-in, which waits no more.
        std::function<void(std::optional<quint16> errorCode)> refused;
        // The reply hands the log-in over to the session server it names.
        std::function<void(const QByteArray &cookie, const QString &host, quint16 port)> handedOver;
        std::function<void(End end)> ended;
        // The log-in time-out ran out.
        std::function<void()> deadlinePassed;
    };

    // What a frame from the login server asks of the session.
    enum class Step {
        None,        // nothing: the hello (answered here with the login packet), another channel
        OtherNumber, // a reply for another number
        Refused,     // the server refused the log-in, which waits no more
        NoHandOver,  // a reply without session address or cookie
        HandOver,    // the log-in goes on at the session server the reply names; it waits no more
    };

    // nullptr until the session first opens it.
    SocketControl *socket = nullptr;
    // The log-in time-out, counting from the login connection's opening to the sign-on;
    // nullptr until the first log-in. The session makes it and acts when it runs out.
    QTimer *deadline = nullptr;
    // The credentials of the latest log-in, whether the login server refused it, and
    // those of the latest one that reached its sign-on.
    Credentials attempt;
    bool attemptRefused = false;
    std::optional<Credentials> lastGood;

    void setLink(Link link) { m_link = std::move(link); }
    // The socket, made on first use, owned by owner.
    SocketControl *connection(QObject *owner);
    // What arrived on the socket: each whole frame is handled until the log-in waits no more.
    void onData(const QByteArray &data);
    // One frame from the login server, and what it asks of the slot.
    void handleFrame(const FlapFrame &frame);
    // The log-in time-out counts ms from now; the timer is made on first use, owned by owner.
    void startDeadline(QObject *owner, int ms);
    bool deadlinePending() const;
    void stopDeadline();

    // Fixes the log-in the connection carries: it waits for its reply from now on.
    void begin(qint32 uin, const QString &number, const QString &password);
    // Closes what the socket had open and connects to the login server.
    void open(const QString &host, quint16 port);
    // Whole frames of what arrived; desynced is set when damaged bytes were dropped.
    QList<QByteArray> feed(QByteArrayView data, bool *desynced);
    // Handles one frame from the login server; reply holds what a reply said.
    Step handle(const FlapFrame &frame, LoginExchange::Reply *reply);
    // The goodbye after a hand-over; the connection then closes (queued bytes still go out).
    void finish();
    // Closes the connection; the log-in waits no more. Nothing when it was never opened.
    void close();

    // The log-in waits for the server's reply.
    bool pending() const { return m_pending; }
    // The number the log-in was started with.
    qint32 uin() const { return m_uin; }

private:
    // Every frame carries the number after the previous one's.
    void send(quint8 channel, const QByteArray &data);
    // The socket closed or could not connect: only a log-in still waiting is cut by it.
    void onEnded(End end);

    Link m_link;

    FrameReader m_frames;
    bool m_pending = false;
    qint32 m_uin = 0;
    QByteArray m_number;
    QByteArray m_password;
    quint16 m_sequence = 0;
};
