/*
 * Checks NamedTimer and TimerRegistry. NamedTimer is a QObject timer with a name, an interval, an
 * enabled flag and an optional handler that runs before the ticked signal. TimerRegistry makes,
 * finds and lists such timers by name. Most tests read the timer's real registration from the
 * event dispatcher through registeredIntervals or registeredTimers, so they check what the event
 * loop will do rather than the object's fields. An interval of zero or less leaves a timer enabled
 * but not running. Whole-second intervals register as very coarse timers, while other intervals
 * and due-time timers stay precise.
 */
#include "core/namedtimer.h"
#include "support/namedtimers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

namespace {

// Timer names as the windows' timers have them; any name does.
static constexpr char AnyTimer[] = "Timer1";
static constexpr char PeriodicTimer[] = "Timer2";
static constexpr char FirstTimer[] = "Timer4";
static constexpr char SecondTimer[] = "Timer5";

using TestTimers::registeredIntervals;

} // namespace

class TestNamedTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsOffWithItsInterval();
    void enabledTimerTicksRepeatedly();
    void zeroIntervalNeverTicks();
    void negativeIntervalIsZero();
    void disablingStopsTicks();
    void setIntervalRestartsCountdown_data();
    void setIntervalRestartsCountdown();
    void setIntervalOnStoppedTimerDoesNotStartIt();
    void enablingEnabledTimerKeepsCountdown();
    void disableAndEnableRestartsCountdown();
    void startSetsIntervalAndEnables();
    void longIntervalsWork();
    void wholeSecondsShareAWakeUp_data();
    void wholeSecondsShareAWakeUp();
    void wholeSecondTimersTickTogether();
    void dueTimeKeepsToTheMillisecond_data();
    void dueTimeKeepsToTheMillisecond();
    void earlyEventWaitsForTheDueTime_data();
    void earlyEventWaitsForTheDueTime();
    void handlerNeverEnteredTwice();
    void handlerReenteredThroughNestedLoop();
    void tickedAfterHandler();
    void manualTickWhenDisabled();
    void handlerReplacedWhileRunning();
    void handlerDeletesItsTimer();
    void registryAddsOnce();
    void registryAttach();
    void registryListsOwnedTimers();
};

void TestNamedTimer::startsOffWithItsInterval()
{
    // A new timer holds its interval but is neither enabled nor registered with the dispatcher.
    NamedTimer timer(AnyTimer, 500);
    QCOMPARE(timer.name(), QString::fromLatin1(AnyTimer));
    QCOMPARE(timer.objectName(), QString::fromLatin1(AnyTimer));
    QCOMPARE(timer.interval(), 500);
    QVERIFY(!timer.isEnabled());
    QVERIFY(!timer.isRunning());
    QVERIFY(registeredIntervals(&timer).isEmpty());
}

void TestNamedTimer::enabledTimerTicksRepeatedly()
{
    NamedTimer timer("t", 10);
    int handled = 0;
    timer.setHandler([&] { ++handled; });
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    timer.setEnabled(true);
    QVERIFY(timer.isRunning());
    // Enabling registers exactly one dispatcher timer at the given interval.
    QCOMPARE(registeredIntervals(&timer), QList<int>{10});
    QTRY_VERIFY_WITH_TIMEOUT(ticked.count() >= 3, 30000);
    // The handler runs once per ticked emission, so the two counts stay equal.
    QCOMPARE(handled, int(ticked.count()));
}

void TestNamedTimer::zeroIntervalNeverTicks()
{
    NamedTimer zero("zero", 0);
    NamedTimer reference("reference", 5);
    QSignalSpy zeroTicked(&zero, &NamedTimer::ticked);
    QSignalSpy referenceTicked(&reference, &NamedTimer::ticked);
    zero.setEnabled(true);
    reference.setEnabled(true);
    QVERIFY(zero.isEnabled());
    // A timer with a 0 interval is enabled but never registered, so isRunning is false.
    QVERIFY(!zero.isRunning());
    QVERIFY(registeredIntervals(&zero).isEmpty());
    // While a 5 ms timer ticks ten times, the 0 ms one never does.
    QTRY_VERIFY_WITH_TIMEOUT(referenceTicked.count() >= 10, 30000);
    QCOMPARE(zeroTicked.count(), 0);

    // Setting 0 on a running timer stops it.
    reference.setInterval(0);
    QVERIFY(reference.isEnabled());
    QVERIFY(!reference.isRunning());
    QVERIFY(registeredIntervals(&reference).isEmpty());
}

