#include "core/linetexts.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

// The read path: the cache, vouched for by the folder watch, with a staged rewrite's
// new bytes or a journal's unfolded lines on top.

StorageCache::StorageCache(const StorageParts::Context &parts)
    : m_parts(parts)
    , m_watch(
          [this](const QString &path) {
              m_cache.markSuspect(path);
              m_parts.appends->closeKept(path);
          },
          [this] {
              m_cache.markAllSuspect();
              m_parts.appends->closeAllKept();
          },
          &m_fresh)
{
    // A file written in place is still the file a kept append descriptor writes to: kept,
    // looked at before its next append. Closing it would tell the watch of one more write
    // (the close of a descriptor that wrote), and so on at every turn.
    m_watch.setWrittenInPlace([this](const QString &path) {
        m_cache.markSuspect(path);
        m_parts.appends->writtenInPlace(path);
    });
}

StorageCache::Found StorageCache::lookup(const QString &path)
{
    m_parts.appends->runDeferred(path);
    if (m_parts.rewrites->removalPending(path))
        return {nullptr, ReadState::Missing};
    if (Entry *staged = m_parts.rewrites->stagedView(path))
        return {staged, ReadState::Readable};
    const Found file = lookupFile(path);
    if (file.state == ReadState::Unreadable)
        return file;
    // The unfolded lines are read on top of the file; nothing is rewritten for a read.
    if (Entry *view = m_parts.appends->unfoldedView(path, file.entry))
        return {view, ReadState::Readable};
    return file;
}

StorageCache::Found StorageCache::lookup(FileHandle &file)
{
    m_watch.checkUnlessDelivered(); // the news it waits for may be the file's own
    if (file.m_storage != m_parts.facade->generation() || !file.m_freshness) {
        file.m_freshness = m_fresh.of(file.m_path);
        file.m_storage = m_parts.facade->generation();
        file.m_seen = 0;
    }
    const quint64 number = *file.m_freshness;
    if (file.m_seen == number) {
        if (!file.m_entry)
            return {nullptr, ReadState::Missing};
        m_cache.touch(*file.m_entry);
        return {file.m_entry, ReadState::Readable};
    }
    const Found found = lookup(file.m_path);
    // A look-up that changed what is known of the file (read it in, ran its deferred
    // work) is taken at its word only once the file's number stands still.
    const bool holds = *file.m_freshness == number && holdsUntilChanged(file.m_path, found);
    file.m_seen = holds ? number : 0;
    file.m_entry = holds ? found.entry : nullptr;
    return found;
}

FileHandle::Held StorageCache::held(const FileHandle &file) const
{
    const quint64 generation = m_parts.facade->generation();
    if (file.m_storage != generation || !file.m_freshness || file.m_seen == 0 ||
        *file.m_freshness != file.m_seen)
        return {};
    return {file.m_freshness.get(), file.m_seen, generation};
}

bool StorageCache::stillHolds(const FileHandle &file, const FileHandle::Held &held)
{
    m_watch.checkUnlessDelivered(); // the news it waits for may be the file's own
    const quint64 generation = m_parts.facade->generation();
    return held.number && held.storage == generation && file.m_storage == generation &&
           file.m_freshness.get() == held.number && file.m_seen == held.seen && *held.number == held.seen;
}

bool StorageCache::holdsUntilChanged(const QString &path, const Found &found)
{
    if (found.state == ReadState::Missing) {
        const FolderWatch::Known *known = m_watch.known(path);
        return !found.entry && known && !known->isFile;
    }
    if (found.state != ReadState::Readable || !found.entry)
        return false;
    const Entry &entry = *found.entry;
    // Only a watched file: one looked at once a turn (no watch, a link) is not vouched for.
    return !entry.transient && !entry.suspect && entry.watch >= 0 && m_cache.find(path) == &entry;
}

bool StorageCache::stillValid(const Entry &entry)
{
    if (entry.suspect)
        return false;
    if (entry.watch >= 0)
        return true;
    return entry.checkedTurn == m_watch.currentTurn();
}

