// Windows opened the way the operator opens them, one after another from the menus and
// from the tutorial: each frame inside the main window's area, the tutorial's text and
// buttons never covered, and the keys every desktop has.
#include "app/botapplication.h"
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "connectionwindows/login_window.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "recordwindows/automailing_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/contactbook_window.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "recordwindows/visiblelist_window.h"
#include "settingswindows/about_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/signature_window.h"
#include "settingswindows/sounds_page.h"
#include "settingswindows/tutorial_window.h"
#include "support/controls.h"
#include "support/offlineprogram.h"
#include "support/programhome.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {

// Limit in milliseconds for every QTRY_*_WITH_TIMEOUT below: 20000 ms is 20 s. Each wait ends as
// soon as its condition holds, so the limit only matters when a check fails or the machine is
// slow.
constexpr int Timeout = 20000;

// Returns the QMdiSubWindow that wraps a child window, or the top-level window for one not placed
// in the MDI area. The tests compare this frame's geometry, not the inner widget's, because the
// frame is what sits in the area and overlaps other windows. For a subwindow, that geometry is in
// its parent's coordinates.
QWidget *frameOf(QWidget *window)
{
    // qobject_cast yields null when the parent is not a QMdiSubWindow, and also when there is no
    // parent at all, so both cases fall through to window().
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame;
    return window->window();
}

// A window that refuses to close, as one that asks first and is told No.
class Refusing : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Ignoring the event makes close() return false and leaves the widget open. The last row of
    // escapeClosesLikeTheCloseButton uses this to check that Escape goes through the same close
    // path and can be refused.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// Test class run by QTEST_MAIN. Each private slot is one test function, and each slot ending in
// _data supplies the rows for the slot of the same name.
class tst_OperatorWindows : public OfflineProgram
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and before each of its data rows, so every row
    // starts from a freshly set-up program.
    void init();
    // Qt Test calls cleanup after every function and row, including ones that failed, so a failing
    // row leaves no program or windows for the next one.
    void cleanup();
    void tutorialKeepsItsTextInSight_data();
    void tutorialKeepsItsTextInSight();
    void answerPageOpensInsideTheArea_data();
    void answerPageOpensInsideTheArea();
    void reopenedWindowComesBackInside();
    void soundFilesShowWhole();
    void tabLeavesTheBox_data();
    void tabLeavesTheBox();
    void escapeClosesLikeTheCloseButton_data();
    void escapeClosesLikeTheCloseButton();
    void cascadeKeepsEveryTitleBarInSight_data();
    void cascadeKeepsEveryTitleBarInSight();
    void closingActivatesTheNextWindow_data();
    void closingActivatesTheNextWindow();
    void enterPressesTheButtonBeside_data();
    void enterPressesTheButtonBeside();
    void tutorialKeepsTheKeyboard();
    void contactBookShowsItsColumns();
    void settingsTabOfTheShownPageStandsOut_data();
    void settingsTabOfTheShownPageStandsOut();

private:
    // The main window at the size the operator gave it.
    void showMain(const QSize &size);
    // Every open child frame lies wholly inside the area.
};

void tst_OperatorWindows::init()
{
    setUpProgram();
}

void tst_OperatorWindows::cleanup()
{
    tearDownProgram();
}

// Resizes before showing, so the first layout already has the requested size. It then waits for
// the window to be exposed and polls until the MDI viewport is wider than half the requested
// width, because the viewport's size can lag behind the resize. For example, for 1024 wide the
// viewport must exceed 512 px before any test goes on.
void tst_OperatorWindows::showMain(const QSize &size)
{
    main().resize(size);
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QTRY_VERIFY_WITH_TIMEOUT(main().mdiArea()->viewport()->width() > size.width() / 2, Timeout);
}

