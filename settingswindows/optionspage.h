#pragma once

#include "settingswindows/pagecontrols.h"
#include "settingswindows/settingspage.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// What the pages share whose controls stand in one frame under a line of introduction.
namespace PageControls {

// The column: title, top line, the introduction, the options frame, then the bottom line
// and the apply button.
inline void layOutOptionsPage(QWidget *page, QFrame *frame, QLabel *title, QFrame *topLine, QLabel *intro,
                              QFrame *options, QFrame *bottomLine, QPushButton *apply)
{
    QVBoxLayout *column = startColumn(frame, title, topLine);
    column->addWidget(intro);
    column->addWidget(options);
    finishColumn(page, frame, column, bottomLine, apply);
}

// A page's "Применить": saves the page through apply(), which shows the operator its
// outcome; the click needs nothing else.
inline void applyOnClick(SettingsPage *page, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, page, [page] { (void)page->apply(); });
}

} // namespace PageControls
