/*
 * Builds the chat moderation and wires it into the chat and the timers. The moderation sends its
 * messages through the session on a given slot. The chat gets it both as its moderation stage and
 * as the handler for sender warnings. A named timer lifts expired bans once a minute. Bans that
 * ran out while the program was stopped are lifted before the parts are returned.
 */
#include "moderation/install.h"

#include "chat/chatservice.h"
#include "core/namedtimer.h"
#include "moderation/chatmoderation.h"
#include "session/icqsession.h"

ModerationParts::ModerationParts() = default;
ModerationParts::~ModerationParts() = default;

namespace {
const QString BanTimer = QStringLiteral("ban");
constexpr int BanTimerMs = 60000;
} // namespace

std::unique_ptr<ModerationParts> installModeration(TimerRegistry &timers, ChatService &chat,
                                                   IcqSession &session)
{
    auto parts = std::make_unique<ModerationParts>();
    // The send lambda keeps only a pointer, so the session must outlive the moderation.
    IcqSession *sessionPtr = &session;
    parts->moderation = std::make_unique<ChatModeration>(
        &chat, [sessionPtr](int slot, const QString &txt, const QString &toUin) {
            return sessionPtr->sendMessageOn(slot, txt, toUin);
        });
    // The chat and timer callbacks hold this raw pointer, so they are valid only while parts owns
    // the moderation.
    ChatModeration *moderation = parts->moderation.get();
    chat.setModerationStage(moderation);
    chat.setWarnSender([moderation](MessageState &state) { moderation->warnChatSender(state); });

    parts->banTimer = std::make_unique<NamedTimer>(BanTimer, BanTimerMs);
    parts->banTimer->setHandler([moderation] { moderation->liftExpiredBans(); });
    // The timer is registered before it is enabled, so its first tick already finds it listed in
    // timers.
    timers.add(*parts->banTimer);
    parts->banTimer->setEnabled(true);
    moderation->tidyAtStart();
    return parts;
}
