#pragma once

#include "records/contactbook.h"
#include "records/linesplice.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>
#include <vector>

// The contact book as the contact book window lists it: a row per non-empty line, in
// file order, the seven fields in their columns. It holds the file's bytes as read
// (shared with the storage layer, not copied) and decodes and cuts a line only when a
// view asks for it, so a book of any length opens at once; after the book's own writes it
// follows their signals instead of reading the file again.
class ContactListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ContactListModel(ContactBook &book, QObject *parent = nullptr);

    // The rows afresh from the file.
    void reload();

    // The contact of a row and its line; nullopt outside the rows.
    std::optional<ContactEntry> entryAt(int row) const;
    // The row that shows a line; -1 when none does.
    int rowOfLine(int line) const;
    // The ФИО of a row, without cutting the rest of its line.
    QString fioAt(int row) const;

    static QStringList headers();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void onAdded(const ContactEntry &entry);
    void onReplaced(const ContactEntry &entry);
    void onRemoved(int line);
    QString rowText(int row) const;

    // The file as read: its bytes when its lines end in CR LF, else its lines.
    LineSplice::File m_file;
    QStringList m_lines;
    bool m_plain = true;
    struct Row
    {
        int line = 0;    // the file's line it stands on now, from 0
        int source = -1; // the line read that holds its text; -1: text
        QString text;    // written since the file was read
    };
    std::vector<Row> m_rows; // in line order
    int m_lineCount = 0;     // the file's lines, empty ones included
    // The row cut last: a view asks for its seven cells one after another.
    mutable int m_cutRow = -1;
    mutable QStringList m_cutFields;
};
