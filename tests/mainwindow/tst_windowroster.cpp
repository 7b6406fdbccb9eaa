/*
 * Checks WindowRoster, the table that maps each window's key to a caption, a placement and an
 * optional factory, and makes that window on demand. Each test builds its own roster, so changes
 * made by registerFactory or addWindow never reach another test. The statistics test installs a
 * fixed clock, which cleanup removes. The tests cover the built-in listing, the date-dependent
 * statistics caption, the plain QWidget made when no factory is set, what create overrides in a
 * factory's widget, refusals for unlisted names, and how addWindow appends or replaces an entry.
 */
#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_search_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "core/clock.h"
#include "mainwindow/windowroster.h"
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
#include "settingswindows/agreement_window.h"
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
#include "support/installed.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

// A key no window is listed under.
static constexpr char UnlistedKey[] = "Form99";

// One Qt Test case per private slot; QTEST_MAIN at the end runs them in declaration order and
// calls cleanup after each test function.
class TestWindowRoster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a FixedClock installed by one test never dates captions
    // in the next.
    void cleanup() { Clock::setInstance(nullptr); }

    void listedWindows_data();
    void listedWindows();
    void statisticsCaptionCarriesToday();
    void placeholderCarriesNameAndCaption();
    void registeredFactoryMakesTheWindow_data();
    void registeredFactoryMakesTheWindow();
    void factoryThatMakesNothing();
    void unknownNames();
    void addWindowListsOrReplaces();
};

// One row per built-in window; rows marked true must open as top-level windows and all others as
// children.
void TestWindowRoster::listedWindows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("topLevel");

    // Captions are Cyrillic UTF-8 literals kept as plain C strings, so they are converted with
    // fromUtf8 when the rows are added.
    const struct
    {
        const char *name;
        const char *caption;
        bool topLevel;
    } rows[] = {
        {SettingsWindow::RosterKey, "Настройки", false},
        {SendMessageWindow::RosterKey, "Послать сообщение", false},
        {SupportWindow::RosterKey, "Тех. поддержка", false},
        {BlacklistWindow::RosterKey, "Чёрный список", false},
        {LogWindow::RosterKey, "Логи", false},
        {AboutWindow::RosterKey, "О программе", false},
        {CommandManagerWindow::RosterKey, "Управление командами", false},
        {UnknownReplyWindow::RosterKey, "Ответ на неизвестную команду", false},
        {GroupManagerWindow::RosterKey, "Управление группами", false},
        {RedirectWindow::RosterKey, "Редикет", false},
        {AutoMailingWindow::RosterKey, "Авторассылка", false},
        {NotepadWindow::RosterKey, "Блокнот", false},
        {AdminContactWindow::RosterKey, "Связь с админом", false},
        {VisibleListWindow::RosterKey, "Настройки видимого списка", false},
        {TutorialWindow::RosterKey, "Обучение", false},
        {UserListWindow::RosterKey, "Список пользователей", false},
        {UnknownCommandLogWindow::RosterKey, "Логи не известных команд", false},
        {AntiSpamWindow::RosterKey, "Анти-спам", false},
        {ChatWindow::RosterKey, "Чат", false},
        {SignatureWindow::RosterKey, "Подпись", false},
        {BotInfoWindow::RosterKey, "Информация о боте", false},
        {ContactBookWindow::RosterKey, "Контактная книга", false},
        {VoteWindow::RosterKey, "Голосования", false},
        {WeatherBotWindow::RosterKey, "Погодный бот", false},
        {CurrencyBotWindow::RosterKey, "Подбот курса валют", false},
        {QuotationBotWindow::RosterKey, "Подбот BASH RSS", false},
        {AdditionalCommandsWindow::RosterKey, "Добавочные команды", false},
        {HelpWindow::RosterKey, "Помощь", true},
        {WindowKeys::TrayHost, WindowKeys::TrayHost, true},
        {AgreementWindow::RosterKey, "Лицензионное соглашение", true},
    };
    // Each row's tag is the window's key, so a failing row is reported under that key.
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.name) << QString::fromUtf8(row.caption)
                                << row.topLevel;
}

