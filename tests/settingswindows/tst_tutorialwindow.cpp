// The tutorial window, opened from the menu and walked through with its buttons: each
// step's text, the windows it opens and hides, and the marker written at the end.
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "connectionwindows/login_window.h"
#include "infowindowsfixture.h"
#include "settingswindows/settings_window.h"

#include "settingswindows/tutorial_window.h"
#include "support/controls.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {
// The value bytes() is compared against when the marker file must not exist.
const QByteArray Missing = "<missing>";
const QString Marker = QStringLiteral("Обучение.txt");
// windowsOnScreen reports names in this order, so expected lists follow it. For example, settings
// is listed before the command manager in backRepeatsArrivalAndKeepsLaterWindows.
const QStringList Watched = {SettingsWindow::RosterKey,     CommandManagerWindow::RosterKey,
                             GroupManagerWindow::RosterKey, CommandWizardWindow::RosterKey,
                             AnswerPagesWindow::RosterKey,  LoginWindow::RosterKey};
} // namespace

class tst_TutorialWindow : public InfoWindowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { tearDown(); }

    void opensAtTheWelcome();
    void nextWalksThroughTheWindows_data();
    void nextWalksThroughTheWindows();
    void lastStepWritesTheMarkerAndHides_data();
    void lastStepWritesTheMarkerAndHides();
    void backRepeatsArrivalAndKeepsLaterWindows();
    void shownAgainStartsOver();
    void reopenedAfterClosingStartsOver();
    void markerFailureIsTold();

private:
    TutorialWindow *openTutorial();
    int visibleLabel(const TutorialWindow *form) const;
    // The step's text: "Label1" for step 0.
    static QLabel *stepLabel(const TutorialWindow *form, int step);
    QStringList windowsOnScreen() const;
    void next(TutorialWindow *form, int times = 1);
};

void tst_TutorialWindow::init()
{
    setUp();
    // Windows of other subsystems the steps open, as plain windows of the frame.
    for (const char *name :
         {CommandWizardWindow::RosterKey, AnswerPagesWindow::RosterKey, LoginWindow::RosterKey})
        m_main->addWindow(QString::fromLatin1(name), QString::fromLatin1(name), WindowHost::Placement::Child);
}

TutorialWindow *tst_TutorialWindow::openTutorial()
{
    return open<TutorialWindow>(QStringLiteral("prot_obuc_m"), QLatin1String(TutorialWindow::RosterKey));
}

// Returns the index of the one visible step label, -1 if none is visible and -2 if more than one
// is. For example, with only Label3 shown the result is 2. isHidden looks at the label's own
// hidden flag, not its parents', so the answer holds even while the tutorial window itself is
// hidden.
int tst_TutorialWindow::visibleLabel(const TutorialWindow *form) const
{
    int found = -1;
    for (int i = 0; i < TutorialWindow::Texts.size(); ++i) {
        if (!stepLabel(form, i)->isHidden()) {
            if (found >= 0)
                return -2; // more than one
            found = i;
        }
    }
    return found;
}

QLabel *tst_TutorialWindow::stepLabel(const TutorialWindow *form, int step)
{
    // Label names count from 1, so step 7 maps to Label8.
    return control<QLabel>(form, QStringLiteral("Label%1").arg(step + 1));
}

QStringList tst_TutorialWindow::windowsOnScreen() const
{
    QStringList shown;
    for (const QString &name : Watched) {
        // findWindow is passed straight to onScreen, which must therefore accept a window that was
        // never opened.
        if (onScreen(m_main->findWindow(name)))
            shown.append(name);
    }
    return shown;
}

void tst_TutorialWindow::next(TutorialWindow *form, int times)
{
    // The Next button is looked up again on every click, and each click advances at most one step.
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(control<QPushButton>(form, TutorialWindow::Controls::NextButton), Qt::LeftButton);
}

