#include "mainwindow/multibot.h"

#include "connection/botpresence.h"
#include "connection/distribution.h"
#include "connection/loginform.h"
#include "connection/postlogin.h"
#include "connection/savedstatus.h"
#include "connection/secondarylogin.h"
#include "connection/watchdog.h"
#include "connectionwindows/login_window.h"
#include "core/namedtimer.h"
#include "engine/answerengine.h"
#include "mainwindow/connectioncommands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/startup.h"
#include "mainwindow/statuscommands.h"
#include "pipeline/messageintake.h"
#include "session/icqsession.h"
#include "settingswindows/install.h"

MultiBot::MultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_window(window)
{
    m_presence = std::make_unique<BotPresence>(session);
    const BotPresence *presence = m_presence.get();
    m_distribution = std::make_unique<BotDistribution>(
        [&session](int slot, const QString &text, const QString &toUin) {
            session.sendMessageOn(slot, text, toUin);
        },
        [presence](int slot) { return presence->isSignedOn(slot); });
    TimerRegistry &timers = window.timers();
    timers.add(m_distribution->releaseTimer());

    m_statusCommands = std::make_unique<StatusCommands>(window, session);
    m_connectionCommands = std::make_unique<ConnectionCommands>(window, session, [this] {
        m_secondaryLogin->stop();
        m_watchdog->suspend();
    });

    m_secondaryLogin = std::make_unique<SecondaryLogin>(timers, *m_presence, *this);

    m_watchdog = std::make_unique<ReconnectWatchdog>(session, intake, *m_presence, timers);
    m_watchdog->setReconnectInterval(ReconnectWatchdog::intervalFromSettings());
    m_watchdog->setOwner(this);
    connect(m_watchdog.get(), &ReconnectWatchdog::connectionLost, this, &MultiBot::showMainBotGone);

    m_savedStatus = std::make_unique<SavedStatus>(session, timers,
                                                  [this](int code) { m_statusCommands->showStatus(code); });

    m_secondaryLogin->nextLoginTimer().setHandler([this] { m_secondaryLogin->logInNextBot(); });
    m_watchdog->minuteTimer().setHandler([this] { m_watchdog->minuteTick(); });
    m_watchdog->probeTimer().setHandler([this] { m_watchdog->checkProbe(); });
    m_distribution->releaseTimer().setHandler([this] { m_distribution->releaseIdle(); });
    m_savedStatus->timer().setHandler([this] { m_savedStatus->restoreStatus(); });

    // A log-in arms the idle release, the next secondary log-in and the saved status.
    const PostLoginTimers armed{&m_distribution->releaseTimer(), &m_secondaryLogin->nextLoginTimer(),
                                &m_savedStatus->timer()};
    m_postLogin = std::make_unique<PostLoginActions>(armed, *this);

    session.setPostLoginHook([this](int slot) { m_postLogin->run(slot); });
    connect(&session, &IcqSession::signedOn, this, [this](int slot) {
        m_secondaryLogin->noteSignedOn(slot);
        m_watchdog->noteSignedOn(slot);
    });
    connect(&session, &IcqSession::sessionLost, this, [this](int slot) {
        if (slot == 1)
            showMainBotGone();
    });
    connect(&session, &IcqSession::loginFailed, this, [this](int slot) {
        m_secondaryLogin->noteLoginFailed(slot);
        if (slot == 1)
            showMainBotGone();
    });
}

MultiBot::~MultiBot()
{
    m_session.setPostLoginHook({});
}

void MultiBot::addStages(IntakeStages &stages)
{
    // The distribution answers a user who has to move to another bot itself.
    stages.distribute = m_distribution.get();
}

void MultiBot::startAutoLogin(int slot, const Credentials &credentials)
{
    if (auto *login = m_window.show<LoginWindow>())
        login->showLogin(credentials, true);
    m_session.startLogin(slot, credentials, LoginForm::loginServer());
}

void MultiBot::showMainBotGone()
{
    m_connectionCommands->showDisconnected();
}

void MultiBot::hideLoginWindow()
{
    m_window.hideWindow(QLatin1String(LoginWindow::RosterKey));
}

void MultiBot::showConnected()
{
    m_connectionCommands->showConnected(true);
}

void MultiBot::setStatusText(const QString &text)
{
    m_window.setStatusText(text);
}

void MultiBot::hideWindows()
{
    hideLoginWindow();
    if (m_hideMainWindow)
        m_hideMainWindow();
    else
        m_window.hide();
}

bool MultiBot::mainSignedOn() const
{
    return m_session.isSignedOn(1);
}

void MultiBot::startLogin(int slot, const QString &number, const QString &password)
{
    logIn(slot, Credentials{number, password});
}

void MultiBot::abandonLogin(int slot)
{
    m_session.closeSlot(slot);
}

bool MultiBot::holdsBack(int slot) const
{
    // Every re-login of a bot that went down keeps to the watchdog's back-off.
    return m_watchdog->holdsBack(slot);
}

void MultiBot::chainEnded()
{
    m_watchdog->startMinuteTick();
}

void MultiBot::relogin(int slot, const Credentials &credentials)
{
    logIn(slot, credentials);
}

bool MultiBot::agreementAccepted() const
{
    return !m_state || m_state->agreementAccepted == 1;
}

void MultiBot::logIn(int slot, const Credentials &credentials)
{
    if (m_autoLogin)
        m_autoLogin(slot, credentials);
    else
        startAutoLogin(slot, credentials);
}

std::unique_ptr<MultiBot> installMultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window,
                                          ProgramState &state, AnswerEngine &engine, IntakeStages &stages)
{
    auto multiBot = std::make_unique<MultiBot>(session, intake, window);
    multiBot->addStages(stages);
    multiBot->setProgramState(&state);
    QObject::connect(&multiBot->statusCommands(), &StatusCommands::botModeChanged, multiBot.get(),
                     [&state, &engine](const QString &mode) {
                         state.botMode = mode;
                         engine.setBotMode(mode);
                     });
    QObject::connect(&multiBot->watchdog(), &ReconnectWatchdog::distributionPageRequested, multiBot.get(),
                     [&window] { showDistributionPage(window); });
    return multiBot;
}
