/*
 * Carries out what a chat member sends. handle parses the message once and hands it to one
 * handler; text that is no member command is queued as a chat line. The handlers answer through
 * ChatDelivery and end with takeMessage, except history, which leaves its answer in
 * state.replyText and lets the next stage go on. Room changes and leaving belong to
 * ChatMembership, and log writes are announced through ChatEvents::logChanged. The lists it
 * answers with leave out the hidden staff and show UINs only when ShowMemberUins is set.
 */
#include "chat/chatmembercommands.h"

#include "chat/chatdelivery.h"
#include "chat/chatevents.h"
#include "chat/chatfilecommon.h"
#include "chat/chatignorefile.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembership.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chattexts.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using ChatCommands::takeMessage;

ChatMemberCommands::ChatMemberCommands(ChatDelivery &delivery, ChatMembership &membership, ChatEvents &events)
    : m_delivery(delivery)
    , m_membership(membership)
    , m_events(events)
{}

StageOutcome ChatMemberCommands::handle(MessageState &state, const ChatMember &member)
{
    // Parsed once here; each handler gets the parsed word or argument and does not parse the text
    // again.
    const ChatCommandLine line = ChatCommands::parse(state.messageText);
    switch (line.command) {
    case ChatCommand::Private:
        return privateMessage(state, member, line);
    case ChatCommand::Ignore:
        return ignore(state, line.argument, true);
    case ChatCommand::Unignore:
        return ignore(state, line.argument, false);
    case ChatCommand::StaffList:
        return staffList(state);
    case ChatCommand::Statistics:
        return statistics(state);
    case ChatCommand::History:
        return history(state, member);
    case ChatCommand::MemberList:
        return memberList(state);
    case ChatCommand::RoomList:
        return roomList(state);
    case ChatCommand::RoomMembers:
        return roomMembers(state, line.argument);
    case ChatCommand::ChangeRoom:
        return m_membership.changeRoom(state, member, line.argument);
    case ChatCommand::Leave:
        return m_membership.leave(state, member);
    default:
        // A stranger's or the staff's word from a member is a chat line.
        return chatLine(state, member);
    }
}

// --- chat lines ------------------------------------------------------------------------

