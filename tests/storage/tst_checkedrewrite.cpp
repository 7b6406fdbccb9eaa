// The rewrite over the version read (TextFile::updateLines()): untouched lines keep their
// bytes, a file that cannot be written back as it is stays, a removal over a stale read
// removes nothing; and the new files a killed rewrite leaves are removed at start.
#include "core/programfolder.h"
#include "storage/leftovers.h"
#include "storage/rewritejournal.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include "filesondisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Relative name with backslash separators. TextFile and Storage take it as given, while path() and
// m_home->filePath() turn it into the file on disk.
const QString File = QStringLiteral("\\Списки\\список.txt");
// Set in the environment of this program run as the child that folds until killed.
const char FoldChild[] = "CHECKEDREWRITE_FOLD_CHILD";

// The child: folds the log in the background, one fold after another, until killed.
int foldUntilKilled(int argc, char **argv)
{
    // Runs in the child process started by startAfterAKilledFoldLeavesNoCopy. It uses the home
    // that the parent passes in the environment, so leftovers land where the parent looks.
    QCoreApplication app(argc, argv);
    const QString log = qEnvironmentVariable(FoldChild);
    Storage &storage = Storage::instance();
    storage.openNewestFirst(log, false);
    QTimer again;
    // A zero interval fires on every turn of the event loop. Folds therefore follow one another as
    // fast as they finish, and a kill soon lands in the middle of one.
    again.setInterval(0);
    QObject::connect(&again, &QTimer::timeout, [&] {
        // Only one fold at a time: the tick does nothing while the previous fold still runs.
        if (storage.isFolding(log))
            return;
        storage.prependLine(log, "новая\r\n", false);
        storage.foldInBackground(log);
    });
    again.start();
    return app.exec();
}

// The new files of rewrites and folds under way, in the bot's own folder.
QStringList leftoversIn(const QString &home)
{
    // Looks in the "new" folder under the journal folder. Hidden and system entries are listed
    // too, so no leftover escapes the emptiness checks.
    return QDir(QDir(home).filePath(QLatin1String(RewriteJournal::FolderName) + QStringLiteral("/new")))
        .entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray utf8(const char *text)
{
    // Wraps a literal in a QByteArray so that + joins bytes; two bare char pointers cannot be
    // added.
    return QByteArray(text);
}

} // namespace

// Each test gets its own ProgramHome, with the "Списки" folder made beforehand.
class TestCheckedRewrite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void untouchedLinesKeepTheirBytes_data();
    void untouchedLinesKeepTheirBytes();
    void wideFileIsReportedOnceAndLeftAlone();
    void textEditKeepsUntouchedBytes_data();
    void textEditKeepsUntouchedBytes();
    void removalOverAStaleReadRemovesNothing();
    void emptiedFileIsRemoved();
    void startTouchesNoNameItDidNotRecord();
    void startAfterAKilledFoldLeavesNoCopy();
    void foldRefusedByTheSizeLimitSaysSo();
    void anEmptiedLogKeepsOnlyLaterLines();

private:
    std::unique_ptr<ProgramHome> m_home;
    QString path() const { return m_home->filePath(File); }
};

// Storage::discard() runs before the home is made and again in cleanup, so Storage state from one
// test does not carry over to the next one's home.
void TestCheckedRewrite::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("\\Списки"))));
}

void TestCheckedRewrite::cleanup()
{
    // The reporter lambdas capture locals of a finished test, so the reporter is cleared before
    // anything else.
    Storage::setReporter(nullptr);
    Storage::discard();
    m_home.reset();
}

