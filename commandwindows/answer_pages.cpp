/*
 * Builds the five answer pages of step 2 of the command wizard and their shared save path. Each
 * page lays out its controls under the object names in its Controls struct. answer() gathers the
 * controls into a CommandWizard::Answer of that page's kind, and setAnswer() puts such an answer
 * back into them. Each page's save button comes from AnswerPage::saveButton, and its click runs
 * save(): first the wizard's refusal check, then the wizard's write for the handover step 1 set.
 * Multi-line answer boxes pass through CommandEditor's editor-text conversions in both directions.
 */
#include "commandwindows/answer_pages.h"

#include "commandwindows/windowhelpers.h"
#include "core/programfolder.h"
#include "platform/dialogs.h"
#include "windowkit/windowkit.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace CommandWindows;
using Answer = CommandWizard::Answer;
using CommandBase::AnswerKind;

namespace {

const QString SaveCaption = QStringLiteral("Сохранить команду");
// Shown by the file, download and random pages alike.
const QString ExtensionsNote = QStringLiteral("Поддерживаются файлы с раширением: txt, doc, rtf");

using WindowKit::named;

const QString PickFileTitle = QStringLiteral("Выберите файл");

// The open-file box, in the program folder where answer files usually lie; the chosen
// file goes into the box, a cancel leaves it.
void pickFileInto(QLineEdit *box)
{
    // The box opens in the program folder. A cancel returns an empty string, and the test below
    // leaves the box as it was.
    const QString chosen = Dialogs::instance().openFile(PickFileTitle, ProgramFolder::home());
    if (!chosen.isEmpty())
        box->setText(QDir::toNativeSeparators(chosen));
}

} // namespace

