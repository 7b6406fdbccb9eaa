#include "commandwindows/group_windows.h"

#include "commands/commandeditor.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/windowhelpers.h"
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "core/textfile.h"
#include "files/groupnumbers.h"
#include "platform/dialogs.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

using WindowKit::named;

void box(const QString &title, const QString &text)
{
    Dialogs::instance().message(title, text, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void writeFailed(const QString &programPath)
{
    CommandWindows::showFailure({CommandEditor::Outcome::WriteFailed, TextFile::filePath(programPath)});
}

QString selectedText(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// The lines of the group list that name a group.
QStringList groupLines()
{
    QStringList groups = TextFile::readLines(CommandEditor::GroupListPath);
    groups.removeAll(QString());
    return groups;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A name that can stand for a file in the commands folder.
bool usableFileName(const QString &name)
{
    return CommandBase::isUsableGroupName(name) && !hasControlCharacter(name);
}

} // namespace

// --- GroupManagerWindow ------------------------------------------------------------------

GroupManagerWindow::GroupManagerWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Управление группами"));
    m_groupsLabel = named(new QLabel(QStringLiteral("Выберите группу"), this), "Label1");
    m_groupList = named(new QListWidget(this), "List1");
    m_addGroupButton = named(new QPushButton(QStringLiteral("Добавить"), this), "Command5");
    m_deleteGroupButton = named(new QPushButton(QStringLiteral("Удалить группу"), this), "Command6");
    m_numbersLabel = named(new QLabel(QStringLiteral("Номера ICQ"), this), "Label2");
    m_numberList = named(new QListWidget(this), "List2");
    m_addNumberButton = named(new QPushButton(QStringLiteral("Добавить номер"), this), "Command1");
    m_deleteNumberButton = named(new QPushButton(QStringLiteral("Удалить номер"), this), "Command2");
    m_commandsLabel = named(new QLabel(QStringLiteral("Команды"), this), "Label3");
    m_commandList = named(new QListWidget(this), "List3");
    m_addCommandButton =
        named(new QPushButton(QStringLiteral("Добавить команду в список"), this), "Command3");
    m_removeCommandButton =
        named(new QPushButton(QStringLiteral("Удалить команду из списка"), this), "Command4");

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_groupsLabel, 0, 0);
    layout->addWidget(m_groupList, 1, 0);
    layout->addWidget(m_addGroupButton, 2, 0);
    layout->addWidget(m_deleteGroupButton, 3, 0);
    layout->addWidget(m_numbersLabel, 0, 1);
    layout->addWidget(m_numberList, 1, 1);
    layout->addWidget(m_addNumberButton, 2, 1);
    layout->addWidget(m_deleteNumberButton, 3, 1);
    layout->addWidget(m_commandsLabel, 0, 2);
    layout->addWidget(m_commandList, 1, 2);
    layout->addWidget(m_addCommandButton, 2, 2);
    layout->addWidget(m_removeCommandButton, 3, 2);

    for (QPushButton *button : {m_deleteGroupButton, m_addNumberButton, m_deleteNumberButton,
                                m_addCommandButton, m_removeCommandButton})
        button->setEnabled(false);

    connect(m_groupList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::groupSelected);
    connect(m_numberList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::numberSelected);
    connect(m_commandList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::commandSelected);
    connect(m_addNumberButton, &QPushButton::clicked, this, &GroupManagerWindow::addNumber);
    connect(m_deleteNumberButton, &QPushButton::clicked, this, &GroupManagerWindow::deleteSelectedNumber);
    connect(m_addCommandButton, &QPushButton::clicked, this, &GroupManagerWindow::addCommand);
    connect(m_removeCommandButton, &QPushButton::clicked, this, &GroupManagerWindow::changeSelectedCommand);
    connect(m_addGroupButton, &QPushButton::clicked, this, &GroupManagerWindow::addGroup);
    connect(m_deleteGroupButton, &QPushButton::clicked, this, &GroupManagerWindow::deleteSelectedGroup);
    connect(&m_wizard, &CommandWizard::commandAdded, this, &GroupManagerWindow::commandAdded);
    connect(&m_wizard, &CommandWizard::commandDeleted, this, &GroupManagerWindow::commandDeleted);

    fillGroups();
}

QString GroupManagerWindow::selectedGroup() const
{
    return selectedText(m_groupList);
}

void GroupManagerWindow::fillGroups()
{
    const QSignalBlocker blocker(m_groupList);
    m_groupList->clear();
    m_groupList->addItems(groupLines());
}

void GroupManagerWindow::fillNumbers(const QString &group)
{
    const QSignalBlocker blocker(m_numberList);
    m_numberList->clear();
    m_numberList->addItems(GroupNumbers::numbersOf(group));
    m_deleteNumberButton->setEnabled(false);
}

void GroupManagerWindow::groupSelected()
{
    for (QPushButton *button : {m_deleteNumberButton, m_removeCommandButton, m_addNumberButton,
                                m_addCommandButton, m_deleteGroupButton})
        button->setEnabled(false);
    {
        const QSignalBlocker numbers(m_numberList);
        const QSignalBlocker commands(m_commandList);
        m_numberList->clear();
        m_commandList->clear();
    }
    const QString group = selectedGroup();
    if (group.isEmpty())
        return;
    for (QPushButton *button : {m_addNumberButton, m_addCommandButton, m_deleteGroupButton})
        button->setEnabled(true);
    fillNumbers(group);
    const std::optional<QString> text = CommandEditor::readGroupText(group);
    if (text) {
        const QSignalBlocker commands(m_commandList);
        m_commandList->addItems(CommandEditor::commandNames(*text));
    }
}

void GroupManagerWindow::numberSelected()
{
    m_deleteNumberButton->setEnabled(!selectedText(m_numberList).isEmpty());
}

void GroupManagerWindow::commandSelected()
{
    m_removeCommandButton->setEnabled(!selectedText(m_commandList).isEmpty());
}

void GroupManagerWindow::addNumber()
{
    const QString group = selectedGroup();
    if (group.isEmpty())
        return;
    const QString typed =
        Dialogs::instance().input(QStringLiteral("Добавление номера"), QStringLiteral("Введите номер"));
    if (typed.isEmpty())
        return;
    const QString number = GroupNumbers::normalizedNumber(typed);
    if (number.isEmpty()) {
        box(CommandEditor::ErrorTitle, BadNumberText);
        return;
    }
    if (!GroupNumbers::add(number, group)) {
        writeFailed(GroupNumbers::FilePath);
        return;
    }
    const QSignalBlocker blocker(m_numberList);
    m_numberList->addItem(number);
}

void GroupManagerWindow::deleteSelectedNumber()
{
    const QString number = selectedText(m_numberList);
    if (number.isEmpty())
        return;
    if (!GroupNumbers::removeNumber(number))
        writeFailed(GroupNumbers::FilePath);
    fillNumbers(selectedGroup());
}

void GroupManagerWindow::addCommand()
{
    const QString group = selectedGroup();
    if (group.isEmpty())
        return;
    if (auto *wizard = m_windows.show<CommandWizardWindow>(QStringLiteral("Form12")))
        wizard->startAddCommand(group);
}

void GroupManagerWindow::changeSelectedCommand()
{
    const QString group = selectedGroup();
    const QString name = selectedText(m_commandList);
    if (group.isEmpty() || name.isEmpty())
        return;
    if (auto *wizard = m_windows.show<CommandWizardWindow>(QStringLiteral("Form12")))
        wizard->startChangeCommand(group, name);
}

void GroupManagerWindow::addGroup()
{
    const QString name = Dialogs::instance().input(QStringLiteral("Добавление группы"),
                                                   QStringLiteral("Введите название группы"));
    if (name.isEmpty()) {
        box(CommandEditor::ErrorTitle, NoNameText);
        return;
    }
    if (name == CommandBase::CommonGroup) {
        box(GroupTitle, BuiltInText);
        return;
    }
    if (!usableFileName(name)) {
        box(GroupTitle, BadNameText);
        return;
    }
    for (int row = 0; row < m_groupList->count(); ++row) {
        if (m_groupList->item(row)->text() == name) {
            m_groupList->setCurrentRow(row);
            box(GroupTitle, DuplicateText);
            return;
        }
    }
    if (!Cp1251::canEncode(name)) {
        CommandWindows::showError(CommandEditor::NotEncodableText);
        return;
    }
    if (TextFile::readState(CommandEditor::GroupListPath) == TextFile::ReadState::Unreadable) {
        CommandWindows::showFailure(
            {CommandEditor::Outcome::Unreadable, TextFile::filePath(CommandEditor::GroupListPath)});
        return;
    }
    TextFile::ensureFolder(QStringLiteral("\\Группы"));
    TextFile::ensureFolder(CommandBase::Folder);
    if (!TextFile::appendLine(CommandEditor::GroupListPath, name)) {
        writeFailed(CommandEditor::GroupListPath);
        return;
    }
    const QSignalBlocker blocker(m_groupList);
    m_groupList->addItem(name);
    Q_EMIT m_wizard.groupListChanged();
}

void GroupManagerWindow::deleteSelectedGroup()
{
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        box(CommandEditor::ErrorTitle, NoSelectionText);
        return;
    }
    if (TextFile::readState(CommandEditor::GroupListPath) == TextFile::ReadState::Unreadable) {
        CommandWindows::showFailure(
            {CommandEditor::Outcome::Unreadable, TextFile::filePath(CommandEditor::GroupListPath)});
        return;
    }
    QStringList kept = TextFile::readLines(CommandEditor::GroupListPath);
    kept.removeAll(group);
    if (kept.isEmpty()) {
        if (TextFile::exists(CommandEditor::GroupListPath) &&
            !TextFile::remove(CommandEditor::GroupListPath)) {
            writeFailed(CommandEditor::GroupListPath);
            return;
        }
        // The folder stays while it holds other files, such as the numbers file.
        QDir().rmdir(ProgramFolder::path(QStringLiteral("\\Группы")));
    } else if (!TextFile::writeLines(CommandEditor::GroupListPath, kept)) {
        writeFailed(CommandEditor::GroupListPath);
        return;
    }
    fillGroups();
    // No group is selected now: nothing can be added to one.
    groupSelected();
    Q_EMIT m_wizard.groupListChanged();
}

