// The journal of a newest-first file on its own: the records a journal holds (a torn
// or damaged tail cut off, a marker that tells what a fold took in), what readers see
// on top of the file, a fold and a drop, the lines of one turn written together.
#include "filesondisk.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"
#include "storage/syncround.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The journal on its own: plain file calls, no storage layer above it.
class PlainFiles final : public JournalFiles
{
public:
    void changed(const QString &) override {}
    void replaced(const QString &, int fd, qint64) override { ::close(fd); }
    bool read(const QString &path, QByteArray *bytes) override
    {
        QFile file(path);
        bytes->clear();
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *bytes = file.readAll();
        return true;
    }
    void rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly) override
    {
        std::optional<FileStamp> written;
        QString error;
        (void)AtomicWrite::write(path, bytes, ownerOnly, nullptr, &written, &error);
    }
    // Synced at once: no round runs beside this test.
    void syncLater(SyncRound round) override { (void)round.sync(); }
    std::optional<FileStamp> stamp(const QString &path) override { return FileStamp::of(path); }
};

QByteArray marker(qint64 size)
{
    return '=' + QByteArray::number(size) + '\n';
}

} // namespace

class tst_NewestFirstJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsParsed_data();
    void recordsParsed();
    void linesReadOnTopAndFolded_data();
    void linesReadOnTopAndFolded();
    void droppedWithTheFile();
    void linesOfATurnLeaveTogether();
    void rewriteTakesTheTurnsLines();
    void refusedTurnLinesGo();
    void busyJournalLeavesTheLoopFree();

