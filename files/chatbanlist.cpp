#include "files/chatbanlist.h"

#include "storage/listfile.h"
#include "storage/textfile.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString &separator()
{
    return ListFile::Separator;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Where the separator after the nick stands: the first ":^:", overlapping ones counted,
// that digits and then ':' or the line's end follow (the number); else the first ":^:".
// -1 for a line without any.
qsizetype nickSeparator(const QString &line)
{
    const QString &sep = separator();
    const qsizetype first = TextFile::find(line, sep);
    for (qsizetype at = first; at >= 0; at = TextFile::find(line, sep, at + 1)) {
        const qsizetype start = at + sep.size();
        qsizetype end = start;
        while (end < line.size() && line.at(end) >= QLatin1Char('0') && line.at(end) <= QLatin1Char('9'))
            ++end;
        if (end > start && (end == line.size() || line.at(end) == QLatin1Char(':')))
            return at;
    }
    return first;
}

} // namespace

std::optional<ChatBanList::Entry> ChatBanList::parseLine(const QString &line)
{
    const QString &sep = separator();
    // The fields after the nick count from the separator that ends it (the nick may end
    // in ":^").
    const qsizetype first = nickSeparator(line);
    if (first < 0)
        return std::nullopt;
    Entry entry;
    entry.nick = line.left(line.indexOf(QLatin1Char(':')));
    const qsizetype numberStart = first + sep.size();
    const qsizetype numberEnd = line.indexOf(QLatin1Char(':'), numberStart);
    entry.number = numberEnd < 0 ? line.mid(numberStart) : line.mid(numberStart, numberEnd - numberStart);
    const qsizetype second = TextFile::find(line, sep, numberStart);
    if (second < 0)
        return entry;
    const qsizetype untilStart = second + sep.size();
    const qsizetype third = TextFile::find(line, sep, untilStart);
    if (third < 0) {
        entry.until = line.mid(untilStart);
        return entry;
    }
    entry.until = line.mid(untilStart, third - untilStart);
    entry.reason = line.mid(third + sep.size());
    return entry;
}

QString ChatBanList::nickField(const QString &line)
{
    const qsizetype at = nickSeparator(line);
    return at < 0 ? QString() : line.left(at);
}

QString ChatBanList::formatLine(const Entry &entry)
{
    return ListFile::join({entry.nick, entry.number, entry.until, entry.reason});
}

QString ChatBanList::refusal(const Entry &entry)
{
    if (!isDigits(entry.number))
        return QStringLiteral("the number \"%1\" is not digits").arg(entry.number);
    for (const QString *field : {&entry.nick, &entry.until, &entry.reason}) {
        if (field->contains(separator()))
            return QStringLiteral("\"%1\" holds the separator").arg(*field);
        if (holdsLineBreak(*field))
            return QStringLiteral("\"%1\" holds a line break").arg(*field);
    }
    // An until ending in the head of the separator after it would read back shifted. (A
    // nick is never refused for it: the ban must hold whatever nick the member took; the
    // number after it is what the checks look for.)
    if (!ListFile::canHoldField(entry.until))
        return QStringLiteral("\"%1\" ends with the separator's head").arg(entry.until);
    return QString();
}

std::optional<QDateTime> ChatBanList::untilMoment(const QString &until)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4}) (\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = form.match(until);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // The until computations carry only above 24 hours and 60 minutes.
    if (hour > 24 || minute > 60 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(0, 0)).addSecs(qint64(hour) * 3600 + qint64(minute) * 60 + second);
}

QList<ChatBanList::Entry> ChatBanList::entries()
{
    const QStringList lines = TextFile::readLines(FilePath);
    QList<Entry> found;
    found.reserve(lines.size()); // a list regrown line by line copies every entry again
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (const std::optional<Entry> entry = parseLine(lines.at(n))) {
            found.append(*entry);
        } else if (!lines.at(n).isEmpty()) {
            TextFile::reportSkippedLine(FilePath, int(n + 1), lines.at(n),
                                        TextFile::missingSeparator(separator()));
        }
    }
    return found;
}

