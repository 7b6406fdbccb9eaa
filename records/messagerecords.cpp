#include "records/messagerecords.h"

#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/linetexts.h"
#include "core/programfolder.h"
#include "core/vbvalues.h"
#include "storage/atomicwrite.h"
#include "storage/textfile.h"

#include <QHash>
#include <QSet>
#include <QStringBuilder>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

bool Records::isUin(const QString &uin)
{
    if (uin.isEmpty() || uin.size() > 15)
        return false;
    for (const QChar c : uin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString Records::logEntry(const MessageState &state)
{
    struct Built
    {
        QDateTime at;
        QString uin;
        QString text;
        QString entry;
    };
    static Built last;
    const QDateTime now = state.receivedAt.isValid() ? state.receivedAt : Clock::instance().now();
    const auto same = [](const QString &kept, const QString &text) {
        return kept.isSharedWith(text) || kept == text;
    };
    if (state.receivedAt.isValid() && !last.entry.isNull() && same(last.uin, state.senderUin) &&
        same(last.text, state.messageText) && last.at == now)
        return last.entry;
    // One allocation for the line and its end, unless the text has lines of its own.
    QString entry = DateTexts::dateText(now.date()) % QLatin1StringView(" - ") %
                    DateTexts::timeText(now.time()) % QLatin1StringView(" - ") % state.senderUin %
                    QLatin1StringView(" : ") % loggedText(state.messageText) % QLatin1StringView("\r\n");
    if (!LineTexts::isOneLine(QStringView(entry).chopped(2)))
        entry = LineTexts::entryLines(entry.chopped(2)) % QLatin1StringView("\r\n");
    last = {now, state.senderUin, state.messageText, entry};
    return entry;
}

QString Records::loggedText(const QString &messageText)
{
    const qsizetype colon = messageText.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return messageText;
    // Blanks and letter case are forgiven here: a near miss may hold the password too.
    const QString word = messageText.left(colon).trimmed().toLower();
    if (word != QStringLiteral("!выключить") && word != QStringLiteral("!перезагрузить"))
        return messageText;
    return messageText.left(colon + 1) + QStringLiteral("***");
}

TextFile::Result Records::logUnknownCommand(const MessageState &state)
{
    return TextFile::appendLine(UnknownLogPath,
                                state.senderUin + QStringLiteral(": ") + loggedText(state.messageText),
                                TextFile::Option::OwnerOnly);
}

std::optional<double> Records::requestCounter(const QString &programPath)
{
    const QString text = TextFile::readAll(programPath);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<double> count = VbValues::toNumber(trimmed))
        return count;
    // The first line that is no number, else the second number.
    const QStringList lines = TextFile::splitLines(text);
    bool counted = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty())
            continue;
        if (counted || !VbValues::isNumber(line)) {
            TextFile::reportSkippedLine(programPath, int(n + 1), lines.at(n),
                                        counted ? QStringLiteral("второе число в счётчике")
                                                : TextFile::notANumber(line));
            break;
        }
        counted = true;
    }
    return std::nullopt;
}

namespace {

// The lines of a file's bytes as one table of where each begins: no allocation per line,
// where a node per line cost a list of 100,000 numbers tens of ms at its first look. A
// line ends at CR, LF or the end of the bytes.
class LineTable
{
public:
    void clear()
    {
        m_bytes = {};
        m_slots.clear();
        m_used = 0;
    }
    // Before any insert: the bytes the lines stand in, and about how many there are.
    void start(std::string_view bytes, size_t lines)
    {
        m_bytes = bytes;
        size_t size = 16;
        while (size < 2 * lines)
            size *= 2;
        m_slots.assign(size, Free);
        m_used = 0;
    }
    void insert(size_t start, size_t length)
    {
        if (start >= Free)
            return; // beyond 4 GiB: no list file is read that large
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        place(quint32(start), m_bytes.substr(start, length));
        ++m_used;
    }
    bool contains(std::string_view line) const
    {
        if (m_slots.empty())
            return false;
        for (size_t at = slotOf(line); m_slots[at] != Free; at = (at + 1) & (m_slots.size() - 1)) {
            const size_t start = m_slots[at];
            if (m_bytes.substr(start, line.size()) != line)
                continue;
            const size_t end = start + line.size();
            if (end == m_bytes.size() || m_bytes[end] == '\r' || m_bytes[end] == '\n')
                return true;
        }
        return false;
    }

private:
    static constexpr quint32 Free = 0xFFFFFFFF;
    void place(quint32 start, std::string_view line)
    {
        size_t at = slotOf(line);
        while (m_slots[at] != Free)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = start;
    }
    // Twice the slots, each line placed again (its end found anew).
    void grow()
    {
        std::vector<quint32> old(std::max<size_t>(16, m_slots.size() * 2), Free);
        old.swap(m_slots);
        for (const quint32 start : old) {
            if (start == Free)
                continue;
            const size_t end = m_bytes.find_first_of("\r\n", start);
            place(start,
                  m_bytes.substr(start, (end == std::string_view::npos ? m_bytes.size() : end) - start));
        }
    }
    size_t slotOf(std::string_view line) const
    {
        return std::hash<std::string_view>()(line) & (m_slots.size() - 1);
    }

