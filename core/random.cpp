#include "core/random.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace {
Random *g_random = nullptr;
} // namespace

void Random::bounded(int n, int *out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out[i] = bounded(n);
}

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

namespace {
// Drawn a block at a time (a cookie asks for eight), each scaled to 0..n-1 as
// QRandomGenerator::bounded() scales its draw.
struct DrawnBlock
{
    static constexpr qsizetype Size = 32;
    std::array<quint32, Size> drawn{};
    qsizetype next = Size;

    int take(int n)
    {
        if (next == Size) {
            threadGenerator().fillRange(drawn.data(), Size);
            next = 0;
        }
        return int((quint64(drawn[size_t(next++)]) * quint64(n)) >> 32);
    }
};
thread_local DrawnBlock t_block;
} // namespace

int SystemRandom::bounded(int n)
{
    if (n < 1)
        return 0;
    return t_block.take(n);
}

void SystemRandom::bounded(int n, int *out, qsizetype count)
{
    if (n < 1) {
        std::fill(out, out + count, 0);
        return;
    }
    // The thread's block looked up once for all of them.
    DrawnBlock &block = t_block;
    for (qsizetype i = 0; i < count; ++i)
        out[i] = block.take(n);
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
