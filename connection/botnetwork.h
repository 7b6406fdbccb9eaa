#pragma once

#include "connection/connectioncommands.h"
#include "connection/postlogin.h"
#include "connection/secondarylogin.h"
#include "connection/statuscommands.h"
#include "connection/watchdog.h"
#include "session/credentials.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BotDistribution;
class BotPresence;
class IcqSession;
class MessageIntake;
class SavedStatus;
class TimerRegistry;
struct IntakeStages;

// What the many-bot layer changes in the windows: the commands' marks, items and status
// bar, the login window and the main window.
class BotNetworkView : public StatusView, public ConnectionView
{
public:
    // The one status bar of both commands.
    void setStatusText(const QString &text) override = 0;
    // The login window with a bot's login; automatic: its boxes and button off.
    virtual void showLoginWindow(const Credentials &credentials, bool automatic) = 0;
    virtual void hideLoginWindow() = 0;
    // The main window leaves the screen after a log-in.
    virtual void hideMainWindow() = 0;
};

// The many-bot layer: what follows each sign-on, the log-in chain of the secondary bots,
// the distribution of users over them, the watchdog, the connection and status commands
// and the saved status. It is the window as the post-login actions see it, the owner of
// the log-in chain and the program as the watchdog sees it.
class BotNetwork : public QObject, public PostLoginView, public LoginChainOwner, public WatchdogOwner
{
    Q_OBJECT
public:
    // Starts an automatic log-in of a bot on its slot.
    using AutoLogin = std::function<void(int slot, const Credentials &credentials)>;

    // The intake notes the watchdog's probe coming back; the timers go into timers. view
    // is not owned and outlives this object.
    BotNetwork(IcqSession &session, MessageIntake &intake, TimerRegistry &timers, BotNetworkView &view,
               QObject *parent = nullptr);
    ~BotNetwork() override;

    // Whether the agreement was accepted this run, asked at each re-login of the main
    // bot; without a check, always.
    void setAgreementCheck(std::function<bool()> accepted) { m_agreementAccepted = std::move(accepted); }

    // Puts the distribution into the intake's places.
    void addStages(IntakeStages &stages);
    // Replaces the plain log-in used by the chain and the watchdog.
    void setAutoLogin(AutoLogin login) { m_autoLogin = std::move(login); }
    // The plain one: the login window shows the bot's login, its boxes and button off.
    void startAutoLogin(int slot, const Credentials &credentials);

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
    BotNetworkView &m_view;
    AutoLogin m_autoLogin;
    std::function<bool()> m_agreementAccepted;
    std::unique_ptr<BotPresence> m_presence;
    std::unique_ptr<BotDistribution> m_distribution;
    std::unique_ptr<PostLoginActions> m_postLogin;
    std::unique_ptr<SecondaryLogin> m_secondaryLogin;
    std::unique_ptr<ReconnectWatchdog> m_watchdog;
    std::unique_ptr<SavedStatus> m_savedStatus;
    std::unique_ptr<StatusCommands> m_statusCommands;
    std::unique_ptr<ConnectionCommands> m_connectionCommands;
};
