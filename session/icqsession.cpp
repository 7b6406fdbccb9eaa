/*
 * Runs the ICQ sessions of numbered bot slots. Each SessionSlot is attached on first use to one
 * shared SlotContext, through which it reaches the session's sequence counter, pace clock, write
 * hold, durable hold and records, and reports its events as this object's signals. Incoming bytes
 * go through m_drain, which hands each complete frame to dispatch. dispatch routes it by FLAP
 * channel and, for SNACs, through the handlers registered in the constructor. Outgoing texts pass
 * queueOn's checks before being queued on their slot.
 */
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

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

// Info and above are logged by default; trace's debug lines appear only when this category's debug
// output is enabled.
Q_LOGGING_CATEGORY(lcSession, "korvane.session", QtInfoMsg)

namespace {

// Unpadded upper-case hex for the trace, so 0x18 gives 18 and 0x000A gives A.
QString hexNumber(int n)
{
    return QString::number(n, 16).toUpper();
}

// Valid slot numbers run from 1 to MaxSlot inclusive.
bool isSlot(int slot)
{
    return slot >= 1 && slot <= IcqSession::MaxSlot;
}

} // namespace

// Gives each slot the session's shared state and turns slot events into the session's signals. It
// holds a reference, so it must not outlive the session.
class IcqSession::SlotContext final : public SessionSlot::Context
{
public:
    explicit SlotContext(IcqSession &session)
        : m_session(session)
    {}

    QObject *owner() override { return &m_session; }
    void trace(const QString &line) override { m_session.trace(line); }
    // While any hold is open, notes the slot once so letWritesGo can send for it later, and
    // answers true.
    bool holdsWrites(int slot) override
    {
        if (m_session.m_holdingWrites <= 0)
            return false;
        if (!m_session.m_heldSlots.contains(slot))
            m_session.m_heldSlots.append(slot);
        return true;
    }
    void holdWrites() override { ++m_session.m_holdingWrites; }
    // Holds nest, so only the last letWritesGo sends. The list is emptied before the loop, and
    // slots that no longer exist are skipped through findSlot.
    void letWritesGo() override
    {
        if (--m_session.m_holdingWrites > 0)
            return;
        for (const int held : std::exchange(m_session.m_heldSlots, {})) {
            if (SessionSlot *s = m_session.findSlot(held))
                s->sendPaced();
        }
    }
    // One counter for all slots, handed out by reference so each slot advances it itself.
    qint32 &nextSequence() override { return m_session.m_nextSequence; }
    qint64 paceNowMs() const override { return m_session.m_paceClock.elapsed(); }
    int loginTimeoutMs() const override { return m_session.m_loginTimeoutMs; }
    DurableHold &durableHold() override { return m_session.m_durableHold; }
    SessionRecords &records() override { return m_session.m_records; }
    void sendMessageOn(int slot, const QString &text, const QString &toUin) override
    {
        m_session.sendMessageOn(slot, text, toUin);
    }
    void postLogin(int slot) override
    {
        if (m_session.m_postLogin)
            m_session.m_postLogin(slot);
    }
    // Session bytes are not parsed here: the drain joins them into frames and calls dispatch
    // through the constructor's callback.
    void sessionBytes(int slot, const QByteArray &data) override { m_session.m_drain.arrived(slot, data); }
    bool framesWaiting(int slot) override { return m_session.m_drain.closedWithFramesWaiting(slot); }

    // Only records which slot the login bytes came from.
    void loginBytes(int slot) override { m_session.m_currentLoginSlot = slot; }
    void alert(const QString &title, const QString &text, const QString &key) override
    {
        emit m_session.alert(title, text, key);
    }
    void loginRefused(int slot) override { emit m_session.loginRefused(slot); }
    void handOverRead(const HandOver &handOver) override { m_session.m_handOver = handOver; }
    void handedOver(int slot) override { emit m_session.handedOver(slot); }
    void signedOn(int slot) override { emit m_session.signedOn(slot); }
    void sessionLost(int slot, SessionEnd how) override { emit m_session.sessionLost(slot, how); }
    void loginFailed(int slot, LoginFailure why) override { emit m_session.loginFailed(slot, why); }
    void messageWritten(int slot, const QString &toUin) override
    {
        emit m_session.messageWritten(slot, toUin);
    }

private:
    IcqSession &m_session;
};

