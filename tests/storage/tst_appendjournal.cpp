// The journal of a folder's appended records: the journal is synced, not each file
// appended to; a file is synced once enough of its records wait (and the journal goes
// when none waits any more), else at the exit; a
// run cut short is put back from the journal at the next start, and a file the layer
// rewrote meanwhile takes no record back.
#include "filesondisk.h"
#include "storage/appendjournal.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/leftovers.h"
#include "storage/storage.h"
#include "storage/workerappends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// What the storage layer asked the disk to sync, in order, from any thread.
class SyncLog
{
public:
    SyncLog()
    {
        FileIo::setCallRecorder([this](FileIo::Call call, const QString &path) {
            if (call != FileIo::Call::SyncData)
                return;
            const std::lock_guard<std::mutex> held(m_lock);
            m_synced << QFileInfo(path).fileName();
        });
    }
    ~SyncLog() { FileIo::setCallRecorder(nullptr); }
    QStringList synced() const
    {
        const std::lock_guard<std::mutex> held(m_lock);
        return m_synced;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_synced;
};

// The head of a journal a machine that went down left: another boot, and which file the
// records of name went to (the one there now, unless told otherwise).
QByteArray journalHead(const QString &path, const QByteArray &name,
                       std::optional<std::pair<quint64, quint64>> identity = {})
{
    if (!identity) {
        struct stat st
        {
        };
        identity = ::stat(QFile::encodeName(path).constData(), &st) == 0
                       ? std::pair(quint64(st.st_dev), quint64(st.st_ino))
                       : std::pair(quint64(0), quint64(0));
    }
    return AppendJournal::bootFrame("another-boot") +
           AppendJournal::identityFrame(name, identity->first, identity->second);
}

// Records as an earlier run wrote them: the checksum field the plain hex of FNV-1a over
// the same bytes the record's sum covers now.
QByteArray fnvHex(std::initializer_list<QByteArrayView> parts)
{
    quint32 sum = 2166136261u;
    for (const QByteArrayView part : parts)
        sum = FileIo::checksum(part.data(), part.size(), sum);
    return QByteArray::number(sum, 16);
}

QByteArray earlierBootFrame(const QByteArray &bootId)
{
    return "#" + QByteArray::number(bootId.size()) + ' ' + fnvHex({"#-1", bootId}) + '\n' + bootId;
}

QByteArray earlierIdentityFrame(const QByteArray &name, quint64 device, quint64 inode)
{
    const QByteArray numbers = QByteArray::number(device) + ' ' + QByteArray::number(inode);
    return '@' + numbers + ' ' + QByteArray::number(name.size()) + ' ' + fnvHex({numbers, name}) + '\n' +
           name;
}

QByteArray earlierFrame(const QByteArray &name, qint64 offset, const QByteArray &bytes)
{
    const QByteArray at = '+' + QByteArray::number(offset);
    return at + ' ' + QByteArray::number(name.size()) + ' ' + QByteArray::number(bytes.size()) + ' ' +
           fnvHex({at, name, bytes}) + '\n' + name + bytes;
}

QByteArray earlierPatchFrame(const QByteArray &name, qint64 offset, const QByteArray &old,
                             const QByteArray &bytes)
{
    const QByteArray at = '*' + QByteArray::number(offset);
    return at + ' ' + QByteArray::number(name.size()) + ' ' + QByteArray::number(bytes.size()) + ' ' +
           fnvHex({at, name, old, bytes}) + '\n' + name + old + bytes;
}

QByteArray earlierDropFrame(const QByteArray &name)
{
    return "-" + QByteArray::number(name.size()) + ' ' + fnvHex({"--1", name}) + '\n' + name;
}

// What a power cut leaves of a file: its first size bytes, its time as it was.
void cutTo(const QString &path, qint64 size)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(::truncate(native.constData(), size), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
}

} // namespace

class tst_AppendJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsReadBack_data();
    void recordsReadBack();
    void damagedRecordEndsTheJournal_data();
    void damagedRecordEndsTheJournal();
    void recordSumIsCrc32c();
    void earlierRunsRecordsAreReplayed();
    void replayPutsBackWhatIsMissing_data();
    void replayPutsBackWhatIsMissing();
    void droppedFileTakesNoRecordBack();
    void lostPatchIsMadeAgain_data();
    void lostPatchIsMadeAgain();

    void tickSyncsTheJournalNotTheFiles_data();
    void tickSyncsTheJournalNotTheFiles();
    void programFolderSharesOneJournal();
    void largeRecordIsSyncedOnItsOwn();
    void killedRunIsPutBackAtTheStart();
    void killInTheSameBootPutsNothingBack();
    void journalMadeAgainAfterItWent();
    void rewrittenFileTakesNoRecordBack_data();
    void rewrittenFileTakesNoRecordBack();
    void unwritableJournalSyncsTheFiles();
    void anotherRunsJournalWaitsForTheStart();
    void unannouncedLinesShareFewSyncs_data();
    void unannouncedLinesShareFewSyncs();
    void senderNotKeptIsWrittenOffTheLoop();
    void workerWritesOnlyTheFileTheLayerLeft_data();
    void workerWritesOnlyTheFileTheLayerLeft();

