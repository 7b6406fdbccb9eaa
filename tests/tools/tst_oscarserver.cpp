/*
 * Tests OscarServer end to end over the loopback address, covering the login port that hands out
 * cookies, the session port that accepts them, message routing, rate limiting, sequence checks and
 * resistance to malformed input. init builds a fresh server with three accounts for every test
 * row, and cleanup destroys it. Tests drive the server either through OscarPeer, a full client
 * observed through its signals, or through RawClient, which sends exact bytes and keeps every
 * frame it receives. cookieFor and botSession replay a bot's login and sign-on byte for byte, so
 * server replies can be checked frame by frame. exchangeWorks confirms after a disruptive test
 * that two fresh peers can still sign on and message each other.
 */
#include "rawclient.h"

#include "core/cp1251.h"
#include "core/timescale.h"
#include "session/databytes.h"
#include "session/packetreader.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"
#include "tools/wire/icbm.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

// Lets WriteMode be used as a QTest data column.
Q_DECLARE_METATYPE(WriteMode)

namespace {

// Upper bound in milliseconds for each wait.
constexpr int Timeout = 20000;

const QString Alice = QStringLiteral("111111");
const QString Bob = QStringLiteral("222222");
const QString Carol = QStringLiteral("333333");
const QByteArray AlicePassword = "secret";
// Bob's password is stored as CP1251 bytes, so the UTF-8 bytes of the same word must be refused
// (see the loginRefused rows).
const QByteArray BobPassword = Cp1251::encode(QStringLiteral("пароль"));

// The login packet exactly as the bot builds it.
QByteArray botLoginPacket(const QString &uin, const QByteArray &password)
{
    // Layout: a 32-bit 1, then TLV 1 with the number, TLV 2 with the roasted password and TLV 3
    // with the client string, followed by fixed TLVs copied as raw bytes.
    PacketWriter w;
    w.u32(1).tlv(0x0001, uin.toLatin1()).tlv(0x0002, DataForm::roastPassword(password));
    w.tlv(0x0003, "ICQ Inc. - Product of ICQ (TM).2000b.4.60.1.3278.85");
    w.bytes(DataForm::hexToBytes("0016 0002 010A 0017 0002 0005 0018 0002 003C 0019 0002 0001 001A 0002 0CCE"
                                 "0014 0004 00000055 000F 0002 656E 000E 0002 7573"));
    // Sent on channel 1 with sequence 2000; sequenceBreakClosesTheConnection counts its next
    // login-port frame from this number.
    return w.toFlap(1, 2000);
}

QByteArray uinLE(const QString &uin)
{
    // The number as a 32-bit little-endian value, the form it takes inside the family 0x15
    // requests built below.
    return PacketWriter().u32le(uin.toUInt()).data();
}

// The bot's sign-on packets, SNAC header included, in the order it sends them.
QList<QByteArray> botStep2()
{
    // Sent after the server's 1,3 ready; botSession then waits for a 1,18 reply.
    return {DataForm::hexToBytes("00010017000000000017 00010003 00020001 00030001 00150001 00040001 00060001"
                                 "00090001 000A0001")};
}

QList<QByteArray> botStep4()
{
    return {DataForm::hexToBytes("00010008000000000008 00010002000300040005"),
            DataForm::hexToBytes("0001000E00000000000E"),
            DataForm::hexToBytes("00020002000000000002"),
            DataForm::hexToBytes("00030002000000000002"),
            DataForm::hexToBytes("00040004000000000004"),
            DataForm::hexToBytes("00090002000000000002")};
}

// Six fixed SNACs followed by three meta requests built in the loop. That makes nine frames, and
// the server answers four of them with 15,3.
QList<QByteArray> botStep5(const QString &uin)
{
    QList<QByteArray> out{
        DataForm::hexToBytes("00040002000000000002 0000 00000003 1F40 03E7 03E7 00000000"),
        DataForm::hexToBytes("00020004000000000004 0005 0020 094613494C7F11D18222444553540000"
                             "094613444C7F11D18222444553540000"),
        DataForm::hexToBytes("00090007000000000007"),
        DataForm::hexToBytes(
            "0001001E00000000001E 0006 0004 00030000 0008 0002 0000 000C 0025 C0A80001 000059D5"
            "04 0007 4B4F5256 00000050 00000003 42DF18BF 00000000 42DF18B8 0000"),
        DataForm::hexToBytes("00010002000000000002 00010003 0110028A 00020001 0101028A 00030001 0110028A"
                             "00150001 0110028A 00040001 0110028A 00060001 0110028A 00090001 0110028A"
                             "000A0001 0110028A"),
        DataForm::hexToBytes("00150002000000010002 0001 000A 0800") + uinLE(uin) +
            DataForm::hexToBytes("3C00 0200"),
    };
    const QList<QByteArray> keys{"<key>DataFilesIP</key>", "<key>BannersIP</key>", "<key>ChannelsIP</key>"};
    // For each n from 1 to 3, the inner length counts what follows it: 4 bytes of number + 2 + 2 +
    // 2 + a 2-byte key length + the key + 1 terminating zero = 13 + key size. For the 20-byte
    // "<key>BannersIP</key>" that gives 33.
    for (int n = 1; n <= 3; ++n) {
        const QByteArray &key = keys[n - 1];
        PacketWriter value;
        value.u16le(quint16(13 + key.size())).bytes(uinLE(uin)).u16le(2000).u16le(quint16(n)).u16le(0x0898);
        value.u16le(quint16(key.size())).bytes(key).u8(0);
        // The request id puts n in the upper 16 bits and 2 in the lower, so n = 3 gives
        // 0x00030002.
        out.append(PacketWriter().snac(0x15, 0x02, 0, quint32(n) << 16 | 2).tlv(0x0001, value.data()).data());
    }
    return out;
}

// The bot's packets on its session counter, in one write as the bot's single send does.
struct BotCounter
{
    // The bot's first session frame carries 12171. answersTheBotsSignOn relies on this: 18 frames
    // later, the last one carries 12188.
    int next = 12171;
    QByteArray frames(const QList<QByteArray> &snacs)
    {
        QByteArray out;
        for (const QByteArray &snac : snacs)
            out += PacketWriter::flap(2, quint16(next++), snac);
        return out;
    }
};

} // namespace

class TestOscarServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void peerSignsOnWhenOwnInfoKeepsNoRequestId();

    void loginReplyLayout_data();
    void loginReplyLayout();
    void sequenceBreakClosesTheConnection_data();
    void sequenceBreakClosesTheConnection();
    void loginRefused_data();
    void loginRefused();
    void answersTheBotsSignOn();
    void messagesBothWays_data();
    void messagesBothWays();
    void messageToOfflineNumber();
    void rateLimitEnforced();
    void rateLevelRecoversOnTheProgramsTime();
    void injectedMessages_data();
    void injectedMessages();
    void sessionEndedByServer_data();
    void sessionEndedByServer();
    void newSessionReplacesOld();
    void statusRecorded();
    void cookieRefused_data();
    void cookieRefused();
    void garbageHurtsNobodyElse_data();
    void garbageHurtsNobodyElse();
    void unknownSnacsIgnored();
    void idleConnectionsDropped_data();
    void idleConnectionsDropped();
    void peerFailsWhenSessionUnreachable();

private:
    bool signOn(OscarPeer &peer, const QString &uin, const QByteArray &password);
    bool exchangeWorks();
    QByteArray cookieFor(const QString &uin, const QByteArray &password);
    // nextSequence, when given, receives the number the session's next frame must carry.
    std::unique_ptr<RawClient> botSession(const QString &uin, const QByteArray &password,
                                          int *nextSequence = nullptr);

    // Rebuilt by init for every test function and data row, so nothing recorded by one row is seen
    // by the next.
    std::unique_ptr<OscarServer> m_server;
};

void TestOscarServer::init()
{
    m_server = std::make_unique<OscarServer>();
    m_server->addAccount(Alice, AlicePassword);
    m_server->addAccount(Bob, BobPassword);
    m_server->addAccount(Carol, "carol");
    // listen must bind both ports; a zero port would mean the tests have nowhere to connect.
    QVERIFY(m_server->listen());
    QVERIFY(m_server->loginPort() != 0);
    QVERIFY(m_server->sessionPort() != 0);
}

void TestOscarServer::cleanup()
{
    // Destroying the server closes its sockets before the next row builds a new one.
    m_server.reset();
}

bool TestOscarServer::signOn(OscarPeer &peer, const QString &uin, const QByteArray &password)
{
    // The spy is attached before logIn so a quick signedOn is not missed.
    QSignalSpy signedOn(&peer, &OscarPeer::signedOn);
    peer.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), uin, password);
    if (!signedOn.wait(Timeout))
        qWarning() << "sign-on of" << uin << "failed:" << peer.errorString();
    // A timed-out wait only logs a warning; success requires the peer and the server to both
    // report the number online.
    return peer.isOnline() && m_server->isOnline(uin);
}

void TestOscarServer::peerSignsOnWhenOwnInfoKeepsNoRequestId()
{
    // As one real server does: the own information comes under a request id of its own.
    m_server->setOwnInfoWithOwnRequestId(true);
    OscarPeer alice;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QCOMPARE(alice.state(), OscarPeer::State::Online);
}

// Two fresh users can still sign on and talk: the server has come to no harm.
bool TestOscarServer::exchangeWorks()
{
    // Fresh peers are used so the check does not depend on any session the test already disturbed.
    OscarPeer alice;
    OscarPeer bob;
    if (!signOn(alice, Alice, AlicePassword) || !signOn(bob, Bob, BobPassword))
        return false;
    QSignalSpy received(&bob, &OscarPeer::messageReceived);
    alice.sendText(Bob, QStringLiteral("still there?"));
    // Argument 1 of messageReceived is the text; argument 0 is the sender.
    return received.wait(Timeout) && received.first().at(1).toString() == QStringLiteral("still there?");
}

QByteArray TestOscarServer::cookieFor(const QString &uin, const QByteArray &password)
{
    // Waits for the server's hello, sends the bot's login and waits for the reply. An empty result
    // means a timeout or a reply without TLV 6, and botSession treats it as failure.
    RawClient login(m_server->loginPort());
    if (!QTest::qWaitFor([&] { return login.count() == 1; }, Timeout))
        return {};
    login.send(botLoginPacket(uin, password));
    if (!QTest::qWaitFor([&] { return login.count() == 2; }, Timeout))
        return {};
    QByteArray cookie;
    // cookie stays empty when the reply has no TLV 6.
    findTlv(tlvsOf(login.last().data()), 0x0006, &cookie);
    return cookie;
}

// A session driven byte for byte as the bot drives it, up to and including client ready.
std::unique_ptr<RawClient> TestOscarServer::botSession(const QString &uin, const QByteArray &password,
                                                       int *nextSequence)
{
    // Each step waits for the server's answer to the previous one before sending the next batch,
    // matching the bot's order: cookie, step 2, the 1,6 request, step 4, step 5.
    const QByteArray cookie = cookieFor(uin, password);
    auto bot = std::make_unique<RawClient>(m_server->sessionPort());
    BotCounter counter;
    if (cookie.isEmpty() || !QTest::qWaitFor([&] { return bot->count() == 1; }, Timeout))
        return nullptr;
    // The cookie frame goes on channel 1 and takes the counter's first number, 12171.
    bot->send(PacketWriter().u32(1).tlv(0x0006, cookie).toFlap(1, quint16(counter.next++)));
    // True once at least one SNAC of that family and subtype has arrived, or false after Timeout.
    const auto answered = [&](quint16 family, quint16 subtype) {
        return QTest::qWaitFor([&] { return !bot->snacs(family, subtype).isEmpty(); }, Timeout);
    };
    if (!answered(1, 0x03))
        return nullptr;
    bot->send(counter.frames(botStep2()));
    if (!answered(1, 0x18))
        return nullptr;
    bot->send(counter.frames({DataForm::hexToBytes("00010006000000000006")}));
    if (!answered(1, 0x07))
        return nullptr;
    bot->send(counter.frames(botStep4()));
    if (!answered(9, 0x03))
        return nullptr;
    // Attached before step 5 is sent, since step 5 is what makes the server signal the sign-on.
    QSignalSpy signedOn(m_server.get(), &OscarServer::signedOn);
    bot->send(counter.frames(botStep5(uin)));
    if (!signedOn.wait(Timeout))
        return nullptr;
    // Everything the server answers to the sign-on is in before the test goes on.
    if (!QTest::qWaitFor([&] { return bot->snacs(0x15, 0x03).size() == 4; }, Timeout))
        return nullptr;
    // Passing the next number lets the caller continue the same sequence. A gap or a repeat would
    // make the server close the connection.
    if (nextSequence)
        *nextSequence = counter.next;
    return bot;
}

