/*
 * A façade over the Storage singleton for the program's text files, most of them named by a path
 * under the program folder (resolved by ProgramFolder::path at each call) or given whole as an
 * Absolute. Reads, appends, removals and versioned rewrites pass straight to Storage. Whole
 * rewrites go through rewriteAt, which refuses files the operator edits by hand when that guard is
 * on. updateLines() and updateText() instead read the file, let the caller change it, and rewrite
 * only over the version read, retrying through StaleRetry while the file keeps changing under
 * them.
 */
#include "storage/textfile.h"

#include "core/programfolder.h"
#include "storage/staleretry.h"
#include "storage/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringBuilder>

namespace TextFile {

namespace {

// Whether the unchecked rewrite refuses them outside a message's handling too.
bool g_refuseHandEdits = false;

// The files whose records the bot changes while the operator may edit them by hand,
// under the program folder ('*': one name of a file or folder, not "." or ".."; '!': not
// such a file, before the patterns that would take it).
const QStringList &handEditedPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("Настройки/Распределение_online.txt"),
        QStringLiteral("Настройки/Таймер_активности.txt"),
        QStringLiteral("Списки пользователей/Черный список.txt"),
        QStringLiteral("Списки пользователей/Контакты.txt"),
        QStringLiteral("видимый список.txt"),
        QStringLiteral("Группы/Номера.txt"),
        QStringLiteral("Группы/Все группы.txt"),
        QStringLiteral("Команды.txt"),
        QStringLiteral("Команды/*.txt"),
        QStringLiteral("Подпрограммы/Голосующие.txt"),
        QStringLiteral("Подпрограммы/Авторассылка.txt"),
        QStringLiteral("Подпрограммы/Черный список.txt"),
        QStringLiteral("Подпрограммы/Чат_администрация.txt"),
        QStringLiteral("Подпрограммы/Список_чата.txt"),
        QStringLiteral("Подпрограммы/Список_регистраций.txt"),
        QStringLiteral("Подпрограммы/Комнаты.txt"),
        QStringLiteral("Подпрограммы/Комнаты/*.txt"),
        QStringLiteral("Подпрограммы/Чат/Игнор/*.txt"),
        QStringLiteral("Подпрограммы/Инвиз.txt"),
        QStringLiteral("Подпрограммы/Кик.txt"),
        // Files of the command base's folder that only their windows write (the whole text).
        QStringLiteral("!Команды/Настройки.txt"),
        QStringLiteral("!Команды/Подпись.txt"),
        QStringLiteral("!Команды/Ответ на неизвестную команду.txt"),
        QStringLiteral("!Команды/Добавочные.txt"),
    };
    return patterns;
}

