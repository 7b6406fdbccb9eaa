/*
 * Builds the operator's side windows: the reply to an unknown command, the log of unknown
 * commands, the bot information, the list of additional commands, and two windows that pick a
 * group and one of its commands. Each constructor lays out its controls, names them and fills them
 * from storage. Each save handler converts the editor text back, refuses text that is empty (for
 * the bot information only when visible) or not encodable, and then writes. GroupCommandPicker
 * keeps its command list in step with the group box and reports the selection through
 * selectionChanged, which the help embedding window ties to its button. A command added in
 * AddAdditionalCommandWindow reaches the list window only through the shared
 * AdditionalCommandsList's entryAdded signal.
 */
#include "commandwindows/side_windows.h"

#include "commands/commandeditor.h"
#include "commands/sidetexts.h"
#include "commandwindows/windowhelpers.h"
#include "core/cp1251.h"
#include "platform/dialogs.h"
#include "records/messagerecords.h"
#include "storage/linefilemodel.h"
#include "storage/textfile.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowKit::named;

// --- UnknownReplyWindow ------------------------------------------------------------------

UnknownReplyWindow::UnknownReplyWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Ответ на неизвестную команду"));
    m_replyEdit = named(new QPlainTextEdit(this), Controls::ReplyEdit);
    m_replyEdit->setTabChangesFocus(true);
    m_replyEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_replyEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_replyEdit->setToolTip(
        QStringLiteral("Впишите текст, указывающий что ответа на заданную команду не существует."));
    m_saveButton = named(new QPushButton(QStringLiteral("Сохранить"), this), Controls::SaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_replyEdit);
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &UnknownReplyWindow::saveReply);

    // Without a stored reply the edit shows UnknownReply::DefaultText. The text passes through
    // toEditorText here and fromEditorText on save, so the stored form and the edit form are kept
    // apart.
    const std::optional<QString> stored = UnknownReply::load();
    m_replyEdit->setPlainText(CommandEditor::toEditorText(stored ? *stored : UnknownReply::DefaultText));
}

void UnknownReplyWindow::saveReply()
{
    // The edit's text is turned back into the stored form before any check, so the checks see
    // exactly what would be written.
    const QString text = CommandEditor::fromEditorText(m_replyEdit->toPlainText());
    // An empty reply is refused with an error box, and nothing is written.
    if (text.isEmpty()) {
        CommandWindows::showError(UnknownReply::EmptyText);
        return;
    }
    // A character outside code page 1251 refuses the save; the check runs on the converted text.
    if (!Cp1251::canEncode(text)) {
        CommandWindows::showError(CommandEditor::NotEncodableText);
        return;
    }
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)UnknownReply::save(text);
}

// --- UnknownCommandLogWindow -------------------------------------------------------------

UnknownCommandLogWindow::UnknownCommandLogWindow(QWidget *parent)
    : QWidget(parent)
    , m_log(new LineFileModel(this))
{
    setWindowTitle(QStringLiteral("Логи не известных команд"));
    m_logView = named(new QListView(this), Controls::LogView);
    // Rows of one height, laid out a batch per turn: a view that measured every row at
    // once would freeze on a large log.
    m_logView->setUniformItemSizes(true);
    m_logView->setLayoutMode(QListView::Batched);
    // Twenty thousand rows are laid out per batch. A larger batch lays out more rows per turn and
    // holds the event loop longer.
    m_logView->setBatchSize(20000);
    m_logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The rows cannot be edited, but several can be selected at once.
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_logView->setModel(m_log);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_logView);

    // The log folder is ensured before the model loads the log path. The load fills the model the
    // view was already given, so no second setModel is needed.
    TextFile::ensureFolder(QStringLiteral("\\Логи"));
    m_log->load(Records::UnknownLogPath);
}

// --- BotInfoWindow -----------------------------------------------------------------------

BotInfoWindow::BotInfoWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Информация о боте"));
    m_infoLabel = named(new QLabel(QStringLiteral("Введите информацию о боте:"), this), Controls::InfoLabel);
    m_infoEdit = named(new QPlainTextEdit(this), Controls::InfoEdit);
    m_infoEdit->setTabChangesFocus(true);
    m_infoEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_visibleCheck =
        named(new QCheckBox(QStringLiteral("Позволять видеть информацию о боте пользователям"), this),
              Controls::VisibleCheck);
    m_saveButton = named(new QPushButton(QStringLiteral("Сохранить"), this), Controls::SaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_infoLabel);
    layout->addWidget(m_infoEdit);
    layout->addWidget(m_visibleCheck);
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &BotInfoWindow::saveInfo);

    // The stored visibility and text are shown, with the text converted to the editor's form as in
    // the reply window.
    const BotInfo::Info info = BotInfo::load();
    m_visibleCheck->setChecked(info.visible);
    m_infoEdit->setPlainText(CommandEditor::toEditorText(info.text));
}

