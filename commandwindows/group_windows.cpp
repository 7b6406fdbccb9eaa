/*
 * Implements two windows over the command groups. GroupManagerWindow shows three columns (groups,
 * the selected group's numbers, its command names), and selecting a group refills the other two
 * and turns its buttons on or off. It changes groups and numbers through CommandGroups, and reads
 * command names through CommandEditor. It opens CommandWizardWindow through the WindowHost,
 * follows the wizard's commandAdded and commandDeleted signals, and emits groupListChanged on it
 * after a group is added or deleted. CommandImportWindow pairs a combo and a list on each side in
 * a Side record; choosing a group fills that side's list, and the arrow buttons copy the selected
 * command through CommandImport's prepare and carryOut steps.
 */
#include "commandwindows/group_windows.h"

#include "commands/commandgroups.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/windowhelpers.h"
#include "platform/dialogs.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

using WindowKit::named;

// An information box with only an OK button, used for refusals that come before any file step.
void box(const QString &title, const QString &text)
{
    Dialogs::instance().message(title, text, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

// The box of a failed file step.
void report(const CommandEditor::Result &result)
{
    // NotEncodable has its own fixed text; every other failed outcome goes to showFailure with the
    // whole result.
    if (result.outcome == CommandEditor::Outcome::NotEncodable)
        CommandWindows::showError(CommandEditor::NotEncodableText);
    else
        CommandWindows::showFailure(result);
}

QString selectedText(const QListWidget *list)
{
    // Only the first selected item counts; with nothing selected the result is an empty string,
    // which every caller here reads as "no selection".
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

} // namespace

// --- GroupManagerWindow ------------------------------------------------------------------

GroupManagerWindow::GroupManagerWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Управление группами"));
    m_groupsLabel = named(new QLabel(QStringLiteral("Выберите группу"), this), Controls::GroupsLabel);
    m_groupList = named(new QListWidget(this), Controls::GroupsList);
    m_addGroupButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddGroupButton);
    m_deleteGroupButton =
        named(new QPushButton(QStringLiteral("Удалить группу"), this), Controls::DeleteGroupButton);
    m_numbersLabel = named(new QLabel(QStringLiteral("Номера ICQ"), this), Controls::NumbersLabel);
    m_numberList = named(new QListWidget(this), Controls::NumbersList);
    m_addNumberButton =
        named(new QPushButton(QStringLiteral("Добавить номер"), this), Controls::AddNumberButton);
    m_deleteNumberButton =
        named(new QPushButton(QStringLiteral("Удалить номер"), this), Controls::DeleteNumberButton);
    m_commandsLabel = named(new QLabel(QStringLiteral("Команды"), this), Controls::CommandsLabel);
    m_commandList = named(new QListWidget(this), Controls::CommandsList);
    m_addCommandButton =
        named(new QPushButton(QStringLiteral("Добавить команду в список"), this), Controls::AddCommandButton);
    m_removeCommandButton = named(new QPushButton(QStringLiteral("Удалить команду из списка"), this),
                                  Controls::RemoveCommandButton);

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

    // These five buttons act on a selected group, number or command, so they start disabled; the
    // selection handlers turn them on. "Добавить" (add group) is never disabled.
    for (QPushButton *button : {m_deleteGroupButton, m_addNumberButton, m_deleteNumberButton,
                                m_addCommandButton, m_removeCommandButton})
        button->setEnabled(false);

    // Selection changes drive the refills. Each fill blocks its list's signals, so clearing and
    // refilling does not run these handlers again halfway through.
    connect(m_groupList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::groupSelected);
    connect(m_numberList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::numberSelected);
    connect(m_commandList, &QListWidget::itemSelectionChanged, this, &GroupManagerWindow::commandSelected);
    connect(m_addNumberButton, &QPushButton::clicked, this, &GroupManagerWindow::addNumber);
    connect(m_deleteNumberButton, &QPushButton::clicked, this, &GroupManagerWindow::deleteSelectedNumber);
    connect(m_addCommandButton, &QPushButton::clicked, this, &GroupManagerWindow::addCommand);
    connect(m_removeCommandButton, &QPushButton::clicked, this, &GroupManagerWindow::changeSelectedCommand);
    connect(m_addGroupButton, &QPushButton::clicked, this, &GroupManagerWindow::addGroup);
    connect(m_deleteGroupButton, &QPushButton::clicked, this, &GroupManagerWindow::deleteSelectedGroup);
    // Keeps the command column in step with adds and deletes made in the wizard window.
    connect(&m_wizard, &CommandWizard::commandAdded, this, &GroupManagerWindow::commandAdded);
    connect(&m_wizard, &CommandWizard::commandDeleted, this, &GroupManagerWindow::commandDeleted);

    // fillGroups blocks the list's signals and leaves nothing selected, so groupSelected does not
    // run and the dependent buttons stay off.
    fillGroups();
}

QString GroupManagerWindow::selectedGroup() const
{
    return selectedText(m_groupList);
}

