// The files appended to again and again stay open between appends, and what another
// program does to such a file is not lost: an edit, a replacement, a removal or a rename,
// whether the folder watch has told of it yet or not.
#include "filesondisk.h"
#include "storage/fileio.h"
#include "storage/openappends.h"
#include "storage/storage.h"
#include "support/programhome.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Descriptors of this process whose link reads target (a path, with " (deleted)" once
// another file took its name).
int descriptorsLinkedTo(const QByteArray &target)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link);
        if (!target.isEmpty() && size > 0 && QByteArray(link, size) == target)
            ++count;
    }
    return count;
}

// Descriptors of this process open on file (by its name as the kernel knows it now). A
// sync round holds a duplicate of a written file's until it has run.
int openDescriptorsOf(const QString &file)
{
    return descriptorsLinkedTo(QFile::encodeName(QFileInfo(file).canonicalFilePath()));
}

} // namespace

class tst_OpenAppends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keptOpenBetweenAppends();
    void anotherProgramsChangeIsSeen_data();
    void anotherProgramsChangeIsSeen();
    void renamedAwayAfterTheWatchTold();
    void leastRecentlyUsedClosed();
    void notKeptAppendedWithoutReads();
    void keptForThousandsWithinTheLimit();
    void closedAtTheExit();
    void closedOnceNoLongerWritten();
    void letGoWhileItsSyncWaits();
    void keptWithinTheDescriptorLimit();
    void lentDescriptorComesBackToItsPath_data();
    void lentDescriptorComesBackToItsPath();
    void pathsOfLengthsAlikeKeptApart();

private:
    QString m_file;
    std::unique_ptr<ProgramHome> m_home;
};

void tst_OpenAppends::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_file = m_home->path() + QStringLiteral("/Статистика/12.12.2026/123456.txt");
}

void tst_OpenAppends::cleanup()
{
    Storage::discard();
}