void tst_OperatorWindows::tutorialKeepsItsTextInSight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("loginFirst");
    // The default frame, a frame maximized on a 1024x768 and on a 1280x1024 screen, and
    // the start-up's automatic log-in, which opens the login window before the main
    // window shows and hides it once logged in.
    QTest::newRow("default") << QSize(960, 680) << false;
    // Frame sizes the main window would have on these screens once the title bar and taskbar are
    // taken off.
    QTest::newRow("1024x768") << QSize(1024, 700) << false;
    QTest::newRow("1280x1024") << QSize(1280, 950) << false;
    // Same size as the 1024x768 row, so the only difference is the earlier show and hide of the
    // login window.
    QTest::newRow("login before the main window") << QSize(1024, 700) << true;
}

// Walks the tutorial through its seven steps with the mouse. After each step it checks that every
// frame is inside the area. For the steps that open a window, it also checks that the new frame
// and the tutorial's frame are both inside the area, do not overlap, are not squeezed below their
// minimum size, and leave the step's text and both buttons fully visible.
void tst_OperatorWindows::tutorialKeepsItsTextInSight()
{
    QFETCH(QSize, size);
    QFETCH(bool, loginFirst);
    // The login window is shown and hidden before the main window has been resized or shown, as at
    // start-up, so its frame keeps whatever place it got then.
    if (loginFirst) {
        QVERIFY(main().showWindow(QLatin1String(LoginWindow::RosterKey)));
        main().hideWindow(QLatin1String(LoginWindow::RosterKey));
    }
    showMain(size);
    // Opens the tutorial from its menu action, then looks it up by roster key, as every test here
    // does for the window it opens.
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    // The tutorial's frame. All overlap and containment checks below use its geometry.
    QWidget *text = frameOf(tutorial);
    QVERIFY(QTest::qWaitForWindowExposed(text));

    // Maps a step to the window that step opens. Steps 2, 4 and 5 are not listed, so for them the
    // loop only runs verifyAllInside.
    const QHash<int, QString> opened = {{1, QLatin1String(SettingsWindow::RosterKey)},
                                        {3, QLatin1String(CommandManagerWindow::RosterKey)},
                                        {6, QLatin1String(GroupManagerWindow::RosterKey)},
                                        {7, QLatin1String(LoginWindow::RosterKey)}};
    // Clicked once per step. The loop expects step() to equal the number of clicks so far.
    auto *next = control<QPushButton>(tutorial, LoginWindow::Controls::LoginButton);
    for (int step = 1; step <= 7; ++step) {
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(tutorial->tutorial().step(), step);
        verifyAllInside();
        if (!opened.contains(step))
            continue;
        QWidget *window = main().findWindow(opened.value(step));
        QVERIFY(window);
        QWidget *frame = frameOf(window);
        // The frame may become visible only after queued events run, so this polls instead of
        // checking once.
        QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), Timeout);
        // One message shared by every check of this step, naming the step, the window and both
        // geometries, so a failure shows where each frame was.
        const QByteArray where =
            QStringLiteral("step %1: %2 at %3, the tutorial at %4")
                .arg(step)
                .arg(opened.value(step), describe(frame->geometry()), describe(text->geometry()))
                .toUtf8();
        QVERIFY2(area().contains(frame->geometry()), where);
        QVERIFY2(area().contains(text->geometry()), where);
        // QRect::intersects is false for frames that only touch. A frame ending at x = 499 beside
        // a tutorial starting at x = 500 therefore passes.
        QVERIFY2(!frame->geometry().intersects(text->geometry()), where);
        // The step's text and both buttons are on screen, whole.
        const QLabel *label = control<QLabel>(tutorial, QStringLiteral("Label%1").arg(step + 1));
        // The static_casts give the brace list one element type, so the label and both buttons can
        // be walked in a single loop.
        for (const QWidget *shown : {static_cast<const QWidget *>(label), static_cast<const QWidget *>(next),
                                     static_cast<const QWidget *>(control<QPushButton>(
                                         tutorial, TutorialWindow::Controls::BackButton))}) {
            QVERIFY2(shown->isVisible(), where);
            // Maps the control's top-left corner into the MDI viewport, the coordinates of the
            // tutorial frame's geometry. The control's rectangle can then be compared directly
            // with that frame.
            const QRect inArea(shown->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), shown->size());
            QVERIFY2(text->geometry().contains(inArea), where);
        }
        // A label shorter than its height for its current width would cut off wrapped lines of the
        // step's text.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), where);
        // No window the operator sees is shrunk below what its layout needs.
        QVERIFY2(frame->width() >= frame->minimumSizeHint().width(), where);
        QVERIFY2(frame->height() >= frame->minimumSizeHint().height(), where);
        if (step == 7) {
            // The login window at its own size, its fields usable.
            QVERIFY2(!frame->isMinimized(), where);
            // The login frame must sit at exactly its size hint: neither stretched nor shrunk to
            // fit beside the tutorial.
            QCOMPARE(frame->size(), frame->sizeHint());
            auto *number = window->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit));
            QVERIFY(number);
            QVERIFY(number->isVisible());
            QVERIFY(number->width() > 0);
        }
    }
}

