// The main bot and two secondary bots on the local OSCAR server, over TCP: the log-in
// chain, the users' distribution over the bots, the watchdog, the connect, disconnect,
// status and mode items and the saved status. Every test runs in a fresh program folder.
#include "app/botapplication.h"
#include "chat/chatdelivery.h"
#include "connection/botpresence.h"
#include "connection/connectioncommands.h"
#include "connection/distribution.h"
#include "connection/loginform.h"
#include "connection/postlogin.h"
#include "connection/savedstatus.h"
#include "connection/secondarylogin.h"
#include "connection/sessionfiles.h"
#include "connection/statuscommands.h"
#include "connection/watchdog.h"
#include "connectionwindows/login_window.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "core/vbvalues.h"
#include "files/connectionlogfile.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "mainwindow/main_window.h"
#include "mainwindow/multibot.h"
#include "pipeline/firstchecks.h"
#include "pipeline/messageintake.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingsound.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/namedtimers.h"
#include "support/onlinebot.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"
#include "support/storedlogin.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int Timeout = 20000;

const QString Bot = QStringLiteral("111111");
const QString BotPassword = QStringLiteral("botpass");
const QString First = QStringLiteral("222222");
const QString Second = QStringLiteral("333333");

// The time of day going on in real time, which a test may put forward.
class RunningClock : public Clock
{
public:
    RunningClock() { m_elapsed.start(); }
    QDateTime now() const override { return m_start.addMSecs(m_elapsed.elapsed() + m_offsetMs); }
    void advanceSecs(qint64 secs) { m_offsetMs += secs * 1000; }

private:
    QDateTime m_start{QDate(2026, 12, 10), QTime(12, 0)};
    QElapsedTimer m_elapsed;
    qint64 m_offsetMs = 0;
};

constexpr quint32 Occupied = 0x20030011;
constexpr quint32 Invisible = 0x20030100;

} // namespace

class tst_MultiBotOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void allBotsSignOnInTurn();
    void usersSpreadOverTheBots();
    void linkedSettingsFolderFollowed_data();
    void linkedSettingsFolderFollowed();
    void lostMainSessionLogsInAgain();
    void freshMainSignOnBringsBackSecondaryBots();
    void statusItemsReachEveryBot_data();
    void statusItemsReachEveryBot();
    void modeItemsWriteTheirFiles();
    void disconnectClosesEverythingAndConnectReopensTheBoxes();
    void savedStatusRestoredAfterLogin();
    void rememberStatusItemWritesSetting();
    void programWiresTheBots();
    void droppedMainBotShownOfflineAndBack_data();
    void droppedMainBotShownOfflineAndBack();
    void droppedSecondaryBotBroughtBack();
    void stalledLoginTriedAgain_data();
    void stalledLoginTriedAgain();
    void reloginUsesLastSuccessfulLogin();
    void correctedPasswordUsedAfterRefusal_data();
    void correctedPasswordUsedAfterRefusal();
    void refusalDoesNotLoseTheLoginThatWorked();
    void everyBotDroppedComesBackAtOnce();
    void quickDropWaitsThroughMainSignOn();
    void botNumbersAsTargetsStartNoStorm();
    void unwritableAssignmentNotAnnounced();
    void assignmentToNoBotAssignsAgain_data();
    void assignmentToNoBotAssignsAgain();
    void userOfAnOfflineBotAssignedAgain();
    void usersCannotAnswerTheProbe();
    void probeBehindPacedAnswersIsNoLoss();
    void probeHeldPastASecondCheckIsLost();
    void serverRestartCostsSeconds_data();
    void serverRestartCostsSeconds();

private:
    void startBot(const QStringList &extraSettings = {});
    bool logInAll();
    int nonEmptyLines(const QString &path) const;
    bool sentTo(const QString &from, const QString &to, const QString &text) const;
    // The menus and the status bar say the main bot is offline, as after "Отключиться".
    bool showsDisconnected() const;
    bool showsOnline() const;
    bool logged(const QString &event) const;
    // A line of now whose event starts so.
    bool loggedStarting(const QString &start) const;

    std::unique_ptr<ProgramHome> m_dir;
    RecordingDialogs m_dialogs;
    RecordingSound m_sound;
    FixedClock m_clock;
    std::unique_ptr<OscarServer> m_server;
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    std::unique_ptr<MessageIntake> m_intake;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MultiBot> m_multiBot;
    // The chat's delivery timer, which "Отключиться" stops; no chat runs here.
    std::unique_ptr<NamedTimer> m_chatDelivery;
    std::unique_ptr<FirstChecks> m_firstChecks;
    FunctionStage m_process;
    QList<MessageState> m_processed;
};

void tst_MultiBotOnline::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_dialogs.shown.clear();
    Dialogs::setInstance(&m_dialogs);
    m_sound.played.clear();
    Sound::setInstance(&m_sound);
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(12, 0)));
    Clock::setInstance(&m_clock);
    m_processed.clear();

    m_server = std::make_unique<OscarServer>();
    m_server->addAccount(Bot, BotPassword.toLatin1());
    m_server->addAccount(First, "first");
    m_server->addAccount(Second, Cp1251::encode(QStringLiteral("второй")));
    QVERIFY2(m_server->listen(QHostAddress::LocalHost), qPrintable(m_server->errorString()));
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {QStringLiteral("2 %1 first 0").arg(First),
                                                              QStringLiteral("3 %1 второй 0").arg(Second)}));
}

void tst_MultiBotOnline::cleanup()
{
    // The server is as strict about frame numbers as real ones: no test may break them.
    const int sequenceErrors = m_server ? m_server->sequenceErrors() : 0;
    if (m_intake)
        m_intake->setStages({});
    m_multiBot.reset();
    m_window.reset();
    m_chatDelivery.reset();
    m_intake.reset();
    m_session.reset();
    m_server.reset();
    Clock::setInstance(nullptr);
    Sound::setInstance(nullptr);
    Dialogs::setInstance(nullptr);
    m_dir.reset();
    QCOMPARE(sequenceErrors, 0);
}

void tst_MultiBotOnline::startBot(const QStringList &extraSettings)
{
    QStringList settings = {QStringLiteral("Server=127.0.0.1"),
                            QStringLiteral("Port=%1").arg(m_server->loginPort()),
                            QStringLiteral("PlaySounds=0")};
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, settings + extraSettings));

    m_session = std::make_unique<IcqSession>(m_sessionFiles);
    m_intake = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    m_window = std::make_unique<MainWindow>();
    IcqSession *session = m_session.get();
    m_window->roster().addWindow(QLatin1String(LoginWindow::RosterKey), QStringLiteral("Вход"),
                                 WindowRoster::Placement::Child,
                                 [session](QWidget *parent) { return new LoginWindow(*session, parent); });
    m_multiBot = std::make_unique<MultiBot>(*m_session, *m_intake, *m_window);
    m_chatDelivery = std::make_unique<NamedTimer>(QString::fromLatin1(ChatDelivery::TimerName), 5000);
    m_window->timers().add(*m_chatDelivery);
    m_multiBot->connectionCommands().setChatDeliveryTimer(m_chatDelivery.get());
    IntakeStages stages;
    m_multiBot->addStages(stages);
    m_firstChecks = std::make_unique<FirstChecks>(*m_session, *m_intake);
    stages.firstChecks = m_firstChecks.get();
    m_process.setFunction([this](MessageState &state) {
        m_processed.append(state);
        return StageOutcome::Stop;
    });
    stages.processMessage = &m_process;
    m_intake->setStages(stages);
    m_window->show();
}

