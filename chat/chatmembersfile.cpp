/*
 * Keeps the chat member list file, one line per member made of UIN, nick and room joined by the
 * chat files' dash. Reads go through parse, which takes the UIN from the line and splits the rest
 * at the first two dashes. members() parses every filled line and reports the rest as skipped,
 * while find() parses only the first line whose UIN matches. remove, setRoom and rename share
 * updateMembers, which rewrites the file over the version read and removes it when no line is
 * left.
 */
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
    // The nick lies between the first and second dash and the room is all after the second, so a
    // room may hold a dash but a nick may not. A line with one dash has no room; a line with none
    // has only a UIN.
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
        // The size check keeps at() in range. The UIN must be followed by a blank, so UIN 12 does
        // not take the line of 123. An empty UIN never matches.
        if (line.size() > uin.size() && line.at(uin.size()) == QLatin1Char(' ') && line.startsWith(uin) &&
            !uin.isEmpty())
            return ChatMember::parse(line);
    }
    return std::nullopt;
}

std::optional<ChatMember> ChatMemberList::findByNick(const QString &nick)
{
    // Reads and parses the whole file on every call.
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

namespace {

// The member lines rewritten over the version read: apply() says whether it changed the
// member (or dropped it); lines that are no member stay as they are.
bool updateMembers(const std::function<bool(ChatMember &member, bool &drop)> &apply)
{
    return ChatFiles::updateFilled(
        ChatMemberList::FilePath,
        [&](QStringList &lines) {
            bool changed = false;
            for (qsizetype n = 0; n < lines.size();) {
                std::optional<ChatMember> member = ChatMember::parse(lines.at(n));
                bool drop = false;
                // A line that does not parse, or that apply leaves alone, is kept as written.
                if (!member || !apply(*member, drop)) {
                    ++n;
                    continue;
                }
                changed = true;
                if (drop) {
                    // n stays put because the next line has moved into index n.
                    lines.removeAt(n);
                    continue;
                }
                lines[n++] = member->line();
            }
            return changed;
        },
        TextFile::Option::RemovedWhenEmpty);
}

} // namespace

bool ChatMemberList::remove(const QString &uin)
{
    // Sets drop on every match, so each line with this UIN goes, not only the first.
    return updateMembers([&uin](ChatMember &member, bool &drop) { return drop = member.uin == uin; });
}

bool ChatMemberList::setRoom(const QString &uin, const QString &room)
{
    return updateMembers([&](ChatMember &member, bool &) {
        if (member.uin != uin)
            return false;
        member.room = room;
        return true;
    });
}

bool ChatMemberList::rename(const QString &uin, const QString &nick)
{
    return updateMembers([&](ChatMember &member, bool &) {
        if (member.uin != uin)
            return false;
        member.nick = nick;
        return true;
    });
}

bool ChatMemberList::write(const QList<ChatMember> &members)
{
    QStringList lines;
    for (const ChatMember &member : members)
        lines.append(member.line());
    // The operator may edit the list while the bot runs: written over the version read.
    const TextFile::Result written = TextFile::updateLines(
        FilePath,
        [&lines](QStringList &all) {
            all = lines;
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    // An empty list with no file left also counts as written.
    return written.ok || (lines.isEmpty() && !TextFile::exists(FilePath));
}

bool ChatMemberList::clear()
{
    TextFile::remove(FilePath);
    // True whenever the file is gone afterwards, even when there was none to begin with.
    return !TextFile::exists(FilePath);
}
