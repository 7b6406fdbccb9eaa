#include "session/icqsession.h"

#include "core/cp1251.h"
#include "core/softassert.h"
#include "core/timescale.h"
#include "session/connectionlog.h"
#include "session/incomingreader.h"
#include "session/loginexchange.h"
#include "session/messagesender.h"
#include "session/packetreader.h"
#include "session/socketcontrol.h"
#include "session/statuschange.h"
#include "storage/textfile.h"

#include <QLoggingCategory>
#include <QMetaMethod>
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
          [this](int slot) { slotAt(slot).onSessionConnectionEnded(LoginFailure::SessionClosed); },
          [this](const QString &line) { trace(line); })
{
    m_paceClock.start();
    const auto buddy = [this](const SnacView &snac, const QString &what) {
        const std::optional<QByteArray> number = IncomingReader::userNumber(snac.data());
        if (number && !number->isEmpty())
            trace(QStringLiteral("User ") + Cp1251::decode(*number) + what);
    };
    m_snacs.add(0x0001, 0x0003, [this](int slot, const SnacView &) { slotAt(slot).signOn.onServerReady(); });
    // The versions' answer asks for the rate classes: their answer times the round trip.
    m_snacs.add(0x0001, 0x0018, [this](int slot, const SnacView &) {
        Slot &s = slotAt(slot);
        s.ratesAskedMs = m_paceClock.elapsed();
        s.signOn.onVersions();
    });
    m_snacs.add(0x0001, 0x0007, [this](int slot, const SnacView &snac) {
        Slot &s = slotAt(slot);
        if (s.ratesAskedMs >= 0)
            s.sender.noteRoundTrip(m_paceClock.elapsed() - std::exchange(s.ratesAskedMs, -1));
        s.signOn.onRateInfo(snac.data());
    });
    m_snacs.add(0x0001, 0x000A, [this](int slot, const SnacView &s) { slotAt(slot).onRateChange(s); });
    // Own online information and meta replies: nothing in the bot uses them.
    m_snacs.add(0x0001, 0x000F, [](int, const SnacView &) {});
    m_snacs.add(0x0009, 0x0003,
                [this](int slot, const SnacView &) { slotAt(slot).signOn.onPrivacyRights(); });
    m_snacs.add(0x0004, 0x0007, [this](int slot, const SnacView &s) { readMessage(slot, s); });
    m_snacs.add(0x0004, 0x0001, [this](int slot, const SnacView &s) { slotAt(slot).onMessageError(s); });
    m_snacs.add(0x0003, 0x000B, [buddy](int, const SnacView &s) { buddy(s, QStringLiteral(" is OnLine")); });
    m_snacs.add(0x0003, 0x000C,
                [buddy](int, const SnacView &s) { buddy(s, QStringLiteral(" is Off-Line")); });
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
        s.signOn.setLink(s.signOnLink());
        s.sender.outbox().setBudget(m_outboxBudget);
        m_drain.add(slot, s.frames);
    }
    return s;
}

QString IcqSession::sessionUin(int slot) const
{
    const Slot *s = findSlot(slot);
    return s ? s->workUin : QString();
}

QList<int> IcqSession::slotNumbers() const
{
    return m_slots.numbers();
}

const IcqSession::Slot &IcqSession::slot(int slot) const
{
    static const Slot idle;
    const Slot *s = findSlot(slot);
    return s ? *s : idle;
}

bool IcqSession::isSignedOn(int slot) const
{
    const Slot *s = findSlot(slot);
    return s && s->phase == LoginPhase::SignedOn;
}

bool IcqSession::loginInProgress(int slot) const
{
    const Slot *s = findSlot(slot);
    return s && s->loginInProgress();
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
    s.login.deadline->start(TimeScale::machineMs(std::max(1, m_loginTimeoutMs)));

    s.loginConnection();
    s.login.open(server.host, server.port);
}

void IcqSession::loginDeadlinePassed(int slot)
{
    if (Slot *s = findSlot(slot)) {
        s->stopLoginDeadline();
        s->failLogin(LoginFailure::TimedOut);
    }
}

void IcqSession::startLogin(int slot, const QString &numberText, const QString &host, quint16 port)
{
    startLogin(slot, Credentials{numberText, m_mainPassword}, ServerAddress{host, port});
}

