#include "mainwindow/main_window.h"

#include "core/namedtimer.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/pictures.h"
#include "mainwindow/windowfit.h"
#include "windowkit/windowkit.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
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
    ChildFrame(QWidget *content, std::function<void()> closed)
        : m_closed(std::move(closed))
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
    std::function<void()> m_closed;
    bool m_closing = false;
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIForm1"));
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
    resize(960, 680);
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
        auto *frame = new ChildFrame(widget, [this] { updateWindowList(); });
        frame->setObjectName(name + QStringLiteral("Frame"));
        m_mdiArea->addSubWindow(frame);
        // Without this the frame shows the toolkit's icon, not the program's.
        frame->setWindowIcon(widget->windowIcon());
        frame->show();
        if (!frame->testAttribute(Qt::WA_Resized))
            frame->resize(frame->sizeHint().boundedTo(m_mdiArea->viewport()->size()));
        WindowFit::widenForCaption(frame, m_mdiArea->viewport()->width());
        // The area placed the frame at the size it had before it took its own: wholly
        // inside the area, whatever its size and wherever the area put it.
        WindowKit::keepInsideArea(frame);
        if (!isVisible())
            m_madeUnseen.append(frame);
        m_mdiArea->setActiveSubWindow(frame);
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

    for (const MainMenuEntry &entry : mainMenuEntries()) {
        const QString name = QString::fromLatin1(entry.name);
        const QString caption = QString::fromUtf8(entry.caption);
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
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_statusBar || watched == m_statusPanel))
        showWindow(QStringLiteral("Form3"));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Unshown, the windows' styles and fonts were not all in place: their sizes come now.
    const QList<QPointer<QMdiSubWindow>> frames = std::exchange(m_madeUnseen, {});
    for (const QPointer<QMdiSubWindow> &frame : frames) {
        if (!frame || frame->isMaximized() || frame->isMinimized())
            continue;
        frame->resize(frame->sizeHint().expandedTo(frame->size()).boundedTo(m_mdiArea->viewport()->size()));
        WindowFit::widenForCaption(frame, m_mdiArea->viewport()->width());
        WindowKit::keepInsideArea(frame);
    }
}

void MainWindow::cascadeInsideArea()
{
    // The toolkit's cascade walks on past the bottom of a small frame; this one starts a
    // new run at the top-left whenever the next window would leave the work area.
    const QRect area = m_mdiArea->viewport()->rect();
    const int step = std::max(8, m_mdiArea->fontMetrics().height() + 8);
    int run = 0;
    for (QMdiSubWindow *frame : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (frame->isHidden() || frame->isMinimized())
            continue;
        if (frame->isMaximized())
            frame->showNormal();
        const QSize size = frame->size().boundedTo(area.size());
        QPoint at(run * step, run * step);
        if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) {
            run = 0;
            at = QPoint(0, 0);
        }
        frame->setGeometry(QRect(area.topLeft() + at, size));
        frame->raise();
        ++run;
    }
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
