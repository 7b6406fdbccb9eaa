// The program on a small, scaled screen: 1024x768 at a scale of 1.5 leaves 683x512 for
// it. The main window opens within the screen's available area, and the windows inside
// it follow when it shrinks. CTest runs this with that screen; see CMakeLists.txt.
#include "app/botapplication.h"
#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "connectionwindows/login_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trayicon.h"
#include "mainwindow/windowfit.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/about_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/connection_page.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/settingspage.h"
#include "settingswindows/tutorial_window.h"
#include "support/controls.h"
#include "support/offlineprogram.h"
#include "support/programhome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <QtDebug>

#include <memory>

namespace {

// Milliseconds for each QTRY wait below.
constexpr int Timeout = 20000;

} // namespace

// Each test works on a program that OfflineProgram sets up fresh in init and tears down in
// cleanup. main(), area(), m_bot and the verify helpers come from that base.
class tst_SmallScreen : public OfflineProgram
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowOpensWithinTheScreen();
    void tutorialSettingsCanBeApplied();
    void windowsFollowTheShrinkingFrame_data();
    void windowsFollowTheShrinkingFrame();
    void everyWindowReachableMaximized();
    void namedButtonsReachable_data();
    void namedButtonsReachable();
    void frameKeepsItsPlaceThroughTheTray_data();
    void frameKeepsItsPlaceThroughTheTray();
    void closingActivatesTheTopmostLeft();
    void windowThatLooksActiveHasTheKeyboard_data();
    void windowThatLooksActiveHasTheKeyboard();
    void tutorialShowsItsTextAndWindowsWhole();
    void tutorialGivesBackWhatItSqueezed();
    void cascadeKeepsEveryCaptionAndTheActiveOnTop();

private:
    // The part of a frame's title bar its icon and caption take.
    QRect captionOf(const QMdiSubWindow *frame) const;
    // The part of a widget within everything around it and not covered by the frames
    // stacked over its own.
    QRegion uncovered(QWidget *widget) const;
    // Logical pixels after scaling, so on the intended screen this is 683x512 and not the physical
    // 1024x768.
    QRect available() const { return main().screen()->availableGeometry(); }
};

void tst_SmallScreen::initTestCase()
{
    // Run by hand without CTest's environment this checks nothing of the kind it is for.
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5"));
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // 1024 / 1.5 = 682.67, which becomes 683, and 768 / 1.5 = 512. Any other size means the screen
    // is not the one these tests are about.
    QCOMPARE(screen->availableGeometry().size(), QSize(683, 512));
}

void tst_SmallScreen::init()
{
    // A fresh program for each test keeps windows and sizes from one test out of the next.
    setUpProgram();
}

void tst_SmallScreen::cleanup()
{
    tearDownProgram();
}

void tst_SmallScreen::mainWindowOpensWithinTheScreen()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    // frameGeometry includes the window system's title bar, so the frame's own buttons must fit
    // too, not just the client area.
    QVERIFY2(available().contains(main().frameGeometry()),
             qPrintable(describe(main().frameGeometry()) + QStringLiteral(" on ") + describe(available())));
    // The frame's own buttons and its status bar are on the screen.
    const QRect status(main().statusBar()->mapTo(&main(), QPoint(0, 0)), main().statusBar()->size());
    QVERIFY(main().rect().contains(status));
    verifyAllInside();
}

void tst_SmallScreen::tutorialSettingsCanBeApplied()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    // The menu action opens the tutorial at its first step. Each click on Next then moves one step
    // further.
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    auto *next = control<QPushButton>(tutorial, TutorialWindow::Controls::NextButton);
    QTest::mouseClick(next, Qt::LeftButton);
    auto *settings =
        qobject_cast<SettingsWindow *>(main().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    // The settings window opens from the click, and it may be shown only after later events, hence
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), Timeout);
    verifyAllInside();
    // Every button of the page shown can be brought into sight within the frame: where
    // the page scrolls, scrolled to, and then shown whole by everything around it.
    QWidget *page = settings->visiblePage();
    QVERIFY(page);
    const QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(page))
            continue;
        verifyReachable(button);
        // Stops at the first failure, so one button out of reach gives one message rather than
        // many.
        if (QTest::currentTestFailed())
            return;
    }
    // The windows of the later steps too.
    for (int step = 2; step <= 7; ++step) {
        QTest::mouseClick(next, Qt::LeftButton);
        verifyAllInside();
    }
}