void TestOscarServer::loginReplyLayout_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("cookieLength");
    QTest::addColumn<QList<qint32>>("tlvTypes");

    // Accepted replies carry TLVs 1, 5 and 6: the number, the session address and the cookie.
    QTest::newRow("accepted, long cookie") << AlicePassword << 256 << QList<qint32>{1, 5, 6};
    QTest::newRow("accepted, short cookie") << AlicePassword << 16 << QList<qint32>{1, 5, 6};
    // A refused reply carries TLVs 1, 4 and 8 instead.
    QTest::newRow("refused") << QByteArray("wrong") << 256 << QList<qint32>{1, 4, 8};
}

void TestOscarServer::loginReplyLayout()
{
    QFETCH(QByteArray, password);
    QFETCH(int, cookieLength);
    QFETCH(QList<qint32>, tlvTypes);
    // The cookie length set here is what TLV 6 of an accepted reply must measure.
    m_server->setCookieLength(cookieLength);

    RawClient client(m_server->loginPort());
    QTRY_COMPARE_WITH_TIMEOUT(client.count(), 1, Timeout);
    const FlapFrame hello = client.last();
    QCOMPARE(hello.channel(), quint8(1));
    // The hello comes on channel 1 with 00 00 00 01 as its data, before the client sends anything.
    QCOMPARE(hello.data().toHex(' '), QByteArray("00 00 00 01"));

    client.send(botLoginPacket(Alice, password));
    QTRY_COMPARE_WITH_TIMEOUT(client.count(), 2, Timeout);
    const FlapFrame reply = client.last();
    QCOMPARE(reply.channel(), quint8(4));
    // The reply's number is the hello's plus one: the server keeps a single counter per
    // connection.
    QCOMPARE(quint16(reply.sequence()), quint16(hello.sequence() + 1));
    const QList<TLVEntry> tlvs = tlvsOf(reply.data());
    QCOMPARE(::tlvTypes(tlvs), tlvTypes);
    QCOMPARE(tlvs[0].value, Alice.toLatin1());
    QCOMPARE(m_server->loginAttempts(Alice), 1);

    // A last TLV of type 6 means the login was accepted.
    if (tlvTypes.last() == 6) {
        QCOMPARE(QString::fromLatin1(tlvs[1].value),
                 QStringLiteral("127.0.0.1:%1").arg(m_server->sessionPort()));
        QCOMPARE(tlvs[2].value.size(), cookieLength);
        // The server waits for the bot's goodbye, then hangs up.
        QVERIFY(!client.isClosed());
        // Without this goodbye the accepted connection stays open. sequenceErrors stays 0 below,
        // so its number follows the login packet's.
        client.send(DataForm::hexToBytes("2A 04 07 D1 00 00"));
    } else {
        QVERIFY(!tlvs[1].value.isEmpty()); // the error address
        // Error code 5, the same code loginRefused expects for a wrong password.
        QCOMPARE(tlvs[2].value.toHex(' '), QByteArray("00 05"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
    QCOMPARE(m_server->sequenceErrors(), 0);
}

void TestOscarServer::sequenceBreakClosesTheConnection_data()
{
    QTest::addColumn<bool>("sessionPort");
    QTest::addColumn<int>("step"); // the second frame's number less the first's
    QTest::newRow("login port: goodbye repeats the login's number") << false << 0;
    QTest::newRow("login port: a number skipped") << false << 2;
    QTest::newRow("session port: a number repeated") << true << 0;
    QTest::newRow("session port: back by one") << true << -1;
    QTest::newRow("session port: a number skipped") << true << 2;
    // The only in-order row: 0xFFFF followed by 0 must not count as a break.
    QTest::newRow("session port: wraps from 65535 to 0") << true << 1;
}

void TestOscarServer::sequenceBreakClosesTheConnection()
{
    QFETCH(bool, sessionPort);
    QFETCH(int, step);
    RawClient client(sessionPort ? m_server->sessionPort() : m_server->loginPort());
    QTRY_COMPARE_WITH_TIMEOUT(client.count(), 1, Timeout);
    // Keep-alives on the session port: frames the server takes without a cookie.
    const quint8 channel = sessionPort ? 5 : 4;
    // The session port starts at 0xFFFF so step 1 exercises the wrap; the login port starts at
    // 2000 to follow botLoginPacket.
    const quint16 first = sessionPort ? 0xFFFF : 2000;
    if (sessionPort) {
        // An empty channel-5 frame, which the server accepts without a cookie, so only the
        // sequence check can close the connection.
        client.send(PacketWriter::flap(channel, first, {}));
    } else {
        client.send(botLoginPacket(Alice, AlicePassword));
        QTRY_COMPARE_WITH_TIMEOUT(client.count(), 2, Timeout); // the reply
    }
    client.send(PacketWriter::flap(channel, quint16(first + step), {}));
    // Only the wrap row reaches here. On the session port it sends two more in-order frames and a
    // bogus 16-byte cookie, and the channel-4 refusal shows the earlier frames were accepted.
    if (step == 1) {
        // In order: the server takes it and the connection stays (a goodbye on the
        // login port ends it in the ordinary way).
        if (sessionPort) {
            client.send(PacketWriter::flap(channel, quint16(first + 2), {}));
            client.send(PacketWriter().u32(1).tlv(0x0006, QByteArray(16, 'x')).toFlap(1, quint16(first + 3)));
            // A bad cookie is refused with a channel-4 frame: the frames before got through.
            QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
            // frameNames with 1 skips the hello, so exactly one channel-4 frame followed it.
            QCOMPARE(frameNames(client.frames(), 1), QStringList{"ch 4"});
        }
        QCOMPARE(m_server->sequenceErrors(), 0);
        return;
    }
    // Every other step closes the connection and counts exactly one error, and exchangeWorks then
    // shows other clients are unaffected.
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
    QCOMPARE(m_server->sequenceErrors(), 1);
    // Nobody else is hurt.
    QVERIFY(exchangeWorks());
    QCOMPARE(m_server->sequenceErrors(), 1);
}

void TestOscarServer::loginRefused_data()
{
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QByteArray>("password");
    // setup is empty for a plain refusal, "next" to refuse one login only, or "all" to refuse
    // every login with errorCode.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<quint16>("errorCode");

    QTest::newRow("wrong password") << Alice << QByteArray("secreT") << QString() << quint16(0x0005);
    QTest::newRow("unknown number") << QStringLiteral("999999") << AlicePassword << QString()
                                    << quint16(0x0005);
    QTest::newRow("password in another code page")
        << Bob << QStringLiteral("пароль").toUtf8() << QString() << quint16(0x0005);
    QTest::newRow("refuse the next login")
        << Alice << AlicePassword << QStringLiteral("next") << quint16(0x0018);
    QTest::newRow("refuse every login") << Alice << AlicePassword << QStringLiteral("all") << quint16(0x0011);
}

void TestOscarServer::loginRefused()
{
    QFETCH(QString, uin);
    QFETCH(QByteArray, password);
    QFETCH(QString, setup);
    QFETCH(quint16, errorCode);
    // For "all" the chosen error code is passed to the server, so the refusal must carry that
    // code.
    if (setup == QLatin1String("next"))
        m_server->refuseNextLogin(uin);
    else if (setup == QLatin1String("all"))
        m_server->setRefuseLogins(true, errorCode);

    OscarPeer peer;
    QSignalSpy refused(&peer, &OscarPeer::loginRefused);
    QSignalSpy serverRefused(m_server.get(), &OscarServer::loginRefused);
    QSignalSpy loggedIn(m_server.get(), &OscarServer::loggedIn);
    peer.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), uin, password);
    QVERIFY(refused.wait(Timeout));
    QCOMPARE(refused.first().at(0).value<quint16>(), errorCode);
    QCOMPARE(peer.state(), OscarPeer::State::Refused);
    QCOMPARE(serverRefused.size(), 1);
    QCOMPARE(serverRefused.first().at(0).toString(), uin);
    QCOMPARE(loggedIn.size(), 0);
    // A refused attempt still counts as one login attempt.
    QCOMPARE(m_server->loginAttempts(uin), 1);
    QVERIFY(!m_server->isOnline(uin));

    if (setup == QLatin1String("next")) {
        // Only the next one: the login after it goes through.
        OscarPeer again;
        QVERIFY(signOn(again, uin, password));
        // The refused attempt plus the successful one make 2.
        QCOMPARE(m_server->loginAttempts(uin), 2);
    }
}

void TestOscarServer::answersTheBotsSignOn()
{
    const QByteArray cookie = cookieFor(Alice, AlicePassword);
    // No setCookieLength was called here, and the cookie measures 256 bytes.
    QCOMPARE(cookie.size(), 256);
    RawClient bot(m_server->sessionPort());
    BotCounter counter;
    QTRY_COMPARE_WITH_TIMEOUT(bot.count(), 1, Timeout);
    QCOMPARE(bot.last().channel(), quint8(1));
    QCOMPARE(bot.last().data().toHex(' '), QByteArray("00 00 00 01"));

    QSignalSpy opened(m_server.get(), &OscarServer::sessionOpened);
    bot.send(PacketWriter().u32(1).tlv(0x0006, cookie).toFlap(1, quint16(counter.next++)));
    // Server ready, with an unasked message of the day and a SNAC the bot does not know.
    QTRY_COMPARE_WITH_TIMEOUT(frameNames(bot.frames(), 1), (QStringList{"1,3", "1,13", "B,2"}), Timeout);
    QCOMPARE(opened.size(), 1);
    // The last of these, the SNAC the bot does not know, carries a request id with the top bit
    // set.
    QVERIFY(bot.last().snac().requestId() & 0x80000000);

    bot.send(counter.frames(botStep2()));
    QTRY_COMPARE_WITH_TIMEOUT(frameNames(bot.frames(), 4), QStringList{"1,18"}, Timeout);
    // The id is written out as a big-endian u32 so it can be compared as hex: the 1,18 reply
    // carries request id 0x17.
    QCOMPARE(PacketWriter().u32(bot.last().snac().requestId()).data().toHex(' '), QByteArray("00 00 00 17"));

    bot.send(counter.frames({DataForm::hexToBytes("00010006000000000006")}));
    QTRY_COMPARE_WITH_TIMEOUT(frameNames(bot.frames(), 5), (QStringList{"1,7", "1,13"}), Timeout);
    // frames()[5] is the 1,7 reply; adding its 6-byte header must reach at least 850 bytes.
    QVERIFY(bot.frames()[5].data().size() + 6 >= 850); // as long as a real server's rate reply

    bot.send(counter.frames(botStep4()));
    // Five replies to step 4, from index 7 on. None of them signs Alice on yet.
    QTRY_COMPARE_WITH_TIMEOUT(frameNames(bot.frames(), 7), (QStringList{"1,F", "2,3", "3,3", "4,5", "9,3"}),
                              Timeout);
    QVERIFY(!m_server->isOnline(Alice));

    QSignalSpy signedOn(m_server.get(), &OscarServer::signedOn);
    bot.send(counter.frames(botStep5(Alice)));
    QVERIFY(signedOn.wait(Timeout));
    QCOMPARE(signedOn.first().at(0).toString(), Alice);
    QVERIFY(m_server->isOnline(Alice));
    // The status recorded at sign-on comes from what step 5 sent.
    QCOMPARE(m_server->statusOf(Alice), std::optional<quint32>(0x00030000));
    // The status change is answered with the user's information, each meta request with 15,3.
    QTRY_COMPARE_WITH_TIMEOUT(frameNames(bot.frames(), 12),
                              (QStringList{"1,F", "15,3", "15,3", "15,3", "15,3"}), Timeout);
    // frames()[13] is the first 15,3 reply; its SNAC data must equal the expected bytes with
    // Alice's number embedded.
    const QByteArray offlineDone = bot.frames()[13].snac().data().toByteArray();
    QCOMPARE(offlineDone.toHex(' '),
             (DataForm::hexToBytes("0001 000B 0900") + uinLE(Alice) + DataForm::hexToBytes("4200 0200 00"))
                 .toHex(' '));

    // What the bot sent is on record as it came, from the cookie on.
    const QList<QByteArray> sent = m_server->framesFrom(Alice);
    // Cookie, step 2, the 1,6 request, six step-4 frames and nine step-5 frames make 18 in all.
    QCOMPARE(sent.size(), 1 + 1 + 1 + 6 + 9);
    QCOMPARE(sent.first().toHex(' '), PacketWriter().u32(1).tlv(0x0006, cookie).toFlap(1, 12171).toHex(' '));
    // 12171 plus 17 gives 12188 for the eighteenth frame.
    QCOMPARE(sent.last().toHex(' '), PacketWriter::flap(2, 12188, botStep5(Alice).last()).toHex(' '));
    QCOMPARE(m_server->lastCookie(Alice).toHex(' '), cookie.toHex(' '));

    // One counter for the whole connection, starting anywhere.
    for (qsizetype i = 1; i < bot.count(); ++i)
        QCOMPARE(quint16(bot.frames()[i].sequence()), quint16(bot.frames()[i - 1].sequence() + 1));
    QVERIFY(!bot.isClosed());
}

void TestOscarServer::messagesBothWays_data()
{
    QTest::addColumn<WriteMode>("mode");
    QTest::newRow("whole frames") << WriteMode::Whole;
    QTest::newRow("frames coalesced") << WriteMode::Coalesced;
    QTest::newRow("frames split") << WriteMode::Split;
}

void TestOscarServer::messagesBothWays()
{
    QFETCH(WriteMode, mode);
    // The write mode applies to the server's own writes, so each peer must reassemble frames that
    // arrive whole, merged or split.
    m_server->setWriteMode(mode);

    OscarPeer alice;
    OscarPeer bob;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QVERIFY(signOn(bob, Bob, BobPassword));

    QSignalSpy routed(m_server.get(), &OscarServer::messageRouted);
    QSignalSpy toBob(&bob, &OscarPeer::messageReceived);
    QSignalSpy toAlice(&alice, &OscarPeer::messageReceived);
    const QString question = QStringLiteral("Привет! Как дела?");
    const QString answer = QStringLiteral("Хорошо, спасибо.\r\nА у тебя?");
    // A 2000-character message, far longer than the short ones, still has to arrive intact.
    const QString longText(2000, QChar(0x044F));

    QVERIFY(alice.sendText(Bob, question));
    QVERIFY(toBob.wait(Timeout));
    QCOMPARE(toBob.first(), (QVariantList{Alice, question}));

    QVERIFY(bob.sendText(Alice, answer));
    QVERIFY(bob.sendText(Alice, longText));
    QTRY_COMPARE_WITH_TIMEOUT(toAlice.size(), 2, Timeout);
    QCOMPARE(toAlice.at(0), (QVariantList{Bob, answer}));
    QCOMPARE(toAlice.at(1), (QVariantList{Bob, longText}));

    // To oneself.
    QVERIFY(alice.sendText(Alice, QStringLiteral("note to self")));
    QTRY_COMPARE_WITH_TIMEOUT(toAlice.size(), 3, Timeout);
    QCOMPARE(toAlice.at(2), (QVariantList{Alice, QStringLiteral("note to self")}));

    const QList<RoutedMessage> sentByAlice = m_server->messagesSentBy(Alice);
    // Alice sent two messages, to Bob and to herself; with Bob's two, that makes the four routed
    // signals.
    QCOMPARE(sentByAlice.size(), 2);
    QCOMPARE(sentByAlice[0].to, Bob);
    // The stored bytes are the CP1251 encoding of the text, with the local charset.
    QCOMPARE(sentByAlice[0].text.toHex(' '), Cp1251::encode(question).toHex(' '));
    QCOMPARE(sentByAlice[0].charset, IcbmText::CharsetLocal);
    QVERIFY(sentByAlice[0].delivered);
    QCOMPARE(sentByAlice[1].to, Alice);
    QCOMPARE(m_server->messagesSentBy(Bob).size(), 2);
    QCOMPARE(routed.size(), 4);
    // Signal arguments are sender, recipient and bytes; index 1 is Bob's answer, the second
    // message routed.
    QCOMPARE(routed.at(1), (QVariantList{Bob, Alice, Cp1251::encode(answer)}));
    QCOMPARE(alice.receivedMessages().at(0).bytes.toHex(' '), Cp1251::encode(answer).toHex(' '));
}

void TestOscarServer::rateLimitEnforced()
{
    // A limit low enough that 300 messages sent back to back trip the warning, the refusals and
    // the disconnect.
    const RateLimit limit{80, 130, 50, 30, 20, 150};
    m_server->setRateLimit(limit);
    OscarPeer alice;
    OscarPeer bob;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QVERIFY(signOn(bob, Bob, BobPassword));

    // A client that sends as fast as it can is warned, then refused, then closed.
    for (int i = 0; i < 300; ++i)
        QVERIFY(alice.sendText(Bob, QStringLiteral("сообщение %1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->rateDisconnects(), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->isOnline(Alice), Timeout);
    QCOMPARE(m_server->rateWarnings(), 1);
    QVERIFY(m_server->rateRefusals() > 0);
    // Only what came in while the level was above the limit went on, in order.
    const QList<RoutedMessage> sent = m_server->messagesSentBy(Alice);
    // Some messages got through before the refusals began, but not all 300.
    QVERIFY(sent.size() > 50 && sent.size() < 300);
    // Those that got through are exactly the first ones, in the order sent, with no gaps.
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent[i].text, Cp1251::encode(QStringLiteral("сообщение %1").arg(i)));
    // The other client was never held to anything.
    QVERIFY(m_server->isOnline(Bob));
    // Bob's own send is routed, so only Alice's limit was enforced.
    QVERIFY(bob.sendText(Alice, QStringLiteral("ещё")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->messagesSentBy(Bob).size(), 1, Timeout);
}

void TestOscarServer::rateLevelRecoversOnTheProgramsTime()
{
    // From a level of 1000 the real class climbs above its limit of 1500 after 41 s of
    // quiet: on a clock forty times as fast, about a second of the machine's.
    m_server->setRateLimit(RateLimit{});
    OscarPeer alice;
    OscarPeer bob;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QVERIFY(signOn(bob, Bob, BobPassword));
    TimeScale::setFactor(40);
    // The guard restores real time even when a QVERIFY below returns early.
    const auto machineTimeAgain = qScopeGuard([] { TimeScale::setFactor(1); });
    // A level of 1000 is below the limit, so the message sent straight after it is refused and
    // nothing is routed.
    QVERIFY(m_server->setRateLevel(Alice, 1000, 0));
    QVERIFY(alice.sendText(Bob, QStringLiteral("сразу")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->rateRefusals(), 1, Timeout);
    QVERIFY(m_server->messagesSentBy(Alice).isEmpty());

    // The level is set to 1000 again so the quiet period starts from the same value.
    QVERIFY(m_server->setRateLevel(Alice, 1000, 0));
    ScaledElapsedTimer quiet;
    quiet.start();
    // 45000 ms on the scaled clock is about 1.1 s of machine time at factor 40, past the 41 s the
    // comment names; the real-time timeout is 120000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(quiet.hasExpired(45000), 120000);
    QVERIFY(alice.sendText(Bob, QStringLiteral("после паузы")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->messagesSentBy(Alice).size(), 1, Timeout);
    // The message after the pause went through, so the count of refusals stays at 1.
    QCOMPARE(m_server->rateRefusals(), 1);
}

void TestOscarServer::messageToOfflineNumber()
{
    OscarPeer alice;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QSignalSpy routed(m_server.get(), &OscarServer::messageRouted);
    QVERIFY(alice.sendText(Carol, QStringLiteral("are you there?")));
    QVERIFY(routed.wait(Timeout));

    const QList<RoutedMessage> sent = m_server->messagesSentBy(Alice);
    QCOMPARE(sent.size(), 1);
    // Carol has an account but no session, so the message is recorded as not delivered.
    QCOMPARE(sent[0].to, Carol);
    QVERIFY(!sent[0].delivered);
    // The sender is told with an error SNAC and stays online.
    QSignalSpy toAlice(&alice, &OscarPeer::messageReceived);
    // A message injected from Carol still reaches Alice, which shows her session survived the
    // failed delivery.
    QVERIFY(m_server->injectText(Carol, Alice, QStringLiteral("later")));
    QVERIFY(toAlice.wait(Timeout));
    QVERIFY(alice.isOnline());
}

void TestOscarServer::injectedMessages_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint16>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortTlvs");

    QTest::newRow("from a number that is not online")
        << QStringLiteral("123456789") << Cp1251::encode(QStringLiteral("!версия")) << IcbmText::CharsetLocal
        << QStringLiteral("!версия") << false;
    QTest::newRow("from an online number")
        << Bob << QByteArray("hello") << IcbmText::CharsetLocal << QStringLiteral("hello") << false;
    QTest::newRow("from the recipient itself")
        << Alice << QByteArray("echo") << IcbmText::CharsetLocal << QStringLiteral("echo") << false;
    // The bytes are UCS-2 and must decode to the text given in the row.
    QTest::newRow("in UTF-16") << QStringLiteral("42") << DataForm::hexToBytes("04 14 04 30")
                               << IcbmText::CharsetUcs2 << QStringLiteral("Да") << false;
    QTest::newRow("with two-byte user-info TLVs")
        << Bob << QByteArray("short") << IcbmText::CharsetLocal << QStringLiteral("short") << true;
}

void TestOscarServer::injectedMessages()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, bytes);
    QFETCH(quint16, charset);
    QFETCH(QString, text);
    QFETCH(bool, shortTlvs);
    // Switches the server to two-byte user-info TLVs; the peer must still parse the message.
    m_server->setShortUserInfoTlvs(shortTlvs);

    OscarPeer alice;
    OscarPeer bob;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QVERIFY(signOn(bob, Bob, BobPassword));
    QSignalSpy toAlice(&alice, &OscarPeer::messageReceived);
    QVERIFY(m_server->injectMessage(from, Alice, bytes, charset));
    QVERIFY(toAlice.wait(Timeout));
    QCOMPARE(toAlice.first(), (QVariantList{from, text}));
    QCOMPARE(alice.receivedMessages().first().bytes.toHex(' '), bytes.toHex(' '));
    // Injected messages are nobody's sent messages.
    QVERIFY(m_server->routedMessages().isEmpty());
    // Carol has no session, so injecting to her fails.
    QVERIFY(!m_server->injectMessage(from, Carol, bytes, charset));
}

void TestOscarServer::sessionEndedByServer_data()
{
    QTest::addColumn<bool>("silently");
    QTest::newRow("dropped silently") << true;
    QTest::newRow("signed off with channel 4") << false;
}

void TestOscarServer::sessionEndedByServer()
{
    QFETCH(bool, silently);

    // A raw bot session for Alice and a full peer for Bob, so the close can be seen both byte for
    // byte and through the peer's signals.
    std::unique_ptr<RawClient> bot = botSession(Alice, AlicePassword);
    QVERIFY(bot);
    OscarPeer peer;
    QVERIFY(signOn(peer, Bob, BobPassword));
    QSignalSpy closed(m_server.get(), &OscarServer::sessionClosed);
    QSignalSpy peerClosed(&peer, &OscarPeer::closed);
    // Only frames that arrive after the close request are compared: none when closed silently, and
    // one channel-4 frame on sign-off.
    const qsizetype framesBefore = bot->count();

    QVERIFY(silently ? m_server->closeSessionSilently(Alice) : m_server->signOff(Alice));
    QTRY_VERIFY_WITH_TIMEOUT(bot->isClosed(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Timeout);
    QCOMPARE(closed.first().at(0).toString(), Alice);
    QVERIFY(!m_server->isOnline(Alice));
    QCOMPARE(frameNames(bot->frames(), framesBefore), silently ? QStringList() : QStringList{"ch 4"});
    // Once the session is gone, a second close finds nothing to close and returns false.
    QVERIFY(!m_server->closeSessionSilently(Alice));

    // The same through the peer: it notices the connection drop.
    QVERIFY(silently ? m_server->closeSessionSilently(Bob) : m_server->signOff(Bob));
    QVERIFY(peerClosed.wait(Timeout));
    QCOMPARE(peer.state(), OscarPeer::State::Closed);
    QVERIFY(!m_server->isOnline(Bob));
}

void TestOscarServer::newSessionReplacesOld()
{
    OscarPeer first;
    OscarPeer second;
    QVERIFY(signOn(first, Alice, AlicePassword));
    QSignalSpy firstClosed(&first, &OscarPeer::closed);
    QVERIFY(signOn(second, Alice, AlicePassword));
    // Signing on the same number again ends the first peer's session.
    QTRY_COMPARE_WITH_TIMEOUT(firstClosed.size(), 1, Timeout);
    QCOMPARE(first.errorString(), QStringLiteral("the server ended the session"));
    QVERIFY(m_server->isOnline(Alice));

    QSignalSpy toSecond(&second, &OscarPeer::messageReceived);
    // The injected message reaches the second peer, so the server routes to the newer session.
    QVERIFY(m_server->injectText(Bob, Alice, QStringLiteral("which one?")));
    QVERIFY(toSecond.wait(Timeout));
}

void TestOscarServer::statusRecorded()
{
    // No status is known before the first sign-on.
    QCOMPARE(m_server->statusOf(Alice), std::nullopt);
    OscarPeer alice;
    QVERIFY(signOn(alice, Alice, AlicePassword));
    QCOMPARE(m_server->statusOf(Alice), std::optional<quint32>(0x00030000));

    QSignalSpy changed(m_server.get(), &OscarServer::statusChanged);
    QVERIFY(alice.sendStatus(0x20030011)); // occupied, as the bot's status menu sends it
    QVERIFY(changed.wait(Timeout));
    QCOMPARE(changed.first(), (QVariantList{Alice, 0x20030011u}));
    QCOMPARE(m_server->statusOf(Alice), std::optional<quint32>(0x20030011));

    QSignalSpy closed(m_server.get(), &OscarServer::sessionClosed);
    alice.logOut();
    QVERIFY(closed.wait(Timeout));
    // The last status is kept after the session closes.
    QCOMPARE(m_server->statusOf(Alice), std::optional<quint32>(0x20030011));
}

void TestOscarServer::cookieRefused_data()
{
    QTest::addColumn<QString>("cookie");
    QTest::newRow("unknown cookie") << QStringLiteral("unknown");
    QTest::newRow("cookie used before") << QStringLiteral("used");
    QTest::newRow("no cookie") << QStringLiteral("none");
}

void TestOscarServer::cookieRefused()
{
    QFETCH(QString, cookie);
    // The default cookie is 256 bytes that the server never issued.
    QByteArray bytes(256, 'x');
    // For "used", a real cookie is taken and a first session consumes it, up to the server's 1,3
    // ready, before the second connection tries it again.
    if (cookie == QLatin1String("used")) {
        bytes = cookieFor(Alice, AlicePassword);
        RawClient first(m_server->sessionPort());
        QTRY_COMPARE_WITH_TIMEOUT(first.count(), 1, Timeout);
        first.sendFrame(1, PacketWriter().u32(1).tlv(0x0006, bytes).data());
        QTRY_VERIFY_WITH_TIMEOUT(!first.snacs(1, 3).isEmpty(), Timeout);
    }

    QSignalSpy opened(m_server.get(), &OscarServer::sessionOpened);
    RawClient client(m_server->sessionPort());
    QTRY_COMPARE_WITH_TIMEOUT(client.count(), 1, Timeout);
    PacketWriter hello;
    hello.u32(1);
    // The "none" row sends the version alone, with no TLV 6.
    if (cookie != QLatin1String("none"))
        hello.tlv(0x0006, bytes);
    client.sendFrame(1, hello.data());
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
    // Every refusal is a single channel-4 frame after the hello, followed by a close, with no
    // session opened.
    QCOMPARE(frameNames(client.frames(), 1), QStringList{"ch 4"});
    QCOMPARE(opened.size(), 0);
    QVERIFY(!m_server->isOnline(Alice));
}

void TestOscarServer::garbageHurtsNobodyElse_data()
{
    QTest::addColumn<bool>("sessionPort");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("serverHangsUp");

    // Not a frame at all: an HTTP request followed by 300 filler bytes.
    const QByteArray noise = QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") + QByteArray(300, '\xA5');
    const QByteArray cut = DataForm::hexToBytes("2A 02 00 09 00 64 00 01 00 02"); // 100 data bytes announced
    const QByteArray lostMarker = DataForm::hexToBytes("2A 05 00 01 00 00 2B 02 00 02 00 00");
    const QByteArray tiny = DataForm::hexToBytes("2A 02 00 01 00 03 00 01 00");
    const QByteArray badLogin = DataForm::hexToBytes("2A 01 00 01 00 09 00 00 00 01 00 01 00 40 31");
    // The header is followed by 0xFFFF zero bytes; the server keeps the connection open.
    const QByteArray huge = DataForm::hexToBytes("2A 02 00 01 FF FF") + QByteArray(0xFFFF, '\0');
    // Each case runs against both ports, and the row name says which.
    for (bool session : {false, true}) {
        const char *port = session ? "session port: " : "login port: ";
        QTest::addRow("%snot OSCAR at all", port) << session << noise << true;
        QTest::addRow("%sframe cut short, then gone", port) << session << cut << false;
        QTest::addRow("%shalf a header, then gone", port) << session << cut.left(3) << false;
        QTest::addRow("%sframe marker lost", port) << session << lostMarker << true;
        QTest::addRow("%sSNAC too short for its header", port) << session << tiny << false;
        QTest::addRow("%slogin packet with a cut TLV", port) << session << badLogin << true;
        QTest::addRow("%slongest frame of zeros", port) << session << huge << false;
    }
}

void TestOscarServer::garbageHurtsNobodyElse()
{
    QFETCH(bool, sessionPort);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, serverHangsUp);

    RawClient client(sessionPort ? m_server->sessionPort() : m_server->loginPort());
    QTRY_COMPARE_WITH_TIMEOUT(client.count(), 1, Timeout);
    client.send(bytes);
    // serverHangsUp marks input the server rejects outright; the other rows leave it waiting for
    // more bytes.
    if (serverHangsUp) {
        QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
    } else {
        // The server waits for more; the client leaves mid-frame.
        QVERIFY(exchangeWorks());
        QVERIFY(!client.isClosed());
        client.drop();
    }
    QVERIFY(exchangeWorks());
}

void TestOscarServer::unknownSnacsIgnored()
{
    // Static because the handler must be a captureless lambda, which converts to the
    // QtMessageHandler function pointer; it is cleared since it outlives each run.
    static QStringList logged;
    logged.clear();
    // Every check waits until the previous handler is restored, so a failing check cannot leave
    // this handler installed.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged.append(text); });

    OscarPeer alice;
    const bool online = signOn(alice, Alice, AlicePassword);
    BotCounter counter;
    // botSession writes the next sequence number into the counter, so these frames continue the
    // session without a break.
    std::unique_ptr<RawClient> bot = botSession(Bob, BobPassword, &counter.next);
    QSignalSpy toBot(m_server.get(), &OscarServer::messageRouted);
    // Without a bot nothing is sent, and the checks below fail.
    if (bot) {
        // Twice the same unknown SNAC and one of a family nobody serves, then a message.
        bot->send(counter.frames({DataForm::hexToBytes("0063006300000000000000"),
                                  DataForm::hexToBytes("0063006300000000000000"),
                                  DataForm::hexToBytes("7777000100000000000099")}));
        IcbmText message;
        message.cookie = QByteArray(8, '\x11');
        message.uin = Alice;
        message.text = "after the noise";
        bot->send(counter.frames(
            {PacketWriter().snac(4, 6, 0, 0x00010006).bytes(*Icbm::sendBody(message)).data()}));
        // The result is ignored; the count of routed messages is checked later.
        toBot.wait(Timeout);
    }
    qInstallMessageHandler(previous);

    QVERIFY(online);
    QVERIFY(bot);
    QCOMPARE(toBot.size(), 1);
    QVERIFY(!bot->isClosed());
    QVERIFY(m_server->isOnline(Bob));
    // The same unknown SNAC arrived twice and is logged once.
    QCOMPARE(logged.filter(QStringLiteral("unknown SNAC 63,63")).size(), 1);
    QCOMPARE(logged.filter(QStringLiteral("unknown SNAC 7777,1")).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(alice.receivedMessages().size(), 1, Timeout);
    QCOMPARE(alice.receivedMessages().first().text, QStringLiteral("after the noise"));
}

void TestOscarServer::idleConnectionsDropped_data()
{
    QTest::addColumn<bool>("sessionPort");
    QTest::newRow("login port") << false;
    QTest::newRow("session port") << true;
}

void TestOscarServer::idleConnectionsDropped()
{
    QFETCH(bool, sessionPort);
    // 100 ms without authentication is enough to drop a client that sends nothing.
    m_server->setUnauthenticatedTimeout(100);
    RawClient client(sessionPort ? m_server->sessionPort() : m_server->loginPort());
    QTRY_VERIFY_WITH_TIMEOUT(client.isClosed(), Timeout);
    // The server's hello was the only frame sent before it hung up.
    QCOMPARE(frameNames(client.frames()), QStringList{"ch 1"}); // the hello, nothing else
}

void TestOscarServer::peerFailsWhenSessionUnreachable()
{
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    // The port was just bound and released again, so nothing is listening there when the peer is
    // sent to it.
    gone.close();
    m_server->setAdvertisedSessionAddress(QStringLiteral("127.0.0.1:%1").arg(port));

    OscarPeer peer;
    QSignalSpy failed(&peer, &OscarPeer::failed);
    peer.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), Alice, AlicePassword);
    QVERIFY(failed.wait(Timeout));
    QCOMPARE(peer.state(), OscarPeer::State::Failed);
    // The peer took the advertised session port from the login reply, then failed to connect to
    // it.
    QCOMPARE(peer.sessionPort(), port);
    QVERIFY2(peer.errorString().contains(QLatin1String("before sign-on")), qPrintable(peer.errorString()));
    // A peer that failed before signing on refuses to send.
    QVERIFY(!peer.sendText(Bob, QStringLiteral("nobody hears")));
}

QTEST_GUILESS_MAIN(TestOscarServer)
#include "tst_oscarserver.moc"
