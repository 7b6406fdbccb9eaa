#include "core/cp1251.h"
#include "storage/appendfile.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/storageparts.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>

// The appended record: whole or not at all, an operator's unended last line ended first.

namespace {

// Characters encoded and written at a time by a long append.
constexpr qsizetype AppendPiece = 64 * 1024;

} // namespace

bool Storage::append(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    bool given = false;
    return told(appendWith(path, ownerOnly, StorageParts::endsWithLineEnd(bytes),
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
    return told(appendWith(path, ownerOnly, wholeLines,
                           [&](Encoding encoding) {
                               if (done)
                                   return QByteArray();
                               qsizetype size = std::min(AppendPiece, text.size() - at);
                               if (size > 0 && at + size < text.size() &&
                                   text[at + size - 1].isHighSurrogate())
                                   ++size; // a pair stays whole
                               const QStringView piece = text.sliced(at, size);
                               at += size;
                               done = at >= text.size();
                               // Bytes of another encoding would turn the whole file into mojibake.
                               QByteArray bytes =
                                   encoding == Encoding::Cp1251 ? Cp1251::encode(piece) : piece.toUtf8();
                               return done ? ended(std::move(bytes)) : bytes;
                           }),
                nullptr, error);
}

Storage::Written Storage::appendWith(const QString &path, bool ownerOnly, bool wholeLines,
                                     const std::function<QByteArray(Encoding)> &nextPiece)
{
    flushPending(path);
    const auto fail = [&](const QString &reason) {
        invalidate(path);
        return failed(Problem::Append, path, reason);
    };
    AppendFile file;
    QString reason;
    // The descriptor kept open since the last append, while the watch told of no change.
    // Its news taken in first: another program's change to the file closes it, so one
    // still kept is the file as the last append left it, and needs no look.
    const bool vouched = m_openAppends.holds(path) && m_watch.vouchNow();
    std::optional<Stamp> keptAs;
    SharedFd held = m_openAppends.take(path, ownerOnly, vouched ? &keptAs : nullptr);
    const bool unlooked = held && keptAs;
    if (!(held && file.adopt(path, std::move(held), unlooked ? &*keptAs : nullptr)) &&
        !file.open(path, ownerOnly, &reason))
        return fail(reason);
    const Stamp before = file.before();
    // A symbolic link: the file it names, looked at every turn (no watch tells of it).
    const int watch = file.viaLink() ? -1 : m_watch.watchFolderOf(path);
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
        m_watch.expectOwn(watch, path, IN_CREATE);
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
    const bool journalled =
        kept && before.inode != 0 && m_recordWork > 0 && pieces.onePiece &&
        pieces.size <= AppendJournal::MaxRecordBytes && file.newFolders().isEmpty() &&
        journalWrite(path, kept, before.device, before.inode, file.created(), [&](const QByteArray &name) {
            return AppendJournal::frame(name, before.size, pieces.first);
        });
    if (journalled) {
        // Durable through its journal at the tick.
    } else if (kept && before.inode != 0) {
        if (pieces.onePiece && !m_staging && m_recordWork == 0)
            keepTurnAppend(path, before, after, pieces.first);
        SyncRound part;
        part.add(kept, before.device, before.inode, pieces.size);
        for (const QString &name : std::as_const(newNames))
            part.addFolderOf(name);
        toRound(std::move(part));
    } else {
        toRound(kept ? *kept : file.handle(), newNames, before.inode != 0 ? &before : nullptr, pieces.size);
    }
    if (!keep && !file.close(&after, &reason))
        return fail(reason);
    appended(path, before, after, tail, pieces, watch);
    if (kept)
        m_openAppends.keep(path, std::move(kept), ownerOnly, m_ticks, after);
    return {true, false, {}};
}

AppendJournal *Storage::appendJournalOf(const QString &path, QStringView *name)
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

bool Storage::journalWrite(const QString &path, const SharedFd &kept, quint64 device, quint64 inode,
                           bool created, const std::function<QByteArray(const QByteArray &name)> &frame)
{
    if (!QCoreApplication::instance())
        return false;
    QStringView name;
    AppendJournal *journal = appendJournalOf(path, &name);
    if (!journal) {
        if (name.isEmpty())
            return false;
        const QString folder = path.left(path.size() - name.size() - 1);
        if (m_foreignJournals.contains(folder))
            return false;
        // A journal another run left there (one the start did not take in: a tool, a
        // second instance) stays for the next start: its replay syncs, which the event
        // loop does not wait for. This run's records there are synced as they come.
        struct stat st
        {
        };
        if (::lstat(FileIo::nativePath(AppendJournal::pathIn(folder)).constData(), &st) == 0) {
            m_foreignJournals.insert(folder);
            return false;
        }
        journal =
            m_appendJournals.emplace(folder, std::make_unique<AppendJournal>(folder)).first->second.get();
    }
    // The name as the record carries it, encoded once for the file's many records.
    if (m_journalNames.size() >= MaxJournalNames)
        m_journalNames.clear();
    auto encoded = m_journalNames.constFind(path);
    if (encoded == m_journalNames.cend())
        encoded = m_journalNames.insert(path, QFile::encodeName(name.toString()));
    journal->add(name, frame(*encoded), kept, device, inode, created);
    ensureTimer();
    return true;
}

void Storage::forget(const QString &path)
{
    dropAppendRecords(path);
    invalidate(path);
}

void Storage::dropAppendRecords(const QString &path)
{
    if (m_appendJournals.empty())
        return;
    QStringView name;
    AppendJournal *journal = appendJournalOf(path, &name);
    if (!journal)
        return;
    QString failure;
    if (!journal->drop(name, &failure))
        report(Problem::Write, AppendJournal::pathIn(journal->folder()), failure);
    ensureTimer();
}

Storage::AppendTail Storage::appendTail(const QString &path, AppendFile &file)
{
    const Stamp before = file.before();
    // What the layer holds of the file, when it is exactly what is there.
    // A recent stamp proves nothing by itself, but a watch that told of no change does.
    Entry *known = m_cache.find(path);
    if (known && !(known->stamp == before && (!known->racy || (known->watch >= 0 && !known->suspect))))
        known = nullptr;
    AppendTail tail{known};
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
            known->encoding.emplace(encodingOf(known->bytes));
        tail.encoding = *known->encoding;
    } else if (file.canRead()) {
        tail.last = file.lastByte();
        tail.encoding = file.sniffEncoding();
    }
    return tail;
}

Storage::AppendedPieces Storage::writePieces(AppendFile &file, const AppendTail &tail, bool wholeLines,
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

void Storage::appended(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                       const AppendTail &tail, const AppendedPieces &pieces, int watch)
{
    const qint64 oldSize = before.size;
    if (auto limit = m_sizeLimitAt.constFind(path); limit == m_sizeLimitAt.cend() || oldSize < *limit) {
        m_sizeLimitAt.remove(path);
        resolved(Problem::Append, path);
    }
    if (after) {
        // The lines before the appended ones are as they were.
        m_reports.carryBadLine(path, before, *after);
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
        known->checkedTurn = m_watch.currentTurn();
        m_cache.grown(*known, pieces.first);
    } else if (Entry *stale = m_cache.find(path); stale && stale->lines && !stale->transient) {
        // Not known to be what is there (news came of the file since it was read): read
        // again at its next look, but kept to compare with. Lines that only grew at their
        // end go on then; the file is read again, not split and parsed again whole.
        forgetKnown(path);
        m_cache.markSuspect(path);
    } else {
        invalidate(path);
    }
    m_watch.remember(path, watch, true, after ? *after : Stamp{});
}
