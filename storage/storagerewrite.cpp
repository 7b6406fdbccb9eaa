#include "core/cp1251.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/storage.h"
#include "storage/storageparts.h"

#include <QFile>
#include <QFileInfo>

// The unchecked rewrite, for files nobody else writes while the bot runs, with what
// every rewrite leaves the layer holding; and the plain removal.

bool Storage::rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    return told(rewriteChecked(path, bytes, nullptr, ownerOnly), nullptr, error);
}

bool Storage::rewriteText(const QString &path, const QString &text, bool ownerOnly, QString *error)
{
    return rewrite(path, encodeForRewrite(text, rewriteEncoding(path, text)), ownerOnly, error);
}

Storage::Encoding Storage::rewriteEncoding(const QString &path, const QString &text)
{
    // Only when 1251 cannot hold the text does the file's own encoding matter.
    if (Cp1251::canEncode(text))
        return Encoding::Cp1251;
    if (const Entry *entry = lookup(path).entry)
        return entry->encoding ? *entry->encoding : encodingOf(entry->bytes);
    return Encoding::Cp1251;
}

void Storage::rewritten(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &written,
                        int watch, bool ownerOnly)
{
    resolved(Problem::Write, path);
    resolved(Problem::KeptUnreadable, path);
    closeKept(path); // it holds the file the new one replaced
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
    const Found found = lookupFile(path);
    return found.state == ReadState::Readable && found.entry && found.entry->bytes == bytes &&
           (!ownerOnly || m_ownerOnly.contains(path));
}

bool Storage::remove(const QString &path)
{
    runDeferred(path);
    settleOnWorker(path);
    settleStaged(path);
    invalidate(path);
    dropAppendRecords(path);
    // Lines not folded yet go with the file, without a rewrite first.
    bool dropped = false;
    if (auto it = m_journals.find(path); it != m_journals.end())
        dropped = it->second->drop();
    if (!QFileInfo(path).isFile())
        return dropped;
    QFile file(path);
    if (StorageParts::removalRefused(path)) {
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
