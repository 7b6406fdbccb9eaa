#pragma once

#include "engine/answerengine.h"

#include <memory>

class BuiltInServices;
class FirstChecks;
class IcqSession;
class MessageIntake;
class NamedTimer;
class PopupView;
class TimerRegistry;
class WebServices;
struct IntakeStages;

// The answer engine with everything it owns for a run: the first checks, the popup
// window, the built-in services and the web sub-bots. Destroyed in the right order: the
// engine, whose places point at the services, goes first.
struct EngineParts
{
    EngineParts();
    ~EngineParts();
    EngineParts(const EngineParts &) = delete;
    EngineParts &operator=(const EngineParts &) = delete;

    // The answer sender's timer, by the name the operator's documentation gives it.
    static constexpr const auto &AnswerTimerName = AnswerSender::TimerName;

    // The answer sender's timer: it outlives the engine that drives it.
    std::unique_ptr<NamedTimer> answerTimer;
    std::unique_ptr<FirstChecks> firstChecks;
    std::unique_ptr<PopupView> popup;
    std::unique_ptr<BuiltInServices> services;
    std::unique_ptr<WebServices> web;
    std::unique_ptr<AnswerEngine> engine;
};

// Makes the answer engine on its own answer timer Timer1, listed in timers,
// fills its stages with the built-in services, the web sub-bots (Timer2 for the
// popup, shown in popup, which may be nullptr) and the chat (chat: the chat's entry,
// not owned, outliving the parts; nullptr for none), and puts the first checks, the ban
// check, the message log and the engine into the intake's places in stages. Answers and
// direct replies go out through the session, each on the slot that received its message.
std::unique_ptr<EngineParts> installEngine(TimerRegistry &timers, IcqSession &session, MessageIntake &intake,
                                           IntakeStages &stages, std::unique_ptr<PopupView> popup,
                                           MessageStage *chat);