// Builds every combination of size and answer option: 2 sizes × 5 options gives 10 rows, named
// like "960x680 " followed by the option's object name.
void tst_OperatorWindows::answerPageOpensInsideTheArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("option");
    const QSize sizes[] = {QSize(960, 680), QSize(1024, 700)};
    using Wizard = CommandWizardWindow::Controls;
    const char *options[] = {Wizard::TextOption, Wizard::FileOption, Wizard::ProgramOption,
                             Wizard::DownloadOption, Wizard::RandomOption};
    for (const QSize &size : sizes) {
        for (const char *option : options)
            QTest::addRow("%dx%d %s", size.width(), size.height(), option)
                << size << QString::fromLatin1(option);
    }
}

// Follows the operator's path to the second wizard page. It opens the command manager and the
// additional commands window from the menus, presses Add, types a name, picks the row's answer
// option and presses Proceed. It then checks that the answer page's frame is inside the area, is
// not below its minimum size and shows every visible control whole.
void tst_OperatorWindows::answerPageOpensInsideTheArea()
{
    QFETCH(QSize, size);
    QFETCH(QString, option);
    showMain(size);
    // The manager and the additional commands open first, from their menu items.
    main().action(QStringLiteral("komand_m"))->trigger();
    main().action(QStringLiteral("dob_kom"))->trigger();
    auto *manager = qobject_cast<CommandManagerWindow *>(
        main().findWindow(QLatin1String(CommandManagerWindow::RosterKey)));
    QVERIFY(manager);
    QVERIFY(main().findWindow(QLatin1String(AdditionalCommandsWindow::RosterKey)));
    verifyAllInside();

    QTest::mouseClick(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton),
                      Qt::LeftButton);
    auto *step1 =
        qobject_cast<CommandWizardWindow *>(main().findWindow(QLatin1String(CommandWizardWindow::RosterKey)));
    QVERIFY(step1);
    verifyAllInside();
    // The name and the option are filled in before Proceed, which is then waited for until it is
    // enabled, since it is clicked only after that.
    QTest::keyClicks(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox),
                     QStringLiteral("!hello"));
    auto *choice = step1->findChild<QRadioButton *>(option);
    QVERIFY(choice);
    // Clicks 6 px from the left edge at half height, so the click lands near the radio's indicator
    // however wide the button is.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
    QVERIFY(choice->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(
        control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->isEnabled(), Timeout);
    QTest::mouseClick(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton),
                      Qt::LeftButton);

    auto *step2 =
        qobject_cast<AnswerPagesWindow *>(main().findWindow(QLatin1String(AnswerPagesWindow::RosterKey)));
    QVERIFY(step2);
    QWidget *frame = frameOf(step2);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), Timeout);
    verifyAllInside();
    QVERIFY(frame->width() >= frame->minimumSizeHint().width());
    QVERIFY(frame->height() >= frame->minimumSizeHint().height());
    // Every control of the page is inside the frame, and so on screen.
    for (QWidget *control : step2->findChildren<QWidget *>()) {
        if (!control->isVisible())
            continue;
        const QRect inFrame(control->mapTo(frame, QPoint(0, 0)), control->size());
        QVERIFY2(frame->rect().contains(inFrame), qPrintable(control->objectName()));
    }
}

