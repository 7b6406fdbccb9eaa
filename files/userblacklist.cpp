/*
 * Reads, checks and rewrites the user blacklist, one ban a line, split by the list separator into
 * number, until date and reason. banOf serves the per-message ban check from a cache, rebuilt per
 * file version, of each number's first entry, and stops at the first empty line. entries and
 * contains read the whole file afresh on each call. lift, change, the purge and add use update,
 * which edits the lines read, drops empty ones and deletes a file left empty. add appends a single
 * line when no empty line is present and rewrites the file through update otherwise.
 */
#include "files/userblacklist.h"

#include "core/datetexts.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

#include <QHash>
#include <QScopeGuard>

namespace {

// Tells the operator of a line without an entry (once per version of the file).
void reportRefused(qsizetype index, const QString &line)
{
    TextFile::reportSkippedLine(UserBlacklist::FilePath, int(index + 1), line,
                                TextFile::missingSeparator(ListFile::Separator));
}

} // namespace

std::optional<UserBlacklist::Entry> UserBlacklist::parseLine(const QString &line)
{
    const QString &sep = ListFile::Separator;
    // Only the first two separators split the line: "123:^:01.01.2030:^:a:^:b" gives number "123",
    // until "01.01.2030" and reason "a:^:b".
    const qsizetype first = TextFile::find(line, sep);
    if (first < 0)
        return std::nullopt;
    Entry parsed;
    parsed.number = line.left(first);
    const qsizetype start = first + sep.size();
    const qsizetype second = TextFile::find(line, sep, start);
    if (second < 0) {
        // With a single separator the reason stays empty and the until field runs to the end of
        // the line, so "123:^:" gives an empty until.
        parsed.until = line.mid(start);
    } else {
        parsed.until = line.mid(start, second - start);
        parsed.reason = line.mid(second + sep.size());
    }
    return parsed;
}

QString UserBlacklist::formatLine(const Entry &entry)
{
    return ListFile::join({entry.number, entry.until, entry.reason});
}

bool UserBlacklist::isStanding(const Entry &entry, const QDate &today)
{
    const std::optional<QDate> until = DateTexts::parseDate(entry.until);
    // An until that is not a date keeps the ban standing. An until equal to today has ended.
    return !until || *until > today;
}

std::optional<UserBlacklist::Entry> UserBlacklist::banOf(const QString &number)
{
    thread_local TextFile::Handle file(FilePath);
    // Asked for every message: each number's first entry is gathered once per version of
    // the file.
    thread_local TextFile::WhileUnchanged<QHash<QString, Entry>> index;
    const QHash<QString, Entry> &first = index.of(file, [] {
        const QStringList lines = TextFile::readLines(file);
        QHash<QString, Entry> found;
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (lines.at(n).isEmpty())
                break; // nothing after an empty line is examined
            std::optional<Entry> entry = parseLine(lines.at(n));
            // Bad lines are reported only while the cache is rebuilt, so once per version of the
            // file.
            if (!entry)
                reportRefused(n, lines.at(n));
            else if (!found.contains(entry->number))
                found.insert(entry->number, std::move(*entry));
        }
        return found;
    });
    const auto it = first.constFind(number);
    if (it == first.cend())
        return std::nullopt;
    return *it;
}

bool UserBlacklist::lift(const QString &number)
{
    // A missing or unreadable file gives false before any rewrite is tried.
    if (TextFile::readState(FilePath) != TextFile::ReadState::Readable)
        return false;
    const TextFile::Result result = update([&](QStringList &lines) {
        const qsizetype before = lines.size();
        lines.removeIf([&](const QString &line) {
            const std::optional<Entry> entry = parseLine(line);
            return entry && entry->number == number;
        });
        // Returning false when no line was removed tells update not to write.
        return lines.size() != before;
    });
    // Not ok with an empty error means update had nothing to write. Only a real write or delete
    // error gives false.
    return result || result.error.isEmpty(); // nothing to lift is no failure
}