private:
    QString file(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    QString journal() const { return AppendJournal::pathIn(m_folder); }
    // Keeps a record coming each tick (so no quiet tick empties the journal) until the
    // journal holds a record of name.
    bool journalHolds(const QString &name);

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_folder;
};

void tst_AppendJournal::init()
{
    Storage::discard();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_folder = m_home->filePath(QStringLiteral("Статистика/13.12.2026"));
    QVERIFY(QDir().mkpath(m_folder));
}

void tst_AppendJournal::cleanup()
{
    Storage::setReporter(nullptr);
    Storage::discard();
}

bool tst_AppendJournal::journalHolds(const QString &name)
{
    Storage::instance().appendLater(file(QStringLiteral("other.txt")), QStringLiteral("busy\r\n"), true);
    for (const AppendJournal::Record &record : AppendJournal::parse(onDisk(journal()))) {
        if (record.name == QFile::encodeName(name))
            return true;
    }
    return false;
}

void tst_AppendJournal::recordsReadBack_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a day line") << QByteArray("123456.txt") << QByteArray("13.12.2026 12:00:00 - привет\r\n");
    QTest::newRow("line ends and NUL") << QByteArray("a.txt") << QByteArray("a\rb\nc\0d\r\n", 9);
    QTest::newRow("separators") << QByteArray("b.txt") << QByteArray(":^:====^&^& - \r\n");
    QTest::newRow("UTF-8 beyond 1251")
        << QString::fromUtf8("名前.txt").toUtf8() << QString::fromUtf8("😀 ✓\r\n").toUtf8();
    QTest::newRow("a name with a line feed") << QByteArray("x\ny.txt") << QByteArray("+1 2 3 4\n");
    QTest::newRow("nothing") << QByteArray("e.txt") << QByteArray();
}

void tst_AppendJournal::recordsReadBack()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    const QByteArray journal = AppendJournal::frame(name, 4096, bytes) + AppendJournal::dropFrame(name) +
                               AppendJournal::frame("last.txt", 0, "z\r\n");
    const QList<AppendJournal::Record> records = AppendJournal::parse(journal);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].name, name);
    QCOMPARE(records[0].offset, 4096);
    QCOMPARE(records[0].bytes, bytes);
    QCOMPARE(records[1].name, name);
    QCOMPARE(records[1].offset, -1);
    QCOMPARE(records[2].bytes, QByteArray("z\r\n"));
}

void tst_AppendJournal::damagedRecordEndsTheJournal_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("records");
    const QByteArray first = AppendJournal::frame("a.txt", 0, "one\r\n");
    const QByteArray second = AppendJournal::frame("a.txt", 5, "two\r\n");
    QTest::newRow("whole") << first + second << 2;
    for (qsizetype cut = 1; cut < second.size(); cut += 7)
        QTest::addRow("cut at %lld", qlonglong(cut)) << first + second.first(cut) << 1;
    QTest::newRow("zeros after") << first + QByteArray(64, '\0') + second << 1;
    QByteArray flipped = first + second;
    flipped[flipped.size() - 2] = 'X';
    QTest::newRow("a changed byte") << flipped << 1;
    QByteArray offset = first + second;
    offset.replace("+5 ", "+6 ");
    QTest::newRow("a changed offset") << offset << 1;
    // A sum read in the other form is no match.
    QByteArray form = first + second;
    form.replace(form.lastIndexOf(" crc"), 4, " ");
    QTest::newRow("the sum's form changed") << form << 1;
    QByteArray earlier = first + earlierFrame("a.txt", 5, "two\r\n");
    earlier[earlier.size() - 3] = 'X';
    QTest::newRow("an earlier run's record, a changed byte") << earlier << 1;
}

void tst_AppendJournal::damagedRecordEndsTheJournal()
{
    QFETCH(QByteArray, journal);
    QFETCH(int, records);
    QCOMPARE(AppendJournal::parse(journal).size(), records);
}

