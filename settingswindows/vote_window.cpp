/*
 * The vote window and its results window. The constructor builds the question box, the option list
 * and the buttons, then calls load(), which reads the stored vote through VoteSetup and puts the
 * buttons in the editing or running state. Applying copies the question and the list into m_setup
 * and writes them; only a write that succeeds switches the window to running. The results button
 * shows VoteResultsWindow through the WindowHost and fills it, and ending the vote wipes the setup
 * once the operator answers Yes.
 */
#include "settingswindows/vote_window.h"

#include "platform/dialogs.h"
#include "settingswindows/featureboxes.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

VoteWindow::VoteWindow(WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Голосования"));
    m_questionShape = WindowKit::named(new QFrame(this), Controls::QuestionShape);
    m_questionShape->setFrameShape(QFrame::StyledPanel);
    m_optionsShape = WindowKit::named(new QFrame(this), Controls::OptionsShape);
    m_optionsShape->setFrameShape(QFrame::StyledPanel);
    m_line = WindowKit::named(new QFrame(this), Controls::Line);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_questionLabel = WindowKit::named(
        new QLabel(QStringLiteral("Вопрос (предложение и т.д.):"), m_questionShape), Controls::QuestionLabel);
    m_questionEdit = WindowKit::named(new QLineEdit(m_questionShape), Controls::QuestionEdit);
    m_optionsLabel = WindowKit::named(new QLabel(QStringLiteral("Варианты ответов:"), m_optionsShape),
                                      Controls::OptionsLabel);
    m_optionsList = WindowKit::named(new QListWidget(m_optionsShape), Controls::OptionsList);
    // Single selection keeps selectedItems() to at most one item, so deleteSelectedOption()
    // removes exactly the one chosen.
    m_optionsList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addButton =
        WindowKit::named(new QPushButton(QStringLiteral("Добавить"), m_optionsShape), Controls::AddButton);
    m_deleteButton =
        WindowKit::named(new QPushButton(QStringLiteral("Удалить"), m_optionsShape), Controls::DeleteButton);
    m_applyButton =
        WindowKit::named(new QPushButton(QStringLiteral("Применить"), this), Controls::ApplyButton);
    m_resultsButton =
        WindowKit::named(new QPushButton(QStringLiteral("Результаты"), this), Controls::ResultsButton);
    m_endButton =
        WindowKit::named(new QPushButton(QStringLiteral("Закончить голосвание"), this), Controls::EndButton);

    auto *questionLayout = new QVBoxLayout(m_questionShape);
    questionLayout->addWidget(m_questionLabel);
    questionLayout->addWidget(m_questionEdit);
    auto *optionsLayout = new QGridLayout(m_optionsShape);
    optionsLayout->addWidget(m_optionsLabel, 0, 0, 1, 2);
    // The list spans rows 1 to 3 beside Add and Delete; row 3 takes the stretch, so the two
    // buttons stay at the top while the list grows.
    optionsLayout->addWidget(m_optionsList, 1, 0, 3, 1);
    optionsLayout->addWidget(m_addButton, 1, 1);
    optionsLayout->addWidget(m_deleteButton, 2, 1);
    optionsLayout->setRowStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_resultsButton);
    buttons->addWidget(m_endButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_questionShape);
    layout->addWidget(m_optionsShape, 1);
    layout->addWidget(m_line);
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &VoteWindow::addOption);
    connect(m_deleteButton, &QPushButton::clicked, this, &VoteWindow::deleteSelectedOption);
    connect(m_applyButton, &QPushButton::clicked, this, &VoteWindow::startVote);
    connect(m_resultsButton, &QPushButton::clicked, this, &VoteWindow::showResults);
    connect(m_endButton, &QPushButton::clicked, this, &VoteWindow::endVote);
    // This comes last because load() fills and enables controls that must already exist.
    load();
}

