#include "settingswindows/sendmessagefill.h"

#include "core/windowkeys.h"
#include "windowkit/windowhost.h"

#include <QWidget>

ComposeMessage composeInSendMessageWindow(WindowHost &windows)
{
    return [&windows](const MessageDraft &draft) {
        // A window that takes no draft (none registered under the name) is only shown.
        if (auto *target = windows.show<MessageDraftTarget>(QLatin1String(WindowKeys::SendMessage)))
            target->takeDraft(draft);
    };
}
