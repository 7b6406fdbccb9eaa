/*
 * Tests the main window as the operator meets it: the frame and its MDI area, the menu tree, the
 * toolbar, the status panel, opening windows by menu item, toolbar button or showWindow, closing
 * them, the open-window list, cascading, the settings pages and quitting. The expected menu tree
 * lives in the menuRows table, and both menuItems_data and menusHoldExactlyTheirItems derive each
 * entry's position from table order through itemsUnder. Every test function gets a fresh shown
 * MainWindow from init, which cleanup destroys, so windows opened by one test never reach the
 * next. A FixedClock is installed for the whole run so that dated window titles come out the same
 * every time.
 */
#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "core/clock.h"
#include "core/namedtimer.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pictures.h"
#include "recordwindows/automailing_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/contactbook_window.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "recordwindows/visiblelist_window.h"
#include "settingswindows/about_window.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/help_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/signature_window.h"
#include "settingswindows/subbot_switch_windows.h"
#include "settingswindows/support_window.h"
#include "settingswindows/tutorial_window.h"
#include "settingswindows/vote_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// What a table row stands for: a submenu, a plain item or a separator. menuItems checks it against
// QAction::isSeparator and QAction::menu.
enum Kind { Menu, Item, Separator };
// Bits that combine with |; menuItems checks each one separately against checkable, checked and
// enabled, so None means an enabled item that cannot be checked.
enum Flag { None = 0, Checkable = 1, Checked = 2, Disabled = 4 };

// One row of the expected menu tree. No position is stored: a row's place is its index among the
// rows with the same parent, in table order.
struct MenuRow
{
    Kind kind;
    // Object name of the QAction, and for Menu rows also of its QMenu; MainWindow::action and
    // MainWindow::menu look entries up by it.
    const char *name;
    // UTF-8 caption without the '&' that marks the keyboard letter; empty for separators.
    const char *caption;
    // Compared by content with qstrcmp, so itemsUnder("") yields the menu bar's entries.
    const char *parent; // "" on the menu bar
    // OR of Flag values.
    int flags;
};

// The menu tree as the operator sees it, in display order.
const MenuRow menuRows[] = {
    {Menu, "kon_m", "Коннект", "", None},
    {Item, "pod_m", "Подключиться", "kon_m", None},
    {Item, "otkl_m", "Отключиться", "kon_m", Disabled},
    {Separator, "wq1", "", "kon_m", None},
    {Item, "end_of_rogramm", "Выйти из программы", "kon_m", None},
    {Menu, "nstrs_m", "Настройки", "", None},
    {Item, "nast_m", "Настройка", "nstrs_m", None},
    {Menu, "sort_okn_m", "Сортирование окон", "nstrs_m", None},
    {Item, "soft_kask", "Сортировать каскадом", "sort_okn_m", None},
    {Separator, "wq10", "", "sort_okn_m", None},
    {Item, "otk_okn_m", "Открытые окна", "sort_okn_m", None},
    {Separator, "wq2", "", "nstrs_m", None},
    {Menu, "smen_stat", "Сменить статус", "nstrs_m", None},
    {Item, "online_m_st", "Онлайн", "smen_stat", Checkable | Checked},
    {Item, "zanjat_m_st", "Занят", "smen_stat", Checkable},
    {Item, "nevid_m_st", "Не видимый", "smen_stat", Checkable},
    {Separator, "wq9", "", "nstrs_m", None},
    {Item, "nastr_vid_spis", "Настройки видимого списка", "nstrs_m", None},
    {Item, "zap_st_m", "Запоминать статус при выходе", "nstrs_m", Checkable | Checked},
    {Menu, "rej_bot_m", "Режим бота", "nstrs_m", None},
    {Item, "rej_kom_m", "Команды", "rej_bot_m", Checkable | Checked},
    {Item, "rej_auto_m", "Автоответчик", "rej_bot_m", Checkable},
    {Item, "rej_zerk_m", "Зеркало", "rej_bot_m", Checkable},
    {Menu, "serv_s", "Сервис", "", None},
    {Item, "posl_m", "Послать сообщение", "serv_s", None},
    {Separator, "wq31", "", "serv_s", None},
    {Item, "cher_m", "Чёрный список", "serv_s", None},
    {Item, "kont_sp_m", "Контакт список", "serv_s", None},
    {Separator, "wq32", "", "serv_s", None},
    {Item, "stat_Mm", "Статистика", "serv_s", None},
    {Menu, "log_all_m", "Логи", "serv_s", None},
    {Item, "log_m", "Логи", "log_all_m", None},
    {Item, "log_ne_izvest_m", "Логи не известных команд", "log_all_m", None},
    {Separator, "wq33", "", "serv_s", None},
    {Item, "spis_pols_m", "Список пользователей", "serv_s", None},
    {Separator, "wq34", "", "serv_s", None},
    {Menu, "podbot_m", "Подботы", "serv_s", None},
    {Item, "pogodbot_m", "Погодный бот", "podbot_m", None},
    {Item, "botkursval_m", "Бот курса валют", "podbot_m", None},
    {Item, "BASH_m", "BASH бот", "podbot_m", None},
    {Menu, "pod_prog", "Подпрограммы", "", None},
    {Item, "pod_red", "Редикет", "pod_prog", None},
    {Item, "pod_auto_ras", "Авторассылка", "pod_prog", None},
    {Item, "anti_spam_m", "Анти-спам", "pod_prog", None},
    {Item, "opcionalno_vkl_fuc", "---Опционально включаемые---", "pod_prog", Disabled},
    {Item, "blocnot_m", "Блокнот", "pod_prog", None},
    {Item, "svaz_m", "Связь с админом", "pod_prog", None},
    {Item, "chat_menu", "Чат", "pod_prog", None},
    {Menu, "kom_m", "Команды", "", None},
    {Item, "komand_m", "Управление командами", "kom_m", None},
    {Item, "dob_kom", "Добавочные команды", "kom_m", None},
    {Item, "golos_m", "Голосвания", "kom_m", None},
    {Item, "otv_neiz_m", "Ответ на неизвестную команду", "kom_m", None},
    {Separator, "wq11", "", "kom_m", None},
    {Item, "podpis_m", "Подпись", "kom_m", None},
    {Item, "info_o_bot_m", "Информация о боте", "kom_m", None},
    {Separator, "wq5", "", "kom_m", None},
    {Item, "grups_m", "Управление группами", "kom_m", None},
    {Menu, "o_prog_m", "О программе", "", None},
    {Item, "o_prog1_m", "О программе", "o_prog_m", None},
    {Item, "help_m", "Помощь", "o_prog_m", None},
    {Item, "news_bot", "Новости", "o_prog_m", None},
    {Separator, "wq6", "", "o_prog_m", None},
    {Item, "pos_site_m", "Посетить сайт", "o_prog_m", None},
    {Item, "pos_forum_m", "Посетить форум", "o_prog_m", None},
    {Item, "tech_m", "Тех. поддержка", "o_prog_m", None},
    {Separator, "wq7", "", "o_prog_m", None},
    {Item, "obnov_m", "Проверить обновление", "o_prog_m", None},
    {Item, "prot_obuc_m", "Пройти обучение", "o_prog_m", None},
    {Item, "v_trey", "В трей", "", None},
};