void TestNamedTimer::negativeIntervalIsZero()
{
    NamedTimer timer("t", -5);
    // Negative values are clamped to 0, both at construction and in setInterval, and they act as 0
    // when the timer is enabled.
    QCOMPARE(timer.interval(), 0);
    timer.setInterval(-100);
    QCOMPARE(timer.interval(), 0);
    timer.setEnabled(true);
    QVERIFY(!timer.isRunning());
    QVERIFY(registeredIntervals(&timer).isEmpty());
}

void TestNamedTimer::disablingStopsTicks()
{
    NamedTimer timer("t", 5);
    NamedTimer reference("reference", 5);
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    QSignalSpy referenceTicked(&reference, &NamedTimer::ticked);
    timer.setEnabled(true);
    // Waits for one real tick first, so the stop below acts on a timer that has already fired.
    QVERIFY(ticked.wait(30000));
    timer.setEnabled(false);
    QVERIFY(!timer.isRunning());
    QVERIFY(registeredIntervals(&timer).isEmpty());
    // The reference timer gives the loop time to deliver any late tick of the stopped timer. The
    // stopped timer's count must not move in the meantime.
    const auto ticksWhenStopped = ticked.count();
    reference.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(referenceTicked.count() >= 10, 30000);
    QCOMPARE(ticked.count(), ticksWhenStopped);
}

// The countdown tests race two timers of equal interval started together. Qt fires
// due timers in the order of their deadlines, so which one ticks first tells whether a
// call restarted the countdown, however late the event loop runs.
struct Race
{
    // Both handlers append their timer's name to order, so the first element of order tells which
    // timer ticked first.
    explicit Race(int intervalMs)
        : subject("subject", intervalMs)
        , control("control", intervalMs)
    {
        subject.setHandler([this] { order.append(QStringLiteral("subject")); });
        control.setHandler([this] { order.append(QStringLiteral("control")); });
    }
    NamedTimer subject;
    NamedTimer control;
    QStringList order;
};

void TestNamedTimer::setIntervalRestartsCountdown_data()
{
    QTest::addColumn<bool>("start");
    QTest::newRow("setInterval") << false;
    QTest::newRow("start") << true;
}

void TestNamedTimer::setIntervalRestartsCountdown()
{
    QFETCH(bool, start);
    // The 1000 ms interval leaves a wide gap: the action at 100 ms comes long before either tick.
    Race race(1000);
    race.subject.setEnabled(true);
    race.control.setEnabled(true);
    bool actedBeforeTicks = false;
    QTimer::singleShot(100, &race.subject, [&] {
        // If a tick had already come, the race would prove nothing, so this is recorded and
        // checked after the race.
        actedBeforeTicks = race.order.isEmpty();
        // Even the same value restarts.
        if (start)
            race.subject.start(1000);
        else
            race.subject.setInterval(1000);
    });
    // Waits for both first ticks. A restarted subject is due about 1100 ms after the start, which
    // is after control at about 1000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(race.order.size() >= 2, true, 30000);
    QVERIFY(actedBeforeTicks);
    QCOMPARE(race.order.first(), QStringLiteral("control"));
}

void TestNamedTimer::setIntervalOnStoppedTimerDoesNotStartIt()
{
    NamedTimer timer("t", 0);
    // On a disabled timer, setInterval only stores the value.
    timer.setInterval(100);
    QVERIFY(!timer.isEnabled());
    QVERIFY(!timer.isRunning());
    QVERIFY(registeredIntervals(&timer).isEmpty());
}