// The drain's three callbacks feed each frame to dispatch, report an ended session connection as
// SessionClosed on its slot, and forward trace lines.
IcqSession::IcqSession(SessionRecords &records, QObject *parent)
    : QObject(parent)
    , m_records(records)
    , m_slotContext(std::make_unique<SlotContext>(*this))
    , m_drain(
          this, [this](int slot, const QByteArray &frame) { dispatch(slot, FlapFrame::read(frame)); },
          [this](int slot) { slotAt(slot).onSessionConnectionEnded(LoginFailure::SessionClosed); },
          [this](const QString &line) { trace(line); })
{
    m_drain.setRecords(&m_records);
    // Started once: paceNowMs and the rate round trip are measured against this clock.
    m_paceClock.start();
    // Presence changes are only traced, and only when a non-empty user number can be read from the
    // SNAC.
    const auto buddy = [this](const SnacView &snac, const QString &what) {
        const std::optional<QByteArray> number = IncomingReader::userNumber(snac.data());
        if (number && !number->isEmpty())
            trace(QStringLiteral("User ") + Cp1251::decode(*number) + what);
    };
    // Handlers are keyed by SNAC family and subtype; dispatch calls the matching one with the
    // frame's slot.
    m_snacs.add(0x0001, 0x0003, [this](int slot, const SnacView &) { slotAt(slot).signOn.onServerReady(); });
    // The versions' answer asks for the rate classes: their answer times the round trip.
    m_snacs.add(0x0001, 0x0018, [this](int slot, const SnacView &) {
        SessionSlot &s = slotAt(slot);
        s.ratesAskedMs = m_paceClock.elapsed();
        s.signOn.onVersions();
    });
    m_snacs.add(0x0001, 0x0007, [this](int slot, const SnacView &snac) {
        SessionSlot &s = slotAt(slot);
        // Counted once per asking: exchange resets the start to -1, so a second rate answer adds
        // no round trip.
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
    // An empty handler, so these replies are accepted and ignored.
    m_snacs.add(0x0015, 0x0003, [](int, const SnacView &) {});
}

IcqSession::~IcqSession() = default;

// --- slots -------------------------------------------------------------------------

SessionSlot *IcqSession::findSlot(int slot)
{
    return m_slots.find(slot);
}

const SessionSlot *IcqSession::findSlot(int slot) const
{
    return m_slots.find(slot);
}

// Every path that acts on a slot comes here. The attached() check attaches it and registers its
// frames with the drain only the first time. The find methods never attach.
SessionSlot &IcqSession::slotAt(int slot)
{
    SessionSlot &s = m_slots.at(slot);
    if (!s.attached()) {
        s.attach(m_slotContext.get(), slot, m_outboxBudget);
        m_drain.add(slot, s.frames);
    }
    return s;
}

QString IcqSession::sessionUin(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s ? s->sessionUin : QString();
}

QList<int> IcqSession::slotNumbers() const
{
    return m_slots.numbers();
}

// An unknown slot yields a shared default SessionSlot, so callers always get a reference.
const SessionSlot &IcqSession::slot(int slot) const
{
    static const SessionSlot idle;
    const SessionSlot *s = findSlot(slot);
    return s ? *s : idle;
}

bool IcqSession::isSignedOn(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s && s->phase == LoginPhase::SignedOn;
}

bool IcqSession::loginInProgress(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s && s->loginInProgress();
}

std::optional<Credentials> IcqSession::lastSuccessfulLogin(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s ? s->login.lastGood : std::nullopt;
}

Credentials IcqSession::lastLoginAttempt(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s ? s->login.attempt : Credentials{};
}

bool IcqSession::lastLoginRefused(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s && s->login.attemptRefused;
}

void IcqSession::startLogin(int slot, const Credentials &credentials, const ServerAddress &server)
{
    // An out-of-range slot ends the call here.
    KORVANE_ASSERT(isSlot(slot), return );
    SessionSlot &s = slotAt(slot);
    // The bot being logged in; a number that is not one leaves mainUin as it was, and the
    // server's reply then names no number we wait for.
    if (const std::optional<qint32> uin = credentials.uin())
        m_mainUin = *uin;
    // The password is stored even when the number does not parse, and later logins by number text
    // reuse it.
    m_mainPassword = credentials.password;
    // A number this program logs in with is one of its own from now on.
    emit loginStarted(credentials.number);
    s.loginUin = credentials.number;
    s.login.attempt = credentials;
    s.login.attemptRefused = false;
    // When this number did not parse, m_mainUin still holds whatever an earlier login set, or its
    // initial value.
    s.login.begin(m_mainUin, credentials.number, credentials.password);
    s.phase = LoginPhase::LoggingIn;
    m_currentLoginSlot = slot;

    // The attempt is timed from before its login connection is set up and opened.
    s.startLoginDeadline();

    s.loginConnection();
    s.login.open(server.host, server.port);
}

void IcqSession::loginDeadlinePassed(int slot)
{
    if (SessionSlot *s = findSlot(slot))
        s->loginDeadlinePassed();
}

void IcqSession::startLogin(int slot, const QString &numberText, const QString &host, quint16 port)
{
    // Reuses the password of the most recent startLogin with credentials.
    startLogin(slot, Credentials{numberText, m_mainPassword}, ServerAddress{host, port});
}

void IcqSession::closeSlot(int slot)
{
    if (SessionSlot *s = findSlot(slot))
        s->close();
}

void IcqSession::closeAll()
{
    // slotNumbers returns its own list, so closing slots cannot disturb the loop.
    for (const int slot : slotNumbers())
        closeSlot(slot);
}

void IcqSession::releaseSlot(int slot)
{
    // Only the numbers are forgotten; the slot is not closed here.
    if (SessionSlot *s = findSlot(slot)) {
        s->loginUin.clear();
        s->sessionUin.clear();
    }
}

// --- the dispatch ------------------------------------------------------------------

void IcqSession::dispatchFrame(int slot, QByteArrayView frame)
{
    // Same routing as frames from the drain, with the slot number checked first.
    KORVANE_ASSERT(isSlot(slot), return );
    dispatch(slot, FlapFrame::read(frame));
}

void IcqSession::dispatch(int slot, const FlapFrame &frame)
{
    // Read for every channel, since the trace line shows it even for non-SNAC frames.
    const SnacView snac = frame.snac();
    // Every frame is traced: its text is made only when someone reads the trace.
    if (tracing())
        trace(QStringLiteral("<== SNAC %1, %2").arg(hexNumber(snac.family()), hexNumber(snac.subtype())));
    switch (frame.channel()) {
    case ChannelSignOff:
        // The server ends the session: the slot is closed and its loss reported.
        trace(QStringLiteral("ERROR"));
        if (SessionSlot *s = findSlot(slot))
            s->onSignOffFrame(frame);
        return;
    case ChannelSignOn:
        // Only a hello reaches the sign-on steps; other sign-on frames are dropped.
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
    // Zero for a slot that does not exist.
    const SessionSlot *s = findSlot(slot);
    return s ? s->sender.outbox().waitingFor(kind, toUin) : 0;
}

bool IcqSession::probeWaiting(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s && s->sender.outbox().hasProbe();
}

const RatePacer *IcqSession::ratePacer(int slot) const
{
    const SessionSlot *s = findSlot(slot);
    return s ? &s->sender.pacer() : nullptr;
}

bool IcqSession::sendMessageOn(int slot, const QString &txt, const QString &toUin, Outbox::Kind kind)
{
    // Offset 0 with length -1 means the whole text.
    return queueOn(slot, txt, toUin, kind, Outbox::Form::Whole, 0, -1);
}

bool IcqSession::sendPartsOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                             Outbox::Form form, qsizetype from, qsizetype length)
{
    return queueOn(slot, text, toUin, kind, form, from, length);
}

bool IcqSession::sendLineOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                            Outbox::Form form, const Outbox::Source &source, qsizetype from, qsizetype length)
{
    return queueOn(slot, text, toUin, kind, form, from, length, source);
}

bool IcqSession::sendTextOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                            const Outbox::Source &source, const TextPace &pace)
{
    Outbox::Spacing spacing;
    // A negative interval counts as none.
    spacing.intervalMs = std::max<qint64>(0, pace.intervalMs);
    spacing.sequenced = pace.sequenced;
    // Set only when some spacing is asked for, and kept at least 1. Delay 500 at clock 1200 gives
    // 1700; sequenced with no delay at clock 0 gives 1.
    if (pace.delayMs > 0 || spacing.intervalMs > 0 || spacing.sequenced)
        spacing.notBeforeMs = std::max<qint64>(1, m_paceClock.elapsed() + std::max<qint64>(0, pace.delayMs));
    return queueOn(slot, text, toUin, kind, Outbox::Form::Marked, 0, -1, source, spacing);
}

