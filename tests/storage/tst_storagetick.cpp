// The storage layer's background tick: everything a tick writes is synced by one round
// off the event loop (each file and folder on its own, never the whole file system), a
// rewrite of what a file already holds writes nothing, and the timer stops while nothing
// is pending.
#include "core/programfolder.h"
#include "filesondisk.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/latewritewatch.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Log = QStringLiteral("\\Логи\\логи.txt");

quint64 inodeOf(const QString &file)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

class tst_StorageTick : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneSyncPerTick_data();
    void oneSyncPerTick();
    void unchangedRewriteWritesNothing_data();
    void unchangedRewriteWritesNothing();
    void readerInTheTickSeesTheNewFile();
    void checkedRewriteJoinsTheSync_data();
    void checkedRewriteJoinsTheSync();
    void editBeforeTheRenameIsKept_data();
    void editBeforeTheRenameIsKept();
    void timerStopsWhenIdle();
    void appendsOnlyRoundWakesNobody();
    void burstLeavesOneWakeForItsSyncs();
    void burstOfLogLinesStopsWithinATick();
    void replacedRecordsKeepNoTick();
    void removalAfterARewriteInTheTick();
    void rewriteOutsideTheTickOverAStagedOne_data();
    void rewriteOutsideTheTickOverAStagedOne();

private:
    QString path(const QString &programPath) const { return ProgramFolder::path(programPath); }

    std::unique_ptr<ProgramHome> m_home;
};

void tst_StorageTick::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_StorageTick::cleanup()
{
    Storage::discard();
    LateWriteWatch::setNotificationsForTest(true);
}

void tst_StorageTick::oneSyncPerTick_data()
{
    QTest::addColumn<int>("records");  // files rewritten by deferred work
    QTest::addColumn<int>("logLines"); // lines journalled beside the message log
    QTest::newRow("three records") << 3 << 0;
    QTest::newRow("ten records and the log") << 10 << 5;
    QTest::newRow("the log alone") << 0 << 5;
}

void tst_StorageTick::oneSyncPerTick()
{
    QFETCH(int, records);
    QFETCH(int, logLines);
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    storage.openNewestFirst(path(Log), true);
    QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
    const quint64 syncsBefore = FileIo::syncCount();
    const quint64 roundsBefore = storage.roundsRun();
    const quint64 ticksBefore = storage.tickCount();
    // Every sync of the tick runs on the sync worker, none on the event loop's thread.
    std::atomic<int> onLoop{0};
    QThread *loop = QThread::currentThread();
    FileIo::setCallRecorder([&onLoop, loop](FileIo::Call call, const QString &) {
        const bool sync = call == FileIo::Call::SyncData || call == FileIo::Call::SyncFolder;
        if (sync && QThread::currentThread() == loop)
            ++onLoop;
    });
    for (int i = 0; i < records; ++i) {
        const QString record = QStringLiteral("\\Статистика\\%1.txt").arg(i);
        storage.defer(path(record), [record, i] {
            QVERIFY(TextFile::writeAll(record, QString::number(i) + QStringLiteral("\r\n"),
                                       TextFile::Option::OwnerOnly));
        });
    }
    for (int i = 0; i < logLines; ++i)
        storage.prependLine(path(Log), QByteArray::number(i) + "\r\n", true);

    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    for (int i = 0; i < records; ++i)
        QCOMPARE(onDisk(path(QStringLiteral("\\Статистика\\%1.txt").arg(i))), QByteArray::number(i) + "\r\n");
    if (logLines > 0) {
        QCOMPARE(onDisk(path(Log)), QByteArray("4\r\n3\r\n2\r\n1\r\n0\r\n\r\n\r\n\r\n\r\n"));
        QVERIFY(!QFile::exists(Storage::journalPath(path(Log))));
    }
    FileIo::setCallRecorder(nullptr);
    QCOMPARE(onLoop.load(), 0);
    // One round a tick at most; each file the ticks wrote is synced on its own.
    const quint64 syncs = FileIo::syncCount() - syncsBefore;
    const quint64 rounds = storage.roundsRun() - roundsBefore;
    const quint64 ticks = storage.tickCount() - ticksBefore;
    QVERIFY2(rounds >= 1 && rounds <= ticks,
             qPrintable(QStringLiteral("%1 rounds in %2 ticks").arg(rounds).arg(ticks)));
    QVERIFY2(syncs >= quint64(records + (logLines > 0 ? 1 : 0)),
             qPrintable(QStringLiteral("%1 syncs for %2 records").arg(syncs).arg(records)));
}

