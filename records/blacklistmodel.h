#pragma once

#include "records/blacklistbook.h"
#include "records/linesplice.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

// The blacklist window's rows: the user blacklist's entries, then the chat ban list's
// bans (see BlacklistBook::rows()). The user blacklist is held as its bytes were read and
// a line is decoded and cut only when a view asks for it, so a list of any length opens
// at once; after the book's own writes the rows follow its signals instead of both files
// being read again.
class BlacklistModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit BlacklistModel(BlacklistBook &book, QObject *parent = nullptr);

    // Both files afresh.
    void reload();

    // The row as listed; nullopt outside the rows.
    std::optional<BlacklistBook::Row> rowAt(int row) const;
    // The first row at or after from whose number is exactly number.
    std::optional<int> find(const QString &number, int from) const;
    // The first row that is row (same number, same list) at or after from.
    std::optional<int> findRow(const BlacklistBook::Row &row, int from = 0) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void onAdded(const BlacklistBook::Row &row);
    void onReplaced(const BlacklistBook::Row &row);
    void onRemoved(const BlacklistBook::Row &row);
    // A user row's line text.
    QString userText(size_t row) const;
    // head: number and separator as the file's bytes hold them.
    bool hasNumber(size_t row, const QString &number, const QByteArray &head) const;
    // The user rows of a number, in order: found in the bytes read, not row by row.
    std::vector<int> userRowsOf(const QString &number) const;
    void removeRows(const std::vector<int> &rows);

    // The user blacklist as read: its bytes when its lines end in CR LF, else its lines.
    LineSplice::File m_file;
    QStringList m_lines;
    bool m_plain = true;
    struct Row
    {
        bool chatBan = false;
        int source = -1; // the user line read, or the chat ban; -1: added since
        QString text;    // a user line written since the file was read (not null)
    };
    std::vector<Row> m_rows; // user rows first, those read in file order, then those added
    size_t m_userRows = 0;
    size_t m_addedRows = 0;
    QList<BlacklistBook::Row> m_bans;
    mutable int m_cutRow = -1;
    mutable BlacklistBook::Row m_cut;
};
