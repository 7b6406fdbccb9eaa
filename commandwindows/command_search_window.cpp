/*
 * Finds in which groups a command name is stored and lists each hit as a group and command row.
 * The search button and Enter in the name box run the same search. It asks CommandEditor for
 * matching rows and adds them to the two-column tree.
 */
#include "commandwindows/command_search_window.h"

#include "commands/commandeditor.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

CommandSearchWindow::CommandSearchWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Расширенный поиск команд"));
    m_nameLabel = new QLabel(QStringLiteral("Название команды  :"), this);
    m_nameLabel->setObjectName(QLatin1String(Controls::NameLabel));
    m_nameBox = new QLineEdit(this);
    m_nameBox->setObjectName(QLatin1String(Controls::NameBox));
    m_searchButton = new QPushButton(QStringLiteral("Поиск"), this);
    m_searchButton->setObjectName(QLatin1String(Controls::SearchButton));
    m_resultsList = new QTreeWidget(this);
    m_resultsList->setObjectName(QLatin1String(Controls::ResultsList));
    m_resultsList->setColumnCount(2);
    m_resultsList->setHeaderLabels({QStringLiteral("Группа"), QStringLiteral("Команда")});
    // The rows have no children, so no expand decoration is drawn.
    m_resultsList->setRootIsDecorated(false);
    m_resultsList->setUniformRowHeights(true);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_nameLabel, 0, 0);
    layout->addWidget(m_nameBox, 0, 1);
    layout->addWidget(m_searchButton, 0, 2);
    layout->addWidget(m_resultsList, 1, 0, 1, 3);
    connect(m_searchButton, &QPushButton::clicked, this, &CommandSearchWindow::search);
    connect(m_nameBox, &QLineEdit::returnPressed, this, &CommandSearchWindow::search);
}

void CommandSearchWindow::search()
{
    const QList<CommandEditor::SearchRow> rows = CommandEditor::search(m_nameBox->text());
    // Rows are appended and the tree is never cleared here, so each new search adds below earlier
    // results.
    for (const CommandEditor::SearchRow &row : rows)
        m_resultsList->addTopLevelItem(new QTreeWidgetItem(QStringList{row.group, row.command}));
}
