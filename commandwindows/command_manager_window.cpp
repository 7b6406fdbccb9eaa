/*
 * Lists the commands of one group in a filterable list, shows the raw answer of the selected
 * command for editing, and holds the command-base options. The group's file is read through
 * CommandEditor each time a group is listed or an entry is selected. m_group and m_shownCommand
 * record what the list and the answer box currently hold, so Save writes only to the command whose
 * answer was loaded. The wizard's added, changed and deleted signals keep the list in step without
 * rereading the file. Add and Change open the wizard window through the window host.
 */
#include "commandwindows/command_manager_window.h"

#include "commands/commandeditor.h"
#include "commandwindows/command_search_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/windowhelpers.h"
#include "platform/dialogs.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

using namespace CommandWindows;

CommandManagerWindow::CommandManagerWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Управление командами"));
    buildControls();

    loadOptions();
    m_groupBox->addItems(CommandEditor::groupNames());
    // Import stays disabled while the group list is empty; the groupListChanged connection below
    // updates it later.
    if (CommandEditor::groupListEmpty())
        m_importButton->setEnabled(false);
    // listGroup sets m_group only when the file reads, so if the common group cannot be read,
    // m_group stays empty. The edit text set afterwards shows the common group's name whatever
    // item 0 is.
    listGroup(CommandBase::CommonGroup);
    m_groupBox->setCurrentIndex(0);
    m_groupBox->setEditText(CommandBase::CommonGroup);

    connect(&m_wizard, &CommandWizard::commandAdded, this, &CommandManagerWindow::commandAdded);
    connect(&m_wizard, &CommandWizard::commandDeleted, this, &CommandManagerWindow::commandDeleted);
    connect(&m_wizard, &CommandWizard::commandChanged, this, &CommandManagerWindow::commandChanged);
    connect(&m_wizard, &CommandWizard::groupListChanged, this,
            [this] { m_importButton->setEnabled(!CommandEditor::groupListEmpty()); });
}

void CommandManagerWindow::buildControls()
{
    m_groupBox = new QComboBox(this);
    m_groupBox->setEditable(true);
    // Typed text is never added as an item; it counts only when confirmed with Enter, through the
    // returnPressed connection.
    m_groupBox->setInsertPolicy(QComboBox::NoInsert);
    m_names = new QStringListModel(this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_names);
    // The proxy lets the quick search hide entries without touching m_names, so commandNames still
    // returns every name.
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_commandList = new QListView(this);
    m_commandList->setModel(m_filter);
    m_commandList->setUniformItemSizes(true);
    m_commandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With single selection, at most one index is selected, which selectedCommand relies on.
    m_commandList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_searchLabel = new QLabel(QStringLiteral("Поиск команды :"), this);
    m_searchBox = new QLineEdit(this);
    m_advancedSearchLink = new ClickLabel(QStringLiteral("Расширенный поиск"), this);
    m_answerEdit = new QPlainTextEdit(this);
    m_answerEdit->setTabChangesFocus(true);
    m_answerEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    m_addButton = new QPushButton(QStringLiteral("Добавить"), this);
    m_changeButton = new QPushButton(QStringLiteral("Изменить\\удалить"), this);
    m_importButton = new QPushButton(QStringLiteral("Импорт команд"), this);
    m_ignoreCaseCheck = new QCheckBox(QStringLiteral("Не учитывать регистр"), this);
    m_jointOption = new QRadioButton(
        QStringLiteral("Совместная обработка групп - команда будет обрабатываться по группе, в "
                       "которой находится контакт, а так же по \"Общей\" группе"),
        this);
    m_groupPriorityOption = new QRadioButton(
        QStringLiteral("Приоритет группы - команда будет обрабатываться  только по группе, в "
                       "которой находится контакт"),
        this);
    m_trimCheck = new QCheckBox(
        QStringLiteral("Игнорировать пробелы и переходы на след. строку в конце команды"), this);
    m_applyButton = new QPushButton(QStringLiteral("Применить"), this);
    // Both buttons are enabled by selectionChanged only while an entry is selected.
    m_saveButton->setEnabled(false);
    m_changeButton->setEnabled(false);

    const std::pair<QWidget *, const char *> names[] = {
        {m_groupBox, Controls::GroupBox},
        {m_commandList, Controls::CommandsList},
        {m_searchLabel, Controls::SearchLabel},
        {m_searchBox, Controls::SearchBox},
        {m_advancedSearchLink, Controls::AdvancedSearchLink},
        {m_answerEdit, Controls::AnswerEdit},
        {m_saveButton, Controls::SaveButton},
        {m_addButton, Controls::AddButton},
        {m_changeButton, Controls::ChangeButton},
        {m_importButton, Controls::ImportButton},
        {m_ignoreCaseCheck, Controls::IgnoreCaseCheck},
        {m_jointOption, Controls::JointOption},
        {m_groupPriorityOption, Controls::GroupPriorityOption},
        {m_trimCheck, Controls::TrimCheck},
        {m_applyButton, Controls::ApplyButton},
    };
    for (const auto &[widget, name] : names)
        WindowKit::named(widget, name);

    // Its option texts are long: on a small screen the window scrolls rather than leave
    // the main window.
    auto *layout = new QGridLayout(WindowKit::scrollingBody(this));
    auto *left = new QVBoxLayout;
    left->addWidget(m_groupBox);
    left->addWidget(m_commandList, 1);
    auto *search = new QHBoxLayout;
    search->addWidget(m_searchLabel);
    search->addWidget(m_searchBox, 1);
    left->addLayout(search);
    left->addWidget(m_advancedSearchLink);
    auto *right = new QVBoxLayout;
    right->addWidget(m_answerEdit, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_saveButton, m_addButton, m_changeButton, m_importButton})
        buttons->addWidget(button);
    right->addLayout(buttons);
    layout->addLayout(left, 0, 0);
    layout->addLayout(right, 0, 1);
    auto *options = new QVBoxLayout;
    for (QWidget *widget : {static_cast<QWidget *>(m_ignoreCaseCheck), static_cast<QWidget *>(m_jointOption),
                            static_cast<QWidget *>(m_groupPriorityOption),
                            static_cast<QWidget *>(m_trimCheck), static_cast<QWidget *>(m_applyButton)})
        options->addWidget(widget);
    layout->addLayout(options, 1, 0, 1, 2);
    // The answer column takes all extra width.
    layout->setColumnStretch(1, 1);

    // activated is emitted only on the operator's choice, so the setCurrentIndex in the
    // constructor does not relist the group.
    connect(m_groupBox, &QComboBox::activated, this, [this] { listChosenGroup(); });
    connect(m_groupBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { listChosenGroup(); });
    connect(m_commandList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CommandManagerWindow::selectionChanged);
    connect(m_searchBox, &QLineEdit::textChanged, this, &CommandManagerWindow::quickSearch);
    connect(m_saveButton, &QPushButton::clicked, this, &CommandManagerWindow::saveAnswer);
    connect(m_addButton, &QPushButton::clicked, this, &CommandManagerWindow::addCommand);
    connect(m_changeButton, &QPushButton::clicked, this, &CommandManagerWindow::changeSelectedCommand);
    connect(m_importButton, &QPushButton::clicked, this, &CommandManagerWindow::openImport);
    connect(m_advancedSearchLink, &ClickLabel::clicked, this, &CommandManagerWindow::openAdvancedSearch);
    connect(m_applyButton, &QPushButton::clicked, this, &CommandManagerWindow::applyOptions);
}

