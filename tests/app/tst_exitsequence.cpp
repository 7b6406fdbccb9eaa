// The exit sequence: the per-run files, the clean-exit marker, the two settings keys,
// the disconnect line, every connection closed, and one run whatever triggers it.
#include "chat/chatdelivery.h"
#include "startupfixture.h"

#include "app/botapplication.h"
#include "app/exitsequence.h"
#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "mainwindow/main_window.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"
#include "support/namedtimers.h"
#include "tools/server/oscarserver.h"

#include <QAction>
#include <QSignalSpy>

#include <csignal>

namespace {
constexpr int Timeout = 30000;
const QString SettingsFile = GeneralSettings::FilePath;
// Name of the day log for the fixture's fixed clock; the time inside DisconnectLine follows from
// the same clock.
const QString DayLog = QStringLiteral("\\Логи\\10.12.2026.txt");
// Kept as UTF-8 here and encoded to Windows-1251 wherever it is compared, because the log files
// hold that encoding.
const QByteArray DisconnectLine =
    QStringLiteral("10.12.2026 - 9:05:07 - Вы отключились от сервера.\r\n").toUtf8();
} // namespace

class tst_ExitSequence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsKeysMerged_data();
    void settingsKeysMerged();
    void perRunFilesGoAndMarkerIsWritten();
    void disconnectLineGoesInFront_data();
    void disconnectLineGoesInFront();
    void withoutFoldersNothingIsWritten();
    void everyConnectionCloses();
    void menuAndWindowCloseRunItOnce();
    void signalDuringTheSequenceRunsItOnce();
    void exitSignalsReachTheLoop_data();
    void exitSignalsReachTheLoop();

private:
    // A bot whose exit only counts how often it would end the program.
    std::unique_ptr<BotApplication> makeBot();

    std::unique_ptr<StartupFixture> m_f;
    // Counts the calls of the replaced end-program hook; init resets it to 0.
    int m_ends = 0;
};

void tst_ExitSequence::init()
{
    m_f = std::make_unique<StartupFixture>();
    m_ends = 0;
    // Both folders exist before each test so the sequence has somewhere to write.
    // withoutFoldersNothingIsWritten removes them again.
    QVERIFY(TextFile::ensureFolder(GeneralSettings::FolderPath));
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Логи")));
}

void tst_ExitSequence::cleanup()
{
    m_f.reset();
}

std::unique_ptr<BotApplication> tst_ExitSequence::makeBot()
{
    auto bot = std::make_unique<BotApplication>();
    // The hook replaces ending the program, so the test process survives run(); m_ends shows how
    // often the sequence reached its end.
    bot->exitSequence().setEndProgram([this] { ++m_ends; });
    return bot;
}

// Encodes UTF-8 source text as Windows-1251, the bytes the program's files hold.
static QByteArray cp1251(const char *utf8)
{
    return Cp1251::encode(QString::fromUtf8(utf8));
}

// Each row gives the settings file before exit and the bytes expected after an exit with bot mode
// "2": SaveRejim takes the mode and SaveStatusMade becomes 0.
void tst_ExitSequence::settingsKeysMerged_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("after");

    // Missing keys are appended at the end, SaveRejim before SaveStatusMade.
    QTest::newRow("neither key") << QByteArray("Server=a\r\nPort=5190\r\n") << true
                                 << QByteArray(
                                        "Server=a\r\nPort=5190\r\nSaveRejim=2\r\nSaveStatusMade=0\r\n");
    // Keys already present are rewritten where they stand, and the order of the other lines is
    // kept.
    QTest::newRow("both keys in place")
        << QByteArray("SaveStatusMade=3\r\nServer=a\r\nSaveRejim=1\r\n") << true
        << QByteArray("SaveStatusMade=0\r\nServer=a\r\nSaveRejim=2\r\n");
    QTest::newRow("only SaveStatusMade") << QByteArray("SaveStatusMade=1\r\nAI=1\r\n") << true
                                         << QByteArray("SaveStatusMade=0\r\nAI=1\r\nSaveRejim=2\r\n");
    QTest::newRow("only SaveRejim") << QByteArray("SaveRejim=3\r\n") << true
                                    << QByteArray("SaveRejim=2\r\nSaveStatusMade=0\r\n");
    // With no settings file, one is created that holds just the two keys.
    QTest::newRow("missing file") << QByteArray() << false
                                  << QByteArray("SaveRejim=2\r\nSaveStatusMade=0\r\n");
    // Only a line that starts exactly with the key and = counts. A leading space or a longer name
    // is left alone, and both keys are appended.
    QTest::newRow("look-alike keys")
        << QByteArray(" SaveRejim=1\r\nSaveRejimX=1\r\n") << true
        << QByteArray(" SaveRejim=1\r\nSaveRejimX=1\r\nSaveRejim=2\r\nSaveStatusMade=0\r\n");
    // Every line with the key is rewritten, not only the first one.
    QTest::newRow("key twice") << QByteArray("SaveRejim=1\r\nSaveRejim=3\r\nSaveStatusMade=0\r\n") << true
                               << QByteArray("SaveRejim=2\r\nSaveRejim=2\r\nSaveStatusMade=0\r\n");
}

