#include "chat/chatdelivery.h"

#include "chat/chatevents.h"
#include "chat/chatfilecommon.h"
#include "chat/chatignorefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatswitchfile.h"
#include "chat/chattexts.h"
#include "connection/distribution.h"
#include "core/namedtimer.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <cmath>

ChatDelivery::ChatDelivery(SendFunction send, ChatEvents &events)
    : m_send(std::move(send))
    , m_events(events)
{}

// --- sending ---------------------------------------------------------------------------

QStringList ChatDelivery::splitMessage(const QString &text)
{
    QStringList parts;
    for (const QStringView part : splitViews(text))
        parts.append(part.toString());
    return parts;
}

QList<QStringView> ChatDelivery::splitViews(QStringView text)
{
    // One pass over the text: a part is a run of whole lines, or a piece of a line too
    // long for one message.
    const QString &crLf = CrLf;
    QList<QStringView> parts;
    qsizetype partStart = -1; // where the part being gathered starts
    qsizetype partEnd = 0;
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = TextFile::find(text, crLf, lineStart);
        const bool last = lineEnd < 0;
        if (last)
            lineEnd = text.size();
        if (partStart >= 0 && lineEnd - partStart <= MaxMessageLength) {
            partEnd = lineEnd;
        } else {
            if (partStart >= 0)
                parts.append(text.sliced(partStart, partEnd - partStart));
            qsizetype at = lineStart;
            while (lineEnd - at > MaxMessageLength) {
                parts.append(text.sliced(at, MaxMessageLength));
                at += MaxMessageLength;
            }
            partStart = at;
            partEnd = lineEnd;
        }
        if (last)
            break;
        lineStart = lineEnd + crLf.size();
    }
    parts.append(text.sliced(partStart, partEnd - partStart));
    return parts;
}

int ChatDelivery::slotFor(const QString &uin, int fallback)
{
    const int slot = BotDistribution::assignedSlot(uin);
    return slot > 0 ? slot : fallback;
}

QHash<QString, int> ChatDelivery::assignments()
{
    QHash<QString, int> slotOf;
    for (const BotDistribution::Assignment &assignment : BotDistribution::assignments()) {
        if (assignment.slot > 0 && !slotOf.contains(assignment.uin))
            slotOf.insert(assignment.uin, assignment.slot);
    }
    return slotOf;
}

int ChatDelivery::sendParts(int slot, const QString &text, const QString &toUin, int fallback)
{
    if (m_text && !text.isEmpty())
        return sendFrom(slot, text, toUin, fallback, QString(), 0);
    if (!m_send || text.isEmpty())
        return 0;
    return sendSplit(slot, splitMessage(text), toUin, fallback);
}

int ChatDelivery::sendFrom(int slot, const QString &text, const QString &toUin, int fallback,
                           const QString &writer, qsizetype lead)
{
    if (text.isEmpty())
        return 0;
    if (!m_text)
        return sendParts(slot, text, toUin, fallback) > 0 ? 1 : 0;
    // A bot that is down hands the text to the fallback bot.
    if (m_text(slot, text, toUin, writer, lead) ||
        (fallback > 0 && fallback != slot && m_text(fallback, text, toUin, writer, lead)))
        return 1;
    return 0;
}

qsizetype ChatDelivery::leadOf(QStringView text, const QString &nick)
{
    const QString colon = QStringLiteral(": ");
    // The prefix ends with the nick when the options show it; a nick may hold ": " itself.
    constexpr qsizetype PrefixLength = 120;
    if (!nick.isEmpty()) {
        const qsizetype at = TextFile::find(text.first(std::min(text.size(), PrefixLength + nick.size())),
                                            QString(nick + colon));
        if (at >= 0)
            return at + nick.size() + colon.size();
    }
    const qsizetype at = TextFile::find(text.first(std::min(text.size(), PrefixLength)), colon);
    return at < 0 ? 0 : at + colon.size();
}

int ChatDelivery::sendSplit(int slot, const QStringList &parts, const QString &toUin, int fallback)
{
    return sendViews(slot, QList<QStringView>(parts.cbegin(), parts.cend()), toUin, fallback);
}

int ChatDelivery::sendViews(int slot, const QList<QStringView> &parts, const QString &toUin, int fallback)
{
    if (!m_send)
        return 0;
    int sent = 0;
    for (const QStringView view : parts) {
        if (view.isEmpty())
            continue;
        // Made when it goes: the parts of a huge text never all exist at once.
        const QString part = view.toString();
        // A bot that is down hands its part to the fallback bot.
        if (m_send(slot, part, toUin) || (fallback > 0 && fallback != slot && m_send(fallback, part, toUin)))
            ++sent;
    }
    return sent;
}

int ChatDelivery::deliver(int slot, const QString &text, qsizetype from, qsizetype length,
                          const QString &toUin, int fallback)
{
    if (length <= 0)
        return 0;
    if (!m_deliver)
        return sendViews(slot, splitViews(QStringView(text).sliced(from, length)), toUin, fallback);
    if (m_deliver(slot, text, from, length, toUin, QString(), 0) ||
        (fallback > 0 && fallback != slot && m_deliver(fallback, text, from, length, toUin, QString(), 0)))
        return 1;
    return 0;
}

