/*
 * Drives the settings window through its tabs, its page factory and the page save contract,
 * checking which of the eight pages in pageNames is visible after clicks, focus moves and direct
 * calls. init() makes a fresh ProgramHome and installs a fresh RecordingDialogs as the Dialogs
 * instance, and cleanup() removes both, so boxes raised by apply() are recorded rather than shown.
 * Tests that touch files write under m_home's path. FakePage is handed out by factory lambdas and
 * counts load and save calls; a factory that returns null for a name leaves that row to the
 * window's own page. makeWindow() and visiblePages() are the helpers most tests share.
 */
#include "core/programfolder.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/agreement_window.h"
#include "settingswindows/bot_numbers_page.h"
#include "settingswindows/install.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/settingspage.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/programhome.h"
#include "windowkit/recordingwindows.h"

#include <QDir>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Object names of the eight pages, in the order tabs_data() lists their tabs; visiblePages() only
// reports names from this list, so a page left out here is never counted as visible.
const QStringList pageNames{"nast_v1",   "nast_a_v1",     "nast_b_v1",     "nast_c_v1",
                            "nast_d_v1", "UserControl21", "UserControl41", "UserControl51"};

// A page that records what the window asks of it.
class FakePage : public SettingsPage
{
public:
    using SettingsPage::SettingsPage;

    // Copies stored into the shown text and emits changed(), so right after load() hasChanged() is
    // false and the window can re-read it.
    void load() override
    {
        ++loads;
        // The window has made every page before it loads the first.
        loadedWithSiblings = parentWidget() ? parentWidget()->findChildren<SettingsPage *>().size() : 0;
        m_shown = stored;
        emit changed();
    }
    // Copies the shown text to stored only when result converts to true; a Refused or Failed
    // result leaves stored alone, so hasChanged() stays true, which applyReportsTheSaveResult
    // checks through its stillChanged column.
    SaveResult save() override
    {
        ++saves;
        if (result)
            stored = m_shown;
        return result;
    }
    // With the default stored value "stored", clearing the shown text makes hasChanged() true
    // without any save.
    void defaults() override
    {
        m_shown = QString();
        emit changed();
    }
    // Compares text rather than keeping a dirty flag, so editing back to the stored text counts as
    // unchanged.
    bool hasChanged() const override { return m_shown != stored; }

    // Acts like typing into the page: sets the text and signals, as load() and defaults() do, so
    // each path that changes the text emits changed() once.
    void edit(const QString &text)
    {
        m_shown = text;
        emit changed();
    }
    QString shown() const { return m_shown; }

    int loads = 0;
    int saves = 0;
    // Number of SettingsPage children under the parent at the moment of load(); 8 shows that every
    // row was built before any page was loaded.
    qsizetype loadedWithSiblings = 0;
    // Saved text a new page starts with; load() shows it, so a freshly loaded page reads "stored"
    // and is unchanged.
    QString stored = QStringLiteral("stored");
    // What save() returns; tests replace it to make a save succeed, be refused or fail.
    SaveResult result = SaveResult::saved();

private:
    // Set only by load(), defaults() and edit(); save() copies it into stored.
    QString m_shown;
};

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tabs_data();
    void tabs();
    void opensOnMainPage();
    void tabClickShowsItsPageOnly_data();
    void tabClickShowsItsPageOnly();
    void keyboardFocusSwitchesPage();
    void clickOnVisiblePageTabChangesNothing();
    void distributionPageAlone();
    void distributionPageThenAutoLoginTab();
    void activationKeepsChosenPage();
    void unknownPageNameRefused();
    void distributionPageFilledWhenWindowMade();
    void windowLoadsEveryPageOnce();
    void windowFollowsPageChanges();
    void applyReportsTheSaveResult_data();
    void applyReportsTheSaveResult();
    void botNumbersPageThroughTheContract();
    void installRegistersWindowsAndShowsDistributionPage();

