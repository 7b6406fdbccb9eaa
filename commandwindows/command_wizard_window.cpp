/*
 * Step 1 of the command wizard: takes a command name, a group and an answer kind, or offers
 * deleting the command in change mode. startAddCommand and startChangeCommand first set the
 * CommandWizard's mode and then reset the controls. The proceed button's caption follows the mode
 * and the chosen option. proceed checks the name and asks before overwriting an existing command.
 * It then gets a handover from the wizard, hides this window and has step 2 show the page of the
 * chosen kind.
 */
#include "commandwindows/command_wizard_window.h"

#include "commands/commandeditor.h"
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/windowhelpers.h"
#include "core/vbvalues.h"
#include "platform/dialogs.h"
#include "storage/textfile.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace CommandWindows;
using CommandBase::AnswerKind;

CommandWizardWindow::CommandWizardWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Добавление команды. Шаг 1."));
    m_nameLabel = new QLabel(QStringLiteral("Название команды  :"), this);
    m_nameBox = new QLineEdit(this);
    m_groupLabel = new QLabel(QStringLiteral("Выберите группу     :"), this);
    m_groupBox = new QComboBox(this);
    m_specialCharactersNote =
        new QLabel(QStringLiteral("Запрещается использовать спец символы (кроме \"!\"). Команды со спец. "
                                  "символами обрабатываться не будут."),
                   this);
    m_commonGroupNote =
        new QLabel(QStringLiteral("Если команда находить в группе \"Общая\", то эта команда будет доступна "
                                  "для всех пользователей и для всех групп"),
                   this);
    m_textOption = new QRadioButton(QStringLiteral("Текст"), this);
    m_fileOption = new QRadioButton(QStringLiteral("Ответ из файла"), this);
    m_downloadOption = new QRadioButton(QStringLiteral("Скачать файл-ответ из интернета"), this);
    m_programOption = new QRadioButton(
        QStringLiteral("Запуск программ и считывание ответов после работы программы."), this);
    m_randomOption = new QRadioButton(QStringLiteral("Случайный ответ"), this);
    m_deleteOption =
        new QRadioButton(QStringLiteral("Удалить (только при нажатии кнопки Удалить/изменить)"), this);
    m_proceedButton = new QPushButton(ContinueCaption, this);
    // Delete becomes available only through startChangeCommand.
    m_deleteOption->setEnabled(false);
    m_specialCharactersNote->setWordWrap(true);
    m_commonGroupNote->setWordWrap(true);

    const std::pair<QWidget *, const char *> names[] = {
        {m_nameLabel, Controls::NameLabel},
        {m_nameBox, Controls::NameBox},
        {m_groupLabel, Controls::GroupLabel},
        {m_groupBox, Controls::GroupBox},
        {m_specialCharactersNote, Controls::SpecialCharactersNote},
        {m_commonGroupNote, Controls::CommonGroupNote},
        {m_textOption, Controls::TextOption},
        {m_fileOption, Controls::FileOption},
        {m_downloadOption, Controls::DownloadOption},
        {m_programOption, Controls::ProgramOption},
        {m_randomOption, Controls::RandomOption},
        {m_deleteOption, Controls::DeleteOption},
        {m_proceedButton, Controls::ProceedButton},
    };
    for (const auto &[widget, name] : names)
        WindowKit::named(widget, name);

    // The group gives one toggle signal for all six options and lets clearDeleteChoice control
    // exclusivity.
    m_options = new QButtonGroup(this);
    for (QRadioButton *option :
         {m_textOption, m_fileOption, m_downloadOption, m_programOption, m_randomOption, m_deleteOption})
        m_options->addButton(option);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(m_nameLabel, m_nameBox);
    form->addRow(m_groupLabel, m_groupBox);
    layout->addLayout(form);
    layout->addWidget(m_specialCharactersNote);
    layout->addWidget(m_commonGroupNote);
    for (QRadioButton *option :
         {m_textOption, m_fileOption, m_downloadOption, m_programOption, m_randomOption, m_deleteOption})
        layout->addWidget(option);
    layout->addWidget(m_proceedButton, 0, Qt::AlignRight);

    fillGroups(CommandBase::CommonGroup);
    // The commands folder exists before any command is written.
    TextFile::ensureFolder(CommandBase::Folder);

    connect(m_nameBox, &QLineEdit::textChanged, this, &CommandWizardWindow::updateProceedButton);
    connect(m_groupBox, &QComboBox::currentTextChanged, this, &CommandWizardWindow::updateProceedButton);
    // Both the option losing its check and the option gaining it emit buttonToggled. Only the
    // checked one reaches optionChosen, but the enabled state is refreshed for both.
    connect(m_options, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *button, bool checked) {
        if (checked)
            optionChosen(static_cast<QRadioButton *>(button));
        updateProceedButton();
    });
    connect(m_proceedButton, &QPushButton::clicked, this, &CommandWizardWindow::proceed);
    updateProceedButton();
}

void CommandWizardWindow::fillGroups(const QString &group)
{
    // The blocker keeps currentTextChanged from running updateProceedButton while the box is half
    // filled; the callers call it once afterwards.
    const QSignalBlocker blocker(m_groupBox);
    m_groupBox->clear();
    QStringList groups = CommandEditor::groupNames();
    // The caller's group stays the wizard's group, also one the list does not hold (yet).
    if (!groups.contains(group))
        groups.append(group);
    m_groupBox->addItems(groups);
    // The group was appended if missing, so its index is never -1 here.
    m_groupBox->setCurrentIndex(int(groups.indexOf(group)));
}

