#pragma once

#include "core/textencoding.h"
#include "storage/appendjournal.h"
#include "storage/deferredwrites.h"
#include "storage/filecache.h"
#include "storage/filehandle.h"
#include "storage/filestamp.h"
#include "storage/folderwatch.h"
#include "storage/openappends.h"
#include "storage/problemreports.h"
#include "storage/syncround.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class AppendFile;
class NewestFirstJournal;
class QTimer;
namespace AtomicWrite {
class NewFile;
enum class Outcome;
} // namespace AtomicWrite

// The storage layer under TextFile: every read and write of the program folder goes
// through it. Reads are served from memory; the layer learns of changes on disk from
// file-system notifications on the folders it read from (inotify), so a read of an
// unchanged file, or of a file known to be missing, costs no system call. A change made
// by another program is seen once its notification has been delivered by the event
// loop (outside a running event loop, pending notifications are collected at each
// read). Where a folder cannot be watched (a network file system, the watch limit),
// a file is checked with a stat at most once per event-loop turn; so is a path through a
// symbolic link (a linked file or folder), since no watch tells when the link comes to
// name another file. The layer's own writes update what it holds at once. Records that
// grow per message are kept in memory or in a journal and folded into their file in the
// background, so no message pays for a whole-file rewrite or an fsync; the background
// tick has what it wrote synced off the event loop (see tick()), and stops while
// nothing is pending. A write a reply may tell of is synced by its turn's round (see
// writtenMark()). A rewrite of the very bytes the file holds writes nothing.
// A file-size limit
// (ulimit -f) makes a write fail like a full disk instead of killing the process. All
// paths here are file-system paths.
//
// The layer is a façade over its parts: the read cache (FileCache), the folder watch
// (FolderWatch), stamps and plain file calls (FileStamp, FileIo), text encodings
// (TextEncoding), the journals of newest-first files (NewestFirstJournal), atomic
// rewrites (AtomicWrite), appends with roll-back (AppendFile) through descriptors kept
// open between them (OpenAppends), deferred writes
// (DeferredWrites), problem reports (ProblemReports) and owner-only permissions
// (OwnerPermissions). The application owns one instance and installs it with
// setInstance(); without one, instance() makes a default (tests and tools).
class Storage : public QObject
{
    Q_OBJECT
public:
    enum class ReadState {
        Missing, // no file there (a folder counts as no file)
        Readable,
        Unreadable, // something is there but cannot be read: never to be taken as empty
    };

    // What went wrong, reported once per file and kind until that kind succeeds again;
    // BadLine once per version of the file (see reportBadLine()).
    using Problem = StorageProblem;
    using Reporter = ProblemReports::Reporter;
    // What identifies one version of a file on disk.
    using Stamp = FileStamp;

    // The application makes one and installs it (setInstance()).
    Storage();
    // The installed instance, else a default made on first use (tests and tools). Either
    // writes what is pending when the application is about to quit.
    static Storage &instance();
    // Makes storage (not owned) the instance; nullptr goes back to the default. The
    // application installs the one it owns; its destruction uninstalls it.
    static void setInstance(Storage *storage);
    // Forgets every cache, pending count and journal without writing anything, as a
    // killed process would; the next instance() starts afresh (tests). An installed
    // instance is uninstalled, its pending work dropped; its owner still destroys it.
    static void discard();

    ~Storage() override;

    // The stamp of a regular file; nullopt when there is none.
    static std::optional<Stamp> stampOf(const QString &path) { return FileStamp::of(path); }
    // True when the file changed so recently that a second change within the same
    // timestamp tick could leave the stamp as it is: such a stamp proves nothing yet.
    static bool isRecent(const Stamp &stamp) { return stamp.isRecent(); }
    // Counts the instances, so state kept beside the layer can tell a fresh one.
    quint64 generation() const { return m_generation; }

    // The stamp of a file as the layer knows it: no system call while a watch on its
    // folder vouches that nothing changed since the layer last looked or wrote; else a
    // stat. nullopt when no regular file is there. isWatched(): such a watch vouches for
    // it now, so a recent stamp proves as much as an old one.
    std::optional<Stamp> knownStamp(const QString &path);
    std::optional<Stamp> knownStamp(FileHandle &file);
    bool isWatched(const QString &path);