bool matches(QStringView pattern, QStringView name)
{
    const QList<QStringView> parts = pattern.split(u'/');
    const QList<QStringView> names = name.split(u'/');
    if (parts.size() != names.size())
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts.at(i);
        const QStringView one = names.at(i);
        if (part.startsWith(u'*')) {
            const QStringView tail = part.mid(1);
            if (one == u"." || one == u".." || one.size() <= tail.size() ||
                !one.endsWith(tail, Qt::CaseInsensitive))
                return false;
        } else if (part.compare(one, Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

QByteArray readBytesAt(const QString &path)
{
    return Storage::instance().bytes(path);
}

QString readAllAt(const QString &path)
{
    return Storage::instance().text(path);
}

} // namespace

// Read by rewriteAt: with on, hand-edited files are refused even outside Storage's writer scope.
void refuseUncheckedHandEdits(bool on)
{
    g_refuseHandEdits = on;
}

// Both paths are cleaned, and only a file strictly below the root (root plus '/') can match. An
// empty root or the root itself gives false. The root prefix is compared with case, the patterns
// without.
bool isHandEdited(const QString &path)
{
    const QString root = QDir::cleanPath(ProgramFolder::path(QString()));
    const QString file = QDir::cleanPath(path);
    if (root.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return false;
    const QString name = file.mid(root.size() + 1);
    const QStringList &patterns = handEditedPatterns();
    for (const QString &pattern : patterns) {
        if (pattern.startsWith(QLatin1Char('!')) && matches(QStringView(pattern).mid(1), name))
            return false;
    }
    for (const QString &pattern : patterns) {
        if (matches(pattern, name))
            return true;
    }
    return false;
}

namespace {

// A rewrite through write(); KeepsLines carries a bad-line report to the new version.
// A file the operator edits by hand is not rewritten unchecked: his edit would be lost.
template<typename Write> Result rewriteAt(const QString &path, Options options, Write write)
{
    // Inside the writer scope, or whenever the guard is on, a hand-edited file is never written
    // blind; the caller must use updateLines()/updateText(), which rewrite over the version read.
    if ((g_refuseHandEdits || Storage::inWriterScope()) && isHandEdited(path))
        return {false,
                QStringLiteral("%1 is edited by hand: rewritten only over the version read").arg(path)};
    Storage &storage = Storage::instance();
    std::optional<Storage::Stamp> before;
    // The stamp is taken before writing so the bad-line report of the old version can be moved
    // onto the new one. It is moved only when the write succeeded and a stamp was known.
    if (options.testFlag(Option::KeepsLines))
        before = storage.knownStamp(path);
    Result result;
    result.ok = write(storage, options.testFlag(Option::OwnerOnly), &result.error);
    if (result.ok && before)
        storage.carryBadLineReport(path, *before);
    return result;
}

Result writeBytesAt(const QString &path, const QByteArray &bytes, Options options)
{
    return rewriteAt(path, options, [&](Storage &storage, bool ownerOnly, QString *error) {
        return storage.rewrite(path, bytes, ownerOnly, error);
    });
}

Result writeTextAt(const QString &path, const QString &text, Options options)
{
    return rewriteAt(path, options, [&](Storage &storage, bool ownerOnly, QString *error) {
        return storage.rewriteText(path, text, ownerOnly, error);
    });
}

// Every append of the program comes here, so the layer below ends a hand-edited last
// line first and keeps a UTF-8 file UTF-8.
Result appendTextAt(const QString &path, const QString &text, Options options, bool endLine = false)
{
    Result result;
    result.ok = Storage::instance().appendText(path, text, options.testFlag(Option::OwnerOnly), &result.error,
                                               endLine);
    return result;
}

// The name part of a Kill pattern as an anchored expression.
QRegularExpression wildcardExpression(const QString &namePattern)
{
    // A trailing ".*" makes the extension optional: "log.*" becomes "log(\..*)?", matching "log"
    // and "log.TXT". '*' becomes ".*", '?' one character, everything else is escaped. Example:
    // "day?.*" becomes "day.(\..*)?", anchored, so it takes "day1" and "day1.txt" but not "day12".
    QString body = namePattern;
    bool optionalExtension = false;
    if (body.endsWith(QLatin1String(".*"))) {
        body.chop(2);
        optionalExtension = true;
    }
    QString expression;
    for (const QChar c : std::as_const(body)) {
        if (c == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    if (optionalExtension)
        expression += QLatin1String("(\\..*)?");
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// Only the name after the last '/' may hold wildcards; the folder is taken literally, keeping its
// trailing slash. With no slash the current directory is searched.
int removeMatchingAt(const QString &pattern)
{
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QDir::currentPath() : pattern.left(slash + 1);
    const QString namePattern = slash < 0 ? pattern : pattern.mid(slash + 1);
    // A pattern ending in '/' names no file: nothing is removed.
    if (namePattern.isEmpty())
        return 0;
    // Without '*' or '?' the path is one file: 1 when Storage removed it, else 0.
    if (!namePattern.contains(QLatin1Char('*')) && !namePattern.contains(QLatin1Char('?')))
        return Storage::instance().remove(pattern) ? 1 : 0;
    const QRegularExpression expression = wildcardExpression(namePattern);
    const QDir dir(folder);
    int removed = 0;
    // Hidden and system files are listed too; folders never are, so a matching folder name is left
    // alone.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // Only removals Storage reports as done are counted.
        if (expression.match(name).hasMatch() && Storage::instance().remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

bool isFileAt(const QString &path)
{
    return Storage::instance().isFile(path);
}

bool removeAt(const QString &path)
{
    return Storage::instance().remove(path);
}

// True when the folder is already there or mkpath made it, parents included.
bool ensureFolderAt(const QString &path)
{
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

QString linesText(const QStringList &lines)
{
    // An empty list still writes one line end, so the file is not left empty.
    if (lines.isEmpty())
        return QStringLiteral("\r\n");
    QString text;
    qsizetype size = 0;
    // The reserve counts each line's size plus 2 for CRLF: {"a","bc"} reserves 7 for
    // "a\r\nbc\r\n".
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += oneLine(line);
        text += QLatin1String("\r\n");
    }
    return text;
}

} // namespace

namespace {

// One try of rewriteOverRead(): nullopt when the file changed since the read.
std::optional<Result>
rewriteOnce(const QString &path,
            const std::function<std::optional<QByteArray>(const TextEncoding::KeptLines &read)> &make,
            Options options)
{
    Storage &storage = Storage::instance();
    // One read yields the bytes, their state and the version stamp the rewrite is checked against.
    const Storage::Read found = storage.read(path);
    const std::optional<Storage::Stamp> &version = found.version;
    const TextEncoding::KeptLines read = TextEncoding::splitKeeping(found.bytes);
    // An unreadable file is reported and fails at once. That Result is not nullopt, so it is not
    // retried.
    if (found.state == ReadState::Unreadable) {
        storage.report(Storage::Problem::KeptUnreadable, path,
                       QStringLiteral("the file there cannot be read"));
        return Result{false, QStringLiteral("%1 cannot be read").arg(path)};
    }
    // Text the split cannot write back (UTF-16, per the error) is reported under KeptEncoding and
    // left untouched.
    if (!read.writable) {
        const QString error = QStringLiteral("%1 is UTF-16 text").arg(path);
        storage.report(Storage::Problem::KeptEncoding, path, error);
        return Result{false, error};
    }
    const std::optional<QByteArray> bytes = make(read);
    // make() declined: nothing is written and a default Result is returned.
    if (!bytes)
        return Result{};
    // An empty result with RemovedWhenEmpty removes the file, again only if it is still the
    // version read.
    const Storage::Written written =
        bytes->isEmpty() && options.testFlag(Option::RemovedWhenEmpty)
            ? storage.removeOver(path, version)
            : storage.rewriteOver(path, *bytes, version, options.testFlag(Option::OwnerOnly));
    const Result result{written.ok, written.error};
    if (result.ok) {
        // A successful write clears any earlier encoding report for this path. The bad-line report
        // moves only when a version was known, KeepsLines is set and the file was not emptied.
        storage.resolved(Storage::Problem::KeptEncoding, path);
        if (version && options.testFlag(Option::KeepsLines) && !bytes->isEmpty())
            storage.carryBadLineReport(path, *version);
        return result;
    }
    // A failure that is not a stale version ends the tries. A stale one returns nullopt so
    // untilSettled reads and tries again.
    if (!written.stale)
        return result;
    return std::nullopt;
}

// The rewrite over the version read, for updateLines() and updateText(): make() turns
// the lines read into the file's new bytes (nullopt: nothing to write; an empty array
// with RemovedWhenEmpty: the file goes).
Result
rewriteOverRead(const QString &path,
                const std::function<std::optional<QByteArray>(const TextEncoding::KeptLines &read)> &make,
                Options options)
{
    // When untilSettled stops retrying, gaveUp turns its error into a failed Result.
    const auto gaveUp = [](const QString &error) { return Result{false, error}; };
    return StaleRetry::untilSettled(
        path, [&] { return rewriteOnce(path, make, options); }, gaveUp);
}

} // namespace

Result updateLines(const QString &programPath, const std::function<bool(QStringList &lines)> &change,
                   Options options)
{
    return rewriteOverRead(
        filePath(programPath),
        [&](const TextEncoding::KeptLines &read) -> std::optional<QByteArray> {
            // change() edits a copy of the lines read; false means nothing to write.
            QStringList lines = read.texts;
            if (!change(lines))
                return std::nullopt;
            // No lines left with RemovedWhenEmpty: the empty array makes rewriteOnce remove the
            // file.
            if (lines.isEmpty() && options.testFlag(Option::RemovedWhenEmpty))
                return QByteArray();
            // The new lines are joined by joinKeeping from what the read kept of the file.
            return TextEncoding::joinKeeping(read, lines);
        },
        options);
}

Result updateText(const QString &programPath, const std::function<bool(QString &text)> &change,
                  Options options)
{
    return rewriteOverRead(
        filePath(programPath),
        [&](const TextEncoding::KeptLines &read) -> std::optional<QByteArray> {
            // The lines are rejoined with CRLF, plus a final CRLF when the file had lines and
            // ended with a line end: {"a","b"}, ended, gives "a\r\nb\r\n".
            QString text = read.texts.join(QLatin1String("\r\n"));
            if (!read.texts.isEmpty() && read.ended)
                text += QLatin1String("\r\n");
            if (!change(text))
                return std::nullopt;
            // An emptied text is removed under RemovedWhenEmpty. Otherwise it becomes joinKeeping
            // of no lines minus one line end.
            if (text.isEmpty())
                return options.testFlag(Option::RemovedWhenEmpty)
                           ? QByteArray()
                           : TextEncoding::joinKeeping(read, {}).chopped(read.lineEnd.size());
            // A text that does not end in '\n' or '\r' loses the final line end joinKeeping adds.
            // Example: "x\r\ny" is split into {"x","y"}, joined with a line end after each, then
            // cut back by read.lineEnd's length so it ends in "y".
            const bool ended = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
            QByteArray bytes = TextEncoding::joinKeeping(read, splitLines(text));
            if (!ended)
                bytes.chop(read.lineEnd.size());
            return bytes;
        },
        options);
}

QString filePath(const QString &programPath)
{
    return ProgramFolder::path(programPath);
}

// A handle on a program path is resolved again whenever ProgramFolder's generation changed since
// the last call, so it follows a move of the program folder. An absolute handle keeps its
// FileHandle.
FileHandle &Handle::file()
{
    if (!m_absolute && m_folder != ProgramFolder::generation()) {
        m_folder = ProgramFolder::generation();
        m_file = FileHandle(filePath(m_programPath));
    }
    return m_file;
}

// Each handle read goes through file(), so it follows the folder's generation too.
QByteArray readBytes(Handle &file)
{
    return Storage::instance().bytes(file.file());
}

QString readAll(Handle &file)
{
    return Storage::instance().text(file.file());
}

QStringList readLines(Handle &file, quint64 *serial)
{
    return Storage::instance().lines(file.file(), serial);
}

ReadState readState(Handle &file)
{
    return Storage::instance().readState(file.file());
}

FileHandle::Held held(Handle &file)
{
    return Storage::instance().held(file.file());
}

std::optional<Stamp> knownStamp(Handle &file)
{
    return Storage::instance().knownStamp(file.file());
}

// An empty or unreadable file gives an empty string, since value(0) of an empty list is empty.
QString firstLine(Handle &file)
{
    return readLines(file).value(0);
}

QByteArray readBytes(const QString &programPath)
{
    return readBytesAt(filePath(programPath));
}
QByteArray readBytes(const Absolute &file)
{
    return readBytesAt(file.path);
}

QString readAll(const QString &programPath)
{
    return readAllAt(filePath(programPath));
}
QString readAll(const Absolute &file)
{
    return readAllAt(file.path);
}

QStringList readLines(const QString &programPath)
{
    return Storage::instance().lines(filePath(programPath));
}
QStringList readLines(const Absolute &file)
{
    return Storage::instance().lines(file.path);
}

ReadState readState(const QString &programPath)
{
    return Storage::instance().readState(filePath(programPath));
}
ReadState readState(const Absolute &file)
{
    return Storage::instance().readState(file.path);
}

QString firstLine(const QString &programPath)
{
    return readLines(programPath).value(0);
}
QString firstLine(const Absolute &file)
{
    return readLines(file).value(0);
}

Result writeBytes(const QString &programPath, const QByteArray &bytes, Options options)
{
    return writeBytesAt(filePath(programPath), bytes, options);
}
Result writeBytes(const Absolute &file, const QByteArray &bytes, Options options)
{
    return writeBytesAt(file.path, bytes, options);
}

Result writeAll(const QString &programPath, const QString &text, Options options)
{
    return writeTextAt(filePath(programPath), text, options);
}
Result writeAll(const Absolute &file, const QString &text, Options options)
{
    return writeTextAt(file.path, text, options);
}

Result writeLines(const QString &programPath, const QStringList &lines, Options options)
{
    return writeTextAt(filePath(programPath), linesText(lines), options);
}
Result writeLines(const Absolute &file, const QStringList &lines, Options options)
{
    return writeTextAt(file.path, linesText(lines), options);
}

Result append(const QString &programPath, const QString &text, Options options)
{
    return appendTextAt(filePath(programPath), text, options);
}
Result append(const Absolute &file, const QString &text, Options options)
{
    return appendTextAt(file.path, text, options);
}

Result appendLine(const QString &programPath, const QString &line, Options options)
{
    return appendTextAt(filePath(programPath), oneLine(line), options, true);
}
Result appendLine(const Absolute &file, const QString &line, Options options)
{
    return appendTextAt(file.path, oneLine(line), options, true);
}

// The line is made one line by oneLine and ended with CRLF before Storage queues it. Unlike
// appendLine, the endLine flag of appendText is not used here.
void appendLineLater(const QString &programPath, const QString &line, Options options)
{
    Storage::instance().appendLater(filePath(programPath), oneLine(line) + QLatin1String("\r\n"),
                                    options.testFlag(Option::OwnerOnly));
}

void appendEntryLater(const QString &programPath, const QString &text, Options options)
{
    appendEntryLater(Absolute{filePath(programPath)}, text, options);
}
// The whole entry, run through entryLines, goes to appendLater with one CRLF after it.
void appendEntryLater(const Absolute &file, const QString &text, Options options)
{
    // One allocation for the entry and its line end.
    Storage::instance().appendLater(file.path, entryLines(text) % QLatin1StringView("\r\n"),
                                    options.testFlag(Option::OwnerOnly));
}

void appendTextLater(const Absolute &file, const QString &text, Options options)
{
    Storage::instance().appendLater(file.path, text, options.testFlag(Option::OwnerOnly));
}

void reportBadLine(const QString &programPath, int lineNumber, const QString &why)
{
    Storage::instance().reportBadLine(filePath(programPath), lineNumber, why);
}
void reportBadLine(const Absolute &file, int lineNumber, const QString &why)
{
    Storage::instance().reportBadLine(file.path, lineNumber, why);
}

// When the line itself is too long or holds control characters, that reason replaces why.
void reportSkippedLine(const QString &programPath, int lineNumber, QStringView line, const QString &why)
{
    const QString trouble = lineTrouble(line);
    reportBadLine(programPath, lineNumber, trouble.isEmpty() ? why : trouble);
}

// Length is checked first. Then any character below 0x20 other than tab, CR and LF included,
// counts as binary data.
QString lineTrouble(QStringView line, qsizetype maxLength)
{
    if (line.size() > maxLength)
        return QStringLiteral("строка длиннее %1 знаков").arg(maxLength);
    for (const QChar c : line) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return QStringLiteral("в строке двоичные данные");
    }
    return {};
}

// At most 40 characters of the field go into the message.
QString notANumber(QStringView field)
{
    // A long field is cut: the operator needs to find it, not to read it whole.
    return QStringLiteral("«%1» — не число").arg(field.left(40));
}

QString missingSeparator(QStringView separator)
{
    return QStringLiteral("нет разделителя «%1»").arg(separator);
}

bool exists(const QString &programPath)
{
    return isFileAt(filePath(programPath));
}
bool exists(const Absolute &file)
{
    return isFileAt(file.path);
}
// exists() asks Storage, but a folder is looked up on the file system directly.
bool folderExists(const QString &programPath)
{
    return QFileInfo(filePath(programPath)).isDir();
}

bool remove(const QString &programPath)
{
    return removeAt(filePath(programPath));
}
bool remove(const Absolute &file)
{
    return removeAt(file.path);
}

int removeMatching(const QString &programPattern)
{
    return removeMatchingAt(filePath(programPattern));
}
// Backslashes become '/' so removeMatchingAt's split at the last '/' also works on a Windows-style
// path. Program paths are not changed this way.
int removeMatching(const Absolute &pattern)
{
    QString path = pattern.path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return removeMatchingAt(path);
}

bool ensureFolder(const QString &programPath)
{
    return ensureFolderAt(filePath(programPath));
}
bool ensureFolder(const Absolute &folder)
{
    return ensureFolderAt(folder.path);
}

// --- versions, batches and newest-first files -----------------------------------------

std::optional<Stamp> knownStamp(const QString &programPath)
{
    return Storage::instance().knownStamp(filePath(programPath));
}
std::optional<Stamp> knownStamp(const Absolute &file)
{
    return Storage::instance().knownStamp(file.path);
}

// A stamp that is not recent is taken to prove the content; a recent one does so only while
// Storage watches the file.
bool provesContent(const Absolute &file, const Stamp &stamp)
{
    return !Storage::isRecent(stamp) || Storage::instance().isWatched(file.path);
}

quint64 storageGeneration()
{
    return Storage::instance().generation();
}

void defer(const QString &programPath, std::function<void()> flush)
{
    Storage::instance().defer(filePath(programPath), std::move(flush));
}
void defer(const Absolute &file, std::function<void()> flush)
{
    Storage::instance().defer(file.path, std::move(flush));
}

void flushPending(const Absolute &file)
{
    Storage::instance().flushPending(file.path);
}

void flushAll()
{
    Storage::instance().flushAll();
}

void forget(const Absolute &file)
{
    Storage::instance().forget(file.path);
}

void openNewestFirst(const QString &programPath, Options options)
{
    Storage::instance().openNewestFirst(filePath(programPath), options.testFlag(Option::OwnerOnly));
}

void prependLine(const QString &programPath, const QByteArray &line, Options options)
{
    Storage::instance().prependLine(filePath(programPath), line, options.testFlag(Option::OwnerOnly));
}
void prependLine(const Absolute &file, const QByteArray &line, Options options)
{
    Storage::instance().prependLine(file.path, line, options.testFlag(Option::OwnerOnly));
}

QList<QByteArray> unfoldedLines(const QString &programPath)
{
    return Storage::instance().unfoldedLines(filePath(programPath));
}

Result appendBytes(const Absolute &file, const QByteArray &bytes, Options options)
{
    Result result;
    result.ok =
        Storage::instance().append(file.path, bytes, options.testFlag(Option::OwnerOnly), &result.error);
    return result;
}

// Lines, state and stamp come from one call. The bytes are fetched by a second call, and only when
// the file was readable.
Version readVersion(const Absolute &file)
{
    Storage &storage = Storage::instance();
    Version version;
    version.lines = storage.lines(file.path, &version.state, &version.stamp);
    if (version.state == ReadState::Readable)
        version.bytes = storage.bytes(file.path);
    return version;
}

VersionResult rewriteFrom(const Absolute &file, const QString &text, const std::optional<Stamp> &from,
                          Options options, const Storage::Settled &settled)
{
    return Storage::instance().rewriteTextOver(file.path, text, from, options.testFlag(Option::OwnerOnly),
                                               settled);
}

Storage::Read readBytesVersion(const Absolute &file)
{
    return Storage::instance().read(file.path);
}

VersionResult rewriteBytesFrom(const Absolute &file, const QByteArray &bytes,
                               const std::optional<Stamp> &from, Options options)
{
    return Storage::instance().rewriteOver(file.path, bytes, from, options.testFlag(Option::OwnerOnly));
}

VersionResult removeFrom(const Absolute &file, const std::optional<Stamp> &from)
{
    return Storage::instance().removeOver(file.path, from);
}

Storage::Patched patch(const Absolute &file, const Stamp &from, const QList<Storage::Piece> &pieces)
{
    return Storage::instance().patch(file.path, from, pieces);
}

void report(Storage::Problem problem, const QString &programPath, const QString &text)
{
    Storage::instance().report(problem, filePath(programPath), text);
}

} // namespace TextFile
