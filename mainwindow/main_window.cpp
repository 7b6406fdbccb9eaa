#include "mainwindow/main_window.h"

#include "core/namedtimer.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/pictures.h"
#include "mainwindow/windowfit.h"
#include "recordwindows/statuschoice_window.h"
#include "windowkit/windowkit.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QtDebug>

#include <functional>
#include <utility>

namespace {

// The frame of a child window. A window inside the MDI area cannot close its frame
// itself (its window() is the main window), so when it closes itself the frame
// follows; the window is then gone, as after closing the frame.
class ChildFrame : public QMdiSubWindow
{
public:
    ChildFrame(QWidget *content, std::function<void(QMdiSubWindow *)> closing, std::function<void()> closed)
        : m_beforeClose(std::move(closing))
        , m_closed(std::move(closed))
    {
        setWidget(content);
        setAttribute(Qt::WA_DeleteOnClose);
        content->installEventFilter(this);
    }

protected:
    // Escape that no control of the window took closes it as its close button does: the
    // window's own close rules still apply.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !isMinimized()) {
            event->accept();
            close();
            return;
        }
        QMdiSubWindow::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        if (m_beforeClose)
            m_beforeClose(this);
        m_closing = true;
        QMdiSubWindow::closeEvent(event);
        m_closing = false;
        if (event->isAccepted() && m_closed)
            m_closed();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched == widget() && !m_closing) {
            // Whether the window accepted its close is known only after its handler.
            QTimer::singleShot(0, this, [this] {
                QWidget *content = widget();
                if (content && !content->isHidden())
                    return;
                delete content;
                close();
            });
        }
        return QMdiSubWindow::eventFilter(watched, event);
    }

private:
    std::function<void(QMdiSubWindow *)> m_beforeClose;
    std::function<void()> m_closed;
    bool m_closing = false;
};

QWidget *keyboardTarget(QWidget *content)
{
    return WindowKit::keyboardTarget(content);
}

// Hands the keyboard to a window; while the main window is not active (a box is up, or
// it is not shown yet) the control is noted for when the main window is active again,
// so the child that had the keyboard before does not take it back then.
void giveKeyboard(QWidget *content)
{
    if (QWidget *target = keyboardTarget(content))
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QLatin1String(RosterKey));
    setWindowTitle(QStringLiteral("Korvane"));
    setWindowIcon(Pictures::programIcon());
    // No toolbar toggling menu: the toolbar is always there.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdiArea);

    m_timers = new TimerRegistry(this);
    m_timers->setObjectName(QStringLiteral("timers"));

    buildMenus();
    buildToolbar();
    buildStatusBar();

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateWindowList);
    // The area hands an activated frame's keyboard to its first control that takes Tab,
    // even a disabled one, which cannot: the keyboard then stays in the window behind.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *frame) {
        if (!frame || frame->isHidden())
            return;
        if (const QWidget *focus = QApplication::focusWidget(); !focus || !frame->isAncestorOf(focus))
            WindowKit::giveKeyboard(frame);
    });
    // However the frame shrinks (by the operator, maximized on a small screen), the
    // windows inside it follow.
    m_mdiArea->viewport()->installEventFilter(this);
    fitToScreen();
}

MainWindow::~MainWindow()
{
    // Tear the windows down while this object is still whole: their destruction
    // must not reach back into a half-destroyed main window.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    for (const QPointer<QWidget> &window : std::as_const(m_openWindows)) {
        if (window && window->isWindow())
            delete window.data();
    }
    delete m_mdiArea;
    m_mdiArea = nullptr;
}

