#include "session/icqsession.h"

#include "core/cp1251.h"
#include "core/softassert.h"
#include "session/connectionlog.h"
#include "session/incomingreader.h"
#include "session/loginexchange.h"
#include "session/messagesender.h"
#include "session/packetreader.h"
#include "session/socketcontrol.h"
#include "session/statuschange.h"
#include "storage/textfile.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcSession, "korvane.session", QtInfoMsg)

namespace {

const QString RefusedTitle = QStringLiteral("Ошибка ввода логина или пароля");
const QString RefusedText =
    QStringLiteral("Ошибка подключения. Она могла возникнуть из-за того, что Вы не правильно "
                   "ввели логин или пароль, либо превышен лимит подключений к серверу.");

QString hexNumber(int n)
{
    return QString::number(n, 16).toUpper();
}

bool isSlot(int slot)
{
    return slot >= 1 && slot <= IcqSession::MaxSlot;
}

} // namespace

IcqSession::IcqSession(QObject *parent)
    : QObject(parent)
    , m_drain(
          this, [this](int slot, const QByteArray &frame) { dispatch(slot, FlapFrame::read(frame)); },
          [this](int slot) { onSessionConnectionEnded(slot, LoginFailure::SessionClosed); },
          [this](const QString &line) { trace(line); })
{
    m_paceClock.start();
    m_snacs.add(0x0001, 0x0003, [this](int slot, const SnacView &) { slotAt(slot).signOn.onServerReady(); });
    m_snacs.add(0x0001, 0x0018, [this](int slot, const SnacView &) { slotAt(slot).signOn.onVersions(); });
    m_snacs.add(0x0001, 0x0007,
                [this](int slot, const SnacView &s) { slotAt(slot).signOn.onRateInfo(s.data()); });
    m_snacs.add(0x0001, 0x000A, [this](int slot, const SnacView &s) { onRateChange(slot, s); });
    // Own online information and meta replies: nothing in the bot uses them.
    m_snacs.add(0x0001, 0x000F, [](int, const SnacView &) {});
    m_snacs.add(0x0009, 0x0003,
                [this](int slot, const SnacView &) { slotAt(slot).signOn.onPrivacyRights(); });
    m_snacs.add(0x0004, 0x0007, [this](int slot, const SnacView &s) { readMessage(slot, s); });
    m_snacs.add(0x0004, 0x0001, [this](int slot, const SnacView &s) { onMessageError(slot, s); });
    m_snacs.add(0x0003, 0x000B,
                [this](int, const SnacView &s) { readBuddy(s, QStringLiteral(" is OnLine")); });
    m_snacs.add(0x0003, 0x000C,
                [this](int, const SnacView &s) { readBuddy(s, QStringLiteral(" is Off-Line")); });
    m_snacs.add(0x0015, 0x0003, [](int, const SnacView &) {});
}

IcqSession::~IcqSession() = default;

// --- slots -------------------------------------------------------------------------

IcqSession::Slot *IcqSession::findSlot(int slot)
{
    return m_slots.find(slot);
}

const IcqSession::Slot *IcqSession::findSlot(int slot) const
{
    return m_slots.find(slot);
}

IcqSession::Slot &IcqSession::slotAt(int slot)
{
    Slot &s = m_slots.at(slot);
    if (!s.session) {
        s.session = this;
        s.number = slot;
        s.signOn.setLink(&s);
        m_drain.add(slot, s.frames);
    }
    return s;
}

QString IcqSession::loginUin(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->netUin : QString();
}

QString IcqSession::sessionUin(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->workUin : QString();
}

qint32 IcqSession::slotSequence(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->sequence : 0;
}

SocketControl *IcqSession::loginSocket(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->login.socket : nullptr;
}

SocketControl *IcqSession::sessionSocket(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->work : nullptr;
}

QList<int> IcqSession::slotNumbers() const
{
    return m_slots.numbers();
}

IcqSession::LoginPhase IcqSession::loginPhase(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->phase : LoginPhase::Idle;
}

