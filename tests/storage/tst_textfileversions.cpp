// The text files' calls for writers that keep a file's lines between reads: a file's
// known version, a rewrite or patch over the version read, deferred work, newest-first
// files, and the storage instance's count.
#include "filesondisk.h"
#include "storage/atomicwrite.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

const QString List = QStringLiteral("\\Настройки\\список.txt");

// Writes through its own QFile, outside the text-file layer, so the layer learns nothing of the
// change. It is true only when the file opens for append and every byte is written, so a short
// write counts as a failure.
bool appendByHand(const QString &file, const QByteArray &bytes)
{
    QFile other(file);
    return other.open(QIODevice::Append) && other.write(bytes) == bytes.size();
}

} // namespace

class tst_TextFileVersions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rewriteOverTheVersionRead_data();
    void rewriteOverTheVersionRead();
    void patchOverTheVersionRead();
    void knownStampFollowsTheFile();
    void deferredWorkRunsBeforeARead();
    void newestFirstLinesStandOnTop();
    void appendBytesKeepsTheBytes();
    void aFreshStorageHasAnotherGeneration();

private:
    std::unique_ptr<ProgramHome> m_home;
    QString path() const { return m_home->filePath(List); }
    TextFile::Absolute file() const { return {path()}; }
};

void tst_TextFileVersions::init()
{
    // Discards the storage instance before each test, so stamps, held bytes and deferred work from
    // an earlier test are gone.
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_TextFileVersions::cleanup()
{
    // The storage is discarded first, while the program folder still exists, and the folder goes
    // after it.
    Storage::discard();
    m_home.reset();
}

void tst_TextFileVersions::rewriteOverTheVersionRead_data()
{
    // With no row bytes the rewrite lands and the file holds "A\r\nB\r\n". With "c\r\n" appended
    // after the read, the stamp read is out of date, so the rewrite is refused and the file keeps
    // "a\r\nb\r\nc\r\n".
    QTest::addColumn<QByteArray>("meanwhile"); // appended by another hand after the read
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("nobody wrote") << QByteArray() << false << QByteArray("A\r\nB\r\n");
    QTest::newRow("an operator's line came") << QByteArray("c\r\n") << true << QByteArray("a\r\nb\r\nc\r\n");
}

void tst_TextFileVersions::rewriteOverTheVersionRead()
{
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, stale);
    QFETCH(QByteArray, after);
    QVERIFY(TextFile::writeBytes(List, "a\r\nb\r\n"));
    const TextFile::Version read = TextFile::readVersion(file());
    QCOMPARE(read.state, TextFile::ReadState::Readable);
    QCOMPARE(read.lines, (QStringList{"a", "b"}));
    QCOMPARE(read.bytes, QByteArray("a\r\nb\r\n"));
    QVERIFY(read.stamp);
    if (!meanwhile.isEmpty())
        QVERIFY(appendByHand(path(), meanwhile));

    const TextFile::VersionResult result =
        TextFile::rewriteFrom(file(), QStringLiteral("A\r\nB\r\n"), read.stamp);
    // A refused rewrite is told by three fields at once: ok is false, stale is true and error is
    // not empty.
    QCOMPARE(result.ok, !stale);
    QCOMPARE(result.stale, stale);
    QCOMPARE(result.error.isEmpty(), !stale);
    QCOMPARE(onDisk(path()), after);

    // Read again, the rewrite goes over the version there now.
    const TextFile::Version again = TextFile::readVersion(file());
    QCOMPARE(again.bytes, after);
    QVERIFY(TextFile::rewriteFrom(file(), QStringLiteral("z\r\n"), again.stamp));
    QCOMPARE(onDisk(path()), QByteArray("z\r\n"));
}

void tst_TextFileVersions::patchOverTheVersionRead()
{
    QVERIFY(TextFile::writeBytes(List, "aaa\r\nbbb\r\n"));
    const TextFile::Version read = TextFile::readVersion(file());
    QVERIFY(read.stamp);
    // "aaa\r\n" is 5 bytes, so offset 5 is the start of the second line, and "BBB" replaces "bbb"
    // at the same length.
    const Storage::Patched patched = TextFile::patch(file(), *read.stamp, {{5, "BBB"}});
    QCOMPARE(patched.outcome, AtomicWrite::Outcome::Written);
    QCOMPARE(onDisk(path()), QByteArray("aaa\r\nBBB\r\n"));
    // The stamp the patch returns is the one the layer now holds for the file, so the next patch
    // can go over it.
    QCOMPARE(TextFile::knownStamp(file()), patched.version);
    // The version read before the patch is no longer there.
    QCOMPARE(TextFile::patch(file(), *read.stamp, {{0, "AAA"}}).outcome, AtomicWrite::Outcome::Stale);
    // The refused patch leaves the disk as the first patch left it.
    QCOMPARE(onDisk(path()), QByteArray("aaa\r\nBBB\r\n"));
}

