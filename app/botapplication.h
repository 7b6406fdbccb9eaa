#pragma once

#include "app/startup.h"
#include "connection/sessionfiles.h"

#include <QObject>

#include <memory>

class AnswerEngine;
class ExitSequence;
class IcqSession;
class MainWindow;
class MessageIntake;
class MultiBot;
class WebMenus;
struct ChatParts;
struct ModerationParts;
struct EngineParts;

// The program's parts for one run: the ICQ session, which outlives every window, the
// intake that takes each message the session reads, and the main window that hosts
// the windows. Each subsystem puts its windows, timers
// and stages in place through its own install function; this class only calls them.
// It takes the start-up's steps to the web menus, the tray and the chat.
class BotApplication : public QObject, public StartupSteps
{
    Q_OBJECT
public:
    explicit BotApplication(QObject *parent = nullptr);
    ~BotApplication() override;

    IcqSession &session() const { return *m_session; }
    MessageIntake &intake() const { return *m_intake; }
    MainWindow &mainWindow() const { return *m_mainWindow; }
    ProgramState &state() { return m_state; }
    StartupSequence &startup() const { return *m_startup; }
    ExitSequence &exitSequence() const { return *m_exit; }
    MultiBot &multiBot() const { return *m_multiBot; }
    AnswerEngine &engine() const;
    ChatParts &chat() const { return *m_chat; }
    ModerationParts &moderation() const { return *m_moderation; }

    // Shows the main window with the login window inside it.
    void start();
    // The start-up sequence, then the start window unless the agreement window ended it.
    StartupSequence::Outcome run();
    // The start-up's question as a box that does not hold the program up; until then it
    // is asked through Dialogs::instance() and waited for.
    void setQuestionsWithoutBlocking(bool on) { m_questionsWithoutBlocking = on; }
    // Without a display (see StartupSequence::setHeadless()): a start that cannot go on
    // by itself ends the program with HeadlessStartFailed.
    void setHeadless(bool on);
    static constexpr int HeadlessStartFailed = 2;

private:
    // StartupSteps
    void checkForUpdate() override;
    void hideToTray() override;
    void askQuestion(const QString &title, const QString &text,
                     std::function<void(bool yes)> answered) override;
    void cleanUpChat() override;
    void restoreChat() override;

    // Where the session's records are written: before the session, which writes them.
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    std::unique_ptr<MessageIntake> m_intake;
    std::unique_ptr<MainWindow> m_mainWindow;
    ProgramState m_state;
    std::unique_ptr<StartupSequence> m_startup;
    std::unique_ptr<ExitSequence> m_exit;
    // What the last stop kept is put back once.
    bool m_restoredWaiting = false;
    std::unique_ptr<EngineParts> m_engine;
    std::unique_ptr<MultiBot> m_multiBot;
    std::unique_ptr<ChatParts> m_chat;
    std::unique_ptr<ModerationParts> m_moderation;
    WebMenus *m_webMenus = nullptr; // a child of the main window
    bool m_questionsWithoutBlocking = false;
    bool m_headless = false;
};
