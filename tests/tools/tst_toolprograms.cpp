/*
 * Runs the built korvane-peer and korvane-oscar-server programs as child processes and checks
 * their exit codes, their standard output and error, and what an in-process OscarServer or
 * OscarPeer sees of them. init starts a fresh OscarServer with two accounts before each test and
 * cleanup destroys it, so recorded messages and online state never carry over between tests.
 * Program wraps one QProcess and gathers its output through signals while the test's own event
 * loops run. QSignalSpy::wait and the QTRY macros are what keep those loops turning. The tests pin
 * the peer's exit codes: 1 for bad usage, 2 for a refused login and 3 when no login server
 * answers.
 */
#include "core/cp1251.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The programs start under the sanitizers on a possibly loaded machine.
constexpr int Timeout = 30000;

// Alice's password is plain ASCII and Bob's is Cyrillic, so the tests cover both kinds of
// password.
const QString Alice = QStringLiteral("111111");
const QString Bob = QStringLiteral("222222");

QString program(const char *name)
{
    // The directory comes from the compile-time KORVANE_BINARY_DIR macro, so the tests run the
    // programs built alongside them.
    return QStringLiteral(KORVANE_BINARY_DIR "/tools/") + QLatin1String(name);
}

// A program under test, its output collected as it comes.
class Program
{
public:
    // The finished spy is bound in the initializer list, before start, so even a program that
    // exits at once is recorded. m_process is declared before m_finished, so it already exists
    // when the spy attaches to it. The output handlers use m_process as their context object, so
    // they go away with it.
    explicit Program(const char *name, const QStringList &arguments)
        : m_finished(&m_process, &QProcess::finished)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_out += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_err += m_process.readAllStandardError(); });
        m_process.start(program(name), arguments);
    }

    ~Program()
    {
        // After a failed check the test's event loops no longer run: wait the plain way.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(Timeout);
        }
    }

    // Returns at once if the finished signal was already caught. Otherwise the spy's wait runs an
    // event loop for up to Timeout milliseconds, which also keeps the output handlers collecting.
    bool finish() { return !m_finished.isEmpty() || m_finished.wait(Timeout); }
    // The tests expect the programs to answer terminate with a normal exit and code 0.
    void terminate() { m_process.terminate(); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // Output is decoded as UTF-8, so the Cyrillic texts the programs print compare as strings.
    QString out() const { return QString::fromUtf8(m_out); }
    QString err() const { return QString::fromUtf8(m_err); }

private:
    QProcess m_process;
    QSignalSpy m_finished;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace

class TestToolPrograms : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void peerSendsAndPrints();
    void peerSendsAndLeaves();
    void peerRefused();
    void peerFindsNoServer();
    void peerUsage_data();
    void peerUsage();
    void serverProgramServes();
    void serverProgramRejectsBadAccounts();
    void serverProgramMisbehavesOnRequest();

private:
    QStringList peerArguments(const QString &uin, const QString &password) const;

    // Held by pointer so that init and cleanup can build and destroy a new server for each test.
    std::unique_ptr<OscarServer> m_server;
};

void TestToolPrograms::init()
{
    m_server = std::make_unique<OscarServer>();
    m_server->addAccount(Alice, "secret");
    // Bob's password is stored as CP1251 bytes, matching what his in-process peer sends at login.
    m_server->addAccount(Bob, Cp1251::encode(QStringLiteral("пароль")));
    QVERIFY(m_server->listen());
}

void TestToolPrograms::cleanup()
{
    m_server.reset();
}

QStringList TestToolPrograms::peerArguments(const QString &uin, const QString &password) const
{
    // The peer connects to the in-process server's login port on the loopback address. Callers
    // append --to, --text and other options after these.
    return {QStringLiteral("--server"),   QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"),     QString::number(m_server->loginPort()),
            QStringLiteral("--uin"),      uin,
            QStringLiteral("--password"), password};
}

