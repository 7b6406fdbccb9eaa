/*
 * Serves one client connection on the session port. The constructor registers a table of SNAC
 * handlers keyed by family and subtype, starts a timer that aborts the link if no cookie arrives,
 * and sends the sign-on hello unless the SilentSession fault applies. Frames from OscarLink go
 * through onFrame. A channel-1 cookie is redeemed against the server state and makes the session
 * authenticated; only after that are channel-2 SNACs checked against the optional rate limit and
 * dispatched through the table. Other server code acts on the session through deliverMessage,
 * setRateLevel and the sign-off methods, and learns of it through its signals.
 */
#include "tools/server/sessionhandler.h"

#include "core/timescale.h"
#include "session/databytes.h"
#include "session/packetreader.h"
#include "tools/server/messagerouter.h"
#include "tools/server/serverstate.h"
#include "tools/server/signonreplies.h"
#include "tools/wire/oscarlink.h"

#include <QDateTime>

#include <QTcpSocket>
#include <algorithm>

namespace {

// Packs the family into the high 16 bits and the subtype into the low 16, so each pair gets its
// own key: family 0x04, subtype 0x06 gives 0x00040006.
constexpr quint32 key(quint16 family, quint16 subtype)
{
    return (quint32(family) << 16) | subtype;
}

quint32 requestIdOf(const FlapFrame &frame)
{
    return frame.snac().requestId();
}

// Whole seconds, truncated from TimeScale's milliseconds; used both for the sign-on time and for
// computing online time.
qint64 now()
{
    return TimeScale::msecsSinceEpoch() / 1000;
}

} // namespace

