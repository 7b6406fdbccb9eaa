#include "session/outbox.h"

#include "core/linetexts.h"

#include <algorithm>
#include <array>
#include <limits>

// --- the session's own frames --------------------------------------------------------------

void Outbox::addFrame(quint8 channel, const QByteArray &payload)
{
    m_frames.push_back({channel, payload});
}

Outbox::Frame Outbox::takeFrame()
{
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

// --- messages ------------------------------------------------------------------------------

qsizetype Outbox::estimateParts(qsizetype characters)
{
    return std::max<qsizetype>(1, (characters + PartLength - 1) / PartLength);
}

void Outbox::refresh(Entry &entry)
{
    qsizetype parts = 0;
    if (entry.shape == Shape::Whole || entry.shape == Shape::Parts)
        parts = qsizetype(entry.lines.size());
    else if (!entry.lines.empty())
        parts = estimateParts(entry.characters + CrLf.size() * (qsizetype(entry.lines.size()) - 1));
    m_messageCount += parts - entry.estimatedParts;
    entry.estimatedParts = parts;
}

bool Outbox::causedByOthers(const Entry &entry, const QString &toUin)
{
    return !entry.writer.isEmpty() && entry.writer != toUin;
}

void Outbox::add(Kind kind, Form form, const QString &toUin, const QString &text, qint64 nowMs,
                 qsizetype from, qsizetype length, const Source &source)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    const qsizetype to = length < 0 ? text.size() : std::min(text.size(), from + length);
    if (kind == Kind::Probe) {
        // Only the newest probe matters: one that still waits is replaced.
        if (!m_probe)
            ++m_messageCount;
        m_probe = Message{kind, toUin, text.sliced(from, to - from), nowMs};
        return;
    }
    Line line;
    line.body = {text, from, to};
    line.writer = source.writer;
    line.queuedMs = nowMs;
    line.whole = form == Form::Whole;
    // A lead that leaves no room for the text is no lead.
    if (form != Form::Whole && source.lead > 0 && source.lead <= PartLength / 2 && source.lead < to - from)
        line.lead = text.sliced(from, source.lead);
    Entry entry;
    entry.shape = form == Form::Whole ? Shape::Whole : form == Form::InParts ? Shape::InParts : Shape::Merged;
    entry.queuedMs = nowMs;
    entry.writer = source.writer;
    entry.characters = line.size();
    entry.estimatedParts = 0;
    entry.lines.push_back(std::move(line));
    enqueue(kind, lane(kind), toUin, std::move(entry), form == Form::Merged);
}

void Outbox::addPart(Kind kind, const QString &toUin, const QString &part, qint64 nowMs, bool first,
                     bool last)
{
    if (kind == Kind::Probe)
        return;
    Lane &l = lane(kind);
    Line line;
    line.body = {part, 0, part.size()};
    line.queuedMs = nowMs;
    line.whole = true;
    const auto queue = l.byRecipient.find(toUin);
    if (first) {
        l.continuing.remove(toUin);
        if (queue != l.byRecipient.end()) {
            for (Entry &entry : queue->entries)
                entry.open = false;
        }
        Entry entry;
        entry.shape = Shape::Parts;
        entry.queuedMs = nowMs;
        entry.open = !last;
        entry.characters = line.size();
        entry.estimatedParts = 0;
        entry.lines.push_back(std::move(line));
        enqueue(kind, l, toUin, std::move(entry), false);
        return;
    }
    if (queue != l.byRecipient.end()) {
        for (auto it = queue->entries.rbegin(); it != queue->entries.rend(); ++it) {
            if (!it->open)
                continue;
            it->characters += line.size();
            queue->characters += line.size();
            it->lines.push_back(std::move(line));
            it->open = !last;
            refresh(*it);
            return;
        }
    }
    if (!l.continuing.contains(toUin))
        return; // its text was dropped before it started: so is the rest
    if (last)
        l.continuing.remove(toUin);
    // Its first part has gone: the rest goes next, before anything that has not started.
    Queue &q = queueFor(l, toUin);
    Entry entry;
    entry.shape = Shape::Parts;
    entry.queuedMs = nowMs;
    entry.started = true;
    entry.open = !last;
    entry.characters = line.size();
    entry.estimatedParts = 0;
    entry.lines.push_back(std::move(line));
    auto at = q.entries.begin();
    while (at != q.entries.end() && at->started)
        ++at;
    q.characters += entry.characters;
    refresh(*q.entries.insert(at, std::move(entry)));
}