// Checks that showing a hidden window again moves its frame back into a smaller area, instead of
// leaving it where it was.
void tst_OperatorWindows::reopenedWindowComesBackInside()
{
    // A window left at the far corner of a large main window, shown again after the main
    // window was made smaller, comes back inside the area.
    showMain(QSize(1280, 950));
    QWidget *window = main().showWindow(QLatin1String(AboutWindow::RosterKey));
    QVERIFY(window);
    QWidget *frame = frameOf(window);
    // Puts the frame's bottom-right corner on the area's bottom-right corner. QRect::right() is
    // left + width − 1, so with right() = 1199 and a frame 400 wide the new x is 800, and the
    // frame spans 800 to 1199.
    frame->move(area().right() + 1 - frame->width(), area().bottom() + 1 - frame->height());
    // Hidden rather than closed, so `frame` still points to the same frame when showWindow reuses
    // it below.
    main().hideWindow(QLatin1String(AboutWindow::RosterKey));
    const QSize before = area().size();
    main().resize(900, 640);
    QTRY_VERIFY_WITH_TIMEOUT(area().width() < before.width() && area().height() < before.height(), Timeout);
    // Precondition: after the shrink the frame lies outside the area, so the final check proves
    // that showWindow moved it.
    QVERIFY(!area().contains(frame->geometry()));
    main().showWindow(QLatin1String(AboutWindow::RosterKey));
    QVERIFY(frame->isVisible());
    verifyAllInside();
}

void tst_OperatorWindows::soundFilesShowWhole()
{
    // The default files' full paths, on a 1024x768 screen's main window.
    showMain(QSize(1024, 700));
    // Opens the settings window and then clicks the tab named nast_b1, whose page must be a
    // SoundsPage for the checks below.
    main().action(QStringLiteral("nast_m"))->trigger();
    auto *settings =
        qobject_cast<SettingsWindow *>(main().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    auto *tab = control<SettingsTab>(settings, QStringLiteral("nast_b1"));
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
    auto *page = qobject_cast<SoundsPage *>(settings->visiblePage());
    QVERIFY(page);
    verifyAllInside();
    for (QLineEdit *box : {control<QLineEdit>(page, SoundsPage::Controls::MessageSoundBox),
                           control<QLineEdit>(page, SoundsPage::Controls::StartupSoundBox)}) {
        // The default sound files lie under this test's home directory, so the paths are long
        // ones.
        QVERIFY(box->text().startsWith(m_home->path()));
        // The box's own hint is room for 17 'x' plus its frame and margins.
        const QFontMetrics metrics = box->fontMetrics();
        // Width the box spends on things other than text. With a hint of 150 px and an 'x' 7 px
        // wide, 150 − 17 × 7 = 31 px of frame and margins.
        const int overhead = box->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
        // The rest of the box's width must hold the whole path. With the 31 px above, a box 400
        // wide leaves 369 px for the text.
        QVERIFY2(box->width() - overhead >= metrics.horizontalAdvance(box->text()),
                 qPrintable(QStringLiteral("%1: %2 px for \"%3\"")
                                .arg(box->objectName())
                                .arg(box->width())
                                .arg(box->text())));
    }
}

void tst_OperatorWindows::tabLeavesTheBox_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    // When this column is empty, the row only checks that the focus leaves the box and its text is
    // unchanged.
    QTest::addColumn<QString>("next"); // the control Tab reaches, when the row names one
    QTest::newRow("send message") << SendMessageWindow::RosterKey << SendMessageWindow::Controls::MessageEdit
                                  << SendMessageWindow::Controls::SendButton;
    QTest::newRow("auto-mailing") << AutoMailingWindow::RosterKey << AutoMailingWindow::Controls::TextEdit
                                  << "";
    QTest::newRow("unknown-command reply")
        << UnknownReplyWindow::RosterKey << UnknownReplyWindow::Controls::ReplyEdit << "";
    QTest::newRow("bot information") << BotInfoWindow::RosterKey << BotInfoWindow::Controls::InfoEdit << "";
    QTest::newRow("signature") << SignatureWindow::RosterKey << SignatureWindow::Controls::SignaturesBox
                               << "";
    QTest::newRow("notepad") << NotepadWindow::RosterKey << NotepadWindow::Controls::NoteBox << "";
}

