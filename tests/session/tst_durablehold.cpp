// Messages queued while a write they may tell of is not durable wait for it, and every
// message leaves in the order it came, held or not.
#include "session/durablehold.h"

#include <QHash>
#include <QStringList>
#include <QTest>

class tst_DurableHold : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilDurableInOrder_data();
    void heldUntilDurableInOrder();
    void noGateHoldsNothing();
    void eachRecipientWaitsForHisOwn_data();
    void eachRecipientWaitsForHisOwn();
    void refusedWritesSayOtherwise();
};

void tst_DurableHold::heldUntilDurableInOrder_data()
{
    // Steps: "w" a write (the written mark moves), "d" the last write is durable (release),
    // "m<n>" message n is queued. expected: what has left after each step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("nothing written: at once") << QStringList{"m1", "m2"} << QStringList{"1", "12"};
    QTest::newRow("a reply after a write waits for it")
        << QStringList{"w", "m1", "d"} << QStringList{"", "", "1"};
    QTest::newRow("a message after a held one waits behind it")
        << QStringList{"w", "m1", "d0", "m2", "d"} << QStringList{"", "", "", "", "12"};
    QTest::newRow("two turns: each released by its own round")
        << QStringList{"w", "m1", "w", "m2", "d1", "d"} << QStringList{"", "", "", "", "1", "12"};
}

void tst_DurableHold::heldUntilDurableInOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, left);
    quint64 written = 0;
    quint64 durable = 0;
    DurableHold hold;
    hold.setGate({[&] { return written; }, [&] { return durable; }, {}, {}, {}});
    QString sent;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == QLatin1String("w")) {
            ++written;
        } else if (step.startsWith(QLatin1Char('m'))) {
            const QString n = step.mid(1);
            hold.pass([&sent, n] { sent += n; });
        } else if (step == QLatin1String("d")) {
            durable = written;
            hold.release();
        } else {
            durable = step.mid(1).toULongLong(); // durable up to that mark only
            hold.release();
        }
        QCOMPARE(sent, left.at(i));
    }
    QCOMPARE(hold.held(), 0);
}

void tst_DurableHold::noGateHoldsNothing()
{
    DurableHold hold;
    int sent = 0;
    hold.pass([&] { ++sent; });
    QCOMPARE(sent, 1);
}

void tst_DurableHold::eachRecipientWaitsForHisOwn_data()
{
    // Steps: "w<user>" a write for that user, "w" one for everybody (a window's), "d" every
    // write durable, "d<n>" durable up to mark n, "m<n><user>" message n to that user.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("another's write holds nothing")
        << QStringList{"wA", "m1A", "m2B", "d"} << QStringList{"", "", "2", "21"};
    QTest::newRow("his own write holds his reply")
        << QStringList{"wA", "wB", "m1A", "m2B", "d1", "d"} << QStringList{"", "", "", "", "1", "12"};
    QTest::newRow("his messages keep their order")
        << QStringList{"wA", "m1A", "m2B", "m3A", "d"} << QStringList{"", "", "2", "2", "213"};
    QTest::newRow("everybody's write holds every reply")
        << QStringList{"w", "m1A", "m2B", "d"} << QStringList{"", "", "", "12"};
    QTest::newRow("durable before the reply: at once")
        << QStringList{"wA", "d", "m1A"} << QStringList{"", "", "1"};
}

void tst_DurableHold::eachRecipientWaitsForHisOwn()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, left);
    quint64 written = 0;
    quint64 durable = 0;
    quint64 everybody = 0;
    QHash<QString, quint64> marks;
    DurableHold hold;
    hold.setGate({[&] { return written; },
                  [&] { return durable; },
                  [&](const QString &recipient) { return std::max(everybody, marks.value(recipient)); },
                  {},
                  {}});
    QString sent;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step.startsWith(QLatin1Char('w'))) {
            ++written;
            if (step.size() > 1)
                marks.insert(step.mid(1), written);
            else
                everybody = written;
        } else if (step.startsWith(QLatin1Char('m'))) {
            const QString n = step.mid(1, 1);
            hold.pass(step.mid(2), [&sent, n] { sent += n; });
        } else {
            durable = step == QLatin1String("d") ? written : step.mid(1).toULongLong();
            hold.release();
        }
        QCOMPARE(sent, left.at(i));
    }
    QCOMPARE(hold.held(), 0);
}

// A message held for writes the disk refused to keep goes as its otherwise (the failure
// text), one for kept writes as it is.
void tst_DurableHold::refusedWritesSayOtherwise()
{
    quint64 written = 2;
    quint64 durable = 0;
    DurableHold hold;
    hold.setGate({[&] { return written; }, [&] { return durable; }, [&](const QString &) { return written; },
                  [] {
                      return DurableHold::Instead{QStringLiteral("failed"), {}, 0};
                  },
                  [](quint64 mark) { return mark == 1; }});
    QStringList sent;
    written = 1;
    hold.pass(
        QStringLiteral("A"), [&] { sent << QStringLiteral("done A"); },
        [&] { sent << QStringLiteral("failed A"); });
    written = 2;
    hold.pass(
        QStringLiteral("B"), [&] { sent << QStringLiteral("done B"); },
        [&] { sent << QStringLiteral("failed B"); });
    durable = 2;
    hold.release();
    QCOMPARE(sent, (QStringList{QStringLiteral("failed A"), QStringLiteral("done B")}));
}

QTEST_GUILESS_MAIN(tst_DurableHold)
#include "tst_durablehold.moc"
