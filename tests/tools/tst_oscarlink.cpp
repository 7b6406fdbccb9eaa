/*
 * Tests a framed TCP link over the loopback address. LinkPair listens, connects a receiving
 * OscarLink to itself, and wraps the accepted socket as the sending OscarLink. It records into
 * public lists what the receiver decodes, whether it closed, and the size of each write on the
 * sender's socket. Each test configures the sender, sends frames, waits up to Timeout for the
 * receiver, and then checks channels, sequence numbers, payloads and how the bytes were chunked
 * per write mode. Further tests cover closing after queued bytes, aborting, and a receiver that
 * loses the frame marker.
 */
#include "session/packetreader.h"
#include "tools/wire/oscarlink.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// Registers WriteMode as a metatype so it can serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(WriteMode)

namespace {

// Upper bound in milliseconds for each wait; the QTRY macros poll, so a passing test usually
// returns well before it.
constexpr int Timeout = 20000;

// Fields copied out of each received frame inside the slot, so the test can read them after the
// FlapFrame passed to the signal is gone.
struct Received
{
    quint8 channel;
    quint16 sequence;
    QByteArray data;
};

// A connected pair over 127.0.0.1: the sender under test and a receiving link.
class LinkPair
{
public:
    // The sender exists only if the listener sees the connection within Timeout, so every test
    // checks pair.sender before using it.
    LinkPair()
    {
        m_listener.listen(QHostAddress::LocalHost);
        auto *socket = new QTcpSocket;
        receiver = std::make_unique<OscarLink>(socket);
        QObject::connect(receiver.get(), &OscarLink::frameReceived, receiver.get(),
                         [this](const FlapFrame &f) {
                             // The sequence is narrowed to 16 bits so the wrap from 0xFFFF to 0
                             // can be compared exactly.
                             frames.append({f.channel(), quint16(f.sequence()), f.data()});
                         });
        QObject::connect(receiver.get(), &OscarLink::closed, receiver.get(),
                         [this] { receiverClosed = true; });
        socket->connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
        if (QTest::qWaitFor([this] { return m_listener.hasPendingConnections(); }, Timeout)) {
            sender = std::make_unique<OscarLink>(m_listener.nextPendingConnection());
            // One entry per bytesWritten signal: the list shows how the sender split its output
            // into socket writes.
            QObject::connect(sender->socket(), &QTcpSocket::bytesWritten, sender.get(),
                             [this](qint64 n) { writes.append(n); });
        }
    }

    std::unique_ptr<OscarLink> receiver;
    std::unique_ptr<OscarLink> sender;
    QList<Received> frames;
    QList<qint64> writes;
    bool receiverClosed = false;

private:
    QTcpServer m_listener;
};

} // namespace

class TestOscarLink : public QObject
{
    Q_OBJECT
private slots:
    void writeModes_data();
    void writeModes();
    void closesAfterQueuedBytes_data();
    void closesAfterQueuedBytes();
    void abortDropsQueuedBytes();
    void lostMarkerBreaksTheStream();
};

void TestOscarLink::writeModes_data()
{
    QTest::addColumn<WriteMode>("mode");
    QTest::newRow("whole") << WriteMode::Whole;
    QTest::newRow("coalesced") << WriteMode::Coalesced;
    QTest::newRow("split") << WriteMode::Split;
}

