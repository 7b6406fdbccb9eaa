#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

// Messages that wait until the writes they may tell of are on the disk: a reply that says
// "done" leaves only after what it says is done is durable. The gate gives two marks that
// only grow, the one of the writes made so far and the one of those made durable; a
// message queued while they differ waits for the durable mark to reach the written one
// as it stood then. Messages leave in the order they came, held or not.
class DurableHold
{
public:
    struct Gate
    {
        std::function<quint64()> written;
        std::function<quint64()> durable;
    };

    // Without a gate nothing is held.
    void setGate(Gate gate) { m_gate = std::move(gate); }
    // Runs enqueue now when nothing is waiting, else keeps it for release(). What runs at
    // once is not wrapped in a std::function: the usual message costs no allocation here.
    template<typename Enqueue> void pass(Enqueue &&enqueue)
    {
        if (const std::optional<quint64> mark = holdUntil()) {
            m_held.push_back({*mark, std::function<void()>(std::forward<Enqueue>(enqueue))});
            return;
        }
        enqueue();
    }
    // The durable mark moved: what it lets go is enqueued, in order.
    void release();
    qsizetype held() const { return qsizetype(m_held.size()); }

private:
    // The written mark a message passed now must wait for; nullopt when it goes at once.
    std::optional<quint64> holdUntil() const;

    struct Held
    {
        quint64 mark = 0;
        std::function<void()> enqueue;
    };
    Gate m_gate;
    std::deque<Held> m_held;
    bool m_releasing = false;
};