void tst_AppendJournal::recordSumIsCrc32c()
{
    // The sum covers the kind and offset, the name, the old bytes (a patch) and the bytes.
    const auto crc = [](std::initializer_list<QByteArrayView> parts) {
        quint32 sum = 0;
        for (const QByteArrayView part : parts)
            sum = FileIo::crc32c(part.data(), part.size(), sum);
        return QByteArray::number(sum, 16);
    };
    QCOMPARE(AppendJournal::frame("a.txt", 12, "one\r\n"),
             "+12 5 5 crc" + crc({"+12", "a.txt", "one\r\n"}) + "\na.txtone\r\n");
    QCOMPARE(AppendJournal::patchFrame("c.txt", 6, "0041", "0042"),
             "*6 5 4 crc" + crc({"*6", "c.txt", "0041", "0042"}) + "\nc.txt00410042");
    QCOMPARE(AppendJournal::dropFrame("a.txt"), "-5 crc" + crc({"--1", "a.txt"}) + "\na.txt");
    QCOMPARE(AppendJournal::identityFrame("a.txt", 2049, 77),
             "@2049 77 5 crc" + crc({"2049 77", "a.txt"}) + "\na.txt");
    QCOMPARE(AppendJournal::bootFrame("b-1"), "#3 crc" + crc({"#-1", "b-1"}) + "\nb-1");
    // Read back whole, in order.
    const QList<AppendJournal::Record> records = AppendJournal::parse(
        AppendJournal::bootFrame("b-1") + AppendJournal::identityFrame("a.txt", 2049, 77) +
        AppendJournal::frame("a.txt", 12, "one\r\n") + AppendJournal::patchFrame("c.txt", 6, "0041", "0042") +
        AppendJournal::dropFrame("a.txt"));
    QCOMPARE(records.size(), 5);
    QCOMPARE(records[1].inode, quint64(77));
    QCOMPARE(records[3].old.value_or(QByteArray()), QByteArray("0041"));
    QCOMPARE(records[4].kind, '-');
}

// A journal an earlier run left after the machine went down (its sums FNV-1a) is put back
// as it always was: appends, a patch, and a dropped file's records left out.
void tst_AppendJournal::earlierRunsRecordsAreReplayed()
{
    const QString user = file(QStringLiteral("u.txt"));
    const QString other = file(QStringLiteral("o.txt"));
    const QString counter = file(QStringLiteral("счёт.txt"));
    putOnDisk(user, "a\r\n");
    putOnDisk(other, "new\r\n");
    putOnDisk(counter, "count 0041\r\n");
    const auto identity = [](const QString &path, const QByteArray &name) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QByteArray(); // no identity: nothing is put back, and the test fails
        return earlierIdentityFrame(name, st.st_dev, st.st_ino);
    };
    const QByteArray counterName = QStringLiteral("счёт.txt").toUtf8();
    putOnDisk(journal(),
              earlierBootFrame("another-boot") + identity(user, "u.txt") + earlierFrame("u.txt", 3, "b\r\n") +
                  identity(other, "o.txt") + earlierFrame("o.txt", 0, "old\r\n") + earlierDropFrame("o.txt") +
                  identity(counter, counterName) + earlierPatchFrame(counterName, 6, "0041", "0042") +
                  earlierFrame("u.txt", 6, "c\r\n"));
    QCOMPARE(AppendJournal::parse(onDisk(journal())).size(), 9);
    const AppendJournal::Replayed replayed = AppendJournal::replay(m_folder);
    QVERIFY2(replayed.failure.isEmpty(), qPrintable(replayed.failure));
    QCOMPARE(replayed.restored, 3);
    QCOMPARE(onDisk(user), QByteArray("a\r\nb\r\nc\r\n"));
    QCOMPARE(onDisk(other), QByteArray("new\r\n"));
    QCOMPARE(onDisk(counter), QByteArray("count 0042\r\n"));
    QVERIFY(!QFile::exists(journal()));
}

void tst_AppendJournal::replayPutsBackWhatIsMissing_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file
    QTest::addColumn<qint64>("offset");
    // "": the file the record went to, as the power cut left it; "replaced": another file
    // in its place; "later": changed after the journal's last record.
    QTest::addColumn<QString>("since");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("there already") << QByteArray("a\r\nb\r\nc\r\n") << qint64(3) << ""
                                   << QByteArray("a\r\nb\r\nc\r\n");
    QTest::newRow("lost whole") << QByteArray("a\r\n") << qint64(3) << "" << QByteArray("a\r\nb\r\n");
    QTest::newRow("lost in part") << QByteArray("a\r\nb") << qint64(3) << "" << QByteArray("a\r\nb\r\n");
    QTest::newRow("zeros where it was")
        << QByteArray("a\r\n\0\0\0", 6) << qint64(3) << "" << QByteArray("a\r\nb\r\n");
    QTest::newRow("more lost than the record") << QByteArray("a") << qint64(3) << "" << QByteArray("a");
    QTest::newRow("no file") << QByteArray("<missing>") << qint64(0) << "" << QByteArray("<missing>");
    QTest::newRow("edited, the line kept")
        << QByteArray("edited\r\nb\r\n") << qint64(3) << "" << QByteArray("edited\r\nb\r\n");
    QTest::newRow("edited, the line gone") << QByteArray("edited") << qint64(3) << "" << QByteArray("edited");
    QTest::newRow("another file in its place")
        << QByteArray("a\r\n") << qint64(3) << "replaced" << QByteArray("a\r\n");
    QTest::newRow("cut by hand after the journal")
        << QByteArray("a\r\n") << qint64(3) << "later" << QByteArray("a\r\n");
}

