// One slot's sign-on alone: what each step sends, in what order, which of them leave
// together, and where it stands, with the session's side recorded.
#include "files/visiblelistfile.h"
#include "session/packetreader.h"
#include "session/signon.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QTest>

namespace {

// Records what a sign-on asks of its slot, in order: "frame" entries carry the payload,
// "hold"/"release" the grouping of frames that leave together.
struct Recorder
{
    QStringList calls;
    QList<QByteArray> frames;
    QList<int> frameGroups; // the hold depth each frame was queued at
    int depth = 0;
    bool rateClassesGood = true;

    SignOn::Link link()
    {
        SignOn::Link link;
        link.queueFrame = [this](quint8 channel, const QByteArray &payload, const QString &traceLine) {
            calls.append(QStringLiteral("frame %1 %2").arg(channel).arg(traceLine));
            frames.append(payload);
            frameGroups.append(depth);
        };
        link.note = [this](const QString &line) { calls.append(QStringLiteral("note ") + line); };
        link.holdFrames = [this] {
            ++depth;
            calls.append(QStringLiteral("hold"));
        };
        link.letFramesGo = [this] {
            --depth;
            calls.append(QStringLiteral("release"));
        };
        link.helloCame = [this] { calls.append(QStringLiteral("hello")); };
        link.rateClassesCame = [this](QByteArrayView data) {
            calls.append(QStringLiteral("rates %1").arg(data.size()));
            return rateClassesGood;
        };
        link.reachedSignedOn = [this] { calls.append(QStringLiteral("signed on")); };
        link.postLoginActions = [this] { calls.append(QStringLiteral("post-login at %1").arg(depth)); };
        link.loggedInUin = [] { return qint32(123456); };
        link.visibleListLines = [] { return TextFile::readLines(VisibleListFile::Path); };
        link.waitingMayGo = [this] { calls.append(QStringLiteral("messages")); };
        link.ranToEnd = [this] { calls.append(QStringLiteral("end at %1").arg(depth)); };
        return link;
    }
};

} // namespace

class tst_SignOn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAwaitingItsHello();
    void stepsAnswerTheirFrames_data();
    void stepsAnswerTheirFrames();
    void rateClassesGivenUp();
    void privacyRightsEndTheSignOn();

private:
    std::unique_ptr<ProgramHome> m_home;
};

void tst_SignOn::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_SignOn::cleanup()
{
    m_home.reset();
}

void tst_SignOn::startsAwaitingItsHello()
{
    Recorder recorder;
    SignOn signOn(recorder.link());
    QCOMPARE(signOn.step(), SignOn::Step::Idle);
    QVERIFY(!signOn.awaitingHello());

    signOn.start("COOKIE");
    QCOMPARE(signOn.step(), SignOn::Step::Hello);
    QVERIFY(signOn.awaitingHello());
    QVERIFY(recorder.calls.isEmpty());

    signOn.onHello();
    QVERIFY(!signOn.awaitingHello());
    QCOMPARE(recorder.calls, (QStringList{"hold", "hello", "frame 1 ", "release"}));
    QCOMPARE(recorder.frames, QList<QByteArray>{SignOn::sessionHello("COOKIE")});

    // A connection that goes keeps the cookie for the hello of a frame handed in later.
    signOn.reset();
    QCOMPARE(signOn.step(), SignOn::Step::Idle);
    QCOMPARE(signOn.cookie(), QByteArray("COOKIE"));
}

void tst_SignOn::stepsAnswerTheirFrames_data()
{
    QTest::addColumn<int>("frame"); // 0 hello, 1 server ready, 2 versions, 3 rate information
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<int>("after"); // the step it then stands at

    QTest::newRow("hello") << 0 << QList<QByteArray>{SignOn::sessionHello("C")}
                           << int(SignOn::Step::ServerReady);
    QTest::newRow("server ready") << 1 << QList<QByteArray>{SignOn::serviceVersions()}
                                  << int(SignOn::Step::Versions);
    QTest::newRow("versions") << 2 << QList<QByteArray>{SignOn::rateRequest()} << int(SignOn::Step::RateInfo);
    QTest::newRow("rate information")
        << 3 << QList<QByteArray>{SignOn::rateAcknowledge(),       SignOn::ownInfoRequest(),
                                  SignOn::locationRightsRequest(), SignOn::contactRightsRequest(),
                                  SignOn::messageParamsRequest(),  SignOn::privacyRightsRequest()}
        << int(SignOn::Step::PrivacyRights);
}

