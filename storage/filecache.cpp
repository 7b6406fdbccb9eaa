#include "storage/filecache.h"

#include <algorithm>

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
        forget(it);
    }
    entry.stamp = stamp;
    entry.racy = stamp.isRecent();
    entry.bytes = bytes;
    entry.lastUse = ++m_useCounter;
    entry.watch = watch;
    entry.checkedTurn = turn;
    entry.large = bytes.size() > MaxCachedFile;
    (entry.large ? m_largeBytes : m_cachedBytes) += bytes.size();
    CachedFile *stored = &m_entries.emplace(path, std::move(entry)).first->second;
    evict();
    return stored;
}

void FileCache::grown(CachedFile &entry, const QByteArray &more)
{
    entry.bytes += more;
    (entry.large ? m_largeBytes : m_cachedBytes) += more.size();
    evict();
}

void FileCache::forget(std::map<QString, CachedFile>::iterator it)
{
    (it->second.large ? m_largeBytes : m_cachedBytes) -= it->second.bytes.size();
    m_entries.erase(it);
}

void FileCache::erase(const QString &path)
{
    if (auto it = m_entries.find(path); it != m_entries.end())
        forget(it);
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
    const auto oldestOf = [this](bool large, qsizetype &count) {
        auto oldest = m_entries.end();
        count = 0;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.large != large)
                continue;
            ++count;
            if (oldest == m_entries.end() || it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        return oldest;
    };
    qsizetype count = 0;
    // Text and lines take about four times the bytes of a mostly-Cyrillic file.
    while (m_cachedBytes * 4 > Budget) {
        const auto oldest = oldestOf(false, count);
        if (count <= 1)
            break;
        forget(oldest);
    }
    while (m_largeBytes > LargeBudget) {
        qint64 largest = 0;
        for (const auto &[path, entry] : m_entries) {
            if (entry.large)
                largest = std::max<qint64>(largest, entry.bytes.size());
        }
        if (m_largeBytes <= 2 * largest)
            break;
        const auto oldest = oldestOf(true, count);
        if (count <= 1)
            break;
        forget(oldest);
    }
}
