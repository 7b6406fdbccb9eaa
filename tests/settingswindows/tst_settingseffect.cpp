// What the pages store takes effect in the running bot without a restart: the next
// log-in goes to the server and port of the connection page, the next answer waits the
// human-imitation delay, and the next power command obeys the administrator page.
#include "connectionwindows/login_window.h"
#include "engine/answersender.h"
#include "settingspagesfixture.h"
#include "settingswindows/settings_window.h"

#include "app/botapplication.h"
#include "connection/autologin.h"
#include "core/namedtimer.h"
#include "engine/answerengine.h"
#include "engine/intakestages.h"
#include "engine/services.h"
#include "files/storedlogin.h"
#include "mainwindow/main_window.h"
#include "platform/recordingpower.h"
#include "settingswindows/admin_page.h"
#include "settingswindows/autologin_page.h"
#include "settingswindows/connection_page.h"
#include "settingswindows/imitation_page.h"
#include "settingswindows/pagemessages.h"
#include "storage/generalsettings.h"
#include "support/commandrecords.h"
#include "support/namedtimers.h"
#include "support/onlinebot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Every QTRY wait in this file uses the bot's default timeout, so a lost message fails the test
// instead of hanging it.
constexpr int Timeout = OnlineBot::DefaultTimeoutMs;
// The sender that becomes administrator in the tests that set one.
const QString User = QStringLiteral("424242");
// A second sender that is never made administrator, so its power commands stay plain messages.
const QString Other = QStringLiteral("535353");

} // namespace

class TestSettingsEffect : public SettingsPagesFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void nextLoginUsesTheConnectionPage();
    void answerDelayFollowsTheImitationPage();
    void powerCommandsFollowTheAdministratorPage_data();
    void powerCommandsFollowTheAdministratorPage();
    void runningProgramFollowsTheSettingsWindow();
    void pastedLineBreakKeepsThePassword();

private:
    // The engine behind the bot's session, wired as the main window does.
    void startEngine();

    // Rebuilt in every init and dropped in cleanup, so no login or received message carries over
    // between rows.
    std::unique_ptr<OnlineBot> m_bot;
    // One recorder for the whole test object, handed to the services by pointer; init empties its
    // list because QtTest reuses the object for every test.
    RecordingPower m_power;
    // Only startEngine fills the engine and the services; tests that never call it leave both
    // empty, and cleanup resets them anyway.
    std::unique_ptr<BotEngine> m_engine;
    std::unique_ptr<BuiltInServices> m_services;
};

void TestSettingsEffect::init()
{
    setUp();
    m_bot = std::make_unique<OnlineBot>();
    // A bot whose local server cannot listen stops the test here, with the reason in the failure
    // text.
    QVERIFY2(m_bot->isListening(), qPrintable(m_bot->errorString()));
    m_power.requests.clear();
}

void TestSettingsEffect::cleanup()
{
    // The window goes first, then the engine and its services, and the bot the engine was built
    // over only after them; the fixture's tearDown ends it.
    m_window.reset();
    m_engine.reset();
    m_services.reset();
    m_bot.reset();
    tearDown();
}

void TestSettingsEffect::startEngine()
{
    // The engine is built over the bot; the stages are filled and set before wiring and before
    // log-in, so the very first incoming message already passes the service stages.
    m_engine = std::make_unique<BotEngine>(*m_bot);
    EngineStages engineStages;
    // Only the sender and the recording power are given; the other context slots stay null or
    // empty.
    ServiceContext context{m_engine->send, nullptr, &m_power, nullptr, nullptr, {}, {}, {}};
    m_services = installServiceStages(engineStages, context);
    m_engine->engine.setStages(engineStages);
    // Log-in comes last, once the stages and the wiring are in place.
    m_engine->wire(*m_bot, BotEngine::FirstChecks::Off);
    QVERIFY(m_bot->logIn());
}