SessionHandler::SessionHandler(QTcpSocket *socket, ServerState *state, MessageRouter *router, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_router(router)
    , m_link(new OscarLink(socket, this))
{
    handle(0x01, 0x02, &SessionHandler::onClientReady);
    handle(0x01, 0x06, &SessionHandler::onRateRequest);
    // A pair registered with ignore is accepted silently, while a pair left out of the table is
    // logged as an unknown SNAC.
    handle(0x01, 0x08, &SessionHandler::ignore); // rate acknowledge
    handle(0x01, 0x0E, &SessionHandler::onOwnInfoRequest);
    handle(0x01, 0x11, &SessionHandler::ignore); // idle time
    handle(0x01, 0x17, &SessionHandler::onVersions);
    handle(0x01, 0x1E, &SessionHandler::onSetStatus);
    handle(0x02, 0x02, &SessionHandler::onLocationRights);
    handle(0x02, 0x04, &SessionHandler::ignore); // location info and capabilities
    handle(0x03, 0x02, &SessionHandler::onBuddyListRights);
    handle(0x03, 0x04, &SessionHandler::ignore); // add contacts
    handle(0x03, 0x05, &SessionHandler::ignore); // remove contacts
    handle(0x04, 0x02, &SessionHandler::ignore); // message parameters
    handle(0x04, 0x04, &SessionHandler::onIcbmParameters);
    handle(0x04, 0x06, &SessionHandler::onSendMessage);
    handle(0x09, 0x02, &SessionHandler::onPrivacyRights);
    for (quint16 subtype : {0x04, 0x05, 0x06, 0x07, 0x08}) // permit and deny lists
        handle(0x09, subtype, &SessionHandler::ignore);
    handle(0x15, 0x02, &SessionHandler::onMetaRequest);

    // The write mode and the first outgoing sequence must be set before the hello below is sent.
    m_link->setWriteMode(m_state->settings.sessionWriteMode);
    m_link->setSequence(m_state->firstSequence());
    m_state->checkSequence(m_link, QStringLiteral("session connection"));
    connect(m_link, &OscarLink::frameReceived, this, &SessionHandler::onFrame);
    // Only logs here: OscarLink aborts itself after emitting streamBroken, and its closed signal
    // then reaches the handler below.
    connect(m_link, &OscarLink::streamBroken, this,
            [this] { qCInfo(lcOscarServer) << "session" << m_uin << "lost the frame marker; dropped"; });
    // Stopping the cookie timer keeps it from calling abort on a link that has already closed.
    connect(m_link, &OscarLink::closed, this, [this] {
        m_cookieTimeout.stop();
        emit closed(this);
    });

    // Single-shot. It is stopped when a cookie is redeemed or the link closes; otherwise it aborts
    // the link once the scaled interval runs out.
    m_cookieTimeout.setSingleShot(true);
    m_cookieTimeout.setInterval(TimeScale::machineMs(m_state->settings.unauthenticatedTimeoutMs));
    connect(&m_cookieTimeout, &QTimer::timeout, this, [this] {
        qCInfo(lcOscarServer) << "session connection without a cookie timed out";
        m_link->abort();
    });
    m_cookieTimeout.start();

    // The cookie timer is already running, so a session left silent is still aborted if the client
    // never sends a cookie.
    if (m_state->settings.faults.applies(ServerFault::SilentSession)) {
        qCInfo(lcOscarServer) << "session connection left without a hello";
        return;
    }
    // The hello is a channel-1 frame holding the 4-byte value 1, the same version onCookie
    // requires from the client.
    m_link->sendFrame(ChannelSignOn, DataForm::hexToBytes("00000001"));
}

SessionHandler::~SessionHandler() = default;

void SessionHandler::handle(quint16 family, quint16 subtype, SnacHandler handler)
{
    m_handlers.insert(key(family, subtype), handler);
}

void SessionHandler::onFrame(const FlapFrame &frame)
{
    switch (frame.channel()) {
    case ChannelSignOn:
        onCookie(frame);
        break;
    case ChannelSnac:
        onSnac(frame);
        break;
    // A client sign-off closes the link once everything queued has been written, rather than
    // cutting it off at once.
    case ChannelSignOff:
        m_link->closeWhenWritten();
        break;
    default: // keep-alives (5) and anything else
        // The report is keyed by channel alone, so each unexpected channel is logged once.
        if (m_state->firstReport(frame.channel(), 0, 0))
            qCInfo(lcOscarServer) << "ignoring session frames on channel" << frame.channel();
        break;
    }
    // This runs after dispatch, so the frame that carries the cookie is emitted too, because
    // onCookie sets m_authenticated. Frames sent before the cookie never are.
    if (m_authenticated)
        emit frameReceived(this, frame.bytes()); // the parsed frame gives back its bytes
}

void SessionHandler::onCookie(const FlapFrame &frame)
{
    // A session is authenticated only once. Later sign-on frames are ignored and are not refused.
    if (m_authenticated) {
        if (m_state->firstReport(ChannelSignOn, 0, 1))
            qCInfo(lcOscarServer) << "ignoring a second sign-on frame on a session";
        return;
    }
    const QByteArray data = frame.data();
    // The sign-on data is a 32-bit version followed by TLVs; the cookie travels in TLV 6.
    PacketReader r(data);
    const quint32 version = r.u32();
    const QList<TLVEntry> tlvs = r.tlvs();
    QByteArray cookie;
    if (version != 1 || !findTlv(tlvs, 0x0006, &cookie)) {
        refuse("no cookie");
        return;
    }
    // redeem yields the number the cookie was issued for, and nullopt for a cookie it does not
    // know or that has already been redeemed.
    const std::optional<QString> uin = m_state->cookies.redeem(cookie);
    if (!uin) {
        refuse("an unknown or used cookie");
        return;
    }
    // The cookie has already been redeemed at this point, so a client that reconnects with the
    // same cookie is refused.
    if (m_state->settings.faults.applies(ServerFault::CloseAfterCookie, *uin)) {
        qCInfo(lcOscarServer).noquote() << "session of" << *uin << "closed after its cookie";
        m_link->abort();
        return;
    }
    // State is set and the timer stopped before authenticated is emitted, so receivers of the
    // signal already see the uin and the sign-on time.
    m_uin = *uin;
    m_authenticated = true;
    m_signOnTime = now();
    m_cookieTimeout.stop();
    emit authenticated(this);

    // Three unasked notices follow: the family list (1,3), the message of the day (1,13) and the
    // report interval (0B,02).
    notify(0x01, 0x03, SignOnReplies::serverFamilies());
    notify(0x01, 0x13, SignOnReplies::messageOfTheDay(m_state->settings.messageOfTheDay));
    notify(0x0B, 0x02, SignOnReplies::reportInterval());
}

void SessionHandler::refuse(const char *why)
{
    // Sends an empty channel-4 frame, then closes once it has been written; the resulting closed
    // signal stops the cookie timer.
    qCInfo(lcOscarServer) << "session refused:" << why;
    m_link->sendFrame(ChannelSignOff, {});
    m_link->closeWhenWritten();
}

void SessionHandler::onSnac(const FlapFrame &frame)
{
    const quint16 family = quint16(frame.snac().family());
    const quint16 subtype = quint16(frame.snac().subtype());
    // The checks run in order: SNACs before the cookie, then frames shorter than the 10-byte SNAC
    // header, then the rate limit, then the table lookup.
    if (!m_authenticated) {
        if (m_state->firstReport(ChannelSnac, 0xFFFF, 0))
            qCInfo(lcOscarServer) << "ignoring SNACs sent before the cookie";
        return;
    }
    if (frame.data().size() < 10) {
        if (m_state->firstReport(ChannelSnac, 0xFFFF, 1))
            qCInfo(lcOscarServer) << "ignoring channel-2 frames too short for a SNAC header";
        return;
    }
    // Only sessions whose rate request was answered with an enforced limit are counted. Unknown
    // SNACs are counted too, because the lookup comes later.
    if (m_rated && !withinRate(frame))
        return;
    const SnacHandler handler = m_handlers.value(key(family, subtype), nullptr);
    if (!handler) {
        if (m_state->firstReport(ChannelSnac, family, subtype))
            qCInfo(lcOscarServer).noquote()
                << QStringLiteral("ignoring unknown SNAC %1,%2")
                       .arg(QString::number(family, 16).toUpper(), QString::number(subtype, 16).toUpper());
        return;
    }
    (this->*handler)(frame);
}

// The level decays toward fast traffic and recovers with gaps: new = min(max, (old*(window-1) + ms
// since the last SNAC) / window). With window 80, level 6000 and a gap of 10 ms: (6000*79 + 10) /
// 80 = 5925. A window of 0 is treated as 1, which avoids division by zero and makes the level
// equal the gap itself.
bool SessionHandler::withinRate(const FlapFrame &frame)
{
    const RateLimit &limit = *m_state->settings.rateLimit;
    const qint64 nowMs = m_rateClock.elapsed();
    const qint64 window = std::max<quint32>(1, limit.window);
    m_rateLevel =
        std::min<qint64>(limit.maxLevel, (m_rateLevel * (window - 1) + (nowMs - m_rateLastMs)) / window);
    m_rateLastMs = nowMs;
    // Clamped at 0 before it goes out in the unsigned level field of 1,A.
    const quint32 level = quint32(std::max<qint64>(0, m_rateLevel));
    // The thresholds are tested from the lowest up. Clearing m_rated stops counting for the SNACs
    // that still arrive before the close, and makes setRateLevel return false.
    if (m_rateLevel < limit.disconnectLevel) {
        ++m_state->rateDisconnects;
        qCWarning(lcOscarServer).noquote() << "session of" << m_uin << "over its rate limit; closing";
        notify(0x01, 0x0A, SignOnReplies::rateChange(3, limit, level));
        m_link->sendFrame(ChannelSignOff, {});
        m_link->closeWhenWritten();
        m_rated = false;
        return false;
    }
    // The refused SNAC gets a 1-subtype error in its own family, echoing its request id, followed
    // by a "limited" rate change (code 3).
    if (m_rateLevel < limit.limitLevel) {
        ++m_state->rateRefusals;
        qCWarning(lcOscarServer).noquote() << "SNAC of" << m_uin << "refused: rate limit";
        constexpr quint16 RateLimited = 0x0002;
        PacketWriter error;
        error.u16(RateLimited);
        reply(frame, quint16(frame.snac().family()), 0x0001, error.data());
        notify(0x01, 0x0A, SignOnReplies::rateChange(3, limit, level));
        return false;
    }
    // The warning (code 2) is sent once on entering the alert zone. It is cleared (code 4) only
    // when the level climbs back to clearLevel. With the defaults, a level between 2000 and 2500
    // keeps the alert set without any notice.
    if (m_rateLevel < limit.alertLevel) {
        if (!m_rateAlert) {
            ++m_state->rateWarnings;
            qCInfo(lcOscarServer).noquote() << "session of" << m_uin << "warned: rate level" << level;
            notify(0x01, 0x0A, SignOnReplies::rateChange(2, limit, level));
        }
        m_rateAlert = true;
    } else if (m_rateAlert && m_rateLevel >= limit.clearLevel) {
        m_rateAlert = false;
        notify(0x01, 0x0A, SignOnReplies::rateChange(4, limit, level));
    }
    return true;
}

// The level is forced, and the clock is restarted so the next SNAC measures its gap from now. The
// alert flag is set to match the new level, so withinRate does not send a second warning for a
// level already below alertLevel.
bool SessionHandler::setRateLevel(quint32 level, quint16 code)
{
    if (!m_rated || !m_link->isOpen())
        return false;
    const RateLimit &limit = *m_state->settings.rateLimit;
    m_rateLevel = level;
    m_rateLastMs = m_rateClock.elapsed();
    m_rateAlert = level < limit.alertLevel;
    if (code == 0)
        return true; // the client learns of it from the refusals
    if (code == 2)
        ++m_state->rateWarnings;
    notify(0x01, 0x0A, SignOnReplies::rateChange(code, limit, level));
    return true;
}

// Echoes the request's id, so the client can pair the answer with its request.
void SessionHandler::reply(const FlapFrame &request, quint16 family, quint16 subtype, QByteArrayView body)
{
    m_link->sendSnac(family, subtype, requestIdOf(request), body);
}

// The counter is pre-incremented, so the first notice carries id 0x80000001.
void SessionHandler::notify(quint16 family, quint16 subtype, QByteArrayView body)
{
    // Unasked SNACs carry request ids with the top bit set, as real servers' do.
    m_link->sendSnac(family, subtype, 0x80000000u | ++m_notices, body);
}

QList<TLVEntry> SessionHandler::ownUserInfo() const
{
    // Status 0 is used until the client sets one. This always uses the long TLV form;
    // shortUserInfoTlvs affects only sender info in deliverMessage.
    return SignOnReplies::userInfo(m_status.value_or(0), m_signOnTime, now(), false);
}

// The sender's status and sign-on time describe the sender inside the 4,7. The recipient's session
// only supplies the link and the current time.
bool SessionHandler::deliverMessage(const IcbmText &message, quint32 senderStatus, qint64 senderSignOnTime)
{
    if (!m_link->isOpen())
        return false;
    const std::optional<QByteArray> body =
        Icbm::receiveBody(message, SignOnReplies::userInfo(senderStatus, senderSignOnTime, now(),
                                                           m_state->settings.shortUserInfoTlvs));
    if (!body) {
        qCWarning(lcOscarServer) << "a message for" << m_uin << "does not fit a frame; not delivered";
        return false;
    }
    notify(Icbm::Family, Icbm::ReceiveSubtype, *body);
    return true;
}

void SessionHandler::endForAnotherLogin()
{
    PacketWriter w;
    w.tlvU16(0x0009, 0x0001); // reason: the number logged in elsewhere
    m_link->sendFrame(ChannelSignOff, w.data());
    m_link->closeWhenWritten();
}

void SessionHandler::signOff()
{
    m_link->sendFrame(ChannelSignOff, {});
    m_link->closeWhenWritten();
}

void SessionHandler::dropSilently()
{
    m_link->abort();
}

void SessionHandler::onClientReady(const FlapFrame &)
{
    // Only the first 1,2 emits signedOn; repeats are ignored.
    if (m_signedOn)
        return;
    m_signedOn = true;
    emit signedOn(this);
}

void SessionHandler::onRateRequest(const FlapFrame &request)
{
    // With a configured limit, the reply announces that single class, and the session starts
    // counting from its first level. m_rateLastMs is 0 because the clock has just started. Without
    // a limit, the five announced classes are sent and nothing is enforced.
    if (const std::optional<RateLimit> &limit = m_state->settings.rateLimit) {
        reply(request, 0x01, 0x07, SignOnReplies::rateInformation(*limit));
        m_rated = true;
        m_rateAlert = false;
        m_rateLevel = limit->firstLevel();
        m_rateClock.start();
        m_rateLastMs = 0;
    } else {
        reply(request, 0x01, 0x07, SignOnReplies::rateInformation());
    }
    // The message of the day is sent again here, after already going out at cookie time.
    notify(0x01, 0x13, SignOnReplies::messageOfTheDay(m_state->settings.messageOfTheDay));
}

void SessionHandler::onOwnInfoRequest(const FlapFrame &request)
{
    // The setting chooses whether 1,F goes out as an unasked notice or echoes the request id.
    if (m_state->settings.ownInfoWithOwnRequestId)
        notify(0x01, 0x0F, SignOnReplies::ownInformation(m_uin, ownUserInfo()));
    else
        reply(request, 0x01, 0x0F, SignOnReplies::ownInformation(m_uin, ownUserInfo()));
}

void SessionHandler::onVersions(const FlapFrame &request)
{
    reply(request, 0x01, 0x18, SignOnReplies::serviceVersions());
}

void SessionHandler::onSetStatus(const FlapFrame &request)
{
    const QByteArray data = request.snac().data().toByteArray();
    PacketReader r(data);
    QByteArray value;
    // Only a TLV 6 of exactly 4 bytes counts as a status. Anything else is logged once with at
    // most 64 bytes of the body, and the status stays unchanged.
    if (findTlv(r.tlvs(), 0x0006, &value) && value.size() == 4) {
        m_status = PacketReader(value).u32();
        emit statusChanged(this, *m_status);
    } else if (m_state->firstReport(ChannelSnac, 0x01, 0x1E)) {
        qCInfo(lcOscarServer).noquote() << "a status SNAC without a readable status:"
                                        << DataForm::showHex(request.snac().data().first(
                                               std::min<qsizetype>(request.snac().data().size(), 64)));
    }
    // Real servers answer a status change with the user's information.
    if (m_state->settings.ownInfoWithOwnRequestId)
        notify(0x01, 0x0F, SignOnReplies::ownInformation(m_uin, ownUserInfo()));
    else
        reply(request, 0x01, 0x0F, SignOnReplies::ownInformation(m_uin, ownUserInfo()));
}

void SessionHandler::onLocationRights(const FlapFrame &request)
{
    reply(request, 0x02, 0x03, SignOnReplies::locationRights());
}

void SessionHandler::onBuddyListRights(const FlapFrame &request)
{
    reply(request, 0x03, 0x03, SignOnReplies::buddyListRights());
}

void SessionHandler::onIcbmParameters(const FlapFrame &request)
{
    reply(request, 0x04, 0x05, SignOnReplies::icbmParameters());
}

void SessionHandler::onSendMessage(const FlapFrame &request)
{
    const std::optional<IcbmText> message = Icbm::parseSendBody(request.snac().data());
    // Non-text messages and unreadable bodies are dropped without an error reply to the client.
    if (!message || message->channel != 1) {
        if (m_state->firstReport(ChannelSnac, Icbm::Family, Icbm::SendSubtype))
            qCInfo(lcOscarServer).noquote() << "ignoring a 4,6 that is no channel-1 text:"
                                            << DataForm::showHex(request.snac().data().first(
                                                   std::min<qsizetype>(request.snac().data().size(), 64)));
        return;
    }
    // route returning false produces error 4. An acknowledgement is sent only for a message that
    // was routed and whose sender asked for one.
    if (!m_router->route(m_uin, *message)) {
        constexpr quint16 RecipientOffline = 0x0004;
        reply(request, Icbm::Family, Icbm::ErrorSubtype, SignOnReplies::icbmError(RecipientOffline));
    } else if (message->ackRequested) {
        reply(request, Icbm::Family, Icbm::AckSubtype,
              SignOnReplies::icbmAck(message->cookie, message->channel, message->uin));
    }
}

void SessionHandler::onPrivacyRights(const FlapFrame &request)
{
    reply(request, 0x09, 0x03, SignOnReplies::privacyRights());
}

void SessionHandler::onMetaRequest(const FlapFrame &request)
{
    const std::optional<QByteArray> answer = SignOnReplies::metaReply(request.snac().data());
    if (answer)
        reply(request, 0x15, 0x03, *answer);
    else if (m_state->firstReport(ChannelSnac, 0x15, 0x02))
        qCInfo(lcOscarServer) << "ignoring a meta request it cannot answer";
}