    // --- reading --------------------------------------------------------------------
    ReadState readState(const QString &path);
    // True when a regular file is there (pending records count as written).
    bool isFile(const QString &path);
    // Raw bytes, the decoded text (see decode()) and its lines; empty unless Readable.
    QByteArray bytes(const QString &path, ReadState *state = nullptr);
    QString text(const QString &path, ReadState *state = nullptr);
    QStringList lines(const QString &path, ReadState *state = nullptr);
    // The same with the stamp of the version read (nullopt when no file was there), for
    // a rewrite of what was made of it (rewriteOver()).
    QStringList lines(const QString &path, ReadState *state, std::optional<Stamp> *version);
    // The bytes of one version of a file (empty unless Readable), its state and its stamp
    // (nullopt when no file was there), for a write over it (rewriteOver(), removeOver()).
    struct Read
    {
        QByteArray bytes;
        ReadState state = ReadState::Missing;
        std::optional<Stamp> version;
    };
    Read read(const QString &path);
    // The same reads through a handle (see FileHandle): no look-up of the path while the
    // file is unchanged.
    ReadState readState(FileHandle &file);
    QByteArray bytes(FileHandle &file);
    QString text(FileHandle &file);
    // serial, when given, gets what names the lines while they only grow at their end by
    // whole lines (0: split anew at each read, as a file too large to keep).
    QStringList lines(FileHandle &file, quint64 *serial = nullptr);
    // What the handle's last read found, while the layer vouches for it; stillHolds()
    // then tells, from the file's number alone, that nothing changed it since: a reader
    // that made something of that version (or found no file) keeps it and reads nothing.
    FileHandle::Held held(const FileHandle &file) const;
    bool stillHolds(const FileHandle &file, const FileHandle::Held &held)
    {
        m_watch.checkUnlessDelivered(); // the news it waits for may be the file's own
        return held.number && held.storage == m_generation && file.m_storage == m_generation &&
               file.m_freshness.get() == held.number && file.m_seen == held.seen && *held.number == held.seen;
    }
    // Handles taken (tests).
    qsizetype handleCount() const { return m_fresh.size(); }

    // File bytes as text: Windows-1251, except a UTF-8 file (a BOM, or valid multi-byte
    // sequences and nothing else) which is decoded as UTF-8; a file whose lines end in a
    // bare LF only reads with CR LF. *converted says whether either applied.
    static QString decode(const QByteArray &bytes, bool *converted = nullptr)
    {
        return TextEncoding::decode(bytes, converted);
    }

    using Encoding = FileEncoding;
    static Encoding encodingOf(const QByteArray &bytes) { return TextEncoding::of(bytes); }
    // The bytes of text for a file read in the given encoding: a UTF-8 file stays UTF-8
    // unless every character of text fits Windows-1251, so no letter is lost.
    static QByteArray encodeForRewrite(const QString &text, Encoding encoding)
    {
        return TextEncoding::encodeForRewrite(text, encoding);
    }

