#include "pipeline/firstchecks.h"

#include "pipeline/messageintake.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"

StageOutcome FirstChecks::run(MessageState &state)
{
    if (!IncomingReader::lastCharacterAccepted(state.MessageText)) {
        state.ReplyText = IncomingReader::RefusalText;
        return StageOutcome::SendNow;
    }
    // The probe text is never answered; only the main bot's own counts as come back.
    if (state.MessageText == IncomingReader::ProbeText) {
        if (IncomingReader::isReturnedProbe(state.MessageText, state.SenderUin, m_session.sessionUin(1)))
            m_intake.setProbeReturned(true);
        return StageOutcome::Stop;
    }
    if (state.MessageText == IncomingReader::VersionQuestion) {
        state.ReplyText = IncomingReader::VersionAnswer;
        return StageOutcome::SendNow;
    }
    return StageOutcome::Continue;
}
