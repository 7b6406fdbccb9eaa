#pragma once

#include "mainwindow/programstate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class IcqSession;
class MainWindow;
class QWidget;

// What the start-up leaves to the program's other parts: the update check, the tray,
// the chat's per-run files and how the operator is asked. Each step's default is what
// the sequence does on its own; the bot application implements the rest.
class StartupSteps
{
public:
    virtual ~StartupSteps() = default;

    // AutoUpdate holds 1; nothing until the update check exists.
    virtual void checkForUpdate() {}
    // PlaySounds holds 0; the start-up sound of the general settings.
    virtual void playStartupSound();
    // ReConnect holds 1; nothing until the tray exists.
    virtual void hideToTray() {}
    // answered(true) for Yes. Asks Dialogs::instance() and waits for it; the program
    // asks without blocking (StartupSequence::askWithoutBlocking).
    virtual void askQuestion(const QString &title, const QString &text,
                             std::function<void(bool yes)> answered);
    // The chat's per-run files, each left to the chat: cleanUpChat deletes them after an
    // unclean end, restoreChat arms what the chat restores at start (after the
    // settings). Nothing until the chat exists.
    virtual void cleanUpChat() {}
    virtual void restoreChat() {}
};

// What the main window does when it is created, before the operator can work: checks
// the bot numbers, cleans up after an unclean end, insists on the agreement, creates
// the data folders, restores the settings and logs in by itself, and opens what the
// operator chose to see at start.
class StartupSequence : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        NoDistributionList, // the box and the settings on the bot numbers page
        AgreementShown,     // the agreement window ends the program from there
        Unreadable, // a file the start-up relies on cannot be read: the box says which, the program ends
        // Without a display: a box or window would wait for an answer nobody can give;
        // what to put into the program folder instead was printed, the program ends.
        NeedsFolderAnswer,
        Completed,
    };

    static inline const QString CleanExitFile = QStringLiteral("\\Выход.txt");
    static inline const QString UnreadableTitle = QStringLiteral("Ошибка");
    // %1 is the file's full path.
    static inline const QString UnreadableText = QStringLiteral(
        "Не удалось прочитать файл %1. Проверьте права доступа к нему и запустите программу снова.");

    static inline const QString TutorialTitle = QStringLiteral("Помощь");
    static inline const QString TutorialText =
        QStringLiteral("Вы запустили программу в первый раз. Хотите ли Вы пройти обучение?");
    static inline const QString TutorialLaterTitle = QStringLiteral("Обучение");
    static inline const QString TutorialLaterText = QStringLiteral(
        "Если Вы захотите пройти обучение, нажмите на меню 'О программе', далее нажмите 'Пройти обучение'");

    // The windows step 8 opens, by the line of the auto-open file.
    static const QStringList AutoOpenWindows;
    // The data folders, in the order they are created.
    static const QStringList DataFolders;

    // steps is not owned and outlives the sequence.
    StartupSequence(MainWindow &window, IcqSession &session, ProgramState &state, StartupSteps &steps,
                    QObject *parent = nullptr);

    // Runs the sequence once; returns how it ended.
    Outcome run();

    // Without a display nobody sees a box or fills in a window: what one would ask is
    // printed on standard error with the file that answers it, the tutorial is not
    // offered, and a start that cannot go on by itself ends (NeedsFolderAnswer).
    void setHeadless(bool on) { m_headless = on; }

    // A question box that returns at once and answers when the operator clicks; the box
    // belongs to parent and goes when answered.
    static void askWithoutBlocking(QWidget *parent, const QString &title, const QString &text,
                                   std::function<void(bool yes)> answered);

    // After run(): the slot the stored login started on, 0 when none started.
    int autoLoginSlot() const { return m_autoLoginSlot; }

private:
    void noDistributionList();
    // Without a display: false (and what to write printed) when no line of the list can
    // be used; each line left out is printed.
    bool usableDistributionList();
    void unreadable(const QString &programPath);
    // What a box would have said, and what to do instead, on standard error.
    static void tellWithoutDisplay(const QString &boxText, const QString &whatToDo);
    void cleanUpAfterUncleanEnd();
    bool agreementAccepted();
    void createFolders();
    // false when the start-up must end (the list check of the auto-login failed).
    // reconnectOn: ReConnect holds 1 (the start then goes to the tray).
    bool loadSettings(bool &reconnectOn);
    bool autoLogin(const QString &scrambledNumber, const QString &scrambledPassword);
    void restoreBotMode();
    void offerTutorial();
    void openChosenWindows();
    void purgeBlacklist();

    MainWindow &m_window;
    IcqSession &m_session;
    ProgramState &m_state;
    StartupSteps &m_steps;
    int m_autoLoginSlot = 0;
    bool m_headless = false;
};
