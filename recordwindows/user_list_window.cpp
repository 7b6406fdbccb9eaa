#include "recordwindows/user_list_window.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "engine/answerengine.h"
#include "records/statisticsrecords.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using WindowKit::named;

UserListWindow::UserListWindow(AnswerEngine &engine, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Список пользователей"));
    m_usersList = named(new QListWidget(this), Controls::UsersList);
    m_separator = named(new QFrame(this), Controls::Separator);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_historyButton =
        named(new QPushButton(QStringLiteral("Просмотреть историю"), this), Controls::HistoryButton);
    m_messageButton =
        named(new QPushButton(QStringLiteral("Написать сообщение"), this), Controls::MessageButton);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_historyButton);
    buttons->addWidget(m_messageButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_usersList, 1);
    layout->addWidget(m_separator);
    layout->addLayout(buttons);

    connect(m_usersList, &QListWidget::itemSelectionChanged, this, &UserListWindow::updateButtons);
    connect(m_historyButton, &QPushButton::clicked, this, &UserListWindow::showHistory);
    connect(m_messageButton, &QPushButton::clicked, this, &UserListWindow::writeMessage);
    // While the window is open every new number shows at once.
    connect(&engine, &AnswerEngine::userListChanged, this, &UserListWindow::refill);

    refill();
}

void UserListWindow::refill()
{
    const QString selected = selectedNumber();
    m_usersList->clear();
    m_usersList->addItems(StatisticsRecords::usersSinceStart());
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem *> same = m_usersList->findItems(selected, Qt::MatchExactly);
        if (!same.isEmpty())
            m_usersList->setCurrentItem(same.first());
    }
    updateButtons();
}

QString UserListWindow::selectedNumber() const
{
    const QList<QListWidgetItem *> selected = m_usersList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void UserListWindow::updateButtons()
{
    const bool chosen = !selectedNumber().isEmpty();
    m_historyButton->setEnabled(chosen);
    m_messageButton->setEnabled(chosen);
}

void UserListWindow::showHistory()
{
    const QString uin = selectedNumber();
    if (uin.isEmpty())
        return;
    if (NumberStatisticsWindow *messages =
            m_windows.show<NumberStatisticsWindow>(QLatin1String(NumberStatisticsWindow::RosterKey)))
        messages->openMessages(uin, DateTexts::dateText(Clock::instance().today()));
}

void UserListWindow::writeMessage()
{
    const QString uin = selectedNumber();
    if (uin.isEmpty())
        return;
    if (SendMessageWindow *message =
            m_windows.show<SendMessageWindow>(QLatin1String(SendMessageWindow::RosterKey)))
        message->setRecipient(uin);
}
