#include "settingswindows/popup_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

PopupPage::PopupPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape("Shape1", this);
    m_title = title("Label1", Title, m_frame);
    m_topLine = line("Line1", m_frame);
    m_intro = label("Label2", QStringLiteral("Показывает пришедшие сообщения в нижнем правом углу экрана."),
                    m_frame);
    m_optionsFrame = shape("Shape2", m_frame);
    m_popupBox = checkBox("Check1", QStringLiteral("Включить всплывающее окно"), m_optionsFrame);
    m_topmostBox = checkBox("Check2", QStringLiteral("Поверх всех окон"), m_optionsFrame);
    m_timeLabel = label("Label3", QStringLiteral("Введите задержку на экране:"), m_optionsFrame);
    m_timeBox = textBox("Text1", m_optionsFrame);
    m_unitLabel = label("Label4", QStringLiteral("мс."), m_optionsFrame);
    m_bottomLine = line("Line2", m_frame);
    m_applyButton = button("Command1", QStringLiteral("Применить"), m_frame);

    auto *time = new QHBoxLayout;
    time->addWidget(m_timeLabel);
    time->addWidget(m_timeBox);
    time->addWidget(m_unitLabel);
    time->addStretch();
    auto *boxes = new QVBoxLayout(m_optionsFrame);
    boxes->addWidget(m_popupBox);
    boxes->addWidget(m_topmostBox);
    boxes->addLayout(time);
    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    inner->addWidget(m_optionsFrame);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    follow({m_popupBox, m_topmostBox});
    follow({m_timeBox});
    connect(m_applyButton, &QPushButton::clicked, this, &PopupPage::storeSettings);
}

void PopupPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void PopupPage::showValues(const Values &values)
{
    m_popupBox->setChecked(values.on);
    m_topmostBox->setChecked(values.topmost);
    m_timeBox->setText(values.time);
}

void PopupPage::takeValues(Values &values) const
{
    values.on = m_popupBox->isChecked();
    values.topmost = m_topmostBox->isChecked();
    values.time = m_timeBox->text();
}
