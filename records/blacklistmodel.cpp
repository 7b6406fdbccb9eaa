#include "records/blacklistmodel.h"

#include "core/showntext.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

#include <algorithm>

BlacklistModel::BlacklistModel(BlacklistBook &book, QObject *parent)
    : QAbstractTableModel(parent)
{
    connect(&book, &BlacklistBook::added, this, &BlacklistModel::onAdded);
    connect(&book, &BlacklistBook::replaced, this, &BlacklistModel::onReplaced);
    connect(&book, &BlacklistBook::removed, this, &BlacklistModel::onRemoved);
    reload();
}

void BlacklistModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_lines.clear();
    m_file = LineSplice::File::of(UserBlacklist::FilePath);
    m_plain = m_file.isPlain();
    const QByteArray separator = m_file.encoded(ListFile::Separator);
    if (m_plain) {
        // A row per line with a number before its first separator; only that much of a
        // line is looked at until a view shows it.
        const qsizetype lines = m_file.lineCount();
        m_rows.reserve(size_t(lines));
        const QByteArrayView bytes(m_file.bytes());
        for (qsizetype i = 0; i < lines; ++i) {
            const std::optional<LineSplice::Range> range = m_file.line(i);
            if (!range)
                continue;
            const qsizetype at = bytes.sliced(range->start, range->end - range->start).indexOf(separator);
            if (at > 0)
                m_rows.push_back({false, int(i), QString()});
            else if (at < 0 && range->end > range->start)
                TextFile::reportSkippedLine(UserBlacklist::FilePath, int(i + 1), m_file.text(*range),
                                            TextFile::missingSeparator(ListFile::Separator));
        }
    } else {
        m_file = LineSplice::File();
        m_lines = TextFile::readLines(UserBlacklist::FilePath);
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const std::optional<UserBlacklist::Entry> entry = UserBlacklist::parseLine(m_lines.at(i));
            if (entry && !entry->number.isEmpty())
                m_rows.push_back({false, int(i), QString()});
        }
    }
    m_userRows = m_rows.size();
    m_addedRows = 0;
    m_bans.clear();
    for (const ChatBanList::Entry &entry : ChatBanList::entries()) {
        if (!entry.number.isEmpty()) {
            m_rows.push_back({true, int(m_bans.size()), QString()});
            m_bans.append({entry.number, entry.until, entry.reason, true});
        }
    }
    m_cutRow = -1;
    endResetModel();
}

QString BlacklistModel::userText(size_t row) const
{
    const Row &at = m_rows[row];
    if (!at.text.isNull() || at.source < 0)
        return at.text;
    if (!m_plain)
        return m_lines.at(at.source);
    const std::optional<LineSplice::Range> range = m_file.line(at.source);
    return range ? m_file.text(*range) : QString();
}

std::optional<BlacklistBook::Row> BlacklistModel::rowAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return std::nullopt;
    const Row &at = m_rows[size_t(row)];
    if (at.chatBan)
        return m_bans.at(at.source);
    const std::optional<UserBlacklist::Entry> entry = UserBlacklist::parseLine(userText(size_t(row)));
    if (!entry)
        return BlacklistBook::Row{};
    return BlacklistBook::Row{entry->number, entry->until, entry->reason, false};
}

bool BlacklistModel::hasNumber(size_t row, const QString &number, const QByteArray &head) const
{
    const Row &at = m_rows[row];
    if (at.chatBan)
        return m_bans.at(at.source).number == number;
    if (at.text.isNull() && at.source >= 0 && m_plain) {
        // The number's bytes at the head of the line, without decoding it.
        const std::optional<LineSplice::Range> range = m_file.line(at.source);
        return range && QByteArrayView(m_file.bytes())
                            .sliced(range->start, range->end - range->start)
                            .startsWith(head);
    }
    return BlacklistBook::numberBegins(userText(row), number);
}

