// The operator's windows on a real desktop: an X display of a given size with the openbox
// window manager, which frames, places and focuses the main window as on the operator's
// machine (run_wm_test.sh starts both; CTest runs this at several screen sizes and
// scales). Without the display or the manager the cases skip and say why.
#include "app/botapplication.h"
#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/side_windows.h"
#include "connectionwindows/login_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/trayicon.h"
#include "mainwindow/windowfit.h"
#include "recordwindows/send_message_window.h"
#include "settings/supportcontacts.h"
#include "settingswindows/about_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/help_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/support_window.h"
#include "settingswindows/tutorial_window.h"
#include "storage/generalsettings.h"
#include "support/controls.h"
#include "support/offlineprogram.h"
#include "windowkit/windowkit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionButton>
#include <QStyleOptionTitleBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <QtDebug>

#include <cmath>
#include <functional>

namespace {

constexpr int Timeout = 20000;

// Whether a window manager has claimed the display, as the desktop standard has it say.
bool windowManagerRunning()
{
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        return false;
    QProcess root;
    root.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!root.waitForFinished(Timeout))
        return false;
    return QString::fromLocal8Bit(root.readAllStandardOutput()).contains(QLatin1String("window id"));
}

// The window the manager has given the keyboard to, as it tells the desktop.
WId activeWindow()
{
    QProcess root;
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    if (!root.waitForFinished(Timeout))
        return 0;
    const QString said = QString::fromLocal8Bit(root.readAllStandardOutput());
    return said.section(QLatin1Char('#'), 1).trimmed().toULongLong(nullptr, 16);
}

} // namespace

class tst_DesktopWindows : public OfflineProgram
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowOpensFramedWithinTheScreen();
    void everyWindowReachable();
    void frameComesBackFromTheTrayWhereItWas_data();
    void frameComesBackFromTheTrayWhereItWas();
    void keyboardComesBackFromTheTray_data();
    void keyboardComesBackFromTheTray();
    void startsInTheTrayAndComesBackWhole();
    void helpWindowOpensWithinTheScreen();
    void closingActivatesTheTopmostLeft_data();
    void closingActivatesTheTopmostLeft();
    void keyboardGoesToTheWindowThatLooksActive_data();
    void keyboardGoesToTheWindowThatLooksActive();
    void cascadeKeepsEveryCaption();
    void captionsWhole();
    void settingsTabsInSight();
    void tabGoesThroughEveryControl();
    void escapeClosesTheHelpWindow();
    void supportTopicsFromTheKeyboard_data();
    void supportTopicsFromTheKeyboard();
    void menuCaptionsKeptWithALetterEach();
    void menusOpenFromTheKeyboard_data();
    void menusOpenFromTheKeyboard();
    void keyboardInTheMainWindowAtStart();

private:
    // The program started as the operator starts it: the main window shown and given the
    // keyboard by the window manager.
    void startProgram();
    // A key pressed on the keyboard: through the X server to the window the manager gave
    // the keyboard to, where xdotool is installed.
    void pressKey(Qt::Key key, const char *name);
    // A click of the left button through the X server, by xdotool.
    void click(QWidget *widget, const QPoint &at);
    // Closes a child window as the operator does: Escape, or its frame's close button.
    void closeChild(QMdiSubWindow *frame, bool byButton);
    QRect available() const { return main().screen()->availableGeometry(); }
    // The main window's frame as the window system has it. (QWidget::frameGeometry() keeps
    // the frame it knew before the window was hidden.)
    QRect frameGeometry() const { return main().windowHandle()->frameGeometry(); }
    bool hasKeyboard(const QWidget *frame) const
    {
        return QApplication::focusWidget() && frame->isAncestorOf(QApplication::focusWidget());
    }
};

