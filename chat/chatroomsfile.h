#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line of the room list: "number name".
struct Room
{
    QString number;
    QString name;
    QString line() const;
    static std::optional<Room> parse(const QString &line);
};

// "\Подпрограммы\Комнаты.txt": the rooms besides the common room, in file order. (The
// chat files' common rules: chat/chatfilecommon.h.)
class RoomList
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Комнаты.txt");

    // Every listed room (lines without a blank are skipped).
    static QList<Room> rooms();
    static std::optional<Room> find(const QString &number);
    // Appends the room; refused for an invalid or used number, "0" or an empty name.
    [[nodiscard]] static bool add(const Room &room);
    // Rewrites the list without the room's lines. False when it was not there.
    [[nodiscard]] static bool remove(const QString &number);
};
