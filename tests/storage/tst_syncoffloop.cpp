// No write of the storage layer syncs the disk on the event loop's thread: every device
// sync of a rewrite, an append, a patch, a removal, a journal's fold and the connection
// log runs on the sync worker, and a reply still waits until the new file's data and its
// name are durable. A rewrite whose sync never ran leaves the version before it, which
// the next start puts back.
#include "core/programfolder.h"
#include "files/connectionlogfile.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/leftovers.h"
#include "storage/newestfirstjournal.h"
#include "storage/rewritejournal.h"
#include "storage/storage.h"
#include "storage/syncround.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include "diskedits.h"
#include "filesondisk.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct SyncCall
{
    FileIo::Call call;
    QString path;
    bool onLoop = false;
};

// Every device sync while it lives, with the thread that asked for it.
class SyncCalls
{
public:
    SyncCalls()
    {
        QThread *loop = QThread::currentThread();
        FileIo::setCallRecorder([this, loop](FileIo::Call call, const QString &path) {
            const QMutexLocker lock(&m_lock);
            m_calls.append({call, path, QThread::currentThread() == loop});
        });
    }
    ~SyncCalls() { FileIo::setCallRecorder(nullptr); }
    QList<SyncCall> calls() const
    {
        const QMutexLocker lock(&m_lock);
        return m_calls;
    }
    QStringList onLoop() const
    {
        QStringList found;
        for (const SyncCall &call : calls()) {
            if (call.onLoop && (call.call == FileIo::Call::SyncData || call.call == FileIo::Call::SyncFolder))
                found << QStringLiteral("%1 %2").arg(call.call == FileIo::Call::SyncData ? "data" : "folder",
                                                     call.path);
        }
        return found;
    }
    // The names made, files created and journal records written on the loop's thread (an
    // open is none of these).
    QStringList namesOnLoop() const
    {
        QStringList found;
        for (const SyncCall &call : calls()) {
            if (call.onLoop && call.call != FileIo::Call::SyncData && call.call != FileIo::Call::SyncFolder &&
                call.call != FileIo::Call::Open)
                found << QStringLiteral("%1 %2").arg(int(call.call)).arg(call.path);
        }
        return found;
    }
    int count(FileIo::Call kind) const
    {
        int found = 0;
        for (const SyncCall &call : calls())
            found += call.call == kind ? 1 : 0;
        return found;
    }
    bool synced(FileIo::Call kind, const QString &path) const
    {
        for (const SyncCall &call : calls()) {
            if (call.call == kind && QFileInfo(call.path) == QFileInfo(path))
                return true;
        }
        return false;
    }

private:
    mutable QMutex m_lock;
    QList<SyncCall> m_calls;
};

const QString Notes = QStringLiteral("\\Настройки\\Блокнот.txt");
const QString Log = QStringLiteral("\\Логи\\логи.txt");

// What one whole rewrite per line leaves in a newest-first log that is not empty.
QByteArray prependedPerLine(const QByteArray &file, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        bytes += lines.at(i);
    return bytes + file + QByteArray("\r\n").repeated(lines.size());
}

bool settled(Storage &storage)
{
    return Storage::durableMark() == Storage::writtenMark() && !storage.isTicking();
}

// The versions kept for a restart (in the bot's own folder, whichever folder the file is
// in), and the files the folder holds beside the program's own.
QStringList keptVersions(const QString &folder)
{
    QStringList kept;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.contains(QLatin1String(".new-")) && !name.endsWith(QLatin1String("v2copy")))
            kept.append(name);
    }
    const QDir own(ProgramFolder::path(QLatin1String(RewriteJournal::FolderName)));
    kept += QDir(own.filePath(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return kept;
}

// Lines of the bot's rewrite journal that still stand (see RewriteJournal).
qsizetype journalLines()
{
    QFile journal(QDir(ProgramFolder::path(QLatin1String(RewriteJournal::FolderName)))
                      .filePath(QLatin1String(RewriteJournal::FileName)));
    if (!journal.open(QIODevice::ReadOnly))
        return 0;
    return journal.readAll().count('\n');
}

} // namespace

class tst_SyncOffLoop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noSyncOnTheLoop_data();
    void noSyncOnTheLoop();
    void replyWaitsForDataAndName_data();
    void replyWaitsForDataAndName();
    void rewriteMakesNoNameOnTheLoop_data();
    void rewriteMakesNoNameOnTheLoop();
    void otherWritesFollowARewriteUnderWay_data();
    void otherWritesFollowARewriteUnderWay();
    void refusedRewriteOnWorkerIsNotKept();
    void unsyncedRewriteIsUndoneAtStart_data();
    void unsyncedRewriteIsUndoneAtStart();
    void connectionLogKeepsItsShape();
    void refusedSyncKeepsNothingBack_data();
    void refusedSyncKeepsNothingBack();
    void refusedAppendIsWrittenAgain();
    void eachWriterHasItsOwnMark();
    void journalStaysShortWhileARewriteWaits();
    void sharedDescriptorSyncedBeforeItCloses_data();
    void sharedDescriptorSyncedBeforeItCloses();
    void operatorAppendsWhileTheBotRewrites_data();
    void operatorAppendsWhileTheBotRewrites();
    void displacedSaveMeetsFurtherSaves_data();
    void displacedSaveMeetsFurtherSaves();
    void replyWaitsForAStaleRewriteMadeAgain();
    void supersededRewriteWaitsForItsCarrier_data();
    void supersededRewriteWaitsForItsCarrier();
    void tickChangesNoNameOnTheLoop_data();
    void tickChangesNoNameOnTheLoop();
    void foldedJournalGoesAfterTheLogsNameIsDurable();
    void removalOnTheWorker_data();
    void removalOnTheWorker();
    void writerOfARewriteUnderWayLeavesTheLoopFree_data();
    void writerOfARewriteUnderWayLeavesTheLoopFree();

private:
    QString path(const QString &programPath) const { return ProgramFolder::path(programPath); }

    std::unique_ptr<ProgramHome> m_home;
    // The file's version before the rewrite a test has under way.
    std::optional<Storage::Stamp> m_before;
};

void tst_SyncOffLoop::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    Storage::instance().setTickInterval(20);
}

void tst_SyncOffLoop::cleanup()
{
    Storage::discard();
}

void tst_SyncOffLoop::noSyncOnTheLoop_data()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QTest::addColumn<Write>("before"); // what is on disk first (its syncs are not counted)
    QTest::addColumn<Write>("write");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");

    const Write nothing = [](tst_SyncOffLoop &) {};
    const Write notes = [](tst_SyncOffLoop &) {
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("один\r\nдва\r\n")));
    };
    QTest::newRow("rewrite of a new file") << nothing << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("новый\r\n")));
    }) << Notes << QByteArray("\xed\xee\xe2\xfb\xe9\r\n");
    QTest::newRow("rewrite") << notes << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("x\r\n")));
    }) << Notes << QByteArray("x\r\n");
    QTest::newRow("checked rewrite") << notes << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.removeFirst();
            return true;
        }));
    }) << Notes << QByteArray("\xe4\xe2\xe0\r\n");
    QTest::newRow("append") << notes << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("3")));
    }) << Notes << QByteArray("\xee\xe4\xe8\xed\r\n\xe4\xe2\xe0\r\n3\r\n");
    QTest::newRow("removal") << notes << Write([](tst_SyncOffLoop &) { QVERIFY(TextFile::remove(Notes)); })
                             << Notes << QByteArray("<missing>");
    QTest::newRow("patch") << notes << Write([](tst_SyncOffLoop &t) {
        const std::optional<Storage::Stamp> stamp = Storage::stampOf(t.path(Notes));
        QVERIFY(stamp);
        const Storage::Patched patched = Storage::instance().patch(t.path(Notes), *stamp, {{0, "ODIN"}});
        QVERIFY(patched.outcome == AtomicWrite::Outcome::Written);
    }) << Notes << QByteArray("ODIN\r\n\xe4\xe2\xe0\r\n");
    QTest::newRow("a record's rewrite, then an append") << notes << Write([](tst_SyncOffLoop &t) {
        // The record's new file waits for the tick's round; the append comes first.
        Storage::instance().defer(t.path(Notes),
                                  [] { QVERIFY(TextFile::writeAll(Notes, QStringLiteral("запись\r\n"))); });
        Storage::instance().flushPending(t.path(Notes));
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("после")));
    }) << Notes << QByteArray("\xe7\xe0\xef\xe8\xf1\xfc\r\n\xef\xee\xf1\xeb\xe5\r\n");
    QTest::newRow("small fold") << nothing << Write([](tst_SyncOffLoop &t) {
        Storage::instance().openNewestFirst(t.path(Log), true);
        for (int i = 0; i < 3; ++i)
            Storage::instance().prependLine(t.path(Log), QByteArray::number(i) + "\r\n", true);
    }) << Log << QByteArray("2\r\n1\r\n0\r\n\r\n\r\n");
    // Over the size a tick folds at once: copied in the background a part per turn.
    const QByteArray large = QByteArray("old line\r\n").repeated(150'000);
    QTest::newRow("background fold") << Write([large](tst_SyncOffLoop &t) {
        QVERIFY(TextFile::writeBytes(Log, large));
        Storage::instance().openNewestFirst(t.path(Log), true);
    }) << Write([](tst_SyncOffLoop &t) {
        Storage::instance().prependLine(t.path(Log), "new\r\n", true);
        Storage::instance().foldInBackground(t.path(Log));
    }) << Log << QByteArray("new\r\n") + large + "\r\n";
    QTest::newRow("a fold a write waits for") << Write([](tst_SyncOffLoop &t) {
        Storage::instance().openNewestFirst(t.path(Log), true);
        QVERIFY(TextFile::writeBytes(Log, "a\r\n"));
    }) << Write([](tst_SyncOffLoop &t) {
        Storage::instance().prependLine(t.path(Log), "b\r\n", true);
        QVERIFY(TextFile::appendLine(Log, QStringLiteral("c")));
    }) << Log << QByteArray("b\r\na\r\n\r\nc\r\n");
}

