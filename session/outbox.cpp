#include "session/outbox.h"

#include "core/linetexts.h"

#include <algorithm>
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

void Outbox::setEstimate(Entry &entry, qsizetype parts)
{
    m_messageCount += parts - entry.estimatedParts;
    entry.estimatedParts = parts;
}

void Outbox::add(Kind kind, Form form, const QString &toUin, const QString &text, qint64 nowMs,
                 qsizetype from, qsizetype length)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    const qsizetype to = length < 0 ? text.size() : std::min(text.size(), from + length);
    Entry entry;
    entry.form = form;
    entry.queuedMs = nowMs;
    entry.pieces.push_back({text, from, to});
    entry.characters = to - from;
    entry.estimatedParts = form == Form::Whole ? 1 : estimateParts(entry.characters);

    if (kind == Kind::Probe) {
        // Only the newest probe matters: one that still waits is replaced.
        if (!m_probe)
            ++m_messageCount;
        m_probe = Message{kind, toUin, text.sliced(from, to - from), nowMs};
        return;
    }
    enqueue(kind, lane(kind), toUin, std::move(entry), form == Form::Merged);
}

void Outbox::enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry, bool merge)
{
    auto it = lane.byRecipient.find(toUin);
    if (it == lane.byRecipient.end()) {
        it = lane.byRecipient.insert(toUin, Queue{});
        // Before everybody served since he was.
        const quint64 served = lane.lastServed.value(toUin);
        auto at = std::find_if(lane.turn.begin(), lane.turn.end(), [&lane, served](const QString &other) {
            return lane.lastServed.value(other) > served;
        });
        lane.turn.insert(at, toUin);
    }
    Queue &queue = it.value();
    m_messageCount += entry.estimatedParts;
    queue.characters += entry.characters;
    if (merge && !queue.entries.empty() && queue.entries.back().form == Form::Merged) {
        // The recipient's waiting delivery takes the new lines: one message waits, not one
        // per delivery.
        Entry &waiting = queue.entries.back();
        m_messageCount -= entry.estimatedParts;
        if (waiting.characters > 0) {
            waiting.pieces.push_back({CrLf, 0, CrLf.size()});
            waiting.characters += CrLf.size();
            queue.characters += CrLf.size();
        }
        waiting.pieces.push_back(std::move(entry.pieces.front()));
        waiting.characters += entry.characters;
        setEstimate(waiting, estimateParts(waiting.characters));
    } else {
        queue.entries.push_back(std::move(entry));
    }
    keepWithinBounds(kind, queue, toUin);
}

void Outbox::keepWithinBounds(Kind kind, Queue &queue, const QString &toUin)
{
    bool dropped = false;
    if (kind == Kind::Reply) {
        while (qsizetype(queue.entries.size()) > m_maxReplies) {
            // The oldest that has not started going out; a long answer under way finishes.
            auto oldest = queue.entries.begin();
            if (oldest->started)
                ++oldest;
            m_messageCount -= oldest->estimatedParts;
            queue.characters -= oldest->characters;
            queue.entries.erase(oldest);
            dropped = true;
        }
    } else {
        while (queue.characters > MaxBulkCharacters && !queue.entries.empty()) {
            Entry &front = queue.entries.front();
            const qsizetype excess = queue.characters - MaxBulkCharacters;
            if (front.form != Form::Merged || front.characters <= excess) {
                // A message or a mailing goes whole or not at all; the newest always stays.
                if (queue.entries.size() == 1 && front.form != Form::Merged)
                    break;
                m_messageCount -= front.estimatedParts;
                queue.characters -= front.characters;
                queue.entries.pop_front();
                dropped = true;
                continue;
            }
            // The oldest lines of a delivery go, whole lines where there are any.
            qsizetype cut = excess;
            while (!front.pieces.empty() && front.pieces.front().size() <= cut) {
                cut -= front.pieces.front().size();
                front.pieces.pop_front();
            }
            qsizetype removed = excess - cut;
            if (!front.pieces.empty() && cut > 0) {
                Piece &piece = front.pieces.front();
                const qsizetype lineEnd =
                    QStringView(piece.text).first(piece.to).indexOf(CrLf, piece.from + cut);
                if (lineEnd < 0 && front.pieces.size() == 1 && queue.entries.size() == 1) {
                    // The newest line alone is longer than may wait: its end goes.
                    piece.to -= cut;
                    removed += cut;
                } else {
                    // The rest of a line that lost its beginning goes with it.
                    const qsizetype at = lineEnd >= 0 ? lineEnd + CrLf.size() : piece.to;
                    removed += at - piece.from;
                    piece.from = at;
                    if (piece.size() == 0)
                        front.pieces.pop_front();
                }
            }
            // A delivery does not start with the line break that joined what went.
            while (!front.pieces.empty() &&
                   QStringView(front.pieces.front().text)
                       .sliced(front.pieces.front().from, front.pieces.front().size())
                       .startsWith(CrLf)) {
                Piece &piece = front.pieces.front();
                piece.from += CrLf.size();
                removed += CrLf.size();
                if (piece.size() == 0)
                    front.pieces.pop_front();
            }
            front.characters -= removed;
            queue.characters -= removed;
            setEstimate(front, estimateParts(front.characters));
            dropped = true;
        }
    }
    if (dropped && m_dropReport)
        m_dropReport(kind, toUin);
}

