#include "mainwindow/connectioncommands.h"

#include "connectionwindows/login_window.h"
#include "core/namedtimer.h"
#include "mainwindow/main_window.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "storage/textfile.h"

#include <QAction>

ConnectionCommands::ConnectionCommands(MainWindow &window, IcqSession &session,
                                       std::function<void()> disconnected, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_session(session)
    , m_disconnected(std::move(disconnected))
{
    if (QAction *action = window.action(QStringLiteral("otkl_m")))
        connect(action, &QAction::triggered, this, &ConnectionCommands::disconnectBots);
    if (QAction *action = window.action(QStringLiteral("pod_m")))
        connect(action, &QAction::triggered, this, &ConnectionCommands::showLoginWindow);
}

void ConnectionCommands::disconnectBots()
{
    // Every slot that has connections, gaps included.
    m_session.closeAll();
    if (m_disconnected)
        m_disconnected();
    if (m_chatDelivery)
        m_chatDelivery->setEnabled(false);
    TextFile::remove(ChatMemberList);
    emit chatMembersCleared();
    ConnectionLog::prepend(ConnectionLog::LogOffText);
    showDisconnected();
}

void ConnectionCommands::showDisconnected()
{
    showConnected(false);
    m_window.setStatusText(DisconnectedText);
}

void ConnectionCommands::showLoginWindow()
{
    // After the showing: the window fills in a remembered login as it becomes active.
    // An automatic log-in may have left the boxes and the button off; the operator logs
    // in from here.
    if (auto *login = m_window.show<LoginWindow>())
        login->showLogin({}, false);
}

void ConnectionCommands::showConnected(bool connected)
{
    if (QAction *action = m_window.action(QStringLiteral("pod_m")))
        action->setEnabled(!connected);
    if (QAction *action = m_window.action(QStringLiteral("otkl_m")))
        action->setEnabled(connected);
}
