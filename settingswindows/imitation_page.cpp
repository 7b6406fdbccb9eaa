/*
 * Builds the human-imitation page and binds its delay switch and length box to ImitationSettings
 * through LogicPage. refresh() fills them through showValues, following them sends each edit back
 * through takeValues, and applyOnClick wires the apply button. The switch and the length sit in an
 * inner frame, which is handed to layOutOptionsPage together with the page's other parts.
 */
#include "settingswindows/imitation_page.h"

#include "settingswindows/optionspage.h"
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
    // This layout belongs to the inner frame, so the three rows are laid out inside it and not on
    // the page.
    auto *boxes = new QVBoxLayout(m_optionsFrame);
    boxes->addWidget(m_delayBox);
    boxes->addWidget(m_timeLabel);
    boxes->addLayout(time);
    layOutOptionsPage(this, m_frame, m_title, m_topLine, m_intro, m_optionsFrame, m_bottomLine,
                      m_applyButton);

    refresh();
    follow({m_delayBox});
    follow({m_timeBox});
    applyOnClick(this, m_applyButton);
}

void ImitationPage::showValues(const Values &values)
{
    m_delayBox->setChecked(values.on);
    // The length goes in as stored text, and nothing here checks that it is a number.
    m_timeBox->setText(values.time);
}

void ImitationPage::takeValues(Values &values) const
{
    values.on = m_delayBox->isChecked();
    values.time = m_timeBox->text();
}
