#include "outputcalls.h"
#include "platform/recordingdialogs.h"
#include "session/socketcontrol.h"
#include "support/alerts.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> g_inputFd{-1};
std::atomic<int> g_inputCalls{0};
} // namespace

// Counts the calls that take bytes from the system on one descriptor, as outputcalls.h
// counts those that hand them over.
extern "C" ssize_t recv(int fd, void *data, size_t size, int flags)
{
    using Real = ssize_t (*)(int, void *, size_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "recv"));
    if (fd == g_inputFd)
        ++g_inputCalls;
    return real(fd, data, size, flags);
}

extern "C" ssize_t read(int fd, void *data, size_t size)
{
    using Real = ssize_t (*)(int, void *, size_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
    if (fd == g_inputFd)
        ++g_inputCalls;
    return real(fd, data, size);
}

namespace {

// Bounds for events that come within milliseconds on an idle machine; only a fault
// reaches them.
constexpr int Timeout = 20000;

// A peer on 127.0.0.1 that keeps every connection it accepts and all it received on it.
class Peer : public QObject
{
    Q_OBJECT

public:
    Peer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const int index = int(sockets.size());
                sockets.append(socket);
                received.append(QByteArray());
                connect(socket, &QIODevice::readyRead, this,
                        [this, socket, index] { received[index] += socket->readAll(); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    int port() const { return m_server.serverPort(); }

    QList<QTcpSocket *> sockets; // children of the server
    QList<QByteArray> received;

private:
    QTcpServer m_server;
};

// A port that nothing listens on any more.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

// The write-like system calls this process has made (/proc/self/io); -1 when unknown.
qint64 writeCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Whether the system socket sends each write at once (Nagle's delay off).
bool lowDelay(int fd)
{
    int on = 0;
    socklen_t size = sizeof on;
    return fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 && on != 0;
}

// The bytes waiting unread in a system socket.
int unread(int fd)
{
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// The control's notifier of the given kind for its data connection.
QSocketNotifier *notifierOf(const SocketControl &t, QSocketNotifier::Type type)
{
    for (QSocketNotifier *n : t.findChildren<QSocketNotifier *>()) {
        if (n->type() == type && n->socket() == t.socketDescriptor())
            return n;
    }
    return nullptr;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct Spies
{
    explicit Spies(SocketControl *t)
        : data(t, &SocketControl::dataArrived)
        , connected(t, &SocketControl::connected)
        , error(t, &SocketControl::connectFailed)
        , accepted(t, &SocketControl::accepted)
    {}

    int total() const { return int(data.size() + connected.size() + error.size() + accepted.size()); }

    QSignalSpy data;
    QSignalSpy connected;
    QSignalSpy error;
    QSignalSpy accepted;
};

QByteArray joined(const QSignalSpy &spy)
{
    QByteArray all;
    for (const QList<QVariant> &args : spy)
        all += args.at(0).toByteArray();
    return all;
}

// Connects the control to the peer and waits until both ends have the connection.
bool connectToPeer(SocketControl &t, Spies &spies, Peer &peer)
{
    t.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    return spies.connected.wait(Timeout) &&
           QTest::qWaitFor([&] { return peer.sockets.size() == 1; }, Timeout);
}

} // namespace

class tst_SocketControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectRaisesConnected_data();
    void connectRaisesConnected();
    void waitingBytesArriveInChunksOf16K();
    void loneChunkHandedOverInItsTurn();
    void connectFailure_data();
    void connectFailure();
    void closeConnectionRaisesNothing();
    void sendDataArrivesWhole_data();
    void sendDataArrivesWhole();
    void sendDataRefused();
    void sendDataLeavesBeforeTheNextTurn();
    void framesOfOneTurnLeaveTogether();
    void laterFramesOfATurnLeaveBeforeTheLoopWaits();
    void peerCloseToldAfterItsData();
    void connectAgainDropsTheOldConnection();
    void handlerActsOnTheControl_data();
    void handlerActsOnTheControl();
    void deletedInItsHandlerLeavesTheSocketToItsNotification_data();
    void deletedInItsHandlerLeavesTheSocketToItsNotification();
    void resumedReadingRaisesNothingInPlace();
    void listenAcceptsAConnection();
    void listenOnABusyPort();
    void frameTheSystemTakesInPartLeavesWhole_data();
    void frameTheSystemTakesInPartLeavesWhole();
    void peerGoneMidFrame_data();
    void peerGoneMidFrame();
    void sendToAClosedPeerRaisesNoSignal();

private:
    RecordingDialogs m_dialogs;
};

void tst_SocketControl::init()
{
    m_dialogs.shown.clear();
    Dialogs::setInstance(&m_dialogs);
}

void tst_SocketControl::cleanup()
{
    Dialogs::setInstance(nullptr);
}

void tst_SocketControl::connectRaisesConnected_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("dotted address") << "127.0.0.1";
    QTest::newRow("name") << "localhost";
}

void tst_SocketControl::connectRaisesConnected()
{
    QFETCH(QString, host);
    Peer peer;
    SocketControl t;
    Spies spies(&t);

    t.connectToHost(host, peer.port());
    QCOMPARE(t.state(), 0);
    QCOMPARE(spies.total(), 0); // never raised from inside connectToHost
    QVERIFY(spies.connected.wait(Timeout));
    QCOMPARE(spies.connected.size(), 1);
    QCOMPARE(spies.connected[0].at(0).toString(), host);
    QCOMPARE(spies.connected[0].at(1).toInt(), peer.port());
    QCOMPARE(t.state(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets.size(), 1, Timeout);
    QCOMPARE(spies.total(), 1);
    QVERIFY(m_dialogs.shown.isEmpty());
    // Frames leave as they are written, not held back behind an unacknowledged one.
    QVERIFY(lowDelay(t.socketDescriptor()));
}

void tst_SocketControl::waitingBytesArriveInChunksOf16K()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));

    // Handed to the system at once, so all 20000 bytes wait before the control reads.
    const QByteArray sent = pattern(20000);
    peer.sockets[0]->write(sent);
    peer.sockets[0]->flush();

    QTRY_COMPARE_WITH_TIMEOUT(spies.data.size(), 2, Timeout);
    QCOMPARE(spies.data[0].at(0).toByteArray().size(), 16384);
    QCOMPARE(spies.data[1].at(0).toByteArray().size(), 3616);
    QVERIFY(joined(spies.data) == sent);
}

void tst_SocketControl::loneChunkHandedOverInItsTurn()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    QSocketNotifier *own = notifierOf(t, QSocketNotifier::Read);
    QVERIFY(own);

    // A lone message is handed to the handler in the notification of the turn its bytes
    // woke the loop in, not at a further turn: by the time a later listener of the same
    // notification runs, the handler has it.
    QList<qsizetype> handedBefore;
    connect(own, &QSocketNotifier::activated, &t, [&] { handedBefore.append(spies.data.size()); });
    for (const QByteArray &message : {QByteArray("one message"), QByteArray("another message")}) {
        const qsizetype before = spies.data.size();
        g_inputCalls = 0;
        g_inputFd = t.socketDescriptor();
        peer.sockets[0]->write(message);
        peer.sockets[0]->flush();
        QTRY_COMPARE_WITH_TIMEOUT(spies.data.size(), before + 1, Timeout);
        g_inputFd = -1;
        QCOMPARE(handedBefore.constLast(), before + 1);
        QCOMPARE(spies.data.constLast().at(0).toByteArray(), message);
        // One call took it from the system: no asking first how much there is, no second
        // read to find the socket empty.
        QCOMPARE(g_inputCalls.load(), 1);
    }
}

void tst_SocketControl::connectFailure_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // -1: a port that was just closed
    QTest::addColumn<int>("alertMode");

    QTest::newRow("refused") << "127.0.0.1" << -1 << 0;
    QTest::newRow("refused, boxes off") << "127.0.0.1" << -1 << 1;
    QTest::newRow("unknown host") << "no-such-host.invalid" << 5190 << 0;
    QTest::newRow("empty host") << "" << 5190 << 0;
    QTest::newRow("port out of range") << "127.0.0.1" << 70000 << 0;
}

