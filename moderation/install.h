#pragma once

#include <memory>

class ChatModeration;
class ChatService;
class IcqSession;
class NamedTimer;
class TimerRegistry;

// Chat moderation as the main window installs it.
struct ModerationParts
{
    ModerationParts();
    ~ModerationParts();
    ModerationParts(const ModerationParts &) = delete;
    ModerationParts &operator=(const ModerationParts &) = delete;

    std::unique_ptr<ChatModeration> moderation;
    // "ban": ends the timed bans, one tick a minute. Goes before the moderation it drives.
    std::unique_ptr<NamedTimer> banTimer;
};

// Puts the staff commands into the chat's moderation stage and the warnings behind its
// forbidden-word test, sending through the session; runs the expiry of timed bans on its
// own "ban" timer, listed in timers, and starts it (one tick a minute), after lifting at
// once the bans that ended while the program was not running. The answer engine's
// ban check reads the same chat ban list (files/chatbanlist.h) that the bans write.
std::unique_ptr<ModerationParts> installModeration(TimerRegistry &timers, ChatService &chat,
                                                   IcqSession &session);