void GroupManagerWindow::commandAdded(const QString &group, const QString &name)
{
    if (group == selectedGroup())
        m_commandList->addItem(name);
}

void GroupManagerWindow::commandDeleted(const QString &group, const QString &name)
{
    if (group != selectedGroup())
        return;
    const QList<QListWidgetItem *> found =
        m_commandList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        delete found.first();
    m_removeCommandButton->setEnabled(!selectedText(m_commandList).isEmpty());
}

// --- CommandImportWindow -----------------------------------------------------------------

CommandImportWindow::CommandImportWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(Title);
    m_leftGroupBox = named(new QComboBox(this), "Combo1");
    m_leftList = named(new QListWidget(this), "List1");
    m_copyRightButton = named(new QPushButton(QStringLiteral(">>>"), this), "Command1");
    m_copyLeftButton = named(new QPushButton(QStringLiteral("<<<"), this), "Command2");
    m_rightGroupBox = named(new QComboBox(this), "Combo2");
    m_rightList = named(new QListWidget(this), "List2");
    for (QComboBox *combo : {m_leftGroupBox, m_rightGroupBox}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItem(CommandBase::CommonGroup);
        combo->addItems(groupLines());
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    m_left = {m_leftGroupBox, m_leftList, {}};
    m_right = {m_rightGroupBox, m_rightList, {}};

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_leftGroupBox, 0, 0);
    layout->addWidget(m_leftList, 1, 0, 3, 1);
    layout->addWidget(m_copyRightButton, 1, 1);
    layout->addWidget(m_copyLeftButton, 2, 1);
    layout->addWidget(m_rightGroupBox, 0, 2);
    layout->addWidget(m_rightList, 1, 2, 3, 1);

    connect(m_leftGroupBox, &QComboBox::activated, this, &CommandImportWindow::chooseLeftGroup);
    connect(m_rightGroupBox, &QComboBox::activated, this, &CommandImportWindow::chooseRightGroup);
    connect(m_copyRightButton, &QPushButton::clicked, this, &CommandImportWindow::copyToRight);
    connect(m_copyLeftButton, &QPushButton::clicked, this, &CommandImportWindow::copyToLeft);
}

