/*
 * Keeps what a session still has to send: its own frames in arrival order, a single newest probe,
 * messages put back, and two lanes of texts, replies and bulk, each holding one queue per
 * recipient. add slices a text into a Piece that holds the shared byte budget, files an Entry
 * under the recipient and trims his queue to its bounds. take hands out one message at a time:
 * put-backs and the probe before the lanes, the lanes alternated by BulkShare, and recipients
 * served round-robin through each lane's turn list, while cutPart decides what one message holds
 * for each entry shape. m_messageCount follows the estimated parts waiting, so every path that
 * adds, cuts or drops an entry adjusts it. waitingTexts and restore turn the queues into Saved
 * records and back.
 */
#include "session/outbox.h"

#include "core/linetexts.h"

#include <algorithm>
#include <array>
#include <limits>

// --- the session's own frames --------------------------------------------------------------

void Outbox::addFrame(quint8 channel, const QByteArray &payload)
{
    // Frames leave in the order they were added; takeFrame takes the oldest one.
    m_frames.push_back({channel, payload});
}

Outbox::Frame Outbox::takeFrame()
{
    // The front is read without a check, so the caller must know that a frame waits.
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

// --- the budget ------------------------------------------------------------------------

bool OutboxBudget::fits(const QString &text) const
{
    // Texts are keyed by the address of their character data, so pieces cut from one shared
    // QString count its bytes once. A text already held therefore always fits, because holding it
    // again adds nothing. A new text fits only when its bytes keep the total within m_mostBytes.
    return m_held.contains(text.constData()) || m_bytes + bytesOf(text) <= m_mostBytes;
}

void OutboxBudget::hold(const QString &text)
{
    // operator[] starts a new key at zero, so only the first holder of a text adds its bytes;
    // later pieces of the same data just raise the count.
    qsizetype &count = m_held[text.constData()];
    if (count++ == 0)
        m_bytes += bytesOf(text);
}

void OutboxBudget::release(const QString &text)
{
    // Releasing a text that is not held does nothing. The bytes go back only when the last piece
    // holding the data releases it, and the key is erased then, so a later text at the same
    // address starts afresh.
    const auto it = m_held.find(text.constData());
    if (it == m_held.end())
        return;
    if (--it.value() == 0) {
        m_bytes -= bytesOf(text);
        m_held.erase(it);
    }
}

Outbox::Piece::Piece(OutboxBudget *budget, const QString &text, qsizetype from, qsizetype to)
    : text(text)
    , from(from)
    , to(to)
    , m_budget(budget)
{
    // A piece without a budget counts nowhere. With one, it holds its text from construction to
    // destruction, so the budget reflects the pieces alive in lines.
    if (m_budget)
        m_budget->hold(this->text);
}

Outbox::Piece::Piece(const Piece &other)
    : text(other.text)
    , from(other.from)
    , to(other.to)
    , m_budget(other.m_budget)
{
    // A copy holds the text again, so each copy's destructor has its own hold to release.
    if (m_budget)
        m_budget->hold(text);
}

Outbox::Piece &Outbox::Piece::operator=(const Piece &other)
{
    if (this == &other)
        return *this;
    // The new text is held before the old one is released. When both pieces share one text, its
    // count then never falls to zero on the way, and its bytes are not taken off and added back.
    if (other.m_budget)
        other.m_budget->hold(other.text);
    if (m_budget)
        m_budget->release(text);
    text = other.text;
    from = other.from;
    to = other.to;
    m_budget = other.m_budget;
    return *this;
}

Outbox::Piece::~Piece()
{
    if (m_budget)
        m_budget->release(text);
}

// --- messages ------------------------------------------------------------------------------

Outbox::Outbox()
    : m_budget(std::make_shared<OutboxBudget>())
{}

void Outbox::setBudget(std::shared_ptr<OutboxBudget> budget)
{
    // Queued pieces keep a raw pointer to the budget they were made with, so the budget may change
    // only while nothing waits. A null budget is ignored and the current one stays.
    if (budget && !hasMessages())
        m_budget = std::move(budget);
}

qsizetype Outbox::estimateParts(qsizetype characters)
{
    // Ceiling division with a floor of one: an empty text still counts one part, and PartLength +
    // 1 characters count two.
    return std::max<qsizetype>(1, (characters + PartLength - 1) / PartLength);
}

void Outbox::refresh(Entry &entry)
{
    // Whole entries send one message per line. The other shapes estimate from their characters
    // plus CrLf.size() for each join between lines, so three lines of 100 characters count 300 + 2
    // × CrLf.size(). An entry with no lines counts zero.
    qsizetype parts = 0;
    if (entry.shape == Shape::Whole)
        parts = qsizetype(entry.lines.size());
    else if (!entry.lines.empty())
        parts = estimateParts(entry.characters + CrLf.size() * (qsizetype(entry.lines.size()) - 1));
    // Only the change from the entry's previous estimate goes into m_messageCount, so every path
    // that changes an entry's lines or characters must call refresh to keep the total in step. New
    // entries start from estimatedParts 0.
    m_messageCount += parts - entry.estimatedParts;
    entry.estimatedParts = parts;
}

Outbox::Waiting &Outbox::CauseCounts::operator[](const QString &cause)
{
    // A few causes are kept in the small list and found by a linear search. Once SmallCauses of
    // them are known, or the hash already holds some, every cause moves into m_many, and the list
    // comes back into use only after the hash empties. The returned reference stays good only
    // until the next insertion.
    for (auto &[known, waiting] : m_few) {
        if (known == cause)
            return waiting;
    }
    if (!m_many.isEmpty() || m_few.size() >= SmallCauses) {
        // Many causes: the hash holds them all.
        for (auto &[known, waiting] : m_few)
            m_many.insert(known, waiting);
        m_few.clear();
        return m_many[cause];
    }
    m_few.append({cause, Waiting{}});
    return m_few.last().second;
}

Outbox::Waiting Outbox::CauseCounts::value(const QString &cause) const
{
    // value never inserts: a cause with nothing waiting reads as zero texts and zero characters.
    for (const auto &[known, waiting] : m_few) {
        if (known == cause)
            return waiting;
    }
    return m_many.value(cause);
}

void Outbox::CauseCounts::countOut(const QString &cause, qsizetype characters)
{
    // A cause's record is removed as soon as its text count reaches zero, so the bounds see only
    // causes that still have unstarted texts. An unknown cause changes nothing.
    for (qsizetype i = 0; i < m_few.size(); ++i) {
        Waiting &waiting = m_few[i].second;
        if (m_few.at(i).first != cause)
            continue;
        --waiting.texts;
        waiting.characters -= characters;
        if (waiting.texts <= 0)
            m_few.remove(i);
        return;
    }
    const auto it = m_many.find(cause);
    if (it == m_many.end())
        return;
    --it->texts;
    it->characters -= characters;
    if (it->texts <= 0)
        m_many.erase(it);
}

void Outbox::countIn(Queue &queue, const Line &line)
{
    // A line queued unstarted is counted into its cause and into the queue's unstarted totals
    // together, and countOut undoes both. Each line must be counted out exactly once, when it
    // starts or leaves while still unstarted, or the bounds would work on wrong totals.
    Waiting &waiting = queue.byCause[line.cause];
    ++waiting.texts;
    waiting.characters += line.body.size();
    ++queue.unstarted.texts;
    queue.unstarted.characters += line.body.size();
}

void Outbox::countOut(Queue &queue, const Line &line)
{
    queue.byCause.countOut(line.cause, line.body.size());
    --queue.unstarted.texts;
    queue.unstarted.characters -= line.body.size();
}

QString Outbox::causeOf(const Source &source, const QString &toUin) const
{
    // A text without a cause is charged to its recipient, which is how the reply bounds tell his
    // own texts from others'.
    return source.cause.isEmpty() ? toUin : source.cause;
}

quint64 Outbox::add(Kind kind, Form form, const QString &toUin, const QString &text, qint64 nowMs,
                    qsizetype from, qsizetype length, const Source &source, const Spacing &spacing)
{
    // from is clamped into the text, and a negative length means up to its end; to never passes
    // the end. For a text of 10 characters, from 3 with length -1 gives 3 to 10, and from 12 with
    // length 5 gives 10 to 10, an empty slice.
    from = std::clamp<qsizetype>(from, 0, text.size());
    const qsizetype to = length < 0 ? text.size() : std::min(text.size(), from + length);
    // A probe bypasses the lanes, the bounds and the budget. A waiting probe is replaced without
    // raising the message count again, so at most one probe is counted.
    if (kind == Kind::Probe) {
        // Only the newest probe matters: one that still waits is replaced.
        if (!m_probe)
            ++m_messageCount;
        m_probe = Message{kind, toUin, text.sliced(from, to - from), nowMs, 0, BotCause};
        return m_nextId++;
    }
    const QString cause = causeOf(source, toUin);
    Lane &l = lane(kind);
    // The reply bound looks at the slice and the budget at the whole text, since the piece holds
    // the whole text's data. A refusal returns 0 and changes nothing.
    if (!admits(kind, toUin, cause, to - from) || !m_budget->fits(text))
        return 0;
    // A lead is kept only for texts in parts or merged, only when it is at most half a part and
    // shorter than the slice. cutPart and cutLine repeat it in front of each later piece of a
    // started line; the first piece already carries it, because the body starts with those
    // characters.
    Line line;
    line.body = Piece(m_budget.get(), text, from, to);
    line.cause = cause;
    line.queuedMs = nowMs;
    // A lead that leaves no room for the text is no lead.
    if ((form == Form::InParts || form == Form::Merged) && source.lead > 0 && source.lead <= PartLength / 2 &&
        source.lead < to - from)
        line.lead = text.sliced(from, source.lead);
    Entry entry;
    entry.shape = form == Form::Whole     ? Shape::Whole
                  : form == Form::InParts ? Shape::InParts
                  : form == Form::Merged  ? Shape::Merged
                                          : Shape::Marked;
    entry.id = m_nextId++;
    entry.queuedMs = nowMs;
    entry.cause = cause;
    // Merged deliveries always count as chat, which is what withdraw removes.
    entry.chat = source.chat || form == Form::Merged;
    entry.characters = line.size();
    entry.estimatedParts = 0;
    if (entry.shape == Shape::Marked) {
        entry.markedLength = to - from;
        entry.spacing = spacing;
        // Only marked entries can be timed. Each timed entry raises lane.timed, and while that is
        // zero, takeFrom skips the search for a due entry.
        entry.timed = spacing.sequenced || spacing.notBeforeMs > 0 || spacing.intervalMs > 0;
    }
    entry.lines.push_back(std::move(line));
    const quint64 id = entry.id;
    enqueue(kind, l, toUin, std::move(entry));
    return id;
}

bool Outbox::admits(Kind kind, const QString &toUin, const QString &cause, qsizetype characters)
{
    // A delivery's line too long to wait loses its end instead, and a copy or a mailing
    // alone always waits: the bulk bound drops the oldest before it.
    if (kind != Kind::Reply)
        return true;
    // Only replies are bounded on the way in. A text of the recipient's own cause may hold up to
    // MaxCharactersPerCause characters, and a text of any other cause up to a quarter of
    // MaxReplyCharacters.
    return characters <= (cause == toUin ? MaxCharactersPerCause : MaxReplyCharacters / 4);
}

Outbox::Queue &Outbox::queueFor(Lane &lane, const QString &toUin)
{
    // One look-up whether the queue is new or not.
    const qsizetype before = lane.byRecipient.size();
    Queue &queue = lane.byRecipient[toUin];
    if (lane.byRecipient.size() == before)
        return queue;
    if (lane.turn.empty()) {
        // Nobody else waits: no place to look for.
        lane.turn.push_back(toUin);
        return queue;
    }
    // Before everybody served since he was. The turn is in the order of the last
    // sends, so the place is found by halves.
    const quint64 served = lane.lastServed.value(toUin);
    // The turn runs from least to most recently served, because takeFrom puts each served
    // recipient at its end with a larger send count. upper_bound places the newcomer after
    // everyone served no later than him: with A served at 5 and B at 9, C last served at 7 goes
    // between them. One never served reads 0 and goes before all who were.
    const auto at = std::upper_bound(
        lane.turn.begin(), lane.turn.end(), served,
        [&lane](quint64 mine, const QString &other) { return mine < lane.lastServed.value(other); });
    lane.turn.insert(at, toUin);
    return queue;
}

void Outbox::enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry)
{
    Queue &queue = queueFor(lane, toUin);
    queue.characters += entry.characters;
    const QString cause = entry.cause;
    for (const Line &line : std::as_const(entry.lines)) {
        if (!line.started)
            countIn(queue, line);
    }
    if (entry.shape == Shape::Merged && !queue.entries.empty() &&
        queue.entries.back().shape == Shape::Merged) {
        // The recipient's waiting delivery takes the new lines: one message waits, not one
        // per delivery.
        Entry &waiting = queue.entries.back();
        waiting.characters += entry.characters;
        for (Line &line : entry.lines)
            waiting.lines.push_back(std::move(line));
        refresh(waiting);
    } else {
        // A merged delivery is never timed, so only a separate entry can raise lane.timed.
        if (entry.timed)
            ++lane.timed;
        queue.entries.push_back(std::move(entry));
        refresh(queue.entries.back());
    }
    // Bounds run after every enqueue, with the new entry's cause as the one pushing, so ties
    // between causes go against it.
    keepWithinBounds(kind, queue, toUin, cause);
}