    std::string_view m_bytes;
    std::vector<quint32> m_slots; // where each line begins; Free: an empty slot
    size_t m_used = 0;
};

// A list file's numbers kept in memory and read again only when the file changed on
// disk (a hand edit, the exit sequence deleting it). stopAtEmpty: only the lines before
// the first empty line count, as the day's list of numbers is scanned.
struct Membership
{
    QString filePath;
    std::optional<TextFile::Handle> handle; // of filePath: asked for every message
    std::optional<TextFile::Stamp> stamp;
    FileHandle::Held held; // what the handle saw when the lines were last known current
    bool loaded = false;
    bool stopped = false;
    // The lines, as bytes: a number is ASCII in every code page a list file may have, so
    // its lines are never decoded. The views point into the file's bytes as read (shared
    // with the storage layer) and into the lines added since.
    QByteArray bytes;
    std::deque<QByteArray> added;
    LineTable lines;                              // the lines of bytes
    std::unordered_set<std::string_view> members; // the lines added, or decoded

    bool contains(const TextFile::Absolute &file, const QString &uin, bool stopAtEmpty)
    {
        if (file.path != filePath) {
            *this = Membership();
            filePath = file.path;
            handle.emplace(file);
        }
        // While the file is the version last looked at, not even its stamp is asked for.
        if (!loaded || !TextFile::stillHolds(*handle, held)) {
            const std::optional<TextFile::Stamp> now = TextFile::knownStamp(*handle);
            if (!loaded || now != stamp) {
                load(stopAtEmpty);
                stamp = now;
                // A stamp of this very moment could hide a second change: read next time too.
                loaded = !now || TextFile::provesContent(file, *now);
            }
            held = loaded ? TextFile::held(*handle) : FileHandle::Held();
        }
        // The number as a list's line holds it, without a heap copy for each message.
        QVarLengthArray<char, 32> key(uin.size());
        for (qsizetype i = 0; i < uin.size(); ++i) {
            const char16_t c = uin.at(i).unicode();
            key[i] = c < 0x100 ? char(c) : '?';
        }
        const std::string_view view(key.constData(), size_t(key.size()));
        // The numbers added today first: most of a day's senders are.
        return (!members.empty() && members.count(view) > 0) || lines.contains(view);
    }

    void load(bool stopAtEmpty)
    {
        members.clear();
        lines.clear();
        added.clear();
        stopped = false;
        bytes = TextFile::readBytes(*handle);
        const auto take = [&](std::string_view line) {
            if (stopAtEmpty && line.empty()) {
                stopped = true;
                return false;
            }
            members.insert(line);
            return true;
        };
        if (bytes.contains('\0') || bytes.startsWith("\xEF\xBB\xBF")) {
            // Wide text or a marked one: its lines as every reader decodes them.
            bytes.clear();
            for (const QString &line : TextFile::readLines(*handle)) {
                added.push_back(line.toUtf8());
                if (!take(std::string_view(added.back().constData(), size_t(added.back().size()))))
                    return;
            }
            return;
        }
        // Lines end at CR, LF or CR LF, as splitLines() cuts them.
        const char *const begin = bytes.constData();
        const qsizetype size = bytes.size();
        // As many lines as line feeds, about: a table too small grows.
        lines.start(std::string_view(begin, size_t(size)), size_t(bytes.count('\n')) + 1);
        const auto takeAt = [&](qsizetype start, qsizetype end) {
            if (stopAtEmpty && start == end) {
                stopped = true;
                return false;
            }
            lines.insert(size_t(start), size_t(end - start));
            return true;
        };
        qsizetype start = 0;
        for (qsizetype at = 0; at < size; ++at) {
            const char c = begin[at];
            if (c != '\r' && c != '\n')
                continue;
            if (!takeAt(start, at))
                return;
            if (c == '\r' && at + 1 < size && begin[at + 1] == '\n')
                ++at;
            start = at + 1;
        }
        if (start < size)
            takeAt(start, size);
    }