// Pressing Tab in each multi-line box must move the focus out instead of typing a tab. The box's
// text is compared before and after, and where the row names a control, the focus must land on it.
void tst_OperatorWindows::tabLeavesTheBox()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, next);
    showMain(QSize(1024, 700));
    QWidget *shown = main().showWindow(window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(frameOf(shown)));
    auto *edit = shown->findChild<QPlainTextEdit *>(box);
    QVERIFY(edit);
    const QString before = edit->toPlainText();
    // The focus may arrive only once the window is active, so it is polled for rather than
    // assumed.
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), Timeout);
    // The key goes to whatever widget holds the focus, as the operator's keystroke would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(!edit->hasFocus(), Timeout);
    // An unchanged text shows that Tab inserted nothing into the box.
    QCOMPARE(edit->toPlainText(), before);
    if (!next.isEmpty()) {
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
}

void tst_OperatorWindows::escapeClosesLikeTheCloseButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus"); // the control that has the focus; empty: the window
    QTest::addColumn<bool>("closes");
    QTest::newRow("send message, in the message box")
        << SendMessageWindow::RosterKey << SendMessageWindow::Controls::MessageEdit << true;
    QTest::newRow("send message, in the recipient box")
        << SendMessageWindow::RosterKey << SendMessageWindow::Controls::RecipientBox << true;
    // An empty focus column means the key goes to the window itself, or to its fallback chosen in
    // the test.
    QTest::newRow("about") << AboutWindow::RosterKey << "" << true;
    QTest::newRow("command manager, in the search box")
        << CommandManagerWindow::RosterKey << CommandManagerWindow::Controls::SearchBox << true;
    // The key names the window that the test registers itself, so only this row expects the window
    // to stay open.
    QTest::newRow("a window that refuses to close") << "Refusing"
                                                    << "" << false;
}

void tst_OperatorWindows::escapeClosesLikeTheCloseButton()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(bool, closes);
    // Registers the refusing window under the key "Refusing" with its title, as a child window in
    // the area. Every row registers it before showing the main window, but only the last row opens
    // it. StrongFocus lets the widget take the focus and so receive Escape.
    main().addWindow(QStringLiteral("Refusing"), QStringLiteral("Не закрывается"),
                     WindowHost::Placement::Child, [](QWidget *parent) -> QWidget * {
                         auto *refusing = new Refusing(parent);
                         refusing->setFocusPolicy(Qt::StrongFocus);
                         return refusing;
                     });
    showMain(QSize(1024, 700));
    QWidget *shown = main().showWindow(window);
    QVERIFY(shown);
    QWidget *frame = frameOf(shown);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QWidget *target = focus.isEmpty() ? shown : shown->findChild<QWidget *>(focus);
    QVERIFY(target);
    // A focus policy of 0 is Qt::NoFocus. A target that cannot take the focus is replaced by the
    // window's focus widget, or by the frame when there is none.
    if (!target->focusPolicy())
        target = shown->focusWidget() ? shown->focusWidget() : frame;
    target->setFocus(Qt::OtherFocusReason);
    // Waits until some widget has the focus, since a key sent to a null focus widget would test
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), Timeout);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // A closed window can no longer be found by its key. A refusing one must still be found, with
    // its frame still shown.
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(window), Timeout);
    } else {
        QVERIFY(main().findWindow(window));
        QVERIFY(frame->isVisible());
    }
}

