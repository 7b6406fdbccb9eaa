#pragma once

#include "pipeline/messagestage.h"

#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>

class IcqSession;
struct IncomingMessage;

// The places of the intake's chain, in the order a message meets them. The chain stops
// at the first outcome other than Continue; an empty place lets the message go on. The
// stages are not owned: whoever sets them keeps them alive, or clears them first.
struct IntakeStages
{
    // The checks every message meets first, before the ban check (FirstChecks).
    // SendNow: the intake sends replyText to the sender, and nothing else happens.
    MessageStage *firstChecks = nullptr;
    // Stop when the sender is banned: the intake sends him the ban text left in
    // replyText, and nothing else happens to the message.
    MessageStage *checkBans = nullptr;
    // Stop when the distribution answered the message itself.
    MessageStage *distribute = nullptr;
    MessageStage *logMessage = nullptr;
    // The answer engine: the message ends there.
    MessageStage *processMessage = nullptr;
};

// What the intake asks its owner about the bot's own numbers. It notes each number the
// session logs in with, once, and forgets them when it goes; a message from an own
// number is never answered. Empty functions: no number is the bot's own.
struct OwnNumberBook
{
    std::function<bool(const QString &number)> isOwn;
    std::function<void(const QString &number)> noteLogin;
    std::function<void(const QString &number)> forgetLogin;
};

// The start of a message's road above the protocol: takes each message the session
// hands on, drops what nobody answers (the bot's own numbers, empty texts), notes the
// watchdog's probe, and runs the stages in their order. Replies of the chain itself
// (first checks, the ban text) go out through the session on the message's slot.
class MessageIntake
{
public:
    explicit MessageIntake(IcqSession &session, OwnNumberBook book = {});
    // Tells the owner's book to forget every number noted here.
    ~MessageIntake();
    MessageIntake(const MessageIntake &) = delete;
    MessageIntake &operator=(const MessageIntake &) = delete;

    void setOwnNumbers(OwnNumberBook book) { m_ownNumberBook = std::move(book); }
    void setStages(const IntakeStages &stages) { m_stages = stages; }
    const IntakeStages &stages() const { return m_stages; }

    // Set when the reconnect watchdog's probe text came back; the watchdog clears it.
    bool probeReturned() const { return m_probeReturned; }
    void setProbeReturned(bool returned) { m_probeReturned = returned; }
    // Messages from the bot's own numbers dropped unanswered (the probe not counted).
    int ownMessagesDropped() const { return m_ownMessagesDropped; }

    // One message the session read; what messageReceived() delivers.
    void receive(const IncomingMessage &message);

private:
    // A number the session logs in with is one of the bot's own from now on.
    void noteLogin(const QString &number);

    IcqSession &m_session;
    IntakeStages m_stages;
    OwnNumberBook m_ownNumberBook;
    QMetaObject::Connection m_received;
    QMetaObject::Connection m_loginStarted;
    // The numbers noted as the bot's own.
    QSet<QString> m_ownNumbers;
    bool m_probeReturned = false;
    int m_ownMessagesDropped = 0;
};