bool ChatDelivery::sendApart(int slot, const QString &text, qsizetype from, qsizetype length,
                             const QString &toUin)
{
    if (m_apart.send)
        return m_apart.send(slot, text, from, length, toUin);
    return m_send && m_send(slot, text.sliced(from, length), toUin);
}

qsizetype ChatDelivery::waitingApart(int slot, const QString &toUin) const
{
    return m_apart.waiting ? m_apart.waiting(slot, toUin) : 0;
}

void ChatDelivery::reply(const MessageState &state, const QString &text)
{
    sendParts(state.slot, text, state.senderUin);
}

// --- the room queues -------------------------------------------------------------------

bool ChatDelivery::queueChatLine(const QString &uin, const QString &nick, const QString &room,
                                 const QString &text)
{
    const QString &dash = ChatTexts::Dash;
    const QList<bool> options = ChatOptions::readAll();
    const QString date = ChatLog::stamp().section(QLatin1Char(' '), 0, 0);
    const QString time = ChatLog::stamp().section(QLatin1Char(' '), 1, 1);
    QStringList pieces;
    if (options.value(0))
        pieces.append(date);
    if (options.value(1))
        pieces.append(time);
    if (options.value(2))
        pieces.append(uin);
    if (options.value(3))
        pieces.append(nick);
    const QString prefix = pieces.isEmpty()
                               ? date + QLatin1Char(' ') + time + QLatin1Char(' ') + uin + dash + nick
                               : pieces.join(QLatin1Char(' '));

    if (!RoomQueue::appendDataLine(room, uin, prefix + QStringLiteral(": ") + text))
        return false;
    ChatLog::addChatLogEntry(ChatLog::stamp() + QLatin1Char(' ') + uin + dash + nick +
                                 QStringLiteral("группа:") + room + QStringLiteral(": ") + text,
                             true);
    emit m_events.logChanged();
    resume();
    return true;
}

void ChatDelivery::queueNotice(const QString &room, const QString &notice)
{
    // A notice is told beside the change it reports, which stands whether or not the
    // notice could be queued (the storage layer tells the operator).
    (void)RoomQueue::appendNotice(room, notice);
}

void ChatDelivery::queueNotice(const QStringList &rooms, QStringView lead, QStringView text)
{
    if (rooms.isEmpty())
        return;
    const QString line = RoomQueue::noticeLine(lead, text);
    for (const QString &room : rooms)
        (void)RoomQueue::appendLine(room, line); // as queueNotice() above
}

// --- "Timer10" -------------------------------------------------------------------------

std::optional<int> ChatDelivery::deliveryInterval()
{
    const QString line = ChatSwitch::intervalText();
    if (line.isEmpty())
        return DefaultDeliveryMs;
    const std::optional<double> seconds = VbValues::toNumber(line);
    if (!seconds)
        ChatFiles::reportSkipped(ChatSwitch::FilePath, 1, line, TextFile::notANumber(line));
    if (!seconds || !std::isfinite(*seconds) || *seconds < MinDeliverySeconds ||
        *seconds > MaxDeliverySeconds)
        return std::nullopt;
    return int(std::lround(*seconds * 1000));
}

void ChatDelivery::start()
{
    if (const std::optional<int> ms = deliveryInterval(); ms && m_timer.interval() != *ms)
        m_timer.setInterval(*ms);
    m_timer.setEnabled(true);
}

void ChatDelivery::resume()
{
    if (!m_timer.isEnabled())
        start();
}

void ChatDelivery::stop()
{
    m_timer.setEnabled(false);
}