// Each row drops the line equal to drop and appends add. The expected bytes show how the untouched
// lines must come back: the NUL row's 11 bytes lose only "x\r\n" and become 8.
void TestCheckedRewrite::untouchedLinesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("NUL stays NUL") << QByteArray("a\0b\r\nx\r\n\0\r\n", 11) << "x"
                                   << "" << QByteArray("a\0b\r\n\0\r\n", 8);
    // The kept line and the added one must share the file's single-byte encoding; the file is not
    // turned into UTF-8.
    QTest::newRow("1251 kept, new line in 1251")
        << QByteArray("\xC1\xE0\xED\r\nx\r\n") << "x" << QStringLiteral("Ещё")
        << QByteArray("\xC1\xE0\xED\r\n\xC5\xF9\xB8\r\n");
    // Invalid UTF-8 after a BOM must not be rewritten as replacement characters; the untouched
    // line keeps its raw bytes.
    QTest::newRow("invalid UTF-8 after a BOM stays as it was")
        << (utf8("\xEF\xBB\xBF") + utf8("д\r\n") + "bad\xC3(\r\nx\r\n") << "x"
        << "" << (utf8("\xEF\xBB\xBF") + utf8("д\r\n") + "bad\xC3(\r\n");
    // Two lines with different invalid bytes followed by "A"; each must come back with its own
    // bytes even if they decode alike.
    QTest::newRow("equal texts keep their own bytes") << (utf8("\xEF\xBB\xBF") + "\xC3"
                                                                                 "A\r\n\xC4"
                                                                                 "A\r\nx\r\n")
                                                      << "x"
                                                      << ""
                                                      << (utf8("\xEF\xBB\xBF") + "\xC3"
                                                                                 "A\r\n\xC4"
                                                                                 "A\r\n");
    QTest::newRow("a UTF-8 file stays UTF-8")
        << utf8("привет\r\nx\r\n") << "x" << QStringLiteral("мир") << utf8("привет\r\nмир\r\n");
    // A file ended by bare LF keeps LF ends: "a\nx\nb\n" minus x gives "a\nb\n".
    QTest::newRow("bare LF ends stay") << QByteArray("a\nx\nb\n") << "x"
                                       << "" << QByteArray("a\nb\n");
    QTest::newRow("an unended last line is ended") << QByteArray("a\r\nx") << "x"
                                                   << "" << QByteArray("a\r\n");
    // Line ends inside an added line become a space: "b\r\nc" is written as "b c\r\n", so one
    // added line stays one line.
    QTest::newRow("a new line brings no line end")
        << QByteArray("a\r\n") << "" << QStringLiteral("b\r\nc") << QByteArray("a\r\nb c\r\n");
}

void TestCheckedRewrite::untouchedLinesKeepTheirBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, drop);
    QFETCH(QString, add);
    QFETCH(QByteArray, after);
    putOnDisk(path(), before);
    // The callback edits the decoded lines and returns true to have them written back.
    const TextFile::Result result = TextFile::updateLines(File, [&](QStringList &lines) {
        if (!drop.isEmpty())
            lines.removeAll(drop);
        if (!add.isEmpty())
            lines.append(add);
        return true;
    });
    // result.error is shown when the rewrite fails, which tells more than a bare false.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(onDisk(path()), after);
}

void TestCheckedRewrite::textEditKeepsUntouchedBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("after");
    // updateText hands over the whole text with its line ends. Replacing "x\r\n" with "x\r\ny\r\n"
    // grows the last record, and the NUL line before it keeps its bytes.
    QTest::newRow("a record grows, NUL kept") << QByteArray("\0\r\n==\r\nx\r\n", 11) << "x\r\n"
                                              << "x\r\ny\r\n"
                                              << QByteArray("\0\r\n==\r\nx\r\ny\r\n", 14);
    // Replacing "a" in "a\r\nb" gives "c\r\nb": no line end is added to the unended last line.
    QTest::newRow("an unended file stays unended") << QByteArray("a\r\nb") << "a"
                                                   << "c" << QByteArray("c\r\nb");
    QTest::newRow("an ended one stays ended") << QByteArray("a\r\nb\r\n") << "b\r\n"
                                              << "" << QByteArray("a\r\n");
}

void TestCheckedRewrite::textEditKeepsUntouchedBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, after);
    putOnDisk(path(), before);
    const TextFile::Result result = TextFile::updateText(File, [&](QString &text) {
        const qsizetype at = text.indexOf(from);
        if (at < 0)
            return false;
        text.replace(at, from.size(), to);
        return true;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(onDisk(path()), after);
}

void TestCheckedRewrite::wideFileIsReportedOnceAndLeftAlone()
{
    // Collects every problem reported, to prove the UTF-16 file is reported once across two
    // attempts.
    QList<StorageProblem> reports;
    Storage::setReporter(
        [&](StorageProblem problem, const QString &, const QString &) { reports.append(problem); });
    // A BOM followed by "a\r\nx\r\n" as two-byte units, 14 bytes in all.
    const QByteArray wide("\xFF\xFE"
                          "a\0\r\0\n\0x\0\r\0\n\0",
                          14);
    putOnDisk(path(), wide);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const TextFile::Result result = TextFile::updateLines(File, [](QStringList &lines) {
            lines.removeLast();
            return true;
        });
        // Both attempts fail and carry an error, yet only the first reports KeptEncoding. The
        // bytes on disk are never changed.
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }
    QCOMPARE(onDisk(path()), wide);
    QCOMPARE(reports, QList<StorageProblem>{StorageProblem::KeptEncoding});
    // The message for this problem has to name the encoding so the operator knows why the file is
    // left alone.
    QVERIFY(Storage::problemMessage(StorageProblem::KeptEncoding, path(), QString()).contains(u"UTF-16"));
}

