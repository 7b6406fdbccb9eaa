// The rate classes a server announces and the pace they set for a session's SNACs.
#include "session/framereader.h"
#include "session/packetreader.h"
#include "session/ratepacer.h"

#include <QFile>
#include <QTest>

namespace {

// The SNAC bodies of the rate replies (1,7) the server sent in a capture.
QList<QByteArray> rateReplies(const QString &fileName)
{
    QFile file(QStringLiteral(KORVANE_TEST_DATA "/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<int, FrameReader> readers;
    QList<QByteArray> bodies;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() != 3 || fields[1] != "S")
            continue;
        for (const QByteArray &bytes : readers[fields[0].toInt()].feed(QByteArray::fromHex(fields[2]))) {
            const FlapFrame frame = FlapFrame::read(bytes);
            if (frame.channel() == 2 && frame.snac().family() == 1 && frame.snac().subtype() == 7)
                bodies.append(frame.snac().data().toByteArray());
        }
    }
    return bodies;
}

RateClass rateClass(quint16 id, quint32 window, quint32 clear, quint32 alert, quint32 current, quint32 max)
{
    return RateClass{id, window, clear, alert, alert / 2, alert / 4, current, max};
}

QByteArray announcement(const QList<RateClass> &classes, const QList<QPair<quint16, quint32>> &pairs,
                        bool withState = true)
{
    PacketWriter w;
    w.u16(quint16(classes.size()));
    for (const RateClass &c : classes) {
        w.u16(c.id).u32(c.window).u32(c.clearLevel).u32(c.alertLevel).u32(c.limitLevel);
        w.u32(c.disconnectLevel).u32(c.currentLevel).u32(c.maxLevel);
        if (withState)
            w.u32(0).u8(0);
    }
    for (const RateClass &c : classes) {
        PacketWriter group;
        quint16 count = 0;
        for (const auto &[id, pair] : pairs) {
            if (id == c.id) {
                group.u32(pair);
                ++count;
            }
        }
        w.u16(c.id).u16(count).bytes(group.data());
    }
    return w.data();
}

} // namespace

Q_DECLARE_METATYPE(RateClass)

class tst_RatePacer : public QObject
{
    Q_OBJECT

private slots:
    void capturedReplies_data();
    void capturedReplies();
    void malformedReplies_data();
    void malformedReplies();
    void levelsAsTheServerCounts_data();
    void levelsAsTheServerCounts();
    void burstKeptAboveAlert_data();
    void burstKeptAboveAlert();
    void serverChangeTakesOver();
    void classWithoutAlertHoldsNothingBack();
    void belowLimitWaitsOnce_data();
    void belowLimitWaitsOnce();
    void classesNobodyCanKeepTo_data();
    void classesNobodyCanKeepTo();
};

void tst_RatePacer::capturedReplies_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("classes");
    QTest::newRow("cpp") << "session-cpp.txt" << -1;
    QTest::newRow("node") << "session-node.txt" << 1;
    QTest::newRow("python") << "session-python.txt" << 5;
}

void tst_RatePacer::capturedReplies()
{
    QFETCH(QString, file);
    QFETCH(int, classes);
    const QList<QByteArray> replies = rateReplies(file);
    QVERIFY2(!replies.isEmpty(), qPrintable(file));
    for (const QByteArray &body : replies) {
        const std::optional<RatePacer::Announcement> parsed = RatePacer::parseRateInfo(body);
        QVERIFY2(parsed, body.toHex().constData());
        if (classes >= 0)
            QCOMPARE(parsed->classes.size(), classes);
        QVERIFY(!parsed->classes.isEmpty());
        for (const RateClass &rate : parsed->classes) {
            QVERIFY(rate.window > 0);
            QVERIFY(rate.alertLevel < rate.maxLevel);
        }
        // A message counts against some class, and a fresh session may send a few at once.
        RatePacer pacer;
        pacer.announce(*parsed, 1000);
        QVERIFY(pacer.isActive());
        QCOMPARE(pacer.waitMs(4, 6, 1000), 0);
    }
    if (file == QLatin1String("session-node.txt")) {
        const RateClass rate = RatePacer::parseRateInfo(replies.first())->classes.first();
        QCOMPARE(rate.window, 80u);
        QCOMPARE(rate.clearLevel, 2500u);
        QCOMPARE(rate.alertLevel, 2000u);
        QCOMPARE(rate.limitLevel, 1500u);
        QCOMPARE(rate.disconnectLevel, 1000u);
        QCOMPARE(rate.currentLevel, 2500u);
        QCOMPARE(rate.maxLevel, 6000u);
    }
}

