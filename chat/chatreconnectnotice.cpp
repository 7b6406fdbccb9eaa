/*
 * Tells every chat member once that the chat goes on after a reconnect. noteSignedOn turns the
 * armed flag into a started timer, and tick stops it and sends the notices while the chat switch
 * is on.
 */
#include "chat/chatreconnectnotice.h"

#include "chat/chatdelivery.h"
#include "chat/chatmembersfile.h"
#include "chat/chatreference.h"
#include "chat/chatswitchfile.h"
#include "chat/chattexts.h"

#include <QSet>

ChatReconnectNotice::ChatReconnectNotice(ChatDelivery &delivery)
    : m_delivery(delivery)
{}

void ChatReconnectNotice::noteSignedOn()
{
    if (!m_notifyAfterLogin)
        return;
    // The flag is cleared first, so only the first sign-on after arming starts the timer.
    m_notifyAfterLogin = false;
    m_timer.setEnabled(true);
}

void ChatReconnectNotice::tick()
{
    // The timer fires once per arming.
    m_timer.setEnabled(false);
    if (!ChatSwitch::holdsOne())
        return;
    // The list is read whole before the first send.
    const QList<ChatMember> members = ChatMemberList::members();
    const QHash<QString, int> slotOf = ChatDelivery::assignments();
    QSet<QString> told;
    for (const ChatMember &member : members) {
        if (told.contains(member.uin))
            continue;
        told.insert(member.uin);
        // A number without an assignment is told through slot 1.
        m_delivery.sendParts(slotOf.value(member.uin, 1), ChatTexts::ReconnectedText, member.uin, 1);
    }
}