std::optional<StorageCache::Stamp> StorageCache::knownStamp(const QString &path)
{
    if (m_parts.rewrites->removalPending(path))
        return std::nullopt;
    if (const std::optional<Stamp> view = m_parts.rewrites->viewStamp(path))
        return view;
    m_watch.checkUnlessDelivered();
    Entry *entry = m_cache.find(path);
    if (entry && stillValid(*entry))
        return entry->stamp;
    if (const FolderWatch::Known *known = m_watch.known(path)) {
        if (!known->isFile)
            return std::nullopt;
        if (known->stamp.size >= 0)
            return known->stamp;
    }
    int watch = m_watch.watchFolderOf(path);
    ++m_readCalls;
    struct stat st
    {
    };
    bool viaLink = false;
    std::optional<Stamp> stamp;
    if (FileIo::statThrough(FileIo::nativePath(path), st, &viaLink) == 0 && S_ISREG(st.st_mode))
        stamp = FileStamp::fromStat(st);
    if (viaLink)
        watch = -1; // the folder's watch says nothing of the file a link names
    if (entry && stamp == entry->stamp && !entry->racy) {
        entry->suspect = false;
        entry->watch = watch;
        entry->checkedTurn = m_watch.currentTurn();
    }
    m_watch.remember(path, watch, stamp.has_value(), stamp.value_or(Stamp{}));
    return stamp;
}

std::optional<StorageCache::Stamp> StorageCache::knownStamp(FileHandle &file)
{
    // What the handle holds is the file itself, nothing staged or journalled over it: a
    // look-up (from memory, unless the file changed) brings it up to date.
    lookup(file);
    if (file.m_seen == *file.m_freshness)
        return file.m_entry ? std::optional<Stamp>(file.m_entry->stamp) : std::nullopt;
    return knownStamp(file.m_path);
}

bool StorageCache::isWatched(const QString &path)
{
    const Entry *entry = m_cache.find(path);
    if (entry && entry->watch >= 0 && stillValid(*entry))
        return true;
    return m_watch.known(path) != nullptr; // only watched paths are remembered
}

StorageCache::Found StorageCache::lookupFile(const QString &path)
{
    m_watch.checkUnlessDelivered(); // nothing else would deliver them before this read
    Entry *cached = m_cache.find(path);
    if (cached && stillValid(*cached)) {
        m_cache.touch(*cached);
        return {cached, ReadState::Readable};
    }
    if (const FolderWatch::Known *known = m_watch.known(path); known && !known->isFile)
        return {nullptr, ReadState::Missing};
    // Watched before the look: a change after it is notified.
    int watch = m_watch.watchFolderOf(path);
    const QByteArray native = FileIo::nativePath(path);
    struct stat st
    {
    };
    ++m_readCalls;
    bool viaLink = false;
    const int statResult = FileIo::statThrough(native, st, &viaLink);
    const int error = errno;
    if (viaLink)
        watch = -1; // the file a link names is looked at every turn
    if (statResult != 0)
        return lookedInVain(path, cached != nullptr, error, watch);
    if (S_ISDIR(st.st_mode)) {
        m_watch.remember(path, watch, false, Stamp{});
        return {nullptr, ReadState::Missing};
    }
    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device: opening it could block the bot for good.
        m_parts.reports->report(StorageProblem::Read, path, QStringLiteral("not a regular file"));
        return {nullptr, ReadState::Unreadable};
    }
    const Stamp stamp = FileStamp::fromStat(st);
    // The file as the layer's own last write left it, no news of it since: what stands
    // for it by the stamp given then (a kept descriptor, an append's tail) goes on.
    if (const FolderWatch::Known *known = m_watch.known(path);
        known && known->isFile && known->stamp.isOwn() && known->stamp.size == stamp.size &&
        known->stamp.inode == stamp.inode && known->stamp.device == stamp.device && watch >= 0)
        restamp(path, known->stamp, stamp);
    // The version held stands for the file as it is now.
    const auto heldStands = [&] {
        m_cache.touch(*cached);
        cached->suspect = false;
        cached->checkedTurn = m_watch.currentTurn();
        cached->watch = watch;
        if (watch >= 0)
            m_watch.depend(watch, path);
        return Found{cached, ReadState::Readable};
    };
    if (cached && !cached->racy && cached->stamp == stamp)
        return heldStands();
    // The version held, only too recent when it was stored to be taken at its stamp's word
    // (the layer's own write just before, a file read right after a change): compared with
    // the file instead of read again into memory of its size, which a long list pays for.
    if (cached && !cached->transient && cached->stamp == stamp && cached->bytes.size() == stamp.size) {
        m_readCalls += 3;
        if (FileIo::holdsExactly(native, cached->bytes)) {
            cached->racy = stamp.isRecent();
            m_watch.remember(path, watch, true, stamp);
            m_parts.reports->resolved(StorageProblem::Read, path);
            return heldStands();
        }
    }
    return readIn(path, native, stamp, watch);
}

StorageCache::Found StorageCache::lookedInVain(const QString &path, bool wasCached, int error, int watch)
{
    if (wasCached)
        m_cache.erase(path);
    if (error == ENOENT || error == ENOTDIR) {
        m_parts.reports->resolved(StorageProblem::Read, path);
        m_watch.remember(path, watch, false, Stamp{});
        return {nullptr, ReadState::Missing};
    }
    m_parts.reports->report(StorageProblem::Read, path, FileIo::errnoText(error));
    return {nullptr, ReadState::Unreadable};
}

