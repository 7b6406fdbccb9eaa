/*
 * Shows the list of bot numbers that users are passed to, with buttons to add, remove and store,
 * on top of a BotNumbers model held in m_numbers. Unlike the other pages it implements the
 * SettingsPage calls itself, handing load, save, defaults and hasChanged to the model. Every
 * change of the model's rows rebuilds the list and signals changed. The list widget is only a
 * view: row i of the widget is row i of the model.
 */
#include "settingswindows/bot_numbers_page.h"

#include "platform/dialogs.h"
#include "settingswindows/pagecontrols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageControls;

BotNumbersPage::BotNumbersPage(QWidget *parent)
    : SettingsPage(parent)
{
    m_frame = shape(Controls::Frame, this);

    m_title = title(Controls::Title, QStringLiteral("Распределение"), m_frame);

    m_topLine = line(Controls::TopLine, m_frame);

    m_intro = label(Controls::Intro,
                    QStringLiteral("Введите ICQ номера на которые сервер будет переводить пользователей. "
                                   "Эта функция сделана для разгрузки сервера и его зависания."),
                    m_frame);

    m_numbersList = new QListWidget(m_frame);
    m_numbersList->setObjectName(QLatin1String(Controls::NumbersList));
    // Single selection, so removeSelectedNumber has at most one row to take.
    m_numbersList->setSelectionMode(QAbstractItemView::SingleSelection);

    m_addButton = button(Controls::AddButton, QStringLiteral("Добавить"), m_frame);
    m_removeButton = button(Controls::RemoveButton, QStringLiteral("Удалить"), m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    m_bottomLine = line(Controls::BottomLine, m_frame);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_applyButton);

    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    inner->addWidget(m_numbersList, 1);
    inner->addWidget(m_bottomLine);
    inner->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    // The list follows the model through rowsChanged alone; add and remove never touch the widget
    // directly.
    connect(&m_numbers, &BotNumbers::rowsChanged, this, &BotNumbersPage::showRows);
    connect(&m_numbers, &BotNumbers::rowsChanged, this, &SettingsPage::changed);
    connect(m_numbersList, &QListWidget::itemSelectionChanged, this, &BotNumbersPage::followSelection);
    connect(m_addButton, &QPushButton::clicked, this, &BotNumbersPage::addBotNumber);
    connect(m_removeButton, &QPushButton::clicked, this, &BotNumbersPage::removeSelectedNumber);
    connect(m_applyButton, &QPushButton::clicked, this, &BotNumbersPage::storeSettings);

    // Fills the list once, which also disables "Удалить" while nothing is selected.
    showRows();
}

void BotNumbersPage::load()
{
    m_numbers.load();
}

SettingsPage::SaveResult BotNumbersPage::save()
{
    const BotNumbers::SaveResult saved = m_numbers.save();
    switch (saved.outcome) {
    case BotNumbers::SaveOutcome::Saved:
        break;
    case BotNumbers::SaveOutcome::EmptyList:
        // An empty list is refused, not written; a write failure carries the model's error text
        // into the message.
        return SaveResult::refused(ErrorTitle, EmptyListText);
    case BotNumbers::SaveOutcome::WriteFailed:
        return SaveResult::failed(ErrorTitle, WriteFailedText.arg(saved.error));
    }
    return SaveResult::saved(SavedTitle, SavedText);
}

void BotNumbersPage::defaults()
{
    m_numbers.defaults();
}

bool BotNumbersPage::hasChanged() const
{
    return m_numbers.hasChanged();
}

void BotNumbersPage::addBotNumber()
{
    // Both boxes are asked, as the operator expects the pair. A refused pair is passed
    // over without a word, as the page always did; the outcome is still there for tests.
    const QString number = Dialogs::instance().input(NumberTitle, NumberPrompt);
    // Both prompts always run, even when the first one comes back empty; the model decides whether
    // the pair is taken.
    const QString password = Dialogs::instance().input(PasswordTitle, PasswordPrompt);
    m_lastAdd = m_numbers.add(number, password);
}

void BotNumbersPage::removeSelectedNumber()
{
    const QList<QListWidgetItem *> selected = m_numbersList->selectedItems();
    if (selected.isEmpty())
        return;
    // The widget row doubles as the model index because showRows builds the items in rowTexts
    // order.
    m_numbers.remove(m_numbersList->row(selected.constFirst()));
}

void BotNumbersPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void BotNumbersPage::showRows()
{
    // clear() drops the selection, so followSelection runs afterwards to disable "Удалить" again.
    m_numbersList->clear();
    m_numbersList->addItems(m_numbers.rowTexts());
    followSelection();
}

void BotNumbersPage::followSelection()
{
    m_removeButton->setEnabled(!m_numbersList->selectedItems().isEmpty());
}
