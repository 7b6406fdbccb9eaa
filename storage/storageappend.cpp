#include "core/cp1251.h"
#include "storage/appendfile.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>

// The appended record: whole or not at all, an operator's unended last line ended first.

namespace {

// Characters encoded and written at a time by a long append.
constexpr qsizetype AppendPiece = 64 * 1024;

} // namespace

StorageAppends::StorageAppends(const StorageParts::Context &parts)
    : m_parts(parts)
    , m_deferred([this](const QString &path, const QString &text, bool ownerOnly) {
        m_parts.facade->appendText(path, text, ownerOnly, nullptr);
    })
    , m_workers(std::make_shared<WorkerAppends>())
{
    // A descriptor let go is closed by the layer: its close is no news of another's.
    m_openAppends.setLetGo([this](const QString &path) {
        FolderWatch &watch = m_parts.cache->watch();
        watch.expectOwnClose(watch.watchFolderOf(path), path);
    });
}

StorageAppends::~StorageAppends() = default;

bool Storage::append(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    bool given = false;
    return StorageParts::told(
        m_appends->appendWith(path, ownerOnly, StorageParts::endsWithLineEnd(bytes),
                              [&](Encoding) { return std::exchange(given, true) ? QByteArray() : bytes; }),
        nullptr, error);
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
    return StorageParts::told(m_appends->appendWith(path, ownerOnly, wholeLines,
                                                    [&](Encoding encoding) {
                                                        if (done)
                                                            return QByteArray();
                                                        qsizetype size =
                                                            std::min(AppendPiece, text.size() - at);
                                                        if (size > 0 && at + size < text.size() &&
                                                            text[at + size - 1].isHighSurrogate())
                                                            ++size; // a pair stays whole
                                                        const QStringView piece = text.sliced(at, size);
                                                        at += size;
                                                        done = at >= text.size();
                                                        // Bytes of another encoding would turn the whole file
                                                        // into mojibake.
                                                        QByteArray bytes = encoding == Encoding::Cp1251
                                                                               ? Cp1251::encode(piece)
                                                                               : piece.toUtf8();
                                                        return done ? ended(std::move(bytes)) : bytes;
                                                    }),
                              nullptr, error);
}

