#include "connection/distribution.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "core/programfolder.h"
#include "core/textencoding.h"
#include "files/distributionlist.h"
#include "storage/atomicwrite.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <optional>

Q_LOGGING_CATEGORY(lcDistribution, "korvane.distribution", QtInfoMsg)

namespace {

using Assignment = BotDistribution::Assignment;

// "slot number" of the assignment list, compared as whole fields.
std::optional<Assignment> parseAssignment(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    bool ok = false;
    const int slot = QStringView(line).left(blank).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return Assignment{slot, line.sliced(blank + 1)};
}

// A line that is not "slot number": reported once per version of the file.
void reportUnparsedAssignment(int lineNumber, const QString &line)
{
    if (line.isEmpty())
        return;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    TextFile::reportSkippedLine(BotDistribution::AssignmentFile, lineNumber, line,
                                blank < 0 ? TextFile::missingSeparator(u" ")
                                          : TextFile::notANumber(QStringView(line).left(blank)));
}

QString firstField(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

// firstField(line) == uin, without a copy: it runs over every line per message.
bool firstFieldIs(QStringView line, QStringView uin)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return (blank < 0 ? line : line.left(blank)) == uin;
}

// parseAssignment(line) names this slot and number, without a copy.
bool assigns(QStringView line, int slot, QStringView uin)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0 || line.mid(blank + 1) != uin)
        return false;
    bool ok = false;
    return line.left(blank).toInt(&ok) == slot && ok;
}

// What follows the number on his activity line: " date time", at the message's arrival
// when there is one (the clock is read once a message). Made once a second: every
// message of the second shares it.
const QString &activityStamp(const QDateTime &at)
{
    const QDateTime when = at.isValid() ? at : Clock::instance().now();
    thread_local QDate lastDate;
    thread_local int lastSecond = -1;
    thread_local QString stamp;
    const QDate date = when.date();
    const int second = when.time().msecsSinceStartOfDay() / 1000;
    if (second != lastSecond || date != lastDate) {
        stamp = QLatin1Char(' ') % DateTexts::dateText(date) % QLatin1Char(' ') %
                DateTexts::timeText(when.time());
        lastDate = date;
        lastSecond = second;
    }
    return stamp;
}

QString activityLine(const QString &uin, const QDateTime &at)
{
    return uin % activityStamp(at);
}

// Drops the lines drop says yes to, over the version read (the operator may edit the
// file meanwhile), or deletes the file when none are left.
void dropLines(const QString &path, const std::function<bool(const QString &line)> &drop)
{
    // Skipped on failure, as every step here.
    (void)TextFile::updateLines(
        path, [&drop](QStringList &lines) { return lines.removeIf(drop) > 0; },
        TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty);
}

// Where each line of a file of exactly these lines (joined by CR LF, one byte a
// character) starts; empty when the bytes are anything else.
QList<qint64> lineOffsets(const QStringList &lines, const QByteArray &bytes)
{
    QList<qint64> offsets;
    offsets.reserve(lines.size());
    qint64 at = 0;
    for (const QString &line : lines) {
        const qint64 end = at + line.size();
        if (end + 2 > bytes.size() || !TextEncoding::isAscii(line) ||
            QLatin1StringView(bytes.constData() + at, line.size()) != line || bytes.at(end) != '\r' ||
            bytes.at(end + 1) != '\n')
            return {};
        offsets.append(at);
        at = end + 2;
    }
    return at == bytes.size() ? offsets : QList<qint64>();
}

} // namespace

