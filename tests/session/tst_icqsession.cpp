// The session against server ends whose every byte the test writes: login leg,
// session handler, sign-on, sequence numbers, sender, status change and the
// hand-off of incoming messages.
#include "outputcalls.h"
#include "scriptedsession.h"

#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "engine/answersender.h"
#include "files/connectionlogfile.h"
#include "files/hexlog.h"
#include "platform/recordingdialogs.h"
#include "session/connectionlog.h"
#include "session/databytes.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "session/loginexchange.h"
#include "session/signon.h"
#include "session/socketcontrol.h"
#include "session/statuschange.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/alerts.h"
#include "support/frames.h"
#include "support/mustwrite.h"
#include "support/programhome.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>

namespace {

// Counts the statx calls on one path (QFileInfo and QFile ask the system this way), so a
// test can tell a path that is looked at on disk from one served from memory.
std::atomic<int> g_statxCalls{0};
QByteArray g_statxPath;

} // namespace

extern "C" int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *buf)
{
    using Real = int (*)(int, const char *, int, unsigned int, struct statx *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statx"));
    if (!g_statxPath.isEmpty() && g_statxPath == path)
        ++g_statxCalls;
    return real(dirfd, path, flags, mask, buf);
}

namespace {

constexpr int Timeout = 30000;

using ScriptedSignOn::loginReply;

QByteArray refusal(const QByteArray &number)
{
    return serverFrame(4, tlv(1, number) + tlv(4, "http://127.0.0.1/error") +
                              tlv(8, QByteArray::fromHex("0005")));
}

} // namespace

class tst_IcqSession : public QObject, private ScriptedSession
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginLegHandsOver();
    void loginBytesInAnyChunks_data();
    void loginBytesInAnyChunks();
    void loginReplyIgnored_data();
    void loginReplyIgnored();
    void loginRefusedOnce();
    void reloginKeepsSlot();

    void handlerWaitsForWholeFrames();
    void handlerDispatchesBeforePartialTail();
    void handlerDropsLostStream();
    void hexLogRotates();
    void hexLogBatchBytes();
    void hexLogFramesDoNotStatTheLog();
    void signOffFrameEndsTheSignOn();
    void contactReaders();

    void signOnSequence();
    void signOnStepLeavesInOneCall();
    void sequenceStarts_data();
    void sequenceStarts();

    void sendMessageCountsPerSlot();
    void sendMessageRefusals();
    void droppedRepliesToldBriefly();
    void statusOnEverySignedOnSlot();
    void statusWithoutSessions();

    void dispatchedFrames_data();
    void dispatchedFrames();
    void loneMessageTakesTwoTurns();
};

void tst_IcqSession::init()
{
    setUpSession();
    if (QTest::currentTestFailed())
        return;
    showAlerts(m_session.get());
}

void tst_IcqSession::cleanup()
{
    tearDownSession();
}

void tst_IcqSession::loginLegHandsOver()
{
    const int bos = loginLeg(1, "123456789");
    QVERIFY(bos == 0);

    // The login packet with the number as typed and the roasted password, then the goodbye
    // under the next number.
    const QByteArray login = PacketWriter::flap(1, 2000, LoginExchange::loginPacket("123456789", "secret"));
    QTRY_COMPARE_WITH_TIMEOUT(m_login->received(0).toHex(' '),
                              (login + QByteArray::fromHex("2A0407D10000")).toHex(' '), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_login->closedByBot(0), Timeout);

    QCOMPARE(m_session->slot(1).loginUin, QStringLiteral("123456789"));
    QCOMPARE(m_session->sessionUin(1), QStringLiteral("123456789"));
    QCOMPARE(m_session->lastHandOver().cookie, QByteArray("COOKIE-123456789"));
    QCOMPARE(m_session->lastHandOver().port, m_bos->port());

    // The session hello returns the cookie, with the slot's first sequence number.
    sessionHello(bos);
    QCOMPARE(m_bos->received(bos).toHex(' '),
             PacketWriter::flap(1, 12171, SignOn::sessionHello("COOKIE-123456789")).toHex(' '));
    QCOMPARE(m_session->slot(1).sequence, 12172);
}

