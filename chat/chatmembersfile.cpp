#include "chat/chatmembersfile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

QString ChatMember::line() const
{
    return uin + ChatFiles::Dash + nick + ChatFiles::Dash + room;
}

std::optional<ChatMember> ChatMember::parse(const QString &line)
{
    const QString &dash = ChatFiles::Dash;
    ChatMember member;
    member.uin = ChatFiles::uinOf(line);
    if (member.uin.isEmpty())
        return std::nullopt;
    const qsizetype first = line.indexOf(dash);
    if (first >= 0) {
        const qsizetype second = line.indexOf(dash, first + dash.size());
        if (second < 0) {
            member.nick = line.mid(first + dash.size());
        } else {
            member.nick = line.mid(first + dash.size(), second - first - dash.size());
            member.room = line.mid(second + dash.size());
        }
    }
    return member;
}

QList<ChatMember> ChatMemberList::members()
{
    QList<ChatMember> members;
    ChatFiles::forFilledLines(FilePath, [&members](qsizetype n, const QString &line) {
        if (std::optional<ChatMember> member = ChatMember::parse(line))
            members.append(*member);
        else
            ChatFiles::reportSkipped(FilePath, n, line, TextFile::missingSeparator(u" "));
    });
    return members;
}

std::optional<ChatMember> ChatMemberList::find(const QString &uin)
{
    // Every message asks: only the one line is taken apart.
    const QStringList lines = TextFile::readLines(FilePath);
    for (const QString &line : lines) {
        if (line.size() > uin.size() && line.at(uin.size()) == QLatin1Char(' ') && line.startsWith(uin) &&
            !uin.isEmpty())
            return ChatMember::parse(line);
    }
    return std::nullopt;
}

std::optional<ChatMember> ChatMemberList::findByNick(const QString &nick)
{
    for (const ChatMember &member : members()) {
        if (member.nick == nick)
            return member;
    }
    return std::nullopt;
}

bool ChatMemberList::add(const ChatMember &member)
{
    return bool(TextFile::appendLine(FilePath, member.line()));
}

bool ChatMemberList::remove(const QString &uin)
{
    QList<ChatMember> list = members();
    const qsizetype removed = list.removeIf([&uin](const ChatMember &m) { return m.uin == uin; });
    if (removed == 0)
        return false;
    return write(list);
}

bool ChatMemberList::setRoom(const QString &uin, const QString &room)
{
    QList<ChatMember> list = members();
    bool found = false;
    for (ChatMember &member : list) {
        if (member.uin == uin) {
            member.room = room;
            found = true;
        }
    }
    return found && write(list);
}

bool ChatMemberList::rename(const QString &uin, const QString &nick)
{
    QList<ChatMember> list = members();
    bool found = false;
    for (ChatMember &member : list) {
        if (member.uin == uin) {
            member.nick = nick;
            found = true;
        }
    }
    return found && write(list);
}

bool ChatMemberList::write(const QList<ChatMember> &members)
{
    QStringList lines;
    for (const ChatMember &member : members)
        lines.append(member.line());
    return ChatFiles::rewriteOrRemove(FilePath, lines);
}

bool ChatMemberList::clear()
{
    TextFile::remove(FilePath);
    return !TextFile::exists(FilePath);
}
