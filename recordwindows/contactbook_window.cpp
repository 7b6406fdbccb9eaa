/*
 * Runs the contact book's two windows. ContactBookWindow shows the book through a ContactListModel
 * in a tree view and enables change and delete after a click in the list. It opens the entry
 * window through the WindowHost for adding and changing, and sends removal and search to the
 * ContactBook directly. ContactEntryWindow keeps its mode in the save button's caption and the
 * line being changed in a hidden label, so startAdding or startChanging must run before a save.
 * Each save reports any result other than Done in a message box.
 */
#include "recordwindows/contactbook_window.h"

#include "core/vbvalues.h"
#include "platform/dialogs.h"
#include "records/contactlistmodel.h"
#include "storage/textfile.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using WindowKit::named;

// --- ContactBookWindow -------------------------------------------------------------------

const QString ContactBookWindow::SearchPrompt =
    QStringLiteral("Человек с такими данными найден.\r\n"
                   "Выберите действие:\r\n"
                   "1 - просомтреть/редактировать данные контакта\r\n"
                   "2 - удалить контакт\r\n"
                   "3 - продолжить поиск");

// Change and delete start disabled; only the event filter on the list's viewport turns them on.
ContactBookWindow::ContactBookWindow(ContactBook &book, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_book(book)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Контактная книга"));
    m_searchLabel =
        named(new QLabel(QStringLiteral("Введите номер который хотите найти:"), this), Controls::SearchLabel);
    m_searchEdit = named(new QLineEdit(this), Controls::SearchBox);
    m_byNameOption = named(new QRadioButton(QStringLiteral("Искать по ФИО"), this), Controls::ByNameOption);
    m_byNumberOption =
        named(new QRadioButton(QStringLiteral("Искать по ICQ номеру"), this), Controls::ByNumberOption);
    m_searchButton = named(new QPushButton(QStringLiteral("Поиск"), this), Controls::SearchButton);
    m_contactsList = named(new QTreeView(this), Controls::ContactsList);
    // The model is parented to the list, so it is deleted with it, and it is built on the same
    // ContactBook this window changes.
    m_model = new ContactListModel(m_book, m_contactsList);
    m_contactsList->setModel(m_model);
    m_contactsList->setRootIsDecorated(false);
    m_contactsList->setItemsExpandable(false);
    m_contactsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are laid out only when shown.
    m_contactsList->setUniformRowHeights(true);
    m_contactsList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_contactsList->viewport()->installEventFilter(this);
    // Each heading whole: "Домашний адрес" is wider than the default column.
    QHeaderView *header = m_contactsList->header();
    // Each column gets the larger of the default section width and its heading's hint; a default
    // of 100 and a hint of 130 give 130.
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_contactsList->setColumnWidth(
            column, std::max(header->defaultSectionSize(), header->sectionSizeHint(column)));
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    m_changeButton = named(new QPushButton(QStringLiteral("Изменить"), this), Controls::ChangeButton);
    m_removeButton = named(new QPushButton(QStringLiteral("Удалить"), this), Controls::RemoveButton);
    m_changeButton->setEnabled(false);
    m_removeButton->setEnabled(false);

    auto *search = new QGridLayout;
    search->addWidget(m_searchLabel, 0, 0, 1, 3);
    search->addWidget(m_searchEdit, 1, 0, 1, 2);
    search->addWidget(m_searchButton, 1, 2);
    search->addWidget(m_byNameOption, 2, 0);
    search->addWidget(m_byNumberOption, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_changeButton);
    buttons->addWidget(m_removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_contactsList, 1);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(m_addButton, &QPushButton::clicked, this, &ContactBookWindow::addContact);
    connect(m_changeButton, &QPushButton::clicked, this, &ContactBookWindow::changeSelectedContact);
    connect(m_removeButton, &QPushButton::clicked, this, &ContactBookWindow::removeSelectedContact);
    connect(m_searchButton, &QPushButton::clicked, this, &ContactBookWindow::searchContacts);
    WindowKit::pressOnEnter(m_searchEdit, m_searchButton);

    // The contacts folder is ensured at construction, before any add or search uses the file.
    TextFile::ensureFolder(ContactBook::FolderPath);
}

// Sums the current column widths and adds the list's frame, a scroll bar and the layout's side
// margins, never going below QWidget's own width; the height is QWidget's.
QSize ContactBookWindow::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    const QHeaderView *header = m_contactsList->header();
    int columns = 0;
    for (int column = 0; column < m_model->columnCount(); ++column)
        columns += header->sectionSize(column);
    // The list's frame, a vertical scroll bar once the book is long, and the margins.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_contactsList);
    // listExtra is the part of the list's width outside its viewport; the larger of it and the
    // bare frame is used, so the frame is always counted.
    const int listExtra = m_contactsList->width() - m_contactsList->viewport()->width();
    const int frame = 2 * m_contactsList->frameWidth();
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // Example: columns of 150, 200 and 250 give 600; with a frame of 2, listExtra 0, a scroll bar
    // of 16 and margins of 11 and 11, the width is 640.
    const int wanted = columns + std::max(frame, listExtra) + scrollBar + margins.left() + margins.right();
    return QSize(std::max(own.width(), wanted), own.height());
}

