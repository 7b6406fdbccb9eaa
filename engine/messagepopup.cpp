/*
 * Shows a new-message popup through a PopupView and hides it when the NamedTimer it took over
 * ticks. Each showMessagePopup() reads the general settings again, applies topmost even when
 * showing is off, and arms the timer with the display time. hidePopup() hides the view and disarms
 * the timer.
 */
#include "engine/messagepopup.h"

#include "core/namedtimer.h"
#include "storage/generalsettings.h"

namespace {
// Counts the calls that got past the headless check, including those that found no settings.
quint64 popupWork = 0;
} // namespace

MessagePopup::MessagePopup(NamedTimer &timer2, PopupView *view)
    : m_timer2(&timer2)
    , m_view(view)
{
    m_timer2->setHandler([this] { hidePopup(); });
}

MessagePopup::~MessagePopup()
{
    // The QPointer is null once the timer has been destroyed, so a timer that is gone is not
    // touched.
    if (m_timer2)
        m_timer2->setHandler({});
}

std::optional<MessagePopup::Settings> MessagePopup::settings()
{
    const ::Settings file = ::Settings::read();
    if (file.isEmpty())
        return std::nullopt;
    Settings found;
    found.show = file.popupOn();
    found.topmost = file.popupTopmost();
    found.timeMs = file.popupTimeMs();
    return found;
}

void MessagePopup::showMessagePopup(const MessageState &state)
{
    if (m_headless)
        return;
    ++popupWork;
    const std::optional<Settings> popup = settings();
    if (!popup)
        return;
    if (m_view) {
        m_view->setTopmost(popup->topmost);
        if (popup->show)
            m_view->showPopup(QStringLiteral("От кого : ") + state.senderUin,
                              QStringLiteral("Сообщение : ") + state.messageText);
    }
    if (!m_timer2)
        return;
    m_timer2->setInterval(popup->timeMs);
    m_timer2->setEnabled(true);
}

void MessagePopup::hidePopup()
{
    if (m_view)
        m_view->hidePopup();
    if (m_timer2)
        m_timer2->setEnabled(false);
}

void MessagePopup::setHeadless(bool on)
{
    m_headless = on;
    if (on)
        hidePopup();
}

quint64 MessagePopup::workCount()
{
    return popupWork;
}