// The wizard is held by reference, so it must outlive the page. m_handover stays without a name
// until setHandover, and until then there is nothing to write.
AnswerPage::AnswerPage(CommandWizard &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{}

QPushButton *AnswerPage::saveButton(const char *name)
{
    // Every page gets its save button here, so all of them share this connection to save() and
    // each names it after its own Controls entry.
    auto *button = named(new QPushButton(SaveCaption, this), name);
    connect(button, &QPushButton::clicked, this, &AnswerPage::save);
    return button;
}

void AnswerPage::save()
{
    const Answer values = answer();
    // The wizard's own check runs first; a non-empty refusal text is shown in a box, and nothing
    // is written.
    const QString refusal = CommandWizard::refusal(values);
    if (!refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    // m_handover is the command step 1 handed over when it showed the page, not whatever the
    // wizard holds now.
    const CommandEditor::Result result = m_wizard.save(m_handover, values);
    // On a failed write the failure box shows the result, and saved() is not emitted, so the page
    // stays open with its values.
    if (!result) {
        showFailure(result);
        return;
    }
    // Only a write that succeeded reaches this signal.
    Q_EMIT saved();
}

// --- text ------------------------------------------------------------------------------

TextAnswerPage::TextAnswerPage(CommandWizard &wizard, QWidget *parent)
    : AnswerPage(wizard, parent)
{
    m_answerEdit = named(new QPlainTextEdit(this), Controls::AnswerEdit);
    // Tab moves the focus on instead of typing a tab character into the answer.
    m_answerEdit->setTabChangesFocus(true);
    m_answerEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_saveButton = saveButton(Controls::SaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_answerEdit, 1);
    layout->addWidget(m_saveButton, 0, Qt::AlignRight);
}

Answer TextAnswerPage::answer() const
{
    Answer values;
    // Only the text is set; kind keeps the default of a plain Answer. The conversion is paired
    // with toEditorText in setAnswer.
    values.text = CommandEditor::fromEditorText(m_answerEdit->toPlainText());
    return values;
}

void TextAnswerPage::setAnswer(const Answer &answer)
{
    m_answerEdit->setPlainText(CommandEditor::toEditorText(answer.text));
}

// --- file ------------------------------------------------------------------------------

FileAnswerPage::FileAnswerPage(CommandWizard &wizard, QWidget *parent)
    : AnswerPage(wizard, parent)
{
    m_pathLabel =
        named(new QLabel(QStringLiteral("Введите или выберите путь к файлу:"), this), Controls::PathLabel);
    m_pathBox = named(new QLineEdit(this), Controls::PathBox);
    m_browseButton = named(new QPushButton(QStringLiteral("..."), this), Controls::BrowseButton);
    m_extensionsNote = named(new QLabel(ExtensionsNote, this), Controls::ExtensionsLabel);
    m_saveButton = saveButton(Controls::SaveButton);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_pathLabel, 0, 0, 1, 2);
    layout->addWidget(m_pathBox, 1, 0);
    layout->addWidget(m_browseButton, 1, 1);
    layout->addWidget(m_extensionsNote, 2, 0, 1, 2);
    // The empty stretch row pushes the save button down to the bottom of the page.
    layout->setRowStretch(3, 1);
    layout->addWidget(m_saveButton, 4, 0, 1, 2, Qt::AlignRight);
    // Browse fills the path box. A typed path is used just as well.
    connect(m_browseButton, &QPushButton::clicked, this, [this] { pickFileInto(m_pathBox); });
}

Answer FileAnswerPage::answer() const
{
    Answer values;
    values.kind = AnswerKind::File;
    // The path is taken as typed. Checking it is left to CommandWizard::refusal in save().
    values.path = m_pathBox->text();
    return values;
}

void FileAnswerPage::setAnswer(const Answer &answer)
{
    m_pathBox->setText(answer.path);
}

// --- program ---------------------------------------------------------------------------

ProgramAnswerPage::ProgramAnswerPage(CommandWizard &wizard, QWidget *parent)
    : AnswerPage(wizard, parent)
{
    m_programLabel = named(new QLabel(QStringLiteral("Введите путь к запускаемой программе"), this),
                           Controls::ProgramLabel);
    m_programBox = named(new QLineEdit(this), Controls::ProgramBox);
    m_browseProgramButton =
        named(new QPushButton(QStringLiteral("..."), this), Controls::BrowseProgramButton);
    m_secondsLabel =
        named(new QLabel(QStringLiteral("Время действия программы (после чего считывается ответ)"), this),
              Controls::SecondsLabel);
    m_secondsBox = named(new QLineEdit(this), Controls::SecondsBox);
    // The seconds box is kept narrow; the unit label sits right after it in the row built below.
    m_secondsBox->setMaximumWidth(80);
    m_secondsUnitLabel = named(new QLabel(QStringLiteral("сек."), this), Controls::SecondsUnitLabel);
    m_answerFileLabel =
        named(new QLabel(QStringLiteral("Путь к файлу-ответу"), this), Controls::AnswerFileLabel);
    m_answerFileBox = named(new QLineEdit(this), Controls::AnswerFileBox);
    m_browseAnswerFileButton =
        named(new QPushButton(QStringLiteral("..."), this), Controls::BrowseAnswerFileButton);
    m_saveButton = saveButton(Controls::SaveButton);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_programLabel, 0, 0, 1, 2);
    layout->addWidget(m_programBox, 1, 0);
    layout->addWidget(m_browseProgramButton, 1, 1);
    layout->addWidget(m_secondsLabel, 2, 0, 1, 2);
    auto *seconds = new QHBoxLayout;
    seconds->addWidget(m_secondsBox);
    seconds->addWidget(m_secondsUnitLabel);
    seconds->addStretch(1);
    // The box, its unit label and a stretch form one row, so the box does not widen with the page.
    layout->addLayout(seconds, 3, 0, 1, 2);
    layout->addWidget(m_answerFileLabel, 4, 0, 1, 2);
    layout->addWidget(m_answerFileBox, 5, 0);
    layout->addWidget(m_browseAnswerFileButton, 5, 1);
    layout->setRowStretch(6, 1);
    layout->addWidget(m_saveButton, 7, 0, 1, 2, Qt::AlignRight);
    connect(m_browseProgramButton, &QPushButton::clicked, this, [this] { pickFileInto(m_programBox); });
    // Each browse button fills its own box: one for the program, the other for the answer file.
    connect(m_browseAnswerFileButton, &QPushButton::clicked, this, [this] { pickFileInto(m_answerFileBox); });
}