void tst_IcqSession::loginBytesInAnyChunks_data()
{
    QTest::addColumn<QList<int>>("helloCuts"); // where the hello is cut into reads
    QTest::addColumn<QList<int>>("replyCuts"); // where the reply is cut into reads
    QTest::addColumn<QByteArray>("trailing");  // bytes that follow the reply in its last read
    QTest::addColumn<bool>("oneRead");         // hello and reply arrive together

    QTest::newRow("whole") << QList<int>{} << QList<int>{} << QByteArray() << false;
    QTest::newRow("hello split") << QList<int>{3} << QList<int>{} << QByteArray() << false;
    QTest::newRow("reply split") << QList<int>{} << QList<int>{9} << QByteArray() << false;
    QTest::newRow("reply header split") << QList<int>{} << QList<int>{4, 6} << QByteArray() << false;
    QTest::newRow("reply joined with a further frame")
        << QList<int>{} << QList<int>{} << serverSnac(1, 0x13, "motd") << false;
    QTest::newRow("reply joined with a partial frame")
        << QList<int>{} << QList<int>{} << QByteArray("*\x02") << false;
    QTest::newRow("hello and reply in one read") << QList<int>{} << QList<int>{} << QByteArray() << true;
}

void tst_IcqSession::loginBytesInAnyChunks()
{
    QFETCH(QList<int>, helloCuts);
    QFETCH(QList<int>, replyCuts);
    QFETCH(QByteArray, trailing);
    QFETCH(bool, oneRead);

    auto cut = [](const QByteArray &bytes, const QList<int> &cuts) {
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (const int at : cuts) {
            pieces.append(bytes.sliced(from, at - from));
            from = at;
        }
        pieces.append(bytes.sliced(from));
        return pieces;
    };
    const QByteArray hello = serverHello();
    const QByteArray reply = loginReply("4242", m_bos->address(), "C") + trailing;

    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    m_session->setMainUin(4242);
    m_session->setMainPassword(QStringLiteral("pw"));
    m_session->startLogin(1, QStringLiteral("4242"), QStringLiteral("127.0.0.1"), m_login->port());
    QTRY_COMPARE_WITH_TIMEOUT(m_login->count(), 1, Timeout);

    // One piece per read: each is written once the bot has read the one before.
    auto writeEach = [&](const QList<QByteArray> &pieces) {
        for (const QByteArray &piece : pieces) {
            const qsizetype before = traces.size();
            m_login->write(0, piece);
            QTRY_VERIFY_WITH_TIMEOUT(traces.size() > before, Timeout);
        }
    };
    if (oneRead) {
        writeEach({hello + reply});
    } else {
        writeEach(cut(hello, helloCuts));
        QTRY_COMPARE_WITH_TIMEOUT(m_login->frames(0).size(), 1, Timeout);
        writeEach(cut(reply, replyCuts));
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_bos->count(), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_login->frames(0).size(), 2, Timeout); // one login packet, one goodbye
    QCOMPARE(m_login->frames(0).last().channel(), quint8(4));
    QCOMPARE(m_session->sessionUin(1), QStringLiteral("4242"));
}

void tst_IcqSession::loginReplyIgnored_data()
{
    QTest::addColumn<QByteArray>("tlvs");
    QTest::addColumn<QString>("trace");
    QTest::newRow("other number") << tlv(1, "987") + tlv(5, "127.0.0.1:1") + tlv(6, "C")
                                  << "login reply for another number ignored";
    QTest::newRow("no number") << tlv(5, "127.0.0.1:1") + tlv(6, "C")
                               << "login reply for another number ignored";
    QTest::newRow("no cookie") << tlv(1, "4242") + tlv(5, "127.0.0.1:1")
                               << "login reply without session address or cookie ignored";
    QTest::newRow("no address") << tlv(1, "4242") + tlv(6, "C")
                                << "login reply without session address or cookie ignored";
}

void tst_IcqSession::loginReplyIgnored()
{
    QFETCH(QByteArray, tlvs);
    QFETCH(QString, trace);
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    QSignalSpy handedOver(m_session.get(), &IcqSession::handedOver);
    m_session->setMainUin(4242);
    m_session->startLogin(1, QStringLiteral("4242"), QStringLiteral("127.0.0.1"), m_login->port());
    QTRY_COMPARE_WITH_TIMEOUT(m_login->count(), 1, Timeout);
    m_login->write(0, serverHello() + serverFrame(4, tlvs));
    QTRY_VERIFY_WITH_TIMEOUT(traces.contains(QVariantList{trace}), Timeout);
    QCOMPARE(handedOver.size(), 0);
    QCOMPARE(m_session->sessionUin(1), QString());
    QVERIFY(m_dialogs->shown.isEmpty());

    // The log-in still waits for its reply.
    m_login->write(0, loginReply("4242", m_bos->address(), "C"));
    QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, Timeout);
}

