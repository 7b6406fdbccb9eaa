// The sync worker's rounds: each continuation on the owner's thread, in order, and a
// round that leaves the owner nothing to do never wakes its event loop unless it fails.
#include "storage/syncround.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A round that syncs one new file of dir.
SyncRound roundOfAFile(const QTemporaryDir &dir, const char *name)
{
    SyncRound round;
    const int fd = ::open(QFile::encodeName(dir.filePath(QString::fromLatin1(name))).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::write(fd, "x", 1);
        round.add(fd);
        ::close(fd);
    }
    round.addFolder(dir.path());
    return round;
}

} // namespace

class tst_SyncWorker : public QObject
{
    Q_OBJECT

private slots:
    void answeredAsAsked_data();
    void answeredAsAsked();
    void continuationsKeepTheirOrder();
    void eachFileHeldOnce();
};

void tst_SyncWorker::answeredAsAsked_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("wakes");
    QTest::newRow("always, done") << false << false << true;
    QTest::newRow("always, failed") << false << true << true;
    QTest::newRow("on failure, done") << true << false << false;
    QTest::newRow("on failure, failed") << true << true << true;
}

void tst_SyncWorker::answeredAsAsked()
{
    QFETCH(bool, quiet);
    QFETCH(bool, fails);
    QFETCH(bool, wakes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SyncWorker worker;
    SyncRound round = roundOfAFile(dir, "file");
    if (fails) {
        // A folder that cannot be synced: a name that leads round in a loop (a folder not
        // there at all holds no name to make durable, and is no failure).
        const QString loop = dir.filePath(QStringLiteral("gone"));
        QVERIFY(QFile::link(loop, loop));
        round.addFolder(loop);
    }
    int calls = 0;
    bool okSeen = false;
    QString failureSeen;
    worker.submit(
        std::move(round),
        [&](bool ok, const QString &failure) {
            ++calls;
            okSeen = ok;
            failureSeen = failure;
        },
        quiet ? SyncWorker::Answer::OnFailure : SyncWorker::Answer::Always);
    if (wakes) {
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QCOMPARE(worker.answers(), quint64(1));
    } else {
        // Run and recorded, the loop not woken: the owner takes the end in when it looks.
        QTRY_COMPARE_WITH_TIMEOUT(worker.roundsRun(), quint64(1), 30000);
        QCOMPARE(worker.answers(), quint64(0));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(calls, 0);
        QVERIFY(worker.isBusy());
        worker.collect();
        QCOMPARE(calls, 1);
    }
    QVERIFY(!worker.isBusy());
    QCOMPARE(okSeen, !fails);
    QCOMPARE(failureSeen.contains(QStringLiteral("gone")), fails);
}

void tst_SyncWorker::continuationsKeepTheirOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SyncWorker worker;
    QList<int> order;
    worker.submit(
        roundOfAFile(dir, "a"), [&](bool, const QString &) { order.append(1); },
        SyncWorker::Answer::OnFailure);
    QTRY_COMPARE_WITH_TIMEOUT(worker.roundsRun(), quint64(1), 30000);
    // A later round's answer calls the quiet one's continuation first.
    worker.submit(roundOfAFile(dir, "b"), [&](bool, const QString &) { order.append(2); });
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 30000);
    QCOMPARE(order, QList<int>({1, 2}));
    QCOMPARE(worker.answers(), quint64(1));
}

// Thousands of day files in one round, each added more than once (its own descriptor, a
// duplicate, another round's part): the round holds and syncs each once, and the
// duplicates beyond its few are synced by their names.
void tst_SyncWorker::eachFileHeldOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr int Files = 2000;
    std::vector<SharedFd> kept;
    std::vector<std::pair<quint64, quint64>> ids;
    for (int n = 0; n < Files; ++n) {
        const int fd = ::open(QFile::encodeName(dir.filePath(QString::number(n))).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "line\r\n", 6), ssize_t(6));
        struct stat st
        {
        };
        QCOMPARE(::fstat(fd, &st), 0);
        kept.push_back(shareFd(fd));
        ids.emplace_back(quint64(st.st_dev), quint64(st.st_ino));
    }
    SyncRound round;
    SyncRound other;
    for (int n = 0; n < Files; ++n) {
        round.add(kept[n], ids[n].first, ids[n].second, 6);
        round.add(*kept[n], ids[n].first, ids[n].second, 6); // a duplicate of a file held
        other.add(*kept[n], ids[n].first, ids[n].second, 6);
        other.addPath(dir.filePath(QString::number(n)), ids[n].first, ids[n].second);
    }
    round.absorb(std::move(other));
    QVERIFY(other.isEmpty());
    const SyncRound::Parts parts = round.parts();
    QCOMPARE(parts.files.size(), qsizetype(Files));
    for (int n = 0; n < Files; ++n)
        QCOMPARE(parts.files.at(n), ids[n]);
    QString failure;
    QVERIFY2(round.sync(&failure), qPrintable(failure));
    QVERIFY(round.synced(parts, &failure));
    QVERIFY(round.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SyncWorker)
#include "tst_syncworker.moc"
