/*
 * Drives one client through sign-on over two OscarLink connections. logIn opens the login link.
 * onLoginFrame answers the server's hello with the uin, the roasted password and the fixed client
 * identity. onLoginReply then either takes the session address and cookie and calls openSession,
 * or records a refusal. On the session link, onSessionFrame returns the cookie and onSnac walks
 * the family-1 handshake until the own-information reply sets the state to Online. Only then do
 * sendBytes and sendStatus work, while received texts are stored and signalled. m_state and
 * m_loggingOut together decide whether a closing link reports failed(), closed() or nothing.
 */
#include "tools/peer/oscarpeer.h"

#include "core/cp1251.h"
#include "session/databytes.h"
#include "session/packetreader.h"
#include "tools/wire/oscarlink.h"
#include "tools/wire/signonbytes.h"

#include <QTcpSocket>

namespace {

quint16 u16Of(const QByteArray &bytes)
{
    PacketReader r(bytes);
    return r.u16();
}

} // namespace

OscarPeer::OscarPeer(QObject *parent)
    : QObject(parent)
    , m_random(QRandomGenerator::global()->generate())
{}

OscarPeer::~OscarPeer()
{
    // Links die with this object; their closing must not call back into a half-gone peer.
    if (m_login)
        m_login->disconnect(this);
    if (m_session)
        m_session->disconnect(this);
}

void OscarPeer::logIn(const QString &host, quint16 port, const QString &uin, const QByteArray &password)
{
    // The flag is cleared right after dropLinks, so that failures of the new attempt are reported
    // again.
    m_loggingOut = true; // an earlier login ends quietly
    dropLinks();
    m_state = State::LoggingIn;
    m_loggingOut = false;
    m_host = host;
    m_uin = uin;
    m_password = password;
    m_cookie.clear();
    m_errorCode = 0;
    m_errorString.clear();

    auto *socket = new QTcpSocket;
    m_login = new OscarLink(socket, this);
    // The login link starts from a fixed sequence, while the session link starts from a random one
    // in openSession.
    m_login->setSequence(SignOnBytes::LoginSequence);
    connect(m_login, &OscarLink::frameReceived, this, &OscarPeer::onLoginFrame);
    connect(m_login, &OscarLink::closed, this, &OscarPeer::onLoginClosed);
    // The connection is started only after both signals are wired, so an early failure still
    // reaches onLoginClosed.
    socket->connectToHost(host, port);
}

void OscarPeer::onLoginFrame(const FlapFrame &frame)
{
    // Frames that arrive after the login phase has ended are ignored.
    if (m_state != State::LoggingIn)
        return;
    if (frame.channel() == ChannelSignOff) {
        onLoginReply(frame);
        return;
    }
    // Only the server's four-byte hello on channel 1 triggers the login packet. It holds version
    // 1, then TLVs 1, 2 and 3, the short version TLVs, the build TLV, and TLVs F and E, in that
    // order.
    if (frame.channel() != ChannelSignOn || frame.data() != DataForm::hexToBytes("00000001"))
        return;
    PacketWriter w;
    w.u32(1);
    w.tlv(0x0001, m_uin.toLatin1());
    w.tlv(0x0002, DataForm::roastPassword(m_password));
    w.tlv(0x0003, SignOnBytes::ClientIdentity);
    for (const SignOnBytes::ShortTlv &version : SignOnBytes::LoginVersions)
        w.tlvU16(version.type, version.value);
    w.tlvU32(SignOnBytes::BuildType, SignOnBytes::BuildNumber);
    w.tlv(0x000F, SignOnBytes::Language).tlv(0x000E, SignOnBytes::Country);
    m_login->sendFrame(ChannelSignOn, w.data());
}

