#pragma once

#include "mainwindow/windowroster.h"
#include "windowkit/windowhost.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class TimerRegistry;

// The program's main window: an MDI frame with the menus, the toolbar, the status
// bar and the named timers. It creates, finds and raises every other window;
// what the menu items do beyond opening windows is connected by their owners
// through action().
class MainWindow : public QMainWindow, public WindowHost
{
    Q_OBJECT
public:
    // The key the operator's documentation knows the main window by.
    static constexpr char RosterKey[] = "MDIForm1";
    // A child window's frame in the area is named after the window, with this after it.
    static constexpr char FrameSuffix[] = "Frame";

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Every timer of the program, listed by the part that owns it as it is installed; the
    // main window owns none.
    TimerRegistry &timers() const { return *m_timers; }

    // The windows this frame opens; register real factories here.
    WindowRoster &roster() { return m_roster; }
    const WindowRoster &roster() const { return m_roster; }

    // Shows the named window without blocking: created on first use, brought to the
    // front when open already. Returns the window's own widget (for child windows
    // not the MDI sub-window around it); nullptr for a name the roster does not know.
    QWidget *showWindow(const QString &name) override;
    // Shows it where it goes without taking the keyboard from the active window.
    QWidget *showWindowBehind(const QString &name) override;
    // The open window of that name, or nullptr.
    QWidget *findWindow(const QString &name) const override;
    // The roster's entries, for the subsystems' install functions.
    bool registerFactory(const QString &name, Factory factory) override;
    void addWindow(const QString &name, const QString &caption, Placement placement,
                   Factory factory = Factory()) override;
    // The widget's own show() and the frame's typed show<T>(name) side by side.
    using QMainWindow::show;
    using WindowHost::show;

    // A menu item, separator, submenu or toolbar button by its name; nullptr if none.
    QAction *action(const QString &name) const;
    // A menu or submenu by its name; nullptr if none.
    QMenu *menu(const QString &name) const;

    // Panel 1 of the status bar.
    void setStatusText(const QString &text);
    QString statusText() const;

    QMdiArea *mdiArea() const { return m_mdiArea; }

protected:
    // A double click on the status bar, which shows the bot's status, opens the status
    // choice window.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Frames the start-up made while this window was hidden take their real size now.
    void showEvent(QShowEvent *event) override;
    // Active again with the keyboard nowhere (after a box went): the current child gets it.
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void updateWindowList();
    void cascadeInsideArea();
    // Within the screen's available area, at the design size where it fits.
    void fitToScreen();
    // Every child frame back inside the area after the area changed.
    void keepChildrenInsideArea();
    // Before a child closes: the stack it leaves, where it was the active one.
    void noteStackBeforeClose(QMdiSubWindow *closing);
    // After a child closed: the topmost one left becomes active, as on a desktop.
    void activateNextChild();
    // The frame around an open window: its MDI sub-window or the window itself.
    QWidget *frameOf(const QString &name) const;

    QMdiArea *m_mdiArea = nullptr;
    QToolBar *m_toolbar = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusPanel = nullptr;
    TimerRegistry *m_timers = nullptr;
    WindowRoster m_roster;

    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QMenu *m_windowListMenu = nullptr;
    QList<QAction *> m_windowListEntries;
    QHash<QString, QPointer<QWidget>> m_openWindows;
    QList<QPointer<QMdiSubWindow>> m_madeUnseen;
    QList<QPointer<QMdiSubWindow>> m_stackBeforeClose; // bottom first
    // Whether the frame closing was the active one. A flag, not a pointer to it: a frame
    // closed from the event loop (its close button, Escape) is deleted before the next
    // child is activated.
    bool m_closingActive = false;
    static constexpr QSize DesignSize{960, 680};
    bool m_placed = false; // fitted to the screen at its first showing
    QSize m_fittedSize;    // the size fitToScreen() gave it
};
