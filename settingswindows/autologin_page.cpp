/*
 * Shows the auto-login switch and the number and password it uses inside one framed column, with
 * the two boxes set in a two-column grid. The constructor builds the controls, fills them with
 * refresh(), follows the switch and the two boxes in separate calls, and wires "Применить" to
 * storeSettings. storeSettings calls the base's apply() and discards its result. showValues and
 * takeValues copy the three values to and from the controls.
 */
#include "settingswindows/autologin_page.h"

#include "settingswindows/pagecontrols.h"
#include "settingswindows/pagemessages.h"
#include "windowkit/passwordfield.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

AutoLoginPage::AutoLoginPage(QWidget *parent)
    : LogicPage(parent)
{
    m_frame = shape(Controls::Frame, this);
    m_title = title(Controls::Title, Title, m_frame);
    m_topLine = line(Controls::TopLine, m_frame);
    m_intro = label(Controls::Intro,
                    QStringLiteral("Эта функция автоматически подключит вас к серверу (который вы выбрали в "
                                   "качестве основоного) при запуске программы."),
                    m_frame);
    m_autoLoginBox =
        checkBox(Controls::AutoLoginBox, QStringLiteral("Включить функцию \"Автовход\""), m_frame);
    m_numberLabel = label(Controls::NumberLabel, QStringLiteral("Номер   :"), m_frame);
    m_numberBox = textBox(Controls::NumberBox, m_frame);
    m_passwordLabel = label(Controls::PasswordLabel, QStringLiteral("Пароль  :"), m_frame);
    m_passwordBox = textBox(Controls::PasswordBox, m_frame);
    maskWithAsterisks(m_passwordBox);
    m_bottomLine = line(Controls::BottomLine, m_frame);
    m_applyButton = button(Controls::ApplyButton, QStringLiteral("Применить"), m_frame);

    auto *login = new QGridLayout;
    login->addWidget(m_numberLabel, 0, 0);
    login->addWidget(m_numberBox, 0, 1);
    login->addWidget(m_passwordLabel, 1, 0);
    login->addWidget(m_passwordBox, 1, 1);
    // Only the box column stretches, so the labels keep their width and the boxes take the rest.
    login->setColumnStretch(1, 1);
    QVBoxLayout *inner = startColumn(m_frame, m_title, m_topLine);
    inner->addWidget(m_intro);
    inner->addWidget(m_autoLoginBox);
    inner->addLayout(login);
    finishColumn(this, m_frame, inner, m_bottomLine, m_applyButton);

    refresh();
    follow({m_autoLoginBox});
    follow({m_numberBox, m_passwordBox});
    connect(m_applyButton, &QPushButton::clicked, this, &AutoLoginPage::storeSettings);
}

void AutoLoginPage::storeSettings()
{
    (void)apply(); // apply() shows the operator its outcome
}

void AutoLoginPage::showValues(const Values &values)
{
    m_autoLoginBox->setChecked(values.autoEnter);
    m_numberBox->setText(values.number);
    m_passwordBox->setText(values.password);
}

void AutoLoginPage::takeValues(Values &values) const
{
    // Fields are set one by one, so any other member of values keeps what it held.
    values.autoEnter = m_autoLoginBox->isChecked();
    values.number = m_numberBox->text();
    values.password = m_passwordBox->text();
}
