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
    m_frame = shape("Shape1", this);
    m_title = title("Label1", Title, m_frame);
    m_topLine = line("Line1", m_frame);
    m_serverIntro = label("Label3", QStringLiteral("Выберите основной сервер и порт подключения"), m_frame);
    m_serverLabel = label("Label4", QStringLiteral("Сервер :"), m_frame);
    m_serverBox = new QComboBox(m_frame);
    m_serverBox->setObjectName(QStringLiteral("Combo1"));
    m_serverBox->setEditable(true);
    m_serverBox->setInsertPolicy(QComboBox::NoInsert);
    m_serverBox->addItems(ConnectionSettings::Servers);
    // The prompt is shown in the empty box, never taken as a server.
    m_serverBox->lineEdit()->setPlaceholderText(ServerPrompt);
    m_serverBox->setCurrentIndex(-1);
    m_serverBox->setEditText(QString());
    m_portLabel = label("Label5", QStringLiteral("Порт    :"), m_frame);
    m_portBox = textBox("Text2", m_frame);
    m_reconnectBox = checkBox("Check5", QStringLiteral("Переподключаться при потере связи"), m_frame);
    m_intervalLabel = label("Label2", QStringLiteral("Интервал между подключениями"), m_frame);
    m_intervalBox = textBox("Text1", m_frame);
    m_minutesLabel = label("Label6", QStringLiteral("мин"), m_frame);
    m_autoStartBox = checkBox("Check1", QStringLiteral("Включать вместе с Windows"), m_frame);
    m_updateCheckBox =
        checkBox("Check2", QStringLiteral("Проверять обновления при запуске программы"), m_frame);
    m_trayBox = checkBox("Check4", QStringLiteral("Прятать программу в трей, при загрузке."), m_frame);
    m_bottomLine = line("Line2", m_frame);
    m_applyButton = button("Command1", QStringLiteral("Применить"), m_frame);

    auto *server = new QGridLayout;
    server->addWidget(m_serverLabel, 0, 0);
    server->addWidget(m_serverBox, 0, 1);
    server->addWidget(m_portLabel, 1, 0);
    server->addWidget(m_portBox, 1, 1);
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
    refresh();
}

void ConnectionPage::showValues(const Values &values)
{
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
    values.server = m_serverBox->currentText();
    values.port = m_portBox->text();
    values.autoRun = m_autoStartBox->isChecked();
    values.autoUpdate = m_updateCheckBox->isChecked();
    values.hideTray = m_trayBox->isChecked();
    values.reconnect = m_reconnectBox->isChecked();
    values.interval = m_intervalBox->text();
}