bool IcqSession::loginInProgress(int slot) const
{
    const LoginPhase phase = loginPhase(slot);
    return phase == LoginPhase::LoggingIn || phase == LoginPhase::SigningOn;
}

std::optional<Credentials> IcqSession::lastSuccessfulLogin(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->login.lastGood : std::nullopt;
}

Credentials IcqSession::lastLoginAttempt(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->login.attempt : Credentials{};
}

bool IcqSession::lastLoginRefused(int slot) const
{
    const Slot *s = findSlot(slot);
    return s && s->login.attemptRefused;
}

SocketControl *IcqSession::loginConnection(int slot)
{
    Slot &s = slotAt(slot);
    SocketControl *&net = s.login.socket;
    if (!net) {
        net = new SocketControl(this);
        connect(net, &SocketControl::alert, this, &IcqSession::alert);
        connect(net, &SocketControl::dataArrived, this,
                [this, slot](const QByteArray &data) { onLoginData(slot, data); });
        connect(net, &SocketControl::connectFailed, this,
                [this, slot] { onLoginConnectionEnded(slot, LoginFailure::NoConnection); });
        connect(net, &SocketControl::closedByPeer, this,
                [this, slot] { onLoginConnectionEnded(slot, LoginFailure::LoginClosed); });
    }
    return net;
}

SocketControl *IcqSession::sessionConnection(int slot)
{
    Slot &s = slotAt(slot);
    if (!s.work) {
        s.work = new SocketControl(this);
        s.frames.socket = s.work;
        connect(s.work, &SocketControl::alert, this, &IcqSession::alert);
        connect(s.work, &SocketControl::dataArrived, this,
                [this, slot](const QByteArray &data) { m_drain.arrived(slot, data); });
        connect(s.work, &SocketControl::connectFailed, this,
                [this, slot] { onSessionConnectionEnded(slot, LoginFailure::NoConnection); });
        connect(s.work, &SocketControl::closedByPeer, this,
                [this, slot] { onSessionConnectionEnded(slot, LoginFailure::SessionClosed); });
    }
    return s.work;
}

void IcqSession::resetSession(Slot &slot)
{
    slot.frames.reset();
    slot.signOn.reset();
    // A new connection's server announces its own classes; frames for the old one are void.
    // The messages wait for the next sign-on.
    slot.sender.resetConnection();
    slot.sender.stopPace();
}

void IcqSession::startLogin(int slot, const Credentials &credentials, const ServerAddress &server)
{
    KORVANE_ASSERT(isSlot(slot), return );
    Slot &s = slotAt(slot);
    // The bot being logged in; a number that is not one leaves mainUin as it was, and the
    // server's reply then names no number we wait for.
    if (const std::optional<qint32> uin = credentials.uin())
        m_mainUin = *uin;
    m_mainPassword = credentials.password;
    // A number this program logs in with is one of its own from now on.
    emit loginStarted(credentials.number);
    s.netUin = credentials.number;
    s.login.attempt = credentials;
    s.login.attemptRefused = false;
    s.login.begin(m_mainUin, credentials.number, credentials.password);
    s.phase = LoginPhase::LoggingIn;
    m_currentLoginSlot = slot;

    if (!s.login.deadline) {
        s.login.deadline = new QTimer(this);
        s.login.deadline->setSingleShot(true);
        connect(s.login.deadline, &QTimer::timeout, this, [this, slot] { loginDeadlinePassed(slot); });
    }
    s.login.deadline->start(std::max(1, m_loginTimeoutMs));

    loginConnection(slot);
    s.login.open(server.host, server.port);
}

bool IcqSession::loginDeadlinePending(int slot) const
{
    const Slot *s = findSlot(slot);
    return s && s->login.deadlinePending();
}

void IcqSession::loginDeadlinePassed(int slot)
{
    if (Slot *s = findSlot(slot))
        s->login.stopDeadline();
    failLogin(slot, LoginFailure::TimedOut);
}

