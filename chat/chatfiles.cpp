/*
 * Owners of the chat's state files: the switch and its interval, the option flags, the member
 * list, registrations, the room list, the per-room member files and queues, the per-member ignore
 * lists and the invisible list. Each owner reads its file afresh, edits the lines in memory and
 * writes them back through TextFile, and many owners remove the file once it is empty. The room
 * queue alone keeps memory between calls: the lines this process appended, trusted only while the
 * storage generation and the file's stamp still match the last append. That lets take() hand them
 * over without reading the file back.
 */
#include "chat/chatfiles.h"

#include "chat/chattexts.h"
#include "core/cp1251.h"
#include "core/storage.h"
#include "core/textfile.h"
#include "core/vbvalues.h"
#include "session/incomingreader.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Dash = QStringLiteral(" - ");

// Empty when the line has no blank, so such a line matches no UIN or room number.
QString uinOf(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.left(blank);
}

// Non-empty lines of a file.
QStringList filledLines(const QString &path)
{
    QStringList lines = TextFile::readLines(path);
    lines.removeAll(QString());
    return lines;
}

// An empty list removes the file; success then means the file is gone.
bool rewriteOrRemove(const QString &path, const QStringList &lines, TextFile::Options options = {})
{
    if (lines.isEmpty()) {
        TextFile::remove(path);
        return !TextFile::exists(path);
    }
    return bool(TextFile::writeLines(path, lines, options));
}

// Calls take(index, line) for every non-empty line of the file.
template<typename Take> void forFilledLines(const QString &path, Take take)
{
    const QStringList lines = TextFile::readLines(path);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!lines.at(n).isEmpty())
            take(n, lines.at(n));
    }
}

// Whether a line of a file of UINs can be an entry: uin (its first field) is a UIN and the
// line is neither binary nor far too long. Else the operator hears of it.
bool isUinEntry(const QString &path, qsizetype index, const QString &line, const QString &uin)
{
    // Senders are checked as they arrive, so nothing else was ever written here.
    if (uin.size() <= 15 && IncomingReader::isValidUin(uin.toLatin1()) && TextFile::lineTrouble(line).isEmpty())
        return true;
    // Any refusal is reported with the not-a-number reason.
    ChatFiles::reportSkipped(path, index, line, TextFile::notANumber(uin));
    return false;
}

// The entries of a file of UINs, one a line.
QSet<QString> uinSet(const QString &path)
{
    QSet<QString> uins;
    forFilledLines(path, [&](qsizetype n, const QString &line) {
        // Only a line that is wholly a UIN counts; "123 x" is refused.
        if (isUinEntry(path, n, line, line))
            uins.insert(line);
    });
    return uins;
}

} // namespace

void ChatFiles::reportSkipped(const QString &path, qsizetype index, QStringView line, const QString &why)
{
    // Readers count from 0, the report from 1.
    TextFile::reportSkippedLine(path, int(index + 1), line, why);
}

// --- RoomNumber ------------------------------------------------------------------------

