#include "session/ratepacer.h"

#include "session/packetreader.h"

#include <algorithm>

namespace {

quint32 pairKey(quint16 family, quint16 subtype)
{
    return (quint32(family) << 16) | subtype;
}

RateClass readClass(PacketReader &r, bool withState)
{
    RateClass rate;
    rate.id = r.u16();
    rate.window = r.u32();
    rate.clearLevel = r.u32();
    rate.alertLevel = r.u32();
    rate.limitLevel = r.u32();
    rate.disconnectLevel = r.u32();
    rate.currentLevel = r.u32();
    rate.maxLevel = r.u32();
    if (withState) {
        r.u32(); // last time
        r.u8();  // state
    }
    return rate;
}

std::optional<RatePacer::Announcement> parseWith(QByteArrayView body, bool withState)
{
    PacketReader r(body);
    const quint16 count = r.u16();
    RatePacer::Announcement announcement;
    for (int i = 0; i < count && !r.failed(); ++i)
        announcement.classes.append(readClass(r, withState));
    // Some servers send fewer groups than classes; the pairs they leave out count
    // against the default class.
    for (int i = 0; i < count && !r.failed() && !r.atEnd(); ++i) {
        const quint16 id = r.u16();
        const quint16 pairs = r.u16();
        const bool known = std::any_of(announcement.classes.cbegin(), announcement.classes.cend(),
                                       [id](const RateClass &rate) { return rate.id == id; });
        if (!known)
            return std::nullopt;
        for (int k = 0; k < pairs && !r.failed(); ++k) {
            const quint16 family = r.u16();
            const quint16 subtype = r.u16();
            announcement.classOf.insert(pairKey(family, subtype), id);
        }
    }
    if (r.failed() || !r.atEnd())
        return std::nullopt;
    return announcement;
}

} // namespace

std::optional<RatePacer::Announcement> RatePacer::parseRateInfo(QByteArrayView body)
{
    if (std::optional<Announcement> announcement = parseWith(body, true))
        return announcement;
    return parseWith(body, false);
}

std::optional<RateClass> RatePacer::parseRateChange(QByteArrayView body)
{
    for (const bool withState : {true, false}) {
        PacketReader r(body);
        r.u16(); // what changed
        const RateClass rate = readClass(r, withState);
        if (!r.failed() && r.atEnd())
            return rate;
    }
    return std::nullopt;
}

qint64 RatePacer::nextLevel(const RateClass &rate, qint64 level, qint64 elapsedMs)
{
    const qint64 window = std::max<qint64>(1, rate.window);
    const qint64 next = (level * (window - 1) + std::max<qint64>(0, elapsedMs)) / window;
    return rate.maxLevel > 0 ? std::min<qint64>(next, rate.maxLevel) : next;
}

qint64 RatePacer::floorLevel(const RateClass &rate)
{
    // Above the alert level by an eighth of the way to the clear level: what a frame's
    // way to the server and the server's own reading may take off the pace is covered.
    const qint64 alert = rate.alertLevel;
    const qint64 clear = rate.clearLevel;
    // A class that never warns (alert and clear at 0: no level is below them) has no floor;
    // keeping its level at 1 would hold every connection to a send a millisecond.
    if (alert <= 0 && clear <= 0)
        return 0;
    return alert + std::max<qint64>(1, clear > alert ? (clear - alert) / 8 : 0);
}

qint64 RatePacer::limitTarget(const RateClass &rate)
{
    // A few levels over the limit: a level is the window's share of a gap, so each one
    // covers window milliseconds of a frame's way that the server saw shorter.
    const qint64 limit = rate.limitLevel;
    const qint64 alert = rate.alertLevel;
    return limit + std::max<qint64>(2, alert > limit ? (alert - limit) / 64 : 0);
}

bool RatePacer::canBeMet(const RateClass &rate)
{
    if (rate.window == 0)
        return false;
    const qint64 floor = floorLevel(rate);
    const qint64 most = rate.maxLevel;
    if (most > 0 && (floor > most || qint64(rate.limitLevel) > most))
        return false;
    return floor * qint64(rate.window) <= MostWaitMs;
}

std::optional<RateClass> RatePacer::unmetClass() const
{
    return m_unmet;
}