void tst_DesktopWindows::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display: run through run_wm_test.sh with Xvfb (xvfb-run) installed");
    if (qEnvironmentVariableIsEmpty("KORVANE_WINDOW_MANAGER"))
        QSKIP("needs the openbox window manager (packages.txt): without it the display has none");
    QDeadlineTimer started(Timeout);
    while (!windowManagerRunning() && !started.hasExpired())
        QTest::qWait(100);
    if (!windowManagerRunning())
        QSKIP("openbox did not start on the test display (or xprop, of x11-utils, is missing)");
    // The test's clicks follow each other faster than an operator's: none of them, at the
    // place of the one before, is a double click.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1);
    // The screen run_wm_test.sh asked for, at its scale.
    const QStringList size = qEnvironmentVariable("KORVANE_SCREEN").split(QLatin1Char('x'));
    QCOMPARE(size.size(), 2);
    const double scale = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")
                             ? 1.0
                             : qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QVERIFY2(std::abs(screen->geometry().width() * scale - size.at(0).toInt()) <= scale &&
                 std::abs(screen->geometry().height() * scale - size.at(1).toInt()) <= scale,
             qPrintable(describe(screen->geometry())));
}

void tst_DesktopWindows::init()
{
    setUpProgram();
}

void tst_DesktopWindows::cleanup()
{
    tearDownProgram();
}

void tst_DesktopWindows::startProgram()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowExposed(&main(), Timeout));
    QVERIFY(QTest::qWaitForWindowActive(&main(), Timeout));
}

void tst_DesktopWindows::pressKey(Qt::Key key, const char *name)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        QTest::keyClick(QGuiApplication::focusWindow(), key);
        return;
    }
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("key"), QString::fromLatin1(name)}), 0);
}

void tst_DesktopWindows::click(QWidget *widget, const QPoint &at)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY(!xdotool.isEmpty());
    // xdotool counts the screen's own pixels, not the scaled ones.
    const QPoint global = widget->mapToGlobal(at);
    const qreal ratio = widget->devicePixelRatioF();
    QCOMPARE(
        QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(qRound(global.x() * ratio)),
                                    QString::number(qRound(global.y() * ratio)), QStringLiteral("click"),
                                    QStringLiteral("1")}),
        0);
}

void tst_DesktopWindows::closeChild(QMdiSubWindow *frame, bool byButton)
{
    if (!byButton) {
        QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frame), Timeout);
        pressKey(Qt::Key_Escape, "Escape");
        return;
    }
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.titleBarState = frame->windowState();
    option.titleBarFlags = frame->windowFlags();
    option.subControls = QStyle::SC_All;
    option.rect =
        QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame));
    const QRect button =
        frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, frame);
    QVERIFY(!button.isEmpty());
    click(frame, button.center());
}

void tst_DesktopWindows::mainWindowOpensFramedWithinTheScreen()
{
    startProgram();
    // The manager's frame is around it, and the whole of it, title bar included, is on the
    // screen.
    QTRY_VERIFY_WITH_TIMEOUT(main().frameGeometry() != main().geometry(), Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(
        available().contains(main().frameGeometry()),
        qPrintable(describe(main().frameGeometry()) + QStringLiteral(" on ") + describe(available())),
        Timeout);
    verifyAllInside();
}

void tst_DesktopWindows::everyWindowReachable()
{
    // Every child window opened from the main window as it starts: inside the area, and
    // every button of it in sight or in a scroll area that brings it into sight.
    startProgram();
    forEachChildWindow(
        [this](const QString &name, QWidget *window) {
            QMdiSubWindow *frame = frameNamed(name);
            QVERIFY2(area().contains(frame->geometry()),
                     qPrintable(QStringLiteral("%1 at %2 leaves the %3 area")
                                    .arg(name, describe(frame->geometry()), describe(area()))));
            // Every button: push buttons, check boxes, radio buttons alike.
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(window))
                    continue;
                verifyReachable(button);
                if (QTest::currentTestFailed())
                    return;
            }
        },
        true);
}

