#pragma once

#include "storage/appendjournal.h"
#include "storage/deferredwrites.h"
#include "storage/filecache.h"
#include "storage/openappends.h"
#include "storage/storage.h"
#include "storage/workerappends.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class AppendFile;
class NewestFirstJournal;
namespace StorageParts {
struct Context;
} // namespace StorageParts

// Appends and their journals behind the Storage façade: the appended record, whole or
// not at all, through descriptors kept open between appends (and between patches in
// place); the journals the tick's records are made durable by; the journals of
// newest-first files; the deferred records; and what the last append left in each file.
class StorageAppends
{
public:
    using Encoding = Storage::Encoding;
    using Entry = CachedFile;
    using Stamp = FileStamp;
    using Written = Storage::Written;

    explicit StorageAppends(const StorageParts::Context &parts);
    ~StorageAppends();

    // The bytes come in pieces until an empty one: a long text never exists whole as
    // bytes. wholeLines: the last piece ends with a line end.
    Written appendWith(const QString &path, bool ownerOnly, bool wholeLines,
                       const std::function<QByteArray(Encoding)> &nextPiece);

    // --- kept descriptors ---------------------------------------------------------------
    void closeKept(const QString &path)
    {
        m_openAppends.close(path);
        m_openPatches.close(path);
    }
    // At the descriptor limit: true when any was kept.
    bool closeAllKept()
    {
        const bool any = !m_openAppends.isEmpty() || !m_openPatches.isEmpty();
        m_openAppends.closeAll();
        m_openPatches.closeAll();
        return any;
    }
    // Yesterday's day files and the like: closed once they stop growing.
    void closeIdle(quint64 tick)
    {
        m_openAppends.closeIdle(tick, 60);
        m_openPatches.closeIdle(tick, 60);
    }
    // The file was written in place: the append descriptor stays, its stamp unknown.
    void writtenInPlace(const QString &path)
    {
        m_openAppends.unstamp(path);
        m_openPatches.close(path);
    }
    // What the layer holds of path as `from` is known as `to`.
    void restamp(const QString &path, const Stamp &from, const Stamp &to);
    // The descriptors of files patched in place again and again (the day's request
    // counter): opened without O_APPEND, so apart from the appends' descriptors.
    OpenAppends &patches() { return m_openPatches; }

    // --- append journals ------------------------------------------------------------------
    void setJournalFolder(const QString &folder);
    // A record's write to a kept file (framed by frame() from the path's name under the
    // journal's folder): made durable by that journal, the file itself synced at the
    // journal's checkpoint. false: synced as any other write.
    // frame appends the records to the journal's waiting ones.
    bool journalWrite(const QString &path, const SharedFd &kept, quint64 device, quint64 inode, bool created,
                      const std::function<void(const QByteArray &name, QByteArray &into)> &frame);
    // The layer rewrites or removes path: no journalled append comes back onto it.
    void dropAppendRecords(const QString &path);
    // The tick's turn of the append journals; afterRound: their round has run.
    void tickAppendJournals(SyncRound &round);
    void appendJournalsAfterRound(bool synced);
    // Every file an append journal holds joins round, and the journals go (the exit).
    void checkpointAppendJournals(SyncRound &round);
    bool checkpointWaits() const;

    // --- deferred records -----------------------------------------------------------------
    void appendLater(const QString &path, const QString &text, bool ownerOnly);
    void defer(const QString &path, std::function<void()> flush);
    // Runs the deferred work of one path (not the fold of its journal); of all paths. The
    // appends of all paths at the tick go to the sync worker where the layer keeps no
    // descriptor of their files (see WorkerAppends); those of one path are written before
    // it is read or written.
    void runDeferred(const QString &path);
    void runAllDeferred();
    // A killed process's: dropped unwritten.
    void dropDeferred() { m_deferred.drop(); }

    // --- newest-first files ---------------------------------------------------------------
    void openNewestFirst(const QString &path, bool ownerOnly);
    void prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly);
    QList<QByteArray> unfoldedLines(const QString &path);
    void foldInBackground(const QString &path);
    bool isFolding(const QString &path) const;
    // Folds the journal of a newest-first file, if it has lines to fold or a fold under way.
    void foldJournalOf(const QString &path);
    // The file under (nullptr: none) with its journal's unfolded lines on top; nullptr when
    // there are none.
    Entry *unfoldedView(const QString &path, const Entry *under);
    bool hasUnfolded(const QString &path) const;
    // Drops the unfolded lines with the file (a removal); true when there were any.
    bool dropUnfolded(const QString &path);
    void eachJournal(const std::function<void(NewestFirstJournal &)> &each);
    // Whether a journal waits for the round under way, or for a tick now.
    bool journalsAwaitRound() const;
    // Whether a fold waits for the round under way with no more lines coming for it.
    bool foldAwaitsRound() const;
    bool recordsWait(int tickMs) const;
    // The earliest fold due, in ms; -1: none waits.
    qint64 foldWaitMs(int tickMs) const;