void TestSettingsEffect::nextLoginUsesTheConnectionPage()
{
    auto *connection = openPage<ConnectionPage>("nast1");
    QVERIFY(connection);
    // Only the connection page points at the local server: its address goes into the server box's
    // line and the port is the test server's login port.
    retype(control<QComboBox>(connection, ConnectionPage::Controls::ServerBox)->lineEdit(), "127.0.0.1");
    retype(control<QLineEdit>(connection, ConnectionPage::Controls::PortBox),
           QString::number(m_bot->server().loginPort()));
    click(control<QPushButton>(connection, ConnectionPage::Controls::ApplyButton));
    auto *autoLogin = openPage<AutoLoginPage>("nast_a1");
    QVERIFY(autoLogin);
    // On a fresh folder the auto-login box starts unticked, so one click turns it on.
    click(control<QCheckBox>(autoLogin, AutoLoginPage::Controls::AutoLoginBox));
    typeInto(control<QLineEdit>(autoLogin, AutoLoginPage::Controls::NumberBox), m_bot->uin());
    typeInto(control<QLineEdit>(autoLogin, AutoLoginPage::Controls::PasswordBox),
             QString::fromLatin1(OnlineBot::DefaultPassword));
    click(control<QPushButton>(autoLogin, AutoLoginPage::Controls::ApplyButton));
    // No box means every Apply above was stored.
    QVERIFY(m_dialogs.shown.isEmpty());

    // The log-in without the button, as the start-up and the watchdog run it: the stored
    // login decoded by the one codec, the server read anew.
    const Settings settings = Settings::read();
    QVERIFY(settings.autoEnter());
    const std::optional<StoredLogin::Credentials> stored = StoredLogin::fromSettings(settings);
    QVERIFY(stored);
    // The stored number must come back as the bot's own number after the round trip through its
    // stored form.
    QCOMPARE(QString::number(stored->uin), m_bot->uin());
    IcqSession &session = m_bot->session();
    session.setMainUin(stored->uin);
    session.setMainPassword(stored->password);
    // The test expects 1 from this log-in call; being online on the local server then shows the
    // page's server and port were used.
    QCOMPARE(AutoLogin::logIn(session, Credentials{QString::number(stored->uin), stored->password}), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_bot->server().isOnline(m_bot->uin()), Timeout);
}

void TestSettingsEffect::answerDelayFollowsTheImitationPage()
{
    // One command file entry, written with the rec helper, maps the greeting to its answer.
    QVERIFY(FileProbe::writeBytes(path("\\Команды\\Общая.txt"), rec("привет", "Здравствуй!")));
    startEngine();
    // The delay in milliseconds; the answer must take at least this long once the box is on.
    constexpr int Delay = 2500;

    auto *page = openPage<ImitationPage>("nast_d1");
    QVERIFY(page);
    // The delay box starts unticked, so this click switches the delay on.
    click(control<QCheckBox>(page, ImitationPage::Controls::DelayBox));
    retype(control<QLineEdit>(page, ImitationPage::Controls::TimeBox), QString::number(Delay));
    click(control<QPushButton>(page, ImitationPage::Controls::ApplyButton));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_bot->ask(User, "привет"), "Здравствуй!");
    // On failure the message shows the measured milliseconds.
    QVERIFY2(clock.elapsed() >= Delay, qPrintable(QString::number(clock.elapsed())));

    // Switched off, the plain answer timer is back at once.
    click(control<QCheckBox>(page, ImitationPage::Controls::DelayBox));
    click(control<QPushButton>(page, ImitationPage::Controls::ApplyButton));
    clock.restart();
    // A different sender asks this time, with the clock restarted just before.
    QCOMPARE(m_bot->ask(Other, "привет"), "Здравствуй!");
    QVERIFY2(clock.elapsed() < Delay, qPrintable(QString::number(clock.elapsed())));
}

