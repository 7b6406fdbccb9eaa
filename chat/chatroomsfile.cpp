/*
 * Reads, searches and edits the room list, one "number name" line per room. rooms parses every
 * filled line and reports the lines it skips; find and add each reread the whole list through
 * rooms, and remove rewrites it through ChatFiles::updateFilled.
 */
#include "chat/chatroomsfile.h"

#include "chat/chatfilecommon.h"
#include "chat/chatroommembersfile.h"
#include "storage/textfile.h"

QString Room::line() const
{
    return number + QLatin1Char(' ') + name;
}

std::optional<Room> Room::parse(const QString &line)
{
    // Splits at the first blank: "12 Big room" gives number "12" and name "Big room"; a line with
    // no blank, or one starting with a blank, is rejected.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return std::nullopt;
    return Room{line.left(blank), line.mid(blank + 1)};
}

QList<Room> RoomList::rooms()
{
    QList<Room> list;
    ChatFiles::forFilledLines(FilePath, [&list](qsizetype n, const QString &line) {
        if (std::optional<Room> room = Room::parse(line))
            list.append(*room);
        else
            ChatFiles::reportSkipped(FilePath, n, line, TextFile::missingSeparator(u" "));
    });
    return list;
}

std::optional<Room> RoomList::find(const QString &number)
{
    for (const Room &room : rooms()) {
        if (room.number == number)
            return room;
    }
    return std::nullopt;
}

bool RoomList::add(const Room &room)
{
    if (!RoomNumber::isValid(room.number) || room.number == RoomNumber::Common || room.name.isEmpty() ||
        find(room.number))
        return false;
    // The members folder is made before the room is appended to the list.
    TextFile::ensureFolder(RoomMembers::Folder);
    return bool(TextFile::appendLine(FilePath, room.line()));
}

bool RoomList::remove(const QString &number)
{
    return ChatFiles::updateFilled(
        FilePath,
        [&number](QStringList &lines) {
            // Drops every line whose first field is the number, and reports whether any line went.
            return lines.removeIf(
                       [&number](const QString &line) { return ChatFiles::uinOf(line) == number; }) > 0;
        },
        TextFile::Option::KeepsLines);
}