StorageCache::Found StorageCache::readIn(const QString &path, const QByteArray &native, const Stamp &stamp,
                                         int watch)
{
    QByteArray bytes;
    m_readCalls += 3; // open, read, close (more for a large file)
    if (!FileIo::readWhole(native, stamp.size, bytes)) {
        m_parts.reports->report(StorageProblem::Read, path, FileIo::errnoText(errno));
        return {nullptr, ReadState::Unreadable};
    }
    m_parts.reports->resolved(StorageProblem::Read, path);
    store(path, stamp, bytes, watch);
    if (Entry *stored = m_cache.find(path))
        return {stored, ReadState::Readable};
    // Too large to keep: handed out once through an entry that the next read replaces.
    static Entry transient;
    transient = Entry{};
    transient.stamp = stamp;
    transient.racy = true;
    transient.bytes = bytes;
    transient.transient = true;
    return {&transient, ReadState::Readable};
}

void StorageCache::store(const QString &path, const Stamp &stamp, const QByteArray &bytes, int watch)
{
    // Another version (a chmod changes the ctime too): its permissions are not known.
    if (const Entry *held = m_cache.find(path); !held || held->stamp != stamp)
        forgetOwnerOnly(path);
    m_watch.remember(path, watch, true, stamp);
    m_cache.store(path, stamp, bytes, watch, m_watch.currentTurn());
}

StorageCache::Stamp StorageCache::onDisk(const QString &path, const Stamp &stamp)
{
    if (!stamp.isOwn())
        return stamp;
    m_watch.checkForChanges();
    const Entry *entry = m_cache.find(path);
    const FolderWatch::Known *known = m_watch.known(path);
    // Still what the layer holds, and no news named the file since it was written.
    if (!(entry && !entry->suspect && entry->stamp == stamp) &&
        !(known && known->isFile && known->stamp == stamp))
        return stamp;
    const std::optional<Stamp> now = FileStamp::of(path);
    if (!now || now->size != stamp.size || now->inode != stamp.inode || now->device != stamp.device)
        return stamp;
    restamp(path, stamp, *now);
    return *now;
}

void StorageCache::restamp(const QString &path, const Stamp &from, const Stamp &to)
{
    if (Entry *entry = m_cache.find(path); entry && entry->stamp == from) {
        entry->stamp = to;
        entry->racy = to.isRecent();
    }
    if (const FolderWatch::Known *known = m_watch.known(path); known && known->isFile && known->stamp == from)
        m_watch.remember(path, m_watch.watchFolderOf(path), true, to);
    m_parts.appends->restamp(path, from, to);
    m_parts.reports->carryBadLine(path, from, to);
}

void StorageCache::invalidate(const QString &path)
{
    forgetKnown(path);
    m_cache.erase(path);
}

void StorageCache::rememberOwnerOnly(const QString &path, bool ownerOnly)
{
    if (ownerOnly) {
        // Of use only beside a cached entry: as many as the cache holds.
        if (m_ownerOnly.size() >= FileCache::MaxEntries) {
            m_ownerOnly.clear();
            m_ownerOnlyLengths.clear();
        }
        const qsizetype before = m_ownerOnly.size();
        m_ownerOnly.insert(path);
        if (m_ownerOnly.size() != before)
            m_ownerOnlyLengths.add(path);
    } else {
        forgetOwnerOnly(path);
    }
}

void StorageCache::forgetKnown(const QString &path)
{
    m_parts.appends->closeKept(path);
    forgetOwnerOnly(path);
    m_watch.forget(path);
}

QString StorageCache::textOf(const QString &path, Entry &entry)
{
    if (!entry.text) {
        bool converted = false;
        entry.text = TextEncoding::decode(entry.bytes, &converted);
        if (converted && m_convertedLogged.value(path) != entry.stamp) {
            m_convertedLogged.insert(path, entry.stamp);
            qInfo("%s: read as a file written on Linux (UTF-8 or LF line ends)", qPrintable(path));
        }
    }
    return *entry.text;
}

const QStringList &StorageCache::linesOf(const QString &path, Entry &entry)
{
    if (!entry.lines) {
        // Unique in the process: a reader's serial from another storage instance (a test's
        // restart) never names these.
        static std::atomic<quint64> serials{0};
        entry.lines = LineTexts::splitLines(textOf(path, entry));
        entry.linesSerial = ++serials;
    }
    return *entry.lines;
}