std::vector<int> BlacklistModel::userRowsOf(const QString &number) const
{
    const QByteArray head = m_file.encoded(number + ListFile::Separator);
    std::vector<int> rows;
    const size_t read = m_userRows - m_addedRows;
    if (m_plain) {
        // The rows read are in line order: each line found leads to its row.
        const auto first = m_rows.begin();
        const auto last = m_rows.begin() + qsizetype(read);
        for (const LineSplice::Range &range : m_file.linesStartingWith(number + ListFile::Separator)) {
            const int line = int(m_file.lineIndexAt(range.start));
            const auto at = std::lower_bound(first, last, line,
                                             [](const Row &row, int wanted) { return row.source < wanted; });
            if (at != last && at->source == line)
                rows.push_back(int(at - first));
        }
    } else {
        for (size_t row = 0; row < read; ++row) {
            if (hasNumber(row, number, head))
                rows.push_back(int(row));
        }
    }
    for (size_t row = read; row < m_userRows; ++row) {
        if (hasNumber(row, number, head))
            rows.push_back(int(row));
    }
    return rows;
}

std::optional<int> BlacklistModel::find(const QString &number, int from) const
{
    const QByteArray head = m_file.encoded(number + ListFile::Separator);
    for (size_t row = size_t(std::max(from, 0)); row < m_rows.size(); ++row) {
        if (hasNumber(row, number, head))
            return int(row);
    }
    return std::nullopt;
}

std::optional<int> BlacklistModel::findRow(const BlacklistBook::Row &wanted, int from) const
{
    const size_t first =
        wanted.chatBan ? std::max(m_userRows, size_t(std::max(from, 0))) : size_t(std::max(from, 0));
    const size_t last = wanted.chatBan ? m_rows.size() : m_userRows;
    const QByteArray head = m_file.encoded(wanted.number + ListFile::Separator);
    for (size_t row = first; row < last; ++row) {
        if (hasNumber(row, wanted.number, head))
            return int(row);
    }
    return std::nullopt;
}

int BlacklistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BlacklistModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant BlacklistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    if (m_cutRow != index.row()) {
        m_cut = rowAt(index.row()).value_or(BlacklistBook::Row{});
        m_cutRow = index.row();
    }
    const QString &text = index.column() == 0   ? m_cut.number
                          : index.column() == 1 ? m_cut.until
                                                : m_cut.reason;
    // A hand-edited reason may be megabytes long: the view shows it cut.
    return ShownText::cut(text);
}

QVariant BlacklistModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headers = {QStringLiteral("Номер ICQ"), QStringLiteral("Забанён до"),
                                        QStringLiteral("Причина")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BlacklistModel::onAdded(const BlacklistBook::Row &row)
{
    // After the user rows, before the chat bans.
    const int at = int(m_userRows);
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at,
                  Row{false, -1, UserBlacklist::formatLine({row.number, row.until, row.reason})});
    ++m_userRows;
    ++m_addedRows;
    m_cutRow = -1;
    endInsertRows();
}

void BlacklistModel::onReplaced(const BlacklistBook::Row &row)
{
    const QString line = UserBlacklist::formatLine({row.number, row.until, row.reason});
    for (const int r : userRowsOf(row.number)) {
        m_rows[size_t(r)].text = line;
        Q_EMIT dataChanged(index(r, 0), index(r, 2));
    }
    m_cutRow = -1;
}

void BlacklistModel::onRemoved(const BlacklistBook::Row &row)
{
    std::vector<int> gone;
    if (row.chatBan) {
        for (std::optional<int> at = findRow(row); at; at = findRow(row, *at + 1))
            gone.push_back(*at);
    } else {
        gone = userRowsOf(row.number);
    }
    removeRows(gone);
}

void BlacklistModel::removeRows(const std::vector<int> &rows)
{
    // From the last, so the rows before keep their places.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        beginRemoveRows(QModelIndex(), *it, *it);
        m_rows.erase(m_rows.begin() + *it);
        if (size_t(*it) < m_userRows) {
            if (size_t(*it) >= m_userRows - m_addedRows)
                --m_addedRows;
            --m_userRows;
        }
        endRemoveRows();
    }
    m_cutRow = -1;
}