// Names of the rows under parent, in table order, separators included because they are actions of
// the menu too. Example: itemsUnder("kon_m") gives pod_m, otkl_m, wq1, end_of_rogramm, so wq1 is
// expected at index 2.
QStringList itemsUnder(const char *parent)
{
    QStringList names;
    for (const MenuRow &row : menuRows) {
        // qstrcmp compares the characters, not the pointers; equal literals need not share one
        // address.
        if (qstrcmp(row.parent, parent) == 0)
            names.append(QString::fromLatin1(row.name));
    }
    return names;
}

// Keeps the actions' order, so a comparison catches entries that are reordered, extra, missing or
// unnamed (an unnamed one shows as an empty string).
QStringList objectNames(const QList<QAction *> &actions)
{
    QStringList names;
    for (const QAction *action : actions)
        names.append(action->objectName());
    return names;
}

} // namespace

// A key no window is listed under.
static constexpr char UnlistedKey[] = "Form99";

// Each test function works on its own MainWindow made in init and dropped in cleanup; the fixed
// clock stays installed from initTestCase to cleanupTestCase.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void frame();
    void menuItems_data();
    void menuItems();
    void menusHoldExactlyTheirItems();
    void toolbar();
    void statusPanel();

    void ownTimers();
    void openers_data();
    void openers();
    void sameWindowFromMenuAndToolbar();
    void closedWindowOpensAnew_data();
    void closedWindowOpensAnew();
    void windowClosingItselfTakesItsFrame();
    void registeredFactoryIsOpened();
    void unknownWindow();
    void itemsWithoutWindowOpenNothing_data();
    void itemsWithoutWindowOpenNothing();
    void optionalHeadingCannotBeChosen();

    void windowList();
    void cascade();
    void cascadeStaysInsideArea();
    void settingsWindowFitsEveryPage();

    void closingQuitsTheProgram();

private:
    QMdiSubWindow *frameOf(QWidget *window) const;
    QStringList windowListTitles() const;
    QList<QAction *> windowListEntries() const;
    void openThroughMenu(const QString &item);

    // The fixed moment behind the statistics window's dated title in openers and windowList.
    FixedClock m_clock{QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7))};
    // Held by unique_ptr so cleanup, and closingQuitsTheProgram ahead of it, can destroy the
    // window at a chosen point and check what goes with it.
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    // Installed before any window exists, so every title that shows a date reads it from m_clock.
    Clock::setInstance(&m_clock);
}

void TestMainWindow::cleanupTestCase()
{
    // Cleared before the fixture and its m_clock go away; otherwise the global instance would
    // point at a destroyed object.
    Clock::setInstance(nullptr);
}

void TestMainWindow::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Waiting for exposure means visibility checks and menu popups act on a window that is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::cleanup()
{
    m_window.reset();
}

QMdiSubWindow *TestMainWindow::frameOf(QWidget *window) const
{
    // An MDI child's parent widget is its QMdiSubWindow; for a top-level window such as help, or a
    // null window, the result is null, which the tests use to tell the two kinds apart.
    return window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
}

