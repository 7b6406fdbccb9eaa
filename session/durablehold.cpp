#include "session/durablehold.h"

#include <QSet>

std::optional<quint64> DurableHold::holdUntil(const QString &recipient) const
{
    if (!m_gate.written || !m_gate.durable)
        return std::nullopt;
    const quint64 written = m_gate.writtenFor ? m_gate.writtenFor(recipient) : m_gate.written();
    bool behind = false; // a message held before it goes first
    for (const Held &held : m_held)
        behind = behind || !m_gate.writtenFor || held.recipient == recipient;
    if (!behind && m_gate.durable() >= written)
        return std::nullopt;
    return written;
}

void DurableHold::release()
{
    if (m_releasing || !m_gate.durable)
        return;
    m_releasing = true;
    // One recipient's messages in their order; another's may pass them. By index: what a
    // message let go queues itself goes at the back.
    QSet<QString> waiting;
    for (std::size_t i = 0; i < m_held.size();) {
        Held &held = m_held[i];
        if (waiting.contains(held.recipient) || held.mark > m_gate.durable()) {
            if (!m_gate.writtenFor)
                break;
            waiting.insert(held.recipient);
            ++i;
            continue;
        }
        const bool refused = held.otherwise && m_gate.notKept && m_gate.notKept(held.mark);
        const std::function<void()> enqueue = std::move(refused ? held.otherwise : held.enqueue);
        m_held.erase(m_held.begin() + std::ptrdiff_t(i));
        enqueue();
    }
    m_releasing = false;
}
