#pragma once

#include "pipeline/messagestage.h"

class IcqSession;
class MessageIntake;

// The checks every message meets first: a text whose last character the bot does not
// take gets the refusal, the watchdog's probe is noted on the intake and goes no
// further, and the version question gets the version.
class FirstChecks final : public MessageStage
{
public:
    FirstChecks(IcqSession &session, MessageIntake &intake)
        : m_session(session)
        , m_intake(intake)
    {}
    StageOutcome run(MessageState &state) override;

private:
    IcqSession &m_session;
    MessageIntake &m_intake;
};