bool tst_MultiBotOnline::logInAll()
{
    LoginForm form(*m_session);
    if (form.submit(Bot, BotPassword, false) != LoginForm::Outcome::Started)
        return false;
    return QTest::qWaitFor(
        [&] {
            return m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second) &&
                   TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->isEnabled();
        },
        Timeout);
}

int tst_MultiBotOnline::nonEmptyLines(const QString &path) const
{
    int count = 0;
    for (const QString &line : TextFile::readLines(path))
        count += line.isEmpty() ? 0 : 1;
    return count;
}

bool tst_MultiBotOnline::sentTo(const QString &from, const QString &to, const QString &text) const
{
    return textsSent(*m_server, from, to).contains(text);
}

bool tst_MultiBotOnline::showsDisconnected() const
{
    return m_window->statusText() == ConnectionCommands::DisconnectedText &&
           m_window->action(QStringLiteral("pod_m"))->isEnabled() &&
           !m_window->action(QStringLiteral("otkl_m"))->isEnabled();
}

bool tst_MultiBotOnline::showsOnline() const
{
    return m_window->statusText() == PostLoginActions::OnlineText &&
           !m_window->action(QStringLiteral("pod_m"))->isEnabled() &&
           m_window->action(QStringLiteral("otkl_m"))->isEnabled();
}

bool tst_MultiBotOnline::logged(const QString &event) const
{
    const QDateTime now = m_clock.now();
    return TextFile::readLines(ConnectionLogFile::filePath())
        .contains(DateTexts::dateText(now.date()) + QStringLiteral(" - ") + DateTexts::timeText(now.time()) +
                  QStringLiteral(" - ") + event);
}

bool tst_MultiBotOnline::loggedStarting(const QString &start) const
{
    const QDateTime now = m_clock.now();
    const QString prefix = DateTexts::dateText(now.date()) + QStringLiteral(" - ") +
                           DateTexts::timeText(now.time()) + QStringLiteral(" - ") + start;
    const QStringList lines = TextFile::readLines(ConnectionLogFile::filePath());
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.startsWith(prefix); });
}

void tst_MultiBotOnline::allBotsSignOnInTurn()
{
    // The login window offers the main bot's stored login whenever it becomes active;
    // the secondary bots log in with their own all the same.
    QVERIFY(TextFile::writeLines(StoredLogin::FilePath, {QStringLiteral("1"), scrambledNumber(Bot.toInt()),
                                                         scrambledPassword(BotPassword)}));
    startBot();
    QSignalSpy signedOn(m_session.get(), &IcqSession::signedOn);
    QVERIFY(logInAll());

    QCOMPARE(signedOn.size(), 3);
    QCOMPARE(signedOn.at(0).first().toInt(), 1);
    QCOMPARE(signedOn.at(1).first().toInt(), 2);
    QCOMPARE(signedOn.at(2).first().toInt(), 3);
    QCOMPARE(m_session->sessionUin(3), Second);
    QCOMPARE(m_multiBot->secondaryLogin().listReadCount(), 3);

    const QStringList log = TextFile::readLines(ConnectionLogFile::filePath());
    QCOMPARE(nonEmptyLines(ConnectionLogFile::filePath()), 3);
    QCOMPARE(log.first(), QStringLiteral("10.12.2026 - 12:00:00 - Вы подключились к серверу."));
    QCOMPARE(m_window->statusText(), QStringLiteral("Статус бота: онлайн"));
    QCOMPARE(m_sound.played, QStringList(3, ProgramFolder::path(GeneralSettings::Default::SoundStartup)));
    QVERIFY(!m_window->action(QStringLiteral("pod_m"))->isEnabled());
    QVERIFY(m_window->action(QStringLiteral("otkl_m"))->isEnabled());
    QVERIFY(TestTimers::named(m_window->timers(), QStringLiteral("timer_chat"))->isEnabled());
    QVERIFY(!TestTimers::named(m_window->timers(), QStringLiteral("rasperd"))->isEnabled());
    QVERIFY(!m_window->findWindow(QLatin1String(LoginWindow::RosterKey))->isVisible());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_MultiBotOnline::usersSpreadOverTheBots()
{
    startBot();
    QVERIFY(logInAll());

    // Ten users fill the first bot; the eleventh goes to the second.
    for (int n = 1; n <= 11; ++n) {
        const QString user = QString::number(5000 + n);
        QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
        const QString bot = n <= 10 ? First : Second;
        QTRY_VERIFY_WITH_TIMEOUT(sentTo(bot, user, BotDistribution::AssignedText), Timeout);
    }
    const DistributionList list = DistributionList::load();
    QCOMPARE(list.entryForSlot(2)->count, 10);
    QCOMPARE(list.entryForSlot(3)->count, 1);
    QVERIFY(m_processed.isEmpty());

    // The main bot again: the user's own bot answers.
    QVERIFY(m_server->injectText(QStringLiteral("5011"), Bot, QStringLiteral("снова")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(Second, QStringLiteral("5011"), BotDistribution::YourBotText), Timeout);

    // A bot that is not the user's refers him to the main bot.
    QVERIFY(m_server->injectText(QStringLiteral("5001"), Second, QStringLiteral("help")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(Bot, QStringLiteral("5001"), BotDistribution::ReferralText), Timeout);

    // His own bot hands the message on.
    QVERIFY(m_server->injectText(QStringLiteral("5001"), First, QStringLiteral("help")));
    QTRY_COMPARE_WITH_TIMEOUT(m_processed.size(), 1, Timeout);
    QCOMPARE(m_processed.first().slot, 2);
    QCOMPARE(m_processed.first().senderUin, QStringLiteral("5001"));
    QCOMPARE(m_processed.first().messageText, QStringLiteral("help"));

    // 20 idle minutes later everyone is released; 5001 wrote two minutes after the rest.
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(12, 2)));
    QVERIFY(m_server->injectText(QStringLiteral("5001"), First, QStringLiteral("help")));
    QTRY_COMPARE_WITH_TIMEOUT(m_processed.size(), 2, Timeout);
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(12, 20)));
    TestTimers::named(m_window->timers(), QStringLiteral("timer_chat"))->tick();
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5002")), 0);
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5011")), 0);
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5001")), 2);
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, 1);
    QCOMPARE(DistributionList::load().entryForSlot(3)->count, 0);

    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(12, 22)));
    TestTimers::named(m_window->timers(), QStringLiteral("timer_chat"))->tick();
    QVERIFY(!TextFile::exists(BotDistribution::AssignmentFile));
    QVERIFY(!TextFile::exists(BotDistribution::ActivityFile));
}

void tst_MultiBotOnline::linkedSettingsFolderFollowed_data()
{
    QTest::addColumn<bool>("realFolder"); // the link replaced by a real folder, else switched
    QTest::newRow("link switched to a copy") << false;
    QTest::newRow("link replaced by a real copy") << true;
}

