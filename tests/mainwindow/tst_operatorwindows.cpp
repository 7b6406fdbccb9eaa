// Windows opened the way the operator opens them, one after another from the menus and
// from the tutorial: each frame inside the main window's area, the tutorial's text and
// buttons never covered, and the keys every desktop has.
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_wizard_window.h"
#include "mainwindow/botapplication.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "recordwindows/send_message_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/sounds_page.h"
#include "settingswindows/tutorial_window.h"
#include "support/controls.h"
#include "support/programhome.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

constexpr int Timeout = 20000;

QWidget *frameOf(QWidget *window)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame;
    return window->window();
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A window that refuses to close, as one that asks first and is told No.
class Refusing : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

class tst_OperatorWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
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

private:
    MainWindow &main() const { return m_bot->mainWindow(); }
    QRect area() const { return main().mdiArea()->viewport()->rect(); }
    // The main window at the size the operator gave it.
    void showMain(const QSize &size);
    // Every open child frame lies wholly inside the area.
    void verifyAllInside() const;

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<BotApplication> m_bot;
};

void tst_OperatorWindows::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_bot = std::make_unique<BotApplication>();
}

void tst_OperatorWindows::cleanup()
{
    m_bot.reset();
    Dialogs::setInstance(nullptr);
    m_home.reset();
}

void tst_OperatorWindows::showMain(const QSize &size)
{
    main().resize(size);
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QTRY_VERIFY_WITH_TIMEOUT(main().mdiArea()->viewport()->width() > size.width() / 2, Timeout);
}

void tst_OperatorWindows::verifyAllInside() const
{
    for (QMdiSubWindow *frame : main().mdiArea()->subWindowList()) {
        if (frame->isHidden())
            continue;
        QVERIFY2(area().contains(frame->geometry()),
                 qPrintable(
                     QStringLiteral("%1 at %2 leaves the %3 area")
                         .arg(frame->widget()->objectName(), describe(frame->geometry()), describe(area()))));
    }
}

void tst_OperatorWindows::tutorialKeepsItsTextInSight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("loginFirst");
    // The default frame, a frame maximized on a 1024x768 and on a 1280x1024 screen, and
    // the start-up's automatic log-in, which opens the login window before the main
    // window shows and hides it once logged in.
    QTest::newRow("default") << QSize(960, 680) << false;
    QTest::newRow("1024x768") << QSize(1024, 700) << false;
    QTest::newRow("1280x1024") << QSize(1280, 950) << false;
    QTest::newRow("login before the main window") << QSize(1024, 700) << true;
}

void tst_OperatorWindows::tutorialKeepsItsTextInSight()
{
    QFETCH(QSize, size);
    QFETCH(bool, loginFirst);
    if (loginFirst) {
        QVERIFY(main().showWindow(QStringLiteral("fMain")));
        main().hideWindow(QStringLiteral("fMain"));
    }
    showMain(size);
    main().action(QStringLiteral("prot_obuc_m"))->trigger();
    auto *tutorial = qobject_cast<TutorialWindow *>(main().findWindow(QStringLiteral("Form26")));
    QVERIFY(tutorial);
    QWidget *text = frameOf(tutorial);
    QVERIFY(QTest::qWaitForWindowExposed(text));

    const QHash<int, QString> opened = {{1, QStringLiteral("Form1")},
                                        {3, QStringLiteral("Form9")},
                                        {6, QStringLiteral("Form11")},
                                        {7, QStringLiteral("fMain")}};
    auto *next = control<QPushButton>(tutorial, "Command1");
    for (int step = 1; step <= 7; ++step) {
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(tutorial->tutorial().step(), step);
        verifyAllInside();
        if (!opened.contains(step))
            continue;
        QWidget *window = main().findWindow(opened.value(step));
        QVERIFY(window);
        QWidget *frame = frameOf(window);
        QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), Timeout);
        const QByteArray where =
            QStringLiteral("step %1: %2 at %3, the tutorial at %4")
                .arg(step)
                .arg(opened.value(step), describe(frame->geometry()), describe(text->geometry()))
                .toUtf8();
        QVERIFY2(area().contains(frame->geometry()), where);
        QVERIFY2(area().contains(text->geometry()), where);
        QVERIFY2(!frame->geometry().intersects(text->geometry()), where);
        // The step's text and both buttons are on screen, whole.
        const QLabel *label = control<QLabel>(tutorial, QStringLiteral("Label%1").arg(step + 1));
        for (const QWidget *shown :
             {static_cast<const QWidget *>(label), static_cast<const QWidget *>(next),
              static_cast<const QWidget *>(control<QPushButton>(tutorial, "Command2"))}) {
            QVERIFY2(shown->isVisible(), where);
            const QRect inArea(shown->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), shown->size());
            QVERIFY2(text->geometry().contains(inArea), where);
        }
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), where);
        // No window the operator sees is shrunk below what its layout needs.
        QVERIFY2(frame->width() >= frame->minimumSizeHint().width(), where);
        QVERIFY2(frame->height() >= frame->minimumSizeHint().height(), where);
        if (step == 7) {
            // The login window at its own size, its fields usable.
            QVERIFY2(!frame->isMinimized(), where);
            QCOMPARE(frame->size(), frame->sizeHint());
            auto *number = window->findChild<QLineEdit *>(QStringLiteral("Text1"));
            QVERIFY(number);
            QVERIFY(number->isVisible());
            QVERIFY(number->width() > 0);
        }
    }
}