void tst_RatePacer::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("active");
    const RateClass one = rateClass(1, 80, 2500, 2000, 6000, 6000);
    const QByteArray good = announcement({one}, {{1, 0x00040006}});
    QTest::newRow("well formed") << good << true << true;
    QTest::newRow("without last time and state")
        << announcement({one}, {{1, 0x00040006}}, false) << true << true;
    QTest::newRow("no classes: nothing to keep to") << QByteArray::fromHex("0000") << true << false;
    QTest::newRow("cut short") << good.left(good.size() - 2) << false << false;
    QTest::newRow("trailing bytes") << good + "x" << false << false;
    QTest::newRow("fewer groups than classes")
        << announcement({one, rateClass(2, 20, 4100, 4000, 6900, 7000)}, {{1, 0x00040006}}).chopped(4) << true
        << true;
    QTest::newRow("group of an unknown class")
        << announcement({one}, {}).replace(good.size() - 8, 2, QByteArray::fromHex("0009")) << false << false;
    QTest::newRow("a class without a window")
        << announcement({rateClass(1, 0, 2500, 2000, 6000, 6000)}, {}) << true << false;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void tst_RatePacer::malformedReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QFETCH(bool, active);
    const std::optional<RatePacer::Announcement> parsed = RatePacer::parseRateInfo(body);
    QCOMPARE(parsed.has_value(), readable);
    RatePacer pacer;
    if (parsed)
        pacer.announce(*parsed, 0);
    QCOMPARE(pacer.isActive(), active);
    // A pacer with nothing to keep to never holds a frame back.
    if (!active) {
        for (int i = 0; i < 1000; ++i) {
            QCOMPARE(pacer.waitMs(4, 6, 0), 0);
            pacer.noteSent(4, 6, 0);
        }
    }
}

void tst_RatePacer::levelsAsTheServerCounts_data()
{
    QTest::addColumn<quint32>("window");
    QTest::addColumn<qint64>("level");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("next");
    QTest::newRow("at once") << 80u << qint64(6000) << qint64(0) << qint64(5925);
    QTest::newRow("a second later") << 80u << qint64(2000) << qint64(1000) << qint64(1987);
    QTest::newRow("long idle: capped at max") << 80u << qint64(5990) << qint64(100000) << qint64(6000);
    QTest::newRow("window 1: the gap itself") << 1u << qint64(3000) << qint64(700) << qint64(700);
    QTest::newRow("rounded down") << 3u << qint64(10) << qint64(1) << qint64(7);
}

void tst_RatePacer::levelsAsTheServerCounts()
{
    QFETCH(quint32, window);
    QFETCH(qint64, level);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, next);
    QCOMPARE(RatePacer::nextLevel(rateClass(1, window, 2500, 2000, 6000, 6000), level, elapsed), next);
}

void tst_RatePacer::burstKeptAboveAlert_data()
{
    QTest::addColumn<RateClass>("rate");
    QTest::addColumn<int>("atOnce"); // SNACs that may go before the first wait
    // A real server's class: window 80, alert 2000, clear 2500, level 2500 at the start.
    QTest::newRow("real") << rateClass(1, 80, 2500, 2000, 2500, 6000) << 15;
    QTest::newRow("full level") << rateClass(1, 80, 2500, 2000, 6000, 6000) << 83;
    QTest::newRow("short window") << rateClass(1, 10, 4500, 4300, 8900, 9000) << 6;
    QTest::newRow("clear at alert") << rateClass(1, 20, 100, 100, 150, 150) << 7;
}

void tst_RatePacer::burstKeptAboveAlert()
{
    QFETCH(RateClass, rate);
    QFETCH(int, atOnce);
    RatePacer::Announcement classes;
    classes.classes = {rate};
    classes.classOf.insert(0x00040006, rate.id);
    RatePacer pacer;
    qint64 now = 5000;
    pacer.announce(classes, now);

    // 500 SNACs sent the moment the pacer lets each go; the server's own count of the
    // class never reaches the alert level.
    qint64 serverLevel = rate.currentLevel;
    qint64 serverLast = now;
    int sentAtOnce = 0;
    for (int i = 0; i < 500; ++i) {
        const qint64 wait = pacer.waitMs(4, 6, now);
        QVERIFY(wait >= 0);
        if (wait == 0 && now == 5000)
            ++sentAtOnce;
        now += wait;
        QCOMPARE(pacer.waitMs(4, 6, now), 0);
        pacer.noteSent(4, 6, now);
        serverLevel = RatePacer::nextLevel(rate, serverLevel, now - serverLast);
        serverLast = now;
        QCOMPARE(pacer.level(rate.id), serverLevel);
        QVERIFY2(serverLevel > qint64(rate.alertLevel), qPrintable(QString::number(serverLevel)));
        QVERIFY(serverLevel >= RatePacer::floorLevel(rate));
    }
    QCOMPARE(sentAtOnce, atOnce);
    // The pace then is about one SNAC per floor level in milliseconds, no slower.
    const qint64 before = now;
    for (int i = 0; i < 100; ++i) {
        now += pacer.waitMs(4, 6, now);
        pacer.noteSent(4, 6, now);
    }
    QVERIFY(now - before <= 100 * (RatePacer::floorLevel(rate) + 1));
    // SNACs of other pairs count against the lowest class, the default.
    QVERIFY(pacer.waitMs(1, 0x1E, now) > 0);
}

