/*
 * Builds the answer engine for one run and plugs it into the message intake. installEngine wraps
 * the session in senders, where a reply goes out as Reply and a copy for somebody else as Bulk. It
 * then registers the answer timer and fills the engine's stages with the built-in services, the
 * web sub-bots and the chat. Last, it puts the first checks and the engine into the intake's
 * stages. EngineParts owns all of it and takes it down engine first.
 */
#include "assembly/engineassembly.h"

#include "core/namedtimer.h"
#include "engine/intakestages.h"
#include "engine/messagepopup.h"
#include "engine/services.h"
#include "engine/webservices.h"
#include "pipeline/firstchecks.h"
#include "pipeline/messageintake.h"
#include "session/icqsession.h"

EngineParts::EngineParts() = default;
EngineParts::~EngineParts()
{
    // The engine goes first because its stages point into the services and web sub-bots;
    // answerTimer is left to the members' own destruction, so it outlives the engine it drives.
    engine.reset();
    web.reset();
    services.reset();
    popup.reset();
    firstChecks.reset();
}

std::unique_ptr<EngineParts> installEngine(TimerRegistry &timers, IcqSession &session, MessageIntake &intake,
                                           IntakeStages &stages, std::unique_ptr<PopupView> popup,
                                           MessageStage *chat)
{
    const SendFunction send = [&session](int slot, const QString &txt, const QString &toUin) {
        return session.sendMessageOn(slot, txt, toUin);
    };
    // Copies for somebody other than the sender wait behind every reply.
    const SendFunction sendCopy = [&session](int slot, const QString &txt, const QString &toUin) {
        return session.sendMessageOn(slot, txt, toUin, Outbox::Kind::Bulk);
    };
    // An answer, reply or copy is handed over once, whole, with its cause: the outbox cuts
    // its parts as they leave and keeps the answer timer's spacing between them.
    const auto textTo = [&session](Outbox::Kind kind) {
        return [&session, kind](const QString &text, const TextHandOver &how) {
            return session.sendTextOn(how.slot, text, how.toUin, kind, Outbox::Source{how.cause},
                                      IcqSession::TextPace{how.delayMs, how.intervalMs, how.sequenced});
        };
    };
    const TextSendFunction sendText = textTo(Outbox::Kind::Reply);
    const TextSendFunction sendCopyText = textTo(Outbox::Kind::Bulk);
    auto parts = std::make_unique<EngineParts>();
    parts->answerTimer = std::make_unique<NamedTimer>(QLatin1String(EngineParts::AnswerTimerName));
    // Registered by name before the engine is built on it.
    timers.add(*parts->answerTimer);
    parts->popup = std::move(popup);
    parts->engine = std::make_unique<AnswerEngine>(*parts->answerTimer, send);
    parts->engine->setCopySender(sendCopy);
    parts->engine->answerSender().setTextSender(sendText);
    parts->engine->answerSender().setBudget(session.outboxBudget());
    parts->engine->setCopyTextSender(sendCopyText);

    EngineStages engineStages;
    ServiceContext context;
    context.send = send;
    context.sendCopy = sendCopy;
    context.sendText = sendText;
    context.sendCopyText = sendCopyText;
    context.timers = &timers;
    context.popup = parts->popup.get();
    parts->services = installServiceStages(engineStages, context);

    WebContext web;
    web.send = send;
    AnswerEngine *engine = parts->engine.get();
    // Web sub-bots answer through the engine's queue, so their answers keep the answer timer's
    // pacing.
    web.queueAnswer = [engine](int slot, const QString &toUin, const QString &text) {
        engine->queueAnswer(slot, toUin, text);
    };
    parts->web = std::make_unique<WebServices>(web);
    installWebStages(engineStages, *parts->web);
    engineStages.handleChatMessage = chat;
    // Set only once every stage, the chat's included, is filled.
    parts->engine->setStages(engineStages);

    parts->firstChecks = std::make_unique<FirstChecks>(session, intake);
    // The intake holds only a pointer; parts must outlive its use.
    stages.firstChecks = parts->firstChecks.get();
    addEngineStages(stages, *parts->engine);
    return parts;
}