StorageAppends::Written StorageAppends::appendWith(const QString &path, bool ownerOnly, bool wholeLines,
                                                   const std::function<QByteArray(Encoding)> &givenPieces)
{
    // As flushPending(path), but a rewrite of path under way on the worker is not waited
    // for: the append follows it there.
    runDeferred(path);
    if (const std::optional<Written> followed =
            m_parts.rewrites->appendOnWorker(path, ownerOnly, wholeLines, givenPieces))
        return *followed;
    m_parts.rewrites->settleOnWorker(path);
    foldJournalOf(path);
    // Pieces a hand-over to the worker took and did not use: given again, then the rest.
    QList<QByteArray> taken;
    qsizetype given = 0;
    const std::function<QByteArray(Encoding)> nextPiece = [&](Encoding encoding) {
        return given < taken.size() ? taken.at(given++) : givenPieces(encoding);
    };
    // A descriptor kept costs a write here: no hand-over to the worker then.
    const bool keptOpen = m_openAppends.holds(path);
    if (m_handOff && !keptOpen && handOff(path, ownerOnly, wholeLines, givenPieces, taken))
        return {true, false, {}};
    const auto fail = [&](const QString &reason) {
        m_parts.cache->invalidate(path);
        return StorageParts::failed(*m_parts.reports, StorageProblem::Append, path, reason);
    };
    AppendFile file;
    QString reason;
    // The descriptor kept open since the last append, while the watch told of no change.
    // Its news taken in first: another program's change to the file closes it, so one
    // still kept is the file as the last append left it, and needs no look.
    const bool vouched = keptOpen && m_parts.cache->watch().vouchNow();
    std::optional<Stamp> keptAs;
    SharedFd held = m_openAppends.take(path, ownerOnly, vouched ? &keptAs : nullptr);
    const bool unlooked = held && keptAs;
    if (!(held && file.adopt(path, std::move(held), unlooked ? &*keptAs : nullptr)) &&
        !file.open(path, ownerOnly, &reason))
        return fail(reason);
    const Stamp before = file.before();
    // A symbolic link: the file it names, looked at every turn (no watch tells of it).
    const int watch = file.viaLink() ? -1 : m_parts.cache->watch().watchFolderOf(path);
    const AppendTail tail = appendTail(path, file);
    const AppendedPieces pieces = writePieces(file, tail, wholeLines, nextPiece);
    if (!pieces.written) {
        file.rollBack();
        if (file.writeError() == EFBIG)
            m_sizeLimitAt.insert(path, before.size);
        return fail(FileIo::errnoText(file.writeError()));
    }
    QStringList newNames = file.newFolders();
    if (file.created()) {
        newNames.append(path);
        m_parts.cache->watch().expectOwn(watch, path, IN_CREATE);
    }
    std::optional<Stamp> after;
    // Kept open for the next append where the folder watch tells of another's change.
    const bool keep = watch >= 0 && file.canRead() && QCoreApplication::instance();
    SharedFd kept;
    if (keep && unlooked) {
        // Grown by what was written, as the watch vouches: the stamp the layer gives it.
        kept = file.releaseUnlooked();
        after = Stamp::own(before, before.size + pieces.size);
    } else if (keep) {
        kept = file.release(&after);
    }
    // The file looked at as it was adopted or opened: its device and inode are known. A
    // kept descriptor is synced as it is, held by the round, not duplicated.
    const bool journalled = kept && before.inode != 0 && m_parts.rounds->inRecordWork() && pieces.onePiece &&
                            pieces.size <= AppendJournal::MaxRecordBytes && file.newFolders().isEmpty() &&
                            journalWrite(path, kept, before.device, before.inode, file.created(),
                                         [&](const QByteArray &name, QByteArray &into) {
                                             AppendJournal::frameInto(into, name, before.size, pieces.first);
                                         });
    if (journalled) {
        // Durable through its journal at the tick.
    } else if (kept && before.inode != 0) {
        if (pieces.onePiece && !m_parts.rounds->staging() && !m_parts.rounds->inRecordWork())
            m_parts.rounds->keepTurnAppend(path, before, after, pieces.first);
        SyncRound part;
        part.add(kept, before.device, before.inode, pieces.size);
        for (const QString &name : std::as_const(newNames))
            part.addFolderOf(name);
        m_parts.rounds->toRound(std::move(part));
    } else {
        m_parts.rounds->toRound(kept ? *kept : file.handle(), newNames, before.inode != 0 ? &before : nullptr,
                                pieces.size);
    }
    if (!keep && !file.close(&after, &reason))
        return fail(reason);
    appended(path, before, after, tail, pieces, watch);
    if (kept)
        m_openAppends.keep(path, std::move(kept), ownerOnly, m_parts.rounds->ticks(), after);
    return {true, false, {}};
}

bool StorageAppends::handOff(const QString &path, bool ownerOnly, bool wholeLines,
                             const std::function<QByteArray(Encoding)> &nextPiece, QList<QByteArray> &taken)
{
    // A file the layer holds bytes of, or one it met the size limit of, takes its way
    // below (one whose descriptor is kept is not handed over: see appendWith()).
    if (!m_sizeLimitAt.isEmpty() && m_sizeLimitAt.contains(path))
        return false;
    FolderWatch &watch = m_parts.cache->watch();
    if (!watch.vouchNow())
        return false;
    // The file as the layer's last append left it, while no news came of it since.
    const FolderWatch::Known *known = watch.known(path);
    if (!known || !known->isFile || known->stamp.inode == 0 || known->stamp.size < 0)
        return false;
    const Stamp before = known->stamp;
    const auto last = m_appended.constFind({before.device, before.inode});
    if (last == m_appended.cend() || last->stamp != before || m_parts.cache->files().find(path))
        return false;
    const int watchId = watch.watchFolderOf(path);
    QStringView name;
    if (watchId < 0 || !journalTaking(path, &name))
        return false;
    AppendTail tail;
    tail.encoding = last->encoding;
    tail.last = last->last;
    QByteArray bytes = nextPiece(tail.encoding);
    taken.append(bytes);
    if (bytes.isEmpty())
        return false;
    if (QByteArray more = nextPiece(tail.encoding); !more.isEmpty()) {
        taken.append(std::move(more));
        return false;
    }
    WorkerAppends::Job job;
    if (tail.last != '\n' && tail.last != '\r' && wholeLines && !bytes.startsWith('\r') &&
        !bytes.startsWith('\n')) {
        bytes.prepend("\r\n");
        job.prefix = 2;
    }
    // Its record is framed once it is written (see WorkerAppends).
    if (bytes.size() > AppendJournal::MaxRecordBytes)
        return false;
    AppendedPieces pieces;
    pieces.written = true;
    pieces.size = bytes.size();
    pieces.first = bytes;
    pieces.last = bytes.back();
    const Stamp after = Stamp::own(before, before.size + bytes.size());
    appended(path, before, after, tail, pieces, watchId);
    // The worker's close is news the program made.
    watch.expectOwnClose(watchId, path);
    job.path = path;
    job.native = FileIo::nativePath(path);
    job.bytes = std::move(bytes);
    job.encoding = tail.encoding;
    job.expected = before;
    job.ownerOnly = ownerOnly;
    job.watch = watchId;
    m_workers->add(std::move(job));
    ++m_handed[path];
    m_handedNow = true;
    return true;
}

