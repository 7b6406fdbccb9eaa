#pragma once

#include "pipeline/messagestate.h"
#include "pipeline/stageoutcome.h"

#include <functional>
#include <utility>

class StageChain;

// One stage of a message's road: the intake's places (first checks, ban check,
// distribution, message log, the engine) and the engine's own stages (services, chat,
// votes…) all take a message this way, and stand in one StageChain.
class MessageStage
{
public:
    virtual ~MessageStage() = default;
    // Looks at the message, may change it or answer it, and says whether it goes on.
    virtual StageOutcome run(MessageState &state) = 0;
    // A stage that is itself a chain (the answer engine) lends its stages to a chain it is
    // put in, which runs them in its place; null for a single stage.
    virtual const StageChain *chain() const { return nullptr; }
};

// A stage made of one function, where a single callback is all a place needs (a test's
// recorder, a small piece of wiring). An empty function lets every message go on.
class FunctionStage final : public MessageStage
{
public:
    using Function = std::function<StageOutcome(MessageState &)>;

    FunctionStage() = default;
    explicit FunctionStage(Function function)
        : m_function(std::move(function))
    {}
    void setFunction(Function function) { m_function = std::move(function); }
    StageOutcome run(MessageState &state) override
    {
        return m_function ? m_function(state) : StageOutcome::Continue;
    }

private:
    Function m_function;
};
