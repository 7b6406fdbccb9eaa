// A change in place: the pieces go over the file's bytes only while it is the version
// they were made for; another version, a missing file or a piece beyond the end writes
// nothing of them.
#include "filesondisk.h"
#include "storage/atomicwrite.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// A program path in backslash form; TextFile::filePath maps it to the path on disk that Storage
// and QFile work on.
const QString List = QStringLiteral("\\Настройки\\список.txt");

} // namespace

class tst_StoragePatch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, so every row gets its own ProgramHome
    // and drops it before the next row starts.
    void init() { m_dir = std::make_unique<ProgramHome>(); }
    void cleanup() { m_dir.reset(); }
    void patchedOverTheVersionRead_data();
    void patchedOverTheVersionRead();
    void patchedAgainAfterReplacement_data();
    void patchedAgainAfterReplacement();

private:
    std::unique_ptr<ProgramHome> m_dir;
};

void tst_StoragePatch::patchedOverTheVersionRead_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another hand does after the read
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("after");
    const int written = int(AtomicWrite::Outcome::Written);
    const int stale = int(AtomicWrite::Outcome::Stale);
    const int failed = int(AtomicWrite::Outcome::Failed);
    // Offset 5 skips "aaa\r\n" (3 + 2 bytes) and lands on "bbb", so a written patch turns it into
    // "BBB".
    QTest::newRow("unchanged") << QString() << qint64(5) << written << QByteArray("aaa\r\nBBB\r\nccc\r\n");
    QTest::newRow("appended to") << QStringLiteral("append") << qint64(5) << stale
                                 << QByteArray("aaa\r\nbbb\r\nccc\r\nddd\r\n");
    QTest::newRow("replaced") << QStringLiteral("replace") << qint64(5) << stale << QByteArray("xxx\r\n");
    // The marker stands for no file at all; the check through TextFile::readBytes expects empty
    // bytes for it instead.
    QTest::newRow("removed") << QStringLiteral("remove") << qint64(5) << stale << QByteArray("<missing>");
    // The file holds 15 bytes, and 14 + 3 bytes of "BBB" ends at 17, past the end, so the patch
    // fails and the text stays as written.
    QTest::newRow("beyond the end") << QString() << qint64(14) << failed
                                    << QByteArray("aaa\r\nbbb\r\nccc\r\n");
}

void tst_StoragePatch::patchedOverTheVersionRead()
{
    QFETCH(QString, meanwhile);
    QFETCH(qint64, offset);
    QFETCH(int, outcome);
    QFETCH(QByteArray, after);
    QVERIFY(TextFile::writeBytes(List, "aaa\r\nbbb\r\nccc\r\n"));
    const QString path = TextFile::filePath(List);
    Storage &storage = Storage::instance();
    Storage::ReadState state = Storage::ReadState::Missing;
    std::optional<Storage::Stamp> version;
    // Reading through the layer fills version with the stamp that the patch is later checked
    // against.
    QCOMPARE(storage.lines(path, &state, &version).size(), 3);
    QVERIFY(version);
    // These changes go through QFile, outside the storage layer, so the file on disk no longer
    // matches version.
    if (meanwhile == QLatin1String("append") || meanwhile == QLatin1String("replace")) {
        QFile other(path);
        QVERIFY(other.open(meanwhile == QLatin1String("append")
                               ? QIODevice::Append
                               : QIODevice::WriteOnly | QIODevice::Truncate));
        other.write(meanwhile == QLatin1String("append") ? "ddd\r\n" : "xxx\r\n");
    } else if (meanwhile == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    }
    // One piece: an offset and the bytes laid over the file at that offset.
    const Storage::Patched patched = storage.patch(path, *version, {{offset, "BBB"}});
    QCOMPARE(int(patched.outcome), outcome);
    QCOMPARE(onDisk(path), after);
    // What the layer hands out is what is there.
    QCOMPARE(TextFile::readBytes(List), after == "<missing>" ? QByteArray() : after);
    // Only a written patch yields a new stamp, and the layer must hold that same stamp as the
    // file's known one.
    if (outcome == int(AtomicWrite::Outcome::Written)) {
        QVERIFY(patched.version);
        QCOMPARE(storage.knownStamp(path), patched.version);
    }
}

void tst_StoragePatch::patchedAgainAfterReplacement_data()
{
    QTest::addColumn<bool>("replace"); // another program renames a new file over it between
    QTest::newRow("patched twice") << false;
    QTest::newRow("replaced between") << true;
}

void tst_StoragePatch::patchedAgainAfterReplacement()
{
    QFETCH(bool, replace);
    QVERIFY(TextFile::writeBytes(List, "1\r\n"));
    const QString path = TextFile::filePath(List);
    Storage &storage = Storage::instance();
    // The version comes from a plain read, not from lines.
    std::optional<Storage::Stamp> version = storage.read(path).version;
    QVERIFY(version);
    Storage::Patched patched = storage.patch(path, *version, {{0, "2"}});
    QCOMPARE(int(patched.outcome), int(AtomicWrite::Outcome::Written));
    // Offset 0 with "2" replaces the single byte "1", leaving the line end in place.
    QCOMPARE(onDisk(path), QByteArray("2\r\n"));
    QByteArray expected = "3\r\n";
    if (replace) {
        QFile other(path + QStringLiteral(".new"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write("7\r\n"), 3);
        other.close();
        // The patched file is moved aside to ".old" before the new one takes its name, so the path
        // now leads to a different file.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
        // This waits up to 20 seconds until the layer's known stamp equals the stamp on disk, that
        // is, until it has taken in the replacement.
        QTRY_COMPARE_WITH_TIMEOUT(storage.knownStamp(path), Storage::stampOf(path), 20000);
        QCOMPARE(storage.read(path).bytes, QByteArray("7\r\n"));
        // "3" laid at offset 0 over "7\r\n" gives "3\r\n", the same result as the row without a
        // replacement.
        expected = "3\r\n";
    }
    // The next patch goes over the file the name leads to now, from its version.
    version = storage.read(path).version;
    QVERIFY(version);
    patched = storage.patch(path, *version, {{0, "3"}});
    QCOMPARE(int(patched.outcome), int(AtomicWrite::Outcome::Written));
    QCOMPARE(onDisk(path), expected);
    QCOMPARE(storage.read(path).bytes, expected);
    // The second patch went into the new file; the one moved aside still holds the first patch's
    // "2\r\n".
    if (replace)
        QCOMPARE(onDisk(path + QStringLiteral(".old")), QByteArray("2\r\n"));
}

QTEST_GUILESS_MAIN(tst_StoragePatch)
#include "tst_storagepatch.moc"
