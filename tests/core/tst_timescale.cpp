/*
 * Tests TimeScale, the process-wide factor by which program time runs faster or slower than the
 * machine's, together with the clocks and timers built on it. Spans in program time are converted
 * to machine milliseconds for real timers, rounded up and capped at int. SystemClock, NamedTimer
 * and ScaledElapsedTimer report program time. Tests that need a factor set it with setFactor and
 * leave it set, so the factor carries from one function to the next in the order they run. High
 * factors keep each wait of a few program seconds well under a machine second.
 */
#include "core/clock.h"
#include "core/namedtimer.h"
#include "core/timescale.h"
#include "support/namedtimers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A minute of machine time is far above any wait here, so a slow machine does not fail the timed
// checks.
constexpr int Timeout = 60000;
// Timer names as the windows' timers have them; any name does.
static constexpr char AnyTimer[] = "Timer1";

using TestTimers::registeredIntervals;

} // namespace

// The functions run in this order: the first sees the process before any factor is set.
class TestTimeScale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unscaledIsTheMachinesTime();
    void environmentSetsTheFactor();
    void spansConvert_data();
    void spansConvert();
    void clocksRunByTheFactor_data();
    void clocksRunByTheFactor();
    void changingTheFactorNeverStepsBack();
    void namedTimerCountsProgramTime();
    void dueTimeNeverEarlyInProgramTime();
    void elapsedTimerOnProgramTime();
};

void TestTimeScale::unscaledIsTheMachinesTime()
{
    // A factor from the environment would already be in force, so this test can only run without
    // one.
    if (qEnvironmentVariableIsSet("KORVANE_TIME_SCALE"))
        QSKIP("the environment sets a factor");
    QVERIFY(!TimeScale::isScaled());
    QCOMPARE(TimeScale::factor(), 1.0);
    // Without a factor, both conversions hand every span back unchanged, -1 included.
    for (const qint64 ms : {qint64(-1), qint64(0), qint64(1), qint64(999), qint64(1500), qint64(65536)}) {
        QCOMPARE(TimeScale::machineMs(ms), int(ms));
        QCOMPARE(TimeScale::programMs(ms), ms);
    }
    QCOMPARE(TimeScale::machine(std::chrono::seconds(45)), std::chrono::milliseconds(45000));
    // Spans beyond a timer's int are held to it, as the callers held them.
    QCOMPARE(TimeScale::machineMs(qint64(std::numeric_limits<int>::max()) + 5),
             std::numeric_limits<int>::max());
    // The elapsed timer reads as QElapsedTimer does.
    QElapsedTimer machine;
    ScaledElapsedTimer program;
    machine.start();
    program.start();
    QTRY_VERIFY_WITH_TIMEOUT(program.elapsed() >= 20, Timeout);
    const qint64 before = machine.elapsed();
    const qint64 read = program.elapsed();
    // program started just after machine and is read between two machine reads, so it must fall
    // within a millisecond of them.
    QVERIFY(read <= machine.elapsed() + 1 && read + 1 >= before);
    // The wall clock is the machine's own, read the same way.
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    const qint64 wall = SystemClock().msecsSinceEpoch();
    const qint64 wallAfter = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(wallBefore <= wall && wall <= wallAfter);
    // Setting 1 leaves it so.
    TimeScale::setFactor(1);
    QVERIFY(!TimeScale::isScaled());
}

void TestTimeScale::environmentSetsTheFactor()
{
    bool ok = false;
    const double wanted = qEnvironmentVariable("KORVANE_TIME_SCALE").toDouble(&ok);
    if (!ok)
        QSKIP("no KORVANE_TIME_SCALE in the environment");
    // The first test skips when the variable is set, so the factor here is still the one read from
    // it.
    QCOMPARE(TimeScale::factor(), wanted);
    QCOMPARE(TimeScale::isScaled(), wanted != 1);
}

void TestTimeScale::spansConvert_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("program");
    QTest::addColumn<int>("machine");
    QTest::newRow("whole") << 10.0 << qint64(2000) << 200;
    // 15 program ms at factor 10 is 1.5 machine ms, rounded up to 2 so a timer never fires early.
    QTest::newRow("rounded up, never early") << 10.0 << qint64(15) << 2;
    // 0.1 machine ms would round to nothing, so any positive span keeps at least 1.
    QTest::newRow("at least a millisecond") << 10.0 << qint64(1) << 1;
    QTest::newRow("zero stays zero") << 10.0 << qint64(0) << 0;
    QTest::newRow("none stays none") << 10.0 << qint64(-1) << -1;
    QTest::newRow("slower than the machine") << 0.5 << qint64(1500) << 3000;
    // At 0.5 the span would double past int, so it is capped at int's maximum.
    QTest::newRow("beyond an int") << 0.5 << qint64(std::numeric_limits<int>::max())
                                   << std::numeric_limits<int>::max();
}

void TestTimeScale::spansConvert()
{
    QFETCH(double, factor);
    QFETCH(qint64, program);
    QFETCH(int, machine);
    TimeScale::setFactor(factor);
    QCOMPARE(TimeScale::factor(), factor);
    QCOMPARE(TimeScale::machineMs(program), machine);
    QCOMPARE(TimeScale::machine(std::chrono::milliseconds(program)), std::chrono::milliseconds(machine));
    // Converting back must not come out shorter: for example, 2 machine ms at factor 10 gives 20,
    // which is at least 15; the upper bound keeps capped values out of this check.
    if (machine > 0 && machine < 1000000)
        QVERIFY(TimeScale::programMs(machine) >= program);
}