void tst_IcqSession::loginRefusedOnce()
{
    QSignalSpy refused(m_session.get(), &IcqSession::loginRefused);
    QSignalSpy handedOver(m_session.get(), &IcqSession::handedOver);
    m_session->setMainUin(4242);
    m_session->startLogin(1, QStringLiteral("4242"), QStringLiteral("127.0.0.1"), m_login->port());
    QTRY_COMPARE_WITH_TIMEOUT(m_login->count(), 1, Timeout);
    m_login->write(0, serverHello());
    QTRY_COMPARE_WITH_TIMEOUT(m_login->frames(0).size(), 1, Timeout);

    m_login->write(0, refusal("4242") + refusal("4242") + loginReply("4242", m_bos->address(), "C"));
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, Timeout);
    // A refused log-in takes nothing more from its connection: the bot hangs up.
    QTRY_VERIFY_WITH_TIMEOUT(m_login->closedByBot(0), Timeout);
    QCOMPARE(m_session->slot(1).phase, IcqSession::LoginPhase::Idle);

    QCOMPARE(refused.size(), 1);
    QCOMPARE(handedOver.size(), 0);
    QCOMPARE(m_dialogs->shown.size(), 1);
    const RecordingDialogs::Shown box = m_dialogs->shown.first();
    QCOMPARE(box.kind, RecordingDialogs::Kind::Notify);
    QCOMPARE(box.title, QStringLiteral("Ошибка ввода логина или пароля"));
    QCOMPARE(box.text,
             QStringLiteral("Ошибка подключения. Она могла возникнуть из-за того, что Вы не правильно ввели "
                            "логин или пароль, либо превышен лимит подключений к серверу."));
    QCOMPARE(box.icon, Dialogs::Icon::Critical);
}

void tst_IcqSession::reloginKeepsSlot()
{
    const int first = loginLeg(3, "333");
    sessionHello(first);
    writeAndWait(first, serverSnac(1, 3), 2);
    QCOMPARE(m_session->slot(3).sequence, 3 * 12171 + 2);

    // The same bot again: same slot, same connection objects, sequence restarted at the hello.
    SocketControl *const work = m_session->slot(3).sessionSocket;
    const int second = loginLeg(3, "333");
    QCOMPARE(m_session->slot(3).sessionSocket, work);
    QCOMPARE(m_session->slotNumbers(), QList<int>{3});
    sessionHello(second);
    QCOMPARE(m_bos->frames(second).first().sequence(), 3 * 12171);
    QTRY_VERIFY_WITH_TIMEOUT(m_bos->closedByBot(first), Timeout);
}

void tst_IcqSession::handlerWaitsForWholeFrames()
{
    const int bos = loginLeg(1, "1");
    QSignalSpy reads(m_session->slot(1).sessionSocket, &SocketControl::dataArrived);
    const QString log = ProgramFolder::path(QStringLiteral("WORK.log"));

    // Half a frame is neither dispatched nor logged.
    const QByteArray ready = serverSnac(1, 3, "families");
    m_bos->write(bos, ready.first(9));
    QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 1, Timeout);
    QVERIFY(!QFile::exists(log));
    QVERIFY(m_bos->frames(bos).isEmpty());

    // The rest completes it: one pass, one log entry over the whole frame.
    m_bos->write(bos, ready.sliced(9));
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), 1, Timeout);
    QCOMPARE(frameNames(m_bos->frames(bos)), QStringList{"1,17"});
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")),
             "Server send:\r\n" + DataForm::showHex(ready).toLatin1() + "\r\n\r\n");
}

void tst_IcqSession::handlerDispatchesBeforePartialTail()
{
    const int bos = loginLeg(1, "1");
    const QByteArray ready = serverSnac(1, 3);
    const QByteArray versions = serverSnac(1, 0x18);
    const QByteArray rates = serverSnac(1, 7, "rate classes");

    // Two whole frames and the first bytes of a third: the two are answered at once.
    m_bos->write(bos, ready + versions + rates.first(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), 2, Timeout);
    m_bos->write(bos, rates.sliced(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), 8, Timeout);
    QCOMPARE(frameNames(m_bos->frames(bos)),
             (QStringList{"1,17", "1,6", "1,8", "1,E", "2,2", "3,2", "4,4", "9,2"}));

    // One entry per pass, each over the frames it handled.
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")),
             "Server send:\r\n" + DataForm::showHex(ready + versions).toLatin1() +
                 "\r\n\r\nServer send:\r\n" + DataForm::showHex(rates).toLatin1() + "\r\n\r\n");
}

