/*
 * Builds one run's answer engine and everything it owns, and wires the engine to the session and
 * the incoming reader's hooks. Two send functions go to the session: direct sends, and copies
 * queued as bulk. Both capture the session by reference, so the session must outlive the returned
 * parts. The timer and popup are made first, then the engine, then the service and web stages,
 * which are handed to the engine in one `setHooks` call. The reader's hooks are added last, once
 * the engine is fully set up.
 */
#include "enginewindows/install.h"

#include "core/namedtimer.h"
#include "engine/services.h"
#include "engine/sessionhooks.h"
#include "engine/webservices.h"
#include "enginewindows/message_popup_window.h"
#include "session/icqsession.h"

EngineParts::EngineParts() = default;
EngineParts::~EngineParts()
{
    // Engine first, so no stage can reach the web bots or the popup after they are gone; this is
    // also the reverse of the declaration order, and `timer1` goes last.
    engine.reset();
    web.reset();
    popup.reset();
}

std::unique_ptr<EngineParts> installEngine(TimerRegistry &timers, IcqSession &session, MessageHooks &hooks)
{
    const SendFunction send = [&session](int slot, const QString &txt, const QString &toUin) {
        return session.sendMessageOn(slot, txt, toUin);
    };
    // Copies for somebody other than the sender wait behind every reply.
    const SendFunction sendCopy = [&session](int slot, const QString &txt, const QString &toUin) {
        return session.sendMessageOn(slot, txt, toUin, Outbox::Kind::Bulk);
    };
    auto parts = std::make_unique<EngineParts>();
    parts->timer1 = std::make_unique<NamedTimer>(QLatin1String(EngineParts::AnswerTimerName));
    timers.add(*parts->timer1);
    parts->popup = std::make_unique<MessagePopupWindow>();
    // The engine takes the already registered timer and the direct sender; copies to other
    // recipients use `sendCopy`, set next.
    parts->engine = std::make_unique<AnswerEngine>(*parts->timer1, send);
    parts->engine->setCopySender(sendCopy);

    EngineHooks stages;
    ServiceContext services;
    services.send = send;
    services.sendCopy = sendCopy;
    services.timers = &timers;
    services.popup = parts->popup.get();
    installServiceHooks(stages, services);

    WebContext web;
    web.send = send;
    AnswerEngine *engine = parts->engine.get();
    // Captures the raw engine pointer, so the web sub-bots must not queue answers once
    // `parts->engine` has been reset.
    web.queueAnswer = [engine](int slot, const QString &toUin, const QString &text) {
        engine->queueAnswer(slot, toUin, text);
    };
    parts->web = std::make_unique<WebServices>(web);
    installWebHooks(stages, *parts->web);
    // Set only after both installs, so the engine receives the service stages and the web stages
    // together.
    parts->engine->setHooks(stages);

    addEngineHooks(hooks, *parts->engine);
    addFirstChecks(hooks, session);
    return parts;
}
