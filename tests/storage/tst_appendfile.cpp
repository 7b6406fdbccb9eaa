// Appends that land whole or not at all: the file and its folder made when missing,
// how the file ends read from it, a failed append cut back.
#include "core/cp1251.h"
#include "filesondisk.h"
#include "storage/appendfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Tests AppendFile, which opens a file for appending, reports what the file already held, writes
// bytes and closes with a stamp, cuts a failed append back, and refuses paths it cannot append to.
// Each `_data` slot fills rows that the slot of the same name fetches. Every run makes its own
// QTemporaryDir, so no row sees another's files.
class tst_AppendFile : public QObject
{
    Q_OBJECT

private slots:
    void appendedAndStamped_data();
    void appendedAndStamped();
    void rolledBackToItsLength();
    void refused_data();
    void refused();
};

void tst_AppendFile::appendedAndStamped_data()
{
    // "<missing>" leaves out both the Логи folder and the file, so open has to make both; any
    // other value is written in as the file's earlier bytes.
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file (nor folder)
    QTest::addColumn<char>("last");
    QTest::addColumn<int>("encoding");
    QTest::newRow("new file, new folder") << QByteArray("<missing>") << '\n' << int(FileEncoding::Cp1251);
    QTest::newRow("empty file") << QByteArray() << '\n' << int(FileEncoding::Cp1251);
    QTest::newRow("1251, line ended") << Cp1251::encode(QStringLiteral("Привет\r\n")) << '\n'
                                      << int(FileEncoding::Cp1251);
    // Here the last byte is the final byte of the UTF-8 text rather than a line end, and the
    // sniffed encoding is UTF-8 rather than Cp1251.
    QTest::newRow("UTF-8, last line open")
        << QStringLiteral("Привет").toUtf8() << char(0x82) << int(FileEncoding::Utf8);
}

void tst_AppendFile::appendedAndStamped()
{
    QFETCH(QByteArray, before);
    QFETCH(char, last);
    QFETCH(int, encoding);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Логи/лог.txt"));
    if (before != "<missing>") {
        QDir().mkpath(dir.filePath(QStringLiteral("Логи")));
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        disk.write(before);
    }
    AppendFile file;
    QString reason;
    QVERIFY(file.open(path, true, &reason));
    QVERIFY(!file.viaLink());
    QVERIFY(file.canRead());
    // A missing file counts as empty, so the size from before() and the expected final content
    // both start from zero bytes.
    const QByteArray old = before == "<missing>" ? QByteArray() : before;
    QCOMPARE(file.before().size, qint64(old.size()));
    QCOMPARE(file.lastByte(), last);
    QCOMPARE(int(file.sniffEncoding()), encoding);
    QVERIFY(file.write("one\r\n"));
    QVERIFY(file.write("two\r\n"));
    std::optional<FileStamp> after;
    // close hands back the stamp taken after the writes, which must equal a fresh FileStamp of the
    // path.
    QVERIFY(file.close(&after, &reason));
    QVERIFY(after);
    QCOMPARE(after, FileStamp::of(path));
    QCOMPARE(onDisk(path), old + "one\r\ntwo\r\n");
    // Whether made here or already there, the file must end up unreadable by group and others.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void tst_AppendFile::rolledBackToItsLength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("лог.txt"));
    {
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        disk.write("kept\r\n");
    }
    AppendFile file;
    QString reason;
    QVERIFY(file.open(path, false, &reason));
    QVERIFY(file.write("half a li"));
    // rollBack cuts the file back to its 6 bytes from open, so the half line "half a li" leaves no
    // trace.
    file.rollBack();
    QCOMPARE(onDisk(path), QByteArray("kept\r\n"));
}

void tst_AppendFile::refused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // The expected reason is the system's own text for the errno, taken from strerror in this
    // process.
    QTest::newRow("a folder") << "folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("under a file") << "under" << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("a pipe") << "pipe"
                            << "not a regular file";
}

void tst_AppendFile::refused()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("x"));
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (what == QLatin1String("pipe")) {
        // A FIFO exists on the disk but is not a regular file, so open refuses it with that
        // reason.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        // One component of this path is a regular file, so opening under it fails with ENOTDIR.
        path += QStringLiteral("/y/z.txt");
    }
    AppendFile file;
    QString why;
    QVERIFY(!file.open(path, false, &why));
    // The check uses contains because the reason may carry more than the errno text, and a failure
    // prints the whole reason.
    QVERIFY2(why.contains(reason), qPrintable(why));
}

QTEST_GUILESS_MAIN(tst_AppendFile)
#include "tst_appendfile.moc"