void tst_ExitSequence::settingsKeysMerged()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, after);
    if (fileExists)
        m_f->write(SettingsFile, before);

    // Two runs on the same file show the merge gives the same result twice: the second run finds
    // both keys and writes identical bytes.
    for (int run = 0; run < 2; ++run) {
        auto bot = makeBot();
        bot->state().botMode = QStringLiteral("2");
        bot->exitSequence().run();
        // A second exit with the same mode and status leaves the same file.
        QCOMPARE(m_f->bytes(SettingsFile), after);
    }
    // After the runs the settings file must not be readable by group or others.
    QCOMPARE(QFile::permissions(m_f->path(SettingsFile)) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

// At exit the per-run entries are removed, while the chat settings and the day's statistics stay.
// The clean-exit marker is then written and the end hook is called once.
void tst_ExitSequence::perRunFilesGoAndMarkerIsWritten()
{
    const QStringList perRun = {"\\Статистика\\Пользователи.txt",
                                "\\Подпрограммы\\Анти_спам_список.txt",
                                "\\Подпрограммы\\Анти_спам_список_правильно.txt",
                                "\\Подпрограммы\\Список_чата.txt",
                                "\\Подпрограммы\\Комнаты\\Общая.txt",
                                "\\Подпрограммы\\Комнаты\\Флуд",
                                "\\Подпрограммы\\Сообщения_вОбщая.txt"};
    const QStringList kept = {"\\Подпрограммы\\Чат_настройки.txt", "\\Статистика\\10.12.2026.txt"};
    for (const QString &file : perRun + kept)
        m_f->write(file, "x\r\n");

    auto bot = makeBot();
    bot->exitSequence().run();

    for (const QString &file : perRun)
        QVERIFY2(!m_f->exists(file), qPrintable(file));
    for (const QString &file : kept)
        QVERIFY2(m_f->exists(file), qPrintable(file));
    // The marker holds "1" followed by CR LF.
    QCOMPARE(m_f->bytes(ExitSequence::CleanExitFile), QByteArray("1\r\n"));
    QCOMPARE(m_ends, 1);
}

void tst_ExitSequence::disconnectLineGoesInFront_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // DisconnectLine already ends in CR LF, so line + a puts the new line directly in front of the
    // old text.
    const QByteArray line = Cp1251::encode(QString::fromUtf8(DisconnectLine));
    const QByteArray a = cp1251("10.12.2026 - 9:00:00 - Вы подключились к серверу.");
    // The old text also gets one more CR LF after it: a + CR LF becomes line + a + CR LF CR LF.
    QTest::newRow("one line") << a + "\r\n" << line + a + "\r\n\r\n";
    // With no log yet, the file is created holding the line followed by a blank line.
    QTest::newRow("no log yet") << QByteArray() << line + "\r\n";
}

void tst_ExitSequence::disconnectLineGoesInFront()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // An empty before means the row writes no log file at all.
    if (!before.isEmpty())
        m_f->write(DayLog, before);
    auto bot = makeBot();
    bot->exitSequence().run();
    QCOMPARE(m_f->bytes(DayLog), after);
}

// With the settings and log folders removed, the sequence creates neither folder, yet still writes
// the marker and calls the end hook.
void tst_ExitSequence::withoutFoldersNothingIsWritten()
{
    QVERIFY(QDir(m_f->path(GeneralSettings::FolderPath)).removeRecursively());
    QVERIFY(QDir(m_f->path(QStringLiteral("\\Логи"))).removeRecursively());
    auto bot = makeBot();
    bot->exitSequence().run();
    QVERIFY(!TextFile::folderExists(GeneralSettings::FolderPath));
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Логи")));
    QCOMPARE(m_f->bytes(ExitSequence::CleanExitFile), QByteArray("1\r\n"));
    QCOMPARE(m_ends, 1);
}