void VoteWindow::load()
{
    m_setup.load();
    // The button state is set before the early return, so a window with no running vote still
    // starts in the editing state.
    showRunning(m_setup.running);
    if (!m_setup.running)
        return;
    m_questionEdit->setText(m_setup.question);
    // addItems appends, and load() runs only from the constructor, so the list is still empty
    // here.
    m_optionsList->addItems(m_setup.options);
}

void VoteWindow::showRunning(bool running)
{
    m_addButton->setEnabled(!running);
    m_deleteButton->setEnabled(!running);
    m_applyButton->setEnabled(!running);
    m_resultsButton->setEnabled(running);
    m_endButton->setEnabled(running);
}

QStringList VoteWindow::options() const
{
    QStringList result;
    // The options come out in list order, with row 0 first, which is the order handed to the
    // setup.
    for (int row = 0; row < m_optionsList->count(); ++row)
        result.append(m_optionsList->item(row)->text());
    return result;
}

void VoteWindow::addOption()
{
    // An empty answer, a cancelled box's too, is an option like any other.
    m_optionsList->addItem(Dialogs::instance().input(QStringLiteral("Вариант ответа"),
                                                     QStringLiteral("Введите новый вариант ответа")));
}

void VoteWindow::deleteSelectedOption()
{
    const QList<QListWidgetItem *> selected = m_optionsList->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem only detaches the item from the list; the delete frees it.
    delete m_optionsList->takeItem(m_optionsList->row(selected.first()));
}

void VoteWindow::startVote()
{
    m_setup.question = m_questionEdit->text();
    m_setup.options = options();
    const VoteSetup::Result applied = m_setup.apply();
    // A refused setup writes nothing and leaves the window editable, so the operator can take the
    // separator out and apply again.
    if (applied.outcome == VoteSetup::Outcome::Unstorable) {
        FeatureBoxes::showError(SeparatorRefusal);
        return;
    }
    // A failed write also leaves the window editable; applied.error carries the failure text for
    // the box.
    if (applied.outcome == VoteSetup::Outcome::WriteFailed) {
        FeatureBoxes::showWriteFailure(applied.error);
        return;
    }
    // Results and End become usable only from this point.
    showRunning(true);
}

void VoteWindow::showResults()
{
    // The text is built before the window is shown; if show() returns null, the text is dropped.
    const QString text = VoteSetup::resultsText();
    if (auto *results = m_windows.show<VoteResultsWindow>())
        results->setText(text);
}

void VoteWindow::endVote()
{
    const Dialogs::Button answer = Dialogs::instance().message(
        QStringLiteral("Удаление резульатов"),
        QStringLiteral("Вы хотите закончить голосвание? Это приведёт к полному удалению всех настроек и "
                       "результатов, Вы подтверждаете удаление?"),
        Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
    // Any answer other than Yes, closing the box included, leaves the vote and its files
    // untouched.
    if (answer != Dialogs::Button::Yes)
        return;
    // The files go first; the fields are then emptied so the window no longer shows the ended
    // vote.
    m_setup.end();
    m_deleteButton->setEnabled(false);
    m_applyButton->setEnabled(false);
    m_optionsList->clear();
    m_questionEdit->clear();
}

VoteResultsWindow::VoteResultsWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Результаты голосваний"));
    m_resultsBox = WindowKit::named(new QPlainTextEdit(this), Controls::ResultsBox);
    // Tab moves the focus on instead of typing a tab into the results.
    m_resultsBox->setTabChangesFocus(true);
    // No wrapping, so each result line stays on one line; the horizontal bar reaches the long
    // ones.
    m_resultsBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_resultsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_resultsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    // Zero margins let the box fill the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_resultsBox);
}

void VoteResultsWindow::setText(const QString &text)
{
    FeatureBoxes::setBoxText(m_resultsBox, text);
}

QString VoteResultsWindow::text() const
{
    return FeatureBoxes::boxText(m_resultsBox);
}
