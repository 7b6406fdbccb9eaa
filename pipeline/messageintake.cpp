#include "pipeline/messageintake.h"

#include "core/clock.h"
#include "pipeline/watchdogprobe.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "storage/textfile.h"

MessageIntake::MessageIntake(IcqSession &session, OwnNumberBook book)
    : m_session(session)
    , m_ownNumberBook(std::move(book))
    , m_sessionAlive(&session)
    , m_ownNumbersStage([this](MessageState &state) { return dropOwnNumber(state); })
    , m_emptyTextStage([](MessageState &state) {
        return state.messageText.isEmpty() ? StageOutcome::Stop : StageOutcome::Continue;
    })
    , m_firstChecksStage([this](MessageState &state) { return runFirstChecks(state); })
    , m_banCheckStage([this](MessageState &state) { return runBanCheck(state); })
{
    setStages({});
    // Called directly by the session; a second intake on it listens as anyone else does.
    m_readsDirectly = session.setMessageReader([this](const IncomingMessage &message) { receive(message); });
    if (!m_readsDirectly)
        m_received = QObject::connect(&session, &IcqSession::messageReceived, &session,
                                      [this](const IncomingMessage &message) { receive(message); });
    m_loginStarted = QObject::connect(&session, &IcqSession::loginStarted, &session,
                                      [this](const QString &number) { noteLogin(number); });
}

MessageIntake::~MessageIntake()
{
    QObject::disconnect(m_received);
    if (m_readsDirectly && m_sessionAlive)
        m_sessionAlive->setMessageReader({});
    QObject::disconnect(m_loginStarted);
    if (m_ownNumberBook.forgetLogin) {
        for (const QString &number : std::as_const(m_ownNumbers))
            m_ownNumberBook.forgetLogin(number);
    }
}

void MessageIntake::noteLogin(const QString &number)
{
    if (!m_ownNumbers.contains(number)) {
        m_ownNumbers.insert(number);
        if (m_ownNumberBook.noteLogin)
            m_ownNumberBook.noteLogin(number);
    }
}

void MessageIntake::setStages(const IntakeStages &stages)
{
    m_stages = stages;
    m_chain.clear();
    m_chain.append("own numbers", &m_ownNumbersStage);
    m_chain.append("empty text", &m_emptyTextStage);
    m_chain.append("first checks", &m_firstChecksStage);
    m_chain.append("ban check", &m_banCheckStage);
    m_chain.append("distribution", stages.distribute);
    m_chain.append("message log", stages.logMessage);
    if (const StageChain *engine = stages.processMessage ? stages.processMessage->chain() : nullptr)
        m_chain.append(*engine);
    else
        m_chain.append("answer engine", stages.processMessage);
}

void MessageIntake::receive(const IncomingMessage &message)
{
    MessageState state;
    state.slot = message.slot;
    state.senderUin = message.sender;
    state.messageText = message.text;
    // Shown to the second only: the local time is worked out once a second.
    state.receivedAt = Clock::instance().thisSecond();
    // What the stages write for this message is the sender's: his reply waits for it.
    const TextFile::WriterScope writer(state.senderUin);
    m_chain.run(state);
}

StageOutcome MessageIntake::dropOwnNumber(MessageState &state)
{
    // Our own numbers never get an answer, whatever they send: two bots answering each
    // other would never stop. Only the watchdog's probe has a use.
    if (!m_ownNumberBook.isOwn || !m_ownNumberBook.isOwn(state.senderUin))
        return StageOutcome::Continue;
    if (WatchdogProbe::isReturned(state.messageText, state.senderUin, m_session.sessionUin(1)))
        m_probeReturned = true;
    else
        ++m_ownMessagesDropped;
    return StageOutcome::Stop;
}

StageOutcome MessageIntake::runFirstChecks(MessageState &state)
{
    if (!m_stages.firstChecks)
        return StageOutcome::Continue;
    const StageOutcome outcome = m_stages.firstChecks->run(state);
    // Their answers are the bot's own, never the answer timer's.
    if (outcome == StageOutcome::SendNow)
        m_session.sendMessageOn(state.slot, state.replyText, state.senderUin);
    return outcome == StageOutcome::Continue ? outcome : StageOutcome::Stop;
}

StageOutcome MessageIntake::runBanCheck(MessageState &state)
{
    if (!m_stages.checkBans || m_stages.checkBans->run(state) == StageOutcome::Continue)
        return StageOutcome::Continue;
    // A banned sender gets the ban text and nothing else.
    m_session.sendMessageOn(state.slot, state.replyText, state.senderUin);
    state.senderBanned = false;
    return StageOutcome::Stop;
}
