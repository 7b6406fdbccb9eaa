#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line of the chat member list: "UIN - nick - room".
struct ChatMember
{
    QString uin;
    QString nick;
    QString room;
    QString line() const;
    // nullopt for an empty line or a line without a UIN (no blank).
    static std::optional<ChatMember> parse(const QString &line);
    bool operator==(const ChatMember &) const = default;
};

// "\Подпрограммы\Список_чата.txt": who is in the chat now and in which room. (The chat
// files' common rules: chat/chatfilecommon.h.)
class ChatMemberList
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Список_чата.txt");

    static QList<ChatMember> members();
    static std::optional<ChatMember> find(const QString &uin);
    // The first member whose nick equals nick exactly (case-sensitive).
    static std::optional<ChatMember> findByNick(const QString &nick);
    static bool isEmpty() { return members().isEmpty(); }
    // Appends the member's line.
    [[nodiscard]] static bool add(const ChatMember &member);
    // Rewrites the list without the member's lines; deletes the file when no member is
    // left. False when the member was not there.
    [[nodiscard]] static bool remove(const QString &uin);
    // Rewrites the member's line with the new room / nick. False when not there.
    [[nodiscard]] static bool setRoom(const QString &uin, const QString &room);
    [[nodiscard]] static bool rename(const QString &uin, const QString &nick);
    // Rewrites the list as given (deletes the file for an empty list).
    [[nodiscard]] static bool write(const QList<ChatMember> &members);
    static bool clear();
};