void OscarPeer::onLoginReply(const FlapFrame &frame)
{
    const QByteArray data = frame.data();
    PacketReader r(data);
    const QList<TLVEntry> tlvs = r.tlvs();
    QByteArray address;
    QByteArray cookie;
    // The login counts as accepted only when both the address and the cookie are present; anything
    // else is read as a refusal.
    if (findTlv(tlvs, 0x0005, &address) && findTlv(tlvs, 0x0006, &cookie)) {
        const qsizetype colon = address.indexOf(':');
        m_sessionHost = QString::fromLatin1(colon < 0 ? address : address.left(colon));
        if (m_sessionHost.isEmpty())
            m_sessionHost = m_host;
        bool ok = false;
        const uint port = colon < 0 ? 5190 : address.mid(colon + 1).toUInt(&ok);
        m_sessionPort = quint16(colon < 0 || (ok && port <= 0xFFFF) ? port : 0);
        m_cookie = cookie;
        // The login link is kept in a local because closing it may run onLoginClosed at once,
        // which nulls m_login. openSession must run first so that the state is already SigningOn
        // by then, and onLoginClosed does not call fail.
        OscarLink *login = m_login;
        openSession();                        // first: closing the login link may report at once
        login->sendFrame(ChannelSignOff, {}); // goodbye, as the bot says it
        login->closeWhenWritten();
        return;
    }
    QByteArray code;
    findTlv(tlvs, 0x0008, &code);
    // Without TLV 8 the code stays empty. The message shows the code as four hex digits, for
    // example 24 as 0x0018.
    m_errorCode = u16Of(code);
    m_errorString = QStringLiteral("login refused by the server (error code 0x%1)")
                        .arg(m_errorCode, 4, 16, QLatin1Char('0'));
    m_state = State::Refused;
    // The state is Refused before the abort, so the closing link does not also report a failure.
    m_login->abort();
    emit loginRefused(m_errorCode);
}

void OscarPeer::onLoginClosed()
{
    // The member is nulled before anything else, so no code path reaches the dying link.
    // deleteLater is used because this runs inside the link's own signal.
    OscarLink *link = m_login;
    m_login = nullptr;
    const QString why = link->socket()->errorString();
    link->deleteLater();
    if (m_state == State::LoggingIn && !m_loggingOut)
        fail(QStringLiteral("the login server closed the connection before answering (%1)").arg(why));
}

void OscarPeer::openSession()
{
    m_state = State::SigningOn;
    m_ownInfoAsked = false;
    auto *socket = new QTcpSocket;
    m_session = new OscarLink(socket, this);
    // QRandomGenerator::bounded excludes the upper end, so the starting sequence is between 1 and
    // 0x7FFF.
    m_session->setSequence(quint16(m_random.bounded(1, 0x8000)));
    connect(m_session, &OscarLink::frameReceived, this, &OscarPeer::onSessionFrame);
    connect(m_session, &OscarLink::closed, this, &OscarPeer::onSessionClosed);
    socket->connectToHost(m_sessionHost, m_sessionPort);
}

void OscarPeer::onSessionFrame(const FlapFrame &frame)
{
    switch (frame.channel()) {
    case ChannelSignOn:
        // The cookie goes out only in answer to the server's hello, and only while signing on.
        if (m_state == State::SigningOn && frame.data() == DataForm::hexToBytes("00000001")) {
            PacketWriter w;
            w.u32(1).tlv(0x0006, m_cookie);
            m_session->sendFrame(ChannelSignOn, w.data());
        }
        break;
    case ChannelSnac:
        onSnac(frame);
        break;
    case ChannelSignOff:
        // The reason is set before the abort so that onSessionClosed keeps it instead of the
        // socket's error text.
        m_errorString = m_state == State::SigningOn ? QStringLiteral("the session server refused the cookie")
                                                    : QStringLiteral("the server ended the session");
        m_session->abort();
        break;
    default:
        break;
    }
}

void OscarPeer::onSnac(const FlapFrame &frame)
{
    const quint16 family = quint16(frame.snac().family());
    const quint16 subtype = quint16(frame.snac().subtype());
    const quint32 request = frame.snac().requestId();
    // The handshake runs in this order. A 1,3 reply gets the service versions, 1,18 triggers the
    // rate request 1,6, and the 1,7 rates get an acknowledgement, the initial status, client ready
    // and the own-information request. Only a 1,F reply completes sign-on.
    if (family == 0x01 && subtype == 0x03) {
        sendSnac(0x01, 0x17, 0x00000017, DataForm::hexToBytes(SignOnBytes::ServiceVersions));
    } else if (family == 0x01 && subtype == 0x18) {
        sendSnac(0x01, 0x06, 0x00000006, {});
    } else if (family == 0x01 && subtype == 0x07) {
        sendSnac(0x01, 0x08, 0x00000008, DataForm::hexToBytes(SignOnBytes::RateAcknowledge));
        sendStatusFrame(SignOnBytes::InitialStatus);
        sendSnac(0x01, 0x02, 0x00000002, DataForm::hexToBytes(SignOnBytes::ClientReady));
        sendSnac(0x01, 0x0E, SignOnBytes::SignOnCheckRequest, {});
        m_ownInfoAsked = true;
    } else if (family == 0x01 && subtype == 0x0F) {
        // Some servers answer under a request id of their own: any own information after
        // the request counts, as the bot takes it.
        if (m_state == State::SigningOn && (request == SignOnBytes::SignOnCheckRequest || m_ownInfoAsked)) {
            m_state = State::Online;
            emit signedOn();
        }
    } else if (family == Icbm::Family && subtype == Icbm::ReceiveSubtype) {
        // A body that Icbm cannot parse is dropped without any signal.
        const std::optional<IcbmText> message = Icbm::parseReceiveBody(frame.snac().data());
        if (!message)
            return;
        // Each stored message keeps both the decoded text and the raw bytes with their charset, so
        // a test can check either one.
        const Message received{message->uin, message->decodedText(), message->text, message->charset};
        m_received.append(received);
        emit messageReceived(received.from, received.text);
    }
}