private:
    QString at(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<NewestFirstJournal> journalOf(const QString &path)
    {
        return std::make_unique<NewestFirstJournal>(m_reports, std::make_unique<PlainFiles>(), path, false);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    ProblemReports m_reports;
};

void tst_NewestFirstJournal::init()
{
    Storage::discard();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_NewestFirstJournal::cleanup()
{
    Storage::discard();
}

void tst_NewestFirstJournal::recordsParsed_data()
{
    const QByteArray one = NewestFirstJournal::frame("one");
    const QByteArray two = NewestFirstJournal::frame("двa\r\n");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<int>("validEnd"); // -1: the whole journal
    QTest::newRow("empty") << QByteArray() << qint64(0) << QList<QByteArray>{} << -1;
    QTest::newRow("two records") << one + two << qint64(0) << QList<QByteArray>{"one", "двa\r\n"} << -1;
    QTest::newRow("empty line") << NewestFirstJournal::frame("") << qint64(0) << QList<QByteArray>{""} << -1;
    QTest::newRow("folded before the end")
        << one + marker(50) + two << qint64(50) << QList<QByteArray>{"двa\r\n"} << -1;
    QTest::newRow("fold not committed")
        << one + marker(50) + two << qint64(10) << QList<QByteArray>{"one", "двa\r\n"} << -1;
    QTest::newRow("torn record") << one + two.left(two.size() - 1) << qint64(0) << QList<QByteArray>{"one"}
                                 << int(one.size());
    QTest::newRow("zeros after") << one + QByteArray(20, '\0') << qint64(0) << QList<QByteArray>{"one"}
                                 << int(one.size());
    QByteArray wrongSum = two;
    wrongSum[wrongSum.size() - 1] = 'X';
    QTest::newRow("wrong checksum") << one + wrongSum + one << qint64(0) << QList<QByteArray>{"one"}
                                    << int(one.size());
    QTest::newRow("huge length") << one + "+99999999999999999999 0\nx" << qint64(0)
                                 << QList<QByteArray>{"one"} << int(one.size());
    QTest::newRow("bad marker") << one + "=x\n" + two << qint64(0) << QList<QByteArray>{"one"}
                                << int(one.size());
    // Records an earlier run summed with FNV-1a, in plain hex: still read.
    const auto earlier = [](const QByteArray &line) {
        QByteArray framed = '+' + QByteArray::number(line.size()) + ' ';
        FileIo::appendHex(framed, FileIo::checksum(line.constData(), line.size()));
        return framed + '\n' + line;
    };
    QTest::newRow("an earlier run's records") << earlier("one") + earlier("двa\r\n") + two << qint64(0)
                                              << QList<QByteArray>{"one", "двa\r\n", "двa\r\n"} << -1;
    QByteArray crcOfOne = "+3 crc";
    FileIo::appendHex(crcOfOne, FileIo::crc32c("one", 3));
    QTest::newRow("a record summed with CRC-32C")
        << crcOfOne + "\none" << qint64(0) << QList<QByteArray>{"one"} << -1;
    QByteArray markedFnv = earlier("one");
    markedFnv.insert(markedFnv.indexOf(' ') + 1, "crc");
    QTest::newRow("an earlier sum marked as CRC-32C")
        << one + markedFnv << qint64(0) << QList<QByteArray>{"one"} << int(one.size());
    QTest::newRow("a mark without a sum")
        << one + "+3 crc\none" << qint64(0) << QList<QByteArray>{"one"} << int(one.size());
}

void tst_NewestFirstJournal::recordsParsed()
{
    QFETCH(QByteArray, journal);
    QFETCH(qint64, fileSize);
    QFETCH(QList<QByteArray>, records);
    QFETCH(int, validEnd);
    qsizetype end = -1;
    QCOMPARE(NewestFirstJournal::parse(journal, fileSize, end), records);
    QCOMPARE(end, validEnd < 0 ? journal.size() : qsizetype(validEnd));
}

void tst_NewestFirstJournal::linesReadOnTopAndFolded_data()
{
    QTest::addColumn<QByteArray>("file"); // "<missing>": no file
    QTest::addColumn<QByteArray>("folded");
    QTest::newRow("no file") << QByteArray("<missing>") << QByteArray("c\r\nb\r\na\r\n\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("c\r\nb\r\na\r\n\r\n\r\n");
    QTest::newRow("a file") << QByteArray("old\r\n") << QByteArray("c\r\nb\r\na\r\nold\r\n\r\n\r\n\r\n");
}

void tst_NewestFirstJournal::linesReadOnTopAndFolded()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, folded);
    const QString path = at(QStringLiteral("log.txt"));
    if (file != "<missing>") {
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        disk.write(file);
    }
    const auto opened = journalOf(path);
    NewestFirstJournal &journal = *opened;
    QVERIFY(!journal.hasRecords());
    for (const QByteArray line : {"a\r\n", "b\r\n", "c\r\n"})
        journal.add(line);
    QVERIFY(journal.hasRecords());
    QCOMPARE(journal.records(), (QList<QByteArray>{"a\r\n", "b\r\n", "c\r\n"}));
    QTRY_COMPARE(onDisk(NewestFirstJournal::pathFor(path)), NewestFirstJournal::frame("a\r\n") +
                                                                NewestFirstJournal::frame("b\r\n") +
                                                                NewestFirstJournal::frame("c\r\n"));
    const QByteArray fileBytes = file == "<missing>" ? QByteArray() : file;
    const CachedFile *view = journal.view(fileBytes, FileStamp::of(path).value_or(FileStamp{}));
    QVERIFY(view);
    QCOMPARE(view->bytes, folded);
    QCOMPARE(onDisk(path), file); // a read folds nothing

    QVERIFY(journal.fold());
    QVERIFY(!journal.hasRecords());
    QVERIFY(!journal.folding());
    QCOMPARE(onDisk(path), folded);
    QVERIFY(!QFile::exists(NewestFirstJournal::pathFor(path)));
}

void tst_NewestFirstJournal::droppedWithTheFile()
{
    const QString path = at(QStringLiteral("log.txt"));
    {
        const auto opened = journalOf(path);
        NewestFirstJournal &journal = *opened;
        journal.add("a\r\n");
        QVERIFY(journal.drop());
        QVERIFY(!journal.hasRecords());
        QVERIFY(!QFile::exists(NewestFirstJournal::pathFor(path)));
        QVERIFY(!journal.drop()); // nothing more to drop
    }
    // A journal left by a previous run is folded when the file is next opened.
    {
        const auto opened = journalOf(path);
        opened->add("b\r\n");
    }
    QVERIFY(QFile::exists(NewestFirstJournal::pathFor(path)));
    const auto reopened = journalOf(path);
    NewestFirstJournal &again = *reopened;
    QVERIFY(!again.hasRecords());
    QCOMPARE(onDisk(path), QByteArray("b\r\n"));
    QVERIFY(!QFile::exists(NewestFirstJournal::pathFor(path)));
}

void tst_NewestFirstJournal::linesOfATurnLeaveTogether()
{
    const QString path = at(QStringLiteral("log.txt"));
    const QString journalPath = NewestFirstJournal::pathFor(path);
    const auto opened = journalOf(path);
    NewestFirstJournal &journal = *opened;
    const QByteArray line1 = "13.12.2026 - 17:55:15 - 300035 : a:^:b====c^&^&d - e\r\n";
    const QByteArray line2 = QStringLiteral("привет \u263A\r\n").toUtf8();
    const QByteArray line3 = "third\r\n";
    // The turn's first line is in the journal at once, the later ones at the turn's end;
    // readers see all of them from the start.
    journal.add(line1);
    QCOMPARE(onDisk(journalPath), NewestFirstJournal::frame(line1));
    journal.add(line2);
    journal.add(line3);
    QCOMPARE(onDisk(journalPath), NewestFirstJournal::frame(line1));
    QCOMPARE(journal.records(), (QList<QByteArray>{line1, line2, line3}));
    const QByteArray all = NewestFirstJournal::frame(line1) + NewestFirstJournal::frame(line2) +
                           NewestFirstJournal::frame(line3);
    QTRY_COMPARE(onDisk(journalPath), all);
    // The next turn's first line goes at once again.
    journal.add("fourth\r\n");
    QCOMPARE(onDisk(journalPath), all + NewestFirstJournal::frame("fourth\r\n"));

    // A fold in the same turn takes the gathered lines first, and none comes back.
    journal.add("fifth\r\n");
    QVERIFY(journal.fold());
    const QByteArray folded = onDisk(path);
    QVERIFY(folded.startsWith(QByteArray("fifth\r\nfourth\r\n") + line3 + line2 + line1));
    QCOMPARE(folded.count(line1), 1);
    QVERIFY(!QFile::exists(journalPath));
    QCoreApplication::processEvents();
    QVERIFY(!journal.hasRecords());
    QVERIFY(!QFile::exists(journalPath));

    // The journal of a file that goes away takes its gathered lines with it; one the
    // journal's end writes.
    {
        const QString other = at(QStringLiteral("other.txt"));
        const auto ended = journalOf(other);
        ended->add("one\r\n");
        ended->add("two\r\n");
        QCOMPARE(onDisk(NewestFirstJournal::pathFor(other)), NewestFirstJournal::frame("one\r\n"));
    }
    QCOMPARE(onDisk(NewestFirstJournal::pathFor(at(QStringLiteral("other.txt")))),
             NewestFirstJournal::frame("one\r\n") + NewestFirstJournal::frame("two\r\n"));
}

// The journal rewritten from memory in the middle of a turn (the operator emptied the log:
// the lines added before that go) holds the turn's gathered lines once, and the turn's
// end does not add them again.
void tst_NewestFirstJournal::rewriteTakesTheTurnsLines()
{
    const QString path = at(QStringLiteral("log.txt"));
    const QString journalPath = NewestFirstJournal::pathFor(path);
    const auto opened = journalOf(path);
    NewestFirstJournal &journal = *opened;
    journal.add("before\r\n");
    QCoreApplication::processEvents();
    timespec emptiedAt{};
    QCOMPARE(::clock_gettime(CLOCK_REALTIME, &emptiedAt), 0);
    journal.add("after ====\r\n");
    journal.add("after :^:\r\n"); // gathered
    {
        QFile emptied(path);
        QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const timespec times[2] = {emptiedAt, emptiedAt};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    QVERIFY(journal.view({}, FileStamp::of(path).value()));
    const QByteArray kept =
        NewestFirstJournal::frame("after ====\r\n") + NewestFirstJournal::frame("after :^:\r\n");
    QCOMPARE(journal.records(), (QList<QByteArray>{"after ====\r\n", "after :^:\r\n"}));
    QCOMPARE(onDisk(journalPath), kept);
    QCoreApplication::processEvents();
    QCOMPARE(onDisk(journalPath), kept);
}

void tst_NewestFirstJournal::refusedTurnLinesGo()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old = {};
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &old), 0);
    QList<StorageProblem> told;
    ProblemReports::setReporter(
        [&told](StorageProblem problem, const QString &, const QString &) { told.append(problem); });
    const QString path = at(QStringLiteral("log.txt"));
    const QString journalPath = NewestFirstJournal::pathFor(path);
    const auto opened = journalOf(path);
    NewestFirstJournal &journal = *opened;
    journal.add("kept\r\n");
    const qint64 first = onDisk(journalPath).size();
    // Room for part of the next record only: the turn's later lines are refused together.
    rlimit was{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit limit = was;
    limit.rlim_cur = rlim_t(first + 5);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    journal.add("refused one\r\n");
    journal.add("refused two\r\n");
    QCOMPARE(journal.records().size(), 3);
    QTRY_COMPARE(journal.records(), QList<QByteArray>{"kept\r\n"});
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::sigaction(SIGXFSZ, &old, nullptr);
    ProblemReports::setReporter({});
    QCOMPARE(told, QList<StorageProblem>{StorageProblem::Append});
    // Nothing torn is left behind, and the journal goes on.
    QCOMPARE(onDisk(journalPath), NewestFirstJournal::frame("kept\r\n"));
    journal.add("later\r\n");
    QTRY_COMPARE(onDisk(journalPath),
                 NewestFirstJournal::frame("kept\r\n") + NewestFirstJournal::frame("later\r\n"));
    QCOMPARE(journal.records(), (QList<QByteArray>{"kept\r\n", "later\r\n"}));
    QVERIFY(journal.fold());
    QVERIFY(onDisk(path).startsWith("later\r\nkept\r\n"));
    QVERIFY(!onDisk(path).contains("refused"));
}