void tst_SyncOffLoop::noSyncOnTheLoop()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QFETCH(Write, before);
    QFETCH(Write, write);
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    before(*this);
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    const quint64 mark = Storage::writtenMark();
    const SyncCalls calls;
    write(*this);
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && !storage.isFolding(path(file)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QVERIFY2(calls.onLoop().isEmpty(), qPrintable(calls.onLoop().join(QLatin1String(", "))));
    const QList<SyncCall> made = calls.calls();
    QVERIFY(std::any_of(made.cbegin(), made.cend(),
                        [](const SyncCall &call) { return call.call != FileIo::Call::Open; }));
    QVERIFY(Storage::writtenMark() >= mark);
    QCOMPARE(onDisk(path(file)), expected);
    // No version kept for a restart's undo, nor a new file, is left once everything is
    // durable: the worker's last steps may still be under way when the marks meet.
    QTRY_COMPARE_WITH_TIMEOUT(keptVersions(QFileInfo(path(file)).absolutePath()), QStringList(), 30000);
}

void tst_SyncOffLoop::replyWaitsForDataAndName_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("checked");
    QTest::newRow("new file") << false << false;
    QTest::newRow("over a file") << true << false;
    QTest::newRow("checked, new file") << false << true;
    QTest::newRow("checked, over a file") << true << true;
}

void tst_SyncOffLoop::replyWaitsForDataAndName()
{
    QFETCH(bool, existed);
    QFETCH(bool, checked);
    Storage &storage = Storage::instance();
    if (existed)
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    const SyncCalls calls;
    // What had been synced when the reply of the write's turn could go.
    QList<SyncCall> atDurable;
    bool durable = false;
    QObject context;
    Storage::onDurable(&context, [&] {
        if (!durable && Storage::durableMark() >= Storage::writtenMark()) {
            durable = true;
            atDurable = calls.calls();
        }
    });
    if (checked)
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines = {QStringLiteral("new")};
            return true;
        }));
    else
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("new\r\n")));
    // The writer and every reader through the layer see the new text at once.
    QCOMPARE(TextFile::readAll(Notes), QStringLiteral("new\r\n"));
    QVERIFY(Storage::durableMark() < Storage::writtenMark());
    QTRY_VERIFY_WITH_TIMEOUT(durable, 30000);

    bool data = false;
    bool folder = false;
    for (const SyncCall &call : std::as_const(atDurable)) {
        QVERIFY(!call.onLoop ||
                (call.call != FileIo::Call::SyncData && call.call != FileIo::Call::SyncFolder));
        if (call.call == FileIo::Call::SyncData && call.path.startsWith(path(Notes)))
            data = true;
        if (call.call == FileIo::Call::SyncFolder &&
            QFileInfo(call.path) == QFileInfo(QFileInfo(path(Notes)).absolutePath()))
            folder = data; // the name after the data
    }
    QVERIFY(data);
    QVERIFY(folder);
    QCOMPARE(onDisk(path(Notes)), QByteArray("new\r\n"));
    QCOMPARE(keptVersions(QFileInfo(path(Notes)).absolutePath()), QStringList());
}

void tst_SyncOffLoop::rewriteMakesNoNameOnTheLoop_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("rewrites"); // in one turn, each over the last
    QTest::newRow("new file") << false << false << 1;
    QTest::newRow("over a file") << true << false << 1;
    QTest::newRow("checked, new file") << false << true << 1;
    QTest::newRow("checked, over a file") << true << true << 1;
    QTest::newRow("three in a turn") << true << false << 3;
    QTest::newRow("three checked in a turn") << true << true << 3;
}

void tst_SyncOffLoop::rewriteMakesNoNameOnTheLoop()
{
    QFETCH(bool, existed);
    QFETCH(bool, checked);
    QFETCH(int, rewrites);
    Storage &storage = Storage::instance();
    if (existed)
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    const SyncCalls calls;
    QByteArray expected;
    // In a turn of a running event loop, as the bot's handlers write, for one user.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        const Storage::WriterScope writer(QStringLiteral("111"));
        for (int i = 0; i < rewrites; ++i) {
            const QString line = QStringLiteral("new %1").arg(i);
            if (checked)
                QVERIFY(TextFile::updateLines(Notes, [&line](QStringList &lines) {
                    lines.append(line);
                    return true;
                }));
            else
                QVERIFY(TextFile::writeAll(Notes, line + QStringLiteral("\r\n")));
            expected = checked ? expected + line.toLatin1() + "\r\n" : line.toLatin1() + "\r\n";
            // The writer and every reader through the layer see it at once.
            QCOMPARE(TextFile::readAll(Notes).toLatin1(),
                     (checked && existed ? QByteArray("old\r\n") : QByteArray()) + expected);
        }
        loop.quit();
    });
    loop.exec();
    if (checked && existed)
        expected.prepend("old\r\n");
    // His reply waits for the worker's round; another user's does not.
    QVERIFY(Storage::durableMark() < Storage::writtenMarkFor(QStringLiteral("111")));
    QVERIFY(Storage::writtenMarkFor(QStringLiteral("222")) <= Storage::durableMark());
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    // Another program finds the new file once the round has run.
    QCOMPARE(onDisk(path(Notes)), expected);
    QCOMPARE(TextFile::readAll(Notes).toLatin1(), expected);
    QVERIFY2(calls.namesOnLoop().isEmpty(), qPrintable(calls.namesOnLoop().join(QLatin1String(", "))));
    QVERIFY(calls.count(FileIo::Call::Rename) >= 1);
    QVERIFY(calls.count(FileIo::Call::MakeTemp) >= 1);
    QCOMPARE(keptVersions(QFileInfo(path(Notes)).absolutePath()), QStringList());
    QCOMPARE(journalLines(), 0);
}

void tst_SyncOffLoop::otherWritesFollowARewriteUnderWay_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("sameTurn"); // else the next turn, its round maybe running
    QTest::addColumn<QByteArray>("expected");
    for (const bool sameTurn : {true, false}) {
        const char *when = sameTurn ? "same turn" : "next turn";
        QTest::addRow("append, %s", when) << "append" << sameTurn << QByteArray("a\r\nb\r\n");
        QTest::addRow("removal, %s", when) << "remove" << sameTurn << QByteArray("<missing>");
        QTest::addRow("checked rewrite, %s", when) << "update" << sameTurn << QByteArray("a\r\nc\r\n");
    }
}