// The activity list as it stands: the file's lines with the refreshes its rewrite waits
// for, and where each number's line is, so a message costs the same with any number of
// users. It follows the file: an edit by the operator is read again (and the waiting
// refreshes put onto it); a version the program wrote itself is not. A refresh changes a
// line to one of the same length (only the time's hour may add or lose a digit): the
// batch writes the changed lines over the old ones in place, and writes the file anew
// only when a line changed its length or lines came or went.
struct BotDistribution::ActivityList
{
    QString path; // the file the lines are of
    quint64 generation = 0;
    bool loaded = false;
    // The version on disk the lines were read from or written as (nullopt: no file).
    std::optional<TextFile::Stamp> version;
    QStringList lines; // empty lines left out
    QHash<QString, qsizetype> rows;
    // A number on more than one line (a hand edit): every such line is his.
    QHash<QString, QList<qsizetype>> moreRows;
    // The refreshes not yet on disk: the rows they changed (a row of each number, in
    // the order of their first refresh), those a reading of the file did not find the
    // number of (kept for the next reading), and the first number refreshed.
    QList<qsizetype> refreshedRows;
    std::vector<bool> refreshedRow; // by row: in refreshedRows
    QList<std::pair<QString, QString>> carried;
    QString firstRefreshed;
    bool dirty = false;   // the lines differ from the file
    bool pending = false; // a rewrite waits for the storage layer's batch
    // Where each line starts in the version on disk, when it is the lines joined by
    // CR LF, all ASCII; empty else (a hand edit in another form is written anew).
    QList<qint64> offsets;
    // Rows changed in place since the version on disk, each once.
    QList<qsizetype> patched;
    std::vector<bool> patchedRow;
    bool reshaped = false; // lines changed that no change in place can make

    void index()
    {
        rows.clear();
        moreRows.clear();
        rows.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString uin = firstField(lines.at(i));
            if (const auto it = rows.constFind(uin); it == rows.cend())
                rows.insert(uin, i);
            else
                moreRows[uin].append(i);
        }
    }

    static void mark(QList<qsizetype> &list, std::vector<bool> &marks, qsizetype row)
    {
        if (marks.size() <= size_t(row))
            marks.resize(size_t(row) + 1, false);
        if (!marks[size_t(row)]) {
            marks[size_t(row)] = true;
            list.append(row);
        }
    }
    static void unmark(QList<qsizetype> &list, std::vector<bool> &marks)
    {
        for (const qsizetype row : std::as_const(list))
            marks[size_t(row)] = false;
        list.clear();
    }

    // Sets the user's lines to uin followed by tail; true when one changed. A line that
    // keeps its length is changed where it stands, without a new text.
    bool refresh(const QString &uin, QStringView tail)
    {
        const auto it = rows.constFind(uin);
        if (it == rows.cend())
            return false;
        bool changed = false;
        const qsizetype size = uin.size() + tail.size();
        std::optional<bool> ascii; // asked once, only of a line that changes in place
        const auto set = [&](qsizetype row) {
            const QString &old = lines.at(row);
            if (old.size() == size && QStringView(old).sliced(uin.size()) == tail &&
                QStringView(old).first(uin.size()) == uin)
                return;
            if (row < offsets.size() && old.size() == size &&
                (ascii ? *ascii : *(ascii = TextEncoding::isAscii(uin) && TextEncoding::isAscii(tail))))
                mark(patched, patchedRow, row);
            else
                reshaped = true;
            QString &line = lines[row];
            if (line.size() != size)
                line = uin % tail;
            else if (QStringView(line).first(uin.size()) != uin)
                line = uin % tail;
            else
                std::copy(tail.begin(), tail.end(), line.data() + uin.size());
            changed = true;
        };
        set(*it);
        // Most numbers have one line: no second look-up for them.
        if (!moreRows.isEmpty()) {
            if (const auto more = moreRows.constFind(uin); more != moreRows.cend()) {
                for (const qsizetype row : *more)
                    set(row);
            }
        }
        if (changed) {
            if (refreshedRows.isEmpty() && carried.isEmpty())
                firstRefreshed = uin;
            mark(refreshedRows, refreshedRow, *it);
        }
        return changed;
    }

    // The refreshes not yet on disk, by number: each number's line as it stands.
    QList<std::pair<QString, QString>> waitingRefreshes() const
    {
        QList<std::pair<QString, QString>> waiting = carried;
        for (const qsizetype row : refreshedRows)
            waiting.append({firstField(lines.at(row)), lines.at(row)});
        return waiting;
    }

    // Nothing waits any more: the file says it all.
    void forgetRefreshes()
    {
        unmark(refreshedRows, refreshedRow);
        carried.clear();
        firstRefreshed.clear();
    }

    // The file's lines (of version `at`), with the refreshes still waiting put onto them.
    void take(QStringList fileLines, const std::optional<TextFile::Stamp> &at, const QByteArray &fileBytes)
    {
        const QList<std::pair<QString, QString>> waiting = waitingRefreshes();
        const QString first = firstRefreshed;
        forgetRefreshes();
        firstRefreshed = first;
        version = at;
        lines = std::move(fileLines);
        offsets = lineOffsets(lines, fileBytes);
        unmark(patched, patchedRow);
        const qsizetype before = lines.size();
        lines.removeAll(QString());
        dirty = lines.size() != before;
        reshaped = dirty;
        if (lines.isEmpty() && !firstRefreshed.isEmpty()) {
            for (const auto &[uin, line] : waiting) {
                if (uin == firstRefreshed) {
                    lines.append(line);
                    break;
                }
            }
            reshaped = true;
        }
        index();
        // Each waiting refresh put onto the lines read, and still waiting: a number the
        // file does not hold is kept for the next reading.
        for (const auto &[uin, line] : waiting) {
            const auto it = rows.constFind(uin);
            if (it == rows.cend() || !QStringView(line).startsWith(uin)) {
                carried.append({uin, line});
                continue;
            }
            refresh(uin, QStringView(line).sliced(uin.size()));
            mark(refreshedRows, refreshedRow, *it);
        }
        firstRefreshed = first;
        dirty = dirty || !waiting.isEmpty();
    }

    // Brings the lines up to the file, unless they are its current version.
    void follow();
    // Reads the file (the lines and their bytes of one version).
    TextFile::ReadState read();
    // The storage layer's batch: the lines go to disk, made durable by the batch's one
    // device sync.
    static void write(const std::shared_ptr<ActivityList> &list);
    // The changed lines written over the old ones: Stale when the file is another
    // version now.
    AtomicWrite::Outcome patch();
    // The rewrite took its place, or not.
    void settle(AtomicWrite::Outcome outcome, const std::shared_ptr<ActivityList> &list);
    // The lines are the file's now.
    void written();
    // The program appended line to the file at `path`, whose version was `before`.
    void appended(const QString &filePath, const QString &line, const std::optional<TextFile::Stamp> &before);
};