Outbox::Queue &Outbox::queueFor(Lane &lane, const QString &toUin)
{
    auto it = lane.byRecipient.find(toUin);
    if (it == lane.byRecipient.end()) {
        it = lane.byRecipient.insert(toUin, Queue{});
        // Before everybody served since he was. The turn is in the order of the last
        // sends, so the place is found by halves.
        const quint64 served = lane.lastServed.value(toUin);
        const auto at = std::upper_bound(
            lane.turn.begin(), lane.turn.end(), served,
            [&lane](quint64 mine, const QString &other) { return mine < lane.lastServed.value(other); });
        lane.turn.insert(at, toUin);
    }
    return it.value();
}

void Outbox::enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry, bool merge)
{
    Queue &queue = queueFor(lane, toUin);
    queue.characters += entry.characters;
    if (merge && !queue.entries.empty() && queue.entries.back().shape == Shape::Merged) {
        // The recipient's waiting delivery takes the new lines: one message waits, not one
        // per delivery.
        Entry &waiting = queue.entries.back();
        waiting.characters += entry.characters;
        for (Line &line : entry.lines)
            waiting.lines.push_back(std::move(line));
        refresh(waiting);
    } else {
        queue.entries.push_back(std::move(entry));
        refresh(queue.entries.back());
    }
    keepWithinBounds(kind, queue, toUin);
}

void Outbox::dropEntry(Queue &queue, QList<Entry>::iterator at)
{
    m_messageCount -= at->estimatedParts;
    queue.characters -= at->characters;
    queue.entries.erase(at);
}

void Outbox::keepWithinBounds(Kind kind, Queue &queue, const QString &toUin)
{
    bool dropped = false;
    QStringList writers;
    const auto noteWriter = [&writers, &toUin](const QString &writer) {
        if (!writer.isEmpty() && writer != toUin && !writers.contains(writer))
            writers.append(writer);
    };
    if (kind == Kind::Reply) {
        // His own texts and what others caused are bounded apart: nobody else's traffic
        // displaces an answer he asked for.
        for (const bool others : {false, true}) {
            const qsizetype most = others ? MaxOthersPerRecipient : m_maxReplies;
            // A text under way is not waiting any more.
            qsizetype count = std::count_if(queue.entries.begin(), queue.entries.end(), [&](const Entry &e) {
                return !e.started && causedByOthers(e, toUin) == others;
            });
            while (count > most) {
                // The oldest that has not started going out; a long answer under way finishes.
                const auto oldest =
                    std::find_if(queue.entries.begin(), queue.entries.end(), [&](const Entry &e) {
                        return !e.started && causedByOthers(e, toUin) == others;
                    });
                if (oldest == queue.entries.end())
                    break;
                noteWriter(oldest->writer);
                dropEntry(queue, oldest);
                --count;
                dropped = true;
            }
        }
    } else {
        bool stuck = false;
        while (!stuck && queue.characters > MaxBulkCharacters && !queue.entries.empty()) {
            // A copy or a mailing goes whole or not at all, the oldest first; the newest
            // text always stays.
            const auto copy =
                std::find_if(queue.entries.begin(), std::prev(queue.entries.end()),
                             [](const Entry &e) { return !e.started && e.shape != Shape::Merged; });
            if (copy != std::prev(queue.entries.end())) {
                noteWriter(copy->writer);
                dropEntry(queue, copy);
                dropped = true;
                continue;
            }
            // Then whole lines of the deliveries: the writer with the most waiting loses his
            // oldest line.
            QHash<QString, qsizetype> waiting;
            for (const Entry &entry : queue.entries) {
                if (entry.shape != Shape::Merged)
                    continue;
                for (const Line &line : entry.lines) {
                    if (!line.started)
                        waiting[line.writer] += line.size();
                }
            }
            if (waiting.isEmpty())
                break;
            stuck = true; // unless a line goes below
            QString most = waiting.cbegin().key();
            for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
                if (it.value() > waiting.value(most))
                    most = it.key();
            }
            for (auto entry = queue.entries.begin(); entry != queue.entries.end(); ++entry) {
                if (entry->shape != Shape::Merged)
                    continue;
                const auto line =
                    std::find_if(entry->lines.begin(), entry->lines.end(),
                                 [&most](const Line &l) { return !l.started && l.writer == most; });
                if (line == entry->lines.end())
                    continue;
                noteWriter(line->writer);
                dropped = true;
                stuck = false;
                if (queue.entries.size() == 1 && entry->lines.size() == 1) {
                    // The newest line alone is longer than may wait: its end goes.
                    const qsizetype cut = std::min(queue.characters - MaxBulkCharacters,
                                                   line->body.size() - line->lead.size() - 1);
                    line->body.to -= std::max<qsizetype>(0, cut);
                    entry->characters -= std::max<qsizetype>(0, cut);
                    queue.characters -= std::max<qsizetype>(0, cut);
                    refresh(*entry);
                    stuck = cut <= 0 || queue.characters > MaxBulkCharacters;
                    break;
                }
                entry->characters -= line->size();
                queue.characters -= line->size();
                entry->lines.erase(line);
                if (entry->lines.empty()) {
                    m_messageCount -= entry->estimatedParts;
                    queue.entries.erase(entry);
                } else {
                    refresh(*entry);
                }
                break;
            }
        }
    }
    if (dropped && m_dropReport)
        m_dropReport(kind, toUin, writers);
}

