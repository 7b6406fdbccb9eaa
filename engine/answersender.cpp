#include "engine/answersender.h"

#include "core/namedtimer.h"
#include "core/timescale.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <memory>

#include <utility>

AnswerSender::AnswerSender(NamedTimer &answerTimer, SendFunction send, QObject *parent)
    : QObject(parent)
    , m_timer(answerTimer)
    , m_send(std::move(send))
{
    auto started = std::make_shared<ScaledElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
    // The timer counts down to an answer's due time, never a periodic tick.
    m_timer.setCountsToDueTime(true);
    m_timer.setHandler([this] { sendDueAnswers(); });
}

void AnswerSender::setClock(SteadyClock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void AnswerSender::setBudget(std::shared_ptr<OutboxBudget> budget)
{
    for (const Pending &answer : std::as_const(m_queue)) {
        release(answer.text);
        if (budget)
            budget->hold(answer.text);
    }
    m_budget = std::move(budget);
}

void AnswerSender::release(const QString &text)
{
    if (m_budget)
        m_budget->release(text);
}

AnswerSender::~AnswerSender()
{
    setBudget({});
    // The timer outlives us; it must not tick into a destroyed sender.
    m_timer.setEnabled(false);
    m_timer.setHandler({});
}

void AnswerSender::queueAnswer(int slot, const QString &toUin, const QString &text, int intervalMs)
{
    if (intervalMs <= 0)
        intervalMs = DefaultIntervalMs;
    // An answer no outbox would take is not kept either.
    if (text.size() > MaxWaitingCharactersPerUser)
        return;
    // A lone answer needs no count: nothing of its recipient waits before it.
    Unstarted *waiting = nullptr;
    const QPair<int, QString> key(slot, toUin);
    if (m_queue.isEmpty()) {
        forgetCounts();
    } else {
        countUnstarted();
        waiting = &m_unstarted[key];
        for (qsizetype i = 0; (waiting->texts >= MaxWaitingPerUser ||
                               waiting->characters + text.size() > MaxWaitingCharactersPerUser) &&
                              i < m_queue.size();
             ++i) {
            const Pending &answer = m_queue.at(i);
            if (answer.slot == slot && answer.toUin == toUin && answer.partNo == 0) {
                --waiting->texts;
                waiting->characters -= answer.text.size();
                release(answer.text);
                m_queue.removeAt(i--);
            }
        }
    }
    // What waits here counts with what waits in the outboxes: past their bound together
    // the answer is not kept.
    if (m_budget && !m_budget->fits(text)) {
        if (waiting && waiting->texts <= 0)
            m_unstarted.remove(key);
        return;
    }
    if (m_budget)
        m_budget->hold(text);
    const qint64 now = m_clock();
    const bool alone = m_queue.isEmpty();
    m_queue.append({slot, toUin, text, 0, 0, intervalMs, now + intervalMs});
    if (waiting) {
        ++waiting->texts;
        waiting->characters += text.size();
    }
    if (alone) {
        // The one answer: the timer counts down to it, no queue to look over.
        m_timer.start(intervalMs);
        m_armedForMs = now + intervalMs;
        return;
    }
    // A timer already counting down to an earlier answer keeps its countdown; only an
    // answer due sooner needs the queue looked over.
    if (m_timer.isEnabled() && m_armedForMs >= 0 && m_armedForMs <= now + intervalMs)
        return;
    arm(now);
}

void AnswerSender::countUnstarted()
{
    if (m_counted)
        return;
    m_unstarted.clear();
    for (const Pending &answer : std::as_const(m_queue)) {
        if (answer.partNo != 0)
            continue;
        Unstarted &waiting = m_unstarted[QPair<int, QString>(answer.slot, answer.toUin)];
        ++waiting.texts;
        waiting.characters += answer.text.size();
    }
    m_counted = true;
}

void AnswerSender::forgetCounts()
{
    if (m_queue.size() > 1)
        return;
    m_unstarted.clear();
    m_counted = false;
}

void AnswerSender::arm(qint64 now)
{
    // Only a recipient's oldest answer can go next.
    qint64 earliest = -1;
    // A short queue (the usual case: one or two answers) is looked over without a set.
    constexpr qsizetype ShortQueue = 16;
    const bool isShort = m_queue.size() <= ShortQueue;
    QSet<QPair<int, QString>> seen;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const Pending &answer = m_queue.at(i);
        if (isShort) {
            const auto sameRecipient = [&answer](const Pending &other) {
                return other.slot == answer.slot && other.toUin == answer.toUin;
            };
            if (std::any_of(m_queue.cbegin(), m_queue.cbegin() + i, sameRecipient))
                continue;
        } else {
            const QPair<int, QString> key(answer.slot, answer.toUin);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        if (earliest < 0 || answer.dueMs < earliest)
            earliest = answer.dueMs;
    }
    if (earliest < 0) {
        m_timer.setEnabled(false);
        m_armedForMs = -1;
        return;
    }
    if (m_timer.isEnabled() && m_armedForMs >= 0 && m_armedForMs <= earliest)
        return;
    // An interval of 0 would never tick.
    m_timer.start(int(std::max<qint64>(1, earliest - now)));
    m_armedForMs = earliest;
}

void AnswerSender::sendDueAnswers()
{
    // The timer's own ticks never come before the due time it was armed for (it keeps to
    // it, see NamedTimer::setCountsToDueTime()); a tick called by hand stands for it.
    const qint64 now = std::max(m_clock(), m_armedForMs);
    m_armedForMs = -1;
    if (m_textSend && m_queue.size() == 1 && m_queue.front().dueMs <= now) {
        // The one answer, due: handed over whole, nothing to look over before or after.
        const Pending answer = m_queue.takeFirst();
        forgetCounts();
        m_timer.setEnabled(false);
        m_textSend(answer.text,
                   TextHandOver{answer.slot, answer.toUin, answer.toUin, 0, answer.intervalMs, true});
        release(answer.text);
        Q_EMIT partSent(answer.slot, answer.toUin, answer.text);
        // Answers queued while it went armed the timer themselves.
        return;
    }
    // Work on a snapshot: a send may not re-enter, but the queue must stay consistent.
    QList<Pending> queue = std::exchange(m_queue, {});
    QList<Pending> rest;
    // Recipients whose next answer must wait: not due yet, or a long answer whose next
    // part goes out one delay later. Their later answers wait behind it, in order.
    QSet<QPair<int, QString>> waiting;
    for (Pending &answer : queue) {
        const QPair<int, QString> key(answer.slot, answer.toUin);
        if (waiting.contains(key) || answer.dueMs > now) {
            waiting.insert(key);
            rest.append(answer);
            continue;
        }
        QString txt;
        const bool first = answer.partNo == 0;
        if (first) {
            // It starts going out: no longer among the recipient's unstarted answers.
            const auto unstarted = m_counted ? m_unstarted.find(key) : m_unstarted.end();
            if (unstarted != m_unstarted.end()) {
                unstarted->characters -= answer.text.size();
                if (--unstarted->texts <= 0)
                    m_unstarted.erase(unstarted);
            }
        }
        if (m_textSend) {
            // Due: handed over once, whole. The outbox cuts its parts as they leave, each
            // a delay after the one before, and keeps the user's answers in their order.
            m_textSend(answer.text,
                       TextHandOver{answer.slot, answer.toUin, answer.toUin, 0, answer.intervalMs, true});
            release(answer.text);
            Q_EMIT partSent(answer.slot, answer.toUin, answer.text);
            continue;
        }
        const qsizetype left = answer.text.size() - answer.sent;
        if (left > PartLength) {
            ++answer.partNo;
            txt = answer.text.mid(answer.sent, PartLength);
            answer.sent += PartLength;
            if (answer.partNo == 1)
                txt.prepend(FirstPartLead);
            answer.dueMs = now + answer.intervalMs;
            waiting.insert(key);
            rest.append(answer);
        } else {
            txt = answer.partNo == 0 ? answer.text : answer.text.mid(answer.sent) + LastPartTail;
            release(answer.text);
        }
        if (m_send)
            m_send(answer.slot, txt, answer.toUin);
        Q_EMIT partSent(answer.slot, answer.toUin, txt);
    }
    // Answers queued while sending go after the ones still in progress.
    rest.append(m_queue);
    m_queue = std::move(rest);
    forgetCounts();
    m_timer.setEnabled(false);
    arm(m_clock());
}

QStringList AnswerSender::cutIntoParts(const QString &text)
{
    return Outbox::markedParts(text);
}

void AnswerSender::sendInParts(const SendFunction &send, const TextSendFunction &textSend, int slot,
                               const QString &text, const QString &toUin, const QString &cause)
{
    if (textSend) {
        textSend(text, TextHandOver{slot, toUin, cause.isEmpty() ? toUin : cause});
        return;
    }
    if (!send)
        return;
    for (const QString &part : cutIntoParts(text))
        send(slot, part, toUin);
}
