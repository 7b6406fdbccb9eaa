// The read cache of the storage layer: entries by path, the least recently used evicted
// over the budgets of bytes and entries, large files kept within a budget of their own
// unless in use, decoded text kept for unchanged content.
#include "storage/filecache.h"

#include <QTest>

namespace {

FileStamp stampOf(qint64 size, quint64 inode = 1)
{
    FileStamp stamp;
    stamp.size = size;
    stamp.inode = inode;
    return stamp;
}

QString pathOf(int i)
{
    return QStringLiteral("/folder/%1.txt").arg(i);
}

} // namespace

class tst_FileCache : public QObject
{
    Q_OBJECT

private slots:
    void storedEntryFound();
    void leastRecentlyUsedEvicted_data();
    void leastRecentlyUsedEvicted();
    void largeFileKeptApart();
    void largeFilesWithinTheirBudget();
    void entriesBounded();
    void unchangedContentKeepsItsText_data();
    void unchangedContentKeepsItsText();
    void notifiedEntriesSuspect();
};

void tst_FileCache::storedEntryFound()
{
    FileCache cache;
    QVERIFY(!cache.find(pathOf(1)));
    CachedFile *entry = cache.store(pathOf(1), stampOf(3), "abc", 5, 9);
    QVERIFY(entry);
    QCOMPARE(cache.find(pathOf(1)), entry);
    QCOMPARE(entry->bytes, QByteArray("abc"));
    QCOMPARE(entry->watch, 5);
    QCOMPARE(entry->checkedTurn, quint64(9));
    QVERIFY(!entry->suspect);
    QCOMPARE(cache.cachedBytes(), qint64(3));
    cache.grown(*entry, "de");
    QCOMPARE(entry->bytes, QByteArray("abcde"));
    QCOMPARE(cache.cachedBytes(), qint64(5));
    cache.store(pathOf(1), stampOf(1), "x", -1, 10);
    QCOMPARE(cache.cachedBytes(), qint64(1));
    cache.erase(pathOf(1));
    QVERIFY(!cache.find(pathOf(1)));
    QCOMPARE(cache.cachedBytes(), qint64(0));
}

void tst_FileCache::leastRecentlyUsedEvicted_data()
{
    // Four files of a third of what fits each (the budget counts four times the bytes):
    // the fourth evicts one, the least recently used.
    QTest::addColumn<int>("touched");
    QTest::addColumn<int>("evicted");
    QTest::newRow("none touched") << -1 << 0;
    QTest::newRow("first touched") << 0 << 1;
    QTest::newRow("second touched") << 1 << 0;
}

void tst_FileCache::leastRecentlyUsedEvicted()
{
    QFETCH(int, touched);
    QFETCH(int, evicted);
    FileCache cache;
    const QByteArray third(FileCache::Budget / 4 / 3, 'x');
    for (int i = 0; i < 3; ++i)
        QVERIFY(cache.store(pathOf(i), stampOf(third.size(), i), third, -1, 1));
    QCOMPARE(cache.size(), 3);
    if (touched >= 0)
        cache.touch(*cache.find(pathOf(touched)));
    QVERIFY(cache.store(pathOf(3), stampOf(third.size(), 3), third, -1, 1));
    QCOMPARE(cache.size(), 3);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(cache.find(pathOf(i)) == nullptr, i == evicted);
    QCOMPARE(cache.cachedBytes(), 3 * qint64(third.size()));
}

// A big command base read for every message is kept, so it is read and decoded once per
// change; it does not push the small files out.
void tst_FileCache::largeFileKeptApart()
{
    FileCache cache;
    QVERIFY(cache.store(pathOf(1), stampOf(3), "abc", -1, 1));
    QVERIFY(cache.store(pathOf(2), stampOf(2), "de", -1, 1));
    const QByteArray large(FileCache::MaxCachedFile + 1, 'x');
    CachedFile *stored = cache.store(pathOf(1), stampOf(large.size()), large, -1, 1);
    QVERIFY(stored);
    QVERIFY(stored->large);
    QCOMPARE(cache.find(pathOf(1))->bytes.size(), large.size()); // the old content replaced
    QVERIFY(cache.find(pathOf(2)));
    QCOMPARE(cache.cachedBytes(), qint64(2));
    QCOMPARE(cache.largeBytes(), qint64(large.size()));
    // Small again: counted with the small ones.
    QVERIFY(cache.store(pathOf(1), stampOf(3), "abc", -1, 1));
    QCOMPARE(cache.cachedBytes(), qint64(5));
    QCOMPARE(cache.largeBytes(), qint64(0));
    cache.erase(pathOf(1));
    cache.erase(pathOf(2));
    QCOMPARE(cache.cachedBytes(), qint64(0));
}

