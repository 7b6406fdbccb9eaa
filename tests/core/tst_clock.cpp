/*
 * Checks the program's time source: a process-wide Clock instance, a FixedClock that moves only
 * when told to, a LocalSecond helper that turns epoch milliseconds into the local time of their
 * second, and SystemClock::settleTimeZone's handling of the TZ variable. The instance is a
 * SystemClock unless a test installs another one. Tests that install a clock rely on cleanup() to
 * put the default back after each test function, so no replaced instance carries over to the next
 * test.
 */
#include "core/clock.h"

#include <QFileInfo>
#include <QTest>

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function. A FixedClock installed by a test lives on that test's stack,
    // so it must not be left behind as the instance once the test returns.
    void cleanup() { Clock::setInstance(nullptr); }
    void systemClockByDefault();
    void fixedClockStandsStill();
    void fixedClockMoves();
    void instanceReplaced();
    void localSecondKeyedBySecond_data();
    void localSecondKeyedBySecond();
    void systemClockThisSecond();
    void fixedClockThisSecond();
    void timeZoneSettled_data();
    void timeZoneSettled();
};

void TestClock::systemClockByDefault()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Clock::instance().now();
    const QDateTime after = QDateTime::currentDateTime();
    // Two readings of the real clock bracket the call, which shows that now() reads the current
    // time and not a stored one.
    QVERIFY(before <= now && now <= after);
    QVERIFY(dynamic_cast<SystemClock *>(&Clock::instance()));
}

void TestClock::fixedClockStandsStill()
{
    FixedClock clock(QDateTime(QDate(2008, 3, 5), QTime(23, 59, 59)));
    QCOMPARE(clock.now(), QDateTime(QDate(2008, 3, 5), QTime(23, 59, 59)));
    QCOMPARE(clock.now(), clock.now());
    QCOMPARE(clock.today(), QDate(2008, 3, 5));
    QCOMPARE(clock.time(), QTime(23, 59, 59));
}

void TestClock::fixedClockMoves()
{
    FixedClock clock(QDateTime(QDate(2008, 3, 5), QTime(23, 59, 59)));
    // From 23:59:59, one second rolls over both the date and the time, so today() and time() must
    // both come from the same moved instant.
    clock.advanceSecs(1);
    QCOMPARE(clock.today(), QDate(2008, 3, 6));
    QCOMPARE(clock.time(), QTime(0, 0, 0));
    // Adding 1500 ms to 00:00:00 gives 00:00:01.500, so milliseconds are kept and not rounded to
    // the second.
    clock.advanceMs(1500);
    QCOMPARE(clock.time(), QTime(0, 0, 1, 500));
    clock.advanceDays(-1);
    QCOMPARE(clock.today(), QDate(2008, 3, 5));
    clock.set(QDateTime(QDate(2010, 1, 1), QTime(12, 0)));
    QCOMPARE(clock.now(), QDateTime(QDate(2010, 1, 1), QTime(12, 0)));
}

void TestClock::localSecondKeyedBySecond_data()
{
    QTest::addColumn<QList<qint64>>("reads");
    // Local midnight, so the day changes between two reads a millisecond apart.
    const qint64 midnight = QDateTime(QDate(2026, 12, 14), QTime(0, 0)).toMSecsSinceEpoch();
    QTest::newRow("one second, many reads")
        << QList<qint64>{midnight + 5000, midnight + 5001, midnight + 5999};
    QTest::newRow("the next second at once")
        << QList<qint64>{midnight + 5999, midnight + 6000, midnight + 5999};
    QTest::newRow("a day change at once")
        << QList<qint64>{midnight - 1, midnight, midnight - 1000, midnight + 1};
    QTest::newRow("back and forth") << QList<qint64>{midnight + 86'400'000, midnight, midnight + 86'400'000};
}

void TestClock::localSecondKeyedBySecond()
{
    QFETCH(QList<qint64>, reads);
    LocalSecond second;
    for (const qint64 ms : std::as_const(reads)) {
        // This floors ms to the start of its second, and it also works before the epoch. For ms =
        // -1, C++ gives -1 % 1000 = -1, so (-1 + 1000) % 1000 = 999 and start = -1000, not 0.
        const qint64 start = ms - (ms % 1000 + 1000) % 1000;
        // Each read is the local time of its own second, never one kept from another.
        QCOMPARE(second.at(ms), QDateTime::fromMSecsSinceEpoch(start));
        QCOMPARE(second.at(ms).timeSpec(), Qt::LocalTime);
    }
}

void TestClock::systemClockThisSecond()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Clock::instance().thisSecond();
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(now.time().msec(), 0);
    QCOMPARE(now.timeSpec(), Qt::LocalTime);
    // The lower bound drops the milliseconds of before, because thisSecond() may lie up to 999 ms
    // before the first reading. For example, a before of 10:00:00.400 allows a result of
    // 10:00:00.000.
    QVERIFY(before.addMSecs(-before.time().msec()) <= now && now <= after);
}

void TestClock::fixedClockThisSecond()
{
    // A test's clock gives what it is set to.
    FixedClock clock(QDateTime(QDate(2008, 3, 5), QTime(23, 59, 59, 250)));
    // The 250 ms are kept, so the result is not floored to 23:59:59.000 the way the system clock's
    // is.
    QCOMPARE(clock.thisSecond(), clock.now());
}

void TestClock::instanceReplaced()
{
    FixedClock clock;
    Clock::setInstance(&clock);
    QCOMPARE(&Clock::instance(), static_cast<Clock *>(&clock));
    // A FixedClock built without arguments starts at 2008-03-05 09:05:07, as this comparison
    // requires.
    QCOMPARE(Clock::instance().now(), QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)));
    clock.advanceSecs(60);
    QCOMPARE(Clock::instance().time(), QTime(9, 6, 7));
    // Passing nullptr puts the SystemClock back as the instance.
    Clock::setInstance(nullptr);
    QVERIFY(dynamic_cast<SystemClock *>(&Clock::instance()));
}

void TestClock::timeZoneSettled_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Without TZ, settleTimeZone is expected to point TZ at the machine's zone file with a leading
    // colon, or to leave TZ unset when /etc/localtime does not exist.
    const QByteArray machine = QFileInfo::exists(QStringLiteral("/etc/localtime")) ? ":/etc/localtime" : "";
    QTest::newRow("unset: the machine's zone file") << false << QByteArray() << machine;
    QTest::newRow("a zone of the operator's stays")
        << true << QByteArray("Europe/Moscow") << QByteArray("Europe/Moscow");
    QTest::newRow("empty (UTC) stays") << true << QByteArray() << QByteArray();
}

void TestClock::timeZoneSettled()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The test's own TZ is saved, including whether it was set at all, so that it can be put back
    // before any QCOMPARE below can return early.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    if (set)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    SystemClock::settleTimeZone();
    const bool isSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray now = qgetenv("TZ");
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    // A TZ that is set but empty must stay set, so whether TZ is set is compared separately from
    // its value.
    QCOMPARE(isSet, set || !after.isEmpty());
    QCOMPARE(now, after);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
