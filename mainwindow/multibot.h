#pragma once

#include "connection/botnetwork.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AnswerEngine;
class IcqSession;
class MainWindow;
class MessageIntake;
struct IntakeStages;
struct ProgramState;

// The many-bot layer on the main window: the menu items of the connection, status and
// bot-mode commands, the status bar, the login window and the main window as the bots'
// network shows them.
class MultiBot : public QObject, public BotNetworkView
{
    Q_OBJECT
public:
    using AutoLogin = BotNetwork::AutoLogin;

    // The intake notes the watchdog's probe coming back.
    MultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window, QObject *parent = nullptr);
    // The watchdog logs the main bot in again only when state holds the agreement
    // accepted; without a state, always. state outlives this object.
    void setProgramState(const ProgramState *state);
    ~MultiBot() override;

    void addStages(IntakeStages &stages) { m_network->addStages(stages); }
    void setAutoLogin(AutoLogin login) { m_network->setAutoLogin(std::move(login)); }
    void startAutoLogin(int slot, const Credentials &credentials)
    {
        m_network->startAutoLogin(slot, credentials);
    }
    // How the main window leaves the screen after a log-in; plain hiding unless replaced.
    void setHideMainWindow(std::function<void()> hide) { m_hideMainWindow = std::move(hide); }

    BotNetwork &network() const { return *m_network; }
    BotPresence &presence() const { return m_network->presence(); }
    BotDistribution &distribution() const { return m_network->distribution(); }
    PostLoginActions &postLogin() const { return m_network->postLogin(); }
    SecondaryLogin &secondaryLogin() const { return m_network->secondaryLogin(); }
    ReconnectWatchdog &watchdog() const { return m_network->watchdog(); }
    SavedStatus &savedStatus() const { return m_network->savedStatus(); }
    StatusCommands &statusCommands() const { return m_network->statusCommands(); }
    ConnectionCommands &connectionCommands() const { return m_network->connectionCommands(); }

private:
    // BotNetworkView
    void checkStatus(int code) override;
    void checkMode(const QString &mode) override;
    void showConnected(bool connected) override;
    void setStatusText(const QString &text) override;
    void showLoginWindow(const Credentials &credentials, bool automatic) override;
    void hideLoginWindow() override;
    void hideMainWindow() override;

    // The menu items of the commands.
    void connectItems();
    // "Подключиться": the login window, where the operator logs in.
    void showOperatorLogin();
    // "Запоминать статус при выходе".
    void toggleRememberStatus();

    MainWindow &m_window;
    std::function<void()> m_hideMainWindow;
    std::unique_ptr<BotNetwork> m_network;
};

// Makes the many-bot layer on the main window and wires it into the program: the
// distribution into the intake's places, the watchdog's agreement check and its
// request for the bot numbers page, and the bot-mode items into the program state and
// the answer engine.
std::unique_ptr<MultiBot> installMultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window,
                                          ProgramState &state, AnswerEngine &engine, IntakeStages &stages);