private:
    // Shows a 720x480 window and waits until it is exposed; on timeout it returns null, so the
    // caller's QVERIFY(window) fails the test instead of checking pages of an unmapped window.
    std::unique_ptr<SettingsWindow> makeWindow()
    {
        auto window = std::make_unique<SettingsWindow>();
        window->resize(720, 480);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
    // The names of the pages a user sees.
    static QStringList visiblePages(const SettingsWindow &window)
    {
        QStringList names;
        for (const QString &name : pageNames) {
            // findChild searches all descendants; a name the window lacks gives null and is
            // skipped. isVisible() is false for every page while the window is hidden, so callers
            // pass a shown window.
            QWidget *page = window.findChild<QWidget *>(name);
            if (page && page->isVisible())
                names.append(name);
        }
        return names;
    }

    // Recreated in init() for each test; its path() is where the file tests write the distribution
    // file.
    std::unique_ptr<ProgramHome> m_home;
    // Reset and registered in init(), so its shown list only holds boxes from the current test.
    RecordingDialogs m_dialogs;
};

void TestSettingsWindow::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    // Assigning a new recorder drops boxes from the previous test before the instance is
    // installed.
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
}

void TestSettingsWindow::cleanup()
{
    // Undoes what init() set up, in reverse order: the dialog instance, the program home path,
    // then the home itself.
    Dialogs::setInstance(nullptr);
    ProgramFolder::setHome(QString());
    m_home.reset();
}

// One row per tab: the tab's object name, its caption label text, its tool tip and the object name
// of the page it opens. The last three rows have empty tool tips, and their tab and page names
// differ (UserControl11 opens UserControl21). Captions are compared exactly, so the trailing space
// in the first caption is part of the expectation.
void TestSettingsWindow::tabs_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("page");
    QTest::newRow("nast1") << "nast1"
                           << "Основные "
                           << "Здесь указываються основыне настройки программы."
                           << "nast_v1";
    QTest::newRow("nast_a1") << "nast_a1"
                             << "Автовход"
                             << "Настройки автовхода."
                             << "nast_a_v1";
    QTest::newRow("nast_b1") << "nast_b1"
                             << "Звуки"
                             << "Настройки звука"
                             << "nast_b_v1";
    QTest::newRow("nast_c1") << "nast_c1"
                             << "Всплывающее окно"
                             << "Настройки всплывающего окна"
                             << "nast_c_v1";
    QTest::newRow("nast_d1") << "nast_d1"
                             << "Имитация человека"
                             << "Настройки имитации человека."
                             << "nast_d_v1";
    QTest::newRow("UserControl11") << "UserControl11"
                                   << "Автооткрытие окон"
                                   << ""
                                   << "UserControl21";
    QTest::newRow("UserControl31") << "UserControl31"
                                   << "Администраторский раздел"
                                   << ""
                                   << "UserControl41";
    QTest::newRow("UserControl61") << "UserControl61"
                                   << "Распределение пл-лей"
                                   << ""
                                   << "UserControl51";
}

// Builds the window without showing it, since names, captions and page lookup do not depend on
// visibility.
void TestSettingsWindow::tabs()
{
    QFETCH(QString, tab);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QString, page);
    SettingsWindow window;
    QCOMPARE(window.objectName(), SettingsWindow::RosterKey);
    QCOMPARE(window.windowTitle(), "Настройки");
    auto *picture = control<QWidget>(window, QLatin1String(SettingsWindow::Controls::TabColumn));
    QVERIFY(picture);
    // The tab is looked up inside the tab column, so a tab placed elsewhere fails here.
    auto *tabFrame = control<SettingsTab>(picture, tab);
    QVERIFY(tabFrame);
    QCOMPARE(control<QLabel>(tabFrame, QLatin1String(SettingsTab::Controls::CaptionLabel))->text(), caption);
    QCOMPARE(tabFrame->toolTip(), toolTip);
    QVERIFY(window.page(page));
    // page() must return the very child named by the row.
    QCOMPARE(window.findChild<QWidget *>(page), window.page(page));
}

// On first show only nast_v1 is visible, and visiblePage() agrees with widget visibility.
void TestSettingsWindow::opensOnMainPage()
{
    const auto window = makeWindow();
    QVERIFY(window);
    QCOMPARE(visiblePages(*window), QStringList{"nast_v1"});
    QCOMPARE(window->visiblePage(), window->page("nast_v1"));
}

// Reuses the tabs rows; only the tab and page columns are read.
void TestSettingsWindow::tabClickShowsItsPageOnly_data()
{
    tabs_data();
}