QList<QPair<int, QList<Outbox::Saved>>> IcqSession::waitingTexts() const
{
    QList<QPair<int, QList<Outbox::Saved>>> waiting;
    // One now for all slots, so every saved text's age is taken against the same moment.
    const qint64 now = SlotSender::ageNowMs();
    for (const int slot : slotNumbers()) {
        if (const SessionSlot *s = findSlot(slot)) {
            QList<Outbox::Saved> texts = s->sender.outbox().waitingTexts(now);
            // Slots with nothing waiting are left out.
            if (!texts.isEmpty())
                waiting.append({slot, std::move(texts)});
        }
    }
    return waiting;
}

void IcqSession::restoreWaiting(int slot, const QList<Outbox::Saved> &texts)
{
    // Slot numbers below 1 and empty lists are ignored; otherwise slotAt attaches the slot if
    // needed.
    if (slot < 1 || texts.isEmpty())
        return;
    SessionSlot &s = slotAt(slot);
    const qint64 now = SlotSender::ageNowMs();
    for (const Outbox::Saved &text : texts)
        s.sender.outbox().restore(text, now);
}

void IcqSession::withdrawQueued(const QString &toUin)
{
    // The number's texts are withdrawn from every slot's outbox, not just one.
    for (const int slot : slotNumbers()) {
        if (SessionSlot *s = findSlot(slot))
            s->sender.outbox().withdraw(toUin);
    }
}

