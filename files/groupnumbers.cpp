/*
 * Reads and edits the number-to-group file. splitLine cuts a line at its first colon, and
 * forEachLine passes each split line to a callback and reports every non-empty line that has no
 * colon. groupOf keeps a per-thread hash that is rebuilt only when the file changes, while
 * numbersOf reads the file again on each call. add and removeNumber refuse an unreadable file
 * before touching it; add appends one line and removeNumber rewrites the file without that
 * number's lines.
 */
#include "files/groupnumbers.h"

#include <QHash>

namespace {

TextFile::Result failed(const QString &why)
{
    return TextFile::Result{false, why};
}

bool unreadable()
{
    return TextFile::readState(GroupNumbers::FilePath) == TextFile::ReadState::Unreadable;
}

} // namespace

bool GroupNumbers::splitLine(const QString &line, QString *number, QString *group)
{
    // The first colon splits the line, so "123:a:b" gives number "123" and group "a:b".
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // Either pointer may be null when the caller needs only one part; removeNumber passes null for
    // the group.
    if (number)
        *number = line.left(colon);
    if (group)
        *group = line.mid(colon + 1);
    return true;
}

namespace {

// Calls take(number, group) for every line of the file; a line without its colon is
// reported and skipped.
template<typename Take> void forEachLine(const QStringList &lines, Take take)
{
    QString number;
    QString group;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Empty lines are skipped without a report.
        if (GroupNumbers::splitLine(lines.at(n), &number, &group))
            take(number, group);
        else if (!lines.at(n).isEmpty())
            TextFile::reportBadLine(GroupNumbers::FilePath, int(n + 1), TextFile::missingSeparator(u":"));
    }
}

} // namespace

QString GroupNumbers::groupOf(const QString &uin)
{
    // Asked for every message: each number's group (its last line counts) is gathered
    // once per version of the lines.
    thread_local TextFile::Handle file(FilePath);
    // Each thread keeps its own cached hash, tied to its own handle on the file.
    thread_local TextFile::WhileUnchanged<QHash<QString, QString>> index;
    return index
        .of(file,
            [] {
                QHash<QString, QString> groups;
                forEachLine(
                    TextFile::readLines(file),
                    [&groups](const QString &number, const QString &group) { groups.insert(number, group); });
                return groups;
            })
        .value(uin);
}

QStringList GroupNumbers::numbersOf(const QString &group)
{
    QStringList numbers;
    forEachLine(TextFile::readLines(FilePath), [&](const QString &number, const QString &lineGroup) {
        if (lineGroup == group)
            numbers.append(number);
    });
    return numbers;
}

QString GroupNumbers::normalizedNumber(const QString &typed)
{
    // Leading zeros are kept: " 0123 " is stored as "0123".
    const QString number = typed.trimmed();
    if (number.isEmpty())
        return {};
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    return number;
}

TextFile::Result GroupNumbers::add(const QString &number, const QString &group)
{
    // Only text that is already normalized passes: " 123" is refused because its normalized form
    // "123" differs.
    if (number.isEmpty() || normalizedNumber(number) != number)
        return failed(QStringLiteral("not a number"));
    if (unreadable())
        return failed(QStringLiteral("the numbers file cannot be read"));
    return TextFile::appendLine(FilePath, number + QLatin1Char(':') + group);
}

TextFile::Result GroupNumbers::removeNumber(const QString &number)
{
    if (unreadable())
        return failed(QStringLiteral("the numbers file cannot be read"));
    // Nothing to remove, and no file is created.
    if (!TextFile::exists(FilePath))
        return TextFile::Result{true, {}};
    // Over the version read: numbers the operator added meanwhile stay.
    QString lineNumber;
    const TextFile::Result result = TextFile::updateLines(
        FilePath,
        [&](QStringList &lines) {
            lines.removeIf([&](const QString &line) {
                // Number parts are compared as exact text, so removing "123" leaves a "0123" line
                // in place.
                return splitLine(line, &lineNumber, nullptr) && lineNumber == number;
            });
            return true; // an unended last line is ended, an empty file goes
        },
        TextFile::Option::RemovedWhenEmpty);
    return result;
}