Answer ProgramAnswerPage::answer() const
{
    Answer values;
    values.kind = AnswerKind::Program;
    values.program = m_programBox->text();
    // The seconds stay text here. Whether they form a number is judged by the wizard's refusal
    // check, not by this page.
    values.seconds = m_secondsBox->text();
    values.answerFile = m_answerFileBox->text();
    return values;
}

void ProgramAnswerPage::setAnswer(const Answer &answer)
{
    m_programBox->setText(answer.program);
    m_secondsBox->setText(answer.seconds);
    m_answerFileBox->setText(answer.answerFile);
}

// --- download --------------------------------------------------------------------------

DownloadAnswerPage::DownloadAnswerPage(CommandWizard &wizard, QWidget *parent)
    : AnswerPage(wizard, parent)
{
    m_urlLabel = named(new QLabel(QStringLiteral("Введите ссылку на файл:"), this), Controls::UrlLabel);
    m_urlBox = named(new QLineEdit(this), Controls::UrlBox);
    m_extensionsNote = named(new QLabel(ExtensionsNote, this), Controls::ExtensionsLabel);
    m_timeoutNote = named(
        new QLabel(QStringLiteral("Если программа не смогла скачать файл в течении 20 секунд, то команда "
                                  "обрывается и посылается ответ пользователю, что файл не может быть "
                                  "обработан."),
                   this),
        Controls::TimeoutLabel);
    m_timeoutNote->setWordWrap(true);
    m_saveButton = saveButton(Controls::SaveButton);
    auto *layout = new QVBoxLayout(this);
    // The casts give the initializer list a single element type, since labels and a line edit are
    // mixed in it.
    for (QWidget *widget : {static_cast<QWidget *>(m_urlLabel), static_cast<QWidget *>(m_urlBox),
                            static_cast<QWidget *>(m_extensionsNote), static_cast<QWidget *>(m_timeoutNote)})
        layout->addWidget(widget);
    // The stretch keeps the save button at the bottom while the notes stay at the top.
    layout->addStretch(1);
    layout->addWidget(m_saveButton, 0, Qt::AlignRight);
}

Answer DownloadAnswerPage::answer() const
{
    Answer values;
    values.kind = AnswerKind::Download;
    values.url = m_urlBox->text();
    return values;
}

void DownloadAnswerPage::setAnswer(const Answer &answer)
{
    m_urlBox->setText(answer.url);
}

// --- random ----------------------------------------------------------------------------

