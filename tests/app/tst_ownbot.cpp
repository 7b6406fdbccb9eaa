// A bot of one's own, set up without a display as docs/own-bot.md tells: the folder's
// files written by hand and by scripts/autologin.sh, the program started offscreen. It
// must sign on with every number and hand a new user over, and end cleanly on SIGTERM.
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int Timeout = 60000;
// A bot that comes back after an outage waits 10 s, then 30 s, then a minute between its
// attempts: a minute and a half covers any two of them.
constexpr int ComeBackTimeout = 150000;
const QString MainBot = QStringLiteral("100001");
const QString SecondBot = QStringLiteral("100002");
const QString ThirdBot = QStringLiteral("100003");
const QString User = QStringLiteral("200001");

bool writeFile(const QString &home, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(home).filePath(name);
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

class tst_OwnBot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headlessBotFromTheGuideSignsOn();
    void serverDownForAWhile();
    void serverUnreachableAtStart();
    void reconnectionSwitchedOffStaysOff();

private:
    // The guide's files for the three numbers, with these general settings lines after the
    // server, the port and the automatic log-in.
    bool writeGuideFiles(const QByteArray &moreSettings = {});
    // Starts the program on the folder without a display.
    bool startBot();
    bool allOnline() const;
    // Whether the program's journal (standard error, as a service manager keeps it) holds text.
    bool journalHas(const QString &text);

    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_bot;
    QString m_journal;
};

void tst_OwnBot::init()
{
    m_server = std::make_unique<OscarServer>();
    m_server->addAccount(MainBot, "mainpass");
    m_server->addAccount(SecondBot, "secpass");
    m_server->addAccount(ThirdBot, "thirdpass");
    m_server->addAccount(User, "userpass");
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void tst_OwnBot::cleanup()
{
    if (m_bot && m_bot->state() != QProcess::NotRunning) {
        m_bot->kill();
        m_bot->waitForFinished(Timeout);
    }
    if (QTest::currentTestFailed())
        qWarning().noquote() << "the program's journal:\n" << m_journal;
    m_bot.reset();
    m_server.reset();
    m_home.reset();
}

bool tst_OwnBot::writeGuideFiles(const QByteArray &moreSettings)
{
    const QString home = m_home->path();
    if (!writeFile(home, QStringLiteral("Настройки/Распределение.txt"),
                   "2 100002 secpass 0\r\n3 100003 thirdpass 0\r\n") ||
        !writeFile(home, QStringLiteral("Разрешение.txt"), "1\r\n") ||
        !writeFile(home, QStringLiteral("Обучение.txt"), "1\r\n"))
        return false;
    QProcess script;
    script.start(QStringLiteral(KORVANE_SOURCE_DIR "/scripts/autologin.sh"), {});
    script.write("100001\nmainpass\n");
    script.closeWriteChannel();
    if (!script.waitForFinished(Timeout) || script.exitCode() != 0)
        return false;
    const QByteArray settings = "Server=127.0.0.1\r\nPort=" + QByteArray::number(m_server->loginPort()) +
                                "\r\n" + script.readAllStandardOutput() + moreSettings;
    return writeFile(home, QStringLiteral("Настройки/Общие.txt"), settings);
}

bool tst_OwnBot::startBot()
{
    m_bot = std::make_unique<QProcess>();
    // No display and no platform chosen, as under a service manager.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    m_bot->setProcessEnvironment(environment);
    m_bot->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_journal.clear();
    m_bot->start(QStringLiteral(KORVANE_BINARY_DIR "/mainwindow/korvane"),
                 {QStringLiteral("--home"), m_home->path()});
    return m_bot->waitForStarted(Timeout);
}

bool tst_OwnBot::journalHas(const QString &text)
{
    if (m_bot)
        m_journal += QString::fromUtf8(m_bot->readAllStandardError());
    return m_journal.contains(text);
}

bool tst_OwnBot::allOnline() const
{
    return m_server->isOnline(MainBot) && m_server->isOnline(SecondBot) && m_server->isOnline(ThirdBot);
}

void tst_OwnBot::headlessBotFromTheGuideSignsOn()
{
    QVERIFY(writeGuideFiles("ReConnect=1\r\nIntervalConnect=5\r\n"));
    QVERIFY(startBot());
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), Timeout);

    // A new user who writes to the main number is handed over: a secondary one writes
    // to him.
    OscarPeer user;
    QSignalSpy received(&user, &OscarPeer::messageReceived);
    QSignalSpy signedOn(&user, &OscarPeer::signedOn);
    user.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), User, "userpass");
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    QVERIFY(user.sendText(MainBot, QStringLiteral("привет")));
    const auto handedOver = [&received] {
        for (const QList<QVariant> &message : received) {
            if (message.at(0).toString() == SecondBot &&
                message.at(1).toString().startsWith(QStringLiteral("Вам выделен бот")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(handedOver(), Timeout);

    // The service manager's stop runs the exit sequence.
    m_bot->terminate();
    QVERIFY(m_bot->waitForFinished(Timeout));
    QCOMPARE(m_bot->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_bot->exitCode(), 0);
    QFile marker(QDir(m_home->path()).filePath(QStringLiteral("Выход.txt")));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll().trimmed(), QByteArray("1"));
}

// The server goes away and comes back on the same ports: a bot nobody watches logs every
// number in again by itself, though its settings say nothing of reconnection.
void tst_OwnBot::serverDownForAWhile()
{
    QVERIFY(writeGuideFiles());
    QVERIFY(startBot());
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), Timeout);
    const quint16 loginPort = m_server->loginPort();
    const quint16 sessionPort = m_server->sessionPort();

    m_server->close();
    // Every number noticed, and the log says when it tries again; a try while the server
    // is away fails and says where and why.
    QTRY_VERIFY_WITH_TIMEOUT(journalHas(QStringLiteral("Сервер разорвал соединение номера 100003")), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(journalHas(QStringLiteral("Номер 100001 войдёт заново в ")), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        journalHas(QStringLiteral("Вход номера 100001 прерван: нет соединения с сервером "
                                  "(127.0.0.1:%1: соединение отвергнуто")
                       .arg(loginPort)),
        ComeBackTimeout);

    QVERIFY(m_server->listen(QHostAddress::LocalHost, loginPort, sessionPort));
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), ComeBackTimeout);
    QCOMPARE(m_bot->state(), QProcess::Running);
}