void tst_DesktopWindows::frameComesBackFromTheTrayWhereItWas_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("moved by the program") << QStringLiteral("moved");
    QTest::newRow("moved from outside the program") << QStringLiteral("outside");
    QTest::newRow("maximized") << QStringLiteral("maximized");
}

void tst_DesktopWindows::frameComesBackFromTheTrayWhereItWas()
{
    QFETCH(QString, how);
    const bool maximized = how == QLatin1String("maximized");
    startProgram();
    auto *tray = main().findChild<TrayIcon *>();
    QVERIFY(tray);
    // Whether a tray host runs does not matter here: the frame's place does.
    tray->setTrayAvailable([] { return true; });
    if (maximized) {
        main().showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(main().isMaximized(), Timeout);
    } else if (how == QLatin1String("moved")) {
        const QPoint place = available().topLeft() + QPoint(23, 17);
        main().move(place);
        QTRY_COMPARE_WITH_TIMEOUT(frameGeometry().topLeft(), place, Timeout);
    } else {
        // Moved by the desktop, not by the program: the program only hears of it.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("needs xdotool to move the window from outside the program");
        const QRect frame = frameGeometry();
        const QPoint to = (available().topLeft() + QPoint(31, 27)) * main().devicePixelRatioF();
        QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("windowmove"), QString::number(main().winId()),
                                             QString::number(to.x()), QString::number(to.y())}),
                 0);
        QTRY_VERIFY2_WITH_TIMEOUT(frameGeometry().topLeft() != frame.topLeft(),
                                  qPrintable(describe(frameGeometry())), Timeout);
    }
    if (maximized)
        QTRY_VERIFY2_WITH_TIMEOUT(frameGeometry() == available(), qPrintable(describe(frameGeometry())),
                                  Timeout);
    const QRect before = frameGeometry();
    const QRect normal = main().normalGeometry();

    main().action(QStringLiteral("v_trey"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!main().isVisible(), Timeout);
    QVERIFY(tray->iconShown());
    // The icon clicked once the window system has taken the window away, as by an operator.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() != main().windowHandle(), Timeout);
    Q_EMIT tray->icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY_WITH_TIMEOUT(main().isVisible(), Timeout);
    QVERIFY(QTest::qWaitForWindowExposed(&main(), Timeout));
    QTRY_COMPARE_WITH_TIMEOUT(main().isMaximized(), maximized, Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(
        frameGeometry() == before,
        qPrintable(describe(frameGeometry()) + QStringLiteral(" was ") + describe(before)), Timeout);
    if (!maximized)
        QCOMPARE(main().normalGeometry(), normal);
    // Back with the keyboard, as the window the operator clicked for, and in it the
    // child window that had it.
    QVERIFY(QTest::qWaitForWindowActive(&main(), Timeout));
    QVERIFY(!tray->iconShown());
    QMdiSubWindow *current = main().mdiArea()->currentSubWindow();
    QVERIFY(current);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(current), Timeout);
}

void tst_DesktopWindows::keyboardComesBackFromTheTray_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("the icon clicked at once") << true;
    QTest::newRow("the icon clicked later") << false;
}

void tst_DesktopWindows::keyboardComesBackFromTheTray()
{
    QFETCH(bool, atOnce);
    startProgram();
    auto *tray = main().findChild<TrayIcon *>();
    QVERIFY(tray);
    tray->setTrayAvailable([] { return true; });
    const QString notepad = QLatin1String(NotepadWindow::RosterKey);
    QVERIFY(main().showWindow(notepad));
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frameNamed(notepad)), Timeout);
    main().action(QStringLiteral("v_trey"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!main().isVisible(), Timeout);
    // Later: once the window system has taken the keyboard away from the hidden window.
    if (!atOnce)
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() != main().windowHandle(), Timeout);
    Q_EMIT tray->icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY_WITH_TIMEOUT(main().isVisible(), Timeout);
    QVERIFY(QTest::qWaitForWindowActive(&main(), Timeout));
    QTRY_VERIFY_WITH_TIMEOUT(main().isActiveWindow() && hasKeyboard(frameNamed(notepad)), Timeout);
    // The keyboard works there: Escape closes the notepad.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), main().winId(), Timeout);
    pressKey(Qt::Key_Escape, "Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(notepad), Timeout);
}