void tst_SmallScreen::windowsFollowTheShrinkingFrame_data()
{
    // Two ways the frame gets smaller than the screen, each checked with the same windows placed
    // in the far corner.
    QTest::addColumn<bool>("maximize");
    QTest::newRow("made smaller") << false;
    QTest::newRow("maximized") << true;
}

void tst_SmallScreen::windowsFollowTheShrinkingFrame()
{
    QFETCH(bool, maximize);
    // A frame larger than the screen, as one kept from a larger screen, with windows in
    // its far corner.
    main().resize(1000, 760);
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QTRY_VERIFY_WITH_TIMEOUT(area().width() > 683, Timeout);
    for (const QString &name :
         QStringList{QLatin1String(SettingsWindow::RosterKey), QLatin1String(CommandManagerWindow::RosterKey),
                     QLatin1String(AboutWindow::RosterKey)}) {
        QWidget *window = main().showWindow(name);
        QVERIFY(window);
        auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        QVERIFY(frame);
        // Puts each frame's bottom-right corner on the area's. For example, an area 980 wide and a
        // frame 400 wide give x = 980 - 400 = 580.
        frame->move(area().right() + 1 - frame->width(), area().bottom() + 1 - frame->height());
    }
    if (maximize)
        main().showMaximized();
    else
        main().resize(660, 480);
    // The area must be narrower than the screen before the check, so every frame placed beyond it
    // has had to move in.
    QTRY_VERIFY_WITH_TIMEOUT(area().width() < 683, Timeout);
    verifyAllInside();
}

QRect tst_SmallScreen::captionOf(const QMdiSubWindow *frame) const
{
    // The height comes from the style's title bar metric for this frame. The width is the frame's
    // own width, or less where WindowFit::captionNeed asks for less.
    const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    // geometry() is in the MDI viewport's coordinates, so the rectangle can be compared directly
    // with other frames' geometry.
    return QRect(frame->geometry().topLeft(),
                 QSize(std::min(frame->width(), WindowFit::captionNeed(frame)), height));
}

QRegion tst_SmallScreen::uncovered(QWidget *widget) const
{
    QWidget *viewport = main().mdiArea()->viewport();
    // Starts from the widget's whole rectangle in viewport coordinates. Each ancestor then cuts
    // it, which takes out whatever a scroll area or the frame clips.
    QRegion shown(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    QMdiSubWindow *own = nullptr;
    for (QWidget *around = widget->parentWidget(); around && around != viewport;
         around = around->parentWidget()) {
        shown &= QRect(around->mapTo(viewport, QPoint(0, 0)), around->size());
        // Going upward, the last frame found is the outermost one, and that is the frame whose
        // place in the stack counts.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(around))
            own = frame;
    }
    shown &= area();
    const QList<QMdiSubWindow *> stack = main().mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder runs from bottom to top, so only frames after the widget's own can cover it.
    // Hidden frames cover nothing. With no frame of its own, the own check ends the loop before
    // anything is taken away.
    for (qsizetype i = stack.indexOf(own) + 1; own && i < stack.size(); ++i) {
        if (!stack.at(i)->isHidden())
            shown -= stack.at(i)->geometry();
    }
    return shown;
}

void tst_SmallScreen::everyWindowReachableMaximized()
{
    // Every control of every window, on the page it opens on, can be brought into sight
    // within the main window's area, and the frame's own buttons are on it: the window as
    // it opens, and maximized.
    main().showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    // Waits until the maximized frame's area is wider than 600, so the checks run at the maximized
    // size and not the one before.
    QTRY_VERIFY_WITH_TIMEOUT(area().width() > 600, Timeout);
    forEachChildWindow([this](const QString &name, QWidget *window) {
        QMdiSubWindow *frame = frameNamed(name);
        // The same window is checked twice: first as it opens, then maximized within the area.
        for (const bool maximized : {false, true}) {
            if (maximized) {
                frame->showMaximized();
                // Scroll bars come and go by queued calls: as the next paint would have them.
                QCoreApplication::sendPostedEvents();
            }
            QVERIFY2(area().contains(frame->geometry()),
                     qPrintable(QStringLiteral("%1%2 at %3 leaves the %4 area")
                                    .arg(name, maximized ? QStringLiteral(" maximized") : QString(),
                                         describe(frame->geometry()), describe(area()))));
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(window))
                    continue;
                verifyReachable(button);
                if (QTest::currentTestFailed()) {
                    // The warning tells which of the two passes failed, and the return leaves the
                    // callback for this window.
                    if (maximized)
                        qWarning("maximized");
                    return;
                }
            }
        }
    });
}