void TestSettingsEffect::powerCommandsFollowTheAdministratorPage_data()
{
    using Request = RecordingPower::Request;
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<RecordingPower::Request>>("requests");
    // Empty password: the bare command is obeyed.
    QTest::newRow("no password") << ""
                                 << "!выключить" << QList<Request>{Request::PowerOff};
    // With a password the command carries it after a colon with no blank.
    QTest::newRow("password") << "tajna"
                              << "!перезагрузить:tajna" << QList<Request>{Request::Reboot};
    // A wrong password gives no power request at all.
    QTest::newRow("wrong password") << "tajna"
                                    << "!перезагрузить:other" << QList<Request>{};
}

void TestSettingsEffect::powerCommandsFollowTheAdministratorPage()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QList<RecordingPower::Request>, requests);
    startEngine();

    // No administrator yet: the command is a plain message.
    QVERIFY(m_bot->server().injectText(User, m_bot->uin(), message));
    QTRY_VERIFY_WITH_TIMEOUT(!m_bot->sentTo(User).isEmpty(), Timeout);
    QVERIFY(m_power.requests.isEmpty());

    auto *page = openPage<AdminPage>("UserControl31");
    QVERIFY(page);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::NumberBox), User);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::PasswordBox), password);
    click(control<QPushButton>(page, AdminPage::Controls::ApplyButton));

    // Only that number commands, from its next message on.
    const qsizetype answered = m_bot->sentTo(Other).size();
    QVERIFY(m_bot->server().injectText(Other, m_bot->uin(), message));
    QTRY_VERIFY_WITH_TIMEOUT(m_bot->sentTo(Other).size() > answered, Timeout);
    QVERIFY(m_power.requests.isEmpty());
    QVERIFY(m_bot->server().injectText(User, m_bot->uin(), message));
    // For the wrong-password row there is no request to wait for, so the wait is on a new reply to
    // User; otherwise it is on the first request.
    if (requests.isEmpty()) {
        const qsizetype before = m_bot->sentTo(User).size();
        QTRY_VERIFY_WITH_TIMEOUT(m_bot->sentTo(User).size() > before, Timeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_power.requests.isEmpty(), Timeout);
    }
    // The exact list means one request at most and nothing caused by Other.
    QCOMPARE(m_power.requests, requests);
}

void TestSettingsEffect::runningProgramFollowsTheSettingsWindow()
{
    // The whole program, its bot not yet logged in: the settings window it hosts sends
    // the next log-in to the local server and names the administrator.
    const QString secondary = QStringLiteral("222222");
    m_bot->server().addAccount(secondary, "secret");
    QVERIFY(write(QStringLiteral("\\Настройки\\Распределение.txt"), "2 222222 secret 0\r\n"));
    // Port 1 in the general file, shown on the page below, so only the port typed on the page can
    // reach the server.
    QVERIFY(write(GeneralFile, "Server=127.0.0.1\r\nPort=1\r\n"));
    // The recorder stands in for the program's power, and the guard puts the null instance back
    // even when a check returns early.
    Power::setInstance(&m_power);
    const auto restorePower = qScopeGuard([] { Power::setInstance(nullptr); });
    BotApplication program;
    // The timer named rasperd is set to 50 ms before start, so its runs come well inside Timeout.
    TestTimers::named(program.mainWindow().timers(), QStringLiteral("rasperd"))->setInterval(50);
    program.start();
    MainWindow &main = program.mainWindow();
    auto *settings =
        qobject_cast<SettingsWindow *>(main.showWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    QTest::mouseClick(control<SettingsTab>(settings, "nast1"), Qt::LeftButton);
    auto *connection = qobject_cast<ConnectionPage *>(settings->visiblePage());
    QVERIFY(connection);
    // The page shows the port read from the general file.
    QCOMPARE(control<QLineEdit>(connection, ConnectionPage::Controls::PortBox)->text(), "1");
    retype(control<QLineEdit>(connection, ConnectionPage::Controls::PortBox),
           QString::number(m_bot->server().loginPort()));
    click(control<QPushButton>(connection, ConnectionPage::Controls::ApplyButton));
    QTest::mouseClick(control<SettingsTab>(settings, "UserControl31"), Qt::LeftButton);
    auto *admin = qobject_cast<AdminPage *>(settings->visiblePage());
    QVERIFY(admin);
    typeInto(control<QLineEdit>(admin, AdminPage::Controls::NumberBox), User);
    click(control<QPushButton>(admin, AdminPage::Controls::ApplyButton));
    // No box means both pages stored their values.
    QVERIFY(m_dialogs.shown.isEmpty());

    // The login window is found in the main window; its fields are filled with key clicks and its
    // button pressed.
    QWidget *login = main.findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit)),
                     m_bot->uin());
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit)),
                     QString::fromLatin1(OnlineBot::DefaultPassword));
    QTest::mouseClick(login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton)),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_bot->server().isOnline(m_bot->uin()), Timeout);
    // The secondary bot comes online as well, through the distribution file.
    QTRY_VERIFY_WITH_TIMEOUT(m_bot->server().isOnline(secondary), Timeout);

    // The main bot hands the user over to the secondary bot, which then serves him.
    QVERIFY(m_bot->server().injectText(User, m_bot->uin(), QStringLiteral("привет")));
    // The secondary bot sending User any text is taken as the hand-over.
    QTRY_VERIFY_WITH_TIMEOUT(!textsSent(m_bot->server(), secondary, User).isEmpty(), Timeout);
    QVERIFY(m_power.requests.isEmpty());
    // The power command goes to the secondary bot and is obeyed there, since User was named
    // administrator on the page.
    QVERIFY(m_bot->server().injectText(User, secondary, QStringLiteral("!выключить")));
    QTRY_COMPARE_WITH_TIMEOUT(m_power.requests,
                              QList<RecordingPower::Request>{RecordingPower::Request::PowerOff}, Timeout);
}