void TestSettingsWindow::tabClickShowsItsPageOnly()
{
    QFETCH(QString, tab);
    QFETCH(QString, page);
    const auto window = makeWindow();
    QVERIFY(window);
    // Start elsewhere, so every row switches.
    window->showOnlyPage(page == "nast_d_v1" ? "nast_c_v1" : "nast_d_v1");
    // The click must also hide the starting page: for the nast_d1 row the window starts on
    // nast_c_v1 and ends with only nast_d_v1 visible.
    QTest::mouseClick(control<SettingsTab>(window.get(), tab), Qt::LeftButton);
    QCOMPARE(visiblePages(*window), QStringList{page});
}

void TestSettingsWindow::keyboardFocusSwitchesPage()
{
    const auto window = makeWindow();
    QVERIFY(window);
    window->activateWindow();
    // Focus only moves inside an active window, so the test waits for activation before setting
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *soundsTab = control<SettingsTab>(window.get(), "nast_b1");
    // TabFocusReason, as keyboard navigation gives, switches the page; activationKeepsChosenPage
    // checks that setFocus() with no reason, which is Qt::OtherFocusReason, does not.
    soundsTab->setFocus(Qt::TabFocusReason);
    QCOMPARE(visiblePages(*window), QStringList{"nast_b_v1"});
    // The next tab by the keyboard.
    QTest::keyClick(soundsTab, Qt::Key_Tab);
    // Tab moves focus from nast_b1 to nast_c1, and the page follows the focus move.
    QCOMPARE(window->focusWidget(), control<SettingsTab>(window.get(), "nast_c1"));
    QCOMPARE(visiblePages(*window), QStringList{"nast_c_v1"});
}

void TestSettingsWindow::clickOnVisiblePageTabChangesNothing()
{
    const auto window = makeWindow();
    QVERIFY(window);
    // nast1 already owns the visible page, so the click leaves nast_v1 as the only visible page.
    QTest::mouseClick(control<SettingsTab>(window.get(), "nast1"), Qt::LeftButton);
    QCOMPARE(visiblePages(*window), QStringList{"nast_v1"});
}

void TestSettingsWindow::distributionPageAlone()
{
    // As the login paths do: show the window, then only the distribution page.
    const auto window = makeWindow();
    QVERIFY(window);
    window->showDistributionPage();
    QCOMPARE(visiblePages(*window), QStringList{"UserControl51"});
    QCOMPARE(window->visiblePage(), window->findChild<QWidget *>("UserControl51"));
    // Before the window is shown it works the same.
    SettingsWindow hidden;
    // showOnlyPage() accepts a known page even while the window is hidden, and visiblePage()
    // reports it.
    QVERIFY(hidden.showOnlyPage("UserControl51"));
    QCOMPARE(hidden.visiblePage(), hidden.findChild<QWidget *>("UserControl51"));
}

void TestSettingsWindow::distributionPageThenAutoLoginTab()
{
    const auto window = makeWindow();
    QVERIFY(window);
    window->showDistributionPage();
    // Leaving the distribution page by a tab click works like any other switch.
    QTest::mouseClick(control<SettingsTab>(window.get(), "nast_a1"), Qt::LeftButton);
    QCOMPARE(visiblePages(*window), QStringList{"nast_a_v1"});
}

void TestSettingsWindow::activationKeepsChosenPage()
{
    // The login paths choose the page right after showing the window, before it is active.
    SettingsWindow window;
    window.show();
    window.showDistributionPage();
    // Activation comes after the page was chosen and must not send the window back to its main
    // page.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(visiblePages(window), QStringList{"UserControl51"});
    // Focus the program hands to a tab is not the operator's choice either.
    auto *connectionTab = control<SettingsTab>(window, "nast1");
    connectionTab->setFocus();
    QCOMPARE(window.focusWidget(), connectionTab);
    QCOMPARE(visiblePages(window), QStringList{"UserControl51"});
}

void TestSettingsWindow::unknownPageNameRefused()
{
    const auto window = makeWindow();
    QVERIFY(window);
    // The tab column widget and the tab nast1 are children of the window but not pages, so both
    // names are refused and the visible page stays nast_v1.
    QVERIFY(!window->showOnlyPage(SettingsWindow::Controls::TabColumn));
    QVERIFY(!window->showOnlyPage("nast1"));
    QCOMPARE(visiblePages(*window), QStringList{"nast_v1"});
}