void tst_AppendJournal::replayPutsBackWhatIsMissing()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, offset);
    QFETCH(QString, since);
    QFETCH(QByteArray, after);
    const QString user = file(QStringLiteral("u.txt"));
    if (before != "<missing>")
        putOnDisk(user, before);
    std::optional<std::pair<quint64, quint64>> identity;
    if (since == QLatin1String("replaced"))
        identity = std::pair(quint64(1), quint64(1));
    putOnDisk(journal(),
              journalHead(user, "u.txt", identity) + AppendJournal::frame("u.txt", offset, "b\r\n"));
    if (since == QLatin1String("later")) {
        const timespec later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(user).constData(), later, 0), 0);
    }
    QCOMPARE(Leftovers::recover(m_home->path()), 0);
    QCOMPARE(onDisk(user), after);
    QVERIFY(!QFile::exists(journal()));
}

void tst_AppendJournal::droppedFileTakesNoRecordBack()
{
    putOnDisk(file(QStringLiteral("u.txt")), "new\r\n");
    putOnDisk(journal(), journalHead(file(QStringLiteral("u.txt")), "u.txt") +
                             AppendJournal::frame("u.txt", 0, "old\r\n") + AppendJournal::dropFrame("u.txt") +
                             AppendJournal::frame("u.txt", 5, "after\r\n") +
                             AppendJournal::frame("../escape.txt", 0, "no\r\n"));
    const AppendJournal::Replayed replayed = AppendJournal::replay(m_folder);
    QVERIFY2(replayed.failure.isEmpty(), qPrintable(replayed.failure));
    QCOMPARE(replayed.restored, 1);
    QCOMPARE(onDisk(file(QStringLiteral("u.txt"))), QByteArray("new\r\nafter\r\n"));
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("Статистика/escape.txt"))));
    QVERIFY(!QFile::exists(journal()));
}

void tst_AppendJournal::lostPatchIsMadeAgain_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("lost") << QByteArray("count 0041\r\n") << QByteArray("count 0042\r\n");
    QTest::newRow("there") << QByteArray("count 0042\r\n") << QByteArray("count 0042\r\n");
    QTest::newRow("edited since") << QByteArray("count 9999\r\n") << QByteArray("count 9999\r\n");
    QTest::newRow("cut short") << QByteArray("count 00") << QByteArray("count 00");
    QTest::newRow("no file") << QByteArray("<missing>") << QByteArray("<missing>");
}

void tst_AppendJournal::lostPatchIsMadeAgain()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString counter = m_home->filePath(QStringLiteral("Настройки/счёт.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(counter).path()));
    if (before != "<missing>")
        putOnDisk(counter, before);
    const QByteArray name = QStringLiteral("Настройки/счёт.txt").toUtf8();
    putOnDisk(AppendJournal::pathIn(m_home->path()),
              journalHead(counter, name) + AppendJournal::patchFrame(name, 6, "0041", "0042"));
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(counter), after);
    QVERIFY(!QFile::exists(AppendJournal::pathIn(m_home->path())));
}

void tst_AppendJournal::tickSyncsTheJournalNotTheFiles_data()
{
    QTest::addColumn<int>("lines");    // each user's, one a tick
    QTest::addColumn<bool>("paidFor"); // enough a file for its own sync when the bot falls quiet
    QTest::newRow("a line each") << 1 << false;
    QTest::newRow("many lines each") << int(AppendJournal::RecordsPerFileSync) << true;
}

void tst_AppendJournal::tickSyncsTheJournalNotTheFiles()
{
    QFETCH(int, lines);
    QFETCH(bool, paidFor);
    Storage &storage = Storage::instance();
    storage.setTickInterval(20);
    const QStringList users = {QStringLiteral("100001.txt"), QStringLiteral("100002.txt"),
                               QStringLiteral("100003.txt")};
    SyncLog log;
    for (int line = 0; line < lines; ++line) {
        const quint64 ticks = storage.tickCount();
        for (const QString &user : users)
            storage.appendLater(file(user), user + QStringLiteral(" пишет\r\n"), true);
        QTRY_VERIFY_WITH_TIMEOUT(storage.tickCount() > ticks, 30000);
    }
    // The ticks' appends are durable through the journal alone.
    QTRY_VERIFY_WITH_TIMEOUT(log.synced().contains(QLatin1StringView(AppendJournal::FileName)), 30000);
    // The bot falls quiet: the files are synced once each when their lines pay for it,
    // and the journal goes; else it stays while their lines wait for the exit's syncs.
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QCOMPARE(QFile::exists(journal()), !paidFor);
    if (!paidFor) {
        for (const QString &user : users)
            QCOMPARE(log.synced().count(user), 0);
        storage.flushAll();
        QVERIFY(!QFile::exists(journal()));
    }
    const QStringList synced = log.synced();
    const qsizetype journalSynced = synced.indexOf(QLatin1StringView(AppendJournal::FileName));
    for (const QString &user : users) {
        QCOMPARE(synced.count(user), 1);
        QVERIFY2(synced.indexOf(user) > journalSynced, qPrintable(synced.join(QLatin1Char(' '))));
        QByteArray expected;
        for (int line = 0; line < lines; ++line)
            expected +=
                Storage::encodeForRewrite(user + QStringLiteral(" пишет\r\n"), Storage::Encoding::Cp1251);
        QCOMPARE(onDisk(file(user)), expected);
    }
}

