#pragma once

#include <QString>

// A window that takes a chat member into an entry of its own: the blacklist entry window
// implements it, and the chat window hands a banned member over through it.
class ChatMemberEntry
{
public:
    virtual ~ChatMemberEntry() = default;
    // Opens the entry for the chat member of that number: the number locked, the chat's
    // reason filled in.
    virtual void openForChatMember(const QString &number) = 0;
};
