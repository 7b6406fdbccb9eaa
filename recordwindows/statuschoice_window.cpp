/*
 * Builds a combo box of status names and a button. A click maps the chosen name to a code through
 * StatusChoice, and from that code to a bot status. When the bot status is nonzero and a callback
 * was given at construction, the bot status is handed to that callback.
 */
#include "recordwindows/statuschoice_window.h"

#include "records/statuschoice.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

StatusChoiceWindow::StatusChoiceWindow(SetStatus setStatus, QWidget *parent)
    : QWidget(parent)
    , m_setStatus(std::move(setStatus))
{
    setWindowTitle(QStringLiteral("Сменить статус"));
    m_statusBox = new QComboBox(this);
    m_statusBox->setObjectName(QLatin1String(Controls::StatusBox));
    m_statusBox->addItems(StatusChoice::names());
    // No name is preselected, so a click before choosing passes an empty text to
    // StatusChoice::choose.
    m_statusBox->setCurrentIndex(-1);
    m_changeButton = new QPushButton(QStringLiteral("Сменить статус"), this);
    m_changeButton->setObjectName(QLatin1String(Controls::ChangeButton));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_statusBox);
    layout->addWidget(m_changeButton);
    connect(m_changeButton, &QPushButton::clicked, this, &StatusChoiceWindow::changeStatus);
}

void StatusChoiceWindow::changeStatus()
{
    const int code = StatusChoice::choose(m_statusBox->currentText());
    const int botStatus = StatusChoice::botStatusOf(code);
    if (botStatus != 0 && m_setStatus)
        m_setStatus(botStatus);
}