void IcqSession::startLogin(int slot, const QString &numberText, const QString &host, quint16 port)
{
    startLogin(slot, Credentials{numberText, m_mainPassword}, ServerAddress{host, port});
}

void IcqSession::closeSlot(int slot)
{
    Slot *s = findSlot(slot);
    if (!s)
        return;
    s->phase = LoginPhase::Idle;
    s->login.stopDeadline();
    s->login.close();
    if (s->work) {
        s->work->closeConnection();
        resetSession(*s);
    }
}

void IcqSession::closeAll()
{
    for (const int slot : slotNumbers())
        closeSlot(slot);
}

void IcqSession::releaseSlot(int slot)
{
    if (Slot *s = findSlot(slot)) {
        s->netUin.clear();
        s->workUin.clear();
    }
}

// --- login connection ----------------------------------------------------------------

void IcqSession::onLoginData(int slot, const QByteArray &data)
{
    m_currentLoginSlot = slot;
    trace(QStringLiteral("SERVER SEND: LEN - %1").arg(data.size()));
    bool desynced = false;
    const QList<QByteArray> frames = slotAt(slot).login.feed(data, &desynced);
    if (desynced)
        trace(QStringLiteral("login connection %1 lost the frame marker; damaged bytes dropped").arg(slot));
    for (const QByteArray &bytes : frames) {
        // A hand-over closes this connection; whatever followed the reply is of no use.
        if (!findSlot(slot)->login.pending())
            break;
        handleLoginFrame(slot, FlapFrame::read(bytes));
    }
}

void IcqSession::handleLoginFrame(int slot, const FlapFrame &frame)
{
    Slot &s = slotAt(slot);
    LoginExchange::Reply reply;
    switch (s.login.handle(frame, &reply)) {
    case LoginConnection::Step::None:
        return;
    case LoginConnection::Step::OtherNumber:
        trace(QStringLiteral("login reply for another number ignored"));
        return;
    case LoginConnection::Step::Refused:
        s.login.attemptRefused = true;
        emit alert(RefusedTitle, RefusedText, QStringLiteral("login-refused"));
        emit loginRefused(slot);
        // We close the login connection ourselves: some servers leave it open.
        failLogin(slot, LoginFailure::Refused, reply.errorCode);
        return;
    case LoginConnection::Step::NoHandOver:
        trace(QStringLiteral("login reply without session address or cookie ignored"));
        return;
    case LoginConnection::Step::HandOver:
        handOver(slot, reply.cookie, reply.host, reply.port);
        return;
    }
}

void IcqSession::handOver(int slot, const QByteArray &cookie, const QString &host, quint16 port)
{
    Slot &s = slotAt(slot);
    m_authCookie = cookie;
    m_bosHost = host;
    m_bosPort = port;

    // Goodbye on the login connection, which then closes (queued bytes still go out).
    s.login.finish();
    trace(QStringLiteral("Autorization complite"));

    // The bot keeps its slot: the session connection is the login's own slot's.
    s.workUin = s.netUin;
    s.phase = LoginPhase::SigningOn;
    SocketControl *connection = sessionConnection(slot);
    connection->closeConnection();
    resetSession(s);
    s.signOn.start(cookie);
    connection->connectToHost(host, port);
    emit handedOver(slot);
}

void IcqSession::onLoginConnectionEnded(int slot, LoginFailure why)
{
    // After the hand-over or a refusal we closed it ourselves; only a log-in still
    // waiting for its reply is cut by this.
    const Slot *s = findSlot(slot);
    if (!s || s->phase != LoginPhase::LoggingIn || !s->login.pending())
        return;
    failLogin(slot, why);
}

void IcqSession::onSessionConnectionEnded(int slot, LoginFailure why)
{
    // What the server sent before it closed (a sign-off frame, say) is handled first.
    if (why == LoginFailure::SessionClosed && m_drain.closedWithFramesWaiting(slot))
        return;
    switch (loginPhase(slot)) {
    case LoginPhase::SigningOn:
        failLogin(slot, why);
        break;
    case LoginPhase::SignedOn:
        endSession(slot, SessionEnd::ServerClosed);
        break;
    default:
        break;
    }
}