bool Outbox::hasMessages() const
{
    return !m_putBack.empty() || m_probe || !m_replies.isEmpty() || !m_bulk.isEmpty();
}

std::optional<Outbox::Message> Outbox::take(const MayGo &mayGo)
{
    if (!m_putBack.empty()) {
        --m_messageCount;
        Message message = std::move(m_putBack.front());
        m_putBack.pop_front();
        return message;
    }
    if (m_probe) {
        --m_messageCount;
        return std::exchange(m_probe, std::nullopt);
    }
    while (!m_replies.isEmpty() || !m_bulk.isEmpty()) {
        const bool repliesFirst =
            !m_replies.isEmpty() && (m_bulk.isEmpty() || m_repliesSinceBulk < BulkShare - 1);
        bool refused = true;
        for (const Kind kind :
             repliesFirst ? std::array{Kind::Reply, Kind::Bulk} : std::array{Kind::Bulk, Kind::Reply}) {
            Lane &l = lane(kind);
            if (l.isEmpty())
                continue;
            std::optional<Message> message;
            const Taken taken = takeFrom(kind, l, mayGo, &message);
            if (taken == Taken::Refused)
                continue;
            refused = false;
            m_repliesSinceBulk = kind == Kind::Reply ? m_repliesSinceBulk + 1 : 0;
            if (taken == Taken::Message)
                return message;
            break;
        }
        if (refused)
            return std::nullopt;
    }
    return std::nullopt;
}

Outbox::Taken Outbox::takeFrom(Kind kind, Lane &lane, const MayGo &mayGo, std::optional<Message> *message)
{
    auto pos = lane.turn.begin();
    if (mayGo)
        pos = std::find_if(lane.turn.begin(), lane.turn.end(), mayGo);
    if (pos == lane.turn.end())
        return Taken::Refused;
    const QString toUin = *pos;
    lane.turn.erase(pos);
    auto it = lane.byRecipient.find(toUin);
    Queue &queue = it.value();
    Entry &entry = queue.entries.front();
    const qint64 queuedMs = entry.queuedMs;
    const Shape shape = entry.shape;
    const qsizetype before = entry.characters;
    bool done = false;
    QString text = cutPart(entry, &done);
    entry.started = true;
    ++queue.taken;
    queue.characters -= before - entry.characters;
    if (done) {
        if (entry.open)
            lane.continuing.insert(toUin);
        m_messageCount -= entry.estimatedParts;
        queue.entries.pop_front();
    } else {
        refresh(entry);
    }
    if (lane.lastServed.size() > MaxRemembered && queue.entries.empty())
        lane.lastServed.clear(); // long ago for all of them
    lane.lastServed.insert(toUin, ++m_sends);
    if (queue.entries.empty())
        lane.byRecipient.erase(it);
    else
        lane.turn.push_back(toUin);
    // An empty answer is a message; an empty piece of a text in parts (a line break where
    // a part ended) is not.
    if (text.isEmpty() && shape != Shape::Whole && shape != Shape::Parts)
        return Taken::Nothing;
    *message = Message{kind, toUin, text, queuedMs};
    return Taken::Message;
}

