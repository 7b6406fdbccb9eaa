#include "session/sessionslot.h"

#include "core/timescale.h"
#include "session/connectionlog.h"
#include "session/socketcontrol.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <limits>

// Defined with the session: a slot writes into the session's own category.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

namespace {

const QString RefusedTitle = QStringLiteral("Ошибка ввода логина или пароля");
const QString RefusedText =
    QStringLiteral("Ошибка подключения. Она могла возникнуть из-за того, что Вы не правильно "
                   "ввели логин или пароль, либо превышен лимит подключений к серверу.");

} // namespace

void SessionSlot::attach(Context *context, int slotNumber, std::shared_ptr<OutboxBudget> budget)
{
    m_context = context;
    number = slotNumber;
    signOn.setLink(signOnLink());
    login.setLink(loginLink());
    sender.outbox().setBudget(std::move(budget));
    sender.setRecords(&context->records());
}

// --- a slot: its connections -------------------------------------------------------

LoginConnection::Link SessionSlot::loginLink()
{
    LoginConnection::Link link;
    link.slot = number;
    link.note = [this](const QString &line) { m_context->trace(line); };
    link.bytesCame = [this] { m_context->loginBytes(number); };
    link.alert = [context = m_context](const QString &title, const QString &text, const QString &key) {
        context->alert(title, text, key);
    };
    link.refused = [this](std::optional<quint16> errorCode) { onLoginRefused(errorCode); };
    link.handedOver = [this](const QByteArray &cookie, const QString &host, quint16 port) {
        handOver(cookie, host, port);
    };
    link.ended = [this](LoginConnection::End end) {
        onLoginConnectionEnded(end == LoginConnection::End::NoConnection ? LoginFailure::NoConnection
                                                                         : LoginFailure::LoginClosed);
    };
    link.deadlinePassed = [this] { loginDeadlinePassed(); };
    return link;
}

SocketControl *SessionSlot::loginConnection()
{
    return login.connection(m_context->owner());
}

void SessionSlot::startLoginDeadline()
{
    login.startDeadline(m_context->owner(), m_context->loginTimeoutMs());
}

SocketControl *SessionSlot::sessionConnection()
{
    if (!sessionSocket) {
        sessionSocket = new SocketControl(m_context->owner());
        frames.socket = sessionSocket;
        const int slot = number;
        QObject::connect(sessionSocket, &SocketControl::alert, m_context->owner(),
                         [context = m_context](const QString &title, const QString &text,
                                               const QString &key) { context->alert(title, text, key); });
        // Read straight from the socket: the chunk's frames are every message's road.
        sessionSocket->setDataReader(
            [context = m_context, slot](const QByteArray &data) { context->sessionBytes(slot, data); });
        QObject::connect(sessionSocket, &SocketControl::connectFailed, m_context->owner(),
                         [this] { onSessionConnectionEnded(LoginFailure::NoConnection); });
        QObject::connect(sessionSocket, &SocketControl::closedByPeer, m_context->owner(),
                         [this] { onSessionConnectionEnded(LoginFailure::SessionClosed); });
    }
    return sessionSocket;
}

bool SessionSlot::loginDeadlinePending() const
{
    return login.deadlinePending();
}

void SessionSlot::stopLoginDeadline()
{
    login.stopDeadline();
}

void SessionSlot::close()
{
    phase = LoginPhase::Idle;
    stopLoginDeadline();
    login.close();
    if (sessionSocket) {
        sessionSocket->closeConnection();
        resetSession();
    }
}

void SessionSlot::resetSession()
{
    frames.reset();
    signOn.reset();
    // A new connection's server announces its own classes; frames for the old one are void.
    // The messages wait for the next sign-on.
    sender.resetConnection();
    sender.stopPace();
}

// --- a slot: the login leg ---------------------------------------------------------

void SessionSlot::handOver(const QByteArray &cookie, const QString &host, quint16 port)
{
    m_context->handOverRead(HandOver{cookie, host, port});

    // Goodbye on the login connection, which then closes (queued bytes still go out).
    login.finish();
    m_context->trace(QStringLiteral("Autorization complite"));

    // The bot keeps its slot: the session connection is the login's own slot's.
    sessionUin = loginUin;
    phase = LoginPhase::SigningOn;
    SocketControl *connection = sessionConnection();
    connection->closeConnection();
    resetSession();
    signOn.start(cookie);
    connection->connectToHost(host, port);
    m_context->handedOver(number);
}