void tst_MultiBotOnline::linkedSettingsFolderFollowed()
{
    QFETCH(bool, realFolder);
    // The settings folder is a link the operator points at one of his copies.
    const QString settings = m_dir->filePath(QStringLiteral("\\Настройки"));
    const QString first = m_dir->path() + QStringLiteral("/настройки-1");
    const QString copy = m_dir->path() + QStringLiteral("/настройки-2");
    const auto copyFolder = [](const QString &from, const QString &to) {
        QVERIFY(QDir().mkpath(to));
        for (const QString &name : QDir(from).entryList(QDir::Files)) {
            QFile::remove(to + QLatin1Char('/') + name);
            QVERIFY(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
        }
    };
    // As ln -sfn does: a new link renamed over the name.
    const auto linkOver = [](const QString &target, const QString &link) {
        QVERIFY(QFile::link(target, link + QStringLiteral(".new")));
        QVERIFY(QFile::rename(link + QStringLiteral(".new"), link) ||
                ::rename(QFile::encodeName(link + QStringLiteral(".new")).constData(),
                         QFile::encodeName(link).constData()) == 0);
    };
    QVERIFY(QDir().rename(settings, first));
    linkOver(first, settings);
    startBot();
    QVERIFY(logInAll());
    QVERIFY(m_server->injectText(QStringLiteral("5001"), Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, QStringLiteral("5001"), BotDistribution::AssignedText), Timeout);
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, 1);

    // The operator's copy, where the first bot is full and the second has 7 users.
    copyFolder(first, copy);
    const QString list =
        QStringLiteral("/") + QFileInfo(TextFile::filePath(DistributionList::FilePath)).fileName();
    {
        QFile file(copy + list);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray lines =
            Cp1251::encode(QStringLiteral("2 %1 first 10\r\n3 %2 второй 7\r\n").arg(First, Second));
        QCOMPARE(file.write(lines), lines.size());
    }
    if (realFolder) {
        QVERIFY(QFile::remove(settings));
        copyFolder(copy, settings);
    } else {
        linkOver(copy, settings);
    }
    const QString now = realFolder ? settings : copy;

    // The next new user goes by the copy's counts, and the count written is the copy's.
    QVERIFY(m_server->injectText(QStringLiteral("5002"), Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(Second, QStringLiteral("5002"), BotDistribution::AssignedText), Timeout);
    const auto countsIn = [&](const QString &folder) {
        QFile file(folder + list);
        return file.open(QIODevice::ReadOnly) ? Cp1251::decode(file.readAll()) : QString();
    };
    QCOMPARE(countsIn(now), QStringLiteral("2 %1 first 10\r\n3 %2 второй 8\r\n").arg(First, Second));
    QCOMPARE(countsIn(first), QStringLiteral("2 %1 first 1\r\n3 %2 второй 0\r\n").arg(First, Second));
    QCOMPARE(DistributionList::load().entryForSlot(3)->count, 8);
}

void tst_MultiBotOnline::lostMainSessionLogsInAgain()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=2"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    ReconnectWatchdog &watchdog = m_multiBot->watchdog();
    QCOMPARE(watchdog.reconnectInterval(), 2);
    QVERIFY(logInAll());
    NamedTimer *perepodk = TestTimers::named(m_window->timers(), QStringLiteral("perepodk"));
    NamedTimer *perepodk1 = TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"));

    // A healthy session: the probe comes back, nothing else happens.
    perepodk->tick();
    QVERIFY(!perepodk1->isEnabled());
    perepodk->tick();
    QVERIFY(perepodk1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_intake->probeReturned(), Timeout);
    QVERIFY(sentTo(Bot, Bot, FirstChecks::ProbeText));
    perepodk1->tick();
    QVERIFY(!perepodk1->isEnabled());
    QCOMPARE(m_server->loginAttempts(Bot), 1);

    // The server drops the main bot without a word: the probe is lost.
    QVERIFY(m_server->closeSessionSilently(Bot));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->isOnline(Bot), Timeout);
    QSignalSpy signedOn(m_session.get(), &IcqSession::signedOn);
    perepodk->tick();
    perepodk->tick();
    perepodk1->tick();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    QCOMPARE(signedOn.first().first().toInt(), 1);
    QCOMPARE(m_session->sessionUin(1), Bot);
    QCOMPARE(m_server->loginAttempts(Bot), 2);
    // The secondary bots never left.
    QVERIFY(m_server->isOnline(First));
    QVERIFY(m_server->isOnline(Second));
    QCOMPARE(m_server->loginAttempts(First), 1);
    QCOMPARE(m_server->loginAttempts(Second), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        perepodk->isEnabled() && !TestTimers::named(m_window->timers(), "rasperd")->isEnabled(), Timeout);
    QCOMPARE(m_server->loginAttempts(First), 1);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_MultiBotOnline::freshMainSignOnBringsBackSecondaryBots()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=1"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    QVERIFY(logInAll());

    // Minutes after the sign-on: ordinary drops, with no wait after them.
    m_clock.advanceSecs(300);
    QVERIFY(m_server->closeSessionSilently(Second));
    QVERIFY(m_server->closeSessionSilently(Bot));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->isOnline(Bot), Timeout);
    // The secondary bot may already be on its way back by itself; the main bot's new
    // sign-on must bring it back either way, and never log it in twice.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->tick();
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"))->tick();

    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot) && m_server->isOnline(Second) &&
                                 m_multiBot->presence().isSignedOn(1) && m_multiBot->presence().isSignedOn(3),
                             Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!TestTimers::named(m_window->timers(), QStringLiteral("rasperd"))->isEnabled(),
                             Timeout);
    QCOMPARE(m_session->sessionUin(3), Second);
    QCOMPARE(m_server->loginAttempts(Second), 2);
    QCOMPARE(m_server->loginAttempts(First), 1);
}

void tst_MultiBotOnline::statusItemsReachEveryBot_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<quint32>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("occupied") << "zanjat_m_st" << Occupied << "Статус бота: занят";
    QTest::newRow("invisible") << "nevid_m_st" << Invisible << "Статус бота: не видимый";
}

void tst_MultiBotOnline::statusItemsReachEveryBot()
{
    QFETCH(QString, item);
    QFETCH(quint32, status);
    QFETCH(QString, text);
    startBot();
    QVERIFY(logInAll());

    m_window->action(item)->trigger();
    for (const QString &uin : {Bot, First, Second})
        QTRY_COMPARE_WITH_TIMEOUT(m_server->statusOf(uin), std::optional<quint32>(status), Timeout);
    QCOMPARE(m_session->currentStatus(), item == QLatin1String("zanjat_m_st") ? 2 : 3);
    QCOMPARE(m_window->statusText(), text);
    for (const char *name : {"online_m_st", "zanjat_m_st", "nevid_m_st"})
        QCOMPARE(m_window->action(QLatin1String(name))->isChecked(), item == QLatin1String(name));
}

void tst_MultiBotOnline::modeItemsWriteTheirFiles()
{
    startBot();
    QSignalSpy modes(&m_multiBot->statusCommands(), &StatusCommands::botModeChanged);
    const auto checked = [this] {
        QStringList names;
        for (const char *name : {"rej_kom_m", "rej_auto_m", "rej_zerk_m"}) {
            if (m_window->action(QLatin1String(name))->isChecked())
                names.append(QLatin1String(name));
        }
        return names;
    };

    m_window->action(QStringLiteral("rej_zerk_m"))->trigger();
    QCOMPARE(TextFile::readAll(StatusCommands::ModeFile), QStringLiteral("3\r\n"));
    QCOMPARE(m_multiBot->statusCommands().botMode(), QStringLiteral("3"));
    QCOMPARE(checked(), QStringList{"rej_zerk_m"});

    m_dialogs.queueText(QStringLiteral("Я отошёл, напишите позже"));
    m_window->action(QStringLiteral("rej_auto_m"))->trigger();
    QCOMPARE(m_dialogs.shown.last().title, StatusCommands::AutoResponderTitle);
    QCOMPARE(m_dialogs.shown.last().text, StatusCommands::AutoResponderPrompt);
    QCOMPARE(TextFile::readAll(StatusCommands::AutoResponderFile),
             QStringLiteral("2\r\nЯ отошёл, напишите позже\r\n"));
    QCOMPARE(checked(), QStringList{"rej_auto_m"});

    m_window->action(QStringLiteral("rej_kom_m"))->trigger();
    QCOMPARE(TextFile::readAll(StatusCommands::ModeFile), QStringLiteral("1\r\n"));
    QCOMPARE(TextFile::readLines(StatusCommands::AutoResponderFile).last(), "Я отошёл, напишите позже");

    // Cancel changes nothing.
    m_window->action(QStringLiteral("rej_zerk_m"))->trigger();
    m_window->action(QStringLiteral("rej_auto_m"))->trigger();
    QCOMPARE(m_multiBot->statusCommands().botMode(), QStringLiteral("3"));
    QCOMPARE(checked(), QStringList{"rej_zerk_m"});
    QCOMPARE(TextFile::readLines(StatusCommands::AutoResponderFile).last(), "Я отошёл, напишите позже");
    QCOMPARE(modes.size(), 4);
}