void IcqSession::failLogin(int slot, LoginFailure why, std::optional<quint16> errorCode)
{
    if (!loginInProgress(slot))
        return;
    const QString number = slotAt(slot).login.attempt.number;
    closeSlot(slot);

    QString line;
    switch (why) {
    case LoginFailure::NoConnection:
        line = ConnectionLog::NoConnectionText.arg(number);
        break;
    case LoginFailure::LoginClosed:
        line = ConnectionLog::LoginClosedText.arg(number);
        break;
    case LoginFailure::Refused:
        line = ConnectionLog::refusedLine(number, errorCode);
        break;
    case LoginFailure::SessionClosed:
    case LoginFailure::SignedOff:
        line = ConnectionLog::SignOnCutText.arg(number);
        break;
    case LoginFailure::TimedOut:
        line = ConnectionLog::TimedOutText.arg(number);
        break;
    }
    trace(line);
    qCInfo(lcSession).noquote() << "slot" << slot << line;
    ConnectionLog::prepend(line);
    emit loginFailed(slot, why);
}

void IcqSession::endSession(int slot, SessionEnd how)
{
    if (!isSignedOn(slot))
        return;
    const QString number = slotAt(slot).workUin;
    closeSlot(slot);

    QString line;
    switch (how) {
    case SessionEnd::ServerClosed:
        line = ConnectionLog::SessionClosedText.arg(number);
        break;
    case SessionEnd::SignedOff:
        line = ConnectionLog::SignedOffText.arg(number);
        break;
    case SessionEnd::AnotherClient:
        line = ConnectionLog::AnotherClientText.arg(number);
        break;
    }
    trace(line);
    qCInfo(lcSession).noquote() << "slot" << slot << line;
    ConnectionLog::prepend(line);
    emit sessionLost(slot, how);
}

void IcqSession::onSignOffFrame(int slot, const FlapFrame &frame)
{
    // TLV 9 (the reason) 1: the number logged in from another client.
    SessionEnd how = SessionEnd::SignedOff;
    for (const TLVEntry &tlv : frame.tlvs()) {
        if (tlv.type == 0x0009 && tlv.value.size() == 2 && tlv.value.at(0) == 0 && tlv.value.at(1) == 1)
            how = SessionEnd::AnotherClient;
    }
    if (isSignedOn(slot))
        endSession(slot, how);
    else
        failLogin(slot, LoginFailure::SignedOff);
}

// --- session connection ------------------------------------------------------------

void IcqSession::dispatchFrame(int slot, QByteArrayView frame)
{
    KORVANE_ASSERT(isSlot(slot), return );
    dispatch(slot, FlapFrame::read(frame));
}

void IcqSession::dispatch(int slot, const FlapFrame &frame)
{
    const SnacView snac = frame.snac();
    trace(QStringLiteral("<== SNAC %1, %2").arg(hexNumber(snac.family()), hexNumber(snac.subtype())));
    switch (frame.channel()) {
    case ChannelSignOff:
        // The server ends the session: the slot is closed and its loss reported.
        trace(QStringLiteral("ERROR"));
        onSignOffFrame(slot, frame);
        return;
    case ChannelSignOn:
        if (LoginExchange::isHello(frame))
            slotAt(slot).signOn.onHello();
        return;
    case ChannelSnac:
        break;
    default:
        return;
    }

    m_snacs.dispatch(slot, snac);
}

// --- sending -----------------------------------------------------------------------

qint32 IcqSession::takeSequence(int slot)
{
    // A slot without a hello yet goes on from the last number built on any slot.
    Slot &s = slotAt(slot);
    if (s.sequence != 0)
        m_nextSequence = s.sequence;
    const qint32 sequence = m_nextSequence;
    m_nextSequence = sequence < std::numeric_limits<qint32>::max() ? sequence + 1 : 1;
    s.sequence = m_nextSequence;
    return sequence;
}

