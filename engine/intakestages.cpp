/*
 * Wraps the ban check and the message log as intake stages, and puts them and the engine into an
 * IntakeStages.
 */
#include "engine/intakestages.h"

#include "engine/answerengine.h"
#include "engine/bancheck.h"
#include "records/messagerecords.h"

StageOutcome BanCheckStage::run(MessageState &state)
{
    checkBans(state);
    // checkBans() records its verdict in state.senderBanned, and that verdict decides whether the
    // message goes on.
    return state.senderBanned ? StageOutcome::Stop : StageOutcome::Continue;
}

StageOutcome MessageLogStage::run(MessageState &state)
{
    logMessage(state);
    return StageOutcome::Continue;
}

void addEngineStages(IntakeStages &stages, AnswerEngine &engine)
{
    // Neither keeps anything between messages: one of each serves every intake.
    static BanCheckStage banCheck;
    static MessageLogStage messageLog;
    stages.checkBans = &banCheck;
    stages.logMessage = &messageLog;
    stages.processMessage = &engine;
}
