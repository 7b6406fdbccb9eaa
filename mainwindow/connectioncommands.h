#pragma once

#include "core/namedtimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class IcqSession;
class MainWindow;

// "Подключиться" and "Отключиться" of the "Коннект" menu; exactly one of them is enabled.
class ConnectionCommands : public QObject
{
    Q_OBJECT
public:
    static inline const QString DisconnectedText = QStringLiteral("Статус бота: отсутствует подключение");
    static inline const QString ChatMemberList = QStringLiteral("\\Подпрограммы\\Список_чата.txt");

    // disconnected runs after the connections are closed: the log-in chain and the
    // watchdog stand down there.
    ConnectionCommands(MainWindow &window, IcqSession &session, std::function<void()> disconnected,
                       QObject *parent = nullptr);

    // The chat's delivery timer "Timer10", which "Отключиться" stops; none until the chat is installed.
    void setChatDeliveryTimer(NamedTimer *timer) { m_chatDelivery = timer; }

    // "Отключиться": every bot's connections closed.
    void disconnectBots();
    // "Подключиться": the login window, where the operator logs in.
    void showLoginWindow();
    // The two items' enabled state.
    void showConnected(bool connected);
    // The items and the status bar as after "Отключиться".
    void showDisconnected();

Q_SIGNALS:
    // "Отключиться" has run: the chat's member list is gone and its delivery stopped.
    void chatMembersCleared();

private:
    MainWindow &m_window;
    IcqSession &m_session;
    std::function<void()> m_disconnected;
    QPointer<NamedTimer> m_chatDelivery;
};