// An append, a removal or a rewrite of a file whose rewrite is under way on the sync
// worker comes after it, whether the worker has begun it or not.
void tst_SyncOffLoop::otherWritesFollowARewriteUnderWay()
{
    QFETCH(QString, then);
    QFETCH(bool, sameTurn);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    const auto second = [&] {
        if (then == QLatin1String("append"))
            QVERIFY(TextFile::appendLine(Notes, QStringLiteral("b")));
        else if (then == QLatin1String("remove"))
            QVERIFY(TextFile::remove(Notes));
        else
            QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
                lines.append(QStringLiteral("c"));
                return true;
            }));
    };
    DiskEdits::inLoop([&] {
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("a\r\n")));
        if (sameTurn)
            second();
    });
    if (!sameTurn)
        DiskEdits::inLoop(second);
    const QByteArray layer = TextFile::exists(Notes) ? TextFile::readBytes(Notes) : QByteArray("<missing>");
    QCOMPARE(layer, expected);
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QCOMPARE(onDisk(path(Notes)), expected);
    QCOMPARE(keptVersions(QFileInfo(path(Notes)).absolutePath()), QStringList());
    QCOMPARE(journalLines(), 0);
}

// The disk refuses the new file the worker writes (a file-size limit, as a full disk):
// the reply held for it is told the write was not kept, and the file stays as it was.
void tst_SyncOffLoop::refusedRewriteOnWorkerIsNotKept()
{
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QStringList refused;
    Storage::setReporter([&refused](Storage::Problem problem, const QString &file, const QString &) {
        if (problem == Storage::Problem::Write)
            refused.append(file);
    });
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    quint64 mark = 0;
    DiskEdits::inLoop([&] {
        const Storage::WriterScope writer(QStringLiteral("111"));
        QVERIFY(TextFile::writeAll(Notes, QString(4096, QLatin1Char('x'))));
        mark = Storage::writtenMarkFor(QStringLiteral("111"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() >= mark, 30000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    Storage::setReporter({});
    QVERIFY(Storage::notKept(mark));
    QCOMPARE(refused, QStringList{path(Notes)});
    QCOMPARE(onDisk(path(Notes)), QByteArray("old\r\n"));
    QCOMPARE(TextFile::readAll(Notes), QStringLiteral("old\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QCOMPARE(keptVersions(QFileInfo(path(Notes)).absolutePath()), QStringList());
}

void tst_SyncOffLoop::unsyncedRewriteIsUndoneAtStart_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("synced");
    // What happens to the file between the run and the next start.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QByteArray>("afterStart");
    const QByteArray missing("<missing>");
    QTest::newRow("synced over a file") << true << true << "" << QByteArray("new\r\n");
    QTest::newRow("synced, new file") << false << true << "" << QByteArray("new\r\n");
    // A kill: the page cache kept the new bytes whole, so they stay.
    QTest::newRow("killed over a file") << true << false << "" << QByteArray("new\r\n");
    QTest::newRow("killed, new file") << false << false << "" << QByteArray("new\r\n");
    // A power cut that took the new file's data: the version before it comes back.
    QTest::newRow("cut over a file") << true << false << "cut" << QByteArray("old\r\n");
    QTest::newRow("cut, new file") << false << false << "cut" << missing;
    QTest::newRow("zeroed over a file") << true << false << "zeroed" << QByteArray("old\r\n");
    // The operator's hand after the bot's rewrite: his file stays as he left it.
    QTest::newRow("editor saved over it") << true << false << "replaced" << QByteArray("his\r\n");
    QTest::newRow("editor saved a new file") << false << false << "replaced" << QByteArray("his\r\n");
    QTest::newRow("a line appended") << true << false << "appended" << QByteArray("new\r\nhis\r\n");
    QTest::newRow("deleted") << true << false << "deleted" << missing;
    QTest::newRow("cut, then deleted") << false << false << "deleted" << missing;
}

void tst_SyncOffLoop::unsyncedRewriteIsUndoneAtStart()
{
    QFETCH(bool, existed);
    QFETCH(bool, synced);
    QFETCH(QString, then);
    QFETCH(QByteArray, afterStart);
    const QString file = m_home->filePath(QStringLiteral("\\Настройки\\Список.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (existed)
        putOnDisk(file, "old\r\n");
    const QStringList operatorsOwn = {file + QStringLiteral(".131226"), file + QStringLiteral(".Backup"),
                                      QFileInfo(file).absolutePath() +
                                          QStringLiteral("/.Список.txt.old-2026Q4"),
                                      file + QStringLiteral(".new-v2copy")};
    for (const QString &his : operatorsOwn)
        putOnDisk(his, "mine\r\n");
    // The rewrite in a process of its own, which dies before its round has run unless
    // the round is synced.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        SyncRound round;
        AtomicWrite::NewFile out;
        QString reason;
        std::optional<FileStamp> written;
        bool ok = out.open(file, false, &reason);
        ok = ok && out.write("new\r\n");
        ok = ok && out.commit(nullptr, &written, &reason, nullptr, nullptr, &round) ==
                       AtomicWrite::Outcome::Written;
        // In place at once, for every reader on the disk too, recorded in the bot's folder.
        ok = ok && onDisk(file) == "new\r\n" &&
             keptVersions(QFileInfo(file).absolutePath()).size() == (existed ? 1 : 0) && journalLines() == 1;
        if (ok && synced)
            ok = round.sync();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(keptVersions(QFileInfo(file).absolutePath()).size(), synced || !existed ? 0 : 1);
    QCOMPARE(journalLines(), synced ? 0 : 1);
    const QByteArray native = QFile::encodeName(file);
    struct stat st
    {
    };
    QCOMPARE(::stat(native.constData(), &st), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (then == QLatin1String("cut") || then == QLatin1String("zeroed")) {
        // What the disk holds of an inode whose data never got there: its times as they were.
        QCOMPARE(::truncate(native.constData(), 0), 0);
        if (then == QLatin1String("zeroed"))
            QCOMPARE(::truncate(native.constData(), 5), 0);
        QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    } else if (then == QLatin1String("replaced")) {
        putOnDisk(file + QStringLiteral(".tmp"), "his\r\n");
        QCOMPARE(::rename(QFile::encodeName(file + QStringLiteral(".tmp")).constData(), native.constData()),
                 0);
    } else if (then == QLatin1String("appended")) {
        QFile his(file);
        QVERIFY(his.open(QIODevice::Append));
        his.write("his\r\n");
        his.close();
        // His write's time may fall in the same tick as the bot's: a later one, as his clock says.
        const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
        QCOMPARE(::utimensat(AT_FDCWD, native.constData(), later, 0), 0);
    } else if (then == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(file));
    }
    // The next start.
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(file), afterStart);
    QCOMPARE(keptVersions(QFileInfo(file).absolutePath()), QStringList());
    QCOMPARE(journalLines(), 0);
    // Names the bot did not record are never its business, whatever they look like.
    for (const QString &his : operatorsOwn)
        QCOMPARE(onDisk(his), QByteArray("mine\r\n"));
}

void tst_SyncOffLoop::connectionLogKeepsItsShape()
{
    Storage &storage = Storage::instance();
    const SyncCalls calls;
    QVERIFY(ConnectionLogFile::prepend(QStringLiteral("one")));
    QVERIFY(ConnectionLogFile::prepend(QStringLiteral("two")));
    const QStringList lines = TextFile::readLines(ConnectionLogFile::filePath());
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" - two")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" - one")));
    storage.flushAll();
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    // One rewrite per line would leave: the line, CR LF, the old content, CR LF.
    const QByteArray bytes = onDisk(path(ConnectionLogFile::filePath()));
    QVERIFY2(bytes.endsWith(" - one\r\n\r\n\r\n"), bytes.constData());
    QCOMPARE(bytes.count("\r\n"), 4);
    QVERIFY2(calls.onLoop().isEmpty(), qPrintable(calls.onLoop().join(QLatin1String(", "))));
}

void tst_SyncOffLoop::sharedDescriptorSyncedBeforeItCloses_data()
{
    QTest::addColumn<bool>("keeperLetsGo");
    QTest::addColumn<bool>("alsoDuplicated"); // the same file added by another writer too
    QTest::newRow("kept on") << false << false;
    QTest::newRow("let go while the round waits") << true << false;
    QTest::newRow("let go, added twice") << true << true;
}

// A descriptor kept open between appends is held by the round that syncs it, not
// duplicated: let go by its keeper meanwhile (the watch told of another's change), it is
// synced all the same and closed after, never closed or reused before its sync.
void tst_SyncOffLoop::sharedDescriptorSyncedBeforeItCloses()
{
    QFETCH(bool, keeperLetsGo);
    QFETCH(bool, alsoDuplicated);
    const QString file = m_home->path() + QStringLiteral("/kept.txt");
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "line\r\n", 6), 6);
    struct stat st
    {
    };
    QCOMPARE(::fstat(fd, &st), 0);
    SharedFd kept = shareFd(fd);
    const auto isOpen = [fd] { return ::fcntl(fd, F_GETFD) != -1; };
    const SyncCalls calls;
    {
        SyncRound round;
        round.add(kept, quint64(st.st_dev), quint64(st.st_ino), 6);
        if (alsoDuplicated) {
            SyncRound other;
            other.add(fd, quint64(st.st_dev), quint64(st.st_ino), 6);
            round.absorb(std::move(other));
        }
        if (keeperLetsGo)
            kept.reset();
        QVERIFY(isOpen());
        QVERIFY(round.sync());
        QVERIFY(calls.synced(FileIo::Call::SyncData, file));
    }
    QCOMPARE(isOpen(), !keeperLetsGo);
    kept.reset();
    QVERIFY(!isOpen());
}

