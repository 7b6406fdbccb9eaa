/*
 * Keeps a program clock that can run faster or slower than the machine's steady clock. Each factor
 * change publishes a new Anchor holding the machine and program times at that moment. Every
 * reading extrapolates from the current anchor: anchor time plus machine time elapsed since it,
 * times the factor. anchor() applies the environment's factor once, on first use; until a factor
 * other than 1 is set, no anchor exists and readings come straight from the machine.
 */
#include "core/timescale.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Where program time stood when the factor last changed. Readers take the current one
// without a lock; each stays alive to the end, as a reader may still hold it.
struct Anchor
{
    double factor = 1;
    qint64 machineNs = 0;
    qint64 programSteadyNs = 0;
    qint64 programWallMs = 0;
};

std::atomic<const Anchor *> g_anchor{nullptr};

qint64 machineSteadyNs()
{
    // The timer starts at the first call, so machine time counts from the first reading.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.nsecsElapsed();
}

qint64 sinceAnchorNs(const Anchor &anchor, qint64 machineNs)
{
    // E.g. 2,000,000 ns since the anchor at factor 2.5 gives 5,000,000 ns of program time.
    return qint64(std::floor(double(machineNs - anchor.machineNs) * anchor.factor));
}

qint64 steadyNsAt(const Anchor &anchor, qint64 machineNs)
{
    return anchor.programSteadyNs + sinceAnchorNs(anchor, machineNs);
}

qint64 wallMsAt(const Anchor &anchor, qint64 machineNs)
{
    // From the steady clock's whole milliseconds, so the two never drift apart.
    return anchor.programWallMs + steadyNsAt(anchor, machineNs) / 1000000 - anchor.programSteadyNs / 1000000;
}

void changeFactor(double factor)
{
    static QMutex lock;
    static std::vector<std::unique_ptr<Anchor>> anchors;
    factor = std::clamp(factor, 1e-3, 1e3);
    const QMutexLocker locked(&lock);
    const Anchor *old = g_anchor.load();
    // Once scaled, going back to 1 still makes an anchor, so the clocks go on from where they
    // stand.
    if (!old && factor == 1)
        return; // still the machine's own time
    auto next = std::make_unique<Anchor>();
    next->factor = factor;
    next->machineNs = machineSteadyNs();
    if (old) {
        // The new anchor starts where the old one's clocks stand now, so neither clock jumps.
        next->programSteadyNs = steadyNsAt(*old, next->machineNs);
        next->programWallMs = wallMsAt(*old, next->machineNs);
    } else {
        next->programSteadyNs = next->machineNs;
        next->programWallMs = QDateTime::currentMSecsSinceEpoch();
    }
    g_anchor.store(next.get());
    anchors.push_back(std::move(next));
}

const Anchor *anchor()
{
    static const bool settled = [] {
        bool ok = false;
        const double factor = qEnvironmentVariable("KORVANE_TIME_SCALE").toDouble(&ok);
        if (ok && factor > 0)
            changeFactor(factor);
        return true;
    }();
    Q_UNUSED(settled);
    return g_anchor.load(std::memory_order_acquire);
}

} // namespace

namespace TimeScale {

double factor()
{
    const Anchor *current = anchor();
    return current ? current->factor : 1.0;
}

void setFactor(double factor)
{
    anchor();
    changeFactor(factor);
}

bool isScaled()
{
    return anchor() != nullptr;
}

int machineMs(qint64 programMs)
{
    const Anchor *current = anchor();
    if (!current || programMs <= 0)
        return int(
            std::clamp<qint64>(programMs, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Rounded up so a timer never fires before the program span has passed; e.g. 10 ms at factor 4
    // gives ceil(2.5) = 3 ms.
    const double machine = std::ceil(double(programMs) / current->factor);
    return int(std::clamp(machine, 1.0, double(std::numeric_limits<int>::max())));
}

std::chrono::milliseconds machine(std::chrono::milliseconds programSpan)
{
    if (!anchor())
        return programSpan;
    return std::chrono::milliseconds(machineMs(programSpan.count()));
}

qint64 programMs(qint64 machineMs)
{
    const Anchor *current = anchor();
    if (!current || machineMs <= 0)
        return machineMs;
    return qint64(std::llround(double(machineMs) * current->factor));
}

qint64 steadyNs()
{
    const Anchor *current = anchor();
    if (!current)
        return machineSteadyNs();
    return steadyNsAt(*current, machineSteadyNs());
}

qint64 steadyMs()
{
    return steadyNs() / 1000000;
}

qint64 msecsSinceEpoch()
{
    const Anchor *current = anchor();
    if (!current)
        return QDateTime::currentMSecsSinceEpoch();
    return wallMsAt(*current, machineSteadyNs());
}

} // namespace TimeScale
