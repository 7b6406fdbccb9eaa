/*
 * Joins the bot network to the main window. The constructor builds a BotNetwork over the session,
 * the intake and the window's timer registry, passing itself in, and then wires the menu's status,
 * mode, remember and connect items to the network's command objects. Items are looked up by name
 * only at that point, so the menu must already exist; a name with no action leaves that item
 * unwired. The other methods report back to the window through check marks, enabled items, status
 * text and the login window.
 */
#include "mainwindow/multibot.h"

#include "connection/savedstatus.h"
#include "connectionwindows/login_window.h"
#include "engine/answerengine.h"
#include "mainwindow/main_window.h"
#include "mainwindow/programstate.h"
#include "settingswindows/install.h"

#include <QAction>

namespace {

struct StatusItem
{
    int code;
    const char *action;
};
// Status codes paired with item names. connectItems sends an item's code when that item is chosen,
// and checkStatus marks the item whose code matches.
constexpr StatusItem statusItems[] = {{1, "online_m_st"}, {2, "zanjat_m_st"}, {3, "nevid_m_st"}};

struct ModeItem
{
    const char *mode;
    const char *action;
};
// Only checkMode reads this table. connectItems wires the mode items by name on its own, sending
// rej_auto_m to chooseAutoResponder.
constexpr ModeItem modeItems[] = {{"1", "rej_kom_m"}, {"2", "rej_auto_m"}, {"3", "rej_zerk_m"}};

} // namespace

MultiBot::MultiBot(IcqSession &session, MessageIntake &intake, MainWindow &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_network(std::make_unique<BotNetwork>(session, intake, window.timers(), *this))
{
    connectItems();
}

MultiBot::~MultiBot() = default;

void MultiBot::setProgramState(const ProgramState *state)
{
    if (!state) {
        m_network->setAgreementCheck({});
        return;
    }
    // The pointer is captured, not the value, so each check reads agreementAccepted as it is at
    // that moment, and only 1 passes. The state must outlive the network unless it is replaced
    // first by null, which sets an empty check.
    m_network->setAgreementCheck([state] { return state->agreementAccepted == 1; });
}

void MultiBot::connectItems()
{
    // status is the context of each connection below, so the connections end when that object is
    // destroyed.
    StatusCommands *status = &m_network->statusCommands();
    for (const StatusItem &item : statusItems) {
        if (QAction *action = m_window.action(QLatin1String(item.action))) {
            const int code = item.code;
            connect(action, &QAction::triggered, status, [status, code] { status->setStatus(code); });
        }
    }
    if (QAction *action = m_window.action(QStringLiteral("rej_kom_m")))
        connect(action, &QAction::triggered, status, [status] { status->chooseMode(QStringLiteral("1")); });
    if (QAction *action = m_window.action(QStringLiteral("rej_zerk_m")))
        connect(action, &QAction::triggered, status, [status] { status->chooseMode(QStringLiteral("3")); });
    if (QAction *action = m_window.action(QStringLiteral("rej_auto_m")))
        connect(action, &QAction::triggered, status, &StatusCommands::chooseAutoResponder);
    if (QAction *action = m_window.action(QStringLiteral("zap_st_m")))
        connect(action, &QAction::triggered, status, [this] { toggleRememberStatus(); });

    ConnectionCommands *connection = &m_network->connectionCommands();
    if (QAction *action = m_window.action(QStringLiteral("otkl_m")))
        connect(action, &QAction::triggered, connection, &ConnectionCommands::disconnectBots);
    if (QAction *action = m_window.action(QStringLiteral("pod_m")))
        connect(action, &QAction::triggered, connection, [this] { showOperatorLogin(); });
}

// Checks only the matching item. checkStatus(2) marks zanjat_m_st alone, and a code outside the
// table clears all three items.
void MultiBot::checkStatus(int code)
{
    for (const StatusItem &item : statusItems) {
        if (QAction *action = m_window.action(QLatin1String(item.action)))
            action->setChecked(item.code == code);
    }
}

void MultiBot::checkMode(const QString &mode)
{
    for (const ModeItem &item : modeItems) {
        if (QAction *action = m_window.action(QLatin1String(item.action)))
            action->setChecked(mode == QLatin1String(item.mode));
    }
}

// The two items always take opposite states: with connected true, pod_m is disabled and otkl_m is
// enabled.
void MultiBot::showConnected(bool connected)
{
    if (QAction *action = m_window.action(QStringLiteral("pod_m")))
        action->setEnabled(!connected);
    if (QAction *action = m_window.action(QStringLiteral("otkl_m")))
        action->setEnabled(connected);
}

void MultiBot::setStatusText(const QString &text)
{
    m_window.setStatusText(text);
}

void MultiBot::showLoginWindow(const Credentials &credentials, bool automatic)
{
    if (auto *login = m_window.show<LoginWindow>())
        login->showLogin(credentials, automatic);
}

void MultiBot::hideLoginWindow()
{
    m_window.hideWindow(QLatin1String(LoginWindow::RosterKey));
}

void MultiBot::hideMainWindow()
{
    if (m_hideMainWindow)
        m_hideMainWindow();
    else
        m_window.hide();
}

void MultiBot::showOperatorLogin()
{
    // After the showing: the window fills in a remembered login as it becomes active.
    // An automatic log-in may have left the boxes and the button off; the operator logs
    // in from here.
    showLoginWindow({}, false);
}

void MultiBot::toggleRememberStatus()
{
    QAction *action = m_window.action(QStringLiteral("zap_st_m"));
    if (!action)
        return;
    // The click has flipped the mark already; the file follows the mark it had before.
    action->setChecked(SavedStatus::toggleRemember(!action->isChecked()));
}

// The lambdas hold state, engine and window by reference and stay connected while the returned
// object lives, so all three must outlive it.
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
