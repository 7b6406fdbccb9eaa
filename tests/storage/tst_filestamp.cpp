// Stamps of file versions and the plain file calls under the storage layer.
#include "filesondisk.h"
#include "storage/fileio.h"
#include "storage/filestamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks FileStamp::of and FileIo's stat, link, whole-file read and parent-folder calls against
// real files in a temporary folder.
class tst_FileStamp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function, so each one gets a new, empty temporary
    // folder; the previous folder is removed when the pointer is replaced.
    void init();

    void stampOnlyOfRegularFiles_data();
    void stampOnlyOfRegularFiles();
    void everyChangeMakesAnotherStamp_data();
    void everyChangeMakesAnotherStamp();
    void recentOnlyJustAfterAChange();
    void linkSeenThrough();
    void wholeFileReadWhateverTheHint_data();
    void wholeFileReadWhateverTheHint();
    void missingFolderMadeForAFile();

private:
    // Builds a path to the given name inside the current test's temporary folder.
    QString at(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_FileStamp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_FileStamp::stampOnlyOfRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size"); // -2: no stamp
    // A missing path and a folder give no stamp; a link gives the size of the file it points to, 5
    // bytes.
    QTest::newRow("missing") << "missing" << qint64(-2);
    QTest::newRow("folder") << "folder" << qint64(-2);
    QTest::newRow("empty file") << "empty" << qint64(0);
    QTest::newRow("file") << "file" << qint64(5);
    QTest::newRow("link to a file") << "link" << qint64(5);
}

void tst_FileStamp::stampOnlyOfRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    // A Cyrillic name checks that paths with non-ASCII characters reach the file system correctly.
    const QString path = at(QStringLiteral("тест"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("empty"))
        putOnDisk(path, {});
    else if (kind == QLatin1String("file"))
        putOnDisk(path, "12345");
    else if (kind == QLatin1String("link")) {
        putOnDisk(at(QStringLiteral("target")), "12345");
        // On Unix, QFile::link makes a symbolic link.
        QVERIFY(QFile::link(at(QStringLiteral("target")), path));
    }
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    QCOMPARE(stamp.has_value(), size != -2);
    if (stamp) {
        QCOMPARE(stamp->size, size);
        // A real file always has a nonzero inode, so a stamp that was never filled in would fail
        // here.
        QVERIFY(stamp->inode != 0);
    }
}

void tst_FileStamp::everyChangeMakesAnotherStamp_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("longer") << "longer";
    QTest::newRow("same size, other time") << "time";
    QTest::newRow("replaced by rename") << "rename";
}

void tst_FileStamp::everyChangeMakesAnotherStamp()
{
    QFETCH(QString, change);
    const QString path = at(QStringLiteral("f.txt"));
    putOnDisk(path, "abc");
    const std::optional<FileStamp> before = FileStamp::of(path);
    QVERIFY(before);
    // Two stamps taken with no change between them must compare equal.
    QCOMPARE(FileStamp::of(path), before);
    if (change == QLatin1String("longer")) {
        putOnDisk(path, "abcd");
    } else if (change == QLatin1String("time")) {
        // Access and modification times are both set to 1000 seconds after the epoch; a flags
        // value of 0 follows links.
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, FileIo::nativePath(path).constData(), times, 0), 0);
    } else {
        // "xyz" is the same size as "abc", so the stamp can only differ by the replaced file's
        // identity or time.
        putOnDisk(path + QStringLiteral(".new"), "xyz");
        QCOMPARE(::rename(FileIo::nativePath(path + QStringLiteral(".new")).constData(),
                          FileIo::nativePath(path).constData()),
                 0);
    }
    QVERIFY(FileStamp::of(path) != before);
}

void tst_FileStamp::recentOnlyJustAfterAChange()
{
    const QString path = at(QStringLiteral("f.txt"));
    putOnDisk(path, "abc");
    QVERIFY(FileStamp::of(path)->isRecent());
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, FileIo::nativePath(path).constData(), times, 0), 0);
    // utimensat itself moves the file's change time to now, so a fresh stamp would still be
    // recent; the copy is aged by hand.
    FileStamp old = *FileStamp::of(path);
    old.ctimeNs = old.mtimeNs; // as long ago as the modification
    QVERIFY(!old.isRecent());
}

void tst_FileStamp::linkSeenThrough()
{
    putOnDisk(at(QStringLiteral("target")), "12345");
    QVERIFY(QFile::link(at(QStringLiteral("target")), at(QStringLiteral("link"))));
    struct stat st
    {
    };
    // Starting at true shows that statThrough clears the flag for a plain file.
    bool viaLink = true;
    QCOMPARE(FileIo::statThrough(FileIo::nativePath(at(QStringLiteral("target"))), st, &viaLink), 0);
    QVERIFY(!viaLink);
    QVERIFY(!FileIo::isLink(FileIo::nativePath(at(QStringLiteral("target")))));
    QCOMPARE(FileIo::statThrough(FileIo::nativePath(at(QStringLiteral("link"))), st, &viaLink), 0);
    QVERIFY(viaLink);
    // The stat result is that of the target, not of the link.
    QCOMPARE(qint64(st.st_size), qint64(5));
    QVERIFY(FileIo::isLink(FileIo::nativePath(at(QStringLiteral("link")))));
    QVERIFY(QFile::remove(at(QStringLiteral("target"))));
    // Once the target is gone, the dangling link makes statThrough return -1.
    QCOMPARE(FileIo::statThrough(FileIo::nativePath(at(QStringLiteral("link"))), st, &viaLink), -1);
}

void tst_FileStamp::wholeFileReadWhateverTheHint_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("hint");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("hint right") << 1000 << 1000;
    // The hint is only a size guess: one far too small and one far too large must still give
    // exactly the file's bytes.
    QTest::newRow("hint short") << 200'000 << 10;
    QTest::newRow("hint long") << 10 << 100'000;
}

void tst_FileStamp::wholeFileReadWhateverTheHint()
{
    QFETCH(int, size);
    QFETCH(int, hint);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    putOnDisk(at(QStringLiteral("f.bin")), bytes);
    // Starting with "old" shows that a read replaces the buffer instead of appending to it.
    QByteArray read("old");
    QVERIFY(FileIo::readWhole(FileIo::nativePath(at(QStringLiteral("f.bin"))), hint, read));
    QCOMPARE(read, bytes);
    QVERIFY(!FileIo::readWhole(FileIo::nativePath(at(QStringLiteral("none"))), hint, read));
    // A failed read leaves errno set, here to ENOENT for a missing file.
    QCOMPARE(errno, ENOENT);
}

void tst_FileStamp::missingFolderMadeForAFile()
{
    const QString file = at(QStringLiteral("a/b/c.txt"));
    QString error;
    // Creates both missing levels, "a" and "a/b", but not the file.
    QVERIFY(FileIo::makeParent(file, &error));
    QVERIFY(QFileInfo(at(QStringLiteral("a/b"))).isDir());
    putOnDisk(at(QStringLiteral("plain")), "x");
    // "plain" is a file, so no folder can be made under it, and the error text names the path that
    // blocked it.
    QVERIFY(!FileIo::makeParent(at(QStringLiteral("plain/d.txt")), &error));
    QVERIFY(error.contains(QStringLiteral("plain")));
}

QTEST_GUILESS_MAIN(tst_FileStamp)
#include "tst_filestamp.moc"
