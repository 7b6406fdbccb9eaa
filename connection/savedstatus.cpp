/*
 * Sets the saved online status again after a log-in, tells the callback which code was set, and
 * flips the remember setting for the check box.
 */
#include "connection/savedstatus.h"

#include "core/namedtimer.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"

SavedStatus::SavedStatus(IcqSession &session, TimerRegistry &timers, std::function<void(int code)> restored)
    : m_session(session)
    , m_restored(std::move(restored))
{
    timers.add(m_timer9);
}

int SavedStatus::statusToRestore()
{
    const Settings settings = Settings::read();
    // The saved code is used only when SaveStatus is explicitly true; a missing entry counts as
    // off and gives 0.
    return settings.saveStatus().value_or(false) ? settings.savedStatus() : 0;
}

void SavedStatus::restoreStatus()
{
    if (const int code = statusToRestore()) {
        m_session.setOnlineStatus(code);
        if (m_restored)
            m_restored(code);
    }
    // The timer goes off whether or not a status was set, so each log-in's enable yields one
    // restore.
    m_timer9.setEnabled(false);
}

bool SavedStatus::toggleRemember(bool checked)
{
    // The argument is the check mark before the click, hence the negation.
    const bool remember = !checked;
    // The check box shows the choice; a choice the disk refused is the storage layer's report.
    (void)Settings::writeSaveStatus(remember);
    return remember;
}