    void add(const QString &uin)
    {
        if (!stopped) {
            added.push_back(uin.toLatin1());
            members.insert(std::string_view(added.back().constData(), size_t(added.back().size())));
        }
        stamp = TextFile::knownStamp(TextFile::Absolute{filePath});
        loaded = stamp && TextFile::provesContent(TextFile::Absolute{filePath}, *stamp);
    }
};

// The day's statistics files, resolved once a day (and again in another program folder):
// a message does not pay for building and resolving their names.
struct StatisticsDay
{
    QDate date;
    QString home;
    QString folderPath; // the program path of the day's folder
    QString folder;     // the same, resolved
    TextFile::Absolute users;
    TextFile::Absolute hints;
    QString counterPath; // the program path of the day's request counter
    QString counter;     // the same, resolved

    // A sender's day file: a number's name is made here, anything else is resolved as
    // every program path is, so a name of user text never leads out of the folder.
    TextFile::Absolute userFile(const QString &uin) const
    {
        if (Records::isUin(uin) && !folder.isEmpty())
            return {folder % QLatin1Char('/') % uin % QLatin1StringView(".txt")};
        return {TextFile::filePath(folderPath + QLatin1Char('\\') + uin + QStringLiteral(".txt"))};
    }
};

struct RecordsState
{
    quint64 generation = 0;
    Membership users;
    Membership hints;
    StatisticsDay day;
    // Counter file -> requests not yet written; the day's own entry is kept at hand
    // (the map's entries stay where they are until taken out).
    std::unordered_map<QString, qint64> pendingCounts;
    qint64 *dayPending = nullptr;
    QString dayPendingFile; // the counter file dayPending counts for

    qint64 takePending(const QString &file)
    {
        const auto it = pendingCounts.find(file);
        if (it == pendingCounts.end())
            return 0;
        if (dayPending == &it->second)
            dayPending = nullptr;
        const qint64 count = it->second;
        pendingCounts.erase(it);
        return count;
    }
    // The counter as the program last wrote it: while the file is that version, its
    // count is known without reading it again.
    struct Counter
    {
        QString file;
        Storage::Stamp version;
        double count = 0;
        QByteArray bytes; // the file's bytes as written then
    } counter;