void TestCheckedRewrite::removalOverAStaleReadRemovesNothing()
{
    putOnDisk(path(), "1\r\n");
    bool first = true;
    int calls = 0;
    // On its first call the callback appends "2\r\n" to the file behind the read. The rewrite must
    // notice the change, read again and call the callback a second time, hence calls == 2. The
    // second pass removes "1" and keeps the operator's "2".
    const TextFile::Result result = TextFile::updateLines(
        File,
        [&](QStringList &lines) {
            ++calls;
            if (first) {
                // The operator's line arrives between the read and the removal.
                first = false;
                QFile file(path());
                if (!file.open(QIODevice::Append) || file.write("2\r\n") != 3)
                    return false;
            }
            lines.removeAll(QStringLiteral("1"));
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(calls, 2);
    QCOMPARE(onDisk(path()), QByteArray("2\r\n"));
}

void TestCheckedRewrite::emptiedFileIsRemoved()
{
    putOnDisk(path(), "1\r\n");
    const TextFile::Result result = TextFile::updateLines(
        File,
        [](QStringList &lines) {
            lines.clear();
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    QVERIFY(result.ok);
    QVERIFY(!QFile::exists(path()));
}

// Names that look like a copy of a file of the bot's are the operator's all the same: the
// start leaves every one as it is, an earlier version's hidden kept version too.
void TestCheckedRewrite::startTouchesNoNameItDidNotRecord()
{
    const QString logs = m_home->filePath(QStringLiteral("\\Логи"));
    QVERIFY(QDir().mkpath(logs));
    putOnDisk(logs + "/логи.txt", "old\r\n");
    putOnDisk(path(), "1 secret\r\n");
    // Names made to resemble temporary, backup or hidden kept copies of the log and list, all
    // written by the test rather than by a rewrite.
    const QStringList his = {logs + "/логи.txt.new-Qw3rTy",
                             path() + ".k9Lm2N",
                             path() + ".backup",
                             path() + ".131226",
                             path() + ".Backup",
                             path() + ".v2copy",
                             QFileInfo(path()).absolutePath() + "/.список.txt.old-2026Q4",
                             QFileInfo(path()).absolutePath() + "/.список.txt.none-Ab12Cd"};
    for (const QString &name : his)
        putOnDisk(name, "mine\r\n");

    // recover() returns 0: nothing at these names counts as the bot's, and all of them keep
    // "mine".
    QCOMPARE(Leftovers::recover(m_home->path()), 0);

    for (const QString &name : his)
        QCOMPARE(onDisk(name), QByteArray("mine\r\n"));
    QCOMPARE(onDisk(logs + "/логи.txt"), QByteArray("old\r\n"));
    QCOMPARE(onDisk(path()), QByteArray("1 secret\r\n"));
}

void TestCheckedRewrite::foldRefusedByTheSizeLimitSaysSo()
{
    Storage &storage = Storage::instance(); // made before the limit: its signal is ignored
    QStringList errors;
    Storage::setReporter([&](StorageProblem problem, const QString &, const QString &error) {
        if (problem == StorageProblem::Write)
            errors.append(error);
    });
    const QString logs = m_home->filePath(QStringLiteral("\\Логи"));
    QVERIFY(QDir().mkpath(logs));
    const QString log = logs + "/логи.txt";
    // 64 KiB of x plus a line end. The size limit is set 16 bytes above the old content's size.
    const QByteArray old(64 * 1024, 'x');
    putOnDisk(log, old + "\r\n");
    storage.openNewestFirst(log, false);
    storage.prependLine(log, "10.12.2026 - 12:00:00 - 1 : новая", false);
    // The limit is read first so the one that was in force can be restored after the flush.
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = rlim_t(old.size() + 16); // the journal fits, the fold's copy does not
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    storage.flushAll();
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Exactly one Write problem. Its text must point at ulimit -f, so the operator sees the size
    // limit as the cause.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"ulimit -f"), qPrintable(errors.first()));
    QCOMPARE(onDisk(log), old + "\r\n");
    // The refused copy went with the refusal.
    QCOMPARE(leftoversIn(m_home->path()), QStringList());
    // Only the log and its journal may remain beside it; no copy of the log is left there.
    for (const QString &name : QDir(logs).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name == QStringLiteral("логи.txt") || name == QStringLiteral("логи.txt.journal"),
                 qPrintable(name));
}

void TestCheckedRewrite::anEmptiedLogKeepsOnlyLaterLines()
{
    Storage &storage = Storage::instance();
    const QString logs = m_home->filePath(QStringLiteral("\\Логи"));
    QVERIFY(QDir().mkpath(logs));
    const QString log = logs + "/логи.txt";
    // Two lines are prepended to a log that already holds "old", and they wait for the fold.
    putOnDisk(log, "old\r\n");
    storage.openNewestFirst(log, false);
    storage.prependLine(log, "a\r\n", false);
    storage.prependLine(log, "b\r\n", false);
    // The operator clears the log while its last lines wait for their fold (stamped with
    // the clock's own time, as a file system of fine time stamps does).
    putOnDisk(log, QByteArray());
    // Sets both access and modification time to the current real time. utimensat takes that pair
    // in that order.
    timespec now[2]{};
    ::clock_gettime(CLOCK_REALTIME, &now[0]);
    now[1] = now[0];
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), now, 0), 0);
    // After checkForChanges the cleared file is seen, and the lines still waiting ("a" and "b")
    // must be gone too. Only "c", prepended after the check, reaches the disk.
    storage.checkForChanges();
    QCOMPARE(storage.bytes(log), QByteArray());
    storage.prependLine(log, "c\r\n", false);
    QCOMPARE(storage.bytes(log), QByteArray("c\r\n"));
    storage.flushAll();
    QCOMPARE(onDisk(log), QByteArray("c\r\n"));
}

void TestCheckedRewrite::startAfterAKilledFoldLeavesNoCopy()
{
    const QString logs = m_home->filePath(QStringLiteral("\\Логи"));
    QVERIFY(QDir().mkpath(logs));
    const QString log = logs + "/логи.txt";
    const QByteArray line = "01.01.2026 - 10:00:00 - 12345 : старое сообщение\r\n";
    // About 16 MiB of one repeated line, large enough that a fold's copy takes long enough to be
    // caught half-written.
    putOnDisk(log, line.repeated(16 * 1024 * 1024 / line.size()));
    // The kill may come between two folds; a few runs make sure one comes in the middle.
    bool leftBehind = false;
    // Up to ten runs, stopping at the first kill that leaves a new file behind. Without such a
    // leftover, recover() would have nothing to clear.
    for (int run = 0; run < 10 && !leftBehind; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(FoldChild), log);
        environment.insert(QStringLiteral("KORVANE_HOME"), m_home->path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Waits up to 30 s for a fold's new file to appear before killing, so the kill falls
        // during a fold.
        QTRY_VERIFY_WITH_TIMEOUT(!leftoversIn(m_home->path()).isEmpty(), 30000);
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        leftBehind = !leftoversIn(m_home->path()).isEmpty();
    }
    QVERIFY(leftBehind);

    // recover() removes the new files the killed folds left.
    Leftovers::recover(m_home->path());
    QCOMPARE(leftoversIn(m_home->path()), QStringList());
    // Nothing of the bot's is left beside the log.
    for (const QString &name : QDir(logs).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name.startsWith(QStringLiteral("логи.txt")) && !name.contains(QStringLiteral(".new-")),
                 qPrintable(name));
    // The log itself is whole: the old one or a folded one, never a cut copy.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The repeated count rounds down, so the original log is more than 16 MiB minus one line. A
    // cut copy would be shorter.
    QVERIFY(file.size() >= 16 * 1024 * 1024 - line.size());
    QByteArray bytes = file.readAll();
    while (bytes.endsWith("\r\n\r\n"))
        bytes.chop(2); // the line ends the folds add
    // New lines go in at the front, so a whole log, folded or not, still ends with the original
    // last line.
    QVERIFY(bytes.endsWith(line));
}

int main(int argc, char **argv)
{
    // The same binary serves as the test and as the child it kills. The environment variable set
    // by the parent picks which role this run plays.
    if (qEnvironmentVariableIsSet(FoldChild))
        return foldUntilKilled(argc, argv);
    QCoreApplication app(argc, argv);
    TestCheckedRewrite test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_checkedrewrite.moc"