void tst_MultiBotOnline::disconnectClosesEverythingAndConnectReopensTheBoxes()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=1"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    QVERIFY(logInAll());
    QVERIFY(TextFile::writeLines(ConnectionCommands::ChatMemberList, {"5001"}));
    TestTimers::named(m_window->timers(), QLatin1String(ChatDelivery::TimerName))->setEnabled(true);
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(13, 5, 9)));

    m_window->action(QStringLiteral("otkl_m"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->onlineAccounts().isEmpty(), Timeout);
    QVERIFY(m_window->action(QStringLiteral("pod_m"))->isEnabled());
    QVERIFY(!m_window->action(QStringLiteral("otkl_m"))->isEnabled());
    QCOMPARE(m_window->statusText(), QStringLiteral("Статус бота: отсутствует подключение"));
    QVERIFY(!TestTimers::named(m_window->timers(), QLatin1String(ChatDelivery::TimerName))->isEnabled());
    QVERIFY(!TextFile::exists(ConnectionCommands::ChatMemberList));
    QCOMPARE(TextFile::readLines(ConnectionLogFile::filePath()).first(),
             QStringLiteral("10.12.2026 - 13:05:09 - Вы отключились от сервера."));
    QCOMPARE(nonEmptyLines(ConnectionLogFile::filePath()), 4);

    // The watchdog stands down until the operator logs in again.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->tick();
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"))->tick();
    QCoreApplication::processEvents(); // any log-in the ticks queued would start now
    QCOMPARE(m_server->loginAttempts(Bot), 1);

    // "Подключиться": empty, usable boxes, even with a remembered login.
    QVERIFY(TextFile::writeLines(RememberedLogin::FilePath, {Bot, BotPassword}));
    m_window->action(QStringLiteral("pod_m"))->trigger();
    QWidget *login = m_window->findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), Timeout);
    auto *number = login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit));
    auto *password = login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit));
    auto *button = login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton));
    QCOMPARE(number->text(), QString());
    QCOMPARE(password->text(), QString());
    QVERIFY(number->isEnabled() && password->isEnabled() && button->isEnabled());

    // A log-in from there brings every bot back.
    QTest::keyClicks(number, Bot);
    QTest::keyClicks(password, BotPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second), Timeout);
}

void tst_MultiBotOnline::savedStatusRestoredAfterLogin()
{
    startBot({QStringLiteral("SaveStatus=1"), QStringLiteral("SaveStatusMade=2")});
    QVERIFY(logInAll());
    for (const QString &uin : {Bot, First, Second})
        QTRY_COMPARE_WITH_TIMEOUT(m_server->statusOf(uin), std::optional<quint32>(Occupied), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        !TestTimers::named(m_window->timers(), QLatin1String(SavedStatus::TimerName))->isEnabled(), Timeout);
    QVERIFY(m_window->action(QStringLiteral("zanjat_m_st"))->isChecked());
    QVERIFY(!m_window->action(QStringLiteral("online_m_st"))->isChecked());
    QCOMPARE(m_window->statusText(), QStringLiteral("Статус бота: занят"));
}

void tst_MultiBotOnline::rememberStatusItemWritesSetting()
{
    startBot();
    QAction *item = m_window->action(QStringLiteral("zap_st_m"));
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!item->isChecked());
    QCOMPARE(GeneralSettings::lookupByLine(GeneralSettings::Key::SaveStatus), std::optional<QString>("0"));
    item->trigger();
    QVERIFY(item->isChecked());
    QCOMPARE(GeneralSettings::lookupByLine(GeneralSettings::Key::SaveStatus), std::optional<QString>("1"));
    QCOMPARE(TextFile::readLines(GeneralSettings::FilePath).last(), QStringLiteral("SaveStatus=1"));
}

void tst_MultiBotOnline::programWiresTheBots()
{
    QVERIFY(TextFile::writeLines(
        GeneralSettings::FilePath,
        {QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(m_server->loginPort())}));
    BotApplication bot;
    bot.start();
    QWidget *login = bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit)), Bot);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit)),
                     BotPassword);
    QTest::mouseClick(login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton)),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bot.mainWindow().statusText(), QStringLiteral("Статус бота: онлайн"), Timeout);

    QVERIFY(m_server->injectText(QStringLiteral("5001"), Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, QStringLiteral("5001"), BotDistribution::AssignedText), Timeout);

    bot.mainWindow().action(QStringLiteral("otkl_m"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->onlineAccounts().isEmpty(), Timeout);
}

void tst_MultiBotOnline::droppedMainBotShownOfflineAndBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<QString>("event");
    QTest::newRow("connection closed") << "close" << true << "Сервер разорвал соединение номера 111111.";
    QTest::newRow("signed off") << "sign off" << true << "Сервер отключил номер 111111.";
    // Not at once: the two clients would push each other out in turn.
    QTest::newRow("another client") << "another client" << false
                                    << "Сервер отключил номер 111111: с этим номером вошёл другой клиент.";
    QTest::newRow("server gone") << "server gone" << true << "Сервер разорвал соединение номера 111111.";
}

