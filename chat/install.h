#pragma once

#include "pipeline/messagestage.h"

#include <memory>

class ChatService;
class IcqSession;
class TimerRegistry;

// The chat of one run, as the main window installs it.
struct ChatParts
{
    ChatParts();
    ~ChatParts();
    ChatParts(const ChatParts &) = delete;
    ChatParts &operator=(const ChatParts &) = delete;

    std::unique_ptr<ChatService> service;
    // The answer engine's chat stage: the service itself (ChatService::handleChatMessage).
    MessageStage *stage = nullptr;
    // Deletes the per-run chat files: the member list, the room member files and the
    // room queues. The start-up calls it after an unclean end, the exit sequence always.
    void cleanUpPerRun() const;
    // The start-up's restore: the auto-messages tick from the start when their file
    // holds text.
    void restorePerRun() const;
};

// Makes the chat service with its timers ("Timer10" delivery, "auto_soob" auto-messages,
// "chat_tim" reconnection notice) listed in timers, sending through the session on the
// slot each send names, and arms the reconnection notice at the sign-on that follows a
// watchdog's log-in (the caller sets notifyChatAfterLogin from the watchdog).
std::unique_ptr<ChatParts> installChat(TimerRegistry &timers, IcqSession &session);