private:
    // What the file ends with before an append, and the cached entry that is exactly it.
    struct AppendTail
    {
        Entry *known = nullptr;
        Encoding encoding = Encoding::Cp1251;
        char last = '\n';
        bool cached = false; // the layer holds bytes of path, of this version or not
    };
    AppendTail appendTail(const QString &path, AppendFile &file);
    // What an append wrote: the first piece (kept for the cache when it is the only one).
    struct AppendedPieces
    {
        bool written = false;
        qint64 size = 0;
        bool onePiece = true;
        QByteArray first;
        char last = '\n';
    };
    AppendedPieces writePieces(AppendFile &file, const AppendTail &tail, bool wholeLines,
                               const std::function<QByteArray(Encoding)> &nextPiece);
    // What an append leaves the layer holding of path.
    void appended(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                  const AppendTail &tail, const AppendedPieces &pieces, int watch);
    // The journal that takes path's records, and path's name under its folder (a view of
    // path); nullptr when none is open for it.
    AppendJournal *appendJournalOf(const QString &path, QStringView *name);
    // The same, opened for path when none is yet; nullptr when the records there cannot
    // be journalled (another run's journal waits there).
    AppendJournal *journalTaking(const QString &path, QStringView *name);
    // An append at the tick handed to the sync worker: what the file now holds known at
    // once, the line framed into the journal once written. false: it goes the way of any other, with
    // the pieces taken given again.
    bool handOff(const QString &path, bool ownerOnly, bool wholeLines,
                 const std::function<QByteArray(Encoding)> &nextPiece, QList<QByteArray> &taken);
    // The jobs of path handed over: written before path is read or written.
    void settleHanded(const QString &path);
    // The jobs the worker finished: those written framed into their journal, those given
    // back appended as any other.
    void takeInFinished();
    void journalHanded(const WorkerAppends::Job &job);
    void appendGivenBack(WorkerAppends::Job job);

    // path's newest-first journal: the few there are (the message log's) compared by
    // length first, not ordered by their text, at each write of any file.
    std::map<QString, std::unique_ptr<NewestFirstJournal>>::iterator findJournal(const QString &path)
    {
        if (m_journals.size() > 4)
            return m_journals.find(path);
        for (auto it = m_journals.begin(); it != m_journals.end(); ++it) {
            if (it->first == path)
                return it;
        }
        return m_journals.end();
    }

    const StorageParts::Context &m_parts;
    OpenAppends m_openAppends;
    OpenAppends m_openPatches;
    DeferredWrites m_deferred;
    std::map<QString, std::unique_ptr<NewestFirstJournal>> m_journals;
    // folder -> the journal of the tick's appends to its files.
    std::map<QString, std::unique_ptr<AppendJournal>> m_appendJournals;
    // Each journalled file's journal and name as its records carry it, by path; emptied
    // whenever a journal goes.
    struct JournalName
    {
        QByteArray encoded;
        AppendJournal *journal = nullptr;
        qsizetype nameAt = 0; // where the name under the journal's folder starts in the path
    };
    static constexpr qsizetype MaxJournalNames = 4096;
    QHash<QString, JournalName> m_journalNames;
    // Folders where another run's append journal waits for the next start.
    QSet<QString> m_foreignJournals;
    QString m_journalRoot;
    // path -> its size when an append met the file-size limit: a smaller append that still
    // fits is no recovery, only a file that became smaller (rotated, cut) is.
    QHash<QString, qint64> m_sizeLimitAt;
    // What the layer's last append to a file left there.
    struct Appended
    {
        Stamp stamp;
        Encoding encoding = Encoding::Cp1251;
        char last = '\n';
    };
    // What the layer's last append left in each file, by the file (device, inode): a day
    // file closed since its line (more senders than descriptors kept) is appended to
    // again without reading how it ends. Looked up by the stamp of the file as opened.
    using FileId = std::pair<quint64, quint64>;
    static constexpr qsizetype MaxAppendedFiles = qsizetype(1) << 17;
    QHash<FileId, Appended> m_appended;
    // The appends handed to the sync worker; shared with the rounds that run them.
    std::shared_ptr<WorkerAppends> m_workers;
    // Paths with jobs handed since the worker's were last all taken in.
    QHash<QString, int> m_handed;
    bool m_handOff = false;   // the tick's deferred records run: appends may be handed over
    bool m_handedNow = false; // a job was handed over in this run
};