void tst_RatePacer::serverChangeTakesOver()
{
    const RateClass rate = rateClass(3, 20, 4100, 4000, 6900, 7000);
    RatePacer pacer;
    pacer.announce(*RatePacer::parseRateInfo(announcement({rate}, {{3, 0x00040006}})), 0);
    QCOMPARE(pacer.waitMs(4, 6, 0), 0);

    // The server saw the level lower than we did (a slow network): its word counts.
    PacketWriter change;
    change.u16(2).u16(3).u32(20).u32(4100).u32(4000).u32(3000).u32(2000).u32(3900).u32(7000).u32(0).u8(0);
    const std::optional<RateClass> changed = RatePacer::parseRateChange(change.data());
    QVERIFY(changed);
    QCOMPARE(changed->currentLevel, 3900u);
    pacer.update(*changed, 10);
    QCOMPARE(pacer.level(3), 3900);
    // Below the floor the pace is the floor's, not a pause until one send would reach it:
    // each send lifts the level, none takes it nearer the limit.
    const qint64 floor = RatePacer::floorLevel(*changed);
    qint64 now = 10;
    qint64 level = 3900;
    for (int send = 0; send < 50; ++send) {
        const qint64 wait = pacer.waitMs(4, 6, now);
        QVERIFY2(wait > 0 && wait <= floor + changed->window, qPrintable(QString::number(wait)));
        now += wait;
        pacer.noteSent(4, 6, now);
        QVERIFY2(pacer.level(3) > level || pacer.level(3) >= floor,
                 qPrintable(QString::number(pacer.level(3))));
        level = pacer.level(3);
    }
    QVERIFY2(level > 3900 + 50 && level <= floor, qPrintable(QString::number(level)));

    // A change for a class never announced, or cut short, changes nothing.
    PacketWriter other;
    other.u16(2).u16(9).u32(20).u32(4100).u32(4000).u32(3000).u32(2000).u32(0).u32(7000).u32(0).u8(0);
    pacer.update(*RatePacer::parseRateChange(other.data()), 10);
    QCOMPARE(pacer.level(9), -1);
    QVERIFY(!RatePacer::parseRateChange(change.data().left(20)));
}

void tst_RatePacer::classWithoutAlertHoldsNothingBack()
{
    // A class whose alert level is 0 never warns: a level cannot fall below it. However
    // many SNACs go in one millisecond, none waits.
    const RateClass rate = rateClass(1, 80, 0, 0, 7900, 8000);
    RatePacer::Announcement classes;
    classes.classes = {rate};
    classes.classOf.insert(0x00040006, rate.id);
    RatePacer pacer;
    pacer.announce(classes, 5000);
    for (int i = 0; i < 10000; ++i) {
        QCOMPARE(pacer.waitMs(4, 6, 5000), 0);
        pacer.noteSent(4, 6, 5000);
    }
    QCOMPARE(pacer.steadyIntervalMs(4, 6), 0);
}

void tst_RatePacer::belowLimitWaitsOnce_data()
{
    QTest::addColumn<RateClass>("rate");
    QTest::addColumn<qint64>("level");
    QTest::addColumn<qint64>("leastWait");
    QTest::addColumn<qint64>("mostWait");
    // The real class: window 80, clear 2500, alert 2000, limit 1500, disconnect 800.
    const RateClass real{1, 80, 2500, 2000, 1500, 800, 1000, 6000};
    QTest::newRow("warned to 1000") << real << qint64(1000) << qint64(41000) << qint64(42500);
    QTest::newRow("announced at 1200") << real << qint64(1200) << qint64(25200) << qint64(26500);
    QTest::newRow("at the disconnect level") << real << qint64(800) << qint64(56800) << qint64(58500);
    QTest::newRow("just under the limit") << real << qint64(1499) << qint64(1500) << qint64(3000);
    const RateClass shortWindow{3, 20, 4100, 4000, 3000, 2000, 2500, 7000};
    QTest::newRow("short window") << shortWindow << qint64(2500) << qint64(12500) << qint64(13500);
}

