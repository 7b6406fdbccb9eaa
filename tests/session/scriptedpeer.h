#pragma once

#include "session/icqsession.h"
#include "session/packetreader.h"
#include "support/frames.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// The server end of a connection under the test's control: it writes exactly the bytes
// a test gives it, when the test says so, and keeps everything the bot sent.
class ScriptedPeer
{
public:
    ScriptedPeer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto connection = std::make_shared<Connection>();
                connection->socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [connection] { connection->received += connection->socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                 [connection] { connection->closed = true; });
                m_connections.append(connection);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    int count() const { return int(m_connections.size()); }
    QByteArray received(int i) const { return m_connections.at(i)->received; }
    bool closedByBot(int i) const { return m_connections.at(i)->closed; }
    void write(int i, const QByteArray &bytes)
    {
        m_connections.at(i)->socket->write(bytes);
        m_connections.at(i)->socket->flush();
    }
    void close(int i) { m_connections.at(i)->socket->abort(); }

    // What the bot sent on connection i, cut into frames.
    QList<FlapFrame> frames(int i) const { return framesOf(received(i)); }

private:
    struct Connection
    {
        QPointer<QAbstractSocket> socket;
        QByteArray received;
        bool closed = false;
    };
    QTcpServer m_server;
    QList<std::shared_ptr<Connection>> m_connections;
};

// Frames as a server writes them.
inline QByteArray serverFrame(quint8 channel, const QByteArray &data, quint16 sequence = 100)
{
    return PacketWriter::flap(channel, sequence, data);
}

inline QByteArray serverSnac(quint16 family, quint16 subtype, const QByteArray &body = {})
{
    return serverFrame(2, PacketWriter().snac(family, subtype, 0, 0).bytes(body).data());
}

inline QByteArray serverHello()
{
    return serverFrame(1, QByteArray::fromHex("00000001"));
}

inline QByteArray tlv(quint16 type, const QByteArray &value)
{
    return PacketWriter().tlv(type, value).data();
}

// SNAC data of 4,7 from sender with the given TLV 2 value, after one user-info TLV.
inline QByteArray incomingData(const QByteArray &sender, const QByteArray &messageTlvValue)
{
    return PacketWriter()
        .bytes(QByteArray::fromHex("0102030405060708"))
        .u16(1)
        .lenBytes8(sender)
        .u16(0)
        .u16(1)
        .tlv(0x0006, QByteArray::fromHex("00000000"))
        .tlv(0x0002, messageTlvValue)
        .data();
}

// The TLV 2 value of a plain text message: capabilities, then one text fragment.
inline QByteArray textFragments(quint16 charset, const QByteArray &text)
{
    return PacketWriter()
        .bytes(QByteArray::fromHex("0501000101"))
        .u16(0x0101)
        .u16(quint16(text.size() + 4))
        .u16(charset)
        .u16(0)
        .bytes(text)
        .data();
}

// The body of a 4,7 from sender with text (charset 3 unless told).
inline QByteArray incomingMessage(const QByteArray &sender, const QByteArray &text, quint16 charset = 3)
{
    return incomingData(sender, textFragments(charset, text));
}

// Recipient and text bytes of a 4,6 the bot sent; empty recipient when it is no message.
struct SentMessage
{
    QByteArray to;
    QByteArray text;
    qint32 sequence = 0;
};

inline SentMessage readSentMessage(const FlapFrame &frame)
{
    SentMessage message;
    if (frame.channel() != 2 || frame.snac().family() != 4 || frame.snac().subtype() != 6)
        return message;
    const QByteArray data = frame.snac().data().toByteArray();
    PacketReader reader(data);
    reader.skip(8);
    reader.u16();
    message.to = reader.lenBytes8();
    message.sequence = frame.sequence();
    for (const TLVEntry &tlv : reader.tlvs()) {
        if (tlv.type != 2)
            continue;
        PacketReader fragments(tlv.value);
        for (const TLVEntry &fragment : fragments.tlvs()) {
            if (fragment.type == 0x0101)
                message.text = fragment.value.sliced(4);
        }
    }
    return message;
}

// A bot's log-in on an IcqSession driven by hand against two scripted peers, the login
// server and the session server, each step awaited.
namespace ScriptedSignOn {

constexpr int Timeout = 30000;

inline QByteArray loginReply(const QByteArray &number, const QString &address, const QByteArray &cookie)
{
    return serverFrame(4, tlv(1, number) + tlv(5, address.toLatin1()) + tlv(6, cookie));
}

// The login leg of slot, handed over to bos; the session connection's index, -1 when a
// step did not come.
inline int loginLeg(IcqSession &session, ScriptedPeer &login, ScriptedPeer &bos, int slot,
                    const QByteArray &number)
{
    const int loginIndex = login.count();
    const int bosIndex = bos.count();
    session.setMainUin(number.toInt());
    session.setMainPassword(QStringLiteral("secret"));
    session.startLogin(slot, QString::fromLatin1(number), QStringLiteral("127.0.0.1"), login.port());
    [&] { QTRY_COMPARE_WITH_TIMEOUT(login.count(), loginIndex + 1, Timeout); }();
    if (QTest::currentTestFailed())
        return -1;
    login.write(loginIndex, serverHello());
    [&] { QTRY_COMPARE_WITH_TIMEOUT(login.frames(loginIndex).size(), 1, Timeout); }();
    login.write(loginIndex, loginReply(number, bos.address(), "COOKIE-" + number));
    [&] { QTRY_COMPARE_WITH_TIMEOUT(bos.count(), bosIndex + 1, Timeout); }();
    return QTest::currentTestFailed() ? -1 : bosIndex;
}

// Writes bytes on connection i and waits until the bot has sent frames in all.
inline void writeAndWait(ScriptedPeer &bos, int i, const QByteArray &bytes, int frames)
{
    bos.write(i, bytes);
    QTRY_COMPARE_WITH_TIMEOUT(bos.frames(i).size(), frames, Timeout);
}

inline void sessionHello(ScriptedPeer &bos, int i)
{
    writeAndWait(bos, i, serverHello(), 1);
}

// The server's side of the sign-on after the hello, each step awaited.
inline void signOn(ScriptedPeer &bos, int i)
{
    const int sent = int(bos.frames(i).size());
    writeAndWait(bos, i, serverSnac(1, 3), sent + 1);
    writeAndWait(bos, i, serverSnac(1, 0x18), sent + 2);
    writeAndWait(bos, i, serverSnac(1, 7), sent + 8);
    writeAndWait(bos, i, serverSnac(9, 3), sent + 17);
}

} // namespace ScriptedSignOn
