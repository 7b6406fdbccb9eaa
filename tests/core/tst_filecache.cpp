// The read cache of the storage layer: entries by path, the least recently used evicted
// over the budget, large files not kept, decoded text kept for unchanged content.
#include "core/filecache.h"

#include <QTest>

namespace {

// Builds a FileStamp from size and inode only. Tests vary the inode to make two stamps differ
// while the size stays the same.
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
    void largeFileNotKept();
    void unchangedContentKeepsItsText_data();
    void unchangedContentKeepsItsText();
    void notifiedEntriesSuspect();
};

void tst_FileCache::storedEntryFound()
{
    FileCache cache;
    QVERIFY(!cache.find(pathOf(1)));
    // These arguments are read back by the checks below: bytes, watch 5 and checkedTurn 9. A fresh
    // entry is not suspect, and its bytes count towards cachedBytes.
    CachedFile *entry = cache.store(pathOf(1), stampOf(3), "abc", 5, 9);
    QVERIFY(entry);
    QCOMPARE(cache.find(pathOf(1)), entry);
    QCOMPARE(entry->bytes, QByteArray("abc"));
    QCOMPARE(entry->watch, 5);
    QCOMPARE(entry->checkedTurn, quint64(9));
    QVERIFY(!entry->suspect);
    QCOMPARE(cache.cachedBytes(), qint64(3));
    // grown appends to the entry's bytes and adds the appended length to the total: 3 + 2 = 5.
    cache.grown(*entry, "de");
    QCOMPARE(entry->bytes, QByteArray("abcde"));
    QCOMPARE(cache.cachedBytes(), qint64(5));
    // Storing again under the same path replaces the entry, so the total becomes 1, not 5 + 1.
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
    // Each file is a third of the budget's byte allowance, so three files fit and a fourth goes
    // over.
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
    // Eviction takes the evicted entry's bytes out of the total, leaving three thirds.
    QCOMPARE(cache.cachedBytes(), 3 * qint64(third.size()));
}

void tst_FileCache::largeFileNotKept()
{
    FileCache cache;
    QVERIFY(cache.store(pathOf(1), stampOf(3), "abc", -1, 1));
    const QByteArray large(FileCache::MaxCachedFile + 1, 'x');
    // One byte over MaxCachedFile is enough for the store to be refused with nullptr.
    QVERIFY(!cache.store(pathOf(1), stampOf(large.size()), large, -1, 1));
    QVERIFY(!cache.find(pathOf(1))); // the old content is gone too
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
    // Same size, new inode. Text, lines and encoding survive only when the bytes equal the old
    // ones, while the stamp becomes the new one in both rows.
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
    // Marking an entry suspect also sets its watch to -1.
    QCOMPARE(cache.find(pathOf(1))->watch, -1);
    QVERIFY(!cache.find(pathOf(2))->suspect);
    // markAllSuspect does the same to every held entry, including ones not marked before.
    cache.markAllSuspect();
    QVERIFY(cache.find(pathOf(2))->suspect);
    QCOMPARE(cache.find(pathOf(2))->watch, -1);
}

QTEST_GUILESS_MAIN(tst_FileCache)
#include "tst_filecache.moc"