void CommandManagerWindow::loadOptions()
{
    const CommandOptions options = CommandEditor::loadOptions();
    m_ignoreCaseCheck->setChecked(options.upperCase);
    (options.joint ? m_jointOption : m_groupPriorityOption)->setChecked(true);
    m_trimCheck->setChecked(options.trim);
}

QStringList CommandManagerWindow::commandNames() const
{
    return m_names->stringList();
}

QString CommandManagerWindow::selectedCommand() const
{
    const QModelIndexList selected = m_commandList->selectionModel()->selectedIndexes();
    // data() gives the display text, which is the command name.
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

bool CommandManagerWindow::listGroup(const QString &group)
{
    CommandEditor::Result failure;
    // The file is read before anything changes, so on failure the previous group, its selection
    // and its answer stay shown.
    const std::optional<QString> text = CommandEditor::readGroupText(group, &failure);
    if (!text) {
        showFailure(failure);
        return false;
    }
    m_group = group;
    // Clearing a selection emits selectionChanged, which disables Save and Change.
    m_commandList->selectionModel()->clear();
    m_shownCommand.clear();
    m_answerEdit->clear();
    // Replacing the string list resets the model, and the proxy applies the current search text to
    // the new names.
    m_names->setStringList(CommandEditor::commandNames(*text));
    return true;
}

void CommandManagerWindow::listChosenGroup()
{
    const QString group = m_groupBox->currentText();
    if (!listGroup(group)) {
        // The list still shows the previous group; so does the box.
        m_groupBox->setEditText(m_group);
    }
}

void CommandManagerWindow::selectionChanged()
{
    const bool selected = m_commandList->selectionModel()->hasSelection();
    m_saveButton->setEnabled(selected);
    m_changeButton->setEnabled(selected);
    if (selected)
        showSelectedAnswer();
    else {
        m_shownCommand.clear();
        m_answerEdit->clear();
    }
}

void CommandManagerWindow::showSelectedAnswer()
{
    const QString name = selectedCommand();
    CommandEditor::Result failure;
    // The file is reread on each selection, so the box shows the stored answer rather than a copy
    // from when the group was listed.
    const std::optional<QString> text = CommandEditor::readGroupText(m_group, &failure);
    if (!text) {
        showFailure(failure);
        return;
    }
    const std::optional<QString> body = CommandEditor::rawBody(*text, name);
    // The name may have left the file since listing. Then m_shownCommand is emptied so Save cannot
    // write to it, and a not-found failure is shown.
    if (!body) {
        m_shownCommand.clear();
        m_answerEdit->clear();
        showFailure({CommandEditor::Outcome::NotFound, {}});
        return;
    }
    m_shownCommand = name;
    // saveAnswer applies fromEditorText to turn the edited text back into a body.
    m_answerEdit->setPlainText(CommandEditor::toEditorText(*body));
}

void CommandManagerWindow::quickSearch()
{
    const QString typed = m_searchBox->text();
    // The filter is case-insensitive, as set in buildControls; an empty string shows every entry.
    m_filter->setFilterFixedString(typed);
    if (typed.isEmpty())
        return;
    // The entry of that name: exact first, then in any letter case.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        // Rows come from the proxy, so only entries the filter shows are searched. Example: typing
        // "hi" with "Hi" and "hi" listed picks "hi" in the exact pass; with only "Hi" listed, the
        // second pass picks it.
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            const QModelIndex index = m_filter->index(row, 0);
            if (index.data().toString().compare(typed, sensitivity) == 0) {
                // The entry is set only when it is not already current and selected, so typing
                // that still matches it does not reselect it and reload its answer.
                if (m_commandList->currentIndex() != index ||
                    !m_commandList->selectionModel()->isSelected(index))
                    m_commandList->setCurrentIndex(index);
                return;
            }
        }
    }
}