void TestNamedTimer::enablingEnabledTimerKeepsCountdown()
{
    Race race(1000);
    race.subject.setEnabled(true);
    race.control.setEnabled(true);
    bool actedBeforeTicks = false;
    QTimer::singleShot(100, &race.subject, [&] {
        actedBeforeTicks = race.order.isEmpty();
        // Enabling a running timer must not restart its countdown, so subject, which was enabled
        // first, still ticks first.
        race.subject.setEnabled(true);
    });
    QTRY_COMPARE_WITH_TIMEOUT(race.order.size() >= 2, true, 30000);
    QVERIFY(actedBeforeTicks);
    QCOMPARE(race.order.first(), QStringLiteral("subject"));
}

void TestNamedTimer::startSetsIntervalAndEnables()
{
    NamedTimer timer("t", 0);
    // start sets the interval and enables the timer in one call, registering 250 ms.
    timer.start(250);
    QVERIFY(timer.isEnabled());
    QCOMPARE(timer.interval(), 250);
    QCOMPARE(registeredIntervals(&timer), QList<int>{250});
    // A start with 0 enables a timer that never ticks, as setInterval(0) would.
    timer.start(0);
    QVERIFY(timer.isEnabled());
    QVERIFY(!timer.isRunning());
    QVERIFY(registeredIntervals(&timer).isEmpty());
}

void TestNamedTimer::disableAndEnableRestartsCountdown()
{
    Race race(1000);
    race.subject.setEnabled(true);
    race.control.setEnabled(true);
    bool actedBeforeTicks = false;
    QTimer::singleShot(100, &race.subject, [&] {
        actedBeforeTicks = race.order.isEmpty();
        // Disabling and then enabling restarts the countdown from this point, about 100 ms after
        // control's, so control ticks first.
        race.subject.setEnabled(false);
        race.subject.setEnabled(true);
    });
    QTRY_COMPARE_WITH_TIMEOUT(race.order.size() >= 2, true, 30000);
    QVERIFY(actedBeforeTicks);
    QCOMPARE(race.order.first(), QStringLiteral("control"));
}

void TestNamedTimer::wholeSecondsShareAWakeUp_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("type");
    QTest::newRow("1 ms") << 1 << int(Qt::PreciseTimer);
    QTest::newRow("100 ms") << 100 << int(Qt::PreciseTimer);
    QTest::newRow("999 ms") << 999 << int(Qt::PreciseTimer);
    QTest::newRow("1500 ms") << 1500 << int(Qt::PreciseTimer);
    // Whole-second intervals (1000 and 60000) register as very coarse timers. 1, 100, 999 and 1500
    // ms stay precise.
    QTest::newRow("1 s") << 1000 << int(Qt::VeryCoarseTimer);
    QTest::newRow("60 s") << 60000 << int(Qt::VeryCoarseTimer);
}

void TestNamedTimer::wholeSecondsShareAWakeUp()
{
    QFETCH(int, interval);
    QFETCH(int, type);
    NamedTimer timer(AnyTimer, interval);
    timer.setEnabled(true);
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(int(timers.first().timerType), type);
    // Changing the interval changes the type. The 1000 ms row goes to 250 (precise), and every
    // other row goes to 1000 (very coarse).
    timer.setInterval(interval == 1000 ? 250 : 1000);
    QCOMPARE(int(QAbstractEventDispatcher::instance()->registeredTimers(&timer).first().timerType),
             int(interval == 1000 ? Qt::PreciseTimer : Qt::VeryCoarseTimer));
}

void TestNamedTimer::dueTimeKeepsToTheMillisecond_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("500 ms") << 500;
    QTest::newRow("2 s") << 2000;
    QTest::newRow("60 s") << 60000;
}