void tst_StorageTick::unchangedRewriteWritesNothing_data()
{
    QTest::addColumn<bool>("ownerOnly");
    QTest::newRow("plain") << false;
    QTest::newRow("owner-only") << true;
}

void tst_StorageTick::unchangedRewriteWritesNothing()
{
    QFETCH(bool, ownerOnly);
    const TextFile::Options options =
        ownerOnly ? TextFile::Options(TextFile::Option::OwnerOnly) : TextFile::Options();
    const QString record = QStringLiteral("\\Настройки\\Распределение.txt");
    QVERIFY(TextFile::writeAll(record, QStringLiteral("1 - a\r\n"), options));
    const quint64 written = inodeOf(path(record));
    QVERIFY(written != 0);
    // A stamp of this very moment proves nothing yet (a second change could hide in it).
    QTRY_VERIFY_WITH_TIMEOUT(!Storage::isRecent(*Storage::stampOf(path(record))), 10000);
    // The first write's name is synced by its round, off the event loop: done first.
    QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 10000);
    const quint64 syncsBefore = FileIo::syncCount();
    QVERIFY(TextFile::writeAll(record, QStringLiteral("1 - a\r\n"), options));
    QCOMPARE(inodeOf(path(record)), written);
    QCOMPARE(FileIo::syncCount(), syncsBefore);
    // A changed text is written, as is the same text once the file changed on disk.
    QVERIFY(TextFile::writeAll(record, QStringLiteral("1 - b\r\n"), options));
    QVERIFY(inodeOf(path(record)) != written);
    QCOMPARE(onDisk(path(record)), QByteArray("1 - b\r\n"));
    QFile edit(path(record));
    QVERIFY(edit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edit.write("edited\r\n");
    edit.close();
    QVERIFY(TextFile::writeAll(record, QStringLiteral("1 - b\r\n"), options));
    QCOMPARE(onDisk(path(record)), QByteArray("1 - b\r\n"));
}

// A tick's rewrite waits for the tick's sync before it takes the file's place; whoever
// reads the file meanwhile (another record's work in the same tick) still sees it new.
void tst_StorageTick::readerInTheTickSeesTheNewFile()
{
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const QString first = QStringLiteral("\\Статистика\\первый.txt");
    const QString second = QStringLiteral("\\Статистика\\второй.txt");
    QVERIFY(TextFile::writeAll(first, QStringLiteral("old\r\n")));
    storage.defer(path(first), [first] { QVERIFY(TextFile::writeAll(first, QStringLiteral("new\r\n"))); });
    storage.defer(path(second),
                  [first, second] { QVERIFY(TextFile::writeAll(second, TextFile::readAll(first))); });
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QCOMPARE(onDisk(path(first)), QByteArray("new\r\n"));
    QCOMPARE(onDisk(path(second)), QByteArray("new\r\n"));
}

