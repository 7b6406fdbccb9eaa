/*
 * Shows the help text, read once when the window is built, in a read-only box that fills the
 * window; Escape closes it.
 */
#include "settingswindows/help_window.h"

#include "settings/infotexts.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(Caption);
    m_helpText = new QPlainTextEdit(this);
    // Tab moves focus on rather than going into the read-only box.
    m_helpText->setTabChangesFocus(true);
    m_helpText->setObjectName(QLatin1String(Controls::HelpText));
    m_helpText->setReadOnly(true);
    // Lines wrap at the box's width, so only the vertical bar is needed.
    m_helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_helpText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_helpText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_helpText);
    loadHelp();
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // A window of its own: Escape closes it, as it closes the windows inside the main one.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::loadHelp()
{
    const std::optional<QString> text = InfoTexts::helpText();
    m_helpText->setPlainText(InfoTexts::lineBreaks(text.value_or(InfoTexts::HelpMissingText)));
}