void tst_TutorialWindow::opensAtTheWelcome()
{
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Обучение"));
    QCOMPARE(control<QPushButton>(form, TutorialWindow::Controls::NextButton)->text(),
             QStringLiteral("Следующий шаг"));
    QCOMPARE(control<QPushButton>(form, TutorialWindow::Controls::BackButton)->text(),
             QStringLiteral("Назад"));
    // Back is disabled on the welcome step.
    QVERIFY(!control<QPushButton>(form, TutorialWindow::Controls::BackButton)->isEnabled());
    QCOMPARE(visibleLabel(form), 0);
    const QStringList headings = {"Добрый день!",
                                  "Настрой программы.",
                                  "Настрой программы.",
                                  "Добавление команды.",
                                  "Добавление команды.",
                                  "Изменение/удаление команды.",
                                  "Добавление/удаление группы.",
                                  "Запуск программы."};
    // The anchored pattern counts only names of the form Label plus digits: exactly eight step
    // texts.
    QCOMPARE(form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Label\\d+$"))).size(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(stepLabel(form, i)->objectName(), QStringLiteral("Label%1").arg(i + 1));
        // Only the first line of each text is compared. Steps 1 and 2 share the heading "Настрой
        // программы.", and steps 3 and 4 share "Добавление команды.".
        QCOMPARE(stepLabel(form, i)->text().section(QLatin1Char('\n'), 0, 0), headings.at(i));
    }
    QVERIFY(stepLabel(form, 0)->text().contains(QStringLiteral("Помощь.txt")));
    // The welcome step opens none of the watched windows.
    QVERIFY(windowsOnScreen().isEmpty());
}

void tst_TutorialWindow::nextWalksThroughTheWindows_data()
{
    // After n clicks the tutorial is at step n. Each row lists the only watched window that may be
    // visible then, so moving on hides the earlier ones; for example, step 3 shows the command
    // manager and hides settings.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("onScreen");
    QTest::newRow("1: settings") << 1 << QStringList{SettingsWindow::RosterKey};
    QTest::newRow("2: more settings") << 2 << QStringList{SettingsWindow::RosterKey};
    QTest::newRow("3: command manager") << 3 << QStringList{CommandManagerWindow::RosterKey};
    QTest::newRow("4: processing methods") << 4 << QStringList{CommandManagerWindow::RosterKey};
    QTest::newRow("5: changing commands") << 5 << QStringList{CommandManagerWindow::RosterKey};
    QTest::newRow("6: group manager") << 6 << QStringList{GroupManagerWindow::RosterKey};
    QTest::newRow("7: log-in") << 7 << QStringList{LoginWindow::RosterKey};
}

void tst_TutorialWindow::nextWalksThroughTheWindows()
{
    QFETCH(int, clicks);
    QFETCH(QStringList, onScreen);
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    next(form, clicks);
    // The step counter, the visible label and the click count must all agree.
    QCOMPARE(form->tutorial().step(), clicks);
    QCOMPARE(visibleLabel(form), clicks);
    QCOMPARE(windowsOnScreen(), onScreen);
    QVERIFY(control<QPushButton>(form, TutorialWindow::Controls::BackButton)->isEnabled());
    QVERIFY(this->onScreen(form));
    // No marker is written before the last step.
    QCOMPARE(bytes(Marker), Missing);
}

void tst_TutorialWindow::lastStepWritesTheMarkerAndHides_data()
{
    QTest::addColumn<QByteArray>("before");
    // The marker is either absent or holds the declined value " 0 \r\n"; in both cases the final
    // click must write " 1 \r\n".
    QTest::newRow("no marker") << Missing;
    QTest::newRow("declined marker") << QByteArray(" 0 \r\n");
}