// One sync the disk refuses (a flaky card, a thin device): the other file of the round is
// durable and lets its kept version go at once; the refused one is written again from
// memory and synced by a later round, then lets its own go; the operator hears of it
// once; and the next start reverts nothing. So for the records' rewrites of a tick, whose
// round the worker makes and renames them in.
void tst_SyncOffLoop::refusedSyncKeepsNothingBack_data()
{
    QTest::addColumn<bool>("records");
    QTest::newRow("a turn's rewrites") << false;
    QTest::newRow("a tick's records") << true;
}

void tst_SyncOffLoop::refusedSyncKeepsNothingBack()
{
    QFETCH(bool, records);
    Storage &storage = Storage::instance();
    const QString other = QStringLiteral("\\Настройки\\Другой.txt");
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QVERIFY(TextFile::writeAll(other, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QStringList reported;
    Storage::setReporter([&](StorageProblem problem, const QString &file, const QString &) {
        if (problem == StorageProblem::Sync)
            reported.append(file);
    });
    int refusals = 1;
    FileIo::setSyncFaultForTest([&](const QString &file) {
        if (QFileInfo(file) == QFileInfo(path(Notes)) && refusals > 0) {
            --refusals;
            return EIO;
        }
        return 0;
    });
    // One turn, or one tick: both rewrites share a round.
    std::optional<AtomicWrite::Outcome> told;
    if (records) {
        storage.defer(path(Notes), [&] {
            QVERIFY(storage.rewriteTextOver(path(Notes), QStringLiteral("new\r\n"),
                                            Storage::stampOf(path(Notes)), false,
                                            [&](AtomicWrite::Outcome outcome) { told = outcome; }));
        });
        storage.defer(path(other), [&] { QVERIFY(TextFile::writeAll(other, QStringLiteral("new\r\n"))); });
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 30000);
        // In place (renamed by the worker); written again from memory, as a turn's is.
        QCOMPARE(*told, AtomicWrite::Outcome::Written);
    } else {
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("new\r\n")));
        QVERIFY(TextFile::writeAll(other, QStringLiteral("new\r\n")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        settled(storage) && keptVersions(QFileInfo(path(Notes)).absolutePath()).isEmpty(), 30000);
    FileIo::setSyncFaultForTest(nullptr);
    Storage::setReporter(nullptr);
    QCOMPARE(refusals, 0);
    QCOMPARE(reported, QStringList{path(Notes)});
    QCOMPARE(journalLines(), 0);
    Storage::discard();
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(path(Notes)), QByteArray("new\r\n"));
    QCOMPARE(onDisk(path(other)), QByteArray("new\r\n"));
}

// An appended record whose sync the disk refuses is written again over its own bytes from
// memory and synced by a later round; the operator hears of the file once.
void tst_SyncOffLoop::refusedAppendIsWrittenAgain()
{
    Storage &storage = Storage::instance();
    const QString votes = QStringLiteral("\\Подпрограммы\\Голоса.txt");
    QVERIFY(TextFile::appendLine(votes, QStringLiteral("first")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QStringList reported;
    Storage::setReporter([&](StorageProblem problem, const QString &file, const QString &) {
        if (problem == StorageProblem::Sync)
            reported.append(file);
    });
    QMutex lock;
    int refusals = 1;
    int syncs = 0;
    FileIo::setSyncFaultForTest([&](const QString &file) {
        const QMutexLocker held(&lock);
        if (QFileInfo(file) != QFileInfo(path(votes)))
            return 0;
        ++syncs;
        return refusals-- > 0 ? EIO : 0;
    });
    const quint64 before = Storage::writtenMark();
    QVERIFY(TextFile::appendLine(votes, QStringLiteral("second")));
    const quint64 mark = Storage::writtenMark();
    QVERIFY(mark > before);
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && Storage::durableMark() > mark, 30000);
    FileIo::setSyncFaultForTest(nullptr);
    Storage::setReporter(nullptr);
    QVERIFY(Storage::notKept(mark));
    QCOMPARE(reported, QStringList{path(votes)});
    {
        const QMutexLocker held(&lock);
        QCOMPARE(syncs, 2);
    }
    QCOMPARE(onDisk(path(votes)), QByteArray("first\r\nsecond\r\n"));
}

// A reply waits for the writes made for its recipient, and for those made for everybody
// (a window's), not for another user's.
void tst_SyncOffLoop::eachWriterHasItsOwnMark()
{
    Storage &storage = Storage::instance();
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    const QString writer = QStringLiteral("100001");
    const QString quiet = QStringLiteral("100002");
    {
        const Storage::WriterScope scope(writer);
        QVERIFY(TextFile::writeAll(Notes, QStringLiteral("his\r\n")));
    }
    QVERIFY(Storage::writtenMarkFor(writer) > Storage::durableMark());
    QVERIFY(Storage::writtenMarkFor(quiet) <= Storage::durableMark());
    {
        // What is sent while his message is handled (a notice to another) tells of his write.
        const Storage::WriterScope scope(writer);
        QVERIFY(Storage::writtenMarkFor(quiet) > Storage::durableMark());
    }
    QTRY_VERIFY_WITH_TIMEOUT(Storage::writtenMarkFor(writer) <= Storage::durableMark(), 30000);
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("everybody's\r\n")));
    QVERIFY(Storage::writtenMarkFor(quiet) > Storage::durableMark());
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
}

// A rewrite whose sync the disk keeps refusing never lets the journal empty: the journal
// is written anew with the lines that still stand, so it stays short, and names that file.
void tst_SyncOffLoop::journalStaysShortWhileARewriteWaits()
{
    Storage &storage = Storage::instance();
    const QString busy = QStringLiteral("\\Настройки\\Другой.txt");
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    Storage::setReporter([](StorageProblem, const QString &, const QString &) {});
    FileIo::setSyncFaultForTest(
        [&](const QString &file) { return QFileInfo(file) == QFileInfo(path(Notes)) ? EIO : 0; });
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("new\r\n")));
    const QString journal = ProgramFolder::path(QLatin1String(RewriteJournal::FolderName)) +
                            QLatin1Char('/') + QLatin1String(RewriteJournal::FileName);
    qint64 longest = 0;
    // A hundred rewrites a turn, thirty turns.
    for (int i = 0; i < 3000; ++i) {
        QVERIFY(TextFile::writeAll(busy, QStringLiteral("%1\r\n").arg(i)));
        if (i % 100 != 99)
            continue;
        const quint64 mark = Storage::writtenMark();
        QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() >= mark, 30000);
        longest = std::max(longest, QFileInfo(journal).size());
    }
    // Looked at while the disk still refuses: a round under way may make it durable the
    // moment it stops.
    QVERIFY(onDisk(journal).contains(QFile::encodeName(path(Notes)).toHex()));
    FileIo::setSyncFaultForTest(nullptr);
    QVERIFY2(longest > 0 && longest < 384 * 1024, qPrintable(QString::number(longest)));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && journalLines() == 0, 30000);
    Storage::setReporter(nullptr);
}

