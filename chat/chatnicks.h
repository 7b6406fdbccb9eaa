#pragma once

#include <QString>

// The rules of a chat nick, as the member list and the registration list store it.
namespace ChatNicks {
constexpr int MaxLength = 15;
// The nick as the files give it back: what Windows-1251 keeps of it, without blanks at
// its end.
QString storedForm(const QString &nick);
// Why a nick may not be taken at registration or given by a rename, in the words the
// member hears; empty when it may. Blanks, line breaks and other control characters,
// the queue's separator and line-break code, more than MaxLength letters, and letters
// the files cannot hold (two such nicks would be stored alike).
QString refusal(const QString &nick);
// Whether a number other than uin carries the nick in the chat or in the registrations,
// compared as stored (exact letter case): every lookup by nick takes the first line, so
// a nick is one number's only.
bool heldByAnother(const QString &nick, const QString &uin);
} // namespace ChatNicks
