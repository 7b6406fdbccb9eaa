#pragma once

// The whole program on the local OSCAR server: the bot, its secondary bot and one user,
// the bot logged in by the operator through the login window. Header only: a test that
// includes it links Korvane::MainWindowUi, Korvane::OscarServer and Korvane::OscarPeer.

#include "app/botapplication.h"
#include "connectionwindows/login_window.h"
#include "core/namedtimer.h"
#include "files/distributionlist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/namedtimers.h"
#include "support/programhome.h"
#include "support/typing.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace OnlineProgram {

constexpr int Timeout = 30000;
inline const QString Bot = QStringLiteral("111111");
inline const QString Secondary = QStringLiteral("222222");
inline const QString User = QStringLiteral("424242");

// The bot, its secondary bot and the user on the local server; the program folder
// points the bot at it.
inline bool serveBotAndUser(OscarServer &server)
{
    server.addAccount(Bot, "botpass");
    server.addAccount(Secondary, "secret");
    server.addAccount(User, "userpw");
    return server.listen(QHostAddress::LocalHost) &&
           TextFile::writeLines(
               GeneralSettings::FilePath,
               {QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(server.loginPort())}) &&
           TextFile::writeLines(DistributionList::FilePath, {QStringLiteral("2 %1 secret 0").arg(Secondary)});
}

// The operator logs the bot in through the login window; the secondary bot follows.
inline void logIn(BotApplication &bot, const OscarServer &server)
{
    TestTimers::named(bot.mainWindow().timers(), QStringLiteral("rasperd"))->setInterval(50);
    bot.start();
    QWidget *login = bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    typeInto(control<QLineEdit>(login, LoginWindow::Controls::NumberEdit), Bot);
    typeInto(control<QLineEdit>(login, LoginWindow::Controls::PasswordEdit), QStringLiteral("botpass"));
    QTest::mouseClick(control<QPushButton>(login, LoginWindow::Controls::LoginButton), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.isOnline(Bot), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(server.isOnline(Secondary), Timeout);
}

// The user logs in and writes to the main bot, which hands him over to the secondary bot.
inline void handOverUser(OscarPeer &peer, QSignalSpy &received, const OscarServer &server)
{
    peer.logIn(QStringLiteral("127.0.0.1"), server.loginPort(), User, "userpw");
    QTRY_VERIFY_WITH_TIMEOUT(peer.isOnline(), Timeout);
    peer.sendText(Bot, QStringLiteral("погодка"));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
    received.clear();
}

// The user writes to a bot and waits for its next message; "<no answer>" when none comes
// in time.
inline QString ask(OscarPeer &peer, QSignalSpy &received, const QString &to, const QString &text)
{
    received.clear();
    peer.sendText(to, text);
    if (!QTest::qWaitFor([&] { return !received.isEmpty(); }, Timeout))
        return QStringLiteral("<no answer>");
    return received.first().at(1).toString();
}

// What a test of the program online keeps from init() to cleanup(): a fresh program folder
// with boxes recorded, the server, the bot logged in and the user handed over. A test
// class derives from it and calls startProgram() from init() and stopProgram() from
// cleanup().
class Fixture : public QObject
{
protected:
    void startProgram()
    {
        m_home = std::make_unique<ProgramHome>();
        QVERIFY(m_home->isValid());
        m_dialogs = RecordingDialogs();
        Dialogs::setInstance(&m_dialogs);
        m_server = std::make_unique<OscarServer>();
        QVERIFY(serveBotAndUser(*m_server));
        m_bot = std::make_unique<BotApplication>();
        logIn(*m_bot, *m_server);
        if (QTest::currentTestFailed())
            return;
        m_peer = std::make_unique<OscarPeer>();
        m_received = std::make_unique<QSignalSpy>(m_peer.get(), &OscarPeer::messageReceived);
        handOverUser(*m_peer, *m_received, *m_server);
    }
    void stopProgram()
    {
        m_received.reset();
        m_peer.reset();
        m_bot.reset();
        m_server.reset();
        Dialogs::setInstance(nullptr);
        m_home.reset();
    }

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<BotApplication> m_bot;
    std::unique_ptr<OscarPeer> m_peer;
    std::unique_ptr<QSignalSpy> m_received;
};

} // namespace OnlineProgram