void tst_DesktopWindows::startsInTheTrayAndComesBackWhole()
{
    // A program set up to start in the tray: numbers to log in with, the agreement taken,
    // the tutorial done, and the reconnecting switched on.
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("\\Настройки\\Распределение.txt"), "2 100002 secret 0\r\n"},
        {QStringLiteral("\\Разрешение.txt"), "1\r\n"},
        {QStringLiteral("\\Обучение.txt"), " 1 \r\n"},
        {QStringLiteral("\\Настройки\\Общие.txt"), "ReConnect=1\r\nIntervalConnect=30\r\n"},
    };
    for (const auto &[programPath, content] : files) {
        const QString path = m_home->filePath(programPath);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    auto *tray = main().findChild<TrayIcon *>();
    QVERIFY(tray);
    tray->setTrayAvailable([] { return true; });
    // Started as the program starts: the whole start-up sequence, then the start window.
    m_bot->setQuestionsWithoutBlocking(true);
    QCOMPARE(m_bot->run(), StartupSequence::Outcome::Completed);
    QTRY_VERIFY_WITH_TIMEOUT(tray->iconShown(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!main().isVisible(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() != main().windowHandle(), Timeout);

    Q_EMIT tray->icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(QTest::qWaitForWindowExposed(&main(), Timeout));
    QVERIFY(QTest::qWaitForWindowActive(&main(), Timeout));
    // Framed, whole on the screen, its windows inside it, and the keyboard in the one on top.
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry() != main().geometry(), Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(
        available().contains(frameGeometry()),
        qPrintable(describe(frameGeometry()) + QStringLiteral(" on ") + describe(available())), Timeout);
    verifyAllInside();
    QMdiSubWindow *current = main().mdiArea()->currentSubWindow();
    QVERIFY(current);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(current), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), main().winId(), Timeout);
}

void tst_DesktopWindows::helpWindowOpensWithinTheScreen()
{
    // The one window of its own the menu opens: framed by the manager, on the screen.
    startProgram();
    main().action(QStringLiteral("help_m"))->trigger();
    QWidget *help = main().findWindow(QLatin1String(HelpWindow::RosterKey));
    QVERIFY(help);
    QVERIFY(help->isWindow());
    QVERIFY(QTest::qWaitForWindowExposed(help, Timeout));
    QTRY_VERIFY_WITH_TIMEOUT(help->frameGeometry() != help->geometry(), Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(help->screen()->availableGeometry().contains(help->frameGeometry()),
                              qPrintable(describe(help->frameGeometry()) + QStringLiteral(" on ") +
                                         describe(help->screen()->availableGeometry())),
                              Timeout);
    QVERIFY(QTest::qWaitForWindowActive(help, Timeout));
    help->close();
}

void tst_DesktopWindows::closingActivatesTheTopmostLeft_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Escape") << false;
    QTest::newRow("its close button") << true;
}

void tst_DesktopWindows::closingActivatesTheTopmostLeft()
{
    QFETCH(bool, byButton);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool to click the close button through the X server");
    startProgram();
    const QString first = QLatin1String(SettingsWindow::RosterKey);
    const QString second = QLatin1String(AboutWindow::RosterKey);
    const QString third = QLatin1String(NotepadWindow::RosterKey);
    for (const QString &name : {first, second, third})
        QVERIFY(main().showWindow(name));
    // The first one brought to the front again: the third is now the topmost below it.
    QVERIFY(main().showWindow(first));
    QCOMPARE(main().mdiArea()->activeSubWindow(), frameNamed(first));
    QMdiSubWindow *bottom = frameNamed(second);
    QMdiSubWindow *next = frameNamed(third);
    closeChild(frameNamed(first), byButton);
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(first), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(main().mdiArea()->activeSubWindow(), next, Timeout);
    const QList<QMdiSubWindow *> stack = main().mdiArea()->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stack.indexOf(bottom), stack.indexOf(next) - 1);
    QCOMPARE(stack.last(), next);
    QVERIFY(main().isActiveWindow());
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(next), Timeout);
    // Closing that one too, the other way, makes the one below it active.
    closeChild(next, !byButton);
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(third), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(main().mdiArea()->activeSubWindow(), bottom, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(bottom), Timeout);
}

