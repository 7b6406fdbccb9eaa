/*
 * Shows the user numbers through a UserListModel in a single-selection list view. The two buttons
 * stay enabled only while a number is selected. Engine notifications of a changed user list are
 * merged into one deferred takeNewNumbers() call, which refreshes the model and restores the
 * selection; refill() reloads the model instead. The buttons go through the window host to open
 * either the number-statistics window with today's date or the send-message window, and hand it
 * the selected number.
 */
#include "recordwindows/user_list_window.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "engine/answerengine.h"
#include "records/userlistmodel.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using WindowKit::named;

UserListWindow::UserListWindow(AnswerEngine &engine, WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Список пользователей"));
    m_usersList = named(new QListView(this), Controls::UsersList);
    m_model = new UserListModel(m_usersList);
    m_usersList->setModel(m_model);
    m_usersList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_usersList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are laid out only when shown.
    m_usersList->setUniformItemSizes(true);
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

    // This is connected after setModel because setModel installs a new selection model, so a
    // connection made earlier would watch one that is replaced.
    connect(m_usersList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UserListWindow::updateButtons);
    connect(m_historyButton, &QPushButton::clicked, this, &UserListWindow::showHistory);
    connect(m_messageButton, &QPushButton::clicked, this, &UserListWindow::writeMessage);
    // While the window is open every new number shows at once; only the new lines of
    // the file are read.
    connect(&engine, &AnswerEngine::userListChanged, this, &UserListWindow::takeNewNumbersSoon);

    // Sets the buttons from the selection at construction, before anything has been picked.
    updateButtons();
}

void UserListWindow::refill()
{
    const QString selected = selectedNumber();
    m_model->reload();
    // The number is kept rather than the row: after the reload it is searched for again, and if it
    // is gone nothing is reselected.
    if (!selected.isEmpty()) {
        const qsizetype row = m_model->numbers().indexOf(selected);
        if (row >= 0)
            m_usersList->setCurrentIndex(m_model->index(int(row)));
    }
    updateButtons();
}

void UserListWindow::takeNewNumbersSoon()
{
    // Several notifications before the event loop runs again queue only one call. The flag is
    // cleared inside the lambda before the work, so a notification raised during takeNewNumbers
    // queues a fresh call.
    if (m_takeQueued)
        return;
    m_takeQueued = true;
    // With the window as the timer's context, the queued call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_takeQueued = false;
        takeNewNumbers();
    });
}

void UserListWindow::takeNewNumbers()
{
    // New rows go below the others: the selection stays where it is. A file that was
    // replaced meanwhile is read again whole.
    const QString selected = selectedNumber();
    m_model->refresh();
    // Reselects only when refresh lost or moved the selection, so a selection that survived is
    // left untouched.
    if (!selected.isEmpty() && selectedNumber() != selected) {
        const qsizetype row = m_model->numbers().indexOf(selected);
        if (row >= 0)
            m_usersList->setCurrentIndex(m_model->index(int(row)));
    }
    updateButtons();
}

QString UserListWindow::selectedNumber() const
{
    const QModelIndexList selected = m_usersList->selectionModel()->selectedRows();
    // Single selection gives at most one row; its number is taken from the model.
    return selected.isEmpty() ? QString() : m_model->numberAt(selected.first().row());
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
    // When the host returns no window, nothing more is done.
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
