#include "recordwindows/blacklist_windows.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "platform/dialogs.h"
#include "records/blacklistmodel.h"
#include "records/datepicker.h"
#include "recordwindows/calendar_window.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

using WindowKit::named;

// --- BlacklistEntryWindow --------------------------------------------------------------

BlacklistEntryWindow::BlacklistEntryWindow(BlacklistBook &blacklist, DatePicker &picker, WindowHost &windows,
                                           QWidget *parent)
    : QWidget(parent)
    , m_blacklist(blacklist)
    , m_picker(picker)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Добавление в чёрный список"));
    m_numberLabel = named(new QLabel(QStringLiteral("UIN                :"), this), Controls::NumberLabel);
    m_numberEdit = named(new QLineEdit(this), Controls::NumberBox);
    m_untilLabel = named(new QLabel(QStringLiteral("Забанить до   :"), this), Controls::UntilLabel);
    m_untilEdit = named(new QLineEdit(this), Controls::UntilBox);
    m_pickDateButton = named(new QPushButton(QStringLiteral("Выбрать дату"), this), Controls::PickDateButton);
    m_reasonLabel = named(new QLabel(QStringLiteral("Причина         :"), this), Controls::ReasonLabel);
    m_reasonEdit = named(new QLineEdit(this), Controls::ReasonBox);
    // A reason of a hand-edited file may be longer than a line box keeps by default: a
    // change must not cut it.
    m_reasonEdit->setMaxLength(std::numeric_limits<int>::max());
    m_saveButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::SaveButton);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_numberLabel, 0, 0);
    grid->addWidget(m_numberEdit, 0, 1, 1, 2);
    grid->addWidget(m_untilLabel, 1, 0);
    grid->addWidget(m_untilEdit, 1, 1);
    grid->addWidget(m_pickDateButton, 1, 2);
    grid->addWidget(m_reasonLabel, 2, 0);
    grid->addWidget(m_reasonEdit, 2, 1, 1, 2);
    grid->addWidget(m_saveButton, 3, 0, 1, 3);

    connect(m_saveButton, &QPushButton::clicked, this, &BlacklistEntryWindow::saveEntry);
    connect(m_pickDateButton, &QPushButton::clicked, this, &BlacklistEntryWindow::pickDate);

    m_untilEdit->setText(DateTexts::dateText(Clock::instance().today().addDays(1)));
}

void BlacklistEntryWindow::openForChange(const BlacklistBook::Row &row)
{
    m_numberEdit->setEnabled(false);
    m_numberEdit->setText(row.number);
    m_untilEdit->setText(row.until);
    m_reasonEdit->setText(row.reason);
    m_saveButton->setText(QStringLiteral("Изменить"));
}

void BlacklistEntryWindow::openForChatMember(const QString &number)
{
    // Whatever entry the window showed, the member is added: a change of another
    // number would write nothing.
    m_saveButton->setText(QStringLiteral("Добавить"));
    m_numberEdit->setText(number);
    m_numberEdit->setEnabled(false);
    m_untilEdit->setText(DateTexts::dateText(Clock::instance().today().addDays(1)));
    m_reasonEdit->setText(ChatReason);
}

void BlacklistEntryWindow::setPickedDate(const QString &dateText)
{
    m_untilEdit->setText(dateText);
}

void BlacklistEntryWindow::saveEntry()
{
    const auto mode = m_saveButton->text() == QStringLiteral("Добавить") ? BlacklistBook::SaveMode::Add
                                                                         : BlacklistBook::SaveMode::Change;
    switch (m_blacklist.save(mode, m_numberEdit->text(), m_untilEdit->text(), m_reasonEdit->text())) {
    case BlacklistBook::SaveOutcome::FieldsMissing:
        Dialogs::instance().message(QStringLiteral("Ошибка"), BlacklistBook::FieldsMissingText);
        break;
    case BlacklistBook::SaveOutcome::NotEncodable:
        Dialogs::instance().message(QStringLiteral("Ошибка"), BlacklistBook::NotEncodableText);
        break;
    case BlacklistBook::SaveOutcome::NumberListed:
        Dialogs::instance().message(QStringLiteral("Чёрный список"), BlacklistBook::NumberListedText);
        break;
    case BlacklistBook::SaveOutcome::NotListed:
        Dialogs::instance().message(QStringLiteral("Чёрный список"), BlacklistBook::NotListedText);
        break;
    case BlacklistBook::SaveOutcome::NotWritten:
        Dialogs::instance().message(QStringLiteral("Ошибка"), BlacklistBook::NotWrittenText,
                                    Dialogs::Icon::Warning);
        break;
    case BlacklistBook::SaveOutcome::Saved:
        break;
    }
}

void BlacklistEntryWindow::pickDate()
{
    m_picker.request(DatePicker::Requester::BlacklistEntry);
    m_windows.show<CalendarWindow>(QLatin1String(CalendarWindow::RosterKey));
}