void ContactBookWindow::refill()
{
    m_model->reload();
}

// Only mouse releases on the list's viewport are acted on, and the base filter's result is
// returned, so the event is not consumed here.
bool ContactBookWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contactsList->viewport() && event->type() == QEvent::MouseButtonRelease)
        enableButtonsByFirstRow();
    return QWidget::eventFilter(watched, event);
}

// The buttons follow whether row 0 has a ФИО, not which row was clicked; a first row with an empty
// ФИО keeps both disabled.
void ContactBookWindow::enableButtonsByFirstRow()
{
    const bool enable = !m_model->fioAt(0).isEmpty();
    m_changeButton->setEnabled(enable);
    m_removeButton->setEnabled(enable);
}

// With single selection there is at most one row; with none, the result is empty and the change
// and delete handlers do nothing.
std::optional<ContactEntry> ContactBookWindow::selectedEntry() const
{
    const QModelIndexList selected = m_contactsList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->entryAt(selected.first().row());
}

// When show returns a window it is put into add mode; a null from show does nothing.
void ContactBookWindow::addContact()
{
    if (auto *entry = m_windows.show<ContactEntryWindow>(QLatin1String(ContactEntryWindow::RosterKey)))
        entry->startAdding();
}

void ContactBookWindow::changeSelectedContact()
{
    if (const std::optional<ContactEntry> entry = selectedEntry())
        openEntryWindow(*entry);
}

void ContactBookWindow::openEntryWindow(const ContactEntry &entry)
{
    if (auto *window = m_windows.show<ContactEntryWindow>(QLatin1String(ContactEntryWindow::RosterKey)))
        window->startChanging(entry);
}

void ContactBookWindow::removeSelectedContact()
{
    if (const std::optional<ContactEntry> entry = selectedEntry())
        removeEntry(*entry);
}

// Both the line and the contact read from it go to remove. Only WriteFailed reloads the list here,
// and no result is reported to the user.
void ContactBookWindow::removeEntry(const ContactEntry &entry)
{
    const ContactBook::Result result = m_book.remove(entry.line, entry.contact);
    if (result == ContactBook::Result::WriteFailed)
        refill();
    if (m_model->rowCount() == 0) {
        m_changeButton->setEnabled(false);
        m_removeButton->setEnabled(false);
    }
}

void ContactBookWindow::searchContacts()
{
    // Any state but the ФИО option checked, including neither option checked, searches by number.
    const ContactBook::Key key = m_byNameOption->isChecked() ? ContactBook::Key::Fio : ContactBook::Key::Uin;
    const QString text = m_searchEdit->text();
    int after = 0;
    while (const std::optional<ContactEntry> hit = ContactBook::find(text, key, after)) {
        const QString answer = Dialogs::instance().input(SearchTitle, SearchPrompt, QStringLiteral("3"));
        // Cancel ends the search.
        if (answer.isEmpty())
            return;
        // The answer is read as a number: 1 opens the hit, 2 deletes it, and anything else, such
        // as 3, 5 or a word, moves on past that hit.
        const std::optional<double> choice = VbValues::toNumber(answer);
        if (choice && *choice == 1) {
            openEntryWindow(*hit);
            return;
        }
        if (choice && *choice == 2) {
            removeEntry(*hit);
            return;
        }
        after = hit->line;
    }
    // A missing or empty book ends without a message (its bytes, not decoded).
    if (TextFile::readBytes(ContactBook::FilePath).isEmpty())
        return;
    // This message also shows when nothing matched at all, as long as the file holds any bytes.
    Dialogs::instance().message(SearchTitle, NothingMore, Dialogs::Icon::Information);
}

// --- ContactEntryWindow ------------------------------------------------------------------

