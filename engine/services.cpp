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

namespace {

template<typename Service>
EngineHooks::Stage stage(std::shared_ptr<Service> service, StageOutcome (Service::*handler)(MessageState &))
{
    return [service, handler](MessageState &state) { return (service.get()->*handler)(state); };
}

// The new-message popup with its own "Timer2", which hides it again.
struct PopupStage
{
    explicit PopupStage(PopupView *view)
        : popup(timer2, view)
    {}

    NamedTimer timer2{QLatin1String(MessagePopup::TimerName), MessagePopup::DefaultTimeMs};
    MessagePopup popup;
};

} // namespace

void installServiceHooks(EngineHooks &hooks, ServiceContext &context)
{
    auto shutdown = std::make_shared<RemoteShutdown>(context.send, context.power);
    hooks.shutdownSystem = [shutdown](int kind) { shutdown->shutdownSystem(kind); };

    hooks.addAnswerVariant =
        stage(std::make_shared<AdditionalAnswers>(), &AdditionalAnswers::addAnswerVariant);
    hooks.checkAntiSpam = stage(std::make_shared<AntiSpam>(context.send), &AntiSpam::checkAntiSpam);
    hooks.handleVote = stage(std::make_shared<Vote>(context.send), &Vote::handleVote);
    hooks.handleAdminContact = stage(std::make_shared<AdminContact>(context.send, context.sendCopy),
                                     &AdminContact::handleAdminContact);
    hooks.handleNotepad = stage(std::make_shared<Notepad>(context.send), &Notepad::handleNotepad);

    auto sounds = std::make_shared<EventSounds>(context.sound);
    hooks.playEventSound = [sounds](MessageState &) {
        sounds->playEventSound(EventSounds::NewMessage);
        return StageOutcome::Continue;
    };

    if (context.timers) {
        auto popup = std::make_shared<PopupStage>(context.popup);
        context.timers->add(popup->timer2);
        hooks.showMessagePopup = [popup](MessageState &state) {
            popup->popup.showMessagePopup(state);
            return StageOutcome::Continue;
        };
    }
}
