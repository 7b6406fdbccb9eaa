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
    // The deliveries wait behind the replies, a member's merged into one.
    service->setDeliverFunction([sessionPtr](int slot, const QString &text, qsizetype from, qsizetype length,
                                             const QString &toUin, const QString &writer, qsizetype lead) {
        return sessionPtr->sendLineOn(slot, text, toUin, Outbox::Kind::Bulk, Outbox::Form::Merged,
                                      Outbox::Source{writer, lead}, from, length);
    });
    // Replies and whispers wait as one text each, however many parts they take.
    service->setTextFunction([sessionPtr](int slot, const QString &text, const QString &toUin,
                                          const QString &writer, qsizetype lead) {
        return sessionPtr->sendLineOn(slot, text, toUin, Outbox::Kind::Reply, Outbox::Form::InParts,
                                      Outbox::Source{writer, lead});
    });
    // A member out of the chat (left, banned, kicked) hears nothing more that waited.
    service->setWithdrawFunction([sessionPtr](const QString &toUin) { sessionPtr->withdrawQueued(toUin); });
    // An auto-message goes to each member part by part, each its own message beside his
    // delivery, never joined to it.
    service->setDeliverApart(ChatDelivery::Apart{
        [sessionPtr](int slot, const QString &text, qsizetype from, qsizetype length, const QString &toUin) {
            return sessionPtr->sendPartsOn(slot, text, toUin, Outbox::Kind::Bulk, Outbox::Form::InParts, from,
                                           length);
        },
        [sessionPtr](int slot, const QString &toUin) {
            return sessionPtr->waitingFor(slot, Outbox::Kind::Bulk, toUin);
        }});
    QObject::connect(&session, &IcqSession::signedOn, service, &ChatService::noteSignedOn);
    parts->stage = service;
    return parts;
}