QList<Outbox::Entry>::iterator Outbox::removeEntry(Lane &lane, Queue &queue, QList<Entry>::iterator at)
{
    for (const Line &line : std::as_const(at->lines)) {
        if (!line.started)
            countOut(queue, line);
    }
    if (at->timed)
        --lane.timed;
    // Everything enqueue and refresh put on comes off here: the unstarted counts of its unstarted
    // lines, its timed mark, its estimated parts and its characters. The iterator after the
    // removed entry is returned, so loops can erase while walking.
    m_messageCount -= at->estimatedParts;
    queue.characters -= at->characters;
    return queue.entries.erase(at);
}

bool Outbox::dropOldest(Lane &lane, Queue &queue, const QString &cause)
{
    // Entries are walked oldest first. A separate entry goes whole, and only when nothing of it
    // has started. In a merged delivery only the cause's oldest unstarted line goes, even when the
    // delivery is under way. False when the cause has nothing that may go, which ends the callers'
    // loops.
    for (auto entry = queue.entries.begin(); entry != queue.entries.end(); ++entry) {
        if (entry->shape != Shape::Merged) {
            if (!entry->started && entry->cause == cause) {
                removeEntry(lane, queue, entry);
                return true;
            }
            continue;
        }
        const auto line = std::find_if(entry->lines.begin(), entry->lines.end(),
                                       [&cause](const Line &l) { return !l.started && l.cause == cause; });
        if (line == entry->lines.end())
            continue;
        countOut(queue, *line);
        entry->characters -= line->size();
        queue.characters -= line->size();
        entry->lines.erase(line);
        if (entry->lines.empty())
            removeEntry(lane, queue, entry);
        else
            refresh(*entry);
        return true;
    }
    return false;
}

