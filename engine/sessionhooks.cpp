/*
 * Fills the incoming reader's hooks with lambdas: addEngineHooks adds the ban check, the log and
 * the answer pipeline, and addFirstChecks adds the first checks. Each lambda keeps a reference to
 * engine or session, which must outlive the hooks.
 */
#include "engine/sessionhooks.h"

#include "engine/answerengine.h"
#include "engine/bancheck.h"
#include "records/messagerecords.h"
#include "session/incomingreader.h"

void addEngineHooks(MessageHooks &hooks, AnswerEngine &engine)
{
    hooks.checkBans = [](MessageState &state) {
        checkBans(state);
        // A banned sender's message stops here, before the log and the pipeline.
        return state.SenderBanned ? StageOutcome::Stop : StageOutcome::Continue;
    };
    hooks.logMessage = [](MessageState &state) {
        logMessage(state);
        return StageOutcome::Continue;
    };
    // The pipeline is the reader's last stage: the message ends there.
    hooks.processMessage = [&engine](MessageState &state) {
        engine.processMessage(state);
        return StageOutcome::Stop;
    };
}

void addFirstChecks(MessageHooks &hooks, IcqSession &session)
{
    hooks.firstChecks = [&session](MessageState &state) {
        // SendNow sends ReplyText at once; the refusal is tested before the probe and version
        // texts.
        if (!IncomingReader::lastCharacterAccepted(state.MessageText)) {
            state.ReplyText = IncomingReader::RefusalText;
            return StageOutcome::SendNow;
        }
        // The probe text is never answered; only the main bot's own counts as come back.
        if (state.MessageText == IncomingReader::ProbeText) {
            if (IncomingReader::isReturnedProbe(state.MessageText, state.SenderUin, session.sessionUin(1)))
                session.setProbeReturned(true);
            // Stop either way: a probe from another number is swallowed too, without being
            // counted.
            return StageOutcome::Stop;
        }
        if (state.MessageText == IncomingReader::VersionQuestion) {
            state.ReplyText = IncomingReader::VersionAnswer;
            return StageOutcome::SendNow;
        }
        return StageOutcome::Continue;
    };
}