void tst_DesktopWindows::keyboardGoesToTheWindowThatLooksActive_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("Встроить помощь") << QString::fromLatin1(HelpEmbeddingWindow::RosterKey) << QString();
    QTest::newRow("the tutorial from the menu")
        << QString::fromLatin1(TutorialWindow::RosterKey) << QStringLiteral("prot_obuc_m");
}

void tst_DesktopWindows::keyboardGoesToTheWindowThatLooksActive()
{
    QFETCH(QString, window);
    QFETCH(QString, menuItem);
    startProgram();
    const QString behind = QLatin1String(NotepadWindow::RosterKey);
    QVERIFY(main().showWindow(behind));
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frameNamed(behind)), Timeout);
    if (menuItem.isEmpty())
        QVERIFY(main().showWindow(window));
    else
        main().action(menuItem)->trigger();
    QMdiSubWindow *frame = frameNamed(window);
    QVERIFY(frame);
    QCOMPARE(main().mdiArea()->activeSubWindow(), frame);
    // The manager left the keyboard with the main window, and inside it the window on top
    // has it.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), main().windowHandle(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frame), Timeout);
    // The next Escape closes the window that looks active, not the one behind it.
    pressKey(Qt::Key_Escape, "Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(window), Timeout);
    QVERIFY(main().findWindow(behind));
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frameNamed(behind)), Timeout);
}

void tst_DesktopWindows::cascadeKeepsEveryCaption()
{
    startProgram();
    const QList<QMdiSubWindow *> stack = cascadeFive();
    QVERIFY(!QTest::currentTestFailed());
    // Each caption whole where the area has room for the cascade's steps, and the start
    // of every title bar, where the caption begins, in any case.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        QMdiSubWindow *frame = stack.at(i);
        const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
        const QRect caption(frame->geometry().topLeft(),
                            QSize(std::min(frame->width(), WindowFit::captionNeed(frame)), height));
        for (qsizetype j = i + 1; j < stack.size(); ++j) {
            QVERIFY2(
                !stack.at(j)->geometry().intersects(caption),
                qPrintable(QStringLiteral("the caption of %1 at %2 under %3 at %4")
                               .arg(frame->widget()->objectName(), describe(caption),
                                    stack.at(j)->widget()->objectName(), describe(stack.at(j)->geometry()))));
        }
    }
    QVERIFY(main().isActiveWindow());
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(stack.last()), Timeout);
}

// Where the caption of a button shows, and how wide its text is.
static std::pair<int, int> captionRoom(QAbstractButton *button)
{
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (qobject_cast<QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<QPushButton *>(button))
        return {1, 0};
    const int room = button->style()->subElementRect(contents, &option, button).width();
    int need = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    return {room, need};
}

