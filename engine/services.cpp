/*
 * Builds the built-in services once in Parts and hands the engine pointers to them, so
 * BuiltInServices must outlive the stages it filled. Each service that replies to users gets the
 * direct send with its whole-text variant, and the administrator contact also gets the copy pair.
 * The popup stage and its Timer2 exist only with a timer registry.
 */
#include "engine/services.h"

#include "core/namedtimer.h"
#include "engine/additionalanswers.h"
#include "engine/admincontact.h"
#include "engine/antispam.h"
#include "engine/eventsounds.h"
#include "engine/messagepopup.h"
#include "engine/notepad.h"
#include "engine/remoteshutdown.h"
#include "engine/vote.h"

#include <memory>

// Named, not anonymous: BuiltInServices::Parts, a class with a name outside this file,
// holds them.
namespace ServiceStages {

// The new-message sound, played for every message that gets this far.
class SoundStage final : public MessageStage
{
public:
    explicit SoundStage(Sound *sound)
        : m_sounds(sound)
    {}
    StageOutcome run(MessageState &) override
    {
        // Always Continue: the sound never ends a message's way through the stages.
        m_sounds.playEventSound(EventSounds::NewMessage);
        return StageOutcome::Continue;
    }

private:
    EventSounds m_sounds;
};

// The new-message popup with its own "Timer2", which hides it again.
class PopupStage final : public MessageStage
{
public:
    explicit PopupStage(PopupView *view)
        : m_popup(m_timer2, view)
    {}
    NamedTimer &timer2() { return m_timer2; }
    MessagePopup &popup() { return m_popup; }
    StageOutcome run(MessageState &state) override
    {
        m_popup.showMessagePopup(state);
        return StageOutcome::Continue;
    }

private:
    // Declared before m_popup so it is built first, since m_popup is constructed with a reference
    // to it.
    NamedTimer m_timer2{QString::fromLatin1(MessagePopup::TimerName), MessagePopup::DefaultTimeMs};
    MessagePopup m_popup;
};

} // namespace ServiceStages

struct BuiltInServices::Parts
{
    explicit Parts(ServiceContext &context)
        : shutdown(context.send, context.power)
        , antiSpam(ServiceText::Sender(context.send, context.sendText))
        , vote(ServiceText::Sender(context.send, context.sendText))
        , adminContact(ServiceText::Sender(context.send, context.sendText),
                       ServiceText::Sender(context.sendCopy, context.sendCopyText))
        , notepad(ServiceText::Sender(context.send, context.sendText))
        , sound(context.sound)
    {
        // Without a registry popup stays empty, and install leaves showMessagePopup unset.
        if (context.timers) {
            popup = std::make_unique<ServiceStages::PopupStage>(context.popup);
            context.timers->add(popup->timer2());
        }
    }

    RemoteShutdown shutdown;
    AdditionalAnswers additionalAnswers;
    AntiSpam antiSpam;
    Vote vote;
    AdminContact adminContact;
    Notepad notepad;
    ServiceStages::SoundStage sound;
    std::unique_ptr<ServiceStages::PopupStage> popup; // only with a timer registry
};

BuiltInServices::BuiltInServices(ServiceContext &context)
    : m_parts(std::make_unique<Parts>(context))
{}

// Defaulted here, where Parts is complete, so the unique_ptr can delete it.
BuiltInServices::~BuiltInServices() = default;

void BuiltInServices::install(EngineStages &stages)
{
    RemoteShutdown *shutdown = &m_parts->shutdown;
    // The power commands are a callback rather than a stage, holding a raw pointer into the parts.
    stages.shutdownSystem = [shutdown](int kind) { shutdown->shutdownSystem(kind); };
    stages.addAnswerVariant = &m_parts->additionalAnswers;
    stages.checkAntiSpam = &m_parts->antiSpam;
    stages.handleVote = &m_parts->vote;
    stages.handleAdminContact = &m_parts->adminContact;
    stages.handleNotepad = &m_parts->notepad;
    stages.playEventSound = &m_parts->sound;
    if (m_parts->popup)
        stages.showMessagePopup = m_parts->popup.get();
}

void BuiltInServices::setHeadless(bool on)
{
    // Does nothing without the popup stage.
    if (m_parts->popup)
        m_parts->popup->popup().setHeadless(on);
}

std::unique_ptr<BuiltInServices> installServiceStages(EngineStages &stages, ServiceContext &context)
{
    auto services = std::make_unique<BuiltInServices>(context);
    services->install(stages);
    return services;
}