qsizetype Outbox::pickLine(const Entry &entry, const QString &after)
{
    // The oldest line of a writer other than the one the last part ended with: one
    // writer's volume holds another's line one part at most.
    for (qsizetype i = 0; i < qsizetype(entry.lines.size()); ++i) {
        if (entry.lines[i].writer != after)
            return i;
    }
    return 0;
}

QString Outbox::cutPart(Entry &entry, bool *done)
{
    if (entry.shape == Shape::Whole || entry.shape == Shape::Parts) {
        const Line line = std::move(entry.lines.front());
        entry.lines.pop_front();
        entry.characters -= line.size();
        *done = entry.lines.empty();
        if (line.body.from == 0 && line.body.to == line.body.text.size())
            return line.body.text;
        return line.body.view().toString();
    }
    QString part;
    QString previous = entry.lastWriter;
    // Once no line of another writer is found, none comes within this part.
    bool othersLeft = true;
    while (!entry.lines.empty()) {
        qsizetype at = 0;
        if (othersLeft && entry.lines.size() > 1) {
            at = pickLine(entry, previous);
            othersLeft = entry.lines[at].writer != previous;
        }
        Line &line = entry.lines[at];
        const qsizetype room = PartLength - part.size() - (part.isEmpty() ? 0 : CrLf.size());
        if (line.size() <= room) {
            if (!part.isEmpty())
                part += CrLf;
            if (line.started)
                part += line.lead;
            part += line.body.view();
            entry.characters -= line.size();
            previous = line.writer;
            entry.lines.erase(entry.lines.begin() + at);
            continue;
        }
        if (!part.isEmpty())
            break;
        const qsizetype before = line.size();
        bool lineDone = false;
        part = cutLine(line, PartLength, &lineDone);
        previous = line.writer;
        if (lineDone) {
            entry.characters -= before;
            entry.lines.erase(entry.lines.begin() + at);
        } else {
            entry.characters -= before - line.size();
        }
        break;
    }
    entry.lastWriter = previous;
    *done = entry.lines.empty();
    return part;
}

QString Outbox::cutLine(Line &line, qsizetype room, bool *lineDone)
{
    const QString lead = line.started ? line.lead : QString();
    const qsizetype space = room - lead.size();
    const QStringView body = line.body.view();
    if (body.size() <= space) {
        *lineDone = true;
        QString part = lead;
        part += body;
        line.body.from = line.body.to;
        return part;
    }
    // The last line end that keeps the part within its room, past the lead: a part never
    // starts with what a writer wrote after his own line break.
    const qsizetype lowest = line.lead.isEmpty() ? 0 : line.started ? 1 : line.lead.size() + 1;
    const QStringView window = body.first(std::min(body.size(), space + CrLf.size()));
    const qsizetype lineEnd = window.lastIndexOf(CrLf, space);
    qsizetype length = space;
    qsizetype consumed = space;
    if (lineEnd >= lowest) {
        length = lineEnd;
        consumed = lineEnd + CrLf.size();
    }
    QString part;
    part.reserve(lead.size() + length);
    part += lead;
    part += body.first(length);
    line.body.from += consumed;
    line.started = true;
    *lineDone = line.body.size() == 0;
    return part;
}

QStringView Outbox::nextPart(QStringView text, qsizetype at, qsizetype *next)
{
    if (text.size() - at <= PartLength) {
        *next = text.size();
        return text.sliced(at);
    }
    // The last line end that keeps the part within PartLength, looked for in the part alone.
    const QStringView window = text.sliced(at, std::min(text.size() - at, PartLength + CrLf.size()));
    const qsizetype lineEnd = window.lastIndexOf(CrLf, PartLength);
    if (lineEnd >= 0) {
        *next = at + lineEnd + CrLf.size();
        return text.sliced(at, lineEnd);
    }
    *next = at + PartLength;
    return text.sliced(at, PartLength);
}

void Outbox::dropProbe()
{
    if (m_probe) {
        m_probe.reset();
        --m_messageCount;
    }
}

void Outbox::putBack(const Message &message)
{
    ++m_messageCount;
    m_putBack.push_front(message);
}

