#include "core/eventloopturn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <QStringList>

#include <functional>
#include <memory>

class TestEventLoopTurn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workRunsBeforeTheLoopWaits_data();
    void workRunsBeforeTheLoopWaits();
    void workRunsInALoopRunByHand();
    void workOfADestroyedContextIsDropped();
};

void TestEventLoopTurn::workRunsBeforeTheLoopWaits_data()
{
    QTest::addColumn<int>("turns");
    QTest::newRow("one turn") << 1;
    // The loop's end of turn is asked for anew in each turn that has work for it.
    QTest::newRow("turns one after another") << 5;
}

void TestEventLoopTurn::workRunsBeforeTheLoopWaits()
{
    QFETCH(int, turns);
    QEventLoop loop;
    QObject context;
    // What ran, in order: the turn's work must come before anything the next turn handles,
    // such as an event posted in the same turn as the work.
    QStringList ran;
    int turn = 0;
    std::function<void()> queueOne;
    queueOne = [&] {
        ++turn;
        // Two of them: both run at the one end of the turn, in order.
        callAtTurnEnd(&context, [&ran, turn] { ran.append(QStringLiteral("first %1").arg(turn)); });
        callAtTurnEnd(&context, [&ran, turn] { ran.append(QStringLiteral("second %1").arg(turn)); });
        QMetaObject::invokeMethod(
            &context,
            [&] {
                ran.append(QStringLiteral("posted %1").arg(turn));
                if (turn < turns)
                    QTimer::singleShot(5, &context, queueOne);
                else
                    loop.quit();
            },
            Qt::QueuedConnection);
    };
    QTimer::singleShot(5, &context, queueOne);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QStringList expected;
    for (int i = 1; i <= turns; ++i)
        expected << QStringLiteral("first %1").arg(i) << QStringLiteral("second %1").arg(i)
                 << QStringLiteral("posted %1").arg(i);
    QCOMPARE(ran, expected);
}

void TestEventLoopTurn::workRunsInALoopRunByHand()
{
    // A loop that never waits (a test's processEvents) still runs the work, at a later turn.
    QObject context;
    int runs = 0;
    for (int i = 0; i < 3; ++i) {
        callAtTurnEnd(&context, [&runs] { ++runs; });
        QTRY_COMPARE_WITH_TIMEOUT(runs, i + 1, 20000);
    }
}

void TestEventLoopTurn::workOfADestroyedContextIsDropped()
{
    auto gone = std::make_unique<QObject>();
    QObject kept;
    bool goneRan = false;
    bool keptRan = false;
    callAtTurnEnd(gone.get(), [&goneRan] { goneRan = true; });
    callAtTurnEnd(&kept, [&keptRan] { keptRan = true; });
    gone.reset();
    QTRY_VERIFY_WITH_TIMEOUT(keptRan, 20000);
    QVERIFY(!goneRan);
}

QTEST_GUILESS_MAIN(TestEventLoopTurn)
#include "tst_eventloopturn.moc"