void tst_TextFileVersions::knownStampFollowsTheFile()
{
    // Before any write the file has no stamp at all.
    QCOMPARE(TextFile::knownStamp(List), std::nullopt);
    QVERIFY(TextFile::writeBytes(List, "a\r\n"));
    const std::optional<TextFile::Stamp> written = TextFile::knownStamp(List);
    QVERIFY(written);
    // The size is 3 for "a\r\n". After the hand append below it is 6.
    QCOMPARE(written->size, 3);
    QCOMPARE(TextFile::knownStamp(file()), written);
    // Another hand's change is seen, after the layer is told to forget what it holds.
    QVERIFY(appendByHand(path(), "b\r\n"));
    TextFile::forget(file());
    const std::optional<TextFile::Stamp> grown = TextFile::knownStamp(List);
    QVERIFY(grown);
    QCOMPARE(grown->size, 6);
}

void tst_TextFileVersions::deferredWorkRunsBeforeARead()
{
    int runs = 0;
    // The deferred work appends one line to the file, and runs counts how often it is carried out.
    TextFile::defer(List, [&runs] {
        ++runs;
        (void)TextFile::appendLine(List, QStringLiteral("later"));
    });
    QCOMPARE(runs, 0);
    // Any read of the file runs it first; it runs once.
    QCOMPARE(TextFile::readLines(List), QStringList{"later"});
    // A second read finds nothing pending, and runs stays at 1.
    QCOMPARE(TextFile::readLines(List), QStringList{"later"});
    QCOMPARE(runs, 1);

    TextFile::defer(file(), [&runs] { ++runs; });
    // flushPending for the one file and flushAll both run the pending work once, taking runs to 2
    // and then to 3.
    TextFile::flushPending(file());
    QCOMPARE(runs, 2);
    TextFile::defer(file(), [&runs] { ++runs; });
    TextFile::flushAll();
    QCOMPARE(runs, 3);
}

void tst_TextFileVersions::newestFirstLinesStandOnTop()
{
    const QString log = QStringLiteral("\\Логи\\лог.txt");
    TextFile::openNewestFirst(log, TextFile::Option::OwnerOnly);
    TextFile::prependLine(log, "first\r\n", TextFile::Option::OwnerOnly);
    TextFile::prependLine(log, "second\r\n", TextFile::Option::OwnerOnly);
    // Only the first two lines are compared, newest first.
    QCOMPARE(TextFile::readLines(log).mid(0, 2), (QStringList{"second", "first"}));
    // The prepended lines not yet folded into the file are kept newest first, each with its own
    // line ending.
    QCOMPARE(TextFile::unfoldedLines(log), (QList<QByteArray>{"second\r\n", "first\r\n"}));
    // Read before the fold, the file is what the fold leaves on disk.
    const QByteArray seen = TextFile::readBytes(log);
    TextFile::flushAll();
    QCOMPARE(onDisk(m_home->filePath(log)), seen);
    // After the fold nothing is left unfolded.
    QCOMPARE(TextFile::unfoldedLines(log), QList<QByteArray>());
}

void tst_TextFileVersions::appendBytesKeepsTheBytes()
{
    // The length 9 is given explicitly because the literal begins with a NUL, which would
    // otherwise end it at zero bytes.
    const QByteArray bytes("\x00\xFF\x98 raw\r\n", 9);
    QVERIFY(TextFile::appendBytes(file(), bytes));
    QVERIFY(TextFile::appendBytes(file(), bytes));
    QCOMPARE(onDisk(path()), bytes + bytes);
    // readBytes gives back both copies byte for byte, with no conversion to text.
    QCOMPARE(TextFile::readBytes(List), bytes + bytes);
}

void tst_TextFileVersions::aFreshStorageHasAnotherGeneration()
{
    const quint64 first = TextFile::storageGeneration();
    // Within one storage instance the generation stays the same from call to call, and it changes
    // once discard drops the instance.
    QCOMPARE(TextFile::storageGeneration(), first);
    Storage::discard();
    QVERIFY(TextFile::storageGeneration() != first);
}

QTEST_GUILESS_MAIN(tst_TextFileVersions)
#include "tst_textfileversions.moc"
