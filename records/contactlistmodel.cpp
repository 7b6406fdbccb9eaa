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
    connect(&book, &ContactBook::changed, this, &ContactListModel::reload);
    reload();
}

QStringList ContactListModel::headers()
{
    return {QStringLiteral("ФИО"),    QStringLiteral("Номер ICQ"), QStringLiteral("Телефон"),
            QStringLiteral("e-mail"), QStringLiteral("Возраст"),   QStringLiteral("Работа"),
            QStringLiteral("Домашний адрес")};
}

void ContactListModel::reload()
{
    beginResetModel();
    m_lines = TextFile::readLines(ContactBook::FilePath);
    m_rowLine.clear();
    m_rowLine.reserve(size_t(m_lines.size()));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!m_lines.at(i).isEmpty())
            m_rowLine.push_back(int(i));
    }
    m_cutRow = -1;
    endResetModel();
}

std::optional<ContactEntry> ContactListModel::entryAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rowLine.size())
        return std::nullopt;
    const int index = m_rowLine[size_t(row)];
    return ContactEntry{index + 1, Contact::fromLine(m_lines.at(index))};
}

int ContactListModel::rowOfLine(int line) const
{
    const auto at = std::lower_bound(m_rowLine.begin(), m_rowLine.end(), line - 1);
    return at != m_rowLine.end() && *at == line - 1 ? int(at - m_rowLine.begin()) : -1;
}

QString ContactListModel::fioAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rowLine.size())
        return QString();
    return ContactBook::keyField(m_lines.at(m_rowLine[size_t(row)]), ContactBook::Key::Fio).toString();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowLine.size());
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Contact::FieldCount;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    if (m_cutRow != index.row()) {
        m_cutFields = Contact::fromLine(m_lines.at(m_rowLine[size_t(index.row())])).fields();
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
    if (entry.line - 1 != m_lines.size()) {
        reload();
        return;
    }
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(entry.contact.line());
    m_rowLine.push_back(int(m_lines.size() - 1));
    endInsertRows();
}

void ContactListModel::onReplaced(const ContactEntry &entry)
{
    const int row = rowOfLine(entry.line);
    if (row < 0) {
        reload();
        return;
    }
    m_lines[entry.line - 1] = entry.contact.line();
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
    // The empty lines went with it: the contacts now stand on lines 1 to n.
    QStringList kept;
    kept.reserve(qsizetype(m_rowLine.size()) - 1);
    for (size_t r = 0; r < m_rowLine.size(); ++r) {
        if (int(r) != row)
            kept.append(m_lines.at(m_rowLine[r]));
    }
    m_lines = std::move(kept);
    m_rowLine.resize(m_rowLine.size() - 1);
    for (size_t r = 0; r < m_rowLine.size(); ++r)
        m_rowLine[r] = int(r);
    m_cutRow = -1;
    endRemoveRows();
}