void tst_OperatorWindows::cascadeKeepsEveryTitleBarInSight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("windows");
    // Twelve windows, enough that a cascade cannot fit them all side by side on the smaller
    // frames.
    const QStringList many = {
        SettingsWindow::RosterKey,          CommandManagerWindow::RosterKey, SendMessageWindow::RosterKey,
        BlacklistWindow::RosterKey,         AutoMailingWindow::RosterKey,    UserListWindow::RosterKey,
        ContactBookWindow::RosterKey,       VisibleListWindow::RosterKey,    LogWindow::RosterKey,
        UnknownCommandLogWindow::RosterKey, StatisticsWindow::RosterKey,     RedirectWindow::RosterKey};
    QTest::newRow("four on the default frame")
        << QSize(960, 680)
        << QStringList{SettingsWindow::RosterKey, CommandManagerWindow::RosterKey,
                       SendMessageWindow::RosterKey, BlacklistWindow::RosterKey};
    QTest::newRow("twelve on the default frame") << QSize(960, 680) << many;
    QTest::newRow("twelve on a small frame") << QSize(640, 480) << many;
    // The largest windows are shown first, so the later, smaller ones are cascaded on top of them.
    QTest::newRow("large ones first on a small frame")
        << QSize(640, 480) << QStringList{StatisticsWindow::RosterKey, CommandManagerWindow::RosterKey,
                                          SettingsWindow::RosterKey,   ContactBookWindow::RosterKey,
                                          AboutWindow::RosterKey,      LogWindow::RosterKey};
}

// Shows the row's windows, runs the cascade from the menu action named soft_kask, and checks two
// things: every frame is inside the area, and the start of each title bar is not covered by any
// window stacked above it.
void tst_OperatorWindows::cascadeKeepsEveryTitleBarInSight()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, windows);
    showMain(size);
    for (const QString &name : std::as_const(windows))
        QVERIFY2(main().showWindow(name), qPrintable(name));
    main().action(QStringLiteral("soft_kask"))->trigger();
    verifyAllInside();

    // The left end of each title bar, where its icon and caption start, is covered by no
    // window above it.
    const QList<QMdiSubWindow *> stack = main().mdiArea()->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        QMdiSubWindow *frame = stack.at(i);
        const int titleHeight = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
        // The left part of the title bar: its own height high and twice that height wide. With a
        // 24 px title bar that is 48×24 at the frame's position, or the frame's own width when the
        // frame is narrower.
        const QRect titleStart(frame->pos(), QSize(std::min(frame->width(), 2 * titleHeight), titleHeight));
        // Only windows later in the stacking list are checked, since only those are drawn above
        // this frame.
        for (qsizetype j = i + 1; j < stack.size(); ++j) {
            QVERIFY2(
                !stack.at(j)->geometry().intersects(titleStart),
                qPrintable(QStringLiteral("%1 at %2 covers the title bar of %3 at %4")
                               .arg(stack.at(j)->widget()->windowTitle(), describe(stack.at(j)->geometry()),
                                    frame->widget()->windowTitle(), describe(frame->geometry()))));
        }
    }
}

void tst_OperatorWindows::closingActivatesTheNextWindow_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void tst_OperatorWindows::closingActivatesTheNextWindow()
{
    QFETCH(bool, byEscape);
    showMain(QSize(1024, 700));
    // The main window must be active for its subwindows to get activation and the keyboard focus
    // that this test checks.
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    const QStringList windows = {AboutWindow::RosterKey, SendMessageWindow::RosterKey,
                                 CommandManagerWindow::RosterKey};
    for (const QString &name : windows)
        QVERIFY(main().showWindow(name));
    QMdiArea *mdi = main().mdiArea();
    // Closes the three windows one at a time: `left` counts 3, 2, 1. Each time, the active frame
    // must hold the focus before it is closed.
    for (qsizetype left = windows.size(); left > 0; --left) {
        QMdiSubWindow *active = mdi->activeSubWindow();
        QVERIFY2(active, qPrintable(QStringLiteral("%1 windows open, none active").arg(left)));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), Timeout);
        // The focus may be on a control inside the active frame or on the frame itself.
        QVERIFY(active->isAncestorOf(QApplication::focusWidget()) || active == QApplication::focusWidget());
        // A QPointer, because closing may delete the frame. The wait below then accepts either
        // removal from the list or deletion.
        const QPointer<QMdiSubWindow> closing(active);
        if (byEscape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            active->close();
        QTRY_VERIFY_WITH_TIMEOUT(!mdi->subWindowList().contains(closing.data()) || closing.isNull(), Timeout);
        // After the last window closes there is none left to activate, so only the earlier rounds
        // check the next active frame and the count. For example, closing the first of 3 must
        // leave 2.
        if (left > 1) {
            QTRY_VERIFY_WITH_TIMEOUT(mdi->activeSubWindow() && mdi->activeSubWindow() != closing, Timeout);
            QCOMPARE(mdi->subWindowList().size(), left - 1);
        }
    }
}