void StorageAppends::settleHanded(const QString &path)
{
    const auto it = m_handed.find(path);
    if (it == m_handed.end())
        return;
    m_handed.erase(it);
    // Written here, before the path is read or written: in order, ahead of what comes.
    for (WorkerAppends::Job &job : m_workers->takeBack(path)) {
        if (WorkerAppends::run(job))
            journalHanded(job);
        else
            appendGivenBack(std::move(job));
    }
    takeInFinished();
}

void StorageAppends::takeInFinished()
{
    if (!m_workers->busy())
        return;
    std::vector<WorkerAppends::Job> written;
    std::vector<WorkerAppends::Job> returned;
    m_workers->takeFinished(written, returned);
    for (const WorkerAppends::Job &job : written)
        journalHanded(job);
    if (returned.empty())
        return;
    const bool handOff = std::exchange(m_handOff, false);
    for (WorkerAppends::Job &job : returned)
        appendGivenBack(std::move(job));
    m_handOff = handOff;
}

void StorageAppends::journalHanded(const WorkerAppends::Job &job)
{
    const FileStamp &at = job.expected;
    if (journalWrite(job.path, {}, at.device, at.inode, false, [&](const QByteArray &name, QByteArray &into) {
            AppendJournal::frameInto(into, name, at.size, job.bytes);
        }))
        return;
    // No journal takes it now (another run's came meanwhile): the file is synced itself.
    SyncRound part;
    part.addPath(job.path, at.device, at.inode);
    m_parts.rounds->toRound(std::move(part));
}

void StorageAppends::appendGivenBack(WorkerAppends::Job job)
{
    // The file is not as the layer left it (or a call failed): what is known of it is
    // looked at again, and the line goes as any other.
    if (!job.opened)
        m_parts.cache->watch().unexpectOwnClose(job.watch, job.path);
    m_appended.remove({job.expected.device, job.expected.inode});
    m_parts.cache->watch().forget(job.path);
    const QByteArray line = job.bytes.sliced(job.prefix);
    const QString text = job.encoding == Encoding::Cp1251 ? Cp1251::decode(line) : QString::fromUtf8(line);
    const bool handOff = std::exchange(m_handOff, false);
    m_parts.facade->appendText(job.path, text, job.ownerOnly, nullptr, false);
    m_handOff = handOff;
}

void StorageAppends::runAllDeferred()
{
    takeInFinished();
    // Everything handed over was written: no path waits for its jobs.
    if (!m_handed.isEmpty() && !m_workers->busy())
        m_handed.clear();
    m_handOff = m_parts.rounds->staging() && QCoreApplication::instance();
    m_deferred.runAll();
    m_handOff = false;
    if (std::exchange(m_handedNow, false))
        m_parts.rounds->runOnWorker([workers = m_workers](SyncRound &) { workers->runQueued(); });
}