void tst_MultiBotOnline::droppedMainBotShownOfflineAndBack()
{
    QFETCH(QString, how);
    QFETCH(bool, atOnce);
    QFETCH(QString, event);
    // Probes far apart: what follows is the loss noticed, not a lost probe.
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    QVERIFY(logInAll());
    QVERIFY(showsOnline());
    // The sessions have held for minutes: a drop is no quick one.
    m_clock.advanceSecs(300);
    // A new log-in stalls until the test lets it through.
    if (atOnce)
        m_server->setFault(OscarServer::Fault::NoLoginReply, Bot);
    QSignalSpy failed(m_session.get(), &IcqSession::loginFailed);
    const quint16 loginPort = m_server->loginPort();
    const quint16 sessionPort = m_server->sessionPort();

    OscarPeer other;
    if (how == QLatin1String("close")) {
        QVERIFY(m_server->closeSessionSilently(Bot));
    } else if (how == QLatin1String("sign off")) {
        QVERIFY(m_server->signOff(Bot));
    } else if (how == QLatin1String("server gone")) {
        m_server->close();
    } else {
        other.logIn(QStringLiteral("127.0.0.1"), loginPort, Bot, BotPassword.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(other.isOnline(), Timeout);
    }

    QTRY_VERIFY_WITH_TIMEOUT(showsDisconnected(), Timeout);
    QVERIFY(logged(event));
    QCoreApplication::processEvents(); // an at-once retry starts now
    // With the server gone, the refusal of that retry may be back already.
    if (how == QLatin1String("server gone"))
        QVERIFY(m_session->loginInProgress(1) || !failed.isEmpty());
    else
        QCOMPARE(m_session->loginInProgress(1), atOnce);
    QVERIFY(TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->isEnabled());
    if (atOnce) {
        // That retry finds no server, or stalls at the login server and runs out of
        // time; the watchdog waits for its next tick.
        if (how != QLatin1String("server gone")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server->loginAttempts(Bot), 2, Timeout);
            QVERIFY(m_session->slot(1).loginDeadlinePending());
            m_session->loginDeadlinePassed(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), Timeout);
        QCOMPARE(failed.first().first().toInt(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_multiBot->watchdog().slotsDown().value(0), 1, Timeout);
    QVERIFY(showsDisconnected());
    // A status chosen meanwhile moves its check mark but claims no connection.
    m_window->action(QStringLiteral("zanjat_m_st"))->trigger();
    QVERIFY(m_window->action(QStringLiteral("zanjat_m_st"))->isChecked());
    QVERIFY(showsDisconnected());

    m_server->clearFaults();
    if (how == QLatin1String("server gone"))
        QVERIFY2(m_server->listen(QHostAddress::LocalHost, loginPort, sessionPort),
                 qPrintable(m_server->errorString()));
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->tick();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot) && m_multiBot->presence().isSignedOn(1), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(showsOnline(), Timeout);
    QCOMPARE(m_session->sessionUin(1), Bot);
    if (!atOnce)
        QTRY_VERIFY_WITH_TIMEOUT(!other.isOnline(), Timeout); // the bot took its number back
    if (how == QLatin1String("server gone")) {
        // Every bot was lost with the server, and every bot comes back.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(First) && m_server->isOnline(Second), Timeout);
    } else {
        QVERIFY(m_server->isOnline(First) && m_server->isOnline(Second));
        QCOMPARE(m_server->loginAttempts(First), 1);
    }
}

void tst_MultiBotOnline::droppedSecondaryBotBroughtBack()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    QVERIFY(logInAll());
    m_clock.advanceSecs(300);
    QVERIFY(m_server->closeSessionSilently(First));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(First) == 2 && m_server->isOnline(First) &&
                                 m_multiBot->presence().isSignedOn(2),
                             Timeout);
    QVERIFY(logged(QStringLiteral("Сервер разорвал соединение номера 222222.")));
    // The main bot stayed up all along, and the window says so.
    QVERIFY(m_server->isOnline(Bot));
    QCOMPARE(m_server->loginAttempts(Bot), 1);
    QVERIFY(showsOnline());
    QCOMPARE(m_session->sessionUin(2), First);
    QVERIFY(m_multiBot->watchdog().slotsDown().isEmpty());
}

void tst_MultiBotOnline::stalledLoginTriedAgain_data()
{
    QTest::addColumn<OscarServer::Fault>("fault");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("event");
    QTest::newRow("main: no login reply")
        << OscarServer::Fault::NoLoginReply << Bot << "Вход номера 111111 прерван: сервер не ответил вовремя";
    QTest::newRow("main: silent session port") << OscarServer::Fault::SilentSession << Bot
                                               << "Вход номера 111111 прерван: сервер не ответил вовремя";
    QTest::newRow("main: session closed after the cookie")
        << OscarServer::Fault::CloseAfterCookie << Bot
        << "Вход номера 111111 прерван: сервер закрыл соединение";
    QTest::newRow("secondary: no login reply") << OscarServer::Fault::NoLoginReply << First
                                               << "Вход номера 222222 прерван: сервер не ответил вовремя";
    QTest::newRow("secondary: session closed after the cookie")
        << OscarServer::Fault::CloseAfterCookie << First
        << "Вход номера 222222 прерван: сервер закрыл соединение";
}

void tst_MultiBotOnline::stalledLoginTriedAgain()
{
    QFETCH(OscarServer::Fault, fault);
    QFETCH(QString, uin);
    QFETCH(QString, event);
    const int slot = uin == Bot ? 1 : 2;
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    m_server->setFault(fault, uin);
    QSignalSpy failed(m_session.get(), &IcqSession::loginFailed);
    LoginForm form(*m_session);
    QCOMPARE(form.submit(Bot, BotPassword, false), LoginForm::Outcome::Started);

    // A stall runs out of time once the log-in has got as far as it can.
    if (fault == OscarServer::Fault::NoLoginReply) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server->loginAttempts(uin), 1, Timeout);
        QVERIFY(m_session->slot(slot).loginDeadlinePending());
        m_session->loginDeadlinePassed(slot);
    } else if (fault == OscarServer::Fault::SilentSession) {
        QTRY_COMPARE_WITH_TIMEOUT(m_session->slot(slot).phase, IcqSession::LoginPhase::SigningOn, Timeout);
        QVERIFY(m_session->slot(slot).loginDeadlinePending());
        m_session->loginDeadlinePassed(slot);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), Timeout);
    QCOMPARE(failed.first().first().toInt(), slot);
    // The line names the server, and the next line when the bot tries again.
    QVERIFY(loggedStarting(event + QStringLiteral(" (127.0.0.1:")));
    QVERIFY(loggedStarting(QStringLiteral("Номер %1 войдёт заново в ").arg(uin)));
    NamedTimer *perepodk = TestTimers::named(m_window->timers(), QStringLiteral("perepodk"));
    QTRY_VERIFY_WITH_TIMEOUT(perepodk->isEnabled(), Timeout);
    QCOMPARE(m_multiBot->watchdog().slotsDown(), QList<int>{slot});
    if (slot == 1) {
        QVERIFY(showsDisconnected());
    } else {
        // The chain goes on with the next line; the main bot is up and shown so.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Second), Timeout);
        QVERIFY(showsOnline());
        QVERIFY(!m_server->isOnline(First));
    }

    m_server->clearFaults();
    perepodk->tick();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(showsOnline(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_multiBot->watchdog().slotsDown().isEmpty(), Timeout);
    QCOMPARE(m_server->loginAttempts(uin), 2);
    QCOMPARE(m_session->sessionUin(slot), uin);
    // One login connection per attempt, the failed one and its retry included.
    QCOMPARE(m_server->loginConnectionsAccepted(), m_server->loginAttempts());
}

void tst_MultiBotOnline::reloginUsesLastSuccessfulLogin()
{
    // The stored login still has the old password; the operator logs in by hand with the new one.
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=1"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(QStringLiteral("oldpass"))});
    QSignalSpy refused(m_server.get(), &OscarServer::loginRefused);
    QVERIFY(logInAll());
    m_clock.advanceSecs(300);

    // The server drops the main bot: it comes back with the password that worked.
    QVERIFY(m_server->closeSessionSilently(Bot));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(Bot) == 2 && m_server->isOnline(Bot) &&
                                 m_multiBot->presence().isSignedOn(1),
                             Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(showsOnline(), Timeout);

    // A probe that does not come back in time: the same.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->tick();
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"))->tick();
    QVERIFY(logged(
        QStringLiteral("Пробное сообщение номера 111111 не вернулось: соединение считается потерянным.")));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(Bot) == 3 && m_server->isOnline(Bot) &&
                                 m_multiBot->presence().isSignedOn(1),
                             Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(showsOnline(), Timeout);
    QCOMPARE(refused.size(), 0);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_MultiBotOnline::correctedPasswordUsedAfterRefusal_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("main bot") << 1;
    QTest::newRow("secondary bot") << 2;
}