void tst_SocketControl::connectFailure()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, alertMode);
    if (port < 0)
        port = closedPort();

    SocketControl t;
    showAlerts(&t);
    t.setAlertMode(alertMode);
    Spies spies(&t);
    t.connectToHost(host, port);
    QCOMPARE(spies.error.size(), 0);
    QVERIFY(spies.error.wait(30000)); // a name lookup may take a while
    QCOMPARE(spies.error.size(), 1);
    QCOMPARE(spies.total(), 1);
    QCOMPARE(t.state(), 0);
    QVERIFY(!t.sendData("x"));

    if (alertMode != 0) {
        QVERIFY(m_dialogs.shown.isEmpty());
        return;
    }
    QCOMPARE(m_dialogs.shown.size(), 1);
    const RecordingDialogs::Shown &box = m_dialogs.shown.first();
    QCOMPARE(box.kind, RecordingDialogs::Kind::Notify); // never a blocking box from a socket event
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QCOMPARE(box.text, QStringLiteral("Невозможно установить коннект к хосту ") + host);
    QCOMPARE(box.icon, Dialogs::Icon::Critical);
}

void tst_SocketControl::closeConnectionRaisesNothing()
{
    SocketControl idle;
    idle.closeConnection();
    idle.closeConnection();

    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    peer.sockets[0]->write("late bytes");
    peer.sockets[0]->flush();

    t.closeConnection();
    t.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets[0]->state(), QAbstractSocket::UnconnectedState, Timeout);
    QCOMPARE(spies.total(), 1); // the connected before the close, nothing after
    QCOMPARE(t.state(), 1);
    QVERIFY(!t.peerClosed());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_SocketControl::sendDataArrivesWhole_data()
{
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("stay connected") << false;
    QTest::newRow("close right after the send") << true;
}