void tst_OperatorWindows::enterPressesTheButtonBeside_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::newRow("log, the date") << LogWindow::RosterKey << LogWindow::Controls::DayBox
                                   << LogWindow::Controls::ShowButton;
    QTest::newRow("statistics, the day to open")
        << StatisticsWindow::RosterKey << StatisticsWindow::Controls::OpenDayBox
        << StatisticsWindow::Controls::OpenButton;
    QTest::newRow("contact book, the search")
        << ContactBookWindow::RosterKey << ContactBookWindow::Controls::SearchBox
        << ContactBookWindow::Controls::SearchButton;
    QTest::newRow("blacklist, the search")
        << BlacklistWindow::RosterKey << BlacklistWindow::Controls::SearchBox
        << BlacklistWindow::Controls::SearchButton;
}

// Pressing Return in a single-line box must press the button beside it exactly once. A QSignalSpy
// counts the button's clicked signals.
void tst_OperatorWindows::enterPressesTheButtonBeside()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, button);
    showMain(QSize(1024, 700));
    QWidget *shown = main().showWindow(window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(frameOf(shown)));
    auto *edit = control<QLineEdit>(shown, box);
    auto *pressed = control<QPushButton>(shown, button);
    QVERIFY(edit && pressed);
    // A disabled button never emits clicked, so it has to be enabled before Return can be tested.
    QVERIFY(pressed->isEnabled());
    QSignalSpy clicks(pressed, &QPushButton::clicked);
    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(edit, Qt::Key_Return);
    // Polls, since the click may come from a queued event, and requires exactly one click, not
    // two.
    QTRY_COMPARE_WITH_TIMEOUT(clicks.size(), 1, Timeout);
}

// Steps the tutorial with the keyboard. After each step, and after any window the step opens has
// been shown, the tutorial's frame must still be the active subwindow and the focus must still be
// inside the tutorial.
void tst_OperatorWindows::tutorialKeepsTheKeyboard()
{
    showMain(QSize(1024, 700));
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial =
        qobject_cast<TutorialWindow *>(main().findWindow(QLatin1String(TutorialWindow::RosterKey)));
    QVERIFY(tutorial);
    QWidget *text = frameOf(tutorial);
    auto *next = control<QPushButton>(tutorial, TutorialWindow::Controls::NextButton);
    for (int step = 1; step <= 7; ++step) {
        // The focus is set again on every step, so the check below shows whether the window opened
        // by the step took it away.
        next->setFocus(Qt::OtherFocusReason);
        // A focused QPushButton is pressed by Space. keyClick sends both the press and the
        // release.
        QTest::keyClick(next, Qt::Key_Space);
        QCOMPARE(tutorial->tutorial().step(), step);
        // Whatever the opened window does once it is shown has happened.
        QCoreApplication::processEvents();
        const QByteArray where = QByteArray("step ") + QByteArray::number(step);
        QVERIFY2(main().mdiArea()->activeSubWindow() == text, where);
        QVERIFY2(QApplication::focusWidget() && tutorial->isAncestorOf(QApplication::focusWidget()), where);
    }
}