QWidget *MainWindow::showWindow(const QString &name)
{
    if (QWidget *open = findWindow(name)) {
        QWidget *frame = frameOf(name);
        if (frame->isMinimized())
            frame->showNormal();
        else
            frame->show();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
            // The main window may have shrunk since the frame was placed.
            WindowKit::keepInsideArea(sub);
            m_mdiArea->setActiveSubWindow(sub);
            if (!isActiveWindow())
                giveKeyboard(open);
        } else {
            frame->raise();
            frame->activateWindow();
        }
        return open;
    }

    if (!m_roster.contains(name)) {
        qWarning("MDIForm1: no window named %s", qPrintable(name));
        return nullptr;
    }
    QWidget *widget = m_roster.create(name, this);
    if (!widget) {
        qWarning("MDIForm1: window %s could not be made", qPrintable(name));
        return nullptr;
    }
    m_openWindows.insert(name, widget);

    if (m_roster.placement(name) == WindowRoster::Placement::Child) {
        // Windows the start-up opens before this one is shown: the area takes its size
        // only when the layout runs, and a frame bounded by an unlaid area is a title bar.
        if (QLayout *own = layout(); own && !isVisible())
            own->activate();
        auto *frame = new ChildFrame(
            widget, [this](QMdiSubWindow *closing) { noteStackBeforeClose(closing); },
            [this] {
                updateWindowList();
                activateNextChild();
            });
        frame->setObjectName(name + QLatin1String(FrameSuffix));
        m_mdiArea->addSubWindow(frame);
        // Without this the frame shows the toolkit's icon, not the program's.
        frame->setWindowIcon(widget->windowIcon());
        frame->show();
        if (!frame->testAttribute(Qt::WA_Resized))
            frame->resize(frame->sizeHint().boundedTo(m_mdiArea->viewport()->size()));
        WindowFit::widenForCaption(frame, m_mdiArea->viewport()->width());
        WindowKit::widenForScrollBar(frame);
        // The area placed the frame at the size it had before it took its own: wholly
        // inside the area, whatever its size and wherever the area put it.
        WindowKit::keepInsideArea(frame);
        if (!isVisible())
            m_madeUnseen.append(frame);
        m_mdiArea->setActiveSubWindow(frame);
        if (!isActiveWindow())
            giveKeyboard(widget);
    } else {
        if (!widget->isWindow())
            widget->setParent(this, widget->windowFlags() | Qt::Window);
        widget->setAttribute(Qt::WA_DeleteOnClose);
        // Only the main window's close ends the program, also while it sits in the tray.
        widget->setAttribute(Qt::WA_QuitOnClose, false);
        widget->show();
        WindowFit::widenForCaption(widget, widget->screen()->availableGeometry().width());
        widget->raise();
        widget->activateWindow();
    }
    return widget;
}

bool MainWindow::registerFactory(const QString &name, Factory factory)
{
    return m_roster.registerFactory(name, std::move(factory));
}

void MainWindow::addWindow(const QString &name, const QString &caption, Placement placement, Factory factory)
{
    m_roster.addWindow(name, caption, placement, std::move(factory));
}

QWidget *MainWindow::findWindow(const QString &name) const
{
    QWidget *widget = m_openWindows.value(name).data();
    if (!widget)
        return nullptr;
    QWidget *frame = frameOf(name);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        // A closed frame leaves the area at once but is deleted only later.
        return m_mdiArea->subWindowList().contains(sub) ? widget : nullptr;
    }
    // Closing clears WA_DeleteOnClose while the deletion is pending.
    return frame && frame->testAttribute(Qt::WA_DeleteOnClose) ? widget : nullptr;
}

QAction *MainWindow::action(const QString &name) const
{
    return m_actions.value(name);
}

QMenu *MainWindow::menu(const QString &name) const
{
    return m_menus.value(name);
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusPanel->setText(text);
}

