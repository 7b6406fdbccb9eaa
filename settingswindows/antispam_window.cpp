/*
 * Edits the anti-spam setup in one window: a switch and three titled boxes for the question, the
 * expected answer and the success message. load() copies the AntiSpamSetup contents into the
 * controls when the window is built. "Применить" copies them back into the same contents and
 * saves, showing a box for each of the two failures it tells apart. The three boxes share the
 * height of a scrolling body.
 */
#include "settingswindows/antispam_window.h"

#include "settingswindows/featureboxes.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes one of the three multi-line boxes with its object name; Tab leaves the box instead of
// typing a tab.
QPlainTextEdit *textBox(QWidget *parent, const char *name)
{
    auto *box = WindowKit::named(new QPlainTextEdit(parent), name);
    box->setTabChangesFocus(true);
    // Five lines each at first, so the window fits a small screen; more as it grows.
    box->setSizePolicy(box->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    // With a 16-pixel line spacing and a 1-pixel frame the minimum is 5*16 + 2*1 + 8 = 90 pixels.
    box->setMinimumHeight(5 * box->fontMetrics().lineSpacing() + 2 * box->frameWidth() + 8);
    return box;
}

} // namespace

AntiSpamWindow::AntiSpamWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Анти-спам"));
    m_enabledBox =
        WindowKit::named(new QCheckBox(QStringLiteral("Включить анти-спамбот"), this), Controls::EnabledBox);
    m_line = WindowKit::named(new QFrame(this), Controls::Line);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_questionShape = WindowKit::shape(Controls::QuestionShape, this);
    m_answerShape = WindowKit::shape(Controls::AnswerShape, this);
    m_successShape = WindowKit::shape(Controls::SuccessShape, this);
    m_questionLabel =
        WindowKit::named(new QLabel(QStringLiteral("Вопрос:"), m_questionShape), Controls::QuestionLabel);
    m_questionBox = textBox(m_questionShape, Controls::QuestionBox);
    m_answerLabel =
        WindowKit::named(new QLabel(QStringLiteral("Ответ:"), m_answerShape), Controls::AnswerLabel);
    m_answerBox = textBox(m_answerShape, Controls::AnswerBox);
    m_successLabel =
        WindowKit::named(new QLabel(QStringLiteral("Сообщение об правильном ответе:"), m_successShape),
                         Controls::SuccessLabel);
    m_successBox = textBox(m_successShape, Controls::SuccessBox);
    m_applyButton =
        WindowKit::named(new QPushButton(QStringLiteral("Применить"), this), Controls::ApplyButton);

    // Each row pairs a frame with the label and box it holds, so the loop below lays out all three
    // the same way.
    const struct
    {
        QFrame *shape;
        QLabel *label;
        QPlainTextEdit *box;
    } parts[] = {{m_questionShape, m_questionLabel, m_questionBox},
                 {m_answerShape, m_answerLabel, m_answerBox},
                 {m_successShape, m_successLabel, m_successBox}};
    // On a small screen the window scrolls rather than put "Применить" out of reach.
    auto *layout = new QVBoxLayout(WindowKit::scrollingBody(this));
    layout->addWidget(m_enabledBox);
    layout->addWidget(m_line);
    for (const auto &part : parts) {
        auto *inner = new QVBoxLayout(part.shape);
        inner->addWidget(part.label);
        inner->addWidget(part.box, 1);
        // Stretch 1 on each frame shares extra height evenly among the three; inside a frame, the
        // box takes it over its label.
        layout->addWidget(part.shape, 1);
    }
    layout->addWidget(m_applyButton, 0, Qt::AlignRight);

    connect(m_applyButton, &QPushButton::clicked, this, &AntiSpamWindow::apply);
    load();
}

void AntiSpamWindow::load()
{
    m_setup.load();
    m_enabledBox->setChecked(m_setup.contents.on);
    FeatureBoxes::setBoxText(m_questionBox, m_setup.contents.question);
    FeatureBoxes::setBoxText(m_answerBox, m_setup.contents.answer);
    FeatureBoxes::setBoxText(m_successBox, m_setup.contents.success);
}

void AntiSpamWindow::apply()
{
    // The controls are copied into m_setup.contents before saving, so the contents hold the edits
    // even when the save is refused.
    m_setup.contents.on = m_enabledBox->isChecked();
    m_setup.contents.question = FeatureBoxes::boxText(m_questionBox);
    m_setup.contents.answer = FeatureBoxes::boxText(m_answerBox);
    m_setup.contents.success = FeatureBoxes::boxText(m_successBox);
    const AntiSpamSetup::Result saved = m_setup.save();
    // Any outcome other than these two shows nothing.
    if (saved.outcome == AntiSpamSetup::Outcome::Unstorable)
        FeatureBoxes::showError(SeparatorRefusal);
    else if (saved.outcome == AntiSpamSetup::Outcome::WriteFailed)
        FeatureBoxes::showWriteFailure(saved.error);
}