void TestToolPrograms::peerSendsAndPrints()
{
    // Bob signs on through an in-process peer first, so he is online before the program's message
    // is routed to him.
    OscarPeer bob;
    QSignalSpy bobOnline(&bob, &OscarPeer::signedOn);
    bob.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), Bob,
              Cp1251::encode(QStringLiteral("пароль")));
    QVERIFY(bobOnline.wait(Timeout));

    QSignalSpy toBob(&bob, &OscarPeer::messageReceived);
    Program peer("korvane-peer", peerArguments(Alice, QStringLiteral("secret"))
                                     << QStringLiteral("--to") << Bob << QStringLiteral("--text")
                                     << QStringLiteral("Привет, Боб") << QStringLiteral("--wait")
                                     << QStringLiteral("600"));
    QVERIFY2(toBob.wait(Timeout), qPrintable(peer.err()));
    // The message reaches Bob as text, while the server holds it as CP1251 bytes, which the next
    // check compares in hex.
    QCOMPARE(toBob.first(), (QVariantList{Alice, QStringLiteral("Привет, Боб")}));
    QCOMPARE(m_server->messagesSentBy(Alice).first().text.toHex(' '),
             Cp1251::encode(QStringLiteral("Привет, Боб")).toHex(' '));

    QVERIFY(bob.sendText(Alice, QStringLiteral("Ответ: да")));
    // Waiting for Bob's line to be printed before injecting the next message keeps the order of
    // the two output lines fixed.
    QTRY_VERIFY_WITH_TIMEOUT(peer.out().contains(QLatin1Char('\n')), Timeout);
    // The server can inject a message from a sender with no account, and the program prints it in
    // the same form as any other.
    QVERIFY(m_server->injectText(QStringLiteral("42"), Alice, QStringLiteral("second")));
    QTRY_VERIFY_WITH_TIMEOUT(peer.out().contains(QLatin1String("42: second\n")), Timeout);
    // Each received message is one stdout line of sender, colon, space and text, and nothing else
    // goes to stdout.
    QCOMPARE(peer.out(), QStringLiteral("222222: Ответ: да\n42: second\n"));

    // It stays until told to go, then leaves cleanly.
    QVERIFY(m_server->isOnline(Alice));
    peer.terminate();
    QVERIFY(peer.finish());
    QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.exitCode(), 0);
    // The server notices Alice leaving only once the program's connection closes, hence the
    // polling wait.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->isOnline(Alice), Timeout);
}

void TestToolPrograms::peerSendsAndLeaves()
{
    // The spy is attached before the program starts, so the single routed message cannot be
    // missed.
    QSignalSpy routed(m_server.get(), &OscarServer::messageRouted);
    Program peer("korvane-peer", peerArguments(Alice, QStringLiteral("secret"))
                                     << QStringLiteral("--to") << Alice << QStringLiteral("--text")
                                     << QStringLiteral("to myself"));
    // Without --wait, the program exits on its own after sending, so finish needs no terminate.
    QVERIFY(peer.finish());
    QCOMPARE(peer.exitCode(), 0);
    // Progress such as the sign-on line goes to standard error, which keeps stdout for received
    // messages.
    QVERIFY2(peer.err().contains(QLatin1String("signed on as 111111")), qPrintable(peer.err()));
    QCOMPARE(routed.size(), 1);
    // messageRouted gives the sender, the recipient and the raw text bytes, and a message to
    // oneself is routed once.
    QCOMPARE(routed.first(), (QVariantList{Alice, Alice, QByteArray("to myself")}));
}

void TestToolPrograms::peerRefused()
{
    // A wrong password makes the program exit with code 2 and report the server's error code,
    // printing nothing on stdout.
    Program peer("korvane-peer", peerArguments(Alice, QStringLiteral("wrong")));
    QVERIFY(peer.finish());
    QCOMPARE(peer.exitCode(), 2);
    QVERIFY2(peer.err().contains(QLatin1String("login refused by the server (error code 0x0005)")),
             qPrintable(peer.err()));
    QCOMPARE(peer.out(), QString());
}

void TestToolPrograms::peerFindsNoServer()
{
    // Listening on port 0 takes a free port, and closing it right away leaves a port where nothing
    // answers. No --server is given.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const QString port = QString::number(gone.serverPort());
    gone.close();
    Program peer("korvane-peer", {QStringLiteral("--port"), port, QStringLiteral("--uin"), Alice,
                                  QStringLiteral("--password"), QStringLiteral("secret")});
    QVERIFY(peer.finish());
    // Failing to reach the login server gives exit code 3 and a message that names the login
    // server.
    QCOMPARE(peer.exitCode(), 3);
    QVERIFY2(peer.err().contains(QLatin1String("login server")), qPrintable(peer.err()));
}

void TestToolPrograms::peerUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");
    // Each row leaves out or breaks one option. The program must exit with code 1 and name that
    // option on standard error.
    QTest::newRow("no port") << QStringList{"--uin", "1", "--password", "p"} << QStringLiteral("--port");
    QTest::newRow("no password") << QStringList{"--port", "5190", "--uin", "1"}
                                 << QStringLiteral("--password");
    QTest::newRow("text without recipient")
        << QStringList{"--port", "5190", "--uin", "1", "--password", "p", "--text", "hi"}
        << QStringLiteral("--to");
    QTest::newRow("wait not a number")
        << QStringList{"--port", "5190", "--uin", "1", "--password", "p", "--wait", "soon"}
        << QStringLiteral("--wait");
}

void TestToolPrograms::peerUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    Program peer("korvane-peer", arguments);
    QVERIFY(peer.finish());
    QCOMPARE(peer.exitCode(), 1);
    QVERIFY2(peer.err().contains(complaint), qPrintable(peer.err()));
}

