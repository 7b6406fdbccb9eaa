/*
 * Decides whether a message's sender may be served, checking the chat ban list first and then the
 * user blacklist, and records the verdict in the message state.
 */
#include "engine/bancheck.h"

#include "core/clock.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"

bool checkBans(MessageState &state)
{
    const QString &uin = state.senderUin;
    if (ChatBanList::isBanned(uin)) {
        state.senderBanned = true;
        state.replyText = BanCheck::ChatBanText;
        return true;
    }

    const std::optional<UserBlacklist::Entry> ban = UserBlacklist::banOf(uin);
    // With no blacklist entry the flag is neither set nor cleared here, so whatever the state
    // already held is returned.
    if (!ban)
        return state.senderBanned;
    if (UserBlacklist::isStanding(*ban, Clock::instance().today())) {
        state.senderBanned = true;
        state.replyText = QStringLiteral("Вы забанены до: ") + ban->until + QStringLiteral("\r\n") +
                          QStringLiteral("Причина бана: ") + ban->reason;
        return true;
    }
    // An expired ban clears the flag and removes the entry, so later messages from this sender
    // skip the date check.
    state.senderBanned = false;
    UserBlacklist::lift(uin);
    return false;
}