void tst_SocketControl::sendDataArrivesWhole()
{
    QFETCH(bool, closeAtOnce);
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));

    const QByteArray sent = pattern(1024 * 1024);
    QVERIFY(t.sendData(sent));
    QCOMPARE(t.state(), 3);
    QVERIFY(t.sendData("tail"));
    if (closeAtOnce)
        t.closeConnection();

    QTRY_COMPARE_WITH_TIMEOUT(peer.received[0].size(), sent.size() + 4, 20000);
    QVERIFY(peer.received[0] == sent + "tail");
    if (closeAtOnce)
        QTRY_COMPARE_WITH_TIMEOUT(peer.sockets[0]->state(), QAbstractSocket::UnconnectedState, Timeout);
    QCOMPARE(spies.total(), 1);
}

void tst_SocketControl::sendDataLeavesBeforeTheNextTurn()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    QTcpSocket *socket = peer.sockets[0];

    // Each lone answer, in a turn of its own, is handed to the system in the send itself:
    // no further turn of the event loop stands between the bot and the peer, and nothing
    // wakes the loop for one (its wake-ups are writes; the send itself is a send(), which
    // the write count leaves out).
    QByteArray sent;
    for (const QByteArray &answer : {QByteArray("answer"), QByteArray("another")}) {
        qint64 writes = -1;
        QEventLoop turn;
        QTimer::singleShot(0, &turn, [&] {
            const qint64 before = writeCalls();
            QVERIFY(t.sendData(answer));
            writes = writeCalls() - before;
            turn.quit();
        });
        turn.exec();
        QCOMPARE(writes, 0);
        sent += answer;
        // Waited for without the bot's event loop: the bytes are with the system already.
        QVERIFY(socket->waitForReadyRead(Timeout));
        peer.received[0] += socket->readAll();
        QCOMPARE(peer.received[0], sent);
    }
    QCOMPARE(spies.total(), 1);
}