QList<QAction *> TestMainWindow::windowListEntries() const
{
    // The open-window entries are the actions after the otk_okn_m heading in sort_okn_m. Example:
    // actions soft_kask, wq10, otk_okn_m, A, B give heading index 2 and entries A, B.
    const QList<QAction *> actions = m_window->menu("sort_okn_m")->actions();
    const qsizetype heading = actions.indexOf(m_window->action("otk_okn_m"));
    // Without the heading the result is empty rather than the whole menu.
    return heading < 0 ? QList<QAction *>() : actions.mid(heading + 1);
}

QStringList TestMainWindow::windowListTitles() const
{
    // The list is what the operator sees when he opens the menu.
    QMenu *menu = m_window->menu("sort_okn_m");
    // popup emits aboutToShow, so a list rebuilt on opening is current before it is read; hide
    // closes the menu again so it does not catch later input.
    menu->popup(QPoint(0, 0));
    menu->hide();
    QStringList titles;
    for (const QAction *entry : windowListEntries())
        titles.append(entry->text() + (entry->isChecked() ? " *" : ""));
    return titles;
}

void TestMainWindow::openThroughMenu(const QString &item)
{
    QAction *action = m_window->action(item);
    // Fails naming the item when no action by that name exists, instead of crashing on a null
    // trigger.
    QVERIFY2(action, qPrintable(item));
    action->trigger();
}

void TestMainWindow::frame()
{
    QCOMPARE(m_window->objectName(), QString(MainWindow::RosterKey));
    QCOMPARE(m_window->windowTitle(), QString("Korvane"));
    QVERIFY(!m_window->windowIcon().isNull());
    auto *area = qobject_cast<QMdiArea *>(m_window->centralWidget());
    QVERIFY(area);
    QCOMPARE(m_window->mdiArea(), area);
    // A fresh main window opens no windows on its own.
    QVERIFY(area->subWindowList().isEmpty());

    // The menu bar's entries in the order menuRows lists the rows with an empty parent.
    QCOMPARE(objectNames(m_window->menuBar()->actions()),
             QStringList({"kon_m", "nstrs_m", "serv_s", "pod_prog", "kom_m", "o_prog_m", "v_trey"}));
    // "В трей" is a bare item on the menu bar.
    QCOMPARE(m_window->action("v_trey")->menu(), nullptr);
}

void TestMainWindow::menuItems_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("flags");

    for (const MenuRow &row : menuRows) {
        // Each row is in its own parent's list, so the position is never -1. Example: otkl_m under
        // kon_m gets position 1.
        const int position = int(itemsUnder(row.parent).indexOf(QString::fromLatin1(row.name)));
        QTest::newRow(row.name) << int(row.kind) << QString::fromLatin1(row.name)
                                << QString::fromUtf8(row.caption) << QString::fromLatin1(row.parent)
                                << position << row.flags;
    }
}

void TestMainWindow::menuItems()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, parent);
    QFETCH(int, position);
    QFETCH(int, flags);

    const QList<QAction *> named = m_window->findChildren<QAction *>(name);
    // Exactly one action with the name, so a duplicated object name fails even when action() finds
    // one of them.
    QCOMPARE(named.size(), 1);
    QAction *action = named.first();
    QCOMPARE(m_window->action(name), action);

    // Rows with an empty parent live on the menu bar, all others in the QMenu named after their
    // parent row; the static_cast gives the conditional one type.
    QWidget *holder =
        parent.isEmpty() ? static_cast<QWidget *>(m_window->menuBar()) : m_window->findChild<QMenu *>(parent);
    QVERIFY(holder);
    QCOMPARE(int(holder->actions().indexOf(action)), position);

    QCOMPARE(action->isSeparator(), kind == Separator);
    // The caption as the table has it, with a keyboard letter marked.
    QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), caption);
    // Every menu and item marks exactly one keyboard letter; separators have none.
    QCOMPARE(action->text().count(QLatin1Char('&')), kind != Separator ? 1 : 0);
    // A Menu row's action must lead to the QMenu with the same name, which menu() also returns and
    // whose title matches the caption.
    if (kind == Menu) {
        QMenu *menu = m_window->findChild<QMenu *>(name);
        QVERIFY(menu);
        QCOMPARE(action->menu(), menu);
        QCOMPARE(m_window->menu(name), menu);
        QCOMPARE(QString(menu->title()).remove(QLatin1Char('&')), caption);
    } else {
        QCOMPARE(action->menu(), nullptr);
    }
    QCOMPARE(action->isCheckable(), bool(flags & Checkable));
    QCOMPARE(action->isChecked(), bool(flags & Checked));
    QCOMPARE(action->isEnabled(), !(flags & Disabled));
    // No menu entry has a keyboard shortcut.
    QVERIFY(action->shortcut().isEmpty());
}

void TestMainWindow::menusHoldExactlyTheirItems()
{
    QStringList menus;
    for (const MenuRow &row : menuRows) {
        if (row.kind == Menu)
            menus.append(QString::fromLatin1(row.name));
    }
    // Qt's own menus (the menu bar's overflow) carry no name.
    QStringList named;
    // Every named QMenu in the window must be one of the table's menus, in the order findChildren
    // reports them.
    for (const QMenu *menu : m_window->findChildren<QMenu *>()) {
        if (!menu->objectName().isEmpty())
            named.append(menu->objectName());
    }
    QCOMPARE(named, menus);
    for (const QString &name : std::as_const(menus)) {
        QMenu *menu = m_window->menu(name);
        QVERIFY2(menu, qPrintable(name));
        // The temporary from qPrintable lives until the end of the full expression, so the pointer
        // given to itemsUnder stays valid for the call.
        QCOMPARE(objectNames(menu->actions()), itemsUnder(qPrintable(name)));
    }
}