void GroupManagerWindow::fillGroups()
{
    // Without the blocker, clear() would emit itemSelectionChanged and run groupSelected on a
    // half-built list. The number and command columns are not touched here, so callers that
    // replace the selection must run groupSelected themselves, as deleteSelectedGroup does.
    const QSignalBlocker blocker(m_groupList);
    m_groupList->clear();
    m_groupList->addItems(CommandGroups::groups());
}

void GroupManagerWindow::fillNumbers(const QString &group)
{
    const QSignalBlocker blocker(m_numberList);
    m_numberList->clear();
    m_numberList->addItems(CommandGroups::numbersOf(group));
    // The refilled list has no selection, so deleting a number waits for numberSelected.
    m_deleteNumberButton->setEnabled(false);
}

void GroupManagerWindow::groupSelected()
{
    // All dependent buttons go off first, so none stays enabled when the early return below is
    // taken for an empty selection.
    for (QPushButton *button : {m_deleteNumberButton, m_removeCommandButton, m_addNumberButton,
                                m_addCommandButton, m_deleteGroupButton})
        button->setEnabled(false);
    {
        // Blocking keeps numberSelected and commandSelected from running during the clear; the
        // buttons they would set are already off.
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
    // With no group text read, the command column stays empty while the numbers are still shown.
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
    // An empty answer ends the step without any message.
    const QString typed =
        Dialogs::instance().input(QStringLiteral("Добавление номера"), QStringLiteral("Введите номер"));
    if (typed.isEmpty())
        return;
    QString number;
    // The list takes the value addNumber writes into number, not the typed text.
    const CommandEditor::Result added = CommandGroups::addNumber(typed, group, &number);
    // Tested before the general failure check so that this outcome shows the digits-only text
    // instead of going through report.
    if (added.outcome == CommandEditor::Outcome::BadName) {
        box(CommandEditor::ErrorTitle, BadNumberText);
        return;
    }
    if (!added) {
        report(added);
        return;
    }
    // The new item is not selected, so no selection handler needs to run.
    const QSignalBlocker blocker(m_numberList);
    m_numberList->addItem(number);
}

void GroupManagerWindow::deleteSelectedNumber()
{
    const QString number = selectedText(m_numberList);
    if (number.isEmpty())
        return;
    // A failure is reported, but the list is read again either way, so it shows what CommandGroups
    // holds after the attempt.
    if (const CommandEditor::Result removed = CommandGroups::removeNumber(number); !removed)
        report(removed);
    fillNumbers(selectedGroup());
}

void GroupManagerWindow::addCommand()
{
    const QString group = selectedGroup();
    if (group.isEmpty())
        return;
    // show returns a pointer that can be null; the wizard starts only when a window came back.
    if (auto *wizard = m_windows.show<CommandWizardWindow>())
        wizard->startAddCommand(group);
}

void GroupManagerWindow::changeSelectedCommand()
{
    const QString group = selectedGroup();
    const QString name = selectedText(m_commandList);
    if (group.isEmpty() || name.isEmpty())
        return;
    // The delete itself is one of the wizard's choices; when it happens, commandDeleted removes
    // the name from this list.
    if (auto *wizard = m_windows.show<CommandWizardWindow>())
        wizard->startChangeCommand(group, name);
}

void GroupManagerWindow::addGroup()
{
    const QString name = Dialogs::instance().input(QStringLiteral("Добавление группы"),
                                                   QStringLiteral("Введите название группы"));
    // An empty answer from the input box is refused here as Empty. Each refusal gets its own box
    // and ends the step before anything is written.
    switch (CommandGroups::refusalOf(name)) {
    case CommandGroups::NameRefusal::None:
        break;
    case CommandGroups::NameRefusal::Empty:
        box(CommandEditor::ErrorTitle, NoNameText);
        return;
    case CommandGroups::NameRefusal::BuiltIn:
        box(GroupTitle, BuiltInText);
        return;
    case CommandGroups::NameRefusal::Unusable:
        box(GroupTitle, BadNameText);
        return;
    }
    // Exact, case-sensitive comparison with the listed names. On a match the existing row is
    // selected with signals live, so groupSelected shows that group before the box appears.
    for (int row = 0; row < m_groupList->count(); ++row) {
        if (m_groupList->item(row)->text() == name) {
            m_groupList->setCurrentRow(row);
            box(GroupTitle, DuplicateText);
            return;
        }
    }
    // The item is added only after the group was created, and with signals blocked so the current
    // selection stays as it is.
    if (const CommandEditor::Result added = CommandGroups::add(name); !added) {
        report(added);
        return;
    }
    const QSignalBlocker blocker(m_groupList);
    m_groupList->addItem(name);
    Q_EMIT m_wizard.groupListChanged();
}

void GroupManagerWindow::deleteSelectedGroup()
{
    const QString group = selectedGroup();
    // The button is disabled without a selection, but if this runs anyway the user gets a box, not
    // a silent return.
    if (group.isEmpty()) {
        box(CommandEditor::ErrorTitle, NoSelectionText);
        return;
    }
    if (const CommandEditor::Result removed = CommandGroups::remove(group); !removed) {
        report(removed);
        return;
    }
    // Read again from CommandGroups instead of removing the single item, so the list matches what
    // is stored.
    fillGroups();
    // No group is selected now: nothing can be added to one.
    groupSelected();
    Q_EMIT m_wizard.groupListChanged();
}

void GroupManagerWindow::commandAdded(const QString &group, const QString &name)
{
    // Only the selected group's names are shown; a command added to another group appears when
    // that group is next selected, because groupSelected reads its names again.
    if (group == selectedGroup())
        m_commandList->addItem(name);
}

void GroupManagerWindow::commandDeleted(const QString &group, const QString &name)
{
    if (group != selectedGroup())
        return;
    // Exact, case-sensitive match. Only the first hit is deleted, and deleting the item takes it
    // out of the list.
    const QList<QListWidgetItem *> found =
        m_commandList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        delete found.first();
    // The deleted row may have been the selected one, so the remove button is worked out again.
    m_removeCommandButton->setEnabled(!selectedText(m_commandList).isEmpty());
}

// --- CommandImportWindow -----------------------------------------------------------------

CommandImportWindow::CommandImportWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(Title);
    m_leftGroupBox = named(new QComboBox(this), Controls::LeftGroupBox);
    m_leftList = named(new QListWidget(this), Controls::LeftList);
    m_copyRightButton = named(new QPushButton(QStringLiteral(">>>"), this), Controls::CopyRightButton);
    m_copyLeftButton = named(new QPushButton(QStringLiteral("<<<"), this), Controls::CopyLeftButton);
    m_rightGroupBox = named(new QComboBox(this), Controls::RightGroupBox);
    m_rightList = named(new QListWidget(this), Controls::RightList);
    // Both combos are editable with NoInsert, so typed text never becomes an item. The common
    // group comes first, then the user groups. Index -1 with an empty edit text starts each side
    // with no group.
    for (QComboBox *combo : {m_leftGroupBox, m_rightGroupBox}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItem(CommandBase::CommonGroup);
        combo->addItems(CommandGroups::groups());
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    // listed starts empty, matching the empty combos.
    m_left = {m_leftGroupBox, m_leftList, {}};
    m_right = {m_rightGroupBox, m_rightList, {}};

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_leftGroupBox, 0, 0);
    layout->addWidget(m_leftList, 1, 0, 3, 1);
    layout->addWidget(m_copyRightButton, 1, 1);
    layout->addWidget(m_copyLeftButton, 2, 1);
    layout->addWidget(m_rightGroupBox, 0, 2);
    layout->addWidget(m_rightList, 1, 2, 3, 1);

    // activated comes only from the user's choice, so the setEditText call in choose does not call
    // back into these handlers.
    connect(m_leftGroupBox, &QComboBox::activated, this, &CommandImportWindow::chooseLeftGroup);
    connect(m_rightGroupBox, &QComboBox::activated, this, &CommandImportWindow::chooseRightGroup);
    connect(m_copyRightButton, &QPushButton::clicked, this, &CommandImportWindow::copyToRight);
    connect(m_copyLeftButton, &QPushButton::clicked, this, &CommandImportWindow::copyToLeft);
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
    // currentText is the edit text, so a typed name counts as a choice. For example, if the left
    // side shows A and the user picks A on the right, the box appears and the right combo goes
    // back to whatever its list showed (empty if nothing was chosen yet).
    const QString group = side.combo->currentText();
    if (group == other.combo->currentText()) {
        box(Title, SameGroupText);
        // The box goes back to the group its list shows.
        side.combo->setEditText(side.listed);
        return;
    }
    // listed is updated even when the group has no commands, so later copies compare against the
    // group actually shown.
    side.list->clear();
    side.listed = group;
    side.list->addItems(CommandImport::commands(group));
}

