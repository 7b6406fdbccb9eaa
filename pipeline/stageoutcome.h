#pragma once

#include <string_view>

// What one stage of a message's road decided. Every stage of the chain, the intake's and
// the answer engine's alike, answers with one of these.
class StageOutcome
{
public:
    enum class Kind : unsigned char {
        Continue, // the next stage runs
        Stop,     // the message is finished (replied to directly, deferred, or dropped)
        SendNow,  // the answer in replyText goes to the chain's hand-over at once
        ResumeAt, // the chain goes on at the stage named, further down
    };

    static const StageOutcome Continue;
    static const StageOutcome Stop;
    static const StageOutcome SendNow;
    // The stages between this one and the one named are skipped.
    static constexpr StageOutcome resumeAt(std::string_view stage)
    {
        return StageOutcome(Kind::ResumeAt, stage);
    }

    constexpr StageOutcome() = default;
    constexpr Kind kind() const { return m_kind; }
    // The stage a ResumeAt names; empty for every other outcome.
    constexpr std::string_view stage() const { return m_stage; }

    friend constexpr bool operator==(const StageOutcome &a, const StageOutcome &b)
    {
        return a.m_kind == b.m_kind && a.m_stage == b.m_stage;
    }

private:
    constexpr StageOutcome(Kind kind, std::string_view stage = {})
        : m_kind(kind)
        , m_stage(stage)
    {}

    Kind m_kind = Kind::Continue;
    std::string_view m_stage;
};

inline constexpr StageOutcome StageOutcome::Continue{Kind::Continue};
inline constexpr StageOutcome StageOutcome::Stop{Kind::Stop};
inline constexpr StageOutcome StageOutcome::SendNow{Kind::SendNow};
