#include "core/random.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace {
Random *g_random = nullptr;
} // namespace

QString Random::pick(const QStringList &list)
{
    if (list.isEmpty())
        return {};
    const int index = bounded(int(list.size()));
    return list.value(std::clamp(index, 0, int(list.size()) - 1));
}

Random &Random::instance()
{
    static SystemRandom system;
    return g_random ? *g_random : system;
}

void Random::setInstance(Random *random)
{
    g_random = random;
}

namespace {
// The global generator takes a lock for every number; a message's cookie asks for eight.
// Each thread draws from its own, seeded once from the system's.
QRandomGenerator &threadGenerator()
{
    thread_local QRandomGenerator generator = [] {
        std::array<quint32, 8> seed{};
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator(seed.data(), qsizetype(seed.size()));
    }();
    return generator;
}
} // namespace

int SystemRandom::bounded(int n)
{
    if (n < 1)
        return 0;
    // Drawn a block at a time (a cookie asks for eight), each scaled to 0..n-1 as
    // QRandomGenerator::bounded() scales its draw.
    constexpr qsizetype Block = 32;
    thread_local std::array<quint32, Block> drawn{};
    thread_local qsizetype next = Block;
    if (next == Block) {
        threadGenerator().fillRange(drawn.data(), Block);
        next = 0;
    }
    return int((quint64(drawn[size_t(next++)]) * quint64(n)) >> 32);
}

double SystemRandom::unit()
{
    return threadGenerator().generateDouble();
}

int ScriptedRandom::bounded(int n)
{
    m_requests.append(n);
    if (n < 1)
        return 0;
    const int value = m_values.isEmpty() ? 0 : m_values.takeFirst();
    return std::clamp(value, 0, n - 1);
}

double ScriptedRandom::unit()
{
    const double value = m_units.isEmpty() ? 0.0 : m_units.takeFirst();
    return std::clamp(value, 0.0, 0.999999999999);
}