// Checks that every column heading of the contact list fits whole inside its section, that no
// section ends past the viewport, and that no horizontal scroll bar is shown.
void tst_OperatorWindows::contactBookShowsItsColumns()
{
    showMain(QSize(1024, 700));
    main().action(QStringLiteral("kont_sp_m"))->trigger();
    auto *book =
        qobject_cast<ContactBookWindow *>(main().findWindow(QLatin1String(ContactBookWindow::RosterKey)));
    QVERIFY(book);
    QVERIFY(QTest::qWaitForWindowExposed(frameOf(book)));
    auto *list = control<QTreeView>(book, ContactBookWindow::Controls::ContactsList);
    QVERIFY(list);
    // Every column's heading shows whole, without scrolling.
    QHeaderView *header = list->header();
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
        const int need = header->fontMetrics().horizontalAdvance(heading);
        QVERIFY2(header->sectionSize(column) >= need, qPrintable(heading));
        // sectionViewportPosition gives the section's left edge in viewport coordinates, after any
        // scrolling. A section at 300 that is 120 wide ends at 420, which must not exceed the
        // viewport's width.
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        QVERIFY2(right <= list->viewport()->width(), qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                                                    .arg(heading)
                                                                    .arg(right)
                                                                    .arg(list->viewport()->width())));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    verifyAllInside();
}

void tst_OperatorWindows::settingsTabOfTheShownPageStandsOut_data()
{
    // Each row pairs the tab's object name with the object name of the page that tab must show.
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("page");
    QTest::newRow("main") << "nast1"
                          << "nast_v1";
    QTest::newRow("auto-login") << "nast_a1"
                                << "nast_a_v1";
    QTest::newRow("sounds") << "nast_b1"
                            << "nast_b_v1";
    QTest::newRow("popup") << "nast_c1"
                           << "nast_c_v1";
    QTest::newRow("imitation") << "nast_d1"
                               << "nast_d_v1";
    QTest::newRow("auto-open") << "UserControl11"
                               << "UserControl21";
    QTest::newRow("administrator") << "UserControl31"
                                   << "UserControl41";
    QTest::newRow("distribution") << "UserControl61"
                                  << "UserControl51";
}

// Clicks the row's tab. It then checks that the page the row names is shown, that exactly this one
// of the eight tabs reports isCurrent, and that every other tab is drawn differently from it.
void tst_OperatorWindows::settingsTabOfTheShownPageStandsOut()
{
    QFETCH(QString, tab);
    QFETCH(QString, page);
    showMain(QSize(1024, 700));
    main().action(QStringLiteral("nast_m"))->trigger();
    auto *settings =
        qobject_cast<SettingsWindow *>(main().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(frameOf(settings)));
    // Another page first, so the tab's look must change.
    QVERIFY(settings->showOnlyPage(page == QStringLiteral("nast_v1") ? QStringLiteral("UserControl51")
                                                                     : QStringLiteral("nast_v1")));
    QTest::mouseClick(control<SettingsTab>(settings, tab), Qt::LeftButton);
    QCOMPARE(settings->visiblePage()->objectName(), page);
    const QList<SettingsTab *> tabs = settings->findChildren<SettingsTab *>();
    // Eight tabs, one for each data row.
    QCOMPARE(tabs.size(), 8);
    const QImage chosen = control<SettingsTab>(settings, tab)->grab().toImage();
    for (SettingsTab *other : tabs) {
        QCOMPARE(other->isCurrent(), other->objectName() == tab);
        if (other->objectName() == tab)
            continue;
        // Drawn unlike the chosen tab: compare the frame's corner, where no caption is.
        const QImage looks = other->grab().toImage();
        // Either of the two sample pixels differing counts as drawn differently. With a tab 30 px
        // high, the points are (1,1) and (2,15), both at the frame's edge, away from the caption.
        QVERIFY2(looks.pixel(1, 1) != chosen.pixel(1, 1) ||
                     looks.pixel(2, looks.height() / 2) != chosen.pixel(2, chosen.height() / 2),
                 qPrintable(other->objectName()));
    }
}

// Creates the application object and runs the class's private slots, each data row separately. The
// .moc include provides the meta-object needed by Q_OBJECT in a .cpp file.
QTEST_MAIN(tst_OperatorWindows)
#include "tst_operatorwindows.moc"