bool ChatBanList::isBanned(const QString &number)
{
    if (number.isEmpty())
        return false;
    thread_local TextFile::Handle file(FilePath);
    const QString &sep = separator();
    // A number that could run into a separator is looked for in the text itself.
    if (std::any_of(number.cbegin(), number.cend(),
                    [](QChar c) { return c == QLatin1Char(':') || c == QLatin1Char('^'); }))
        return TextFile::readAll(file).contains(sep + number + sep);
    // Asked for every message: what stands between each separator and the next one is
    // gathered once per version of the file. A number without ':' or '^' stands between
    // two separators exactly when it is such a piece.
    thread_local TextFile::WhileUnchanged<QSet<QString>> pieces;
    return pieces
        .of(file,
            [&sep] {
                const QString text = TextFile::readAll(file);
                QSet<QString> found;
                // Every separator, overlapping ones too (":^:^:" holds two).
                for (qsizetype at = TextFile::find(text, sep); at >= 0;
                     at = TextFile::find(text, sep, at + 1)) {
                    const qsizetype start = at + sep.size();
                    const qsizetype next = TextFile::find(text, sep, start);
                    if (next < 0)
                        break;
                    found.insert(text.sliced(start, next - start));
                }
                return found;
            })
        .contains(number);
}

TextFile::Result ChatBanList::add(const Entry &entry)
{
    const QString refused = refusal(entry);
    if (!refused.isEmpty())
        return {false, refused};
    if (TextFile::readState(FilePath) == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("%1 cannot be read").arg(TextFile::filePath(FilePath))};
    return TextFile::appendLine(FilePath, formatLine(entry));
}

namespace {

// Reads the lines, drops those drop() names, rewrites when any went: over the version
// read, so bans a moderator or the operator added meanwhile are read again and kept
// (restart() then forgets what the try before it dropped).
TextFile::Result rewriteWithout(const std::function<bool(const QString &line)> &drop, int *removedCount,
                                const std::function<void()> &restart = {})
{
    const QString &path = ChatBanList::FilePath;
    if (removedCount)
        *removedCount = 0;
    const TextFile::ReadState state = TextFile::readState(path);
    if (state == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("%1 cannot be read").arg(TextFile::filePath(path))};
    if (state == TextFile::ReadState::Missing)
        return {true, QString()};
    int removed = 0;
    const TextFile::Result result = TextFile::updateLines(path, [&](QStringList &lines) {
        if (restart)
            restart();
        const qsizetype before = lines.size();
        lines.removeIf(drop);
        removed = int(before - lines.size());
        if (removed == 0)
            return false;
        lines = ChatBanList::keptForRewrite(lines);
        return true;
    });
    if (!result && result.error.isEmpty())
        return {true, QString()}; // nothing to drop
    if (removedCount)
        *removedCount = result ? removed : 0;
    return result;
}

// Removes the ban lines drop(line, entry) names; the removed entries come back in file order.
TextFile::Result removeEntries(const std::function<bool(const QString &, const ChatBanList::Entry &)> &drop,
                               QList<ChatBanList::Entry> *removed)
{
    QList<ChatBanList::Entry> dropped;
    const TextFile::Result result = rewriteWithout(
        [&](const QString &line) {
            const std::optional<ChatBanList::Entry> entry = ChatBanList::parseLine(line);
            if (!entry || !drop(line, *entry))
                return false;
            dropped.append(*entry);
            return true;
        },
        nullptr, [&] { dropped.clear(); });
    if (removed)
        *removed = result ? dropped : QList<ChatBanList::Entry>();
    return result;
}

} // namespace

TextFile::Result ChatBanList::removeNumber(const QString &number, int *removed)
{
    const QString needle = separator() + number + separator();
    return rewriteWithout([&](const QString &line) { return !number.isEmpty() && line.contains(needle); },
                          removed);
}

TextFile::Result ChatBanList::removeNick(const QString &nick, QList<Entry> *removed)
{
    // The whole nick, not the one cut at its first ':': "c" is not the nick of "c:^"'s ban.
    return removeEntries([&](const QString &line, const Entry &) { return nickField(line) == nick; },
                         removed);
}

TextFile::Result ChatBanList::removeIf(const std::function<bool(const Entry &)> &drop, QList<Entry> *removed)
{
    return removeEntries([&](const QString &, const Entry &entry) { return drop(entry); }, removed);
}

QStringList ChatBanList::keptForRewrite(const QStringList &lines)
{
    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).isEmpty())
        ++first;
    // TextFile::writeLines writes an empty list as one empty line.
    return lines.mid(first);
}
