#include "chat/chatmembership.h"

#include "chat/chatcommand.h"
#include "chat/chatdelivery.h"
#include "chat/chatevents.h"
#include "chat/chatfilecommon.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatrunfiles.h"
#include "chat/chattexts.h"
#include "storage/textfile.h"

#include <algorithm>

using ChatCommands::takeMessage;

ChatMembership::ChatMembership(ChatDelivery &delivery, ChatEvents &events)
    : m_delivery(delivery)
    , m_events(events)
{}

QString ChatMembership::applyLastCharacterRule(const QString &text, CharacterSet set)
{
    if (text.isEmpty())
        return text;
    const QChar last = text.back();
    static const QString memberPunctuation = QStringLiteral("!~@#$%^&*()-_=+{[]}:;'<,>.№?/\\|`\" ");
    static const QString nickPunctuation = QStringLiteral("~@#$%^&*()-_=+{[]}:;'<,>.№?/\\|` ");
    const QString &punctuation = set == CharacterSet::Member ? memberPunctuation : nickPunctuation;
    bool allowed = (last >= QLatin1Char('0') && last <= QLatin1Char('9')) || punctuation.contains(last);
    if (!allowed) {
        const QString up = ChatCommands::upperCase(QString(last));
        const QChar u = up.isEmpty() ? last : up.front();
        allowed =
            (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) || (u >= QChar(0x0410) && u <= QChar(0x042F));
    }
    return allowed ? text : text.chopped(1);
}

bool ChatMembership::addToCommonRoom(const QString &uin, const QString &nick)
{
    // The room files there are, not the room list: a long list costs nothing here.
    for (const QString &room : RoomMembers::rooms()) {
        // A line left over from an earlier run; the member list says where he is.
        if (room != RoomNumber::Common)
            (void)RoomMembers::remove(room, uin);
    }
    if (!ChatMemberList::add(ChatMember{uin, nick, RoomNumber::Common}))
        return false;
    // Without his line in the room's file the member would hear nothing: not in the chat.
    if (!RoomMembers::add(RoomNumber::Common, uin, nick)) {
        (void)ChatMemberList::remove(uin);
        return false;
    }
    return true;
}

void ChatMembership::queueJoinNotice(const QString &uin, const QString &nick, const QString &room,
                                     const QString &logLine)
{
    const bool notice = ChatOptions::isSet(ChatOptions::JoinLeaveNotices) && !InvisibleList::isHidden(uin);
    if (notice)
        m_delivery.queueNotice(room, ChatTexts::JoinNotice + nick);
    ChatLog::addChatLogEntry(logLine, notice);
    emit m_events.logChanged();
}

// --- a stranger's commands -------------------------------------------------------------

bool ChatMembership::takeBack(bool listed, const QByteArray &listBefore)
{
    // Over the version the registration left: an operator's edit since stays, and the
    // registration then stays too.
    const TextFile::Absolute file{TextFile::filePath(RegistrationList::FilePath)};
    const Storage::Read now = TextFile::readBytesVersion(file);
    if (now.state == TextFile::ReadState::Unreadable)
        return false;
    const TextFile::VersionResult written = listed ? TextFile::rewriteBytesFrom(file, listBefore, now.version)
                                                   : TextFile::removeFrom(file, now.version);
    return written.ok;
}

StageOutcome ChatMembership::registerNick(MessageState &state, const QString &nickArgument)
{
    const QString uin = state.senderUin;
    const QString nick = applyLastCharacterRule(nickArgument, CharacterSet::Nick);
    auto refuse = [&](const QString &text) {
        m_delivery.reply(state, text);
        return takeMessage(state);
    };
    if (ChatMemberList::find(uin))
        return refuse(ChatTexts::AlreadyInChatText);
    if (const QString refused = ChatNicks::refusal(nick); !refused.isEmpty())
        return refuse(refused);
    if (RegistrationList::find(uin))
        return refuse(ChatTexts::OneNickText);
    if (ChatNicks::heldByAnother(nick, uin))
        return refuse(ChatTexts::NickTakenText);

    // A sign-up that cannot put him in the chat takes its registration back, so that
    // his next try is a first registration again.
    const bool listed = TextFile::exists(RegistrationList::FilePath);
    const QByteArray listBefore = TextFile::readBytes(RegistrationList::FilePath);
    // Not thanked for where the disk refuses to keep it.
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    if (!RegistrationList::add(Registration{uin, nick}))
        return refuse(ChatTexts::SaveFailedText);
    if (!addToCommonRoom(uin, nick)) {
        const bool restored = takeBack(listed, listBefore);
        // Not taken back: registered, and "!chat" lets him in later.
        if (!restored)
            ChatStatistics::addChatStatistic(ChatStatistics::Registrations, 1);
        return refuse(ChatTexts::SaveFailedText);
    }
    ChatStatistics::addChatStatistic(ChatStatistics::Registrations, 1);
    m_chatState = ChatTexts::ConnectedState;
    m_delivery.reply(state, ChatTexts::RegisteredLines.join(CrLf));
    queueJoinNotice(uin, nick, RoomNumber::Common,
                    ChatLog::stamp() + ChatTexts::LogRegistered + uin + ChatTexts::Dash + nick);
    emit m_events.membersChanged();
    m_delivery.start();
    return takeMessage(state);
}

