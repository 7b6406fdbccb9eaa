/*
 * Sends entries of the auto-messages file to chat members as notices, one entry each time the tick
 * count reaches the file's interval. tick() drives everything: it first advances the deliveries
 * under way, then loads the settings once, picks an entry in order or at random, and rewrites or
 * removes that entry in the file. It then builds the notice once per file version and starts a
 * feed for each room occupant not already being fed. Each feed holds views into a shared notice,
 * and feed() hands them over part by part, paced against what already waits for the member.
 */
#include "chat/chatautomessages.h"

#include "chat/chatdelivery.h"
#include "chat/chatfilecommon.h"
#include "chat/chatmembership.h"
#include "chat/chatreference.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chattexts.h"
#include "core/random.h"
#include "core/vbvalues.h"
#include "files/automessages.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <limits>

ChatAutoMessages::ChatAutoMessages(ChatDelivery &delivery, const ChatMembership &membership)
    : m_delivery(delivery)
    , m_membership(membership)
{
    // Feeds measure the gaps between parts against this clock; lastMs -1 means no part has been
    // sent yet.
    m_clock.start();
}

void ChatAutoMessages::loadSettings()
{
    const AutoMessages::File file = AutoMessages::readView().header();
    m_interval = file.interval();
    m_random = file.random();
    const QString header[] = {file.intervalLine, file.randomLine};
    for (int n = 0; n < 2; ++n) {
        // An empty line is left silently, but a non-number is reported with its header index, 0 or
        // 1.
        if (!header[n].isEmpty() && !VbValues::toNumber(header[n]))
            ChatFiles::reportSkipped(AutoMessages::FilePath, n, header[n], TextFile::notANumber(header[n]));
    }
    m_loaded = true;
    m_ticks = 0;
}

void ChatAutoMessages::readFile()
{
    // Read and split once per version of the file: an unchanged stamp (old enough to prove
    // it) keeps the text, its lines and the notice made of it.
    const std::optional<Storage::Stamp> stamp = Storage::stampOf(TextFile::filePath(AutoMessages::FilePath));
    // A matching stamp is trusted only once it is no longer recent; a fresh stamp could hide a
    // same-stamp rewrite, so the file is reread.
    if (m_stamp && stamp && *stamp == *m_stamp && !Storage::isRecent(*stamp))
        return;
    const QString text = TextFile::readAll(AutoMessages::FilePath);
    m_stamp = stamp;
    // Equal text keeps the old lines and notice, and the views in m_lines stay pointing into
    // m_text.
    if (text.isSharedWith(m_text) || text == m_text)
        return;
    m_text = text;
    m_lines = TextFile::splitLineViews(m_text);
    m_noticeIndex = -1;
    m_notice.clear();
    m_noticeParts.clear();
}

void ChatAutoMessages::noticeOf(qsizetype index, QStringView text)
{
    if (index == m_noticeIndex && !m_notice.isEmpty())
        return;
    // As the rooms show a notice: the lead, the text with its line-break codes as line breaks.
    const QString line = RoomQueue::noticeLine(ChatTexts::AutoMessageNotice, text);
    QString notice;
    notice.reserve(line.size());
    if (const std::optional<RoomQueue::LineView> view = RoomQueue::parseView(line))
        RoomQueue::appendDecoded(notice, view->text);
    m_notice = notice;
    m_noticeParts = ChatDelivery::splitViews(m_notice);
    m_noticeIndex = index;
}