ContactEntryWindow::ContactEntryWindow(ContactBook &book, QWidget *parent)
    : QWidget(parent)
    , m_book(book)
{
    // Builds seven label and box pairs and the save button; the button starts with the add
    // caption, so a fresh window adds.
    setWindowTitle(QStringLiteral("Добалвение контакта"));
    m_fioLabel = named(new QLabel(QStringLiteral("ФИО          :"), this), Controls::FioLabel);
    m_numberLabel = named(new QLabel(QStringLiteral("ICQ номер  :"), this), Controls::NumberLabel);
    m_phoneLabel = named(new QLabel(QStringLiteral("Телефон    :"), this), Controls::PhoneLabel);
    m_emailLabel = named(new QLabel(QStringLiteral("e-mail         :"), this), Controls::EmailLabel);
    m_ageLabel = named(new QLabel(QStringLiteral("Возраст     :"), this), Controls::AgeLabel);
    m_workLabel = named(new QLabel(QStringLiteral("Работа       :"), this), Controls::WorkLabel);
    m_addressLabel = named(new QLabel(QStringLiteral("Дом. адрес:"), this), Controls::AddressLabel);
    m_fioEdit = named(new QLineEdit(this), Controls::FioBox);
    m_numberEdit = named(new QLineEdit(this), Controls::NumberBox);
    m_phoneEdit = named(new QLineEdit(this), Controls::PhoneBox);
    m_emailEdit = named(new QLineEdit(this), Controls::EmailBox);
    m_ageEdit = named(new QLineEdit(this), Controls::AgeBox);
    m_workEdit = named(new QLineEdit(this), Controls::WorkBox);
    m_addressEdit = named(new QLineEdit(this), Controls::AddressBox);
    // The hidden line label starts out holding its own control name, which toInt can't parse, so a
    // change save before startChanging reports Moved.
    m_lineLabel = named(new QLabel(QLatin1String(Controls::LineLabel), this), Controls::LineLabel);
    m_lineLabel->hide();
    m_saveButton = named(new QPushButton(AddCaption, this), Controls::SaveButton);

    auto *grid = new QGridLayout(this);
    const QList<QPair<QLabel *, QLineEdit *>> rows = {
        {m_fioLabel, m_fioEdit},        {m_numberLabel, m_numberEdit}, {m_phoneLabel, m_phoneEdit},
        {m_emailLabel, m_emailEdit},    {m_ageLabel, m_ageEdit},       {m_workLabel, m_workEdit},
        {m_addressLabel, m_addressEdit}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(rows.at(row).first, row, 0);
        grid->addWidget(rows.at(row).second, row, 1);
    }
    grid->addWidget(m_saveButton, int(rows.size()), 0, 1, 2);

    connect(m_saveButton, &QPushButton::clicked, this, &ContactEntryWindow::saveContact);
}

// The values must follow Contact's member order, the same order setBoxes reads them back in: ФИО,
// number, phone, e-mail, age, work, address.
Contact ContactEntryWindow::boxes() const
{
    return {m_fioEdit->text(), m_numberEdit->text(), m_phoneEdit->text(),  m_emailEdit->text(),
            m_ageEdit->text(), m_workEdit->text(),   m_addressEdit->text()};
}

void ContactEntryWindow::setBoxes(const Contact &contact)
{
    m_fioEdit->setText(contact.fio);
    m_numberEdit->setText(contact.uin);
    m_phoneEdit->setText(contact.phone);
    m_emailEdit->setText(contact.email);
    m_ageEdit->setText(contact.age);
    m_workEdit->setText(contact.work);
    m_addressEdit->setText(contact.address);
}

void ContactEntryWindow::startAdding()
{
    setBoxes(Contact());
    m_fioEdit->setEnabled(true);
    // The line label goes back to the unparsable control name and m_original is cleared, so no
    // earlier change carries over.
    m_lineLabel->setText(QLatin1String(Controls::LineLabel));
    m_original = Contact();
    m_saveButton->setText(AddCaption);
}

void ContactEntryWindow::startChanging(const ContactEntry &entry)
{
    // The line number goes into the hidden label for saveContact to parse; the ФИО box stays
    // locked while changing.
    m_lineLabel->setText(QString::number(entry.line));
    m_fioEdit->setEnabled(false);
    setBoxes(entry.contact);
    m_original = entry.contact;
    m_saveButton->setText(ChangeCaption);
}

void ContactEntryWindow::saveContact()
{
    const Contact contact = boxes();
    // Starts as Moved, so a line label that is not a number reports the edit as not saved.
    ContactBook::Result result = ContactBook::Result::Moved;
    // The mode is read back from the caption, so AddCaption and the captions set by startAdding
    // and startChanging must stay in step.
    if (m_saveButton->text() == AddCaption) {
        result = m_book.add(contact);
    } else {
        bool ok = false;
        const int line = m_lineLabel->text().toInt(&ok);
        if (ok)
            result = m_book.change(line, m_original, contact);
        // A second save rewrites the same line again.
        if (result == ContactBook::Result::Done)
            m_original = contact;
    }
    // Every save that wrote nothing says why; the boxes keep the edit.
    switch (result) {
    case ContactBook::Result::Done:
        break;
    case ContactBook::Result::Duplicate:
        // Every case uses the same title: the information icon for data the user can correct, the
        // warning icon for saves that were lost.
        Dialogs::instance().message(DuplicateTitle, Duplicate, Dialogs::Icon::Information);
        break;
    case ContactBook::Result::InvalidField:
        Dialogs::instance().message(DuplicateTitle, InvalidField, Dialogs::Icon::Information);
        break;
    case ContactBook::Result::Moved:
        Dialogs::instance().message(DuplicateTitle, Moved, Dialogs::Icon::Warning);
        break;
    case ContactBook::Result::WriteFailed:
        Dialogs::instance().message(DuplicateTitle, NotWritten, Dialogs::Icon::Warning);
        break;
    }
}
