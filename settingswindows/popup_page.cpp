/*
 * Builds the popup page of the settings window and moves the PopupSettings values between its
 * controls. The constructor makes every control under its documented name and lays them out in the
 * shared options-page column. It then hands the check boxes and the delay box to follow() and the
 * apply button to applyOnClick(). showValues and takeValues are the overrides through which
 * LogicPage puts values into the controls and reads them back.
 */
#include "settingswindows/popup_page.h"

#include "settingswindows/optionspage.h"
#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

PopupPage::PopupPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_intro = label(Controls::Intro,
                    QStringLiteral("Показывает пришедшие сообщения в нижнем правом углу экрана."), m_frame);
    m_optionsFrame = shape(Controls::OptionsFrame, m_frame);
    m_popupBox = checkBox(Controls::PopupBox, QStringLiteral("Включить всплывающее окно"), m_optionsFrame);
    m_topmostBox = checkBox(Controls::TopmostBox, QStringLiteral("Поверх всех окон"), m_optionsFrame);
    m_timeLabel = label(Controls::TimeLabel, QStringLiteral("Введите задержку на экране:"), m_optionsFrame);
    m_timeBox = textBox(Controls::TimeBox, m_optionsFrame);
    m_unitLabel = label(Controls::UnitLabel, QStringLiteral("мс."), m_optionsFrame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    // The delay's label, box and unit share one row, and the stretch keeps them at their own
    // widths on the left.
    auto *time = new QHBoxLayout;
    time->addWidget(m_timeLabel);
    time->addWidget(m_timeBox);
    time->addWidget(m_unitLabel);
    time->addStretch();
    // The two check boxes and the delay row stack inside the options frame, which
    // layOutOptionsPage then places under the introduction.
    auto *boxes = new QVBoxLayout(m_optionsFrame);
    boxes->addWidget(m_popupBox);
    boxes->addWidget(m_topmostBox);
    boxes->addLayout(time);
    layOutOptionsPage(this, m_frame, m_title, m_topLine, m_intro, m_optionsFrame, m_bottomLine,
                      m_applyButton);

    refresh();
    follow({m_popupBox, m_topmostBox});
    follow({m_timeBox});
    applyOnClick(this, m_applyButton);
}

void PopupPage::showValues(const Values &values)
{
    m_popupBox->setChecked(values.on);
    m_topmostBox->setChecked(values.topmost);
    // The delay is shown as text, unchecked, and read back as text in takeValues.
    m_timeBox->setText(values.time);
}

// The inverse of showValues: each control writes back the same field it was filled from.
void PopupPage::takeValues(Values &values) const
{
    values.on = m_popupBox->isChecked();
    values.topmost = m_topmostBox->isChecked();
    values.time = m_timeBox->text();
}
