#pragma once

#include "core/textencoding.h"
#include "storage/filehandle.h"
#include "storage/filestamp.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

// What the storage layer holds of one file, with what it made of it.
struct CachedFile
{
    FileStamp stamp;
    bool racy = false;
    QByteArray bytes;
    std::optional<QString> text;
    std::optional<QStringList> lines;
    // Names the lines as they were split: kept while they only grow at their end by the
    // program's own appends, so a reader that went through them knows where to go on.
    quint64 linesSerial = 0;
    quint64 lastUse = 0;
    bool transient = false; // handed out once, not kept
    bool large = false;     // over FileCache::MaxCachedFile: counted apart
    std::optional<FileEncoding> encoding;
    bool suspect = false;    // a notification named it: its stamp is checked once
    int watch = -1;          // the folder watch that tells of its changes
    quint64 checkedTurn = 0; // without a watch: the event-loop turn of its last stat

    // The cache's own order of use (newest first); meaningless outside the cache.
    CachedFile *newer = nullptr;
    CachedFile *older = nullptr;
    const QString *path = nullptr;
};

// The files read lately, by path, within a budget of entries and of memory: the least
// recently used go first, each in constant time. Files larger than MaxCachedFile are
// large: they have a budget of their own, so a big command base read for every message
// is read and decoded once per change, not once per message, and does not push the
// small files out. A large file in use (looked at within the last InUse looks at any
// file) is never evicted for another one: several big files read for every message stay
// parsed side by side instead of taking turns.
class FileCache
{
public:
    // An 8 MB hand-edited file (one long line) is still small, so a timer over it does
    // not reread it every tick.
    static constexpr qint64 MaxCachedFile = 9 * 1024 * 1024;
    static constexpr qint64 Budget = 32 * 1024 * 1024;
    // Small files kept at most: a file written once per user (a day file of each
    // sender) does not leave an entry per user behind.
    static constexpr qsizetype MaxEntries = 512;
    // Large files out of use are kept while their bytes together stay within this.
    static constexpr qint64 LargeBudget = 64 * 1024 * 1024;
    // A message looks at a few dozen files: a file it reads is looked at far more often.
    static constexpr quint64 InUse = 1024;

    FileCache() = default;
    // Every change of an entry (stored, grown, suspect, gone) advances its file's number.
    explicit FileCache(FreshnessBoard *board)
        : m_board(board)
    {}
    FileCache(const FileCache &) = delete;
    FileCache &operator=(const FileCache &) = delete;

    CachedFile *find(const QString &path)
    {
        auto it = m_entries.find(path);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    void touch(CachedFile &entry);

    // Keeps bytes as the file's content at stamp, replacing what was held. Unchanged
    // content keeps its decoded text.
    CachedFile *store(const QString &path, const FileStamp &stamp, const QByteArray &bytes, int watch,
                      quint64 turn);
    // The entry's bytes grew by `more` (an append the layer made). Its lines, when split,
    // go on with those of `more` where that is whole lines of plain text after a line end
    // (a list of a line per user grows by a line, not split again whole).
    void grown(CachedFile &entry, const QByteArray &more);
    void erase(const QString &path);
    // A change was notified: the stamp of the file is checked before it is used again.
    void markSuspect(const QString &path);
    void markAllSuspect();

    qint64 cachedBytes() const { return m_cachedBytes; }
    qint64 largeBytes() const { return m_largeBytes; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    // One order of use: the small files' or the large files'.
    struct Order
    {
        CachedFile *newest = nullptr;
        CachedFile *oldest = nullptr;
        qsizetype count = 0;
    };
    Order &orderOf(const CachedFile &entry) { return entry.large ? m_largeOrder : m_smallOrder; }
    void link(CachedFile &entry);
    void unlink(CachedFile &entry);
    void evict();
    void forget(CachedFile &entry);
    // Lines split from before go on with those of added after them, or are dropped (split
    // again when asked) where added is not whole lines of plain text after a line end.
    static void extendLines(std::optional<QStringList> &lines, const QByteArray &before,
                            const QByteArray &added);
    bool inUse(const CachedFile &entry) const { return m_useCounter - entry.lastUse < InUse; }

    void advance(const QString &path)
    {
        if (m_board)
            m_board->advance(path);
    }

    // A path hashed as QHash hashes it, with the process's seed: std::hash<QString> passes
    // none, which takes Qt's slower keyed hash for every look-up.
    struct PathHash
    {
        size_t operator()(const QString &path) const noexcept { return qHash(path, QHashSeed::globalSeed()); }
    };

    FreshnessBoard *m_board = nullptr;
    std::unordered_map<QString, CachedFile, PathHash> m_entries; // nodes: an entry stays where it is
    Order m_smallOrder;
    Order m_largeOrder;
    qint64 m_cachedBytes = 0; // of the small files
    qint64 m_largeBytes = 0;
    quint64 m_useCounter = 0;
};
