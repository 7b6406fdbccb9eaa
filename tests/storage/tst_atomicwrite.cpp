// Atomic rewrites: the whole new file or the old one, owner-only when asked, and no
// rewrite at all when the file changed since it was read.
#include "filesondisk.h"
#include "storage/atomicwrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_AtomicWrite : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
};

void tst_AtomicWrite::outcome_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file, "<folder>": a folder
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<int>("stillCurrent"); // -1: not asked, 0: no, 1: yes
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("after");
    const int written = int(AtomicWrite::Outcome::Written);
    QTest::newRow("new file") << QByteArray("<missing>") << false << -1 << written << QByteArray("new");
    QTest::newRow("over a file") << QByteArray("old") << false << -1 << written << QByteArray("new");
    QTest::newRow("owner only") << QByteArray("old") << true << -1 << written << QByteArray("new");
    QTest::newRow("still current") << QByteArray("old") << false << 1 << written << QByteArray("new");
    QTest::newRow("changed since read")
        << QByteArray("old") << false << 0 << int(AtomicWrite::Outcome::Stale) << QByteArray("old");
    QTest::newRow("a folder there") << QByteArray("<folder>") << false << -1
                                    << int(AtomicWrite::Outcome::Failed) << QByteArray("<missing>");
}

void tst_AtomicWrite::outcome()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, ownerOnly);
    QFETCH(int, stillCurrent);
    QFETCH(int, outcome);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("файл.txt"));
    if (before == "<folder>") {
        QVERIFY(QDir().mkpath(path));
    } else if (before != "<missing>") {
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        disk.write(before);
        disk.close();
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
    int asked = 0;
    const std::function<bool()> check = [&] {
        ++asked;
        return stillCurrent == 1;
    };
    std::optional<FileStamp> written;
    QString reason;
    QCOMPARE(int(AtomicWrite::write(path, "new", ownerOnly, stillCurrent < 0 ? nullptr : check, &written,
                                    &reason)),
             outcome);
    QCOMPARE(asked, stillCurrent < 0 ? 0 : 1);
    QCOMPARE(onDisk(path), after);
    QCOMPARE(reason.isEmpty(), outcome != int(AtomicWrite::Outcome::Failed));
    if (outcome == int(AtomicWrite::Outcome::Written)) {
        QVERIFY(written);
        QCOMPARE(written->inode, FileStamp::of(path)->inode);
        // Owner-only when asked; else the old file's permissions stay.
        if (ownerOnly)
            QVERIFY(!(QFile::permissions(path) & QFile::ReadOther));
        else if (before != "<missing>")
            QVERIFY(QFile::permissions(path) & QFile::ReadOther);
    }
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), before == "<folder>"   ? 0
                                                             : after == "<missing>" ? 0
                                                                                    : 1);
}

QTEST_GUILESS_MAIN(tst_AtomicWrite)
#include "tst_atomicwrite.moc"
