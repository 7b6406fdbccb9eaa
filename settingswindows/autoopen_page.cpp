/*
 * Shows one check box per window the start-up may open and moves their states to and from
 * AutoOpenSettings::Values. Captions and BoxNames are parallel tables indexed by the same position
 * as values.boxes, so box i gets the i-th caption and object name and stands for the i-th flag.
 * The constructor builds the boxes in that order and follows each one, then fills them and wires
 * "Применить".
 */
#include "settingswindows/autoopen_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

const QStringList AutoOpenPage::Captions = {
    QStringLiteral("Настройка"),
    QStringLiteral("Послать сообщение"),
    QStringLiteral("Чёрный список"),
    QStringLiteral("Статистика"),
    QStringLiteral("Управление командами"),
    QStringLiteral("Управление группами"),
    QStringLiteral("Авторасылка"),
    QStringLiteral("Редикет"),
    QStringLiteral("Окно пользователей"),
};

namespace {

// Sized by BoxCount, so more names than that fail to compile; the entries must keep the order of
// Captions.
const char *const BoxNames[AutoOpenSettings::BoxCount] = {
    AutoOpenPage::Controls::SettingsBox,       AutoOpenPage::Controls::SendMessageBox,
    AutoOpenPage::Controls::BlacklistBox,      AutoOpenPage::Controls::StatisticsBox,
    AutoOpenPage::Controls::CommandManagerBox, AutoOpenPage::Controls::GroupManagerBox,
    AutoOpenPage::Controls::AutoMailingBox,    AutoOpenPage::Controls::RedirectBox,
    AutoOpenPage::Controls::UserListBox,
};

} // namespace

AutoOpenPage::AutoOpenPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_intro = label(Controls::Intro,
                    QStringLiteral("Выберите список окон, которые будут открываться при запуске программы"),
                    m_frame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i) {
        // Captions.at(i) needs Captions to hold at least BoxCount entries.
        m_windowBoxes[i] = checkBox(BoxNames[i], Captions.at(i), m_frame);
        inner->addWidget(m_windowBoxes[i]);
        follow({m_windowBoxes[i]});
    }
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    connect(m_applyButton, &QPushButton::clicked, this, &AutoOpenPage::storeSettings);
}

void AutoOpenPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void AutoOpenPage::showValues(const Values &values)
{
    // Both directions use the same index, so showing a value and taking it back leaves each flag
    // in its own slot.
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        m_windowBoxes[i]->setChecked(values.boxes[i]);
}

void AutoOpenPage::takeValues(Values &values) const
{
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        values.boxes[i] = m_windowBoxes[i]->isChecked();
}
