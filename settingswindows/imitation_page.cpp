#include "settingswindows/imitation_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

ImitationPage::ImitationPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_intro = label(Controls::Intro, QStringLiteral("Старается имитировать человека."), m_frame);
    m_optionsFrame = shape(Controls::OptionsFrame, m_frame);
    m_delayBox = checkBox(Controls::DelayBox, QStringLiteral("Включить задержку"), m_optionsFrame);
    m_timeLabel =
        label(Controls::TimeLabel, QStringLiteral("Введите задержку в микросекундах."), m_optionsFrame);
    m_timeBox = textBox(Controls::TimeBox, m_optionsFrame);
    m_unitLabel = label(Controls::UnitLabel, QStringLiteral("мс."), m_optionsFrame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    auto *time = new QHBoxLayout;
    time->addWidget(m_timeBox);
    time->addWidget(m_unitLabel);
    time->addStretch();
    auto *boxes = new QVBoxLayout(m_optionsFrame);
    boxes->addWidget(m_delayBox);
    boxes->addWidget(m_timeLabel);
    boxes->addLayout(time);
    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    inner->addWidget(m_optionsFrame);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    follow({m_delayBox});
    follow({m_timeBox});
    connect(m_applyButton, &QPushButton::clicked, this, &ImitationPage::storeSettings);
}

void ImitationPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void ImitationPage::showValues(const Values &values)
{
    m_delayBox->setChecked(values.on);
    m_timeBox->setText(values.time);
}

void ImitationPage::takeValues(Values &values) const
{
    values.on = m_delayBox->isChecked();
    values.time = m_timeBox->text();
}
