#include "session/durablehold.h"

std::optional<quint64> DurableHold::holdUntil() const
{
    if (!m_gate.written || !m_gate.durable)
        return std::nullopt;
    const quint64 written = m_gate.written();
    if (m_held.empty() && m_gate.durable() >= written)
        return std::nullopt;
    return written;
}

void DurableHold::release()
{
    if (m_releasing || !m_gate.durable)
        return;
    m_releasing = true;
    while (!m_held.empty() && m_held.front().mark <= m_gate.durable()) {
        const std::function<void()> enqueue = std::move(m_held.front().enqueue);
        m_held.pop_front();
        enqueue();
    }
    m_releasing = false;
}
