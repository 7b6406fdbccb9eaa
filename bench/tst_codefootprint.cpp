#include "codefootprint.h"

#include <QTest>

// The count of a callgrind dump: which lines of code ran at least once a message.
class TestCodeFootprint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesRunEachMessage_data();
    void linesRunEachMessage();
};

namespace {

// Two functions over three pages; "hot" calls "callee" once a message. The line after
// calls= is the call's inclusive cost at the call's address, not instructions run there.
const QByteArray Dump = "version: 1\n"
                        "creator: callgrind-3.19.0\n"
                        "events: Ir\n"
                        "ob=(1) /usr/bin/x\n"
                        "fl=(1) ???\n"
                        "fn=(1) hot\n"
                        "0x401000 0 200\n"
                        "0x401004 0 200\n"
                        "0x401040 0 150\n"
                        "0x402000 0 400\n"
                        "cfn=(2) callee\n"
                        "calls=200 0x403000 0\n"
                        "0x401008 0 99999\n"
                        "fn=(2) callee\n"
                        "0x403000 0 200\n"
                        "0x40303f 0 200\n"
                        "totals: 1350\n";

} // namespace

void TestCodeFootprint::linesRunEachMessage_data()
{
    QTest::addColumn<double>("messages");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("pages");
    QTest::addColumn<double>("instructions");
    // 0x401040's line ran 150 times: less than once a message, with the tenth's leeway.
    QTest::newRow("200 messages") << 200.0 << qint64(3) << qint64(3) << 1350.0 / 200;
    QTest::newRow("166 messages: 150 runs are enough") << 166.0 << qint64(4) << qint64(3) << 1350.0 / 166;
    QTest::newRow("more messages than any line ran") << 1000.0 << qint64(0) << qint64(0) << 1.35;
    QTest::newRow("no messages counts as one") << 0.0 << qint64(4) << qint64(3) << 1350.0;
}

void TestCodeFootprint::linesRunEachMessage()
{
    QFETCH(double, messages);
    QFETCH(qint64, lines);
    QFETCH(qint64, pages);
    QFETCH(double, instructions);
    const CodeFootprint::Figures figures = CodeFootprint::count(Dump, messages);
    QCOMPARE(figures.lines, lines);
    QCOMPARE(figures.pages, pages);
    QCOMPARE(figures.instructions, instructions);
}

QTEST_GUILESS_MAIN(TestCodeFootprint)
#include "tst_codefootprint.moc"