void tst_SignOn::stepsAnswerTheirFrames()
{
    QFETCH(int, frame);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(int, after);

    Recorder recorder;
    SignOn signOn(recorder.link());
    signOn.start("C");
    switch (frame) {
    case 0:
        signOn.onHello();
        break;
    case 1:
        signOn.onServerReady();
        break;
    case 2:
        signOn.onVersions();
        break;
    default:
        signOn.onRateInfo(QByteArray(12, '\0'));
        break;
    }
    QCOMPARE(recorder.frames, sent);
    QCOMPARE(int(signOn.step()), after);
    // A step's frames leave together: all queued while held, released once at its end.
    QCOMPARE(recorder.frameGroups, QList<int>(sent.size(), 1));
    QCOMPARE(recorder.calls.first(), QStringLiteral("hold"));
    QCOMPARE(recorder.calls.last(), QStringLiteral("release"));
    QCOMPARE(recorder.depth, 0);
}

void tst_SignOn::rateClassesGivenUp()
{
    // Rate classes no client can keep to: the slot was given up, nothing more is sent.
    Recorder recorder;
    recorder.rateClassesGood = false;
    SignOn signOn(recorder.link());
    signOn.start("C");
    signOn.onHello();
    signOn.onServerReady();
    signOn.onVersions();
    recorder.calls.clear();
    recorder.frames.clear();

    signOn.onRateInfo(QByteArray(7, '\0'));
    QCOMPARE(recorder.calls, (QStringList{"hold", "rates 7", "release"}));
    QVERIFY(recorder.frames.isEmpty());
    QCOMPARE(signOn.step(), SignOn::Step::RateInfo);
}

void tst_SignOn::privacyRightsEndTheSignOn()
{
    QVERIFY(TextFile::writeLines(VisibleListFile::Path, {"111", "not a number", "", "222"}));
    Recorder recorder;
    SignOn signOn(recorder.link());
    signOn.start("C");
    signOn.onPrivacyRights();

    const QStringList keys = SignOn::infoKeys();
    QCOMPARE(recorder.frames,
             (QList<QByteArray>{
                 SignOn::setMessageParams(), SignOn::setLocationInfo(), SignOn::addVisible({"111", "222"}),
                 SignOn::setStatusOnline(), SignOn::clientReady(), SignOn::offlineMessagesRequest(123456),
                 SignOn::infoRequest(123456, 1, keys.at(0)), SignOn::infoRequest(123456, 2, keys.at(1)),
                 SignOn::infoRequest(123456, 3, keys.at(2))}));
    // Signed on once set-status is queued; the post-login actions run with nothing held,
    // between set-status and client-ready; what waited goes before the end is told.
    const QStringList expected{
        "hold",
        "frame 2 > SNAC 4,2",
        "frame 2 > SNAC 2,4",
        "note visible list: 1 lines are not ICQ numbers and were left out",
        "frame 2 > SNAC 9,7",
        "frame 2 ",
        "signed on",
        "release",
        "post-login at 0",
        "hold",
        "frame 2 > SNAC 1,2",
        "frame 2 > SNAC 15,2 (offline messages)",
        "frame 2 > SNAC 15,2 XML (<key>DataFilesIP</key>)",
        "frame 2 > SNAC 15,2 XML (<key>BannersIP</key>)",
        "frame 2 > SNAC 15,2 XML (<key>ChannelsIP</key>)",
        "messages",
        "release",
        "end at 0",
    };
    QCOMPARE(recorder.calls, expected);
    QCOMPARE(signOn.step(), SignOn::Step::Done);
}

QTEST_GUILESS_MAIN(tst_SignOn)
#include "tst_signon.moc"
