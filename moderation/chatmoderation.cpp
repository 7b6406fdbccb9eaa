#include "moderation/chatmoderation.h"

#include "chat/chatcommand.h"
#include "chat/chatfilecommon.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatnicks.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "core/clock.h"
#include "core/datetexts.h"
#include "core/vbvalues.h"
#include "files/chatbanlist.h"
#include "moderation/warningfile.h"
#include "storage/textfile.h"

#include <algorithm>
#include <cmath>

using ChatCommands::takeMessage;

namespace {

const QString Blank = QStringLiteral(" ");

bool isAdministrator(const QString &uin)
{
    return ChatStaff::holds(uin, ChatStaff::Administrator);
}

bool isModerator(const QString &uin)
{
    return ChatStaff::holds(uin, ChatStaff::Moderator);
}

bool isPremoderator(const QString &uin)
{
    return ChatStaff::holds(uin, ChatStaff::Premoderator);
}

// Text before / after the first blank; without a blank both are the whole text.
struct Split
{
    QString head;
    QString tail;
    bool hadBlank = false;
};

Split splitAtBlank(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return Split{text, text, false};
    return Split{text.left(blank), text.mid(blank + 1), true};
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A room number the chat's files accept, whose value is not zero.
bool isRoomNumber(const QString &number)
{
    if (!RoomNumber::isValid(number))
        return false;
    const std::optional<double> value = VbValues::toNumber(number);
    return value && *value != 0;
}

// The minute a moment falls in, counted from the start of the calendar.
qint64 minuteOf(const QDateTime &moment)
{
    return moment.date().toJulianDay() * 1440 + moment.time().hour() * 60 + moment.time().minute();
}

} // namespace

ChatModeration::ChatModeration(ChatService *chat, SendFunction send)
    : m_chat(chat)
    , m_send(std::move(send))
{}

// --- dispatcher ------------------------------------------------------------------------

StageOutcome ChatModeration::handleChatAdminCommand(MessageState &state)
{
    const ChatCommandLine line = ChatCommands::parse(state.messageText);
    const QString &arguments = line.argument;
    const QString sender = state.senderUin;

    // Rooms and unbans: administrators only; anyone else's message passes on unanswered.
    auto administrators = [&](StageOutcome (ChatModeration::*block)(MessageState &, const QString &)) {
        if (!ChatStaff::isEmpty() && isAdministrator(sender))
            return (this->*block)(state, arguments);
        return StageOutcome::Continue;
    };
    // Kicks, bans and renames: the staff file must hold someone; a sender without the
    // role is refused.
    auto staff = [&](bool senior, StageOutcome (ChatModeration::*block)(MessageState &, const QString &)) {
        if (ChatStaff::isEmpty())
            return StageOutcome::Continue;
        const bool admitted =
            isAdministrator(sender) || isModerator(sender) || (!senior && isPremoderator(sender));
        if (!admitted) {
            reply(state, NoStaffRightsText);
            return takeMessage(state);
        }
        return (this->*block)(state, arguments);
    };

    switch (line.command) {
    case ChatCommand::DeleteRoom:
        return administrators(&ChatModeration::deleteRoom);
    case ChatCommand::CreateRoom:
        return administrators(&ChatModeration::createRoom);
    case ChatCommand::Unban:
        return administrators(&ChatModeration::unban);
    case ChatCommand::Kick:
        return staff(false, &ChatModeration::kick);
    case ChatCommand::Ban:
        return staff(false, &ChatModeration::timedBan);
    case ChatCommand::PermanentBan:
        return staff(true, &ChatModeration::permanentBan);
    case ChatCommand::Rename:
        return staff(true, &ChatModeration::rename);
    case ChatCommand::InvisibleOff:
        return invisibleOff(state);
    case ChatCommand::InvisibleOn:
        return invisibleOn(state);
    case ChatCommand::SetGroup:
        return setGroup(state, arguments);
    default:
        return StageOutcome::Continue;
    }
}

void ChatModeration::send(int slot, const QString &text, const QString &toUin)
{
    if (m_send)
        m_send(slot, text, toUin);
}

void ChatModeration::reply(const MessageState &state, const QString &text)
{
    send(state.slot > 0 ? state.slot : MainSlot, text, state.senderUin);
}

void ChatModeration::insteadIfNotKept(const MessageState &state)
{
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText, state.senderUin,
                               state.slot > 0 ? state.slot : MainSlot);
}

