#include "chat/chatroomqueuefile.h"

#include "chat/chatfilecommon.h"
#include "core/cp1251.h"
#include "storage/textfile.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

QString RoomQueue::filePath(const QString &room)
{
    if (!RoomNumber::isValid(room))
        return QString();
    return Prefix + room + QStringLiteral(".txt");
}

namespace {

// The lines this process appended to a queue file, while the file is exactly as the last
// of those appends left it: the delivery takes them without reading back megabytes.
struct QueuedLines
{
    quint64 generation = 0;
    TextFile::Stamp stamp;
    QStringList lines;
};

QHash<QString, QueuedLines> &queuedLines()
{
    static QHash<QString, QueuedLines> queued;
    return queued;
}

// The lines the queue file holds, taken from memory; nullopt when only the file can tell.
// A missing file holds none.
std::optional<QStringList> takeQueuedLines(const QString &path)
{
    const std::optional<TextFile::Stamp> stamp = TextFile::knownStamp(path);
    const auto it = queuedLines().find(path);
    if (it == queuedLines().end())
        return stamp ? std::nullopt : std::optional<QStringList>(QStringList());
    QueuedLines queued = std::move(it.value());
    queuedLines().erase(it);
    if (!stamp)
        return QStringList();
    // A recent stamp proves the file unchanged only while a watch vouches for it.
    if (queued.generation != TextFile::storageGeneration() || queued.stamp != *stamp ||
        !TextFile::provesContent(TextFile::Absolute{TextFile::filePath(path)}, *stamp))
        return std::nullopt;
    return std::move(queued.lines);
}

} // namespace

bool RoomQueue::appendDataLine(const QString &room, const QString &senderUin, const QString &body)
{
    return appendLine(room, senderUin + Separator + body);
}

bool RoomQueue::appendNotice(const QString &room, const QString &notice)
{
    return appendLine(room, noticeLine(notice, {}));
}

QString RoomQueue::noticeLine(QStringView lead, QStringView text)
{
    QString line;
    line.reserve(NoticeLead.size() + lead.size() + text.size());
    line.append(NoticeLead).append(lead).append(text);
    return line;
}

bool RoomQueue::appendLine(const QString &room, const QString &line)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return false;
    std::optional<QStringList> known = takeQueuedLines(path);
    if (!TextFile::appendLine(path, line))
        return false;
    // Only a line that reads back as itself may stand for what the file holds.
    if (!known || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) ||
        !Cp1251::canEncode(line))
        return true;
    if (const std::optional<TextFile::Stamp> stamp = TextFile::knownStamp(path)) {
        if (!line.isEmpty())
            known->append(line);
        queuedLines().insert(path, QueuedLines{TextFile::storageGeneration(), *stamp, std::move(*known)});
    }
    return true;
}

QStringList RoomQueue::lines(const QString &room)
{
    const QString path = filePath(room);
    return path.isEmpty() ? QStringList() : ChatFiles::filledLines(path);
}

QStringList RoomQueue::take(const QString &room)
{
    const QString path = filePath(room);
    if (path.isEmpty())
        return {};
    std::optional<QStringList> known = takeQueuedLines(path);
    if (!TextFile::exists(path))
        return {};
    // A queue that cannot be read, or not removed, stays for a later tick: handed out
    // and kept, its lines would go out again on every tick. The storage layer tells the
    // operator once.
    if (!known && TextFile::readState(path) != TextFile::ReadState::Readable)
        return {};
    QStringList taken = known ? std::move(*known) : ChatFiles::filledLines(path);
    if (!TextFile::remove(path))
        return {};
    return taken;
}

QStringList RoomQueue::rooms()
{
    const QString prefix = Prefix.mid(Prefix.lastIndexOf(QLatin1Char('\\')) + 1);
    const QString folder = Prefix.left(Prefix.lastIndexOf(QLatin1Char('\\')));
    QStringList rooms;
    for (QString name : QDir(TextFile::filePath(folder))
                            .entryList({prefix + QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        name = name.mid(prefix.size());
        name.chop(4);
        if (!RoomNumber::isValid(name))
            continue;
        if (name == RoomNumber::Common)
            rooms.prepend(name);
        else
            rooms.append(name);
    }
    return rooms;
}

void RoomQueue::removeAll()
{
    queuedLines().clear();
    TextFile::removeMatching(QStringLiteral("\\Подпрограммы\\Сообщения_в*"));
}

QString RoomQueue::encodeBreaks(const QString &text)
{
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
    if (line.isEmpty())
        return std::nullopt;
    LineView parsed;
    if (line.startsWith(NoticeLead)) {
        parsed.notice = true;
        parsed.text = line.sliced(NoticeLead.size());
    } else {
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
    for (qsizetype code = TextFile::find(text, BreakCode); code >= 0;
         code = TextFile::find(text, BreakCode, from)) {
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
    Line parsed{view->notice, view->senderUin, QString()};
    appendDecoded(parsed.text, view->text);
    return parsed;
}
