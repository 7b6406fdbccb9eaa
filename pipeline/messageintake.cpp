#include "pipeline/messageintake.h"

#include "core/clock.h"
#include "pipeline/watchdogprobe.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "storage/textfile.h"

MessageIntake::MessageIntake(IcqSession &session, OwnNumberBook book)
    : m_session(session)
    , m_ownNumberBook(std::move(book))
{
    m_received = QObject::connect(&session, &IcqSession::messageReceived, &session,
                                  [this](const IncomingMessage &message) { receive(message); });
    m_loginStarted = QObject::connect(&session, &IcqSession::loginStarted, &session,
                                      [this](const QString &number) { noteLogin(number); });
}

MessageIntake::~MessageIntake()
{
    QObject::disconnect(m_received);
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

void MessageIntake::receive(const IncomingMessage &message)
{
    MessageState state;
    state.slot = message.slot;
    state.senderUin = message.sender;
    state.messageText = message.text;
    // Our own numbers never get an answer, whatever they send: two bots answering each
    // other would never stop. Only the watchdog's probe has a use.
    if (m_ownNumberBook.isOwn && m_ownNumberBook.isOwn(state.senderUin)) {
        if (WatchdogProbe::isReturned(state.messageText, state.senderUin, m_session.sessionUin(1)))
            m_probeReturned = true;
        else
            ++m_ownMessagesDropped;
        return;
    }
    if (state.messageText.isEmpty())
        return;
    state.receivedAt = Clock::instance().now();
    // What the stages write for this message is the sender's: his reply waits for it.
    const TextFile::WriterScope writer(state.senderUin);

    if (m_stages.firstChecks) {
        const StageOutcome outcome = m_stages.firstChecks->run(state);
        if (outcome == StageOutcome::SendNow)
            m_session.sendMessageOn(state.slot, state.replyText, state.senderUin);
        if (outcome != StageOutcome::Continue)
            return;
    }
    if (m_stages.checkBans && m_stages.checkBans->run(state) != StageOutcome::Continue) {
        // A banned sender gets the ban text and nothing else.
        m_session.sendMessageOn(state.slot, state.replyText, state.senderUin);
        state.senderBanned = false;
        return;
    }
    for (MessageStage *stage : {m_stages.distribute, m_stages.logMessage, m_stages.processMessage}) {
        if (stage && stage->run(state) != StageOutcome::Continue)
            return;
    }
}
