/*
 * Keeps file contents in memory keyed by path, each with its stamp, a use count and decoded text
 * once a caller fills it in. store() replaces an entry, grown() appends to one, and markSuspect()
 * flags entries without dropping them; each change that adds bytes ends in evict(), which drops
 * least-recently-used entries while the byte total, weighted for decoded text, is over budget.
 */
#include "core/filecache.h"

CachedFile *FileCache::store(const QString &path, const FileStamp &stamp, const QByteArray &bytes, int watch,
                             quint64 turn)
{
    CachedFile entry;
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        // Unchanged content (a file read again while its stamp was too recent to
        // trust) keeps its decoded text, so its users see the same shared text.
        if (it->second.bytes == bytes) {
            entry.text = std::move(it->second.text);
            entry.lines = std::move(it->second.lines);
            entry.encoding = it->second.encoding;
        }
        // The old entry leaves first, so its bytes are never counted twice and the total stays
        // equal to the sum over the entries.
        m_cachedBytes -= it->second.bytes.size();
        m_entries.erase(it);
    }
    // A file over the size limit is not cached at all, and because the old entry was already
    // erased, the path is left with none.
    if (bytes.size() > MaxCachedFile)
        return nullptr;
    entry.stamp = stamp;
    entry.racy = stamp.isRecent();
    entry.bytes = bytes;
    // Each store takes a higher counter value, so the entry just stored is the last one evict()
    // picks.
    entry.lastUse = ++m_useCounter;
    entry.watch = watch;
    entry.checkedTurn = turn;
    m_cachedBytes += bytes.size();
    CachedFile *stored = &m_entries.emplace(path, std::move(entry)).first->second;
    evict();
    return stored;
}

void FileCache::grown(CachedFile &entry, const QByteArray &more)
{
    entry.bytes += more;
    m_cachedBytes += more.size();
    evict();
}

void FileCache::erase(const QString &path)
{
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        m_cachedBytes -= it->second.bytes.size();
        m_entries.erase(it);
    }
}

void FileCache::markSuspect(const QString &path)
{
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        it->second.suspect = true;
        it->second.watch = -1;
    }
}

void FileCache::markAllSuspect()
{
    for (auto &[path, entry] : m_entries) {
        entry.suspect = true;
        entry.watch = -1;
    }
}

void FileCache::evict()
{
    // Text and lines take about four times the bytes of a mostly-Cyrillic file.
    while (m_cachedBytes * 4 > Budget && m_entries.size() > 1) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        m_cachedBytes -= oldest->second.bytes.size();
        m_entries.erase(oldest);
    }
}