void BotDistribution::ActivityList::follow()
{
    ActivityList &activity = *this;
    const quint64 generation = TextFile::storageGeneration();
    // Followed for every message: its path is resolved once a program folder.
    thread_local quint64 folder = 0;
    thread_local QString path;
    if (folder != ProgramFolder::generation()) {
        folder = ProgramFolder::generation();
        path = TextFile::filePath(BotDistribution::ActivityFile);
    }
    if (activity.loaded && (activity.path != path || activity.generation != generation)) {
        // Another program folder: what waits goes to the folder it was made for.
        if (activity.pending && activity.generation == generation)
            TextFile::flushPending(TextFile::Absolute{activity.path});
        activity = ActivityList();
    }
    if (activity.loaded &&
        (activity.pending || TextFile::knownStamp(TextFile::Absolute{path}) == activity.version))
        return;
    activity.path = path;
    activity.generation = generation;
    activity.loaded = true;
    activity.read();
}

TextFile::ReadState BotDistribution::ActivityList::read()
{
    TextFile::Version found = TextFile::readVersion(TextFile::Absolute{path});
    take(std::move(found.lines), found.stamp, found.bytes);
    return found.state;
}

AtomicWrite::Outcome BotDistribution::ActivityList::patch()
{
    QList<Storage::Piece> pieces;
    pieces.reserve(patched.size());
    for (const qsizetype row : std::as_const(patched)) {
        // ASCII, as a line changed in place always is: one byte a character.
        const QString &line = lines.at(row);
        QByteArray bytes(line.size(), Qt::Uninitialized);
        std::transform(line.cbegin(), line.cend(), bytes.data(), [](QChar c) { return char(c.unicode()); });
        pieces.append({offsets.at(row), std::move(bytes)});
    }
    const Storage::Patched done = TextFile::patch(TextFile::Absolute{path}, *version, pieces);
    if (done.outcome == AtomicWrite::Outcome::Written) {
        // Another write between the look and the end: the next refresh reads the file.
        version = done.version;
        forgetRefreshes();
        unmark(patched, patchedRow);
        dirty = false;
    }
    return done.outcome;
}

