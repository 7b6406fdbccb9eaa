#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The command search "Расширенный поиск команд": in which group a command is stored.
// Each search appends its rows; the window writes nothing.
class CommandSearchWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CommandSearchWindow(QWidget *parent = nullptr);

private:
    void search(); // "Поиск"

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameBox = nullptr;
    QPushButton *m_searchButton = nullptr;
    QTreeWidget *m_resultsList = nullptr;
};
