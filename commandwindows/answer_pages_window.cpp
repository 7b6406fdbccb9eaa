/*
 * Holds the five answer pages of wizard step 2 in one vertical layout and shows only the page of
 * the chosen answer kind. The constructor names each page and connects its saved signal so that
 * saving hides this window in its frame. showPage hides every other page and passes step 1's
 * handover to the shown page. When changing or overwriting a command, it fills that page with the
 * command's stored answer. It then fits the enclosing frame to the page.
 */
#include "commandwindows/answer_pages_window.h"

#include "windowkit/windowkit.h"

#include <QVBoxLayout>

#include <algorithm>

using CommandBase::AnswerKind;

AnswerPagesWindow::AnswerPagesWindow(CommandWizard &wizard, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Добавление команды. Шаг 2."));
    m_randomPage = new RandomAnswerPage(wizard, this);
    m_downloadPage = new DownloadAnswerPage(wizard, this);
    m_programPage = new ProgramAnswerPage(wizard, this);
    m_filePage = new FileAnswerPage(wizard, this);
    m_textPage = new TextAnswerPage(wizard, this);
    auto *layout = new QVBoxLayout(this);
    const std::pair<AnswerPage *, const char *> pages[] = {
        {m_randomPage, Controls::RandomPage},   {m_downloadPage, Controls::DownloadPage},
        {m_programPage, Controls::ProgramPage}, {m_filePage, Controls::FilePage},
        {m_textPage, Controls::TextPage},
    };
    for (const auto &[page, name] : pages) {
        WindowKit::named(page, name);
        layout->addWidget(page);
        connect(page, &AnswerPage::saved, this, [this] { WindowKit::hideInFrame(this); });
        // One page at a time; the text page until the wizard picks another.
        page->setVisible(page == m_textPage);
    }
}

// Maps an answer kind to its page; a value outside the five cases falls out of the switch to the
// text page.
AnswerPage *AnswerPagesWindow::page(AnswerKind kind) const
{
    switch (kind) {
    case AnswerKind::Text:
        return m_textPage;
    case AnswerKind::File:
        return m_filePage;
    case AnswerKind::Program:
        return m_programPage;
    case AnswerKind::Download:
        return m_downloadPage;
    case AnswerKind::Random:
        return m_randomPage;
    }
    return m_textPage;
}

void AnswerPagesWindow::showPage(const CommandWizard::Handover &handover, AnswerKind kind)
{
    AnswerPage *shown = page(kind);
    for (AnswerPage *each :
         {static_cast<AnswerPage *>(m_randomPage), static_cast<AnswerPage *>(m_downloadPage),
          static_cast<AnswerPage *>(m_programPage), static_cast<AnswerPage *>(m_filePage),
          static_cast<AnswerPage *>(m_textPage)})
        each->setVisible(each == shown);

    shown->setHandover(handover);
    // Outside change mode and without an overwrite, the page is not refilled and keeps what it
    // last held. values starts as a default Answer with only the kind set. So a command stored
    // with another kind, say File when the Text page is shown, gets the defaults rather than
    // values of the wrong kind.
    if (handover.mode == CommandWizard::Mode::Change || handover.overwrite) {
        CommandWizard::Answer values;
        values.kind = kind;
        if (const std::optional<CommandWizard::Answer> current = CommandWizard::currentAnswer(handover)) {
            if (current->kind == kind)
                values = *current;
        }
        shown->setAnswer(values);
    }
    // The frame takes the height of the page shown, and keeps a width the operator gave it.
    layout()->invalidate();
    layout()->activate();
    QWidget *frame = WindowKit::frameOf(this);
    const QSize hint = frame->sizeHint();
    // Example: a hint of 400x300 on a 520x600 frame gives 520x300, so the wider width stays and
    // the height follows the page.
    const QSize wanted(std::max(hint.width(), frame->width()), hint.height());
    if (frame->size() != wanted)
        frame->resize(wanted);
    // A taller page must not reach past the main window's area.
    WindowKit::keepInsideArea(frame);
}
