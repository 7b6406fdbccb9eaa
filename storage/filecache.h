#pragma once

#include "core/textencoding.h"
#include "storage/filestamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What the storage layer holds of one file, with what it made of it.
struct CachedFile
{
    FileStamp stamp;
    bool racy = false;
    QByteArray bytes;
    std::optional<QString> text;
    std::optional<QStringList> lines;
    quint64 lastUse = 0;
    bool transient = false; // handed out once, not kept
    bool large = false;     // over FileCache::MaxCachedFile: counted apart
    std::optional<FileEncoding> encoding;
    bool suspect = false;    // a notification named it: its stamp is checked once
    int watch = -1;          // the folder watch that tells of its changes
    quint64 checkedTurn = 0; // without a watch: the event-loop turn of its last stat
};

// The files read lately, by path, within a memory budget: the least recently used go
// first. Files larger than MaxCachedFile are large: they have a budget of their own, so
// a big command base read for every message is read and decoded once per change, not
// once per message, and does not push the small files out.
class FileCache
{
public:
    // An 8 MB hand-edited file (one long line) is still small, so a timer over it does
    // not reread it every tick.
    static constexpr qint64 MaxCachedFile = 9 * 1024 * 1024;
    static constexpr qint64 Budget = 32 * 1024 * 1024;
    // Large files are kept while their bytes together stay within this, or within twice
    // the largest of them: the one used last is always kept, whatever its size, so memory
    // stays within a few times the size of the files in use.
    static constexpr qint64 LargeBudget = 64 * 1024 * 1024;

    CachedFile *find(const QString &path)
    {
        auto it = m_entries.find(path);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    void touch(CachedFile &entry) { entry.lastUse = ++m_useCounter; }

    // Keeps bytes as the file's content at stamp, replacing what was held. Unchanged
    // content keeps its decoded text.
    CachedFile *store(const QString &path, const FileStamp &stamp, const QByteArray &bytes, int watch,
                      quint64 turn);
    // The entry's bytes grew by `more` (an append the layer made).
    void grown(CachedFile &entry, const QByteArray &more);
    void erase(const QString &path);
    // A change was notified: the stamp of the file is checked before it is used again.
    void markSuspect(const QString &path);
    void markAllSuspect();

    qint64 cachedBytes() const { return m_cachedBytes; }
    qint64 largeBytes() const { return m_largeBytes; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    void evict();
    void forget(std::map<QString, CachedFile>::iterator it);

    std::map<QString, CachedFile> m_entries;
    qint64 m_cachedBytes = 0; // of the small files
    qint64 m_largeBytes = 0;
    quint64 m_useCounter = 0;
};
