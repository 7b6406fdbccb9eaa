/*
 * Wires the chat into the message pipeline and the timers. The constructor builds delivery,
 * membership, commands, automatic messages and the reconnect notice, each given the parts it uses.
 * It appends two stages, moderation first and then the chat's own handling, and gives each of the
 * three timers a handler before registering it. An incoming message passes through moderation when
 * a moderator is set. Then, only while the chat switch is on, a listed member's message goes to
 * the commands, and anyone else can only join or register. Room and switch changes are written to
 * file first and then signalled.
 */
#include "chat/chatservice.h"

#include "chat/chatcommand.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatswitchfile.h"
#include "core/namedtimer.h"

ChatService::ChatService(TimerRegistry &timers, SendFunction send, QObject *parent)
    : ChatEvents(parent)
    , m_delivery(std::move(send), *this)
    , m_membership(m_delivery, *this)
    , m_commands(m_delivery, m_membership, *this)
    , m_autoMessages(m_delivery, m_membership)
    , m_reconnectNotice(m_delivery)
    , m_moderationStage(
          [this](MessageState &state) { return takenByModeration(state).value_or(StageOutcome::Continue); })
    , m_ownStage([this](MessageState &state) { return handleUnmoderated(state); })
{
    // The moderation stage runs before the chat's own stage; when there is no moderator, or
    // moderation lets the message pass, it returns Continue.
    m_stages.append("chat moderation", &m_moderationStage);
    m_stages.append("chat", &m_ownStage);
    m_delivery.timer().setHandler([this] { deliverRoomQueues(); });
    m_autoMessages.timer().setHandler([this] { sendAutoMessages(); });
    m_reconnectNotice.timer().setHandler([this] { sendReconnectNotice(); });
    for (NamedTimer *timer : {&m_delivery.timer(), &m_autoMessages.timer(), &m_reconnectNotice.timer()})
        timers.add(*timer);
    ChatLog::open();
}

ChatService::~ChatService() = default;

QString ChatService::encodeLineBreaks(const QString &text)
{
    return RoomQueue::encodeBreaks(text);
}

std::optional<StageOutcome> ChatService::takenByModeration(MessageState &state)
{
    // nullopt means handling goes on. That happens when no moderator is set, or when moderation
    // neither handled the message nor returned anything but Continue. A handled message always
    // stops, whatever run returned.
    if (!m_moderation)
        return std::nullopt;
    const StageOutcome outcome = m_moderation->run(state);
    if (state.messageHandled)
        return StageOutcome::Stop;
    if (outcome != StageOutcome::Continue)
        return outcome;
    return std::nullopt;
}

StageOutcome ChatService::handleChatMessage(MessageState &state)
{
    if (const std::optional<StageOutcome> taken = takenByModeration(state))
        return *taken;
    return handleUnmoderated(state);
}

StageOutcome ChatService::handleUnmoderated(MessageState &state)
{
    if (!ChatSwitch::isOn())
        return StageOutcome::Continue;

    if (const std::optional<ChatMember> member = ChatMemberList::find(state.senderUin)) {
        // The member's text is rewritten first, then moderation runs again on the rewritten text
        // before the commands see it.
        state.messageText = applyLastCharacterRule(state.messageText, CharacterSet::Member);
        if (const std::optional<StageOutcome> taken = takenByModeration(state))
            return *taken;
        return m_commands.handle(state, *member);
    }

    // A sender not on the member list can only join or register; any other text passes on with
    // Continue.
    const ChatCommandLine line = ChatCommands::parse(state.messageText);
    if (line.command == ChatCommand::Join)
        return m_membership.join(state);
    if (line.command == ChatCommand::Register)
        return m_membership.registerNick(state, line.argument);
    return StageOutcome::Continue;
}

// --- rooms and the switch --------------------------------------------------------------

bool ChatService::addRoom(const Room &room)
{
    if (!RoomList::add(room))
        return false;
    emit roomsChanged();
    return true;
}

bool ChatService::removeRoom(const QString &number)
{
    if (!RoomList::remove(number))
        return false;
    emit roomsChanged();
    return true;
}

bool ChatService::setChatSwitch(bool on, const QString &interval)
{
    const bool ok = ChatSwitch::write(on, interval);
    // The signal carries the switch as it reads back after the write, not the value asked for, and
    // it is emitted even when the write failed.
    emit chatSwitched(ChatSwitch::isOn());
    return ok;
}