void TestMainWindow::toolbar()
{
    // The toolbar sits at the top with five buttons in fixed order, each QToolButton carrying its
    // action's object name.
    auto *toolbar = m_window->findChild<QToolBar *>("Toolbar1");
    QVERIFY(toolbar);
    QCOMPARE(m_window->toolBarArea(toolbar), Qt::TopToolBarArea);
    QCOMPARE(objectNames(toolbar->actions()), QStringList({"et1", "et2", "et3", "et4", "et5"}));

    // Picture names do not follow button order: et4 shows too5 and et5 shows too4.
    const struct
    {
        const char *key;
        const char *toolTip;
        const char *picture;
    } buttons[] = {
        {"et1", "Послать сообщение", "too1"},    {"et2", "Настройки", "too2"},
        {"et3", "Управление командами", "too3"}, {"et4", "Управление группами", "too5"},
        {"et5", "О программе", "too4"},
    };
    QList<QImage> seen;
    for (const auto &button : buttons) {
        QAction *action = m_window->action(button.key);
        QVERIFY(action);
        QCOMPARE(action->toolTip(), QString::fromUtf8(button.toolTip));
        QVERIFY(action->shortcut().isEmpty());
        auto *widget = toolbar->findChild<QToolButton *>(button.key);
        QVERIFY(widget);
        QCOMPARE(widget->defaultAction(), action);

        // QIcon has no content comparison, so icons are compared as rendered 32x32 images.
        const QImage image = action->icon().pixmap(32, 32).toImage();
        QVERIFY(!image.isNull());
        QCOMPARE(image, Pictures::toolbarPicture(button.picture).pixmap(32, 32).toImage());
        // No two buttons may show the same picture.
        QVERIFY(!seen.contains(image));
        seen.append(image);
    }
    // Only the five pictures above exist; an unknown name yields a null icon.
    QVERIFY(Pictures::toolbarPicture("too6").isNull());
}

void TestMainWindow::statusPanel()
{
    // One label, Panel1, inside StatusBar1, which is also the window's own status bar, empty at
    // start.
    auto *bar = m_window->findChild<QStatusBar *>("StatusBar1");
    QVERIFY(bar);
    QCOMPARE(m_window->statusBar(), bar);
    auto *panel = bar->findChild<QLabel *>("Panel1");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QString());
    QCOMPARE(m_window->statusText(), QString());

    const QStringList texts = {"Статус бота: онлайн", "Статус бота: занят", "Статус бота: не видимый",
                               "Статус бота: отсутствует подключение"};
    // setStatusText writes straight into the label and statusText reads the same text back, for
    // each of the status texts.
    for (const QString &text : texts) {
        m_window->setStatusText(text);
        QCOMPARE(panel->text(), text);
        QCOMPARE(m_window->statusText(), text);
    }
}

void TestMainWindow::ownTimers()
{
    // The main window drives no timer: the parts that do list theirs as they are installed.
    QCOMPARE(m_window->timers().names(), QStringList());
}

// One row per control: the menu item or toolbar button chosen, the roster key of the window it
// must open, that window's title and whether it opens outside the MDI area. Titles can differ from
// the menu text, and the statistics title carries the fixed clock's date; only help opens on its
// own.
void TestMainWindow::openers_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("topLevel");

    const struct
    {
        const char *control;
        const char *window;
        const char *caption;
        bool topLevel;
    } rows[] = {
        {"nast_m", SettingsWindow::RosterKey, "Настройки", false},
        {"nastr_vid_spis", VisibleListWindow::RosterKey, "Настройки видимого списка", false},
        {"posl_m", SendMessageWindow::RosterKey, "Послать сообщение", false},
        {"cher_m", BlacklistWindow::RosterKey, "Чёрный список", false},
        {"kont_sp_m", ContactBookWindow::RosterKey, "Контактная книга", false},
        {"stat_Mm", StatisticsWindow::RosterKey, "Статистика за : 05.03.2008", false},
        {"log_m", LogWindow::RosterKey, "Логи", false},
        {"log_ne_izvest_m", UnknownCommandLogWindow::RosterKey, "Логи не известных команд", false},
        {"spis_pols_m", UserListWindow::RosterKey, "Список пользователей", false},
        {"pogodbot_m", WeatherBotWindow::RosterKey, "Погодный бот", false},
        {"botkursval_m", CurrencyBotWindow::RosterKey, "Подбот курса валют", false},
        {"BASH_m", QuotationBotWindow::RosterKey, "Подбот BASH RSS", false},
        {"pod_red", RedirectWindow::RosterKey, "Редикет", false},
        {"pod_auto_ras", AutoMailingWindow::RosterKey, "Авторассылка", false},
        {"anti_spam_m", AntiSpamWindow::RosterKey, "Анти-спам", false},
        {"blocnot_m", NotepadWindow::RosterKey, "Блокнот", false},
        {"svaz_m", AdminContactWindow::RosterKey, "Связь с админом", false},
        {"chat_menu", ChatWindow::RosterKey, "Чат", false},
        {"komand_m", CommandManagerWindow::RosterKey, "Управление командами", false},
        {"dob_kom", AdditionalCommandsWindow::RosterKey, "Добавочные команды", false},
        {"golos_m", VoteWindow::RosterKey, "Голосования", false},
        {"otv_neiz_m", UnknownReplyWindow::RosterKey, "Ответ на неизвестную команду", false},
        {"podpis_m", SignatureWindow::RosterKey, "Подпись", false},
        {"info_o_bot_m", BotInfoWindow::RosterKey, "Информация о боте", false},
        {"grups_m", GroupManagerWindow::RosterKey, "Управление группами", false},
        {"o_prog1_m", AboutWindow::RosterKey, "О программе", false},
        {"help_m", HelpWindow::RosterKey, "Помощь", true},
        {"tech_m", SupportWindow::RosterKey, "Тех. поддержка", false},
        {"prot_obuc_m", TutorialWindow::RosterKey, "Обучение", false},
        {"et1", SendMessageWindow::RosterKey, "Послать сообщение", false},
        {"et2", SettingsWindow::RosterKey, "Настройки", false},
        {"et3", CommandManagerWindow::RosterKey, "Управление командами", false},
        {"et4", GroupManagerWindow::RosterKey, "Управление группами", false},
        {"et5", AboutWindow::RosterKey, "О программе", false},
    };
    // Rows are named after the control, so toolbar rows et1 to et5 stay apart from the menu rows
    // that open the same windows.
    for (const auto &row : rows) {
        QTest::newRow(row.control) << QString::fromLatin1(row.control) << QString::fromLatin1(row.window)
                                   << QString::fromUtf8(row.caption) << row.topLevel;
    }
}

