/*
 * Backs the contact book window's table. reload() takes the book's File from LineSplice and, when
 * it is plain, keeps only the index of each non-empty line; otherwise it keeps the lines TextFile
 * reads. Each Row names the line it now stands on and either the read line holding its text or,
 * after a write, the text itself. That lets the book's added, replaced and removed signals patch
 * rows in place; a signal that does not fit the rows held falls back to reload().
 */
#include "records/contactlistmodel.h"

#include "core/showntext.h"
#include "storage/textfile.h"

#include <algorithm>

ContactListModel::ContactListModel(ContactBook &book, QObject *parent)
    : QAbstractTableModel(parent)
{
    connect(&book, &ContactBook::added, this, &ContactListModel::onAdded);
    connect(&book, &ContactBook::replaced, this, &ContactListModel::onReplaced);
    connect(&book, &ContactBook::removed, this, &ContactListModel::onRemoved);
    // The file changed in a way the rows cannot follow, so only a full read brings them back in
    // step.
    connect(&book, &ContactBook::changed, this, &ContactListModel::reload);
    reload();
}

QStringList ContactListModel::headers()
{
    return {QStringLiteral("ФИО"),           QStringLiteral("Номер ICQ"), QStringLiteral("Телефон"),
            QStringLiteral("e-mail"),        QStringLiteral("Возраст"),   QStringLiteral("Работа"),
            QStringLiteral("Домашний адрес")};
}

void ContactListModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_file = LineSplice::File::of(ContactBook::FilePath);
    m_plain = m_file.isPlain();
    m_lines.clear();
    if (m_plain) {
        // Only where the lines end is looked at; a line is decoded when shown.
        m_lineCount = int(m_file.lineCount());
        m_rows.reserve(size_t(m_lineCount));
        for (int i = 0; i < m_lineCount; ++i) {
            const std::optional<LineSplice::Range> range = m_file.line(i);
            if (range && range->end > range->start)
                m_rows.push_back({i, i, QString()});
        }
    } else {
        // Other line ends (a file written on Linux): cut as every reader cuts it.
        m_file = LineSplice::File();
        m_lines = TextFile::readLines(ContactBook::FilePath);
        m_lineCount = int(m_lines.size());
        for (int i = 0; i < m_lineCount; ++i) {
            if (!m_lines.at(i).isEmpty())
                m_rows.push_back({i, i, QString()});
        }
    }
    m_cutRow = -1;
    endResetModel();
}

QString ContactListModel::rowText(int row) const
{
    const Row &at = m_rows[size_t(row)];
    if (at.source < 0)
        return at.text;
    if (!m_plain)
        return m_lines.at(at.source);
    const std::optional<LineSplice::Range> range = m_file.line(at.source);
    return range ? m_file.text(*range) : QString();
}

std::optional<ContactEntry> ContactListModel::entryAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return std::nullopt;
    return ContactEntry{m_rows[size_t(row)].line + 1, Contact::fromLine(rowText(row))};
}

int ContactListModel::rowOfLine(int line) const
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), line - 1,
                                     [](const Row &row, int wanted) { return row.line < wanted; });
    return at != m_rows.end() && at->line == line - 1 ? int(at - m_rows.begin()) : -1;
}

QString ContactListModel::fioAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return QString();
    return ContactBook::keyField(rowText(row), ContactBook::Key::Fio).toString();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Contact::FieldCount;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    // The line is split once and its fields reused until another row is asked for; whatever
    // changes a row's text must reset m_cutRow, or stale fields are shown.
    if (m_cutRow != index.row()) {
        m_cutFields = Contact::fromLine(rowText(index.row())).fields();
        m_cutRow = index.row();
    }
    // A hand-edited line may hold a field of megabytes: the view shows it cut.
    return ShownText::cut(m_cutFields.value(index.column()));
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ContactListModel::onAdded(const ContactEntry &entry)
{
    // The line right after the ones held: anything else means the file moved on without us.
    if (entry.line - 1 != m_lineCount) {
        reload();
        return;
    }
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back({m_lineCount, -1, entry.contact.line()});
    ++m_lineCount;
    endInsertRows();
}

void ContactListModel::onReplaced(const ContactEntry &entry)
{
    const int row = rowOfLine(entry.line);
    if (row < 0) {
        reload();
        return;
    }
    Row &at = m_rows[size_t(row)];
    // The read line no longer holds this contact, so the row keeps the new text and the cached
    // fields are dropped.
    at.source = -1;
    at.text = entry.contact.line();
    m_cutRow = -1;
    Q_EMIT dataChanged(index(row, 0), index(row, Contact::FieldCount - 1));
}

void ContactListModel::onRemoved(int line)
{
    const int row = rowOfLine(line);
    if (row < 0) {
        reload();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    // The empty lines went with it: the contacts now stand on lines 1 to n.
    for (size_t r = 0; r < m_rows.size(); ++r)
        m_rows[r].line = int(r);
    // Every remaining line now holds a row, so the line count equals the row count; source still
    // points into the lines as read, which stay held unchanged.
    m_lineCount = int(m_rows.size());
    m_cutRow = -1;
    endRemoveRows();
}
