// The parts of the ICQ session that work without a socket: the login connection's
// reading of the login server's frames and the session handler's dispatch table.
#include "session/loginconnection.h"
#include "session/packetreader.h"
#include "session/snactable.h"

#include <QTest>
#include <QtEndian>

namespace {

// Builds a TLV item with a big-endian 16-bit type, then a big-endian 16-bit value length, then the
// value itself. For example, partsTlv(1, "4242") gives 00 01 00 04 followed by the four
// characters, 8 bytes in all.
QByteArray partsTlv(quint16 type, const QByteArray &value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint16>(type, bytes.data());
    qToBigEndian<quint16>(quint16(value.size()), bytes.data() + 2);
    return bytes + value;
}

// Builds a 10-byte SNAC header with only family and subtype set, both big-endian; flags and
// request id stay zero.
QByteArray partsSnac(quint16 family, quint16 subtype)
{
    QByteArray bytes(10, '\0');
    qToBigEndian<quint16>(family, bytes.data());
    qToBigEndian<quint16>(subtype, bytes.data() + 2);
    return bytes;
}

} // namespace

class tst_SessionParts : public QObject
{
    Q_OBJECT
private slots:
    void loginReply_data();
    void loginReply();
    void snacTable();
};

void tst_SessionParts::loginReply_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("pending");

    const QByteArray number = partsTlv(1, "4242");
    const QByteArray address = partsTlv(5, "127.0.0.1:5191");
    const QByteArray cookie = partsTlv(6, "COOKIE");
    using Step = LoginConnection::Step;
    // A channel-2 frame gives Step::None and leaves the login pending, even though the TLVs would
    // make a complete hand-over on channel 4.
    QTest::newRow("snac channel") << 2 << number + address + cookie << int(Step::None) << true;
    // TLV 1 carries a number other than the 4242 given to begin(), so the reply reads as
    // Step::OtherNumber.
    QTest::newRow("other number") << 4 << partsTlv(1, "987") + address + cookie << int(Step::OtherNumber)
                                  << true;
    // TLV 8 with value 0x0005 is an error code. It ends the login as Refused, and reply.errorCode
    // reads 5.
    QTest::newRow("refused") << 4 << number + partsTlv(8, QByteArray::fromHex("0005")) << int(Step::Refused)
                             << false;
    // A hand-over needs both the address (TLV 5) and the cookie (TLV 6). Without either one, the
    // step is NoHandOver and the login stays pending.
    QTest::newRow("no cookie") << 4 << number + address << int(Step::NoHandOver) << true;
    QTest::newRow("no address") << 4 << number + cookie << int(Step::NoHandOver) << true;
    QTest::newRow("hand-over") << 4 << number + address + cookie << int(Step::HandOver) << false;
}

void tst_SessionParts::loginReply()
{
    QFETCH(int, channel);
    QFETCH(QByteArray, data);
    QFETCH(int, step);
    QFETCH(bool, pending);

    LoginConnection login;
    login.begin(4242, QStringLiteral("4242"), QStringLiteral("secret"));
    QVERIFY(login.pending());
    QCOMPARE(login.uin(), 4242);
    LoginExchange::Reply reply;
    // The payload is wrapped in a FLAP frame on the row's channel with sequence 7, then read back
    // and handled.
    QCOMPARE(int(login.handle(FlapFrame::read(PacketWriter::flap(quint8(channel), 7, data)), &reply)), step);
    QCOMPARE(login.pending(), pending);
    if (step == int(LoginConnection::Step::HandOver)) {
        QCOMPARE(reply.cookie, QByteArray("COOKIE"));
        QCOMPARE(reply.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(reply.port, quint16(5191));
    }
    if (step == int(LoginConnection::Step::Refused))
        QCOMPARE(reply.errorCode, std::optional<quint16>(5));
}

void tst_SessionParts::snacTable()
{
    SnacTable table;
    QList<QPair<int, int>> calls; // (slot, which handler)
    table.add(0x0001, 0x0003, [&calls](int slot, const SnacView &) { calls.append({slot, 1}); });
    table.add(0x0004, 0x0007, [&calls](int slot, const SnacView &) { calls.append({slot, 2}); });
    const auto send = [&table](int slot, quint16 family, quint16 subtype) {
        const FlapFrame frame = FlapFrame::read(PacketWriter::flap(2, 1, partsSnac(family, subtype)));
        table.dispatch(slot, frame.snac());
    };
    // Only an exact (family, subtype) pair reaches a handler, and the slot passes through
    // unchanged. The expected list keeps the order of sending.
    send(5, 0x0004, 0x0007);
    send(1, 0x0001, 0x0003);
    // Another kind, the family and subtype swapped, and one of the same family: no handler.
    send(1, 0x0003, 0x0001);
    // Family 0x0004 is registered only with subtype 0x0007, so 0x0006 finds no handler, however
    // often it is sent.
    send(1, 0x0004, 0x0006);
    send(1, 0x0004, 0x0006);
    send(9, 0x0004, 0x0007);
    const QList<QPair<int, int>> expected{{5, 2}, {1, 1}, {9, 2}};
    QCOMPARE(calls, expected);
}

QTEST_GUILESS_MAIN(tst_SessionParts)
#include "tst_sessionparts.moc"