namespace {

// How the other program adds its line: an append, or a careful editor's save.
enum class OtherSave { Append, Rename, Exchange };

// The lines of a file on the disk, in the order of their text.
QStringList sortedLines(const QString &file)
{
    QStringList found = QString::fromLatin1(onDisk(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The order of the bot's renames of a file and of his saves' steps. A rename of the bot's
// spans from the making of its new file (its thread's last before it) to just after the
// rename, as the recorder sees them.
class RenameClock
{
public:
    explicit RenameClock(const QByteArray &target)
    {
        FileIo::setCallRecorder([this, target](FileIo::Call call, const QString &path) {
            static thread_local quint64 made = 0;
            if (call == FileIo::Call::MakeTemp) {
                made = tick();
            } else if (call == FileIo::Call::Rename && QFile::encodeName(path) == target) {
                const quint64 done = tick();
                const QMutexLocker lock(&m_lock);
                m_renames.append({made, done});
            }
        });
    }
    ~RenameClock() { FileIo::setCallRecorder(nullptr); }
    quint64 tick() { return m_now.fetch_add(1) + 1; }
    // Whether a rename of the bot's may have fallen between the two ticks.
    bool renamedBetween(quint64 from, quint64 to) const
    {
        const QMutexLocker lock(&m_lock);
        return std::any_of(m_renames.begin(), m_renames.end(),
                           [&](const auto &rename) { return rename.first < to && rename.second > from; });
    }

private:
    std::atomic<quint64> m_now{0};
    mutable QMutex m_lock;
    QList<std::pair<quint64, quint64>> m_renames;
};

// One save of his made by a rename: the bytes it read, and the clock's ticks at its last
// look and just after its rename.
struct RenameSave
{
    QByteArray read;
    quint64 looked = 0;
    quint64 renamed = 0;
};

// An editor's save: the file read whole, written anew under a name of its own and put in
// place by a rename, or by an exchange of names. As editors do, it saves only over the
// version it read: just before the rename it looks whether the file changed since (the
// exchange looks at what it took out, and puts it back), and if so it reads again.
bool editorSaves(const QByteArray &name, const QByteArray &line, bool exchange, RenameClock *clock = nullptr,
                 RenameSave *saved = nullptr)
{
    const QByteArray temp = name + ".editor-save";
    for (int tries = 0; tries < 1000; ++tries) {
        struct stat read
        {
        };
        QByteArray bytes;
        {
            QFile file(QFile::decodeName(name));
            if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &read) != 0)
                return false;
            bytes = file.readAll();
        }
        if (saved)
            saved->read = bytes;
        bytes += line;
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        if (!written)
            return false;
        struct stat now
        {
        };
        if (!exchange) {
            const quint64 looked = clock ? clock->tick() : 0;
            if (::stat(name.constData(), &now) != 0 || !sameFile(now, read))
                continue;
            const bool renamed = ::rename(temp.constData(), name.constData()) == 0;
            if (saved) {
                saved->looked = looked;
                saved->renamed = clock ? clock->tick() : 0;
            }
            return renamed;
        }
        struct stat mine
        {
        };
        if (::stat(temp.constData(), &mine) != 0 ||
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE) != 0)
            return false;
        if (::lstat(temp.constData(), &now) == 0 && sameFile(now, read)) {
            ::unlink(temp.constData());
            return true;
        }
        // Another save came first: its file goes back, unless yet another replaced mine.
        struct stat there
        {
        };
        if (::stat(name.constData(), &there) == 0 && there.st_ino == mine.st_ino)
            (void)::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE);
        ::unlink(temp.constData());
    }
    return false;
}

// One line added by the other program; false when a call of his failed.
bool otherAdds(const QByteArray &name, const QByteArray &line, OtherSave how, RenameClock *clock = nullptr,
               RenameSave *saved = nullptr)
{
    if (how != OtherSave::Append)
        return editorSaves(name, line, how == OtherSave::Exchange, clock, saved);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, line.constData(), line.size()) == line.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

void tst_SyncOffLoop::operatorAppendsWhileTheBotRewrites_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("appender") << int(OtherSave::Append);
    QTest::newRow("editor save with rename") << int(OtherSave::Rename);
    QTest::newRow("editor save with exchange") << int(OtherSave::Exchange);
}

// Another program adds lines to a file from its own thread (appends, or saves like an
// editor) while the bot rewrites it turn after turn, each rewrite renamed by the sync
// worker at its own moment: none of his lines and none of the bot's is lost, and none is
// there twice. But for one case: an editor that looks at the file and then renames its
// save over it, when the bot's rename falls between the two, replaces the bot's version
// with what it read: the lines it did not read may go with that save (the bot's, or one
// of his own the bot was putting back on; the save was his to make, and the bot finds a
// version of his and keeps it).
void tst_SyncOffLoop::operatorAppendsWhileTheBotRewrites()
{
    QFETCH(int, how);
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    const QByteArray name = QFile::encodeName(path(Notes));
    constexpr int Rewrites = 60;
    std::atomic<int> turns{0};
    std::atomic<bool> done{false};
    std::atomic<int> appended{0};
    std::atomic<int> failed{0};
    RenameClock clock(name);
    struct Save
    {
        RenameSave save;
        int begun = 0; // the bot's turns begun by its rename
        int line = 0;  // his line it added
    };
    QList<Save> saves;
    // Two lines for each turn of the bot's, at moments of his own.
    std::thread other([&] {
        while (!done.load() || appended.load() < 2 * turns.load()) {
            if (appended.load() >= 2 * turns.load() + 2) {
                std::this_thread::yield();
                continue;
            }
            const QByteArray line = "op " + QByteArray::number(appended.load()) + "\r\n";
            RenameSave saved;
            if (!otherAdds(name, line, OtherSave(how), &clock, &saved))
                failed.fetch_add(1);
            if (saved.renamed != 0)
                saves.append({saved, turns.load() + 1, appended.load()});
            appended.fetch_add(1);
        }
    });
    for (int i = 0; i < Rewrites; ++i) {
        DiskEdits::inLoop([i] {
            const Storage::WriterScope writer(QStringLiteral("111"));
            QVERIFY(TextFile::updateLines(Notes, [i](QStringList &lines) {
                lines.append(QStringLiteral("bot %1").arg(i));
                return true;
            }));
        });
        turns.fetch_add(1);
    }
    done.store(true);
    other.join();
    QCOMPARE(failed.load(), 0);
    // The lines a save of his replaced unread: the bot's of the turns begun by then, and
    // his own made before it.
    QSet<QString> mayGo;
    for (const Save &one : std::as_const(saves)) {
        if (!clock.renamedBetween(one.save.looked, one.save.renamed))
            continue;
        const QStringList read = QString::fromLatin1(one.save.read).split(QStringLiteral("\r\n"));
        const auto unread = [&](const QString &line) {
            if (!read.contains(line))
                mayGo.insert(line);
        };
        for (int i = 0; i < std::min(one.begun, Rewrites); ++i)
            unread(QStringLiteral("bot %1").arg(i));
        for (int i = 0; i < one.line; ++i)
            unread(QStringLiteral("op %1").arg(i));
    }
    QStringList expected{QStringLiteral("old")};
    for (int i = 0; i < appended.load(); ++i)
        expected.append(QStringLiteral("op %1").arg(i));
    for (int i = 0; i < Rewrites; ++i)
        expected.append(QStringLiteral("bot %1").arg(i));
    expected.sort();
    const auto lines = [this] { return sortedLines(path(Notes)); };
    const auto wanted = [&] {
        QStringList want = expected;
        const QStringList found = lines();
        for (const QString &line : std::as_const(mayGo)) {
            if (!found.contains(line))
                want.removeOne(line);
        }
        return want;
    };
    // His late lines into a version the bot replaced are taken in by the bot's next turns.
    // Should it fail: which lines are missing, and which are there but not wanted (or twice).
    const auto difference = [&] {
        QStringList found = lines();
        QStringList missing;
        for (const QString &line : wanted()) {
            if (!found.removeOne(line))
                missing.append(line);
        }
        return QStringLiteral("missing: %1; not wanted: %2").arg(missing.join(u','), found.join(u','));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(storage) && lines() == wanted(), qPrintable(difference()), 30000);
    QCOMPARE(lines(), wanted());
    if (const qsizetype gone = expected.size() - wanted().size())
        qInfo("%lld lines went with a save of his made over a version before them", qint64(gone));
    QCOMPARE(TextFile::readBytes(Notes), onDisk(path(Notes)));
}

