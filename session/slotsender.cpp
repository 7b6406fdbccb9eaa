#include "session/slotsender.h"

#include "core/clock.h"
#include "core/timescale.h"
#include "session/connectionlog.h"
#include "session/messagesender.h"
#include "session/packetreader.h"
#include "session/sessionrecords.h"

#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {
constexpr quint16 MessageFamily = 0x0004;
constexpr quint16 MessageSubtype = 0x0006;

quint16 familyOf(const QByteArray &payload)
{
    return qFromBigEndian<quint16>(payload.constData());
}

quint16 subtypeOf(const QByteArray &payload)
{
    return qFromBigEndian<quint16>(payload.constData() + 2);
}
} // namespace

void SlotSender::resetConnection()
{
    m_pacer.reset();
    m_outbox.clearFrames();
    m_outbox.dropProbe();
    m_holdMessages = true;
    m_burst = -1;
    m_bestBurst = 0;
    m_spent.clear();
    // Refusals of the old connection never come.
    m_sent.clear();
    m_nextRequest = 1;
    m_returned.clear();
}

qint64 SlotSender::ageNowMs()
{
    return Clock::instance().steadyMs();
}

qint64 SlotSender::spendIntervalMs() const
{
    // A recipient past his share goes a little slower than the class's steady pace, so
    // the burst he left stays for the others.
    return m_pacer.steadyIntervalMs(MessageFamily, MessageSubtype) * 5 / 4;
}

double SlotSender::spentBy(const QString &toUin, qint64 nowMs) const
{
    const auto it = m_spent.constFind(toUin);
    return it == m_spent.cend() ? 0 : spentOf(*it, nowMs);
}

double SlotSender::spentOf(const Spend &spend, qint64 nowMs) const
{
    const qint64 interval = spendIntervalMs();
    if (interval <= 0)
        return 0;
    return std::max(0.0, spend.sends - double(nowMs - spend.atMs) / double(interval));
}

void SlotSender::noteSpent(const QString &toUin, qint64 nowMs)
{
    if (m_spent.size() > 10000) {
        for (auto it = m_spent.begin(); it != m_spent.end();)
            it = spentOf(*it, nowMs) <= 0 ? m_spent.erase(it) : std::next(it);
    }
    // One look-up: a new recipient's entry starts with nothing spent.
    Spend &spend = m_spent[toUin];
    spend = Spend{spentOf(spend, nowMs) + 1, nowMs};
}

void SlotSender::measureBurst(qint64 nowMs)
{
    // What the class lets go at once from where it stands, counted on a copy.
    constexpr int Most = 1000;
    RatePacer trial = m_pacer;
    int burst = 0;
    while (burst < Most && trial.waitMs(MessageFamily, MessageSubtype, nowMs) == 0) {
        trial.noteSent(MessageFamily, MessageSubtype, nowMs);
        ++burst;
    }
    // A class changed after a warning leaves less; the share stays that of a full burst.
    m_bestBurst = std::max(m_bestBurst, burst);
    m_burst = m_bestBurst;
}