bool IcqSession::sendFrame(int slot, quint8 channel, const QByteArray &payload)
{
    Slot *s = findSlot(slot);
    if (!s || !s->work) {
        trace(QStringLiteral("slot %1 has no session connection; nothing sent").arg(slot));
        return false;
    }
    if (payload.size() > 0xFFFF) {
        trace(QStringLiteral("frame longer than 65535 bytes; nothing sent"));
        return false;
    }
    s->sender.outbox().addFrame(channel, payload);
    sendPaced(slot);
    return true;
}

void IcqSession::sendPaced(int slot)
{
    // While a sign-on step builds its frames they wait, so the step's frames go together.
    if (m_holdingWrites > 0) {
        if (!m_heldSlots.contains(slot))
            m_heldSlots.append(slot);
        return;
    }
    Slot *s = findSlot(slot);
    if (!s || !s->work)
        return;
    // Everything this pass lets go is numbered and paced frame by frame, gathered, and
    // written in one call; it counts as sent once the connection has taken it.
    const qint32 slotSequence = s->sequence;
    const qint32 nextSequence = m_nextSequence;
    SlotSender::Pass pass = s->sender.take(
        m_paceClock.elapsed(), s->work->canSend(), s->phase == LoginPhase::SignedOn,
        [this, slot](quint8 channel, const QByteArray &payload) {
            return PacketWriter::flap(channel, quint16(takeSequence(slot)), payload);
        },
        [this](const QString &line) { trace(line); });
    if (pass.waitMs >= 0)
        s->sender.armPace(
            this, [this, slot] { sendPaced(slot); }, pass.waitMs);
    // The log-in time-out is the server's to keep: a sign-on frame the server's own class
    // holds back does not spend it.
    if (pass.waitMs > 0 && s->phase == LoginPhase::SigningOn && s->login.deadlinePending()) {
        const qint64 want = pass.waitMs + std::max(1, m_loginTimeoutMs);
        if (s->login.deadline->remainingTime() < want)
            s->login.deadline->start(int(std::min<qint64>(want, std::numeric_limits<int>::max())));
    }
    if (!pass.bytes.isEmpty() && !s->work->sendData(pass.bytes)) {
        // Nothing left: the messages keep their places, the sequence and the pace their
        // state, and they wait for the next sign-on.
        s->sequence = slotSequence;
        m_nextSequence = nextSequence;
        s->sender.undo(pass);
        pass.messages.clear();
    }
    s->sender.tellBacklog(numberOf(*s), [this](const QString &line) { trace(line); });
    for (const Outbox::Message &message : std::as_const(pass.messages))
        emit messageWritten(slot, message.toUin);
}

void IcqSession::holdWrites()
{
    ++m_holdingWrites;
}

void IcqSession::releaseWrites()
{
    if (--m_holdingWrites > 0)
        return;
    for (const int slot : std::exchange(m_heldSlots, {}))
        sendPaced(slot);
}

int IcqSession::pacedFrames(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? int(std::min<qsizetype>(s->sender.outbox().frameCount() + s->sender.outbox().messageCount(),
                                       std::numeric_limits<int>::max()))
             : 0;
}

qsizetype IcqSession::waitingFor(int slot, Outbox::Kind kind, const QString &toUin) const
{
    const Slot *s = findSlot(slot);
    return s ? s->sender.outbox().waitingFor(kind, toUin) : 0;
}

bool IcqSession::probeWaiting(int slot) const
{
    const Slot *s = findSlot(slot);
    return s && s->sender.outbox().hasProbe();
}

const RatePacer *IcqSession::ratePacer(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? &s->sender.pacer() : nullptr;
}

bool IcqSession::sendMessageOn(int slot, const QString &txt, const QString &toUIN, Outbox::Kind kind)
{
    return queueOn(slot, txt, toUIN, kind, Outbox::Form::Whole, 0, -1);
}