// The operator changes a bot's password on the server and in the program's files, then
// the session drops: the old password is refused once, and the next try takes the new one.
void tst_MultiBotOnline::correctedPasswordUsedAfterRefusal()
{
    QFETCH(int, slot);
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    QVERIFY(logInAll());
    // Every wait here is the clock's and the retry hook's.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->setInterval(24 * 60 * 60 * 1000);
    ReconnectWatchdog &watchdog = m_multiBot->watchdog();
    QSignalSpy refused(m_server.get(), &OscarServer::loginRefused);
    m_clock.advanceSecs(300);

    const QString uin = slot == 1 ? Bot : First;
    const QString newPassword = QStringLiteral("новый1");
    m_server->addAccount(uin, Cp1251::encode(newPassword));
    if (slot == 1) {
        QVERIFY(GeneralSettings::mergeSettings(
            {{QStringLiteral("AutoPassword"), scrambledPassword(newPassword)}}));
    } else {
        QVERIFY(TextFile::writeLines(DistributionList::FilePath,
                                     {QStringLiteral("2 %1 %2 0").arg(First, newPassword),
                                      QStringLiteral("3 %1 второй 0").arg(Second)}));
    }
    QVERIFY(m_server->closeSessionSilently(uin));

    // Back at once with the log-in that worked before: refused.
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.slotsDown(), QList<int>{slot}, Timeout);
    QCOMPARE(watchdog.retryAt(slot), m_clock.now().addSecs(10));
    m_clock.advanceSecs(10);
    watchdog.retryWaiting();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(uin) && m_multiBot->presence().isSignedOn(slot), Timeout);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(m_server->loginAttempts(uin), 3);
    QCOMPARE(m_session->sessionUin(slot), uin);
    QVERIFY(watchdog.slotsDown().isEmpty());
}

// A refusal that says nothing of the password (the server's rate limit) leaves the
// log-in that worked in the running: a stale stored password is tried, then it again.
void tst_MultiBotOnline::refusalDoesNotLoseTheLoginThatWorked()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(QStringLiteral("oldpass"))});
    QVERIFY(logInAll());
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->setInterval(24 * 60 * 60 * 1000);
    ReconnectWatchdog &watchdog = m_multiBot->watchdog();
    QSignalSpy refused(m_server.get(), &OscarServer::loginRefused);
    m_clock.advanceSecs(300);

    m_server->refuseNextLogin(Bot);
    QVERIFY(m_server->closeSessionSilently(Bot));
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.slotsDown(), QList<int>{1}, Timeout);
    // The stored login, which the server refuses as well.
    m_clock.advanceSecs(10);
    watchdog.retryWaiting();
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 2, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.slotsDown(), QList<int>{1}, Timeout);
    QCOMPARE(watchdog.retryAt(1), m_clock.now().addSecs(30));
    // Then the one that worked.
    m_clock.advanceSecs(30);
    watchdog.retryWaiting();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot) && m_multiBot->presence().isSignedOn(1), Timeout);
    QCOMPARE(refused.size(), 2);
    QCOMPARE(m_server->loginAttempts(Bot), 4);
}

void tst_MultiBotOnline::everyBotDroppedComesBackAtOnce()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    QVERIFY(logInAll());
    // Every wait here is the clock's and the retry hook's: the minute tick must not come
    // by itself on a machine slow enough to spend a real minute in this test.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->setInterval(24 * 60 * 60 * 1000);
    const QStringList bots = {Bot, First, Second};
    ReconnectWatchdog &watchdog = m_multiBot->watchdog();
    const auto allBack = [&](int attempts) {
        for (int slot = 1; slot <= 3; ++slot) {
            if (!m_server->isOnline(bots[slot - 1]) || m_server->loginAttempts(bots[slot - 1]) != attempts ||
                !m_multiBot->presence().isSignedOn(slot))
                return false;
        }
        return true;
    };

    // Earlier single drops, each bot back at once.
    for (const QString &uin : bots) {
        m_clock.advanceSecs(300);
        QVERIFY(m_server->closeSessionSilently(uin));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(uin) == 2 && m_server->isOnline(uin), Timeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(allBack(2), Timeout);

    // Then the server drops every bot at once: all back at once, no minute tick needed.
    m_clock.advanceSecs(300);
    for (const QString &uin : bots)
        QVERIFY(m_server->closeSessionSilently(uin));
    QTRY_VERIFY_WITH_TIMEOUT(allBack(3), Timeout);
    QVERIFY(watchdog.slotsDown().isEmpty());

    // A bot dropped right after its sign-on waits its 10 s before it logs in again.
    QVERIFY(m_server->closeSessionSilently(First));
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.slotsDown(), QList<int>{2}, Timeout);
    QCOMPARE(watchdog.retryAt(2), m_clock.now().addSecs(10));
    QVERIFY(!m_session->loginInProgress(2));
    m_clock.advanceSecs(10);
    watchdog.retryWaiting();
    QVERIFY(m_session->loginInProgress(2));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(First) && m_multiBot->presence().isSignedOn(2), Timeout);
    QCOMPARE(m_server->loginAttempts(First), 4);
    QCOMPARE(m_server->loginConnectionsAccepted(), m_server->loginAttempts());
}

void tst_MultiBotOnline::quickDropWaitsThroughMainSignOn()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    QVERIFY(logInAll());
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->setInterval(24 * 60 * 60 * 1000);
    ReconnectWatchdog &watchdog = m_multiBot->watchdog();
    NamedTimer *rasperd = TestTimers::named(m_window->timers(), QStringLiteral("rasperd"));

    // The first bot held for minutes, came back at once and was dropped again at once:
    // it waits its 10 s.
    m_clock.advanceSecs(300);
    QVERIFY(m_server->closeSessionSilently(First));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(First) == 2 && m_multiBot->presence().isSignedOn(2),
                             Timeout);
    QVERIFY(m_server->closeSessionSilently(First));
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.slotsDown(), QList<int>{2}, Timeout);
    QCOMPARE(watchdog.retryAt(2), m_clock.now().addSecs(10));

    // Meanwhile the main bot is dropped after minutes online and signs on again at once;
    // the secondary bots' chain that follows leaves the waiting bot to its wait.
    QVERIFY(m_server->closeSessionSilently(Bot));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(Bot) == 2 && m_multiBot->presence().isSignedOn(1),
                             Timeout);
    rasperd->tick();
    QTRY_VERIFY_WITH_TIMEOUT(!rasperd->isEnabled(), Timeout);
    QVERIFY(!m_session->loginInProgress(2));
    QVERIFY(!m_multiBot->presence().isSignedOn(2));
    QCOMPARE(m_server->loginAttempts(First), 2);
    QCOMPARE(watchdog.slotsDown(), QList<int>{2});

    // Its wait over, it logs in once.
    m_clock.advanceSecs(10);
    watchdog.retryWaiting();
    QVERIFY(m_session->loginInProgress(2));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(First) && m_multiBot->presence().isSignedOn(2), Timeout);
    QCOMPARE(m_server->loginAttempts(First), 3);
    QVERIFY(m_server->isOnline(Second));
}

