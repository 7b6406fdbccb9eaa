// Deferred writes: one piece of work per path, run before the path is used, appends
// gathered into one write.
#include "storage/deferredwrites.h"

#include <QTest>

class tst_DeferredWrites : public QObject
{
    Q_OBJECT

private slots:
    void laterAppendsGathered_data();
    void laterAppendsGathered();
    void firstRegistrationStays();
    void runAllRunsWhatRunningRegisters();
    void workThatAppendsToItsPathGoesFirst_data();
    void workThatAppendsToItsPathGoesFirst();
    void runAllRunsEachOnceAndReadsSeePending_data();
    void runAllRunsEachOnceAndReadsSeePending();
};

namespace {

struct Written
{
    QString path;
    QString text;
    bool ownerOnly = false;
    bool operator==(const Written &) const = default;
};

} // namespace

void tst_DeferredWrites::laterAppendsGathered_data()
{
    // Each step: "a<path><text>" appends later to file <path>, "r<path>" runs its work.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("written"); // "<path>:<text>"
    QTest::newRow("gathered") << QStringList{"a1x", "a1y", "r1"} << QStringList{"1:xy"};
    QTest::newRow("per path") << QStringList{"a1x", "a2y", "r2", "r1"} << QStringList{"2:y", "1:x"};
    QTest::newRow("run twice") << QStringList{"a1x", "r1", "r1"} << QStringList{"1:x"};
    QTest::newRow("after a run") << QStringList{"a1x", "r1", "a1y", "r1"} << QStringList{"1:x", "1:y"};
    // Running path 2 leaves path 1's text pending, and with no runAll in this test it is never
    // written.
    QTest::newRow("other path run") << QStringList{"a1x", "r2"} << QStringList{};
}

void tst_DeferredWrites::laterAppendsGathered()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, written);
    QStringList seen;
    DeferredWrites deferred(
        [&](const QString &path, const QString &text, bool) { seen.append(path + ':' + text); });
    for (const QString &step : steps) {
        if (step[0] == QLatin1Char('a'))
            deferred.appendLater(step.mid(1, 1), step.mid(2), false);
        else
            deferred.run(step.mid(1, 1));
    }
    QCOMPARE(seen, written);
}

void tst_DeferredWrites::firstRegistrationStays()
{
    QStringList order;
    QList<Written> appended;
    DeferredWrites deferred([&](const QString &path, const QString &text, bool ownerOnly) {
        order.append(QStringLiteral("append"));
        appended.append({path, text, ownerOnly});
    });
    deferred.defer(QStringLiteral("f"), [&] { order.append(QStringLiteral("first")); });
    // The second piece of work for "f" does not replace the first, and "second" never appears in
    // order.
    deferred.defer(QStringLiteral("f"), [&] { order.append(QStringLiteral("second")); });
    // An append registered after other work runs after it.
    QVERIFY(deferred.appendLater(QStringLiteral("f"), QStringLiteral("x"), false));
    // This returns false because the text joins the append already waiting on "f" instead of
    // registering new work. Its true flag is carried into the single write {"f", "xy", true}.
    QVERIFY(!deferred.appendLater(QStringLiteral("f"), QStringLiteral("y"), true));
    deferred.run(QStringLiteral("f"));
    QCOMPARE(order, (QStringList{"first", "append"}));
    QCOMPARE(appended, (QList<Written>{{"f", "xy", true}}));
    deferred.appendLater(QStringLiteral("g"), QStringLiteral("z"), false);
    // drop discards the append waiting on "g", so runAll has nothing left to write and the count
    // stays at one.
    deferred.drop();
    deferred.runAll();
    QCOMPARE(appended.size(), 1);
}

void tst_DeferredWrites::runAllRunsWhatRunningRegisters()
{
    QStringList ran;
    DeferredWrites deferred(
        [&](const QString &path, const QString &text, bool) { ran.append(path + ':' + text); });
    deferred.defer(QStringLiteral("a"), [&] {
        ran.append(QStringLiteral("a"));
        deferred.appendLater(QStringLiteral("b"), QStringLiteral("later"), false);
    });
    // The append to "b", registered while "a" runs, is run by this same runAll call, after "a".
    deferred.runAll();
    QCOMPARE(ran, (QStringList{"a", "b:later"}));
    ran.clear();
    // Everything has run once, so a second runAll finds no work.
    deferred.runAll();
    QVERIFY(ran.isEmpty());
}

