/*
 * Builds the notepad feature window: a switch that turns the notepad on and off, a list of numbers
 * with stored notes with a read-only box that shows the chosen one, and a button that opens the
 * help embedding window. load() fills the switch and the list once from NotepadSetup, at the end
 * of construction. A click on the switch writes the new state at once and puts back the file's
 * state if the write fails. Viewing and help embedding go through NotepadSetup and the WindowHost
 * the window keeps.
 */
#include "settingswindows/notepad_window.h"

#include "commands/sidetexts.h"
#include "core/windowkeys.h"
#include "settings/featuresetups.h"
#include "settingswindows/featureboxes.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

NotepadWindow::NotepadWindow(WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Блокнот"));
    m_descriptionLabel = WindowKit::named(
        new QLabel(QStringLiteral("Эта функция позволяет хранить вашим пользователям нужную им "
                                  "информацию у вас на сервере."),
                   this),
        Controls::DescriptionLabel);
    m_descriptionLabel->setWordWrap(true);
    m_enabledBox =
        WindowKit::named(new QCheckBox(QStringLiteral("Включить функцию"), this), Controls::EnabledBox);
    m_topLine = WindowKit::line(Controls::TopLine, this);
    m_usageLabel = WindowKit::named(new QLabel(QStringLiteral("Информация как пользоваться:"), this),
                                    Controls::UsageLabel);
    m_writeCommandLabel = WindowKit::named(
        new QLabel(QStringLiteral("!блокнот_запись - повзоляет делать запись у вас на боте."), this),
        Controls::WriteCommandLabel);
    m_readCommandLabel =
        WindowKit::named(new QLabel(QStringLiteral("!блокнот - показывает записи, сохранёные у вас."), this),
                         Controls::ReadCommandLabel);
    m_middleLine = WindowKit::line(Controls::MiddleLine, this);
    m_ownersBox = WindowKit::named(new QComboBox(this), Controls::OwnersBox);
    m_viewButton =
        WindowKit::named(new QPushButton(QStringLiteral("Просмотреть"), this), Controls::ViewButton);
    m_noteBox = WindowKit::named(new QPlainTextEdit(this), Controls::NoteBox);
    // The note is only shown here, not edited; Tab moves focus on instead of entering the box.
    m_noteBox->setTabChangesFocus(true);
    m_noteBox->setReadOnly(true);
    m_helpButton = WindowKit::named(new QPushButton(EmbedHelpCaption, this), Controls::HelpButton);

    auto *viewRow = new QHBoxLayout;
    viewRow->addWidget(m_ownersBox, 1);
    viewRow->addWidget(m_viewButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_descriptionLabel);
    layout->addWidget(m_enabledBox);
    layout->addWidget(m_topLine);
    layout->addWidget(m_usageLabel);
    layout->addWidget(m_writeCommandLabel);
    layout->addWidget(m_readCommandLabel);
    layout->addWidget(m_middleLine);
    layout->addLayout(viewRow);
    // The note box takes the spare height, as the owners box takes the spare width in its row.
    layout->addWidget(m_noteBox, 1);
    layout->addWidget(m_helpButton);

    // Only the operator's clicks switch the notepad: loading shows the file as it is.
    connect(m_enabledBox, &QCheckBox::clicked, this, &NotepadWindow::switchNotepad);
    connect(m_viewButton, &QPushButton::clicked, this, &NotepadWindow::showNote);
    connect(m_helpButton, &QPushButton::clicked, this, &NotepadWindow::embedHelp);
    load();
}

void NotepadWindow::load()
{
    m_enabledBox->setChecked(NotepadSetup::isOn());
    m_ownersBox->addItems(NotepadSetup::owners());
    // No owner is chosen at first, so "Просмотреть" does nothing until the operator picks one.
    m_ownersBox->setCurrentIndex(-1);
}

void NotepadWindow::switchNotepad()
{
    const bool on = m_enabledBox->isChecked();
    const TextFile::Result written = NotepadSetup::setOn(on);
    // A result that tests true means the file was written, and the box already matches it.
    if (written)
        return;
    // The box shows what the bot does: the switch as the file still has it.
    m_enabledBox->setChecked(NotepadSetup::isOn());
    FeatureBoxes::showWriteFailure(written.error);
}

void NotepadWindow::showNote()
{
    if (m_ownersBox->currentIndex() < 0)
        return;
    const QString uin = m_ownersBox->currentText();
    const std::optional<QString> note = NotepadSetup::note(uin);
    if (!note) {
        // The box is cleared so that an earlier owner's note is not left showing under this
        // number.
        m_noteBox->clear();
        FeatureBoxes::showError(QStringLiteral("Записи номера ") + uin + QStringLiteral(" нет."));
        return;
    }
    // setBoxText turns the stored text into the box's form through CommandEditor.
    FeatureBoxes::setBoxText(m_noteBox, *note);
}

void NotepadWindow::embedHelp()
{
    // The kind is set before the window is shown, so it is already the notepad's when the window
    // opens.
    HelpEmbedding::setKind(HelpEmbedding::Notepad);
    m_windows.showWindow(QLatin1String(WindowKeys::HelpEmbedding));
}
