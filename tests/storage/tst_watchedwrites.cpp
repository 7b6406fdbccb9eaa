// The once-a-second batch writes a file it keeps open with its write alone while the
// folder watch vouches for the file: no look before or after. A patch writes its pieces
// as one write where the layer holds the bytes between them. Another program's change is
// seen as before, and once notifications are lost the file is looked at again.
#include "filesondisk.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "support/programhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// System calls of the storage layer's write path, counted between two points.
struct Calls
{
    quint64 looks = FileIo::lookCount();
    quint64 writes = FileIo::writeCount();
    quint64 writesAt = FileIo::writeAtCount();
    quint64 newLooks() const { return FileIo::lookCount() - looks; }
    quint64 newWrites() const { return FileIo::writeCount() - writes; }
    quint64 newWritesAt() const { return FileIo::writeAtCount() - writesAt; }
};

QByteArray withPieces(QByteArray bytes, const QList<Storage::Piece> &pieces)
{
    for (const Storage::Piece &piece : pieces)
        bytes.replace(piece.offset, piece.bytes.size(), piece.bytes);
    return bytes;
}

// Lines of 25 bytes, as the activity list's: "NNNNNNNNN 00.00.0000 0:00\r\n" and the like.
QByteArray listOf(int lines)
{
    QByteArray bytes;
    for (int line = 0; line < lines; ++line)
        bytes += QByteArray::number(100000000 + line) + " 01.01.2026 00:00\r\n";
    return bytes;
}

} // namespace

class tst_WatchedWrites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appendToAKeptFileOnlyWrites();
    void patchPiecesWrittenTogether_data();
    void patchPiecesWrittenTogether();
    void patchAgainOnlyWrites();
    void anotherProgramsChangeBetweenPatches_data();
    void anotherProgramsChangeBetweenPatches();
    void rewriteOverAnAppendedVersion_data();
    void rewriteOverAnAppendedVersion();
    void lostNotificationsLookAgain();
    void refusedAppendLeavesAnotherWritersBytes();
    void ownWriteNotReadAgain_data();
    void ownWriteNotReadAgain();

private:
    QString m_folder;
    std::unique_ptr<ProgramHome> m_home;
};

void tst_WatchedWrites::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_folder = m_home->path() + QStringLiteral("/Статистика/12.12.2026");
    QVERIFY(QDir().mkpath(m_folder));
}

void tst_WatchedWrites::cleanup()
{
    Storage::discard();
}

void tst_WatchedWrites::appendToAKeptFileOnlyWrites()
{
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/123456.txt");
    QVERIFY(storage.append(file, "one\r\n", true, nullptr));
    QByteArray expected = "one\r\n";
    for (const QByteArray line : {"two\r\n", "three\r\n", "four\r\n"}) {
        const Calls calls;
        QVERIFY(storage.append(file, line, true, nullptr));
        QCOMPARE(calls.newLooks(), quint64(0));
        QCOMPARE(calls.newWrites(), quint64(1));
        expected += line;
    }
    QCOMPARE(onDisk(file), expected);
    QCOMPARE(storage.bytes(file), expected);
    // What a reader was given is a version a rewrite may go over.
    const Storage::Read read = storage.read(file);
    QVERIFY(read.version);
    QVERIFY(storage.rewriteOver(file, "new\r\n", read.version, true).ok);
    QCOMPARE(onDisk(file), QByteArray("new\r\n"));
}

void tst_WatchedWrites::patchPiecesWrittenTogether_data()
{
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<bool>("cached"); // the layer holds the version patched
    QTest::addColumn<int>("writes");
    QTest::newRow("one piece") << QList<qint64>{50} << true << 1;
    QTest::newRow("adjacent lines") << QList<qint64>{0, 25, 50, 75} << true << 1;
    QTest::newRow("out of order, small gaps") << QList<qint64>{2500, 25, 1000, 4000} << true << 1;
    QTest::newRow("a gap over 4 KiB") << QList<qint64>{0, 25, 25 * 200, 25 * 201} << true << 2;
    QTest::newRow("the same line twice, the last wins") << QList<qint64>{25, 50, 25} << true << 1;
    QTest::newRow("not held: one write a piece") << QList<qint64>{0, 25, 50} << false << 3;
}

