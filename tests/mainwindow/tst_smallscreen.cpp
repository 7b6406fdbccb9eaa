// The program on a small, scaled screen: 1024x768 at a scale of 1.5 leaves 683x512 for
// it. The main window opens within the screen's available area, and the windows inside
// it follow when it shrinks. CTest runs this with that screen; see CMakeLists.txt.
#include "commandwindows/command_manager_window.h"
#include "mainwindow/botapplication.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/about_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/settingspage.h"
#include "settingswindows/tutorial_window.h"
#include "support/controls.h"
#include "support/offlineprogram.h"
#include "support/programhome.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {

constexpr int Timeout = 20000;

} // namespace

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

private:
    QRect available() const { return main().screen()->availableGeometry(); }
};

void tst_SmallScreen::initTestCase()
{
    // Run by hand without CTest's environment this checks nothing of the kind it is for.
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5"));
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->availableGeometry().size(), QSize(683, 512));
}

void tst_SmallScreen::init()
{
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
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    auto *next = control<QPushButton>(tutorial, TutorialWindow::Controls::NextButton);
    QTest::mouseClick(next, Qt::LeftButton);
    auto *settings =
        qobject_cast<SettingsWindow *>(main().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), Timeout);
    verifyAllInside();
    // Every button of the page shown can be brought into sight within the frame: where
    // the page scrolls, scrolled to, and then shown whole by everything around it.
    QWidget *page = settings->visiblePage();
    QVERIFY(page);
    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QPushButton *button : buttons) {
        if (!button->isVisibleTo(page))
            continue;
        for (QWidget *around = button->parentWidget(); around; around = around->parentWidget()) {
            if (auto *scroller = qobject_cast<QScrollArea *>(around))
                scroller->ensureWidgetVisible(button, 0, 0);
        }
        for (QWidget *around = button->parentWidget(); around != main().mdiArea()->viewport();
             around = around->parentWidget()) {
            QVERIFY(around);
            const QRect shown(button->mapTo(around, QPoint(0, 0)), button->size());
            QVERIFY2(around->rect().contains(shown),
                     qPrintable(QStringLiteral("\"%1\" at %2 cut by %3 %4")
                                    .arg(button->text(), describe(shown),
                                         QString::fromLatin1(around->metaObject()->className()),
                                         describe(around->rect()))));
        }
        const QRect inArea(button->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(area().contains(inArea),
                 qPrintable(QStringLiteral("\"%1\" at %2 of %3")
                                .arg(button->text(), describe(inArea), describe(area()))));
    }
    // The windows of the later steps too.
    for (int step = 2; step <= 7; ++step) {
        QTest::mouseClick(next, Qt::LeftButton);
        verifyAllInside();
    }
}

void tst_SmallScreen::windowsFollowTheShrinkingFrame_data()
{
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
        frame->move(area().right() + 1 - frame->width(), area().bottom() + 1 - frame->height());
    }
    if (maximize)
        main().showMaximized();
    else
        main().resize(660, 480);
    QTRY_VERIFY_WITH_TIMEOUT(area().width() < 683, Timeout);
    verifyAllInside();
}

QTEST_MAIN(tst_SmallScreen)
#include "tst_smallscreen.moc"