bool StorageCache::isFile(const QString &path)
{
    m_parts.appends->runDeferred(path);
    if (m_parts.rewrites->removalPending(path))
        return false;
    if (m_parts.rewrites->isStaged(path))
        return true;
    if (m_parts.appends->hasUnfolded(path))
        return true;
    m_watch.checkUnlessDelivered();
    if (const Entry *entry = m_cache.find(path); entry && stillValid(*entry))
        return true;
    if (const FolderWatch::Known *known = m_watch.known(path))
        return known->isFile;
    int watch = m_watch.watchFolderOf(path);
    struct stat st
    {
    };
    ++m_readCalls;
    bool viaLink = false;
    const bool found = FileIo::statThrough(FileIo::nativePath(path), st, &viaLink) == 0;
    const bool missing = !found && (errno == ENOENT || errno == ENOTDIR);
    if (viaLink)
        watch = -1;
    const bool isFile = found && S_ISREG(st.st_mode);
    // Only what a later read would also find is remembered: a pipe or a file that
    // cannot be looked at is not a missing file, and its read must say unreadable.
    if (isFile || missing || (found && S_ISDIR(st.st_mode)))
        m_watch.remember(path, watch, isFile, isFile ? FileStamp::fromStat(st) : Stamp{});
    return isFile;
}

// --- the façade's reads ----------------------------------------------------------------

std::optional<Storage::Stamp> Storage::knownStamp(const QString &path)
{
    return m_cache->knownStamp(path);
}

std::optional<Storage::Stamp> Storage::knownStamp(FileHandle &file)
{
    return m_cache->knownStamp(file);
}

bool Storage::isWatched(const QString &path)
{
    return m_cache->isWatched(path);
}

FileHandle::Held Storage::held(const FileHandle &file) const
{
    return m_cache->held(file);
}

bool Storage::stillHolds(const FileHandle &file, const FileHandle::Held &held)
{
    return m_cache->stillHolds(file, held);
}

bool Storage::isFile(const QString &path)
{
    return m_cache->isFile(path);
}

void Storage::checkForChanges()
{
    m_cache->watch().checkForChanges();
}

void Storage::invalidate(const QString &path)
{
    m_cache->invalidate(path);
}

qsizetype Storage::handleCount() const
{
    return m_cache->handleCount();
}

quint64 Storage::readSystemCalls() const
{
    return m_cache->readSystemCalls();
}

Storage::ReadState Storage::readState(const QString &path)
{
    return m_cache->lookup(path).state;
}

QByteArray Storage::bytes(const QString &path, ReadState *state)
{
    const StorageCache::Found found = m_cache->lookup(path);
    if (state)
        *state = found.state;
    return found.entry ? found.entry->bytes : QByteArray();
}

Storage::Read Storage::read(const QString &path)
{
    const StorageCache::Found found = m_cache->lookup(path);
    return {found.entry ? found.entry->bytes : QByteArray(), found.state, found.version()};
}

QString Storage::text(const QString &path, ReadState *state)
{
    const StorageCache::Found found = m_cache->lookup(path);
    if (state)
        *state = found.state;
    if (!found.entry)
        return {};
    return m_cache->textOf(path, *found.entry);
}

Storage::ReadState Storage::readState(FileHandle &file)
{
    return m_cache->lookup(file).state;
}

QByteArray Storage::bytes(FileHandle &file)
{
    const StorageCache::Found found = m_cache->lookup(file);
    return found.entry ? found.entry->bytes : QByteArray();
}

QString Storage::text(FileHandle &file)
{
    const StorageCache::Found found = m_cache->lookup(file);
    return found.entry ? m_cache->textOf(file.path(), *found.entry) : QString();
}

QStringList Storage::lines(FileHandle &file, quint64 *serial)
{
    const StorageCache::Found found = m_cache->lookup(file);
    if (serial)
        *serial = 0;
    CachedFile *entry = found.entry;
    if (!entry)
        return {};
    if (entry->transient)
        return LineTexts::splitLines(m_cache->textOf(file.path(), *entry));
    m_cache->linesOf(file.path(), *entry);
    if (serial)
        *serial = entry->linesSerial;
    return *entry->lines;
}

QStringList Storage::lines(const QString &path, ReadState *state)
{
    return lines(path, state, nullptr);
}

QStringList Storage::lines(const QString &path, ReadState *state, std::optional<Stamp> *version)
{
    const StorageCache::Found found = m_cache->lookup(path);
    if (state)
        *state = found.state;
    if (version)
        *version = found.version();
    CachedFile *entry = found.entry;
    if (!entry)
        return {};
    if (entry->transient)
        return LineTexts::splitLines(m_cache->textOf(path, *entry)); // not kept (too large): split each time
    return m_cache->linesOf(path, *entry);
}