AppendJournal *StorageAppends::appendJournalOf(const QString &path, QStringView *name)
{
    QString folder;
    if (!m_journalRoot.isEmpty() && path.size() > m_journalRoot.size() + 1 &&
        path.startsWith(m_journalRoot) && path.at(m_journalRoot.size()) == QLatin1Char('/')) {
        folder = m_journalRoot;
    } else {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return nullptr;
        folder = path.left(slash);
    }
    *name = QStringView(path).sliced(folder.size() + 1);
    const auto it = m_appendJournals.find(folder);
    return it == m_appendJournals.end() ? nullptr : it->second.get();
}

AppendJournal *StorageAppends::journalTaking(const QString &path, QStringView *name)
{
    if (!QCoreApplication::instance())
        return nullptr;
    AppendJournal *journal = appendJournalOf(path, name);
    if (journal || name->isEmpty())
        return journal;
    const QString folder = path.left(path.size() - name->size() - 1);
    if (m_foreignJournals.contains(folder))
        return nullptr;
    // A journal another run left there (one the start did not take in: a tool, a
    // second instance) stays for the next start: its replay syncs, which the event
    // loop does not wait for. This run's records there are synced as they come.
    struct stat st
    {
    };
    if (::lstat(FileIo::nativePath(AppendJournal::pathIn(folder)).constData(), &st) == 0) {
        m_foreignJournals.insert(folder);
        return nullptr;
    }
    return m_appendJournals.emplace(folder, std::make_unique<AppendJournal>(folder)).first->second.get();
}

bool StorageAppends::journalWrite(const QString &path, const SharedFd &kept, quint64 device, quint64 inode,
                                  bool created,
                                  const std::function<void(const QByteArray &name, QByteArray &into)> &frame)
{
    if (!QCoreApplication::instance())
        return false;
    // The journal and the name as the record carries it, found once for the file's many
    // records.
    auto known = m_journalNames.constFind(path);
    if (known == m_journalNames.cend()) {
        QStringView name;
        AppendJournal *journal = journalTaking(path, &name);
        if (!journal)
            return false;
        if (m_journalNames.size() >= MaxJournalNames)
            m_journalNames.clear();
        known = m_journalNames.insert(
            path, JournalName{QFile::encodeName(name.toString()), journal, path.size() - name.size()});
    }
    const JournalName &journalName = *known;
    journalName.journal->add(
        QStringView(path).sliced(journalName.nameAt),
        [&](QByteArray &pending) { frame(journalName.encoded, pending); }, kept, device, inode, created);
    m_parts.rounds->ensureTimer();
    return true;
}

void Storage::forget(const QString &path)
{
    m_appends->dropAppendRecords(path);
    m_cache->invalidate(path);
}

void StorageAppends::dropAppendRecords(const QString &path)
{
    if (m_appendJournals.empty())
        return;
    QStringView name;
    AppendJournal *journal = appendJournalOf(path, &name);
    if (!journal)
        return;
    QString failure;
    if (!journal->drop(name, &failure))
        m_parts.reports->report(StorageProblem::Write, AppendJournal::pathIn(journal->folder()), failure);
    m_parts.rounds->ensureTimer();
}

StorageAppends::AppendTail StorageAppends::appendTail(const QString &path, AppendFile &file)
{
    const Stamp before = file.before();
    // What the layer holds of the file, when it is exactly what is there.
    // A recent stamp proves nothing by itself, but a watch that told of no change does.
    Entry *known = m_parts.cache->files().find(path);
    const bool cached = known != nullptr;
    if (known && !(known->stamp == before && (!known->racy || (known->watch >= 0 && !known->suspect))))
        known = nullptr;
    AppendTail tail{known};
    tail.cached = cached;
    if (before.size <= 0)
        return tail;
    // Else what the layer's own last append to it left, when nothing changed it since.
    const auto appended = known ? m_appended.cend() : m_appended.constFind({before.device, before.inode});
    if (appended != m_appended.cend() && appended->stamp == before) {
        tail.last = appended->last;
        tail.encoding = appended->encoding;
    } else if (known) {
        tail.last = known->bytes.back();
        if (!known->encoding)
            known->encoding.emplace(TextEncoding::of(known->bytes));
        tail.encoding = *known->encoding;
    } else if (file.canRead()) {
        tail.last = file.lastByte();
        tail.encoding = file.sniffEncoding();
    }
    return tail;
}