bool IcqSession::queueOn(int slot, const QString &text, const QString &toUin, Outbox::Kind kind,
                         Outbox::Form form, qsizetype from, qsizetype length, const Outbox::Source &source,
                         const Outbox::Spacing &spacing)
{
    SessionSlot *s = findSlot(slot);
    // Needs the session connection, not only the slot; the caller gets false.
    if (!s || !s->sessionSocket) {
        trace(QStringLiteral("slot %1 has no session connection; nothing sent").arg(slot));
        return false;
    }
    // Whole messages are checked now, so the caller hears of one that can never go; parts
    // always fit.
    const qsizetype size = form == Outbox::Form::Whole ? (length < 0 ? text.size() - from : length) : 0;
    // The recipient is measured by its encoded size; an empty refusal means the message may go.
    const QString refusal = MessageSender::refusal(Cp1251::encodedSize(toUin), size);
    if (!refusal.isEmpty()) {
        trace(QStringLiteral("message to %1 not sent: %2").arg(toUin, refusal));
        qCWarning(lcSession).noquote() << "message to" << toUin << "not sent:" << refusal;
        return false;
    }
    s->queue(text, toUin, kind, form, from, length, source, spacing);
    return true;
}

void IcqSession::setOnlineStatus(int status)
{
    // A status with no payload sends nothing.
    const std::optional<QByteArray> payload = StatusChange::statusPayload(status);
    if (!payload)
        return;
    // Every slot that has been through a session hello, also one whose connection is gone.
    for (const int slot : slotNumbers()) {
        SessionSlot *s = findSlot(slot);
        if (!s || s->sequence == 0 || s->signOn.awaitingHello())
            continue;
        // The current status changes only when some frame was sent; with none sent it keeps its
        // old value.
        if (s->sendFrame(ChannelSnac, *payload))
            m_currentStatus = status;
    }
}

bool IcqSession::tracing() const
{
    // The meta method is looked up once. Tracing is on when something listens to traced or this
    // category's debug output is enabled.
    static const QMetaMethod tracedSignal = QMetaMethod::fromSignal(&IcqSession::traced);
    return isSignalConnected(tracedSignal) || lcSession().isDebugEnabled();
}

void IcqSession::trace(const QString &txt)
{
    // Every line is emitted even when tracing() is false; callers that build costly text check
    // tracing() first, as dispatch does.
    qCDebug(lcSession).noquote() << txt;
    emit traced(txt);
}