void tst_SyncOffLoop::displacedSaveMeetsFurtherSaves_data()
{
    QTest::addColumn<int>("meeting");        // his saves that land as his displaced one is put back on
    QTest::addColumn<bool>("overDisplaced"); // his second save made over the displaced one
    QTest::newRow("one more save") << 1 << false;
    QTest::newRow("three more saves") << 3 << false;
    QTest::newRow("a save made over the displaced one") << 0 << true;
}

// His save lands just before the worker's rename, which takes it out of the name, and
// another of his lands over the bot's new file before the worker looks again: the line of
// the save taken out goes onto his newest version, also when yet more of his saves land
// each time the worker makes that version anew. Where his second save was made over the
// displaced one (read before the rename, renamed after it), that line is in it already and
// is not put on twice.
void tst_SyncOffLoop::displacedSaveMeetsFurtherSaves()
{
    QFETCH(int, meeting);
    QFETCH(bool, overDisplaced);
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    const QByteArray name = QFile::encodeName(path(Notes));
    QThread *loopThread = QThread::currentThread();
    // The worker's steps: the second name of the version it replaces (after its look), the
    // rename, then each new file made to put his displaced save back on.
    std::atomic<int> saves{0};
    std::atomic<bool> linked{false};
    std::atomic<bool> renamed{false};
    std::atomic<int> failed{0};
    const auto save = [&] {
        const int n = saves.fetch_add(1) + 1;
        if (!editorSaves(name, "his " + QByteArray::number(n) + "\r\n", false))
            failed.fetch_add(1);
    };
    // As an editor that read his first save, looked, and renames only now.
    const auto saveOverDisplaced = [&] {
        saves.fetch_add(1);
        const QByteArray temp = name + ".editor-save";
        const QByteArray bytes = "old\r\nhis 1\r\nhis 2\r\n";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        if (!written || ::rename(temp.constData(), name.constData()) != 0)
            failed.fetch_add(1);
    };
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &) {
        if (QThread::currentThread() == loopThread)
            return;
        if (call == FileIo::Call::Link && !linked.exchange(true))
            save();
        else if (call == FileIo::Call::Rename && linked.load() && !renamed.exchange(true))
            overDisplaced ? saveOverDisplaced() : save();
        else if (call == FileIo::Call::MakeTemp && renamed.load() && saves.load() < 2 + meeting)
            save();
    });
    DiskEdits::inLoop([] {
        const Storage::WriterScope writer(QStringLiteral("111"));
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.append(QStringLiteral("mine"));
            return true;
        }));
    });
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && saves.load() == 2 + meeting, 30000);
    FileIo::setCallRecorder(nullptr);
    QCOMPARE(failed.load(), 0);
    QStringList expected{QStringLiteral("old"), QStringLiteral("mine")};
    for (int i = 1; i <= 2 + meeting; ++i)
        expected.append(QStringLiteral("his %1").arg(i));
    expected.sort();
    QCOMPARE(sortedLines(path(Notes)), expected);
    QCOMPARE(TextFile::readBytes(Notes), onDisk(path(Notes)));
}

// The worker finds the file changed by another program just before its rename: the
// bot's change is made again over his version in a later round, and the reply that told
// of it waits for that round, not only for the one that found it stale.
void tst_SyncOffLoop::replyWaitsForAStaleRewriteMadeAgain()
{
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    const QString file = path(Notes);
    QThread *loopThread = QThread::currentThread();
    std::atomic<bool> edited{false};
    // His line lands as the worker makes the bot's new file, before it looks at the file.
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &) {
        if (call == FileIo::Call::MakeTemp && QThread::currentThread() != loopThread &&
            !edited.exchange(true)) {
            const QByteArray name = QFile::encodeName(file);
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
                (void)::write(fd, "his\r\n", 5);
                ::close(fd);
            }
        }
    });
    quint64 mark = 0;
    QByteArray atDurable;
    quint64 waitingAtDurable = 0;
    QObject context;
    Storage::onDurable(&context, [&] {
        if (mark != 0 && atDurable.isEmpty() && Storage::durableMark() >= mark) {
            atDurable = onDisk(file);
            // Nothing else is written here: no round the reply's change is in still waits.
            waitingAtDurable = Storage::writtenMark() - Storage::durableMark();
        }
    });
    DiskEdits::inLoop([&] {
        const Storage::WriterScope writer(QStringLiteral("111"));
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.append(QStringLiteral("mine"));
            return true;
        }));
        mark = Storage::writtenMarkFor(QStringLiteral("111"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() >= mark, 30000);
    FileIo::setCallRecorder(nullptr);
    QVERIFY(edited.load());
    QVERIFY(!Storage::notKept(mark));
    QCOMPARE(atDurable, QByteArray("old\r\nhis\r\nmine\r\n"));
    QCOMPARE(waitingAtDurable, quint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QCOMPARE(onDisk(file), QByteArray("old\r\nhis\r\nmine\r\n"));
}

void tst_SyncOffLoop::supersededRewriteWaitsForItsCarrier_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("synced") << false;
    QTest::newRow("sync refused") << true;
}

// A record's rewrite staged for the tick, then made part of a turn's rewrite (made over
// its view): its writer hears it is written only once the round of that rewrite, which
// carries its bytes, has run, and hears of the failure when the disk refused that round.
void tst_SyncOffLoop::supersededRewriteWaitsForItsCarrier()
{
    QFETCH(bool, refused);
    Storage &storage = Storage::instance();
    storage.setTickInterval(60000); // no tick commits the staged one meanwhile
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("a\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark(), 30000);
    Storage::ReadState state = Storage::ReadState::Missing;
    std::optional<Storage::Stamp> version;
    QCOMPARE(storage.lines(path(Notes), &state, &version), QStringList{QStringLiteral("a")});
    std::optional<AtomicWrite::Outcome> told;
    quint64 durableWhenTold = 0;
    storage.defer(path(Notes), [&] {
        QVERIFY(storage.rewriteTextOver(path(Notes), QStringLiteral("a\r\nrecord\r\n"), version, false,
                                        [&](AtomicWrite::Outcome outcome) {
                                            told = outcome;
                                            durableWhenTold = Storage::durableMark();
                                        }));
    });
    int refusals = refused ? 1 : 0;
    QMutex lock;
    FileIo::setSyncFaultForTest([&](const QString &file) {
        const QMutexLocker held(&lock);
        if (QFileInfo(file) == QFileInfo(path(Notes)) && refusals > 0) {
            --refusals;
            return EIO;
        }
        return 0;
    });
    quint64 mark = 0;
    DiskEdits::inLoop([&] {
        // The read runs the record: its rewrite is staged, and this one is made over it.
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.append(QStringLiteral("turn"));
            return true;
        }));
        QVERIFY(!told);
        mark = Storage::writtenMark();
    });
    QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 30000);
    FileIo::setSyncFaultForTest(nullptr);
    QVERIFY2(durableWhenTold >= mark, qPrintable(QStringLiteral("%1 < %2").arg(durableWhenTold).arg(mark)));
    QCOMPARE(*told, refused ? AtomicWrite::Outcome::Failed : AtomicWrite::Outcome::Written);
    QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
    QCOMPARE(onDisk(path(Notes)), QByteArray("a\r\nrecord\r\nturn\r\n"));
}

