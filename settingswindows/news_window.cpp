/*
 * Shows the collected news, taken once when the window is built, in a read-only box that fills the
 * window.
 */
#include "settingswindows/news_window.h"

#include "settings/infotexts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

NewsWindow::NewsWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(Caption);
    m_newsText = new QPlainTextEdit(this);
    m_newsText->setTabChangesFocus(true);
    m_newsText->setObjectName(QLatin1String(Controls::NewsText));
    m_newsText->setReadOnly(true);
    m_newsText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_newsText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_newsText);
    // This sets a starting size; the layout keeps the box filling the window when it is resized.
    resize(480, 360);
    loadNews();
}

void NewsWindow::loadNews()
{
    m_newsText->setPlainText(InfoTexts::takeNews());
}