void tst_IcqSession::handlerDropsLostStream()
{
    const int bos = loginLeg(1, "1");
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lost the frame marker"));
    // A whole frame, then bytes that are no frame: the frame is answered, the rest dropped.
    m_bos->write(bos, serverSnac(1, 3) + QByteArray("+garbage that is no frame"));
    QTRY_VERIFY_WITH_TIMEOUT(
        traces.contains(QVariantList{"session connection 1 lost the frame marker; damaged bytes dropped"}),
        Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), 1, Timeout);
    // The stream goes on with the next frame the server writes.
    writeAndWait(bos, serverSnac(1, 0x18), 2);
    QCOMPARE(frameNames(m_bos->frames(bos)), (QStringList{"1,17", "1,6"}));
}

void tst_IcqSession::hexLogRotates()
{
    const QString path = ProgramFolder::path(QStringLiteral("WORK.log"));
    QVERIFY(HexLog::append(QByteArray::fromHex("2A02")));
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")), QByteArray("Server send:\r\n2A 02 \r\n\r\n"));
    // It holds every message's text: only the owner may read it.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Grown to the limit: the old log moves aside and a new one starts.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(file.resize(HexLog::RotateSize));
    file.close();
    QVERIFY(HexLog::append(QByteArray::fromHex("0A")));
    QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), HexLog::RotateSize);
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")), QByteArray("Server send:\r\n0A \r\n\r\n"));
}

void tst_IcqSession::hexLogBatchBytes()
{
    // Entries gathered in one batch reach the file as they are made one by one: every
    // byte value as two upper-case hex digits and a blank, the entries one after another.
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QList<QByteArray> frames{QByteArray::fromHex("2A0200010004"), all, QByteArray("\0", 1)};
    QByteArray expected;
    for (const QByteArray &frame : frames) {
        QByteArray hex;
        for (const char c : frame)
            hex += QByteArray::number(quint8(c), 16).rightJustified(2, '0').toUpper() + ' ';
        QCOMPARE(HexLog::entry(frame), "Server send:\r\n" + hex + "\r\n\r\n");
        expected += "Server send:\r\n" + hex + "\r\n\r\n";
        QVERIFY(HexLog::append(frame));
    }
    QVERIFY(!QFile::exists(ProgramFolder::path(QStringLiteral("WORK.log"))));
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")), expected);
    // The next batch follows it.
    QVERIFY(HexLog::append(QByteArray::fromHex("0A0B")));
    Storage::instance().flushAll();
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")), expected + "Server send:\r\n0A 0B \r\n\r\n");
}

void tst_IcqSession::hexLogFramesDoNotStatTheLog()
{
    const QString path = ProgramFolder::path(QStringLiteral("WORK.log"));
    QVERIFY(HexLog::append(QByteArray::fromHex("2A02")));
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")), QByteArray("Server send:\r\n2A 02 \r\n\r\n"));
    // Frame after frame, each in a turn of its own as lone messages come: the log's size
    // is known without asking the disk each time. No batch is written meanwhile.
    Storage::instance().setTickInterval(3600 * 1000);
    g_statxPath = QFile::encodeName(path);
    g_statxCalls = 0;
    const quint64 before = Storage::instance().readSystemCalls();
    bool appended = true;
    for (int i = 0; i < 50; ++i) {
        QEventLoop turn;
        QTimer::singleShot(0, &turn, [&] {
            appended = HexLog::append(QByteArray::fromHex("0A")) && appended;
            turn.quit();
        });
        turn.exec();
    }
    const int looked = g_statxCalls;
    const quint64 calls = Storage::instance().readSystemCalls() - before;
    g_statxPath.clear();
    Storage::instance().setTickInterval(1000);
    QVERIFY(appended);
    QCOMPARE(looked, 0);
    QVERIFY2(calls <= 1, QByteArray::number(calls));
    QCOMPARE(TextFile::readBytes(QStringLiteral("WORK.log")).count("Server send:"), 51);
}