void TestSettingsEffect::pastedLineBreakKeepsThePassword()
{
    // The engine runs before the page is applied, so the change has to reach a live engine.
    startEngine();
    auto *page = openPage<AdminPage>("UserControl31");
    QVERIFY(page);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::NumberBox), User);
    typeInto(control<QLineEdit>(page, AdminPage::Controls::PasswordBox), QStringLiteral("tajna"));
    click(control<QPushButton>(page, AdminPage::Controls::ApplyButton));
    // Number and password stored, with no box.
    QVERIFY(m_dialogs.shown.isEmpty());

    // The number pasted again with a line break after it: the page refuses it, so the
    // password stays on its line.
    paste(control<QLineEdit>(page, AdminPage::Controls::NumberBox), User + QStringLiteral("\r\n"));
    // The paste is kept whole in the box, line break included; only Apply refuses it.
    QCOMPARE(control<QLineEdit>(page, AdminPage::Controls::NumberBox)->text(), User + QStringLiteral("\r\n"));
    click(control<QPushButton>(page, AdminPage::Controls::ApplyButton));
    // The refusal is an information box, and the administrator file keeps the number and password
    // already stored.
    expectBox(PageMessages::ErrorTitle, PageMessages::LineBreakText, Icon::Information);

    // Counted before injecting so the wait needs a new reply.
    const qsizetype answered = m_bot->sentTo(User).size();
    QVERIFY(m_bot->server().injectText(User, m_bot->uin(), QStringLiteral("!выключить")));
    QTRY_VERIFY_WITH_TIMEOUT(m_bot->sentTo(User).size() > answered, Timeout);
    // Without the stored password the command only gets a reply, which shows the password survived
    // the refused Apply.
    QVERIFY(m_power.requests.isEmpty());
    QVERIFY(m_bot->server().injectText(User, m_bot->uin(), QStringLiteral("!выключить:tajna")));
    // With the password the power-off request is recorded.
    QTRY_COMPARE_WITH_TIMEOUT(m_power.requests,
                              QList<RecordingPower::Request>{RecordingPower::Request::PowerOff}, Timeout);
}

QTEST_MAIN(TestSettingsEffect)
#include "tst_settingseffect.moc"
