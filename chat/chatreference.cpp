#include "chat/chatreference.h"

#include "chat/chatfilecommon.h"
#include "chat/chatinvisiblefile.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <QSet>

#include <cmath>
#include <utility>

// --- ChatStaff -------------------------------------------------------------------------

namespace {

// The staff file parsed once per version of its text. Roles are asked for on every
// moderation command and chat line, and a staff file may be long.
struct StaffTable
{
    QString text; // the text parsed: the storage layer hands out this same shared text
                  // while the file is unchanged
    QList<ChatStaff::Entry> entries;
    QSet<QString> lines;  // "role:uin" of every entry
    QSet<QString> hiders; // the administrators and moderators: who may hide
};

const StaffTable &staffTable()
{
    static StaffTable table;
    const QString text = TextFile::readAll(ChatStaff::FilePath);
    if (text.isSharedWith(table.text))
        return table;
    // A copy read afresh (a file too large to keep, a storage layer started anew): an
    // equal text needs no parse.
    if (text.size() == table.text.size() && text == table.text) {
        table.text = text;
        return table;
    }
    const QSet<QString> hidersBefore = std::exchange(table.hiders, {});
    const bool parsedBefore = !table.text.isNull();
    table = StaffTable{text, {}, {}, {}};
    const QStringList lines = TextFile::splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (!line.isEmpty())
                ChatFiles::reportSkipped(ChatStaff::FilePath, n, line, TextFile::missingSeparator(u":"));
            continue;
        }
        const ChatStaff::Entry entry{line.left(colon), ChatStaff::numberAfter(line, colon)};
        table.entries.append(entry);
        table.lines.insert(entry.role + QLatin1Char(':') + entry.uin);
        if (entry.role == ChatStaff::Administrator || entry.role == ChatStaff::Moderator)
            table.hiders.insert(entry.uin);
    }
    // A role that ended, however it was taken (a command, the chat window, an editor),
    // ends the hiding with it: given back later, the role starts seen. A file read empty
    // (gone, or caught while an editor saves it) tells no role's end.
    if (parsedBefore && !text.isEmpty()) {
        QSet<QString> ended = hidersBefore;
        ended.subtract(table.hiders);
        if (!ended.isEmpty())
            (void)InvisibleList::removeAll(ended);
    }
    return table;
}

} // namespace

QString ChatStaff::numberAfter(const QString &line, qsizetype colon)
{
    // An editor leaves blanks after the number; the number is what the line means.
    qsizetype end = line.size();
    while (end > colon + 1 && (line.at(end - 1) == QLatin1Char(' ') || line.at(end - 1) == QLatin1Char('\t')))
        --end;
    return line.sliced(colon + 1, end - colon - 1);
}

QList<ChatStaff::Entry> ChatStaff::entries()
{
    return staffTable().entries;
}

bool ChatStaff::holds(const QString &uin, const QString &role)
{
    return staffTable().lines.contains(role + QLatin1Char(':') + uin);
}

bool ChatStaff::isStaff(const QString &uin)
{
    return holds(uin, Administrator) || holds(uin, Moderator) || holds(uin, Premoderator);
}

bool ChatStaff::add(const QString &role, const QString &uin)
{
    const QString line = role + QLatin1Char(':') + uin;
    if (TextFile::readAll(FilePath).isEmpty())
        return ChatFiles::startOrAppend(FilePath, line);
    return bool(TextFile::appendLine(FilePath, line));
}

bool ChatStaff::removeAll(const QString &uin)
{
    // Over the version read: staff lines the operator added meanwhile stay.
    return bool(TextFile::updateLines(
        FilePath,
        [&uin](QStringList &lines) {
            QStringList kept;
            bool removed = false;
            for (const QString &line : std::as_const(lines)) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                if (colon >= 0 && numberAfter(line, colon) == uin) {
                    removed = true;
                    continue;
                }
                if (kept.isEmpty() && line.isEmpty())
                    continue;
                kept.append(line);
            }
            lines = kept;
            return removed;
        },
        TextFile::Option::KeepsLines));
}

// --- ObscenityLists --------------------------------------------------------------------

QStringList ObscenityLists::words()
{
    QStringList words;
    for (const QString &line : TextFile::readLines(WordsPath)) {
        if (line.isEmpty())
            break;
        words.append(line);
    }
    return words;
}

QStringList ObscenityLists::exceptions()
{
    QStringList list = TextFile::readLines(ExceptionsPath);
    list.removeAll(QString());
    return list;
}

std::optional<QString> ObscenityLists::findObscenity(const QString &text)
{
    const QStringList list = words();
    if (list.isEmpty())
        return std::nullopt;
    return findObscenity(text, list, exceptions());
}

std::optional<QString> ObscenityLists::findObscenity(const QString &text, const QStringList &words,
                                                     const QStringList &exceptions)
{
    const QString message = VbValues::upperCase(text);
    QStringList upperExceptions;
    for (const QString &exception : exceptions)
        upperExceptions.append(VbValues::upperCase(exception));

    for (const QString &word : words) {
        const QString upperWord = VbValues::upperCase(word);
        if (upperWord.isEmpty())
            continue;
        // Every occurrence must be covered by an exception that holds the word.
        for (qsizetype at = message.indexOf(upperWord); at >= 0; at = message.indexOf(upperWord, at + 1)) {
            bool forgiven = false;
            for (const QString &exception : upperExceptions) {
                for (qsizetype inner = exception.indexOf(upperWord); inner >= 0 && !forgiven;
                     inner = exception.indexOf(upperWord, inner + 1)) {
                    const qsizetype start = at - inner;
                    forgiven = start >= 0 && QStringView(message).mid(start).startsWith(exception);
                }
                if (forgiven)
                    break;
            }
            if (!forgiven)
                return word;
        }
    }
    return std::nullopt;
}