void ChatDelivery::tick()
{
    // Every queue is taken whole before anything is sent: a line queued meanwhile goes
    // into a new queue for the next tick. The queue files there are name the rooms to
    // serve (a deleted room's too), so a long room list costs the tick nothing.
    const QStringList rooms = RoomQueue::rooms();
    if (rooms.isEmpty()) {
        emit m_events.delivered(0);
        return;
    }

    const MemberRooms members = memberRooms();
    const QHash<QString, int> slotOf = assignments();
    QHash<QString, QSet<QString>> ignoreLists;
    int messages = 0;
    for (const QString &room : std::as_const(rooms)) {
        const QStringList queued = RoomQueue::take(room);
        if (queued.isEmpty())
            continue;
        // Views into the queued lines: a line may be megabytes.
        QList<RoomQueue::LineView> lines;
        QList<qsizetype> sourceOf; // the queued text each line is a view into
        for (qsizetype k = 0; k < queued.size(); ++k) {
            if (std::optional<RoomQueue::LineView> line = RoomQueue::parseView(queued.at(k))) {
                lines.append(*line);
                sourceOf.append(k);
            }
        }
        if (m_deliver) {
            messages += deliverLines(queued, lines, sourceOf, members, slotOf, ignoreLists, room);
            continue;
        }
        // Members who see the same lines get the same delivery: it is made once and shared.
        QList<qsizetype> lastShown;
        QString lastText;
        qsizetype lastFrom = 0;
        qsizetype lastLength = 0;
        for (const RoomMembers::Entry &entry : occupants(room, members)) {
            auto ignoredIt = ignoreLists.find(entry.uin);
            if (ignoredIt == ignoreLists.end())
                ignoredIt = ignoreLists.insert(entry.uin, IgnoreList::ignored(entry.uin));
            QList<qsizetype> shown;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].notice || !ignoredIt.value().contains(lines[i].senderUin))
                    shown.append(i);
            }
            if (shown.isEmpty())
                continue;
            if (shown != lastShown) {
                lastShown = shown;
                const QStringView first = lines[shown.front()].text;
                if (shown.size() == 1 && TextFile::find(first, RoomQueue::BreakCode) < 0) {
                    // One line as it stands: delivered from where it is queued, not copied.
                    lastText = queued.at(sourceOf[shown.front()]);
                    lastFrom = first.data() - lastText.constData();
                    lastLength = first.size();
                } else {
                    qsizetype size = 0;
                    for (const qsizetype i : std::as_const(shown))
                        size += lines[i].text.size() + CrLf.size();
                    lastText = QString();
                    lastText.reserve(size);
                    for (const qsizetype i : std::as_const(shown)) {
                        if (i != shown.front())
                            lastText.append(CrLf);
                        RoomQueue::appendDecoded(lastText, lines[i].text);
                    }
                    lastFrom = 0;
                    lastLength = lastText.size();
                }
            }
            // A member the distribution has let go, or whose bot is down, hears the chat
            // through the main bot.
            messages += deliver(slotOf.value(entry.uin, 1), lastText, lastFrom, lastLength, entry.uin, 1);
        }
    }
    emit m_events.delivered(messages);
}

int ChatDelivery::deliverLines(const QStringList &queued, const QList<RoomQueue::LineView> &lines,
                               const QList<qsizetype> &sourceOf, const MemberRooms &members,
                               const QHash<QString, int> &slotOf, QHash<QString, QSet<QString>> &ignoreLists,
                               const QString &room)
{
    // Each line goes on its own, with its writer and the nick that leads it: the outbox
    // joins a member's lines, ages them one by one and lets the writers take turns. A
    // line is made once (decoded where it must be) and shared by every member.
    struct Made
    {
        QString text;
        qsizetype from = 0;
        qsizetype length = 0;
        qsizetype lead = 0;
    };
    QList<Made> made(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RoomQueue::LineView &line = lines.at(i);
        Made &m = made[i];
        if (TextFile::find(line.text, RoomQueue::BreakCode) < 0) {
            m.text = queued.at(sourceOf.at(i));
            m.from = line.text.data() - m.text.constData();
            m.length = line.text.size();
        } else {
            RoomQueue::appendDecoded(m.text, line.text);
            m.length = m.text.size();
        }
        if (!line.notice)
            m.lead =
                leadOf(QStringView(m.text).sliced(m.from, m.length), members.nickOf.value(line.senderUin));
    }
    int messages = 0;
    for (const RoomMembers::Entry &entry : occupants(room, members)) {
        auto ignoredIt = ignoreLists.find(entry.uin);
        if (ignoredIt == ignoreLists.end())
            ignoredIt = ignoreLists.insert(entry.uin, IgnoreList::ignored(entry.uin));
        // A member the distribution has let go, or whose bot is down, hears the chat
        // through the main bot.
        const int slot = slotOf.value(entry.uin, 1);
        bool any = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const RoomQueue::LineView &line = lines.at(i);
            if (!line.notice && ignoredIt.value().contains(line.senderUin))
                continue;
            const Made &m = made.at(i);
            if (m.length <= 0)
                continue;
            const QString writer = line.notice ? QString() : line.senderUin;
            if (m_deliver(slot, m.text, m.from, m.length, entry.uin, writer, m.lead) ||
                (slot != 1 && m_deliver(1, m.text, m.from, m.length, entry.uin, writer, m.lead)))
                any = true;
        }
        if (any)
            ++messages;
    }
    return messages;
}

// --- who hears a room ------------------------------------------------------------------

ChatDelivery::MemberRooms ChatDelivery::memberRooms()
{
    MemberRooms rooms;
    for (const ChatMember &member : ChatMemberList::members()) {
        if (!rooms.roomOf.contains(member.uin)) {
            rooms.roomOf.insert(member.uin, member.room);
            rooms.nickOf.insert(member.uin, member.nick);
            rooms.occupied.insert(member.room);
        }
    }
    return rooms;
}

QList<RoomMembers::Entry> ChatDelivery::occupants(const QString &room, const MemberRooms &memberRooms)
{
    QList<RoomMembers::Entry> list;
    if (!memberRooms.occupied.contains(room))
        return list;
    QSet<QString> seen;
    for (const RoomMembers::Entry &entry : RoomMembers::entries(room)) {
        if (seen.contains(entry.uin))
            continue;
        const auto it = memberRooms.roomOf.constFind(entry.uin);
        if (it == memberRooms.roomOf.constEnd() || it.value() != room)
            continue;
        seen.insert(entry.uin);
        list.append(entry);
    }
    return list;
}