    // --- writing (low level; TextFile wraps these) ------------------------------------
    // Atomic synced rewrite. Refused when the file there cannot be read.
    bool rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error);
    // The same for text: encoded with encodeForRewrite() in the encoding the file there
    // was read in (Windows-1251 for a new file).
    bool rewriteText(const QString &path, const QString &text, bool ownerOnly, QString *error);
    // A write's outcome: ok; else stale when the file there is another version than the
    // one the write was made from (nothing written or reported: read again), or the error.
    struct [[nodiscard]] Written
    {
        bool ok = false;
        bool stale = false;
        QString error;
        explicit operator bool() const { return ok; }
    };
    // A rewrite of bytes made from the version of the file read at stamp `from` (nullopt:
    // there was no file). When the file there now is another version, another program's
    // edit since the read, nothing is written or reported and the outcome is stale: read
    // again. The file is looked at once more just before the new one takes its place.
    // A rewrite asked for by a record (in the background tick, or a deferred record a
    // reader ran) is staged for the next tick's round: ok then means it waits for it, and
    // settled says later, once the round has run, whether the new file took its place
    // (Written), whether another program's edit came first after all, or another writer
    // of the file came before the round (Stale: read again), or whether it failed
    // (reported). A rewrite done at once calls settled(Written) before returning ok.
    // rewriteTextOver() encodes the text as rewriteText() does.
    using Settled = std::function<void(AtomicWrite::Outcome)>;
    Written rewriteOver(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &from,
                        bool ownerOnly, const Settled &settled = {});
    Written rewriteTextOver(const QString &path, const QString &text, const std::optional<Stamp> &from,
                            bool ownerOnly, const Settled &settled = {});
    // A removal decided on the version of the file read at stamp `from`: when the file
    // there now is another version, nothing is removed and the outcome is stale (read
    // again). Bytes a writer adds to the removed file a moment later (a shell's >>) come
    // back as the new file.
    Written removeOver(const QString &path, const std::optional<Stamp> &from);
    // Appends whole or not at all: on a short write (a full disk) the file is cut back to
    // its previous length. Before whole lines (bytes that end with a line end), a last
    // line without its line end is ended with CR LF, unless the bytes begin with one.
    bool append(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error);
    // The same for text: encoded as the file there is (UTF-8 stays UTF-8), else 1251.
    // endLine adds CR LF to the encoded bytes, so a long line is not copied for it.
    bool appendText(const QString &path, QStringView text, bool ownerOnly, QString *error,
                    bool endLine = false);
    // appendText() done later, with whatever was added to the same file meanwhile in one
    // write: for records that grow per message. It is a deferred record (see defer()):
    // every read or write of the path, the background tick and flushAll() write it first;
    // a refusal is reported then.
    void appendLater(const QString &path, const QString &text, bool ownerOnly);
    bool remove(const QString &path);
    // Writes each piece over the file's bytes at its offset, in place, when the file is
    // still the version `from` (lines changed to lines of the same length, nothing else
    // moves). A patch in the background tick is made durable by the tick's round, any
    // other at once. The version after it is nullopt when another write came between.
    struct Piece
    {
        qint64 offset = 0;
        QByteArray bytes;
    };
    struct Patched
    {
        AtomicWrite::Outcome outcome;
        std::optional<Stamp> version;
    };
    Patched patch(const QString &path, const Stamp &from, const QList<Piece> &pieces);
    // What a part of the layer wrote and left to sync (a fold's new file, a journal's
    // rewrite): the next tick's round makes it durable, off the event loop.
    void syncWithNextTick(SyncRound round);
    // After a write the layer did not see (a rename, a removal by pattern).
    void invalidate(const QString &path);
    // The records the tick writes under folder (the program folder) share one journal
    // there (see AppendJournal); elsewhere each folder has its own. Set after the start
    // has replayed what a journal left there holds.
    void setJournalFolder(const QString &folder)
    {
        m_journalRoot = QDir::cleanPath(folder);
        m_journalNames.clear(); // a name is under its journal's folder
    }
    // The same for a file the program moves aside or removes by its own hand: no record
    // appended to it comes back onto what takes its place (see AppendJournal).
    void forget(const QString &path);
    // Takes in the notifications that have arrived but not been delivered yet, for a
    // caller that knows another program has just written a file it reads next.
    void checkForChanges();

    // --- deferred records -------------------------------------------------------------
    // Registers work that brings path up to date on disk. It runs at the next tick of
    // the background timer, at flushAll(), and before any read or write of that path,
    // so every reader sees the pending state. Registering again replaces nothing: the
    // first registration stays until it has run.
    void defer(const QString &path, std::function<void()> flush);
    // Runs the pending work of one path now and folds its journal (a writer's turn).
    void flushPending(const QString &path);
    // Everything pending goes to disk (the exit sequence).
    void flushAll();

    // A newest-first file whose new lines are journalled beside it (see NewestFirstJournal).
    // Created on first use; a journal a previous run left is folded at once. Reads of
    // the file see its unfolded lines on top without waiting for a fold; the background
    // fold copies the file a few MiB per turn; a rewrite, an append or flushAll()
    // finishes it first, a removal drops the unfolded lines with the file.
    void prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly);
    void openNewestFirst(const QString &path, bool ownerOnly);
    static QString journalPath(const QString &path);
    // The lines a newest-first file's journal holds beyond the file, newest first, each
    // as it will stand on top of the file after the next fold; nothing is folded, so a
    // reader of a large file need not wait for its rewrite. Empty without a journal.
    QList<QByteArray> unfoldedLines(const QString &path);
    // Takes fd (the descriptor of the file a checked rewrite of path replaced) into its
    // care: a writer that opened that file before the rename (a shell's >>) may write to
    // it a moment after the last look. What is added there is appended to path at its next
    // rewrite, at the next ticks or at flushAll(); then fd is closed. size: the replaced
    // file's size when it was last looked at, before it was replaced: a byte written
    // after that look counts as late, however soon after the rename it came.
    void watchReplaced(const QString &path, int fd, qint64 size);
    // Starts the background fold of a newest-first file now, if it has unfolded lines
    // (the timer does this when due); isFolding() tells whether one is under way.
    void foldInBackground(const QString &path);
    bool isFolding(const QString &path) const;
    // When the timer folds: once the unfolded lines reach a share of the file and the
    // interval since the last fold has passed, or when they have waited too long.
    static bool foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs);

    // --- reporting --------------------------------------------------------------------
    // The default writes a warning; the main window adds a non-blocking box.
    static void setReporter(Reporter reporter) { ProblemReports::setReporter(std::move(reporter)); }
    // The operator's text of a report, in Russian.
    static QString problemMessage(Problem problem, const QString &path, const QString &error)
    {
        return ProblemReports::message(problem, path, error);
    }
    void report(Problem problem, const QString &path, const QString &error)
    {
        m_reports.report(problem, path, error);
    }
    void resolved(Problem problem, const QString &path) { m_reports.resolved(problem, path); }
    // A line of the file its parser could not take (see TextFile::reportBadLine()):
    // reported as BadLine once per version of the file, the first such line named.
    void reportBadLine(const QString &path, int lineNumber, const QString &why);
    // The program wrote path from its version `from`, keeping the lines it had (an append;
    // a rewrite that drops or changes only entries of its own): a bad line told of in that
    // version is no news in the one there now. Appends do this themselves.
    void carryBadLineReport(const QString &path, const Stamp &from);

    // Owner-only permissions for existing files (and the files under folders), for the
    // secret files at start-up. Returns how many were tightened.
    static int tighten(const QStringList &paths);

    // --- durability -------------------------------------------------------------------
    // A write a reply may tell of (any write outside the background tick and the deferred
    // records: an append, a rewrite, a removal) is made durable by the round of its turn:
    // its file's data and, for a new or renamed name, its folder, synced off the event
    // loop together with the other writes of the turn. writtenMark() advances with each
    // turn that made such a write, durableMark() once that turn's round has run; a reply
    // sent while they differ waits for durableMark() to reach writtenMark() as it was
    // (the session holds it). Process-wide, whichever instance wrote.
    static quint64 writtenMark();
    static quint64 durableMark();
    // The writes made while a scope lives are its key's (the sender a message is handled
    // for): a reply to him waits for them, and for no other user's. A write made outside
    // any (a window's, a timer's) is everybody's.
    class WriterScope
    {
    public:
        explicit WriterScope(const QString &key);
        ~WriterScope();
        WriterScope(const WriterScope &) = delete;
        WriterScope &operator=(const WriterScope &) = delete;

    private:
        QString m_previous;
        QString m_previousInstead;
        QString m_previousTo;
        int m_previousSlot = 0;
    };
    // Within a WriterScope: what a reply sent in it says instead should the disk refuse to
    // keep the scope's writes (the failure text the feature has for that write). to, when
    // given, hears it in place of the reply's recipient (a ban announced to the banned is
    // a failure told to the one who banned), on slot when given (else the reply's).
    static void insteadIfNotKept(const QString &text, const QString &to = {}, int slot = 0);
    // Whether a WriterScope lives now (a message is being handled).
    static bool inWriterScope();
    // The present scope's such text, its recipient and slot; empty (0) outside one, or
    // where none was given.
    static QString insteadText();
    static QString insteadRecipient();
    static int insteadSlot();
    // Whether the disk refused the round of the writes at mark (a reply held for it says
    // its failure text instead).
    static bool notKept(quint64 mark);
    // The written mark a message to recipient waits for: the last turn that wrote for him,
    // or for everybody, or, for a message sent inside a scope, for the scope's key; at most
    // durableMark() when none of them waits for its round.
    static quint64 writtenMarkFor(const QString &recipient);
    // advanced runs on the main thread each time durableMark() moves, while context lives.
    static void onDurable(QObject *context, std::function<void()> advanced);
    // Sync rounds run so far (tests and benchmarks).
    quint64 roundsRun() const { return m_worker.roundsRun(); }
    // Times a round's end woke the event loop (tests and benchmarks).
    quint64 roundAnswers() const { return m_worker.answers(); }
    // The sync worker sleeps with no time-out, nothing queued (tests).
    bool syncWorkerWaits() const { return m_worker.waitsForWork(); }

    // The period of the background timer (tests shorten it).
    void setTickInterval(int ms);
    // Whether the background timer runs, or waits to fold a journal: only while something
    // waits for it (tests).
    bool isTicking() const;
    // Whether the once-a-tick timer itself runs, apart from the one-shot wake-ups for a fold
    // or a waiting round (tests).
    bool tickTimerRuns() const;
    // Ticks run so far (tests).
    quint64 tickCount() const { return m_ticks; }
    // System calls the read path has made (stat, open, read, watch): tests and benchmarks
    // count them around their reads.
    quint64 readSystemCalls() const { return m_readCalls + m_watch.systemCalls(); }
    // Instances made after this call work without notifications, as on a network file
    // system (tests).
    static void setNotificationsForTest(bool on);
    // Removals of the paths refused says yes to fail, as a read-only folder makes them
    // fail for an ordinary user (tests run as root, whom permissions do not stop);
    // nullptr ends it.
    static void setRemovalRefusedForTest(std::function<bool(const QString &path)> refused);