void tst_SyncOffLoop::tickChangesNoNameOnTheLoop_data()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QTest::addColumn<Write>("write");
    QTest::addColumn<int>("call"); // a call of this kind is made, off the loop
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("a record's staged rewrite") << Write([](tst_SyncOffLoop &t) {
        Storage::instance().defer(t.path(Notes),
                                  [] { QVERIFY(TextFile::writeAll(Notes, QStringLiteral("record\r\n"))); });
    }) << int(FileIo::Call::Rename) << Notes << QByteArray("record\r\n");
    QTest::newRow("a fold") << Write([](tst_SyncOffLoop &t) {
        Storage::instance().openNewestFirst(t.path(Log), true);
        for (int i = 0; i < 3; ++i)
            Storage::instance().prependLine(t.path(Log), QByteArray::number(i) + "\r\n", true);
    }) << int(FileIo::Call::Rename)
                            << Log << QByteArray("2\r\n1\r\n0\r\n\r\n\r\n");
    // The journal (and the log's folder) made for it by the sync worker.
    QTest::newRow("a log's first line in a new folder") << Write([](tst_SyncOffLoop &t) {
        Storage::instance().openNewestFirst(t.path(Log), true);
        Storage::instance().prependLine(t.path(Log), "first\r\n", true);
        QCOMPARE(TextFile::readBytes(Log), QByteArray("first\r\n"));
    }) << int(FileIo::Call::MakeFolder) << Log << QByteArray("first\r\n");
    // Over a MiB: copied a step a round, renamed and tidied as a small one.
    const QByteArray large = QByteArray("old line of the log\r\n").repeated(450'000);
    QList<QByteArray> many;
    for (int i = 0; i < 700; ++i)
        many.append(QByteArray::number(i) + ' ' + QByteArray(1000, 'x') + "\r\n");
    QTest::newRow("a large fold") << Write([large, many](tst_SyncOffLoop &t) {
        DiskEdits::writeOnDisk(t.path(Log), large);
        Storage::instance().openNewestFirst(t.path(Log), true);
        for (const QByteArray &line : many)
            Storage::instance().prependLine(t.path(Log), line, true);
    }) << int(FileIo::Call::Rename)
                                  << Log << prependedPerLine(large, many);
    // The log changed by the operator before the worker copied it: the fold is given up,
    // the worker writes the journal anew without its marker, and a later fold takes his
    // version in.
    QTest::newRow("a journal rewritten after a stale fold") << Write([](tst_SyncOffLoop &t) {
        const QString log = t.path(Log);
        DiskEdits::writeOnDisk(log, "a\r\n");
        Storage &storage = Storage::instance();
        storage.openNewestFirst(log, true);
        storage.prependLine(log, "0\r\n", true);
        storage.prependLine(log, "1\r\n", true);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(NewestFirstJournal::pathFor(log)), 30000);
        storage.foldInBackground(log); // its round waits for the next tick
        QVERIFY(storage.isFolding(log));
        DiskEdits::writeOnDisk(log, "a\r\nhis\r\n");
        storage.prependLine(log, "2\r\n", true);
    }) << int(FileIo::Call::Rename) << Log << QByteArray("2\r\n1\r\n0\r\na\r\nhis\r\n\r\n\r\n\r\n");
    QTest::newRow("a removal") << Write([](tst_SyncOffLoop &) { QVERIFY(TextFile::remove(Notes)); })
                               << int(FileIo::Call::Unlink) << Notes << QByteArray("<missing>");
    QTest::newRow("a removal in the tick") << Write([](tst_SyncOffLoop &t) {
        Storage::instance().defer(t.path(Notes), [] { QVERIFY(TextFile::remove(Notes)); });
    }) << int(FileIo::Call::Unlink) << Notes
                                           << QByteArray("<missing>");
    QTest::newRow("a checked removal in the tick") << Write([](tst_SyncOffLoop &t) {
        const QString file = t.path(Notes);
        Storage::instance().defer(file, [file] {
            Storage &storage = Storage::instance();
            const Storage::Read read = storage.read(file);
            QVERIFY(storage.removeOver(file, read.version).ok);
            QCOMPARE(storage.read(file).state, Storage::ReadState::Missing);
        });
    }) << int(FileIo::Call::Unlink) << Notes << QByteArray("<missing>");
    QTest::newRow("a new folder") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::writeAll(QStringLiteral("\\Новая\\файл.txt"), QStringLiteral("x\r\n")));
    }) << int(FileIo::Call::MakeFolder)
                                  << QStringLiteral("\\Новая\\файл.txt") << QByteArray("x\r\n");
}

// In a turn of the running event loop and in the tick, the loop makes no name, file or
// folder and removes none: every rename, link, temporary file, removal and new folder of
// the layer is the sync worker's, and the loop serves its own view until then.
void tst_SyncOffLoop::tickChangesNoNameOnTheLoop()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QFETCH(Write, write);
    QFETCH(int, call);
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    const SyncCalls calls;
    DiskEdits::inLoop([&] { write(*this); });
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && !storage.isFolding(path(file)) &&
                                 !QFileInfo::exists(NewestFirstJournal::pathFor(path(Log))),
                             60000);
    QCOMPARE(onDisk(path(file)), expected);
    QVERIFY(calls.count(FileIo::Call(call)) >= 1);
    QVERIFY2(calls.namesOnLoop().isEmpty(), qPrintable(calls.namesOnLoop().join(QLatin1String(", "))));
}

