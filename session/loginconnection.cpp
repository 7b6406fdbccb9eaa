/*
 * Runs a slot's login leg: it creates the socket and the deadline timer on first use, splits the
 * arriving bytes into frames, answers the server's hello with the login packet, and reads the
 * sign-off reply as a refusal or a hand-over, reporting each outcome through m_link. connection()
 * must have created the socket before open(), finish() or send() run. begin() sets m_pending, and
 * a refusal, a hand-over or close() clears it; from then on later frames and the socket's end are
 * ignored.
 */
#include "session/loginconnection.h"

#include "core/cp1251.h"
#include "core/timescale.h"
#include "session/packetreader.h"
#include "session/socketcontrol.h"

#include <QTimer>

SocketControl *LoginConnection::connection(QObject *owner)
{
    // A reference to the member, so the socket created below is stored in it.
    SocketControl *&net = socket;
    if (!net) {
        net = new SocketControl(owner);
        // The lambdas capture this; with owner as their context, Qt drops them when owner is
        // destroyed.
        QObject::connect(net, &SocketControl::alert, owner,
                         [this](const QString &title, const QString &text, const QString &key) {
                             m_link.alert(title, text, key);
                         });
        QObject::connect(net, &SocketControl::dataArrived, owner,
                         [this](const QByteArray &data) { onData(data); });
        QObject::connect(net, &SocketControl::connectFailed, owner, [this] { onEnded(End::NoConnection); });
        QObject::connect(net, &SocketControl::closedByPeer, owner, [this] { onEnded(End::Closed); });
    }
    return net;
}

void LoginConnection::onData(const QByteArray &data)
{
    m_link.bytesCame();
    m_link.note(QStringLiteral("SERVER SEND: LEN - %1").arg(data.size()));
    bool desynced = false;
    const QList<QByteArray> read = feed(data, &desynced);
    if (desynced)
        m_link.note(QStringLiteral("login connection %1 lost the frame marker; damaged bytes dropped")
                        .arg(m_link.slot));
    for (const QByteArray &bytes : read) {
        // A hand-over closes this connection; whatever followed the reply is of no use.
        if (!pending())
            break;
        handleFrame(FlapFrame::read(bytes));
    }
}

void LoginConnection::handleFrame(const FlapFrame &frame)
{
    LoginExchange::Reply reply;
    switch (handle(frame, &reply)) {
    case Step::None:
        return;
    case Step::OtherNumber:
        m_link.note(QStringLiteral("login reply for another number ignored"));
        return;
    case Step::Refused:
        attemptRefused = true;
        m_link.refused(reply.errorCode);
        return;
    case Step::NoHandOver:
        m_link.note(QStringLiteral("login reply without session address or cookie ignored"));
        return;
    case Step::HandOver:
        m_link.handedOver(reply.cookie, reply.host, reply.port);
        return;
    }
}

void LoginConnection::onEnded(End end)
{
    // After the hand-over or a refusal it was closed on purpose.
    if (m_pending)
        m_link.ended(end);
}

void LoginConnection::startDeadline(QObject *owner, int ms)
{
    if (!deadline) {
        deadline = new QTimer(owner);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, owner, [this] { m_link.deadlinePassed(); });
    }
    // A zero or negative time-out still arms the timer for 1 ms (scaled by TimeScale), so a log-in
    // always gets a deadline.
    deadline->start(TimeScale::machineMs(std::max(1, ms)));
}

bool LoginConnection::deadlinePending() const
{
    return deadline && deadline->isActive();
}

void LoginConnection::stopDeadline()
{
    if (deadline)
        deadline->stop();
}

void LoginConnection::begin(qint32 uin, const QString &number, const QString &password)
{
    m_pending = true;
    m_uin = uin;
    // Number and password are kept as Windows-1251 bytes, the form the login packet carries.
    m_number = Cp1251::encode(number);
    m_password = Cp1251::encode(password);
}

void LoginConnection::open(const QString &host, quint16 port)
{
    socket->closeConnection();
    m_frames.clear();
    // Each new connection starts its frames again at LoginSequence, and send() counts up from
    // there.
    m_sequence = LoginExchange::LoginSequence;
    socket->connectToHost(host, port);
}

QList<QByteArray> LoginConnection::feed(QByteArrayView data, bool *desynced)
{
    // The reader reports no desync itself; a rise in its count during this feed means bytes were
    // dropped.
    const int desyncs = m_frames.desyncCount();
    QList<QByteArray> frames = m_frames.feed(data);
    *desynced = m_frames.desyncCount() != desyncs;
    return frames;
}

LoginConnection::Step LoginConnection::handle(const FlapFrame &frame, LoginExchange::Reply *reply)
{
    if (LoginExchange::isHello(frame)) {
        // The hello is answered on the sign-on channel and changes no state.
        send(ChannelSignOn, LoginExchange::loginPacket(m_number, m_password));
        return Step::None;
    }
    if (frame.channel() != ChannelSignOff)
        return Step::None;

    *reply = LoginExchange::readReply(frame, m_uin);
    // A reply for another number leaves m_pending set, so the log-in still waits for its own reply
    // or its deadline.
    if (!reply->matched)
        return Step::OtherNumber;
    if (reply->refused) {
        m_pending = false;
        return Step::Refused;
    }
    // A reply with no address or cookie also keeps the log-in pending.
    if (!reply->handsOver())
        return Step::NoHandOver;
    m_pending = false;
    return Step::HandOver;
}

void LoginConnection::finish()
{
    // By now the hand-over has cleared m_pending, so the close that follows reports no end.
    send(ChannelSignOff, LoginExchange::goodbye());
    socket->closeConnection();
    m_frames.clear();
}

void LoginConnection::close()
{
    if (!socket)
        return;
    socket->closeConnection();
    m_frames.clear();
    // Cleared so that a later connectFailed or closedByPeer is not reported as the log-in's end.
    m_pending = false;
}

void LoginConnection::send(quint8 channel, const QByteArray &data)
{
    // Post-increment: the first frame carries LoginSequence, the next LoginSequence + 1.
    socket->sendData(PacketWriter::flap(channel, m_sequence++, data));
}
