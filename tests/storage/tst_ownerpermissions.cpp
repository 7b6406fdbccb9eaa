// Owner-only permissions for the secret files of the program folder.
#include "storage/newestfirstjournal.h"
#include "storage/ownerpermissions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Writes a small file, creating its parent folders first, then sets its mode with chmod so that
// each case starts from exactly the bits it names, whatever the process umask is.
void put(const QString &file, int mode)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile disk(file);
    QVERIFY(disk.open(QIODevice::WriteOnly));
    disk.write("secret");
    disk.close();
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
}

// Returns only the nine permission bits of the path itself, for example 0100644 & 0777 = 0644. It
// uses lstat, so a symbolic link is looked at rather than its target, and it returns -1 when the
// path does not exist.
int modeOf(const QString &file)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class tst_OwnerPermissions : public QObject
{
    Q_OBJECT

private slots:
    void groupAndOthersLoseAccess_data();
    void groupAndOthersLoseAccess();
    void foldersAndJournalsCovered();
};

// Each row gives a starting mode, the mode expected afterwards and the count tighten should
// return. Group and other bits are cleared and the owner's bits are left as they are, so 0244
// becomes 0200 with no read bit added; a file that is already owner-only adds nothing to the
// count.
void tst_OwnerPermissions::groupAndOthersLoseAccess_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("tightened");
    QTest::newRow("readable by all") << 0644 << 0600 << 1;
    QTest::newRow("writable by group") << 0620 << 0600 << 1;
    QTest::newRow("executable by others") << 0701 << 0700 << 1;
    QTest::newRow("owner only already") << 0600 << 0600 << 0;
    QTest::newRow("owner cannot read") << 0244 << 0200 << 1;
}

void tst_OwnerPermissions::groupAndOthersLoseAccess()
{
    QFETCH(int, mode);
    QFETCH(int, after);
    QFETCH(int, tightened);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("пароль.txt"));
    put(file, mode);
    // The missing second path neither fails the call nor adds to the count, so the result is 1 or
    // 0 according to the first file alone.
    QCOMPARE(OwnerPermissions::tighten({file, dir.filePath(QStringLiteral("missing.txt"))}), tightened);
    QCOMPARE(modeOf(file), after);
}

void tst_OwnerPermissions::foldersAndJournalsCovered()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    put(log, 0644);
    put(NewestFirstJournal::pathFor(log), 0664);
    put(dir.filePath(QStringLiteral("Статистика/a.txt")), 0644);
    put(dir.filePath(QStringLiteral("Статистика/b/.c.txt")), 0666);
    put(dir.filePath(QStringLiteral("other.txt")), 0644);
    // A link is never followed: the file it names is not one of ours.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("other.txt")), dir.filePath(QStringLiteral("link.txt"))));
    // Naming the log covers its journal too, and naming the folder covers the files below it,
    // nested and hidden ones included, as the checks that follow show. The link is named directly,
    // yet other.txt, which it points to, keeps 0644.
    QCOMPARE(OwnerPermissions::tighten(
                 {log, dir.filePath(QStringLiteral("Статистика")), dir.filePath(QStringLiteral("link.txt"))}),
             4);
    QCOMPARE(modeOf(NewestFirstJournal::pathFor(log)), 0600);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("Статистика/b/.c.txt"))), 0600);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("other.txt"))), 0644);
}

QTEST_GUILESS_MAIN(tst_OwnerPermissions)
#include "tst_ownerpermissions.moc"
