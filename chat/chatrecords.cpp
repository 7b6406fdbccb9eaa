#include "chat/chatrecords.h"

#include "chat/chatfilecommon.h"
#include "chat/chatroomqueuefile.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/linetexts.h"
#include "core/vbvalues.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// An event line stays one line, whatever a member typed into it: no part of it can be
// read as a line of its own (an event, or the rest of a whisper).
void prepend(const QString &programPath, const QString &line)
{
    TextFile::prependLine(programPath, Cp1251::encode(QString(RoomQueue::encodeBreaks(line) + CrLf)));
}

// Counter changes that wait for the storage layer's next batch, per file.
struct PendingCounts
{
    std::array<int, 4> amounts{};
    std::array<bool, 4> touched{};
};

struct PendingTable
{
    quint64 generation = 0;
    QHash<QString, std::shared_ptr<PendingCounts>> files;
};

PendingTable &pendingTable()
{
    static PendingTable table;
    const quint64 generation = TextFile::storageGeneration();
    if (table.generation != generation) {
        // A new storage instance forgot the registrations: so do we.
        table.files.clear();
        table.generation = generation;
    }
    return table;
}

// The four counter lines (empty when missing). A counter that holds no number is kept as
// it stands, so no update can add to it: the operator hears of it once, and the program's
// own rewrites that keep it are no news.
QStringList counterLines(const QString &programPath)
{
    QStringList lines = TextFile::readLines(programPath).mid(0, 4);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty() && !VbValues::isNumber(lines[i]))
            ChatFiles::reportSkipped(programPath, i, lines[i], TextFile::notANumber(lines[i]));
    }
    while (lines.size() < 4)
        lines.append(QString());
    return lines;
}

void writeCounts(const QString &programPath, const PendingCounts &counts)
{
    QStringList lines = counterLines(programPath);
    for (int i = 0; i < 4; ++i) {
        if (lines[i].isEmpty())
            lines[i] = VbValues::printForm(0);
        if (!counts.touched[i])
            continue;
        if (const std::optional<double> value = VbValues::toNumber(lines[i]))
            lines[i] = VbValues::printForm(*value + counts.amounts[i]);
    }
    // A counter that could not be written misses this count only; nobody waits on it.
    (void)TextFile::writeLines(programPath, lines, TextFile::Option::KeepsLines);
}

void addPending(const QString &programPath, int index, int amount)
{
    PendingTable &table = pendingTable();
    std::shared_ptr<PendingCounts> &counts = table.files[programPath];
    if (!counts) {
        counts = std::make_shared<PendingCounts>();
        const std::shared_ptr<PendingCounts> mine = counts;
        TextFile::defer(programPath, [programPath, mine] {
            PendingTable &t = pendingTable();
            if (t.files.value(programPath) == mine)
                t.files.remove(programPath);
            writeCounts(programPath, *mine);
        });
    }
    counts->amounts[index] += amount;
    counts->touched[index] = true;
}

} // namespace

// --- ChatLog ---------------------------------------------------------------------------

QString ChatLog::stamp()
{
    const QDateTime now = Clock::instance().now();
    return DateTexts::dateText(now.date()) + QLatin1Char(' ') + DateTexts::timeText(now.time());
}

void ChatLog::open()
{
    TextFile::openNewestFirst(FilePath);
    TextFile::openNewestFirst(HistoryPath);
}

void ChatLog::addChatLogEntry(const QString &eventLine, bool withHistory)
{
    if (withHistory)
        prepend(HistoryPath, eventLine);
    prepend(FilePath, eventLine);
}

void ChatLog::addHistoryLine(const QString &eventLine)
{
    prepend(HistoryPath, eventLine);
}

QStringList ChatLog::lines()
{
    QStringList lines = TextFile::readLines(FilePath);
    lines.removeAll(QString());
    return lines;
}

qint64 ChatLog::readNewest(const std::function<bool(const QString &line)> &take, qint64 maxFileBytes)
{
    // Each hands on its line and says whether more is wanted.
    const auto takeLine = [&take](QByteArrayView bytes) {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return bytes.isEmpty() || take(Storage::decode(bytes.toByteArray()));
    };
    // The newest lines may wait in the journal: they stand on top of the file.
    for (const QByteArray &record : TextFile::unfoldedLines(FilePath)) {
        for (const QByteArray &line : record.split('\n')) {
            if (!takeLine(line))
                return 0;
        }
    }

    // Then the file from its top, a piece at a time: a line cut by the end of a piece
    // waits for the next, one cut by the limit is left out.
    constexpr qint64 Piece = 64 * 1024;
    QFile file(TextFile::filePath(FilePath));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 read = 0;
    QByteArray pending;
    while (read < maxFileBytes) {
        const QByteArray piece = file.read(std::min(Piece, maxFileBytes - read));
        if (piece.isEmpty())
            break;
        read += piece.size();
        pending += piece;
        qsizetype from = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', from)) {
            if (!takeLine(QByteArrayView(pending).sliced(from, end - from)))
                return read;
            from = end + 1;
        }
        pending.remove(0, from);
    }
    if (file.atEnd() && !pending.isEmpty())
        takeLine(pending);
    return read;
}

QString ChatLog::text()
{
    return TextFile::readAll(FilePath);
}

bool ChatLog::clear()
{
    TextFile::remove(FilePath);
    return !TextFile::exists(FilePath);
}

QStringList ChatHistory::lines()
{
    QStringList lines = TextFile::readLines(FilePath);
    lines.removeAll(QString());
    return lines;
}

// --- ChatStatistics --------------------------------------------------------------------

QString ChatStatistics::dayPath()
{
    return QStringLiteral("\\Подпрограммы\\Статистика_чата") +
           DateTexts::dateText(Clock::instance().today()) + QStringLiteral(".txt");
}

void ChatStatistics::addChatStatistic(int counter, int amount)
{
    if (counter < 1 || counter > 4)
        return;
    addPending(TotalsPath, counter - 1, amount);
    addPending(dayPath(), counter - 1, amount);
}

QStringList ChatStatistics::dayValues()
{
    return counterLines(dayPath());
}

QStringList ChatStatistics::totalValues()
{
    return counterLines(TotalsPath);
}
