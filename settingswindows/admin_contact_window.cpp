/*
 * Shows and edits an AdminContactSetup. load copies its switch and administrator number into the
 * box and the edit, and apply copies them back and saves. The constructor calls load after the
 * controls and connections exist. The help button sets the help embedding kind before asking the
 * host to show the help window, so the window opens on the administrator contact's help.
 */
#include "settingswindows/admin_contact_window.h"

#include "commands/sidetexts.h"
#include "core/windowkeys.h"
#include "files/ownnumbers.h"
#include "settingswindows/featureboxes.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

AdminContactWindow::AdminContactWindow(WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Связь с админом"));
    m_descriptionLabel = WindowKit::named(
        new QLabel(QStringLiteral("Эта функция реализует общение пользователя с вами через бота."), this),
        Controls::DescriptionLabel);
    m_descriptionLabel->setWordWrap(true);
    m_enabledBox =
        WindowKit::named(new QCheckBox(QStringLiteral("Включить фнукцию"), this), Controls::EnabledBox);
    m_topLine = WindowKit::line(Controls::TopLine, this);
    m_numberFrame = WindowKit::named(new QFrame(this), Controls::NumberFrame);
    m_numberFrame->setFrameShape(QFrame::StyledPanel);
    m_numberLabel = WindowKit::named(new QLabel(QStringLiteral("Введите ваш UIN:"), m_numberFrame),
                                     Controls::NumberLabel);
    m_numberEdit = WindowKit::named(new QLineEdit(m_numberFrame), Controls::NumberEdit);
    m_blackListLabel = WindowKit::named(
        new QLabel(QStringLiteral("Если UIN находиться в \"Чёрном списке\", то он не сможет к вам "
                                  "обратиться."),
                   this),
        Controls::BlackListLabel);
    m_blackListLabel->setWordWrap(true);
    m_bottomLine = WindowKit::line(Controls::BottomLine, this);
    m_applyButton =
        WindowKit::named(new QPushButton(QStringLiteral("Применить"), this), Controls::ApplyButton);
    m_helpButton = WindowKit::named(new QPushButton(EmbedHelpCaption, this), Controls::HelpButton);

    auto *frameLayout = new QVBoxLayout(m_numberFrame);
    frameLayout->addWidget(m_numberLabel);
    frameLayout->addWidget(m_numberEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_descriptionLabel);
    layout->addWidget(m_enabledBox);
    layout->addWidget(m_topLine);
    layout->addWidget(m_numberFrame);
    layout->addWidget(m_blackListLabel);
    layout->addWidget(m_applyButton, 0, Qt::AlignRight);
    layout->addWidget(m_bottomLine);
    layout->addWidget(m_helpButton);

    connect(m_applyButton, &QPushButton::clicked, this, &AdminContactWindow::apply);
    connect(m_helpButton, &QPushButton::clicked, this, &AdminContactWindow::embedHelp);
    // Called last, since load fills the box and the edit built above.
    load();
}

void AdminContactWindow::load()
{
    m_setup.load();
    m_enabledBox->setChecked(m_setup.contents.on);
    m_numberEdit->setText(m_setup.contents.admin);
}

void AdminContactWindow::apply()
{
    // The typed number is checked against the bot's own numbers first. A refusal leaves the setup
    // untouched, so nothing is written and the box's state is not copied either.
    if (OwnNumbers::isBotNumber(m_numberEdit->text())) {
        FeatureBoxes::showBotNumberRefused(m_numberEdit->text());
        return;
    }
    // The setup is changed before save, so after a failed write it still holds the window's
    // values.
    m_setup.contents.on = m_enabledBox->isChecked();
    m_setup.contents.admin = m_numberEdit->text();
    const TextFile::Result written = m_setup.save();
    // Only a failure shows a box; a successful save is silent.
    if (!written)
        FeatureBoxes::showWriteFailure(written.error);
}

void AdminContactWindow::embedHelp()
{
    HelpEmbedding::setKind(HelpEmbedding::AdminContact);
    m_windows.showWindow(QLatin1String(WindowKeys::HelpEmbedding));
}
