/*
 * Builds the signature window as two framed panels, the signatures and the separator, under an
 * on/off check box, with the apply button at the bottom right. The window keeps its values in
 * m_setup: load() refreshes m_setup from its file and copies it into the controls, and apply()
 * copies the controls back into m_setup before saving it. The constructor must create every
 * control before it calls load(), which writes into them. A save that reports no signature or a
 * failed write is shown to the operator; any other outcome shows nothing.
 */
#include "settingswindows/signature_window.h"

#include "settingswindows/featureboxes.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

SignatureWindow::SignatureWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Подпись"));
    m_enabledBox =
        WindowKit::named(new QCheckBox(QStringLiteral("Включить подпись"), this), Controls::EnabledBox);
    m_line = WindowKit::named(new QFrame(this), Controls::Line);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_signaturesShape = WindowKit::named(new QFrame(this), Controls::SignaturesShape);
    m_signaturesShape->setFrameShape(QFrame::StyledPanel);
    m_separatorShape = WindowKit::named(new QFrame(this), Controls::SeparatorShape);
    m_separatorShape->setFrameShape(QFrame::StyledPanel);
    // Parented to its panel's frame so that the panel's own layout below can hold it.
    m_signaturesLabel = WindowKit::named(
        new QLabel(QStringLiteral("Введите подпись (1 строка = 1 подпись)"), m_signaturesShape),
        Controls::SignaturesLabel);
    m_signaturesBox = WindowKit::named(new QPlainTextEdit(m_signaturesShape), Controls::SignaturesBox);
    m_signaturesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With tab changes focus on, Tab leaves the box instead of typing a tab character into a
    // signature.
    m_signaturesBox->setTabChangesFocus(true);
    m_separatorLabel = WindowKit::named(
        new QLabel(QStringLiteral("Разделитель между основынм сообщением и подписью:"), m_separatorShape),
        Controls::SeparatorLabel);
    m_separatorEdit = WindowKit::named(new QLineEdit(m_separatorShape), Controls::SeparatorEdit);
    m_lineBreakHintLabel = WindowKit::named(
        new QLabel(QStringLiteral("vbcrlf - дополнительный переход на одну строчку"), m_separatorShape),
        Controls::LineBreakHintLabel);
    m_applyButton = WindowKit::named(new QPushButton(QStringLiteral("Сохранить и применить"), this),
                                     Controls::ApplyButton);

    auto *signatures = new QVBoxLayout(m_signaturesShape);
    signatures->addWidget(m_signaturesLabel);
    signatures->addWidget(m_signaturesBox);
    auto *separator = new QVBoxLayout(m_separatorShape);
    separator->addWidget(m_separatorLabel);
    separator->addWidget(m_separatorEdit);
    separator->addWidget(m_lineBreakHintLabel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabledBox);
    layout->addWidget(m_line);
    // Stretch factor 1: only the signatures panel takes extra height when the window grows, and
    // the other rows keep their hinted height.
    layout->addWidget(m_signaturesShape, 1);
    layout->addWidget(m_separatorShape);
    layout->addWidget(m_applyButton, 0, Qt::AlignRight);

    connect(m_applyButton, &QPushButton::clicked, this, &SignatureWindow::apply);
    // Last, because load() writes into the controls created above.
    load();
}

void SignatureWindow::load()
{
    // The file is read again first, so the controls show what is on disk now, not what the last
    // apply() left in m_setup.
    m_setup.load();
    m_enabledBox->setChecked(m_setup.on);
    m_separatorEdit->setText(m_setup.separator);
    FeatureBoxes::setBoxText(m_signaturesBox, m_setup.signatureText);
}

void SignatureWindow::apply()
{
    // All three values go into m_setup before save(), and they stay there whatever the outcome.
    m_setup.on = m_enabledBox->isChecked();
    m_setup.separator = m_separatorEdit->text();
    m_setup.signatureText = FeatureBoxes::boxText(m_signaturesBox);
    const SignatureSetup::Result saved = m_setup.save();
    // Only these two outcomes show a box; any other outcome shows nothing.
    if (saved.outcome == SignatureSetup::Outcome::NoSignature)
        FeatureBoxes::showError(QStringLiteral("Вы не ввели текст"));
    else if (saved.outcome == SignatureSetup::Outcome::WriteFailed)
        FeatureBoxes::showWriteFailure(saved.error);
}
