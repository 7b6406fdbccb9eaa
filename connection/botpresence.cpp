/*
 * Answers per-slot presence questions from the shared IcqSession; a slot counts as signed on only
 * when the session also reports a non-empty number for it.
 */
#include "connection/botpresence.h"

#include "session/icqsession.h"

BotPresence::BotPresence(IcqSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{}

bool BotPresence::isSignedOn(int slot) const
{
    return m_session.isSignedOn(slot) && !m_session.sessionUin(slot).isEmpty();
}

bool BotPresence::isLoggingIn(int slot) const
{
    return m_session.loginInProgress(slot);
}
