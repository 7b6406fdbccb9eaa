#pragma once

#include "core/namedtimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class IcqSession;

// What the connection commands change in the windows.
class ConnectionView
{
public:
    virtual ~ConnectionView() = default;
    // "Подключиться" off and "Отключиться" on while connected, the other way round when not.
    virtual void showConnected(bool connected) = 0;
    virtual void setStatusText(const QString &text) = 0;
};

// "Отключиться" of the "Коннект" menu and the connection state its items show.
class ConnectionCommands : public QObject
{
    Q_OBJECT
public:
    static inline const QString DisconnectedText = QStringLiteral("Статус бота: отсутствует подключение");
    static inline const QString ChatMemberList = QStringLiteral("\\Подпрограммы\\Список_чата.txt");

    // disconnected runs after the connections are closed: the log-in chain and the
    // watchdog stand down there. view is not owned and outlives the commands.
    ConnectionCommands(ConnectionView &view, IcqSession &session, std::function<void()> disconnected,
                       QObject *parent = nullptr);

    // The chat's delivery timer "Timer10", which "Отключиться" stops; none until the chat is installed.
    void setChatDeliveryTimer(NamedTimer *timer) { m_chatDelivery = timer; }

    // "Отключиться": every bot's connections closed.
    void disconnectBots();
    // The two items' enabled state.
    void showConnected(bool connected);
    // The items and the status bar as after "Отключиться".
    void showDisconnected();

Q_SIGNALS:
    // "Отключиться" has run: the chat's member list is gone and its delivery stopped.
    void chatMembersCleared();

private:
    ConnectionView &m_view;
    IcqSession &m_session;
    std::function<void()> m_disconnected;
    QPointer<NamedTimer> m_chatDelivery;
};
