// The status, bot-mode and connection commands without windows and without a server:
// what they write and what they ask their view to show. Every test runs in a fresh
// program folder.
#include "connection/connectioncommands.h"
#include "connection/sessionfiles.h"
#include "connection/statuscommands.h"
#include "core/namedtimer.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The windows' side of the commands, as calls in order.
class RecordingView : public StatusView, public ConnectionView
{
public:
    // Each override appends one text to calls, so a test can compare the whole run of requests to
    // the view, in order, against a single QStringList.
    void checkStatus(int code) override { calls.append(QStringLiteral("status %1").arg(code)); }
    void checkMode(const QString &mode) override { calls.append(QStringLiteral("mode ") + mode); }
    void showConnected(bool connected) override
    {
        calls.append(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
    }
    void setStatusText(const QString &text) override { calls.append(text); }

    // Every request made of the view since init or the last clear; status texts are stored as they
    // are, with no prefix, while the other requests carry a short tag.
    QStringList calls;
};

} // namespace

// Runs the commands against RecordingView and RecordingDialogs, so each test checks what is
// written to the program folder and what the view is asked to show.
class tst_BotCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void statusShownWithoutMainBot_data();
    void statusShownWithoutMainBot();
    void modeChosen();
    void autoResponder_data();
    void autoResponder();
    void disconnectClearsTheChat();

private:
    // The folder, session and dialogs are rebuilt by init for each test; the view is only cleared.
    std::unique_ptr<ProgramHome> m_home;
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    RecordingDialogs m_dialogs;
    RecordingView m_view;
};

// Makes the fresh folder before the session, then resets the recorded dialogs before installing
// them, so no queued answer or shown dialog carries over from an earlier test.
void tst_BotCommands::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_session = std::make_unique<IcqSession>(m_sessionFiles);
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_view.calls.clear();
}

// Undoes init in reverse order: the dialogs instance goes first, then the session before the
// folder it was built in.
void tst_BotCommands::cleanup()
{
    Dialogs::setInstance(nullptr);
    m_session.reset();
    m_home.reset();
}

void tst_BotCommands::statusShownWithoutMainBot_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    // Codes 1 to 3 each have a text and one "status N" request; code 7 has a null text and asks
    // nothing of the view.
    QTest::newRow("online") << 1 << "Статус бота: онлайн" << QStringList{"status 1"};
    QTest::newRow("busy") << 2 << "Статус бота: занят" << QStringList{"status 2"};
    QTest::newRow("invisible") << 3 << "Статус бота: не видимый" << QStringList{"status 3"};
    QTest::newRow("unknown") << 7 << QString() << QStringList{};
}

void tst_BotCommands::statusShownWithoutMainBot()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    // statusText is static and is checked apart from any commands object.
    QCOMPARE(StatusCommands::statusText(code), text);
    StatusCommands commands(m_view, *m_session);
    // Without the main bot's session the status bar keeps what it said.
    commands.setStatus(code);
    QCOMPARE(m_view.calls, calls);
}

void tst_BotCommands::modeChosen()
{
    StatusCommands commands(m_view, *m_session);
    // Counts botModeChanged emissions, so the test can tell a chosen mode from a restored one.
    QSignalSpy changed(&commands, &StatusCommands::botModeChanged);
    // Before anything is chosen, the mode reads "1".
    QCOMPARE(commands.botMode(), QStringLiteral("1"));
    commands.chooseMode(QStringLiteral("3"));
    // chooseMode stores the mode as one CR LF ended line in ModeFile.
    QCOMPARE(TextFile::readAll(StatusCommands::ModeFile), QStringLiteral("3\r\n"));
    QCOMPARE(commands.botMode(), QStringLiteral("3"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("3"));
    // The mode restored at start writes nothing and tells nobody.
    commands.setBotMode(QStringLiteral("1"));
    // setBotMode leaves the file at "3" and emits nothing, although it still marks the mode in the
    // view.
    QCOMPARE(TextFile::readAll(StatusCommands::ModeFile), QStringLiteral("3\r\n"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_view.calls, (QStringList{"mode 3", "mode 1"}));
}

void tst_BotCommands::autoResponder_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("file");
    // A non-empty answer switches to mode 2 and stores "2", then the answer, each on its own CR LF
    // line; an empty answer keeps mode 3, writes no file and emits nothing.
    QTest::newRow("text") << "Я отошёл"
                          << "2"
                          << "2\r\nЯ отошёл\r\n";
    QTest::newRow("empty answer") << ""
                                  << "3" << QString();
}

void tst_BotCommands::autoResponder()
{
    QFETCH(QString, answer);
    QFETCH(QString, mode);
    QFETCH(QString, file);
    StatusCommands commands(m_view, *m_session);
    // Mode 3 is set first so the empty-answer row can show it kept; the "mode 3" request this
    // makes is cleared before the check.
    commands.setBotMode(QStringLiteral("3"));
    m_view.calls.clear();
    QSignalSpy changed(&commands, &StatusCommands::botModeChanged);
    // The queued text is what the prompt dialog returns to chooseAutoResponder.
    m_dialogs.queueText(answer);
    commands.chooseAutoResponder();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.at(0).title, StatusCommands::AutoResponderTitle);
    QCOMPARE(m_dialogs.shown.at(0).text, StatusCommands::AutoResponderPrompt);
    QCOMPARE(commands.botMode(), mode);
    // A null file column marks the row in which nothing is written and no signal is sent.
    QCOMPARE(changed.size(), file.isNull() ? 0 : 1);
    QCOMPARE(TextFile::exists(StatusCommands::AutoResponderFile), !file.isNull());
    if (!file.isNull())
        QCOMPARE(TextFile::readAll(StatusCommands::AutoResponderFile), file);
    // The marks end on the mode in force, the item's own click undone.
    QCOMPARE(m_view.calls, QStringList{"mode " + mode});
}

void tst_BotCommands::disconnectClearsTheChat()
{
    int disconnected = 0;
    // The callback only counts how often the commands ask for the bots to be disconnected.
    ConnectionCommands commands(m_view, *m_session, [&disconnected] { ++disconnected; });
    // The chat's delivery timer; its name does not matter here.
    NamedTimer delivery(QStringLiteral("delivery"), 1000);
    // Enabled first so that disconnectBots turning it off can be seen.
    delivery.setEnabled(true);
    commands.setChatDeliveryTimer(&delivery);
    // A member list exists beforehand so that its removal can be seen.
    QVERIFY(TextFile::writeLines(ConnectionCommands::ChatMemberList, {"5001"}));
    QSignalSpy cleared(&commands, &ConnectionCommands::chatMembersCleared);

    commands.disconnectBots();
    QCOMPARE(disconnected, 1);
    QVERIFY(!delivery.isEnabled());
    QVERIFY(!TextFile::exists(ConnectionCommands::ChatMemberList));
    QCOMPARE(cleared.size(), 1);
    // The view is told of the disconnect first and is then given DisconnectedText as its status
    // text.
    QCOMPARE(m_view.calls, (QStringList{"disconnected", ConnectionCommands::DisconnectedText}));

    m_view.calls.clear();
    // Showing a connection makes one request and sets no status text.
    commands.showConnected(true);
    QCOMPARE(m_view.calls, QStringList{"connected"});
}

// Runs without a GUI application, since the view and dialogs are recordings.
QTEST_GUILESS_MAIN(tst_BotCommands)
#include "tst_botcommands.moc"
