/*
 * Reads and rewrites the per-room member files under Folder, one "UIN nick" line per member. Every
 * entry point first turns the room into a path with filePath, so an invalid room number reads as
 * no members and makes the writers return false without touching the disk. Readers walk the filled
 * lines and keep only those that ChatFiles::isUinEntry accepts. Writers go through
 * ChatFiles::updateFilled or TextFile::appendLine, and add checks contains first so one UIN is not
 * appended twice.
 */
#include "chat/chatroommembersfile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

#include <QDir>

QString RoomMembers::filePath(const QString &room)
{
    if (!RoomNumber::isValid(room))
        return QString();
    return Folder + QLatin1Char('\\') + room + QStringLiteral(".txt");
}

QList<RoomMembers::Entry> RoomMembers::entries(const QString &room)
{
    QList<Entry> list;
    const QString path = filePath(room);
    if (path.isEmpty())
        return list;
    ChatFiles::forFilledLines(path, [&](qsizetype n, const QString &line) {
        // A line without a blank is a bare UIN with an empty nick; otherwise the nick is
        // everything after the first blank, so "123 a b" gives UIN "123" and nick "a b".
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString uin = blank < 0 ? line : line.left(blank);
        if (ChatFiles::isUinEntry(path, n, line, uin))
            list.append(Entry{uin, blank < 0 ? QString() : line.mid(blank + 1)});
    });
    return list;
}

QStringList RoomMembers::rooms()
{
    QStringList rooms;
    const QDir folder(TextFile::filePath(Folder));
    for (QString name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        // chop(4) strips ".txt", so "15.txt" becomes "15"; any name that is not a valid room
        // number is left out.
        name.chop(4);
        if (RoomNumber::isValid(name))
            rooms.append(name);
    }
    return rooms;
}

bool RoomMembers::contains(const QString &room, const QString &uin)
{
    for (const Entry &entry : entries(room)) {
        if (entry.uin == uin)
            return true;
    }
    return false;
}

bool RoomMembers::add(const QString &room, const QString &uin, const QString &nick)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    // A UIN already in the room counts as success, and its nick is left as it was.
    if (contains(room, uin))
        return true;
    TextFile::ensureFolder(Folder);
    // When the file holds empty lines, the whole file is rewritten so they are dropped; otherwise
    // a plain append is enough.
    if (ChatFiles::filledLines(path).size() != TextFile::readLines(path).size()) {
        // Drops the empty lines while at it.
        return ChatFiles::updateFilled(
            path,
            [&](QStringList &lines) {
                lines.append(Entry{uin, nick}.line());
                return true;
            },
            TextFile::Option::KeepsLines);
    }
    return bool(TextFile::appendLine(path, Entry{uin, nick}.line()));
}

bool RoomMembers::remove(const QString &room, const QString &uin)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    return ChatFiles::updateFilled(
        path,
        [&uin](QStringList &lines) {
            return lines.removeIf([&uin](const QString &line) {
                // The first field is matched exactly, as entries() splits it, and every line of
                // that UIN goes; the lambda reports whether any line was removed.
                const qsizetype blank = line.indexOf(QLatin1Char(' '));
                return (blank < 0 ? line : line.left(blank)) == uin;
            }) > 0;
        },
        TextFile::Option::KeepsLines | TextFile::Option::RemovedWhenEmpty);
}

bool RoomMembers::rename(const QString &room, const QString &uin, const QString &nick)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    return ChatFiles::updateFilled(
        path,
        [&](QStringList &lines) {
            bool found = false;
            for (QString &line : lines) {
                // Every line of the UIN is rewritten, not only the first.
                if (ChatFiles::uinOf(line) == uin) {
                    line = Entry{uin, nick}.line();
                    found = true;
                }
            }
            return found;
        },
        TextFile::Option::KeepsLines);
}

void RoomMembers::removeAll()
{
    // Deletes every file in the folder, not only valid room files.
    TextFile::removeMatching(Folder + QStringLiteral("\\*.*"));
}
