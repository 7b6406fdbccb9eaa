/*
 * Builds the rows of the rooms page and checks input before asking ChatService to change the room
 * list. rows reads the member folder once and counts members only for rooms that have a file. add
 * and remove go through the service rather than RoomList, so the service can emit its roomsChanged
 * signal.
 */
#include "chat/chatroomsedit.h"

#include "chat/chatfilecommon.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"

#include <QSet>

QList<ChatRoomsEditor::Row> ChatRoomsEditor::rows()
{
    // Only a room with a members file has members: one look at the folder, not a read
    // per listed room (a hand-edited list may hold thousands).
    const QStringList occupied = RoomMembers::rooms();
    const QSet<QString> withMembers(occupied.cbegin(), occupied.cend());
    const auto members = [&withMembers](const QString &room) {
        return withMembers.contains(room) ? RoomMembers::count(room) : 0;
    };
    const QList<Room> rooms = RoomList::rooms();
    QList<Row> rows;
    rows.reserve(rooms.size() + 1);
    // The common room comes from RoomNumber, not the list, so it is always the first row.
    rows.append(Row{RoomNumber::Common, RoomNumber::CommonName, members(RoomNumber::Common)});
    for (const Room &room : rooms) {
        // A listed room whose line has nothing after the blank has an empty name and gets no row.
        if (room.name.isEmpty())
            continue;
        rows.append(Row{room.number, room.name, members(room.number)});
    }
    return rows;
}

namespace {
bool isZero(const QString &number)
{
    QString text = number;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value == 0.0;
}
} // namespace

ChatRoomsEditor::AddResult ChatRoomsEditor::add(ChatService &service, const QString &number,
                                                const QString &name)
{
    if (!RoomNumber::isValid(number) || isZero(number) || name.trimmed().isEmpty())
        return AddResult::BadInput;
    // A number already listed gives InUse before the service is asked.
    if (RoomList::find(number))
        return AddResult::InUse;
    return service.addRoom(Room{number, name}) ? AddResult::Added : AddResult::Failed;
}

bool ChatRoomsEditor::remove(ChatService &service, const QString &number)
{
    if (number.isEmpty() || number == RoomNumber::Common)
        return false;
    return service.removeRoom(number);
}