void TestOscarLink::writeModes()
{
    QFETCH(WriteMode, mode);
    LinkPair pair;
    QVERIFY(pair.sender);
    pair.sender->setWriteMode(mode);
    // Starting at 0xFFFF makes the second frame wrap, so the three frames must carry 0xFFFF, 0 and
    // 1.
    pair.sender->setSequence(0xFFFF);

    const QByteArray big(300, '\x2A'); // frame markers inside data must not confuse anyone
    pair.sender->sendFrame(2, "abc");
    pair.sender->sendFrame(2, big);
    pair.sender->sendFrame(4, {});
    QTRY_COMPARE_WITH_TIMEOUT(pair.frames.size(), 3, Timeout);

    QCOMPARE(pair.frames[0].channel, quint8(2));
    QCOMPARE(pair.frames[0].data, QByteArray("abc"));
    QCOMPARE(pair.frames[1].data, big);
    QCOMPARE(pair.frames[2].channel, quint8(4));
    QCOMPARE(pair.frames[2].data, QByteArray());
    QCOMPARE(pair.frames[0].sequence, quint16(0xFFFF));
    QCOMPARE(pair.frames[1].sequence, quint16(0));
    QCOMPARE(pair.frames[2].sequence, quint16(1));

    // Each frame is a 6-byte header plus its data: 9 + 306 + 6 = 321 bytes in all.
    const qint64 total = (6 + 3) + (6 + 300) + 6;
    qint64 sum = 0;
    for (qint64 n : pair.writes)
        sum += n;
    QCOMPARE(sum, total);
    switch (mode) {
    case WriteMode::Whole:
        // Whole mode writes each frame on its own, header included.
        QCOMPARE(pair.writes, (QList<qint64>{9, 306, 6}));
        break;
    case WriteMode::Coalesced:
        // Coalesced mode gives all three frames to the socket in a single write of 321 bytes.
        QCOMPARE(pair.writes, QList<qint64>{total});
        break;
    case WriteMode::Split:
        // Split mode writes between 1 and 7 bytes at a time, so 321 bytes need at least 321 / 7 =
        // 45 writes in integer division.
        QVERIFY(pair.writes.size() >= total / 7);
        for (qint64 n : pair.writes)
            QVERIFY2(n >= 1 && n <= 7, QByteArray::number(n).constData());
        break;
    }
}

void TestOscarLink::closesAfterQueuedBytes_data()
{
    // The close test runs once for each of the same three write modes.
    writeModes_data();
}

void TestOscarLink::closesAfterQueuedBytes()
{
    QFETCH(WriteMode, mode);
    LinkPair pair;
    QVERIFY(pair.sender);
    pair.sender->setWriteMode(mode);
    pair.sender->sendFrame(4, QByteArray(100, 'x'));
    pair.sender->closeWhenWritten();
    // closeWhenWritten marks the link closed at once, so the later sendFrame must not reach the
    // receiver; only the 100-byte frame arrives before the close.
    QVERIFY(!pair.sender->isOpen());
    pair.sender->sendFrame(2, "too late");
    QTRY_VERIFY_WITH_TIMEOUT(pair.receiverClosed, Timeout);
    QCOMPARE(pair.frames.size(), 1);
    QCOMPARE(pair.frames[0].data, QByteArray(100, 'x'));
}

void TestOscarLink::abortDropsQueuedBytes()
{
    LinkPair pair;
    QVERIFY(pair.sender);
    pair.sender->setWriteMode(WriteMode::Split);
    QSignalSpy closed(pair.sender.get(), &OscarLink::closed);
    pair.sender->sendFrame(2, QByteArray(100, 'x'));
    // In Split mode the 100 bytes are still queued. abort emits closed synchronously, empties the
    // queue, and the receiver gets no frame; a second abort emits nothing more.
    pair.sender->abort();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(pair.sender->pendingBytes(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pair.receiverClosed, Timeout);
    QCOMPARE(pair.frames.size(), 0);
    pair.sender->abort();
    QCOMPARE(closed.size(), 1);
}

void TestOscarLink::lostMarkerBreaksTheStream()
{
    LinkPair pair;
    QVERIFY(pair.sender);
    QSignalSpy broken(pair.receiver.get(), &OscarLink::streamBroken);
    // The expected warning must be registered before it is logged, or QTest treats it as
    // unexpected output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lost the frame marker"));
    pair.sender->sendFrame(2, "fine");
    // sendRaw skips framing, so the receiver finds bytes where the next frame marker should be.
    pair.sender->sendRaw("not a frame");
    QTRY_VERIFY_WITH_TIMEOUT(pair.receiverClosed, Timeout);
    QCOMPARE(broken.size(), 1);
    QCOMPARE(pair.frames.size(), 1); // what came before the break still counts
}

QTEST_GUILESS_MAIN(TestOscarLink)
#include "tst_oscarlink.moc"