void tst_OperatorWindows::answerPageOpensInsideTheArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("option");
    const QSize sizes[] = {QSize(960, 680), QSize(1024, 700)};
    const char *options[] = {"Option1", "Option2", "Option3", "Option4", "Option8"};
    for (const QSize &size : sizes) {
        for (const char *option : options)
            QTest::addRow("%dx%d %s", size.width(), size.height(), option)
                << size << QString::fromLatin1(option);
    }
}

void tst_OperatorWindows::answerPageOpensInsideTheArea()
{
    QFETCH(QSize, size);
    QFETCH(QString, option);
    showMain(size);
    // The manager and the additional commands open first, from their menu items.
    main().action(QStringLiteral("komand_m"))->trigger();
    main().action(QStringLiteral("dob_kom"))->trigger();
    auto *manager = qobject_cast<CommandManagerWindow *>(main().findWindow(QStringLiteral("Form9")));
    QVERIFY(manager);
    QVERIFY(main().findWindow(QStringLiteral("Form49")));
    verifyAllInside();

    QTest::mouseClick(control<QPushButton>(manager, "Command1"), Qt::LeftButton);
    auto *step1 = qobject_cast<CommandWizardWindow *>(main().findWindow(QStringLiteral("Form12")));
    QVERIFY(step1);
    verifyAllInside();
    QTest::keyClicks(control<QLineEdit>(step1, "Text1"), QStringLiteral("!hello"));
    auto *choice = step1->findChild<QRadioButton *>(option);
    QVERIFY(choice);
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
    QVERIFY(choice->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(step1, "Command1")->isEnabled(), Timeout);
    QTest::mouseClick(control<QPushButton>(step1, "Command1"), Qt::LeftButton);

    auto *step2 = qobject_cast<AnswerPagesWindow *>(main().findWindow(QStringLiteral("Form14")));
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

void tst_OperatorWindows::reopenedWindowComesBackInside()
{
    // A window left at the far corner of a large main window, shown again after the main
    // window was made smaller, comes back inside the area.
    showMain(QSize(1280, 950));
    QWidget *window = main().showWindow(QStringLiteral("Form8"));
    QVERIFY(window);
    QWidget *frame = frameOf(window);
    frame->move(area().right() + 1 - frame->width(), area().bottom() + 1 - frame->height());
    main().hideWindow(QStringLiteral("Form8"));
    const QSize before = area().size();
    main().resize(900, 640);
    QTRY_VERIFY_WITH_TIMEOUT(area().width() < before.width() && area().height() < before.height(), Timeout);
    QVERIFY(!area().contains(frame->geometry()));
    main().showWindow(QStringLiteral("Form8"));
    QVERIFY(frame->isVisible());
    verifyAllInside();
}

void tst_OperatorWindows::soundFilesShowWhole()
{
    // The default files' full paths, on a 1024x768 screen's main window.
    showMain(QSize(1024, 700));
    main().action(QStringLiteral("nast_m"))->trigger();
    auto *settings = qobject_cast<SettingsWindow *>(main().findWindow(QStringLiteral("Form1")));
    QVERIFY(settings);
    auto *tab = control<SettingsTab>(settings, QStringLiteral("nast_b1"));
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
    auto *page = qobject_cast<SoundsPage *>(settings->visiblePage());
    QVERIFY(page);
    verifyAllInside();
    for (QLineEdit *box : {control<QLineEdit>(page, "Text1"), control<QLineEdit>(page, "Text2")}) {
        QVERIFY(box->text().startsWith(m_home->path()));
        // The box's own hint is room for 17 'x' plus its frame and margins.
        const QFontMetrics metrics = box->fontMetrics();
        const int overhead = box->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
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
    QTest::addColumn<QString>("next"); // the control Tab reaches, when the row names one
    QTest::newRow("send message") << "Form2"
                                  << "Text4"
                                  << "Command1";
    QTest::newRow("auto-mailing") << "Form19"
                                  << "Text1"
                                  << "";
    QTest::newRow("unknown-command reply") << "Form10"
                                           << "Text1"
                                           << "";
    QTest::newRow("bot information") << "Form35"
                                     << "Text1"
                                     << "";
    QTest::newRow("signature") << "Form34"
                               << "Text1"
                               << "";
    QTest::newRow("notepad") << "Form23"
                             << "Text1"
                             << "";
}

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
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), Timeout);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(!edit->hasFocus(), Timeout);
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
    QTest::newRow("send message, in the message box") << "Form2"
                                                      << "Text4" << true;
    QTest::newRow("send message, in the recipient box") << "Form2"
                                                        << "Combo1" << true;
    QTest::newRow("about") << "Form8"
                           << "" << true;
    QTest::newRow("command manager, in the search box") << "Form9"
                                                        << "Text1" << true;
    QTest::newRow("a window that refuses to close") << "Refusing"
                                                    << "" << false;
}

void tst_OperatorWindows::escapeClosesLikeTheCloseButton()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(bool, closes);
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
    if (!target->focusPolicy())
        target = shown->focusWidget() ? shown->focusWidget() : frame;
    target->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), Timeout);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(window), Timeout);
    } else {
        QVERIFY(main().findWindow(window));
        QVERIFY(frame->isVisible());
    }
}

QTEST_MAIN(tst_OperatorWindows)
#include "tst_operatorwindows.moc"