bool Outbox::hasMessages() const
{
    return !m_putBack.empty() || m_probe || !m_replies.isEmpty() || !m_bulk.isEmpty();
}

std::optional<Outbox::Message> Outbox::take()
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
        std::optional<Message> message;
        if (!m_replies.isEmpty() && (m_bulk.isEmpty() || m_repliesSinceBulk < BulkShare - 1)) {
            ++m_repliesSinceBulk;
            message = takeFrom(Kind::Reply, m_replies);
        } else {
            m_repliesSinceBulk = 0;
            message = takeFrom(Kind::Bulk, m_bulk);
        }
        if (message)
            return message;
    }
    return std::nullopt;
}

std::optional<Outbox::Message> Outbox::takeFrom(Kind kind, Lane &lane)
{
    const QString toUin = lane.turn.front();
    lane.turn.pop_front();
    auto it = lane.byRecipient.find(toUin);
    Queue &queue = it.value();
    Entry &entry = queue.entries.front();
    const qint64 queuedMs = entry.queuedMs;
    const Form form = entry.form;
    const qsizetype before = entry.characters;
    bool done = false;
    QString text = cutPart(entry, &done);
    entry.started = true;
    queue.characters -= before - entry.characters;
    if (done) {
        m_messageCount -= entry.estimatedParts;
        queue.entries.pop_front();
    } else {
        setEstimate(entry, std::max<qsizetype>(1, entry.estimatedParts - 1));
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
    if (text.isEmpty() && form != Form::Whole)
        return std::nullopt;
    return Message{kind, toUin, text, queuedMs};
}

QString Outbox::cutPart(Entry &entry, bool *done)
{
    if (entry.form == Form::Whole) {
        const Piece piece = entry.pieces.front();
        entry.pieces.clear();
        entry.characters = 0;
        *done = true;
        if (piece.from == 0 && piece.to == piece.text.size())
            return piece.text;
        return piece.text.sliced(piece.from, piece.size());
    }
    // A window of at most a part and its line break: enough to see where the part ends.
    const qsizetype windowSize = PartLength + CrLf.size();
    QString window;
    const bool onePiece = entry.pieces.size() == 1 || entry.pieces.front().size() >= windowSize;
    QStringView view;
    if (onePiece) {
        const Piece &piece = entry.pieces.front();
        view = QStringView(piece.text).sliced(piece.from, std::min(piece.size(), windowSize));
    } else {
        window.reserve(windowSize);
        for (const Piece &piece : entry.pieces) {
            window.append(QStringView(piece.text)
                              .sliced(piece.from, std::min(piece.size(), windowSize - window.size())));
            if (window.size() >= windowSize)
                break;
        }
        view = window;
    }
    qsizetype next = 0;
    const QString part = nextPart(view, 0, &next).toString();
    qsizetype consumed = next;
    entry.characters -= consumed;
    while (consumed > 0 && !entry.pieces.empty()) {
        Piece &piece = entry.pieces.front();
        if (consumed < piece.size()) {
            piece.from += consumed;
            consumed = 0;
        } else {
            consumed -= piece.size();
            entry.pieces.pop_front();
        }
    }
    *done = entry.pieces.empty();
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
            while (!queue.entries.empty() && queue.entries.front().queuedMs < oldest) {
                Entry &entry = queue.entries.front();
                dropped += entry.estimatedParts;
                m_messageCount -= entry.estimatedParts;
                queue.characters -= entry.characters;
                queue.entries.pop_front();
            }
            if (queue.entries.empty()) {
                removeRecipientFromTurn(*lane, it.key());
                it = lane->byRecipient.erase(it);
            } else {
                ++it;
            }
        }
    }
    return int(std::min<qsizetype>(dropped, std::numeric_limits<int>::max()));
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
