#pragma once

#include "engine/answerengine.h"

#include <memory>

class IcqSession;
class MessagePopupWindow;
class NamedTimer;
class TimerRegistry;
class WebServices;
struct MessageHooks;

// The answer engine with everything it owns for a run: the popup window, the built-in
// services and the web sub-bots. Destroyed in the right order: the engine, whose
// stages hold the services, goes first.
struct EngineParts
{
    EngineParts();
    ~EngineParts();
    EngineParts(const EngineParts &) = delete;
    EngineParts &operator=(const EngineParts &) = delete;

    // The answer sender's timer, by the name the operator's documentation gives it.
    static constexpr const auto &AnswerTimerName = AnswerSender::TimerName;

    // The answer sender's timer: it outlives the engine that drives it.
    std::unique_ptr<NamedTimer> timer1;
    std::unique_ptr<MessagePopupWindow> popup;
    std::unique_ptr<WebServices> web;
    std::unique_ptr<AnswerEngine> engine;
};

// Makes the answer engine on its own answer timer Timer1, listed in timers,
// fills its stages with the built-in services and the web sub-bots (Timer2 for the
// popup), and puts the ban check, the message log and the pipeline into the incoming
// reader's hooks. Answers and direct replies go out through the session, each on the
// slot that received its message.
std::unique_ptr<EngineParts> installEngine(TimerRegistry &timers, IcqSession &session, MessageHooks &hooks);