void tst_IcqSession::signOffFrameEndsTheSignOn()
{
    const int bos = loginLeg(1, "1");
    sessionHello(bos);
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    QSignalSpy failed(m_session.get(), &IcqSession::loginFailed);
    m_bos->write(bos, serverFrame(4, tlv(9, QByteArray::fromHex("0001"))));
    QTRY_VERIFY_WITH_TIMEOUT(traces.contains(QVariantList{"ERROR"}), Timeout);
    // A sign-on the server ends is given up; the slot keeps its number and counter.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).value<IcqSession::LoginFailure>(), IcqSession::LoginFailure::SignedOff);
    QCOMPARE(m_session->slot(1).phase, IcqSession::LoginPhase::Idle);
    QCOMPARE(m_session->sessionUin(1), QStringLiteral("1"));
    QCOMPARE(m_session->slot(1).sequence, 12172);
    QVERIFY(m_dialogs->shown.isEmpty());
}

void tst_IcqSession::contactReaders()
{
    const int bos = loginLeg(1, "1");
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    m_bos->write(bos, serverSnac(3, 0xB, QByteArray::fromHex("09313233343536373839 0000 0000")) +
                          serverSnac(3, 0xC) + serverSnac(1, 0xF, "anything") + serverSnac(0x15, 3, "meta") +
                          serverSnac(1, 3));
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), 1, Timeout);
    QStringList lines;
    for (const QVariantList &trace : traces)
        lines.append(trace.first().toString());
    QCOMPARE(lines.filter(QStringLiteral("User ")), QStringList{"User 123456789 is OnLine"});
    QVERIFY(lines.contains(QStringLiteral("<== SNAC 3, C")));
    QVERIFY(lines.contains(QStringLiteral("<== SNAC 15, 3")));
}

void tst_IcqSession::signOnStepLeavesInOneCall()
{
    const int bos = loginLeg(1, "123456789");
    sessionHello(bos);
    writeAndWait(bos, serverSnac(1, 3), 2);
    writeAndWait(bos, serverSnac(1, 0x18), 3);
    const int own = m_session->slot(1).sessionSocket->socketDescriptor();
    QVERIFY(own >= 0);
    // The rate classes' answer is six frames: handed to the system in one call.
    g_outputCalls = 0;
    g_outputFd = own;
    writeAndWait(bos, serverSnac(1, 7), 9);
    g_outputFd = -1;
    QCOMPARE(frameNames(m_bos->frames(bos)).mid(3), (QStringList{"1,8", "1,E", "2,2", "3,2", "4,4", "9,2"}));
    QCOMPARE(g_outputCalls.load(), 1);
}

void tst_IcqSession::signOnSequence()
{
    mustWrite(TextFile::writeLines(QStringLiteral("\\видимый список.txt"), {"", "123456789", "", "4242"}));
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    QSignalSpy signedOn(m_session.get(), &IcqSession::signedOn);
    QList<int> postLoginSlots;
    qint32 sequenceAtPostLogin = 0;
    m_session->setPostLoginHook([&](int slot) {
        postLoginSlots.append(slot);
        sequenceAtPostLogin = m_session->slot(slot).sequence;
    });

    const int bos = loginLeg(1, "123456789");
    sessionHello(bos);
    writeAndWait(bos, serverSnac(1, 3), 2);
    writeAndWait(bos, serverSnac(1, 0x18), 3);
    writeAndWait(bos, serverSnac(1, 7), 9);
    QCOMPARE(signedOn.size(), 0);
    // Own information and privacy rights in one read.
    writeAndWait(bos, serverSnac(1, 0xF) + serverSnac(9, 3), 18);

    const QList<FlapFrame> frames = m_bos->frames(bos);
    QCOMPARE(frameNames(frames),
             (QStringList{"ch 1", "1,17", "1,6", "1,8", "1,E", "2,2", "3,2", "4,4", "9,2", "4,2", "2,4",
                          "9,7", "1,1E", "1,2", "15,2", "15,2", "15,2", "15,2"}));
    for (int k = 0; k < frames.size(); ++k)
        QCOMPARE(frames[k].sequence(), 12171 + k);
    QCOMPARE(frames[11].snac().data().toByteArray().toHex(' '),
             QByteArray("09 31 32 33 34 35 36 37 38 39 04 34 32 34 32"));
    QCOMPARE(frames[14].data().toHex(' '), SignOn::offlineMessagesRequest(123456789).toHex(' '));
    QCOMPARE(frames[17].data().toHex(' '),
             SignOn::infoRequest(123456789, 3, "<key>ChannelsIP</key>").toHex(' '));

    // The post-login actions ran between the set-status request and client-ready.
    QCOMPARE(postLoginSlots, QList<int>{1});
    QCOMPARE(sequenceAtPostLogin, 12171 + 13);
    QCOMPARE(signedOn.size(), 1);
    QCOMPARE(signedOn.first().first().toInt(), 1);

    QStringList sent;
    for (const QVariantList &trace : traces) {
        if (trace.first().toString().startsWith(QLatin1String("> ")))
            sent.append(trace.first().toString());
    }
    QCOMPARE(sent, (QStringList{
                       "> SNAC 1,17", "> SNAC 1,6", "> SNAC 1,8", "> SNAC 1,E", "> SNAC 2,2", "> SNAC 3,2",
                       "> SNAC 4,4", "> SNAC 9,2", "> SNAC 4,2", "> SNAC 2,4", "> SNAC 9,7", "> SNAC 1,2",
                       "> SNAC 15,2 (offline messages)", "> SNAC 15,2 XML (<key>DataFilesIP</key>)",
                       "> SNAC 15,2 XML (<key>BannersIP</key>)", "> SNAC 15,2 XML (<key>ChannelsIP</key>)"}));
}

