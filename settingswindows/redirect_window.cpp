/*
 * Runs the redirect window, where the operator sets the number messages go to and whether the bot
 * still answers them. The constructor builds two framed groups, one for the number with its hint
 * and one for the two mode options, then fills them from RedirectSetup. apply() refuses one of the
 * bot's own numbers; otherwise it stores the edit and the option in the same m_setup and saves it.
 */
#include "settingswindows/redirect_window.h"

#include "files/ownnumbers.h"
#include "settingswindows/featureboxes.h"
#include "windowkit/windowkit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

RedirectWindow::RedirectWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Редикет"));
    m_numberShape = WindowKit::named(new QFrame(this), Controls::NumberShape);
    m_numberShape->setFrameShape(QFrame::StyledPanel);
    m_modeShape = WindowKit::named(new QFrame(this), Controls::ModeShape);
    m_modeShape->setFrameShape(QFrame::StyledPanel);

    m_numberLabel = WindowKit::named(
        new QLabel(QStringLiteral("Укажите на какой номер будут \"уходить\" сообщения:"), m_numberShape),
        Controls::NumberLabel);
    m_numberEdit = WindowKit::named(new QLineEdit(m_numberShape), Controls::NumberEdit);
    m_offHintLabel = WindowKit::named(
        new QLabel(QStringLiteral("Если Вы хотите отключить редикет, просто оставьте поле пустым."),
                   m_numberShape),
        Controls::OffHintLabel);
    m_offHintLabel->setWordWrap(true);
    m_answerAndForwardOption =
        WindowKit::named(new QRadioButton(QStringLiteral("Обработка + редикет"), m_modeShape),
                         Controls::AnswerAndForwardOption);
    m_forwardOnlyOption = WindowKit::named(new QRadioButton(QStringLiteral("Просто редикет"), m_modeShape),
                                           Controls::ForwardOnlyOption);
    m_applyButton =
        WindowKit::named(new QPushButton(QStringLiteral("Применить"), this), Controls::ApplyButton);

    auto *numberLayout = new QVBoxLayout(m_numberShape);
    numberLayout->addWidget(m_numberLabel);
    numberLayout->addWidget(m_numberEdit);
    numberLayout->addWidget(m_offHintLabel);
    auto *modeLayout = new QVBoxLayout(m_modeShape);
    modeLayout->addWidget(m_answerAndForwardOption);
    modeLayout->addWidget(m_forwardOnlyOption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_numberShape);
    layout->addWidget(m_modeShape);
    layout->addWidget(m_applyButton, 0, Qt::AlignRight);

    connect(m_applyButton, &QPushButton::clicked, this, &RedirectWindow::apply);
    // load() runs after both options exist, since it checks one of them.
    load();
}

void RedirectWindow::load()
{
    // The setup is re-read from its file first; answersToo checks the first option, otherwise the
    // second, so one is always checked.
    m_setup.load();
    m_numberEdit->setText(m_setup.target);
    (m_setup.answersToo ? m_answerAndForwardOption : m_forwardOnlyOption)->setChecked(true);
}

void RedirectWindow::apply()
{
    // Returning here leaves m_setup and the file with their previous values.
    if (OwnNumbers::isBotNumber(m_numberEdit->text())) {
        FeatureBoxes::showBotNumberRefused(m_numberEdit->text());
        return;
    }
    // m_setup keeps these new values even when the save below fails.
    m_setup.target = m_numberEdit->text();
    m_setup.answersToo = m_answerAndForwardOption->isChecked();
    const TextFile::Result written = m_setup.save();
    // A successful save shows nothing.
    if (!written)
        FeatureBoxes::showWriteFailure(written.error);
}