void CommandManagerWindow::saveAnswer()
{
    const QString name = selectedCommand();
    // Save writes only when the selected entry is the one whose answer the box holds; after a
    // failed load m_shownCommand is empty, so this check stops the write.
    if (!m_commandList->selectionModel()->hasSelection() || name != m_shownCommand)
        return;
    const QString body = CommandEditor::fromEditorText(m_answerEdit->toPlainText());
    // A body containing the terminator or the head prefix is refused with its own message before
    // anything is written.
    if (body.contains(CommandBase::Terminator)) {
        showError(CommandWizard::EmptyOrForbiddenText);
        return;
    }
    if (body.contains(CommandBase::HeadPrefix)) {
        showError(CommandWizard::HeadInTextText);
        return;
    }
    const CommandEditor::Result result = CommandEditor::changeCommand(m_group, name, body);
    // The result goes to showFailure whatever its outcome.
    showFailure(result);
}

void CommandManagerWindow::addCommand()
{
    // The import button's state is rechecked on each Add.
    if (CommandEditor::groupListEmpty())
        m_importButton->setEnabled(false);
    // The wizard starts only when the host returns its window, and it starts in the listed group.
    if (auto *wizard = m_windows.show<CommandWizardWindow>())
        wizard->startAddCommand(m_group);
}

void CommandManagerWindow::changeSelectedCommand()
{
    if (!m_commandList->selectionModel()->hasSelection())
        return;
    const QString name = selectedCommand();
    // The name is read before the wizard window is shown, and the wizard keeps that name for the
    // whole change.
    if (auto *wizard = m_windows.show<CommandWizardWindow>())
        wizard->startChangeCommand(m_group, name);
}

void CommandManagerWindow::openImport()
{
    // The import and search windows are opened by their roster keys.
    m_windows.showWindow(QLatin1String(CommandImportWindow::RosterKey));
}

void CommandManagerWindow::openAdvancedSearch()
{
    m_windows.showWindow(QLatin1String(CommandSearchWindow::RosterKey));
}

void CommandManagerWindow::applyOptions()
{
    CommandOptions options;
    options.upperCase = m_ignoreCaseCheck->isChecked();
    // Only the joint option is read; group priority is its only alternative.
    options.joint = m_jointOption->isChecked();
    options.trim = m_trimCheck->isChecked();
    showFailure(CommandEditor::applyOptions(options));
}

void CommandManagerWindow::commandAdded(const QString &group, const QString &name)
{
    // Events for other groups are ignored; the listed group gets the new name as a last row,
    // without rereading its file.
    if (group != m_group)
        return;
    const int row = m_names->rowCount();
    m_names->insertRows(row, 1);
    m_names->setData(m_names->index(row, 0), name);
}

void CommandManagerWindow::commandChanged(const QString &group, const QString &name)
{
    // The answer box shows the file again, so "Сохранить" cannot put the old answer back.
    if (group == m_group && !m_shownCommand.isEmpty() && name == m_shownCommand)
        showSelectedAnswer();
}

void CommandManagerWindow::commandDeleted(const QString &group, const QString &name)
{
    if (group != m_group)
        return;
    // The first record of the name went, so its first entry goes.
    const QStringList names = m_names->stringList();
    // indexOf gives the first match, or -1 when absent. Example: with ["a","b","a"], deleting "a"
    // removes row 0.
    const qsizetype row = names.indexOf(name);
    if (row < 0)
        return;
    m_names->removeRows(int(row), 1);
    // Nothing is selected after a delete, as after a group change.
    m_commandList->selectionModel()->clear();
}
