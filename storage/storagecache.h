#pragma once

#include "storage/filecache.h"
#include "storage/filehandle.h"
#include "storage/folderwatch.h"
#include "storage/pathlengths.h"
#include "storage/storage.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace StorageParts {
struct Context;
} // namespace StorageParts

// The cache and the reads behind the Storage façade: what the layer holds of each file,
// vouched for by the folder watch, the freshness numbers handles go by, and the stamps
// the layer knows. A read sees what waits to be written on top of the file (a deferred
// record run first, a rewrite not in place yet, a journal's unfolded lines).
class StorageCache
{
public:
    using Entry = CachedFile;
    using ReadState = Storage::ReadState;
    using Stamp = FileStamp;

    explicit StorageCache(const StorageParts::Context &parts);

    // What a read found: the entry (nullptr unless Readable; a Missing file has none).
    struct Found
    {
        Entry *entry = nullptr;
        ReadState state = ReadState::Missing;
        std::optional<Stamp> version() const
        {
            return entry ? std::optional<Stamp>(entry->stamp) : std::nullopt;
        }
    };
    // The file with any unfolded lines of its journal on top.
    Found lookup(const QString &path);
    // The same through a handle: what it holds while the file's number stays as it saw it.
    Found lookup(FileHandle &file);
    // The file alone, from the cache while the watch vouches for it, else from the disk.
    Found lookupFile(const QString &path);
    // See Storage::knownStamp(), isWatched() and isFile().
    std::optional<Stamp> knownStamp(const QString &path);
    std::optional<Stamp> knownStamp(FileHandle &file);
    bool isWatched(const QString &path);
    // See Storage::held() and stillHolds().
    FileHandle::Held held(const FileHandle &file) const;
    bool stillHolds(const FileHandle &file, const FileHandle::Held &held);
    bool isFile(const QString &path);
    QString textOf(const QString &path, Entry &entry);
    // A kept file's lines, split once and kept with it.
    const QStringList &linesOf(const QString &path, Entry &entry);

    void store(const QString &path, const Stamp &stamp, const QByteArray &bytes, int watch);
    // A stamp the layer gave its own write without a look (FileStamp::own()), made the
    // real one once a look finds the file as the layer left it; else as it is.
    Stamp onDisk(const QString &path, const Stamp &stamp);
    // What the layer holds of path as `from` is known as `to`.
    void restamp(const QString &path, const Stamp &from, const Stamp &to);
    // After a write the layer did not see.
    void invalidate(const QString &path);
    // What invalidate() forgets besides the cached file: the kept descriptors, the
    // permissions known, what the watch knows.
    void forgetKnown(const QString &path);
    // Files the layer itself last wrote owner-only, until anything else is seen of them.
    void rememberOwnerOnly(const QString &path, bool ownerOnly);
    // invalidate() then the watch's remember() of a file the layer holds no bytes of and
    // has just grown itself: the same, with fewer look-ups.
    void grownUncached(const QString &path, int watch, const Stamp &stamp)
    {
        forgetOwnerOnly(path);
        m_watch.rememberAnew(path, watch, true, stamp);
    }
    bool knownOwnerOnly(const QString &path) const
    {
        return m_ownerOnlyLengths.mayHold(path) && m_ownerOnly.contains(path);
    }

    FileCache &files() { return m_cache; }
    FolderWatch &watch() { return m_watch; }
    FreshnessBoard &fresh() { return m_fresh; }
    qsizetype handleCount() const { return m_fresh.size(); }
    quint64 readSystemCalls() const { return m_readCalls + m_watch.systemCalls(); }

private:
    // Whether what a look-up found stays so until its file's number advances: the file
    // itself from the cache, or no file, as a watch vouches for it.
    bool holdsUntilChanged(const QString &path, const Found &found);
    bool stillValid(const Entry &entry);
    // A stat that failed with error: a missing file, or one that cannot be looked at.
    Found lookedInVain(const QString &path, bool wasCached, int error, int watch);
    // Reads the file's bytes into the cache (native: its path for the system calls).
    Found readIn(const QString &path, const QByteArray &native, const Stamp &stamp, int watch);

    const StorageParts::Context &m_parts;
    // Before the cache and the watch, which advance its numbers.
    FreshnessBoard m_fresh;
    FileCache m_cache{&m_fresh};
    FolderWatch m_watch;
    QHash<QString, Stamp> m_convertedLogged;
    void forgetOwnerOnly(const QString &path)
    {
        if (m_ownerOnlyLengths.mayHold(path) && m_ownerOnly.remove(path))
            m_ownerOnlyLengths.remove(path);
    }
    QSet<QString> m_ownerOnly;
    PathLengths m_ownerOnlyLengths; // of m_ownerOnly's
    quint64 m_readCalls = 0;
};