// Two bots are brought online through the session and the ChatDelivery timer is switched on, then
// the exit runs. Both server sessions must close, and every timer must end disabled.
void tst_ExitSequence::everyConnectionCloses()
{
    const QString bot1 = QStringLiteral("111111");
    const QString bot2 = QStringLiteral("222222");
    OscarServer server;
    server.addAccount(bot1, "one");
    server.addAccount(bot2, "two");
    QVERIFY(server.listen(QHostAddress::LocalHost));
    m_f->write(QStringLiteral("\\Настройки\\Распределение.txt"), "2 222222 two 0\r\n");
    m_f->write(SettingsFile, "Server=127.0.0.1\r\nPort=" + QByteArray::number(server.loginPort()) + "\r\n");

    auto bot = makeBot();
    IcqSession &session = bot->session();
    QSignalSpy signedOn(&session, &IcqSession::signedOn);
    // The main bot by hand; the secondary bot follows it from the distribution list.
    TestTimers::named(bot->mainWindow().timers(), QStringLiteral("rasperd"))->setInterval(50);
    session.setMainUin(bot1.toInt());
    session.setMainPassword(QStringLiteral("one"));
    // Index 1 is the main bot. The secondary bot 222222 is not logged in by hand; it comes from
    // the list written above.
    session.startLogin(1, bot1, QStringLiteral("127.0.0.1"), server.loginPort());
    QTRY_VERIFY_WITH_TIMEOUT(server.isOnline(bot1) && server.isOnline(bot2), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 2, Timeout);
    // A timer switched on just before exit shows that the sequence disables timers itself, not
    // that they were already off.
    TestTimers::named(bot->mainWindow().timers(), QLatin1String(ChatDelivery::TimerName))->setEnabled(true);

    QSignalSpy closed(&server, &OscarServer::sessionClosed);
    bot->exitSequence().run();

    // sessionClosed must fire once per bot; the wait allows for closes that finish after run
    // returns.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, Timeout);
    QVERIFY(!server.isOnline(bot1));
    QVERIFY(!server.isOnline(bot2));
    // Nothing ticks afterwards.
    for (const QString &name : bot->mainWindow().timers().names())
        QVERIFY2(!TestTimers::named(bot->mainWindow().timers(), name)->isEnabled(), qPrintable(name));
    // The status of the run is kept: no status change reached a bot.
    QVERIFY(m_f->bytes(SettingsFile).contains("SaveStatusMade=0\r\n"));
}

// Both the end_of_rogramm action and closing the window run the sequence. Whichever comes second
// finds hasRun set and does nothing.
void tst_ExitSequence::menuAndWindowCloseRunItOnce()
{
    auto bot = makeBot();
    QSignalSpy started(&bot->exitSequence(), &ExitSequence::started);
    bot->mainWindow().show();

    bot->mainWindow().action(QStringLiteral("end_of_rogramm"))->trigger();
    QCOMPARE(started.size(), 1);
    QVERIFY(bot->exitSequence().hasRun());
    // Closing after the menu action neither emits started again nor calls the end hook a second
    // time.
    bot->mainWindow().close();
    QCOMPARE(started.size(), 1);
    QCOMPARE(m_ends, 1);

    // Closing the window alone runs it too.
    auto other = makeBot();
    other->mainWindow().show();
    // close must return true: the window accepts the close and runs the sequence.
    QVERIFY(other->mainWindow().close());
    QVERIFY(other->exitSequence().hasRun());
    QCOMPARE(m_ends, 2);
}

// A SIGTERM raised while the sequence is running is passed by ExitSignals to run again. That
// second run must neither call the end hook twice nor write a second disconnect line.
void tst_ExitSequence::signalDuringTheSequenceRunsItOnce()
{
    auto bot = makeBot();
    ExitSignals signals_;
    QSignalSpy received(&signals_, &ExitSignals::received);
    connect(&signals_, &ExitSignals::received, &bot->exitSequence(), &ExitSequence::run);
    // run emits started, so raising SIGTERM in this handler makes the signal arrive in the middle
    // of the sequence.
    connect(&bot->exitSequence(), &ExitSequence::started, this, [] { ::raise(SIGTERM); });

    bot->exitSequence().run();
    // wait spins the event loop until ExitSignals reports the signal, and that report calls run.
    QVERIFY(received.wait(Timeout));
    QCOMPARE(received.first().first().toInt(), int(SIGTERM));

    QCOMPARE(m_ends, 1);
    // The day log must hold the encoded disconnect line exactly once.
    QCOMPARE(m_f->bytes(DayLog).count(Cp1251::encode(QString::fromUtf8(DisconnectLine))), 1);
}

void tst_ExitSequence::exitSignalsReachTheLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// SIGTERM, SIGINT and SIGHUP raised at the process must each reach run through the event loop and
// end with the marker written. The ExitSignals object exists before the raise, so the signal is
// caught rather than ending the test process.
void tst_ExitSequence::exitSignalsReachTheLoop()
{
    QFETCH(int, signalNumber);
    auto bot = makeBot();
    ExitSignals signals_;
    connect(&signals_, &ExitSignals::received, &bot->exitSequence(), &ExitSequence::run);
    ::raise(signalNumber);
    // QTRY spins the event loop, which carries the signal's report to run.
    QTRY_COMPARE_WITH_TIMEOUT(m_ends, 1, Timeout);
    QCOMPARE(m_f->bytes(ExitSequence::CleanExitFile), QByteArray("1\r\n"));
}

QTEST_MAIN(tst_ExitSequence)
#include "tst_exitsequence.moc"
