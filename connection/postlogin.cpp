/*
 * Runs the steps that follow each bot's sign-on in a fixed order. It arms the timers it was given
 * and switches the view to connected when the bot counts as online. It then logs the log-in, plays
 * the start-up sound and uses up the one-shot hide request.
 */
#include "connection/postlogin.h"

#include "core/namedtimer.h"
#include "files/connectionlogfile.h"
#include "files/startupsound.h"
#include "platform/sound.h"
#include "session/connectionlog.h"
#include "storage/generalsettings.h"

namespace {

// A timer that was not supplied or has been deleted is skipped; an interval of 0 or less keeps the
// timer's own interval.
void enable(NamedTimer *timer, int intervalMs = 0)
{
    if (!timer)
        return;
    if (intervalMs > 0)
        timer->setInterval(intervalMs);
    timer->setEnabled(true);
}

} // namespace

PostLoginActions::PostLoginActions(PostLoginTimers timers, PostLoginView &view)
    : m_timers(std::move(timers))
    , m_view(view)
{}

void PostLoginActions::run(int slot)
{
    // Any secondary bot, not only slot 2: with fixed slots the first line may have another index.
    if (slot > 1)
        enable(m_timers.release);
    // Slot 1 or below always counts as online; a secondary bot counts only while the main bot is
    // signed on. For example, slot 3 signing on first hides the login window but leaves the status
    // text alone.
    const bool online = slot <= 1 || m_view.mainSignedOn();
    m_view.hideLoginWindow();
    if (online)
        m_view.showConnected();
    // The next secondary bot's log-in follows shortly.
    enable(m_timers.nextLogin, 100);
    ConnectionLogFile::prepend(ConnectionLog::LogInText);
    playStartupSound();
    if (online)
        m_view.setStatusText(OnlineText);
    enable(m_timers.savedStatus);
    if (m_hideAfterLogin) {
        // Cleared before hiding, so only the first log-in after the request hides the windows.
        m_hideAfterLogin = false;
        m_view.hideWindows();
    }
}

void PostLoginActions::playStartupSound()
{
    const QString file = StartupSound::file(Settings::read());
    if (!file.isEmpty())
        Sound::instance().play(file);
}