QString MainWindow::statusText() const
{
    return m_statusPanel->text();
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    // The letters each menu has given out, the bar's under the empty name.
    QHash<QString, QString> taken;
    for (const MainMenuEntry &entry : mainMenuEntries()) {
        const QString name = QString::fromLatin1(entry.name);
        QString caption = QString::fromUtf8(entry.caption);
        if (entry.kind != MainMenuEntry::Separator)
            caption = withMnemonic(caption, &taken[QString::fromLatin1(entry.parent ? entry.parent : "")]);
        QMenu *parentMenu = entry.parent ? m_menus.value(QString::fromLatin1(entry.parent)) : nullptr;

        QAction *action = nullptr;
        switch (entry.kind) {
        case MainMenuEntry::Menu: {
            QMenu *menu = parentMenu ? parentMenu->addMenu(caption) : bar->addMenu(caption);
            menu->setObjectName(name);
            m_menus.insert(name, menu);
            action = menu->menuAction();
            break;
        }
        case MainMenuEntry::Separator:
            action = parentMenu->addSeparator();
            break;
        case MainMenuEntry::Item:
            action = new QAction(caption, this);
            if (parentMenu)
                parentMenu->addAction(action);
            else
                bar->addAction(action);
            break;
        }

        action->setObjectName(name);
        action->setCheckable(entry.flags & MainMenuEntry::Checkable);
        action->setChecked(entry.flags & MainMenuEntry::Checked);
        action->setEnabled(!(entry.flags & MainMenuEntry::Disabled));
        if (entry.flags & MainMenuEntry::WindowList)
            m_windowListMenu = parentMenu;
        if (entry.opens) {
            const QString window = QString::fromLatin1(entry.opens);
            connect(action, &QAction::triggered, this, [this, window] { showWindow(window); });
        }
        m_actions.insert(name, action);
    }

    // F10 opens the first menu, as on a desktop; the letters open each one with Alt.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [bar] {
        const QList<QAction *> menus = bar->actions();
        if (!menus.isEmpty())
            bar->setActiveAction(menus.first());
    });

    connect(action(QStringLiteral("soft_kask")), &QAction::triggered, this, &MainWindow::cascadeInsideArea);
    if (m_windowListMenu)
        connect(m_windowListMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowList);
}

void MainWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    for (const ToolbarEntry &entry : toolbarEntries()) {
        const QString key = QString::fromLatin1(entry.key);
        const QString toolTip = QString::fromUtf8(entry.toolTip);
        auto *button =
            new QAction(Pictures::toolbarPicture(QString::fromLatin1(entry.picture)), toolTip, this);
        button->setObjectName(key);
        button->setToolTip(toolTip);
        m_toolbar->addAction(button);
        if (QWidget *widget = m_toolbar->widgetForAction(button))
            widget->setObjectName(key);
        const QString window = QString::fromLatin1(entry.opens);
        connect(button, &QAction::triggered, this, [this, window] { showWindow(window); });
        m_actions.insert(key, button);
    }
}

void MainWindow::buildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(m_statusBar);

    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setObjectName(QStringLiteral("Panel1"));
    m_statusBar->addWidget(m_statusPanel, 1);
    m_statusBar->installEventFilter(this);
    m_statusPanel->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Not while hidden: the area has no size of its own before the first layout.
    if (event->type() == QEvent::Resize && m_mdiArea && watched == m_mdiArea->viewport() && isVisible())
        keepChildrenInsideArea();
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_statusBar || watched == m_statusPanel))
        showWindow(QLatin1String(StatusChoiceWindow::RosterKey));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!std::exchange(m_placed, true)) {
        fitToScreen();
        // The window manager's frame may come only after the window is shown.
        QTimer::singleShot(0, this, &MainWindow::fitToScreen);
    }
    // Unshown, the windows' styles and fonts were not all in place: their sizes come now.
    const QList<QPointer<QMdiSubWindow>> frames = std::exchange(m_madeUnseen, {});
    for (const QPointer<QMdiSubWindow> &frame : frames) {
        if (!frame || frame->isMaximized() || frame->isMinimized())
            continue;
        frame->resize(frame->sizeHint().expandedTo(frame->size()).boundedTo(m_mdiArea->viewport()->size()));
        WindowFit::widenForCaption(frame, m_mdiArea->viewport()->width());
        WindowKit::widenForScrollBar(frame);
        WindowKit::keepInsideArea(frame);
    }
}

QWidget *MainWindow::showWindowBehind(const QString &name)
{
    // The current window, also while the main window itself is not active.
    const QPointer<QMdiSubWindow> active = m_mdiArea->currentSubWindow();
    const QPointer<QWidget> focus = active ? keyboardTarget(active->widget()) : nullptr;
    QWidget *shown = showWindow(name);
    if (!active || !shown || active == WindowKit::frameOf(shown) || active->isHidden())
        return shown;
    m_mdiArea->setActiveSubWindow(active);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    return shown;
}