void tst_SmallScreen::namedButtonsReachable_data()
{
    // Each row names a window by its roster key and a button in it by its control name.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::newRow("anti-spam Применить") << QString::fromLatin1(AntiSpamWindow::RosterKey)
                                         << QString::fromLatin1(AntiSpamWindow::Controls::ApplyButton);
    QTest::newRow("chat Доп. настройки") << QString::fromLatin1(ChatWindow::RosterKey)
                                         << QString::fromLatin1(ChatWindow::Controls::OptionsButton);
    QTest::newRow("chat Логи чата") << QString::fromLatin1(ChatWindow::RosterKey)
                                    << QString::fromLatin1(ChatWindow::Controls::LogButton);
}

void tst_SmallScreen::namedButtonsReachable()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    main().showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QWidget *shown = main().showWindow(window);
    QVERIFY(shown);
    QMdiSubWindow *frame = frameNamed(window);
    QVERIFY(frame);
    // The window maximized inside the maximized frame is where the listed buttons were the hardest
    // to reach.
    frame->showMaximized();
    QVERIFY2(area().contains(frame->geometry()), qPrintable(describe(frame->geometry())));
    auto *target = control<QAbstractButton>(shown, button);
    QVERIFY(target);
    verifyReachable(target);
}

void tst_SmallScreen::frameKeepsItsPlaceThroughTheTray_data()
{
    // Only the row where the window is not maximized is listed, so the maximized branch below is
    // not run.
    QTest::addColumn<bool>("maximized");
    QTest::newRow("where the operator put it") << false;
}

void tst_SmallScreen::frameKeepsItsPlaceThroughTheTray()
{
    QFETCH(bool, maximized);
    // Without the program, only this plain window and the tray icon take part, so nothing else
    // moves or restores it.
    m_bot.reset();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.resize(400, 300);
    // An odd position, so that a window put back at a default place would not compare equal.
    window.move(57, 33);
    if (maximized)
        window.showMaximized();
    else
        window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.frameGeometry();

    TrayIcon tray(window);
    // The tray is reported as available, so hideToTray hides the window here whatever the test's
    // platform offers.
    tray.setTrayAvailable([] { return true; });
    tray.hideToTray();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), Timeout);
    // The signal is emitted just as a click on the tray icon would emit it.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), Timeout);
    QCOMPARE(window.isMaximized(), maximized);
    QTRY_VERIFY2_WITH_TIMEOUT(
        window.frameGeometry() == before,
        qPrintable(describe(window.frameGeometry()) + QStringLiteral(" was ") + describe(before)), Timeout);
    // The place goes to the window system as one the program chose.
    QCOMPARE(window.windowHandle()->framePosition(), before.topLeft());
}

void tst_SmallScreen::closingActivatesTheTopmostLeft()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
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
    // With first closed, third must become active and stay on top, and second stays directly below
    // it.
    frameNamed(first)->close();
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(first), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(main().mdiArea()->activeSubWindow(), next, Timeout);
    // The one at the bottom stays there.
    const QList<QMdiSubWindow *> stack = main().mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // Adjacent indices show that second kept its place right below next.
    QCOMPARE(stack.indexOf(bottom), stack.indexOf(next) - 1);
    QCOMPARE(stack.last(), next);
    // The window that is active must also hold the keyboard focus, not only look active.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && next->isAncestorOf(QApplication::focusWidget()),
                             Timeout);
}