void tst_IcqSession::sequenceStarts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("first");
    QTest::newRow("slot 1") << 1 << 12171;
    QTest::newRow("slot 2") << 2 << 24342;
    QTest::newRow("slot 3") << 3 << 36513;
    QTest::newRow("slot 6, low 16 bits") << 6 << 7490;
}

void tst_IcqSession::sequenceStarts()
{
    QFETCH(int, slot);
    const int bos = loginLeg(slot, "4242");
    sessionHello(bos);
    QTEST(int(m_bos->frames(bos).first().sequence()), "first");
    QCOMPARE(m_session->slot(slot).sequence, slot * 12171 + 1);
}

void tst_IcqSession::sendMessageCountsPerSlot()
{
    const int one = loginLeg(1, "1111");
    sessionHello(one);
    signOn(one);
    const int two = loginLeg(2, "2222");
    sessionHello(two);
    signOn(two);
    const int oneBefore = int(m_bos->frames(one).size());
    const int twoBefore = int(m_bos->frames(two).size());
    const qint32 oneNext = m_session->slot(1).sequence;
    const qint32 twoNext = m_session->slot(2).sequence;

    QVERIFY(m_session->sendMessageOn(1, QStringLiteral("Привет, мир!"), QStringLiteral("4242")));
    QVERIFY(m_session->sendMessageOn(2, QStringLiteral("from two"), QStringLiteral("4242")));
    QVERIFY(m_session->sendMessageOn(1, QString(), QStringLiteral("123456789")));

    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(one).size(), oneBefore + 2, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(two).size(), twoBefore + 1, Timeout);
    const QList<SentMessage> first = sentMessages(m_bos->frames(one));
    QCOMPARE(first.size(), 2);
    QCOMPARE(first[0].to, QByteArray("4242"));
    QCOMPARE(first[0].text, Cp1251::encode(u"Привет, мир!"));
    QCOMPARE(first[0].sequence, oneNext);
    QCOMPARE(first[1].to, QByteArray("123456789"));
    QCOMPARE(first[1].text, QByteArray());
    QCOMPARE(first[1].sequence, oneNext + 1);
    QCOMPARE(sentMessages(m_bos->frames(two)).first().sequence, twoNext);
    QCOMPARE(m_session->slot(1).sequence, oneNext + 2);

    // Cookies differ and hold no zero byte.
    const QList<FlapFrame> frames = m_bos->frames(one);
    const QByteArray cookieA = frames[oneBefore].snac().data().toByteArray().first(8);
    const QByteArray cookieB = frames[oneBefore + 1].snac().data().toByteArray().first(8);
    QVERIFY(cookieA != cookieB);
    QVERIFY(!cookieA.contains('\0') && !cookieB.contains('\0'));
}

