/*
 * Tests the Random interface through its two implementations. SystemRandom draws real values.
 * ScriptedRandom hands back queued values and records the bound of each bounded call. Scripted
 * values are clamped into the requested range and an empty queue gives 0, so the tests can drive
 * exact outcomes, including through pick and the array draw. The process-wide instance is swapped
 * with setInstance, and cleanup resets it after each test so no test sees another's scripted
 * instance.
 */
#include "core/random.h"

#include <QTest>

class TestRandom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Random::setInstance(nullptr); }
    void systemRandomStaysInRange();
    void scriptedValuesInOrder();
    void manyAtOnceAsOneAfterAnother();
    void scriptedValuesAreClamped();
    void pick();
    void instanceReplaced();
};

void TestRandom::systemRandomStaysInRange()
{
    SystemRandom random;
    QSet<int> seen;
    // With 2000 draws over five outcomes, each value is all but certain to appear, and the set
    // size at the end shows none was missed.
    for (int i = 0; i < 2000; ++i) {
        const int value = random.bounded(5);
        QVERIFY(value >= 0 && value < 5);
        seen.insert(value);
        const double unit = random.unit();
        QVERIFY(unit >= 0.0 && unit < 1.0);
    }
    QCOMPARE(seen.size(), 5);
    // A bound of zero, below zero or one has a single answer, 0.
    QCOMPARE(random.bounded(0), 0);
    QCOMPARE(random.bounded(-3), 0);
    QCOMPARE(random.bounded(1), 0);
}

void TestRandom::scriptedValuesInOrder()
{
    ScriptedRandom random;
    random.queue({2, 0, 1});
    random.queueUnit(0.25);
    // pending counts only the bounded queue; the queued unit value is held apart from it.
    QCOMPARE(random.pending(), 3);
    QCOMPARE(random.bounded(3), 2);
    QCOMPARE(random.bounded(3), 0);
    QCOMPARE(random.bounded(10), 1);
    QCOMPARE(random.bounded(10), 0); // empty queue
    QCOMPARE(random.unit(), 0.25);
    QCOMPARE(random.unit(), 0.0);
    // Every bounded call is recorded with its bound, including the one served from the empty
    // queue; unit calls are not recorded.
    QCOMPARE(random.requests(), (QList<int>{3, 3, 10, 10}));
}

void TestRandom::manyAtOnceAsOneAfterAnother()
{
    // Drawn at once, they are what the single draws would have given, in order.
    ScriptedRandom scripted;
    scripted.queue({7, 300, 0});
    int drawn[4] = {-1, -1, -1, -1};
    Random &random = scripted;
    // Called through the Random reference, the array form still records one request per element.
    random.bounded(255, drawn, 4);
    // 7 passes, 300 is clamped to 254 (one below 255), and the fourth slot gets 0 because the
    // queue is empty by then.
    QCOMPARE(QList<int>(drawn, drawn + 4), (QList<int>{7, 254, 0, 0}));
    QCOMPARE(scripted.requests(), (QList<int>{255, 255, 255, 255}));

    SystemRandom system;
    QSet<int> seen;
    for (int i = 0; i < 250; ++i) {
        int values[8];
        system.bounded(5, values, 8);
        for (const int value : values) {
            QVERIFY(value >= 0 && value < 5);
            seen.insert(value);
        }
        // Mixed with single draws from the same block.
        const int one = system.bounded(5);
        QVERIFY(one >= 0 && one < 5);
    }
    QCOMPARE(seen.size(), 5);
    int none[3] = {9, 9, 9};
    system.bounded(0, none, 3);
    // A bound of zero overwrites every slot with 0.
    QCOMPARE(QList<int>(none, none + 3), (QList<int>{0, 0, 0}));
}

void TestRandom::scriptedValuesAreClamped()
{
    ScriptedRandom random;
    random.queue({7, -2});
    // 7 is held to 2, one below the bound of 3, and -2 is raised to 0.
    QCOMPARE(random.bounded(3), 2);
    QCOMPARE(random.bounded(3), 0);
}

void TestRandom::pick()
{
    ScriptedRandom random;
    random.queue({1, 0});
    const QStringList answers{"Привет", "Здравствуй"};
    QCOMPARE(random.pick(answers), QStringLiteral("Здравствуй"));
    QCOMPARE(random.pick(answers), QStringLiteral("Привет"));
    // An empty list gives an empty string without a draw, so requests holds only the two bounds of
    // 2.
    QCOMPARE(random.pick({}), QString());
    QCOMPARE(random.requests(), (QList<int>{2, 2}));
}

void TestRandom::instanceReplaced()
{
    QVERIFY(dynamic_cast<SystemRandom *>(&Random::instance()));
    ScriptedRandom scripted;
    scripted.queue(4);
    Random::setInstance(&scripted);
    QCOMPARE(Random::instance().bounded(9), 4);
    // Passing nullptr returns instance() to the SystemRandom default.
    Random::setInstance(nullptr);
    QVERIFY(dynamic_cast<SystemRandom *>(&Random::instance()));
}

QTEST_GUILESS_MAIN(TestRandom)
#include "tst_random.moc"