void tst_RatePacer::belowLimitWaitsOnce()
{
    // Below the limit the server refuses every SNAC, and a refused one still counts: sending
    // at the floor's pace would lose a message every few seconds until the level crawled
    // back. One pause until a send reaches the limit loses none.
    QFETCH(RateClass, rate);
    QFETCH(qint64, level);
    QFETCH(qint64, leastWait);
    QFETCH(qint64, mostWait);
    RatePacer::Announcement classes;
    classes.classes = {rate};
    classes.classOf.insert(0x00040006, rate.id);
    RatePacer pacer;
    pacer.announce(classes, 0);
    RateClass warned = rate;
    warned.currentLevel = quint32(level);
    pacer.update(warned, 1000);
    QCOMPARE(pacer.level(rate.id), level);

    const qint64 first = pacer.waitMs(4, 6, 1000);
    QVERIFY2(first >= leastWait && first <= mostWait, qPrintable(QString::number(first)));
    // Nothing goes sooner, however often it is asked.
    QVERIFY(pacer.waitMs(4, 6, 1000 + first / 2) > 0);
    qint64 now = 1000 + first;
    QCOMPARE(pacer.waitMs(4, 6, now), 0);
    // Every send from here on, as the server counts it, keeps the level at the limit or above,
    // and none waits longer than the floor's pace.
    qint64 serverLevel = level;
    qint64 serverLast = 1000;
    for (int send = 0; send < 200; ++send) {
        now += pacer.waitMs(4, 6, now);
        serverLevel = RatePacer::nextLevel(rate, serverLevel, now - serverLast);
        serverLast = now;
        QVERIFY2(serverLevel >= rate.limitLevel,
                 qPrintable(QStringLiteral("send %1 at level %2").arg(send).arg(serverLevel)));
        pacer.noteSent(4, 6, now);
        QCOMPARE(pacer.level(rate.id), serverLevel);
        if (send > 0) {
            const qint64 wait = pacer.waitMs(4, 6, now);
            QVERIFY2(wait <= RatePacer::floorLevel(rate) + rate.window, qPrintable(QString::number(wait)));
        }
    }
}

void tst_RatePacer::classesNobodyCanKeepTo_data()
{
    QTest::addColumn<RateClass>("rate");
    QTest::addColumn<bool>("canBeMet");
    QTest::newRow("real") << RateClass{1, 80, 2500, 2000, 1500, 800, 6000, 6000} << true;
    QTest::newRow("real at a level of 1200") << RateClass{1, 80, 2500, 2000, 1500, 800, 1200, 6000} << true;
    QTest::newRow("captured, short window") << RateClass{5, 10, 4500, 4300, 3200, 2000, 8900, 9000} << true;
    QTest::newRow("never warns") << RateClass{1, 80, 0, 0, 0, 0, 7900, 8000} << true;
    QTest::newRow("floor above the maximum") << RateClass{1, 80, 2500, 2000, 1500, 800, 1200, 1200} << false;
    QTest::newRow("limit above the maximum") << RateClass{1, 80, 2500, 2000, 1500, 800, 1000, 1000} << false;
    QTest::newRow("absurd window") << RateClass{1, 4000000, 2500, 2000, 1500, 800, 6000, 6000} << false;
    QTest::newRow("no window") << RateClass{1, 0, 2500, 2000, 1500, 800, 6000, 6000} << false;
}

void tst_RatePacer::classesNobodyCanKeepTo()
{
    QFETCH(RateClass, rate);
    QFETCH(bool, canBeMet);
    QCOMPARE(RatePacer::canBeMet(rate), canBeMet);
    if (rate.window == 0)
        return; // such a class is left out, as before
    // Announced or told in a change, the pacer names it.
    RatePacer::Announcement classes;
    classes.classes = {rate};
    RatePacer announced;
    announced.announce(classes, 0);
    QCOMPARE(!announced.unmetClass().has_value(), canBeMet);
    if (!canBeMet)
        QCOMPARE(announced.unmetClass()->id, rate.id);

    RateClass good{rate.id, 80, 2500, 2000, 1500, 800, 6000, 6000};
    classes.classes = {good};
    RatePacer changed;
    changed.announce(classes, 0);
    QVERIFY(!changed.unmetClass());
    changed.update(rate, 10);
    QCOMPARE(!changed.unmetClass().has_value(), canBeMet);
    // A new connection starts without it.
    changed.reset();
    QVERIFY(!changed.unmetClass());
}

QTEST_MAIN(tst_RatePacer)
#include "tst_ratepacer.moc"
