/*
 * Checks Cp1251, the single-byte Windows-1251 codec. It covers decode and encode of whole texts,
 * the per-character toChar/toByte mapping, canEncode, and encodeInto/encodedSize, which write into
 * or measure a caller's buffer. The tests require the 256 bytes to map to 256 distinct characters
 * and back again. A character outside the table, or a whole surrogate pair, encodes as one '?'.
 * encodeInto must produce exactly the bytes that encode produces.
 */
#include "core/cp1251.h"

#include <QSet>
#include <QTest>

class TestCp1251 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyByteSurvivesDecodeAndEncode();
    void decodedCharactersAreDistinct();
    void knownCharacters_data();
    void knownCharacters();
    void unknownCharactersBecomeQuestionMarks();
    void canEncode();
    void encodedInPlace_data();
    void encodedInPlace();
    void encodedAsEachCharacterIs_data();
    void encodedAsEachCharacterIs();
};

void TestCp1251::everyByteSurvivesDecodeAndEncode()
{
    // All 256 byte values in order. Comparing hex strings makes a failure show which byte differs.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Cp1251::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(Cp1251::encode(text).toHex(' '), all.toHex(' '));
    for (int b = 0; b < 256; ++b) {
        // The per-character path is checked separately from the bulk one, and a failing byte is
        // printed in hex.
        const auto back = Cp1251::toByte(Cp1251::toChar(quint8(b)));
        QVERIFY2(back.has_value(), qPrintable(QString::number(b, 16)));
        QCOMPARE(int(*back), b);
    }
}

void TestCp1251::decodedCharactersAreDistinct()
{
    QSet<char16_t> seen;
    for (int b = 0; b < 256; ++b)
        seen.insert(Cp1251::toChar(quint8(b)).unicode());
    // Having 256 distinct characters is what lets toByte invert toChar for every byte.
    QCOMPARE(seen.size(), 256);
}

void TestCp1251::knownCharacters_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("A") << 0x41 << 0x41;
    QTest::newRow("А") << 0xC0 << 0x0410;
    QTest::newRow("Я") << 0xDF << 0x042F;
    QTest::newRow("а") << 0xE0 << 0x0430;
    QTest::newRow("я") << 0xFF << 0x044F;
    QTest::newRow("Ё") << 0xA8 << 0x0401;
    QTest::newRow("ё") << 0xB8 << 0x0451;
    QTest::newRow("№") << 0xB9 << 0x2116;
    QTest::newRow("€") << 0x88 << 0x20AC;
    QTest::newRow("Ђ") << 0x80 << 0x0402;
    QTest::newRow("—") << 0x97 << 0x2014;
    // 0x98 has no letter in the table. It maps to the C1 code point of the same value, so it still
    // round-trips.
    QTest::newRow("undefined 0x98") << 0x98 << 0x0098;
    QTest::newRow("™") << 0x99 << 0x2122;
    QTest::newRow("nbsp") << 0xA0 << 0x00A0;
    QTest::newRow("«") << 0xAB << 0x00AB;
    QTest::newRow("»") << 0xBB << 0x00BB;
    QTest::newRow("ї") << 0xBF << 0x0457;
}

void TestCp1251::knownCharacters()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(Cp1251::toChar(quint8(byte)).unicode()), unicode);
    // value() throws on an empty optional, so a character that toByte cannot map makes the row
    // fail.
    QCOMPARE(int(Cp1251::toByte(QChar(char16_t(unicode))).value()), byte);
}

void TestCp1251::unknownCharactersBecomeQuestionMarks()
{
    QCOMPARE(Cp1251::encode(u"Привет"), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
    QCOMPARE(Cp1251::encode(u"a\u00E9b"), QByteArray("a?b"));     // é is not in 1251
    QCOMPARE(Cp1251::encode(u"x\U0001F600y"), QByteArray("x?y")); // one '?' for a pair
    QCOMPARE(Cp1251::encode(u"\u0081"), QByteArray("?"));         // only 0x98 is a C1 pass-through
    QVERIFY(!Cp1251::toByte(QChar(0x0081)).has_value());
}

void TestCp1251::canEncode()
{
    QVERIFY(Cp1251::canEncode(u"Ёлка № 5 — «ok»"));
    QVERIFY(!Cp1251::canEncode(u"ĳ"));
}

void TestCp1251::encodedInPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("Latin and Russian") << QStringLiteral("abc Ёжик №5");
    QTest::newRow("a pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("a lone high half at the end") << QString(QChar(0xD83D));
    QTest::newRow("a lone low half") << QString(QChar(0xDE00)) + QStringLiteral("x");
    // Two high halves come before one low half. The second high half and the low half form a pair,
    // and the first high half stands alone.
    QTest::newRow("two pairs and halves")
        << QStringLiteral("\U0001F600\U0001F601") + QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00);
}

void TestCp1251::encodedInPlace()
{
    // Written in place and counted without writing, the bytes are encode()'s.
    QFETCH(QString, text);
    const QByteArray expected = Cp1251::encode(text);
    // Writing starts one byte in, and the buffer holds text.size() + 1 bytes after that point.
    // That is one more than any text can need, since each UTF-16 unit gives at most one byte. The
    // tail check shows that nothing past the reported n was written.
    QByteArray out(text.size() + 2, '#');
    const qsizetype n = Cp1251::encodeInto(text, out.data() + 1);
    QCOMPARE(out.sliced(1, n), expected);
    QCOMPARE(out.sliced(1 + n), QByteArray(text.size() + 1 - n, '#'));
    QCOMPARE(Cp1251::encodedSize(text), expected.size());
}

void TestCp1251::encodedAsEachCharacterIs_data()
{
    // ASCII runs of every length around the four-character step, broken by a Russian
    // letter, a letter of the table's upper half, one it lacks, a pair and an ASCII
    // character whose high byte is set (U+0141 shares its low byte with 'A').
    QTest::addColumn<QString>("text");
    const QList<QString> breaks = {
        QStringLiteral("ж"),          QStringLiteral("Ё"),    QStringLiteral("€"),   QStringLiteral("ĳ"),
        QStringLiteral("\U0001F600"), QString(QChar(0x0141)), QString(QChar(0x00FF))};
    // Runs of 0 to 9 'a's come before the break, with as many letters after it, covering lengths
    // below, at and past the four-character step on both sides. For example, before = 5 gives
    // "aaaaa" + brk + "bcdef".
    for (int before = 0; before <= 9; ++before) {
        for (const QString &brk : breaks) {
            const QString text =
                QString(before, QLatin1Char('a')) + brk + QStringLiteral("bcdefghij").left(before);
            // The row name shows the break's first UTF-16 unit, so the pair appears as its high
            // half, U+D83D.
            QTest::addRow("%d ASCII, U+%04X", before, brk.at(0).unicode()) << text;
        }
    }
}

void TestCp1251::encodedAsEachCharacterIs()
{
    QFETCH(QString, text);
    QByteArray expected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high half followed by a low half counts as one character and one '?'. A lone half
        // falls through to toByte.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            expected += '?';
            ++i;
            continue;
        }
        const std::optional<quint8> byte = Cp1251::toByte(text.at(i));
        expected += byte ? char(*byte) : '?';
    }
    QByteArray out(text.size(), '#');
    // encodeInto returns the number of bytes written, so truncating to it drops the '#' bytes that
    // were never written.
    out.truncate(Cp1251::encodeInto(text, out.data()));
    QCOMPARE(out.toHex(' '), expected.toHex(' '));
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
