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
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form15";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NameLabel[] = "Label1";
        static constexpr char NameBox[] = "Text1";
        static constexpr char SearchButton[] = "Command1";
        static constexpr char ResultsList[] = "ListView1";
    };
    explicit CommandSearchWindow(QWidget *parent = nullptr);

private:
    void search(); // "Поиск"

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameBox = nullptr;
    QPushButton *m_searchButton = nullptr;
    QTreeWidget *m_resultsList = nullptr;
};
