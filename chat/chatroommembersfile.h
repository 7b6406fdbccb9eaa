#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// "\Подпрограммы\Комнаты\<room>.txt": one "UIN nick" line per member in that room. A line
// whose first field is no UIN, or that is binary or far too long, is no member: readers
// skip it and report it once (ChatFiles::reportSkipped()); rewrites keep it. (The chat
// files' common rules: chat/chatfilecommon.h.)
class RoomMembers
{
public:
    static inline const QString Folder = QStringLiteral("\\Подпрограммы\\Комнаты");

    struct Entry
    {
        QString uin;
        QString nick;
        QString line() const { return uin + QLatin1Char(' ') + nick; }
    };

    // The file of a valid room number; empty for an invalid one.
    static QString filePath(const QString &room);
    static QList<Entry> entries(const QString &room);
    // The rooms that have a member file, whether or not the room list names them.
    static QStringList rooms();
    static int count(const QString &room) { return int(entries(room).size()); }
    static bool contains(const QString &room, const QString &uin);
    // Appends the member unless his UIN is there already.
    [[nodiscard]] static bool add(const QString &room, const QString &uin, const QString &nick);
    // Drops the member's lines; deletes the file when nobody is left.
    [[nodiscard]] static bool remove(const QString &room, const QString &uin);
    // Rewrites the member's line with the new nick.
    [[nodiscard]] static bool rename(const QString &room, const QString &uin, const QString &nick);
    static void removeAll();
};
