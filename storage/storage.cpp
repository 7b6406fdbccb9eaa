#include "storage/storage.h"

#include "core/cp1251.h"
#include "core/linetexts.h"
#include "core/namedtimer.h"
#include "storage/appendfile.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/ownerpermissions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<Storage> g_defaultStorage;
Storage *g_installedStorage = nullptr;
// The marks of writes a reply may tell of (Storage::writtenMark()), and who hears of them.
quint64 g_writtenMark = 0;
quint64 g_durableMark = 0;
using DurableListeners = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;
// Never destroyed: a default instance destroyed at exit still tells them.
DurableListeners &durableListeners()
{
    static auto *listeners = new DurableListeners;
    return *listeners;
}
std::function<bool(const QString &)> g_removalRefused; // tests

bool removalRefused(const QString &path)
{
    return g_removalRefused && g_removalRefused(path);
}

// Characters encoded and written at a time by a long append.
constexpr qsizetype AppendPiece = 64 * 1024;
// Appends remembered per path (what the layer's own last append left there): the files
// appended to again and again, not one per user who ever wrote.
constexpr qsizetype MaxAppendedPaths = 4096;

bool endsWithLineEnd(QByteArrayView bytes)
{
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

// The journal's view of the layer: the file calls it needs, nothing else of Storage.
class JournalFilesOf final : public JournalFiles
{
public:
    explicit JournalFilesOf(Storage &storage)
        : m_storage(storage)
    {}
    void changed(const QString &path) override { m_storage.invalidate(path); }
    void replaced(const QString &path, int fd, qint64 size) override
    {
        m_storage.watchReplaced(path, fd, size);
    }
    bool read(const QString &path, QByteArray *bytes) override
    {
        Storage::ReadState state = Storage::ReadState::Missing;
        *bytes = m_storage.bytes(path, &state);
        return state != Storage::ReadState::Unreadable;
    }
    void rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly) override
    {
        QString error;
        m_storage.rewrite(path, bytes, ownerOnly, &error);
    }
    void syncLater(SyncRound round) override { m_storage.syncWithNextTick(std::move(round)); }

private:
    Storage &m_storage;
};

void flushWhenQuitting(Storage *storage)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, storage, &Storage::flushAll);
}

} // namespace

// --- the instance ---------------------------------------------------------------------

