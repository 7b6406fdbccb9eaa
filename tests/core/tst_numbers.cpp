/*
 * Checks the shared digit rule in Numbers against tables of text, digit limits and expected
 * values, and checks LoginNumber::fromText as one caller of it. Each data function feeds rows to
 * its test function. The test function writes -1 for a refusal, so an optional result can be
 * compared with a single column. The Numbers test also runs the byte form of the rule on the UTF-8
 * of the same text and expects it to accept the same rows the text form accepts.
 */
#include "core/loginnumber.h"
#include "core/numbers.h"

#include <QTest>

// The one number rule and the log-in's use of it: the limits each caller names keep
// the results they always had.
class TestNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void value_data();
    void value();
    void loginNumber_data();
    void loginNumber();
};

void TestNumbers::value_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxDigits");
    QTest::addColumn<qint64>("expected"); // -1: not a number

    QTest::newRow("one digit") << "7" << 15 << qint64(7);
    QTest::newRow("leading zeros") << "007" << 15 << qint64(7);
    QTest::newRow("zero") << "0" << 15 << qint64(0);
    QTest::newRow("at the limit") << "123456789012345" << 15 << qint64(123456789012345);
    QTest::newRow("past the limit") << "1234567890123456" << 15 << qint64(-1);
    // The limit counts digits, not size: 4294967295 has ten digits, so it passes a limit of ten
    // even though it is larger than a 32-bit signed value.
    QTest::newRow("ten of ten") << "4294967295" << 10 << qint64(4294967295);
    QTest::newRow("eleven of ten") << "12345678901" << 10 << qint64(-1);
    QTest::newRow("empty") << "" << 15 << qint64(-1);
    // Nothing is trimmed or read as a sign, so blanks and a leading plus or minus make the whole
    // text a non-number.
    QTest::newRow("blank around") << " 12 " << 15 << qint64(-1);
    QTest::newRow("sign") << "+12" << 15 << qint64(-1);
    QTest::newRow("minus") << "-12" << 15 << qint64(-1);
    QTest::newRow("letter") << "12a" << 15 << qint64(-1);
    // Only ASCII digits count; digits from other scripts are refused like letters, in the text
    // form and in its UTF-8 bytes.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("12\u0663") << 15 << qint64(-1);
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\uFF11") << 15 << qint64(-1);
}

void TestNumbers::value()
{
    QFETCH(QString, text);
    QFETCH(int, maxDigits);
    QFETCH(qint64, expected);

    const std::optional<qint64> number = Numbers::value(text, maxDigits);
    QCOMPARE(number.value_or(-1), expected);
    // The bytes of the same text (Latin-1 where it can be) follow the same rule.
    QCOMPARE(Numbers::isNumber(text.toUtf8(), maxDigits), expected >= 0);
}

void TestNumbers::loginNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: refused

    QTest::newRow("plain") << "123456" << qint64(123456);
    QTest::newRow("leading zero") << "0123" << qint64(123);
    // Zero parses as a number but is refused as a log-in, so log-ins run from 1 to 2147483647.
    QTest::newRow("zero") << "0" << qint64(-1);
    QTest::newRow("all zeros") << "0000000000" << qint64(-1);
    QTest::newRow("largest") << "2147483647" << qint64(2147483647);
    QTest::newRow("past 32 bits") << "2147483648" << qint64(-1);
    // Ten digits are allowed, but this value is past 2147483647, so it is refused.
    QTest::newRow("ten nines") << "9999999999" << qint64(-1);
    // Leading zeros count toward the limit: eleven digits are refused even though their value is
    // 1, while "0123" is accepted.
    QTest::newRow("eleven digits") << "00000000001" << qint64(-1);
    QTest::newRow("fifteen digits") << "123456789012345" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("blank") << " 123" << qint64(-1);
    QTest::newRow("letter") << "12x" << qint64(-1);
}

void TestNumbers::loginNumber()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);

    const std::optional<qint32> number = LoginNumber::fromText(text);
    QCOMPARE(number ? qint64(*number) : qint64(-1), expected);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