void MainWindow::fitToScreen()
{
    // The design size where the screen's available area has room for it, else that room,
    // and the whole frame inside it. Before the window manager has framed the window its
    // frame is not known: a title bar's height and borders are kept free for it. A size
    // someone gave the window since is theirs.
    const QScreen *where = screen();
    if (!where || isMaximized() || isFullScreen() || (m_placed && size() != m_fittedSize))
        return;
    const QRect available = where->availableGeometry();
    QSize decoration = frameGeometry().size() - geometry().size();
    if (decoration.isEmpty()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        decoration =
            QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border);
    }
    const QSize room = (available.size() - decoration).expandedTo(minimumSizeHint());
    m_fittedSize = DesignSize.boundedTo(room);
    if (m_fittedSize != size())
        resize(m_fittedSize);
    if (!m_placed)
        return;
    QRect outer = frameGeometry();
    if (!available.contains(outer)) {
        outer.moveLeft(std::clamp(outer.left(), available.left(),
                                  std::max(available.left(), available.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), available.top(),
                                 std::max(available.top(), available.bottom() + 1 - outer.height())));
        move(outer.topLeft());
    }
}

void MainWindow::keepChildrenInsideArea()
{
    for (QMdiSubWindow *frame : m_mdiArea->subWindowList()) {
        if (!frame->isHidden())
            WindowKit::keepInsideArea(frame);
    }
}

void MainWindow::noteStackBeforeClose(QMdiSubWindow *closing)
{
    // Only the active frame's close hands the activation on. The area hands it to the next
    // frame in opening order and raises that one: the stack is taken before.
    m_stackBeforeClose.clear();
    m_closingActive = closing == m_mdiArea->currentSubWindow();
    if (!m_closingActive)
        return;
    for (QMdiSubWindow *frame : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (frame != closing)
            m_stackBeforeClose.append(frame);
    }
}

void MainWindow::activateNextChild()
{
    // The closing frame leaves the area only once its close has run to its end.
    QTimer::singleShot(0, this, [this] {
        QList<QPointer<QMdiSubWindow>> stack = std::exchange(m_stackBeforeClose, {});
        const bool wasActive = std::exchange(m_closingActive, false);
        if (!m_mdiArea || (!wasActive && m_mdiArea->currentSubWindow()))
            return;
        if (stack.isEmpty()) {
            for (QMdiSubWindow *frame : m_mdiArea->subWindowList(QMdiArea::StackingOrder))
                stack.append(frame);
        }
        WindowKit::activateTopmost(m_mdiArea, stack);
    });
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // After the toolkit has handed out the focus of the activation.
    QTimer::singleShot(0, this, [this] {
        if (!isActiveWindow() || !m_mdiArea)
            return;
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus != this && isAncestorOf(focus))
            return;
        if (QMdiSubWindow *current = m_mdiArea->currentSubWindow(); current && !current->isHidden())
            giveKeyboard(current->widget());
    });
}

