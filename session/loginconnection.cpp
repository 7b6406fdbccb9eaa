#include "session/loginconnection.h"

#include "core/cp1251.h"
#include "session/packetreader.h"
#include "session/socketcontrol.h"

void LoginConnection::begin(qint32 uin, const QString &number, const QString &password)
{
    m_pending = true;
    m_uin = uin;
    m_number = Cp1251::encode(number);
    m_password = Cp1251::encode(password);
}

void LoginConnection::open(const QString &host, quint16 port)
{
    socket->closeConnection();
    m_frames.clear();
    m_sequence = LoginExchange::LoginSequence;
    socket->connectToHost(host, port);
}

QList<QByteArray> LoginConnection::feed(QByteArrayView data, bool *desynced)
{
    const int desyncs = m_frames.desyncCount();
    QList<QByteArray> frames = m_frames.feed(data);
    *desynced = m_frames.desyncCount() != desyncs;
    return frames;
}

LoginConnection::Step LoginConnection::handle(const FlapFrame &frame, LoginExchange::Reply *reply)
{
    if (LoginExchange::isHello(frame)) {
        send(ChannelSignOn, LoginExchange::loginPacket(m_number, m_password));
        return Step::None;
    }
    if (frame.channel() != ChannelSignOff)
        return Step::None;

    *reply = LoginExchange::readReply(frame, m_uin);
    if (!reply->matched)
        return Step::OtherNumber;
    if (reply->refused) {
        m_pending = false;
        return Step::Refused;
    }
    if (!reply->handsOver())
        return Step::NoHandOver;
    m_pending = false;
    return Step::HandOver;
}

void LoginConnection::finish()
{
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
    m_pending = false;
}

void LoginConnection::send(quint8 channel, const QByteArray &data)
{
    socket->sendData(PacketWriter::flap(channel, m_sequence++, data));
}