// A removal asked for in the tick after a rewrite of the same file in that tick is made
// over what the rewrite left: the file goes, and the removal is not taken for another
// program's edit.
void tst_StorageTick::removalAfterARewriteInTheTick()
{
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const QString list = QStringLiteral("\\Статистика\\активные.txt");
    QVERIFY(TextFile::writeAll(list, QStringLiteral("a\r\nb\r\n")));
    const TextFile::Options options = TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty;
    TextFile::Result rewritten;
    TextFile::Result removed;
    storage.defer(path(list), [&] {
        rewritten = TextFile::updateLines(
            list, [](QStringList &lines) { return lines.removeAll(QStringLiteral("a")) > 0; }, options);
        removed = TextFile::updateLines(
            list,
            [](QStringList &lines) {
                lines.clear();
                return true;
            },
            options);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QVERIFY2(rewritten, qPrintable(rewritten.error));
    QVERIFY2(removed, qPrintable(removed.error));
    QVERIFY(!QFile::exists(path(list)));
}

void tst_StorageTick::rewriteOutsideTheTickOverAStagedOne_data()
{
    QTest::addColumn<bool>("empties"); // the change leaves no line: the file goes
    QTest::newRow("a line dropped") << false;
    QTest::newRow("every line dropped") << true;
}

// A deferred record's rewrite is staged when a reader runs it; a rewrite asked for outside
// the tick, made over what that reader was given, goes in its place at once. (A record
// whose rewrite is let go asks again: every try of the outer rewrite used to stage it
// anew and find the disk behind it, and it gave up.)
void tst_StorageTick::rewriteOutsideTheTickOverAStagedOne()
{
    QFETCH(bool, empties);
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const QString list = QStringLiteral("\\Настройки\\активные.txt");
    QVERIFY(TextFile::writeAll(list, QStringLiteral("a\r\nb\r\n")));
    std::optional<Storage::Stamp> version;
    Storage::ReadState state = Storage::ReadState::Missing;
    QCOMPARE(storage.lines(path(list), &state, &version).size(), 2);
    int staged = 0;
    std::optional<AtomicWrite::Outcome> settled;
    std::function<void()> record;
    record = [&] {
        ++staged;
        (void)storage.rewriteTextOver(path(list), QStringLiteral("a\r\nb\r\nc\r\n"), version, false,
                                      [&](AtomicWrite::Outcome outcome) {
                                          settled = outcome;
                                          if (outcome == AtomicWrite::Outcome::Stale)
                                              storage.defer(path(list), record);
                                      });
    };
    storage.defer(path(list), record);
    const TextFile::Result result = TextFile::updateLines(
        list,
        [empties](QStringList &lines) {
            return empties ? (lines.clear(), true) : lines.removeAll(QStringLiteral("a")) > 0;
        },
        TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty);
    QVERIFY2(result, qPrintable(result.error));
    QCOMPARE(staged, 1);
    QCOMPARE(settled, std::optional(AtomicWrite::Outcome::Written));
    if (empties)
        QVERIFY(!QFile::exists(path(list)));
    else
        QCOMPARE(onDisk(path(list)), QByteArray("b\r\nc\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    if (empties)
        QVERIFY(!QFile::exists(path(list)));
    else
        QCOMPARE(onDisk(path(list)), QByteArray("b\r\nc\r\n"));
}

void tst_StorageTick::checkedRewriteJoinsTheSync_data()
{
    QTest::addColumn<bool>("editedMeanwhile"); // another program writes the file in the same tick
    QTest::newRow("nobody else") << false;
    QTest::newRow("an edit before the rename") << true;
}

// A rewrite over the version read, asked for in the tick, waits for the tick's round
// like any other record; an edit by another program that comes after it was asked for is
// still found as the new file takes its place, and kept.
void tst_StorageTick::checkedRewriteJoinsTheSync()
{
    QFETCH(bool, editedMeanwhile);
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const QString checked = QStringLiteral("\\Настройки\\список.txt");
    const QString other = QStringLiteral("\\Статистика\\счёт.txt");
    QVERIFY(TextFile::writeAll(checked, QStringLiteral("old\r\n")));
    Storage::ReadState state = Storage::ReadState::Missing;
    std::optional<Storage::Stamp> version;
    QCOMPARE(storage.lines(path(checked), &state, &version), QStringList{QStringLiteral("old")});
    // The rounds and ticks are counted from when the first write's own are over.
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark() && !storage.isTicking(), 30000);
    const quint64 roundsBefore = storage.roundsRun();
    const quint64 ticksBefore = storage.tickCount();
    std::optional<AtomicWrite::Outcome> settled;
    bool accepted = false;
    // The deferred records run in no set order: the edit follows the rewrite in one of them.
    storage.defer(path(checked), [&] {
        accepted = storage
                       .rewriteTextOver(path(checked), QStringLiteral("new\r\n"), version, false,
                                        [&](AtomicWrite::Outcome outcome) { settled = outcome; })
                       .ok;
        QVERIFY(!settled); // waiting for the tick's sync
        if (editedMeanwhile) {
            QFile editor(path(checked));
            QVERIFY(editor.open(QIODevice::Append));
            QVERIFY(editor.write("edit\r\n") > 0);
        }
    });
    storage.defer(path(other), [&] { QVERIFY(TextFile::writeAll(other, QStringLiteral("1\r\n"))); });
    QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QVERIFY(accepted);
    QVERIFY(settled);
    QCOMPARE(*settled, editedMeanwhile ? AtomicWrite::Outcome::Stale : AtomicWrite::Outcome::Written);
    QCOMPARE(onDisk(path(checked)), editedMeanwhile ? QByteArray("old\r\nedit\r\n") : QByteArray("new\r\n"));
    QCOMPARE(onDisk(path(other)), QByteArray("1\r\n"));
    const quint64 rounds = storage.roundsRun() - roundsBefore;
    const quint64 ticks = storage.tickCount() - ticksBefore;
    QVERIFY2(rounds >= 1 && rounds <= ticks,
             qPrintable(QStringLiteral("%1 rounds in %2 ticks").arg(rounds).arg(ticks)));
    // What the layer holds is what is there.
    QCOMPARE(TextFile::readAll(checked).toUtf8(), onDisk(path(checked)));
}

void tst_StorageTick::editBeforeTheRenameIsKept_data()
{
    QTest::addColumn<QByteArray>("edit");     // another program's write after the rewrite was asked for
    QTest::addColumn<bool>("append");         // appended, else the file written anew
    QTest::addColumn<QByteArray>("expected"); // on disk after the tick
    QTest::addColumn<bool>("reported");
    QTest::newRow("an append: both kept")
        << QByteArray("edit\r\n") << true << QByteArray("new\r\nedit\r\n") << false;
    QTest::newRow("written anew: his version kept, told")
        << QByteArray("other\r\n") << false << QByteArray("other\r\n") << true;
}

// A rewrite over the version read, asked for in the tick without waiting for its outcome:
// another program's write that comes before the new file takes its place is never lost.
void tst_StorageTick::editBeforeTheRenameIsKept()
{
    QFETCH(QByteArray, edit);
    QFETCH(bool, append);
    QFETCH(QByteArray, expected);
    QFETCH(bool, reported);
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    QStringList problems;
    Storage::setReporter(
        [&problems](Storage::Problem, const QString &path, const QString &) { problems << path; });
    const QString checked = QStringLiteral("\\Настройки\\черный.txt");
    QVERIFY(TextFile::writeAll(checked, QStringLiteral("old\r\n")));
    storage.defer(path(checked), [&] {
        Storage::ReadState state = Storage::ReadState::Missing;
        std::optional<Storage::Stamp> version;
        QCOMPARE(storage.lines(path(checked), &state, &version), QStringList{QStringLiteral("old")});
        QVERIFY(storage.rewriteTextOver(path(checked), QStringLiteral("new\r\n"), version, false));
        QFile editor(path(checked));
        QVERIFY(editor.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(editor.write(edit) > 0);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    Storage::setReporter(nullptr);
    QCOMPARE(onDisk(path(checked)), expected);
    QCOMPARE(problems.contains(path(checked)), reported);
    QCOMPARE(TextFile::readAll(checked).toUtf8(), onDisk(path(checked)));
}

void tst_StorageTick::timerStopsWhenIdle()
{
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    storage.openNewestFirst(path(Log), true);
    QVERIFY(!storage.isTicking());
    const QString day = QStringLiteral("\\Статистика\\день.txt");
    storage.appendLater(path(day), QStringLiteral("line\r\n"), true);
    QVERIFY(storage.isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QCOMPARE(onDisk(path(day)), QByteArray("line\r\n"));
    const quint64 ticks = storage.tickCount();
    // A new record starts it again.
    storage.prependLine(path(Log), "x\r\n", true);
    QVERIFY(storage.isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QVERIFY(storage.tickCount() > ticks);
    QCOMPARE(onDisk(path(Log)), QByteArray("x\r\n"));
}

void tst_StorageTick::appendsOnlyRoundWakesNobody()
{
    // A log over 1 MiB: its lines wait long for their fold, so their journal's appends
    // have rounds of their own, each once the lines have waited the rounds' period.
    const QByteArray old = QByteArray(2 * 1024 * 1024, 'o') + "\r\n";
    QVERIFY(QDir().mkpath(QFileInfo(path(Log)).path()));
    putOnDisk(path(Log), old);
    Storage &storage = Storage::instance();
    storage.setTickInterval(20);
    storage.openNewestFirst(path(Log), true);
    QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
    const quint64 answers = storage.roundAnswers();
    // Rounds that only sync the journal's appends: run, and taken in without a wake-up.
    quint64 rounds = storage.roundsRun();
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        const QByteArray line = QByteArray::number(i) + "\r\n";
        storage.prependLine(path(Log), line, true);
        expected = line + expected;
        QTRY_VERIFY_WITH_TIMEOUT(storage.roundsRun() > rounds, 30000);
        rounds = storage.roundsRun();
    }
    QCOMPARE(storage.roundAnswers(), answers);
    QCOMPARE(onDisk(path(Log)), old);
    storage.flushAll();
    const QByteArray folded = onDisk(path(Log));
    QVERIFY(folded.startsWith(expected));
    QVERIFY(folded.contains(old));
    QVERIFY(!QFile::exists(Storage::journalPath(path(Log))));
}

void tst_StorageTick::burstLeavesOneWakeForItsSyncs()
{
    // Lines nobody waits for: once the burst's records are written, the tick stops and
    // one wake-up waits for their round, which then runs without waking the loop.
    Storage &storage = Storage::instance();
    storage.setTickInterval(100);
    const quint64 rounds = storage.roundsRun();
    const quint64 answers = storage.roundAnswers();
    for (int i = 0; i < 50; ++i)
        storage.appendLater(path(QStringLiteral("\\Статистика\\%1.txt").arg(i % 5)),
                            QStringLiteral("line\r\n"), true);
    QVERIFY(storage.tickTimerRuns());
    QTRY_VERIFY_WITH_TIMEOUT(!storage.tickTimerRuns(), 30000);
    // Far within the 30 tick periods the round may wait, unless the machine is very busy.
    if (storage.roundsRun() == rounds)
        QVERIFY(storage.isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(storage.roundsRun() > rounds && !storage.isTicking(), 60000);
    QCOMPARE(storage.roundAnswers(), answers);
    QVERIFY(!storage.tickTimerRuns());
    // Idle: no timer runs, and the sync worker sleeps until the next round comes.
    QTRY_VERIFY_WITH_TIMEOUT(storage.syncWorkerWaits(), 30000);
    QVERIFY(!storage.isTicking());
    QCOMPARE(onDisk(path(QStringLiteral("\\Статистика\\0.txt"))), QByteArray("line\r\n").repeated(10));
}

void tst_StorageTick::burstOfLogLinesStopsWithinATick()
{
    // A burst of messages: their log lines and day-file lines nobody waits for. The tick
    // that takes them in is the last: no fold, round or tick follows it while they wait
    // for their round, the sync worker sleeps without a time-out, and much later one
    // wake-up folds and syncs them.
    Storage &storage = Storage::instance();
    storage.setJournalFolder(m_home->path());
    storage.setTickInterval(200);
    QVERIFY(QDir().mkpath(QFileInfo(path(Log)).absolutePath()));
    putOnDisk(path(Log), "old\r\n");
    storage.openNewestFirst(path(Log), true);
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QByteArray lines;
    for (int i = 0; i < 200; ++i) {
        const QByteArray line = QByteArray::number(i) + " : burst\r\n";
        storage.prependLine(path(Log), line, true);
        lines = line + lines;
        storage.appendLater(path(QStringLiteral("\\Статистика\\%1.txt").arg(i % 20)),
                            QStringLiteral("line\r\n"), true);
    }
    const quint64 ticks = storage.tickCount();
    QElapsedTimer sinceBurst;
    sinceBurst.start();
    QVERIFY(storage.tickTimerRuns());
    QTRY_VERIFY_WITH_TIMEOUT(!storage.tickTimerRuns(), 30000);
    QVERIFY2(storage.tickCount() - ticks <= 2, qPrintable(QString::number(storage.tickCount() - ticks)));
    QTRY_VERIFY_WITH_TIMEOUT(storage.syncWorkerWaits(), 30000);
    // Still waiting (far within the lines' wait, unless the machine is very busy): in the
    // journal, read on top.
    if (sinceBurst.elapsed() < 3000) {
        QCOMPARE(onDisk(path(Log)), QByteArray("old\r\n"));
        QVERIFY(QFile::exists(Storage::journalPath(path(Log))));
    }
    QCOMPARE(TextFile::readBytes(Log).left(lines.size()), lines);
    // Then folded and synced, and nothing is left for a timer: the file the fold replaced
    // is watched for late lines without one.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(Storage::journalPath(path(Log))), 60000);
    const quint64 folded = storage.tickCount();
    QVERIFY(onDisk(path(Log)).startsWith(lines + "old\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking() && storage.syncWorkerWaits(), 60000);
    QVERIFY2(storage.tickCount() - folded <= 2, qPrintable(QString::number(storage.tickCount() - folded)));
}

void tst_StorageTick::replacedRecordsKeepNoTick()
{
    // A burst's records rewritten over the files they had: the files they replaced are
    // watched for late writes without a tick. The tick that wrote them is the last one,
    // and a line written later through a descriptor opened before the rewrite is taken in
    // by its news alone.
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const auto record = [](int i) { return QStringLiteral("\\Статистика\\%1.txt").arg(i); };
    for (int i = 0; i < 5; ++i)
        QVERIFY(TextFile::writeAll(record(i), QStringLiteral("old\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark() && !storage.isTicking(), 30000);
    const int late = ::open(QFile::encodeName(path(record(0))).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(late >= 0);
    const quint64 ticks = storage.tickCount();
    for (int i = 0; i < 5; ++i)
        storage.defer(path(record(i)), [&record, i] {
            // Checked against the version read: the one it replaces stays open for late writes.
            QVERIFY(TextFile::updateLines(record(i), [i](QStringList &lines) {
                lines = {QStringLiteral("new %1").arg(i)};
                return true;
            }));
        });
    QVERIFY(storage.tickTimerRuns());
    QTRY_VERIFY_WITH_TIMEOUT(!storage.tickTimerRuns(), 30000);
    QCOMPARE(onDisk(path(record(4))), QByteArray("new 4\r\n"));
    QVERIFY2(storage.tickCount() - ticks <= 2, qPrintable(QString::number(storage.tickCount() - ticks)));
    QVERIFY(!storage.isTicking());
    const quint64 stopped = storage.tickCount();
    const QByteArray line = "late\r\n";
    QCOMPARE(::write(late, line.constData(), size_t(line.size())), ssize_t(line.size()));
    ::close(late);
    QTRY_COMPARE_WITH_TIMEOUT(onDisk(path(record(0))), QByteArray("new 0\r\nlate\r\n"), 30000);
    QCOMPARE(TextFile::readBytes(record(0)), QByteArray("new 0\r\nlate\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark(), 30000);
    QCOMPARE(storage.tickCount(), stopped);
    QVERIFY(!storage.tickTimerRuns());
}

QTEST_GUILESS_MAIN(tst_StorageTick)
#include "tst_storagetick.moc"
