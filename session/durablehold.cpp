#include "session/durablehold.h"

void DurableHold::pass(std::function<void()> enqueue)
{
    if (!m_gate.written || !m_gate.durable) {
        enqueue();
        return;
    }
    const quint64 written = m_gate.written();
    if (m_held.empty() && m_gate.durable() >= written) {
        enqueue();
        return;
    }
    m_held.push_back({written, std::move(enqueue)});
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