void tst_TutorialWindow::lastStepWritesTheMarkerAndHides()
{
    QFETCH(QByteArray, before);
    if (before != Missing)
        QVERIFY(write(Marker, before));
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    // Seven clicks reach the last step and leave the marker untouched; the eighth click writes it
    // and hides the window.
    next(form, 7);
    QCOMPARE(bytes(Marker), before);
    next(form);
    QCOMPARE(bytes(Marker), QByteArray(" 1 \r\n"));
    QVERIFY(!onScreen(form));
    // Hidden, not closed.
    QCOMPARE(window<TutorialWindow>(QLatin1String(TutorialWindow::RosterKey)), form);
    // The log-in window opened at step 7 stays on screen after the tutorial hides.
    QCOMPARE(windowsOnScreen(), QStringList{LoginWindow::RosterKey});
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_TutorialWindow::backRepeatsArrivalAndKeepsLaterWindows()
{
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    auto *back = control<QPushButton>(form, TutorialWindow::Controls::BackButton);
    // Four clicks reach step 4, where only the command manager is on screen.
    next(form, 4);
    QCOMPARE(windowsOnScreen(), QStringList{CommandManagerWindow::RosterKey});

    QTest::mouseClick(back, Qt::LeftButton);
    // Going back from step 4 to step 3 leaves the command manager open.
    QCOMPARE(form->tutorial().step(), 3);
    QCOMPARE(visibleLabel(form), 3);
    QCOMPARE(windowsOnScreen(), QStringList{CommandManagerWindow::RosterKey});

    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(visibleLabel(form), 2);
    QCOMPARE(windowsOnScreen(), QStringList{CommandManagerWindow::RosterKey});

    // Arriving at step 1 shows the settings again; the command manager stays open.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(visibleLabel(form), 1);
    // Arriving at step 1 shows settings again, and the later command manager window stays open.
    QCOMPARE(windowsOnScreen(), (QStringList{SettingsWindow::RosterKey, CommandManagerWindow::RosterKey}));
    QVERIFY(back->isEnabled());

    // Step 0 changes neither the text nor the windows, and Back turns itself off.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(form->tutorial().step(), 0);
    QVERIFY(!back->isEnabled());
    QCOMPARE(visibleLabel(form), 1);
    QCOMPARE(windowsOnScreen(), (QStringList{SettingsWindow::RosterKey, CommandManagerWindow::RosterKey}));

    // One Next from step 0 goes to step 1 and turns Back on again.
    next(form);
    QCOMPARE(form->tutorial().step(), 1);
    QVERIFY(back->isEnabled());
}

void tst_TutorialWindow::shownAgainStartsOver()
{
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    // Eight clicks finish the tutorial and hide it.
    next(form, 8);
    QVERIFY(!onScreen(form));

    // Opening the hidden window again returns the same instance, reset to step 0 with Back
    // disabled.
    QCOMPARE(openTutorial(), form);
    QVERIFY(onScreen(form));
    QCOMPARE(form->tutorial().step(), 0);
    QCOMPARE(visibleLabel(form), 0);
    QVERIFY(!control<QPushButton>(form, TutorialWindow::Controls::BackButton)->isEnabled());
    next(form);
    QCOMPARE(visibleLabel(form), 1);
}

void tst_TutorialWindow::reopenedAfterClosingStartsOver()
{
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    next(form, 5);
    // Closing halfway through, at step 5, writes no marker.
    closeWindow(QLatin1String(TutorialWindow::RosterKey));
    QCOMPARE(bytes(Marker), Missing);

    // The pointer is fetched again because closing may destroy the old window; the reopened one
    // starts at step 0.
    form = openTutorial();
    QVERIFY(form);
    QCOMPARE(form->tutorial().step(), 0);
    QCOMPARE(visibleLabel(form), 0);
    QVERIFY(!control<QPushButton>(form, TutorialWindow::Controls::BackButton)->isEnabled());
}

void tst_TutorialWindow::markerFailureIsTold()
{
    TutorialWindow *form = openTutorial();
    QVERIFY(form);
    next(form, 7);
    {
        // NoNewFiles is active only inside this block, so just the final click, the one that
        // writes the marker, runs while new files cannot be created.
        FileProbe::NoNewFiles noFiles;
        QVERIFY(noFiles.active());
        next(form);
    }
    // Exactly one box, titled "Ошибка", reports the failed write. The marker stays absent, and the
    // window still hides.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Ошибка"));
    QCOMPARE(bytes(Marker), Missing);
    QVERIFY(!onScreen(form));
}

QTEST_MAIN(tst_TutorialWindow)
#include "tst_tutorialwindow.moc"