void TestSettingsWindow::distributionPageFilledWhenWindowMade()
{
    QVERIFY(QDir(m_home->path()).mkpath("Настройки"));
    // One distribution line in CRLF; the window is expected to read it on construction without any
    // show or load call from the test.
    QVERIFY(FileProbe::writeBytes(m_home->path() + "/Настройки/Распределение.txt", "2 111 aaa 0\r\n"));
    SettingsWindow window;
    auto *list = control<QListWidget>(window.findChild<QWidget *>("UserControl51"),
                                      BotNumbersPage::Controls::NumbersList);
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    // The line "2 111 aaa 0" is listed as "111 aaa".
    QCOMPARE(list->item(0)->text(), "111 aaa");
}

void TestSettingsWindow::windowLoadsEveryPageOnce()
{
    QList<FakePage *> made;
    // The factory is asked for each of the eight page names; returning null for UserControl51
    // keeps the window's own bot numbers page, so 7 fakes are made.
    SettingsWindow window([&made](const QString &name, QWidget *parent) -> SettingsPage * {
        if (name == QLatin1String("UserControl51"))
            return nullptr; // the real bot numbers page
        auto *page = new FakePage(parent);
        made.append(page);
        return page;
    });
    QCOMPARE(made.size(), 7);
    for (FakePage *page : std::as_const(made)) {
        QCOMPARE(page->loads, 1);
        // 8 siblings at load time means loading starts only after all pages exist, the real one
        // included.
        QCOMPARE(page->loadedWithSiblings, 8);
        QCOMPARE(page->saves, 0);
        QCOMPARE(page->shown(), "stored");
    }
    // A page from the factory takes its row's name, place and tab.
    QCOMPARE(window.pages().first(), made.first());
    QCOMPARE(window.page("nast_v1"), made.first());
    QCOMPARE(made.first()->objectName(), "nast_v1");
    // A factory page in the first row is still the page the window opens on.
    QCOMPARE(window.visiblePage(), made.first());
    QVERIFY(window.botNumbersPage());
    // Every page has just been loaded, so the window reports no change.
    QVERIFY(!window.hasChanged());
}

void TestSettingsWindow::windowFollowsPageChanges()
{
    FakePage *fake = nullptr;
    SettingsWindow window([&fake](const QString &name, QWidget *parent) -> SettingsPage * {
        if (name != QLatin1String("nast_b_v1"))
            return nullptr;
        fake = new FakePage(parent);
        return fake;
    });
    QVERIFY(fake);
    // The spy is made after construction, so the changed() signals emitted by load() are not
    // counted; pageChanged carries the page that emitted.
    QSignalSpy changed(&window, &SettingsWindow::pageChanged);
    fake->edit(QStringLiteral("typed"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<SettingsPage *>(), fake);
    QVERIFY(window.hasChanged());

    // apply() goes through save(); the default saved() result leads to no box, unlike the "saved,
    // said" row in applyReportsTheSaveResult, which carries a title and text.
    QVERIFY(fake->apply());
    QVERIFY(!window.hasChanged());
    // Nothing to say about a page that saved quietly.
    QVERIFY(m_dialogs.shown.isEmpty());

    // defaults() signals a second time and makes the page differ from stored again; saves stays 1
    // because defaults() does not save.
    fake->defaults();
    QCOMPARE(changed.size(), 2);
    QVERIFY(window.hasChanged());
    QCOMPARE(fake->saves, 1);
}

// Refused shows an Information icon and Failed a Warning; both leave the page changed. Each row
// expects exactly one box with only an Ok button.
void TestSettingsWindow::applyReportsTheSaveResult_data()
{
    using Result = SettingsPage::SaveResult;
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("stillChanged");
    QTest::newRow("saved, said") << int(Result::Outcome::Saved) << "Сохранено"
                                 << "Готово" << int(Dialogs::Icon::Information) << false;
    QTest::newRow("refused") << int(Result::Outcome::Refused) << "Ошибка"
                             << "Нельзя" << int(Dialogs::Icon::Information) << true;
    QTest::newRow("failed") << int(Result::Outcome::Failed) << "Ошибка"
                            << "Диск полон" << int(Dialogs::Icon::Warning) << true;
}

void TestSettingsWindow::applyReportsTheSaveResult()
{
    QFETCH(int, outcome);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, stillChanged);
    FakePage *fake = nullptr;
    SettingsWindow window([&fake](const QString &name, QWidget *parent) -> SettingsPage * {
        if (name != QLatin1String("nast_v1"))
            return nullptr;
        fake = new FakePage(parent);
        return fake;
    });
    QVERIFY(fake);
    // Outcome, title and text in that order, the same fields the test reads back from the result
    // and the box.
    fake->result = {SettingsPage::SaveResult::Outcome(outcome), title, text};
    fake->edit(QStringLiteral("typed"));

    // apply() returns what save() returned; it converts to true only for Saved, and the box takes
    // the result's title and text as they are.
    const SettingsPage::SaveResult result = fake->apply();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(bool(result), !stillChanged);
    QCOMPARE(window.hasChanged(), stillChanged);
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, title);
    QCOMPARE(m_dialogs.shown.first().text, text);
    QCOMPARE(int(m_dialogs.shown.first().icon), icon);
    QCOMPARE(m_dialogs.shown.first().buttons, Dialogs::Buttons::Ok);
}