void Outbox::keepWithinBounds(Kind kind, Queue &queue, const QString &toUin, const QString &pusher)
{
    Lane &l = lane(kind);
    // Drops are counted per cause and reported once per cause at the end, not once per text.
    QHash<QString, qsizetype> dropped;
    // The cause with the most waiting by the measure (texts or characters) among those
    // counted; a tie goes against the one whose text passed the bound.
    const auto heaviest = [&queue, &pusher](bool byCharacters,
                                            const std::function<bool(const QString &)> &counted) {
        QString most;
        qsizetype mostWaiting = -1;
        queue.byCause.forEach([&](const QString &cause, const Waiting &counts) {
            if (!counted(cause))
                return;
            const qsizetype waiting = byCharacters ? counts.characters : counts.texts;
            // With no cause counted, the result is an empty string.
            if (waiting > mostWaiting || (waiting == mostWaiting && cause == pusher)) {
                most = cause;
                mostWaiting = waiting;
            }
        });
        return most;
    };
    const auto drop = [&](const QString &cause) {
        if (!dropOldest(l, queue, cause))
            return false;
        ++dropped[cause];
        return true;
    };
    if (kind == Kind::Reply) {
        // The recipient's own texts and each other cause's are bounded apart: nobody else's
        // traffic displaces an answer he asked for.
        for (;;) {
            // For the recipient's own texts, the oldest goes while more than m_maxReplies texts or
            // more than MaxCharactersPerCause characters wait, but a single last text always
            // stays. With m_maxReplies of 3 and 5 own texts waiting, the two oldest go.
            const Waiting own = queue.byCause.value(toUin);
            if ((own.texts <= m_maxReplies && own.characters <= MaxCharactersPerCause) || own.texts <= 1 ||
                !drop(toUin))
                break;
        }
        if (pusher != toUin) {
            for (;;) {
                const Waiting mine = queue.byCause.value(pusher);
                // The cause that pushed may keep at most MaxOthersPerRecipient texts and a quarter
                // of MaxReplyCharacters in this recipient's queue.
                if ((mine.texts <= MaxOthersPerRecipient && mine.characters <= MaxReplyCharacters / 4) ||
                    !drop(pusher))
                    break;
            }
            // All other causes together.
            const auto isOther = [&toUin](const QString &cause) { return cause != toUin; };
            for (;;) {
                const Waiting ownNow = queue.byCause.value(toUin);
                // The totals of all other causes are the unstarted figures less his own. Over 4 ×
                // MaxOthersPerRecipient texts, the cause with the most texts loses its oldest;
                // otherwise, over MaxReplyCharacters characters, the cause with the most
                // characters does.
                const qsizetype texts = queue.unstarted.texts - ownNow.texts;
                const qsizetype characters = queue.unstarted.characters - ownNow.characters;
                const bool tooMany = texts > 4 * MaxOthersPerRecipient;
                if ((!tooMany && characters <= MaxReplyCharacters) || !drop(heaviest(!tooMany, isOther)))
                    break;
            }
        }
    } else {
        const auto any = [](const QString &) { return true; };
        // queue.characters also counts what remains of started entries, but only unstarted texts
        // can be dropped. The loop stops with one unstarted text left, or when the heaviest cause
        // has nothing that may go.
        while (queue.characters > MaxBulkCharacters && queue.unstarted.texts > 1) {
            if (!drop(heaviest(true, any)))
                break;
        }
        // The newest line alone is longer than may wait: its end goes.
        if (queue.characters > MaxBulkCharacters && queue.unstarted.texts == 1 && !queue.entries.empty() &&
            queue.entries.back().shape == Shape::Merged) {
            Entry &entry = queue.entries.back();
            Line &line = entry.lines.back();
            if (!line.started) {
                // Only the newest merged line is cut, by the excess but never into its lead, and
                // it keeps at least one character past the lead. With 50 characters too many and a
                // body of 30 whose lead is 5, 24 go and 6 stay. Counting the line out and back in
                // around the change keeps the cause counts in step with the shorter body.
                const qsizetype cut =
                    std::min(queue.characters - MaxBulkCharacters, line.body.size() - line.lead.size() - 1);
                if (cut > 0) {
                    countOut(queue, line);
                    line.body.to -= cut;
                    countIn(queue, line);
                    entry.characters -= cut;
                    queue.characters -= cut;
                    refresh(entry);
                    ++dropped[line.cause];
                }
            }
        }
    }
    if (m_dropReport) {
        for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
            m_dropReport(kind, toUin, it.key(), it.value());
    }
    // A queue emptied by drops loses both its map entry and its place in the turn.
    if (queue.entries.empty())
        forgetIfEmpty(l, toUin);
}

