#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

// Messages that wait until the writes they may tell of are on the disk: a reply that says
// "done" leaves only after what it says is done is durable. The gate gives two marks that
// only grow, the one of the writes made so far and the one of those made durable; a
// message queued while they differ waits for the durable mark to reach the written one
// as it stood then. With writtenFor, the written mark is the recipient's own (the writes
// made for him, and those made for everybody): a message to a user whose writes are all
// durable goes at once, whoever else waits. Messages to one recipient leave in the order
// they came, held or not; without writtenFor, all messages do.
class DurableHold
{
public:
    // A failure text, and who hears it on which slot (empty, 0: the message's own).
    struct Instead
    {
        QString text;
        QString to;
        int slot = 0;
    };
    struct Gate
    {
        std::function<quint64()> written;
        std::function<quint64()> durable;
        std::function<quint64(const QString &recipient)> writtenFor;
        // The failure text of the writes a message passed now tells of, and whether the
        // writes at a mark were refused by the disk: such a message goes as its otherwise.
        std::function<Instead()> instead;
        std::function<bool(quint64 mark)> notKept;
    };
    // What a message passed now would say should its writes not be kept (see Gate).
    Instead instead() const { return m_gate.instead ? m_gate.instead() : Instead{}; }

    // Without a gate nothing is held.
    void setGate(Gate gate) { m_gate = std::move(gate); }
    // Runs enqueue now when nothing is waiting, else keeps it for release(). What runs at
    // once is not wrapped in a std::function: the usual message costs no allocation here.
    template<typename Enqueue> void pass(Enqueue &&enqueue)
    {
        pass(QString(), std::forward<Enqueue>(enqueue));
    }
    // otherwise, when given, runs instead of enqueue when the writes it waited for were not
    // kept (the failure text in place of "done").
    template<typename Enqueue>
    void pass(const QString &recipient, Enqueue &&enqueue, std::function<void()> otherwise = {})
    {
        if (const std::optional<quint64> mark = holdUntil(recipient)) {
            m_held.push_back({*mark, recipient, std::function<void()>(std::forward<Enqueue>(enqueue)),
                              std::move(otherwise)});
            return;
        }
        enqueue();
    }
    // The durable mark moved: what it lets go is enqueued, in order.
    void release();
    qsizetype held() const { return qsizetype(m_held.size()); }

private:
    // The written mark a message passed now must wait for; nullopt when it goes at once.
    std::optional<quint64> holdUntil(const QString &recipient) const;

    struct Held
    {
        quint64 mark = 0;
        QString recipient;
        std::function<void()> enqueue;
        std::function<void()> otherwise;
    };
    Gate m_gate;
    std::deque<Held> m_held;
    bool m_releasing = false;
};