Storage::Storage()
    : m_watch([this](const QString &path) { m_cache.markSuspect(path); },
              [this] { m_cache.markAllSuspect(); })
    , m_deferred([this](const QString &path, const QString &text, bool ownerOnly) {
        appendText(path, text, ownerOnly, nullptr);
    })
{
    static quint64 instances = 0;
    m_generation = ++instances;
    // Under a file-size limit (ulimit -f, a service's LimitFSIZE) a write past it would
    // kill the bot; ignored, it fails with EFBIG and goes the way of a full disk.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

Storage::~Storage()
{
    // What was synced or is being synced is let be; nothing more is renamed (a discarded
    // instance is a killed process). The replies waiting for it go.
    m_closing = true;
    m_staged.clear();
    if (m_turnQueued)
        submitTurn();
    m_worker.finish();
    for (const Replaced &replaced : std::as_const(m_replaced))
        ::close(replaced.fd);
    if (g_installedStorage == this)
        g_installedStorage = nullptr;
}

Storage &Storage::instance()
{
    if (g_installedStorage)
        return *g_installedStorage;
    if (!g_defaultStorage) {
        g_defaultStorage.reset(new Storage);
        flushWhenQuitting(g_defaultStorage.get());
    }
    return *g_defaultStorage;
}

void Storage::setInstance(Storage *storage)
{
    if (storage == g_installedStorage)
        return;
    if (QCoreApplication *app = QCoreApplication::instance(); app && g_installedStorage)
        QObject::disconnect(app, &QCoreApplication::aboutToQuit, g_installedStorage, &Storage::flushAll);
    g_installedStorage = storage;
    if (storage)
        flushWhenQuitting(storage);
}

void Storage::discard()
{
    // A killed process leaves its journals as they are.
    if (g_installedStorage) {
        g_installedStorage->m_deferred.drop();
        setInstance(nullptr);
    }
    if (!g_defaultStorage)
        return;
    g_defaultStorage->m_deferred.drop();
    g_defaultStorage.reset();
}

void Storage::setNotificationsForTest(bool on)
{
    FolderWatch::setNotificationsForTest(on);
}

void Storage::setRemovalRefusedForTest(std::function<bool(const QString &path)> refused)
{
    g_removalRefused = std::move(refused);
}

int Storage::tighten(const QStringList &paths)
{
    return OwnerPermissions::tighten(paths);
}

// --- reading --------------------------------------------------------------------------

Storage::Entry *Storage::lookup(const QString &path, ReadState &state)
{
    runDeferred(path);
    if (Entry *staged = stagedView(path)) {
        state = ReadState::Readable;
        return staged;
    }
    Entry *file = lookupFile(path, state);
    if (m_journals.empty() || state == ReadState::Unreadable)
        return file;
    auto it = m_journals.find(path);
    if (it == m_journals.end() || !it->second->hasRecords())
        return file;
    // The unfolded lines are read on top of the file; nothing is rewritten for a read.
    state = ReadState::Readable;
    return it->second->view(file ? file->bytes : QByteArray(), file ? file->stamp : Stamp{});
}

bool Storage::stillValid(const Entry &entry)
{
    if (entry.suspect)
        return false;
    if (entry.watch >= 0)
        return true;
    return entry.checkedTurn == m_watch.currentTurn();
}

std::optional<Storage::Stamp> Storage::knownStamp(const QString &path)
{
    if (const Staged *staged = m_staged.empty() ? nullptr : findStaged(path))
        return staged->viewStamp;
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

bool Storage::isWatched(const QString &path)
{
    const Entry *entry = m_cache.find(path);
    if (entry && entry->watch >= 0 && stillValid(*entry))
        return true;
    return m_watch.known(path) != nullptr; // only watched paths are remembered
}

Storage::Entry *Storage::lookupFile(const QString &path, ReadState &state)
{
    m_watch.checkUnlessDelivered(); // nothing else would deliver them before this read
    Entry *cached = m_cache.find(path);
    if (cached && stillValid(*cached)) {
        m_cache.touch(*cached);
        state = ReadState::Readable;
        return cached;
    }
    if (const FolderWatch::Known *known = m_watch.known(path); known && !known->isFile) {
        state = ReadState::Missing;
        return nullptr;
    }
    // Watched before the look: a change after it is notified.
    int watch = m_watch.watchFolderOf(path);
    const QByteArray native = FileIo::nativePath(path);
    struct stat st
    {
    };
    ++m_readCalls;
    bool viaLink = false;
    const int statResult = FileIo::statThrough(native, st, &viaLink);
    if (viaLink)
        watch = -1; // the file a link names is looked at every turn
    if (statResult != 0) {
        const int error = errno;
        if (cached)
            m_cache.erase(path);
        if (error == ENOENT || error == ENOTDIR) {
            state = ReadState::Missing;
            resolved(Problem::Read, path);
            m_watch.remember(path, watch, false, Stamp{});
        } else {
            state = ReadState::Unreadable;
            report(Problem::Read, path, FileIo::errnoText(error));
        }
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        state = ReadState::Missing;
        m_watch.remember(path, watch, false, Stamp{});
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device: opening it could block the bot for good.
        state = ReadState::Unreadable;
        report(Problem::Read, path, QStringLiteral("not a regular file"));
        return nullptr;
    }
    const Stamp stamp = FileStamp::fromStat(st);
    if (cached && !cached->racy && cached->stamp == stamp) {
        m_cache.touch(*cached);
        cached->suspect = false;
        cached->checkedTurn = m_watch.currentTurn();
        cached->watch = watch;
        if (watch >= 0)
            m_watch.depend(watch, path);
        state = ReadState::Readable;
        return cached;
    }
    QByteArray bytes;
    m_readCalls += 3; // open, read, close (more for a large file)
    if (!FileIo::readWhole(native, stamp.size, bytes)) {
        state = ReadState::Unreadable;
        report(Problem::Read, path, FileIo::errnoText(errno));
        return nullptr;
    }
    resolved(Problem::Read, path);
    state = ReadState::Readable;
    store(path, stamp, bytes, watch);
    if (Entry *stored = m_cache.find(path))
        return stored;
    // Too large to keep: handed out once through an entry that the next read replaces.
    static Entry transient;
    transient = Entry{};
    transient.stamp = stamp;
    transient.racy = true;
    transient.bytes = bytes;
    transient.transient = true;
    return &transient;
}

void Storage::store(const QString &path, const Stamp &stamp, const QByteArray &bytes, int watch)
{
    // Another version (a chmod changes the ctime too): its permissions are not known.
    if (const Entry *held = m_cache.find(path); !held || held->stamp != stamp)
        m_ownerOnly.remove(path);
    m_watch.remember(path, watch, true, stamp);
    m_cache.store(path, stamp, bytes, watch, m_watch.currentTurn());
}

void Storage::checkForChanges()
{
    m_watch.checkForChanges();
}

void Storage::invalidate(const QString &path)
{
    m_ownerOnly.remove(path);
    m_watch.forget(path);
    m_cache.erase(path);
}

Storage::ReadState Storage::readState(const QString &path)
{
    ReadState state = ReadState::Missing;
    lookup(path, state);
    return state;
}

QByteArray Storage::bytes(const QString &path, ReadState *state)
{
    ReadState found = ReadState::Missing;
    const Entry *entry = lookup(path, found);
    if (state)
        *state = found;
    return entry ? entry->bytes : QByteArray();
}

QByteArray Storage::bytes(const QString &path, ReadState *state, std::optional<Stamp> *version)
{
    ReadState found = ReadState::Missing;
    const Entry *entry = lookup(path, found);
    if (state)
        *state = found;
    *version = entry ? std::optional<Stamp>(entry->stamp) : std::nullopt;
    return entry ? entry->bytes : QByteArray();
}

QString Storage::text(const QString &path, ReadState *state)
{
    ReadState found = ReadState::Missing;
    Entry *entry = lookup(path, found);
    if (state)
        *state = found;
    if (!entry)
        return {};
    return textOf(path, *entry);
}

QString Storage::textOf(const QString &path, Entry &entry)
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

QStringList Storage::lines(const QString &path, ReadState *state)
{
    return lines(path, state, nullptr);
}

QStringList Storage::lines(const QString &path, ReadState *state, std::optional<Stamp> *version)
{
    ReadState found = ReadState::Missing;
    Entry *entry = lookup(path, found);
    if (state)
        *state = found;
    if (version)
        *version = entry ? std::optional<Stamp>(entry->stamp) : std::nullopt;
    if (!entry)
        return {};
    const QString whole = textOf(path, *entry);
    if (entry->transient)
        return LineTexts::splitLines(whole); // not kept (too large): split each time
    if (!entry->lines)
        entry->lines = LineTexts::splitLines(whole);
    return *entry->lines;
}

bool Storage::isFile(const QString &path)
{
    runDeferred(path);
    if (isStaged(path))
        return true;
    if (auto it = m_journals.find(path); it != m_journals.end() && it->second->hasRecords())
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

// --- writing --------------------------------------------------------------------------

bool Storage::rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    return rewriteChecked(path, bytes, nullptr, nullptr, ownerOnly, error);
}

bool Storage::rewriteFrom(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &from,
                          bool *stale, bool ownerOnly, QString *error, const Settled &settled)
{
    return rewriteChecked(path, bytes, &from, stale, ownerOnly, error, settled);
}

bool Storage::rewriteChecked(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                             bool *stale, bool ownerOnly, QString *error, const Settled &settled)
{
    // A record's rewrite (the tick's work, or a deferred record a reader ran) is staged:
    // synced by the next tick's round off the event loop, renamed after it. Any other is
    // on the disk when this returns (its writer, and whoever reads the file next, count on
    // that): renamed at once, its new file and its name synced by the turn's round.
    // A staged rewrite of the same path is replaced by a staged one, else put in place
    // first.
    const bool staging = (m_staging || m_recordWork > 0) && QCoreApplication::instance();
    if (staging) {
        runDeferred(path);
        if (auto it = m_journals.find(path);
            it != m_journals.end() && (it->second->hasRecords() || it->second->folding()))
            it->second->fold();
    } else {
        flushPending(path);
    }
    Staged *prior = staging ? findStaged(path) : nullptr;
    // Read through the staged view: made over the version the staged file goes over.
    std::optional<Stamp> overPrior;
    if (from && prior && *from == std::optional<Stamp>(prior->viewStamp))
        overPrior = prior->base;
    if (overPrior)
        from = &overPrior;
    if (stale)
        *stale = false;
    // Late bytes in a file the last rewrite replaced go in first: the check below then
    // finds the file changed and the caller merges them.
    takeLateWrites(path, false);
    QString reason;
    const auto fail = [&](Problem problem) {
        report(problem, path, reason);
        if (error)
            *error = reason;
        return false;
    };
    // Another program replaced or changed the file since it was read: what was made of
    // that read must not go over the new version. Nothing is written or reported; the
    // caller reads again.
    const auto changedSinceRead = [&] {
        if (!from)
            return false;
        if (stampOf(path) == *from)
            return false;
        invalidate(path);
        if (stale)
            *stale = true;
        if (error)
            *error = QStringLiteral("%1 changed since it was read").arg(path);
        return true;
    };
    if (changedSinceRead())
        return false;
    if (prior ? prior->bytes == bytes && prior->ownerOnly == ownerOnly
              : holdsAlready(path, bytes, ownerOnly)) {
        if (settled)
            settled(AtomicWrite::Outcome::Written);
        return true;
    }
    struct stat st
    {
    };
    if (::stat(FileIo::nativePath(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            reason = QStringLiteral("%1 is a folder").arg(path);
            return fail(Problem::Write);
        }
        // What cannot be read was never taken in, so writing over it would lose it.
        bool readable = S_ISREG(st.st_mode);
        if (readable) {
            const Entry *entry = m_cache.find(path);
            if (!entry || entry->stamp != FileStamp::fromStat(st)) {
                const int fd =
                    ::open(FileIo::nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                readable = fd >= 0;
                if (fd >= 0)
                    ::close(fd);
            }
        }
        if (!readable) {
            reason = QStringLiteral("the file there cannot be read");
            return fail(Problem::KeptUnreadable);
        }
    }
    QStringList newFolders;
    if (!FileIo::makeParent(path, &reason, &newFolders))
        return fail(Problem::Write);
    const int watch = m_watch.watchFolderOf(path);
    if (staging)
        return stage(path, bytes, from, ownerOnly, settled, newFolders, watch, &reason) ||
               fail(Problem::Write);
    std::optional<Stamp> written;
    // Looked at once more just before the rename, and the file replaced once more after it.
    // In place at once; its data and name are synced by the turn's round, off the event
    // loop, and until then the version it replaced is kept for a restart to put back.
    int replacedFd = -1;
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        from ? AtomicWrite::writeFrom(path, bytes, ownerOnly, *from, &written, &reason, &replacedFd, &later)
             : AtomicWrite::write(path, bytes, ownerOnly, nullptr, &written, &reason, &later);
    if (replacedFd >= 0)
        watchReplaced(path, replacedFd, (*from)->size);
    switch (outcome) {
    case AtomicWrite::Outcome::Stale:
        invalidate(path);
        if (stale)
            *stale = true;
        if (error)
            *error = QStringLiteral("%1 changed since it was read").arg(path);
        return false;
    case AtomicWrite::Outcome::Failed:
        return fail(Problem::Write);
    case AtomicWrite::Outcome::Written:
        break;
    }
    rewritten(path, bytes, written, watch, ownerOnly);
    later.addFolderOf(path);
    for (const QString &folder : std::as_const(newFolders))
        later.addFolderOf(folder);
    toRound(std::move(later));
    if (settled)
        settled(AtomicWrite::Outcome::Written);
    return true;
}

void Storage::rewritten(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &written,
                        int watch, bool ownerOnly)
{
    resolved(Problem::Write, path);
    resolved(Problem::KeptUnreadable, path);
    // What is there now is known to be these bytes only when it is the file just written
    // (another program may have put its own there since) and no link names it.
    const std::optional<Stamp> stamp = stampOf(path);
    if (stamp && written && stamp->inode == written->inode && stamp->device == written->device) {
        store(path, *stamp, bytes, FileIo::isLink(FileIo::nativePath(path)) ? -1 : watch);
        if (ownerOnly) {
            // Of use only beside a cached entry: as many as the cache holds.
            if (m_ownerOnly.size() >= FileCache::MaxEntries)
                m_ownerOnly.clear();
            m_ownerOnly.insert(path);
        } else
            m_ownerOnly.remove(path);
    } else {
        invalidate(path);
    }
}

bool Storage::holdsAlready(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    if (ownerOnly && !m_ownerOnly.contains(path))
        return false; // its permissions are not known to be owner-only
    const Entry *cached = m_cache.find(path);
    if (!cached || cached->bytes != bytes)
        return false;
    // The same bytes as the layer holds: looked at (read again only when the layer
    // cannot vouch for what it holds) before the rewrite is left out.
    ReadState state = ReadState::Missing;
    const Entry *entry = lookupFile(path, state);
    return state == ReadState::Readable && entry && entry->bytes == bytes &&
           (!ownerOnly || m_ownerOnly.contains(path));
}

bool Storage::stage(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                    bool ownerOnly, const Settled &settled, const QStringList &newFolders, int watch,
                    QString *reason)
{
    auto file = std::make_unique<AtomicWrite::NewFile>();
    if (!file->open(path, ownerOnly, reason))
        return false;
    if (file->file().write(bytes) != bytes.size()) {
        *reason = file->file().errorString();
        file->cancel();
        return false;
    }
    if (!file->finishWriting(reason)) {
        file->cancel();
        return false;
    }
    Staged staged{path, std::move(file), bytes, watch, ownerOnly, std::nullopt, settled};
    if (from)
        staged.from = *from;
    // What the writer made his bytes from: what a merge would put his change onto.
    if (Staged *prior = findStaged(path)) {
        staged.base = prior->base;
        staged.baseBytes = prior->baseBytes;
        // Its bytes are in the new one (made over its view) or overwritten by it.
        prior->file->cancel();
        if (prior->settled)
            prior->settled(AtomicWrite::Outcome::Written);
        m_staged.remove_if([prior](const Staged &one) { return &one == prior; });
    } else {
        staged.base = from ? *from : stampOf(path);
        if (const Entry *held = m_cache.find(path);
            from && held && *from == std::optional<Stamp>(held->stamp))
            staged.baseBytes = held->bytes;
        else if (from && !*from)
            staged.baseBytes = QByteArray();
    }
    // Told apart from every version on disk (no file has a negative change time).
    static qint64 views = 0;
    staged.viewStamp = staged.base.value_or(Stamp{});
    staged.viewStamp.size = bytes.size();
    staged.viewStamp.ctimeNs = -++views;
    m_nextTick.add(staged.file->handle());
    for (const QString &folder : newFolders)
        m_nextTick.addFolderOf(folder);
    m_staged.push_back(std::move(staged));
    ensureTimer();
    return true;
}

void Storage::commitStaged(Staged &staged, bool synced)
{
    if (synced)
        staged.file->markSynced();
    std::optional<Stamp> written;
    QString reason;
    int replacedFd = -1;
    // Unsynced (a writer of path came first, or the round failed): in place at once, synced
    // by a round of its own.
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        staged.from ? staged.file->commit(&*staged.from, &written, &reason, nullptr, &replacedFd, &later)
                    : staged.file->commit(nullptr, &written, &reason, nullptr, nullptr, &later);
    if (!later.isEmpty())
        toRound(std::move(later));
    if (replacedFd >= 0)
        watchReplaced(staged.path, replacedFd, (*staged.from)->size);
    if (outcome == AtomicWrite::Outcome::Written) {
        rewritten(staged.path, staged.bytes, written, staged.watch, staged.ownerOnly);
        // The new file is what readers were given meanwhile: a bad line told of then is
        // no news, nor one of the version the writer kept the lines of.
        if (const std::optional<Stamp> now = stampOf(staged.path)) {
            m_reports.carryBadLine(staged.path, staged.viewStamp, *now);
            if (staged.carryFrom)
                m_reports.carryBadLine(staged.path, *staged.carryFrom, *now);
        }
        // The renamed name is synced by the next tick's round.
        m_nextTick.addFolderOf(staged.path);
        ensureTimer();
    } else {
        invalidate(staged.path);
    }
    // Another program's edit since the read is not a failure: its writer reads again.
    if (outcome == AtomicWrite::Outcome::Failed)
        report(Problem::Write, staged.path, reason);
    if (staged.settled)
        staged.settled(outcome);
    else if (outcome == AtomicWrite::Outcome::Stale)
        mergeStale(staged);
}

void Storage::mergeStale(const Staged &staged)
{
    const QString what =
        QStringLiteral("%1 changed while the program's change to it was written").arg(staged.path);
    QByteArray theirs;
    const std::optional<Stamp> now = stampOf(staged.path);
    const QByteArray &base = staged.baseBytes ? *staged.baseBytes : theirs;
    if (!staged.baseBytes || !now || !FileIo::readWhole(FileIo::nativePath(staged.path), now->size, theirs) ||
        !theirs.startsWith(base) || (!base.isEmpty() && !endsWithLineEnd(base))) {
        report(Problem::Write, staged.path, what + QStringLiteral(": not written"));
        return;
    }
    // Lines added after the version read (an append): they follow the change.
    QByteArray merged = staged.bytes;
    const QByteArray added = theirs.mid(base.size());
    if (!merged.isEmpty() && !added.isEmpty() && !endsWithLineEnd(merged))
        merged.append("\r\n");
    merged.append(added);
    const std::optional<Stamp> version = now;
    bool stale = false;
    QString error;
    if (!rewriteChecked(staged.path, merged, &version, &stale, staged.ownerOnly, &error) && !stale)
        report(Problem::Write, staged.path, what + QStringLiteral(": ") + error);
    else if (stale)
        report(Problem::Write, staged.path, what + QStringLiteral(": not written"));
}

void Storage::settleStaged(const QString &path)
{
    for (auto it = m_staged.begin(); it != m_staged.end(); ++it) {
        if (it->path != path)
            continue;
        Staged staged = std::move(*it);
        m_staged.erase(it);
        if (staged.settled) {
            // Its writer puts his change onto what the other writer leaves (a later tick).
            staged.file->cancel();
            staged.settled(AtomicWrite::Outcome::Stale);
            return;
        }
        // Its round may still be syncing a copy of the descriptor: the writer finds it in
        // place now, and a round of the writer's turn syncs it once more.
        commitStaged(staged, false);
        return;
    }
}

Storage::Staged *Storage::findStaged(const QString &path)
{
    for (Staged &staged : m_staged) {
        if (staged.path == path)
            return &staged;
    }
    return nullptr;
}

Storage::Entry *Storage::stagedView(const QString &path)
{
    if (m_staged.empty())
        return nullptr;
    Staged *staged = findStaged(path);
    if (!staged)
        return nullptr;
    if (!staged->view) {
        // Stamped as the version the new file goes over: a rewrite made from this view
        // replaces the staged one.
        staged->view = std::make_unique<Entry>();
        staged->view->bytes = staged->bytes;
        staged->view->stamp = staged->viewStamp;
        staged->view->racy = true;
    }
    return staged->view.get();
}

bool Storage::rewriteTextFrom(const QString &path, const QString &text, const std::optional<Stamp> &from,
                              bool *stale, bool ownerOnly, QString *error, const Settled &settled)
{
    Encoding encoding = Encoding::Cp1251;
    if (!Cp1251::canEncode(text)) {
        ReadState state = ReadState::Missing;
        if (const Entry *entry = lookup(path, state))
            encoding = entry->encoding ? *entry->encoding : encodingOf(entry->bytes);
    }
    return rewriteFrom(path, encodeForRewrite(text, encoding), from, stale, ownerOnly, error, settled);
}

bool Storage::rewriteText(const QString &path, const QString &text, bool ownerOnly, QString *error)
{
    Encoding encoding = Encoding::Cp1251;
    if (!Cp1251::canEncode(text)) {
        // Only then does the file's own encoding matter.
        ReadState state = ReadState::Missing;
        if (const Entry *entry = lookup(path, state))
            encoding = entry->encoding ? *entry->encoding : encodingOf(entry->bytes);
    }
    return rewrite(path, encodeForRewrite(text, encoding), ownerOnly, error);
}

bool Storage::append(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    bool given = false;
    return appendWith(path, ownerOnly, error, endsWithLineEnd(bytes),
                      [&](Encoding) { return std::exchange(given, true) ? QByteArray() : bytes; });
}

bool Storage::appendText(const QString &path, QStringView text, bool ownerOnly, QString *error, bool endLine)
{
    const auto ended = [endLine](QByteArray bytes) {
        if (endLine)
            bytes.append("\r\n", 2);
        return bytes;
    };
    if (text.size() <= AppendPiece && TextEncoding::isAscii(text))
        return append(path, ended(text.toLatin1()), ownerOnly, error); // the same bytes in either
    const bool wholeLines = endLine || text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
    qsizetype at = 0;
    bool done = false;
    return appendWith(path, ownerOnly, error, wholeLines, [&](Encoding encoding) {
        if (done)
            return QByteArray();
        qsizetype size = std::min(AppendPiece, text.size() - at);
        if (size > 0 && at + size < text.size() && text[at + size - 1].isHighSurrogate())
            ++size; // a pair stays whole
        const QStringView piece = text.sliced(at, size);
        at += size;
        done = at >= text.size();
        // Bytes of another encoding would turn the whole file into mojibake.
        QByteArray bytes = encoding == Encoding::Cp1251 ? Cp1251::encode(piece) : piece.toUtf8();
        return done ? ended(std::move(bytes)) : bytes;
    });
}

bool Storage::appendWith(const QString &path, bool ownerOnly, QString *error, bool wholeLines,
                         const std::function<QByteArray(Encoding)> &nextPiece)
{
    flushPending(path);
    QString reason;
    const auto fail = [&](Problem problem) {
        invalidate(path);
        report(problem, path, reason);
        if (error)
            *error = reason;
        return false;
    };
    AppendFile file;
    if (!file.open(path, ownerOnly, &reason))
        return fail(Problem::Append);
    const Stamp before = file.before();
    const qint64 oldSize = before.size;
    // A symbolic link: the file it names, looked at every turn (no watch tells of it).
    const int watch = file.viaLink() ? -1 : m_watch.watchFolderOf(path);
    // What the layer holds of the file, when it is exactly what is there.
    // A recent stamp proves nothing by itself, but a watch that told of no change does.
    Entry *known = m_cache.find(path);
    if (known && !(known->stamp == before && (!known->racy || (known->watch >= 0 && !known->suspect))))
        known = nullptr;
    // Else what the layer's own last append to it left, when nothing changed it since.
    const auto appended = known ? m_appended.cend() : m_appended.constFind(path);
    const bool ownLast = appended != m_appended.cend() && appended->stamp == before;
    Encoding encoding = Encoding::Cp1251;
    char last = '\n';
    if (oldSize > 0) {
        if (ownLast) {
            last = appended->last;
            encoding = appended->encoding;
        } else if (known) {
            last = known->bytes.back();
            if (!known->encoding)
                known->encoding.emplace(encodingOf(known->bytes));
            encoding = *known->encoding;
        } else if (file.canRead()) {
            last = file.lastByte();
            encoding = file.sniffEncoding();
        }
    }
    QByteArray bytes = nextPiece(encoding);
    // A hand-edited last line without its line end would take the new line in. A piece
    // of a line (no line end at its end) is appended as it is.
    if (last != '\n' && last != '\r' && wholeLines && !bytes.startsWith('\r') && !bytes.startsWith('\n'))
        bytes.prepend("\r\n");
    bool written = file.write(bytes);
    qint64 appendedSize = bytes.size();
    bool onePiece = true;
    if (!bytes.isEmpty()) {
        for (QByteArray more = nextPiece(encoding); written && !more.isEmpty(); more = nextPiece(encoding)) {
            written = file.write(more);
            appendedSize += more.size();
            last = more.back();
            onePiece = false;
        }
    }
    if (!written) {
        file.rollBack();
        if (file.writeError() == EFBIG)
            m_sizeLimitAt.insert(path, oldSize);
        reason = FileIo::errnoText(file.writeError());
        return fail(Problem::Append);
    }
    QStringList newNames = file.newFolders();
    if (file.created())
        newNames.append(path);
    toRound(file.handle(), newNames);
    std::optional<Stamp> after;
    if (!file.close(&after, &reason))
        return fail(Problem::Append);
    if (auto limit = m_sizeLimitAt.constFind(path); limit == m_sizeLimitAt.cend() || oldSize < *limit) {
        m_sizeLimitAt.remove(path);
        resolved(Problem::Append, path);
    }
    if (after) {
        // The lines before the appended ones are as they were.
        m_reports.carryBadLine(path, before, *after);
        if (m_appended.size() >= MaxAppendedPaths)
            m_appended.clear();
        // Appended text that did not need the file's encoding leaves it as it was.
        m_appended.insert(path,
                          Appended{*after, encoding, !onePiece || bytes.isEmpty() ? last : bytes.back()});
    }
    // The layer's own write: what it holds follows without reading the file again.
    if (known && onePiece && after && oldSize + appendedSize == after->size &&
        known->bytes.size() + bytes.size() <= FileCache::MaxCachedFile) {
        known->text.reset();
        known->lines.reset();
        known->stamp = *after;
        known->racy = known->stamp.isRecent();
        known->suspect = false;
        known->watch = watch;
        known->checkedTurn = m_watch.currentTurn();
        m_cache.grown(*known, bytes);
    } else {
        invalidate(path);
    }
    m_watch.remember(path, watch, true, after ? *after : Stamp{});
    return true;
}

Storage::Patched Storage::patch(const QString &path, const Stamp &from, const QList<Piece> &pieces)
{
    using Outcome = AtomicWrite::Outcome;
    settleStaged(path);
    const int fd = ::open(FileIo::nativePath(path).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        invalidate(path);
        if (error == ENOENT || error == ENOTDIR)
            return {Outcome::Stale, std::nullopt};
        report(Problem::Write, path, FileIo::errnoText(error));
        return {Outcome::Failed, std::nullopt};
    }
    struct stat st
    {
    };
    // Another version than the one the pieces were made for: its writer reads it again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || FileStamp::fromStat(st) != from) {
        ::close(fd);
        invalidate(path);
        return {Outcome::Stale, std::nullopt};
    }
    invalidate(path);
    for (const Piece &piece : pieces) {
        const bool inside = piece.offset >= 0 && piece.offset + piece.bytes.size() <= from.size;
        if (!inside || ::pwrite(fd, piece.bytes.constData(), size_t(piece.bytes.size()), piece.offset) !=
                           piece.bytes.size()) {
            const QString reason =
                inside ? FileIo::errnoText(errno) : QStringLiteral("a piece beyond the end");
            ::close(fd);
            report(Problem::Write, path, reason);
            return {Outcome::Failed, std::nullopt};
        }
    }
    std::optional<Stamp> after;
    if (::fstat(fd, &st) == 0 && qint64(st.st_size) == from.size)
        after = FileStamp::fromStat(st);
    // Durable with the tick's round in the tick, else with the turn's (off the event loop).
    toRound(fd, {});
    ::close(fd);
    resolved(Problem::Write, path);
    return {Outcome::Written, after};
}

bool Storage::remove(const QString &path)
{
    runDeferred(path);
    settleStaged(path);
    invalidate(path);
    // Lines not folded yet go with the file, without a rewrite first.
    bool dropped = false;
    if (auto it = m_journals.find(path); it != m_journals.end())
        dropped = it->second->drop();
    if (!QFileInfo(path).isFile())
        return dropped;
    QFile file(path);
    if (removalRefused(path)) {
        report(Problem::Remove, path, QStringLiteral("Permission denied"));
        return false;
    }
    if (!file.remove()) {
        report(Problem::Remove, path, file.errorString());
        return false;
    }
    resolved(Problem::Remove, path);
    m_watch.remember(path, m_watch.watchFolderOf(path), false, Stamp{});
    toRound(-1, {path});
    return true;
}

bool Storage::removeFrom(const QString &path, const std::optional<Stamp> &from, bool *stale)
{
    runDeferred(path);
    takeLateWrites(path, false);
    *stale = stampOf(path) != from;
    if (*stale) {
        invalidate(path);
        return false;
    }
    if (!from)
        return true;
    // Kept open past the removal: what is appended to it after the look is not lost.
    const int fd = ::open(FileIo::nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!remove(path)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (fd >= 0)
        watchReplaced(path, fd, from->size);
    return true;
}

// --- deferred records -----------------------------------------------------------------

void Storage::appendLater(const QString &path, const QString &text, bool ownerOnly)
{
    if (m_deferred.appendLater(path, text, ownerOnly))
        ensureTimer();
}

void Storage::defer(const QString &path, std::function<void()> flush)
{
    m_deferred.defer(path, std::move(flush));
    ensureTimer();
}

void Storage::flushPending(const QString &path)
{
    runDeferred(path);
    settleStaged(path);
    if (!m_journals.empty()) {
        auto it = m_journals.find(path);
        if (it != m_journals.end() && (it->second->hasRecords() || it->second->folding()))
            it->second->fold();
    }
}

void Storage::runDeferred(const QString &path)
{
    if (m_deferred.isEmpty())
        return;
    ++m_recordWork;
    m_deferred.run(path);
    --m_recordWork;
}

void Storage::flushAll()
{
    // The rounds under way end first: their files take their places.
    m_worker.finish();
    flushPending([](NewestFirstJournal &journal) { journal.fold(); });
    finishRounds();
    // Only once every rename is done: what was written to a replaced file after its last
    // look goes into the file that took its place, and that is made durable too.
    takeLateWrites(QString(), true);
    for (const Replaced &replaced : std::as_const(m_replaced))
        m_nextTick.closeAfter(replaced.fd);
    m_replaced.clear();
    finishRounds();
}

void Storage::finishRounds()
{
    // Whatever waits for a round, waited for here (the exit); a round's renames make
    // names for one more.
    for (int round = 0; round < 4; ++round) {
        if (m_turnQueued)
            submitTurn();
        if (!m_tickInFlight && (!m_staged.empty() || !m_nextTick.isEmpty()))
            submitTick();
        m_worker.finish();
        if (!m_turnQueued && m_nextTick.isEmpty() && m_staged.empty())
            break;
    }
}

void Storage::tick()
{
    // The last round still runs (a slow disk): its records wait for the next tick.
    if (m_flushing || m_tickInFlight)
        return;
    ++m_ticks;
    m_staging = true;
    flushPending([this](NewestFirstJournal &journal) { journal.tick(m_tickMs, m_nextTick); });
    m_staging = false;
    submitTick();
}

void Storage::submitTick()
{
    for (Staged &staged : m_staged)
        staged.inTick = true;
    if (m_nextTick.isEmpty())
        return afterTickRound(true);
    // The worker syncs each file the tick wrote; the new files take their places in the
    // turn that hears it is done.
    m_tickInFlight = true;
    m_worker.submit(std::exchange(m_nextTick, {}), [this](bool ok, const QString &) { afterTickRound(ok); });
}

void Storage::afterTickRound(bool synced)
{
    m_tickInFlight = false;
    if (m_closing)
        return;
    // A failed round leaves each new file to sync itself before its rename.
    std::list<Staged> staged;
    for (auto it = m_staged.begin(); it != m_staged.end();) {
        auto next = std::next(it);
        if (it->inTick)
            staged.splice(staged.end(), m_staged, it);
        it = next;
    }
    for (Staged &one : staged)
        commitStaged(one, synced);
    for (auto &[path, journal] : m_journals)
        journal->afterRound(synced);
    takeLateWrites(QString(), true);
    // Nothing to do, nothing done: the next record starts the timer again.
    if (m_timer && !hasPendingWork())
        m_timer->stop();
}

void Storage::toRound(int fd, const QStringList &newNames)
{
    if (m_staging || m_recordWork > 0) {
        m_nextTick.add(fd);
        for (const QString &name : newNames)
            m_nextTick.addFolderOf(name);
        ensureTimer();
        return;
    }
    joinTurn(fd, newNames);
}

void Storage::toRound(SyncRound part)
{
    if (m_staging || m_recordWork > 0) {
        m_nextTick.absorb(std::move(part));
        ensureTimer();
        return;
    }
    m_turn.absorb(std::move(part));
    joinTurn(-1, {});
}

void Storage::syncWithNextTick(SyncRound round)
{
    if (round.isEmpty())
        return;
    if (!QCoreApplication::instance())
        return toRound(std::move(round)); // no tick to come (a tool): durable now
    m_nextTick.absorb(std::move(round));
    ensureTimer();
}

void Storage::joinTurn(int fd, const QStringList &newNames)
{
    if (!m_turnQueued) {
        m_turnQueued = true;
        m_turnMark = ++g_writtenMark;
        // The writes of this turn join it until the turn is over.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(this, &Storage::submitTurn, Qt::QueuedConnection);
    }
    m_turn.add(fd);
    for (const QString &name : newNames)
        m_turn.addFolderOf(name);
    if (!QCoreApplication::instance()) {
        // No event loop to come back to (a tool): durable before the write returns.
        submitTurn();
        m_worker.finish();
    }
}

void Storage::submitTurn()
{
    if (!m_turnQueued)
        return;
    m_turnQueued = false;
    const quint64 mark = m_turnMark;
    m_worker.submit(std::exchange(m_turn, {}),
                    [this, mark](bool ok, const QString &failure) { afterTurnRound(mark, ok, failure); });
}

void Storage::afterTurnRound(quint64 mark, bool ok, const QString &failure)
{
    // The replies go even so: the operator hears that the disk refused.
    if (!ok && !m_closing)
        report(Problem::Write, failure.section(QLatin1Char(':'), 0, 0), failure);
    markDurable(mark);
}

quint64 Storage::writtenMark()
{
    return g_writtenMark;
}

quint64 Storage::durableMark()
{
    return g_durableMark;
}

void Storage::onDurable(QObject *context, std::function<void()> advanced)
{
    durableListeners().emplace_back(context, std::move(advanced));
}

void Storage::markDurable(quint64 mark)
{
    if (mark <= g_durableMark)
        return;
    g_durableMark = mark;
    DurableListeners &listeners = durableListeners();
    // A listener may add another: called by index.
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (listeners[i].first) {
            const std::function<void()> advanced = listeners[i].second;
            advanced();
        }
    }
    std::erase_if(listeners, [](const auto &listener) { return listener.first.isNull(); });
}

bool Storage::hasPendingWork() const
{
    if (!m_deferred.isEmpty() || !m_replaced.isEmpty() || !m_nextTick.isEmpty() || m_tickInFlight ||
        !m_staged.empty())
        return true;
    for (const auto &[path, journal] : m_journals) {
        if (journal->needsTick())
            return true;
    }
    return false;
}

bool Storage::isTicking() const
{
    return m_timer && m_timer->isActive();
}

void Storage::watchReplaced(const QString &path, int fd, qint64 size)
{
    // A few files at a time: the oldest is let go (this may run inside a fold's commit,
    // where nothing may be appended).
    // One with late bytes waiting is let go only when all have them: folds that follow one
    // another faster than the ticks must not drop a line written into an older one.
    constexpr qsizetype MaxWatched = 16;
    if (m_replaced.size() >= MaxWatched) {
        qsizetype drop = 0;
        for (qsizetype i = 0; i < m_replaced.size(); ++i) {
            struct stat st
            {
            };
            if (::fstat(m_replaced.at(i).fd, &st) != 0 || st.st_size <= m_replaced.at(i).size) {
                drop = i;
                break;
            }
        }
        m_nextTick.closeAfter(m_replaced.at(drop).fd); // off the event loop, as below
        m_replaced.removeAt(drop);
    }
    // Three ticks: a writer that is still not done by then is not waited for.
    m_replaced.append({path, fd, size, 3});
    ensureTimer();
}

void Storage::takeLateWrites(const QString &path, bool ageing)
{
    for (qsizetype i = 0; i < m_replaced.size();) {
        Replaced &replaced = m_replaced[i];
        if (!path.isEmpty() && replaced.path != path) {
            ++i;
            continue;
        }
        struct stat st
        {
        };
        bool done = ::fstat(replaced.fd, &st) != 0;
        const FileStamp now = done ? FileStamp{} : FileStamp::fromStat(st);
        // Nothing else writes to a file no name leads to any more: it only grows by late
        // writes of those who opened it before. (A file another link still names is not
        // lost: it is left alone.) The name it keeps until the new file is durable is none.
        const bool nameless =
            !done &&
            (st.st_nlink == 0 || (st.st_nlink == 1 && AtomicWrite::isKeptVersion(st.st_dev, st.st_ino)));
        if (nameless && now.size > replaced.size) {
            QByteArray late(now.size - replaced.size, Qt::Uninitialized);
            if (FileIo::preadAll(replaced.fd, late.data(), late.size(), replaced.size)) {
                const QString target = replaced.path;
                QString error;
                // The file that took its place keeps its permissions.
                (void)append(target, late, false, &error);
            }
            done = true;
        } else if (!done && ageing) {
            done = --replaced.ticksLeft <= 0;
        }
        if (!done) {
            ++i;
            continue;
        }
        // Its last close frees a file no name leads to: on the sync worker.
        m_nextTick.closeAfter(m_replaced.at(i).fd);
        m_replaced.removeAt(i);
    }
}

void Storage::flushPending(const std::function<void(NewestFirstJournal &)> &eachJournal)
{
    if (m_flushing)
        return;
    m_flushing = true;
    ++m_recordWork;
    m_deferred.runAll();
    --m_recordWork;
    for (auto &[path, journal] : m_journals)
        eachJournal(*journal);
    m_flushing = false;
}

void Storage::ensureTimer()
{
    if (!QCoreApplication::instance())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        setTickInterval(m_tickMs);
        connect(m_timer, &QTimer::timeout, this, &Storage::tick);
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void Storage::setTickInterval(int ms)
{
    m_tickMs = ms;
    if (m_timer) {
        // The second's batch runs in the wake-up the program's other whole-second timers share.
        m_timer->setTimerType(ticksOnWholeSeconds(ms) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
        m_timer->setInterval(ms);
    }
}

// --- newest-first files ---------------------------------------------------------------

QString Storage::journalPath(const QString &path)
{
    return NewestFirstJournal::pathFor(path);
}

bool Storage::foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs)
{
    return NewestFirstJournal::foldDue(unfoldedBytes, fileSize, ageMs, intervalMs);
}

void Storage::openNewestFirst(const QString &path, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end())
        it = m_journals
                 .emplace(path, std::make_unique<NewestFirstJournal>(
                                    m_reports, std::make_unique<JournalFilesOf>(*this), path, ownerOnly))
                 .first;
    if (it->second->needsTick())
        ensureTimer();
}

void Storage::prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end()) {
        openNewestFirst(path, ownerOnly);
        it = m_journals.find(path);
    }
    it->second->add(lineBytes);
    ensureTimer();
}

QList<QByteArray> Storage::unfoldedLines(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end()) {
        QList<QByteArray> records = it->second->records();
        std::reverse(records.begin(), records.end());
        return records;
    }
    QFile journal(journalPath(path));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = journal.readAll();
    const std::optional<Stamp> stamp = stampOf(path);
    qsizetype validEnd = 0;
    QList<QByteArray> records = NewestFirstJournal::parse(bytes, stamp ? stamp->size : 0, validEnd);
    std::reverse(records.begin(), records.end());
    return records;
}

void Storage::foldInBackground(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end() && it->second->hasRecords())
        it->second->startBackgroundFold();
}

bool Storage::isFolding(const QString &path) const
{
    auto it = m_journals.find(path);
    return it != m_journals.end() && it->second->folding();
}

// --- reporting ------------------------------------------------------------------------

void Storage::reportBadLine(const QString &path, int lineNumber, const QString &why)
{
    // The version the parser was given: what the layer holds, else what is on disk.
    Stamp version;
    if (const Staged *staged = m_staged.empty() ? nullptr : findStaged(path))
        version = staged->viewStamp;
    else if (const Entry *entry = m_cache.find(path))
        version = entry->stamp;
    else if (const std::optional<Stamp> stamp = stampOf(path))
        version = *stamp;
    m_reports.reportBadLine(path, version, lineNumber, why);
}

void Storage::carryBadLineReport(const QString &path, const Stamp &from)
{
    if (!m_reports.badLineToldOf(path, from))
        return;
    if (Staged *staged = m_staged.empty() ? nullptr : findStaged(path)) {
        staged->carryFrom = from; // when the new file takes its place
        return;
    }
    if (const std::optional<Stamp> now = knownStamp(path))
        m_reports.carryBadLine(path, from, *now);
}
