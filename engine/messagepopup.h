#pragma once

#include "core/namedtimer.h"
#include "pipeline/messagestate.h"

#include <QPointer>
#include <QString>

#include <optional>

// What the popup window does for the popup logic; MessagePopupWindow is the real one.
class PopupView
{
public:
    virtual ~PopupView() = default;
    // Shows the two lines without taking the focus.
    virtual void showPopup(const QString &senderLine, const QString &messageLine) = 0;
    // Above all other windows or not.
    virtual void setTopmost(bool on) = 0;
    virtual void hidePopup() = 0;
};

// The new-message popup: shows who wrote and what when the popup page says so, and
// hides it with Timer2 the display time after the latest message.
class MessagePopup
{
public:
    // The popup timer's object name, as the operator's documentation has it.
    static constexpr char TimerName[] = "Timer2";
    static constexpr int DefaultTimeMs = 3000;

    struct Settings
    {
        bool show = false;
        bool topmost = false;
        int timeMs = DefaultTimeMs;
    };

    // timer2 is the popup stage's Timer2 (not owned); this becomes its tick handler.
    // view may be nullptr (no window, the timer still runs).
    // view must outlive this object.
    MessagePopup(NamedTimer &timer2, PopupView *view);
    ~MessagePopup();
    MessagePopup(const MessagePopup &) = delete;
    MessagePopup &operator=(const MessagePopup &) = delete;

    // The popup page's keys; nullopt when the general settings file is missing or empty.
    static std::optional<Settings> settings();

    void showMessagePopup(const MessageState &state);
    void hidePopup();

    // Without a screen nobody sees the popup: showMessagePopup() then does nothing (no
    // settings read, no window touched, Timer2 never armed), and a popup up is hidden.
    void setHeadless(bool on);
    bool isHeadless() const { return m_headless; }
    // How often showMessagePopup() did its work in this process; tests read it.
    static quint64 workCount();

private:
    QPointer<NamedTimer> m_timer2;
    PopupView *m_view;
    bool m_headless = false;
};
