#pragma once

#include "commandwindows/answer_pages.h"
#include "core/windowkeys.h"

#include <QWidget>

// Step 2 of the command wizard, "Добавление команды. Шаг 2.": the five answer pages,
// of which the one of the chosen kind is shown. A page that saved hides the window;
// the pages keep their values while the window is only hidden.
class AnswerPagesWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::AnswerPages;
    // The pages' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char RandomPage[] = "add_so1";
        static constexpr char DownloadPage[] = "add_rdi1";
        static constexpr char ProgramPage[] = "add_frp1";
        static constexpr char FilePage[] = "add_fr1";
        static constexpr char TextPage[] = "add_t1";
    };
    explicit AnswerPagesWindow(CommandWizard &wizard, QWidget *parent = nullptr);

    // Shows the page of the kind alone, for the command step 1 handed over; the page
    // keeps that command until it is shown again. When the wizard changes a command (or
    // replaces one on the operator's Yes), the page shows that command's values, or its
    // design values when the command has an answer of another kind.
    void showPage(const CommandWizard::Handover &handover, CommandBase::AnswerKind kind);
    AnswerPage *page(CommandBase::AnswerKind kind) const;

private:
    RandomAnswerPage *m_randomPage = nullptr;
    DownloadAnswerPage *m_downloadPage = nullptr;
    ProgramAnswerPage *m_programPage = nullptr;
    FileAnswerPage *m_filePage = nullptr;
    TextAnswerPage *m_textPage = nullptr;
};