SlotSender::Pass SlotSender::take(qint64 nowMs, bool open, bool messagesMayGo, const Frame &frame,
                                  const Trace &toTrace)
{
    Pass pass;
    pass.pacerBefore = m_pacer;
    pass.requestBefore = m_nextRequest;
    pass.returnedBefore = m_returned;
    pass.orderBefore = m_nextOrder;
    forgetOldSent(nowMs, &pass);
    const auto add = [&](quint8 channel, const QByteArray &payload) {
        pass.bytes += frame(channel, payload);
        if (channel == ChannelSnac && payload.size() >= 4)
            m_pacer.noteSent(familyOf(payload), subtypeOf(payload), nowMs);
    };
    for (int taken = 0;; ++taken) {
        if (taken == FramesPerPass) {
            pass.waitMs = 0;
            break;
        }
        if (m_outbox.hasFrames()) {
            const Outbox::Frame &next = m_outbox.nextFrame();
            if (next.channel == ChannelSnac && next.payload.size() >= 4 && m_pacer.isActive()) {
                if (const qint64 wait =
                        m_pacer.waitMs(familyOf(next.payload), subtypeOf(next.payload), nowMs);
                    wait > 0) {
                    pass.waitMs = wait;
                    break;
                }
            }
            const Outbox::Frame taken = m_outbox.takeFrame();
            // A closed connection takes nothing; its frames are void with it.
            if (open)
                add(taken.channel, taken.payload);
            continue;
        }
        if (!messagesMayGo || m_holdMessages || !open || !m_outbox.hasMessages())
            break;
        if (m_lastAgeCheckMs < 0 || nowMs - m_lastAgeCheckMs >= AgeCheckMs) {
            // Nothing goes out ten minutes late, connected or not.
            m_lastAgeCheckMs = nowMs;
            m_staleDropped += m_outbox.dropOlderThanMaxAge(ageNowMs());
            if (!m_outbox.hasMessages())
                break;
        }
        if (m_pacer.isActive()) {
            // A few messages at most before the server has had a round trip to refuse
            // them, counted over passes: answers handed over one at a time go a pass each.
            if (const qint64 wait = messageWaitMs(nowMs); wait > 0) {
                pass.waitMs = wait;
                break;
            }
        }
        Outbox::MayGo mayGo;
        if (m_pacer.isActive() && spendIntervalMs() > 0) {
            const double share = burstShare(nowMs);
            mayGo = [this, nowMs, share](const QString &toUin) { return spentBy(toUin, nowMs) < share; };
        }
        const std::optional<Outbox::Message> message = m_outbox.take(mayGo, nowMs);
        if (!message) {
            // Everybody who waits has had his share, or waits for his text's spacing: the
            // next goes when one's share is back or the first spacing has passed.
            if (m_outbox.hasMessages()) {
                qint64 wait = mayGo ? std::max<qint64>(1, spendIntervalMs()) : -1;
                if (const qint64 due = m_outbox.nextDueMs(); due > nowMs)
                    wait = wait < 0 ? due - nowMs : std::min(wait, due - nowMs);
                pass.waitMs = wait < 0 ? 1000 : wait;
            }
            break;
        }
        if (mayGo)
            noteSpent(message->toUin, nowMs);
        quint64 order = 0;
        if (!m_returned.empty()) {
            order = m_returned.takeFirst();
        } else {
            order = m_nextOrder++;
        }
        // Each message its own request id, so a refusal names the message it refuses.
        const quint32 requestId = messageRequestId(m_nextRequest);
        QByteArray payload;
        if (QString refusal;
            !MessageSender::appendPayload(payload, requestId, message->toUin, message->text, &refusal)) {
            toTrace(QStringLiteral("message to %1 not sent: %2").arg(message->toUin, refusal));
            continue;
        }
        m_nextRequest = m_nextRequest >= 0x7FFF ? 1 : m_nextRequest + 1;
        add(ChannelSnac, payload);
        m_sent.push_back(Sent{requestId, nowMs, order, *message});
        pass.messages.append(*message);
    }
    return pass;
}

quint64 SlotSender::takeAlone(Pass &pass, const Alone &alone, qint64 nowMs, bool open, bool messagesMayGo,
                              const Sequence &sequence)
{
    // Only what the outbox would let go at once, as it is, in one message.
    if (alone.kind != Outbox::Kind::Reply ||
        (alone.form != Outbox::Form::Whole && alone.form != Outbox::Form::Marked) ||
        alone.text.size() > Outbox::PartLength || alone.toUin.size() > 255 ||
        (alone.form == Outbox::Form::Marked && alone.spacing.notBeforeMs > nowMs))
        return 0;
    // Nothing waits before it: no frame, no message, no refused message to go again.
    if (!open || !messagesMayGo || m_holdMessages || m_outbox.hasFrames() || m_outbox.hasMessages() ||
        !m_returned.empty() || !m_outbox.budget().fits(alone.text))
        return 0;
    bool shared = false;
    if (m_pacer.isActive()) {
        if (messageWaitMs(nowMs) > 0)
            return 0;
        if (spendIntervalMs() > 0) {
            if (spentBy(alone.toUin, nowMs) >= burstShare(nowMs))
                return 0;
            shared = true;
        }
    }
    pass.pacerBefore = m_pacer;
    pass.requestBefore = m_nextRequest;
    pass.orderBefore = m_nextOrder;
    forgetOldSent(nowMs, &pass);
    const quint32 requestId = messageRequestId(m_nextRequest);
    // Its length fits by the checks above: it cannot be refused.
    if (!MessageSender::appendFrame(pass.bytes, sequence(), requestId, alone.toUin, alone.text))
        return 0;
    m_nextRequest = m_nextRequest >= 0x7FFF ? 1 : m_nextRequest + 1;
    m_pacer.noteSent(MessageFamily, MessageSubtype, nowMs);
    if (shared)
        noteSpent(alone.toUin, nowMs);
    const QString cause = alone.source.cause.isEmpty() ? alone.toUin : alone.source.cause;
    const quint64 id = m_outbox.passedBy(alone.kind, alone.toUin);
    // Remembered for a refusal and for undo(); not listed in the pass, which has but the one.
    m_sent.push_back(Sent{requestId, nowMs, m_nextOrder++,
                          Outbox::Message{alone.kind, alone.toUin, alone.text, alone.queuedMs, id, cause}});
    return id;
}