QString CommandImportWindow::indexFile(const QString &group)
{
    return commandFile(group, IndexName);
}

QString CommandImportWindow::commandFile(const QString &group, const QString &name)
{
    if (!usableFileName(group) || !usableFileName(name))
        return {};
    return CommandBase::Folder + QLatin1Char('\\') + group + QLatin1Char('\\') + name +
           QStringLiteral(".txt");
}

void CommandImportWindow::chooseLeftGroup()
{
    choose(m_left, m_right);
}

void CommandImportWindow::chooseRightGroup()
{
    choose(m_right, m_left);
}

void CommandImportWindow::copyToRight()
{
    copy(m_left, m_right);
}

void CommandImportWindow::copyToLeft()
{
    copy(m_right, m_left);
}

void CommandImportWindow::choose(Side &side, const Side &other)
{
    const QString group = side.combo->currentText();
    if (group == other.combo->currentText()) {
        box(Title, SameGroupText);
        // The box goes back to the group its list shows.
        side.combo->setEditText(side.listed);
        return;
    }
    side.list->clear();
    side.listed = group;
    const QString index = indexFile(group);
    if (!index.isEmpty()) {
        QStringList names = TextFile::readLines(index);
        names.removeAll(QString());
        side.list->addItems(names);
    }
}

void CommandImportWindow::copy(Side &from, Side &to)
{
    const QString name = selectedText(from.list);
    const QString source = from.combo->currentText();
    const QString target = to.combo->currentText();
    if (name.isEmpty() || source.isEmpty() || target.isEmpty())
        return;
    if (source == target) {
        box(Title, SameGroupText);
        return;
    }
    const QString sourceFile = commandFile(source, name);
    const QString targetFile = commandFile(target, name);
    const QString index = indexFile(target);
    if (sourceFile.isEmpty() || targetFile.isEmpty() || index.isEmpty() ||
        TextFile::readState(sourceFile) != TextFile::ReadState::Readable) {
        box(Title, NoSourceText);
        return;
    }
    if (TextFile::readState(index) == TextFile::ReadState::Unreadable) {
        CommandWindows::showFailure({CommandEditor::Outcome::Unreadable, TextFile::filePath(index)});
        return;
    }
    const QByteArray content = TextFile::readBytes(sourceFile);
    if (TextFile::readLines(index).contains(name)) {
        const Dialogs::Button answer =
            Dialogs::instance().message(CommandWizard::OverwriteTitle, CommandWizard::OverwriteText,
                                        Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
        if (answer != Dialogs::Button::Yes)
            return;
        if (!TextFile::writeBytes(targetFile, content))
            writeFailed(targetFile);
        return;
    }
    // The file first: an index line never names a file that is not there.
    if (!TextFile::writeBytes(targetFile, content)) {
        writeFailed(targetFile);
        return;
    }
    if (!TextFile::appendLine(index, name)) {
        writeFailed(index);
        return;
    }
    if (to.listed == target)
        to.list->addItem(name);
}