bool ChatModeration::memberLeaves(const QString &uin)
{
    if (m_chat)
        return m_chat->removeMember(uin);
    const std::optional<ChatMember> member = ChatMemberList::find(uin);
    if (!member || !ChatMemberList::remove(uin))
        return false;
    // Out by the member list, which the delivery asks; a room file's line left behind
    // only lists him.
    (void)RoomMembers::remove(member->room, uin);
    return true;
}

bool ChatModeration::withdrawBan(const ChatBanList::Entry &entry)
{
    // The line just appended is the last one equal to it: an older equal line stays.
    const QList<ChatBanList::Entry> bans = ChatBanList::entries();
    const qsizetype equal = std::count(bans.cbegin(), bans.cend(), entry);
    if (equal == 0)
        return true;
    qsizetype seen = 0;
    return bool(ChatBanList::removeIf(
        [&](const ChatBanList::Entry &ban) { return ban == entry && ++seen == equal; }));
}

// --- rooms -----------------------------------------------------------------------------

StageOutcome ChatModeration::deleteRoom(MessageState &state, const QString &arguments)
{
    const QString &number = arguments;
    if (!isRoomNumber(number)) {
        reply(state, RoomDataErrorText);
        return takeMessage(state);
    }
    if (TextFile::readAll(RoomList::FilePath).isEmpty())
        return takeMessage(state);
    // A room the list does not hold is gone already; one that stays listed is not.
    if (RoomList::find(number)) {
        TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
        const bool removed = m_chat ? m_chat->removeRoom(number) : RoomList::remove(number);
        if (!removed) {
            reply(state, ChatTexts::SaveFailedText);
            return takeMessage(state);
        }
    }
    reply(state, RoomDeletedText);
    return takeMessage(state);
}