void tst_DesktopWindows::captionsWhole()
{
    // Every caption of a button, a check box or an option button whole, and every label as
    // wide as its text where it does not wrap.
    startProgram();
    forEachChildWindow(
        [this](const QString &name, QWidget *window) {
            // Sideways scrolling cuts captions: only a window as wide as the area has it, and
            // never the chat window, whose buttons would scroll out of sight.
            QMdiSubWindow *frame = frameNamed(name);
            for (QScrollArea *scroller : window->findChildren<QScrollArea *>()) {
                if (!scroller->isVisibleTo(window) || scroller->horizontalScrollBar()->maximum() == 0)
                    continue;
                QVERIFY2(name != QLatin1String(ChatWindow::RosterKey) && frame->width() >= area().width() - 1,
                         qPrintable(QStringLiteral("%1 (%2 wide in %3) scrolls %4 sideways")
                                        .arg(scroller->objectName())
                                        .arg(frame->width())
                                        .arg(area().width())
                                        .arg(scroller->horizontalScrollBar()->maximum())));
            }
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(window) || button->text().isEmpty())
                    continue;
                const auto [room, need] = captionRoom(button);
                QVERIFY2(room >= need, qPrintable(QStringLiteral("\"%1\" (%2) shows %3 of its %4 pixels")
                                                      .arg(button->text(), button->objectName())
                                                      .arg(room)
                                                      .arg(need)));
            }
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (!label->isVisibleTo(window) || label->wordWrap() || label->text().isEmpty() ||
                    label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('<')))
                    continue;
                const int need =
                    label->fontMetrics().horizontalAdvance(label->text().section(QLatin1Char('\n'), 0, 0));
                QVERIFY2(label->contentsRect().width() >= need - label->indent() - 1,
                         qPrintable(QStringLiteral("\"%1\" (%2) shows %3 of its %4 pixels")
                                        .arg(label->text(), label->objectName())
                                        .arg(label->contentsRect().width())
                                        .arg(need)));
            }
        },
        true);
}

void tst_DesktopWindows::settingsTabsInSight()
{
    // The settings window's column of pages stays in sight, whole, whichever part of a page
    // the operator scrolls to or goes to with the keyboard.
    startProgram();
    auto *settings =
        qobject_cast<SettingsWindow *>(main().showWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    QMdiSubWindow *frame = frameNamed(QLatin1String(SettingsWindow::RosterKey));
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frame), Timeout);
    auto *column = settings->findChild<QWidget *>(QLatin1String(SettingsWindow::Controls::TabColumn));
    QVERIFY(column);
    const auto columnInSight = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget *around = column->parentWidget(); around != settings->parentWidget();
             around = around->parentWidget()) {
            const QRect shown(column->mapTo(around, QPoint(0, 0)), column->size());
            QVERIFY2(shown.left() >= 0 && shown.right() < around->width(),
                     qPrintable(describe(shown) + QStringLiteral(" in ") +
                                QString::fromLatin1(around->metaObject()->className()) + QLatin1Char(' ') +
                                describe(around->rect())));
        }
    };
    columnInSight();
    for (QScrollArea *scroller : settings->findChildren<QScrollArea *>()) {
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
        columnInSight();
    }
    for (int press = 0; press < 60 && !QTest::currentTestFailed(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        columnInSight();
    }
}

void tst_DesktopWindows::tabGoesThroughEveryControl()
{
    // From the control that has the keyboard as a window opens, Tab goes round every
    // control once: never to the invisible area a scrolling body sits in, and to every
    // list and every link of the window.
    startProgram();
    forEachChildWindow(
        [](const QString &name, QWidget *window) {
            QWidget *start = QApplication::focusWidget();
            QVERIFY(start);
            QVERIFY2(!qobject_cast<QScrollArea *>(start), qPrintable(start->objectName()));
            QSet<QWidget *> visited{start};
            QWidget *at = start;
            for (int press = 0; press < 400; ++press) {
                QTest::keyClick(at, Qt::Key_Tab);
                QWidget *next = QApplication::focusWidget();
                QVERIFY2(next && window->isAncestorOf(next),
                         qPrintable(QStringLiteral("Tab left %1 from %2").arg(name, at->objectName())));
                QVERIFY2(
                    !qobject_cast<QScrollArea *>(next),
                    qPrintable(QStringLiteral("Tab stops on the scroll area %1").arg(next->objectName())));
                if (next == start)
                    break;
                if (next == at && !qobject_cast<QAbstractItemView *>(at))
                    QFAIL(qPrintable(QStringLiteral("Tab stays in %1").arg(at->objectName())));
                visited.insert(next);
                at = next;
            }
            QCOMPARE(QApplication::focusWidget(), start);
            QList<QWidget *> wanted;
            for (QAbstractItemView *list : window->findChildren<QAbstractItemView *>())
                wanted.append(list);
            for (ClickLabel *link : window->findChildren<ClickLabel *>())
                wanted.append(link);
            for (QWidget *control : std::as_const(wanted)) {
                if (!control->isVisibleTo(window) || !control->isEnabled() ||
                    qobject_cast<QHeaderView *>(control))
                    continue;
                QVERIFY2(visited.contains(control),
                         qPrintable(QStringLiteral("Tab never reaches %1 (%2)")
                                        .arg(control->objectName(),
                                             QString::fromLatin1(control->metaObject()->className()))));
            }
        },
        true);
}