// The server is not there yet when the bot starts (a boot before the network): the first
// log-in is tried again as a lost connection is.
void tst_OwnBot::serverUnreachableAtStart()
{
    QVERIFY(writeGuideFiles());
    const quint16 loginPort = m_server->loginPort();
    const quint16 sessionPort = m_server->sessionPort();
    m_server->close();
    QVERIFY(startBot());
    QTRY_VERIFY_WITH_TIMEOUT(
        journalHas(QStringLiteral("Вход номера 100001 прерван: нет соединения с сервером (127.0.0.1:%1")
                       .arg(loginPort)),
        Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(journalHas(QStringLiteral("Номер 100001 войдёт заново в ")), Timeout);

    QVERIFY(m_server->listen(QHostAddress::LocalHost, loginPort, sessionPort));
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), ComeBackTimeout);
}

// An operator who switched reconnection off keeps it off, display or not.
void tst_OwnBot::reconnectionSwitchedOffStaysOff()
{
    QVERIFY(writeGuideFiles("ReConnect=0\r\nIntervalConnect=1\r\n"));
    QVERIFY(startBot());
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), Timeout);
    const quint16 loginPort = m_server->loginPort();
    const quint16 sessionPort = m_server->sessionPort();
    m_server->close();
    QTRY_VERIFY_WITH_TIMEOUT(journalHas(QStringLiteral("Сервер разорвал соединение номера 100001")), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(journalHas(QStringLiteral("Сервер разорвал соединение номера 100003")), Timeout);
    // The drop is where a reconnecting bot says when it comes back; this one says nothing.
    QVERIFY2(!journalHas(QStringLiteral("войдёт заново")), qPrintable(m_journal));
    QVERIFY(m_server->listen(QHostAddress::LocalHost, loginPort, sessionPort));
}

QTEST_GUILESS_MAIN(tst_OwnBot)
#include "tst_ownbot.moc"
