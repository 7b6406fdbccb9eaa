#include "chat/install.h"

#include "chat/chatautomessages.h"
#include "chat/chatservice.h"
#include "core/namedtimer.h"
#include "files/automessages.h"
#include "session/icqsession.h"

ChatParts::ChatParts() = default;
ChatParts::~ChatParts() = default;

void ChatParts::cleanUpPerRun() const
{
    service->cleanUpPerRunFiles();
}

void ChatParts::restorePerRun() const
{
    if (!AutoMessages::hasText())
        return;
    NamedTimer &timer = service->autoMessageTimer();
    timer.setInterval(ChatAutoMessages::TickMs);
    timer.setEnabled(true);
}

std::unique_ptr<ChatParts> installChat(TimerRegistry &timers, IcqSession &session)
{
    auto parts = std::make_unique<ChatParts>();
    IcqSession *sessionPtr = &session;
    parts->service = std::make_unique<ChatService>(
        timers, [sessionPtr](int slot, const QString &txt, const QString &toUin) {
            return sessionPtr->sendMessageOn(slot, txt, toUin);
        });
    ChatService *service = parts->service.get();
    // A member whose bot is down hears the chat through the fallback bot while that one is up:
    // the down bot refuses, so the delivery hands it on.
    const auto down = [sessionPtr](int slot) {
        return slot != 1 && !sessionPtr->isSignedOn(slot) && sessionPtr->isSignedOn(1);
    };
    // The deliveries wait behind the replies, a member's merged into one.
    service->setDeliverFunction([sessionPtr, down](int slot, const QString &text, qsizetype from,
                                                   qsizetype length, const QString &toUin,
                                                   const QString &writer, qsizetype lead) {
        if (down(slot))
            return false;
        // A notice has no writer: the bot made it.
        return sessionPtr->sendLineOn(
            slot, text, toUin, Outbox::Kind::Bulk, Outbox::Form::Merged,
            Outbox::Source{writer.isEmpty() ? Outbox::BotCause : writer, lead, true}, from, length);
    });
    // Replies and whispers wait as one text each, however many parts they take.
    service->setTextFunction([sessionPtr, down](int slot, const QString &text, const QString &toUin,
                                                const QString &writer, qsizetype lead) {
        if (down(slot))
            return false;
        // Without a writer it is the member's own reply.
        return sessionPtr->sendLineOn(slot, text, toUin, Outbox::Kind::Reply, Outbox::Form::InParts,
                                      Outbox::Source{writer, lead, true});
    });
    // A member out of the chat (left, banned, kicked) hears nothing more that waited.
    service->setWithdrawFunction([sessionPtr](const QString &toUin) { sessionPtr->withdrawQueued(toUin); });
    // An auto-message goes to each member part by part, each its own message beside his
    // delivery, never joined to it.
    service->setDeliverApart(ChatDelivery::Apart{
        [sessionPtr](int slot, const QString &text, qsizetype from, qsizetype length, const QString &toUin) {
            return sessionPtr->sendLineOn(slot, text, toUin, Outbox::Kind::Bulk, Outbox::Form::InParts,
                                          Outbox::Source{Outbox::BotCause, 0, true}, from, length);
        },
        [sessionPtr](int slot, const QString &toUin) {
            return sessionPtr->waitingFor(slot, Outbox::Kind::Bulk, toUin);
        }});
    QObject::connect(&session, &IcqSession::signedOn, service, &ChatService::noteSignedOn);
    parts->stage = service;
    return parts;
}
