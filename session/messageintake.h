#pragma once

#include "session/messagestate.h"
#include "session/stageoutcome.h"

#include <QSet>
#include <QString>

#include <functional>

class IcqSession;
class SnacView;

// What the incoming message reader hands on once a message has passed its own checks.
// The answer engine and the distribution live above this library; the main window
// fills these in. The reader runs them in this order and stops at the first outcome
// other than Continue; an empty hook lets the message go on.
struct MessageHooks
{
    using Stage = std::function<StageOutcome(MessageState &)>;

    // The checks every message meets first, before the ban check. SendNow: the reader
    // sends ReplyText to the sender, and nothing else happens to the message.
    Stage firstChecks;
    // Stop when the sender is banned: the reader sends him the ban text left in
    // ReplyText, and nothing else happens to the message.
    Stage checkBans;
    // Stop when the distribution answered the message itself.
    Stage distribute;
    Stage logMessage;
    Stage processMessage;
};

// What the session asks its owner about the bot's own numbers. It notes each number it
// logs in with, once, and forgets them when it goes; a message from an own number is
// never answered. Empty functions: no number is the bot's own.
struct OwnNumberBook
{
    std::function<bool(const QString &number)> isOwn;
    std::function<void(const QString &number)> noteLogin;
    std::function<void(const QString &number)> forgetLogin;
};

// The incoming message path of the session: reads a message SNAC, drops what nobody
// answers (the bot's own numbers, empty texts) and runs the message hooks in their
// order. Traces and replies go out through the session.
class MessageIntake
{
public:
    void setOwnNumbers(OwnNumberBook book) { m_ownNumberBook = std::move(book); }
    void setHooks(const MessageHooks &hooks) { m_hooks = hooks; }

    // A number the session logs in with is one of the bot's own from now on.
    void noteLogin(const QString &number);
    // Tells the owner's book to forget every number noted here.
    void forgetLogins();

    bool probeReturned() const { return m_probeReturned; }
    void setProbeReturned(bool returned) { m_probeReturned = returned; }
    int ownMessagesDropped() const { return m_ownMessagesDropped; }

    // Reads one message SNAC that arrived on the slot's session connection.
    void read(IcqSession &session, int slot, const SnacView &snac);

private:
    MessageHooks m_hooks;
    OwnNumberBook m_ownNumberBook;
    // The numbers noted as the bot's own.
    QSet<QString> m_ownNumbers;
    bool m_probeReturned = false;
    int m_ownMessagesDropped = 0;
};