void TestToolPrograms::serverProgramServes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile accounts(dir.filePath(QStringLiteral("accounts.txt")));
    QVERIFY(accounts.open(QIODevice::WriteOnly));
    // The file is written as UTF-8 while Bob logs in with CP1251 bytes, so the login succeeds only
    // when the program stores that password as CP1251.
    accounts.write("# for the test\n111111 secret\n222222 пароль\n");
    accounts.close();

    // Port 0 lets the program pick free ports. It reports them as its first two stdout lines,
    // which the anchored pattern reads.
    Program server("korvane-oscar-server",
                   {QStringLiteral("--accounts"), accounts.fileName(), QStringLiteral("--login-port"),
                    QStringLiteral("0"), QStringLiteral("--session-port"), QStringLiteral("0")});
    const QRegularExpression ports(QStringLiteral("^login-port (\\d+)\nsession-port (\\d+)\n"));
    QTRY_VERIFY2_WITH_TIMEOUT(ports.match(server.out()).hasMatch(), qPrintable(server.err()), Timeout);
    const quint16 loginPort = ports.match(server.out()).captured(1).toUShort();
    QVERIFY(loginPort != 0);

    OscarPeer bob;
    QSignalSpy online(&bob, &OscarPeer::signedOn);
    bob.logIn(QStringLiteral("127.0.0.1"), loginPort, Bob, Cp1251::encode(QStringLiteral("пароль")));
    QVERIFY2(online.wait(Timeout), qPrintable(bob.errorString()));
    QSignalSpy received(&bob, &OscarPeer::messageReceived);
    // Bob messages himself, so one connection both sends and receives, and the server program logs
    // each routed message to stdout.
    QVERIFY(bob.sendText(Bob, QStringLiteral("эхо")));
    QVERIFY(received.wait(Timeout));
    QCOMPARE(received.first(), (QVariantList{Bob, QStringLiteral("эхо")}));
    QTRY_VERIFY_WITH_TIMEOUT(server.out().contains(QStringLiteral("message 222222 -> 222222: эхо\n")),
                             Timeout);

    server.terminate();
    // A terminated server must exit normally with code 0.
    QVERIFY(server.finish());
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

void TestToolPrograms::serverProgramRejectsBadAccounts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Program server("korvane-oscar-server",
                   {QStringLiteral("--accounts"), dir.filePath(QStringLiteral("none.txt"))});
    // A missing accounts file stops the program at start with code 1 and an error naming the file.
    QVERIFY(server.finish());
    QCOMPARE(server.exitCode(), 1);
    QVERIFY2(server.err().contains(QLatin1String("none.txt")), qPrintable(server.err()));
}

void TestToolPrograms::serverProgramMisbehavesOnRequest()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile accounts(dir.filePath(QStringLiteral("accounts.txt")));
    QVERIFY(accounts.open(QIODevice::WriteOnly));
    accounts.write("111111 secret\n222222 other\n");
    accounts.close();

    {
        // An unknown fault name is rejected at start with code 1 and named on standard error. The
        // enclosing block ends this program before the next one starts.
        Program bad("korvane-oscar-server", {QStringLiteral("--accounts"), accounts.fileName(),
                                             QStringLiteral("--fault"), QStringLiteral("sulk")});
        QVERIFY(bad.finish());
        QCOMPARE(bad.exitCode(), 1);
        QVERIFY2(bad.err().contains(QLatin1String("sulk")), qPrintable(bad.err()));
    }

    // Alice's login is never answered; Bob logs in as usual.
    Program server("korvane-oscar-server",
                   {QStringLiteral("--accounts"), accounts.fileName(), QStringLiteral("--fault"),
                    QStringLiteral("no-login-reply:") + Alice});
    // Only the login port is needed here, so the pattern stops at the first line.
    const QRegularExpression ports(QStringLiteral("^login-port (\\d+)\n"));
    QTRY_VERIFY2_WITH_TIMEOUT(ports.match(server.out()).hasMatch(), qPrintable(server.err()), Timeout);
    const quint16 loginPort = ports.match(server.out()).captured(1).toUShort();
    OscarPeer alice;
    OscarPeer bob;
    alice.logIn(QStringLiteral("127.0.0.1"), loginPort, Alice, "secret");
    bob.logIn(QStringLiteral("127.0.0.1"), loginPort, Bob, "other");
    QTRY_VERIFY_WITH_TIMEOUT(bob.isOnline(), Timeout);
    // However long Bob's log-in took, Alice's is still waiting for its answer.
    QCOMPARE(alice.state(), OscarPeer::State::LoggingIn);
    QVERIFY(!server.out().contains(QStringLiteral("logged in 111111")));
}

QTEST_GUILESS_MAIN(TestToolPrograms)
#include "tst_toolprograms.moc"
