/*
 * Turns a page save's outcome into what a settings page reports: input that was never written is
 * refused, a failed write or autostart change is a failure, and a good save is a plain saved
 * result.
 */
#include "settingswindows/pagemessages.h"

namespace PageMessages {

SettingsPage::SaveResult result(const PageSave &save)
{
    using Outcome = PageSave::Outcome;
    using Result = SettingsPage::SaveResult;
    switch (save.outcome) {
    case Outcome::Saved:
        break;
    case Outcome::BadNumber:
        return Result::refused(ErrorTitle, BadNumberText);
    case Outcome::NotStorable:
        return Result::refused(ErrorTitle, NotStorableText);
    case Outcome::LineBreak:
        return Result::refused(ErrorTitle, LineBreakText);
    case Outcome::WriteFailed:
        // The write's own error text fills the %1 of the message.
        return Result::failed(ErrorTitle, WriteFailedText.arg(save.error));
    case Outcome::AutostartRefused:
        return Result::failed(ErrorTitle, AutostartRefusedText);
    }
    // Only Saved leaves the switch and reaches here.
    return Result::saved();
}

} // namespace PageMessages
