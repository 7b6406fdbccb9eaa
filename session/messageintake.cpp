#include "session/messageintake.h"

#include "session/databytes.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "session/packetreader.h"

#include <QLoggingCategory>

#include <algorithm>

// Defined with the session: the intake writes into the session's own category.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

void MessageIntake::noteLogin(const QString &number)
{
    if (!m_ownNumbers.contains(number)) {
        m_ownNumbers.insert(number);
        if (m_ownNumberBook.noteLogin)
            m_ownNumberBook.noteLogin(number);
    }
}

void MessageIntake::forgetLogins()
{
    if (m_ownNumberBook.forgetLogin) {
        for (const QString &number : std::as_const(m_ownNumbers))
            m_ownNumberBook.forgetLogin(number);
    }
}

void MessageIntake::read(IcqSession &session, int slot, const SnacView &snac)
{
    const std::optional<IncomingReader::Message> message = IncomingReader::parseMessage(snac.data());
    if (!message) {
        session.trace(QStringLiteral("incoming message too short; dropped"));
        return;
    }
    if (!IncomingReader::isValidUin(message->sender)) {
        session.trace(QStringLiteral("incoming message from a malformed sender number dropped"));
        qCWarning(lcSession).noquote()
            << "message from a malformed sender number dropped:"
            << DataForm::showHex(message->sender.first(std::min<qsizetype>(message->sender.size(), 32)));
        return;
    }
    if (message->text.isEmpty())
        return;
    // The text is decoded once; the checks below and the hooks all read this.
    MessageState state;
    state.slot = slot;
    state.SenderUin = QString::fromLatin1(message->sender);
    state.MessageText = IncomingReader::decodeText(message->text, message->charset);
    // Our own numbers never get an answer, whatever they send: two bots answering each
    // other would never stop. Only the watchdog's probe has a use.
    if (m_ownNumberBook.isOwn && m_ownNumberBook.isOwn(state.SenderUin)) {
        if (IncomingReader::isReturnedProbe(state.MessageText, state.SenderUin, session.sessionUin(1)))
            m_probeReturned = true;
        else
            ++m_ownMessagesDropped;
        return;
    }
    if (state.MessageText.isEmpty())
        return;

    if (m_hooks.firstChecks) {
        const StageOutcome outcome = m_hooks.firstChecks(state);
        if (outcome == StageOutcome::SendNow)
            session.sendMessageOn(slot, state.ReplyText, state.SenderUin);
        if (outcome != StageOutcome::Continue)
            return;
    }
    if (m_hooks.checkBans && m_hooks.checkBans(state) != StageOutcome::Continue) {
        // A banned sender gets the ban text and nothing else.
        session.sendMessageOn(slot, state.ReplyText, state.SenderUin);
        state.SenderBanned = false;
        return;
    }
    for (const MessageHooks::Stage *hook :
         {&m_hooks.distribute, &m_hooks.logMessage, &m_hooks.processMessage}) {
        if (*hook && (*hook)(state) != StageOutcome::Continue)
            return;
    }
}
