#include "mainwindow/trayicon.h"

#include "mainwindow/pictures.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

TrayIcon::TrayIcon(QWidget &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_window.installEventFilter(this);
}

TrayIcon::~TrayIcon()
{
    m_window.removeEventFilter(this);
    delete m_icon.data();
}

void TrayIcon::hideToTray()
{
    if (!m_available || !m_available()) {
        m_window.showMinimized();
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("cTray"));
        const QIcon icon = m_window.windowIcon();
        m_icon->setIcon(icon.isNull() ? Pictures::programIcon() : icon);
        m_icon->setToolTip(ToolTip);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    }
    m_icon->show();
    // A window shown a moment ago (the start in the tray) is hidden once the window
    // system has put it on the screen: on X11, withdrawn before the window manager took
    // it in, it may never be mapped again when it is shown.
    QWindow *handle = m_window.windowHandle();
    if (m_window.isVisible() && handle && !handle->isExposed() &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!m_hidePending) {
            m_hidePending = true;
            handle->installEventFilter(this);
            QTimer::singleShot(ExposeWaitMs, this, [this] {
                if (std::exchange(m_hidePending, false))
                    hideNow();
            });
        }
        return;
    }
    hideNow();
}

void TrayIcon::hideNow()
{
    m_hidePending = false;
    // Only a place the window system has given: a window hidden before it was placed and
    // framed would put its title bar above the screen by naming the place it asked for;
    // shown again it is placed anew.
    const QWindow *handle = m_window.windowHandle();
    if (m_window.isVisible() && handle && handle->isExposed()) {
        m_wasMaximized = m_window.isMaximized();
        m_place = m_wasMaximized ? m_window.normalGeometry() : m_window.geometry();
    }
    m_window.hide();
}

void TrayIcon::restore()
{
    m_hidePending = false; // back before it went
    // A saved geometry guesses the manager's frame and puts the window a title bar lower
    // where there is none; the window's own place is exact. Unchanged while the window was
    // hidden, it would not be passed on again, and the manager would place the window
    // anew, as one never shown: naming it makes it a hint the manager keeps.
    if (const QRect place = std::exchange(m_place, {}); !m_window.isVisible() && !place.isEmpty()) {
        m_window.setGeometry(place);
        if (QWindow *handle = m_window.windowHandle())
            handle->setPosition(place.topLeft());
        if (m_wasMaximized)
            m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
    }
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // Back so soon that the window system never took the keyboard from the window: it
    // reports no change, and the widgets, which lost their active window with the hiding,
    // would wait for one. The window is told it is active again here.
    if (QGuiApplication::focusWindow() == m_window.windowHandle() && m_window.windowHandle() &&
        !m_window.isActiveWindow()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(&m_window);
        QT_WARNING_POP
    }
    if (m_icon)
        m_icon->hide();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // The left button's click; the right button does nothing visible.
    if (reason == QSystemTrayIcon::Trigger)
        restore();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    // However the window comes back, the icon goes.
    if (watched == &m_window && event->type() == QEvent::Show && m_icon && !m_hidePending)
        m_icon->hide();
    if (event->type() == QEvent::Expose && watched == m_window.windowHandle() && m_hidePending &&
        m_window.windowHandle()->isExposed())
        QTimer::singleShot(0, this, [this] {
            if (m_hidePending)
                hideNow();
        });
    return QObject::eventFilter(watched, event);
}