StageOutcome ChatMembership::join(MessageState &state)
{
    const QString uin = state.senderUin;
    auto refuse = [&](const QString &text) {
        m_delivery.reply(state, text);
        return takeMessage(state);
    };
    const std::optional<Registration> registration = RegistrationList::find(uin);
    if (!registration)
        return refuse(ChatTexts::NotRegisteredText);
    if (ChatMemberList::find(uin))
        return refuse(ChatTexts::AlreadyInChatText);
    const QString nick = registration->nick;
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    if (!addToCommonRoom(uin, nick))
        return refuse(ChatTexts::SaveFailedText);
    queueJoinNotice(uin, nick, RoomNumber::Common,
                    ChatLog::stamp() + ChatTexts::LogJoined + uin + ChatTexts::Dash + nick);
    emit m_events.membersChanged();
    m_delivery.start();
    m_chatState = ChatTexts::ConnectedState;
    m_delivery.reply(state, ChatTexts::JoinedText);
    ChatStatistics::addChatStatistic(ChatStatistics::Joins, 1);
    return takeMessage(state);
}

// --- a member's commands ---------------------------------------------------------------

StageOutcome ChatMembership::changeRoom(MessageState &state, const ChatMember &member, const QString &room)
{
    auto refuse = [&](const QString &text) {
        m_delivery.reply(state, text);
        return takeMessage(state);
    };
    if (room.isEmpty())
        return refuse(ChatTexts::BadInputText);
    if (RoomList::rooms().isEmpty())
        return refuse(ChatTexts::NoRoomsText);
    if (!RoomNumber::isValid(room) || !RoomList::find(room))
        return refuse(ChatTexts::NoSuchRoomText);
    const QString uin = state.senderUin;
    const QString nick = member.nick;
    const QString oldRoom = member.room;
    // The member list says where a member is; his line in the new room's file comes
    // first, so a failed write leaves him where he was.
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    if (!RoomMembers::add(room, uin, nick))
        return refuse(ChatTexts::SaveFailedText);
    if (!ChatMemberList::setRoom(uin, room)) {
        // Back where he was; a line that stays is one more listener of that room.
        if (room != oldRoom)
            (void)RoomMembers::remove(room, uin);
        return refuse(ChatTexts::SaveFailedText);
    }
    // The member list says he moved: a line left in the old room's file is stale.
    if (room != oldRoom)
        (void)RoomMembers::remove(oldRoom, uin);
    if (ChatOptions::isSet(ChatOptions::JoinLeaveNotices) && !InvisibleList::isHidden(uin)) {
        m_delivery.queueNotice(room, ChatTexts::JoinNotice + nick);
        ChatLog::addHistoryLine(ChatLog::stamp() + ChatTexts::LogRegistered + uin + ChatTexts::Dash + nick);
    }
    emit m_events.memberRoomChanged(uin, oldRoom, room);
    m_delivery.reply(state, ChatTexts::RoomChangedText);
    return takeMessage(state);
}

StageOutcome ChatMembership::leave(MessageState &state, const ChatMember &member)
{
    const QString uin = state.senderUin;
    const QString nick = member.nick;
    const QString room = member.room;
    if (!ChatMemberList::remove(uin)) {
        m_delivery.reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    // He has left by the member list; a line left in the room's file is stale, and what
    // waited to go to him goes nowhere.
    (void)RoomMembers::remove(room, uin);
    m_delivery.withdraw(uin);
    if (ChatMemberList::isEmpty())
        m_delivery.stop();
    ChatLog::addChatLogEntry(ChatLog::stamp() + ChatTexts::LogLeft + uin + QLatin1Char(' ') + nick, true);
    emit m_events.logChanged();
    if (ChatOptions::isSet(ChatOptions::JoinLeaveNotices) && !InvisibleList::isHidden(uin))
        m_delivery.queueNotice(room, ChatTexts::LeaveNotice + nick);
    emit m_events.membersChanged();
    m_delivery.reply(state, ChatTexts::LeftText);
    return takeMessage(state);
}

// --- changes from moderation and the windows -------------------------------------------

bool ChatMembership::removeMember(const QString &uin)
{
    const std::optional<ChatMember> member = ChatMemberList::find(uin);
    if (!member || !ChatMemberList::remove(uin))
        return false;
    // Out by the member list; a line left in the room's file is stale, and what waited
    // to go to him goes nowhere.
    (void)RoomMembers::remove(member->room, uin);
    m_delivery.withdraw(uin);
    emit m_events.membersChanged();
    return true;
}

bool ChatMembership::moveMember(const QString &uin, const QString &room)
{
    if (!RoomNumber::isValid(room))
        return false;
    const std::optional<ChatMember> member = ChatMemberList::find(uin);
    if (!member)
        return false;
    // As a member's own room change: the new room's file first, so a failed write
    // leaves him where he was.
    if (!RoomMembers::add(room, uin, member->nick))
        return false;
    if (!ChatMemberList::setRoom(uin, room)) {
        if (room != member->room)
            (void)RoomMembers::remove(room, uin);
        return false;
    }
    if (room != member->room)
        (void)RoomMembers::remove(member->room, uin);
    emit m_events.memberRoomChanged(uin, member->room, room);
    return true;
}

bool ChatMembership::renameMember(const QString &uin, const QString &nick)
{
    const std::optional<ChatMember> member = ChatMemberList::find(uin);
    if (!member || !ChatMemberList::rename(uin, nick))
        return false;
    // The member list holds the nick every lookup reads; the room file's copy is shown only.
    (void)RoomMembers::rename(member->room, uin, nick);
    emit m_events.membersChanged();
    return true;
}

// --- per-run files ---------------------------------------------------------------------

void ChatMembership::noteDisconnected()
{
    ChatMemberList::clear();
    m_delivery.stop();
    emit m_events.membersChanged();
}

void ChatMembership::cleanUpPerRunFiles()
{
    ChatRunFiles::removeAll();
    emit m_events.membersChanged();
}
