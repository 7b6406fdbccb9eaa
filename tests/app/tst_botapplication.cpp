// The program as the operator meets it: the main window hosts the login window, and a
// log-in typed there brings the bot online on the local OSCAR server.
#include "app/botapplication.h"
#include "chat/chatdelivery.h"
#include "connection/savedstatus.h"
#include "connectionwindows/login_window.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "engine/answersender.h"
#include "engine/messagepopup.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "settingswindows/settings_window.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/namedtimers.h"
#include "support/programhome.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Upper bound in milliseconds for each QTRY wait; a wait returns as soon as its condition holds.
constexpr int Timeout = 30000;
// The main bot's number. init registers it on the test server, and typeLogin types it into the
// login window.
const QString Bot = QStringLiteral("111111");
const QByteArray BotPassword = "botpass";
} // namespace

class tst_BotApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginWindowLogsTheBotIn();
    void emptyDistributionListOpensSettings();
    void userIsAnsweredFromTheCommandBase_data();
    void userIsAnsweredFromTheCommandBase();
    void toTrayItemTakesTheWindowAway();
    void timers_data();
    void timers();

private:
    void typeLogin(MainWindow &window);

    // Held through unique_ptr so init can make a new folder and cleanup can remove it before the
    // next test.
    std::unique_ptr<ProgramHome> m_dir;
    RecordingDialogs m_dialogs;
    std::unique_ptr<OscarServer> m_server;
};

// Each test function gets a new program folder, an empty dialog record and a freshly started
// server, so nothing carries over between tests.
void tst_BotApplication::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    // m_dialogs lives across tests, so clearing shown drops the dialogs the previous test
    // recorded.
    m_dialogs.shown.clear();
    Dialogs::setInstance(&m_dialogs);
    // The server listens on the local host at a port it picks itself; the settings file written
    // below points the program at that port.
    m_server = std::make_unique<OscarServer>();
    m_server->addAccount(Bot, BotPassword);
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    QVERIFY(TextFile::writeLines(
        GeneralSettings::FilePath,
        {QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(m_server->loginPort())}));
}

// Teardown runs in reverse of init: the server stops, then the dialogs global is cleared, then the
// folder is removed.
void tst_BotApplication::cleanup()
{
    m_server.reset();
    Dialogs::setInstance(nullptr);
    m_dir.reset();
}

// Every timer of the program, listed by the part that owns it, off with its design interval.
void tst_BotApplication::timers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    // Moderation starts its "ban" timer as it installs it; every other timer starts off.
    QTest::addColumn<bool>("running");

    // The row name doubles as the fetched name, so each TimerName constant and each literal must
    // match the name its owner registers.
    QTest::newRow(AnswerSender::TimerName) << AnswerSender::TimerName << 0 << false;
    QTest::newRow(MessagePopup::TimerName) << MessagePopup::TimerName << 3000 << false;
    QTest::newRow(SavedStatus::TimerName) << SavedStatus::TimerName << 200 << false;
    QTest::newRow(ChatDelivery::TimerName) << ChatDelivery::TimerName << 5000 << false;
    QTest::newRow("auto_soob") << "auto_soob" << 0 << false;
    QTest::newRow("chat_tim") << "chat_tim" << 10000 << false;
    QTest::newRow("ban") << "ban" << 60000 << true;
    QTest::newRow("rasperd") << "rasperd" << 20000 << false;
    QTest::newRow("timer_chat") << "timer_chat" << 60000 << false;
    QTest::newRow("perepodk") << "perepodk" << 60000 << false;
    QTest::newRow("perepodk1") << "perepodk1" << 30000 << false;
    QTest::newRow("news_t") << "news_t" << 0 << false;
    QTest::newRow("obno_t") << "obno_t" << 0 << false;
}

void tst_BotApplication::timers()
{
    QFETCH(QString, name);
    QFETCH(int, interval);
    QFETCH(bool, running);

    BotApplication bot;
    TimerRegistry &registry = bot.mainWindow().timers();
    // Thirteen names, the same count as the rows above, so a newly registered timer fails every
    // row until it is listed there.
    QCOMPARE(int(registry.names().size()), 13);
    QVERIFY(registry.names().contains(name));
    NamedTimer *timer = TestTimers::named(registry, name);
    QVERIFY(timer);
    QCOMPARE(timer->name(), name);
    QCOMPARE(timer->interval(), interval);
    QCOMPARE(timer->isEnabled(), running);
    QCOMPARE(timer->isRunning(), running);

    // Tests reach it by name.
    int ticks = 0;
    // attach hooks the lambda to the named timer; one manual tick must call it exactly once,
    // whether or not the timer is running.
    QVERIFY(TestTimers::attach(registry, name, [&ticks] { ++ticks; }));
    timer->tick();
    QCOMPARE(ticks, 1);
}

// Drives the login window as an operator would: finds it by its roster key, types the bot's number
// and password, and clicks the log-in button. The bot must already be started so the window
// exists.
void tst_BotApplication::typeLogin(MainWindow &window)
{
    auto *login = window.findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    // The login window must sit inside an MDI subwindow of the main window rather than float as a
    // top-level window.
    QVERIFY(qobject_cast<QMdiSubWindow *>(login->parentWidget()));
    QCOMPARE(login->windowTitle(), QStringLiteral("Вход"));
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit)), Bot);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit)),
                     QString::fromLatin1(BotPassword));
    QTest::mouseClick(login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton)),
                      Qt::LeftButton);
}

