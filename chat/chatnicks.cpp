/*
 * Checks a chat nick against the storage rules and finds whether another number already carries
 * it. refusal returns the first failing rule's text, and heldByAnother compares stored forms
 * across members and registrations.
 */
#include "chat/chatnicks.h"

#include "chat/chatfilecommon.h"
#include "chat/chatmembersfile.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chattexts.h"
#include "core/cp1251.h"

#include <algorithm>

QString ChatNicks::storedForm(const QString &nick)
{
    return ChatFiles::storedForm(nick);
}

QString ChatNicks::refusal(const QString &nick)
{
    const bool blankOrControl = std::any_of(nick.begin(), nick.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    if (blankOrControl)
        return ChatTexts::NickBlankText;
    // The checks run in order and the first that fails gives the text. A 20-letter nick with a
    // blank hears only the blank refusal.
    if (nick.contains(RoomQueue::Separator) || nick.contains(RoomQueue::BreakCode))
        return ChatTexts::NickForbiddenText;
    if (nick.size() > MaxLength)
        return ChatTexts::NickTooLongText;
    if (!Cp1251::canEncode(nick))
        return ChatTexts::NickUnstorableText;
    return QString();
}

bool ChatNicks::heldByAnother(const QString &nick, const QString &uin)
{
    const QString stored = storedForm(nick);
    for (const ChatMember &member : ChatMemberList::members()) {
        // A number's own lines never block it, so a member may keep or re-case his nick.
        if (member.uin != uin && storedForm(member.nick) == stored)
            return true;
    }
    return RegistrationList::storedNickHeldByAnother(stored, uin);
}
