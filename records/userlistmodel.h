#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>

// The numbers of the user file "\Статистика\Пользователи.txt" as the user list window
// lists them (see StatisticsRecords::usersSinceStart()). The file only grows while the
// program runs, so a refresh takes in just the lines added since the last one; a file
// that was replaced, cut or changed above them is read again whole.
class UserListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit UserListModel(QObject *parent = nullptr);

    // Every number afresh from the file.
    void reload();
    // The numbers added to the file since the last look, as rows at the end.
    void refresh();

    QString numberAt(int row) const { return m_numbers.value(row); }
    const QStringList &numbers() const { return m_numbers; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    // The numbers among lines; firstLine counts the first of them in the file from 1.
    QStringList numbersOf(const QStringList &lines, int firstLine) const;
    void remember(const QByteArray &bytes);

    QStringList m_numbers;
    // What the rows were taken from: the file's size, its last bytes and its line count.
    qsizetype m_size = 0;
    QByteArray m_end;
    int m_lines = 0;
};