void BotInfoWindow::saveInfo()
{
    // A fresh Info is filled from the controls, so the visibility and the text are always saved
    // together.
    BotInfo::Info info;
    info.visible = m_visibleCheck->isChecked();
    info.text = CommandEditor::fromEditorText(m_infoEdit->toPlainText());
    // Empty text is refused only when users may see it. Checked and empty shows an information box
    // and writes nothing; unchecked and empty goes on to the encoding check and the save.
    if (info.visible && info.text.isEmpty()) {
        Dialogs::instance().message(BotInfo::EmptyTitle, BotInfo::EmptyText, Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
        return;
    }
    // As in the reply window, text with a character outside code page 1251 is refused before
    // anything is written.
    if (!Cp1251::canEncode(info.text)) {
        CommandWindows::showError(CommandEditor::NotEncodableText);
        return;
    }
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)BotInfo::save(info);
}

// --- AdditionalCommandsWindow ------------------------------------------------------------

AdditionalCommandsWindow::AdditionalCommandsWindow(AdditionalCommandsList &list, WindowHost &windows,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Добавочные команды"));
    m_titleLabel = named(new QLabel(QStringLiteral("Добавочные команды"), this), Controls::TitleLabel);
    m_formatLabel = named(new QLabel(QStringLiteral("(група - команда)"), this), Controls::FormatLabel);
    m_entriesList = named(new QListWidget(this), Controls::EntriesList);
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    m_helpButton = named(new QPushButton(QStringLiteral("Справка"), this), Controls::HelpButton);
    m_deleteButton = named(new QPushButton(QStringLiteral("Удалить"), this), Controls::DeleteButton);
    // This is a three-column grid: the two labels and the list each span all three columns in rows
    // 0 to 2, and the three buttons share row 3.
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_titleLabel, 0, 0, 1, 3);
    layout->addWidget(m_formatLabel, 1, 0, 1, 3);
    layout->addWidget(m_entriesList, 2, 0, 1, 3);
    layout->addWidget(m_addButton, 3, 0);
    layout->addWidget(m_helpButton, 3, 1);
    layout->addWidget(m_deleteButton, 3, 2);
    connect(m_addButton, &QPushButton::clicked, this, &AdditionalCommandsWindow::openAddWindow);
    connect(m_helpButton, &QPushButton::clicked, this, &AdditionalCommandsWindow::showHelp);
    connect(m_deleteButton, &QPushButton::clicked, this, &AdditionalCommandsWindow::deleteSelectedEntry);
    connect(&list, &AdditionalCommandsList::entryAdded, this,
            [this](const QString &entry) { m_entriesList->addItem(entry); });

    // The stored entries are listed once here. Later additions arrive through the entryAdded
    // connection above, so the window does not reread the store.
    m_entriesList->addItems(AdditionalCommands::entries());
}

void AdditionalCommandsWindow::openAddWindow()
{
    // The add window is not owned here; the host shows it by its roster key, and whatever it adds
    // comes back through entryAdded.
    m_windows.showWindow(QLatin1String(AddAdditionalCommandWindow::RosterKey));
}

