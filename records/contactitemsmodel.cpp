#include "records/contactitemsmodel.h"

#include "core/textrowsmodel.h"
#include "records/contactbook.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

#include <algorithm>

namespace {
// One more than a view shows, so a cut text still shows as cut.
constexpr qsizetype ShownChars = TextRowsModel::MaxShownChars + 1;
} // namespace

ContactItemsModel::ContactItemsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    reload();
}

void ContactItemsModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_lines.clear();
    m_file = LineSplice::File::of(ContactBook::FilePath);
    m_plain = m_file.isPlain();
    if (m_plain) {
        // Only where the lines end is looked at; a line is decoded when shown.
        const int lines = int(m_file.lineCount());
        m_rows.reserve(size_t(lines));
        for (int i = 0; i < lines; ++i) {
            const std::optional<LineSplice::Range> range = m_file.line(i);
            if (range && range->end > range->start)
                m_rows.push_back(i);
        }
    } else {
        // Other line ends (a file written on Linux): cut as every reader cuts it.
        m_file = LineSplice::File();
        m_lines = TextFile::readLines(ContactBook::FilePath);
        for (int i = 0; i < int(m_lines.size()); ++i) {
            if (!m_lines.at(i).isEmpty())
                m_rows.push_back(i);
        }
    }
    endResetModel();
}

QString ContactItemsModel::itemText(QStringView line)
{
    const auto shown = [](QStringView field) {
        return field.first(std::min(field.size(), ShownChars)).toString();
    };
    const qsizetype nameEnd = line.indexOf(ListFile::Separator);
    const QStringView name = nameEnd < 0 ? line : line.first(nameEnd);
    QStringView number;
    if (nameEnd >= 0) {
        const QStringView rest = line.sliced(nameEnd + ListFile::Separator.size());
        const qsizetype numberEnd = rest.indexOf(ListFile::Separator);
        number = numberEnd < 0 ? rest : rest.first(numberEnd);
    }
    return shown(number) + QStringLiteral(" - ") + shown(name);
}

QString ContactItemsModel::item(int row) const
{
    const int index = m_rows[size_t(row)];
    if (!m_plain)
        return itemText(m_lines.at(index));
    const std::optional<LineSplice::Range> range = m_file.line(index);
    if (!range)
        return QString();
    // Only the two fields shown are decoded, each as far as it shows (four bytes a
    // character at most): a line of megabytes is never decoded whole.
    const QByteArrayView line(m_file.bytes().constData() + range->start, range->end - range->start);
    const QByteArray separator = m_file.encoded(ListFile::Separator);
    const auto field = [&](qsizetype from, qsizetype to) {
        return m_file.text({range->start + from, range->start + std::min(to, from + 4 * ShownChars), 0});
    };
    const qsizetype nameEnd = line.indexOf(separator);
    if (nameEnd < 0)
        return itemText(field(0, line.size()));
    const qsizetype numberStart = nameEnd + separator.size();
    qsizetype numberEnd = line.indexOf(separator, numberStart);
    if (numberEnd < 0)
        numberEnd = line.size();
    return itemText(field(0, nameEnd) + ListFile::Separator + field(numberStart, numberEnd));
}

int ContactItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return TextRowsModel::shownText(item(index.row()));
    case FullTextRole:
        return item(index.row());
    default:
        return {};
    }
}
