/*
 * Carries out "Отключиться": closes every session connection, runs the disconnected callback,
 * stops the chat delivery timer, deletes the chat member list, signals listeners, logs the log-off
 * and resets the items and status bar through the ConnectionView.
 */
#include "connection/connectioncommands.h"

#include "core/namedtimer.h"
#include "files/connectionlogfile.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "storage/textfile.h"

ConnectionCommands::ConnectionCommands(ConnectionView &view, IcqSession &session,
                                       std::function<void()> disconnected, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_session(session)
    , m_disconnected(std::move(disconnected))
{}

void ConnectionCommands::disconnectBots()
{
    // Every slot that has connections, gaps included.
    m_session.closeAll();
    if (m_disconnected)
        m_disconnected();
    // QPointer reads null once the timer is deleted, so a timer destroyed after
    // setChatDeliveryTimer is skipped here.
    if (m_chatDelivery)
        m_chatDelivery->setEnabled(false);
    TextFile::remove(ChatMemberList);
    emit chatMembersCleared();
    ConnectionLogFile::prepend(ConnectionLog::LogOffText);
    showDisconnected();
}

void ConnectionCommands::showDisconnected()
{
    showConnected(false);
    m_view.setStatusText(DisconnectedText);
}

void ConnectionCommands::showConnected(bool connected)
{
    m_view.showConnected(connected);
}
