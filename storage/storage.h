#pragma once

#include "core/textencoding.h"
#include "storage/filecache.h"
#include "storage/filehandle.h"
#include "storage/filestamp.h"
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

class StorageAppends;
class StorageCache;
class StorageRewrites;
class StorageRounds;
namespace AtomicWrite {
enum class Outcome;
} // namespace AtomicWrite
namespace StorageParts {
struct Context;
} // namespace StorageParts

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
// Storage is a small façade: the calls TextFile and the owner classes make, and the
// instance. Behind it each job is a class of its own that owns its state and is lent the
// others it works with (storageparts.h): the cache and reads (StorageCache: the read
// cache, the folder watch, freshness, handles, stamps), appends and their journals
// (StorageAppends: kept descriptors, append journals, the newest-first files' journals,
// deferred records), checked rewrites (StorageRewrites: staged and worker rewrites,
// merges of stale ones, the replaced files) and the sync worker and its rounds
// (StorageRounds: the turn's, the next tick's and the lazy round, writing again what the
// disk refused, the tick timer and its wake-ups). What a start takes in of a killed run
// is Leftovers, run before any instance is used. Under those are the plain pieces: stamps
// and file calls (FileStamp, FileIo), text encodings (TextEncoding), atomic rewrites
// (AtomicWrite), appends with roll-back (AppendFile), problem reports (ProblemReports)
// and owner-only permissions (OwnerPermissions). The application owns one instance and
// installs it with setInstance(); without one, instance() makes a default (tests and
// tools).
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
    bool stillHolds(const FileHandle &file, const FileHandle::Held &held);
    // Handles taken (tests).
    qsizetype handleCount() const;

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
    void setJournalFolder(const QString &folder);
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
    quint64 roundsRun() const;
    // Times a round's end woke the event loop (tests and benchmarks).
    quint64 roundAnswers() const;
    // The sync worker sleeps with no time-out, nothing queued (tests).
    bool syncWorkerWaits() const;

    // The period of the background timer (tests shorten it).
    void setTickInterval(int ms);
    // Whether the background timer runs, or waits to fold a journal: only while something
    // waits for it (tests).
    bool isTicking() const;
    // Whether the once-a-tick timer itself runs, apart from the one-shot wake-ups for a fold
    // or a waiting round (tests).
    bool tickTimerRuns() const;
    // Ticks run so far (tests).
    quint64 tickCount() const;
    // System calls the read path has made (stat, open, read, watch): tests and benchmarks
    // count them around their reads.
    quint64 readSystemCalls() const;
    // Instances made after this call work without notifications, as on a network file
    // system (tests).
    static void setNotificationsForTest(bool on);
    // Removals of the paths refused says yes to fail, as a read-only folder makes them
    // fail for an ordinary user (tests run as root, whom permissions do not stop);
    // nullptr ends it.
    static void setRemovalRefusedForTest(std::function<bool(const QString &path)> refused);

private:
    // The parts behind the façade, each lent the others it works with (see storageparts.h).
    // Declared in the order they are made in; the context first, so it outlives them.
    std::unique_ptr<StorageParts::Context> m_parts;
    ProblemReports m_reports;
    std::unique_ptr<StorageCache> m_cache;
    // Declared after the cache, whose watch closes their descriptors: closed before it is.
    std::unique_ptr<StorageAppends> m_appends;
    std::unique_ptr<StorageRewrites> m_rewrites;
    std::unique_ptr<StorageRounds> m_rounds;
    quint64 m_generation = 0;
};