// One instance per window, opened without blocking, brought forward when chosen again.
void TestMainWindow::openers()
{
    QFETCH(QString, control);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(bool, topLevel);

    QMdiArea *area = m_window->mdiArea();
    // A control that is a toolbar button is clicked as the operator would; any other is triggered
    // as a menu item.
    auto choose = [&] {
        if (auto *button = m_window->findChild<QToolButton *>(control))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            openThroughMenu(control);
    };

    // Nothing is open yet, because init builds a fresh main window for each row.
    QCOMPARE(m_window->findWindow(window), nullptr);
    choose();
    QWidget *opened = m_window->findWindow(window);
    QVERIFY(opened);
    QCOMPARE(opened->objectName(), window);
    QCOMPARE(opened->windowTitle(), caption);
    QVERIFY(opened->isVisible());
    // No modal widget is active, so the window opened without blocking.
    QVERIFY(!QApplication::activeModalWidget());

    if (topLevel) {
        QVERIFY(opened->isWindow());
        // A separate window that does not keep the program running once closed, with no MDI frame
        // and no entry in the area's list.
        QVERIFY(!opened->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(frameOf(opened), nullptr);
        QVERIFY(area->subWindowList().isEmpty());
        // Hidden or minimized, it comes back as the same window.
        opened->showMinimized();
        choose();
        QCOMPARE(m_window->findWindow(window), opened);
        QVERIFY(!opened->isMinimized());
        QVERIFY(opened->isVisible());
        // Chosen again after minimizing, the same widget is restored and appears once among
        // top-level widgets, so no second instance was made.
        QCOMPARE(QApplication::topLevelWidgets().count(opened), 1);
        return;
    }

    QMdiSubWindow *frame = frameOf(opened);
    QVERIFY(frame);
    QCOMPARE(area->subWindowList(), QList<QMdiSubWindow *>({frame}));
    QCOMPARE(area->currentSubWindow(), frame);
    // The frame's icon matches the main window's icon, compared as 16x16 images.
    QCOMPARE(frame->windowIcon().pixmap(16, 16).toImage(), m_window->windowIcon().pixmap(16, 16).toImage());

    // Another window on top, then the first one chosen again.
    m_window->showWindow(window == BotInfoWindow::RosterKey ? SignatureWindow::RosterKey
                                                            : BotInfoWindow::RosterKey);
    // A different window is put on top first; it is the bot info window unless that is the one
    // under test, then the signature window, so there are always exactly two frames.
    QVERIFY(area->currentSubWindow() != frame);
    frame->showMinimized();
    choose();
    QCOMPARE(m_window->findWindow(window), opened);
    // Still two frames, so choosing again raised the existing window rather than building a new
    // one.
    QCOMPARE(area->subWindowList().size(), 2);
    QCOMPARE(area->currentSubWindow(), frame);
    // Last in stacking order means topmost.
    QCOMPARE(area->subWindowList(QMdiArea::StackingOrder).last(), frame);
    QVERIFY(!frame->isMinimized());
    QCOMPARE(m_window->findChildren<QWidget *>(window).size(), 1);
}

void TestMainWindow::sameWindowFromMenuAndToolbar()
{
    openThroughMenu("nast_m");
    QWidget *settings = m_window->findWindow(SettingsWindow::RosterKey);
    QVERIFY(settings);
    // Opened in between so the toolbar click must bring settings forward rather than find it
    // already active.
    openThroughMenu("komand_m");
    QCOMPARE(m_window->mdiArea()->currentSubWindow(),
             frameOf(m_window->findWindow(CommandManagerWindow::RosterKey)));

    QTest::mouseClick(m_window->findChild<QToolButton *>("et2"), Qt::LeftButton);
    // Menu item and toolbar button reach the one settings instance.
    QCOMPARE(m_window->findWindow(SettingsWindow::RosterKey), settings);
    QCOMPARE(m_window->mdiArea()->currentSubWindow(), frameOf(settings));
    QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);

    // showWindow is the same road.
    QCOMPARE(m_window->showWindow(SettingsWindow::RosterKey), settings);
    // showWindow made no new frame either.
    QCOMPARE(m_window->mdiArea()->subWindowList().size(), 2);
}