// With a one-line distribution list, logging in the main bot signs it on and also starts the
// listed secondary bot's log-in.
void tst_BotApplication::loginWindowLogsTheBotIn()
{
    // The number 222222 in this line has no account on the server in this test, so its log-in is
    // only attempted.
    QVERIFY(TextFile::writeLines(QStringLiteral("\\Настройки\\Распределение.txt"),
                                 {QStringLiteral("2 222222 secret 0")}));
    BotApplication bot;
    QSignalSpy signedOn(&bot.session(), &IcqSession::signedOn);
    bot.start();
    typeLogin(bot.mainWindow());

    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    // signedOn's argument identifies the bot: 1 is the main bot, just as loginInProgress(2) below
    // refers to the secondary one.
    QCOMPARE(signedOn.first().first().toInt(), 1);

    // The secondary bot's log-in shows the login window again; let it end first.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->loginAttempts(QStringLiteral("222222")) >= 1 && !bot.session().loginInProgress(2), Timeout);
    // Closing the login window keeps the bot online.
    bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey))->close();
    // The window may go only after events are processed, so the test waits until findWindow stops
    // finding it.
    QTRY_VERIFY_WITH_TIMEOUT(!bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)), Timeout);
    // The server must still take a user's text for the bot after the window has closed, and the
    // bot must stay online.
    QVERIFY(m_server->injectText(QStringLiteral("424242"), Bot, QStringLiteral("!версия")));
    QVERIFY(m_server->isOnline(Bot));
}

// Without a distribution list file, the log-in opens the settings window instead of connecting,
// and no log-in attempt reaches the server.
void tst_BotApplication::emptyDistributionListOpensSettings()
{
    BotApplication bot;
    bot.start();
    typeLogin(bot.mainWindow());
    QTRY_VERIFY_WITH_TIMEOUT(bot.mainWindow().findWindow(QLatin1String(SettingsWindow::RosterKey)), Timeout);
    QCOMPARE(m_server->loginAttempts(), 0);
}

// With a screen and without one: headless, no popup work runs for a message.
void tst_BotApplication::userIsAnsweredFromTheCommandBase_data()
{
    QTest::addColumn<bool>("headless");
    QTest::newRow("with a screen") << false;
    QTest::newRow("headless") << true;
}

// A user who writes to the main bot is handed to the secondary bot, and a command from the common
// command base answers him. The _data rows run this with and without a screen.
void tst_BotApplication::userIsAnsweredFromTheCommandBase()
{
    QFETCH(bool, headless);
    const QString secondary = QStringLiteral("222222");
    const QString user = QStringLiteral("424242");
    // The secondary bot and the user need accounts besides the main bot registered in init.
    m_server->addAccount(secondary, "secret");
    m_server->addAccount(user, "userpw");
    QVERIFY(TextFile::writeLines(QStringLiteral("\\Настройки\\Распределение.txt"),
                                 {QStringLiteral("2 %1 secret 0").arg(secondary)}));
    // One command entry: a command line, an action line, then the ==== separator, all with CR LF
    // line ends.
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                               QStringLiteral("Команда: привет\r\nДействие: Здравствуй!\r\n====\r\n")));

    BotApplication bot;
    bot.setHeadless(headless);
    // The rasperd timer is cut from 20000 ms to 50 ms before start, so the secondary bot comes
    // online within the waits below.
    TestTimers::named(bot.mainWindow().timers(), QStringLiteral("rasperd"))->setInterval(50);
    // workCount is a static counter that earlier rows may have raised, so it is read as a baseline
    // before start.
    const quint64 popupWork = MessagePopup::workCount();
    bot.start();
    typeLogin(bot.mainWindow());
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(secondary), Timeout);

    OscarPeer peer;
    QSignalSpy received(&peer, &OscarPeer::messageReceived);
    peer.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), user, "userpw");
    QTRY_VERIFY_WITH_TIMEOUT(peer.isOnline(), Timeout);

    // The main bot hands the new user over to the secondary bot, which answers him.
    peer.sendText(Bot, QStringLiteral("привет"));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
    // The first reply comes from the secondary bot, not from the main bot the user wrote to; that
    // is the hand-over.
    QCOMPARE(received.first().at(0).toString(), secondary);
    received.clear();
    peer.sendText(secondary, QStringLiteral("привет"));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
    // Writing to the secondary bot itself brings the command base's action text back as the reply.
    QCOMPARE(received.first().at(0).toString(), secondary);
    QCOMPARE(received.first().at(1).toString(), QStringLiteral("Здравствуй!"));
    // Headless, the popup counter must not move and the popup timer must stay disabled. With a
    // screen, showing the message must have done popup work.
    if (headless) {
        QCOMPARE(MessagePopup::workCount(), popupWork);
        QVERIFY(!TestTimers::named(bot.mainWindow().timers(), QString::fromLatin1(MessagePopup::TimerName))
                     ->isEnabled());
    } else {
        QVERIFY(MessagePopup::workCount() > popupWork);
    }
}

// Triggering the v_trey action must take the visible main window out of sight.
void tst_BotApplication::toTrayItemTakesTheWindowAway()
{
    BotApplication bot;
    bot.start();
    QVERIFY(bot.mainWindow().isVisible());
    bot.mainWindow().action(QStringLiteral("v_trey"))->trigger();
    // Without a tray the window is minimised instead of hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!bot.mainWindow().isVisible() || bot.mainWindow().isMinimized(), Timeout);
}

// QTEST_MAIN builds a full application object, because these tests create widgets.
QTEST_MAIN(tst_BotApplication)
#include "tst_botapplication.moc"