void tst_WatchedWrites::patchPiecesWrittenTogether()
{
    QFETCH(QList<qint64>, offsets);
    QFETCH(bool, cached);
    QFETCH(int, writes);
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/activity.txt");
    const QByteArray before = listOf(400);
    putOnDisk(file, before);
    std::optional<Storage::Stamp> version;
    if (cached) {
        version = storage.read(file).version;
        QCOMPARE(storage.bytes(file), before);
    } else {
        version = Storage::stampOf(file);
    }
    QVERIFY(version);
    QList<Storage::Piece> pieces;
    int n = 0;
    for (const qint64 offset : std::as_const(offsets))
        pieces.append({offset, QByteArray::number(900000000 + ++n)});
    const QByteArray expected = withPieces(before, pieces);
    const Calls calls;
    const Storage::Patched patched = storage.patch(file, *version, pieces);
    QCOMPARE(int(patched.outcome), int(AtomicWrite::Outcome::Written));
    QCOMPARE(calls.newWritesAt(), quint64(writes));
    QCOMPARE(onDisk(file), expected);
    QCOMPARE(storage.bytes(file), expected);
}

namespace {

// A counter of "1000" on disk, read, and patched to "1001" once.
Storage::Patched counterPatchedOnce(const QString &file)
{
    Storage &storage = Storage::instance();
    putOnDisk(file, "1000\r\n");
    const std::optional<Storage::Stamp> version = storage.read(file).version;
    if (!version) {
        QTest::qFail("the counter has no version", __FILE__, __LINE__);
        return {};
    }
    const Storage::Patched patched = storage.patch(file, *version, {{0, "1001"}});
    if (patched.outcome != AtomicWrite::Outcome::Written)
        QTest::qFail("the first patch was not written", __FILE__, __LINE__);
    return patched;
}

} // namespace

void tst_WatchedWrites::patchAgainOnlyWrites()
{
    // The request counter and the activity list: patched every second over the version
    // the last patch left.
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/counter.txt");
    Storage::Patched patched = counterPatchedOnce(file);
    if (QTest::currentTestFailed())
        return;
    for (const QByteArray number : {"1002", "1003", "1004"}) {
        QVERIFY(patched.version);
        QCOMPARE(storage.knownStamp(file), patched.version);
        const Calls calls;
        patched = storage.patch(file, *patched.version, {{0, number}});
        QCOMPARE(int(patched.outcome), int(AtomicWrite::Outcome::Written));
        QCOMPARE(calls.newLooks(), quint64(0));
        QCOMPARE(calls.newWritesAt(), quint64(1));
        QCOMPARE(onDisk(file), number + "\r\n");
        QCOMPARE(storage.bytes(file), number + "\r\n");
    }
}

void tst_WatchedWrites::anotherProgramsChangeBetweenPatches_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("told"); // the watch's news delivered before the next patch
    QTest::addColumn<QByteArray>("expected");
    for (const bool told : {false, true}) {
        const char *when = told ? "told" : "not yet told";
        QTest::addRow("replaced by a rename, %s", when) << "replace" << told << QByteArray("7777\r\n");
        QTest::addRow("rewritten in place, %s", when) << "rewrite" << told << QByteArray("8888\r\n");
        QTest::addRow("removed, %s", when) << "remove" << told << QByteArray("<missing>");
        QTest::addRow("appended to, %s", when) << "append" << told << QByteArray("1001\r\nmore\r\n");
    }
}

void tst_WatchedWrites::anotherProgramsChangeBetweenPatches()
{
    QFETCH(QString, change);
    QFETCH(bool, told);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/counter.txt");
    Storage::Patched patched = counterPatchedOnce(file);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(patched.version);
    changeBehindTheLayer(file, change, change == QLatin1String("rewrite") ? "8888\r\n" : "7777\r\n",
                         "more\r\n");
    if (QTest::currentTestFailed())
        return;
    if (told)
        QTRY_VERIFY_WITH_TIMEOUT((storage.checkForChanges(), storage.knownStamp(file) != patched.version),
                                 10000);
    patched = storage.patch(file, *patched.version, {{0, "1002"}});
    QCOMPARE(int(patched.outcome), int(AtomicWrite::Outcome::Stale));
    QCOMPARE(onDisk(file), expected);
    QCOMPARE(storage.bytes(file), expected == "<missing>" ? QByteArray() : expected);
}

void tst_WatchedWrites::rewriteOverAnAppendedVersion_data()
{
    QTest::addColumn<bool>("remove"); // else a rewrite
    QTest::addColumn<bool>("appendedSince");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("rewrite") << false << false << QByteArray("new\r\n");
    QTest::newRow("rewrite, appended since") << false << true << QByteArray("one\r\ntwo\r\nthree\r\n");
    QTest::newRow("removal") << true << false << QByteArray("<missing>");
    QTest::newRow("removal, appended since") << true << true << QByteArray("one\r\ntwo\r\nthree\r\n");
}

