// Messages queued while a write they may tell of is not durable wait for it, and every
// message leaves in the order it came, held or not.
#include "session/durablehold.h"

#include <QStringList>
#include <QTest>

class tst_DurableHold : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilDurableInOrder_data();
    void heldUntilDurableInOrder();
    void noGateHoldsNothing();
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
    hold.setGate({[&] { return written; }, [&] { return durable; }});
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

QTEST_GUILESS_MAIN(tst_DurableHold)
#include "tst_durablehold.moc"