void tst_AppendJournal::programFolderSharesOneJournal()
{
    // The day's line, the hex log's bytes and the counter's patch of one second: one
    // journal at the program folder's root is synced for them all.
    const QString counter = m_home->filePath(QStringLiteral("Настройки/Таймер.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(counter).path()));
    putOnDisk(counter, "100001 0001\r\n");
    const QString hexLog = m_home->filePath(QStringLiteral("WORK.log"));
    Storage &storage = Storage::instance();
    storage.setJournalFolder(m_home->path());
    storage.setTickInterval(50);
    const Storage::Read read = storage.read(counter);
    QVERIFY(read.version);
    SyncLog log;
    storage.appendLater(file(QStringLiteral("100001.txt")), QStringLiteral("привет\r\n"), true);
    storage.appendLater(hexLog, QStringLiteral("00 01\r\n"), true);
    storage.defer(counter, [&] {
        QCOMPARE(storage.patch(counter, *read.version, {{7, "0002"}}).outcome, AtomicWrite::Outcome::Written);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!log.synced().isEmpty(), 30000);
    QCOMPARE(log.synced().first(), QLatin1StringView(AppendJournal::FileName));
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    // A line each pays for no file's own sync: those wait for the exit.
    QCOMPARE(log.synced(), QStringList{QLatin1StringView(AppendJournal::FileName)});
    storage.flushAll();
    const QStringList synced = log.synced();
    QCOMPARE(synced.count(QLatin1StringView(AppendJournal::FileName)), 1);
    for (const QString &name :
         {QStringLiteral("100001.txt"), QStringLiteral("WORK.log"), QStringLiteral("Таймер.txt")})
        QVERIFY2(synced.count(name) == 1, qPrintable(synced.join(QLatin1Char(' '))));
    QVERIFY(!QFile::exists(AppendJournal::pathIn(m_home->path())));
    QVERIFY(!QFile::exists(journal()));
    QCOMPARE(onDisk(counter), QByteArray("100001 0002\r\n"));
    QCOMPARE(onDisk(hexLog), QByteArray("00 01\r\n"));
}

void tst_AppendJournal::largeRecordIsSyncedOnItsOwn()
{
    // A burst's batch of the hex log: written twice it would cost more than its sync.
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    SyncLog log;
    const QString batch = QString(AppendJournal::MaxRecordBytes, QLatin1Char('A')) + QStringLiteral("\r\n");
    storage.appendLater(file(QStringLiteral("WORK.log")), batch, true);
    QTRY_VERIFY_WITH_TIMEOUT(log.synced().contains(QStringLiteral("WORK.log")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QCOMPARE(log.synced(), QStringList{QStringLiteral("WORK.log")});
    QVERIFY(!QFile::exists(journal()));
    QCOMPARE(onDisk(file(QStringLiteral("WORK.log"))).size(), batch.size());
}

void tst_AppendJournal::killedRunIsPutBackAtTheStart()
{
    // Ticks far apart enough that each finds the record journalHolds() brings.
    Storage &storage = Storage::instance();
    storage.setTickInterval(200);
    storage.appendLater(file(QStringLiteral("a.txt")), QStringLiteral("first\r\n"), true);
    storage.appendLater(file(QStringLiteral("b.txt")), QStringLiteral("only\r\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(journalHolds(QStringLiteral("b.txt")), 30000);
    storage.appendLater(file(QStringLiteral("a.txt")), QStringLiteral("second\r\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(AppendJournal::parse(onDisk(journal())).size() >= 3 &&
                                 onDisk(file(QStringLiteral("a.txt"))) == "first\r\nsecond\r\n",
                             30000);
    // The machine goes down before the files' checkpoint: what the disk had not kept of
    // them is gone, the journal is there.
    Storage::discard();
    cutTo(file(QStringLiteral("a.txt")), 7);
    cutTo(file(QStringLiteral("b.txt")), 0);
    AppendJournal::setBootIdForTest("the next boot");
    Leftovers::recover(m_home->path());
    AppendJournal::setBootIdForTest({});
    QCOMPARE(onDisk(file(QStringLiteral("a.txt"))), QByteArray("first\r\nsecond\r\n"));
    QCOMPARE(onDisk(file(QStringLiteral("b.txt"))), QByteArray("only\r\n"));
    QVERIFY(!QFile::exists(journal()));
}

// A kill leaves every write in the page cache: the start puts nothing back, so what the
// operator did to a file meanwhile stays (seven lines cut out of his day file).
void tst_AppendJournal::killInTheSameBootPutsNothingBack()
{
    Storage &storage = Storage::instance();
    storage.setTickInterval(200);
    const QString user = file(QStringLiteral("a.txt"));
    for (int i = 0; i < 7; ++i)
        storage.appendLater(user, QStringLiteral("line %1\r\n").arg(i), true);
    QTRY_VERIFY_WITH_TIMEOUT(journalHolds(QStringLiteral("a.txt")), 30000);
    Storage::discard(); // kill -9
    cutTo(user, 0);
    const QByteArray journalBefore = onDisk(journal());
    QVERIFY(journalBefore.startsWith('#'));
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(user), QByteArray());
    QVERIFY(!QFile::exists(journal()));
}

// Once its files' checkpoint has emptied it, the journal goes; a later line of the same
// file goes into a journal made again, and a machine that goes down gets it back.
void tst_AppendJournal::journalMadeAgainAfterItWent()
{
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    const QString user = file(QStringLiteral("a.txt"));
    QByteArray expected;
    // A record a tick, enough of them to pay for the file's own sync.
    for (int i = 0; i < int(AppendJournal::RecordsPerFileSync) + 1; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + "\r\n";
        expected += line;
        storage.appendLater(user, QString::fromLatin1(line), true);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(user), expected, 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journal()), 30000);
    storage.appendLater(user, QStringLiteral("after\r\n"), true);
    const auto journalHoldsAfter = [&] {
        for (const AppendJournal::Record &record : AppendJournal::parse(onDisk(journal()))) {
            if (record.name == "a.txt" && record.bytes == "after\r\n")
                return record.offset == expected.size();
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(journalHoldsAfter(), 30000);
    Storage::discard();
    cutTo(user, expected.size());
    AppendJournal::setBootIdForTest("the next boot");
    Leftovers::recover(m_home->path());
    AppendJournal::setBootIdForTest({});
    QCOMPARE(onDisk(user), expected + "after\r\n");
}

void tst_AppendJournal::rewrittenFileTakesNoRecordBack_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("rewritten") << false;
    QTest::newRow("removed") << true;
}

void tst_AppendJournal::rewrittenFileTakesNoRecordBack()
{
    QFETCH(bool, remove);
    Storage &storage = Storage::instance();
    storage.setTickInterval(200);
    const QString user = file(QStringLiteral("a.txt"));
    storage.appendLater(user, QStringLiteral("old line\r\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(journalHolds(QStringLiteral("a.txt")), 30000);
    // The operator clears the day's record of the user through the bot.
    if (remove)
        QVERIFY(storage.remove(user));
    else
        QVERIFY(storage.rewrite(user, "cleared\r\n", true, nullptr));
    Storage::discard();
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(user), remove ? QByteArray("<missing>") : QByteArray("cleared\r\n"));
    QCOMPARE(onDisk(file(QStringLiteral("other.txt"))).left(6), QByteArray("busy\r\n"));
}

void tst_AppendJournal::unwritableJournalSyncsTheFiles()
{
    // A file-size limit that the day's line fits under and its journal record does not:
    // the tick syncs the file itself and the operator hears of the journal.
    struct rlimit before
    {
    };
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    QStringList reported;
    Storage::setReporter([&](Storage::Problem, const QString &path, const QString &) { reported << path; });
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    SyncLog log;
    struct rlimit limit = before;
    limit.rlim_cur = 24;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    storage.appendLater(file(QStringLiteral("a.txt")), QStringLiteral("line\r\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(log.synced().contains(QStringLiteral("a.txt")), 30000);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QCOMPARE(reported, QStringList{journal()});
    QCOMPARE(onDisk(file(QStringLiteral("a.txt"))), QByteArray("line\r\n"));
    // Nothing cut short stays behind to hide later records from a replay.
    QVERIFY(onDisk(journal()) == "<missing>" || onDisk(journal()).isEmpty());
}

void tst_AppendJournal::anotherRunsJournalWaitsForTheStart()
{
    // A journal the start did not take in: the appends there are synced as they come,
    // and the journal is left for the next start, which puts back what it holds.
    putOnDisk(file(QStringLiteral("a.txt")), "");
    putOnDisk(journal(), journalHead(file(QStringLiteral("a.txt")), "a.txt") +
                             AppendJournal::frame("a.txt", 0, "lost\r\n"));
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    SyncLog log;
    storage.appendLater(file(QStringLiteral("b.txt")), QStringLiteral("line\r\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(log.synced().contains(QStringLiteral("b.txt")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 30000);
    QVERIFY(!log.synced().contains(QLatin1StringView(AppendJournal::FileName)));
    QCOMPARE(AppendJournal::parse(onDisk(journal())).size(), 3);
    Storage::discard();
    Leftovers::recover(m_home->path());
    QCOMPARE(onDisk(file(QStringLiteral("a.txt"))), QByteArray("lost\r\n"));
    QCOMPARE(onDisk(file(QStringLiteral("b.txt"))), QByteArray("line\r\n"));
}

void tst_AppendJournal::unannouncedLinesShareFewSyncs_data()
{
    QTest::addColumn<int>("users");      // distinct day files, a line each a tick
    QTest::addColumn<bool>("announced"); // a write a reply waits for comes at the end
    QTest::addColumn<bool>("created");   // the users' first lines of the day make their files
    QTest::addColumn<bool>("rewritten"); // then one of the files is written anew by a record
    QTest::newRow("one user") << 1 << false << false << false;
    QTest::newRow("many users") << 200 << false << false << false;
    QTest::newRow("many users, then an announced write") << 200 << true << false << false;
    QTest::newRow("many new users") << 200 << false << true << false;
    QTest::newRow("many new users, then one's file written anew") << 200 << false << true << true;
}

void tst_AppendJournal::unannouncedLinesShareFewSyncs()
{
    // Lines nobody is told of, a tick's worth at a time: no sync of their own each tick,
    // none for each file, however many users wrote; an announced write takes them along.
    QFETCH(int, users);
    QFETCH(bool, announced);
    QFETCH(bool, created);
    QFETCH(bool, rewritten);
    Storage &storage = Storage::instance();
    storage.setJournalFolder(m_home->path());
    storage.setTickInterval(100);
    for (int user = 0; !created && user < users; ++user)
        putOnDisk(file(QStringLiteral("%1.txt").arg(100000 + user)), "");
    const quint64 syncsBefore = FileIo::syncCount();
    // Far fewer than the periods lines may wait, so a busy machine's slow ticks stay within
    // them.
    constexpr int Ticks = 4;
    int lines = 0;
    for (int tick = 0; tick < Ticks; ++tick) {
        const quint64 ticks = storage.tickCount();
        for (int user = 0; user < users; ++user, ++lines)
            storage.appendLater(file(QStringLiteral("%1.txt").arg(100000 + user)),
                                QStringLiteral("line %1\r\n").arg(tick), true);
        QTRY_VERIFY_WITH_TIMEOUT(storage.tickCount() > ticks, 30000);
    }
    QCOMPARE(FileIo::syncCount() - syncsBefore, quint64(0));
    if (announced) {
        SyncLog log;
        QString error;
        QVERIFY(storage.append(m_home->filePath(QStringLiteral("vote.txt")), "yes\r\n", true, &error));
        QTRY_COMPARE_WITH_TIMEOUT(Storage::durableMark(), Storage::writtenMark(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(log.synced().contains(QLatin1StringView(AppendJournal::FileName)), 30000);
        QVERIFY(log.synced().contains(QStringLiteral("vote.txt")));
    }
    // A record that writes one of the files anew (a counter that gains a digit): that
    // file, and the old one's lines, are synced; the other users' files wait as before.
    const QString first = file(QStringLiteral("%1.txt").arg(100000));
    if (rewritten)
        storage.defer(first, [&] { QVERIFY(storage.rewrite(first, "cleared\r\n", true, nullptr)); });
    // Waited for, they are synced through the journal, once.
    QTRY_VERIFY_WITH_TIMEOUT(!storage.isTicking(), 60000);
    const quint64 syncs = FileIo::syncCount() - syncsBefore;
    // The journal, the folders of new names (the day's folder among them for new files),
    // the announced write and its folder, the file written anew, its folder and the old
    // file's lines: none a user.
    QVERIFY2(syncs <= quint64(3 + (created ? 1 : 0) + (announced ? 2 : 0) + (rewritten ? 3 : 0)),
             qPrintable(QStringLiteral("%1 syncs for %2 lines").arg(syncs).arg(lines)));
    // The files' own syncs wait for many more lines, or the exit.
    QVERIFY(QFile::exists(AppendJournal::pathIn(m_home->path())));
    storage.flushAll();
    for (int user = rewritten ? 1 : 0; user < users; ++user)
        QVERIFY(onDisk(file(QStringLiteral("%1.txt").arg(100000 + user))).endsWith("line 3\r\n"));
    if (rewritten)
        QCOMPARE(onDisk(first), QByteArray("cleared\r\n"));
    QVERIFY(!QFile::exists(AppendJournal::pathIn(m_home->path())));
}

// More senders than descriptors kept: the second's line to a day file the layer keeps no
// descriptor for is written on the sync worker, the event loop opens nothing for it. The
// line is on disk in order, a reader through the layer sees it at once, and a machine that
// goes down gets it back from the journal.
void tst_AppendJournal::senderNotKeptIsWrittenOffTheLoop()
{
    struct rlimit before
    {
    };
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256); // 32 descriptors kept
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
    Storage &storage = Storage::instance();
    storage.setTickInterval(50);
    QStringList reported;
    Storage::setReporter([&](Storage::Problem, const QString &path, const QString &reason) {
        reported << path + QStringLiteral(": ") + reason;
    });
    constexpr int Senders = 40;
    const auto user = [&](int i) { return file(QStringLiteral("%1.txt").arg(100 + i)); };
    const auto line = [](const char *which, int i) {
        return QStringLiteral("%1 %2\r\n").arg(QLatin1String(which)).arg(i);
    };
    for (int i = 0; i < Senders; ++i)
        storage.appendLater(user(i), line("first", i), true);
    QTRY_VERIFY_WITH_TIMEOUT(onDisk(user(Senders - 1)) == line("first", Senders - 1).toLatin1(), 30000);
    std::mutex lock;
    QStringList loopOpens;
    QThread *const loop = QThread::currentThread();
    FileIo::setCallRecorder([&](FileIo::Call call, const QString &path) {
        if (call != FileIo::Call::Open || QThread::currentThread() != loop)
            return;
        const std::lock_guard<std::mutex> held(lock);
        loopOpens << QFileInfo(path).fileName();
    });
    const auto stopRecording = qScopeGuard([] { FileIo::setCallRecorder(nullptr); });
    const quint64 ticks = storage.tickCount();
    for (int i = 0; i < Senders; ++i)
        storage.appendLater(user(i), line("second", i), true);
    QTRY_VERIFY_WITH_TIMEOUT(storage.tickCount() > ticks, 30000);
    // Read through the layer at once: written before it is read, wherever it waits.
    const QByteArray both = (line("first", 0) + line("second", 0)).toLatin1();
    QCOMPARE(storage.bytes(user(0)), both);
    for (int i = 1; i < Senders; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(user(i)), (line("first", i) + line("second", i)).toLatin1(), 30000);
    {
        const std::lock_guard<std::mutex> held(lock);
        // The first senders' descriptors were let go for the later ones: no open of theirs
        // on the event loop (the one read above opened it to read, after its line).
        for (int i = 1; i < 8; ++i)
            QVERIFY2(!loopOpens.contains(QFileInfo(user(i)).fileName()), qPrintable(loopOpens.join(u' ')));
    }
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(u'\n')));
    // Framed into the journal once written, at the next tick.
    const auto journalled = [&] {
        QSet<QByteArray> names;
        for (const AppendJournal::Record &record : AppendJournal::parse(onDisk(journal()))) {
            if (record.kind == '+' && record.offset > 0)
                names.insert(record.name);
        }
        for (int i = 1; i < 8; ++i) {
            if (!names.contains(QFile::encodeName(QFileInfo(user(i)).fileName())))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(journalled(), 30000);
    // The machine goes down: the lines written on the worker come back from the journal.
    Storage::discard();
    for (int i = 1; i < 8; ++i)
        cutTo(user(i), line("first", i).size());
    AppendJournal::setBootIdForTest("the next boot");
    Leftovers::recover(m_home->path());
    AppendJournal::setBootIdForTest({});
    for (int i = 0; i < Senders; ++i)
        QCOMPARE(onDisk(user(i)), (line("first", i) + line("second", i)).toLatin1());
}

void tst_AppendJournal::workerWritesOnlyTheFileTheLayerLeft_data()
{
    QTest::addColumn<QString>("change"); // what another hand did since the layer's last line
    QTest::addColumn<bool>("written");
    QTest::newRow("none") << QString() << true;
    QTest::newRow("appended") << QStringLiteral("append") << false;
    QTest::newRow("replaced") << QStringLiteral("replace") << false;
    QTest::newRow("removed") << QStringLiteral("remove") << false;
    QTest::newRow("opened to all") << QStringLiteral("chmod") << false;
}

void tst_AppendJournal::workerWritesOnlyTheFileTheLayerLeft()
{
    QFETCH(QString, change);
    QFETCH(bool, written);
    const QString path = file(QStringLiteral("7.txt"));
    putOnDisk(path, "old\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    WorkerAppends::Job job;
    job.path = path;
    job.native = QFile::encodeName(path);
    job.bytes = "new\r\n";
    job.expected = FileStamp::fromStat(st);
    job.ownerOnly = true;
    QByteArray after = "old\r\nnew\r\n";
    if (change == QLatin1String("append")) {
        putOnDisk(path, "old\r\nhis\r\n");
        after = "old\r\nhis\r\n";
    } else if (change == QLatin1String("replace")) {
        // An editor's new file of the same length renamed over it.
        putOnDisk(path + QStringLiteral(".new"), "his\r\n");
        QVERIFY(QFile::setPermissions(path + QStringLiteral(".new"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(
            ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), job.native.constData()),
            0);
        after = "his\r\n";
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
        after = "<missing>";
    } else if (change == QLatin1String("chmod")) {
        QCOMPARE(::chmod(job.native.constData(), 0644), 0);
        after = "old\r\n";
    }
    QCOMPARE(WorkerAppends::run(job), written);
    QCOMPARE(onDisk(path), after);
    QCOMPARE(job.opened, change != QLatin1String("remove"));
}

QTEST_GUILESS_MAIN(tst_AppendJournal)
#include "tst_appendjournal.moc"