void tst_OpenAppends::keptOpenBetweenAppends()
{
    Storage &storage = Storage::instance();
    QVERIFY(storage.append(m_file, "one\r\n", true, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 1, 10000);
    QVERIFY(storage.append(m_file, "two\r\n", true, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 1, 10000);
    QCOMPARE(onDisk(m_file), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(storage.bytes(m_file), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(QFileInfo(m_file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void tst_OpenAppends::anotherProgramsChangeIsSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("told"); // the watch's news delivered before the next append
    QTest::addColumn<QByteArray>("expected");
    for (const bool told : {false, true}) {
        const char *when = told ? "told" : "not yet told";
        QTest::addRow("replaced by a rename, %s", when)
            << "replace" << told << QByteArray("edited\r\ntwo\r\n");
        QTest::addRow("rewritten in place, %s", when) << "rewrite" << told << QByteArray("edited\r\ntwo\r\n");
        QTest::addRow("removed, %s", when) << "remove" << told << QByteArray("two\r\n");
        QTest::addRow("appended to without a line end, %s", when)
            << "append" << told << QByteArray("one\r\nhand\r\ntwo\r\n");
    }
}

void tst_OpenAppends::anotherProgramsChangeIsSeen()
{
    QFETCH(QString, change);
    QFETCH(bool, told);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    QVERIFY(storage.append(m_file, "one\r\n", true, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 1, 10000);
    changeBehindTheLayer(m_file, change, "edited\r\n", "hand");
    if (QTest::currentTestFailed())
        return;
    if (told && (change == QLatin1String("replace") || change == QLatin1String("remove"))) {
        // The news closes the descriptor kept for the file: the name leads elsewhere now.
        QTRY_VERIFY_WITH_TIMEOUT((storage.checkForChanges(), openDescriptorsOf(m_file) == 0), 10000);
    } else if (told) {
        // A write in place: the layer reads the file again; the descriptor still writes to
        // that file and is kept (closing it would be news of one more write), looked at
        // before the next append.
        QTRY_COMPARE_WITH_TIMEOUT((storage.checkForChanges(), storage.bytes(m_file)), onDisk(m_file), 10000);
        QCOMPARE(openDescriptorsOf(m_file), 1);
    }
    QVERIFY(storage.append(m_file, "two\r\n", true, nullptr));
    QCOMPARE(onDisk(m_file), expected);
    QCOMPARE(storage.bytes(m_file), expected);
}

void tst_OpenAppends::renamedAwayAfterTheWatchTold()
{
    Storage &storage = Storage::instance();
    QVERIFY(storage.append(m_file, "one\r\n", true, nullptr));
    const QString moved = m_file + QStringLiteral(".old");
    QVERIFY(QFile::rename(m_file, moved));
    QTRY_VERIFY_WITH_TIMEOUT((storage.checkForChanges(), openDescriptorsOf(moved) == 0), 10000);
    QVERIFY(storage.append(m_file, "two\r\n", true, nullptr));
    QCOMPARE(onDisk(moved), QByteArray("one\r\n"));
    QCOMPARE(onDisk(m_file), QByteArray("two\r\n"));
}

void tst_OpenAppends::leastRecentlyUsedClosed()
{
    Storage &storage = Storage::instance();
    const QString folder = QFileInfo(m_file).path();
    const auto fileOf = [&](int n) { return folder + QStringLiteral("/%1.txt").arg(n); };
    const int cap = OpenAppends::cap();
    for (int n = 0; n <= cap; ++n)
        QVERIFY(storage.append(fileOf(n), "line\r\n", false, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(fileOf(0)), 0, 10000);
    QCOMPARE(openDescriptorsOf(fileOf(1)), 1);
    QCOMPARE(openDescriptorsOf(fileOf(cap)), 1);
    QVERIFY(storage.append(fileOf(0), "more\r\n", false, nullptr));
    QCOMPARE(onDisk(fileOf(0)), QByteArray("line\r\nmore\r\n"));
}

// Many more senders than descriptors kept (a day's thousands): a day file closed since
// its last line is opened again, but how it ends and its encoding are still known from
// that line.
void tst_OpenAppends::notKeptAppendedWithoutReads()
{
    Storage &storage = Storage::instance();
    const QString folder = QFileInfo(m_file).path();
    const auto fileOf = [&](int n) { return folder + QStringLiteral("/%1.txt").arg(n); };
    const int files = 5000;
    const QString utf8 = fileOf(files);
    QVERIFY(QDir().mkpath(folder));
    putOnDisk(utf8, QStringLiteral("привет\r\n").toUtf8());
    QVERIFY(storage.appendText(utf8, QStringLiteral("один"), false, nullptr, true));
    const QString unended = fileOf(files + 1);
    QVERIFY(storage.append(unended, "part", false, nullptr));
    for (int n = 0; n < files; ++n)
        QVERIFY(storage.append(fileOf(n), "line\r\n", false, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(utf8), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(unended), 0, 10000);
    storage.checkForChanges();
    const quint64 reads = FileIo::readAtCount();
    QVERIFY(storage.appendText(utf8, QStringLiteral("два"), false, nullptr, true));
    QVERIFY(storage.append(unended, "line\r\n", false, nullptr));
    for (int n = 0; n < files; ++n)
        QVERIFY(storage.append(fileOf(n), "more\r\n", false, nullptr));
    QCOMPARE(FileIo::readAtCount() - reads, quint64(0));
    QCOMPARE(onDisk(utf8), QStringLiteral("привет\r\nодин\r\nдва\r\n").toUtf8());
    QCOMPARE(onDisk(unended), QByteArray("part\r\nline\r\n"));
    for (int n = 0; n < files; ++n)
        QCOMPARE(onDisk(fileOf(n)), QByteArray("line\r\nmore\r\n"));
}

// A server's limit (the soft one raised to the hard one at start) keeps a descriptor for
// each of thousands of senders: a sender's next line costs its write, no open and no look.
void tst_OpenAppends::keptForThousandsWithinTheLimit()
{
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 4096)
        QSKIP("the hard descriptor limit is too low here");
    rlimit low = before;
    low.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    FileIo::raiseDescriptorLimit();
    rlimit raised{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    QCOMPARE(raised.rlim_cur, before.rlim_max);
    constexpr int Files = 400;
    QVERIFY(OpenAppends::cap() >= Files);
    {
        Storage &storage = Storage::instance();
        const QString folder = QFileInfo(m_file).path();
        const auto fileOf = [&](int n) { return folder + QStringLiteral("/%1.txt").arg(n); };
        for (int n = 0; n < Files; ++n)
            QVERIFY(storage.append(fileOf(n), "line\r\n", true, nullptr));
        storage.checkForChanges();
        const quint64 looks = FileIo::lookCount();
        const quint64 reads = FileIo::readAtCount();
        for (int n = 0; n < Files; ++n)
            QVERIFY(storage.append(fileOf(n), "more\r\n", true, nullptr));
        QCOMPARE(FileIo::lookCount() - looks, quint64(0));
        QCOMPARE(FileIo::readAtCount() - reads, quint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(fileOf(0)), 1, 10000);
        for (int n = 0; n < Files; ++n)
            QCOMPARE(onDisk(fileOf(n)), QByteArray("line\r\nmore\r\n"));
    }
    Storage::discard();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

void tst_OpenAppends::closedAtTheExit()
{
    Storage &storage = Storage::instance();
    QVERIFY(storage.append(m_file, "one\r\n", true, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 1, 10000);
    storage.flushAll();
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 0, 10000);
    QCOMPARE(onDisk(m_file), QByteArray("one\r\n"));
}

void tst_OpenAppends::closedOnceNoLongerWritten()
{
    // Yesterday's day file: the batches of today's go on, it is written no more.
    Storage &storage = Storage::instance();
    storage.setTickInterval(5);
    QVERIFY(storage.append(m_file, "yesterday\r\n", true, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(m_file), 1, 10000);
    const QString today = QFileInfo(m_file).path() + QStringLiteral("/today.txt");
    QTRY_VERIFY_WITH_TIMEOUT(
        (storage.appendLater(today, QStringLiteral("line\r\n"), true), openDescriptorsOf(m_file) == 0),
        30000);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorsOf(today), 1, 10000);
    QCOMPARE(onDisk(m_file), QByteArray("yesterday\r\n"));
}

void tst_OpenAppends::letGoWhileItsSyncWaits()
{
    // The round syncing an append holds the kept descriptor itself: the watch's news of
    // another program's change (a new file renamed over it) lets it go meanwhile, and it
    // is closed only after the sync.
    Storage &storage = Storage::instance();
    QVERIFY(storage.append(m_file, "one\r\n", true, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark(), 10000);
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    QStringList synced;
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &path) {
        std::unique_lock<std::mutex> held(lock);
        if (call != FileIo::Call::SyncData)
            return;
        synced << path;
        opened.wait(held, [&] { return open; }); // the disk is slow
    });
    const auto syncedSoFar = [&] {
        const std::lock_guard<std::mutex> held(lock);
        return synced;
    };
    QVERIFY(storage.append(m_file, "two\r\n", true, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(!syncedSoFar().isEmpty(), 10000);
    const QByteArray replaced = QFile::encodeName(QFileInfo(m_file).canonicalFilePath()) + " (deleted)";
    changeBehindTheLayer(m_file, QStringLiteral("replace"), "one\r\ntwo\r\nhand\r\n", {});
    storage.checkForChanges();
    QCOMPARE(descriptorsLinkedTo(replaced), 1);
    {
        const std::lock_guard<std::mutex> held(lock);
        open = true;
    }
    opened.notify_all();
    QTRY_COMPARE_WITH_TIMEOUT(descriptorsLinkedTo(replaced), 0, 10000);
    FileIo::setCallRecorder(nullptr);
    QCOMPARE(QFileInfo(syncedSoFar().value(0)), QFileInfo(m_file));
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark(), 10000);
    QVERIFY(storage.append(m_file, "three\r\n", true, nullptr));
    QCOMPARE(onDisk(m_file), QByteArray("one\r\ntwo\r\nhand\r\nthree\r\n"));
}

void tst_OpenAppends::lentDescriptorComesBackToItsPath_data()
{
    // What happens to the kept ones between a take() of "a" and its keep().
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "";
    QTest::newRow("another kept anew") << "keep c";
    QTest::newRow("another let go") << "close b";
    QTest::newRow("another taken and kept again") << "take b";
    QTest::newRow("all let go") << "close all";
}

// A descriptor taken for an append and kept again lands at its own path, whatever was
// added, taken or let go in between; the others stay where they were.
void tst_OpenAppends::lentDescriptorComesBackToItsPath()
{
    QFETCH(QString, meanwhile);
    // Not real descriptors: the last holder's close is never made here.
    const auto fd = [](int n) { return SharedFd(new int(n), [](const int *p) { delete p; }); };
    OpenAppends open;
    open.keep(QStringLiteral("/f/a"), fd(1), false, 1);
    open.keep(QStringLiteral("/f/b"), fd(2), false, 1);
    SharedFd a = open.take(QStringLiteral("/f/a"), false);
    QVERIFY(a);
    QCOMPARE(*a, 1);
    QVERIFY(!open.holds(QStringLiteral("/f/a")));
    bool bKept = true;
    if (meanwhile == QLatin1String("keep c")) {
        open.keep(QStringLiteral("/f/c"), fd(3), false, 1);
    } else if (meanwhile == QLatin1String("close b")) {
        open.close(QStringLiteral("/f/b"));
        bKept = false;
    } else if (meanwhile == QLatin1String("take b")) {
        SharedFd b = open.take(QStringLiteral("/f/b"), false);
        QCOMPARE(*b, 2);
        open.keep(QStringLiteral("/f/b"), std::move(b), false, 2);
    } else if (meanwhile == QLatin1String("close all")) {
        open.closeAll();
        bKept = false;
    }
    open.keep(QStringLiteral("/f/a"), std::move(a), false, 2);
    SharedFd again = open.take(QStringLiteral("/f/a"), false);
    QVERIFY(again);
    QCOMPARE(*again, 1);
    SharedFd b = open.take(QStringLiteral("/f/b"), false);
    QCOMPARE(bool(b), bKept);
    if (b)
        QCOMPARE(*b, 2);
    if (meanwhile == QLatin1String("keep c")) {
        SharedFd c = open.take(QStringLiteral("/f/c"), false);
        QVERIFY(c);
        QCOMPARE(*c, 3);
    }
}

// Paths whose lengths differ by 64 (which the keeper counts together) or match are each
// found while kept, and no longer once let go, in whatever order.
void tst_OpenAppends::pathsOfLengthsAlikeKeptApart()
{
    const auto fd = [](int n) { return SharedFd(new int(n), [](const int *p) { delete p; }); };
    const QString shortOne = QStringLiteral("/f/") + QString(10, QLatin1Char('a'));
    const QString longOne = QStringLiteral("/f/") + QString(74, QLatin1Char('a'));
    const QString sameLength = QStringLiteral("/f/") + QString(10, QLatin1Char('b'));
    OpenAppends open;
    QVERIFY(!open.holds(shortOne));
    open.keep(shortOne, fd(1), false, 1);
    open.keep(longOne, fd(2), false, 1);
    QVERIFY(open.holds(shortOne));
    QVERIFY(open.holds(longOne));
    QVERIFY(!open.holds(sameLength));
    QVERIFY(!open.holds(QStringLiteral("/f/c")));
    open.close(shortOne);
    QVERIFY(!open.holds(shortOne));
    QVERIFY(open.holds(longOne));
    open.keep(sameLength, fd(3), false, 2);
    QVERIFY(open.holds(sameLength));
    open.close(longOne);
    QVERIFY(!open.holds(longOne));
    QVERIFY(open.holds(sameLength));
    open.closeIdle(100, 10);
    QVERIFY(!open.holds(sameLength));
    open.keep(longOne, fd(4), false, 101);
    SharedFd again = open.take(longOne, false);
    QVERIFY(again);
    QCOMPARE(*again, 4);
}

// Under a low descriptor limit (a container, a service manager's) the kept descriptors
// leave room for the rest: every day file of a busy second is written, a list read at
// once, the message log folded, and a limit reached gives kept ones back and tries again.
void tst_OpenAppends::keptWithinTheDescriptorLimit()
{
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // What is open already, and 64 more.
    int open = 0;
    for (int fd = 0; fd < 4096; ++fd)
        open += ::fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
    rlimit limit = before;
    limit.rlim_cur = rlim_t(std::max(open, 3) + 64);
    QStringList problems;
    Storage::setReporter([&](Storage::Problem, const QString &path, const QString &error) {
        problems.append(path + QStringLiteral(": ") + error);
    });
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    QVERIFY(OpenAppends::cap() <= int(limit.rlim_cur / 4));
    const QString folder = QFileInfo(m_file).path();
    QVERIFY(QDir().mkpath(folder));
    const QString requests = folder + QStringLiteral("/Обращения.txt");
    const QString log = m_home->path() + QStringLiteral("/Логи/логи.txt");
    {
        Storage &storage = Storage::instance();
        storage.setTickInterval(5);
        putOnDisk(requests, "1\r\n");
        constexpr int Users = 300;
        for (int n = 0; n < Users; ++n) {
            storage.appendLater(folder + QStringLiteral("/%1.txt").arg(100000 + n),
                                QStringLiteral("line\r\n"), true);
            storage.prependLine(log, QByteArray("message ") + QByteArray::number(n), false);
            if (n % 50 == 0)
                storage.flushPending(log);
            Storage::ReadState state = Storage::ReadState::Missing;
            (void)storage.bytes(requests, &state);
            QCOMPARE(state, Storage::ReadState::Readable);
        }
        storage.flushAll();
        // The other way to the limit: every descriptor taken but those the layer keeps,
        // which it gives back for a file it must open.
        for (int n = 0; n < 5; ++n)
            QVERIFY(storage.append(folder + QStringLiteral("/%1.txt").arg(100000 + n), "more\r\n", true,
                                   nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        const bool appended =
            storage.append(folder + QStringLiteral("/%1.txt").arg(100000 + 5), "more\r\n", true, nullptr);
        for (const int fd : taken)
            ::close(fd);
        QVERIFY(appended);
        storage.flushAll();
        for (int n = 0; n < Users; ++n)
            QCOMPARE(onDisk(folder + QStringLiteral("/%1.txt").arg(100000 + n)),
                     n <= 5 ? QByteArray("line\r\nmore\r\n") : QByteArray("line\r\n"));
        QVERIFY2(onDisk(log).startsWith("message 299"), onDisk(log).left(40).constData());
    }
    Storage::discard();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    Storage::setReporter(nullptr);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_OpenAppends)
#include "tst_openappends.moc"