StageOutcome ChatModeration::createRoom(MessageState &state, const QString &arguments)
{
    const qsizetype blank = arguments.indexOf(QLatin1Char(' '));
    const QString number = blank >= 0 ? arguments.left(blank) : QString();
    const QString name = blank >= 0 ? arguments.mid(blank + 1) : QString();
    if (!isRoomNumber(number) || name.isEmpty() || holdsLineBreak(name)) {
        reply(state, RoomDataErrorText);
        return takeMessage(state);
    }
    if (RoomList::find(number)) {
        reply(state, RoomExistsText);
        return takeMessage(state);
    }
    const Room room{number, name};
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    const bool added = m_chat ? m_chat->addRoom(room) : RoomList::add(room);
    if (!added) {
        reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    reply(state, RoomCreatedText);
    return takeMessage(state);
}

// --- bans ------------------------------------------------------------------------------

QString ChatModeration::banField(const QString &text)
{
    QString field = text;
    field.replace(QLatin1String("\r\n"), Blank);
    field.replace(QLatin1Char('\r'), QLatin1Char(' '));
    field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (field.contains(QStringLiteral(":^:")))
        field.replace(QStringLiteral(":^:"), QStringLiteral(": :"));
    return field;
}

ChatModeration::BanOutcome ChatModeration::banChatMember(MessageState &state, const QString &nick,
                                                         const QString &until, const QString &reason)
{
    const std::optional<ChatMember> target = ChatMemberList::findByNick(nick);
    if (!target)
        return BanOutcome::NotFound;
    const bool protectedTarget = isAdministrator(target->uin) || isModerator(target->uin);
    if (protectedTarget && !isAdministrator(state.senderUin)) {
        reply(state, ProtectedBanText);
        takeMessage(state);
        return BanOutcome::Refused;
    }
    // Nobody hears of a ban that the list does not hold: the storage layer reports the
    // failure to the operator, the staff member hears it did not work.
    const ChatBanList::Entry ban{banField(target->nick), target->uin, until, banField(reason)};
    // The banned hears of it once the list keeps it; should the disk not, the one who
    // banned hears that it failed, and the banned nothing.
    insteadIfNotKept(state);
    if (!ChatBanList::add(ban)) {
        reply(state, ChatTexts::SaveFailedText);
        takeMessage(state);
        return BanOutcome::Failed;
    }
    // A ban is done when the member is out of the room: one still listed would go on
    // hearing it. Not out, the ban line goes again and the staff member hears it failed.
    if (!memberLeaves(target->uin)) {
        (void)withdrawBan(ban);
        reply(state, ChatTexts::SaveFailedText);
        takeMessage(state);
        return BanOutcome::Failed;
    }
    send(MainSlot, BannedText, target->uin);
    adjustBanStatistics(+1);
    takeMessage(state);
    return BanOutcome::Banned;
}

QString ChatModeration::computeCalendarUntil(qint64 minutes)
{
    const QDateTime now = Clock::instance().now();
    return DateTexts::dateTimeText(now.addSecs(minutes * 60));
}

QString ChatModeration::permanentUntil()
{
    const QDateTime now = Clock::instance().now();
    return DateTexts::dateText(now.date().addDays(PermanentDays)) + Blank + DateTexts::timeText(now.time());
}

void ChatModeration::adjustBanStatistics(int delta)
{
    ChatStatistics::addChatStatistic(ChatStatistics::Bans, delta);
}

bool ChatModeration::hasExpired(const QString &until, const QDateTime &now)
{
    const std::optional<QDateTime> end = ChatBanList::untilMoment(until);
    if (!end || !end->isValid())
        return false;
    return minuteOf(now) > minuteOf(*end);
}

void ChatModeration::tidyAtStart()
{
    liftExpiredBans();
    (void)InvisibleList::removeRoleless();
}

void ChatModeration::liftExpiredBans()
{
    if (ChatBanList::entries().isEmpty())
        return;
    const QDateTime now = Clock::instance().now();
    // A ban that could not be lifted now is lifted at a later tick.
    (void)ChatBanList::removeIf(
        [&now](const ChatBanList::Entry &entry) { return hasExpired(entry.until, now); });
}

StageOutcome ChatModeration::timedBan(MessageState &state, const QString &arguments)
{
    const Split nickAndRest = splitAtBlank(arguments);
    const QString nick = nickAndRest.head;
    const QString rest = nickAndRest.tail;
    QString time;
    QString reason = NoReasonText;
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const QString candidate = rest.mid(blank + 1);
        if (!candidate.isEmpty()) {
            time = rest.left(blank);
            reason = candidate;
        } else {
            time = rest;
        }
    } else {
        time = rest;
    }

    double minutes = 60;
    if (!time.trimmed().isEmpty()) {
        const std::optional<double> value = VbValues::toNumber(time.trimmed());
        // A ban lasts no less than nothing and no longer than a permanent one.
        if (!value || !std::isfinite(*value) || *value < 0 || *value > double(MaxBanMinutes)) {
            reply(state, BanUsageText);
            return takeMessage(state);
        }
        minutes = *value;
    }
    const QDateTime now = Clock::instance().now();
    const QString until = DateTexts::dateTimeText(now.addSecs(qint64(std::llround(minutes * 60))));
    if (banChatMember(state, nick, until, reason) == BanOutcome::NotFound)
        return StageOutcome::Continue;
    return takeMessage(state);
}

StageOutcome ChatModeration::permanentBan(MessageState &state, const QString &arguments)
{
    const Split split = splitAtBlank(arguments);
    const QString reason = split.hadBlank && !split.tail.isEmpty() ? split.tail : NoReasonText;
    if (banChatMember(state, split.head, permanentUntil(), reason) == BanOutcome::NotFound)
        return StageOutcome::Continue;
    return takeMessage(state);
}