void tst_SocketControl::framesOfOneTurnLeaveTogether()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));

    // A burst's answers within one turn: the first leaves at once, the rest together at
    // the next turn, not with a system call each.
    QByteArray sent;
    qint64 writes = -1;
    QEventLoop turn;
    QTimer::singleShot(0, &turn, [&] {
        const qint64 before = writeCalls();
        for (int i = 0; i < 100; ++i) {
            const QByteArray frame = "frame " + QByteArray::number(i) + ';';
            QVERIFY(t.sendData(frame));
            sent += frame;
        }
        writes = writeCalls() - before;
        turn.quit();
    });
    turn.exec();
    // A few calls (the event loop's own wake-ups count too), not one or more per frame.
    QVERIFY2(writes >= 0 && writes < 10, QByteArray::number(writes));
    QTRY_COMPARE_WITH_TIMEOUT(peer.received[0].size(), sent.size(), Timeout);
    QCOMPARE(peer.received[0], sent);
}

void tst_SocketControl::laterFramesOfATurnLeaveBeforeTheLoopWaits()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    QTcpSocket *socket = peer.sockets[0];
    QVERIFY(t.socketDescriptor() >= 0);

    // Ten frames in one turn: the first leaves at once, the other nine together once the
    // turn's handlers have run, before the loop waits again: two calls, and no turn of the
    // loop of their own (no write notification, no timer).
    QByteArray sent;
    bool allThere = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        g_outputCalls = 0;
        g_outputFd = t.socketDescriptor();
        for (int i = 0; i < 10; ++i) {
            const QByteArray frame = "frame " + QByteArray::number(i) + ';';
            QVERIFY(t.sendData(frame));
            sent += frame;
        }
        connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
            [&] {
                // Waited for without the bot's event loop: the bytes are with the system already.
                while (peer.received[0].size() < sent.size() && socket->waitForReadyRead(Timeout)) {
                }
                allThere = peer.received[0] == sent;
                loop.quit();
            },
            Qt::SingleShotConnection);
    });
    loop.exec();
    g_outputFd = -1;
    QVERIFY(allThere);
    QCOMPARE(g_outputCalls.load(), 2);
}

void tst_SocketControl::sendDataRefused()
{
    SocketControl t;
    QVERIFY(!t.sendData("x")); // never connected

    Peer peer;
    Spies spies(&t);
    t.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(!t.sendData("x")); // still connecting
    QVERIFY(spies.connected.wait(Timeout));
    QVERIFY(!t.sendData(QByteArray()));
    QCOMPARE(t.state(), 1);
    QVERIFY(t.sendData("x"));
    t.closeConnection();
    QVERIFY(!t.sendData("x"));
    QCOMPARE(t.state(), 3);
}

void tst_SocketControl::peerCloseToldAfterItsData()
{
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    QVERIFY(t.sendData("hello"));

    QSignalSpy closed(&t, &SocketControl::closedByPeer);
    QList<int> order; // 1 data, 2 close
    connect(&t, &SocketControl::dataArrived, &t, [&order] { order.append(1); });
    connect(&t, &SocketControl::closedByPeer, &t, [&order] { order.append(2); });
    peer.sockets[0]->write("last words");
    peer.sockets[0]->disconnectFromHost();

    QTRY_VERIFY_WITH_TIMEOUT(t.peerClosed(), Timeout);
    // What the peer sent before closing is delivered first, then the close, once.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Timeout);
    QCOMPARE(joined(spies.data), QByteArray("last words"));
    QCOMPARE(order.last(), 2);
    QCOMPARE(order.count(2), 1);
    QCOMPARE(spies.total(), 2);
    QCOMPARE(t.state(), 3);
    QVERIFY(!t.sendData("too late"));
    QVERIFY(m_dialogs.shown.isEmpty());

    // A new connection starts with a clean record; closing it ourselves raises nothing.
    t.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(!t.peerClosed());
    QVERIFY(spies.connected.wait(Timeout));
    t.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets.size(), 2, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets[1]->state(), QAbstractSocket::UnconnectedState, Timeout);
    QCoreApplication::processEvents();
    QCOMPARE(closed.size(), 1);
}

