// How the bytes of a text file are read and written back: Windows-1251 or UTF-8.
#include "core/cp1251.h"
#include "core/textencoding.h"

#include <QTest>

// Each data row pairs bytes or text with the encoding or result that the TextEncoding functions
// must give, and each test function checks one row at a time.
class tst_TextEncoding : public QObject
{
    Q_OBJECT

private slots:
    void encodingOfBytes_data();
    void encodingOfBytes();
    void decodedText_data();
    void decodedText();
    void rewriteKeepsEveryLetter_data();
    void rewriteKeepsEveryLetter();
};

namespace {

// In Windows-1251 each of these letters is one byte, while in UTF-8 each takes two, so the same
// text tells the two encodings apart.
const QString Russian = QStringLiteral("Привет, мир");

} // namespace

void tst_TextEncoding::encodingOfBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    // With no multi-byte sequence to judge by, an empty file and plain ASCII both count as 1251.
    QTest::newRow("empty") << QByteArray() << int(FileEncoding::Cp1251);
    QTest::newRow("ascii") << QByteArray("hello\r\n") << int(FileEncoding::Cp1251);
    QTest::newRow("1251 Russian") << Cp1251::encode(Russian) << int(FileEncoding::Cp1251);
    QTest::newRow("UTF-8 Russian") << Russian.toUtf8() << int(FileEncoding::Utf8);
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBFhello") << int(FileEncoding::Utf8Bom);
    // Byte runs that break the UTF-8 rules in any of these ways make the file 1251, not UTF-8.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << int(FileEncoding::Cp1251);
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << int(FileEncoding::Cp1251);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << int(FileEncoding::Cp1251);
    QTest::newRow("cut sequence") << QByteArray("ok \xD0") << int(FileEncoding::Cp1251);
    // A valid four-byte sequence is accepted as UTF-8 like the two-byte Russian letters.
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << int(FileEncoding::Utf8);
    // Long runs of ASCII around the letters, ending off and on an eight-byte step.
    QTest::newRow("ascii, 64 bytes") << QByteArray(64, 'a') << int(FileEncoding::Cp1251);
    QTest::newRow("UTF-8 after 13 ASCII bytes")
        << QByteArray(13, 'a') + Russian.toUtf8() + QByteArray(21, 'b') << int(FileEncoding::Utf8);
    QTest::newRow("1251 after 40 ASCII bytes")
        << QByteArray(40, 'a') + Cp1251::encode(Russian) << int(FileEncoding::Cp1251);
    QTest::newRow("cut sequence after 31 ASCII bytes")
        << QByteArray(31, 'a') + "\xD0" << int(FileEncoding::Cp1251);
    // One bad byte after a long valid stretch still turns the whole file to 1251, so the check has
    // to read to the end.
    QTest::newRow("UTF-8, then a 1251 byte far on")
        << Russian.toUtf8() + QByteArray(100, 'a') + "\xC0" << int(FileEncoding::Cp1251);
}

void tst_TextEncoding::encodingOfBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QCOMPARE(int(TextEncoding::of(bytes)), encoding);
}

void tst_TextEncoding::decodedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converted");
    // 1251 text that already ends in CR LF comes back unchanged and unflagged.
    QTest::newRow("1251 CR LF") << Cp1251::encode(Russian + QStringLiteral("\r\n"))
                                << Russian + QStringLiteral("\r\n") << false;
    // A bare LF is widened to CR LF, and the text is flagged as converted.
    QTest::newRow("1251 LF") << Cp1251::encode(Russian + QStringLiteral("\n"))
                             << Russian + QStringLiteral("\r\n") << true;
    // Reading UTF-8 is flagged as a conversion even though its line ends are untouched.
    QTest::newRow("UTF-8") << Russian.toUtf8() << Russian << true;
    QTest::newRow("BOM dropped") << QByteArray("\xEF\xBB\xBF") + Russian.toUtf8() << Russian << true;
    // ASCII with mixed line ends is kept as it is and unflagged, unlike the LF-only 1251 row
    // above.
    QTest::newRow("mixed line ends kept") << QByteArray("a\r\nb\n") << QStringLiteral("a\r\nb\n") << false;
}

void tst_TextEncoding::decodedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, converted);
    // Starting the flag at the opposite of the expected value catches a decode that never writes
    // it.
    bool wasConverted = !converted;
    QCOMPARE(TextEncoding::decode(bytes, &wasConverted), text);
    QCOMPARE(wasConverted, converted);
}

void tst_TextEncoding::rewriteKeepsEveryLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readAs");
    QTest::addColumn<QByteArray>("bytes");
    const QString smiley = QStringLiteral("Привет \U0001F600");
    QTest::newRow("1251 file") << Russian << int(FileEncoding::Cp1251) << Cp1251::encode(Russian);
    // Text read from UTF-8 whose letters all fit Windows-1251 is written back as 1251.
    QTest::newRow("UTF-8 file, 1251 letters")
        << Russian << int(FileEncoding::Utf8) << Cp1251::encode(Russian);
    // Letters outside 1251 keep the file's UTF-8 form, and a BOM that was read is written back.
    QTest::newRow("UTF-8 file, other letters") << smiley << int(FileEncoding::Utf8) << smiley.toUtf8();
    QTest::newRow("BOM file, other letters")
        << smiley << int(FileEncoding::Utf8Bom) << QByteArray("\xEF\xBB\xBF") + smiley.toUtf8();
    // A file read as 1251 stays 1251 even when the text holds letters outside it.
    QTest::newRow("1251 file, other letters")
        << smiley << int(FileEncoding::Cp1251) << Cp1251::encode(smiley);
}

void tst_TextEncoding::rewriteKeepsEveryLetter()
{
    QFETCH(QString, text);
    QFETCH(int, readAs);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TextEncoding::encodeForRewrite(text, FileEncoding(readAs)), bytes);
}

QTEST_GUILESS_MAIN(tst_TextEncoding)
#include "tst_textencoding.moc"
