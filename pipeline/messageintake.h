#pragma once

#include "pipeline/messagestage.h"
#include "pipeline/stagechain.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class IcqSession;
struct IncomingMessage;

// The places the intake's owner fills in the chain, in the order a message meets them;
// an empty place lets the message go on. The stages are not owned: whoever sets them
// keeps them alive, or clears them first.
struct IntakeStages
{
    // The checks every message meets first, before the ban check (FirstChecks).
    // SendNow: replyText goes to the sender at once, and nothing else happens.
    MessageStage *firstChecks = nullptr;
    // Stop when the sender is banned: the ban text left in replyText goes to him at
    // once, and nothing else happens to the message.
    MessageStage *checkBans = nullptr;
    // Stop when the distribution answered the message itself.
    MessageStage *distribute = nullptr;
    MessageStage *logMessage = nullptr;
    // The answer engine: the message ends there. A stage that is a chain of its own
    // lends the intake its stages, which then stand in the chain in its place.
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
// hands on and runs it down the one chain of stages, from its own first checks to the
// answer's hand-over: the bot's own numbers and empty texts dropped (the watchdog's probe
// noted), the first checks, the ban check, then the places its owner set (IntakeStages),
// the engine's stages among them. The replies of the first checks and the ban text go
// out through the session on the message's slot at once, from their own stages.
class MessageIntake
{
public:
    explicit MessageIntake(IcqSession &session, OwnNumberBook book = {});
    // Tells the owner's book to forget every number noted here.
    ~MessageIntake();
    MessageIntake(const MessageIntake &) = delete;
    MessageIntake &operator=(const MessageIntake &) = delete;

    void setOwnNumbers(OwnNumberBook book) { m_ownNumberBook = std::move(book); }
    void setStages(const IntakeStages &stages);
    const IntakeStages &stages() const { return m_stages; }
    // The whole road in its order, as the places set make it.
    const StageChain &chain() const { return m_chain; }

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
    // The intake's own stages.
    StageOutcome dropOwnNumber(MessageState &state);
    StageOutcome runFirstChecks(MessageState &state);
    StageOutcome runBanCheck(MessageState &state);

    IcqSession &m_session;
    IntakeStages m_stages;
    OwnNumberBook m_ownNumberBook;
    QPointer<IcqSession> m_sessionAlive;
    bool m_readsDirectly = false; // the session's message reader, else a listener
    QMetaObject::Connection m_received;
    QMetaObject::Connection m_loginStarted;
    // The numbers noted as the bot's own.
    QSet<QString> m_ownNumbers;
    bool m_probeReturned = false;
    int m_ownMessagesDropped = 0;
    FunctionStage m_ownNumbersStage;
    FunctionStage m_emptyTextStage;
    FunctionStage m_firstChecksStage;
    FunctionStage m_banCheckStage;
    StageChain m_chain;
};
