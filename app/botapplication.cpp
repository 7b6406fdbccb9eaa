#include "app/botapplication.h"

#include "app/exitsequence.h"
#include "assembly/engineassembly.h"
#include "chat/chatservice.h"
#include "chat/install.h"
#include "chatwindows/install.h"
#include "commandwindows/install.h"
#include "connection/connectioncommands.h"
#include "connection/postlogin.h"
#include "connection/savedoutbox.h"
#include "connection/statuscommands.h"
#include "connection/watchdog.h"
#include "connectionwindows/install.h"
#include "connectionwindows/login_window.h"
#include "engine/answerengine.h"
#include "engine/services.h"
#include "enginewindows/message_popup_window.h"
#include "files/connectionlogfile.h"
#include "files/ownnumbers.h"
#include "mainwindow/main_window.h"
#include "mainwindow/multibot.h"
#include "mainwindow/webmenus.h"
#include "moderation/install.h"
#include "pipeline/messageintake.h"
#include "platform/dialogs.h"
#include "recordwindows/install.h"
#include "session/icqsession.h"
#include "settingswindows/install.h"
#include "settingswindows/tutorial_window.h"
#include "storage/storage.h"
#include "windowkit/windowkit.h"

#include <QCoreApplication>
#include <QDir>

BotApplication::BotApplication(QObject *parent)
    : QObject(parent)
    , m_session(std::make_unique<IcqSession>(m_sessionFiles))
    // The intake with the program's own-number registry.
    , m_intake(std::make_unique<MessageIntake>(
          *m_session, OwnNumberBook{[](const QString &number) { return OwnNumbers::isOwn(number); },
                                    &OwnNumbers::noteLogin, &OwnNumbers::forgetLogin}))
    , m_mainWindow(std::make_unique<MainWindow>())
    , m_startup(std::make_unique<StartupSequence>(*m_mainWindow, *m_session, m_state, *this))
    , m_exit(std::make_unique<ExitSequence>(*m_mainWindow, *m_session, m_state))
{
    // A file the disk refuses is told once, without stopping the bot.
    Storage::setReporter([](Storage::Problem problem, const QString &path, const QString &error) {
        const QString text = Storage::problemMessage(problem, path, error);
        qWarning("%s", qPrintable(text));
        // A file whose writes the disk refused to keep is named in the connection log too,
        // beside the log-ins the operator reads there.
        if (problem == Storage::Problem::Sync)
            ConnectionLogFile::prepend(
                QStringLiteral("Диск не сохранил файл %1: %2").arg(QDir::toNativeSeparators(path), error));
        Dialogs::instance().notify(QString(), text, Dialogs::Icon::Warning,
                                   QStringLiteral("storage ") + path);
    });

    // A reply that says a write is done leaves once the write is on the disk; it waits for
    // the writes made for its recipient only (and those made for everybody).
    m_session->setDurableGate({&Storage::writtenMark, &Storage::durableMark, &Storage::writtenMarkFor,
                               [] {
                                   return DurableHold::Instead{Storage::insteadText(),
                                                               Storage::insteadRecipient(),
                                                               Storage::insteadSlot()};
                               },
                               &Storage::notKept});
    Storage::onDurable(m_session.get(), [session = m_session.get()] { session->releaseDurable(); });

    // The session's error boxes: the login server's refusal and its connections' own.
    connect(m_session.get(), &IcqSession::alert, this,
            [](const QString &title, const QString &text, const QString &key) {
                Dialogs::instance().notify(title, text, Dialogs::Icon::Critical, key);
            });

    MainWindow &window = *m_mainWindow;
    IntakeStages stages;
    installSettingsWindows(window);
    installCommandWindows(window, &window);
    installConnectionWindows(window, *m_session, [&window] { showDistributionPage(window); });
    m_chat = installChat(window.timers(), *m_session);
    m_engine = installEngine(window.timers(), *m_session, *m_intake, stages,
                             std::make_unique<MessagePopupWindow>(), m_chat->stage);
    m_multiBot = installMultiBot(*m_session, *m_intake, window, m_state, *m_engine->engine, stages);
    {
        connect(m_exit.get(), &ExitSequence::started, this, [this] {
            if (m_chat)
                m_chat->cleanUpPerRun();
            // What still waits to go out goes after the next start (the sequence syncs it).
            SavedOutbox::save(*m_session);
        });
        ChatService *chat = m_chat->service.get();
        connect(&m_multiBot->watchdog(), &ReconnectWatchdog::reloggingIn, chat,
                [chat] { chat->setNotifyChatAfterLogin(true); });
        connect(&m_multiBot->connectionCommands(), &ConnectionCommands::chatMembersCleared, chat,
                &ChatService::noteDisconnected);
        m_multiBot->connectionCommands().setChatDeliveryTimer(&chat->deliveryTimer());
        installChatWindows(window, *chat, &window);
    }
    m_moderation = installModeration(window.timers(), *m_chat->service, *m_session);
    m_webMenus = installWebMenus(window, *m_multiBot);
    installRecordsWindows(window, RecordsContext{*m_session, *m_engine->engine, &window,
                                                 [multiBot = m_multiBot.get()](int code) {
                                                     multiBot->statusCommands().setStatus(code);
                                                 }});
    m_intake->setStages(stages);
}