void CommandImportWindow::copy(Side &from, Side &to)
{
    // The selected name is empty when nothing is selected. prepare judges the whole request, and
    // the refusals below end the step before any read or write.
    const CommandImport::Copy copy =
        CommandImport::prepare(from.combo->currentText(), to.combo->currentText(), selectedText(from.list));
    switch (copy.refusal) {
    case CommandImport::Refusal::None:
        break;
    case CommandImport::Refusal::Incomplete:
        return;
    case CommandImport::Refusal::SameGroup:
        box(Title, SameGroupText);
        return;
    case CommandImport::Refusal::NoSource:
        box(Title, NoSourceText);
        return;
    }
    // A failed read of the source is reported before the user is asked anything.
    if (!copy.read) {
        report(copy.read);
        return;
    }
    // listed means the target index already has the command; any answer other than Yes stops
    // before writing.
    if (copy.listed) {
        const Dialogs::Button answer =
            Dialogs::instance().message(CommandWizard::OverwriteTitle, CommandWizard::OverwriteText,
                                        Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
        if (answer != Dialogs::Button::Yes)
            return;
    }
    if (const CommandEditor::Result written = CommandImport::carryOut(copy); !written) {
        report(written);
        return;
    }
    // An overwritten command already has its row. A new one is added only when the target side
    // currently shows the target group; otherwise it appears when that group is next chosen.
    if (!copy.listed && to.listed == copy.target)
        to.list->addItem(copy.name);
}
