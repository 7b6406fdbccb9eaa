/*
 * Rows are found by a zero-interval timer that calls scanTurn on each event-loop pass until
 * scanPiece reaches the snapshot's end; each turn's line starts are inserted as one block after
 * the given lines. startsRow and m_entry carry the continuation rule from line to line, even
 * across pieces, so pieces must be scanned in order. lineText reads a row's bytes from the same
 * open file when a view asks, then puts the file's position back, so such reads can fall between
 * scan turns.
 */
#include "storage/linefilemodel.h"

#include "storage/storage.h"
#include "storage/textfile.h"

#include <QElapsedTimer>

#include <algorithm>

LineFileModel::LineFileModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Zero interval: scanTurn runs again on each pass of the event loop until it stops the timer
    // itself.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &LineFileModel::scanTurn);
}

void LineFileModel::load(const QString &programPath, const QStringList &above)
{
    // Stopped first, so no turn of the previous load goes on with offsets that belong to the old
    // file.
    m_timer.stop();
    beginResetModel();
    m_rows.clear();
    m_above = above;
    m_file.close();
    m_size = 0;
    m_scanned = 0;
    m_lineStart = 0;
    m_head.clear();
    m_entry = Entry::None;
    m_scanning = false;
    if (!programPath.isEmpty()) {
        m_file.setFileName(TextFile::filePath(programPath));
        if (m_file.open(QIODevice::ReadOnly)) {
            m_size = m_file.size();
            // An empty file has nothing to scan: loaded() is emitted at once below.
            m_scanning = m_size > 0;
            // Room for short lines: growing a vector of millions of rows is a long turn.
            m_rows.reserve(size_t(m_size / 48));
        }
    }
    endResetModel();
    if (m_scanning)
        m_timer.start();
    else
        Q_EMIT loaded();
}

bool LineFileModel::keepLine(QByteArrayView head) const
{
    return !head.isEmpty() && head != "\r";
}

bool LineFileModel::startsRow(QByteArrayView head)
{
    // After a kept or dropped entry, a blank-led line shares that entry's fate; after an empty
    // line (Entry::None) it is judged as a line of its own.
    if (m_entry != Entry::None && isContinuation(head))
        return false; // in the row of its entry, or gone with it
    // An empty line ends the entry, so a blank-led line after it is not taken as a continuation.
    if (head.isEmpty() || head == "\r") {
        m_entry = Entry::None;
        return false;
    }
    const bool kept = keepLine(head);
    m_entry = kept ? Entry::Kept : Entry::Dropped;
    return kept;
}

void LineFileModel::scanTurn()
{
    QElapsedTimer turn;
    turn.start();
    std::vector<qint64> found;
    const qint64 start = m_scanned;
    bool more = true;
    // Ends at the snapshot's end, after ChunkBytes scanned this turn, or after TurnBudgetMs,
    // whichever comes first.
    while (more && m_scanned - start < ChunkBytes && !turn.hasExpired(TurnBudgetMs))
        more = scanPiece(found);
    if (!found.empty()) {
        // Rows of the file are numbered after m_above, so the first new index counts those.
        const int first = int(m_above.size() + m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(found.size()) - 1);
        m_rows.insert(m_rows.end(), found.cbegin(), found.cend());
        endInsertRows();
    }
    if (!more) {
        m_timer.stop();
        m_scanning = false;
        Q_EMIT loaded();
    }
}

bool LineFileModel::scanPiece(std::vector<qint64> &found)
{
    // Reads from where the previous piece ended; lineText restores this position after its own
    // reads.
    const QByteArray chunk = m_file.read(std::min(PieceBytes, m_size - m_scanned));
    const QByteArrayView bytes(chunk);
    const qint64 base = m_scanned;
    const qsizetype need = std::max<qsizetype>(headBytes(), 2);
    qsizetype from = 0;
    while (from <= bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', from);
        const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed;
        const QByteArrayView piece = bytes.sliced(from, end - from);
        // Only a line begun in an earlier piece copies its head; the others are looked
        // at where they stand.
        if (lineFeed < 0 || m_lineStart < base) {
            if (m_head.size() < need)
                m_head += piece.first(std::min(need - m_head.size(), piece.size()));
            // No LF left in this piece: the line goes on in the next one, its first bytes kept in
            // m_head.
            if (lineFeed < 0)
                break;
            finishLine(found);
        } else if (startsRow(piece.first(std::min(need, piece.size())))) {
            found.push_back(m_lineStart);
        }
        // The next line's offset in the file: with base 131072 and an LF at 10, it is 131083.
        m_lineStart = base + lineFeed + 1;
        from = lineFeed + 1;
    }
    m_scanned += chunk.size();
    if (!chunk.isEmpty() && m_scanned < m_size)
        return true;
    // The last line may be unended; a read error ends the snapshot where it stands.
    finishLine(found);
    m_size = m_scanned;
    return false;
}

void LineFileModel::finishLine(std::vector<qint64> &found)
{
    // Copied because m_head is cleared before startsRow reads the head, which leaves m_head empty
    // for the next line.
    const QByteArray head = m_head;
    m_head.clear();
    if (startsRow(head))
        found.push_back(m_lineStart);
}

int LineFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_above.size() + m_rows.size());
}

QString LineFileModel::lineText(int row) const
{
    if (row >= 0 && row < m_above.size())
        return m_above.at(row);
    row -= int(m_above.size());
    if (row < 0 || row >= int(m_rows.size()))
        return QString();
    // The scan reads m_file in sequence, so the position is saved here and restored below, or the
    // next scanPiece would read from this row's place.
    const qint64 position = m_file.pos();
    m_file.seek(m_rows[size_t(row)]);
    QByteArray line = m_file.readLine(MaxShownBytes);
    // The entry's continuation lines, as far as a row shows.
    while (line.endsWith('\n') && line.size() < MaxShownBytes - 1 && m_file.pos() < m_size) {
        char next = 0;
        if (!m_file.peek(&next, 1) || next != ' ')
            break;
        line += m_file.readLine(MaxShownBytes - line.size());
    }
    m_file.seek(position);
    // Example: a row cut after E2 82 of the three-byte letter E2 82 AC; the loop steps back over
    // 82, finds the lead byte E2 and drops both.
    if (!line.endsWith('\n') && line.size() == MaxShownBytes - 1) {
        // Cut: never inside a UTF-8 letter, which would make the row read as Windows-1251.
        qsizetype end = line.size();
        while (end > line.size() - 3 && end > 0 && (uchar(line.at(end - 1)) & 0xC0) == 0x80)
            --end;
        if (end > 0 && uchar(line.at(end - 1)) >= 0xC0)
            line.truncate(end - 1);
    }
    // Only the trailing CR and LF go; the CR LF between continuation lines stays inside the row's
    // text.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return Storage::decode(line);
}

QVariant LineFileModel::data(const QModelIndex &index, int role) const
{
    // Only DisplayRole on a top-level row has text.
    if (!index.isValid() || index.parent().isValid() || role != Qt::DisplayRole)
        return QVariant();
    return lineText(index.row());
}

QString LineFileModel::text() const
{
    QStringList lines;
    lines.reserve(rowCount());
    // Each file row is read from disk again, one seek per row, and only rows already found are
    // included.
    for (int row = 0; row < rowCount(); ++row)
        lines.append(lineText(row));
    return lines.join(QStringLiteral("\r\n"));
}