int Outbox::dropOlderThanMaxAge(qint64 nowMs)
{
    const qint64 oldest = nowMs - MaxAgeMs;
    qsizetype dropped = 0;
    for (auto it = m_putBack.begin(); it != m_putBack.end();) {
        if (it->queuedMs < oldest) {
            it = m_putBack.erase(it);
            --m_messageCount;
            ++dropped;
        } else {
            ++it;
        }
    }
    if (m_probe && m_probe->queuedMs < oldest) {
        m_probe.reset();
        --m_messageCount;
        ++dropped;
    }
    for (Lane *lane : {&m_replies, &m_bulk}) {
        for (auto it = lane->byRecipient.begin(); it != lane->byRecipient.end();) {
            Queue &queue = it.value();
            const bool moved = queue.taken != std::exchange(queue.takenAtCheck, queue.taken);
            for (auto entry = queue.entries.begin(); entry != queue.entries.end();) {
                if (moved && m_lastAgeCheckMs >= 0 && entry->shape != Shape::Merged)
                    entry->queuedMs = std::max(entry->queuedMs, m_lastAgeCheckMs);
                if (entry->shape == Shape::Merged) {
                    // A delivery ages by its lines, each from when it was written.
                    for (auto line = entry->lines.begin(); line != entry->lines.end();) {
                        if (!line->started && line->queuedMs < oldest) {
                            entry->characters -= line->size();
                            queue.characters -= line->size();
                            line = entry->lines.erase(line);
                            ++dropped;
                        } else {
                            ++line;
                        }
                    }
                    if (entry->lines.empty()) {
                        m_messageCount -= entry->estimatedParts;
                        entry = queue.entries.erase(entry);
                    } else {
                        refresh(*entry);
                        ++entry;
                    }
                } else if (!entry->started && entry->queuedMs < oldest) {
                    dropped += entry->estimatedParts;
                    m_messageCount -= entry->estimatedParts;
                    queue.characters -= entry->characters;
                    entry = queue.entries.erase(entry);
                } else {
                    ++entry;
                }
            }
            if (queue.entries.empty()) {
                removeRecipientFromTurn(*lane, it.key());
                it = lane->byRecipient.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_lastAgeCheckMs = nowMs;
    return int(std::min<qsizetype>(dropped, std::numeric_limits<int>::max()));
}

qsizetype Outbox::withdraw(const QString &toUin)
{
    qsizetype withdrawn = 0;
    for (Lane *l : {&m_replies, &m_bulk}) {
        if (l == &m_bulk)
            l->continuing.remove(toUin);
        const auto it = l->byRecipient.find(toUin);
        if (it == l->byRecipient.end())
            continue;
        Queue &queue = it.value();
        for (auto entry = queue.entries.begin(); entry != queue.entries.end();) {
            // His own answers stay; what others caused goes.
            const bool mine = l == &m_replies && !causedByOthers(*entry, toUin);
            if (mine || (entry->started && entry->shape != Shape::Merged)) {
                ++entry;
                continue;
            }
            if (entry->started) {
                // A delivery under way keeps the line that has started.
                for (auto line = entry->lines.begin(); line != entry->lines.end();) {
                    if (line->started) {
                        ++line;
                        continue;
                    }
                    entry->characters -= line->size();
                    queue.characters -= line->size();
                    line = entry->lines.erase(line);
                }
                refresh(*entry);
                ++entry;
                ++withdrawn;
                continue;
            }
            m_messageCount -= entry->estimatedParts;
            queue.characters -= entry->characters;
            entry = queue.entries.erase(entry);
            ++withdrawn;
        }
        forgetIfEmpty(*l, toUin);
    }
    return withdrawn;
}

void Outbox::forgetIfEmpty(Lane &lane, const QString &toUin)
{
    const auto it = lane.byRecipient.find(toUin);
    if (it == lane.byRecipient.end() || !it->entries.empty())
        return;
    lane.byRecipient.erase(it);
    removeRecipientFromTurn(lane, toUin);
}

void Outbox::removeRecipientFromTurn(Lane &lane, const QString &toUin)
{
    lane.turn.erase(std::remove(lane.turn.begin(), lane.turn.end(), toUin), lane.turn.end());
}

qsizetype Outbox::waitingFor(Kind kind, const QString &toUin) const
{
    if (kind == Kind::Probe)
        return m_probe && m_probe->toUin == toUin ? 1 : 0;
    const Lane &l = lane(kind);
    const auto it = l.byRecipient.constFind(toUin);
    if (it == l.byRecipient.cend())
        return 0;
    qsizetype parts = 0;
    for (const Entry &entry : it->entries)
        parts += entry.estimatedParts;
    return parts;
}