void TestSettingsWindow::botNumbersPageThroughTheContract()
{
    QVERIFY(QDir(m_home->path()).mkpath("Настройки"));
    const QString file = m_home->path() + "/Настройки/Распределение.txt";
    QVERIFY(FileProbe::writeBytes(file, "2 111 aaa 0\r\n"));
    SettingsWindow window;
    // The generic SettingsPage calls below act on the same object botNumbersPage() returns.
    SettingsPage *page = window.page(QStringLiteral("UserControl51"));
    QCOMPARE(page, window.botNumbersPage());
    auto *list = control<QListWidget>(page, BotNumbersPage::Controls::NumbersList);
    QCOMPARE(list->count(), 1);
    QVERIFY(!window.hasChanged());

    QSignalSpy changed(&window, &SettingsWindow::pageChanged);
    // defaults() empties the list and signals once through the window.
    page->defaults();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(list->count(), 0);
    QVERIFY(window.hasChanged());

    // An empty list is refused and the file stays.
    const SettingsPage::SaveResult refused = page->save();
    QCOMPARE(refused.outcome, SettingsPage::SaveResult::Outcome::Refused);
    QCOMPARE(refused.text, BotNumbersPage::EmptyListText);
    QCOMPARE(FileProbe::bytes(file), QByteArray("2 111 aaa 0\r\n"));

    // load() rereads the file, bringing back the one line and clearing the changed state.
    page->load();
    QCOMPARE(list->count(), 1);
    QVERIFY(!window.hasChanged());
    // Adding through botNumbers() rather than the list widget still marks the window changed.
    QVERIFY(window.botNumbersPage()->botNumbers().add(QStringLiteral("222"), QStringLiteral("bbb")) ==
            BotNumbers::AddOutcome::Added);
    QVERIFY(window.hasChanged());
    const SettingsPage::SaveResult saved = page->save();
    QVERIFY(saved);
    QCOMPARE(saved.title, BotNumbersPage::SavedTitle);
    QCOMPARE(saved.text, BotNumbersPage::SavedText);
    QVERIFY(!window.hasChanged());
    // The new entry is written as "3 222 bbb 0" after the first line, which is kept as it was.
    QCOMPARE(FileProbe::bytes(file), QByteArray("2 111 aaa 0\r\n3 222 bbb 0\r\n"));
    // save() itself says nothing; only the button's apply() does.
    QVERIFY(m_dialogs.shown.isEmpty());
}

// installSettingsWindows registers factories under both roster keys. showDistributionPage(host)
// then makes the settings window through the host and switches it to UserControl51. A second call
// reuses the open window and switches back even after the page was moved to nast_v1.
void TestSettingsWindow::installRegistersWindowsAndShowsDistributionPage()
{
    RecordingWindows host;
    installSettingsWindows(host);
    QVERIFY(host.factories.value(SettingsWindow::RosterKey));
    QVERIFY(host.factories.value(AgreementWindow::RosterKey));

    showDistributionPage(host);
    auto *settings = qobject_cast<SettingsWindow *>(host.findWindow(SettingsWindow::RosterKey));
    QVERIFY(settings);
    QCOMPARE(visiblePages(*settings), QStringList{"UserControl51"});
    // Asked again with the window open: the same window, still on that page.
    QVERIFY(settings->showOnlyPage("nast_v1"));
    showDistributionPage(host);
    QCOMPARE(host.findWindow(SettingsWindow::RosterKey), settings);
    QCOMPARE(visiblePages(*settings), QStringList{"UserControl51"});
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