void tst_SmallScreen::windowThatLooksActiveHasTheKeyboard_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("menuItem");
    // An empty menu item means the window is opened by showWindow. Otherwise it is opened by the
    // named menu action.
    QTest::newRow("Встроить помощь") << QString::fromLatin1(HelpEmbeddingWindow::RosterKey) << QString();
    QTest::newRow("the tutorial from the menu")
        << QString::fromLatin1(TutorialWindow::RosterKey) << QStringLiteral("prot_obuc_m");
}

void tst_SmallScreen::windowThatLooksActiveHasTheKeyboard()
{
    QFETCH(QString, window);
    QFETCH(QString, menuItem);
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    const QString behind = QLatin1String(NotepadWindow::RosterKey);
    QVERIFY(main().showWindow(behind));
    // The notepad holds the focus first, so the check below shows the focus moved to the new
    // window.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                 frameNamed(behind)->isAncestorOf(QApplication::focusWidget()),
                             Timeout);
    if (menuItem.isEmpty())
        QVERIFY(main().showWindow(window));
    else
        main().action(menuItem)->trigger();
    QMdiSubWindow *frame = frameNamed(window);
    QVERIFY(frame);
    QCOMPARE(main().mdiArea()->activeSubWindow(), frame);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && frame->isAncestorOf(QApplication::focusWidget()),
                             Timeout);
    // Escape closes the window that looks active, not the one behind it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(window), Timeout);
    QVERIFY(main().findWindow(behind));
}

void tst_SmallScreen::tutorialShowsItsTextAndWindowsWhole()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    auto *next = control<QPushButton>(tutorial, TutorialWindow::Controls::NextButton);
    // What each step's text describes, by window and control.
    const QHash<int, QList<QPair<QString, QString>>> described = {
        {1,
         {{QLatin1String(SettingsWindow::RosterKey), QLatin1String(ConnectionPage::Controls::ServerBox)},
          {QLatin1String(SettingsWindow::RosterKey), QLatin1String(ConnectionPage::Controls::PortBox)}}},
        {7,
         {{QLatin1String(LoginWindow::RosterKey), QLatin1String(LoginWindow::Controls::NumberEdit)},
          {QLatin1String(LoginWindow::RosterKey), QLatin1String(LoginWindow::Controls::PasswordEdit)},
          {QLatin1String(LoginWindow::RosterKey), QLatin1String(LoginWindow::Controls::RememberBox)},
          {QLatin1String(LoginWindow::RosterKey), QLatin1String(LoginWindow::Controls::LoginButton)}}},
    };
    for (int step = 0; step <= 7; ++step) {
        if (step > 0)
            QTest::mouseClick(next, Qt::LeftButton);
        verifyAllInside();
        // The step's label is named by the step plus one: step 0 shows Label1, and step 7 shows
        // Label8.
        auto *text = control<QLabel>(tutorial, QStringLiteral("Label%1").arg(step + 1));
        QVERIFY(text);
        QVERIFY(text->isVisible());
        // The whole text, uncovered, and the buttons.
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("step %1: %2 high of %3")
                                .arg(step)
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))));
        const QRegion textShown = uncovered(text);
        // Equal to the whole rectangle means no ancestor clips the text and no frame stacked above
        // covers it.
        QVERIFY2(textShown ==
                     QRegion(QRect(text->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), text->size())),
                 qPrintable(QStringLiteral("step %1: the text is partly out of sight").arg(step)));
        verifyReachable(next);
        for (const auto &[window, name] : described.value(step)) {
            QWidget *shown = main().findWindow(window);
            QVERIFY2(shown && shown->isVisible(), qPrintable(window));
            // The settings window's pages share their controls' names: the page shown.
            QWidget *scope = shown;
            if (auto *settings = qobject_cast<SettingsWindow *>(shown))
                scope = settings->visiblePage();
            auto *field = control<QWidget>(scope, name);
            QVERIFY(field);
            // Where the window scrolls, the operator scrolls to it, to its start where it is
            // wider than the window.
            for (QWidget *around = field->parentWidget(); around; around = around->parentWidget()) {
                // ensureVisible takes a center and margins of half the size, so the field's whole
                // width fits where it can. For example, a field 300 wide in a viewport 200 wide
                // gives width 200, centered at x + 100 with margin 100, so x to x + 200 is shown,
                // the start of the field.
                if (auto *scroller = qobject_cast<QScrollArea *>(around); scroller && scroller->widget()) {
                    const QPoint at = field->mapTo(scroller->widget(), QPoint(0, 0));
                    const int width = std::min(field->width(), scroller->viewport()->width());
                    scroller->ensureVisible(at.x() + width / 2, at.y() + field->height() / 2, width / 2,
                                            field->height() / 2);
                }
            }
            const QRect whole(field->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), field->size());
            // Wholly, or where the box is wider than its window has room for, its start,
            // where the text is typed.
            const QRect start(whole.topLeft(), QSize(std::min(whole.width(), 96), whole.height()));
            const QRegion seen = uncovered(field);
            QVERIFY2(seen == QRegion(whole) ||
                         (seen.contains(start) && seen.intersected(start) == QRegion(start)),
                     qPrintable(QStringLiteral("step %1: %2 of %3 at %4 covered or cut")
                                    .arg(step)
                                    .arg(name, window, describe(whole))));
        }
    }
    // The last step leaves the log-in window, active, with the keyboard.
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tutorial->isVisible(), Timeout);
    QMdiSubWindow *login = frameNamed(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTRY_COMPARE_WITH_TIMEOUT(main().mdiArea()->activeSubWindow(), login, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && login->isAncestorOf(QApplication::focusWidget()),
                             Timeout);
}