void tst_WatchedWrites::rewriteOverAnAppendedVersion()
{
    // The version the layer knows without a look is held against the disk as it is.
    QFETCH(bool, remove);
    QFETCH(bool, appendedSince);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/notes.txt");
    QVERIFY(storage.append(file, "one\r\n", false, nullptr));
    QVERIFY(storage.append(file, "two\r\n", false, nullptr));
    const std::optional<Storage::Stamp> version = storage.knownStamp(file);
    QVERIFY(version);
    QVERIFY(version->isOwn());
    if (appendedSince)
        QVERIFY(storage.append(file, "three\r\n", false, nullptr));
    const Storage::Written written =
        remove ? storage.removeOver(file, version) : storage.rewriteOver(file, "new\r\n", version, false);
    QCOMPARE(written.ok, !appendedSince);
    QCOMPARE(written.stale, appendedSince);
    QCOMPARE(onDisk(file), expected);
    QCOMPARE(storage.bytes(file), expected == "<missing>" ? QByteArray() : expected);
}

void tst_WatchedWrites::ownWriteNotReadAgain_data()
{
    QTest::addColumn<bool>("patch");   // else a rewrite over the version read
    QTest::addColumn<bool>("another"); // another program then writes as many bytes
    QTest::newRow("own patch, then read") << true << false;
    QTest::newRow("own rewrite, then read") << false << false;
    QTest::newRow("own patch, another program's write, then read") << true << true;
    QTest::newRow("own rewrite, another program's write, then read") << false << true;
}

void tst_WatchedWrites::ownWriteNotReadAgain()
{
    // The layer's own write, and the news of it, leave the bytes it holds as they are: a long
    // list is not read into memory again. Another program's write after it, even within the
    // same timestamp tick and of the same length, is read.
    QFETCH(bool, patch);
    QFETCH(bool, another);
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/list.txt");
    putOnDisk(file, listOf(400));
    const std::optional<Storage::Stamp> version = storage.read(file).version;
    QVERIFY(version);
    const QByteArray written = withPieces(listOf(400), {{0, "2"}});
    if (patch)
        QCOMPARE(int(storage.patch(file, *version, {{0, "2"}}).outcome), int(AtomicWrite::Outcome::Written));
    else
        QVERIFY(storage.rewriteOver(file, written, version, false).ok);
    const QByteArray held = storage.bytes(file);
    QCOMPARE(held, written);
    const QByteArray theirs = withPieces(listOf(400), {{0, "3"}});
    if (another)
        putOnDisk(file, theirs);
    // Every write synced and its descriptors closed: all the news of them is out.
    storage.flushAll();
    storage.checkForChanges();
    const QByteArray now = storage.bytes(file);
    QCOMPARE(now, another ? theirs : written);
    QCOMPARE(now.isSharedWith(held), !another);
}

void tst_WatchedWrites::lostNotificationsLookAgain()
{
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/123456.txt");
    QVERIFY(storage.append(file, "one\r\n", true, nullptr));
    QVERIFY(storage.append(file, "two\r\n", true, nullptr));
    // More news than the kernel queues: the watch overflows and tells of nothing more.
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    QVERIFY(limit.open(QIODevice::ReadOnly));
    const int queued = limit.readAll().trimmed().toInt();
    QVERIFY(queued > 0);
    const QByteArray a = QFile::encodeName(m_folder + QStringLiteral("/a"));
    const QByteArray b = QFile::encodeName(m_folder + QStringLiteral("/b"));
    putOnDisk(m_folder + QStringLiteral("/a"), "x");
    for (int renames = 0; renames <= queued / 2 + 16; ++renames)
        QVERIFY(std::rename(renames % 2 ? b.constData() : a.constData(),
                            renames % 2 ? a.constData() : b.constData()) == 0);
    const Calls calls;
    QVERIFY(storage.append(file, "three\r\n", true, nullptr));
    QVERIFY(calls.newLooks() > 0);
    QCOMPARE(onDisk(file), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(storage.bytes(file), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

void tst_WatchedWrites::refusedAppendLeavesAnotherWritersBytes()
{
    // Another program appends and keeps the file open (no news of it yet); the program's
    // own append meets a full disk, half written: only its own half is cut off.
    Storage &storage = Storage::instance();
    const QString file = m_folder + QStringLiteral("/123456.txt");
    QVERIFY(storage.append(file, "one\r\n", true, nullptr));
    QVERIFY(storage.append(file, "two\r\n", true, nullptr));
    QFile other(file);
    QVERIFY(other.open(QIODevice::Append | QIODevice::Unbuffered));
    QCOMPARE(other.write("hand\r\n"), 6);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(onDisk(file).size() + 4);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool appended = storage.append(file, "a line too long for the room\r\n", true, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!appended);
    QCOMPARE(onDisk(file), QByteArray("one\r\ntwo\r\nhand\r\n"));
    QCOMPARE(storage.bytes(file), QByteArray("one\r\ntwo\r\nhand\r\n"));
}

QTEST_GUILESS_MAIN(tst_WatchedWrites)
#include "tst_watchedwrites.moc"
