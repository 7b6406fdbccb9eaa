#pragma once

#include "core/namedtimer.h"

#include <QPointer>
#include <QString>

// What the post-login actions change in the windows; the many-bot layer of the main
// window implements it.
class PostLoginView
{
public:
    virtual ~PostLoginView() = default;
    virtual void hideLoginWindow() = 0;
    // "Подключиться" off, "Отключиться" on.
    virtual void showConnected() = 0;
    virtual void setStatusText(const QString &text) = 0;
    // The login window and the main window go to the tray.
    virtual void hideWindows() = 0;
    // Whether the main bot is signed on. A secondary bot's sign-on shows the bot online
    // only then: the status bar and the menus speak of the main bot.
    virtual bool mainSignedOn() const = 0;
};

// The timers a log-in arms, each owned by the part it drives; nullptr: none to arm.
struct PostLoginTimers
{
    QPointer<NamedTimer> release;     // "timer_chat", the distribution's idle release
    QPointer<NamedTimer> nextLogin;   // "rasperd", the secondary bots' log-in chain
    QPointer<NamedTimer> savedStatus; // "Timer9", the saved status
};

// Runs after every bot's sign-on: the main window goes online, the next secondary bot's
// log-in, the idle release and the saved-status restore are armed, and the log-in is
// written to the day's connection log.
class PostLoginActions
{
public:
    static inline const QString OnlineText = QStringLiteral("Статус бота: онлайн");

    // view is not owned and outlives the actions.
    PostLoginActions(PostLoginTimers timers, PostLoginView &view);

    void run(int slot);

    // A one-shot request of the start-up: hide the windows after the next log-in.
    void setHideAfterLogin(bool hide) { m_hideAfterLogin = hide; }
    bool hideAfterLogin() const { return m_hideAfterLogin; }

    // The start-up and log-in sound of the general settings, unless sounds are off.
    static void playStartupSound();

private:
    PostLoginTimers m_timers;
    PostLoginView &m_view;
    bool m_hideAfterLogin = false;
};
