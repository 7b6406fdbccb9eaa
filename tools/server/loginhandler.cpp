/*
 * Serves one client on the login port over an OscarLink. The constructor sends the channel-1 hello
 * and starts an idle timer. onFrame passes channel 1 to onLogin and closes on channel 4. onLogin
 * reads the uin and roasted password, asks the shared ServerState's login policy, and replies on
 * channel 4 with either the session address and a fresh cookie, or an error URL and code.
 * ServerState also supplies the settings, sequence, faults, cookie issuing and the first-report
 * check that gates log lines.
 */
#include "tools/server/loginhandler.h"

#include "core/timescale.h"
#include "session/databytes.h"
#include "session/packetreader.h"
#include "tools/server/serverstate.h"
#include "tools/wire/oscarlink.h"

#include <QTcpSocket>

namespace {

// These are the TLV types used in the channel-1 login packet and the channel-4 reply.
constexpr quint16 TlvScreenName = 0x0001;
constexpr quint16 TlvRoastedPassword = 0x0002;
constexpr quint16 TlvErrorUrl = 0x0004;
constexpr quint16 TlvSessionAddress = 0x0005;
constexpr quint16 TlvCookie = 0x0006;
constexpr quint16 TlvErrorCode = 0x0008;

} // namespace

LoginHandler::LoginHandler(QTcpSocket *socket, ServerState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_link(new OscarLink(socket, this))
{
    m_link->setWriteMode(m_state->settings.loginWriteMode);
    m_link->setSequence(m_state->firstSequence());
    m_state->checkSequence(m_link, QStringLiteral("login connection"));
    connect(m_link, &OscarLink::frameReceived, this, &LoginHandler::onFrame);
    connect(m_link, &OscarLink::streamBroken, this,
            [] { qCInfo(lcOscarServer) << "login connection lost the frame marker; dropped"; });
    connect(m_link, &OscarLink::closed, this, [this] {
        // The timer stops once the link has closed, so it cannot abort a link that is already
        // finished.
        m_idleTimeout.stop();
        emit closed(this);
    });

    // A client that neither logs in nor leaves after its answer is dropped.
    m_idleTimeout.setSingleShot(true);
    m_idleTimeout.setInterval(TimeScale::machineMs(m_state->settings.unauthenticatedTimeoutMs));
    connect(&m_idleTimeout, &QTimer::timeout, m_link, &OscarLink::abort);
    m_idleTimeout.start();

    // The hello goes out right away; the client's login packet is its answer to it.
    m_link->sendFrame(ChannelSignOn, DataForm::hexToBytes("00000001"));
}

LoginHandler::~LoginHandler() = default;

void LoginHandler::onFrame(const FlapFrame &frame)
{
    switch (frame.channel()) {
    case ChannelSignOn:
        onLogin(frame);
        break;
    case ChannelSignOff:
        // The client's goodbye after it has its cookie.
        m_link->closeWhenWritten();
        break;
    default:
        // The report key ORs 0x80 into the channel, the same form that onLogin uses for its own
        // channel-1 reports.
        if (m_state->firstReport(0x80 | frame.channel(), quint16(frame.snac().family()),
                                 quint16(frame.snac().subtype())))
            qCInfo(lcOscarServer).noquote()
                << QStringLiteral("login connection: ignoring a channel-%1 frame (SNAC %2,%3)")
                       .arg(frame.channel())
                       .arg(frame.snac().family(), 0, 16)
                       .arg(frame.snac().subtype(), 0, 16);
        break;
    }
}

void LoginHandler::onLogin(const FlapFrame &frame)
{
    const QByteArray data = frame.data();
    PacketReader r(data);
    const quint32 version = r.u32();
    // A channel-1 frame holding only the version is a hello and needs no answer.
    if (r.atEnd())
        return; // the client's hello alone: the login packet follows
    // Only one login packet is answered per connection, and only with version 1. The report key
    // uses subtype 1 for a repeated packet and 2 for a wrong version.
    if (m_answered || version != 1) {
        if (m_state->firstReport(0x80 | ChannelSignOn, 0, m_answered ? 1 : 2))
            qCInfo(lcOscarServer) << "login connection: ignoring an unexpected channel-1 frame";
        return;
    }
    const QList<TLVEntry> tlvs = r.tlvs();
    QByteArray screenName;
    QByteArray roasted;
    // A missing TLV leaves its bytes empty, and the policy then decides on an empty uin or
    // password.
    findTlv(tlvs, TlvScreenName, &screenName);
    findTlv(tlvs, TlvRoastedPassword, &roasted);
    const QString uin = QString::fromLatin1(screenName);
    // Roasting is an XOR, so roasting again gives the password back.
    const QByteArray password = DataForm::roastPassword(roasted);

    // m_answered is set before the fault check, so a login left unanswered still blocks a second
    // one on the same connection.
    m_answered = true;
    emit attempted(uin);
    const LoginPolicy::Decision decision = m_state->loginPolicy.decide(uin, password, m_state->accounts);
    if (m_state->settings.faults.applies(ServerFault::NoLoginReply, uin)) {
        qCInfo(lcOscarServer).noquote() << "login of" << uin << "left without an answer";
        return;
    }

    // TLV 1 first: the bot acts on TLVs 4, 5 and 6 only after it has seen its number.
    PacketWriter reply;
    reply.tlv(TlvScreenName, screenName);
    if (decision.accepted) {
        // The cookie is issued under this uin, with the configured length, from the shared
        // generator.
        const QByteArray cookie =
            m_state->cookies.issue(uin, m_state->settings.cookieLength, m_state->random);
        reply.tlv(TlvSessionAddress, m_state->sessionAddress.toLatin1()).tlv(TlvCookie, cookie);
        m_link->sendFrame(ChannelSignOff, reply.data());
        emit accepted(uin, cookie);
    } else {
        QByteArray url = m_state->settings.errorUrl;
        // The code is added in decimal, so with code 24 the URL ends in "?code=24", while TLV 8
        // carries the same value as a 16-bit number.
        url += "?code=" + QByteArray::number(decision.errorCode);
        reply.tlv(TlvErrorUrl, url).tlvU16(TlvErrorCode, decision.errorCode);
        m_link->sendFrame(ChannelSignOff, reply.data());
        // A refused client gets nothing more: the server closes, as real ones do.
        if (!m_state->settings.faults.applies(ServerFault::KeepRefusedLoginOpen, uin))
            m_link->closeWhenWritten();
        emit refused(uin, decision.errorCode);
    }
}
