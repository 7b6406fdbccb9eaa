#pragma once

#include "platform/messagedraft.h"

class WindowHost;

// The send-message window "Form2" of the frame, filled with a draft: shown first, then
// its recipient, subject and message set through its MessageDraftTarget side.
// The send-message window's roster key; its class lies in a library above this one.
inline constexpr char SendMessageWindowKey[] = "Form2";

ComposeMessage composeInSendMessageWindow(WindowHost &windows);