void TestMainWindow::closedWindowOpensAnew_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");

    // One window that lives in an MDI frame and one that opens on its own.
    QTest::newRow("child window") << "posl_m" << SendMessageWindow::RosterKey;
    QTest::newRow("help window") << "help_m" << HelpWindow::RosterKey;
}

void TestMainWindow::closedWindowOpensAnew()
{
    QFETCH(QString, item);
    QFETCH(QString, window);

    openThroughMenu(item);
    QPointer<QWidget> first = m_window->findWindow(window);
    QVERIFY(first);
    // An MDI child is closed through its frame, the help window directly; close returns true when
    // the close was accepted.
    QWidget *outer = frameOf(first) ? static_cast<QWidget *>(frameOf(first)) : first.data();
    QVERIFY(outer->close());

    // Gone at once for the frame, destroyed soon after.
    QCOMPARE(m_window->findWindow(window), nullptr);
    // findWindow forgets the window at once, while destruction comes later, hence the QPointer and
    // QTRY_VERIFY below.
    QVERIFY(m_window->mdiArea()->subWindowList().isEmpty());
    openThroughMenu(item);
    QWidget *second = m_window->findWindow(window);
    QVERIFY(second);
    // The second instance is built while the first may still await destruction, and findWindow
    // must return the new one.
    QVERIFY(second != first);
    QTRY_VERIFY(first.isNull());
    QCOMPARE(m_window->findWindow(window), second);
    QVERIFY(second->isVisible());
}

void TestMainWindow::windowClosingItselfTakesItsFrame()
{
    // Here the inner widget closes itself, not its frame, and its QMdiSubWindow must still go.
    QWidget *window = m_window->showWindow(CommandManagerWindow::RosterKey);
    QPointer<QMdiSubWindow> frame = frameOf(window);
    QVERIFY(frame);
    QVERIFY(window->close());

    // The frame is destroyed after the close returns, so the guarded pointer is polled.
    QTRY_VERIFY(frame.isNull());
    QVERIFY(m_window->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(m_window->findWindow(CommandManagerWindow::RosterKey), nullptr);
    QVERIFY(m_window->showWindow(CommandManagerWindow::RosterKey));
    // After that showWindow builds the window again in a single frame.
    QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);
}

namespace {

// A window that can refuse to close, as one with unsaved changes does.
class StubbornWindow : public QWidget
{
public:
    using QWidget::QWidget;
    // True at first, so every close is refused until the test clears it.
    bool refuse = true;

protected:
    // Accepts the close only once refuse is false, as a window with unsaved changes would.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuse); }
};

} // namespace

void TestMainWindow::registeredFactoryIsOpened()
{
    StubbornWindow *made = nullptr;
    // The registered factory is used to build the chat window; made records the widget so the test
    // can compare findWindow's result with it.
    QVERIFY(m_window->roster().registerFactory(ChatWindow::RosterKey, [&made](QWidget *parent) {
        made = new StubbornWindow(parent);
        return made;
    }));
    openThroughMenu("chat_menu");
    QVERIFY(made);
    QCOMPARE(m_window->findWindow(ChatWindow::RosterKey), made);
    // StubbornWindow sets no title, so this caption comes from the main window, not from the
    // factory.
    QCOMPARE(made->windowTitle(), QString("Чат"));
    QMdiSubWindow *frame = frameOf(made);
    QVERIFY(frame);

    // A refused close keeps window and frame.
    QVERIFY(!frame->close());
    QVERIFY(!made->close());
    // Let the frame's deferred look at the refused close run.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->findWindow(ChatWindow::RosterKey), made);
    QVERIFY(frame->isVisible());
    QCOMPARE(m_window->mdiArea()->subWindowList(), QList<QMdiSubWindow *>({frame}));

    made->refuse = false;
    QPointer<QMdiSubWindow> guard(frame);
    // Once allowed, closing the frame succeeds, findWindow forgets the window at once and the
    // frame is destroyed later.
    QVERIFY(frame->close());
    QCOMPARE(m_window->findWindow(ChatWindow::RosterKey), nullptr);
    QTRY_VERIFY(guard.isNull());
}

void TestMainWindow::unknownWindow()
{
    // The warning must be printed with exactly this text; an ignored message that never appears
    // fails the test.
    QTest::ignoreMessage(QtWarningMsg, "MDIForm1: no window named Form99");
    QCOMPARE(m_window->showWindow(UnlistedKey), nullptr);
    QCOMPARE(m_window->findWindow(UnlistedKey), nullptr);
    QCOMPARE(m_window->action(UnlistedKey), nullptr);
    // menu() returns only submenus; pod_m is a plain item.
    QCOMPARE(m_window->menu("pod_m"), nullptr);
}

