// The plain file calls of the storage layer.
#include "core/cp1251.h"
#include "storage/fileio.h"

#include <QTemporaryFile>
#include <QTest>

class tst_FileIo : public QObject
{
    Q_OBJECT

private slots:
    void largeFileSniffedByItsEnds_data();
    void largeFileSniffedByItsEnds();
    void heldBytesComparedWithTheFile_data();
    void heldBytesComparedWithTheFile();
};

namespace {

const QString Russian = QStringLiteral("Привет, мир");

} // namespace

void tst_FileIo::largeFileSniffedByItsEnds_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("encoding");
    const QByteArray utf8 = QStringLiteral("ж").toUtf8();
    QTest::newRow("small 1251") << Cp1251::encode(Russian) << QByteArray() << int(FileEncoding::Cp1251);
    QTest::newRow("small UTF-8") << Russian.toUtf8() << QByteArray() << int(FileEncoding::Utf8);
    QTest::newRow("large with BOM") << QByteArray("\xEF\xBB\xBF") + QByteArray(2 << 20, 'a') << QByteArray()
                                    << int(FileEncoding::Utf8Bom);
    // The tail starts inside a sequence: its cut first bytes do not count.
    QTest::newRow("large, UTF-8 tail")
        << QByteArray(2 << 20, 'a') << utf8.repeated(40'000) + "b" << int(FileEncoding::Utf8);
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
    QVERIFY(file.flush());
    QCOMPARE(int(FileIo::sniffEncoding(int(file.handle()), bytes.size())), encoding);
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
    file.flush();
    QCOMPARE(FileIo::holdsExactly(FileIo::nativePath(path), held), same);
}

QTEST_GUILESS_MAIN(tst_FileIo)
#include "tst_fileio.moc"