void tst_IcqSession::sendMessageRefusals()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not sent: message frame longer than 65535 bytes"));
    const int bos = loginLeg(1, "1111");
    sessionHello(bos);
    signOn(bos);
    const int before = int(m_bos->frames(bos).size());
    const qint32 next = m_session->slot(1).sequence;
    QSignalSpy traces(m_session.get(), &IcqSession::traced);

    // Fits the text fragment, not the frame.
    QVERIFY(!m_session->sendMessageOn(1, QString(65531 - 42, QLatin1Char('x')), QStringLiteral("123456789")));
    QCOMPARE(m_session->slot(1).sequence, next);
    QVERIFY(!traces.isEmpty());
    // A slot without a session connection.
    QVERIFY(!m_session->sendMessageOn(5, QStringLiteral("hi"), QStringLiteral("4242")));
    QCOMPARE(m_session->slot(5).sequence, 0);
    QCOMPARE(m_session->nextSequence(), next);

    // The largest text that fits goes out whole.
    QString largest(65535 - 42 - 9, QLatin1Char('y'));
    QVERIFY(m_session->sendMessageOn(1, largest, QStringLiteral("123456789")));
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(bos).size(), before + 1, Timeout);
    QCOMPARE(sentMessages(m_bos->frames(bos)).first().text.size(), largest.size());
}

// Before the sign-on nothing leaves, so every user's replies past the bound are dropped:
// the connection log says so once per user, ten users a minute at the most.
void tst_IcqSession::droppedRepliesToldBriefly()
{
    const int bos = loginLeg(1, "1111");
    sessionHello(bos);
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    constexpr int Users = 15;
    for (int u = 0; u < Users; ++u) {
        for (int i = 0; i < 2 * Outbox::MaxRepliesPerRecipient; ++i)
            QVERIFY(
                m_session->sendMessageOn(1, QStringLiteral("ответ %1").arg(i), QString::number(4000 + u)));
    }
    QCOMPARE(m_session->slot(1).pacedFrames(), Users * Outbox::MaxRepliesPerRecipient);
    int traced = 0;
    for (const QList<QVariant> &trace : std::as_const(traces))
        traced += trace.first().toString().contains(QStringLiteral("самые старые")) ? 1 : 0;
    QCOMPARE(traced, Users);
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QCOMPARE(log.count(QStringLiteral("самые старые")), 10);
    QCOMPARE(log.count(ConnectionLog::DroppedText.arg(QStringLiteral("1111"), QStringLiteral("4000")).arg(1)),
             1);
}

void tst_IcqSession::statusOnEverySignedOnSlot()
{
    const int one = loginLeg(1, "1111");
    sessionHello(one);
    const int three = loginLeg(3, "3333");
    sessionHello(three);

    m_session->setOnlineStatus(4); // no such status: nothing anywhere
    m_session->setOnlineStatus(2);
    m_session->setOnlineStatus(2);
    QCOMPARE(m_session->currentStatus(), 2);

    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(one).size(), 3, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(three).size(), 3, Timeout);
    for (const auto &[connection, start] : {std::pair{one, 12171}, std::pair{three, 36513}}) {
        const QList<FlapFrame> frames = m_bos->frames(connection);
        for (int k = 1; k <= 2; ++k) {
            QCOMPARE(frames[k].snac().family(), 1);
            QCOMPARE(frames[k].snac().subtype(), 0x1E);
            QCOMPARE(frames[k].sequence(), (start + k) & 0xFFFF);
            QCOMPARE(frames[k].data().toHex(' '), StatusChange::statusPayload(2)->toHex(' '));
        }
    }
}

void tst_IcqSession::statusWithoutSessions()
{
    m_session->setOnlineStatus(1);
    QCOMPARE(m_session->currentStatus(), 0);
    // Handed over but no hello yet: no session.
    loginLeg(1, "1111");
    m_session->setOnlineStatus(3);
    QCOMPARE(m_session->currentStatus(), 0);
    QCOMPARE(m_session->slot(1).sequence, 0);
}

void tst_IcqSession::dispatchedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("pipeline"); // the text the pipeline gets, empty when it gets nothing
    QTest::addColumn<QString>("trace");    // a line the session traces

    const QByteArray message = serverSnac(4, 7, incomingMessage("4242", "help"));
    QTest::newRow("message") << message << "help"
                             << "<== SNAC 4, 7";
    QTest::newRow("message cut short") << message.left(30) << ""
                                       << "<== SNAC 4, 7";
    QTest::newRow("sender cut short")
        << serverSnac(4, 7, QByteArray::fromHex("0102030405060708000106313233")) << ""
        << "incoming message too short; dropped";
    QTest::newRow("no frame marker") << QByteArray("\x01\x02\x00\x01\x00\x00", 6) << ""
                                     << "<== SNAC 0, 0";
    QTest::newRow("shorter than a header") << QByteArray("*\x02", 2) << ""
                                           << "<== SNAC 0, 0";
    QTest::newRow("sign-off") << serverFrame(4, QByteArray()) << ""
                              << "ERROR";
    QTest::newRow("no handler") << serverSnac(0x13, 6, QByteArray(40, '\xFF')) << ""
                                << "<== SNAC 13, 6";
    QTest::newRow("buddy without a number") << serverSnac(3, 0xB, QByteArray::fromHex("09313233")) << ""
                                            << "<== SNAC 3, B";
}