TextFile::Result UserBlacklist::update(const std::function<bool(QStringList &lines)> &change)
{
    // Made over the version read: the operator's lines added meanwhile (a shell's >>) are
    // read again and kept.
    return TextFile::updateLines(
        FilePath,
        [&](QStringList &lines) {
            // When the edit declines, nothing is written and any empty lines stay.
            if (!change(lines))
                return false;
            // Empty lines go so the ban check, which stops at the first one, reaches every ban.
            lines.removeAll(QString());
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
}

QStringList UserBlacklist::keptAfterPurge(const QStringList &lines, const QDate &today, Purged *purged)
{
    Purged counted;
    QStringList kept;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        // A line without a separator has no until field either.
        const std::optional<Entry> entry = parseLine(line);
        // "123" (no separator) and "123:^:" (empty until) both count as malformed and leave.
        if (!entry || entry->until.isEmpty())
            ++counted.malformed;
        else if (isStanding(*entry, today))
            kept.append(line);
        else
            ++counted.expired;
    }
    if (purged)
        *purged = counted;
    return kept;
}

UserBlacklist::Purged UserBlacklist::purgeExpired(const QDate &today)
{
    // Checking for empty text keeps an empty file from being deleted through update.
    if (TextFile::readState(FilePath) != TextFile::ReadState::Readable ||
        TextFile::readAll(FilePath).isEmpty())
        return {};
    Purged purged;
    // An entry that stays is purged again at the next start.
    (void)update([&](QStringList &lines) {
        const QStringList kept = keptAfterPurge(lines, today, &purged);
        // Only lines without a separator are reported; lines with an empty until leave unreported.
        for (qsizetype n = 0; purged.malformed > 0 && n < lines.size(); ++n) {
            if (!lines.at(n).isEmpty() && !parseLine(lines.at(n)))
                reportRefused(n, lines.at(n));
        }
        // A file already as it should be is not rewritten.
        if (kept.size() == lines.size() && TextFile::readBytes(FilePath).endsWith('\n'))
            return false;
        lines = kept;
        return true;
    });
    return purged;
}

QString UserBlacklist::purgeReport(const Purged &purged)
{
    if (purged.total() == 0)
        return QString();
    // Expired 2 and malformed 1 give the total 3 first, then 2 and 1.
    return QStringLiteral(
               "Из чёрного списка удалено записей: %1 (истёк срок бана: %2, повреждённых строк: %3).")
        .arg(purged.total())
        .arg(purged.expired)
        .arg(purged.malformed);
}

QList<UserBlacklist::Entry> UserBlacklist::entries()
{
    const QStringList lines = TextFile::readLines(FilePath);
    QList<Entry> found;
    found.reserve(lines.size()); // a list regrown line by line copies every entry again
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Unlike banOf, empty lines do not end the list: they are skipped silently, while lines
        // without a separator are reported.
        if (const std::optional<Entry> entry = parseLine(lines.at(n)))
            found.append(*entry);
        else if (!lines.at(n).isEmpty())
            reportRefused(n, lines.at(n));
    }
    return found;
}

bool UserBlacklist::contains(const QString &number)
{
    // Scans the whole file, so a number listed after an empty line is found here even though the
    // ban check never reaches it.
    for (const Entry &entry : entries()) {
        if (entry.number == number)
            return true;
    }
    return false;
}

TextFile::Result UserBlacklist::add(const Entry &entry)
{
    if (entry.number.isEmpty())
        return {false, QStringLiteral("no number")};
    // Only an unreadable file is refused; a missing one goes on to the append.
    if (TextFile::readState(FilePath) == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("%1 cannot be read").arg(TextFile::filePath(FilePath))};
    if (contains(entry.number))
        return {false, QStringLiteral("%1 is listed already").arg(entry.number)};
    // The ban check stops at an empty line: a file holding one is rewritten without
    // it, the ban last. (An unended last line is ended by the append itself.)
    if (!TextFile::readLines(FilePath).contains(QString()))
        return TextFile::appendLine(FilePath, formatLine(entry));
    // Going through update drops the empty lines, and the new ban ends up last.
    return update([&](QStringList &lines) {
        lines.append(formatLine(entry));
        return true;
    });
}

TextFile::Result UserBlacklist::change(const Entry &entry, bool *found)
{
    bool changedOne = false;
    // The guard sets *found on every return, including the refusals, where it stays false.
    const auto tell = qScopeGuard([&] {
        if (found)
            *found = changedOne;
    });
    if (entry.number.isEmpty())
        return {false, QStringLiteral("no number")};
    const TextFile::ReadState state = TextFile::readState(FilePath);
    if (state == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("%1 cannot be read").arg(TextFile::filePath(FilePath))};
    if (state == TextFile::ReadState::Missing)
        return {true, QString()};
    const TextFile::Result result = update([&](QStringList &lines) {
        // Reset inside the edit so the flag reflects only the lines this edit saw.
        changedOne = false;
        for (QString &line : lines) {
            const std::optional<Entry> listed = parseLine(line);
            // Every line of the number is rewritten, not only the first.
            if (listed && listed->number == entry.number) {
                line = formatLine(entry);
                changedOne = true;
            }
        }
        // An empty file goes (no line of its own to change).
        return changedOne || lines.isEmpty();
    });
    // No line of the number means nothing to write, which is returned as success; *found tells the
    // caller the number was absent.
    if (!result && result.error.isEmpty())
        return {true, QString()};
    return result;
}

QString UserBlacklist::refusal(const Entry &entry)
{
    const auto lineBreak = [](const QString &text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    };
    // The checks run in order and the first failure is returned.
    if (entry.number.isEmpty() || entry.until.isEmpty() || entry.reason.isEmpty())
        return QStringLiteral("a field is empty");
    for (const QChar c : entry.number) {
        // Only ASCII digits pass, so no separator or line break can sit in the number.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("the number \"%1\" is not digits").arg(entry.number);
    }
    // The length must be exactly 10 as well, so "1.1.2030" is refused even if it parses.
    if (entry.until.size() != 10 || !DateTexts::parseDate(entry.until))
        return QStringLiteral("\"%1\" is not a date").arg(entry.until);
    // A line break in the reason would split the ban over two lines.
    if (lineBreak(entry.reason))
        return QStringLiteral("the reason holds a line break");
    return QString();
}
