// A change the program made to a file's lines, made again over the version another
// program left: his lines stay, the program's change goes where its lines are.
#include "storage/linemerge.h"

#include <QTest>

// Data-driven test of LineMerge::apply; each row gives a common base, the program's version
// (mine), the other program's version (theirs), and the bytes the merge must yield, all with CRLF
// line ends.
class tst_LineMerge : public QObject
{
    Q_OBJECT
private slots:
    void changeMadeAgainOverTheirs_data();
    void changeMadeAgainOverTheirs();
};

void tst_LineMerge::changeMadeAgainOverTheirs_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("mine");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QByteArray>("merged"); // "<none>": his version stands
    // Both sides append after a, so both insertions land at the same spot; the row requires his x
    // before mine b, giving a, x, b.
    QTest::newRow("both add at the end: his first")
        << QByteArray("a\r\n") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nx\r\n")
        << QByteArray("a\r\nx\r\nb\r\n");
    QTest::newRow("added to an empty file")
        << QByteArray() << QByteArray("b\r\n") << QByteArray("x\r\n") << QByteArray("x\r\nb\r\n");
    // Theirs ends in x with no CRLF, yet the result holds x followed by CRLF before b, so the
    // merge must end his unterminated last line before adding mine.
    QTest::newRow("his last line without its end") << QByteArray("a\r\n") << QByteArray("a\r\nb\r\n")
                                                   << QByteArray("a\r\nx") << QByteArray("a\r\nx\r\nb\r\n");
    QTest::newRow("he removed a line, mine adds") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\nc\r\n")
                                                  << QByteArray("b\r\n") << QByteArray("b\r\nc\r\n");
    QTest::newRow("mine removes a line he kept")
        << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a\r\nc\r\n") << QByteArray("a\r\nb\r\nc\r\nx\r\n")
        << QByteArray("a\r\nc\r\nx\r\n");
    QTest::newRow("mine changes a line, he added above")
        << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a\r\nB\r\nc\r\n")
        << QByteArray("x\r\na\r\nb\r\nc\r\n") << QByteArray("x\r\na\r\nB\r\nc\r\n");
    QTest::newRow("mine inserts in the middle")
        << QByteArray("a\r\nc\r\n") << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a\r\nc\r\nx\r\n")
        << QByteArray("a\r\nb\r\nc\r\nx\r\n");
    // k occurs twice in the base; mine changes b after the second k, and the merge must still
    // place B there although he changed the line after the first k.
    QTest::newRow("the same line twice: the one by its context")
        << QByteArray("k\r\na\r\nk\r\nb\r\n") << QByteArray("k\r\na\r\nk\r\nB\r\n")
        << QByteArray("k\r\nx\r\nk\r\nb\r\n") << QByteArray("k\r\nx\r\nk\r\nB\r\n");
    QTest::newRow("both removed the line")
        << QByteArray("a\r\nb\r\n") << QByteArray("a\r\n") << QByteArray("a\r\n") << QByteArray("a\r\n");
    // Both sides changed the same base line b in different ways, so apply gives no value and the
    // row expects the sentinel.
    QTest::newRow("he changed the line mine changes") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nB\r\n")
                                                      << QByteArray("a\r\nbb\r\n") << QByteArray("<none>");
    QTest::newRow("no change of mine")
        << QByteArray("a\r\n") << QByteArray("a\r\n") << QByteArray("x\r\n") << QByteArray("x\r\n");
    QTest::newRow("he changed nothing")
        << QByteArray("a\r\n") << QByteArray("b\r\n") << QByteArray("a\r\n") << QByteArray("b\r\n");
}

void tst_LineMerge::changeMadeAgainOverTheirs()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, merged);
    const std::optional<QByteArray> made = LineMerge::apply(base, mine, theirs);
    QCOMPARE(made.value_or("<none>"), merged);
}

QTEST_APPLESS_MAIN(tst_LineMerge)
#include "tst_linemerge.moc"