void ChatAutoMessages::tick()
{
    // Feeding comes first, so deliveries already started go on even when disconnected or with no
    // interval.
    feed();
    if (m_membership.chatState() != ChatTexts::ConnectedState)
        return;
    if (!m_loaded)
        loadSettings();
    if (!m_interval)
        return;
    // With an interval of 10, the entry goes on the tenth tick after the last one.
    if (++m_ticks < *m_interval)
        return;
    m_ticks = 0;

    readFile();
    // The first two lines are the header, so 5 lines give entries 1..3, where entry 3 is
    // m_lines[4] and file.entries[2].
    const qsizetype n = m_lines.size() > 2 ? m_lines.size() - 2 : 0;
    if (n == 0)
        return;
    qsizetype index =
        m_random
            ? 1 + Random::instance().bounded(int(std::min<qsizetype>(n, std::numeric_limits<int>::max())))
            : m_next;
    // m_next can pass the end after the file shrinks; with n=3 and m_next=4, sending restarts at
    // entry 1.
    if (index < 1 || index > n)
        index = 1;
    const QStringView line = m_lines.at(index + 1);
    if (AutoMessages::staysAfterSending(line)) {
        // It stays as it was and leaves the file alone.
        m_next = int(index + 1);
    } else {
        AutoMessages::File file = AutoMessages::read();
        if (const std::optional<QString> after = AutoMessages::afterSending(file.entries.value(index - 1))) {
            m_next = int(index + 1);
            file.entries[index - 1] = *after;
        } else {
            file.entries.removeAt(index - 1);
            // The following entry moves down into this index, so the next send takes it from here.
            m_next = int(index);
        }
        AutoMessages::write(file);
    }
    const QStringView text = AutoMessages::textOf(line);
    if (text.isEmpty())
        return;
    noticeOf(index, text);
    startFeeds();
    // Feeding right away lets the first parts go in this same tick.
    feed();
}

void ChatAutoMessages::startFeeds()
{
    const ChatDelivery::MemberRooms members = ChatDelivery::memberRooms();
    QStringList rooms = {RoomNumber::Common};
    for (const Room &room : RoomList::rooms()) {
        if (RoomNumber::isValid(room.number))
            rooms.append(room.number);
    }
    const QHash<QString, int> slotOf = ChatDelivery::assignments();
    for (const QString &room : std::as_const(rooms)) {
        for (const RoomMembers::Entry &entry : ChatDelivery::occupants(room, members)) {
            // One auto-message at a time for a member: what is still going to him goes on.
            if (m_feeds.contains(entry.uin))
                continue;
            // A member with no assigned slot is fed through slot 1. The parts view into the notice
            // stored in the Feed.
            m_feeds.insert(entry.uin, Feed{slotOf.value(entry.uin, 1), m_notice, m_noticeParts, 0, -1});
            m_feedOrder.append(entry.uin);
        }
    }
}

void ChatAutoMessages::feed()
{
    if (m_feeds.isEmpty())
        return;
    const ChatDelivery::MemberRooms members = ChatDelivery::memberRooms();
    const qint64 now = m_clock.elapsed();
    for (qsizetype k = 0; k < m_feedOrder.size();) {
        const QString uin = m_feedOrder.at(k);
        Feed &feed = m_feeds[uin];
        // A member who left the chat hears no more of it.
        bool done = !members.roomOf.contains(uin);
        for (int sent = 0; !done && sent < PartsPerTick && feed.next < feed.parts.size(); ++sent) {
            const bool due = feed.lastMs < 0 || now - feed.lastMs >= PartEveryMs;
            // While messages wait for the member, only the first part of a tick may go, and only
            // when it is due. With lastMs 10000 and now 35000, 25000 < 30000, so nothing goes.
            if (m_delivery.waitingApart(feed.slot, uin) > 0 && !(sent == 0 && due))
                break;
            const QStringView part = feed.parts.at(feed.next);
            // The offset is taken against feed.notice because sendApart addresses the part by
            // position in that string.
            const qsizetype from = part.data() - feed.notice.constData();
            // A member whose bot is down hears the chat through the main bot.
            if (!m_delivery.sendApart(feed.slot, feed.notice, from, part.size(), uin) &&
                (feed.slot == 1 || !m_delivery.sendApart(1, feed.notice, from, part.size(), uin))) {
                // Failure on both the assigned bot and slot 1 drops the rest of this member's
                // auto-message.
                done = true;
                break;
            }
            ++feed.next;
            feed.lastMs = now;
        }
        if (done || feed.next >= feed.parts.size()) {
            m_feeds.remove(uin);
            // Removal keeps k in place so the next member is not skipped.
            m_feedOrder.removeAt(k);
            continue;
        }
        ++k;
    }
}
