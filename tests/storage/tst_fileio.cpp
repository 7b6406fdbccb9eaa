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

QTEST_GUILESS_MAIN(tst_FileIo)
#include "tst_fileio.moc"
