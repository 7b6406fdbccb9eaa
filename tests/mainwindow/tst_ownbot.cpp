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

namespace {

// Milliseconds allowed for each wait below: the script, the bot starting, both numbers signing on,
// the hand-over and the exit.
constexpr int Timeout = 60000;
const QString MainBot = QStringLiteral("100001");
const QString SecondBot = QStringLiteral("100002");
const QString User = QStringLiteral("200001");

// Creates any folders in name under home first, so that a path like "Настройки/Распределение.txt"
// can be written into an empty home. Returns false if the folders can't be made, the file can't be
// opened, fewer bytes are written than given, or the permissions can't be set. On success the file
// is readable and writable by its owner only.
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
    void headlessBotFromTheGuideSignsOn();
};

// The order matters: the server must listen before its port goes into the settings, and every file
// must be in the home before the bot starts and reads it.
void tst_OwnBot::headlessBotFromTheGuideSignsOn()
{
    OscarServer server;
    server.addAccount(MainBot, "mainpass");
    server.addAccount(SecondBot, "secpass");
    server.addAccount(User, "userpass");
    // Each account the bot or the user signs on with must exist before listen, since the server is
    // the only one the settings point to.
    QVERIFY(server.listen(QHostAddress::LocalHost));

    QTemporaryDir home;
    // The line gives the secondary number and the password its server account has, so signing it
    // on shows this file was read.
    QVERIFY(writeFile(home.path(), QStringLiteral("Настройки/Распределение.txt"), "2 100002 secpass 0\r\n"));
    QVERIFY(writeFile(home.path(), QStringLiteral("Разрешение.txt"), "1\r\n"));
    QVERIFY(writeFile(home.path(), QStringLiteral("Обучение.txt"), "1\r\n"));
    QProcess script;
    script.start(QStringLiteral(KORVANE_SOURCE_DIR "/scripts/autologin.sh"), {});
    // The script reads the main number and its password from its input, one per line, and what it
    // prints becomes part of the settings.
    script.write("100001\nmainpass\n");
    // Without closing the channel the script could keep waiting for more input, and
    // waitForFinished would run out its time.
    script.closeWriteChannel();
    QVERIFY(script.waitForFinished(Timeout));
    QCOMPARE(script.exitCode(), 0);
    // The server and port lines come first, with the CRLF endings the other files use, and the
    // script's output follows unchanged.
    const QByteArray settings = "Server=127.0.0.1\r\nPort=" + QByteArray::number(server.loginPort()) +
                                "\r\n" + script.readAllStandardOutput();
    QVERIFY(writeFile(home.path(), QStringLiteral("Настройки/Общие.txt"), settings));

    QProcess bot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run with no display at all.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bot.setProcessEnvironment(environment);
    bot.start(QStringLiteral(KORVANE_BINARY_DIR "/mainwindow/korvane"),
              {QStringLiteral("--home"), home.path()});
    QVERIFY(bot.waitForStarted(Timeout));
    // If any check below returns early, the guard kills the bot so no process outlives the test.
    // After the normal terminate the state is NotRunning and the guard does nothing.
    const auto stopBot = qScopeGuard([&bot] {
        if (bot.state() != QProcess::NotRunning) {
            bot.kill();
            bot.waitForFinished(Timeout);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(server.isOnline(MainBot) && server.isOnline(SecondBot), Timeout);

    // A new user who writes to the main number is handed over: the secondary one writes
    // to him.
    OscarPeer user;
    // The spies exist before logIn, so a signal that comes at once is still counted.
    QSignalSpy received(&user, &OscarPeer::messageReceived);
    QSignalSpy signedOn(&user, &OscarPeer::signedOn);
    user.logIn(QStringLiteral("127.0.0.1"), server.loginPort(), User, "userpass");
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    QVERIFY(user.sendText(MainBot, QStringLiteral("привет")));
    // Each recorded message holds the sender at index 0 and the text at index 1. Any message from
    // the secondary number starting with the expected words counts, whatever came before it.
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
    bot.terminate();
    // On Unix terminate sends SIGTERM. The exit status and code then show that the program ended
    // by its own exit sequence rather than being killed.
    QVERIFY(bot.waitForFinished(Timeout));
    QCOMPARE(bot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bot.exitCode(), 0);
    // The exit sequence leaves this file in the home, holding 1 once trimmed.
    QFile marker(QDir(home.path()).filePath(QStringLiteral("Выход.txt")));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll().trimmed(), QByteArray("1"));
}

QTEST_GUILESS_MAIN(tst_OwnBot)
#include "tst_ownbot.moc"