void TestTimeScale::clocksRunByTheFactor_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("ten") << 10.0;
    QTest::newRow("forty") << 40.0;
}

void TestTimeScale::clocksRunByTheFactor()
{
    QFETCH(double, factor);
    TimeScale::setFactor(factor);
    SystemClock clock;
    QElapsedTimer machine;
    machine.start();
    const qint64 steady = clock.steadyMs();
    const qint64 wall = clock.msecsSinceEpoch();
    const QDateTime local = clock.now();
    // Reaching 3000 program ms takes about 300 machine ms at factor 10 and about 75 at 40.
    QTRY_VERIFY_WITH_TIMEOUT(clock.steadyMs() - steady >= 3000, Timeout);
    const qint64 machineBefore = machine.elapsed();
    const qint64 steadyRan = clock.steadyMs() - steady;
    const qint64 wallRan = clock.msecsSinceEpoch() - wall;
    const qint64 localRan = local.msecsTo(clock.now());
    const qint64 machineAfter = machine.elapsed() + 1;
    for (const qint64 ran : {steadyRan, wallRan, localRan}) {
        // Each clock's run must equal the machine's elapsed time times the factor, give or take
        // one factor plus a millisecond for rounding. machineAfter adds one because it is read
        // last.
        QVERIFY2(ran >= qint64(machineBefore * factor) - factor - 1, qPrintable(QString::number(ran)));
        QVERIFY2(ran <= qint64(machineAfter * factor) + factor + 1, qPrintable(QString::number(ran)));
    }
}

void TestTimeScale::changingTheFactorNeverStepsBack()
{
    SystemClock clock;
    qint64 steady = clock.steadyMs();
    qint64 wall = clock.msecsSinceEpoch();
    // Switching factors, including jumps between the extremes, must never make either clock read
    // less than it did before.
    for (const double factor : {1000.0, 0.5, 7.0, 1.0, 1000.0, 0.001, 3.0}) {
        TimeScale::setFactor(factor);
        QCOMPARE(TimeScale::factor(), factor);
        for (int i = 0; i < 100; ++i) {
            const qint64 nextSteady = clock.steadyMs();
            const qint64 nextWall = clock.msecsSinceEpoch();
            QVERIFY(nextSteady >= steady);
            QVERIFY(nextWall >= wall);
            steady = nextSteady;
            wall = nextWall;
        }
    }
    // Out of range factors are held to the range.
    TimeScale::setFactor(1e9);
    QCOMPARE(TimeScale::factor(), 1000.0);
    TimeScale::setFactor(0);
    QCOMPARE(TimeScale::factor(), 0.001);
}

void TestTimeScale::namedTimerCountsProgramTime()
{
    TimeScale::setFactor(50);
    NamedTimer timer(AnyTimer, 5000);
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    timer.setEnabled(true);
    // The machine's timer counts a fiftieth; the timer itself speaks program time.
    QCOMPARE(registeredIntervals(&timer), QList<int>{100});
    QCOMPARE(timer.interval(), 5000);
    // remainingMs also speaks program time, so it never exceeds the 5000 set.
    QVERIFY(timer.remainingMs() > 0 && timer.remainingMs() <= 5000);
    QTRY_VERIFY_WITH_TIMEOUT(ticked.size() >= 2, Timeout);
    timer.setInterval(65536);
    // 65536 / 50 is 1310.72, rounded up to 1311 so the tick is never early.
    QCOMPARE(registeredIntervals(&timer), QList<int>{1311});
}

void TestTimeScale::dueTimeNeverEarlyInProgramTime()
{
    TimeScale::setFactor(25);
    NamedTimer timer{QString::fromLatin1(AnyTimer)};
    // With due-time counting on, the n-th call is expected no earlier than n intervals after the
    // start.
    timer.setCountsToDueTime(true);
    ScaledElapsedTimer since;
    QList<qint64> at;
    timer.setHandler([&] { at.append(since.elapsed()); });
    since.start();
    timer.setInterval(2000);
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 3, Timeout);
    timer.setEnabled(false);
    // At factor 25 each 2000 program ms interval is 80 machine ms; call i, counted from zero, must
    // come at 2000 × (i + 1) program ms or later.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(at.at(i) >= 2000 * (i + 1), qPrintable(QString::number(at.at(i))));
}

void TestTimeScale::elapsedTimerOnProgramTime()
{
    TimeScale::setFactor(30);
    ScaledElapsedTimer timer;
    QVERIFY(!timer.isValid());
    timer.start();
    QVERIFY(timer.isValid());
    // A negative timeout is expected never to expire, as with QElapsedTimer.
    QVERIFY(!timer.hasExpired(-1));
    // 1500 program ms is 50 machine ms at factor 30.
    QTRY_VERIFY_WITH_TIMEOUT(timer.hasExpired(1500), Timeout);
    QVERIFY(timer.elapsed() > 1500);
    // restart returns the span so far, which is past the 1500 already seen.
    const qint64 passed = timer.restart();
    QVERIFY(passed > 1500);
    QVERIFY(timer.elapsed() < passed + 1000000);
    timer.invalidate();
    QVERIFY(!timer.isValid());
}

QTEST_GUILESS_MAIN(TestTimeScale)
#include "tst_timescale.moc"
