/*
 * Lists the visible-list numbers from VisibleList and lets the operator add one through an input
 * dialog or remove the selected one. Adding appends to the widget only an entry that
 * VisibleList::add reports as added, so the list and the file match without a reload. Removing
 * rereads the whole list after VisibleList::remove.
 */
#include "recordwindows/visiblelist_window.h"

#include "platform/dialogs.h"
#include "records/visiblelist.h"
#include "windowkit/windowkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using WindowKit::named;

VisibleListWindow::VisibleListWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Настройки видимого списка"));
    m_listLabel =
        named(new QLabel(QStringLiteral("Список видимых пользователей"), this), Controls::ListLabel);
    m_numbersList = named(new QListWidget(this), Controls::NumbersList);
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    m_removeButton = named(new QPushButton(QStringLiteral("Удалить"), this), Controls::RemoveButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listLabel);
    layout->addWidget(m_numbersList);
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &VisibleListWindow::addNumber);
    connect(m_removeButton, &QPushButton::clicked, this, &VisibleListWindow::removeSelectedNumber);
    // Filled at construction, so the window opens showing the stored numbers.
    refill();
}

void VisibleListWindow::refill()
{
    m_numbersList->clear();
    m_numbersList->addItems(VisibleList::load());
}

void VisibleListWindow::addNumber()
{
    const QString entry = Dialogs::instance().input(InputTitle, InputPrompt);
    switch (VisibleList::add(entry)) {
    case VisibleList::AddResult::Added:
        m_numbersList->addItem(entry);
        break;
    case VisibleList::AddResult::Duplicate:
        Dialogs::instance().message(DuplicateTitle, Duplicate, Dialogs::Icon::Information);
        break;
    // An empty entry or a failed write leaves the list as it is and shows nothing.
    case VisibleList::AddResult::Empty:
    case VisibleList::AddResult::WriteFailed:
        break;
    }
}

void VisibleListWindow::removeSelectedNumber()
{
    const QListWidgetItem *selected = m_numbersList->currentItem();
    // An item can be current without being selected; in that case an empty entry goes to
    // VisibleList::remove, and the list is still reloaded.
    const QString entry = selected && selected->isSelected() ? selected->text() : QString();
    VisibleList::remove(entry);
    refill();
}