// Over the version the lines were made from only: an edit that came in between is read
// and the refreshes put onto it.
void BotDistribution::ActivityList::write(const std::shared_ptr<ActivityList> &list)
{
    ActivityList &activity = *list;
    activity.pending = false;
    if (!activity.dirty)
        return;
    if (activity.generation != TextFile::storageGeneration())
        return;
    const TextFile::Absolute file{activity.path};
    constexpr int Tries = 8;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (TextFile::knownStamp(file) != activity.version) {
            if (activity.read() == TextFile::ReadState::Unreadable)
                return; // never rewritten as if empty; the refreshes wait in memory
        }
        if (activity.lines.isEmpty()) {
            TextFile::remove(file);
            activity.written();
            return;
        }
        if (!activity.reshaped && activity.version) {
            if (activity.patched.isEmpty()) {
                activity.written(); // nothing to say that the file does not say
                return;
            }
            const AtomicWrite::Outcome outcome = activity.patch();
            if (outcome == AtomicWrite::Outcome::Stale)
                continue; // read again, the refreshes put onto it
            return;       // a failure is reported; the refreshes wait for the next batch
        }
        // Skipped on failure, as every step here: the refreshes wait for the next one.
        const TextFile::VersionResult result = TextFile::rewriteFrom(
            file, activity.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), activity.version, {},
            [list](AtomicWrite::Outcome outcome) { list->settle(outcome, list); });
        if (result || !result.stale)
            return;
    }
}

void BotDistribution::ActivityList::settle(AtomicWrite::Outcome outcome,
                                           const std::shared_ptr<ActivityList> &list)
{
    switch (outcome) {
    case AtomicWrite::Outcome::Written:
        written();
        return;
    case AtomicWrite::Outcome::Stale:
        // An edit came just before the new file took its place: the next batch reads it
        // and puts the refreshes onto it.
        if (!pending && generation == TextFile::storageGeneration()) {
            pending = true;
            TextFile::defer(TextFile::Absolute{path}, [list] { write(list); });
        }
        return;
    case AtomicWrite::Outcome::Failed:
        return; // reported; the refreshes wait for the next message's batch
    }
}

void BotDistribution::ActivityList::written()
{
    version = TextFile::knownStamp(TextFile::Absolute{path});
    forgetRefreshes();
    dirty = false;
    unmark(patched, patchedRow);
    reshaped = false;
    // Written as the lines joined by CR LF: each starts where the ones before it end.
    offsets.clear();
    if (!version)
        return;
    qint64 at = 0;
    for (const QString &line : std::as_const(lines)) {
        if (!TextEncoding::isAscii(line)) {
            offsets.clear();
            return;
        }
        offsets.append(at);
        at += line.size() + 2;
    }
    if (at != version->size)
        offsets.clear();
}

// Taken in without reading the list again, when the file grew by exactly that line from
// the version the lines are of; else the next refresh reads it.
void BotDistribution::ActivityList::appended(const QString &filePath, const QString &line,
                                             const std::optional<TextFile::Stamp> &before)
{
    if (!loaded || filePath != path || generation != TextFile::storageGeneration() || !before ||
        version != before || !TextEncoding::isAscii(line))
        return;
    const std::optional<TextFile::Stamp> after = TextFile::knownStamp(TextFile::Absolute{path});
    if (!after || after->size != before->size + line.size() + 2)
        return;
    const qsizetype row = lines.size();
    if (offsets.size() == row)
        offsets.append(before->size);
    else
        offsets.clear();
    lines.append(line);
    const QString uin = firstField(line);
    if (rows.contains(uin))
        moreRows[uin].append(row);
    else
        rows.insert(uin, row);
    version = after;
}

BotDistribution::BotDistribution(SendFunction send, SignedOnCheck isSignedOn)
    : m_send(std::move(send))
    , m_isSignedOn(std::move(isSignedOn))
    , m_activity(std::make_shared<ActivityList>())
{}

BotDistribution::~BotDistribution()
{
    if (m_activity && m_activity->pending && m_activity->generation == TextFile::storageGeneration())
        TextFile::flushPending(TextFile::Absolute{m_activity->path});
}

QList<BotDistribution::Assignment> BotDistribution::assignments()
{
    QList<Assignment> list;
    const QStringList lines = TextFile::readLines(AssignmentFile);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (std::optional<Assignment> assignment = parseAssignment(lines.at(n)))
            list.append(std::move(*assignment));
        else
            reportUnparsedAssignment(int(n + 1), lines.at(n));
    }
    return list;
}