void RatePacer::reset()
{
    m_classes.clear();
    m_classOf.clear();
    m_defaultClass = 0;
    m_unmet.reset();
}

void RatePacer::announce(const Announcement &announcement, qint64 nowMs)
{
    reset();
    for (const RateClass &rate : announcement.classes) {
        // A class without a window cannot be worked out; the server cannot mean it.
        if (rate.window == 0)
            continue;
        if (!m_unmet && !canBeMet(rate))
            m_unmet = rate;
        if (State *known = find(rate.id))
            *known = State{rate, qint64(rate.currentLevel), nowMs};
        else
            m_classes.append(State{rate, qint64(rate.currentLevel), nowMs});
        if (m_defaultClass == 0 || rate.id < m_defaultClass)
            m_defaultClass = rate.id;
    }
    for (auto it = announcement.classOf.cbegin(); it != announcement.classOf.cend(); ++it) {
        if (find(it.value()))
            m_classOf.insert(it.key(), it.value());
    }
}

void RatePacer::update(const RateClass &rate, qint64 nowMs)
{
    State *it = find(rate.id);
    if (!it || rate.window == 0)
        return;
    if (!m_unmet && !canBeMet(rate))
        m_unmet = rate;
    it->rate = rate;
    it->level = rate.currentLevel;
    it->lastMs = nowMs;
}

RatePacer::State *RatePacer::find(quint16 classId)
{
    for (State &state : m_classes) {
        if (state.rate.id == classId)
            return &state;
    }
    return nullptr;
}

const RatePacer::State *RatePacer::find(quint16 classId) const
{
    for (const State &state : m_classes) {
        if (state.rate.id == classId)
            return &state;
    }
    return nullptr;
}

const RatePacer::State *RatePacer::stateFor(quint16 family, quint16 subtype) const
{
    const auto pair = m_classOf.constFind(pairKey(family, subtype));
    return find(pair != m_classOf.cend() ? pair.value() : m_defaultClass);
}

qint64 RatePacer::waitMs(quint16 family, quint16 subtype, qint64 nowMs) const
{
    const State *state = stateFor(family, subtype);
    if (!state)
        return 0;
    // The level after a send at lastMs + d is (level * (W - 1) + d) / W, rounded down:
    // it reaches the floor once d >= floor * W - level * (W - 1).
    const qint64 window = std::max<qint64>(1, state->rate.window);
    const qint64 floor = floorLevel(state->rate);
    const qint64 limit = state->rate.limitLevel;
    // At or above the floor this is never more than the floor itself. Below it, a send after
    // floor + window milliseconds lifts the level by one at least (levels are whole numbers).
    // Below the limit such a send would be refused and lift it by as little: one wait
    // until a send reaches the limit, then the floor's pace again.
    const qint64 needed = floor > 0 && state->level < limit
                              ? limitTarget(state->rate) * window - state->level * (window - 1)
                              : std::min(floor * window - state->level * (window - 1), floor + window);
    const qint64 elapsed = nowMs - state->lastMs;
    return std::max<qint64>(0, needed - elapsed);
}

qint64 RatePacer::steadyIntervalMs(quint16 family, quint16 subtype) const
{
    const State *state = stateFor(family, subtype);
    return state ? floorLevel(state->rate) : 0;
}

void RatePacer::noteSent(quint16 family, quint16 subtype, qint64 nowMs)
{
    const State *found = stateFor(family, subtype);
    if (!found)
        return;
    State &state = *find(found->rate.id);
    state.level = nextLevel(state.rate, state.level, nowMs - state.lastMs);
    state.lastMs = nowMs;
}

void RatePacer::noteRefused(quint16 family, quint16 subtype, qint64 nowMs)
{
    const State *found = stateFor(family, subtype);
    if (!found || found->rate.limitLevel == 0)
        return;
    State &state = *find(found->rate.id);
    if (state.level >= qint64(state.rate.limitLevel)) {
        state.level = qint64(state.rate.limitLevel) - 1;
        state.lastMs = nowMs;
    }
}

qint64 RatePacer::level(quint16 classId) const
{
    const State *state = find(classId);
    return state ? state->level : -1;
}