StorageAppends::AppendedPieces
StorageAppends::writePieces(AppendFile &file, const AppendTail &tail, bool wholeLines,
                            const std::function<QByteArray(Encoding)> &nextPiece)
{
    AppendedPieces pieces;
    QByteArray &bytes = pieces.first;
    bytes = nextPiece(tail.encoding);
    // A hand-edited last line without its line end would take the new line in. A piece
    // of a line (no line end at its end) is appended as it is.
    if (tail.last != '\n' && tail.last != '\r' && wholeLines && !bytes.startsWith('\r') &&
        !bytes.startsWith('\n'))
        bytes.prepend("\r\n");
    pieces.written = file.write(bytes);
    pieces.size = bytes.size();
    char last = tail.last;
    if (!bytes.isEmpty()) {
        for (QByteArray more = nextPiece(tail.encoding); pieces.written && !more.isEmpty();
             more = nextPiece(tail.encoding)) {
            pieces.written = file.write(more);
            pieces.size += more.size();
            last = more.back();
            pieces.onePiece = false;
        }
    }
    pieces.last = !pieces.onePiece || bytes.isEmpty() ? last : bytes.back();
    return pieces;
}

void StorageAppends::appended(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                              const AppendTail &tail, const AppendedPieces &pieces, int watch)
{
    const qint64 oldSize = before.size;
    if (auto limit = m_sizeLimitAt.constFind(path); limit == m_sizeLimitAt.cend() || oldSize < *limit) {
        m_sizeLimitAt.remove(path);
        m_parts.reports->resolved(StorageProblem::Append, path);
    }
    if (after) {
        // The lines before the appended ones are as they were.
        m_parts.reports->carryBadLine(path, before, *after);
        if (m_appended.size() >= MaxAppendedFiles)
            m_appended.clear();
        // Appended text that did not need the file's encoding leaves it as it was.
        m_appended.insert({after->device, after->inode}, Appended{*after, tail.encoding, pieces.last});
    }
    // The layer's own write: what it holds follows without reading the file again.
    Entry *known = tail.known;
    if (known && pieces.onePiece && after && oldSize + pieces.size == after->size &&
        known->bytes.size() + pieces.first.size() <= FileCache::MaxCachedFile) {
        known->stamp = *after;
        known->racy = known->stamp.isRecent();
        known->suspect = false;
        known->watch = watch;
        known->checkedTurn = m_parts.cache->watch().currentTurn();
        m_parts.cache->files().grown(*known, pieces.first);
    } else if (Entry *stale = tail.cached ? m_parts.cache->files().find(path) : nullptr;
               stale && stale->lines && !stale->transient) {
        // Not known to be what is there (news came of the file since it was read): read
        // again at its next look, but kept to compare with. Lines that only grew at their
        // end go on then; the file is read again, not split and parsed again whole.
        m_parts.cache->forgetKnown(path);
        m_parts.cache->files().markSuspect(path);
    } else if (!tail.cached) {
        // Nothing held of it (a sender's day file): what is known of it moves on at once.
        // Its append descriptor is lent out to this append; a patch's is let go.
        m_openPatches.close(path);
        m_parts.cache->grownUncached(path, watch, after ? *after : Stamp{});
        return;
    } else {
        m_parts.cache->invalidate(path);
    }
    m_parts.cache->watch().remember(path, watch, true, after ? *after : Stamp{});
}

void StorageAppends::restamp(const QString &path, const Stamp &from, const Stamp &to)
{
    if (auto it = m_appended.find({from.device, from.inode}); it != m_appended.end() && it->stamp == from)
        it->stamp = to;
    m_openAppends.restamp(path, from, to);
    m_openPatches.restamp(path, from, to);
}

void StorageAppends::setJournalFolder(const QString &folder)
{
    m_journalRoot = QDir::cleanPath(folder);
    m_journalNames.clear(); // a name is under its journal's folder
}