namespace {

// Reports an assignment line whose slot is no bot of the list; the user counts as new.
void reportStrayAssignment(int lineNumber, int slot)
{
    TextFile::reportBadLine(
        BotDistribution::AssignmentFile, lineNumber,
        QStringLiteral("бота %1 нет в списке распределения, пользователь будет назначен заново").arg(slot));
}

// The assignment list by number, made once per version of the file: a lookup costs the
// same with any number of users.
struct AssignmentIndex
{
    struct Line
    {
        int slot = 0;
        int lineNumber = 0; // from 1
    };
    // Nearly every user has one line: it is kept without an allocation of its own.
    QHash<QString, QVarLengthArray<Line, 1>> byUin;
    int firstUnparsed = 0; // the first line that is not "slot number", 0 when none
    QString firstUnparsedText;
};

const AssignmentIndex &assignmentIndex()
{
    thread_local TextFile::Handle file(BotDistribution::AssignmentFile);
    // The lines the index was made of: their serial and how many. No copy of them is
    // kept, so the next user's line is added to the layer's own list, not to a copy.
    thread_local quint64 indexedSerial = 0;
    thread_local qsizetype indexedCount = 0;
    thread_local std::optional<AssignmentIndex> index;
    // What the index was made from, while the file stays that version: nothing read.
    thread_local FileHandle::Held held;
    if (index && TextFile::stillHolds(file, held))
        return *index;
    quint64 serial = 0;
    const QStringList lines = TextFile::readLines(file, &serial);
    held = TextFile::held(file);
    // A new user's line is added at the end: the lines indexed before are not read again,
    // and what was read costs the same with any number of users.
    qsizetype from = 0;
    if (index && serial != 0 && serial == indexedSerial && lines.size() >= indexedCount) {
        if (lines.size() == indexedCount)
            return *index;
        from = indexedCount;
    } else {
        index.emplace();
        index->byUin.reserve(lines.size());
    }
    AssignmentIndex &made = *index;
    for (qsizetype n = from; n < lines.size(); ++n) {
        if (std::optional<Assignment> assignment = parseAssignment(lines.at(n))) {
            made.byUin[assignment->uin].append(AssignmentIndex::Line{assignment->slot, int(n + 1)});
        } else if (made.firstUnparsed == 0 && !lines.at(n).isEmpty()) {
            made.firstUnparsed = int(n + 1);
            made.firstUnparsedText = lines.at(n);
        }
    }
    indexedSerial = serial;
    indexedCount = lines.size();
    return made;
}

// Whether the assignment list gives the user to that slot.
bool isAssigned(int slot, const QString &uin)
{
    const AssignmentIndex &index = assignmentIndex();
    const auto it = index.byUin.constFind(uin);
    if (it == index.byUin.cend())
        return false;
    return std::any_of(it->cbegin(), it->cend(),
                       [slot](const AssignmentIndex::Line &line) { return line.slot == slot; });
}

// The slot of the user's first line that names a bot of the list, 0 when none. The lines
// that could not be read before it are reported, as a reader going through them would.
int assignedSlotIn(const DistributionList &list, const QString &uin)
{
    // Without secondary bots nobody is distributed: the lines are taken as they stand.
    const bool checked = !list.entries().isEmpty();
    const AssignmentIndex &index = assignmentIndex();
    bool unparsedTold = index.firstUnparsed == 0;
    const auto tellUnparsedBefore = [&](int lineNumber) {
        if (!unparsedTold && index.firstUnparsed < lineNumber) {
            reportUnparsedAssignment(index.firstUnparsed, index.firstUnparsedText);
            unparsedTold = true;
        }
    };
    const auto it = index.byUin.constFind(uin);
    if (it != index.byUin.cend()) {
        for (const AssignmentIndex::Line &line : *it) {
            tellUnparsedBefore(line.lineNumber);
            if (!checked || list.entryForSlot(line.slot))
                return line.slot;
            reportStrayAssignment(line.lineNumber, line.slot);
        }
    }
    tellUnparsedBefore(std::numeric_limits<int>::max());
    return 0;
}

} // namespace

