#pragma once

#include "connection/postlogin.h"
#include "connection/secondarylogin.h"
#include "connection/watchdog.h"
#include "session/credentials.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AnswerEngine;
class BotDistribution;
class BotPresence;
class ConnectionCommands;
class IcqSession;
class MainWindow;
class MessageIntake;
class PostLoginActions;
class ReconnectWatchdog;
class SavedStatus;
class SecondaryLogin;
class StatusCommands;
struct IntakeStages;
struct ProgramState;

// The many-bot layer wired into the main window: what follows each sign-on, the log-in
// chain of the secondary bots, the distribution of users over them, the watchdog, the
// connect and disconnect items, the status and bot-mode items and the saved status.
// It is the main window as the post-login actions see it, the owner of the log-in chain
// and the program as the watchdog sees it.
class MultiBot : public QObject, public PostLoginView, public LoginChainOwner, public WatchdogOwner
{
    Q_OBJECT
public:
    // Starts an automatic log-in of a bot on its slot.
    using AutoLogin = std::function<void(int slot, const Credentials &credentials)>;

    // The intake notes the watchdog's probe coming back.
    MultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window, QObject *parent = nullptr);
    // The watchdog logs the main bot in again only when state holds the agreement
    // accepted; without a state, always. state outlives this object.
    void setProgramState(const ProgramState *state) { m_state = state; }
    ~MultiBot() override;

    // Puts the distribution into the intake's places.
    void addStages(IntakeStages &stages);
    // Replaces the plain log-in used by the chain and the watchdog.
    void setAutoLogin(AutoLogin login) { m_autoLogin = std::move(login); }
    // The plain one: the login window shows the bot's login, its boxes and button off.
    void startAutoLogin(int slot, const Credentials &credentials);
    // How the main window leaves the screen after a log-in; plain hiding unless replaced.
    void setHideMainWindow(std::function<void()> hide) { m_hideMainWindow = std::move(hide); }

    BotPresence &presence() const { return *m_presence; }
    BotDistribution &distribution() const { return *m_distribution; }
    PostLoginActions &postLogin() const { return *m_postLogin; }
    SecondaryLogin &secondaryLogin() const { return *m_secondaryLogin; }
    ReconnectWatchdog &watchdog() const { return *m_watchdog; }
    SavedStatus &savedStatus() const { return *m_savedStatus; }
    StatusCommands &statusCommands() const { return *m_statusCommands; }
    ConnectionCommands &connectionCommands() const { return *m_connectionCommands; }

private:
    // PostLoginView
    void hideLoginWindow() override;
    void showConnected() override;
    void setStatusText(const QString &text) override;
    void hideWindows() override;
    bool mainSignedOn() const override;
    // LoginChainOwner
    void startLogin(int slot, const QString &number, const QString &password) override;
    void abandonLogin(int slot) override;
    bool holdsBack(int slot) const override;
    void chainEnded() override;
    // WatchdogOwner
    void relogin(int slot, const Credentials &credentials) override;
    bool agreementAccepted() const override;

    // The log-in of the chain and the watchdog: the replacement, else the plain one.
    void logIn(int slot, const Credentials &credentials);
    // The main bot's session is gone: the window says so at once.
    void showMainBotGone();

    IcqSession &m_session;
    MainWindow &m_window;
    AutoLogin m_autoLogin;
    const ProgramState *m_state = nullptr;
    std::function<void()> m_hideMainWindow;
    std::unique_ptr<BotPresence> m_presence;
    std::unique_ptr<BotDistribution> m_distribution;
    std::unique_ptr<PostLoginActions> m_postLogin;
    std::unique_ptr<SecondaryLogin> m_secondaryLogin;
    std::unique_ptr<ReconnectWatchdog> m_watchdog;
    std::unique_ptr<SavedStatus> m_savedStatus;
    std::unique_ptr<StatusCommands> m_statusCommands;
    std::unique_ptr<ConnectionCommands> m_connectionCommands;
};

// Makes the many-bot layer on the main window and wires it into the program: the
// distribution into the intake's places, the watchdog's agreement check and its
// request for the bot numbers page, and the bot-mode items into the program state and
// the answer engine.
std::unique_ptr<MultiBot> installMultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window,
                                          ProgramState &state, AnswerEngine &engine, IntakeStages &stages);