void tst_DesktopWindows::escapeClosesTheHelpWindow()
{
    startProgram();
    main().action(QStringLiteral("help_m"))->trigger();
    QPointer<QWidget> help = main().findWindow(QLatin1String(HelpWindow::RosterKey));
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowActive(help, Timeout));
    // On a busy machine the X server may hand the keyboard to a new window a moment after
    // Qt calls it active: a key lost to that is pressed again, as the operator would.
    const auto closed = [&help] { return !help || !help->isVisible(); };
    for (int attempt = 0; attempt < 5 && !closed(); ++attempt) {
        pressKey(Qt::Key_Escape, "Escape");
        if (QTest::qWaitFor(closed, Timeout / 5))
            break;
    }
    QVERIFY(closed());
}

void tst_DesktopWindows::supportTopicsFromTheKeyboard_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("subject");
    QTest::newRow("bug") << QString::fromLatin1(SupportWindow::Controls::BugTopicLink)
                         << QStringLiteral("Найдена ошибка");
    QTest::newRow("grammar") << QString::fromLatin1(SupportWindow::Controls::GrammarTopicLink)
                             << QStringLiteral("Найдена грамматическая ошибка");
    QTest::newRow("question") << QString::fromLatin1(SupportWindow::Controls::QuestionTopicLink)
                              << QStringLiteral("Вопросы по программе");
    QTest::newRow("suggestion") << QString::fromLatin1(SupportWindow::Controls::SuggestionTopicLink)
                                << QStringLiteral("Предложение по программе");
}

void tst_DesktopWindows::supportTopicsFromTheKeyboard()
{
    // Each topic of the support window reached by Tab and chosen by Enter, as a click on it
    // does: the send-message window comes with the topic's subject.
    QFETCH(QString, link);
    QFETCH(QString, subject);
    QVERIFY(Addresses::setValues({{SupportContacts::SupportUin, QStringLiteral("123456")}}));
    startProgram();
    main().action(QStringLiteral("tech_m"))->trigger();
    QMdiSubWindow *frame = frameNamed(QLatin1String(SupportWindow::RosterKey));
    QVERIFY(frame);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(frame), Timeout);
    auto *topic = frame->widget()->findChild<QWidget *>(link);
    QVERIFY(topic);
    for (int press = 0; press < 20 && QApplication::focusWidget() != topic; ++press) {
        QWidget *before = QApplication::focusWidget();
        pressKey(Qt::Key_Tab, "Tab");
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != before, Timeout);
    }
    QCOMPARE(QApplication::focusWidget(), topic);
    pressKey(Qt::Key_Return, "Return");
    QTRY_VERIFY_WITH_TIMEOUT(main().findWindow(QLatin1String(SendMessageWindow::RosterKey)), Timeout);
    QWidget *send = main().findWindow(QLatin1String(SendMessageWindow::RosterKey));
    QTRY_VERIFY_WITH_TIMEOUT(send->isVisible(), Timeout);
    auto *subjectBox = send->findChild<QLineEdit *>(QLatin1String(SendMessageWindow::Controls::SubjectBox));
    QVERIFY(subjectBox);
    QCOMPARE(subjectBox->text(), subject);
}

