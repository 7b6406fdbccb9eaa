#include "settingswindows/admin_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"
#include "windowkit/passwordfield.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

AdminPage::AdminPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape("Shape1", this);
    m_title = title("Label1", Title, m_frame);
    m_topLine = line("Line1", m_frame);
    m_numberLabel = label("Label2", QStringLiteral("Введите номер администратора:"), m_frame);
    m_numberBox = textBox("Text1", m_frame);
    m_passwordLabel = label("Label3", QStringLiteral("Пароль:"), m_frame);
    m_passwordBox = textBox("Text2", m_frame);
    maskWithAsterisks(m_passwordBox);
    m_noPasswordHint =
        label("Label4",
              QStringLiteral("Если Вы не хотите чтобы программа запрашивала  пароль оставьте поле "
                             "\"Пароль\" пустым."),
              m_frame);
    m_passwordHint =
        label("Label5",
              QStringLiteral("Если Вы поставили пароль, то в сообщении помимо самой команды должен быть "
                             "пароль. Указывается после команды и двоеточия."),
              m_frame);
    m_examplesLabel = label("Label6", QStringLiteral("Примеры запросов:"), m_frame);
    m_powerOffExample = label("Label7", QStringLiteral("!выключить"), m_frame);
    m_rebootExample = label("Label8", QStringLiteral("!перезагрузить"), m_frame);
    m_powerOffPasswordExample = label("Label9", QStringLiteral("!выключить: пароль"), m_frame);
    m_rebootPasswordExample = label("Label10", QStringLiteral("!перезагрузить: пароль"), m_frame);
    m_noBlankHint = label("Label11", QStringLiteral("Пробел после двоеточия указывать не нужно!!!"), m_frame);
    m_bottomLine = line("Line2", m_frame);
    m_applyButton = button("Command1", QStringLiteral("Применить"), m_frame);

    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    for (QWidget *control :
         {static_cast<QWidget *>(m_numberLabel), static_cast<QWidget *>(m_numberBox),
          static_cast<QWidget *>(m_passwordLabel), static_cast<QWidget *>(m_passwordBox),
          static_cast<QWidget *>(m_noPasswordHint), static_cast<QWidget *>(m_passwordHint),
          static_cast<QWidget *>(m_examplesLabel), static_cast<QWidget *>(m_powerOffExample),
          static_cast<QWidget *>(m_rebootExample), static_cast<QWidget *>(m_powerOffPasswordExample),
          static_cast<QWidget *>(m_rebootPasswordExample), static_cast<QWidget *>(m_noBlankHint)})
        inner->addWidget(control);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    follow({m_numberBox, m_passwordBox});
    connect(m_applyButton, &QPushButton::clicked, this, &AdminPage::storeSettings);
}

void AdminPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void AdminPage::showValues(const Values &values)
{
    m_numberBox->setText(values.number);
    m_passwordBox->setText(values.password);
}

void AdminPage::takeValues(Values &values) const
{
    values = AdminSettings::Values{m_numberBox->text(), m_passwordBox->text()};
}
