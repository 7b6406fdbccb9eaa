/*
 * Tests LogindPower against a fake login manager served on a private D-Bus peer connection, so no
 * real system bus is used. initTestCase opens a QDBusServer on a socket in a temporary folder.
 * When a client connects, it registers the fake at the login manager's object path. Each test row
 * then connects a client, asks for a power-off or reboot, and checks the call the fake recorded
 * and whether requestFailed fired. A second test hands LogindPower a connection that never
 * connected and expects it to send nothing.
 */
#include "desktop/logindpower.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The login manager's side of a private peer connection: the tests never reach
// a real system bus, so nothing can switch the machine off.
class FakeLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Each call received, written as its name with the interactive flag, for example
    // "Reboot(false)".
    QStringList calls;
    // When set, each call is answered with an authorization error instead of an empty reply.
    bool refuse = false;

public slots:
    void PowerOff(bool interactive) { answer(QStringLiteral("PowerOff"), interactive); }
    void Reboot(bool interactive) { answer(QStringLiteral("Reboot"), interactive); }

private:
    // The call is recorded first so refused calls are still seen. sendErrorReply, from
    // QDBusContext, replaces the automatic reply to the call being handled.
    void answer(const QString &method, bool interactive)
    {
        calls.append(method + (interactive ? QStringLiteral("(true)") : QStringLiteral("(false)")));
        if (refuse)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                           QStringLiteral("Interactive authentication required."));
    }
};

} // namespace

class TestLogindPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void withoutBusNothingIsSent();
    void requestReachesLoginManager_data();
    void requestReachesLoginManager();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QDBusServer> m_server;
    std::unique_ptr<QDBusConnection> m_serverSide;
    FakeLoginManager m_manager;
};

void TestLogindPower::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server =
        std::make_unique<QDBusServer>(QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")));
    QVERIFY2(m_server->isConnected(), qPrintable(m_server->lastError().message()));
    // The client connects without credentials, so anonymous authentication has to be allowed.
    m_server->setAnonymousAuthenticationAllowed(true);
    // Every row connects under the same name, and Qt hands back an existing connection of that
    // name. The server side is kept in a member so the fake stays exported for later rows.
    connect(m_server.get(), &QDBusServer::newConnection, this, [this](const QDBusConnection &connection) {
        m_serverSide = std::make_unique<QDBusConnection>(connection);
        m_serverSide->registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager,
                                     QDBusConnection::ExportAllSlots);
    });
}

void TestLogindPower::cleanupTestCase()
{
    // Named connections stay registered with Qt until they are disconnected, so both are dropped
    // before the server is destroyed.
    QDBusConnection::disconnectFromPeer(QStringLiteral("power-client"));
    if (m_serverSide)
        QDBusConnection::disconnectFromPeer(m_serverSide->name());
    m_serverSide.reset();
    m_server.reset();
}

void TestLogindPower::withoutBusNothingIsSent()
{
    // No socket exists at this path, so the connection comes back unconnected.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")), QStringLiteral("no-bus"));
    QVERIFY(!none.isConnected());

    LogindPower power(none);
    QSignalSpy failed(&power, &Power::requestFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PowerOff not sent")));
    QVERIFY(!power.powerOff());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Reboot not sent")));
    QVERIFY(!power.reboot());
    // Failing to send shows in the return value and a warning, not in requestFailed.
    QCOMPARE(failed.size(), 0);
    // The reason is kept for the administrator's reply, not only logged.
    QVERIFY(power.lastError().contains(QStringLiteral("no system bus")));
    // Removes the named connection from Qt's registry.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

void TestLogindPower::requestReachesLoginManager_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("power off") << false << false;
    QTest::newRow("reboot") << true << false;
    QTest::newRow("power off refused") << false << true;
    QTest::newRow("reboot refused") << true << true;
}

void TestLogindPower::requestReachesLoginManager()
{
    QFETCH(bool, reboot);
    QFETCH(bool, refuse);

    QDBusConnection client =
        QDBusConnection::connectToPeer(m_server->address(), QStringLiteral("power-client"));
    QVERIFY2(client.isConnected(), qPrintable(client.lastError().message()));
    // The server side exists only once newConnection has been handled, so the test waits for it.
    QTRY_VERIFY(m_serverSide);

    m_manager.calls.clear();
    m_manager.refuse = refuse;
    LogindPower power(client);
    QSignalSpy failed(&power, &Power::requestFailed);
    if (refuse)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("refused:.*InteractiveAuthorization")));

    // True means the call went out: refused rows also return true and learn of the refusal later
    // through requestFailed.
    QVERIFY(reboot ? power.reboot() : power.powerOff());
    // LogindPower asks without interactive authorization, so the fake records false.
    QTRY_COMPARE(m_manager.calls,
                 QStringList(reboot ? QStringLiteral("Reboot(false)") : QStringLiteral("PowerOff(false)")));
    if (refuse) {
        QTRY_COMPARE(failed.size(), 1);
        // The signal's first argument carries the D-Bus error name sent by the fake.
        QVERIFY(
            failed.first().first().toString().contains(QStringLiteral("InteractiveAuthorizationRequired")));
    } else {
        // The answer has been handled once its watcher is gone.
        QTRY_VERIFY(power.findChildren<QDBusPendingCallWatcher *>().isEmpty());
        QCOMPARE(failed.size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestLogindPower)
#include "tst_logindpower.moc"
