#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "session/outbox.h"

#include <functional>
#include <memory>

class NamedTimer;

// Sends txt to toUin on the bot slot; false when it could not go out.
using SendFunction = std::function<bool(int slot, const QString &txt, const QString &toUin)>;

// How a text given whole goes out: to whom on which bot, who caused it (the asker for his
// answers, the writer for a copy of his message), and its pace: the first part not before
// delayMs, each later part intervalMs after the one before; a sequenced text keeps its
// place behind the recipient's earlier sequenced texts (a user's answers keep their order).
struct TextHandOver
{
    int slot = 0;
    QString toUin;
    QString cause;
    int delayMs = 0;
    int intervalMs = 0;
    bool sequenced = false;
};
// Hands a text over once, whole: the bot's outbox cuts it into marked parts as they leave
// and holds it as one text, bounded and kept or dropped whole; false when it was refused.
using TextSendFunction = std::function<bool(const QString &text, const TextHandOver &how)>;

// The answer timer's side: every finished answer is bound to the user and the bot slot
// that asked and goes out after its own delay (the human imitation of the settings, or
// 500 ms), a long one in parts of at most PartLength characters, one part a delay, so a
// second user writing meanwhile gets his own answer at his own time and a user's answers
// keep their order. Timer1 counts down to the earliest answer due. With a text sender (the
// bot's outbox) a due answer is handed over once, whole, and the outbox keeps the delay
// between its parts; without one, each tick sends the parts due through the plain send
// function.
class AnswerSender : public QObject
{
    Q_OBJECT
public:
    // The answer timer's object name, as the operator's documentation has it.
    static constexpr char TimerName[] = "Timer1";
    static constexpr int PartLength = 2000;
    static constexpr int DefaultIntervalMs = 500;
    static inline const QString FirstPartLead = Outbox::FirstPartLead;
    static inline const QString LastPartTail = Outbox::LastPartTail;
    // Answers one user may have waiting that have not started going out; a user who
    // writes faster than the timer sends loses his oldest waiting answers, not memory.
    // A burst of a hundred messages from one user is still answered whole.
    static constexpr int MaxWaitingPerUser = 1000;
    // Characters of them: what one user may have waiting in the outbox, the largest
    // downloaded answer.
    static constexpr qsizetype MaxWaitingCharactersPerUser = Outbox::MaxCharactersPerCause;

    // Attaches itself as the tick handler of answerTimer (not owned; must outlive this).
    AnswerSender(NamedTimer &answerTimer, SendFunction send, QObject *parent = nullptr);
    ~AnswerSender() override;

    // Queues the answer, due intervalMs from now, and arms the timer for the earliest
    // answer due. A timer already armed for an earlier answer keeps its countdown, so a
    // stream of messages cannot starve it.
    void queueAnswer(int slot, const QString &toUin, const QString &text, int intervalMs);

    // The bound of what waits to go out, shared with the outboxes: an answer waiting for
    // its delay counts in it, and one past it is not kept.
    void setBudget(std::shared_ptr<OutboxBudget> budget);
    // Due answers go to the text sender when set, whole.
    void setTextSender(TextSendFunction textSend) { m_textSend = std::move(textSend); }
    const TextSendFunction &textSender() const { return m_textSend; }
    // The messages a text goes out in: parts of PartLength characters, the first opened and
    // the last closed by the marking lines; a short text as it is.
    static QStringList cutIntoParts(const QString &text);
    // The text through textSend, whole, caused by cause; without it, through send part by part.
    static void sendInParts(const SendFunction &send, const TextSendFunction &textSend, int slot,
                            const QString &text, const QString &toUin, const QString &cause = {});

    // Milliseconds of a steady clock; tests replace it to move time by hand.
    using SteadyClock = std::function<qint64()>;
    void setClock(SteadyClock clock);

    // The tick handler of Timer1.
    void sendDueAnswers();

    int pendingCount() const { return int(m_queue.size()); }
    // The steady-clock time the armed timer counts down to; -1 when nothing waits.
    qint64 armedForMs() const { return m_armedForMs; }

Q_SIGNALS:
    // One message went out (or was attempted) for an answer.
    void partSent(int slot, const QString &toUin, const QString &txt);

private:
    struct Pending
    {
        int slot = 0;
        QString toUin;
        QString text;
        qsizetype sent = 0; // characters of text gone; a long text is not cut at each part
        int partNo = 0;
        int intervalMs = DefaultIntervalMs;
        qint64 dueMs = 0; // when its next part may go out
    };

    void arm(qint64 now);
    // The unstarted answers are counted only while more than one answer waits.
    void countUnstarted();
    void forgetCounts();
    void release(const QString &text);

    NamedTimer &m_timer;
    SteadyClock m_clock;
    qint64 m_armedForMs = -1; // the due time the running timer counts down to
    SendFunction m_send;
    TextSendFunction m_textSend;
    std::shared_ptr<OutboxBudget> m_budget;
    QList<Pending> m_queue;
    // Per recipient, the answers of m_queue that have not started going out.
    struct Unstarted
    {
        int texts = 0;
        qsizetype characters = 0;
    };
    QHash<QPair<int, QString>, Unstarted> m_unstarted;
    bool m_counted = false;
};