bool Outbox::hasMessages() const
{
    // The session's own frames are not counted here.
    return !m_putBack.empty() || m_probe || !m_replies.isEmpty() || !m_bulk.isEmpty();
}

std::optional<Outbox::Message> Outbox::take(const MayGo &mayGo, qint64 nowMs)
{
    // Put-backs go first, then the probe, then the lanes; each message taken lowers the count by
    // one.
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
        // Replies lead until m_repliesSinceBulk reaches BulkShare − 1; then bulk gets a turn and
        // the counter resets. If BulkShare were 4, three replies would go for each bulk message
        // while both lanes wait. An empty lane never holds up the other.
        const bool repliesFirst =
            !m_replies.isEmpty() && (m_bulk.isEmpty() || m_repliesSinceBulk < BulkShare - 1);
        bool refused = true;
        for (const Kind kind :
             repliesFirst ? std::array{Kind::Reply, Kind::Bulk} : std::array{Kind::Bulk, Kind::Reply}) {
            Lane &l = lane(kind);
            if (l.isEmpty())
                continue;
            std::optional<Message> message;
            const Taken taken = takeFrom(kind, l, mayGo, nowMs, &message);
            // A lane whose recipients are all refused or not yet due lets the other lane try. An
            // empty piece, Taken::Nothing, still counts as service, and the outer loop takes
            // again, so an empty piece is never returned. When both lanes refuse, nothing comes
            // back even though messages still wait.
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

quint64 Outbox::passedBy(Kind kind, const QString &toUin)
{
    // A probe sent past the outbox only draws an id.
    if (kind == Kind::Probe)
        return m_nextId++;
    Lane &l = lane(kind);
    // Nothing waits: long ago for all of them.
    if (l.lastServed.size() > MaxRemembered)
        l.lastServed.clear();
    // The send counter gives the order in which the turn is kept. Once more than MaxRemembered
    // recipients are remembered, all are forgotten and read as never served.
    l.lastServed.insert(toUin, ++m_sends);
    // A send made past the outbox counts toward the lane share like one taken from it.
    m_repliesSinceBulk = kind == Kind::Reply ? m_repliesSinceBulk + 1 : 0;
    return m_nextId++;
}

template<typename Visit> void Outbox::forEachFree(const Queue &queue, Visit &&visit)
{
    // One recipient's sequenced texts keep their order: only the first of them may be due.
    bool sequencedAhead = false;
    // visit returns true to stop. Every sequenced entry after the first one is skipped, so one
    // recipient's sequenced texts go in order; entries that are not sequenced are visited wherever
    // they stand.
    for (qsizetype i = 0; i < qsizetype(queue.entries.size()); ++i) {
        const Entry &entry = queue.entries.at(i);
        const bool behind = entry.spacing.sequenced && sequencedAhead;
        sequencedAhead = sequencedAhead || entry.spacing.sequenced;
        if (!behind && visit(i, entry))
            return;
    }
}

qsizetype Outbox::nextEntry(const Queue &queue, qint64 nowMs)
{
    qsizetype next = -1;
    forEachFree(queue, [&](qsizetype i, const Entry &entry) {
        // The result is the first entry that may go and whose notBeforeMs is not after nowMs, or
        // -1 when none is due yet.
        if (entry.spacing.notBeforeMs > nowMs)
            return false;
        next = i;
        return true;
    });
    return next;
}

qint64 Outbox::nextDueMs() const
{
    qint64 next = -1;
    for (const Lane *l : {&m_replies, &m_bulk}) {
        // Only lanes holding a timed entry are walked. The result is the smallest notBeforeMs
        // among the entries that may go, across all their recipients, and -1 when none is found.
        if (l->timed == 0)
            continue;
        for (const Queue &queue : l->byRecipient) {
            forEachFree(queue, [&](qsizetype, const Entry &entry) {
                if (next < 0 || entry.spacing.notBeforeMs < next)
                    next = entry.spacing.notBeforeMs;
                return false;
            });
        }
    }
    return next;
}

Outbox::Taken Outbox::takeFrom(Kind kind, Lane &lane, const MayGo &mayGo, qint64 nowMs,
                               std::optional<Message> *message)
{
    auto pos = lane.turn.begin();
    qsizetype index = 0;
    // The queue of the recipient found, when it was looked up on the way.
    auto it = lane.byRecipient.end();
    for (; pos != lane.turn.end(); ++pos) {
        // Recipients that mayGo refuses are passed over but keep their place. Without timed
        // entries, the first allowed recipient is taken at once with index 0, and his queue is
        // looked up afterwards; otherwise the first one with a due entry is taken.
        if (mayGo && !mayGo(*pos))
            continue;
        if (lane.timed == 0)
            break;
        it = lane.byRecipient.find(*pos);
        // A turn member without a queue gets -1 and is passed over.
        index = it == lane.byRecipient.end() ? -1 : nextEntry(it.value(), nowMs);
        if (index >= 0)
            break;
    }
    if (pos == lane.turn.end())
        return Taken::Refused;
    const QString toUin = *pos;
    // The served recipient leaves the turn now and goes back at its end below while entries
    // remain, so the lane is served round-robin.
    lane.turn.erase(pos);
    if (lane.timed == 0)
        it = lane.byRecipient.find(toUin);
    Queue &queue = it.value();
    const auto at = queue.entries.begin() + index;
    Entry &entry = *at;
    const qint64 queuedMs = entry.queuedMs;
    const Shape shape = entry.shape;
    const quint64 id = entry.id;
    // Recording the size before the cut lets queue.characters drop by exactly what cutPart took
    // from the entry.
    const qsizetype before = entry.characters;
    bool done = false;
    QString text = cutPart(queue, entry, nowMs, &done);
    // A merged delivery's part is charged to the cause of the line the part ended with.
    const QString cause = entry.shape == Shape::Merged ? entry.lastCause : entry.cause;
    entry.started = true;
    ++queue.taken;
    queue.characters -= before - entry.characters;
    if (done) {
        // queue.characters was already lowered by what the part took, so the entry's characters
        // are zeroed first and removeEntry takes nothing more off.
        entry.characters = 0;
        removeEntry(lane, queue, at);
    } else {
        refresh(entry);
    }
    // lastServed is cleared only once it passes MaxRemembered and this queue has emptied; the
    // served recipient is written back straight after.
    if (lane.lastServed.size() > MaxRemembered && queue.entries.empty())
        lane.lastServed.clear(); // long ago for all of them
    lane.lastServed.insert(toUin, ++m_sends);
    // An emptied queue leaves the map; its recipient already left the turn above.
    if (queue.entries.empty())
        lane.byRecipient.erase(it);
    else
        lane.turn.push_back(toUin);
    // An empty answer is a message; an empty piece of a text in parts (a line break where
    // a part ended) is not.
    if (text.isEmpty() && shape != Shape::Whole && shape != Shape::Marked)
        return Taken::Nothing;
    *message = Message{kind, toUin, text, queuedMs, id, cause};
    return Taken::Message;
}

qsizetype Outbox::pickLine(const Entry &entry)
{
    // The oldest line of a cause other than the one the last part ended with: one
    // writer's volume holds another's line one part at most.
    for (qsizetype i = 0; i < qsizetype(entry.lines.size()); ++i) {
        // 0 is returned when every line has the cause the last part ended with.
        if (entry.lines[i].cause != entry.lastCause)
            return i;
    }
    return 0;
}

QString Outbox::cutPart(Queue &queue, Entry &entry, qint64 nowMs, bool *done)
{
    if (entry.shape == Shape::Whole) {
        // A whole entry sends one line per message. A line still covering its whole text returns
        // that QString itself, sharing its data; a slice is copied.
        const Line line = std::move(entry.lines.front());
        entry.lines.remove(0);
        if (!line.started)
            countOut(queue, line);
        entry.characters -= line.size();
        *done = entry.lines.empty();
        if (line.body.from == 0 && line.body.to == line.body.text.size())
            return line.body.text;
        return line.body.view().toString();
    }
    if (entry.shape == Shape::Marked) {
        Line &line = entry.lines.front();
        // A marked text has a single line, counted out of the unstarted totals once, with its
        // first part.
        if (!line.started) {
            countOut(queue, line);
            line.started = true;
        }
        // Whether the text goes in parts is decided by markedLength, its length when queued, not
        // by what is left, so a resumed text keeps its marks. A text of one part that is still
        // whole goes as it is.
        const bool inParts = entry.markedLength > PartLength;
        const qsizetype size = std::min(PartLength, line.body.size());
        QString part;
        // Parts are cut at exactly PartLength with no search for a line end. FirstPartLead before
        // the first part and LastPartTail after the last can make a part longer than PartLength.
        if (!inParts && line.body.from == 0 && line.body.to == line.body.text.size()) {
            part = line.body.text;
        } else {
            part.reserve(size + FirstPartLead.size() + LastPartTail.size());
            if (inParts && entry.partsGone == 0)
                part += FirstPartLead;
            part += line.body.view().first(size);
        }
        // body.from moves past what was sent. partsGone tells the first part from later ones and
        // is what waitingTexts saves for restore.
        line.body.from += size;
        entry.characters -= size;
        ++entry.partsGone;
        *done = line.body.size() == 0;
        if (*done) {
            if (inParts)
                part += LastPartTail;
            entry.lines.remove(0);
        } else if (entry.spacing.intervalMs > 0 && nowMs != AnyTime) {
            // Between parts of a spaced text, the next part is due intervalMs after this one;
            // AnyTime leaves the due time as it was.
            entry.spacing.notBeforeMs = nowMs + entry.spacing.intervalMs;
        }
        return part;
    }
    // Lines go in the order written, as many as fit a part; when they do not all fit, the
    // part starts with the oldest line of a cause other than the one the last part ended with.
    qsizetype at = 0;
    // The part starts at the first line unless that line shares the cause the last part ended with
    // and the lines do not all fit in one part; then it starts at pickLine's line and takes the
    // lines after it that fit. With lines A1, A2 and B1, the last part ending with A, and too much
    // for one part, the part starts at B1 while A1 and A2 wait.
    if (entry.lines.size() > 1 && entry.lines.front().cause == entry.lastCause) {
        // Starting at minus one join makes n lines count n − 1 joins between them.
        qsizetype all = -CrLf.size();
        for (const Line &line : std::as_const(entry.lines)) {
            all += line.size() + CrLf.size();
            if (all > PartLength)
                break;
        }
        if (all > PartLength)
            at = pickLine(entry);
    }
    QString part;
    QString last = entry.lastCause;
    while (at < qsizetype(entry.lines.size())) {
        Line &line = entry.lines[at];
        // The room left counts the CrLf that joins the line to what the part already holds.
        const qsizetype room = PartLength - part.size() - (part.isEmpty() ? 0 : CrLf.size());
        if (line.size() <= room) {
            if (!part.isEmpty())
                part += CrLf;
            // A started line resumes with its lead repeated in front; an unstarted one leaves the
            // unstarted totals now.
            if (line.started)
                part += line.lead;
            else
                countOut(queue, line);
            part += line.body.view();
            entry.characters -= line.size();
            last = line.cause;
            // at stays where it is, so the line after the erased one is tried next.
            entry.lines.erase(entry.lines.begin() + at);
            continue;
        }
        // A line too long for the room ends a part that already holds something. Only as the
        // part's first line is it cut with cutLine, and the part then holds just that piece.
        if (!part.isEmpty())
            break;
        const qsizetype before = line.size();
        if (!line.started)
            countOut(queue, line);
        bool lineDone = false;
        part = cutLine(line, PartLength, &lineDone);
        line.started = true;
        last = line.cause;
        if (lineDone) {
            entry.characters -= before;
            entry.lines.erase(entry.lines.begin() + at);
        } else {
            entry.characters -= before - line.size();
        }
        break;
    }
    // lastCause tells pickLine whose line ended this part.
    entry.lastCause = last;
    *done = entry.lines.empty();
    return part;
}

QString Outbox::cutLine(Line &line, qsizetype room, bool *lineDone)
{
    const QString lead = line.started ? line.lead : QString();
    // The lead is put only in front of later pieces; on the first piece the body itself begins
    // with it.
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
    // The window reaches CrLf.size() past space, so a CrLf starting exactly at space is found,
    // since lastIndexOf searches back from space. Such a CrLf gives a piece of exactly space
    // characters and moves the body past the CrLf too.
    const QStringView window = body.first(std::min(body.size(), space + CrLf.size()));
    const qsizetype lineEnd = window.lastIndexOf(CrLf, space);
    qsizetype length = space;
    qsizetype consumed = space;
    // With no usable line end, the piece is cut hard at space characters.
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

QStringList Outbox::markedParts(const QString &text)
{
    // The cuts match a marked entry's in cutPart: fixed PartLength pieces with FirstPartLead on
    // the first and LastPartTail on the last, while a text of one part stays unmarked.
    if (text.size() <= PartLength)
        return {text};
    QStringList parts;
    for (qsizetype at = 0; at < text.size(); at += PartLength) {
        QString part = text.mid(at, PartLength);
        if (at == 0)
            part.prepend(FirstPartLead);
        if (at + PartLength >= text.size())
            part.append(LastPartTail);
        parts.append(part);
    }
    return parts;
}

QStringView Outbox::nextPart(QStringView text, qsizetype at, qsizetype *next)
{
    // The rest goes whole when it fits. Otherwise the part ends at the last CrLf within PartLength
    // and the next one starts after it; a CrLf right at the start gives an empty part that only
    // skips it. Without a CrLf the cut is hard at PartLength.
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
    // The count drops only when a probe actually waited.
    if (m_probe) {
        m_probe.reset();
        --m_messageCount;
    }
}

void Outbox::putBack(const Message &message)
{
    // Each put-back goes to the front, so the message put back last is taken first; each counts as
    // one message.
    ++m_messageCount;
    m_putBack.push_front(message);
}

int Outbox::dropOlderThanMaxAge(qint64 nowMs)
{
    // Put-backs and the probe age from their queuedMs. In the lanes, started entries are never
    // dropped, merged deliveries lose each unstarted line older than MaxAgeMs, and other unstarted
    // entries go whole.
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
            // A queue served since the last check moves its entries' age up to that check's time,
            // so a recipient being served is not aged out while he waits his turn. takenAtCheck
            // keeps the current figure for the next call.
            const bool moved = queue.taken != std::exchange(queue.takenAtCheck, queue.taken);
            for (auto entry = queue.entries.begin(); entry != queue.entries.end();) {
                // Nothing is raised before a previous check time has been stored, and merged
                // deliveries keep each line's own time.
                if (moved && m_lastAgeCheckMs >= 0 && entry->shape != Shape::Merged)
                    entry->queuedMs = std::max(entry->queuedMs, m_lastAgeCheckMs);
                if (entry->shape == Shape::Merged) {
                    // A delivery ages by its lines, each from when it was written.
                    for (auto line = entry->lines.begin(); line != entry->lines.end();) {
                        if (!line->started && line->queuedMs < oldest) {
                            countOut(queue, *line);
                            entry->characters -= line->size();
                            queue.characters -= line->size();
                            line = entry->lines.erase(line);
                            ++dropped;
                        } else {
                            ++line;
                        }
                    }
                    if (entry->lines.empty()) {
                        entry = removeEntry(*lane, queue, entry);
                    } else {
                        refresh(*entry);
                        ++entry;
                    }
                } else if (!entry->started && entry->queuedMs < oldest) {
                    // A whole entry counts its estimated parts as dropped; a merged line counts
                    // one.
                    dropped += entry->estimatedParts;
                    entry = removeEntry(*lane, queue, entry);
                } else {
                    ++entry;
                }
            }
            // Empty queues leave the turn and the map here, with erase advancing the map iterator.
            if (queue.entries.empty()) {
                removeRecipientFromTurn(*lane, it.key());
                it = lane->byRecipient.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_lastAgeCheckMs = nowMs;
    // The count is clamped to the int range.
    return int(std::min<qsizetype>(dropped, std::numeric_limits<int>::max()));
}

QList<Outbox::Saved> Outbox::waitingTexts(qint64 nowMs) const
{
    QList<Saved> saved;
    // Put-backs are saved as whole texts with their age and cause.
    for (const Message &message : m_putBack)
        saved.append(Saved{message.kind, Form::Whole, message.toUin, message.text, nowMs - message.queuedMs,
                           Source{message.cause}});
    for (const Kind kind : {Kind::Reply, Kind::Bulk}) {
        const Lane &l = lane(kind);
        // Recipients are walked in turn order, so restoring in list order queues them as they
        // stood. A turn member without a queue is skipped.
        for (const QString &toUin : l.turn) {
            const auto queue = l.byRecipient.constFind(toUin);
            if (queue == l.byRecipient.cend())
                continue;
            for (const Entry &entry : queue->entries) {
                for (const Line &line : entry.lines) {
                    Saved text;
                    text.kind = kind;
                    text.toUin = toUin;
                    // Merged lines keep each line's own age; other lines take their entry's.
                    text.ageMs = nowMs - (entry.shape == Shape::Merged ? line.queuedMs : entry.queuedMs);
                    text.source = Source{line.cause, 0, entry.chat};
                    text.text = line.body.view().toString();
                    // A marked text saves only what is left, with markedLength and partsGone, so
                    // restore can resume it. Other shapes put the lead back in front of a started
                    // line and save its length, so the line is queued again whole with its lead.
                    if (entry.shape == Shape::Marked) {
                        text.form = Form::Marked;
                        text.markedLength = entry.markedLength;
                        text.partsGone = entry.partsGone;
                    } else {
                        text.form = entry.shape == Shape::Whole     ? Form::Whole
                                    : entry.shape == Shape::InParts ? Form::InParts
                                                                    : Form::Merged;
                        if (line.started)
                            text.text.prepend(line.lead);
                        text.source.lead = line.lead.size();
                    }
                    saved.append(text);
                }
            }
        }
    }
    return saved;
}

void Outbox::restore(const Saved &saved, qint64 nowMs)
{
    if (saved.kind == Kind::Probe)
        return;
    // A negative age counts as zero; a time of 10000 with an age of 3000 gives 7000.
    const qint64 queuedMs = nowMs - std::max<qint64>(0, saved.ageMs);
    // Probes are not restored. Anything but a marked text under way goes through add, with its
    // bounds and budget checks, and may be refused.
    if (saved.form != Form::Marked || saved.partsGone <= 0) {
        add(saved.kind, saved.form, saved.toUin, saved.text, queuedMs, 0, -1, saved.source);
        return;
    }
    // A marked text under way goes on where it stood: no opening line again, its closing
    // line at its end; it is never dropped.
    Lane &l = lane(saved.kind);
    Line line;
    // A marked text under way skips admits and the budget check but still holds its text in the
    // budget. Its line and entry are already started, so no unstarted totals count it and the
    // bounds never drop it.
    line.body = Piece(m_budget.get(), saved.text, 0, saved.text.size());
    line.cause = causeOf(saved.source, saved.toUin);
    line.queuedMs = queuedMs;
    line.started = true;
    Entry entry;
    entry.shape = Shape::Marked;
    entry.id = m_nextId++;
    entry.queuedMs = queuedMs;
    entry.cause = line.cause;
    entry.chat = saved.source.chat;
    entry.characters = line.size();
    entry.estimatedParts = 0;
    entry.started = true;
    // markedLength is at least the text left, so a remainder longer than PartLength still goes in
    // parts and ends with its closing line even when the saved length is smaller.
    entry.markedLength = std::max(saved.markedLength, saved.text.size());
    entry.partsGone = saved.partsGone;
    entry.lines.push_back(std::move(line));
    enqueue(saved.kind, l, saved.toUin, std::move(entry));
}

qsizetype Outbox::withdraw(const QString &toUin)
{
    qsizetype withdrawn = 0;
    for (Lane *l : {&m_replies, &m_bulk}) {
        const auto it = l->byRecipient.find(toUin);
        if (it == l->byRecipient.end())
            continue;
        Queue &queue = it.value();
        // Entries not made by the chat stay, and so do separate entries under way or of the
        // recipient's own cause. A merged delivery not yet started goes whole.
        for (auto entry = queue.entries.begin(); entry != queue.entries.end();) {
            // What the chat made goes; his own replies, copies, administrator messages and
            // mailings stay, and a text under way finishes.
            if (!entry->chat ||
                (entry->shape != Shape::Merged && (entry->started || entry->cause == toUin))) {
                ++entry;
                continue;
            }
            // A merged delivery under way keeps its started line and loses the unstarted ones,
            // each counting one withdrawn.
            if (entry->shape == Shape::Merged && entry->started) {
                // A delivery under way keeps the line that has started.
                for (auto line = entry->lines.begin(); line != entry->lines.end();) {
                    if (line->started) {
                        ++line;
                        continue;
                    }
                    countOut(queue, *line);
                    entry->characters -= line->size();
                    queue.characters -= line->size();
                    line = entry->lines.erase(line);
                    ++withdrawn;
                }
                refresh(*entry);
                ++entry;
                continue;
            }
            // A whole merged delivery counts its lines, and any other entry counts one.
            withdrawn += entry->shape == Shape::Merged ? qsizetype(entry->lines.size()) : 1;
            entry = removeEntry(*l, queue, entry);
        }
        // The recipient leaves the lane only if his queue emptied.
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
    // Every occurrence of the recipient is removed.
    lane.turn.erase(std::remove(lane.turn.begin(), lane.turn.end(), toUin), lane.turn.end());
}

qsizetype Outbox::waitingFor(Kind kind, const QString &toUin) const
{
    // The probe counts one only when it is for this recipient.
    if (kind == Kind::Probe)
        return m_probe && m_probe->toUin == toUin ? 1 : 0;
    const Lane &l = lane(kind);
    const auto it = l.byRecipient.constFind(toUin);
    if (it == l.byRecipient.cend())
        return 0;
    qsizetype parts = 0;
    // The figure is estimated parts, not texts, so a long text in parts counts several.
    for (const Entry &entry : it->entries)
        parts += entry.estimatedParts;
    return parts;
}