RandomAnswerPage::RandomAnswerPage(CommandWizard &wizard, QWidget *parent)
    : AnswerPage(wizard, parent)
{
    m_separatorLabel =
        named(new QLabel(QStringLiteral("Разделитель между ответами:"), this), Controls::SeparatorLabel);
    m_separatorBox = named(new QLineEdit(this), Controls::SeparatorBox);
    m_countLabel =
        named(new QLabel(QStringLiteral("Кол-во посылаемых ответов:"), this), Controls::CountLabel);
    // This "1" only shows until setAnswer at the end of the constructor overwrites it with the
    // default Answer's count.
    m_countBox = named(new QLineEdit(QStringLiteral("1"), this), Controls::CountBox);
    m_separatorWarning = named(
        new QLabel(QStringLiteral("Не рекомендуется ипользовать \"====\" в сообщениях, т.к. может привести "
                                  "к сбоям"),
                   this),
        Controls::SeparatorWarning);
    m_separatorWarning->setWordWrap(true);
    // Both options have the page as parent, so Qt's auto-exclusivity makes them one either-or
    // choice.
    m_fromFileOption = named(new QRadioButton(QStringLiteral("Использовать файл в качестве ответов"), this),
                             Controls::FileOption);
    m_fileFrame = named(new QWidget(this), Controls::FileFrame);
    m_fileLabel =
        named(new QLabel(QStringLiteral("Добавить текст из файла:"), m_fileFrame), Controls::FileLabel);
    m_fileBox = named(new QLineEdit(m_fileFrame), Controls::FileBox);
    m_browseButton =
        named(new QPushButton(QStringLiteral("Использовать файл..."), m_fileFrame), Controls::BrowseButton);
    m_fileExtensionsNote = named(new QLabel(ExtensionsNote, m_fileFrame), Controls::FileExtensionsLabel);
    m_inRecordOption =
        named(new QRadioButton(QStringLiteral("Использовать текствое поле"), this), Controls::InRecordOption);
    m_textFrame = named(new QWidget(this), Controls::TextFrame);
    m_answersEdit = named(new QPlainTextEdit(m_textFrame), Controls::AnswersEdit);
    m_answersEdit->setTabChangesFocus(true);
    m_answersEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_saveButton = saveButton(Controls::SaveButton);

    auto *fileBox = new QGridLayout(m_fileFrame);
    // The 16-pixel left margin indents each frame under the option that controls it.
    fileBox->setContentsMargins(16, 0, 0, 0);
    fileBox->addWidget(m_fileLabel, 0, 0, 1, 2);
    fileBox->addWidget(m_fileBox, 1, 0);
    fileBox->addWidget(m_browseButton, 1, 1);
    fileBox->addWidget(m_fileExtensionsNote, 2, 0, 1, 2);
    auto *textBox = new QVBoxLayout(m_textFrame);
    textBox->setContentsMargins(16, 0, 0, 0);
    textBox->addWidget(m_answersEdit);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_separatorLabel, 0, 0);
    layout->addWidget(m_separatorBox, 0, 1);
    layout->addWidget(m_countLabel, 1, 0);
    layout->addWidget(m_countBox, 1, 1);
    layout->addWidget(m_separatorWarning, 2, 0, 1, 2);
    layout->addWidget(m_fromFileOption, 3, 0, 1, 2);
    layout->addWidget(m_fileFrame, 4, 0, 1, 2);
    layout->addWidget(m_inRecordOption, 5, 0, 1, 2);
    layout->addWidget(m_textFrame, 6, 0, 1, 2);
    // Row 6 holds the answers text, so it takes the spare height when the page grows.
    layout->setRowStretch(6, 1);
    layout->addWidget(m_saveButton, 7, 0, 1, 2, Qt::AlignRight);

    connect(m_fromFileOption, &QRadioButton::clicked, this, &RandomAnswerPage::useAnswersFile);
    // clicked, not toggled, fires only on the operator's clicks. setAnswer calls the two slots
    // directly to make the same change.
    connect(m_inRecordOption, &QRadioButton::clicked, this, &RandomAnswerPage::useAnswersText);
    connect(m_browseButton, &QPushButton::clicked, this, [this] { pickFileInto(m_fileBox); });
    // The design values come from a plain Answer of kind Random. Passing it through setAnswer
    // makes the page start exactly as setAnswer(Answer()) would show it, radio choice included.
    Answer design;
    design.kind = AnswerKind::Random;
    setAnswer(design);
}

void RandomAnswerPage::useAnswersFile()
{
    // Also called from setAnswer, so the option is checked here and not only by the click.
    m_fromFileOption->setChecked(true);
    m_fileFrame->setEnabled(true);
    m_textFrame->setEnabled(false);
}

void RandomAnswerPage::useAnswersText()
{
    m_inRecordOption->setChecked(true);
    m_textFrame->setEnabled(true);
    m_fileFrame->setEnabled(false);
}

Answer RandomAnswerPage::answer() const
{
    Answer values;
    values.kind = AnswerKind::Random;
    values.separator = m_separatorBox->text();
    values.count = m_countBox->text();
    // Both the file path and the typed answers are read whichever option is checked;
    // answersInRecord tells the wizard which of them applies.
    values.answersInRecord = m_inRecordOption->isChecked();
    values.answersPath = m_fileBox->text();
    values.answers = CommandEditor::fromEditorText(m_answersEdit->toPlainText());
    return values;
}

void RandomAnswerPage::setAnswer(const Answer &answer)
{
    m_separatorBox->setText(answer.separator);
    m_countBox->setText(answer.count);
    m_fileBox->setText(answer.answersPath);
    m_answersEdit->setPlainText(CommandEditor::toEditorText(answer.answers));
    // Every call ends with one option checked and only that option's frame enabled.
    if (answer.answersInRecord)
        useAnswersText();
    else
        useAnswersFile();
}