void SlotSender::forgetOldSent(qint64 nowMs, Pass *pass)
{
    pass->sentBefore = qsizetype(m_sent.size());
    while (!m_sent.empty() &&
           (qsizetype(m_sent.size()) > MostRemembered || nowMs - m_sent.front().sentMs > RememberMs)) {
        m_sent.pop_front();
        pass->sentBefore = std::max<qsizetype>(0, pass->sentBefore - 1);
    }
}

qint64 SlotSender::messageWaitMs(qint64 nowMs) const
{
    const qint64 wait = inFlightWaitMs(nowMs);
    return wait > 0 ? wait : m_pacer.waitMs(MessageFamily, MessageSubtype, nowMs);
}

int SlotSender::burstShare(qint64 nowMs)
{
    if (m_burst < 0)
        measureBurst(nowMs);
    return std::max(1, m_burst / BurstShareDivisor);
}

qint64 SlotSender::inFlightWaitMs(qint64 nowMs) const
{
    if (qsizetype(m_sent.size()) < MessagesAhead)
        return 0;
    const qint64 sentMs = m_sent[m_sent.size() - MessagesAhead].sentMs;
    return std::max<qint64>(0, sentMs + aheadGapMs() - nowMs);
}

void SlotSender::undo(const Pass &pass)
{
    m_pacer = pass.pacerBefore;
    m_nextRequest = pass.requestBefore;
    m_returned = pass.returnedBefore;
    m_nextOrder = pass.orderBefore;
    // What the pass wrote is what it added to the sent: back in the outbox, the last put
    // back first, so they go again in their order.
    while (qsizetype(m_sent.size()) > pass.sentBefore) {
        m_outbox.putBack(m_sent.back().message);
        m_sent.pop_back();
    }
}

bool SlotSender::refused(quint32 requestId, quint16 family, quint16 subtype, qint64 nowMs)
{
    const auto it = std::find_if(m_sent.begin(), m_sent.end(),
                                 [requestId](const Sent &sent) { return sent.requestId == requestId; });
    if (it == m_sent.end())
        return false;
    const Sent refused = *it;
    m_sent.erase(it);
    // The server's level is below its limit: nothing more of the class goes before the
    // server tells it (its change follows the refusal) or one send would reach the limit.
    m_pacer.noteRefused(family, subtype, nowMs);
    // The refused wait at the front in the order they first had: this one among them.
    QList<std::pair<quint64, Outbox::Message>> front;
    for (const quint64 order : std::as_const(m_returned)) {
        if (std::optional<Outbox::Message> waiting = m_outbox.take())
            front.append({order, *waiting});
    }
    const auto at = std::find_if(front.begin(), front.end(),
                                 [&refused](const auto &entry) { return entry.first > refused.order; });
    front.insert(at, {refused.order, refused.message});
    m_returned.clear();
    for (auto back = front.crbegin(); back != front.crend(); ++back) {
        m_outbox.putBack(back->second);
        m_returned.prepend(back->first);
    }
    return true;
}

void SlotSender::boundOutbox()
{
    // Ten seconds' worth of sends at the message class's steady pace, and no fewer than
    // the outbox's own least: with a fast class a burst of a user's answers leaves at once.
    constexpr qint64 WaitWorthMs = 10000;
    const qint64 interval = m_pacer.steadyIntervalMs(MessageFamily, MessageSubtype);
    m_outbox.setMaxReplies(interval > 0 ? WaitWorthMs / interval : std::numeric_limits<int>::max());
    m_burst = -1;
}