// --- BlacklistWindow -------------------------------------------------------------------

BlacklistWindow::BlacklistWindow(BlacklistBook &blacklist, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_blacklist(blacklist)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Чёрный список"));
    m_entriesView = named(new QTreeView(this), Controls::EntriesView);
    m_model = new BlacklistModel(blacklist, m_entriesView);
    m_entriesView->setModel(m_model);
    m_entriesView->setRootIsDecorated(false);
    m_entriesView->setItemsExpandable(false);
    m_entriesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_entriesView->setUniformRowHeights(true);
    m_entriesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_searchLabel =
        named(new QLabel(QStringLiteral("Введите номер который хотите найти:"), this), Controls::SearchLabel);
    m_searchEdit = named(new QLineEdit(this), Controls::SearchBox);
    m_searchButton = named(new QPushButton(QStringLiteral("Поиск"), this), Controls::SearchButton);
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    m_changeButton = named(new QPushButton(QStringLiteral("Изменить"), this), Controls::ChangeButton);
    m_removeButton = named(new QPushButton(QStringLiteral("Удалить"), this), Controls::RemoveButton);
    m_changeButton->setEnabled(false);
    m_removeButton->setEnabled(false);

    auto *search = new QHBoxLayout;
    search->addWidget(m_searchLabel);
    search->addWidget(m_searchEdit, 1);
    search->addWidget(m_searchButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_changeButton);
    buttons->addWidget(m_removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_entriesView, 1);
    layout->addLayout(search);
    layout->addLayout(buttons);

    connect(m_entriesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BlacklistWindow::updateButtons);
    connect(m_addButton, &QPushButton::clicked, this, &BlacklistWindow::addEntry);
    connect(m_changeButton, &QPushButton::clicked, this, &BlacklistWindow::changeSelectedEntry);
    connect(m_removeButton, &QPushButton::clicked, this, &BlacklistWindow::removeSelectedEntry);
    connect(m_searchButton, &QPushButton::clicked, this, &BlacklistWindow::searchNumber);
    WindowKit::pressOnEnter(m_searchEdit, m_searchButton);
    // A delete leaves no row selected (the view would move the selection onto the next
    // row), and the buttons follow.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_entriesView->selectionModel()->clear();
        updateButtons();
    });

    updateButtons();
}

void BlacklistWindow::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    m_entriesView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    m_entriesView->scrollTo(index);
}

int BlacklistWindow::selectedRow() const
{
    const QModelIndexList selected = m_entriesView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    const int row = selected.first().row();
    return row >= 0 && row < m_model->rowCount() ? row : -1;
}

void BlacklistWindow::updateButtons()
{
    const std::optional<BlacklistBook::Row> row = m_model->rowAt(selectedRow());
    const bool chosen = row && !row->number.isEmpty();
    // A chat ban is changed by the chat's own commands, never through the entry window.
    m_changeButton->setEnabled(chosen && !row->chatBan);
    m_removeButton->setEnabled(chosen);
}

void BlacklistWindow::addEntry()
{
    m_windows.show<BlacklistEntryWindow>(QLatin1String(BlacklistEntryWindow::RosterKey));
}

void BlacklistWindow::openForChange(const BlacklistBook::Row &row)
{
    if (BlacklistEntryWindow *entry =
            m_windows.show<BlacklistEntryWindow>(QLatin1String(BlacklistEntryWindow::RosterKey)))
        entry->openForChange(row);
}

void BlacklistWindow::changeSelectedEntry()
{
    const std::optional<BlacklistBook::Row> row = m_model->rowAt(selectedRow());
    if (row && !row->chatBan)
        openForChange(*row);
}

void BlacklistWindow::removeSelectedEntry()
{
    const std::optional<BlacklistBook::Row> row = m_model->rowAt(selectedRow());
    if (!row)
        return;
    // The row leaves the list once its file was written.
    m_blacklist.remove(*row);
}

void BlacklistWindow::searchNumber()
{
    const QString title = QStringLiteral("Поиск");
    const QString number = m_searchEdit->text();
    int from = 0;
    while (const std::optional<int> found = m_model->find(number, from)) {
        const BlacklistBook::Row row = m_model->rowAt(*found).value_or(BlacklistBook::Row{});
        bool isNumber = false;
        const int answer =
            Dialogs::instance().input(title, BlacklistBook::searchPrompt()).trimmed().toInt(&isNumber);
        if (isNumber && answer == 1) {
            if (row.chatBan) {
                // A chat ban is only shown: its row is selected.
                selectRow(*found);
            } else {
                openForChange(row);
            }
            return;
        }
        if (isNumber && answer == 2) {
            m_blacklist.remove(row);
            return;
        }
        from = *found + 1;
    }
    Dialogs::instance().message(title, BlacklistBook::NotFoundText);
}