StageOutcome ChatModeration::unban(MessageState &state, const QString &arguments)
{
    const QString &nick = arguments;
    // The administrator's unban is his whatever the list holds: a list without bans
    // (missing, empty, empty lines) is answered, not passed on to the room as a line.
    if (ChatBanList::entries().isEmpty()) {
        reply(state, NoSuchBanText);
        return takeMessage(state);
    }
    QList<ChatBanList::Entry> removed;
    insteadIfNotKept(state);
    if (!ChatBanList::removeNick(nick, &removed)) {
        reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    if (!removed.isEmpty()) {
        send(MainSlot, UnbannedText, removed.last().number);
        adjustBanStatistics(-1);
    }
    return takeMessage(state);
}

// --- warnings --------------------------------------------------------------------------

QString ChatModeration::warningReason(const QString &giverUin, int count) const
{
    const std::optional<ChatMember> giver = ChatMemberList::find(giverUin);
    return QStringLiteral("Получил ") + QString::number(count) +
           QStringLiteral(" предупреждений. Последнее предупреждение дал: ") +
           (giver ? giver->nick : QString());
}

StageOutcome ChatModeration::kick(MessageState &state, const QString &arguments)
{
    const QString &nick = arguments;
    // A nick with a line break would write lines of other nicks into the warning file.
    if (holdsLineBreak(nick))
        return takeMessage(state);
    bool wasEmpty = false;
    const int count = WarningFile::addWarning(nick, &wasEmpty);
    // A warning that is not stored is not given: no notice, and the kicker hears it.
    if (count == 0) {
        reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    // The first registration of the nick hears of it; every one when the warning file
    // was new.
    for (const Registration &registration : RegistrationList::allByNick(nick)) {
        reply(MessageState{registration.uin, {}, {}, false, false, state.slot, {}}, WarnedText);
        if (!wasEmpty)
            break;
    }
    // A first warning is only counted: nobody leaves the chat without the ban routine
    // and its protection of the staff.
    if (count < 2)
        return takeMessage(state);
    // The warning is counted whether or not the nick is in the chat to be banned; the
    // message is taken either way, so the chat's second look cannot count it again. The
    // routine tells whom its outcome concerns.
    (void)banChatMember(state, nick, computeFixedUntil(qint64(60) * count),
                        warningReason(state.senderUin, count));
    return takeMessage(state);
}

void ChatModeration::warnChatSender(MessageState &state)
{
    if (ChatStaff::isEmpty())
        return;
    const std::optional<ChatMember> member = ChatMemberList::find(state.senderUin);
    if (!member) {
        state.messageHandled = true;
        return;
    }
    // A warning that could not be stored (count 0) bans nobody.
    const int count = WarningFile::addWarning(member->nick);
    if (count >= 2)
        (void)banChatMember(state, member->nick, computeFixedUntil(qint64(60) * count),
                            warningReason(state.senderUin, count));
    state.messageHandled = true;
}

// --- rename ----------------------------------------------------------------------------

StageOutcome ChatModeration::rename(MessageState &state, const QString &arguments)
{
    const Split split = splitAtBlank(arguments);
    const QString oldNick = split.head;
    // "!НИК Вася " names no new nick: the nick stays as it is.
    const QString newNick = split.tail.isEmpty() ? oldNick : split.tail;
    const std::optional<ChatMember> target = ChatMemberList::findByNick(oldNick);
    if (!target)
        return StageOutcome::Continue;
    const bool protectedTarget = isAdministrator(target->uin) || isModerator(target->uin);
    if (protectedTarget && !isAdministrator(state.senderUin)) {
        reply(state, ProtectedRenameText);
        return takeMessage(state);
    }
    // The new nick passes what a registration's does: a blank splits the member list's
    // fields, a separator or a line-break code forges queue lines, a letter the files
    // cannot hold reads back as somebody else's nick.
    if (const QString refused = ChatNicks::refusal(newNick); !refused.isEmpty()) {
        reply(state, refused);
        return takeMessage(state);
    }
    // Every lookup by nick (roles, kicks, bans, whispers) takes the first line that
    // carries it: a nick somebody else holds is not given again.
    if (ChatNicks::heldByAnother(newNick, target->uin)) {
        reply(state, ChatTexts::NickTakenText);
        return takeMessage(state);
    }
    bool renamed = false;
    insteadIfNotKept(state);
    if (m_chat) {
        renamed = m_chat->renameMember(target->uin, newNick);
    } else {
        renamed = ChatMemberList::rename(target->uin, newNick);
        // The member list holds the nick every lookup reads; the room file's copy is shown only.
        (void)RoomMembers::rename(target->room, target->uin, newNick);
    }
    if (!renamed) {
        reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    }
    reply(MessageState{target->uin, {}, {}, false, false, state.slot, {}}, RenamedText + newNick);
    return takeMessage(state);
}

// --- invisibility ----------------------------------------------------------------------

StageOutcome ChatModeration::invisibleOff(MessageState &state)
{
    if (ChatStaff::isEmpty())
        return takeMessage(state);
    if (TextFile::readAll(InvisibleList::FilePath).isEmpty())
        return takeMessage(state);
    if (!InvisibleList::contains(state.senderUin)) {
        reply(state, NotInvisibleText);
        return takeMessage(state);
    }
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    reply(state, InvisibleList::remove(state.senderUin) ? InvisibleOffText : ChatTexts::SaveFailedText);
    return takeMessage(state);
}

StageOutcome ChatModeration::invisibleOn(MessageState &state)
{
    if (ChatStaff::isEmpty())
        return takeMessage(state);
    if (!isAdministrator(state.senderUin) && !isModerator(state.senderUin)) {
        reply(state, NoInvisibleRightsText);
        return takeMessage(state);
    }
    if (InvisibleList::contains(state.senderUin)) {
        reply(state, AlreadyInvisibleText);
        return takeMessage(state);
    }
    TextFile::insteadIfNotKept(ChatTexts::SaveFailedText);
    reply(state, InvisibleList::add(state.senderUin) ? InvisibleOnText : ChatTexts::SaveFailedText);
    return takeMessage(state);
}

// --- roles -----------------------------------------------------------------------------

StageOutcome ChatModeration::setGroup(MessageState &state, const QString &arguments)
{
    if (ChatStaff::isEmpty() || !isAdministrator(state.senderUin))
        return takeMessage(state);
    const Split split = splitAtBlank(arguments);
    const QString group = ChatCommands::upperCase(split.head);
    const QString &nick = split.tail;
    const std::optional<Registration> registration = RegistrationList::findByNick(nick);
    if (!registration)
        return takeMessage(state);
    const QString &uin = registration->uin;

    QString role;
    if (group == QLatin1String("ADMIN"))
        role = ChatStaff::Administrator;
    else if (group == QLatin1String("MODERATOR"))
        role = ChatStaff::Moderator;
    else if (group == QLatin1String("PREMODERATOR"))
        role = ChatStaff::Premoderator;
    else if (group == QLatin1String("USER")) {
        const QList<ChatStaff::Entry> staff = ChatStaff::entries();
        const bool holdsRole = std::any_of(
            staff.cbegin(), staff.cend(), [&uin](const ChatStaff::Entry &entry) { return entry.uin == uin; });
        if (holdsRole && !ChatStaff::removeAll(uin)) {
            reply(state, ChatTexts::SaveFailedText);
            return takeMessage(state);
        }
        // Hiding is a right of the staff: a member without a role is seen again.
        if (InvisibleList::contains(uin) && !InvisibleList::remove(uin))
            reply(state, ChatTexts::SaveFailedText);
        return takeMessage(state);
    } else {
        return takeMessage(state);
    }

    for (const ChatStaff::Entry &entry : ChatStaff::entries()) {
        if (entry.uin == uin) {
            reply(state, UinExistsText);
            return takeMessage(state);
        }
    }
    // A role starts seen: a line left from an earlier role would hide him at once.
    // Success is silent; a role that was not written is not.
    if ((InvisibleList::contains(uin) && !InvisibleList::remove(uin)) || !ChatStaff::add(role, uin))
        reply(state, ChatTexts::SaveFailedText);
    return takeMessage(state);
}