void tst_IcqSession::dispatchedFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, pipeline);
    QFETCH(QString, trace);

    QStringList processed;
    QList<int> onSlots;
    connect(m_session.get(), &IcqSession::messageReceived, this, [&](const IncomingMessage &message) {
        onSlots.append(message.slot);
        processed.append(message.text);
    });
    QStringList traces;
    connect(m_session.get(), &IcqSession::traced, this, [&](const QString &line) { traces.append(line); });

    // A frame handed to a slot takes the road of one read whole from its connection.
    m_session->dispatchFrame(3, frame);
    QCOMPARE(processed, pipeline.isEmpty() ? QStringList() : QStringList{pipeline});
    QCOMPARE(onSlots, pipeline.isEmpty() ? QList<int>() : QList<int>{3});
    QVERIFY2(traces.contains(trace), qPrintable(traces.join(QLatin1String(" | "))));
}

void tst_IcqSession::loneMessageTakesTwoTurns()
{
    // Two bots signed on; a message comes to each in the same read of the event loop and is
    // answered after 1 ms by the answer timer: the bot wakes once for the bytes and once
    // for the answers, nothing in between (no drain turn, no read turn, no write turn).
    const int first = loginLeg(1, "1111");
    sessionHello(first);
    signOn(first);
    const int second = loginLeg(2, "2222");
    sessionHello(second);
    signOn(second);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isSignedOn(1) && m_session->isSignedOn(2), Timeout);

    NamedTimer timer1(QString::fromLatin1(AnswerSender::TimerName));
    AnswerSender answers(timer1, [this](int slot, const QString &txt, const QString &to) {
        return m_session->sendMessageOn(slot, txt, to);
    });
    quint64 turn = 0;
    QObject counter;
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counter,
            [&turn] { ++turn; });
    QList<quint64> readTurns;
    QList<quint64> handledTurns;
    QList<quint64> writtenTurns;
    for (const int slot : {1, 2})
        connect(m_session->slot(slot).sessionSocket, &SocketControl::dataArrived, &counter,
                [&] { readTurns.append(turn); });
    connect(m_session.get(), &IcqSession::traced, &counter, [&](const QString &line) {
        if (line != QLatin1String("<== SNAC 4, 7"))
            return;
        handledTurns.append(turn);
        const int slot = int(handledTurns.size());
        answers.queueAnswer(slot, QStringLiteral("4242"), QStringLiteral("ответ"), 1);
    });
    // Counted in the program's own loop, one that waits between turns.
    QEventLoop loop;
    connect(m_session.get(), &IcqSession::messageWritten, &counter, [&] {
        writtenTurns.append(turn);
        if (writtenTurns.size() == 2)
            loop.quit();
    });
    QTimer::singleShot(Timeout, &loop, &QEventLoop::quit);

    const int before = int(m_bos->frames(first).size());
    // Both reach the system before the bot's loop next looks at its sockets.
    m_bos->write(first, serverSnac(4, 7, incomingMessage("4242", "help")));
    m_bos->write(second, serverSnac(4, 7, incomingMessage("4242", "help")));
    loop.exec();
    QCOMPARE(writtenTurns.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_bos->frames(first).size(), before + 1, Timeout);
    QCOMPARE(handledTurns.size(), 2);
    const QString turns =
        QStringLiteral("read in %1, handled in %2, answered in %3")
            .arg(QDebug::toString(readTurns), QDebug::toString(handledTurns), QDebug::toString(writtenTurns));
    // Read and handled where the bytes woke the loop, the second bot's too...
    QVERIFY2(handledTurns == readTurns, qPrintable(turns));
    // ...and answered at the answer timer's turn, the next one the loop woke for. (The
    // second answer may be due a millisecond later: its own tick, never an early one.)
    QVERIFY2(writtenTurns.first() == std::max(readTurns.first(), readTurns.last()) + 1, qPrintable(turns));
}

QTEST_GUILESS_MAIN(tst_IcqSession)
#include "tst_icqsession.moc"