void tst_DesktopWindows::menuCaptionsKeptWithALetterEach()
{
    // A letter marked in every caption of the menus, none twice in one menu, and the
    // captions' words as they were.
    startProgram();
    const QStringList bar = {QStringLiteral("Коннект"), QStringLiteral("Настройки"),
                             QStringLiteral("Сервис"),  QStringLiteral("Подпрограммы"),
                             QStringLiteral("Команды"), QStringLiteral("О программе"),
                             QStringLiteral("В трей")};
    const auto shown = [](const QAction *action) { return QString(action->text()).remove(QLatin1Char('&')); };
    QStringList onBar;
    for (const QAction *menu : main().menuBar()->actions())
        onBar.append(shown(menu));
    QCOMPARE(onBar, bar);
    QHash<QString, QSet<QChar>> letters;
    for (const MainMenuEntry &entry : mainMenuEntries()) {
        if (entry.kind == MainMenuEntry::Separator)
            continue;
        const QAction *action = main().action(QString::fromLatin1(entry.name));
        QVERIFY2(action, entry.name);
        QCOMPARE(shown(action), QString::fromUtf8(entry.caption));
        const QString text = action->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        QVERIFY2(at >= 0 && at + 1 < text.size() && text.at(at + 1).isLetter(), qPrintable(text));
        QSet<QChar> &taken = letters[QString::fromLatin1(entry.parent ? entry.parent : "")];
        const QChar letter = text.at(at + 1).toLower();
        QVERIFY2(!taken.contains(letter), qPrintable(text));
        taken.insert(letter);
    }
}

void tst_DesktopWindows::menusOpenFromTheKeyboard_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F10") << QStringLiteral("F10");
    QTest::newRow("Alt and a letter") << QStringLiteral("Alt");
}

void tst_DesktopWindows::menusOpenFromTheKeyboard()
{
    QFETCH(QString, how);
    startProgram();
    QMenuBar *bar = main().menuBar();
    // Each menu of the bar has a letter of its own, its caption's words kept.
    QSet<QChar> letters;
    for (QAction *menu : bar->actions()) {
        const QString text = menu->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
        const QChar letter = text.at(at + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(text));
        letters.insert(letter);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && main().isAncestorOf(QApplication::focusWidget()),
                             Timeout);
    QAction *first = bar->actions().first();
    QAction *wanted = first;
    if (how == QLatin1String("F10")) {
        pressKey(Qt::Key_F10, "F10");
    } else {
        // The Settings menu, by its letter, as a Russian keyboard sends it.
        wanted = main().action(QStringLiteral("nstrs_m"));
        const QString text = wanted->text();
        const QChar letter = text.at(text.indexOf(QLatin1Char('&')) + 1).toUpper();
        // Not by its ASCII table, which knows no Cyrillic letter.
        QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key(letter.unicode()),
                            QString(letter), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key(letter.unicode()),
                            QString(letter), Qt::AltModifier);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), Timeout);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->menuAction(), wanted);
    menu->close();
}

void tst_DesktopWindows::keyboardInTheMainWindowAtStart()
{
    // The program as it starts with an automatic log-in: the log-in window goes once the
    // numbers are in, and the keyboard stays with the main window, where the menus' keys
    // work, not in the hidden window.
    startProgram();
    QMdiSubWindow *login = frameNamed(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTRY_VERIFY_WITH_TIMEOUT(hasKeyboard(login), Timeout);
    main().hideWindow(QLatin1String(LoginWindow::RosterKey));
    QTRY_VERIFY_WITH_TIMEOUT(login->isHidden(), Timeout);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus->isVisible() && main().isAncestorOf(focus), qPrintable(focus->objectName()));
    pressKey(Qt::Key_F10, "F10");
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), Timeout);
    QApplication::activePopupWidget()->close();
}

QTEST_MAIN(tst_DesktopWindows)
#include "tst_desktopwindows.moc"
