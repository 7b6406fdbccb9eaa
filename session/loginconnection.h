#pragma once

#include "session/credentials.h"
#include "session/framereader.h"
#include "session/loginexchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class SocketControl;
class QTimer;

// One slot's login connection and the log-in it carries: the login packet once the
// server says hello, then the server's reply. Its frames are numbered on from
// LoginExchange::LoginSequence. The session makes the socket, takes its signals and
// acts on what a reply asks.
class LoginConnection
{
public:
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

    FrameReader m_frames;
    bool m_pending = false;
    qint32 m_uin = 0;
    QByteArray m_number;
    QByteArray m_password;
    quint16 m_sequence = 0;
};
