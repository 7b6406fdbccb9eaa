/*
 * Builds the connection page's controls in one frame and ties them to ConnectionSettings through
 * LogicPage. refresh() fills the controls through showValues, each followed control sends the
 * operator's edits back through takeValues at once, and "Применить" hands the page to apply().
 * afterSave shows the values again after every save. The controls are filled before they are
 * followed.
 */
#include "settingswindows/connection_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

ConnectionPage::ConnectionPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_serverIntro =
        label(Controls::ServerIntro, QStringLiteral("Выберите основной сервер и порт подключения"), m_frame);
    m_serverLabel = label(Controls::ServerLabel, QStringLiteral("Сервер :"), m_frame);
    m_serverBox = new QComboBox(m_frame);
    m_serverBox->setObjectName(QLatin1String(Controls::ServerBox));
    // Editable comes first, because a combo box has a line edit for lineEdit() to return only once
    // it is editable. NoInsert keeps a typed server out of the list items.
    m_serverBox->setEditable(true);
    m_serverBox->setInsertPolicy(QComboBox::NoInsert);
    m_serverBox->addItems(ConnectionSettings::Servers);
    // The prompt is shown in the empty box, never taken as a server.
    m_serverBox->lineEdit()->setPlaceholderText(ServerPrompt);
    // No item is chosen and the edit text is empty, so the placeholder shows until refresh() puts
    // the stored server in.
    m_serverBox->setCurrentIndex(-1);
    m_serverBox->setEditText(QString());
    m_portLabel = label(Controls::PortLabel, QStringLiteral("Порт    :"), m_frame);
    m_portBox = textBox(Controls::PortBox, m_frame);
    m_reconnectBox =
        checkBox(Controls::ReconnectBox, QStringLiteral("Переподключаться при потере связи"), m_frame);
    m_intervalLabel = label(Controls::IntervalLabel, QStringLiteral("Интервал между подключениями"), m_frame);
    m_intervalBox = textBox(Controls::IntervalBox, m_frame);
    m_minutesLabel = label(Controls::MinutesLabel, QStringLiteral("мин"), m_frame);
    m_autoStartBox = checkBox(Controls::AutoStartBox, QStringLiteral("Включать вместе с Windows"), m_frame);
    m_updateCheckBox = checkBox(Controls::UpdateCheckBox,
                                QStringLiteral("Проверять обновления при запуске программы"), m_frame);
    m_trayBox =
        checkBox(Controls::TrayBox, QStringLiteral("Прятать программу в трей, при загрузке."), m_frame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    auto *server = new QGridLayout;
    server->addWidget(m_serverLabel, 0, 0);
    server->addWidget(m_serverBox, 0, 1);
    server->addWidget(m_portLabel, 1, 0);
    server->addWidget(m_portBox, 1, 1);
    // Column 1 takes the spare width, so the server and port boxes widen with the page while their
    // labels keep their size.
    server->setColumnStretch(1, 1);
    auto *interval = new QHBoxLayout;
    interval->addWidget(m_intervalLabel);
    interval->addWidget(m_intervalBox);
    interval->addWidget(m_minutesLabel);
    interval->addStretch();
    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_serverIntro);
    inner->addLayout(server);
    inner->addWidget(m_reconnectBox);
    inner->addLayout(interval);
    inner->addWidget(m_autoStartBox);
    inner->addWidget(m_updateCheckBox);
    inner->addWidget(m_trayBox);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    // editTextChanged covers both a server picked from the list and one typed in, so either
    // reaches the values.
    follow(m_serverBox);
    follow({m_intervalBox, m_portBox});
    follow({m_autoStartBox, m_updateCheckBox, m_trayBox, m_reconnectBox});
    connect(m_applyButton, &QPushButton::clicked, this, &ConnectionPage::storeSettings);
}

void ConnectionPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void ConnectionPage::afterSave()
{
    // refresh() raises the showing flag, so the change signals this display causes are not read
    // back into the values.
    refresh();
}

void ConnectionPage::showValues(const Values &values)
{
    // The server is set as edit text rather than by index, so a server that is not among
    // ConnectionSettings::Servers still shows as stored, and an empty one leaves the placeholder.
    m_serverBox->setEditText(values.server);
    m_portBox->setText(values.port);
    m_autoStartBox->setChecked(values.autoRun);
    m_updateCheckBox->setChecked(values.autoUpdate);
    m_trayBox->setChecked(values.hideTray);
    m_reconnectBox->setChecked(values.reconnect);
    m_intervalBox->setText(values.interval);
}

void ConnectionPage::takeValues(Values &values) const
{
    // On an editable combo box currentText() is the edited text, so a typed server is taken as
    // typed and an empty box gives an empty server, never the placeholder. Port and interval stay
    // text here, and nothing on this page checks them.
    values.server = m_serverBox->currentText();
    values.port = m_portBox->text();
    values.autoRun = m_autoStartBox->isChecked();
    values.autoUpdate = m_updateCheckBox->isChecked();
    values.hideTray = m_trayBox->isChecked();
    values.reconnect = m_reconnectBox->isChecked();
    values.interval = m_intervalBox->text();
}