void tst_SocketControl::connectAgainDropsTheOldConnection()
{
    Peer first;
    Peer second;
    SocketControl t;
    Spies spies(&t);
    t.connectToHost(QStringLiteral("127.0.0.1"), first.port());
    QVERIFY(spies.connected.wait(Timeout));
    QTRY_COMPARE_WITH_TIMEOUT(first.sockets.size(), 1, Timeout);

    // Bytes of the old connection that have not been read must not leak into the new one.
    first.sockets[0]->write("old");
    first.sockets[0]->flush();
    t.connectToHost(QStringLiteral("127.0.0.1"), second.port());
    QCOMPARE(t.state(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.sockets[0]->state(), QAbstractSocket::UnconnectedState, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(spies.connected.size(), 2, Timeout);
    QCOMPARE(spies.connected[1].at(1).toInt(), second.port());
    QTRY_COMPARE_WITH_TIMEOUT(second.sockets.size(), 1, Timeout);

    second.sockets[0]->write("new");
    QTRY_COMPARE_WITH_TIMEOUT(joined(spies.data), QByteArray("new"), Timeout);
    QCOMPARE(spies.error.size(), 0);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_SocketControl::handlerActsOnTheControl_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("close") << "close";
    QTest::newRow("connect again") << "connect";
    QTest::newRow("delete later") << "deleteLater";
    QTest::newRow("delete") << "delete";
}

void tst_SocketControl::handlerActsOnTheControl()
{
    QFETCH(QString, action);
    Peer peer;
    QPointer<SocketControl> t = new SocketControl;
    QList<int> sizes;
    int connects = 0;
    connect(t, &SocketControl::connected, this, [&] { ++connects; });
    connect(t, &SocketControl::dataArrived, this, [&](const QByteArray &data) {
        sizes.append(int(data.size()));
        if (sizes.size() > 1)
            return;
        if (action == QLatin1String("close"))
            t->closeConnection();
        else if (action == QLatin1String("connect"))
            t->connectToHost(QStringLiteral("127.0.0.1"), peer.port());
        else if (action == QLatin1String("deleteLater"))
            t->deleteLater();
        else
            delete t;
    });

    t->connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QTRY_COMPARE_WITH_TIMEOUT(connects, 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets.size(), 1, Timeout);
    peer.sockets[0]->write(pattern(40000));
    peer.sockets[0]->flush();

    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 1, Timeout);
    QCOMPARE(sizes[0], 16384);
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets[0]->state(), QAbstractSocket::UnconnectedState, Timeout);
    if (action == QLatin1String("connect")) {
        QTRY_COMPARE_WITH_TIMEOUT(connects, 2, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sockets.size(), 2, Timeout);
    }
    if (action.startsWith(QLatin1String("delete")))
        QTRY_VERIFY_WITH_TIMEOUT(t.isNull(), Timeout);
    // The rest of the old connection's bytes never arrive.
    QCOMPARE(sizes.size(), 1);
    delete t;
}

void tst_SocketControl::deletedInItsHandlerLeavesTheSocketToItsNotification_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("delete") << false;
    QTest::newRow("close, then delete") << true;
}

void tst_SocketControl::deletedInItsHandlerLeavesTheSocketToItsNotification()
{
    // A lone message is handed over from inside the socket's own notification, which goes
    // on after the handler returns: a handler that deletes the control must not take the
    // socket with it there and then. The socket goes at a later turn, the connection at once.
    QFETCH(bool, closeFirst);
    Peer peer;
    QPointer<SocketControl> t = new SocketControl;
    Spies spies(t);
    QVERIFY(connectToPeer(*t, spies, peer));
    QPointer<QSocketNotifier> socket = notifierOf(*t, QSocketNotifier::Read);
    QVERIFY(socket);
    bool socketLeftInPlace = false;
    connect(t, &SocketControl::dataArrived, this, [&] {
        if (closeFirst)
            t->closeConnection();
        delete t;
        socketLeftInPlace = !socket.isNull();
    });

    peer.sockets[0]->write("one message");
    peer.sockets[0]->flush();
    QTRY_VERIFY_WITH_TIMEOUT(t.isNull(), Timeout);
    QVERIFY(socketLeftInPlace);
    QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(peer.sockets[0]->state(), QAbstractSocket::UnconnectedState, Timeout);
}