// A one-shot countdown to a due time (an answer's delay) never takes the whole-second
// rule of periodic ticks, which may tick half a second early.
void TestNamedTimer::dueTimeKeepsToTheMillisecond()
{
    QFETCH(int, interval);
    NamedTimer timer(AnyTimer);
    // Due time is set before the interval and before enabling, so the first registration is
    // already precise at the exact interval.
    timer.setCountsToDueTime(true);
    timer.setInterval(interval);
    timer.setEnabled(true);
    auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerType, Qt::PreciseTimer);
    QCOMPARE(timers.first().interval, interval);

    // Set on a running periodic timer: the countdown goes on, to the millisecond.
    NamedTimer periodic(PeriodicTimer, 60000);
    periodic.setEnabled(true);
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(&periodic).first().timerType,
             Qt::VeryCoarseTimer);
    // Turning on due time for a running 60 s timer re-registers it as precise for the time still
    // left. That is why the interval is checked as at most 60000 and above 30000, not as equal to
    // 60000.
    periodic.setCountsToDueTime(true);
    timers = QAbstractEventDispatcher::instance()->registeredTimers(&periodic);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerType, Qt::PreciseTimer);
    QVERIFY(timers.first().interval <= 60000 && timers.first().interval > 30000);
}

void TestNamedTimer::earlyEventWaitsForTheDueTime_data()
{
    QTest::addColumn<bool>("dueTime");
    QTest::newRow("due time") << true;
    QTest::newRow("periodic") << false;
}

// A timer event that comes before the due time (a coarse timer's wake-up, a clock slip)
// ticks a periodic timer, but only re-arms a due-time one for the rest of its interval.
void TestNamedTimer::earlyEventWaitsForTheDueTime()
{
    QFETCH(bool, dueTime);
    NamedTimer timer(AnyTimer);
    timer.setCountsToDueTime(dueTime);
    int ticks = 0;
    timer.setHandler([&ticks] { ++ticks; });
    timer.setInterval(2000);
    timer.setEnabled(true);
    // The dispatcher's timer id lets the test deliver a timer event itself, well before the 2000
    // ms are up.
    const int id = QAbstractEventDispatcher::instance()->registeredTimers(&timer).first().timerId;
    QTimerEvent early(id);
    QCoreApplication::sendEvent(&timer, &early);
    // Sent synchronously right after enabling, the event arrives nearly 2000 ms early. A periodic
    // timer ticks anyway, and a due-time timer does not.
    QCOMPARE(ticks, dueTime ? 0 : 1);
    QVERIFY(timer.isRunning());
    if (!dueTime)
        return;
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerType, Qt::PreciseTimer);
    // The timer is re-armed for what is left of the 2000 ms, which right after enabling is still
    // above 1000.
    QVERIFY(timers.first().interval > 1000 && timers.first().interval <= 2000);
    // A tick by hand runs at once, as before.
    timer.tick();
    QCOMPARE(ticks, 1);
}

void TestNamedTimer::wholeSecondTimersTickTogether()
{
    // Two one-second timers started some 300 ms apart: once both run, they tick in the
    // same turn of the event loop, one wake-up for both.
    quint64 turn = 0;
    // QAbstractEventDispatcher::awake is emitted each time the dispatcher returns from waiting, so
    // turn counts wake-ups. Each handler records the wake-up it ran in.
    QObject counter;
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counter,
            [&turn] { ++turn; });
    NamedTimer first(FirstTimer, 1000);
    NamedTimer second(SecondTimer, 1000);
    QList<quint64> firstTurns;
    QList<quint64> secondTurns;
    first.setHandler([&] { firstTurns.append(turn); });
    second.setHandler([&] { secondTurns.append(turn); });
    first.setEnabled(true);
    // A precise single shot enables second near 300 ms, out of step with the first timer's start.
    QTimer::singleShot(300, Qt::PreciseTimer, &second, [&second] { second.setEnabled(true); });
    QTRY_VERIFY_WITH_TIMEOUT(secondTurns.size() >= 2, 10000);
    // The last tick of second must share a wake-up with some tick of first. That holds only if the
    // dispatcher lined their deadlines up despite the 300 ms offset.
    QVERIFY2(firstTurns.contains(secondTurns.constLast()), "the two timers woke the program apart");
}