void tst_FileCache::largeFilesWithinTheirBudget()
{
    FileCache cache;
    // One far beyond the budget is kept: the one used last always is.
    const QByteArray huge(FileCache::LargeBudget + 1, 'h');
    QVERIFY(cache.store(pathOf(1), stampOf(huge.size()), huge, -1, 1));
    QVERIFY(cache.find(pathOf(1)));
    // A smaller one beside it: both in use, both kept.
    const QByteArray large(FileCache::MaxCachedFile + 1, 'x');
    QVERIFY(cache.store(pathOf(2), stampOf(large.size(), 2), large, -1, 1));
    QVERIFY(cache.find(pathOf(1)));
    QVERIFY(cache.find(pathOf(2)));
    cache.erase(pathOf(1));
    // Four big files read in turn for every message, beyond the budget together: none
    // evicts another, round after round.
    const qsizetype quarter = FileCache::LargeBudget / 4;
    const QByteArray mid(quarter, 'm');
    for (int round = 0; round < 3; ++round) {
        for (int i = 3; i <= 6; ++i) {
            if (CachedFile *held = cache.find(pathOf(i)))
                cache.touch(*held);
            else
                QVERIFY2(round == 0, qPrintable(pathOf(i)));
            if (round == 0)
                QVERIFY(cache.store(pathOf(i), stampOf(quarter, i), mid, -1, 1));
        }
    }
    QVERIFY(cache.largeBytes() > FileCache::LargeBudget);
    // Out of use (only a small file looked at since): the least recently used go, until
    // the large files are within the budget again.
    QVERIFY(cache.store(pathOf(20), stampOf(1, 20), "s", -1, 1));
    for (quint64 i = 0; i < FileCache::InUse; ++i)
        cache.touch(*cache.find(pathOf(20)));
    QVERIFY(cache.store(pathOf(7), stampOf(quarter, 7), mid, -1, 1));
    QCOMPARE(cache.largeBytes(), FileCache::LargeBudget);
    QVERIFY(!cache.find(pathOf(2)));
    QVERIFY(!cache.find(pathOf(3)));
    for (int i = 4; i <= 7; ++i)
        QVERIFY(cache.find(pathOf(i)));
}

// Files written once each (a day file per sender) leave at most MaxEntries entries; the
// ones used lately stay.
void tst_FileCache::entriesBounded()
{
    FileCache cache;
    const int stored = int(FileCache::MaxEntries) * 3;
    for (int i = 0; i < stored; ++i) {
        QVERIFY(cache.store(pathOf(i), stampOf(1, i), "u", -1, 1));
        cache.touch(*cache.find(pathOf(0))); // read for every message
    }
    QCOMPARE(cache.size(), FileCache::MaxEntries);
    QCOMPARE(cache.cachedBytes(), qint64(FileCache::MaxEntries));
    QVERIFY(cache.find(pathOf(0)));
    QVERIFY(!cache.find(pathOf(1)));
    QVERIFY(!cache.find(pathOf(stored - FileCache::MaxEntries)));
    QVERIFY(cache.find(pathOf(stored - FileCache::MaxEntries + 1)));
    QVERIFY(cache.find(pathOf(stored - 1)));
    for (int i = 0; i < stored; ++i)
        cache.erase(pathOf(i));
    QCOMPARE(cache.size(), 0);
    QCOMPARE(cache.cachedBytes(), qint64(0));
}

void tst_FileCache::unchangedContentKeepsItsText_data()
{
    QTest::addColumn<QByteArray>("again");
    QTest::addColumn<bool>("kept");
    QTest::newRow("same bytes") << QByteArray("a\r\nb") << true;
    QTest::newRow("other bytes") << QByteArray("a\r\nc") << false;
}

void tst_FileCache::unchangedContentKeepsItsText()
{
    QFETCH(QByteArray, again);
    QFETCH(bool, kept);
    FileCache cache;
    CachedFile *entry = cache.store(pathOf(1), stampOf(4), "a\r\nb", -1, 1);
    entry->text = QStringLiteral("a\r\nb");
    entry->lines = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    entry->encoding = FileEncoding::Utf8;
    entry = cache.store(pathOf(1), stampOf(4, 2), again, -1, 2);
    QCOMPARE(entry->text.has_value(), kept);
    QCOMPARE(entry->lines.has_value(), kept);
    QCOMPARE(entry->encoding.has_value(), kept);
    QCOMPARE(entry->stamp, stampOf(4, 2));
}

void tst_FileCache::notifiedEntriesSuspect()
{
    FileCache cache;
    cache.store(pathOf(1), stampOf(1), "a", 3, 1);
    cache.store(pathOf(2), stampOf(1), "b", 3, 1);
    cache.markSuspect(pathOf(1));
    cache.markSuspect(pathOf(9)); // not held: nothing to do
    QVERIFY(cache.find(pathOf(1))->suspect);
    QCOMPARE(cache.find(pathOf(1))->watch, -1);
    QVERIFY(!cache.find(pathOf(2))->suspect);
    cache.markAllSuspect();
    QVERIFY(cache.find(pathOf(2))->suspect);
    QCOMPARE(cache.find(pathOf(2))->watch, -1);
}

QTEST_GUILESS_MAIN(tst_FileCache)
#include "tst_filecache.moc"