void tst_SmallScreen::tutorialGivesBackWhatItSqueezed()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    // The tutorial resizes windows, among them these four, to fit its steps on the small screen.
    const QStringList windows{
        QLatin1String(SettingsWindow::RosterKey), QLatin1String(CommandManagerWindow::RosterKey),
        QLatin1String(GroupManagerWindow::RosterKey), QLatin1String(LoginWindow::RosterKey)};
    QHash<QString, QSize> own;
    for (const QString &name : windows) {
        QVERIFY(main().showWindow(name));
        // Sizes are recorded as each window opens, before the tutorial changes anything.
        own.insert(name, frameNamed(name)->size());
    }
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    auto *next = control<QPushButton>(tutorial, TutorialWindow::Controls::NextButton);
    // Eight clicks take the tutorial from its first step through step 7 and then close it.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseClick(next, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tutorial->isVisible(), Timeout);
    for (const QString &name : windows) {
        QVERIFY(main().showWindow(name));
        // Reopening must give each window the size it had before the tutorial.
        QCOMPARE(frameNamed(name)->size(), own.value(name));
    }
}

void tst_SmallScreen::cascadeKeepsEveryCaptionAndTheActiveOnTop()
{
    m_bot->start();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    // Any failure inside cascadeFive is only recorded there, so this check stops the test before
    // it uses a partial stack.
    const QList<QMdiSubWindow *> stack = cascadeFive();
    QVERIFY(!QTest::currentTestFailed());
    // Each frame's caption is checked against every frame after it in the list, and none of them
    // may overlap it.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const QRect caption = captionOf(stack.at(i));
        for (qsizetype j = i + 1; j < stack.size(); ++j) {
            QVERIFY2(
                !stack.at(j)->geometry().intersects(caption),
                qPrintable(QStringLiteral("the caption of %1 at %2 under %3 at %4")
                               .arg(stack.at(i)->widget()->objectName(), describe(caption),
                                    stack.at(j)->widget()->objectName(), describe(stack.at(j)->geometry()))));
        }
    }
}

QTEST_MAIN(tst_SmallScreen)
#include "tst_smallscreen.moc"