void OscarPeer::onSessionClosed()
{
    OscarLink *link = m_session;
    m_session = nullptr;
    // An earlier reason, such as the one set on a sign-off frame, wins over the socket's error
    // text.
    if (m_errorString.isEmpty())
        m_errorString = link->socket()->errorString();
    link->deleteLater();
    // If the link closes while signing on and no logout is under way, the attempt fails. A close
    // while signing on during a logout, or any close once online, ends as Closed with closed(). In
    // every other state, nothing is emitted.
    if (m_state == State::SigningOn && !m_loggingOut) {
        fail(QStringLiteral("the session connection ended before sign-on: %1").arg(m_errorString));
    } else if (m_state == State::Online || m_state == State::SigningOn) {
        m_state = State::Closed;
        emit closed();
    }
}

void OscarPeer::fail(const QString &reason)
{
    m_state = State::Failed;
    m_errorString = reason;
    // Failed is set before dropLinks. The close handlers react only in the LoggingIn, SigningOn
    // and Online states, so they stay quiet here.
    dropLinks();
    emit failed(reason);
}

void OscarPeer::logOut()
{
    // With an open session, the peer says goodbye on channel 4 and waits; closed() then comes from
    // onSessionClosed. Without one, the links are dropped and closed() is emitted unless the state
    // is already Closed.
    m_loggingOut = true;
    if (m_session && m_session->isOpen()) {
        m_session->sendFrame(ChannelSignOff, {});
        m_session->closeWhenWritten();
        return;
    }
    dropLinks();
    if (m_state != State::Closed) {
        m_state = State::Closed;
        emit closed();
    }
}

void OscarPeer::abort()
{
    // Setting the flag keeps a closing link from reporting a failure. A session that was online
    // still ends with closed().
    m_loggingOut = true;
    dropLinks();
}

void OscarPeer::dropLinks()
{
    // Each link reports its own closing and is then let go.
    if (m_login)
        m_login->abort();
    if (m_session)
        m_session->abort();
}

bool OscarPeer::sendText(const QString &toUin, const QString &text)
{
    return sendBytes(toUin, Cp1251::encode(text));
}

bool OscarPeer::sendBytes(const QString &toUin, const QByteArray &text, quint16 charset)
{
    if (m_state != State::Online)
        return false;
    IcbmText message;
    message.cookie = Icbm::randomCookie(m_random);
    message.uin = toUin;
    message.text = text;
    message.charset = charset;
    // When Icbm cannot frame the text, nothing is sent and false is returned.
    const std::optional<QByteArray> body = Icbm::sendBody(message);
    if (!body)
        return false;
    sendSnac(Icbm::Family, Icbm::SendSubtype, 0x00010006, *body); // the bot's request id
    return true;
}

bool OscarPeer::sendStatus(quint32 status)
{
    if (m_state != State::Online)
        return false;
    sendStatusFrame(status);
    return true;
}

void OscarPeer::sendStatusFrame(quint32 status)
{
    PacketWriter w;
    // TLV 6 carries the status, TLV 8 is zero and TLV C holds the direct-connection bytes. The
    // same frame serves both the sign-on status and later changes.
    w.tlvU32(0x0006, status)
        .tlvU16(0x0008, 0)
        .tlv(0x000C, DataForm::hexToBytes(SignOnBytes::DirectConnectionInfo));
    sendSnac(0x01, 0x1E, 0x0000001E, w.data());
}

void OscarPeer::sendSnac(quint16 family, quint16 subtype, quint32 requestId, const QByteArray &body)
{
    // When there is no session link, the SNAC is dropped without notice.
    if (m_session)
        m_session->sendSnac(family, subtype, requestId, body);
}