bool IcqSession::sendPartsOn(int slot, const QString &text, const QString &toUIN, Outbox::Kind kind,
                             Outbox::Form form, qsizetype from, qsizetype length)
{
    return queueOn(slot, text, toUIN, kind, form, from, length);
}

bool IcqSession::sendLineOn(int slot, const QString &text, const QString &toUIN, Outbox::Kind kind,
                            Outbox::Form form, const Outbox::Source &source, qsizetype from, qsizetype length)
{
    return queueOn(slot, text, toUIN, kind, form, from, length, source);
}

bool IcqSession::sendPartOn(int slot, const QString &part, const QString &toUIN, bool first, bool last,
                            Outbox::Kind kind)
{
    return queueOn(slot, part, toUIN, kind, Outbox::Form::Whole, 0, -1, {}, PartOf{first, last});
}

void IcqSession::withdrawQueued(const QString &toUin)
{
    for (const int slot : slotNumbers()) {
        if (Slot *s = findSlot(slot))
            s->sender.outbox().withdraw(toUin);
    }
}

bool IcqSession::queueOn(int slot, const QString &text, const QString &toUIN, Outbox::Kind kind,
                         Outbox::Form form, qsizetype from, qsizetype length, const Outbox::Source &source,
                         std::optional<PartOf> part)
{
    Slot *s = findSlot(slot);
    if (!s || !s->work) {
        trace(QStringLiteral("slot %1 has no session connection; nothing sent").arg(slot));
        return false;
    }
    // Whole messages are checked now, so the caller hears of one that can never go; parts
    // always fit.
    const qsizetype size = form == Outbox::Form::Whole ? (length < 0 ? text.size() - from : length) : 0;
    const QString refusal = MessageSender::refusal(Cp1251::encode(toUIN).size(), size);
    if (!refusal.isEmpty()) {
        trace(QStringLiteral("message to %1 not sent: %2").arg(toUIN, refusal));
        qCWarning(lcSession).noquote() << "message to" << toUIN << "not sent:" << refusal;
        return false;
    }
    if (!s->sender.outbox().hasDropReport())
        s->sender.outbox().setDropReport(
            [this, slot](Outbox::Kind, const QString &to, const QStringList &writers) {
                if (Slot *dropped = findSlot(slot))
                    dropped->sender.tellDropped(numberOf(*dropped), to, writers, m_paceClock.elapsed(),
                                                [this](const QString &line) { trace(line); });
            });
    // Written now or once the writes it may tell of are durable, its age counted from now.
    m_durableHold.pass(
        [this, slot, kind, form, toUIN, text, from, length, source, part, at = SlotSender::ageNowMs()] {
            Slot *held = findSlot(slot);
            if (!held || !held->work)
                return;
            if (part)
                held->sender.outbox().addPart(kind, toUIN, text, at, part->first, part->last);
            else
                held->sender.outbox().add(kind, form, toUIN, text, at, from, length, source);
            sendPaced(slot);
        });
    return true;
}

void IcqSession::setOnlineStatus(int status)
{
    const std::optional<QByteArray> payload = StatusChange::statusPayload(status);
    if (!payload)
        return;
    // Every slot that has been through a session hello, also one whose connection is gone.
    for (const int slot : slotNumbers()) {
        if (const Slot *s = findSlot(slot); !s || s->sequence == 0 || s->signOn.awaitingHello())
            continue;
        if (sendFrame(slot, ChannelSnac, *payload))
            m_currentStatus = status;
    }
}

void IcqSession::trace(const QString &txt)
{
    qCDebug(lcSession).noquote() << txt;
    emit traced(txt);
}

// --- the server's rate changes ------------------------------------------------------

void IcqSession::onRateChange(int slot, const SnacView &snac)
{
    // The server's own count of a class is the one that matters.
    if (const std::optional<RateClass> rate = RatePacer::parseRateChange(snac.data())) {
        Slot &s = slotAt(slot);
        s.sender.pacer().update(*rate, m_paceClock.elapsed());
        if (giveUpOnRates(slot))
            return;
        s.sender.boundOutbox();
        // The pace is worked out anew from the level the server gave.
        s.sender.stopPace();
        sendPaced(slot);
    }
}