void tst_SocketControl::resumedReadingRaisesNothingInPlace()
{
    // Resuming is called from inside the handlers of earlier data; what waited comes in an
    // event of its own, never from inside the call.
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    t.setReadingPaused(true);
    peer.sockets[0]->write("waited");
    peer.sockets[0]->flush();
    QTRY_VERIFY_WITH_TIMEOUT(unread(t.socketDescriptor()) > 0, Timeout);
    QCOMPARE(spies.data.size(), 0);

    qsizetype raisedInPlace = -1;
    QTimer::singleShot(0, &t, [&] {
        t.setReadingPaused(false);
        raisedInPlace = spies.data.size();
    });
    QTRY_COMPARE_WITH_TIMEOUT(spies.data.size(), 1, Timeout);
    QCOMPARE(raisedInPlace, 0);
    QCOMPARE(spies.data[0].at(0).toByteArray(), QByteArray("waited"));
}

void tst_SocketControl::listenAcceptsAConnection()
{
    SocketControl t;
    Spies spies(&t);
    QVERIFY(t.listen(0));
    QCOMPARE(t.state(), 5);
    QVERIFY(t.listeningPort() != 0);

    QTcpSocket client;
    QByteArray received;
    connect(&client, &QIODevice::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, t.listeningPort());
    QVERIFY(spies.accepted.wait(Timeout));
    QCOMPARE(spies.accepted[0].at(0).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(t.remoteIp(), QStringLiteral("127.0.0.1"));
    // The data connection is the client's, and sends each frame at once.
    sockaddr_in peerAddress{};
    socklen_t size = sizeof peerAddress;
    QCOMPARE(::getpeername(t.socketDescriptor(), reinterpret_cast<sockaddr *>(&peerAddress), &size), 0);
    QCOMPARE(ntohs(peerAddress.sin_port), client.localPort());
    QVERIFY(lowDelay(t.socketDescriptor()));

    client.write("ping");
    QTRY_COMPARE_WITH_TIMEOUT(joined(spies.data), QByteArray("ping"), Timeout);
    QVERIFY(t.sendData("pong"));
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("pong"), Timeout);

    t.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, Timeout);
    QCOMPARE(spies.error.size() + spies.connected.size(), 0);
}

void tst_SocketControl::listenOnABusyPort()
{
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::AnyIPv4, 0));
    SocketControl t;
    showAlerts(&t);
    QVERIFY(!t.listen(busy.serverPort()));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(m_dialogs.shown[0].text, QStringLiteral("Невозможно слушать порт, наверное он занят"));
    QCOMPARE(m_dialogs.shown[0].icon, Dialogs::Icon::Critical);
}

void tst_SocketControl::frameTheSystemTakesInPartLeavesWhole_data()
{
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("stay connected") << false;
    QTest::newRow("close right after the send") << true;
}

void tst_SocketControl::frameTheSystemTakesInPartLeavesWhole()
{
    // A peer that does not read and a small send buffer: the system takes only the start
    // of a large frame. The rest, and every frame after it, goes as the socket takes more.
    QFETCH(bool, closeAtOnce);
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QVERIFY(connectToPeer(t, spies, peer));
    const int small = 4096;
    QCOMPARE(::setsockopt(t.socketDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    QTcpSocket *socket = peer.sockets[0];
    socket->disconnect(); // not read until the control has queued the rest
    QSocketNotifier *writable = notifierOf(t, QSocketNotifier::Write);
    QVERIFY(writable);

    QByteArray sent = pattern(8 * 1024 * 1024);
    bool firstTaken = false;
    bool restWaits = false;
    QEventLoop turn;
    QTimer::singleShot(0, &turn, [&] {
        firstTaken = t.sendData(sent);
        restWaits = writable->isEnabled();
        turn.quit();
    });
    turn.exec();
    QVERIFY(firstTaken);
    QVERIFY(restWaits);
    // Frames of later turns wait behind the rest, in order.
    for (const QByteArray &frame : {QByteArray("second"), QByteArray("third")}) {
        QEventLoop later;
        QTimer::singleShot(0, &later, [&] {
            QVERIFY(t.sendData(frame));
            later.quit();
        });
        later.exec();
        sent += frame;
    }
    if (closeAtOnce)
        t.closeConnection();

    QByteArray received;
    connect(socket, &QIODevice::readyRead, this, [&] { received += socket->readAll(); });
    received += socket->readAll();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), Timeout);
    QVERIFY(received == sent);
    if (closeAtOnce)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, Timeout);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!writable->isEnabled(), Timeout);
    QCOMPARE(spies.total(), 1);
}

