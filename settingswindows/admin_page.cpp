/*
 * Builds the administrator page inside one framed column and moves the administrator number and
 * password between its two line edits and an AdminSettings::Values. The constructor creates every
 * control with its object name from Controls, stacks them under the title and top line, and closes
 * the column with the bottom line and "Применить". It then fills the boxes and follows them.
 * Pressing "Применить" goes to storeSettings, which calls the base's apply() and discards its
 * result; showValues and takeValues copy the two values to and from the boxes.
 */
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
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_numberLabel = label(Controls::NumberLabel, QStringLiteral("Введите номер администратора:"), m_frame);
    m_numberBox = textBox(Controls::NumberBox, m_frame);
    m_passwordLabel = label(Controls::PasswordLabel, QStringLiteral("Пароль:"), m_frame);
    m_passwordBox = textBox(Controls::PasswordBox, m_frame);
    // The password box is masked right after it is made, before any value is shown in it.
    maskWithAsterisks(m_passwordBox);
    m_noPasswordHint =
        label(Controls::NoPasswordHint,
              QStringLiteral("Если Вы не хотите чтобы программа запрашивала  пароль оставьте поле "
                             "\"Пароль\" пустым."),
              m_frame);
    m_passwordHint =
        label(Controls::PasswordHint,
              QStringLiteral("Если Вы поставили пароль, то в сообщении помимо самой команды должен быть "
                             "пароль. Указывается после команды и двоеточия."),
              m_frame);
    m_examplesLabel = label(Controls::ExamplesLabel, QStringLiteral("Примеры запросов:"), m_frame);
    m_powerOffExample = label(Controls::PowerOffExample, QStringLiteral("!выключить"), m_frame);
    m_rebootExample = label(Controls::RebootExample, QStringLiteral("!перезагрузить"), m_frame);
    m_powerOffPasswordExample =
        label(Controls::PowerOffPasswordExample, QStringLiteral("!выключить: пароль"), m_frame);
    m_rebootPasswordExample =
        label(Controls::RebootPasswordExample, QStringLiteral("!перезагрузить: пароль"), m_frame);
    m_noBlankHint =
        label(Controls::NoBlankHint, QStringLiteral("Пробел после двоеточия указывать не нужно!!!"), m_frame);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    // Each entry is cast to QWidget* because the braced list mixes QLabel* and QLineEdit*, and an
    // initializer list needs one element type. The order here is the top-to-bottom order on
    // screen.
    for (QWidget *control :
         {static_cast<QWidget *>(m_numberLabel), static_cast<QWidget *>(m_numberBox),
          static_cast<QWidget *>(m_passwordLabel), static_cast<QWidget *>(m_passwordBox),
          static_cast<QWidget *>(m_noPasswordHint), static_cast<QWidget *>(m_passwordHint),
          static_cast<QWidget *>(m_examplesLabel), static_cast<QWidget *>(m_powerOffExample),
          static_cast<QWidget *>(m_rebootExample), static_cast<QWidget *>(m_powerOffPasswordExample),
          static_cast<QWidget *>(m_rebootPasswordExample), static_cast<QWidget *>(m_noBlankHint)})
        inner->addWidget(control);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    // refresh() runs only once every control exists, and the two boxes are followed after it.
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
    // Assigns a whole new Values built in member order, number then password, so swapping the two
    // text() calls would store each text in the other's field.
    values = AdminSettings::Values{m_numberBox->text(), m_passwordBox->text()};
}
