/*
 * Shows the command editor's failures and plain errors as message boxes with an OK button.
 */
#include "commandwindows/windowhelpers.h"

#include "platform/dialogs.h"

namespace CommandWindows {

void showFailure(const CommandEditor::Result &result)
{
    const CommandEditor::Message message = CommandEditor::messageFor(result);
    // A result with no message text shows no box.
    if (message.text.isEmpty())
        return;
    // A refusal informs; a failed read or write warns.
    const bool refusal = result.outcome == CommandEditor::Outcome::NotFound ||
                         result.outcome == CommandEditor::Outcome::BadName;
    // NotFound and BadName get the information icon; every other outcome with text gets the
    // warning icon.
    const auto icon = refusal ? Dialogs::Icon::Information : Dialogs::Icon::Warning;
    Dialogs::instance().message(message.title, message.text, icon, Dialogs::Buttons::Ok);
}

void showError(const QString &text)
{
    // Plain errors always use the editor's error title and the information icon.
    Dialogs::instance().message(CommandEditor::ErrorTitle, text, Dialogs::Icon::Information,
                                Dialogs::Buttons::Ok);
}

} // namespace CommandWindows