void MainWindow::cascadeInsideArea()
{
    // Each window one step right of and below the one before, shrunk to the room left
    // there, so every window's icon and caption stay in sight and the active one stays on
    // top. Where a window has no
    // room left on that line, even at its least size, it goes to the first place from
    // the top-left where it covers no caption of the windows before it. The toolkit's
    // own cascade walks on past the bottom of the area.
    const QRect area = m_mdiArea->viewport()->rect();
    QList<QMdiSubWindow *> frames;
    for (QMdiSubWindow *frame : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (!frame->isHidden() && !frame->isMinimized())
            frames.append(frame);
    }
    if (frames.isEmpty())
        return;
    // The windows that need the most room go first, lowest: the smaller ones then find
    // places over them that leave their captions free.
    const QSize room = area.size();
    const auto leastArea = [room](const QMdiSubWindow *frame) {
        const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize()).boundedTo(room);
        return qint64(least.width()) * least.height();
    };
    std::stable_sort(
        frames.begin(), frames.end(),
        [&leastArea](const QMdiSubWindow *a, const QMdiSubWindow *b) { return leastArea(a) > leastArea(b); });
    // The active window goes last, on top of the others, as it was.
    QMdiSubWindow *active = m_mdiArea->currentSubWindow();
    std::stable_partition(frames.begin(), frames.end(),
                          [active](const QMdiSubWindow *frame) { return frame != active; });
    const int titleHeight =
        frames.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.first());
    const int step = std::max({8, titleHeight + 4, m_mdiArea->fontMetrics().height() + 8});

    // Of each title bar placed, its icon and whole caption, and its icon and the start of
    // its caption: where no place leaves every caption whole, the starts stay in sight.
    QList<QRect> captions;
    QList<QRect> starts;
    QPoint next(0, 0);
    for (QMdiSubWindow *frame : std::as_const(frames)) {
        if (frame->isMaximized())
            frame->showNormal();
        const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize()).boundedTo(area.size());
        const QSize wanted = frame->size().boundedTo(area.size()).expandedTo(least);
        // The frame at a place, shrunk to the room right of and below it; empty where even
        // its least size does not fit or it would cover one of the kept title bar parts.
        const auto placedAt = [&](const QPoint &at, const QList<QRect> &kept) -> QRect {
            const QSize size = wanted.boundedTo(QSize(area.width() - at.x(), area.height() - at.y()));
            if (size.width() < least.width() || size.height() < least.height())
                return {};
            const QRect rect(at, size);
            for (const QRect &title : kept) {
                if (rect.intersects(title))
                    return {};
            }
            return rect;
        };
        QRect place;
        for (const QList<QRect> *kept : {&captions, &starts}) {
            place = placedAt(next, *kept);
            for (int y = 0; place.isEmpty() && y + least.height() <= area.height(); y += step) {
                for (int x = 0; place.isEmpty() && x + least.width() <= area.width(); x += step)
                    place = placedAt(QPoint(x, y), *kept);
            }
            if (!place.isEmpty())
                break;
        }
        // No free place at all: on along the line, as near as it fits.
        if (place.isEmpty()) {
            const QPoint at(std::min(next.x(), area.width() - least.width()),
                            std::min(next.y(), area.height() - least.height()));
            place = QRect(at, wanted.boundedTo(QSize(area.width() - at.x(), area.height() - at.y())));
        }
        frame->setGeometry(place.translated(area.topLeft()));
        frame->raise();
        captions.append(QRect(place.topLeft(),
                              QSize(WindowFit::captionNeed(frame), titleHeight).boundedTo(place.size())));
        starts.append(QRect(place.topLeft(), QSize(2 * step, titleHeight).boundedTo(place.size())));
        next = place.topLeft() + QPoint(step, step);
    }
    if (active && frames.contains(active))
        m_mdiArea->setActiveSubWindow(active);
}

void MainWindow::updateWindowList()
{
    if (!m_windowListMenu)
        return;
    // Entries go later: this may run inside one of their own triggered signals.
    for (QAction *entry : std::as_const(m_windowListEntries)) {
        m_windowListMenu->removeAction(entry);
        entry->deleteLater();
    }
    m_windowListEntries.clear();

    QMdiSubWindow *current = m_mdiArea->currentSubWindow();
    const QList<QMdiSubWindow *> frames = m_mdiArea->subWindowList();
    for (QMdiSubWindow *frame : frames) {
        QWidget *content = frame->widget();
        // A window hidden by its own code is not open for the operator.
        if (frame->isHidden() || (content && content->isHidden()))
            continue;
        QString title = content ? content->windowTitle() : frame->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *entry = new QAction(title, m_windowListMenu);
        entry->setObjectName(QStringLiteral("openWindow_") +
                             (content ? content->objectName() : frame->objectName()));
        entry->setCheckable(true);
        entry->setChecked(frame == current);
        const QPointer<QMdiSubWindow> target(frame);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            else
                target->show();
            m_mdiArea->setActiveSubWindow(target);
        });
        m_windowListMenu->addAction(entry);
        m_windowListEntries.append(entry);
    }
}

QWidget *MainWindow::frameOf(const QString &name) const
{
    QWidget *widget = m_openWindows.value(name).data();
    if (!widget)
        return nullptr;
    return WindowKit::frameOf(widget);
}