void TestWindowRoster::listedWindows()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, topLevel);

    // A freshly made roster must already list the window under its exact caption and placement.
    const WindowRoster roster;
    QVERIFY(roster.contains(name));
    QVERIFY(roster.names().contains(name));
    QCOMPARE(roster.caption(name), caption);
    QCOMPARE(roster.placement(name),
             topLevel ? WindowRoster::Placement::TopLevel : WindowRoster::Placement::Child);
    // No built-in entry comes with a factory, so create makes only placeholders until one is
    // registered.
    QVERIFY(!roster.hasFactory(name));
}

void TestWindowRoster::statisticsCaptionCarriesToday()
{
    // One second before midnight, so advancing the clock by a second crosses into the next day and
    // shows whether the caption's date is read anew on each call.
    FixedClock clock(QDateTime(QDate(2008, 3, 5), QTime(23, 59, 59)));
    // This clock stays current for the rest of the scope, and cleanup clears it again afterward.
    const Installed<Clock> installClock(clock);
    const WindowRoster roster;

    QCOMPARE(roster.caption(StatisticsWindow::RosterKey), QString("Статистика за : 05.03.2008"));
    // With no factory for this key, create still returns a window titled with the same dated
    // caption. The window has no parent, so unique_ptr owns it.
    std::unique_ptr<QWidget> window(roster.create(StatisticsWindow::RosterKey, nullptr));
    QCOMPARE(window->windowTitle(), QString("Статистика за : 05.03.2008"));

    // The date is taken when the window opens, not when the roster was made.
    clock.advanceSecs(1);
    // Same roster one second later: 23:59:59 on 05.03.2008 plus one second gives 06.03.2008.
    QCOMPARE(roster.caption(StatisticsWindow::RosterKey), QString("Статистика за : 06.03.2008"));
}

void TestWindowRoster::placeholderCarriesNameAndCaption()
{
    const WindowRoster roster;
    QWidget parent;
    // No factory is registered, so create falls back to a placeholder parented to parent, which
    // deletes it when the test ends.
    QWidget *window = roster.create(CommandManagerWindow::RosterKey, &parent);
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), &parent);
    QCOMPARE(window->objectName(), QString::fromLatin1(CommandManagerWindow::RosterKey));
    QCOMPARE(window->windowTitle(), QString("Управление командами"));
    // Exactly a QWidget, not a subclass, is made for a window without a factory, and it is left
    // hidden for the caller to show.
    QCOMPARE(window->metaObject(), &QWidget::staticMetaObject);
    QVERIFY(!window->isVisible());

    // Each call makes a new window; the roster keeps none.
    std::unique_ptr<QWidget> second(roster.create(CommandManagerWindow::RosterKey, nullptr));
    QVERIFY(second.get() != window);
}

// Each row checks what create keeps from the factory's own widget. An empty title is filled with
// the listed caption, and a title the factory set is kept. An object name the factory set is
// overwritten with the key.
void TestWindowRoster::registeredFactoryMakesTheWindow_data()
{
    QTest::addColumn<QString>("ownCaption");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QString>("expectedCaption");

    QTest::newRow("factory leaves the caption") << QString() << QString() << QString("Чат");
    QTest::newRow("factory sets a caption") << QString("Чат (тест)") << QString() << QString("Чат (тест)");
    QTest::newRow("factory names it otherwise") << QString() << QString("chatWindow") << QString("Чат");
}

void TestWindowRoster::registeredFactoryMakesTheWindow()
{
    QFETCH(QString, ownCaption);
    QFETCH(QString, ownName);
    QFETCH(QString, expectedCaption);

    WindowRoster roster;
    QWidget *seenParent = nullptr;
    int calls = 0;
    // registerFactory returns true for a listed key. The lambda captures the row's values and the
    // counters by reference; this is sound only because it is called within this test, while they
    // live.
    QVERIFY(roster.registerFactory(ChatWindow::RosterKey, [&](QWidget *parent) -> QWidget * {
        ++calls;
        seenParent = parent;
        auto *label = new QLabel(parent);
        label->setWindowTitle(ownCaption);
        label->setObjectName(ownName);
        return label;
    }));
    // The factory is stored for this key only, and other listed windows keep none.
    QVERIFY(roster.hasFactory(ChatWindow::RosterKey));
    QVERIFY(!roster.hasFactory(CommandManagerWindow::RosterKey));

    QWidget parent;
    QWidget *window = roster.create(ChatWindow::RosterKey, &parent);
    // create calls the factory exactly once and passes the parent through unchanged.
    QCOMPARE(calls, 1);
    QCOMPARE(seenParent, &parent);
    QVERIFY(qobject_cast<QLabel *>(window));
    // Even in the row where the factory names the widget "chatWindow", the roster renames it to
    // the key.
    QCOMPARE(window->objectName(), QString::fromLatin1(ChatWindow::RosterKey));
    QCOMPARE(window->windowTitle(), expectedCaption);
}

