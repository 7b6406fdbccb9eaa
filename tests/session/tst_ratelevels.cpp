// The session under a server that enforces the rate class real ICQ servers hold ordinary
// messages to (window 80, clear 2500, alert 2000, limit 1500, disconnect 800): a level
// the server sets below its limit costs one wait, not refused messages; a message the
// server refuses anyway goes again, in its place; a class that cannot be kept to is
// reported and the log-in given up, to be tried again.
#include "files/connectionlogfile.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "storage/textfile.h"
#include "support/onlinebot.h"
#include "tools/server/oscarserver.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The wait below the limit is about 41 s from a level of 1000, and what follows goes at
// one message every 2 s or so.
constexpr int Timeout = 240000;

QString user(int n)
{
    return QString::number(720000 + n);
}

QString lastLogEvent()
{
    return TextFile::readLines(ConnectionLogFile::filePath()).value(0).section(QStringLiteral(" - "), 2);
}

} // namespace

Q_DECLARE_METATYPE(RateLimit)

class tst_RateLevels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void levelBelowTheLimitLosesNoMessage_data();
    void levelBelowTheLimitLosesNoMessage();
    void firstClassBelowTheLimitSignsOn();
    void classNobodyCanKeepToIsReported_data();
    void classNobodyCanKeepToIsReported();

private:
    std::unique_ptr<OnlineBotFixture> m_online;
};

void tst_RateLevels::init()
{
    m_online = std::make_unique<OnlineBotFixture>();
    m_online->bot->setTimeout(Timeout);
}

void tst_RateLevels::cleanup()
{
    const int sequenceErrors = m_online->bot->server().sequenceErrors();
    m_online.reset();
    QCOMPARE(sequenceErrors, 0);
}

void tst_RateLevels::levelBelowTheLimitLosesNoMessage_data()
{
    QTest::addColumn<bool>("told");
    QTest::addColumn<quint32>("level");
    // The server's warning names the level: the bot waits before it sends.
    QTest::newRow("warned to 1000") << true << 1000u;
    // The server says nothing until it refuses (its level just under the limit, so the
    // refusals of a burst do not reach the disconnect level): the refused go again.
    QTest::newRow("refused unwarned") << false << 1490u;
}

void tst_RateLevels::levelBelowTheLimitLosesNoMessage()
{
    QFETCH(bool, told);
    QFETCH(quint32, level);
    OnlineBot &bot = *m_online->bot;
    bot.server().setRateLimit(RateLimit{});
    QVERIFY(bot.logIn());
    QTRY_VERIFY_WITH_TIMEOUT(bot.session().isSignedOn(1), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bot.session().slot(1).pacedFrames(), 0, Timeout);

    QVERIFY(bot.server().setRateLevel(bot.uin(), level, told ? 2 : 0));
    if (told)
        QTRY_COMPARE_WITH_TIMEOUT(bot.session().ratePacer(1)->level(1), qint64(level), Timeout);
    constexpr int Users = 3;
    constexpr int Each = 6;
    for (int i = 0; i < Users * Each; ++i)
        QVERIFY(bot.session().sendMessageOn(1, QStringLiteral("ответ %1").arg(i), user(i % Users)));
    for (int u = 0; u < Users; ++u) {
        QStringList expected;
        for (int i = u; i < Users * Each; i += Users)
            expected.append(QStringLiteral("ответ %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo(user(u)), expected, Timeout);
    }
    if (told)
        QCOMPARE(bot.server().rateRefusals(), 0);
    else
        QVERIFY(bot.server().rateRefusals() > 0);
    QCOMPARE(bot.server().rateDisconnects(), 0);
    QVERIFY(bot.server().isOnline(bot.uin()));
    QCOMPARE(bot.session().slot(1).pacedFrames(), 0);
}

void tst_RateLevels::firstClassBelowTheLimitSignsOn()
{
    // The rate reply itself puts the number at 1200: the sign-on waits for the class and
    // ends, however long past the log-in time-out the wait takes it.
    OnlineBot &bot = *m_online->bot;
    RateLimit limit;
    limit.startLevel = 1200;
    bot.server().setRateLimit(limit);
    QSignalSpy failed(&bot.session(), &IcqSession::loginFailed);
    QSignalSpy signedOn(&bot.session(), &IcqSession::signedOn);
    QVERIFY(bot.logIn());
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    QVERIFY(failed.isEmpty());
    QCOMPARE(bot.server().rateRefusals(), 0);
    QCOMPARE(bot.server().rateDisconnects(), 0);
    QVERIFY(bot.session().sendMessageOn(1, QStringLiteral("ответ"), user(0)));
    QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo(user(0)), QStringList{QStringLiteral("ответ")}, Timeout);
    QCOMPARE(bot.server().rateRefusals(), 0);
}

void tst_RateLevels::classNobodyCanKeepToIsReported_data()
{
    QTest::addColumn<RateLimit>("limit");
    QTest::addColumn<bool>("atSignOn");
    RateLimit floorAboveMax;
    floorAboveMax.maxLevel = 1800;
    floorAboveMax.startLevel = 1800;
    QTest::newRow("floor above the maximum") << floorAboveMax << true;
    RateLimit absurdWindow;
    absurdWindow.window = 4000000;
    QTest::newRow("absurd window") << absurdWindow << true;
    QTest::newRow("told while signed on") << floorAboveMax << false;
}

void tst_RateLevels::classNobodyCanKeepToIsReported()
{
    QFETCH(RateLimit, limit);
    QFETCH(bool, atSignOn);
    OnlineBot &bot = *m_online->bot;
    QSignalSpy failed(&bot.session(), &IcqSession::loginFailed);
    QSignalSpy lost(&bot.session(), &IcqSession::sessionLost);
    const QString reported = ConnectionLog::UnmetRateText.arg(bot.uin()).arg(1);
    if (atSignOn) {
        bot.server().setRateLimit(limit);
        bot.session().setMainPassword(QString::fromLatin1(OnlineBot::DefaultPassword));
        bot.session().startLogin(1, bot.uin(), QStringLiteral("127.0.0.1"), bot.server().loginPort());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Timeout);
        QVERIFY(lost.isEmpty());
    } else {
        bot.server().setRateLimit(RateLimit{});
        QVERIFY(bot.logIn());
        QTRY_VERIFY_WITH_TIMEOUT(bot.session().isSignedOn(1), Timeout);
        // A change that takes the class's maximum below its floor.
        bot.server().setRateLimit(limit);
        QVERIFY(bot.server().setRateLevel(bot.uin(), 1800, 1));
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, Timeout);
    }
    QCOMPARE(lastLogEvent(), reported);
    QVERIFY(!bot.session().loginInProgress(1));
    QVERIFY(!bot.session().isSignedOn(1));
    // Nothing stays in the way of the next log-in.
    bot.server().setRateLimit(RateLimit{});
    QVERIFY(bot.logIn());
    QTRY_VERIFY_WITH_TIMEOUT(bot.session().isSignedOn(1), Timeout);
}

QTEST_MAIN(tst_RateLevels)
#include "tst_ratelevels.moc"
