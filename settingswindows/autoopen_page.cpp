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

AutoOpenPage::AutoOpenPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape("Shape1", this);
    m_title = title("Label1", Title, m_frame);
    m_topLine = line("Line1", m_frame);
    m_intro = label("Label2",
                    QStringLiteral("Выберите список окон, которые будут открываться при запуске программы"),
                    m_frame);
    m_bottomLine = line("Line2", m_frame);
    m_applyButton = button("Command1", QStringLiteral("Применить"), m_frame);

    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i) {
        const QByteArray name = "Check" + QByteArray::number(i + 1);
        m_windowBoxes[i] = checkBox(name.constData(), Captions.at(i), m_frame);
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
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        m_windowBoxes[i]->setChecked(values.boxes[i]);
}

void AutoOpenPage::takeValues(Values &values) const
{
    for (int i = 0; i < AutoOpenSettings::BoxCount; ++i)
        values.boxes[i] = m_windowBoxes[i]->isChecked();
}