BotApplication::~BotApplication()
{
    // Windows go first: the login window refers to the session.
    m_intake->setStages({});
    m_engine.reset();
    m_moderation.reset();
    m_chat.reset();
    m_multiBot.reset();
    m_exit.reset();
    m_startup.reset();
    m_mainWindow.reset();
    m_session->closeAll();
}

void BotApplication::checkForUpdate()
{
    if (m_webMenus)
        m_webMenus->checkForUpdateAtStartup();
}

void BotApplication::hideToTray()
{
    if (m_webMenus)
        m_webMenus->startInTray();
}

void BotApplication::askQuestion(const QString &title, const QString &text,
                                 std::function<void(bool yes)> answered)
{
    if (m_questionsWithoutBlocking)
        StartupSequence::askWithoutBlocking(m_mainWindow.get(), title, text, std::move(answered));
    else
        StartupSteps::askQuestion(title, text, std::move(answered));
}

void BotApplication::cleanUpChat()
{
    if (m_chat)
        m_chat->cleanUpPerRun();
}

void BotApplication::restoreChat()
{
    if (m_chat)
        m_chat->restorePerRun();
}

AnswerEngine &BotApplication::engine() const
{
    return *m_engine->engine;
}

void BotApplication::start()
{
    // What the last stop kept waits for its bots' sign-on; the exit sequence keeps it again
    // if it still waits then. Before any log-in of this start can sign on.
    if (!std::exchange(m_restoredWaiting, true))
        SavedOutbox::restore(*m_session);
    m_mainWindow->show();
    // The tutorial, when the operator asked for it, keeps the keyboard.
    QWidget *tutorial = m_mainWindow->findWindow(QLatin1String(TutorialWindow::RosterKey));
    if (tutorial && !WindowKit::frameOf(tutorial)->isHidden())
        m_mainWindow->showWindowBehind(QLatin1String(LoginWindow::RosterKey));
    else
        m_mainWindow->showWindow(QLatin1String(LoginWindow::RosterKey));
}

void BotApplication::setHeadless(bool on)
{
    m_headless = on;
    m_startup->setHeadless(on);
    // Nobody sees a popup without a screen: its work would run for every message.
    m_engine->services->setHeadless(on);
}

StartupSequence::Outcome BotApplication::run()
{
    const StartupSequence::Outcome outcome = m_startup->run();
    // What the start-up restored; the stored login's sign-on is still to come.
    m_multiBot->watchdog().setReconnectInterval(m_state.reconnectInterval);
    m_multiBot->postLogin().setHideAfterLogin(m_state.hideAfterLogin);
    if (!m_state.botMode.isEmpty()) {
        m_multiBot->statusCommands().setBotMode(m_state.botMode);
        engine().setBotMode(m_state.botMode);
    }
    if (m_headless && (outcome == StartupSequence::Outcome::Unreadable ||
                       outcome == StartupSequence::Outcome::NeedsFolderAnswer)) {
        // What to do has been printed; a service manager sees the start fail.
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(HeadlessStartFailed); }, Qt::QueuedConnection);
        return outcome;
    }
    if (outcome == StartupSequence::Outcome::Unreadable) {
        // The box has told which file; the program cannot go on without it. Queued: the
        // main loop may not run yet.
        QMetaObject::invokeMethod(
            this, [this] { m_exit->endProgram(); }, Qt::QueuedConnection);
        return outcome;
    }
    if (outcome == StartupSequence::Outcome::NoDistributionList) {
        // The settings and the start window follow the box once the operator has read it.
        m_mainWindow->show();
        return outcome;
    }
    if (outcome != StartupSequence::Outcome::AgreementShown)
        start();
    return outcome;
}
