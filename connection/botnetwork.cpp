/*
 * Builds and wires the many-bot layer over one IcqSession: presence, distribution, status and
 * connection commands, the secondary log-in chain, the watchdog and the saved status, each held
 * through a unique_ptr. The parts are joined by lambdas, by timer handlers set after all of them
 * exist, and by the session's post-login hook and signals. These route sign-on, lost session and
 * failed log-in to the chain, the watchdog and the window. Slot 1 is the main bot, and its loss or
 * failed log-in shows the disconnected state at once. Log-ins from the chain and the watchdog go
 * through logIn, which prefers a replacement set with setAutoLogin.
 */
#include "connection/botnetwork.h"

#include "connection/botpresence.h"
#include "connection/distribution.h"
#include "connection/loginform.h"
#include "connection/savedstatus.h"
#include "core/namedtimer.h"
#include "pipeline/messageintake.h"
#include "session/icqsession.h"

BotNetwork::BotNetwork(IcqSession &session, MessageIntake &intake, TimerRegistry &timers,
                       BotNetworkView &view, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_view(view)
{
    // Presence is made first because the distribution's sign-on test captures a raw pointer to it.
    // That pointer stays valid as long as m_presence owns the object.
    m_presence = std::make_unique<BotPresence>(session);
    const BotPresence *presence = m_presence.get();
    m_distribution = std::make_unique<BotDistribution>(
        [&session](int slot, const QString &text, const QString &toUin) {
            session.sendMessageOn(slot, text, toUin);
        },
        [presence](int slot) { return presence->isSignedOn(slot); });
    // The release timer is registered here; its handler is set below, once every part exists.
    timers.add(m_distribution->releaseTimer());

    m_statusCommands = std::make_unique<StatusCommands>(view, session);
    // The callback reads m_secondaryLogin and m_watchdog, which are made further down, so it must
    // not run before the constructor ends.
    m_connectionCommands = std::make_unique<ConnectionCommands>(view, session, [this] {
        m_secondaryLogin->stop();
        m_watchdog->suspend();
    });

    m_secondaryLogin = std::make_unique<SecondaryLogin>(timers, *m_presence, *this);

    m_watchdog = std::make_unique<ReconnectWatchdog>(session, intake, *m_presence, timers);
    // The reconnect interval is read from the settings once, when the network is built.
    m_watchdog->setReconnectInterval(ReconnectWatchdog::intervalFromSettings());
    m_watchdog->setOwner(this);
    connect(m_watchdog.get(), &ReconnectWatchdog::connectionLost, this, &BotNetwork::showMainBotGone);

    m_savedStatus = std::make_unique<SavedStatus>(session, timers,
                                                  [this](int code) { m_statusCommands->showStatus(code); });

    // Each handler captures this and calls into a member, so the handlers are set only after every
    // member above exists.
    m_secondaryLogin->nextLoginTimer().setHandler([this] { m_secondaryLogin->logInNextBot(); });
    m_watchdog->minuteTimer().setHandler([this] { m_watchdog->minuteTick(); });
    m_watchdog->probeTimer().setHandler([this] { m_watchdog->checkProbe(); });
    m_distribution->releaseTimer().setHandler([this] { m_distribution->releaseIdle(); });
    m_savedStatus->timer().setHandler([this] { m_savedStatus->restoreStatus(); });

    // A log-in arms the idle release, the next secondary log-in and the saved status.
    const PostLoginTimers armed{&m_distribution->releaseTimer(), &m_secondaryLogin->nextLoginTimer(),
                                &m_savedStatus->timer()};
    m_postLogin = std::make_unique<PostLoginActions>(armed, *this);

    // The hook captures this, which is why the destructor clears it.
    session.setPostLoginHook([this](int slot) { m_postLogin->run(slot); });
    connect(&session, &IcqSession::signedOn, this, [this](int slot) {
        m_secondaryLogin->noteSignedOn(slot);
        m_watchdog->noteSignedOn(slot);
    });
    connect(&session, &IcqSession::sessionLost, this, [this](int slot) {
        // Only slot 1, the main bot, makes the window show the disconnected state; a lost
        // secondary bot changes nothing here.
        if (slot == 1)
            showMainBotGone();
    });
    connect(&session, &IcqSession::loginFailed, this, [this](int slot) {
        // A failed log-in always goes to the chain; for slot 1 the window also shows the main bot
        // as gone.
        m_secondaryLogin->noteLoginFailed(slot);
        if (slot == 1)
            showMainBotGone();
    });
}

BotNetwork::~BotNetwork()
{
    // The post-login hook is cleared so the session cannot call into m_postLogin after this object
    // is gone.
    m_session.setPostLoginHook({});
}

void BotNetwork::addStages(IntakeStages &stages)
{
    // The distribution answers a user who has to move to another bot itself.
    stages.distribute = m_distribution.get();
}

void BotNetwork::startAutoLogin(int slot, const Credentials &credentials)
{
    m_view.showLoginWindow(credentials, true);
    m_session.startLogin(slot, credentials, LoginForm::loginServer());
}

void BotNetwork::showMainBotGone()
{
    m_connectionCommands->showDisconnected();
}

void BotNetwork::hideLoginWindow()
{
    m_view.hideLoginWindow();
}

void BotNetwork::showConnected()
{
    m_connectionCommands->showConnected(true);
}

void BotNetwork::setStatusText(const QString &text)
{
    m_view.setStatusText(text);
}

void BotNetwork::hideWindows()
{
    m_view.hideLoginWindow();
    m_view.hideMainWindow();
}

bool BotNetwork::mainSignedOn() const
{
    // The main bot is slot 1.
    return m_session.isSignedOn(1);
}

void BotNetwork::startLogin(int slot, const QString &number, const QString &password)
{
    // The chain passes the number and password separately; they are joined into Credentials for
    // logIn.
    logIn(slot, Credentials{number, password});
}

void BotNetwork::abandonLogin(int slot)
{
    m_session.closeSlot(slot);
}

bool BotNetwork::holdsBack(int slot) const
{
    // Every re-login of a bot that went down keeps to the watchdog's back-off.
    return m_watchdog->holdsBack(slot);
}

void BotNetwork::chainEnded()
{
    m_watchdog->startMinuteTick();
}

void BotNetwork::relogin(int slot, const Credentials &credentials)
{
    logIn(slot, credentials);
}

bool BotNetwork::agreementAccepted() const
{
    // With no check set, this returns true; otherwise the check's answer is used.
    return !m_agreementAccepted || m_agreementAccepted();
}

void BotNetwork::logIn(int slot, const Credentials &credentials)
{
    // A replacement from setAutoLogin wins. Otherwise startAutoLogin shows the login window with
    // its controls off and starts the log-in to LoginForm::loginServer().
    if (m_autoLogin)
        m_autoLogin(slot, credentials);
    else
        startAutoLogin(slot, credentials);
}