void TestWindowRoster::factoryThatMakesNothing()
{
    WindowRoster roster;
    QVERIFY(
        roster.registerFactory(SendMessageWindow::RosterKey, [](QWidget *) -> QWidget * { return nullptr; }));
    // A factory that returns null makes create return null too; the roster puts no placeholder in
    // its place.
    QCOMPARE(roster.create(SendMessageWindow::RosterKey, nullptr), nullptr);
}

void TestWindowRoster::unknownNames()
{
    WindowRoster roster;
    QVERIFY(!roster.contains(UnlistedKey));
    // registerFactory refuses an unlisted key, returning false without listing it. For such a key,
    // create then returns null and caption returns an empty string.
    QVERIFY(!roster.registerFactory(UnlistedKey, [](QWidget *parent) { return new QWidget(parent); }));
    QVERIFY(!roster.contains(UnlistedKey));
    QCOMPARE(roster.create(UnlistedKey, nullptr), nullptr);
    QCOMPARE(roster.caption(UnlistedKey), QString());
    // Names are exact.
    QVERIFY(!roster.contains("form9"));
}

void TestWindowRoster::addWindowListsOrReplaces()
{
    WindowRoster roster;
    // The number of built-in entries, the base for telling whether addWindow appended or replaced.
    const qsizetype before = roster.names().size();

    // A key not yet listed is appended at the end of names(), and create makes a placeholder for
    // it like for the built-ins.
    roster.addWindow(CommandSearchWindow::RosterKey, "Расширенный поиск команд",
                     WindowRoster::Placement::Child);
    QCOMPARE(roster.names().size(), before + 1);
    QCOMPARE(roster.names().last(), QString::fromLatin1(CommandSearchWindow::RosterKey));
    QCOMPARE(roster.caption(CommandSearchWindow::RosterKey), QString("Расширенный поиск команд"));
    std::unique_ptr<QWidget> placeholder(roster.create(CommandSearchWindow::RosterKey, nullptr));
    QCOMPARE(placeholder->objectName(), QString::fromLatin1(CommandSearchWindow::RosterKey));

    // Listing a known name again replaces its entry, factory included.
    QVERIFY(
        roster.registerFactory(AboutWindow::RosterKey, [](QWidget *parent) { return new QLabel(parent); }));
    // AboutWindow is already listed, so the count stays at before + 1 while caption and placement
    // change. The factory registered just above is dropped because this call passes none.
    roster.addWindow(AboutWindow::RosterKey, "О Korvane", WindowRoster::Placement::TopLevel);
    QCOMPARE(roster.names().size(), before + 1);
    QCOMPARE(roster.caption(AboutWindow::RosterKey), QString("О Korvane"));
    QCOMPARE(roster.placement(AboutWindow::RosterKey), WindowRoster::Placement::TopLevel);
    QVERIFY(!roster.hasFactory(AboutWindow::RosterKey));

    // The optional last argument sets a factory along with the new entry, so create returns the
    // factory's QLabel rather than a placeholder.
    roster.addWindow(VoteResultsWindow::RosterKey, "Результаты голосваний", WindowRoster::Placement::Child,
                     [](QWidget *parent) { return new QLabel(parent); });
    std::unique_ptr<QWidget> made(roster.create(VoteResultsWindow::RosterKey, nullptr));
    QVERIFY(qobject_cast<QLabel *>(made.get()));
}

QTEST_MAIN(TestWindowRoster)
#include "tst_windowroster.moc"