// While the sync worker holds the journal (it tidies it after a fold, which can take long
// on a busy disk), the loop does not wait for it: lines are kept in memory, readers have
// them at once, and they reach the journal in their order once it is free.
void tst_NewestFirstJournal::busyJournalLeavesTheLoopFree()
{
    const QString path = at(QStringLiteral("log.txt"));
    const QString journalPath = NewestFirstJournal::pathFor(path);
    const auto opened = journalOf(path);
    NewestFirstJournal &journal = *opened;
    journal.add("first\r\n");
    QCoreApplication::processEvents();
    const QByteArray before = NewestFirstJournal::frame("first\r\n");
    QCOMPARE(onDisk(journalPath), before);

    std::mutex &guard = journal.guardLockForTests();
    std::promise<void> held;
    std::promise<void> release;
    std::thread worker([&guard, &held, released = release.get_future()]() mutable {
        const std::lock_guard<std::mutex> hold(guard);
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    // Three turns and a tick while it is held: none of them waits for the worker.
    const QList<QByteArray> lines{"busy one\r\n", "busy two :^:\r\n", "busy three ====\r\n"};
    for (const QByteArray &line : lines) {
        journal.add(line);
        QCoreApplication::processEvents();
    }
    SyncRound round;
    journal.tick(1000, round);
    QCoreApplication::processEvents();
    QCOMPARE(journal.records(), QList<QByteArray>({"first\r\n"}) + lines);
    QCOMPARE(onDisk(journalPath), before);
    release.set_value();
    worker.join();
    QByteArray all = before;
    for (const QByteArray &line : lines)
        all += NewestFirstJournal::frame(line);
    QTRY_COMPARE(onDisk(journalPath), all);
    // And the next turn's line goes after them.
    journal.add("after\r\n");
    QTRY_COMPARE(onDisk(journalPath), all + NewestFirstJournal::frame("after\r\n"));
}

QTEST_GUILESS_MAIN(tst_NewestFirstJournal)
#include "tst_newestfirstjournal.moc"