int BotDistribution::assignedSlot(const QString &uin)
{
    return assignedSlotIn(DistributionList::load(), uin);
}

int BotDistribution::reconcileCounts()
{
    DistributionList list = DistributionList::load();
    if (list.entries().isEmpty())
        return 0;
    QHash<int, int> assigned;
    for (const Assignment &assignment : assignments())
        ++assigned[assignment.slot];
    QStringList corrections;
    for (const DistributionList::Entry &entry : list.entries()) {
        const int lines = assigned.value(entry.index);
        if (entry.count != lines)
            corrections.append(
                QStringLiteral("бот %1: было %2, назначено %3").arg(entry.index).arg(entry.count).arg(lines));
    }
    if (corrections.isEmpty())
        return 0;
    int corrected = 0;
    for (const DistributionList::Entry &entry : list.entries()) {
        const int lines = assigned.value(entry.index);
        if (entry.count != lines && list.changeCount(entry.index, lines - entry.count))
            ++corrected;
    }
    qCWarning(lcDistribution).noquote()
        << "user counts set from the assignment list:" << corrections.join(QStringLiteral("; "));
    TextFile::report(Storage::Problem::Corrected, DistributionList::FilePath,
                     QStringLiteral("Счётчики пользователей исправлены по списку назначений (") +
                         corrections.join(QStringLiteral("; ")) +
                         (corrected == corrections.size() ? QStringLiteral(").")
                                                          : QStringLiteral("), но записать их не удалось.")));
    return corrected;
}

bool BotDistribution::distribute(MessageState &state)
{
    const QString &uin = state.senderUin;
    if (state.slot > 1) {
        // A secondary bot serves only its own users.
        if (isAssigned(state.slot, uin)) {
            refreshActivity(uin, state.receivedAt);
            return true;
        }
        // Not ours: a line we could not read may have been meant for this user, so it is
        // reported (the full parse only on this rare path).
        assignments();
        m_send(1, ReferralText, uin);
        return false;
    }

    DistributionList list = DistributionList::load();
    if (list.entries().isEmpty()) {
        refreshActivity(uin, state.receivedAt);
        return true;
    }
    // A bot that is not signed on cannot tell the user anything: he is given another one,
    // as a new user, and leaves the old one only once the new one is written.
    const int oldSlot = assignedSlotIn(list, uin);
    if (oldSlot && m_isSignedOn(oldSlot)) {
        m_send(oldSlot, YourBotText, uin);
        return false;
    }
    for (const DistributionList::Entry &entry : list.entries()) {
        if (entry.count >= UsersPerBot || !m_isSignedOn(entry.index))
            continue;
        const int slot = entry.index;
        // Told by the main bot, as any failed assignment, should the disk not keep it.
        TextFile::insteadIfNotKept(NotAssignedText, uin, 1);
        // The count and the line change together or not at all: the count first (its
        // rewrite needs the most room), then the line, which else takes the count back.
        // Only a written assignment is announced.
        if (!list.changeCount(slot, +1)) {
            m_send(1, NotAssignedText, uin);
            return false;
        }
        if (!TextFile::appendLine(AssignmentFile, QString::number(slot) + QLatin1Char(' ') + uin)) {
            if (!list.changeCount(slot, -1))
                qCWarning(lcDistribution).noquote()
                    << "the count of bot" << slot << "stays one too high until the next start";
            m_send(1, NotAssignedText, uin);
            return false;
        }
        if (oldSlot)
            unassign(oldSlot, uin);
        // Without its activity line the user is never released: still his bot, said so.
        if (!appendActivity(uin, state.receivedAt))
            qCWarning(lcDistribution).noquote()
                << "no activity line for" << uin << "; not released when idle";
        m_send(slot, AssignedText, uin);
        return false;
    }
    m_send(1, AllBusyText, uin);
    return false;
}

