#include "core/cp1251.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

#include <QFileInfo>

#include <cerrno>

// The unchecked rewrite, for files nobody else writes while the bot runs, with what
// every rewrite leaves the layer holding; and the plain removal.

bool Storage::rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    return StorageParts::told(m_rewrites->rewriteChecked(path, bytes, nullptr, ownerOnly), nullptr, error);
}

bool Storage::rewriteText(const QString &path, const QString &text, bool ownerOnly, QString *error)
{
    return rewrite(path, encodeForRewrite(text, m_rewrites->rewriteEncoding(path, text)), ownerOnly, error);
}

Storage::Encoding StorageRewrites::rewriteEncoding(const QString &path, const QString &text)
{
    // Only when 1251 cannot hold the text does the file's own encoding matter.
    if (Cp1251::canEncode(text))
        return Storage::Encoding::Cp1251;
    if (const Entry *entry = m_parts.cache->lookup(path).entry)
        return entry->encoding ? *entry->encoding : TextEncoding::of(entry->bytes);
    return Storage::Encoding::Cp1251;
}

void StorageRewrites::rewritten(const QString &path, const QByteArray &bytes,
                                const std::optional<Stamp> &written, int watch, bool ownerOnly)
{
    m_parts.reports->resolved(StorageProblem::Write, path);
    m_parts.reports->resolved(StorageProblem::KeptUnreadable, path);
    m_parts.appends->closeKept(path); // it holds the file the new one replaced
    // What is there now is known to be these bytes only when it is the file just written
    // (another program may have put its own there since) and no link names it.
    const std::optional<Stamp> stamp = FileStamp::of(path);
    if (stamp && written && stamp->inode == written->inode && stamp->device == written->device) {
        m_parts.cache->store(path, *stamp, bytes, FileIo::isLink(FileIo::nativePath(path)) ? -1 : watch);
        m_parts.cache->rememberOwnerOnly(path, ownerOnly);
    } else {
        m_parts.cache->invalidate(path);
    }
}

bool StorageRewrites::holdsAlready(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    if (ownerOnly && !m_parts.cache->knownOwnerOnly(path))
        return false; // its permissions are not known to be owner-only
    const Entry *cached = m_parts.cache->files().find(path);
    if (!cached || cached->bytes != bytes)
        return false;
    // The same bytes as the layer holds: looked at (read again only when the layer
    // cannot vouch for what it holds) before the rewrite is left out.
    const StorageCache::Found found = m_parts.cache->lookupFile(path);
    return found.state == Storage::ReadState::Readable && found.entry && found.entry->bytes == bytes &&
           (!ownerOnly || m_parts.cache->knownOwnerOnly(path));
}

bool Storage::remove(const QString &path)
{
    m_appends->runDeferred(path);
    if (const std::optional<Written> removed = m_rewrites->removeOnWorker(path, nullptr))
        return removed->ok;
    m_rewrites->settleOnWorker(path);
    m_cache->invalidate(path);
    m_appends->dropAppendRecords(path);
    // Lines not folded yet go with the file, without a rewrite first.
    const bool dropped = m_appends->dropUnfolded(path);
    if (!QFileInfo(path).isFile())
        return dropped;
    if (StorageParts::removalRefused(path)) {
        report(Problem::Remove, path, QStringLiteral("Permission denied"));
        return false;
    }
    if (FileIo::unlinkFile(FileIo::nativePath(path).constData()) != 0) {
        report(Problem::Remove, path, FileIo::errnoText(errno));
        return false;
    }
    resolved(Problem::Remove, path);
    FolderWatch &watch = m_cache->watch();
    watch.remember(path, watch.watchFolderOf(path), false, Stamp{});
    m_rounds->toRound(-1, {path});
    return true;
}