// The redirect and the administrator contact edited by hand to name a secondary bot: the
// bots must not start writing to each other.
void tst_MultiBotOnline::botNumbersAsTargetsStartNoStorm()
{
    QVERIFY(
        TextFile::writeLines(GeneralSettings::FilePath, {QStringLiteral("Server=127.0.0.1"),
                                                         QStringLiteral("Port=%1").arg(m_server->loginPort()),
                                                         QStringLiteral("PlaySounds=0")}));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Редикет.txt"),
                               First + QStringLiteral("\r\n 1 \r\n")));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Связь с админом.txt"),
                               QStringLiteral(" 1 \r\n") + First + QStringLiteral("\r\n")));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Команды\\Общая.txt"),
                               QStringLiteral("Команда: привет\r\nДействие: Здравствуй!\r\n====\r\n")));
    BotApplication bot;
    bot.start();
    QWidget *login = bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit)), Bot);
    QTest::keyClicks(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit)),
                     BotPassword);
    QTest::mouseClick(login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton)),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second), Timeout);

    const QString user = QStringLiteral("5001");
    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, BotDistribution::AssignedText), Timeout);
    QVERIFY(m_server->injectText(user, First, QStringLiteral("!АДМИН помогите")));
    QVERIFY(m_server->injectText(user, First, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, QStringLiteral("Здравствуй!")), Timeout);

    const QStringList bots{Bot, First, Second};
    const auto sentByBots = [&] {
        qsizetype sent = 0;
        for (const QString &number : bots)
            sent += m_server->messagesSentBy(number).size();
        return sent;
    };
    // A storm shows within moments; five seconds of quiet say there is none.
    constexpr qsizetype Handful = 5;
    QVERIFY2(!QTest::qWaitFor([&] { return sentByBots() > Handful; }, 5000),
             qPrintable(QStringLiteral("%1 messages").arg(sentByBots())));
    for (const QString &number : bots) {
        for (const QString &from : bots)
            QVERIFY2(textsSent(*m_server, from, number).isEmpty(), qPrintable(from + " -> " + number));
        QCOMPARE(BotDistribution::assignedSlot(number), 0);
        QVERIFY(!TextFile::readAll(BotDistribution::AssignmentFile).contains(QLatin1Char(' ') + number));
    }
    QVERIFY(QFileInfo(ProgramFolder::path(QStringLiteral("\\Логи\\логи.txt"))).size() < 4096);
}

// An assignment list that cannot be written: the user hears no promise of a bot and the
// bot's count stays as it was.
void tst_MultiBotOnline::unwritableAssignmentNotAnnounced()
{
    startBot();
    QVERIFY(logInAll());
    QVERIFY(QDir().mkpath(ProgramFolder::path(BotDistribution::AssignmentFile)));

    for (int n = 1; n <= 4; ++n) {
        const QString user = QString::number(5000 + n);
        QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
        QTRY_VERIFY_WITH_TIMEOUT(sentTo(Bot, user, BotDistribution::NotAssignedText), Timeout);
    }
    for (const QString &from : {Bot, First, Second}) {
        for (const RoutedMessage &message : m_server->messagesSentBy(from))
            QVERIFY(!Cp1251::decode(message.text).contains(QStringLiteral("Вам выделен бот")));
    }
    const DistributionList list = DistributionList::load();
    QCOMPARE(list.entryForSlot(2)->count, 0);
    QCOMPARE(list.entryForSlot(3)->count, 0);
    QVERIFY(m_processed.isEmpty());

    // Writable again: the next new user gets his bot, counted once.
    QVERIFY(QDir(ProgramFolder::path(BotDistribution::AssignmentFile)).removeRecursively());
    QVERIFY(m_server->injectText(QStringLiteral("5009"), Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, QStringLiteral("5009"), BotDistribution::AssignedText), Timeout);
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, 1);
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5009")), 2);
}

void tst_MultiBotOnline::assignmentToNoBotAssignsAgain_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::newRow("slot far beyond") << "40000 555000001"
                                     << "555000001";
    QTest::newRow("negative slot") << "-3 555000002"
                                   << "555000002";
    QTest::newRow("largest number") << "2147483647 555000004"
                                    << "555000004";
    QTest::newRow("slot of no bot") << "9 555000003"
                                    << "555000003";
    QTest::newRow("main bot's slot") << "1 555000005"
                                     << "555000005";
}

// A line of the assignment list that names no bot of the distribution list is no
// assignment: the user is assigned again as a new one, and the operator hears of it once.
void tst_MultiBotOnline::assignmentToNoBotAssignsAgain()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QStringList reports;
    Storage::setReporter([&reports](Storage::Problem, const QString &path, const QString &error) {
        reports.append(path + QStringLiteral(": ") + error);
    });
    QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, {line}));
    startBot();
    QVERIFY(logInAll());

    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, BotDistribution::AssignedText), Timeout);
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, 1);
    QCOMPARE(BotDistribution::assignedSlot(user), 2);
    // His bot serves him; the main bot says where he belongs.
    QVERIFY(m_server->injectText(user, First, QStringLiteral("help")));
    QTRY_COMPARE_WITH_TIMEOUT(m_processed.size(), 1, Timeout);
    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("снова")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, BotDistribution::YourBotText), Timeout);

    Storage::setReporter({});
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(QStringLiteral("Распределение_online.txt")),
             qPrintable(reports.first()));
    QVERIFY2(reports.first().contains(QStringLiteral("строка 1")), qPrintable(reports.first()));
}

// The bot a user was given went offline: the main bot gives him another, as to a new user,
// instead of answering him from a bot that cannot send.
void tst_MultiBotOnline::userOfAnOfflineBotAssignedAgain()
{
    startBot(); // no reconnection: a dropped bot stays down
    QVERIFY(logInAll());
    const QString user = QStringLiteral("5001");
    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, BotDistribution::AssignedText), Timeout);
    QCOMPARE(BotDistribution::assignedSlot(user), 2);

    QVERIFY(m_server->closeSessionSilently(First));
    QTRY_VERIFY_WITH_TIMEOUT(!m_multiBot->presence().isSignedOn(2), Timeout);
    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("снова")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(Second, user, BotDistribution::AssignedText), Timeout);
    QCOMPARE(BotDistribution::assignedSlot(user), 3);
    QCOMPARE(BotDistribution::assignments().size(), 1);
    const DistributionList list = DistributionList::load();
    QCOMPARE(list.entryForSlot(2)->count, 0);
    QCOMPARE(list.entryForSlot(3)->count, 1);
    qsizetype activityLines = 0;
    for (const QString &line : TextFile::readLines(BotDistribution::ActivityFile))
        activityLines += line.startsWith(user + QLatin1Char(' ')) ? 1 : 0;
    QCOMPARE(activityLines, 1);
    QVERIFY(!sentTo(Bot, user, BotDistribution::AllBusyText));

    // His new bot serves him.
    QVERIFY(m_server->injectText(user, Second, QStringLiteral("help")));
    QTRY_COMPARE_WITH_TIMEOUT(m_processed.size(), 1, Timeout);
    QCOMPARE(m_processed.first().senderUin, user);
}