void BotDistribution::unassign(int slot, const QString &uin)
{
    // Over the version read: assignments the operator changed meanwhile stay.
    qsizetype dropped = 0;
    const TextFile::Result result = TextFile::updateLines(
        AssignmentFile,
        [&](QStringList &lines) {
            dropped = lines.removeIf([&](const QString &line) { return assigns(line, slot, uin); });
            return dropped > 0;
        },
        TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty);
    for (qsizetype n = 0; result && n < dropped; ++n) {
        DistributionList list = DistributionList::load();
        list.changeCount(slot, -1);
    }
    // His new activity line follows; an old one left behind would release him early.
    // The waiting refreshes go first, so the file is the whole list.
    if (m_activity->pending)
        TextFile::flushPending(TextFile::Absolute{m_activity->path});
    dropLines(ActivityFile, [&uin](const QString &line) { return firstFieldIs(line, uin); });
}

bool BotDistribution::appendActivity(const QString &uin, const QDateTime &at)
{
    const QString line = TextFile::oneLine(activityLine(uin, at));
    const QString path = TextFile::filePath(ActivityFile);
    const std::optional<TextFile::Stamp> before = TextFile::knownStamp(TextFile::Absolute{path});
    if (!TextFile::appendLine(ActivityFile, line))
        return false;
    m_activity->appended(path, line, before);
    return true;
}

void BotDistribution::refreshActivity(const QString &uin, const QDateTime &at)
{
    ActivityList &activity = *m_activity;
    activity.follow();
    bool changed = false;
    if (activity.lines.isEmpty()) {
        const QString line = TextFile::oneLine(activityLine(uin, at));
        activity.lines.append(line);
        activity.index();
        activity.reshaped = true;
        changed = true;
        const QString uinOfLine = firstField(line);
        if (activity.refreshedRows.isEmpty() && activity.carried.isEmpty())
            activity.firstRefreshed = uinOfLine;
        ActivityList::mark(activity.refreshedRows, activity.refreshedRow, 0);
    } else if (TextFile::isOneLine(uin)) {
        // Only his own line; a sender without one is not added. The time after his number
        // is compared and written where it stands: no line is made for a message.
        changed = activity.refresh(uin, activityStamp(at));
    }
    // (A number of more than one line is nobody's first field: no line is his.)
    if (changed)
        activity.dirty = true;
    // Written once a batch, and only when it says something new.
    if (!activity.dirty || activity.pending)
        return;
    activity.pending = true;
    TextFile::defer(TextFile::Absolute{activity.path}, [list = m_activity] { ActivityList::write(list); });
}

void BotDistribution::releaseIdle()
{
    // The waiting refreshes go first: the release reads and rewrites the whole list.
    if (m_activity->pending)
        TextFile::flushPending(TextFile::Absolute{m_activity->path});
    const QStringList lines = TextFile::readLines(ActivityFile);
    if (lines.isEmpty())
        return;
    // To the minute: an entry of 10:30:59 is idle at 10:50:00.
    QDateTime now = Clock::instance().now();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    const QDateTime cutOff = now.addSecs(-IdleMinutes * 60);

    QSet<QString> released;
    int undated = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QString uin = firstField(line);
        const std::optional<QDateTime> seen = DateTexts::parseDateTime(line.mid(uin.size() + 1));
        if (seen) {
            const QDateTime seenMinute(seen->date(), QTime(seen->time().hour(), seen->time().minute()));
            if (seenMinute > cutOff)
                continue;
        } else {
            ++undated;
        }
        released.insert(line);
        release(uin);
    }
    if (undated > 0)
        qCInfo(lcDistribution).noquote()
            << undated << "activity line(s) without a date and time; users released";
    dropLines(ActivityFile,
              [&released](const QString &line) { return line.isEmpty() || released.contains(line); });
}

void BotDistribution::release(const QString &uin)
{
    if (TextFile::readLines(AssignmentFile).isEmpty())
        return;
    // Over the version read: assignments the operator changed meanwhile stay.
    QList<int> freed;
    const TextFile::Result result = TextFile::updateLines(
        AssignmentFile,
        [&](QStringList &lines) {
            freed.clear();
            lines.removeIf([&](const QString &line) {
                const std::optional<Assignment> assignment = parseAssignment(line);
                if (!assignment || assignment->uin != uin)
                    return false;
                freed.append(assignment->slot);
                return true;
            });
            return true; // an emptied list goes
        },
        TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty);
    for (qsizetype n = 0; result && n < freed.size(); ++n) {
        DistributionList list = DistributionList::load();
        list.changeCount(freed.at(n), -1);
    }
}
