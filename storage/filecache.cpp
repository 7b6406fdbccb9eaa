#include "storage/filecache.h"

#include "core/linetexts.h"

#include <algorithm>

void FileCache::link(CachedFile &entry)
{
    Order &order = orderOf(entry);
    entry.older = order.newest;
    entry.newer = nullptr;
    if (order.newest)
        order.newest->newer = &entry;
    order.newest = &entry;
    if (!order.oldest)
        order.oldest = &entry;
    ++order.count;
}

void FileCache::unlink(CachedFile &entry)
{
    Order &order = orderOf(entry);
    (entry.newer ? entry.newer->older : order.newest) = entry.older;
    (entry.older ? entry.older->newer : order.oldest) = entry.newer;
    entry.newer = nullptr;
    entry.older = nullptr;
    --order.count;
}

void FileCache::touch(CachedFile &entry)
{
    entry.lastUse = ++m_useCounter;
    if (orderOf(entry).newest != &entry) {
        unlink(entry);
        link(entry);
    }
}

CachedFile *FileCache::store(const QString &path, const FileStamp &stamp, const QByteArray &bytes, int watch,
                             quint64 turn)
{
    advance(path);
    auto [it, added] = m_entries.try_emplace(path);
    CachedFile &entry = it->second;
    if (!added) {
        unlink(entry);
        (entry.large ? m_largeBytes : m_cachedBytes) -= entry.bytes.size();
        // Unchanged content (a file read again while its stamp was too recent to
        // trust) keeps its decoded text, so its users see the same shared text.
        const bool unchanged = entry.bytes == bytes;
        CachedFile fresh;
        if (unchanged) {
            fresh.text = std::move(entry.text);
            fresh.lines = std::move(entry.lines);
            fresh.linesSerial = entry.linesSerial;
            fresh.encoding = entry.encoding;
        } else if (entry.lines && bytes.size() > entry.bytes.size() && bytes.startsWith(entry.bytes)) {
            // Lines added at the end since (another user's line in a list of a line each):
            // the lines split before go on, the new ones split after them.
            fresh.lines = std::move(entry.lines);
            extendLines(fresh.lines, entry.bytes, bytes.sliced(entry.bytes.size()));
            if (fresh.lines) {
                fresh.linesSerial = entry.linesSerial;
                fresh.encoding = entry.encoding;
            }
        }
        entry = std::move(fresh);
    }
    entry.path = &it->first;
    entry.stamp = stamp;
    entry.racy = stamp.isRecent();
    entry.bytes = bytes;
    entry.lastUse = ++m_useCounter;
    entry.watch = watch;
    entry.checkedTurn = turn;
    entry.large = bytes.size() > MaxCachedFile;
    (entry.large ? m_largeBytes : m_cachedBytes) += bytes.size();
    link(entry);
    evict();
    return &entry;
}

void FileCache::extendLines(std::optional<QStringList> &lines, const QByteArray &before,
                            const QByteArray &added)
{
    if (!lines)
        return;
    // Text in plain ASCII decodes alike in every encoding the file may have and cannot
    // change which one it is read in; after a CR LF, its lines are split as they would be
    // in the whole file. The whole file has a CR, so its bare LFs stay as they are.
    const bool plainLines =
        before.endsWith("\r\n") && added.endsWith("\r\n") &&
        std::all_of(added.cbegin(), added.cend(), [](char c) { return quint8(c) >= 1 && quint8(c) <= 0x7F; });
    if (plainLines)
        lines->append(LineTexts::splitLines(QString::fromLatin1(added)));
    else
        lines.reset();
}

void FileCache::grown(CachedFile &entry, const QByteArray &more)
{
    entry.text.reset();
    extendLines(entry.lines, entry.bytes, more);
    advance(*entry.path);
    entry.bytes += more;
    (entry.large ? m_largeBytes : m_cachedBytes) += more.size();
    evict();
}

void FileCache::forget(CachedFile &entry)
{
    advance(*entry.path);
    unlink(entry);
    (entry.large ? m_largeBytes : m_cachedBytes) -= entry.bytes.size();
    m_entries.erase(*entry.path);
}

void FileCache::erase(const QString &path)
{
    if (auto it = m_entries.find(path); it != m_entries.end())
        forget(it->second);
}

void FileCache::markSuspect(const QString &path)
{
    advance(path);
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        it->second.suspect = true;
        it->second.watch = -1;
    }
}

void FileCache::markAllSuspect()
{
    if (m_board)
        m_board->advanceAll();
    for (auto &[path, entry] : m_entries) {
        entry.suspect = true;
        entry.watch = -1;
    }
}

void FileCache::evict()
{
    // Text and lines take about four times the bytes of a mostly-Cyrillic file. The one
    // used last always stays.
    while (m_smallOrder.count > 1 && (m_cachedBytes * 4 > Budget || m_smallOrder.count > MaxEntries))
        forget(*m_smallOrder.oldest);
    while (m_largeOrder.count > 1 && m_largeBytes > LargeBudget && !inUse(*m_largeOrder.oldest))
        forget(*m_largeOrder.oldest);
}