// A fold renames the log's new file into place unsynced: its journal, which still holds the
// folded lines, is rewritten or removed only once a round has synced the log's folder, so a
// power cut between them loses no line.
void tst_SyncOffLoop::foldedJournalGoesAfterTheLogsNameIsDurable()
{
    Storage &storage = Storage::instance();
    const QString log = path(Log);
    const QString journal = NewestFirstJournal::pathFor(log);
    storage.openNewestFirst(log, true);
    QVERIFY(TextFile::writeBytes(Log, "a\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    const SyncCalls calls;
    DiskEdits::inLoop([&] {
        for (int i = 0; i < 3; ++i)
            storage.prependLine(log, QByteArray::number(i) + "\r\n", true);
    });
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage) && !storage.isFolding(log) && !QFileInfo::exists(journal),
                             60000);
    QCOMPARE(onDisk(log), QByteArray("2\r\n1\r\n0\r\na\r\n\r\n\r\n\r\n"));
    const QList<SyncCall> made = calls.calls();
    const auto first = [&](FileIo::Call kind, const QString &file, qsizetype from) {
        for (qsizetype i = from; i < made.size(); ++i) {
            if (made.at(i).call == kind && QFileInfo(made.at(i).path) == QFileInfo(file))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype renamed = first(FileIo::Call::Rename, log, 0);
    QVERIFY(renamed >= 0);
    const qsizetype folder = first(FileIo::Call::SyncFolder, QFileInfo(log).absolutePath(), renamed);
    QVERIFY(folder > renamed);
    // The journal's removal (or its rewrite's rename) comes only after that.
    qsizetype tidied = first(FileIo::Call::Unlink, journal, 0);
    if (tidied < 0)
        tidied = first(FileIo::Call::Rename, journal, 0);
    QVERIFY(tidied >= 0);
    QVERIFY2(tidied > folder, qPrintable(QStringLiteral("%1 <= %2").arg(tidied).arg(folder)));
}

void tst_SyncOffLoop::removalOnTheWorker_data()
{
    QTest::addColumn<bool>("inTick"); // among the tick's records, else in a turn of the loop
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("operators"); // written behind the layer's back once asked
    QTest::addColumn<bool>("refused");         // the worker's unlink is refused
    QTest::addColumn<QByteArray>("expected");
    for (const bool inTick : {false, true}) {
        const char *where = inTick ? "in the tick: " : "in a turn: ";
        QTest::addRow("%sremoved", where)
            << inTick << false << QByteArray() << false << QByteArray("<missing>");
        QTest::addRow("%schecked, removed", where)
            << inTick << true << QByteArray() << false << QByteArray("<missing>");
        QTest::addRow("%srefused by the disk", where)
            << inTick << false << QByteArray() << true << QByteArray("a\r\nb\r\n");
        QTest::addRow("%schanged by the operator meanwhile", where)
            << inTick << true << QByteArray("a\r\nb\r\nmine\r\n") << false << QByteArray("mine\r\n");
    }
}

// A removal in a turn of the running loop, or among the tick's records, is unlinked by the
// sync worker as the first step of its round: the loop (and the records after it) find the
// file gone at once, the turn's reply waits for it and hears when the disk refused it, a
// refusal is reported as the removal's, and an operator's edit that came in between keeps
// his lines.
void tst_SyncOffLoop::removalOnTheWorker()
{
    QFETCH(bool, inTick);
    QFETCH(bool, checked);
    QFETCH(QByteArray, operators);
    QFETCH(bool, refused);
    QFETCH(QByteArray, expected);
    Storage &storage = Storage::instance();
    const QString file = path(Notes);
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("a\r\nb\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QStringList removals;
    Storage::setReporter([&removals](Storage::Problem problem, const QString &path, const QString &) {
        if (problem == Storage::Problem::Remove)
            removals << path;
    });
    const auto restore = qScopeGuard([] {
        Storage::setRemovalRefusedForTest({});
        Storage::setReporter(nullptr);
    });

    const SyncCalls calls;
    const auto remove = [&] {
        if (checked) {
            const Storage::Read read = storage.read(file);
            QVERIFY(storage.removeOver(file, read.version).ok);
        } else {
            QVERIFY(TextFile::remove(Notes));
        }
        // Gone for the loop at once; still on the disk until the worker's step.
        QVERIFY(!TextFile::exists(Notes));
        QCOMPARE(storage.read(file).state, Storage::ReadState::Missing);
        QVERIFY(!storage.knownStamp(file));
        QVERIFY(QFileInfo::exists(file));
        if (!operators.isEmpty())
            DiskEdits::writeOnDisk(file, operators);
        if (refused)
            Storage::setRemovalRefusedForTest([file](const QString &one) { return one == file; });
    };
    quint64 mark = 0;
    bool ran = false;
    DiskEdits::inLoop([&] {
        if (inTick) {
            storage.defer(file, [&] {
                ran = true;
                remove();
            });
            return;
        }
        const Storage::WriterScope writer(QStringLiteral("111"));
        remove();
        ran = true;
        mark = Storage::writtenMarkFor(QStringLiteral("111"));
    });
    if (!inTick) {
        QVERIFY(mark > 0);
        QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() >= mark, 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ran && settled(storage), 30000);
    if (!inTick)
        QCOMPARE(Storage::notKept(mark), refused);
    QCOMPARE(onDisk(file), expected);
    QCOMPARE(TextFile::exists(Notes), expected != "<missing>");
    if (expected != "<missing>")
        QCOMPARE(TextFile::readBytes(Notes), expected);
    QCOMPARE(removals, refused ? QStringList{file} : QStringList{});
    if (expected == "<missing>")
        QVERIFY(calls.count(FileIo::Call::Unlink) >= 1);
    // The merge's rewrite is made by the round's continuation, which runs outside a running
    // loop here (the wait's own event processing): only the removal's own calls are counted.
    if (operators.isEmpty())
        QVERIFY2(calls.namesOnLoop().isEmpty(), qPrintable(calls.namesOnLoop().join(QLatin1String(", "))));
}

void tst_SyncOffLoop::writerOfARewriteUnderWayLeavesTheLoopFree_data()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QTest::addColumn<Write>("write");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("operators"); // appended behind the layer's back meanwhile
    QTest::addColumn<QByteArray>("disk");      // in the end, when not what readers saw
    QTest::newRow("append") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("line")));
    }) << QByteArray("new\r\nline\r\n")
                            << QByteArray() << QByteArray();
    QTest::newRow("two appends") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("one")));
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("two")));
    }) << QByteArray("new\r\none\r\ntwo\r\n")
                                 << QByteArray() << QByteArray();
    QTest::newRow("patch") << Write([](tst_SyncOffLoop &t) {
        Storage &storage = Storage::instance();
        const Storage::Read read = storage.read(t.path(Notes));
        QVERIFY(read.version);
        const Storage::Patched patched = storage.patch(t.path(Notes), *read.version, {{0, "N"}});
        QVERIFY(patched.outcome == AtomicWrite::Outcome::Written);
        // The version it answers is the one readers are given, and a patch over it goes on.
        QVERIFY(patched.version);
        QCOMPARE(storage.read(t.path(Notes)).version, patched.version);
        QVERIFY(storage.patch(t.path(Notes), *patched.version, {{1, "E"}}).outcome ==
                AtomicWrite::Outcome::Written);
    }) << QByteArray("NEw\r\n")
                           << QByteArray() << QByteArray();
    QTest::newRow("patch over the version before") << Write([](tst_SyncOffLoop &t) {
        QVERIFY(t.m_before);
        const Storage::Patched patched = Storage::instance().patch(t.path(Notes), *t.m_before, {{0, "N"}});
        QVERIFY(patched.outcome == AtomicWrite::Outcome::Stale);
    }) << QByteArray("new\r\n") << QByteArray() << QByteArray();
    QTest::newRow("a record's append a reader runs") << Write([](tst_SyncOffLoop &t) {
        Storage &storage = Storage::instance();
        storage.defer(t.path(Notes), [] { QVERIFY(TextFile::appendLine(Notes, QStringLiteral("record"))); });
        QCOMPARE(storage.read(t.path(Notes)).bytes, QByteArray("new\r\nrecord\r\n"));
    }) << QByteArray("new\r\nrecord\r\n") << QByteArray()
                                                     << QByteArray();
    QTest::newRow("checked rewrite") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.append(QStringLiteral("c"));
            return true;
        }));
    }) << QByteArray("new\r\nc\r\n") << QByteArray()
                                     << QByteArray();
    QTest::newRow("removal") << Write([](tst_SyncOffLoop &) { QVERIFY(TextFile::remove(Notes)); })
                             << QByteArray("<missing>") << QByteArray() << QByteArray();
    QTest::newRow("removal, then an append") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::remove(Notes));
        QVERIFY(TextFile::appendLine(Notes, QStringLiteral("after")));
    }) << QByteArray("after\r\n") << QByteArray()
                                             << QByteArray();
    QTest::newRow("checked rewrite, the operator's line in between") << Write([](tst_SyncOffLoop &) {
        QVERIFY(TextFile::updateLines(Notes, [](QStringList &lines) {
            lines.append(QStringLiteral("c"));
            return true;
        }));
    }) << QByteArray("new\r\nc\r\n") << QByteArray("his\r\n") << QByteArray("new\r\nhis\r\nc\r\n");
    QTest::newRow("append, the operator's line in between")
        << Write([](tst_SyncOffLoop &) { QVERIFY(TextFile::appendLine(Notes, QStringLiteral("line"))); })
        << QByteArray("new\r\nline\r\n") << QByteArray("his\r\n") << QByteArray("new\r\nhis\r\nline\r\n");
}

// A writer of a file whose rewrite the sync worker is in the middle of (its new file made,
// not yet taken in) does not wait for it on the event loop: its change follows that rewrite
// on the worker, readers see it at once, and the disk has it once the worker is let go.
void tst_SyncOffLoop::writerOfARewriteUnderWayLeavesTheLoopFree()
{
    using Write = std::function<void(tst_SyncOffLoop &)>;
    QFETCH(Write, write);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, operators);
    QFETCH(QByteArray, disk);
    Storage &storage = Storage::instance();
    const QString file = path(Notes);
    QVERIFY(TextFile::writeAll(Notes, QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);

    // The worker is held just after it renamed the file's new version into place. Should
    // the loop wait for it all the same, it is let go after a while and the test fails.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool outwaited = false;
    QThread *const loop = QThread::currentThread();
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &one) {
        if (call != FileIo::Call::Rename || QThread::currentThread() == loop ||
            QFileInfo(one) != QFileInfo(file))
            return;
        std::unique_lock<std::mutex> guard(lock);
        if (std::exchange(held, true))
            return;
        changed.notify_all();
        outwaited = !changed.wait_for(guard, std::chrono::seconds(20), [&] { return released; });
    });
    const auto release = [&] {
        {
            const std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
    };
    const auto stop = qScopeGuard([&] {
        release();
        FileIo::setCallRecorder(nullptr);
    });
    const auto isHeld = [&] {
        const std::lock_guard<std::mutex> guard(lock);
        return held;
    };

    m_before = storage.read(file).version;
    DiskEdits::inLoop([&] { QVERIFY(TextFile::writeAll(Notes, QStringLiteral("new\r\n"))); });
    QTRY_VERIFY_WITH_TIMEOUT(isHeld(), 30000);
    if (!operators.isEmpty())
        DiskEdits::writeOnDisk(file, onDisk(file) + operators);
    DiskEdits::inLoop([&] {
        write(*this);
        // Seen by readers at once.
        const QByteArray layer =
            TextFile::exists(Notes) ? TextFile::readBytes(Notes) : QByteArray("<missing>");
        QCOMPARE(layer, expected);
    });
    {
        const std::lock_guard<std::mutex> guard(lock);
        QVERIFY2(!outwaited, "the event loop waited for the worker's rewrite");
    }
    release();
    QTRY_VERIFY_WITH_TIMEOUT(settled(storage), 30000);
    QCOMPARE(onDisk(file), disk.isEmpty() ? expected : disk);
    QCOMPARE(keptVersions(QFileInfo(file).absolutePath()), QStringList());
}

QTEST_GUILESS_MAIN(tst_SyncOffLoop)
#include "tst_syncoffloop.moc"