void IcqSession::closeSlot(int slot)
{
    if (Slot *s = findSlot(slot))
        s->close();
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

// --- the dispatch ------------------------------------------------------------------

void IcqSession::dispatchFrame(int slot, QByteArrayView frame)
{
    KORVANE_ASSERT(isSlot(slot), return );
    dispatch(slot, FlapFrame::read(frame));
}

void IcqSession::dispatch(int slot, const FlapFrame &frame)
{
    const SnacView snac = frame.snac();
    // Every frame is traced: its text is made only when someone reads the trace.
    if (tracing())
        trace(QStringLiteral("<== SNAC %1, %2").arg(hexNumber(snac.family()), hexNumber(snac.subtype())));
    switch (frame.channel()) {
    case ChannelSignOff:
        // The server ends the session: the slot is closed and its loss reported.
        trace(QStringLiteral("ERROR"));
        if (Slot *s = findSlot(slot))
            s->onSignOffFrame(frame);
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

bool IcqSession::sendTextOn(int slot, const QString &text, const QString &toUIN, Outbox::Kind kind,
                            const Outbox::Source &source, const TextPace &pace)
{
    Outbox::Spacing spacing;
    spacing.intervalMs = std::max<qint64>(0, pace.intervalMs);
    spacing.sequenced = pace.sequenced;
    if (pace.delayMs > 0 || spacing.intervalMs > 0 || spacing.sequenced)
        spacing.notBeforeMs = std::max<qint64>(1, m_paceClock.elapsed() + std::max<qint64>(0, pace.delayMs));
    return queueOn(slot, text, toUIN, kind, Outbox::Form::Marked, 0, -1, source, spacing);
}

QList<QPair<int, QList<Outbox::Saved>>> IcqSession::waitingTexts() const
{
    QList<QPair<int, QList<Outbox::Saved>>> waiting;
    const qint64 now = SlotSender::ageNowMs();
    for (const int slot : slotNumbers()) {
        if (const Slot *s = findSlot(slot)) {
            QList<Outbox::Saved> texts = s->sender.outbox().waitingTexts(now);
            if (!texts.isEmpty())
                waiting.append({slot, std::move(texts)});
        }
    }
    return waiting;
}

void IcqSession::restoreWaiting(int slot, const QList<Outbox::Saved> &texts)
{
    if (slot < 1 || texts.isEmpty())
        return;
    Slot &s = slotAt(slot);
    const qint64 now = SlotSender::ageNowMs();
    for (const Outbox::Saved &text : texts)
        s.sender.outbox().restore(text, now);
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
                         const Outbox::Spacing &spacing)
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
    s->queue(text, toUIN, kind, form, from, length, source, spacing);
    return true;
}

void IcqSession::setOnlineStatus(int status)
{
    const std::optional<QByteArray> payload = StatusChange::statusPayload(status);
    if (!payload)
        return;
    // Every slot that has been through a session hello, also one whose connection is gone.
    for (const int slot : slotNumbers()) {
        Slot *s = findSlot(slot);
        if (!s || s->sequence == 0 || s->signOn.awaitingHello())
            continue;
        if (s->sendFrame(ChannelSnac, *payload))
            m_currentStatus = status;
    }
}

bool IcqSession::tracing() const
{
    static const QMetaMethod tracedSignal = QMetaMethod::fromSignal(&IcqSession::traced);
    return isSignalConnected(tracedSignal) || lcSession().isDebugEnabled();
}

void IcqSession::trace(const QString &txt)
{
    qCDebug(lcSession).noquote() << txt;
    emit traced(txt);
}

// --- a slot: its connections -------------------------------------------------------

SocketControl *IcqSession::Slot::loginConnection()
{
    SocketControl *&net = login.socket;
    if (!net) {
        net = new SocketControl(session);
        QObject::connect(net, &SocketControl::alert, session, &IcqSession::alert);
        QObject::connect(net, &SocketControl::dataArrived, session,
                         [this](const QByteArray &data) { onLoginData(data); });
        QObject::connect(net, &SocketControl::connectFailed, session,
                         [this] { onLoginConnectionEnded(LoginFailure::NoConnection); });
        QObject::connect(net, &SocketControl::closedByPeer, session,
                         [this] { onLoginConnectionEnded(LoginFailure::LoginClosed); });
    }
    return net;
}

SocketControl *IcqSession::Slot::sessionConnection()
{
    if (!work) {
        work = new SocketControl(session);
        frames.socket = work;
        const int slot = number;
        QObject::connect(work, &SocketControl::alert, session, &IcqSession::alert);
        QObject::connect(
            work, &SocketControl::dataArrived, session,
            [drain = &session->m_drain, slot](const QByteArray &data) { drain->arrived(slot, data); });
        QObject::connect(work, &SocketControl::connectFailed, session,
                         [this] { onSessionConnectionEnded(LoginFailure::NoConnection); });
        QObject::connect(work, &SocketControl::closedByPeer, session,
                         [this] { onSessionConnectionEnded(LoginFailure::SessionClosed); });
    }
    return work;
}

bool IcqSession::Slot::loginDeadlinePending() const
{
    return login.deadline && login.deadline->isActive();
}

void IcqSession::Slot::stopLoginDeadline()
{
    if (login.deadline)
        login.deadline->stop();
}

void IcqSession::Slot::close()
{
    phase = LoginPhase::Idle;
    stopLoginDeadline();
    login.close();
    if (work) {
        work->closeConnection();
        resetSession();
    }
}

void IcqSession::Slot::resetSession()
{
    frames.reset();
    signOn.reset();
    // A new connection's server announces its own classes; frames for the old one are void.
    // The messages wait for the next sign-on.
    sender.resetConnection();
    sender.stopPace();
}

// --- a slot: the login leg ---------------------------------------------------------

void IcqSession::Slot::onLoginData(const QByteArray &data)
{
    session->m_currentLoginSlot = number;
    session->trace(QStringLiteral("SERVER SEND: LEN - %1").arg(data.size()));
    bool desynced = false;
    const QList<QByteArray> read = login.feed(data, &desynced);
    if (desynced)
        session->trace(
            QStringLiteral("login connection %1 lost the frame marker; damaged bytes dropped").arg(number));
    for (const QByteArray &bytes : read) {
        // A hand-over closes this connection; whatever followed the reply is of no use.
        if (!login.pending())
            break;
        handleLoginFrame(FlapFrame::read(bytes));
    }
}

void IcqSession::Slot::handleLoginFrame(const FlapFrame &frame)
{
    LoginExchange::Reply reply;
    switch (login.handle(frame, &reply)) {
    case LoginConnection::Step::None:
        return;
    case LoginConnection::Step::OtherNumber:
        session->trace(QStringLiteral("login reply for another number ignored"));
        return;
    case LoginConnection::Step::Refused:
        login.attemptRefused = true;
        emit session->alert(RefusedTitle, RefusedText, QStringLiteral("login-refused"));
        emit session->loginRefused(number);
        // We close the login connection ourselves: some servers leave it open.
        failLogin(LoginFailure::Refused, reply.errorCode);
        return;
    case LoginConnection::Step::NoHandOver:
        session->trace(QStringLiteral("login reply without session address or cookie ignored"));
        return;
    case LoginConnection::Step::HandOver:
        handOver(reply.cookie, reply.host, reply.port);
        return;
    }
}

void IcqSession::Slot::handOver(const QByteArray &cookie, const QString &host, quint16 port)
{
    session->m_handOver = HandOver{cookie, host, port};

    // Goodbye on the login connection, which then closes (queued bytes still go out).
    login.finish();
    session->trace(QStringLiteral("Autorization complite"));

    // The bot keeps its slot: the session connection is the login's own slot's.
    workUin = netUin;
    phase = LoginPhase::SigningOn;
    SocketControl *connection = sessionConnection();
    connection->closeConnection();
    resetSession();
    signOn.start(cookie);
    connection->connectToHost(host, port);
    emit session->handedOver(number);
}

void IcqSession::Slot::onLoginConnectionEnded(LoginFailure why)
{
    // After the hand-over or a refusal we closed it ourselves; only a log-in still
    // waiting for its reply is cut by this.
    if (phase != LoginPhase::LoggingIn || !login.pending())
        return;
    failLogin(why);
}

void IcqSession::Slot::onSessionConnectionEnded(LoginFailure why)
{
    // What the server sent before it closed (a sign-off frame, say) is handled first.
    if (why == LoginFailure::SessionClosed && session->m_drain.closedWithFramesWaiting(number))
        return;
    switch (phase) {
    case LoginPhase::SigningOn:
        failLogin(why);
        break;
    case LoginPhase::SignedOn:
        endSession(SessionEnd::ServerClosed);
        break;
    default:
        break;
    }
}

void IcqSession::Slot::failLogin(LoginFailure why, std::optional<quint16> errorCode)
{
    if (!loginInProgress())
        return;
    const QString who = login.attempt.number;
    // The server the log-in had got to: the login server, or after the hand-over the
    // session server; with why it could not be reached.
    const SocketControl *reached = phase == LoginPhase::SigningOn ? work : login.socket;
    const QString where =
        reached ? ConnectionLog::serverText(reached->host(), reached->port(),
                                            why == LoginFailure::NoConnection ? reached->failureReason()
                                                                              : QString())
                : QString();
    close();

    QString line;
    switch (why) {
    case LoginFailure::NoConnection:
        line = ConnectionLog::NoConnectionText.arg(who);
        break;
    case LoginFailure::LoginClosed:
        line = ConnectionLog::LoginClosedText.arg(who);
        break;
    case LoginFailure::Refused:
        line = ConnectionLog::refusedLine(who, errorCode);
        break;
    case LoginFailure::SessionClosed:
    case LoginFailure::SignedOff:
        line = ConnectionLog::SignOnCutText.arg(who);
        break;
    case LoginFailure::TimedOut:
        line = ConnectionLog::TimedOutText.arg(who);
        break;
    }
    line = ConnectionLog::withServer(line, where);
    session->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    ConnectionLog::prepend(line);
    emit session->loginFailed(number, why);
}

void IcqSession::Slot::endSession(SessionEnd how)
{
    if (phase != LoginPhase::SignedOn)
        return;
    const QString who = workUin;
    close();

    QString line;
    switch (how) {
    case SessionEnd::ServerClosed:
        line = ConnectionLog::SessionClosedText.arg(who);
        break;
    case SessionEnd::SignedOff:
        line = ConnectionLog::SignedOffText.arg(who);
        break;
    case SessionEnd::AnotherClient:
        line = ConnectionLog::AnotherClientText.arg(who);
        break;
    case SessionEnd::BotClosed:
        break;
    }
    session->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    ConnectionLog::prepend(line);
    emit session->sessionLost(number, how);
}

void IcqSession::Slot::onSignOffFrame(const FlapFrame &frame)
{
    // TLV 9 (the reason) 1: the number logged in from another client.
    SessionEnd how = SessionEnd::SignedOff;
    for (const TLVEntry &tlv : frame.tlvs()) {
        if (tlv.type == 0x0009 && tlv.value.size() == 2 && tlv.value.at(0) == 0 && tlv.value.at(1) == 1)
            how = SessionEnd::AnotherClient;
    }
    if (phase == LoginPhase::SignedOn)
        endSession(how);
    else
        failLogin(LoginFailure::SignedOff);
}

// --- a slot: its sign-on -----------------------------------------------------------

SignOn::Link IcqSession::Slot::signOnLink()
{
    SignOn::Link link;
    link.queueFrame = [this](quint8 channel, const QByteArray &payload, const QString &traceLine) {
        sendFrame(channel, payload);
        if (!traceLine.isEmpty())
            session->trace(traceLine);
    };
    link.note = [this](const QString &line) { session->trace(line); };
    link.holdFrames = [owner = session] { ++owner->m_holdingWrites; };
    link.letFramesGo = [owner = session] {
        if (--owner->m_holdingWrites > 0)
            return;
        for (const int held : std::exchange(owner->m_heldSlots, {})) {
            if (Slot *s = owner->findSlot(held))
                s->sendPaced();
        }
    };
    link.helloCame = [this] { sequence = number * SequenceStep; };
    link.rateClassesCame = [this](QByteArrayView data) { return readRateClasses(data); };
    link.reachedSignedOn = [this] {
        phase = LoginPhase::SignedOn;
        stopLoginDeadline();
        if (!login.attempt.isEmpty())
            login.lastGood = login.attempt;
    };
    link.postLoginActions = [this] {
        if (session->m_postLogin)
            session->m_postLogin(number);
    };
    link.loggedInUin = [this] { return login.uin(); };
    link.waitingMayGo = [this] { releaseMessages(); };
    link.ranToEnd = [this] { emit session->signedOn(number); };
    return link;
}

bool IcqSession::Slot::readRateClasses(QByteArrayView data)
{
    if (const std::optional<RatePacer::Announcement> announcement = RatePacer::parseRateInfo(data))
        sender.pacer().announce(*announcement, session->m_paceClock.elapsed());
    else
        session->trace(QStringLiteral("rate classes unreadable; sending unpaced"));
    if (giveUpOnRates())
        return false;
    sender.boundOutbox();
    return true;
}

void IcqSession::Slot::releaseMessages()
{
    sender.setHoldMessages(false);
    if (const int dropped = sender.outbox().dropOlderThanMaxAge(SlotSender::ageNowMs()); dropped > 0) {
        const QString line = ConnectionLog::StaleDroppedText.arg(workUin).arg(dropped);
        session->trace(line);
        ConnectionLog::prepend(line);
    }
    sendPaced();
}

// --- a slot: the sending side ------------------------------------------------------

int IcqSession::Slot::pacedFrames() const
{
    return int(std::min<qsizetype>(sender.outbox().frameCount() + sender.outbox().messageCount(),
                                   std::numeric_limits<int>::max()));
}

qint32 IcqSession::Slot::takeSequence()
{
    // A slot without a hello yet goes on from the last number built on any slot.
    qint32 &next = session->m_nextSequence;
    if (sequence != 0)
        next = sequence;
    const qint32 taken = next;
    next = taken < std::numeric_limits<qint32>::max() ? taken + 1 : 1;
    sequence = next;
    return taken;
}

bool IcqSession::Slot::sendFrame(quint8 channel, const QByteArray &payload)
{
    if (!work) {
        session->trace(QStringLiteral("slot %1 has no session connection; nothing sent").arg(number));
        return false;
    }
    if (payload.size() > 0xFFFF) {
        session->trace(QStringLiteral("frame longer than 65535 bytes; nothing sent"));
        return false;
    }
    sender.outbox().addFrame(channel, payload);
    sendPaced();
    return true;
}

void IcqSession::Slot::sendPaced()
{
    // While a sign-on step builds its frames they wait, so the step's frames go together.
    if (session->m_holdingWrites > 0) {
        if (!session->m_heldSlots.contains(number))
            session->m_heldSlots.append(number);
        return;
    }
    if (!work)
        return;
    // Everything this pass lets go is numbered and paced frame by frame, gathered, and
    // written in one call; it counts as sent once the connection has taken it.
    const qint32 slotSequence = sequence;
    const qint32 nextSequence = session->m_nextSequence;
    IcqSession *const owner = session;
    SlotSender::Pass pass = sender.take(
        owner->m_paceClock.elapsed(), work->canSend(), phase == LoginPhase::SignedOn,
        [this](quint8 channel, const QByteArray &payload) {
            return PacketWriter::flap(channel, quint16(takeSequence()), payload);
        },
        [owner](const QString &line) { owner->trace(line); });
    if (pass.waitMs >= 0)
        sender.armPace(
            owner, [this] { sendPaced(); }, pass.waitMs);
    // The log-in time-out is the server's to keep: a sign-on frame the server's own class
    // holds back does not spend it.
    if (pass.waitMs > 0 && phase == LoginPhase::SigningOn && loginDeadlinePending()) {
        const qint64 want = pass.waitMs + std::max(1, owner->m_loginTimeoutMs);
        if (TimeScale::programMs(login.deadline->remainingTime()) < want)
            login.deadline->start(TimeScale::machineMs(want));
    }
    if (!pass.bytes.isEmpty() && !work->sendData(pass.bytes)) {
        // Nothing left: the messages keep their places, the sequence and the pace their
        // state, and they wait for the next sign-on.
        sequence = slotSequence;
        owner->m_nextSequence = nextSequence;
        sender.undo(pass);
        pass.messages.clear();
    }
    sender.tellBacklog(noteNumber(), [owner](const QString &line) { owner->trace(line); });
    for (const Outbox::Message &message : std::as_const(pass.messages))
        emit owner->messageWritten(number, message.toUin);
}

void IcqSession::Slot::queue(const QString &text, const QString &toUIN, Outbox::Kind kind, Outbox::Form form,
                             qsizetype from, qsizetype length, const Outbox::Source &source,
                             const Outbox::Spacing &spacing)
{
    if (!sender.outbox().hasDropReport())
        sender.outbox().setDropReport(
            [this](Outbox::Kind, const QString &to, const QString &cause, qsizetype dropped) {
                sender.tellDropped(noteNumber(), to, cause, dropped, session->m_paceClock.elapsed(),
                                   [owner = session](const QString &line) { owner->trace(line); });
            });
    // Written now or once the writes it may tell of are durable, its age counted from now.
    const auto enqueue = [this, kind, form, toUIN, spacing,
                          at = SlotSender::ageNowMs()](const QString &text, qsizetype from, qsizetype length,
                                                       const Outbox::Source &source) {
        if (!work)
            return;
        if (sender.outbox().add(kind, form, toUIN, text, at, from, length, source, spacing) == 0) {
            sender.tellRefused(noteNumber(), toUIN, source.cause.isEmpty() ? toUIN : source.cause,
                               session->m_paceClock.elapsed(),
                               [owner = session](const QString &line) { owner->trace(line); });
            return;
        }
        // A delivery's lines of one turn (a tick's notices and lines) make one message: they
        // go out once the turn is over. Anything else goes as soon as the pace lets it.
        if (form == Outbox::Form::Merged)
            sender.armPace(
                session, [this] { sendPaced(); }, 0);
        else
            sendPaced();
    };
    // A reply whose writes the disk refuses says the failure text its writer gave.
    // Told to another (the one who asked for what the reply announces), it goes as a
    // message of its own.
    const DurableHold::Instead instead = session->m_durableHold.instead();
    std::function<void()> otherwise;
    if (!instead.text.isEmpty() && instead.to.isEmpty() && instead.slot == 0)
        otherwise = [enqueue, text = instead.text, source] { enqueue(text, 0, -1, source); };
    else if (!instead.text.isEmpty())
        otherwise = [owner = session, instead, slot = instead.slot ? instead.slot : number,
                     to = instead.to.isEmpty() ? toUIN : instead.to] {
            owner->sendMessageOn(slot, instead.text, to);
        };
    session->m_durableHold.pass(
        toUIN, [enqueue, text, from, length, source] { enqueue(text, from, length, source); },
        std::move(otherwise));
}

// --- a slot: the server's rate changes ----------------------------------------------

void IcqSession::Slot::onRateChange(const SnacView &snac)
{
    // The server's own count of a class is the one that matters.
    if (const std::optional<RateClass> rate = RatePacer::parseRateChange(snac.data())) {
        sender.pacer().update(*rate, session->m_paceClock.elapsed());
        if (giveUpOnRates())
            return;
        sender.boundOutbox();
        // The pace is worked out anew from the level the server gave.
        sender.stopPace();
        sendPaced();
    }
}

bool IcqSession::Slot::giveUpOnRates()
{
    const std::optional<RateClass> unmet = sender.pacer().unmetClass();
    if (!unmet)
        return false;
    // Nothing could go on such a connection, the watchdog's probe neither: the number
    // logs in again, and the log says why.
    const LoginPhase was = phase;
    const QString line = ConnectionLog::UnmetRateText.arg(noteNumber()).arg(unmet->id);
    close();
    session->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    ConnectionLog::prepend(line);
    if (was == LoginPhase::SignedOn)
        emit session->sessionLost(number, SessionEnd::BotClosed);
    else
        emit session->loginFailed(number, LoginFailure::SignedOff);
    return true;
}

void IcqSession::Slot::onMessageError(const SnacView &snac)
{
    // Code 2: the server refused the message for its rate; it is not lost but sent again.
    constexpr quint16 RateExceeded = 0x0002;
    PacketReader r = snac.reader();
    const quint16 code = r.u16();
    if (r.failed() || code != RateExceeded)
        return;
    if (!sender.refused(snac.requestId(), 0x0004, 0x0006, session->m_paceClock.elapsed()))
        return;
    session->trace(QStringLiteral("message refused for the rate; it waits to go again"));
    sendPaced();
}
