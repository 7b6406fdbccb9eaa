#pragma once

#include "pipeline/messageintake.h"

class AnswerEngine;

// The ban check as the intake's stage: Stop, with the ban text in replyText, for a
// banned sender. It stands before the distribution and the log, which a banned sender's
// message must not reach; the engine has none of its own.
class BanCheckStage final : public MessageStage
{
public:
    StageOutcome run(MessageState &state) override;
};

// The message log as the intake's stage: every message that gets this far is logged.
class MessageLogStage final : public MessageStage
{
public:
    StageOutcome run(MessageState &state) override;
};

// Puts the ban check, the message log and the answer engine into the intake's places;
// the first checks and the distribution, if any, stay as they are.
void addEngineStages(IntakeStages &stages, AnswerEngine &engine);
