#pragma once

#include "engine/answerengine.h"

#include <memory>

class Power;
class PopupView;
class Sound;
class TimerRegistry;

// What the built-in services need from the program.
struct ServiceContext
{
    SendFunction send;               // direct replies, on the slot that received the message
    Sound *sound = nullptr;          // nullptr: Sound::instance() at each play
    Power *power = nullptr;          // nullptr: Power::instance() at each request
    TimerRegistry *timers = nullptr; // lists the popup stage's Timer2; nullptr: no popup stage
    PopupView *popup = nullptr;      // MessagePopupWindow; nullptr: the popup stage only runs Timer2
    SendFunction sendCopy;           // users' texts passed on to the administrator; unset: send
    // The parts of a long reply or copy, each told its place (one text in the outbox);
    // unset: part by part through send and sendCopy.
    TextSendFunction sendText;
    TextSendFunction sendCopyText;
};

// The built-in services that talk with users and the operator, each the engine's stage
// (or, for the power commands, its one callback): remote shutdown, additional answers,
// anti-spam, vote, administrator contact, notepad, the event sound and the popup with
// its Timer2. Made by installServiceStages; they live as long as this object.
class BuiltInServices
{
public:
    explicit BuiltInServices(ServiceContext &context);
    ~BuiltInServices();
    BuiltInServices(const BuiltInServices &) = delete;
    BuiltInServices &operator=(const BuiltInServices &) = delete;

    // Fills shutdownSystem, addAnswerVariant, checkAntiSpam, handleVote,
    // handleAdminContact, handleNotepad, playEventSound and showMessagePopup (the last
    // only with a timer registry); other places are left as they are.
    void install(EngineStages &stages);

    // Without a screen: the popup stage does nothing (MessagePopup::setHeadless()).
    void setHeadless(bool on);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Makes the built-in services and puts them into the stages; the caller keeps them as
// long as the stages are in use.
[[nodiscard]] std::unique_ptr<BuiltInServices> installServiceStages(EngineStages &stages,
                                                                    ServiceContext &context);
