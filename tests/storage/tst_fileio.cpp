// The plain file calls of the storage layer.
#include "core/cp1251.h"
#include "storage/fileio.h"

#include <QTemporaryFile>
#include <QTest>

// Qt Test cases for FileIo's encoding sniffing, its byte-for-byte file comparison and its two
// CRC-32C routines; each slot ending in _data feeds rows to the slot of the same name.
class tst_FileIo : public QObject
{
    Q_OBJECT

private slots:
    void largeFileSniffedByItsEnds_data();
    void largeFileSniffedByItsEnds();
    void heldBytesComparedWithTheFile_data();
    void heldBytesComparedWithTheFile();
    void crc32cOfKnownBytes_data();
    void crc32cOfKnownBytes();
    void crc32cTheSameEitherWay();
};

namespace {

// The same Cyrillic text serves as UTF-8 bytes in some rows and as CP1251 bytes in others, so each
// encoding gets its own byte pattern from identical characters.
const QString Russian = QStringLiteral("Привет, мир");

} // namespace

void tst_FileIo::largeFileSniffedByItsEnds_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("encoding");
    // In UTF-8 this letter is two bytes, so repeating it gives a run of multi-byte sequences with
    // no ASCII between them.
    const QByteArray utf8 = QStringLiteral("ж").toUtf8();
    QTest::newRow("small 1251") << Cp1251::encode(Russian) << QByteArray() << int(FileEncoding::Cp1251);
    QTest::newRow("small UTF-8") << Russian.toUtf8() << QByteArray() << int(FileEncoding::Utf8);
    // 2 << 20 is 2 MiB of 'a' after the three-byte UTF-8 mark, which makes the file large; the
    // expected Utf8Bom shows that the mark at the head decides even with no tail.
    QTest::newRow("large with BOM") << QByteArray("\xEF\xBB\xBF") + QByteArray(2 << 20, 'a') << QByteArray()
                                    << int(FileEncoding::Utf8Bom);
    // The tail starts inside a sequence: its cut first bytes do not count.
    QTest::newRow("large, UTF-8 tail")
        << QByteArray(2 << 20, 'a') << utf8.repeated(40'000) + "b" << int(FileEncoding::Utf8);
    // The head is 2 MiB of valid UTF-8 ("ж" twice a byte, 1 << 20 times), yet the expected Cp1251
    // shows that a CP1251 tail decides against it.
    QTest::newRow("large, 1251 tail")
        << utf8.repeated(1 << 20) << Cp1251::encode(Russian).repeated(10'000) << int(FileEncoding::Cp1251);
}

void tst_FileIo::largeFileSniffedByItsEnds()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, encoding);
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray bytes = head + tail;
    QCOMPARE(file.write(bytes), bytes.size());
    // QFile buffers writes, and sniffEncoding reads through the raw descriptor, so the bytes must
    // reach the file first.
    QVERIFY(file.flush());
    QCOMPARE(int(FileIo::sniffEncoding(int(file.handle()), bytes.size())), encoding);
    // A length of zero must give Cp1251 in every row, whatever the file holds.
    QCOMPARE(int(FileIo::sniffEncoding(int(file.handle()), 0)), int(FileEncoding::Cp1251));
}

void tst_FileIo::heldBytesComparedWithTheFile_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("same");
    // Over several reads of the small buffer, and a difference in the last of them.
    const QByteArray large = QByteArray("0123456789").repeated(20'000);
    QByteArray lastChanged = large;
    lastChanged[lastChanged.size() - 1] = 'x';
    QTest::newRow("the same") << large << large << true;
    QTest::newRow("one byte changed at the end") << large << lastChanged << false;
    QTest::newRow("the file longer") << large + "\r\n" << large << false;
    QTest::newRow("the file shorter") << large.first(large.size() - 1) << large << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("no file") << QByteArray("<none>") << QByteArray() << false;
}

void tst_FileIo::heldBytesComparedWithTheFile()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, held);
    QFETCH(bool, same);
    QTemporaryFile file;
    QVERIFY(file.open());
    QString path = file.fileName();
    if (onDisk == "<none>")
        path += QStringLiteral(".missing");
    else
        QCOMPARE(file.write(onDisk), onDisk.size());
    // The result is not checked, but the flush must come before holdsExactly opens the path on its
    // own.
    file.flush();
    // nativePath turns the QString into the byte path that FileIo's calls take.
    QCOMPARE(FileIo::holdsExactly(FileIo::nativePath(path), held), same);
}

void tst_FileIo::crc32cOfKnownBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    // With the default start value, no bytes give a CRC of 0.
    QTest::newRow("nothing") << QByteArray() << 0u;
    QTest::newRow("check digits") << QByteArray("123456789") << 0xE3069283u;
    QTest::newRow("32 zeros") << QByteArray(32, '\0') << 0x8A9136AAu;
    QTest::newRow("32 ones") << QByteArray(32, '\xFF') << 0x62A8AB43u;
    QByteArray rising(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        rising[i] = char(i);
    QTest::newRow("0 to 31") << rising << 0x46DD794Eu;
}

void tst_FileIo::crc32cOfKnownBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(FileIo::crc32c(bytes.constData(), bytes.size()), crc);
    // Both the plain routine and the table routine must reach the same known value.
    QCOMPARE(FileIo::crc32cByTable(bytes.constData(), bytes.size()), crc);
    // Continued in two parts, split anywhere: the same.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const quint32 first = FileIo::crc32c(bytes.constData(), cut);
        QCOMPARE(FileIo::crc32c(bytes.constData() + cut, bytes.size() - cut, first), crc);
    }
}

// Checks that the two CRC routines agree for many lengths and for start offsets that are not
// aligned to a word.
void tst_FileIo::crc32cTheSameEitherWay()
{
    // Every length up to past a few words, from every alignment.
    QByteArray bytes(300, Qt::Uninitialized);
    // This only gives varied, repeatable bytes; no particular values are needed.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) ^ (i >> 3));
    // Start offsets 0 to 7 put the data pointer at every position modulo 8.
    for (qsizetype start = 0; start < 8; ++start) {
        // Sizes go 0 to 39 one at a time, then step by 37: from start 0 that gives 40, 77, 114,
        // 151, 188, 225, 262 and 299, always within the 300 bytes.
        for (qsizetype size = 0; start + size <= bytes.size(); size += size < 40 ? 1 : 37) {
            const char *data = bytes.constData() + start;
            // A nonzero start value checks that both routines handle a carried-in CRC in the same
            // way.
            QCOMPARE(FileIo::crc32c(data, size, 0x1234u), FileIo::crc32cByTable(data, size, 0x1234u));
        }
    }
}

QTEST_GUILESS_MAIN(tst_FileIo)
#include "tst_fileio.moc"