    const StatisticsDay &today(const QDateTime &at)
    {
        const QDate date = at.isValid() ? at.date() : Clock::instance().today();
        const QString home = ProgramFolder::home();
        if (date != day.date || home != day.home) {
            const QString folder = Records::StatisticsFolder + QLatin1Char('\\') + DateTexts::dateText(date);
            TextFile::ensureFolder(folder);
            day.date = date;
            day.home = home;
            day.folderPath = folder;
            day.folder = TextFile::filePath(folder);
            day.users = {TextFile::filePath(Records::UsersPath)};
            day.hints = {TextFile::filePath(folder + QStringLiteral("\\Хинты.txt"))};
            day.counterPath = folder + QStringLiteral("\\Обращения.txt");
            day.counter = TextFile::filePath(day.counterPath);
        }
        return day;
    }
};

// The state belongs to one storage instance; a fresh one (a restart in tests) starts over.
RecordsState &records()
{
    static RecordsState state;
    const quint64 generation = TextFile::storageGeneration();
    if (state.generation != generation) {
        state = RecordsState();
        state.generation = generation;
    }
    return state;
}

void writeCounter(const QString &counterPath, double count)
{
    // Statistics skip what the disk refuses (the storage layer tells the operator).
    (void)TextFile::writeAll(counterPath, VbValues::printForm(count) + CrLf, TextFile::Option::OwnerOnly);
}

void flushCounter(const QString &counterPath)
{
    RecordsState &kept = records();
    const QString file = TextFile::filePath(counterPath);
    const qint64 added = kept.takePending(file);
    if (added == 0)
        return;
    RecordsState::Counter &last = kept.counter;
    // A number of the same width is written over the old one in place: one small write,
    // no new file renamed over it every second. The file stays one printed number.
    const TextFile::Absolute at{file};
    const std::optional<Storage::Stamp> now = TextFile::knownStamp(at);
    std::optional<Storage::Stamp> version = now;
    QByteArray old;
    double count = 0;
    if (now && last.file == file && last.version == *now) {
        count = last.count;
        old = last.bytes;
    } else {
        count = Records::requestCounter(counterPath).value_or(0);
        Storage::Read read = TextFile::readBytesVersion(at);
        old = std::move(read.bytes);
        version = read.version;
    }
    const double total = count + double(added);
    const QString text = VbValues::printForm(total) + CrLf;
    last = {};
    // A recent stamp proves the version only while the folder's watch vouches for it.
    // A number that gained digits goes over the old one and on past its end: the counter
    // announces nothing, so its growth rides the second's records, no new file of its own.
    // What goes past the old end starts with the line end, so it is taken as the rest of
    // the line (else an append would end the line before it first).
    const QByteArray bytes = text.toLatin1();
    const bool fits =
        !old.isEmpty() &&
        (old.size() == bytes.size() ||
         (old.size() < bytes.size() && (bytes.at(old.size()) == '\r' || bytes.at(old.size()) == '\n')));
    if (version && fits && TextFile::provesContent(at, *version)) {
        const Storage::Patched patched = TextFile::patch(at, *version, {{0, bytes.first(old.size())}});
        if (patched.outcome == AtomicWrite::Outcome::Written) {
            if (old.size() == bytes.size()) {
                if (patched.version)
                    last = {file, *patched.version, total, bytes};
                return;
            }
            // The rest after what the patch wrote; a failure is reported by the layer.
            const bool grown =
                bool(TextFile::appendBytes(at, bytes.sliced(old.size()), TextFile::Option::OwnerOnly));
            if (const std::optional<Storage::Stamp> after = grown ? TextFile::knownStamp(at) : std::nullopt)
                last = {file, *after, total, bytes};
            return;
        }
        if (patched.outcome == AtomicWrite::Outcome::Failed)
            return; // reported (statistics skip what the disk refuses)
        // Changed since it was read: counted again from what is there now.
        return writeCounter(counterPath, Records::requestCounter(counterPath).value_or(0) + double(added));
    }
    writeCounter(counterPath, total);
}

} // namespace

bool recordStatistics(const MessageState &state)
{
    RecordsState &kept = records();
    const StatisticsDay &day = kept.today(state.receivedAt);
    const QString &uin = state.senderUin;
    constexpr TextFile::Options ownerOnly = TextFile::Option::OwnerOnly;

    bool added = false;
    if (!kept.users.contains(day.users, uin, false)) {
        (void)TextFile::appendLine(day.users, uin, ownerOnly); // statistics, as above
        kept.users.add(uin);
        added = true;
    }

    // Written in batches too: a burst from one user costs one write.
    TextFile::appendTextLater(day.userFile(uin), Records::logEntry(state), ownerOnly);

    // The counter is written in batches; any reader through TextFile sees it current.
    if (!kept.dayPending || !kept.dayPendingFile.isSharedWith(day.counter)) {
        kept.dayPending = &kept.pendingCounts[day.counter];
        kept.dayPendingFile = day.counter;
    }
    if ((*kept.dayPending)++ == 0)
        TextFile::defer(TextFile::Absolute{day.counter},
                        [counterPath = day.counterPath] { flushCounter(counterPath); });

    if (!kept.hints.contains(day.hints, uin, true)) {
        (void)TextFile::appendLine(day.hints, uin, ownerOnly); // statistics, as above
        kept.hints.add(uin);
    }
    return added;
}

void Records::openMessageLog()
{
    TextFile::openNewestFirst(MessageLogPath, TextFile::Option::OwnerOnly);
}

void logMessage(const MessageState &state)
{
    // Journalled beside the log and folded in the background; the log stays newest
    // first at rest, byte for byte as one rewrite per message would leave it.
    // Every message: the log's path is resolved once a program folder, and the line and
    // its end are encoded into one buffer.
    thread_local quint64 folder = 0;
    thread_local TextFile::Absolute log;
    if (folder != ProgramFolder::generation()) {
        folder = ProgramFolder::generation();
        log = {TextFile::filePath(Records::MessageLogPath)};
    }
    // Encoded straight into the bytes that go to the file, its line end with it.
    const QString entry = Records::logEntry(state);
    QByteArray bytes(entry.size(), Qt::Uninitialized);
    bytes.truncate(Cp1251::encodeInto(entry, bytes.data()));
    TextFile::prependLine(log, bytes, TextFile::Option::OwnerOnly);
}