void StorageAppends::checkpointAppendJournals(SyncRound &round)
{
    for (const auto &[folder, journal] : m_appendJournals)
        journal->checkpoint(round);
}

bool StorageAppends::checkpointWaits() const
{
    for (const auto &[folder, journal] : m_appendJournals) {
        if (journal->checkpointWaits())
            return true;
    }
    return false;
}

// --- newest-first files ---------------------------------------------------------------

namespace {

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
    std::optional<FileStamp> stamp(const QString &path) override { return m_storage.knownStamp(path); }

private:
    Storage &m_storage;
};

} // namespace

void StorageAppends::openNewestFirst(const QString &path, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end())
        it = m_journals
                 .emplace(path, std::make_unique<NewestFirstJournal>(
                                    *m_parts.reports, std::make_unique<JournalFilesOf>(*m_parts.facade), path,
                                    ownerOnly))
                 .first;
    m_parts.cache->fresh().advance(path);
    if (it->second->needsTick() || it->second->foldWaitMs(m_parts.rounds->tickMs()) >= 0)
        m_parts.rounds->ensureTimer();
}

void StorageAppends::prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end()) {
        openNewestFirst(path, ownerOnly);
        it = m_journals.find(path);
    }
    it->second->add(lineBytes);
    m_parts.cache->fresh().advance(path);
    m_parts.rounds->ensureTimer();
}

QList<QByteArray> StorageAppends::unfoldedLines(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end()) {
        QList<QByteArray> records = it->second->records();
        std::reverse(records.begin(), records.end());
        return records;
    }
    QFile journal(Storage::journalPath(path));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = journal.readAll();
    const std::optional<Stamp> stamp = FileStamp::of(path);
    qsizetype validEnd = 0;
    QList<QByteArray> records = NewestFirstJournal::parse(bytes, stamp ? stamp->size : 0, validEnd);
    std::reverse(records.begin(), records.end());
    return records;
}

void StorageAppends::foldInBackground(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end() && it->second->hasRecords())
        it->second->startBackgroundFold();
}

bool StorageAppends::isFolding(const QString &path) const
{
    auto it = m_journals.find(path);
    return it != m_journals.end() && it->second->folding();
}

bool StorageAppends::hasUnfolded(const QString &path) const
{
    auto it = m_journals.find(path);
    return it != m_journals.end() && it->second->hasRecords();
}

StorageAppends::Entry *StorageAppends::unfoldedView(const QString &path, const Entry *under)
{
    if (m_journals.empty())
        return nullptr;
    auto it = m_journals.find(path);
    if (it == m_journals.end() || !it->second->hasRecords())
        return nullptr;
    return it->second->view(under ? under->bytes : QByteArray(), under ? under->stamp : Stamp{});
}

bool StorageAppends::dropUnfolded(const QString &path)
{
    auto it = m_journals.find(path);
    return it != m_journals.end() && it->second->drop();
}

void StorageAppends::eachJournal(const std::function<void(NewestFirstJournal &)> &each)
{
    for (auto &[path, journal] : m_journals)
        each(*journal);
}

bool StorageAppends::journalsAwaitRound() const
{
    for (const auto &[path, journal] : m_journals) {
        if (journal->awaitingAnswer())
            return true;
    }
    return false;
}

bool StorageAppends::recordsWait(int tickMs) const
{
    if (!m_deferred.isEmpty() || m_workers->busy())
        return true;
    for (const auto &[folder, journal] : m_appendJournals) {
        if (journal->waits())
            return true;
    }
    for (const auto &[path, journal] : m_journals) {
        if (journal->needsTick() || journal->foldWaitMs(tickMs) == 0)
            return true;
    }
    return false;
}

bool StorageAppends::foldAwaitsRound() const
{
    for (const auto &[path, journal] : m_journals) {
        if (journal->awaitingRound() && !journal->linesComing())
            return true;
    }
    return false;
}

qint64 StorageAppends::foldWaitMs(int tickMs) const
{
    qint64 wait = -1;
    for (const auto &[path, journal] : m_journals) {
        const qint64 ms = journal->foldWaitMs(tickMs);
        if (ms >= 0 && (wait < 0 || ms < wait))
            wait = ms;
    }
    return wait;
}