bool IcqSession::giveUpOnRates(int slot)
{
    Slot *s = findSlot(slot);
    if (!s)
        return false;
    const std::optional<RateClass> unmet = s->sender.pacer().unmetClass();
    if (!unmet)
        return false;
    // Nothing could go on such a connection, the watchdog's probe neither: the number
    // logs in again, and the log says why.
    const LoginPhase phase = s->phase;
    const QString line = ConnectionLog::UnmetRateText.arg(numberOf(*s)).arg(unmet->id);
    closeSlot(slot);
    trace(line);
    qCInfo(lcSession).noquote() << "slot" << slot << line;
    ConnectionLog::prepend(line);
    if (phase == LoginPhase::SignedOn)
        emit sessionLost(slot, SessionEnd::ServerClosed);
    else
        emit loginFailed(slot, LoginFailure::SignedOff);
    return true;
}

void IcqSession::onMessageError(int slot, const SnacView &snac)
{
    // Code 2: the server refused the message for its rate; it is not lost but sent again.
    constexpr quint16 RateExceeded = 0x0002;
    PacketReader r = snac.reader();
    const quint16 code = r.u16();
    if (r.failed() || code != RateExceeded)
        return;
    Slot &s = slotAt(slot);
    if (!s.sender.refused(snac.requestId(), 0x0004, 0x0006, m_paceClock.elapsed()))
        return;
    trace(QStringLiteral("message refused for the rate; it waits to go again"));
    sendPaced(slot);
}

// --- incoming readers --------------------------------------------------------------

void IcqSession::readBuddy(const SnacView &snac, const QString &what)
{
    const std::optional<QByteArray> number = IncomingReader::userNumber(snac.data());
    if (!number || number->isEmpty())
        return;
    trace(QStringLiteral("User ") + Cp1251::decode(*number) + what);
}

// --- the link of each slot's sign-on -------------------------------------------------

void IcqSession::Slot::send(quint8 channel, const QByteArray &payload, const QString &traceLine)
{
    session->sendFrame(number, channel, payload);
    if (!traceLine.isEmpty())
        session->trace(traceLine);
}

void IcqSession::Slot::trace(const QString &line)
{
    session->trace(line);
}

void IcqSession::Slot::holdWrites()
{
    session->holdWrites();
}

void IcqSession::Slot::releaseWrites()
{
    session->releaseWrites();
}

void IcqSession::Slot::startSequence()
{
    sequence = number * SequenceStep;
}

bool IcqSession::Slot::rateClasses(QByteArrayView data)
{
    if (const std::optional<RatePacer::Announcement> announcement = RatePacer::parseRateInfo(data))
        sender.pacer().announce(*announcement, session->m_paceClock.elapsed());
    else
        session->trace(QStringLiteral("rate classes unreadable; sending unpaced"));
    if (session->giveUpOnRates(number))
        return false;
    sender.boundOutbox();
    return true;
}

void IcqSession::Slot::signedOn()
{
    phase = LoginPhase::SignedOn;
    login.signedOn();
}

void IcqSession::Slot::postLogin()
{
    if (session->m_postLogin)
        session->m_postLogin(number);
}

qint32 IcqSession::Slot::loginUin()
{
    return login.uin();
}

void IcqSession::Slot::releaseMessages()
{
    sender.setHoldMessages(false);
    if (const int dropped = sender.outbox().dropOlderThanMaxAge(SlotSender::ageNowMs()); dropped > 0) {
        const QString line = ConnectionLog::StaleDroppedText.arg(workUin).arg(dropped);
        session->trace(line);
        ConnectionLog::prepend(line);
    }
    session->sendPaced(number);
}

void IcqSession::Slot::finished()
{
    emit session->signedOn(number);
}