bool RoomNumber::isValid(const QString &room)
{
    // Built once; "+2,5" passes, "5." does not.
    static const QRegularExpression grammar(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    return grammar.match(room).hasMatch();
}

// --- ChatSwitch ------------------------------------------------------------------------

bool ChatSwitch::isOn()
{
    return TextFile::readLines(FilePath).value(0) == OnText;
}

bool ChatSwitch::holdsOne()
{
    return VbValues::holdsNumber(TextFile::readLines(FilePath).value(0), 1);
}

QString ChatSwitch::intervalText()
{
    return TextFile::readLines(FilePath).value(1);
}

bool ChatSwitch::write(bool on, const QString &interval)
{
    // Off is stored as no file at all; success means the file is gone.
    if (!on) {
        TextFile::remove(FilePath);
        return !TextFile::exists(FilePath);
    }
    const std::optional<double> seconds = VbValues::toNumber(interval);
    // An interval that is not a positive number is replaced, so "0" or "abc" store DefaultInterval
    // while "5" stays as written.
    const QString stored = seconds && *seconds > 0 ? interval : DefaultInterval;
    return bool(TextFile::writeLines(FilePath, {OnText, stored}));
}

// --- ChatOptions -----------------------------------------------------------------------

bool ChatOptions::isSet(Option option)
{
    // Option n sits on line n of the file (index n - 1) and is set only when that line holds the
    // number 1.
    return VbValues::holdsNumber(TextFile::readLines(FilePath).value(int(option) - 1), 1);
}

QList<bool> ChatOptions::readAll()
{
    const QStringList lines = TextFile::readLines(FilePath);
    QList<bool> values;
    for (int i = 0; i < Count; ++i) {
        const QString line = lines.value(i);
        const std::optional<double> number = VbValues::toNumber(line);
        // A line that is not a number is reported but reads as off; an empty or missing line is
        // off without a report.
        if (!number && !line.isEmpty())
            ChatFiles::reportSkipped(FilePath, i, line, TextFile::notANumber(line));
        // Only exactly 1 is on; 2 or -1 read as off.
        values.append(number && *number == 1);
    }
    return values;
}

bool ChatOptions::write(const QList<bool> &values)
{
    // At least one of the first four flags must be set; otherwise nothing is written and false
    // comes back.
    bool prefixChosen = false;
    for (int i = 0; i < 4; ++i)
        prefixChosen = prefixChosen || values.value(i);
    if (!prefixChosen)
        return false;
    QStringList lines;
    for (int i = 0; i < Count; ++i)
        lines.append(VbValues::printForm(values.value(i) ? 1 : 0));
    return bool(TextFile::writeLines(FilePath, lines));
}

// --- ChatMemberList --------------------------------------------------------------------

QString ChatMember::line() const
{
    // A nick that refusal() accepts has no blanks and so holds no Dash, which lets the line split
    // back at its first two separators.
    return uin + Dash + nick + Dash + room;
}

std::optional<ChatMember> ChatMember::parse(const QString &line)
{
    ChatMember member;
    // A line with no blank is refused; the UIN is the text before the first blank.
    member.uin = uinOf(line);
    if (member.uin.isEmpty())
        return std::nullopt;
    // Without a Dash the member has a UIN only; with one the rest is the nick and the room stays
    // empty; with two, "123 - Ann - 5" gives nick "Ann" and room "5", and anything after a third
    // Dash stays in the room.
    const qsizetype first = line.indexOf(Dash);
    if (first >= 0) {
        const qsizetype second = line.indexOf(Dash, first + Dash.size());
        if (second < 0) {
            member.nick = line.mid(first + Dash.size());
        } else {
            member.nick = line.mid(first + Dash.size(), second - first - Dash.size());
            member.room = line.mid(second + Dash.size());
        }
    }
    return member;
}

QList<ChatMember> ChatMemberList::members()
{
    QList<ChatMember> members;
    // Lines with no blank are reported and skipped; the rest keep file order.
    forFilledLines(FilePath, [&members](qsizetype n, const QString &line) {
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
    // The UIN must be followed by a blank, so "12" does not match "123 - Ann"; an empty uin
    // matches nothing, and only the first matching line is parsed.
    for (const QString &line : lines) {
        if (line.size() > uin.size() && line.at(uin.size()) == QLatin1Char(' ') && line.startsWith(uin) &&
            !uin.isEmpty())
            return ChatMember::parse(line);
    }
    return std::nullopt;
}

std::optional<ChatMember> ChatMemberList::findByNick(const QString &nick)
{
    // The first member with exactly this nick, in file order, compared as stored.
    for (const ChatMember &member : members()) {
        if (member.nick == nick)
            return member;
    }
    return std::nullopt;
}

bool ChatMemberList::add(const ChatMember &member)
{
    // Appended as it is; a UIN already listed is not looked for here.
    return bool(TextFile::appendLine(FilePath, member.line()));
}

bool ChatMemberList::remove(const QString &uin)
{
    QList<ChatMember> list = members();
    // Every line of the UIN goes; when none matched, false comes back and the file is not written.
    const qsizetype removed = list.removeIf([&uin](const ChatMember &m) { return m.uin == uin; });
    if (removed == 0)
        return false;
    return write(list);
}

bool ChatMemberList::setRoom(const QString &uin, const QString &room)
{
    QList<ChatMember> list = members();
    bool found = false;
    // Every line of the UIN changes; false when none matched, without a write.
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
    // An empty list removes the file.
    return rewriteOrRemove(FilePath, lines);
}

bool ChatMemberList::clear()
{
    TextFile::remove(FilePath);
    return !TextFile::exists(FilePath);
}

// --- RegistrationList ------------------------------------------------------------------

QString Registration::line() const
{
    // Registrations carry no room field.
    return uin + Dash + nick;
}

std::optional<Registration> Registration::parse(const QString &line)
{
    // The nick starts three characters past the first blank, so "123 - Bob" gives "Bob"; a line
    // that starts with a blank or has none is refused.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return std::nullopt;
    return Registration{line.left(blank), line.mid(blank + 3)};
}

QList<Registration> RegistrationList::registrations()
{
    QList<Registration> list;
    // Refused lines are reported with Dash as the missing separator.
    forFilledLines(FilePath, [&list](qsizetype n, const QString &line) {
        if (std::optional<Registration> registration = Registration::parse(line))
            list.append(*registration);
        else
            ChatFiles::reportSkipped(FilePath, n, line, TextFile::missingSeparator(Dash));
    });
    return list;
}

std::optional<Registration> RegistrationList::find(const QString &uin)
{
    // First match in file order.
    for (const Registration &registration : registrations()) {
        if (registration.uin == uin)
            return registration;
    }
    return std::nullopt;
}

std::optional<Registration> RegistrationList::findByNick(const QString &nick)
{
    // First match in file order, nick compared exactly.
    for (const Registration &registration : registrations()) {
        if (registration.nick == nick)
            return registration;
    }
    return std::nullopt;
}

bool RegistrationList::add(const Registration &registration)
{
    const QString line = registration.line();
    // Rewritten over the version read: empty lines are dropped and the new line goes last, even
    // when the UIN is already registered.
    return bool(TextFile::updateLines(
        FilePath,
        [&line](QStringList &lines) {
            lines.removeAll(QString());
            lines.append(line);
            return true;
        },
        TextFile::Option::KeepsLines));
}

QString ChatNicks::storedForm(const QString &nick)
{
    // A text Windows-1251 cannot hold goes through an encode and decode round trip, then loses its
    // trailing blanks, so it compares as a later read gives it back.
    QString stored = Cp1251::canEncode(nick) ? nick : Cp1251::decode(Cp1251::encode(nick));
    while (stored.endsWith(QLatin1Char(' ')))
        stored.chop(1);
    return stored;
}

QString ChatNicks::refusal(const QString &nick)
{
    // Blanks of any kind, control characters and format characters such as zero-width marks are
    // refused before anything else.
    const bool blankOrControl = std::any_of(nick.begin(), nick.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    if (blankOrControl)
        return ChatTexts::NickBlankText;
    // The separator and the break code carry meaning inside queue lines: a break code is turned
    // into a line break when a queued line is decoded.
    if (nick.contains(RoomQueue::Separator) || nick.contains(RoomQueue::BreakCode))
        return ChatTexts::NickForbiddenText;
    // Length is checked only after the character rules, so a long nick with a blank hears of the
    // blank.
    if (nick.size() > MaxLength)
        return ChatTexts::NickTooLongText;
    if (!Cp1251::canEncode(nick))
        return ChatTexts::NickUnstorableText;
    return QString();
}

bool ChatNicks::heldByAnother(const QString &nick, const QString &uin)
{
    // Both sides are compared in stored form, so two nicks that Windows-1251 turns into the same
    // text clash; entries of the asking UIN itself never count, in either file.
    const QString stored = storedForm(nick);
    for (const ChatMember &member : ChatMemberList::members()) {
        if (member.uin != uin && storedForm(member.nick) == stored)
            return true;
    }
    for (const Registration &registration : RegistrationList::registrations()) {
        if (registration.uin != uin && storedForm(registration.nick) == stored)
            return true;
    }
    return false;
}

// --- RoomList --------------------------------------------------------------------------

QString Room::line() const
{
    // Number, one blank, then the name, which may hold blanks of its own.
    return number + QLatin1Char(' ') + name;
}

std::optional<Room> Room::parse(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    // A line with a leading blank or none is refused.
    if (blank <= 0)
        return std::nullopt;
    return Room{line.left(blank), line.mid(blank + 1)};
}

QList<Room> RoomList::rooms()
{
    QList<Room> list;
    forFilledLines(FilePath, [&list](qsizetype n, const QString &line) {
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
    // Refused: an invalid number, the common room, an empty name and a number already listed.
    if (!RoomNumber::isValid(room.number) || room.number == RoomNumber::Common || room.name.isEmpty() ||
        find(room.number))
        return false;
    // The folder of room member files is made before the room is listed.
    TextFile::ensureFolder(RoomMembers::Folder);
    return bool(TextFile::appendLine(FilePath, room.line()));
}

bool RoomList::remove(const QString &number)
{
    QStringList lines = filledLines(FilePath);
    // The number before the first blank must match whole: removing "5" leaves "55 Hall" in place.
    const qsizetype removed =
        lines.removeIf([&number](const QString &line) { return uinOf(line) == number; });
    if (removed == 0)
        return false;
    // Even with no room left the file is written, not removed.
    return bool(TextFile::writeLines(FilePath, lines, TextFile::Option::KeepsLines));
}

// --- RoomMembers -----------------------------------------------------------------------

QString RoomMembers::filePath(const QString &room)
{
    // An invalid number gives an empty path, which every caller below treats as failure.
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
    forFilledLines(path, [&](qsizetype n, const QString &line) {
        // Unlike uinOf(), a line with no blank is a bare UIN with an empty nick; anything after
        // the first blank is the nick.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString uin = blank < 0 ? line : line.left(blank);
        if (isUinEntry(path, n, line, uin))
            list.append(Entry{uin, blank < 0 ? QString() : line.mid(blank + 1)});
    });
    return list;
}

QStringList RoomMembers::rooms()
{
    QStringList rooms;
    const QDir folder(TextFile::filePath(Folder));
    // Only .txt files whose name, less its four-character extension, is a valid room number count
    // as rooms.
    for (QString name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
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
    // Already present counts as success, without a write.
    if (contains(room, uin))
        return true;
    TextFile::ensureFolder(Folder);
    const QStringList lines = filledLines(path);
    if (lines.size() != TextFile::readLines(path).size()) // drop the empty lines while at it
        return bool(TextFile::writeLines(path, lines + QStringList{Entry{uin, nick}.line()},
                                         TextFile::Option::KeepsLines));
    // A file without empty lines just gets the entry appended.
    return bool(TextFile::appendLine(path, Entry{uin, nick}.line()));
}

bool RoomMembers::remove(const QString &room, const QString &uin)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    QStringList lines = filledLines(path);
    // Bare-UIN lines with no blank match as well.
    const qsizetype removed = lines.removeIf([&uin](const QString &line) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        return (blank < 0 ? line : line.left(blank)) == uin;
    });
    if (removed == 0)
        return false;
    // Removing the last entry deletes the file.
    return rewriteOrRemove(path, lines, TextFile::Option::KeepsLines);
}

bool RoomMembers::rename(const QString &room, const QString &uin, const QString &nick)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    QStringList lines = filledLines(path);
    bool found = false;
    // Every line of the UIN is rewritten with the new nick; false when none matched, without a
    // write.
    for (QString &line : lines) {
        if (uinOf(line) == uin) {
            line = Entry{uin, nick}.line();
            found = true;
        }
    }
    return found && TextFile::writeLines(path, lines, TextFile::Option::KeepsLines);
}

void RoomMembers::removeAll()
{
    // Every file in the folder goes, not only room files.
    TextFile::removeMatching(Folder + QStringLiteral("\\*.*"));
}

// --- RoomQueue -------------------------------------------------------------------------

QString RoomQueue::filePath(const QString &room)
{
    // An invalid room gives an empty path, which the queue methods treat as failure or as no
    // lines.
    if (!RoomNumber::isValid(room))
        return QString();
    return Prefix + room + QStringLiteral(".txt");
}

namespace {

// The lines this process appended to a queue file, while the file is exactly as the last
// of those appends left it: the delivery takes them without reading back megabytes.
struct QueuedLines
{
    // The storage generation at the last append; a different one voids the entry.
    quint64 generation = 0;
    // The file's stamp right after that append.
    Storage::Stamp stamp;
    // Every non-empty line the file held after that append.
    QStringList lines;
};

QHash<QString, QueuedLines> &queuedLines()
{
    // One entry per queue path for the life of the process.
    static QHash<QString, QueuedLines> queued;
    return queued;
}

// The lines the queue file holds, taken from memory; nullopt when only the file can tell.
// A missing file holds none.
std::optional<QStringList> takeQueuedLines(const QString &path)
{
    Storage &storage = Storage::instance();
    const QString file = TextFile::filePath(path);
    const std::optional<Storage::Stamp> stamp = storage.knownStamp(file);
    const auto it = queuedLines().find(path);
    // With no memory, a file whose stamp the storage knows must be read; with no known stamp the
    // file counts as holding nothing.
    if (it == queuedLines().end())
        return stamp ? std::nullopt : std::optional<QStringList>(QStringList());
    // The entry is removed whatever follows, so it serves one call; appendLine() stores a fresh
    // one.
    QueuedLines queued = std::move(it.value());
    queuedLines().erase(it);
    if (!stamp)
        return QStringList();
    // A recent stamp proves the file unchanged only while a watch vouches for it.
    if (queued.generation != storage.generation() || queued.stamp != *stamp ||
        (Storage::isRecent(*stamp) && !storage.isWatched(file)))
        return std::nullopt;
    return std::move(queued.lines);
}

} // namespace

bool RoomQueue::appendDataLine(const QString &room, const QString &senderUin, const QString &body)
{
    // A data line: sender UIN, Separator, then the body.
    return appendLine(room, senderUin + Separator + body);
}

bool RoomQueue::appendNotice(const QString &room, const QString &notice)
{
    // A notice with an empty lead.
    return appendLine(room, noticeLine(notice, {}));
}

QString RoomQueue::noticeLine(QStringView lead, QStringView text)
{
    QString line;
    // Reserved up front so the three parts join in one allocation.
    line.reserve(NoticeLead.size() + lead.size() + text.size());
    line.append(NoticeLead).append(lead).append(text);
    return line;
}

bool RoomQueue::appendLine(const QString &room, const QString &line)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    // Taken before the append, because the append changes the stamp the memory is tied to.
    std::optional<QStringList> known = takeQueuedLines(path);
    if (!TextFile::appendLine(path, line))
        return false;
    // Only a line that reads back as itself may stand for what the file holds.
    if (!known || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || !Cp1251::canEncode(line))
        return true;
    // The file's content is known and the line is plain, so the memory is renewed under the stamp
    // this append left.
    Storage &storage = Storage::instance();
    if (const std::optional<Storage::Stamp> stamp = storage.knownStamp(TextFile::filePath(path))) {
        // An empty line is written but not kept, as readers skip empty lines.
        if (!line.isEmpty())
            known->append(line);
        queuedLines().insert(path, QueuedLines{storage.generation(), *stamp, std::move(*known)});
    }
    return true;
}

QStringList RoomQueue::lines(const QString &room)
{
    const QString path = filePath(room);
    // Read from the file each time; the memory is neither used nor consumed here.
    return path.isEmpty() ? QStringList() : filledLines(path);
}

QStringList RoomQueue::take(const QString &room)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return {};
    // The memory is taken first, so it is dropped even when the file is missing; the file is then
    // removed, so each queued line is handed out once.
    std::optional<QStringList> known = takeQueuedLines(path);
    if (!TextFile::exists(path))
        return {};
    const QStringList taken = known ? std::move(*known) : filledLines(path);
    TextFile::remove(path);
    return taken;
}

QStringList RoomQueue::rooms()
{
    // Prefix holds the folder and the start of the file names; splitting it at its last backslash
    // gives the folder to list and the start to match.
    const QString prefix = Prefix.mid(Prefix.lastIndexOf(QLatin1Char('\\')) + 1);
    const QString folder = Prefix.left(Prefix.lastIndexOf(QLatin1Char('\\')));
    QStringList rooms;
    for (QString name : QDir(TextFile::filePath(folder))
                            .entryList({prefix + QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        name = name.mid(prefix.size());
        name.chop(4);
        if (!RoomNumber::isValid(name))
            continue;
        // The common room comes first, the rest in name order as text, so "10" comes before "9".
        if (name == RoomNumber::Common)
            rooms.prepend(name);
        else
            rooms.append(name);
    }
    return rooms;
}

void RoomQueue::removeAll()
{
    // The memory is cleared together with the files, so no remembered lines outlive them.
    queuedLines().clear();
    TextFile::removeMatching(QStringLiteral("\\Подпрограммы\\Сообщения_в*"));
}

QString RoomQueue::encodeBreaks(const QString &text)
{
    // A CR LF, a lone CR or a lone LF each become one BreakCode: "a\r\nb\nc" gives a, code, b,
    // code, c; a text with no breaks comes back unchanged.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    const QStringList pieces = text.split(breaks);
    QString result;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (result.isEmpty())
            result = pieces[i];
        else
            result += BreakCode + pieces[i];
    }
    return result + BreakCode + pieces.back();
}

std::optional<RoomQueue::LineView> RoomQueue::parseView(QStringView line)
{
    // An empty line is no queue line at all.
    if (line.isEmpty())
        return std::nullopt;
    LineView parsed;
    if (line.startsWith(NoticeLead)) {
        parsed.notice = true;
        parsed.text = line.sliced(NoticeLead.size());
    } else {
        // The first Separator splits the sender's UIN from the text; later ones stay in the text.
        const qsizetype separator = TextFile::find(line, Separator);
        if (separator < 0) {
            // Neither kind: shown as it stands, as a notice would be.
            parsed.notice = true;
            parsed.text = line;
        } else {
            parsed.senderUin = line.first(separator).toString();
            parsed.text = line.sliced(separator + Separator.size());
        }
    }
    return parsed;
}

void RoomQueue::appendDecoded(QString &to, QStringView text)
{
    qsizetype from = 0;
    // Each BreakCode becomes CR LF; the text after the last code is appended as it is.
    for (qsizetype code = TextFile::find(text, BreakCode); code >= 0; code = TextFile::find(text, BreakCode, from)) {
        to.append(text.sliced(from, code - from)).append(QLatin1String("\r\n"));
        from = code + BreakCode.size();
    }
    to.append(text.sliced(from));
}

std::optional<RoomQueue::Line> RoomQueue::parse(const QString &line)
{
    const std::optional<LineView> view = parseView(line);
    if (!view)
        return std::nullopt;
    // The text is built decoded, its break codes already turned into CR LF.
    Line parsed{view->notice, view->senderUin, QString()};
    appendDecoded(parsed.text, view->text);
    return parsed;
}

// --- IgnoreList ------------------------------------------------------------------------

QString IgnoreList::filePath(const QString &ownerUin)
{
    // One file per owner UIN in Folder.
    return Folder + QLatin1Char('\\') + ownerUin + QStringLiteral(".txt");
}

QSet<QString> IgnoreList::ignored(const QString &ownerUin)
{
    // Only lines that are wholly a UIN count.
    return uinSet(filePath(ownerUin));
}

bool IgnoreList::ignores(const QString &ownerUin, const QString &senderUin)
{
    return ignored(ownerUin).contains(senderUin);
}

bool IgnoreList::add(const QString &ownerUin, const QString &uin)
{
    TextFile::ensureFolder(Folder);
    const QString path = filePath(ownerUin);
    // A new or empty list starts with a line end, so every entry stands after one, as remove()
    // keeps it.
    if (TextFile::readAll(path).isEmpty())
        return bool(TextFile::writeAll(path, QStringLiteral("\r\n") + uin + QStringLiteral("\r\n")));
    return bool(TextFile::appendLine(path, uin));
}

bool IgnoreList::remove(const QString &ownerUin, const QString &uin)
{
    TextFile::ensureFolder(Folder);
    const QString path = filePath(ownerUin);
    // An empty or missing list has nothing to remove; otherwise the file is rewritten even when
    // the UIN was not listed.
    if (TextFile::readAll(path).isEmpty())
        return false;
    QStringList lines = filledLines(path);
    // Every line of that UIN goes.
    lines.removeAll(uin);
    // Every entry stays after a line end, as in a new list.
    lines.prepend(QString());
    return bool(TextFile::writeLines(path, lines, TextFile::Option::KeepsLines));
}

// --- InvisibleList ---------------------------------------------------------------------

QSet<QString> InvisibleList::uins()
{
    return uinSet(FilePath);
}

bool InvisibleList::contains(const QString &uin)
{
    return uins().contains(uin);
}

bool InvisibleList::add(const QString &uin)
{
    // As with ignore lists, a new list starts with a line end.
    if (TextFile::readAll(FilePath).isEmpty())
        return bool(TextFile::writeAll(FilePath, QStringLiteral("\r\n") + uin + QStringLiteral("\r\n")));
    return bool(TextFile::appendLine(FilePath, uin));
}

bool InvisibleList::remove(const QString &uin)
{
    QStringList lines = filledLines(FilePath);
    // False when the UIN was not listed, without a write.
    if (lines.removeAll(uin) == 0)
        return false;
    lines.prepend(QString());
    return bool(TextFile::writeLines(FilePath, lines, TextFile::Option::KeepsLines));
}

// --- ChatRunFiles ----------------------------------------------------------------------

void ChatRunFiles::removeAll()
{
    // Member list, room member files and queues go together; the queue memory is cleared with its
    // files.
    TextFile::remove(ChatMemberList::FilePath);
    RoomMembers::removeAll();
    RoomQueue::removeAll();
}