void tst_SocketControl::peerGoneMidFrame_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

void tst_SocketControl::peerGoneMidFrame()
{
    // The peer goes away with half a frame sent: the half that came is handed over (a
    // reset may take it with it), then the close is told, once; nothing more goes out.
    QFETCH(bool, reset);
    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QSignalSpy closed(&t, &SocketControl::closedByPeer);
    QVERIFY(connectToPeer(t, spies, peer));
    QTcpSocket *socket = peer.sockets[0];
    const QByteArray half = QByteArray::fromHex("2a02000100200000");
    socket->write(half);
    socket->flush();
    if (reset) {
        // Closing with lingering off resets the connection.
        const linger off{1, 0};
        QCOMPARE(::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off), 0);
        socket->abort();
    } else {
        socket->disconnectFromHost();
    }

    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Timeout);
    QVERIFY(t.peerClosed());
    if (reset)
        QVERIFY(half.startsWith(joined(spies.data)));
    else
        QCOMPARE(joined(spies.data), half);
    QVERIFY(!t.sendData("answer"));
    QCOMPARE(spies.error.size(), 0);
    QVERIFY(m_dialogs.shown.isEmpty());
    QCoreApplication::processEvents(); // a second close would be queued by now
    QCOMPARE(closed.size(), 1);
}

namespace {
std::atomic<int> g_brokenPipes{0};
}

void tst_SocketControl::sendToAClosedPeerRaisesNoSignal()
{
    // A send to a peer that has gone is an error the control handles, never a SIGPIPE
    // that would end the program.
    struct sigaction counting
    {
    };
    counting.sa_handler = [](int) { ++g_brokenPipes; };
    struct sigaction before
    {
    };
    QCOMPARE(::sigaction(SIGPIPE, &counting, &before), 0);
    const auto restore = qScopeGuard([&] { ::sigaction(SIGPIPE, &before, nullptr); });
    g_brokenPipes = 0;

    Peer peer;
    SocketControl t;
    Spies spies(&t);
    QSignalSpy closed(&t, &SocketControl::closedByPeer);
    QVERIFY(connectToPeer(t, spies, peer));
    // Not reading, the control does not see the close; it sends into it.
    t.setReadingPaused(true);
    peer.sockets[0]->close();
    const auto tcpState = [&] {
        tcp_info info{};
        socklen_t size = sizeof info;
        ::getsockopt(t.socketDescriptor(), IPPROTO_TCP, TCP_INFO, &info, &size);
        return int(info.tcpi_state);
    };
    QTRY_COMPARE_WITH_TIMEOUT(tcpState(), int(TCP_CLOSE_WAIT), Timeout);
    // The first send still goes; the peer's system answers it with a reset.
    QVERIFY(t.sendData("into the void"));
    QTRY_COMPARE_WITH_TIMEOUT(tcpState(), int(TCP_CLOSE), Timeout);
    // The next one fails; reading is paused, so only that failure tells of the close.
    t.sendData("once more");
    QTRY_VERIFY_WITH_TIMEOUT(t.peerClosed(), Timeout);
    QVERIFY(!t.sendData("and again"));
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Timeout);
    QCOMPARE(g_brokenPipes.load(), 0);
}

QTEST_GUILESS_MAIN(tst_SocketControl)
#include "tst_socketcontrol.moc"