void AdditionalCommandsWindow::showHelp()
{
    Dialogs::instance().message(AdditionalCommands::HelpTitle, AdditionalCommands::helpText(),
                                Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void AdditionalCommandsWindow::deleteSelectedEntry()
{
    // With nothing selected there is nothing to delete.
    const QList<QListWidgetItem *> selected = m_entriesList->selectedItems();
    if (selected.isEmpty())
        return;
    // Only the first selected item's text is used for the removal.
    const QString entry = selected.first()->text();
    // If the store does not remove the entry, the list is left as it was.
    if (!AdditionalCommands::remove(entry))
        return;
    // Every row with the same text is taken out. The walk starts at the last row so that taking a
    // row does not shift rows still to visit; with matches at rows 1 and 3, row 3 goes first and
    // row 1 is still row 1.
    for (int row = m_entriesList->count() - 1; row >= 0; --row) {
        if (m_entriesList->item(row)->text() == entry)
            delete m_entriesList->takeItem(row);
    }
}

// --- the group and command picker --------------------------------------------------------

GroupCommandPicker::GroupCommandPicker(QWidget *parent)
    : QWidget(parent)
{
    m_groupBox = named(new QComboBox(this), Controls::GroupBox);
    m_groupBox->setEditable(true);
    // The box is editable so a group can be typed, but typed text is never added as a new item.
    m_groupBox->setInsertPolicy(QComboBox::NoInsert);
    m_commandList = named(new QListWidget(this), Controls::CommandsList);

    m_groupBox->addItems(CommandEditor::groupNames());
    // Without user groups there is nothing to choose but the common group.
    m_groupBox->setEnabled(!CommandEditor::groupListEmpty());
    // The box starts on the common group, and its commands are listed before editTextChanged is
    // connected, so this first listing happens once. Its selectionChanged(false) has no receiver
    // yet.
    m_groupBox->setCurrentIndex(0);
    m_groupBox->setEditText(CommandBase::CommonGroup);
    listGroup(CommandBase::CommonGroup);
    connect(m_groupBox, &QComboBox::editTextChanged, this, &GroupCommandPicker::listGroup);
    // Any change of selection reports whether a command is now selected, judged by the first
    // selected item's text.
    connect(m_commandList, &QListWidget::itemSelectionChanged, this,
            [this] { Q_EMIT selectionChanged(!selectedCommand().isEmpty()); });
}

QString GroupCommandPicker::group() const
{
    // For an editable box this is the typed text, so it may name a group that is not in the list.
    return m_groupBox->currentText();
}

QString GroupCommandPicker::selectedCommand() const
{
    const QList<QListWidgetItem *> selected = m_commandList->selectedItems();
    // This is empty when nothing is selected; otherwise it is the first selected item's text.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void GroupCommandPicker::listGroup(const QString &group)
{
    // The list is cleared first, so a group whose text cannot be read leaves it empty.
    m_commandList->clear();
    const std::optional<QString> text = CommandEditor::readGroupText(group);
    // readGroupText gives no value for a group it cannot read, and then no commands are listed.
    if (text)
        m_commandList->addItems(CommandEditor::commandNames(*text));
    // A new listing has no selection, so listeners such as the embed button are told that no
    // command is chosen.
    Q_EMIT selectionChanged(false);
}

// --- AddAdditionalCommandWindow ----------------------------------------------------------

AddAdditionalCommandWindow::AddAdditionalCommandWindow(AdditionalCommandsList &list, QWidget *parent)
    : GroupCommandPicker(parent)
    , m_list(list)
{
    setWindowTitle(QStringLiteral("Добавить команду в список"));
    // Enabled from the start; a click on a listed command sets it by that command's name,
    // and without a pick it adds nothing.
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(groupBox());
    layout->addWidget(commandList());
    layout->addWidget(m_addButton);
    connect(commandList(), &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_addButton->setEnabled(!item->text().isEmpty()); });
    connect(m_addButton, &QPushButton::clicked, this, &AddAdditionalCommandWindow::addSelectedCommand);
}

void AddAdditionalCommandWindow::addSelectedCommand()
{
    // Without a selected command the click does nothing.
    const QString command = selectedCommand();
    if (command.isEmpty())
        return;
    // A pair that AdditionalCommands::usable rejects is refused with BlankRefusal and not added.
    // An accepted pair goes to the shared list, whose entryAdded signal adds the row in the list
    // window.
    if (!AdditionalCommands::usable(group(), command)) {
        CommandWindows::showError(AdditionalCommands::BlankRefusal);
        return;
    }
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)m_list.add(group(), command);
}

// --- HelpEmbeddingWindow -----------------------------------------------------------------

HelpEmbeddingWindow::HelpEmbeddingWindow(QWidget *parent)
    : GroupCommandPicker(parent)
{
    setWindowTitle(QStringLiteral("Встроить помощь"));
    m_groupLabel = named(new QLabel(QStringLiteral("Выберете группу:"), this), Controls::GroupLabel);
    m_commandLabel = named(new QLabel(QStringLiteral("Выберете команду:"), this), Controls::CommandLabel);
    m_embedButton = named(new QPushButton(QStringLiteral("Встроить помощь"), this), Controls::EmbedButton);
    // The button is off until the picker reports a selected command through selectionChanged.
    m_embedButton->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_groupLabel);
    layout->addWidget(groupBox());
    layout->addWidget(m_commandLabel);
    layout->addWidget(commandList());
    layout->addWidget(m_embedButton);
    // The button follows the picker: it turns on when a command is selected, and off when none is
    // or when a new group is listed.
    connect(this, &GroupCommandPicker::selectionChanged, m_embedButton, &QPushButton::setEnabled);
    connect(m_embedButton, &QPushButton::clicked, this, &HelpEmbeddingWindow::embedHelp);
}

void HelpEmbeddingWindow::embedHelp()
{
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)HelpEmbedding::embed(group(), selectedCommand(), HelpEmbedding::kind());
    // The kind used for the embed is reset to None afterwards and the window is hidden in its
    // frame, so the next embedding starts with no kind set.
    HelpEmbedding::setKind(HelpEmbedding::None);
    WindowKit::hideInFrame(this);
}
