#pragma once

#include "records/linesplice.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QStringView>

#include <vector>

// The contact book as the send-message window's recipient box lists it: "number - ФИО"
// for each non-empty line, in file order. It holds the file's bytes as read (shared with
// the storage layer, not copied) and makes a row's text only when the box asks for it,
// so a book of any length opens at once.
class ContactItemsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The whole item; the display text is cut as every list's is.
    static constexpr int FullTextRole = Qt::UserRole;

    explicit ContactItemsModel(QObject *parent = nullptr);

    // The rows afresh from the file.
    void reload();
    // The item of a contact book line: its number, " - " and its ФИО, each field taken
    // only as far as a box shows it, so a hand-edited line of megabytes is never copied.
    static QString itemText(QStringView line);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString item(int row) const;

    // The file as read: its bytes when its lines end in CR LF, else its lines.
    LineSplice::File m_file;
    QStringList m_lines;
    bool m_plain = true;
    std::vector<int> m_rows; // the line each row shows
};