private:
    using Entry = CachedFile;
    // What the layer's last append to a file left there.
    struct Appended
    {
        Stamp stamp;
        Encoding encoding = Encoding::Cp1251;
        char last = '\n';
    };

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
    // Whether what a look-up found stays so until its file's number advances: the file
    // itself from the cache, or no file, as a watch vouches for it.
    bool holdsUntilChanged(const QString &path, const Found &found);
    // The file alone, from the cache while the watch vouches for it, else from the disk.
    Found lookupFile(const QString &path);
    // A stat that failed with error: a missing file, or one that cannot be looked at.
    Found lookedInVain(const QString &path, bool wasCached, int error, int watch);
    // Reads the file's bytes into the cache (native: its path for the system calls).
    Found readIn(const QString &path, const QByteArray &native, const Stamp &stamp, int watch);
    QString textOf(const QString &path, Entry &entry);
    // Runs the deferred work of one path (not the fold of its journal).
    void runDeferred(const QString &path);
    void store(const QString &path, const Stamp &stamp, const QByteArray &bytes, int watch);
    bool stillValid(const Entry &entry);
    // Hands a Written to the callers' out-parameters (either may be nullptr).
    static bool told(const Written &written, bool *stale, QString *error);
    // The rewrite of every kind: checked when from is given (the version read).
    Written rewriteChecked(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                           bool ownerOnly, const Settled &settled = {});
    // What waits for path is written first: deferred work, a journal, a staged rewrite.
    void settleBeforeRewrite(const QString &path, bool staging);
    // Folds the journal of a newest-first file, if it has lines to fold or a fold under way.
    void foldJournalOf(const QString &path);
    Written changedSinceRead(const QString &path);
    // Reports the failure and returns it.
    Written failed(Problem problem, const QString &path, const QString &reason);
    // A rewrite refused for what is there now (a folder, a file that cannot be read).
    std::optional<Written> refusedOver(const QString &path);
    // The rewrite done at once: synced, renamed, its name joining the turn's round.
    Written rewriteNow(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                       bool ownerOnly, const Settled &settled, QStringList newNames, int watch);
    // The encoding text is written in: 1251 unless the file's own encoding is needed.
    Encoding rewriteEncoding(const QString &path, const QString &text);
    // The bytes come in pieces until an empty one: a long text never exists whole as
    // bytes. wholeLines: the last piece ends with a line end.
    Written appendWith(const QString &path, bool ownerOnly, bool wholeLines,
                       const std::function<QByteArray(Encoding)> &nextPiece);
    // What the file ends with before an append, and the cached entry that is exactly it.
    struct AppendTail
    {
        Entry *known = nullptr;
        Encoding encoding = Encoding::Cp1251;
        char last = '\n';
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
    // A kept file's lines, split once and kept with it.
    const QStringList &linesOf(const QString &path, Entry &entry);
    // What invalidate() forgets besides the cached file: the kept descriptors, the
    // permissions known, what the watch knows.
    void forgetKnown(const QString &path);

    // A record's write to a kept file (framed by frame() from the path's name under the
    // journal's folder): made durable by that journal, the file itself synced at the
    // journal's checkpoint. false: synced as any other write.
    bool journalWrite(const QString &path, const SharedFd &kept, quint64 device, quint64 inode, bool created,
                      const std::function<QByteArray(const QByteArray &name)> &frame);
    // The journal that takes path's records, and path's name under its folder (a view of
    // path); nullptr when none is open for it.
    AppendJournal *appendJournalOf(const QString &path, QStringView *name);
    // The layer rewrites or removes path: no journalled append comes back onto it.
    void dropAppendRecords(const QString &path);
    // The tick's turn of the append journals; afterRound: their round has run.
    void tickAppendJournals();
    void appendJournalsAfterRound(bool synced);
    // What an append leaves the layer holding of path.
    void appended(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                  const AppendTail &tail, const AppendedPieces &pieces, int watch);
    // Runs the deferred work and the journals' turns with unchecked rewrites staged: their
    // new files, the journals' appends and the small folds' new files are then made
    // durable by one round on the sync worker, and only after it, in a later turn, do the
    // new files take their places. A crash leaves each file either whole and old or whole
    // and new.
    void tick();
    struct Staged
    {
        QString path;
        std::unique_ptr<AtomicWrite::NewFile> file;
        QByteArray bytes;
        int watch = -1;
        bool ownerOnly = false;
        // A rewrite over a version read: checked again as it takes its place.
        std::optional<std::optional<Stamp>> from;
        Settled settled;
        // What a reader is given of path until the new file takes its place.
        std::unique_ptr<Entry> view;
        // The version on disk the new file goes over, and the bytes a checked rewrite's
        // writer made his from (for a merge with an edit that comes before the rename).
        std::optional<Stamp> base;
        std::optional<QByteArray> baseBytes;
        // Its tick's round is under way.
        bool inTick = false;
        // The version readers are told of while it waits: one no file on disk has.
        Stamp viewStamp;
        // A version whose bad line told of is no news in the new file (see
        // carryBadLineReport()).
        std::optional<Stamp> carryFrom;
        // The writers of staged rewrites it took the place of (see m_superseded).
        std::vector<Settled> carried;
    };
    // Stages the tick's rewrite: its new file is written now, synced by the tick's round,
    // and takes its place in the turn after. Replaces a staged rewrite of the same path.
    Written stage(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                  bool ownerOnly, const Settled &settled, const QStringList &newFolders, int watch);
    // The tick's round has run (off the event loop): the staged files take their places.
    void afterTickRound(bool synced, const QString &failure);
    void submitTick();
    // Submits what waits for a round and waits for the worker, until nothing waits.
    void finishRounds();
    // A rewrite of the present turn, kept until its round has run: written again from
    // these bytes when the disk refused its sync (see afterTurnRound()).
    struct TurnRewrite
    {
        QString path;
        Stamp written;
        QByteArray bytes;
        bool ownerOnly = false;
        int attempt = 0; // rounds the disk refused it so far
    };
    // The same for an append: its bytes, written again at their offset.
    struct TurnAppend
    {
        QString path;
        Stamp written; // the file just after it
        qint64 offset = 0;
        QByteArray bytes;
        int attempt = 0;
    };
    struct TurnWrites
    {
        QList<TurnRewrite> rewrites;
        QList<TurnAppend> appends;
        qint64 appendBytes = 0;
    };
    // A write refused this many rounds in a row is not tried again: its kept version waits
    // for a later write of the file, and the operator has been told.
    static constexpr int MaxWriteAttempts = 4;
    // Appended bytes a turn keeps for writing again, at most (a longer append is not).
    static constexpr qint64 MaxTurnAppendBytes = 1024 * 1024;
    // A turn's round has run: the replies that wait for it go; a write whose sync the disk
    // refused is written again from memory, unless another hand changed its file since.
    void afterTurnRound(quint64 mark, bool ok, const QString &failure, const TurnWrites &writes);
    // Writes the rewrites and appends of writes again (see afterTurnRound()); atTick: those
    // the disk went on refusing, at their tick.
    void writeAgain(const TurnWrites &writes, bool atTick);
    // The tick's turn of the writes the disk went on refusing.
    void writeAgainLater();
    static constexpr qsizetype MaxRetriedWrites = 256;
    // An append of the present turn, kept for afterTurnRound().
    void keepTurnAppend(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                        const QByteArray &bytes);
    // The rewrite of the present turn to path just made is its writeAttempt'th.
    void countAttempt(const QString &path, int attempt);
    // A checked rewrite whose file another program changed just before the rename: the
    // change made over the version read goes onto the new one where it can (an append
    // after it), else it is reported.
    void mergeStale(const Staged &staged);
    Staged *findStaged(const QString &path);
    // Whether version is the view of staged a reader was given (a rewrite made from it
    // goes over what staged goes over).
    static bool readFromView(const Staged *staged, const std::optional<Stamp> *version)
    {
        return staged && version && *version == std::optional<Stamp>(staged->viewStamp);
    }
    // A staged rewrite a later write of its file takes the place of: it never reaches the
    // disk, and its writer is told it is done (its bytes are in what replaces it, or
    // overwritten by it).
    void supersedeStaged(Staged *staged);
    // A reader's view of a staged rewrite of path (its new bytes); nullptr when none.
    Entry *stagedView(const QString &path);
    bool isStaged(const QString &path) { return findStaged(path) != nullptr; }
    // The round a write just made joins: the next tick's for records nobody is told of
    // (the tick's own work, deferred records), else the present turn's, whose replies
    // wait for it. fd: the file written (-1: its data is on the disk already); newNames:
    // paths that are new or renamed in their folders; written: bytes written to it.
    void toRound(int fd, const QStringList &newNames, const Stamp *identity = nullptr, qint64 written = -1);
    // The same for a round a rewrite filled (its new file, the version it replaced let go
    // once that is durable, its name).
    void toRound(SyncRound part);
    // The same into the turn round, whatever runs.
    void joinTurn(int fd, const QStringList &newNames, const Stamp *identity = nullptr, qint64 written = -1);
    void submitTurn();
    static void markDurable(quint64 mark);
    // Puts a staged new file in its place (synced: the round made it durable).
    void commitStaged(Staged &staged, bool synced);
    // A staged rewrite of path is committed now (with a sync of that one file), for a
    // writer of path while its round is under way.
    void settleStaged(const QString &path);
    // What a rewrite leaves the layer holding of path.
    void rewritten(const QString &path, const QByteArray &bytes, const std::optional<Stamp> &written,
                   int watch, bool ownerOnly);
    // A stamp the layer gave its own write without a look (FileStamp::own()), made the
    // real one once a look finds the file as the layer left it; else as it is.
    Stamp onDisk(const QString &path, const Stamp &stamp);
    // What the layer holds of path as `from` is known as `to`.
    void restamp(const QString &path, const Stamp &from, const Stamp &to);
    // Whether path holds exactly bytes (and is owner-only when asked), as the layer knows.
    bool holdsAlready(const QString &path, const QByteArray &bytes, bool ownerOnly);
    bool hasPendingWork() const;
    // Deferred records, or journal lines to sync or fold now: a tick is coming for them.
    bool recordsWait() const;
    // A sync round failed: failure names the file or folder, then the reason.
    void reportFailedRound(const QString &failure);
    struct Replaced
    {
        QString path;
        int fd = -1;
        qint64 size = 0;
        int ticksLeft = 0;
    };
    // Takes in what was written to the replaced files of path (every path when empty);
    // ageing: a tick passed, and files watched long enough are let go.
    void takeLateWrites(const QString &path, bool ageing);
    // Runs the deferred writes, then eachJournal on every journal; not re-entered.
    void flushPending(const std::function<void(NewestFirstJournal &)> &eachJournal);
    void ensureTimer();
    // Arms the one wake-up for the earliest fold of lines that wait in a journal.
    void wakeForFolds();

    // --- rewrites made on the sync worker ----------------------------------------------
    // A rewrite made in a turn of a running event loop (outside the tick) is written,
    // recorded in the rewrite journal and renamed into place by the sync worker, as the
    // first step of its turn's round; the loop serves its bytes to readers at once (a view,
    // as a staged rewrite's) and takes in its outcome when the round has run. A writer of
    // another kind (an append, a patch, a removal) has it in place first.
    struct WorkerRewrite
    {
        enum State { Queued, Running, Placed, Cancelled };
        QString path;
        QByteArray bytes;
        bool ownerOnly = false;
        int watch = -1;
        // A checked rewrite: the version it goes over (nullopt: no file was there).
        std::optional<std::optional<Stamp>> from;
        // An earlier rewrite of the path still under way that this one was made over: it
        // goes over what that one put in place.
        std::shared_ptr<WorkerRewrite> after;
        Settled settled;
        std::optional<Stamp> base;
        std::optional<QByteArray> baseBytes;
        Stamp viewStamp;
        std::unique_ptr<Entry> view;
        // Set by whichever thread places it (under lock), read by the loop after.
        std::atomic<int> state{Queued};
        std::mutex lock;
        std::condition_variable placedSignal;
        AtomicWrite::Outcome outcome{};
        std::optional<Stamp> written; // the new file, as it was written
        std::optional<Stamp> placed;  // the same under its name, after the rename
        // What it was made over in the end: the version it went over, and its bytes (an
        // earlier one's that took the place, else what that one was made over).
        std::optional<std::optional<Stamp>> usedFrom;
        std::optional<QByteArray> usedBase;
        QString reason;
        int replacedFd = -1;
        qint64 replacedFrom = 0; // late bytes in it begin there
        bool applied = false;    // the loop took its outcome in
    };
    using WorkerJob = std::shared_ptr<WorkerRewrite>;
    // Whether a rewrite made now goes to the sync worker.
    bool rewritesOnWorker() const;
    Written rewriteOnWorker(const QString &path, const QByteArray &bytes, const std::optional<Stamp> *from,
                            bool ownerOnly, const Settled &settled, const QStringList &newNames, int watch,
                            WorkerJob after);
    // Writes the job's new file and puts it in place (on whichever thread runs it); its
    // files and names join round.
    static void place(WorkerRewrite &job, SyncRound &round);
    // The last rewrite of path still under way on the worker; nullptr when none.
    WorkerJob latestOnWorker(const QString &path) const;
    // The rewrites of path under way are put in place; a version given that is their view
    // becomes the version they left (one no file has when they did not take the place).
    std::optional<Stamp> settledVersion(const QString &path, const std::optional<Stamp> &given);
    // Every rewrite of path under way is in place when this returns (made here when the
    // worker has not begun it, else waited for).
    void settleOnWorker(const QString &path);
    void settleJobsOf(const QString &path);
    // What a job's outcome leaves the layer holding; false when it failed.
    bool applyWorkerRewrite(const WorkerJob &job);
    // The outcomes of a turn's jobs, its round run (synced: its syncs held); a placed one
    // joins writes, to be written again should the sync have failed. false: one failed.
    bool takeInWorkerRewrites(const std::vector<WorkerJob> &jobs, quint64 mark, bool synced,
                              TurnWrites &writes);
    static Stamp nextViewStamp(const std::optional<Stamp> &base, qint64 size);
    std::list<WorkerJob> m_onWorker;
    // The bytes of the version a merge's rewrite is made over (see mergeStale()), for the
    // rewrite it hands to the worker; nullptr otherwise.
    const QByteArray *m_mergeBase = nullptr;
    // A stale rewrite's change was handed to the worker again (see mergeStale()).
    bool m_madeAgain = false;
    // The marks from `from` on are not durable until the round of `until` has run.
    static void holdDurable(quint64 from, quint64 until);
    // The present turn's such rewrites, taken in by its round's continuation.
    std::vector<WorkerJob> m_turnJobs;

    // Before the cache and the watch, which advance its numbers.
    FreshnessBoard m_fresh;
    FileCache m_cache{&m_fresh};
    FolderWatch m_watch;
    // Declared after the watch: closed before it is.
    OpenAppends m_openAppends;
    // The same for files patched in place again and again (the day's request counter):
    // opened without O_APPEND, so apart from the appends' descriptors.
    OpenAppends m_openPatches;
    void closeKept(const QString &path)
    {
        m_openAppends.close(path);
        m_openPatches.close(path);
    }
    void closeAllKept()
    {
        m_openAppends.closeAll();
        m_openPatches.closeAll();
    }
    ProblemReports m_reports;
    DeferredWrites m_deferred;
    std::map<QString, std::unique_ptr<NewestFirstJournal>> m_journals;
    // folder -> the journal of the tick's appends to its files.
    std::map<QString, std::unique_ptr<AppendJournal>> m_appendJournals;
    // Each journalled file's name as its records carry it, by path.
    static constexpr qsizetype MaxJournalNames = 4096;
    QHash<QString, QByteArray> m_journalNames;
    // Folders where another run's append journal waits for the next start.
    QSet<QString> m_foreignJournals;
    QString m_journalRoot;
    // path -> its size when an append met the file-size limit: a smaller append that still
    // fits is no recovery, only a file that became smaller (rotated, cut) is.
    QHash<QString, qint64> m_sizeLimitAt;
    QHash<QString, Stamp> m_convertedLogged;
    // What the layer's last append left in each file, by the file (device, inode): a day
    // file closed since its line (more senders than descriptors kept) is appended to
    // again without reading how it ends. Looked up by the stamp of the file as opened.
    using FileId = std::pair<quint64, quint64>;
    static constexpr qsizetype MaxAppendedFiles = qsizetype(1) << 17;
    QHash<FileId, Appended> m_appended;
    QList<Replaced> m_replaced;
    // The next tick's round: its staged files, the journals' appends, the deferred
    // records' appends and the names the last tick's renames made.
    SyncRound m_nextTick;
    // The present turn's round: writes a reply may tell of (see writtenMark()).
    SyncRound m_turn;
    TurnWrites m_turnWrites;
    // Writes the disk refused MaxWriteAttempts rounds in a row: tried again at each tick.
    TurnWrites m_retryLater;
    bool m_turnQueued = false;
    quint64 m_turnMark = 0;
    SyncWorker m_worker;
    // The tick's rewrites whose new files wait for its round before they take their
    // places, in order.
    std::list<Staged> m_staged;
    bool m_tickInFlight = false;
    bool m_staging = false;
    // Deferred records running: their writes wait for the next tick's round.
    int m_recordWork = 0;
    bool m_closing = false;
    quint64 m_ticks = 0;
    // Files the layer itself last wrote owner-only, until anything else is seen of them.
    QSet<QString> m_ownerOnly;
    quint64 m_readCalls = 0;
    QTimer *m_timer = nullptr;
    QTimer *m_foldWake = nullptr;
    int m_tickMs = 1000;
    bool m_flushing = false;
    quint64 m_generation = 0;

    // --- large buffers -----------------------------------------------------------------
    // Freed memory the heap keeps for the next large file's bytes instead of giving it
    // back; buffers under half of it come from the heap rather than a mapping of their own.
    static constexpr int LargeBufferHeap = 64 * 1024 * 1024;
    static void keepLargeBuffers();

    // --- syncs nobody waits for ---------------------------------------------------------
    // A tick's round that only makes unannounced lines durable (records, the message log's
    // journal, the append journal) waits here instead of running: it joins the round of
    // the next write a reply waits for, or the next tick's round that must run, else it runs
    // once LazyTicks tick periods have passed since its first part, and at the exit. A
    // killed bot loses none of those lines (the page cache has them); a power cut at most
    // that much.
    static constexpr int LazyTicks = 30;
    SyncRound m_lazy;
    QElapsedTimer m_lazySince; // since the first part waited; invalid when none waits
    QTimer *m_lazyWake = nullptr;
    // Whether the round m_nextTick holds may wait (nothing in it waits for its end).
    bool roundMayWait() const;
    qint64 lazyWaitMs() const;
    // Holds the tick's round back when it may wait (true: nothing to submit now); else
    // what waited joins it.
    bool holdOrJoinLazy();
    // Stops the timer when nothing waits for a tick, arming the wake-ups still due.
    void stopWhenIdle();
    int m_syncingAll = 0;
    // What waited goes to the worker now, beside a round a reply waits for.
    void submitLazy();
    void afterLazyRound(bool synced, const QString &failure);
    void armLazyWake();
    // A one-shot wake-up of the tick in ms (made on first use).
    void startWake(QTimer *&wake, qint64 ms);

    // --- writers of superseded rewrites -------------------------------------------------
    // A staged rewrite (or one queued on the worker) that a later write of its file takes
    // the place of is told how that write went, not at once: its writer waits here, by
    // path, until the write is made; then hears at once when it was not made (Stale, or
    // Failed), else when the round that makes it durable has run (Failed when the disk
    // refused it).
    std::vector<std::pair<QString, Settled>> m_superseded;
    // Those whose carrier joined the present turn's round.
    std::vector<Settled> m_turnWaiters;
    // The round whose staged files are being put in place was refused.
    bool m_stagedRoundRefused = false;
    void parkSuperseded(const QString &path, Settled settled);
    std::vector<Settled> takeSuperseded(const QString &path);
    // The waiters of path hear of the write that carries their bytes (see m_superseded).
    Written toldSuperseded(const QString &path, Written written);
    void tellSuperseded(const QString &path, AtomicWrite::Outcome outcome);
};
