// The folder watch of the storage layer: a change on disk names the paths known through
// the folder's watch, a missing folder is watched through its nearest ancestor, and a
// folder whose changes cannot be notified gets no watch.
#include "filesondisk.h"
#include "storage/folderwatch.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

class tst_FolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changeOnDiskNamesThePath_data();
    void changeOnDiskNamesThePath();
    void missingFolderWatchedThroughAncestor();
    void unwatchableFolderHasNoWatch_data();
    void unwatchableFolderHasNoWatch();
    void turnsCountedPerLook();
    void writesThroughAnOpenFileCountAtClose();
    void ownNewsDropped_data();
    void ownNewsDropped();
    void namesLikeTheNewFilesAreNews();

private:
    QString at(const QString &name) const { return QDir(m_dir->path()).absoluteFilePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_changed;
    std::unique_ptr<FolderWatch> m_watch;
};

void tst_FolderWatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_changed.clear();
    m_watch = std::make_unique<FolderWatch>([this](const QString &path) { m_changed.append(path); }, [] {});
}

void tst_FolderWatch::cleanup()
{
    m_watch.reset();
    FolderWatch::setNotificationsForTest(true);
}

void tst_FolderWatch::changeOnDiskNamesThePath_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("written") << "write";
    QTest::newRow("removed") << "remove";
    QTest::newRow("renamed over") << "rename";
    QTest::newRow("permissions") << "chmod";
}

void tst_FolderWatch::changeOnDiskNamesThePath()
{
    QFETCH(QString, change);
    const QString file = at(QStringLiteral("файл.txt"));
    const QString other = at(QStringLiteral("other.txt"));
    putOnDisk(file, "one");
    putOnDisk(other, "two");
    const int watch = m_watch->watchFolderOf(file);
    QVERIFY(watch >= 0);
    QCOMPARE(m_watch->watchFolderOf(other), watch);
    m_watch->remember(file, watch, true, *FileStamp::of(file));
    m_watch->remember(other, watch, true, *FileStamp::of(other));
    QVERIFY(m_watch->known(file));
    QVERIFY(m_watch->known(file)->isFile);

    if (change == QLatin1String("write")) {
        putOnDisk(file, "three");
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    } else if (change == QLatin1String("rename")) {
        putOnDisk(file + QStringLiteral(".new"), "four");
        QCOMPARE(std::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                             QFile::encodeName(file).constData()),
                 0);
    } else {
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(file), 10'000);
    QVERIFY(!m_watch->known(file));
    QVERIFY(!m_changed.contains(other));
    QVERIFY(m_watch->known(other));
    QVERIFY(m_watch->systemCalls() > 0);
}

void tst_FolderWatch::ownNewsDropped_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("editAtOnce"); // another's edit before the news is read
    for (const bool atOnce : {false, true}) {
        const char *when = atOnce ? "edited at once" : "edited later";
        QTest::addRow("created, %s", when) << "create" << atOnce;
        QTest::addRow("renamed over, %s", when) << "rename" << atOnce;
    }
}

void tst_FolderWatch::ownNewsDropped()
{
    QFETCH(QString, own);
    QFETCH(bool, editAtOnce);
    const QString file = at(QStringLiteral("файл.txt"));
    const QString other = at(QStringLiteral("other.txt"));
    putOnDisk(other, "two");
    if (own == QLatin1String("rename"))
        putOnDisk(file, "one");
    const int watch = m_watch->watchFolderOf(file);
    QVERIFY(watch >= 0);
    const auto stampOrNone = [&] { return FileStamp::of(file).value_or(FileStamp{}); };
    m_watch->remember(file, watch, QFile::exists(file), stampOrNone());
    m_watch->remember(other, watch, true, *FileStamp::of(other));

    int kept = -1; // a file the program appends to stays open: no close tells of it
    if (own == QLatin1String("create")) {
        kept = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        QVERIFY(kept >= 0);
        QCOMPARE(::write(kept, "new\r\n", 5), ssize_t(5));
        m_watch->expectOwn(watch, file, IN_CREATE);
    } else {
        // An atomic rewrite: a new file of the program's naming renamed over the old one.
        const QString newFile = file + QStringLiteral(".new-a1b2c3");
        putOnDisk(newFile, "new\r\n");
        QCOMPARE(std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(file).constData()), 0);
        m_watch->expectOwn(watch, file, IN_MOVED_TO);
    }
    m_watch->remember(file, watch, true, stampOrNone());
    if (!editAtOnce) {
        // Another program's change to another file: once it is told of, so would the own
        // news have been.
        putOnDisk(other, "three");
        QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(other), 10'000);
        QVERIFY(!m_changed.contains(file));
        QVERIFY(m_watch->known(file));
    }
    putOnDisk(file, "edited by hand");
    QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(file), 10'000);
    QVERIFY(!m_watch->known(file));
    if (kept >= 0)
        ::close(kept);
}