void TestMainWindow::itemsWithoutWindowOpenNothing_data()
{
    QTest::addColumn<QString>("item");
    for (const char *item : {"pod_m", "end_of_rogramm", "online_m_st", "zanjat_m_st", "nevid_m_st",
                             "zap_st_m", "rej_kom_m", "rej_auto_m", "rej_zerk_m", "otk_okn_m", "soft_kask",
                             "news_bot", "pos_site_m", "pos_forum_m", "obnov_m", "v_trey"})
        QTest::newRow(item) << QString::fromLatin1(item);
}

// Their behaviour is connected by its owners; until then choosing them opens nothing.
void TestMainWindow::itemsWithoutWindowOpenNothing()
{
    QFETCH(QString, item);
    // Compared as a list, so any new top-level widget, or a change of order, fails.
    const QWidgetList before = QApplication::topLevelWidgets();
    openThroughMenu(item);
    QVERIFY(m_window->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(QApplication::topLevelWidgets(), before);
    // Even items such as end_of_rogramm and v_trey leave the window shown while nothing is
    // connected to them.
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::optionalHeadingCannotBeChosen()
{
    QAction *heading = m_window->action("opcionalno_vkl_fuc");
    QVERIFY(heading);
    // The spy counts any trigger, whether by call, by key or later.
    QSignalSpy triggered(heading, &QAction::triggered);

    // A disabled QAction emits nothing on trigger().
    heading->trigger();
    QMenu *menu = m_window->menu("pod_prog");
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The disabled heading is highlighted and Return pressed on it, as the operator would.
    menu->setActiveAction(heading);
    QTest::keyClick(menu, Qt::Key_Return);
    menu->hide();

    // Opening and closing windows leaves it as it was.
    openThroughMenu("blocnot_m");
    // Opening and closing a window must not enable the heading again.
    frameOf(m_window->findWindow(NotepadWindow::RosterKey))->close();

    QCOMPARE(triggered.count(), 0);
    QVERIFY(!heading->isEnabled());
    QVERIFY(m_window->mdiArea()->subWindowList().isEmpty());
}

void TestMainWindow::windowList()
{
    QCOMPARE(windowListTitles(), QStringList());

    openThroughMenu("nast_m");
    openThroughMenu("komand_m");
    openThroughMenu("help_m"); // a window of its own, not listed
    openThroughMenu("posl_m");
    // Entries follow opening order, and the last one opened is active.
    QCOMPARE(windowListTitles(), QStringList({"Настройки", "Управление командами", "Послать сообщение *"}));

    // Choosing an entry activates its window.
    windowListEntries().at(0)->trigger();
    QCOMPARE(m_window->mdiArea()->currentSubWindow(),
             frameOf(m_window->findWindow(SettingsWindow::RosterKey)));
    QCOMPARE(windowListTitles(), QStringList({"Настройки *", "Управление командами", "Послать сообщение"}));
    // Choosing the active one again keeps its mark.
    windowListEntries().at(0)->trigger();
    // Triggering the active entry again must not clear its mark.
    QCOMPARE(windowListTitles(), QStringList({"Настройки *", "Управление командами", "Послать сообщение"}));

    // Activation by other means moves the mark without opening the menu.
    m_window->showWindow(CommandManagerWindow::RosterKey);
    // Read without opening the menu, so the marks must follow activation as it happens, not only
    // when the menu is shown.
    QStringList marks;
    for (const QAction *entry : windowListEntries())
        marks.append(entry->text() + (entry->isChecked() ? " *" : ""));
    QCOMPARE(marks, QStringList({"Настройки", "Управление командами *", "Послать сообщение"}));

    // The list shrinks as windows close, whether active or not.
    frameOf(m_window->findWindow(SendMessageWindow::RosterKey))->close();
    QCOMPARE(windowListTitles(), QStringList({"Настройки", "Управление командами *"}));
    // Closing the active window moves the mark to the window that becomes active, here settings.
    frameOf(m_window->findWindow(CommandManagerWindow::RosterKey))->close();
    const QStringList one = windowListTitles();
    QCOMPARE(one, QStringList({"Настройки *"}));
    frameOf(m_window->findWindow(SettingsWindow::RosterKey))->close();
    QCOMPARE(windowListTitles(), QStringList());

    // And grows again, with the statistics window's dated title.
    openThroughMenu("stat_Mm");
    QCOMPARE(windowListTitles(), QStringList({"Статистика за : 05.03.2008 *"}));

    // A window that hides itself stays open but is not listed.
    openThroughMenu("komand_m");
    QVERIFY(m_window->findWindow(CommandManagerWindow::RosterKey));
    // Hidden but still open: findWindow still returns it, yet the list drops it.
    m_window->findWindow(CommandManagerWindow::RosterKey)->hide();
    QCOMPARE(windowListTitles(), QStringList({"Статистика за : 05.03.2008"}));
}

void TestMainWindow::cascade()
{
    const QStringList windows = {SettingsWindow::RosterKey, CommandManagerWindow::RosterKey,
                                 SendMessageWindow::RosterKey, BlacklistWindow::RosterKey};
    for (const QString &name : windows) {
        QMdiSubWindow *frame = frameOf(m_window->showWindow(name));
        QVERIFY(frame);
        // All frames start at the origin, so any spread afterwards comes from the cascade.
        frame->move(0, 0);
    }
    m_window->action("soft_kask")->trigger();

    QList<QPoint> positions;
    for (QMdiSubWindow *frame : m_window->mdiArea()->subWindowList())
        positions.append(frame->pos());
    // Sorted by height because subWindowList's order need not be the cascade's order.
    std::sort(positions.begin(), positions.end(),
              [](const QPoint &a, const QPoint &b) { return a.y() < b.y(); });
    for (qsizetype i = 1; i < positions.size(); ++i) {
        QVERIFY2(positions.at(i).x() > positions.at(i - 1).x(), "each window right of the one before");
        QVERIFY2(positions.at(i).y() > positions.at(i - 1).y(), "each window below the one before");
    }
    // Cascading closes no windows and opens none.
    QCOMPARE(m_window->mdiArea()->subWindowList().size(), windows.size());
}

// Twelve windows in a 640x480 main window: after cascading, every frame must lie wholly within the
// area's viewport.
void TestMainWindow::cascadeStaysInsideArea()
{
    m_window->resize(640, 480);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QStringList windows = {
        SettingsWindow::RosterKey,          CommandManagerWindow::RosterKey, SendMessageWindow::RosterKey,
        BlacklistWindow::RosterKey,         AutoMailingWindow::RosterKey,    UserListWindow::RosterKey,
        ContactBookWindow::RosterKey,       VisibleListWindow::RosterKey,    LogWindow::RosterKey,
        UnknownCommandLogWindow::RosterKey, StatisticsWindow::RosterKey,     RedirectWindow::RosterKey};
    for (const QString &name : windows)
        QVERIFY2(m_window->showWindow(name), qPrintable(name));
    m_window->action("soft_kask")->trigger();
    // The frames are placed inside the viewport, so the viewport's own rect is the bound for their
    // geometry.
    const QRect area = m_window->mdiArea()->viewport()->rect();
    for (QMdiSubWindow *frame : m_window->mdiArea()->subWindowList()) {
        QVERIFY2(area.contains(frame->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                                .arg(frame->objectName())
                                .arg(frame->x())
                                .arg(frame->y())
                                .arg(frame->width())
                                .arg(frame->height())
                                .arg(area.width())
                                .arg(area.height())));
    }
}

void TestMainWindow::settingsWindowFitsEveryPage()
{
    m_window->resize(1024, 768);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Registered before showWindow so the settings key builds a real SettingsWindow with all its
    // pages.
    m_window->roster().registerFactory(QLatin1String(SettingsWindow::RosterKey),
                                       [](QWidget *parent) { return new SettingsWindow(parent); });
    QWidget *settings = m_window->showWindow(SettingsWindow::RosterKey);
    QVERIFY(settings);
    const QStringList pages = {"nast_v1",   "nast_a_v1",     "nast_b_v1",     "nast_c_v1",
                               "nast_d_v1", "UserControl21", "UserControl41", "UserControl51"};
    auto *settingsWindow = qobject_cast<SettingsWindow *>(settings);
    QVERIFY(settingsWindow);
    for (const QString &name : pages) {
        // showOnlyPage returns false for a page name it does not know.
        QVERIFY(settingsWindow->showOnlyPage(name));
        QWidget *page = settings->findChild<QWidget *>(name);
        // Polled because the page may become visible only after pending events run.
        QTRY_VERIFY(page->isVisible());
        // Every control of the page lies wholly inside the page, the page inside its frame.
        const QSize needed = page->minimumSizeHint();
        // Each page is shown at least at its minimum size hint in both directions, so no control
        // is cut off.
        QVERIFY2(page->width() >= needed.width() && page->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 shown, %4x%5 needed")
                                .arg(name)
                                .arg(page->width())
                                .arg(page->height())
                                .arg(needed.width())
                                .arg(needed.height())));
    }
}

void TestMainWindow::closingQuitsTheProgram()
{
    // The help window lives outside the frame but must not keep the program alive.
    m_window->showWindow(HelpWindow::RosterKey);
    // An MDI child is open too, so quitting must also close the frames.
    m_window->showWindow(CommandManagerWindow::RosterKey);
    QPointer<QWidget> help = m_window->findWindow(HelpWindow::RosterKey);

    QTimer closer;
    closer.setSingleShot(true);
    // Queued on a zero timer so the close happens inside exec below.
    connect(&closer, &QTimer::timeout, m_window.get(), &QWidget::close);
    closer.start(0);
    QTimer bound;
    bound.setSingleShot(true);
    // Leaves the event loop with 1 after ten seconds, so a program that never quits fails the test
    // instead of hanging.
    connect(&bound, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    bound.start(10000);

    // 0 only when closing the main window ends the event loop; the help window has WA_QuitOnClose
    // off and so does not hold the program open.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!m_window->isVisible());
    m_window.reset();
    // The help window goes when the main window is destroyed.
    QVERIFY(help.isNull());
}

// QTEST_MAIN builds the QApplication that these widget tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