void TestNamedTimer::longIntervalsWork()
{
    NamedTimer timer("perepodk", 300000); // 5 minutes, beyond a 16-bit interval
    QCOMPARE(timer.interval(), 300000);
    timer.setEnabled(true);
    QVERIFY(timer.isRunning());
    QCOMPARE(registeredIntervals(&timer), QList<int>{300000});
    // 65536 is one past the largest 16-bit value and is not a whole number of seconds, so it
    // registers as precise.
    timer.setInterval(65536);
    QCOMPARE(registeredIntervals(&timer), QList<int>{65536});
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerType, Qt::PreciseTimer);
    // Just after being set, the remaining time lies above 60000 and at most 65536, so the
    // countdown runs on the new interval rather than the old 300000.
    const int remaining = QAbstractEventDispatcher::instance()->remainingTime(timers.first().timerId);
    QVERIFY2(remaining > 60000 && remaining <= 65536, qPrintable(QString::number(remaining)));
}

void TestNamedTimer::handlerNeverEnteredTwice()
{
    // With interval 0, ticks come only from tick() calls.
    NamedTimer timer("t", 0);
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    timer.setHandler([&] {
        ++calls;
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        timer.tick(); // refused: the handler is running
        timer.tick();
        --depth;
    });
    timer.tick();
    // The two inner calls are dropped, not run later: one call and one signal.
    QCOMPARE(calls, 1);
    QCOMPARE(maxDepth, 1);
    QCOMPARE(ticked.count(), 1);
    // Once the handler has returned, tick() works again.
    timer.tick();
    QCOMPARE(calls, 2);
    QCOMPARE(ticked.count(), 2);
}

void TestNamedTimer::handlerReenteredThroughNestedLoop()
{
    // A handler that lets the event loop run (which the program must not do) still is
    // not entered again by the ticks that come due meanwhile.
    NamedTimer timer("t", 5);
    NamedTimer reference("reference", 5);
    QSignalSpy referenceTicked(&reference, &NamedTimer::ticked);
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    timer.setHandler([&] {
        ++calls;
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        if (calls == 1) {
            QEventLoop loop;
            reference.setHandler([&] {
                if (referenceTicked.count() >= 9) // this tick is the 10th; ticked follows
                    loop.quit();
            });
            reference.setEnabled(true);
            // While this nested loop runs, the timer's own 5 ms countdown comes due many times.
            // None of those ticks may enter the handler again, which maxDepth checks.
            loop.exec();
            reference.setEnabled(false);
            // Cleared because the reference's handler refers to the local loop, which goes out of
            // scope at the end of this block.
            reference.setHandler({});
        }
        --depth;
    });
    timer.setEnabled(true);
    // A second call shows that ticks resume once the first call has returned.
    QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, 30000);
    QVERIFY(referenceTicked.count() >= 10);
    QCOMPARE(maxDepth, 1);
}

void TestNamedTimer::tickedAfterHandler()
{
    NamedTimer timer("t", 5);
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    QList<int> seenByHandler;
    // Each call records how many ticked signals came before it. The sequence 0, 1, 2 shows that a
    // tick's handler runs before that tick's signal.
    timer.setHandler([&] { seenByHandler.append(int(ticked.count())); });
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticked.count() >= 3, 30000);
    timer.setEnabled(false);
    // Only the first three are compared, since more ticks may come before the disable.
    QCOMPARE(seenByHandler.mid(0, 3), (QList<int>{0, 1, 2}));
}

void TestNamedTimer::manualTickWhenDisabled()
{
    NamedTimer timer("t", 0);
    QSignalSpy ticked(&timer, &NamedTimer::ticked);
    timer.tick(); // no handler: only the signal
    QCOMPARE(ticked.count(), 1);
    int calls = 0;
    timer.setHandler([&] { ++calls; });
    timer.tick();
    QCOMPARE(calls, 1);
    QCOMPARE(ticked.count(), 2);
    // A tick by hand works on a disabled timer and does not enable it.
    QVERIFY(!timer.isEnabled());
}

void TestNamedTimer::handlerReplacedWhileRunning()
{
    NamedTimer timer("t", 0);
    QString trace;
    timer.setHandler([&] {
        const QString captured = QStringLiteral("first");
        // The new handler takes effect from the next tick, which gives the order first;second;.
        timer.setHandler([&] { trace += QLatin1String("second;"); });
        trace += captured + QLatin1Char(';'); // the running handler's state is still alive
    });
    timer.tick();
    timer.tick();
    QCOMPARE(trace, QStringLiteral("first;second;"));
}