QString ChatMemberCommands::blankControls(QString text)
{
    // A NUL cuts the line short in clients and tools that read it; the other controls
    // below a blank garble what the members see. The line breaks are coded by now.
    for (QChar &c : text) {
        // Example: a tab (0x09) becomes a blank. CR and LF never get here, since encodeBreaks has
        // already turned them into BreakCode.
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return text;
}

StageOutcome ChatMemberCommands::chatLine(MessageState &state, const ChatMember &member)
{
    // The values of this message, whatever runs later.
    const QString uin = state.senderUin;
    // An obscene line is refused and taken: it is never queued or counted. m_warnSender is called
    // only when one is set.
    if (ObscenityLists::findObscenity(state.messageText)) {
        m_delivery.reply(state, ChatTexts::ObscenityText);
        if (m_warnSender)
            m_warnSender(state);
        return takeMessage(state);
    }
    // Breaks are coded before controls are blanked. In the other order CR and LF would become
    // blanks, and the member's line breaks would be lost.
    state.messageText = blankControls(RoomQueue::encodeBreaks(state.messageText));
    // A line that never reaches its room is not lost in silence, nor counted.
    if (!m_delivery.queueChatLine(uin, member.nick, member.room, state.messageText)) {
        m_delivery.reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    // Only a line that reached its queue is counted.
    ChatStatistics::addChatStatistic(ChatStatistics::Lines, 1);
    return takeMessage(state);
}

// --- private messages and ignore lists -------------------------------------------------

StageOutcome ChatMemberCommands::privateMessage(MessageState &state, const ChatMember &member,
                                                const ChatCommandLine &line)
{
    // The word is ">>nick"; a message without a blank names nobody.
    const QString nick = line.word.mid(2);
    // The option is tested first, so with private messages off the answer is the same whatever
    // nick is named.
    if (!ChatOptions::isSet(ChatOptions::PrivateMessages)) {
        m_delivery.reply(state, ChatTexts::PrivateOffText);
        return takeMessage(state);
    }
    const std::optional<ChatMember> recipient =
        line.word.isEmpty() ? std::nullopt : ChatMemberList::findByNick(nick);
    // The recipient's UIN must read as a number other than 0. A member whose UIN does not gets the
    // same answer as an unknown nick.
    const std::optional<double> number = recipient ? VbValues::toNumber(recipient->uin) : std::nullopt;
    if (!recipient || !number || *number == 0) {
        m_delivery.reply(state, ChatTexts::NoSuchNickText);
        return takeMessage(state);
    }
    // The log keeps the sender's UIN, the nick and the whole message. history drops these lines.
    ChatLog::addChatLogEntry(ChatLog::stamp() + ChatTexts::LogPrivate + state.senderUin +
                                 QStringLiteral(" к ") + nick + QLatin1Char(' ') + state.messageText,
                             false);
    emit m_events.logChanged();
    // The head that names the writer starts every part: no part of his can pass for the
    // bot's own notice.
    const QString head = ChatTexts::PrivateLead + member.nick + CrLf;
    // The recipient gets only line.argument under the head, not the ">>nick" word. The head's
    // length goes along to sendFrom.
    m_delivery.sendFrom(ChatDelivery::slotFor(recipient->uin, state.slot), head + line.argument,
                        recipient->uin, state.slot, state.senderUin, head.size());
    return takeMessage(state);
}

StageOutcome ChatMemberCommands::ignore(MessageState &state, const QString &nick, bool on)
{
    // The folder is made before any ignore file is read or written.
    TextFile::ensureFolder(IgnoreList::Folder);
    // The target is looked up among registrations, not the members present, so a number can be
    // ignored while it is out of the chat.
    const std::optional<Registration> target = RegistrationList::findByNick(nick);
    if (!target) {
        m_delivery.reply(state, ChatTexts::NoSuchMemberText);
        return takeMessage(state);
    }
    // Not told it is done where the disk refuses to keep it.
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    if (on) {
        m_delivery.reply(state, IgnoreList::add(state.senderUin, target->uin) ? ChatTexts::IgnoredText
                                                                              : ChatTexts::SaveFailedText);
    } else if (!TextFile::readAll(IgnoreList::filePath(state.senderUin)).isEmpty()) {
        m_delivery.reply(state, IgnoreList::remove(state.senderUin, target->uin) ? ChatTexts::UnignoredText
                                                                                 : ChatTexts::SaveFailedText);
    }
    return takeMessage(state);
}

// --- information commands --------------------------------------------------------------

StageOutcome ChatMemberCommands::staffList(MessageState &state)
{
    const QString &crLf = CrLf;
    QStringList admins, moderators, premoderators;
    // A staff number with no registration adds an empty line. Every role other than administrator
    // or moderator is listed under the premoderators.
    for (const ChatStaff::Entry &entry : ChatStaff::entries()) {
        // The first registration of a number names it.
        const std::optional<Registration> registration = RegistrationList::find(entry.uin);
        const QString nick = registration ? registration->nick : QString();
        if (entry.role == ChatStaff::Administrator)
            admins.append(nick);
        else if (entry.role == ChatStaff::Moderator)
            moderators.append(nick);
        else
            premoderators.append(nick);
    }
    // Three headed blocks, each list joined with line ends, with an empty line between the blocks.
    m_delivery.reply(state, QStringLiteral("Администраторы:") + crLf + admins.join(crLf) + crLf + crLf +
                                QStringLiteral("Модераторы:") + crLf + moderators.join(crLf) + crLf + crLf +
                                QStringLiteral("Премодераторы") + QLatin1Char(':') + crLf +
                                premoderators.join(crLf));
    return takeMessage(state);
}

StageOutcome ChatMemberCommands::statistics(MessageState &state)
{
    const QStringList day = ChatStatistics::dayValues();
    const QStringList total = ChatStatistics::totalValues();
    // The value lists are indexed up to 3, so each must hold at least four values. Index 3 is
    // shown as the messages and index 2 as the bans, in that order.
    const QStringList lines = {
        QStringLiteral("Статистика за сегодня:"),
        QStringLiteral("Зарегестрировано: ") + day[0],
        QStringLiteral("Авторизовано: ") + day[1],
        QStringLiteral("Сообщений: ") + day[3],
        QStringLiteral("Забанено: ") + day[2],
        QString(),
        QStringLiteral("Всего:"),
        QStringLiteral("Зарегестрировано: ") + total[0],
        QStringLiteral("Авторизовано: ") + total[1],
        QStringLiteral("Сообщений: ") + total[3],
        QStringLiteral("Забанено: ") + total[2],
    };
    m_delivery.reply(state, lines.join(CrLf));
    return takeMessage(state);
}

StageOutcome ChatMemberCommands::history(MessageState &state, const ChatMember &member)
{
    if (!ChatOptions::isSet(ChatOptions::HistoryAllowed)) {
        m_delivery.reply(state, ChatTexts::FunctionOffText);
        return takeMessage(state);
    }

    // The log keeps everything; the asker sees what the chat shows him: the lines of his
    // room, the comings and goings of members who are not hidden, numbers only when the
    // member lists show them. Whispers never.
    HistoryView view{
        member.room, InvisibleList::hiddenUins(), ChatOptions::isSet(ChatOptions::ShowMemberUins), {}};
    // The first registration of a number names it.
    if (!view.showUins)
        view.nicks = RegistrationList::firstNicks();
    // The newest lines that fit, from the top of the log as it was before this request:
    // only that part of the log is read, however long it has grown.
    QString answer = ChatTexts::HistoryHeading + CrLf;
    (void)ChatLog::readNewest([&answer, &view](const QString &line) {
        // A line historyLine rejects is skipped; the walk goes on.
        const std::optional<QString> shown = historyLine(line, view);
        if (!shown)
            return true;
        // The first shown line that would push the answer past HistoryMaxLength ends the walk, so
        // no older line fills the space left.
        if (answer.size() + shown->size() + CrLf.size() > HistoryMaxLength)
            return false;
        answer += *shown + CrLf;
        return true;
    });
    // The request is logged after the read, so it never appears in its own answer.
    ChatLog::addChatLogEntry(ChatLog::stamp() + ChatTexts::LogHistoryRequest + state.senderUin, true);
    emit m_events.logChanged();

    // Not taken here: the answer waits in replyText with the message unhandled, and Continue lets
    // a later stage send it.
    state.replyText = answer;
    state.messageHandled = false;
    return StageOutcome::Continue;
}

std::optional<QString> ChatMemberCommands::historyLine(const QString &logLine, const HistoryView &view)
{
    // Every line starts with the date, a blank and the time.
    const qsizetype first = logLine.indexOf(QLatin1Char(' '));
    // Without two blanks there is no stamp, and the line is not shown. rest starts with the blank
    // after the time.
    const qsizetype second = first < 0 ? -1 : logLine.indexOf(QLatin1Char(' '), first + 1);
    if (second < 0)
        return std::nullopt;
    const QString stamp = logLine.left(second);
    const QString rest = logLine.mid(second);
    const QString &dash = ChatTexts::Dash;
    // A UIN here is one or more ASCII digits.
    auto isUin = [](const QString &uin) {
        return !uin.isEmpty() && std::all_of(uin.begin(), uin.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    };

    // Events: the label, then the number and the nick after " - " or a blank, or the
    // number alone.
    enum class Tail { DashNick, BlankNick, UinOnly };
    struct Event
    {
        const QString &label;
        Tail tail;
    };
    const Event events[] = {
        {ChatTexts::LogRegistered, Tail::DashNick}, {ChatTexts::LogJoined, Tail::DashNick},
        {ChatTexts::LogLeft, Tail::BlankNick},      {ChatTexts::LogHistoryRequest, Tail::UinOnly},
        {ChatTexts::LogListRequest, Tail::UinOnly},
    };
    // Whispers are never shown, whoever asks.
    if (rest.startsWith(ChatTexts::LogPrivate))
        return std::nullopt;
    for (const Event &event : events) {
        if (!rest.startsWith(event.label))
            continue;
        const QString tail = rest.mid(event.label.size());
        QString uin = tail;
        QString nick;
        // A DashNick tail splits at the first Dash, a BlankNick tail at the first blank. With no
        // such cut the line is dropped.
        if (event.tail != Tail::UinOnly) {
            const QString between = event.tail == Tail::DashNick ? dash : QStringLiteral(" ");
            const qsizetype cut = tail.indexOf(between);
            if (cut < 0)
                return std::nullopt;
            uin = tail.left(cut);
            nick = tail.mid(cut + between.size());
        } else if (!view.showUins) {
            nick = view.nicks.value(uin);
            if (nick.isEmpty())
                return std::nullopt;
        }
        // Lines about hidden staff, or with a number that is not all digits, are dropped.
        if (!isUin(uin) || view.hidden.contains(uin))
            return std::nullopt;
        // With UINs shown the tail goes as logged. Otherwise the label is followed by the nick
        // alone.
        if (view.showUins)
            return stamp + event.label + tail;
        return stamp + event.label + nick;
    }

    // A chat line: " UIN - nickгруппа:room: text"; nicks hold no blanks, so the first
    // blank after the nick ends "группа:room:".
    static const QString roomLabel = QStringLiteral("группа:");
    if (!rest.startsWith(QLatin1Char(' ')))
        return std::nullopt;
    const qsizetype dashAt = rest.indexOf(dash, 1);
    if (dashAt < 0)
        return std::nullopt;
    const QString uin = rest.mid(1, dashAt - 1);
    const QString after = rest.mid(dashAt + dash.size());
    const qsizetype blank = after.indexOf(QLatin1Char(' '));
    const QString head = blank < 0 ? after : after.left(blank);
    // lastIndexOf finds the label the log put in, even when the nick itself holds "группа:".
    const qsizetype label = head.lastIndexOf(roomLabel);
    if (!isUin(uin) || label < 0 || !head.endsWith(QLatin1Char(':')))
        return std::nullopt;
    const QString nick = head.left(label);
    // The room lies between the label and the closing ':'. Example: head "Bobгруппа:5:" has size
    // 12 and label 3, so nick is "Bob" and room is mid(10, 12-1-3-7=1) = "5".
    const QString room = head.mid(label + roomLabel.size(), head.size() - 1 - label - roomLabel.size());
    // Only lines of the asker's room are shown.
    if (room != view.room)
        return std::nullopt;
    // Rebuilt from the stamp with the UIN and Dash only when UINs are shown. The text after the
    // first blank follows unchanged.
    return stamp + QLatin1Char(' ') + (view.showUins ? uin + dash : QString()) + nick + roomLabel + room +
           QLatin1Char(':') + (blank < 0 ? QString() : after.mid(blank));
}

StageOutcome ChatMemberCommands::memberList(MessageState &state)
{
    if (!ChatOptions::isSet(ChatOptions::MemberListAllowed)) {
        m_delivery.reply(state, ChatTexts::FunctionOffText);
        return takeMessage(state);
    }
    const bool showUins = ChatOptions::isSet(ChatOptions::ShowMemberUins);
    // The request is logged before the list is read, so an empty chat still leaves a log line.
    ChatLog::addChatLogEntry(ChatLog::stamp() + ChatTexts::LogListRequest + state.senderUin, true);
    emit m_events.logChanged();
    const QList<ChatMember> members = ChatMemberList::members();
    // An empty member list gets no answer at all.
    if (members.isEmpty())
        return takeMessage(state);
    const QSet<QString> invisible = InvisibleList::hiddenUins();
    const QString &dash = ChatTexts::Dash;
    QStringList entries;
    for (const ChatMember &member : members) {
        if (invisible.contains(member.uin))
            continue;
        entries.append(showUins ? member.nick + dash + member.uin + dash + member.room
                                : member.nick + dash + member.room);
    }
    // When every member is hidden, the answer is NobodyText, the same as for an empty room.
    m_delivery.reply(state, entries.isEmpty() ? ChatTexts::NobodyText
                                              : ChatTexts::MemberListHeading + CrLf + entries.join(CrLf));
    return takeMessage(state);
}

// --- rooms -----------------------------------------------------------------------------

StageOutcome ChatMemberCommands::roomList(MessageState &state)
{
    // The member rooms are read once, and every room's count uses them.
    const ChatDelivery::MemberRooms members = ChatDelivery::memberRooms();
    // The invisible staff are counted nowhere, as no list names them.
    const QSet<QString> invisible = InvisibleList::hiddenUins();
    auto count = [&](const QString &room) {
        // An invalid number counts 0 without touching any file.
        if (!RoomNumber::isValid(room))
            return 0;
        const QList<RoomMembers::Entry> occupants = ChatDelivery::occupants(room, members);
        return int(std::count_if(occupants.begin(), occupants.end(), [&](const RoomMembers::Entry &entry) {
            return !invisible.contains(entry.uin);
        }));
    };
    // The common room comes first, then the listed rooms in file order. A room with a member file
    // that the list does not name is not shown.
    QStringList lines = {QStringLiteral("0 - ") + RoomNumber::CommonName + QLatin1Char('(') +
                         QString::number(count(RoomNumber::Common)) + QLatin1Char(')')};
    for (const Room &room : RoomList::rooms())
        lines.append(room.number + ChatTexts::Dash + room.name + QLatin1Char('(') +
                     QString::number(count(room.number)) + QLatin1Char(')'));
    m_delivery.reply(state, lines.join(CrLf));
    return takeMessage(state);
}

StageOutcome ChatMemberCommands::roomMembers(MessageState &state, const QString &room)
{
    QStringList entries;
    // An invalid room number gets EmptyRoomText, the same as a room nobody is in.
    if (RoomNumber::isValid(room)) {
        const bool showUins = ChatOptions::isSet(ChatOptions::ShowMemberUins);
        const QSet<QString> invisible = InvisibleList::hiddenUins();
        for (const RoomMembers::Entry &entry : ChatDelivery::occupants(room, ChatDelivery::memberRooms())) {
            if (invisible.contains(entry.uin))
                continue;
            entries.append(showUins ? entry.line() : entry.nick);
        }
    }
    m_delivery.reply(state, entries.isEmpty() ? ChatTexts::EmptyRoomText : entries.join(CrLf));
    return takeMessage(state);
}