void SlotSender::tellBacklog(const QString &number, const Trace &toTrace)
{
    // Nothing to tell while nothing waits and nothing was told: the usual lone answer.
    if (m_staleDropped == 0 && !m_backlogTold && m_outbox.messageCount() == 0)
        return;
    if (m_staleDropped > 0) {
        const QString line = ConnectionLog::StaleDroppedText.arg(number).arg(m_staleDropped);
        toTrace(line);
        // Once: what ages out while a flood goes on would fill the log.
        if (!std::exchange(m_staleTold, true))
            log(line);
        m_staleDropped = 0;
    }
    // A minute's worth of sends at the message class's steady pace.
    const qint64 interval = m_pacer.steadyIntervalMs(MessageFamily, MessageSubtype);
    const qsizetype minuteWorth = interval > 0 ? std::max<qint64>(1, 60000 / interval) : -1;
    const qsizetype waiting = m_outbox.messageCount();
    if (!m_backlogTold && minuteWorth > 0 && waiting > minuteWorth) {
        m_backlogTold = true;
        const QString line = ConnectionLog::BacklogText.arg(number).arg(waiting);
        toTrace(line);
        log(line);
    } else if (m_backlogTold && waiting == 0) {
        m_backlogTold = false;
        const QString line = ConnectionLog::BacklogClearedText.arg(number);
        toTrace(line);
        log(line);
    }
}

void SlotSender::tellDropped(const QString &number, const QString &toUin, const QString &cause,
                             qsizetype dropped, qint64 nowMs, const Trace &toTrace)
{
    // Once a minute per recipient: a flood must not become a flood of log lines. With
    // many flooding users at once a few lines a minute say it and the trace has the rest:
    // every line rewrites the day's log.
    constexpr int MostLinesAMinute = 10;
    if (!firstThisMinute(m_dropToldMs, toUin + QLatin1Char('/') + cause, nowMs))
        return;
    if (m_dropMinuteMs < 0 || nowMs - m_dropMinuteMs >= 60000) {
        m_dropMinuteMs = nowMs;
        m_dropLinesThisMinute = 0;
    }
    const QString line =
        cause == toUin ? ConnectionLog::DroppedText.arg(number, toUin).arg(dropped)
                       : ConnectionLog::DroppedOthersText.arg(number, toUin, causeName(cause)).arg(dropped);
    toTrace(line);
    if (++m_dropLinesThisMinute <= MostLinesAMinute)
        log(line);
}

void SlotSender::log(const QString &line)
{
    if (m_records)
        m_records->logEvent(line);
}

bool SlotSender::firstThisMinute(QHash<QString, qint64> &told, const QString &key, qint64 nowMs)
{
    const auto last = told.constFind(key);
    if (last != told.cend() && nowMs - last.value() < 60000)
        return false;
    // Long ago for all of them: a bound, not a record.
    if (told.size() > 10000)
        told.clear();
    told.insert(key, nowMs);
    return true;
}

QString SlotSender::causeName(const QString &cause)
{
    if (cause == Outbox::BotCause)
        return ConnectionLog::BotCauseText;
    if (cause == Outbox::OperatorCause)
        return ConnectionLog::OperatorCauseText;
    return cause;
}

void SlotSender::tellRefused(const QString &number, const QString &toUin, const QString &cause, qint64 nowMs,
                             const Trace &toTrace)
{
    // Once a minute for each cause.
    if (!firstThisMinute(m_refusalToldMs, cause, nowMs))
        return;
    const QString line = ConnectionLog::NotQueuedText.arg(number, toUin, causeName(cause));
    toTrace(line);
    log(line);
}

void SlotSender::armPace(QObject *owner, const std::function<void()> &fire, qint64 waitMs)
{
    if (!m_paceTimer) {
        m_paceTimer = new QTimer(owner);
        m_paceTimer->setSingleShot(true);
        m_paceTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_paceTimer, &QTimer::timeout, owner, fire);
    }
    const int ms = TimeScale::machineMs(waitMs);
    if (!m_paceTimer->isActive() || m_paceTimer->remainingTime() > ms)
        m_paceTimer->start(ms);
}

void SlotSender::stopPace()
{
    if (m_paceTimer)
        m_paceTimer->stop();
}