void CommandWizardWindow::clearDeleteChoice()
{
    if (!m_deleteOption->isChecked())
        return;
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
    // for that one change.
    m_options->setExclusive(false);
    m_deleteOption->setChecked(false);
    m_options->setExclusive(true);
}

void CommandWizardWindow::startAddCommand(const QString &group)
{
    m_wizard.startAdd(group);
    // Add mode disables the delete option, so a delete chosen for an earlier change must not stay
    // checked.
    clearDeleteChoice();
    fillGroups(group);
    m_nameBox->clear();
    m_groupBox->setEnabled(true);
    m_nameBox->setEnabled(true);
    m_proceedButton->setText(ContinueCaption);
    m_deleteOption->setEnabled(false);
    updateProceedButton();
}

void CommandWizardWindow::startChangeCommand(const QString &group, const QString &name)
{
    m_wizard.startChange(group, name);
    clearDeleteChoice();
    // The name and group are fixed in change mode; proceed takes both from the wizard, not from
    // these boxes.
    m_nameBox->setEnabled(false);
    m_groupBox->setEnabled(false);
    m_nameBox->setText(name);
    fillGroups(group);
    m_deleteOption->setEnabled(true);
    m_proceedButton->setText(ChangeCaption);
    updateProceedButton();
}

void CommandWizardWindow::optionChosen(QRadioButton *option)
{
    // In add mode the caption stays ContinueCaption, and delete is disabled there, so
    // DeleteCaption appears only in change mode.
    if (option == m_deleteOption)
        m_proceedButton->setText(DeleteCaption);
    else if (m_wizard.mode() == CommandWizard::Mode::Change)
        m_proceedButton->setText(ChangeCaption);
}

void CommandWizardWindow::updateProceedButton()
{
    m_proceedButton->setEnabled(!m_nameBox->text().isEmpty() && !m_groupBox->currentText().isEmpty() &&
                                m_options->checkedButton() != nullptr);
}

void CommandWizardWindow::proceed()
{
    // Repeats the enabled rule for a call while the button is disabled.
    if (!m_proceedButton->isEnabled())
        return;
    const QString group = m_groupBox->currentText();
    const QString name = m_nameBox->text();
    const bool changeMode = m_wizard.mode() == CommandWizard::Mode::Change;

    if (m_deleteOption->isChecked()) {
        // The delete exists only in change mode, for the command the caller named.
        if (!changeMode)
            return;
        // Deletes the command recorded by startChange. NotFound gets its own information box,
        // other failures go to showFailure, and only success hides the step.
        const CommandEditor::Result result =
            m_wizard.deleteCommand(m_wizard.groupName(), m_wizard.commandName());
        if (result.outcome == CommandEditor::Outcome::NotFound) {
            Dialogs::instance().message(CommandWizard::DeleteErrorTitle, CommandWizard::NoSuchCommandText,
                                        Dialogs::Icon::Information, Dialogs::Buttons::Ok);
            return;
        }
        if (!result) {
            showFailure(result);
            return;
        }
        WindowKit::hideInFrame(this);
        return;
    }

    // A pasted line break would split the record's head line.
    if (!CommandEditor::isUsableName(name)) {
        showError(CommandEditor::BadNameText);
        return;
    }
    const QString refusal = CommandWizard::reservedNameRefusal(name);
    if (!refusal.isEmpty()) {
        // The box gets the name in upper case and the step stays open.
        m_nameBox->setText(VbValues::upperCase(name));
        Dialogs::instance().message(CommandWizard::WarningTitle, refusal, Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
        return;
    }

    bool overwrite = false;
    // No question is asked in change mode, since the command being changed is the one of that
    // name.
    if (!changeMode && CommandWizard::nameTaken(group, name)) {
        // Asked on the operator's own click, as every box of the editor windows.
        if (Dialogs::instance().message(CommandWizard::OverwriteTitle, CommandWizard::OverwriteText,
                                        Dialogs::Icon::Information,
                                        Dialogs::Buttons::YesNo) != Dialogs::Button::Yes)
            return;
        overwrite = true;
    }

    // Text is the default. Proceed needs a checked option, and delete returned above, so reaching
    // the default means Text is checked.
    AnswerKind kind = AnswerKind::Text;
    if (m_fileOption->isChecked())
        kind = AnswerKind::File;
    else if (m_programOption->isChecked())
        kind = AnswerKind::Program;
    else if (m_downloadOption->isChecked())
        kind = AnswerKind::Download;
    else if (m_randomOption->isChecked())
        kind = AnswerKind::Random;

    // In change mode the handover uses the group and name from startChange; overwrite is true only
    // after a Yes.
    const CommandWizard::Handover handover = m_wizard.handOver(
        changeMode ? m_wizard.groupName() : group, changeMode ? m_wizard.commandName() : name, overwrite);
    WindowKit::hideInFrame(this);
    // Step 2 gets the handover only when the host returns its window.
    if (auto *step2 = m_windows.show<AnswerPagesWindow>())
        step2->showPage(handover, kind);
}