void SessionSlot::onLoginConnectionEnded(LoginFailure why)
{
    // After the hand-over or a refusal we closed it ourselves; only a log-in still
    // waiting for its reply is cut by this.
    if (phase != LoginPhase::LoggingIn || !login.pending())
        return;
    failLogin(why);
}

void SessionSlot::onLoginRefused(std::optional<quint16> errorCode)
{
    m_context->alert(RefusedTitle, RefusedText, QStringLiteral("login-refused"));
    m_context->loginRefused(number);
    // We close the login connection ourselves: some servers leave it open.
    failLogin(LoginFailure::Refused, errorCode);
}

void SessionSlot::loginDeadlinePassed()
{
    stopLoginDeadline();
    failLogin(LoginFailure::TimedOut);
}

void SessionSlot::onSessionConnectionEnded(LoginFailure why)
{
    // What the server sent before it closed (a sign-off frame, say) is handled first.
    if (why == LoginFailure::SessionClosed && m_context->framesWaiting(number))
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

void SessionSlot::failLogin(LoginFailure why, std::optional<quint16> errorCode)
{
    if (!loginInProgress())
        return;
    const QString who = login.attempt.number;
    // The server the log-in had got to: the login server, or after the hand-over the
    // session server; with why it could not be reached.
    const SocketControl *reached = phase == LoginPhase::SigningOn ? sessionSocket : login.socket;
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
    m_context->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    m_context->records().logEvent(line);
    m_context->loginFailed(number, why);
}

void SessionSlot::endSession(SessionEnd how)
{
    if (phase != LoginPhase::SignedOn)
        return;
    const QString who = sessionUin;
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
    m_context->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    m_context->records().logEvent(line);
    m_context->sessionLost(number, how);
}

void SessionSlot::onSignOffFrame(const FlapFrame &frame)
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

SignOn::Link SessionSlot::signOnLink()
{
    SignOn::Link link;
    link.queueFrame = [this](quint8 channel, const QByteArray &payload, const QString &traceLine) {
        sendFrame(channel, payload);
        if (!traceLine.isEmpty())
            m_context->trace(traceLine);
    };
    link.note = [this](const QString &line) { m_context->trace(line); };
    link.holdFrames = [owner = m_context] { owner->holdWrites(); };
    link.letFramesGo = [owner = m_context] { owner->letWritesGo(); };
    link.helloCame = [this] { sequence = number * SequenceStep; };
    link.rateClassesCame = [this](QByteArrayView data) { return readRateClasses(data); };
    link.reachedSignedOn = [this] {
        phase = LoginPhase::SignedOn;
        stopLoginDeadline();
        if (!login.attempt.isEmpty())
            login.lastGood = login.attempt;
    };
    link.postLoginActions = [this] { m_context->postLogin(number); };
    link.loggedInUin = [this] { return login.uin(); };
    link.visibleListLines = [owner = m_context] { return owner->records().visibleListLines(); };
    link.waitingMayGo = [this] { releaseMessages(); };
    link.ranToEnd = [this] { m_context->signedOn(number); };
    return link;
}

bool SessionSlot::readRateClasses(QByteArrayView data)
{
    if (const std::optional<RatePacer::Announcement> announcement = RatePacer::parseRateInfo(data))
        sender.pacer().announce(*announcement, m_context->paceNowMs());
    else
        m_context->trace(QStringLiteral("rate classes unreadable; sending unpaced"));
    if (giveUpOnRates())
        return false;
    sender.boundOutbox();
    return true;
}

void SessionSlot::releaseMessages()
{
    sender.setHoldMessages(false);
    if (const int dropped = sender.outbox().dropOlderThanMaxAge(SlotSender::ageNowMs()); dropped > 0) {
        const QString line = ConnectionLog::StaleDroppedText.arg(sessionUin).arg(dropped);
        m_context->trace(line);
        m_context->records().logEvent(line);
    }
    sendPaced();
}

// --- a slot: the sending side ------------------------------------------------------

int SessionSlot::pacedFrames() const
{
    return int(std::min<qsizetype>(sender.outbox().frameCount() + sender.outbox().messageCount(),
                                   std::numeric_limits<int>::max()));
}

qint32 SessionSlot::takeSequence()
{
    // A slot without a hello yet goes on from the last number built on any slot.
    qint32 &next = m_context->nextSequence();
    if (sequence != 0)
        next = sequence;
    const qint32 taken = next;
    next = taken < std::numeric_limits<qint32>::max() ? taken + 1 : 1;
    sequence = next;
    return taken;
}

bool SessionSlot::sendFrame(quint8 channel, const QByteArray &payload)
{
    if (!sessionSocket) {
        m_context->trace(QStringLiteral("slot %1 has no session connection; nothing sent").arg(number));
        return false;
    }
    if (payload.size() > 0xFFFF) {
        m_context->trace(QStringLiteral("frame longer than 65535 bytes; nothing sent"));
        return false;
    }
    sender.outbox().addFrame(channel, payload);
    sendPaced();
    return true;
}

void SessionSlot::sendPaced()
{
    // While a sign-on step builds its frames they wait, so the step's frames go together.
    if (m_context->holdsWrites(number))
        return;
    if (!sessionSocket)
        return;
    // Everything this pass lets go is numbered and paced frame by frame, gathered, and
    // written in one call; it counts as sent once the connection has taken it.
    const qint32 slotSequence = sequence;
    const qint32 nextSequence = m_context->nextSequence();
    Context *const owner = m_context;
    SlotSender::Pass pass = sender.take(
        owner->paceNowMs(), sessionSocket->canSend(), phase == LoginPhase::SignedOn,
        [this](quint8 channel, const QByteArray &payload) {
            return PacketWriter::flap(channel, quint16(takeSequence()), payload);
        },
        [owner](const QString &line) { owner->trace(line); });
    if (pass.waitMs >= 0)
        sender.armPace(
            owner->owner(), [this] { sendPaced(); }, pass.waitMs);
    // The log-in time-out is the server's to keep: a sign-on frame the server's own class
    // holds back does not spend it.
    if (pass.waitMs > 0 && phase == LoginPhase::SigningOn && loginDeadlinePending()) {
        const qint64 want = pass.waitMs + std::max(1, owner->loginTimeoutMs());
        if (TimeScale::programMs(login.deadline->remainingTime()) < want)
            login.deadline->start(TimeScale::machineMs(want));
    }
    write(pass, slotSequence, nextSequence);
}

bool SessionSlot::sendAlone(const SlotSender::Alone &alone)
{
    if (m_context->holdsWrites(number) || !sessionSocket)
        return false;
    const qint32 slotSequence = sequence;
    const qint32 nextSequence = m_context->nextSequence();
    SlotSender::Pass pass;
    if (sender.takeAlone(pass, alone, m_context->paceNowMs(), sessionSocket->canSend(),
                         phase == LoginPhase::SignedOn, [this] { return quint16(takeSequence()); }) == 0)
        return false;
    if (write(pass, slotSequence, nextSequence))
        m_context->messageWritten(number, alone.toUin);
    return true;
}

bool SessionSlot::write(SlotSender::Pass &pass, qint32 slotSequence, qint32 nextSequence)
{
    Context *const owner = m_context;
    bool written = !pass.bytes.isEmpty();
    if (written && !sessionSocket->sendData(pass.bytes)) {
        // Nothing left: the messages keep their places, the sequence and the pace their
        // state, and they wait for the next sign-on.
        sequence = slotSequence;
        owner->nextSequence() = nextSequence;
        sender.undo(pass);
        pass.messages.clear();
        written = false;
    }
    sender.tellBacklog(noteNumber(), [owner](const QString &line) { owner->trace(line); });
    for (const Outbox::Message &message : std::as_const(pass.messages))
        owner->messageWritten(number, message.toUin);
    return written;
}

void SessionSlot::queue(const QString &text, const QString &toUin, Outbox::Kind kind, Outbox::Form form,
                        qsizetype from, qsizetype length, const Outbox::Source &source,
                        const Outbox::Spacing &spacing)
{
    if (!sender.outbox().hasDropReport())
        sender.outbox().setDropReport(
            [this](Outbox::Kind, const QString &to, const QString &cause, qsizetype dropped) {
                sender.tellDropped(noteNumber(), to, cause, dropped, m_context->paceNowMs(),
                                   [owner = m_context](const QString &line) { owner->trace(line); });
            });
    // Written now or once the writes it may tell of are durable, its age counted from now.
    const auto enqueue = [this, kind, form, toUin, spacing,
                          at = SlotSender::ageNowMs()](const QString &text, qsizetype from, qsizetype length,
                                                       const Outbox::Source &source) {
        if (!sessionSocket)
            return;
        // Nothing waits before a whole text: it goes now, without a place in the queue.
        if (form != Outbox::Form::Merged && from == 0 && (length < 0 || length >= text.size()) &&
            sendAlone(SlotSender::Alone{kind, form, toUin, text, at, source, spacing}))
            return;
        if (sender.outbox().add(kind, form, toUin, text, at, from, length, source, spacing) == 0) {
            sender.tellRefused(noteNumber(), toUin, source.cause.isEmpty() ? toUin : source.cause,
                               m_context->paceNowMs(),
                               [owner = m_context](const QString &line) { owner->trace(line); });
            return;
        }
        // A delivery's lines of one turn (a tick's notices and lines) make one message: they
        // go out once the turn is over. Anything else goes as soon as the pace lets it.
        if (form == Outbox::Form::Merged)
            sender.armPace(
                m_context->owner(), [this] { sendPaced(); }, 0);
        else
            sendPaced();
    };
    // A reply whose writes the disk refuses says the failure text its writer gave.
    // Told to another (the one who asked for what the reply announces), it goes as a
    // message of its own.
    const DurableHold::Instead instead = m_context->durableHold().instead();
    std::function<void()> otherwise;
    if (!instead.text.isEmpty() && instead.to.isEmpty() && instead.slot == 0)
        otherwise = [enqueue, text = instead.text, source] { enqueue(text, 0, -1, source); };
    else if (!instead.text.isEmpty())
        otherwise = [context = m_context, instead, slot = instead.slot ? instead.slot : number,
                     to = instead.to.isEmpty() ? toUin : instead.to] {
            context->sendMessageOn(slot, instead.text, to);
        };
    m_context->durableHold().pass(
        toUin, [enqueue, text, from, length, source] { enqueue(text, from, length, source); },
        std::move(otherwise));
}

// --- a slot: the server's rate changes ----------------------------------------------

void SessionSlot::onRateChange(const SnacView &snac)
{
    // The server's own count of a class is the one that matters.
    if (const std::optional<RateClass> rate = RatePacer::parseRateChange(snac.data())) {
        sender.pacer().update(*rate, m_context->paceNowMs());
        if (giveUpOnRates())
            return;
        sender.boundOutbox();
        // The pace is worked out anew from the level the server gave.
        sender.stopPace();
        sendPaced();
    }
}

bool SessionSlot::giveUpOnRates()
{
    const std::optional<RateClass> unmet = sender.pacer().unmetClass();
    if (!unmet)
        return false;
    // Nothing could go on such a connection, the watchdog's probe neither: the number
    // logs in again, and the log says why.
    const LoginPhase was = phase;
    const QString line = ConnectionLog::UnmetRateText.arg(noteNumber()).arg(unmet->id);
    close();
    m_context->trace(line);
    qCInfo(lcSession).noquote() << "slot" << number << line;
    m_context->records().logEvent(line);
    if (was == LoginPhase::SignedOn)
        m_context->sessionLost(number, SessionEnd::BotClosed);
    else
        m_context->loginFailed(number, LoginFailure::SignedOff);
    return true;
}

void SessionSlot::onMessageError(const SnacView &snac)
{
    // Code 2: the server refused the message for its rate; it is not lost but sent again.
    constexpr quint16 RateExceeded = 0x0002;
    PacketReader r = snac.reader();
    const quint16 code = r.u16();
    if (r.failed() || code != RateExceeded)
        return;
    if (!sender.refused(snac.requestId(), 0x0004, 0x0006, m_context->paceNowMs()))
        return;
    m_context->trace(QStringLiteral("message refused for the rate; it waits to go again"));
    sendPaced();
}