void tst_DeferredWrites::workThatAppendsToItsPathGoesFirst_data()
{
    QTest::addColumn<bool>("defersAgain");
    QTest::newRow("text added") << false;
    QTest::newRow("text added and work deferred again") << true;
}

// Another writer's work on a path runs before the text waiting for it; text that work
// adds to its own path is written with that text, in order, in one append.
void tst_DeferredWrites::workThatAppendsToItsPathGoesFirst()
{
    QFETCH(bool, defersAgain);
    QStringList ran;
    DeferredWrites deferred([&](const QString &path, const QString &text, bool ownerOnly) {
        ran.append(path + ':' + text + (ownerOnly ? QStringLiteral(" (owner)") : QString()));
    });
    deferred.defer(QStringLiteral("f"), [&] {
        ran.append(QStringLiteral("work"));
        if (defersAgain)
            deferred.defer(QStringLiteral("f"), [&] { ran.append(QStringLiteral("again")); });
        // Text added by the work joins the waiting "xy" in the same write, after it, and its true
        // flag makes the whole write owner-only.
        deferred.appendLater(QStringLiteral("f"), QStringLiteral("z"), true);
    });
    QVERIFY(deferred.appendLater(QStringLiteral("f"), QStringLiteral("x"), false));
    QVERIFY(!deferred.appendLater(QStringLiteral("f"), QStringLiteral("y"), false));
    deferred.run(QStringLiteral("f"));
    QCOMPARE(ran, (QStringList{"work", "f:xyz (owner)"}));
    deferred.runAll();
    QCOMPARE(ran, defersAgain ? (QStringList{"work", "f:xyz (owner)", "again"})
                              : (QStringList{"work", "f:xyz (owner)"}));
    QVERIFY(deferred.isEmpty());
}

void tst_DeferredWrites::runAllRunsEachOnceAndReadsSeePending_data()
{
    QTest::addColumn<int>("paths");
    QTest::newRow("a few") << 3;
    QTest::newRow("a user's day file each, 100,000 users") << 100000;
}

// Every piece runs once; a piece that uses another path first has that path's work run
// before it (as a read of a file with work waiting does).
void tst_DeferredWrites::runAllRunsEachOnceAndReadsSeePending()
{
    QFETCH(int, paths);
    QHash<QString, int> runs;
    QHash<QString, bool> sawNextWritten;
    DeferredWrites deferred([&](const QString &path, const QString &, bool) { ++runs[path]; });
    for (int i = 0; i < paths; ++i)
        deferred.appendLater(QString::number(i), QStringLiteral("x"), false);
    for (int i = 0; i < paths; i += 2) {
        const QString path = QStringLiteral("r") + QString::number(i);
        const QString next = QString::number(i + 1);
        // path and next are captured by value, so each piece of work keeps its own pair after the
        // loop moves on.
        deferred.defer(path, [&, path, next] {
            deferred.run(next); // reads the next file: its append is there first
            // This is true when next had already been written once, or when next lies past the
            // last path. For example, with 3 paths the work of "r2" looks at "3", which had no
            // append.
            sawNextWritten[path] = runs.value(next) == 1 || next.toInt() >= paths;
            ++runs[path];
        });
    }
    deferred.runAll();
    QVERIFY(deferred.isEmpty());
    // There is one entry per numbered file plus one "r" path per even index. For 3, that is files
    // 0, 1, 2 and r0, r2, giving 3 + 2 = 5.
    QCOMPARE(runs.size(), paths + (paths + 1) / 2);
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        QCOMPARE(it.value(), 1);
    for (auto it = sawNextWritten.cbegin(); it != sawNextWritten.cend(); ++it)
        QVERIFY2(it.value(), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(tst_DeferredWrites)
#include "tst_deferredwrites.moc"