void TestNamedTimer::handlerDeletesItsTimer()
{
    auto *timer = new NamedTimer("t", 0);
    QPointer<NamedTimer> guard(timer);
    bool ticked = false;
    connect(timer, &NamedTimer::ticked, this, [&] { ticked = true; });
    // The handler deletes its own timer. The tick then emits no ticked signal, as the connected
    // flag shows.
    timer->setHandler([timer] { delete timer; });
    timer->tick();
    QVERIFY(guard.isNull());
    QVERIFY(!ticked);
}

void TestNamedTimer::registryAddsOnce()
{
    TimerRegistry registry;
    // add makes a timer owned by the registry, disabled, with the given interval.
    NamedTimer *timer1 = registry.add(AnyTimer, 500);
    QVERIFY(timer1);
    QCOMPARE(timer1->parent(), &registry);
    QCOMPARE(timer1->interval(), 500);
    QVERIFY(!timer1->isEnabled());
    // Adding a held name again returns the same timer and ignores the new interval of 900.
    QCOMPARE(registry.add(AnyTimer, 900), timer1);
    QCOMPARE(timer1->interval(), 500);
    NamedTimer *rasperd = registry.add("rasperd", 60000);
    QCOMPARE(TestTimers::named(registry, "rasperd"), rasperd);
    QCOMPARE(TestTimers::named(registry, "nothing"), nullptr);
    // names lists timers in the order they were added.
    QCOMPARE(registry.names(), (QStringList{AnyTimer, "rasperd"}));
}

void TestNamedTimer::registryAttach()
{
    TimerRegistry registry;
    registry.add("perepodk", 0);
    int first = 0;
    int second = 0;
    QVERIFY(TestTimers::attach(registry, "perepodk", [&] { ++first; }));
    // Attaching again replaces the handler, so only the second counter sees the tick.
    QVERIFY(TestTimers::attach(registry, "perepodk", [&] { ++second; })); // replaces
    // A name the registry does not hold gives false.
    QVERIFY(!TestTimers::attach(registry, "missing", [] {}));
    TestTimers::named(registry, "perepodk")->tick();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
}

void TestNamedTimer::registryListsOwnedTimers()
{
    TimerRegistry registry;
    NamedTimer *own = registry.add(FirstTimer, 1000);
    NamedTimer kept("rasperd", 20000);
    auto gone = std::make_unique<NamedTimer>("perepodk", 60000);
    // Adding an existing timer lists it without taking ownership, as its nullptr parent shows.
    // Adding it twice keeps one entry.
    registry.add(kept);
    registry.add(*gone);
    registry.add(kept); // listed once
    QCOMPARE(registry.timers(), (QList<NamedTimer *>{own, &kept, gone.get()}));
    QCOMPARE(kept.parent(), nullptr);
    // A name the list owns is made again beside a kept timer of the same name.
    NamedTimer *second = registry.add("rasperd", 500);
    QVERIFY(second != &kept);
    QCOMPARE(second->parent(), &registry);

    for (NamedTimer *timer : {own, &kept, gone.get()}) {
        // Each listed timer gets interval 1 and is enabled, so disableAll below has running timers
        // to stop.
        timer->setInterval(1);
        timer->setEnabled(true);
    }
    // Deleting gone drops it from the list: names no longer shows perepodk, while own, kept and
    // the second rasperd remain.
    gone.reset();
    QCOMPARE(registry.names(), (QStringList{FirstTimer, "rasperd", "rasperd"}));
    // disableAll clears the enabled flag of the listed timers but leaves their intervals
    // unchanged.
    registry.disableAll();
    QVERIFY(!own->isEnabled());
    QVERIFY(!kept.isEnabled());
    QCOMPARE(kept.interval(), 1);
}

QTEST_GUILESS_MAIN(TestNamedTimer)
#include "tst_namedtimer.moc"