// Only the main bot's own probe counts as returned: a user who sends its text to any bot
// number cannot keep a dead session from being noticed.
void tst_MultiBotOnline::usersCannotAnswerTheProbe()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    QVERIFY(logInAll());
    QSignalSpy lost(&m_multiBot->watchdog(), &ReconnectWatchdog::connectionLost);
    const QString user = QStringLiteral("5002");
    m_intake->setProbeReturned(false);
    // Once the text after each is through, the probe texts were read.
    QVERIFY(m_server->injectText(user, First, FirstChecks::ProbeText));
    QVERIFY(m_server->injectText(user, First, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(Bot, user, BotDistribution::ReferralText), Timeout);
    QVERIFY(m_server->injectText(user, Bot, FirstChecks::ProbeText));
    QVERIFY(m_server->injectText(First, Bot, FirstChecks::ProbeText));
    QVERIFY(m_server->injectText(user, Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(sentTo(First, user, BotDistribution::AssignedText), Timeout);
    QVERIFY(!m_intake->probeReturned());
    // Nobody was answered for the probe text itself.
    QCOMPARE(textsSent(*m_server, Bot, user), QStringList{BotDistribution::ReferralText});

    // The probe's check finds it lost, and the main bot logs in again.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"))->tick();
    QCOMPARE(lost.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(Bot) == 2 && m_server->isOnline(Bot) &&
                                 m_multiBot->presence().isSignedOn(1),
                             Timeout);

    // The main bot's own probe does count.
    m_intake->setProbeReturned(false);
    QVERIFY(m_session->sendMessageOn(1, FirstChecks::ProbeText, Bot));
    QTRY_VERIFY_WITH_TIMEOUT(m_intake->probeReturned(), Timeout);
}

void tst_MultiBotOnline::probeBehindPacedAnswersIsNoLoss()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=1")});
    // A server strict enough that a backlog of answers waits seconds for its turn.
    m_server->setRateLimit(RateLimit{100, 120, 50, 10, 5, 120});
    QVERIFY(logInAll());
    NamedTimer *perepodk = TestTimers::named(m_window->timers(), QStringLiteral("perepodk"));
    NamedTimer *perepodk1 = TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"));
    QSignalSpy lost(&m_multiBot->watchdog(), &ReconnectWatchdog::connectionLost);
    // Answers to many users, as many as each may have waiting.
    constexpr int Users = 15;
    constexpr int Answers = Users * Outbox::MaxRepliesPerRecipient;
    const auto userOf = [](int i) { return QString::number(444000 + i % Users); };
    for (int i = 0; i < Answers; ++i)
        QVERIFY(m_session->sendMessageOn(1, QStringLiteral("ответ %1").arg(i), userOf(i)));
    QVERIFY(m_session->slot(1).pacedFrames() > 0);

    // The probe goes out ahead of them, as soon as the rate class lets it; a check that
    // comes while it still waits looks again later.
    perepodk->tick();
    QVERIFY(perepodk1->isEnabled());
    QVERIFY(m_session->slot(1).pacedFrames() > 0);
    if (m_session->probeWaiting(1)) {
        perepodk1->tick();
        QVERIFY(lost.isEmpty());
        QVERIFY(perepodk1->isEnabled()); // looked at again later
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_intake->probeReturned(), Timeout);
    perepodk1->tick();
    QVERIFY(!perepodk1->isEnabled());
    QVERIFY(lost.isEmpty());
    QCOMPARE(m_server->loginAttempts(Bot), 1);
    QVERIFY(m_server->isOnline(Bot));
    // Every answer went, each user's in order, and the server refused none.
    for (int u = 0; u < Users; ++u) {
        QStringList expected;
        for (int i = u; i < Answers; i += Users)
            expected << QStringLiteral("ответ %1").arg(i);
        QTRY_COMPARE_WITH_TIMEOUT(textsSent(*m_server, Bot, userOf(u)), expected, Timeout);
    }
    QCOMPARE(m_server->rateRefusals(), 0);
    QCOMPARE(m_server->rateDisconnects(), 0);
}

// The server holds the main bot below its limit for longer than two checks of the probe
// (the test's checks come at once): the second check finds the probe still waiting and
// takes the session as lost, rather than wait on it for good.
void tst_MultiBotOnline::probeHeldPastASecondCheckIsLost()
{
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=1"),
              QStringLiteral("AutoEnter=1"), QStringLiteral("AutoICQNumber=") + scrambledNumber(Bot.toInt()),
              QStringLiteral("AutoPassword=") + scrambledPassword(BotPassword)});
    m_server->setRateLimit(RateLimit{});
    QVERIFY(logInAll());
    NamedTimer *perepodk = TestTimers::named(m_window->timers(), QStringLiteral("perepodk"));
    NamedTimer *perepodk1 = TestTimers::named(m_window->timers(), QStringLiteral("perepodk1"));
    QSignalSpy lost(&m_multiBot->watchdog(), &ReconnectWatchdog::connectionLost);
    QVERIFY(m_server->setRateLevel(Bot, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(m_session->ratePacer(1)->level(1), 1000, Timeout);

    perepodk->tick();
    QVERIFY(m_session->probeWaiting(1));
    perepodk1->tick();
    QVERIFY(lost.isEmpty());
    QVERIFY(perepodk1->isEnabled()); // looked at once more
    QVERIFY(m_session->probeWaiting(1));
    perepodk1->tick();
    QCOMPARE(lost.size(), 1);
    QVERIFY(!perepodk1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_server->loginAttempts(Bot) == 2 && m_multiBot->presence().isSignedOn(1),
                             Timeout);
    QCOMPARE(m_server->rateRefusals(), 0);
}

void tst_MultiBotOnline::serverRestartCostsSeconds_data()
{
    QTest::addColumn<int>("downSecs");
    QTest::addColumn<int>("backWithinSecs");
    QTest::addColumn<int>("failedAttempts"); // per bot while the server was away
    // The at-once log-in finds nobody; the one 10 s later finds the server back.
    QTest::newRow("down 3 s") << 3 << 15 << 1;
    // The one 10 s later is refused too; the next comes 30 s after it, not at the minute tick.
    QTest::newRow("down 12 s") << 12 << 35 << 2;
}

void tst_MultiBotOnline::serverRestartCostsSeconds()
{
    QFETCH(int, downSecs);
    QFETCH(int, backWithinSecs);
    QFETCH(int, failedAttempts);
    // These waits are real ones: the watchdog's clock runs.
    RunningClock clock;
    Clock::setInstance(&clock);
    const auto standingClockBack = qScopeGuard([this] { Clock::setInstance(&m_clock); });
    startBot({QStringLiteral("ReConnect=1"), QStringLiteral("IntervalConnect=30")});
    QVERIFY(logInAll());
    // The minute tick must not come to the rescue: the back-off alone brings the bots back.
    TestTimers::named(m_window->timers(), QStringLiteral("perepodk"))->setInterval(24 * 60 * 60 * 1000);
    // The sessions have held for minutes: the outage is no quick drop.
    clock.advanceSecs(300);
    const QStringList bots = {Bot, First, Second};
    QSignalSpy failed(m_session.get(), &IcqSession::loginFailed);
    const quint16 loginPort = m_server->loginPort();
    const quint16 sessionPort = m_server->sessionPort();

    m_server->close();
    QElapsedTimer back;
    const int acceptedBefore = m_server->loginConnectionsAccepted();
    QList<int> attemptsBefore;
    for (const QString &uin : bots)
        attemptsBefore << m_server->loginAttempts(uin);
    bool listening = false;
    QTimer::singleShot(downSecs * 1000, this, [&] {
        listening = m_server->listen(QHostAddress::LocalHost, loginPort, sessionPort);
        back.start();
    });
    const auto allBack = [&] {
        for (int slot = 1; slot <= 3; ++slot) {
            if (!m_server->isOnline(bots[slot - 1]) || !m_multiBot->presence().isSignedOn(slot))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(back.isValid(), (downSecs + 20) * 1000);
    QVERIFY2(listening, qPrintable(m_server->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(allBack(), (backWithinSecs + 30) * 1000);
    QVERIFY2(back.elapsed() <= backWithinSecs * 1000, qPrintable(QString::number(back.elapsed())));

    // Each bot tried as often as its back-off says while the server was away, and logged
    // in once, over one connection, when it was back.
    for (int slot = 1; slot <= 3; ++slot) {
        int failures = 0;
        for (const QList<QVariant> &args : std::as_const(failed))
            failures += args.first().toInt() == slot ? 1 : 0;
        QCOMPARE(failures, failedAttempts);
        QCOMPARE(m_server->loginAttempts(bots[slot - 1]), attemptsBefore[slot - 1] + 1);
    }
    QCOMPARE(m_server->loginConnectionsAccepted() - acceptedBefore, 3);
    QVERIFY(m_multiBot->watchdog().slotsDown().isEmpty());
}

QTEST_MAIN(tst_MultiBotOnline)
#include "tst_multibotonline.moc"