void tst_FolderWatch::namesLikeTheNewFilesAreNews()
{
    // Only "<target>.new-" and six characters is a name of the program's own making.
    const QStringList names{QStringLiteral("план.new-год.txt"), QStringLiteral("x.new-abcdefg")};
    const int watch = m_watch->watchFolderOf(at(names.first()));
    QVERIFY(watch >= 0);
    for (const QString &name : names)
        m_watch->remember(at(name), watch, false, FileStamp{});
    for (const QString &name : names)
        putOnDisk(at(name), "by hand");
    for (const QString &name : names)
        QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(at(name)), 10'000);
}

void tst_FolderWatch::missingFolderWatchedThroughAncestor()
{
    const QString file = at(QStringLiteral("a/b/c.txt"));
    const int watch = m_watch->watchFolderOf(file);
    QVERIFY(watch >= 0);
    QCOMPARE(m_watch->watchFolderOf(at(QStringLiteral("x.txt"))), watch);
    m_watch->remember(file, watch, false, FileStamp{});
    QVERIFY(m_watch->known(file));
    QVERIFY(!m_watch->known(file)->isFile);
    QVERIFY(QDir().mkpath(at(QStringLiteral("a/b"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(file), 10'000);
    QVERIFY(!m_watch->known(file));
}

void tst_FolderWatch::unwatchableFolderHasNoWatch_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("notifications off") << "off";
    QTest::newRow("folder through a link") << "link";
}

void tst_FolderWatch::unwatchableFolderHasNoWatch()
{
    QFETCH(QString, why);
    QVERIFY(QDir().mkpath(at(QStringLiteral("real"))));
    QString file = at(QStringLiteral("real/f.txt"));
    if (why == QLatin1String("off")) {
        FolderWatch::setNotificationsForTest(false);
        m_watch =
            std::make_unique<FolderWatch>([this](const QString &path) { m_changed.append(path); }, [] {});
    } else {
        QVERIFY(QFile::link(at(QStringLiteral("real")), at(QStringLiteral("linked"))));
        file = at(QStringLiteral("linked/f.txt"));
    }
    QCOMPARE(m_watch->watchFolderOf(file), -1);
    // Nothing is remembered without a watch.
    m_watch->remember(file, -1, true, FileStamp{});
    QVERIFY(!m_watch->known(file));
}

void tst_FolderWatch::turnsCountedPerLook()
{
    m_watch->watchFolderOf(at(QStringLiteral("f.txt")));
    // Outside a running event loop every look is a turn of its own.
    QVERIFY(!m_watch->loopRunning());
    const quint64 first = m_watch->currentTurn();
    QVERIFY(m_watch->currentTurn() != first);
    // Within one turn of a running loop, every look sees the same turn.
    QEventLoop loop;
    quint64 a = 0;
    quint64 b = 1;
    QTimer::singleShot(0, &loop, [&] {
        a = m_watch->currentTurn();
        b = m_watch->currentTurn();
        loop.quit();
    });
    loop.exec();
    QCOMPARE(a, b);
    QVERIFY(a > first);
}

void tst_FolderWatch::writesThroughAnOpenFileCountAtClose()
{
    // The program's own appends to a file it keeps open (its message log) do not wake it;
    // what another writer wrote counts once he closes the file.
    const QString file = at(QStringLiteral("логи.txt"));
    const QString marker = at(QStringLiteral("marker.txt"));
    putOnDisk(file, "one\r\n");
    putOnDisk(marker, "m");
    const int watch = m_watch->watchFolderOf(file);
    QVERIFY(watch >= 0);
    m_watch->remember(file, watch, true, *FileStamp::of(file));
    m_watch->remember(marker, watch, true, *FileStamp::of(marker));

    QFile open(file);
    QVERIFY(open.open(QIODevice::Append));
    QVERIFY(open.write("two\r\n") == 5);
    QVERIFY(open.flush());
    // Notifications come in order: once the marker's change is in, the write's would be.
    putOnDisk(marker, "mm");
    QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(marker), 10'000);
    QVERIFY(!m_changed.contains(file));
    QVERIFY(m_watch->known(file));

    open.close();
    QTRY_VERIFY_WITH_TIMEOUT(m_changed.contains(file), 10'000);
    QVERIFY(!m_watch->known(file));
}

QTEST_GUILESS_MAIN(tst_FolderWatch)
#include "tst_folderwatch.moc"
