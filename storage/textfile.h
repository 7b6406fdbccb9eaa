#pragma once

#include "core/linetexts.h"
#include "storage/storage.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Text files of the program: bytes on disk are Windows-1251 with CR LF line ends,
// read and written in binary mode so every byte survives; inside, everything is QString.
//
// Paths: every function takes a program path such as "\\Логи\\логи.txt" (backslashes,
// the leading one optional), resolved by ProgramFolder::path(). A file outside the
// program folder (a sound or answer file the operator picked) is named by wrapping its
// real path in TextFile::Absolute{path}; such a path is used as it is.
//
// Failures: a missing or unreadable file reads as empty text; readState() tells them
// apart, and an unreadable file is reported once and never rewritten as if empty.
// Writers return a Result with the reason (a failure is also reported once per file and
// kind through Storage's reporter); a caller that follows the skip-on-failure rule drops
// it on purpose, with a (void) cast and the reason beside it.
//
// Everything goes through the storage layer (storage/storage.h): reads are served from
// memory while the file is unchanged on disk.
namespace TextFile {

struct Absolute
{
    QString path;
};

enum class Option {
    None = 0x0,
    // rw------- (0600): for files that hold passwords. Applied when the file is
    // created and again on every rewrite or append, so an older file is tightened too.
    OwnerOnly = 0x1,
    // A rewrite that keeps the lines of the file it replaces, dropping or changing only
    // entries the program owns: a line already reported as bad (see reportBadLine()) is
    // no news in the new version. An append always keeps them.
    KeepsLines = 0x2,
    // updateLines(): a change that leaves no line deletes the file (over the version
    // read, as the rewrite is made) instead of writing one empty line.
    RemovedWhenEmpty = 0x4,
};
Q_DECLARE_FLAGS(Options, Option)

// A write's outcome. Nobody may drop one unread: a step that answers or goes on after a
// write checks it, and a caller that may skip a failure says so with a (void) cast.
struct [[nodiscard]] Result
{
    bool ok = false;
    QString error; // empty on success
    explicit operator bool() const { return ok; }
};

// The file-system path of a program path (same as ProgramFolder::path()).
QString filePath(const QString &programPath);
inline QString filePath(const Absolute &file)
{
    return file.path;
}

// --- reading -------------------------------------------------------------------------

// A file read on every message (settings, lists looked up per sender), resolved once:
// reads through it cost no path resolution and no path look-up while the file is
// unchanged (see FileHandle); an operator's edit is read at the next read all the same.
// Keep one beside the reader (thread_local TextFile::Handle file(FilePath);). The program
// path is resolved again when the program folder changes.
class Handle
{
public:
    explicit Handle(QString programPath)
        : m_programPath(std::move(programPath))
    {}
    explicit Handle(Absolute file)
        : m_file(std::move(file.path))
        , m_absolute(true)
    {}
    FileHandle &file();

private:
    QString m_programPath;
    FileHandle m_file;
    quint64 m_folder = 0;
    bool m_absolute = false;
};

// What the handle's last read found, and whether the file is still that version (see
// Storage::held()); WhileUnchanged below keeps what a reader made of it.
FileHandle::Held held(Handle &file);
inline bool stillHolds(Handle &file, const FileHandle::Held &held)
{
    return Storage::instance().stillHolds(file.file(), held);
}

using ReadState = Storage::ReadState; // Missing, Readable, Unreadable
ReadState readState(const QString &programPath);
ReadState readState(const Absolute &file);
ReadState readState(Handle &file);

// The whole file decoded from Windows-1251, CR LF kept. Missing/unreadable: empty.
// A file written on Linux reads too: UTF-8 (a BOM, or valid multi-byte sequences) is
// decoded as UTF-8, and bare LF line ends read as CR LF.
QString readAll(const QString &programPath);
QString readAll(const Absolute &file);
QString readAll(Handle &file);
// The raw bytes. Missing/unreadable: empty.
QByteArray readBytes(const QString &programPath);
QByteArray readBytes(const Absolute &file);
QByteArray readBytes(Handle &file);

// The file's lines as VB's Line Input loop gives them, see splitLines().
QStringList readLines(const QString &programPath);
QStringList readLines(const Absolute &file);
// serial, when given, gets what names the lines while they only grow at their end by whole
// lines: a reader that went through them before goes on where it stopped. 0 when they are
// split anew for each read (a file too large to keep).
QStringList readLines(Handle &file, quint64 *serial = nullptr);
// The first line (empty when the file is missing or empty).
QString firstLine(const QString &programPath);
QString firstLine(const Absolute &file);
QString firstLine(Handle &file);

// The line texts of core/linetexts.h, where the text files' readers and writers use them.
using LineTexts::ContinuationMark;
using LineTexts::entries;
using LineTexts::entryLines;
using LineTexts::find;
using LineTexts::isContinuation;
using LineTexts::isOneLine;
using LineTexts::joinBreaks;
using LineTexts::oneLine;
using LineTexts::splitLines;
using LineTexts::splitLineViews;

// What a parser made of a file's text (QString) or lines (QStringList), made again only
// when the reader hands over another one. While a file is unchanged the storage layer
// hands out the same shared text and lines, and shared data is never changed in place:
// a source shared with the one parsed last is that same source. Files asked for on
// every message keep one of these (thread_local) beside their reader:
//   thread_local TextFile::PerVersion<QStringList, QHash<QString, QString>> index;
//   const auto &groups = index.of(readLines(FilePath), [](const QStringList &lines) {...});
template<typename Source, typename Parsed> class PerVersion
{
public:
    template<typename Parse> const Parsed &of(const Source &source, Parse parse)
    {
        // An empty source (no file) is the same text each time, whoever holds it.
        if (!m_parsed || !(source.isSharedWith(m_source) || (source.isEmpty() && m_fromEmpty))) {
            m_parsed = parse(source);
            m_fromEmpty = source.isEmpty();
            // A source nobody else holds changes or goes with its owner: not kept.
            m_source = source.isDetached() ? Source() : source;
        }
        return *m_parsed;
    }

private:
    Source m_source;
    std::optional<Parsed> m_parsed;
    bool m_fromEmpty = false;
};

// What a reader made of one file read through a handle (a stage's settings, its list),
// kept while the file stays the version it was made from: asked for on every message, it
// costs no read and no look-up of the file until the layer learns of a change to it (an
// operator's edit, a write of the bot's own), and a missing or empty file costs no more
// than one that holds something. make() reads the file through the handle and nothing
// else; what it made is made again when the layer cannot vouch for the file (no watch).
//   thread_local TextFile::Handle file(FilePath);
//   thread_local TextFile::WhileUnchanged<Contents> contents;
//   return contents.of(file, [&file] { return parse(TextFile::readAll(file)); });
template<typename Made> class WhileUnchanged
{
public:
    template<typename Make> const Made &of(Handle &file, Make make)
    {
        if (!m_made || !stillHolds(file, m_held)) {
            m_made = make();
            m_held = held(file);
        }
        return *m_made;
    }

private:
    std::optional<Made> m_made;
    FileHandle::Held m_held;
};

// --- writing -------------------------------------------------------------------------
// Every writer creates the missing parent folders first (mkpath). A rewrite is atomic
// (QSaveFile): when it fails the old file stays as it was.

// These unchecked rewrites are for files nothing but their one writer changes (a window's
// whole text, the program's markers and counters): a file whose records the bot changes
// while the operator may edit it by hand (isHandEdited()) is refused, with the reason, and
// written only through updateLines()/updateText() or the version calls below.
// They are refused while a message is handled (a WriterScope), and everywhere once the
// program turns this on (a test writes its fixtures as the operator would, by hand).
bool isHandEdited(const QString &filePath);
void refuseUncheckedHandEdits(bool on);

// Replaces the file with text encoded as Windows-1251 (no line end is added). A file
// that was read as UTF-8 stays UTF-8 when text holds a character 1251 lacks.
Result writeAll(const QString &programPath, const QString &text, Options options = {});
Result writeAll(const Absolute &file, const QString &text, Options options = {});
Result writeBytes(const QString &programPath, const QByteArray &bytes, Options options = {});
Result writeBytes(const Absolute &file, const QByteArray &bytes, Options options = {});

// --- lines ---------------------------------------------------------------------------
// A line file holds one entry a line, so no text from outside may bring a line end of
// its own: every line writer below (writeLines, appendLine, appendLineLater) puts each
// line through oneLine() first.

// A list file's rewrite: lines joined by CR LF, then one CR LF. An empty list
// writes a single empty line ("\r\n"); delete the file with remove() where that file wants it gone.
Result writeLines(const QString &programPath, const QStringList &lines, Options options = {});
Result writeLines(const Absolute &file, const QStringList &lines, Options options = {});

// A read-modify-rewrite of a list file: change edits the file's lines (none when it is
// missing) and returns true to have them written (writeLines()); false writes nothing and
// the result is not ok, with an empty error. Only the version read is replaced: when
// another program changed the file meanwhile (an operator's edit), it is read again and
// change called again on the new lines, a few times at most, so both changes stay. An
// unreadable file is never rewritten. Every line change() leaves as it was keeps the
// bytes it was read from (a NUL, a byte that is no UTF-8 in a UTF-8 file); a file that
// cannot be written back so (UTF-16) is reported once and left alone. This is the
// rewrite for every file the operator may edit; writeLines() and writeAll() are for
// files nothing but their one writer changes.
Result updateLines(const QString &programPath, const std::function<bool(QStringList &lines)> &change,
                   Options options = {});

// updateLines() for a change made on the whole text (records of several lines): change
// gets the text with CR LF line ends and edits it; lines it leaves as they were keep
// their bytes, and a text left without a last line end is written so.
Result updateText(const QString &programPath, const std::function<bool(QString &text)> &change,
                  Options options = {});

// Appends text as it is (creates the file when missing), whole or not at all: a short
// write leaves the file as it was. Before text that ends with a line end, a last line
// without its line end (a hand edit) is ended first, unless text begins with one; a
// UTF-8 file gets UTF-8.
Result append(const QString &programPath, const QString &text, Options options = {});
Result append(const Absolute &file, const QString &text, Options options = {});
// Appends line followed by CR LF, as VB's Print # does.
Result appendLine(const QString &programPath, const QString &line, Options options = {});
Result appendLine(const Absolute &file, const QString &line, Options options = {});
// appendLine() for records that grow per message: written with the lines added to the
// same file meanwhile in one write, before any read or write of the file, at the
// background tick or at exit (see Storage::appendLater()).
void appendLineLater(const QString &programPath, const QString &line, Options options = {});
// appendLineLater() for an entry of several lines: entryLines(text), then CR LF.
void appendEntryLater(const QString &programPath, const QString &text, Options options = {});
void appendEntryLater(const Absolute &file, const QString &text, Options options = {});
// The same for text that is already entryLines() of an entry with its CR LF.
void appendTextLater(const Absolute &file, const QString &text, Options options = {});

// --- lines a parser cannot take ----------------------------------------------------
// A parser that skips a line it cannot take (binary bytes, a line far too long,
// separators missing, a number that is not one) calls reportBadLine(). The operator
// hears of it once per version of the file, in the log and a non-blocking box naming
// the file and the line; calling it again for the same version, for this or another
// line, says nothing more, so a parser may call it for every bad line of every read.
//   if (!number)
//       TextFile::reportBadLine(FilePath, n + 1, TextFile::notANumber(field));
// lineNumber counts from 1; why is a short Russian text for the operator.
void reportBadLine(const QString &programPath, int lineNumber, const QString &why);
void reportBadLine(const Absolute &file, int lineNumber, const QString &why);
// reportBadLine() with the line's own trouble (see lineTrouble()) when it has one, else why.
void reportSkippedLine(const QString &programPath, int lineNumber, QStringView line, const QString &why);

// Lines of list files are short; anything longer is not a record.
inline constexpr qsizetype MaxRecordLength = 4096;
// Why a line cannot be a record at all: binary bytes (control characters other than
// a tab) or more than maxLength characters. Empty when neither.
QString lineTrouble(QStringView line, qsizetype maxLength = MaxRecordLength);
// The texts for the other common troubles.
QString notANumber(QStringView field);
QString missingSeparator(QStringView separator);

// --- versions, batches and newest-first files -----------------------------------------
// For the readers and writers that keep a file's lines in memory between reads and write
// them in the storage layer's batch (see storage/storage.h for what each call does).

using Stamp = Storage::Stamp;
// The version of the file as the storage layer knows it, no system call while a watch on
// its folder vouches for it; nullopt when no regular file is there.
std::optional<Stamp> knownStamp(const QString &programPath);
std::optional<Stamp> knownStamp(const Absolute &file);
std::optional<Stamp> knownStamp(Handle &file);
// Whether stamp, taken of the file, proves its content: an old one does; one of this very
// moment only while a watch on its folder vouches that no second change followed.
bool provesContent(const Absolute &file, const Stamp &stamp);
// Counts the storage layer's instances: what a reader keeps beside the layer starts over
// when a fresh one (a restart in tests) serves the files.
quint64 storageGeneration();

// Work that brings the file up to date on disk, run at the layer's next batch, at exit,
// and before any read or write of the file (Storage::defer()); the first registration
// stays until it has run.
void defer(const QString &programPath, std::function<void()> flush);
void defer(const Absolute &file, std::function<void()> flush);
// Runs the file's deferred work now; flushAll(): everything pending (the exit).
void flushPending(const Absolute &file);
void flushAll();
// Before and after a change the layer does not see (a rename by the program's own hand):
// what it holds of the file goes, and no record appended to it comes back onto the file
// that takes its place.
void forget(const Absolute &file);

// A newest-first file: each line goes on top, journalled beside the file and folded in
// the background (Storage::prependLine()); line holds the file's bytes, CR LF ended.
void openNewestFirst(const QString &programPath, Options options = {});
void prependLine(const QString &programPath, const QByteArray &line, Options options = {});
void prependLine(const Absolute &file, const QByteArray &line, Options options = {});
// The lines waiting in its journal, newest first (see Storage::unfoldedLines()).
QList<QByteArray> unfoldedLines(const QString &programPath);

// Appends bytes as they are (append() for bytes the program encoded itself).
Result appendBytes(const Absolute &file, const QByteArray &bytes, Options options = {});

// The lines of one version of the file, the bytes they were read from and that version,
// for a writer that rewrites over it (rewriteFrom()) or patches it in place (patch()).
struct Version
{
    ReadState state = ReadState::Missing;
    QStringList lines;
    QByteArray bytes; // empty unless Readable
    std::optional<Stamp> stamp;
};
Version readVersion(const Absolute &file);
// A rewrite made over the version `from` (Storage::rewriteTextOver()): stale when the file
// is another version now (read again). In the background batch the new file waits for
// the batch's sync, and settled says later how it went.
using VersionResult = Storage::Written;
VersionResult rewriteFrom(const Absolute &file, const QString &text, const std::optional<Stamp> &from,
                          Options options = {}, const Storage::Settled &settled = {});
// The same for a writer that works on the bytes: the file's bytes and their version,
// a rewrite with new bytes over it, and the file's removal over it.
Storage::Read readBytesVersion(const Absolute &file);
VersionResult rewriteBytesFrom(const Absolute &file, const QByteArray &bytes,
                               const std::optional<Stamp> &from, Options options = {});
VersionResult removeFrom(const Absolute &file, const std::optional<Stamp> &from);
// Lines changed to lines of the same length written in place, over version `from`
// (Storage::patch()).
Storage::Patched patch(const Absolute &file, const Stamp &from, const QList<Storage::Piece> &pieces);

// Told to the operator once, like the layer's own reports (Storage::report()): a file
// the program put right, for instance.
void report(Storage::Problem problem, const QString &programPath, const QString &text);

// --- files and folders ---------------------------------------------------------------

// True when a regular file (not a folder) exists there.
bool exists(const QString &programPath);
bool exists(const Absolute &file);

// The writes made while a scope lives are its key's (the sender a message is handled
// for); a reply waits for its recipient's (see Storage::WriterScope).
using WriterScope = Storage::WriterScope;
// What a reply sent in the present scope says instead should the disk refuse to keep the
// scope's writes (the failure text the writer has for them); to and slot, when given, who
// hears it instead of the reply's recipient and on which bot (see Storage::insteadIfNotKept()).
inline void insteadIfNotKept(const QString &text, const QString &to = {}, int slot = 0)
{
    Storage::insteadIfNotKept(text, to, slot);
}
bool folderExists(const QString &programPath);

// Deletes one file; true when a file was deleted (false when missing or not deletable).
bool remove(const QString &programPath);
bool remove(const Absolute &file);

// VB's Kill: the last path component may hold the wildcards '*' (any run of characters)
// and '?' (one character); a trailing ".*" also matches names without a dot ("*.*" is
// every file). Matching ignores letter case, as on the platform the data folders come from. Only regular
// files in that one folder are deleted, never folders. Returns how many were deleted.
// A pattern without wildcards deletes that one file.
int removeMatching(const QString &programPattern);
int removeMatching(const Absolute &pattern);

// Creates the folder and its parents; true when it exists afterwards.
bool ensureFolder(const QString &programPath);
bool ensureFolder(const Absolute &folder);

} // namespace TextFile

Q_DECLARE_OPERATORS_FOR_FLAGS(TextFile::Options)
