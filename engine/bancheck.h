#pragma once

#include "files/chatbanlist.h"
#include "pipeline/messagestate.h"

#include <QString>

// Whether the sender of a message may be served: the chat ban list and the user blacklist.
namespace BanCheck {

inline const QString &ChatBanListPath = ChatBanList::FilePath;
inline const QString ChatBanText = QStringLiteral("Вы забанены в чате. Попробуйте обратиться к боту позже.");

} // namespace BanCheck

// Sets senderBanned and puts the ban text into replyText when the sender is banned.
// A blacklist ban whose date is today or earlier is lifted here: the sender's lines
// leave the blacklist (the file goes when nothing remains) and he is served.
// replyText is untouched for a sender who is not banned. Returns senderBanned.
bool checkBans(MessageState &state);
