#include "records/userlistmodel.h"

#include "records/linesplice.h"
#include "records/messagerecords.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <algorithm>

namespace {

// Enough of the end of the file to tell another file of at least the same size from it.
constexpr qsizetype EndBytes = 64;

} // namespace

UserListModel::UserListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    reload();
}

QStringList UserListModel::numbersOf(const QStringList &lines, int firstLine) const
{
    QStringList uins;
    uins.reserve(lines.size());
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        if (Records::isUin(line))
            uins.append(line);
        else if (!line.isEmpty())
            TextFile::reportSkippedLine(Records::UsersPath, firstLine + int(n), line,
                                        TextFile::notANumber(line));
    }
    return uins;
}

void UserListModel::remember(const QByteArray &bytes)
{
    m_size = bytes.size();
    m_end = bytes.right(EndBytes);
    // Copied off the layer's buffer, which its next append then grows in place.
    m_end.detach();
}

void UserListModel::reload()
{
    const LineSplice::File file = LineSplice::File::of(Records::UsersPath);
    beginResetModel();
    if (file.isPlain()) {
        // The numbers are taken from the bytes; only a line that is none is decoded.
        const qsizetype lines = file.lineCount();
        const QByteArrayView bytes(file.bytes());
        m_numbers.clear();
        m_numbers.reserve(lines);
        for (qsizetype n = 0; n < lines; ++n) {
            const std::optional<LineSplice::Range> range = file.line(n);
            if (!range || range->end == range->start)
                continue;
            const QByteArrayView line = bytes.sliced(range->start, range->end - range->start);
            const bool digits = line.size() <= 15 && std::all_of(line.begin(), line.end(),
                                                                 [](char c) { return c >= '0' && c <= '9'; });
            if (digits)
                m_numbers.append(QString::fromLatin1(line));
            else
                numbersOf({file.text(*range)}, int(n + 1));
        }
        m_lines = int(lines);
    } else {
        const QStringList lines = TextFile::readLines(Records::UsersPath);
        m_numbers = numbersOf(lines, 1);
        m_lines = int(lines.size());
    }
    endResetModel();
    remember(file.bytes());
}

void UserListModel::refresh()
{
    const QByteArray bytes = TextFile::readBytes(Records::UsersPath);
    // Only lines appended after whole lines are taken in as they come; anything else
    // (the file replaced, cut, or edited above its end) is read again whole.
    const bool grown = bytes.size() >= m_size && (m_size == 0 || m_end.endsWith('\n')) &&
                       QByteArrayView(bytes).sliced(m_size - m_end.size(), m_end.size()) == m_end;
    if (!grown) {
        reload();
        return;
    }
    if (bytes.size() == m_size)
        return;
    const QStringList lines = TextFile::splitLines(Storage::decode(bytes.sliced(m_size)));
    const QStringList added = numbersOf(lines, m_lines + 1);
    m_lines += int(lines.size());
    if (!added.isEmpty()) {
        const int row = int(m_numbers.size());
        beginInsertRows(QModelIndex(), row, row + int(added.size()) - 1);
        m_numbers.append(added);
        endInsertRows();
    }
    remember(bytes);
}

int UserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_numbers.size());
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_numbers.size() || role != Qt::DisplayRole)
        return {};
    return m_numbers.at(index.row());
}
