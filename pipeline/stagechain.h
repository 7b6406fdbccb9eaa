#pragma once

#include "pipeline/messagestage.h"

#include <QStringList>

#include <string_view>
#include <vector>

// One ordered list of named stages: a message runs down it from the first stage, or
// resumes at a named one. Continue goes on to the next stage, Stop ends the message,
// SendNow goes on at the hand-over (the stage named HandOver), ResumeAt at the stage it
// names. A jump only goes further down: one that names no stage ahead ends the message,
// so no message ever runs a stage twice. An empty place lets every message go on. The
// stages are not owned.
class StageChain
{
public:
    // The answer's hand-over to the answer timer, the last stage of the whole road.
    static constexpr std::string_view HandOver = "answer timer";

    struct Entry
    {
        std::string_view name;
        MessageStage *stage = nullptr;
    };

    void append(std::string_view name, MessageStage *stage) { m_entries.push_back({name, stage}); }
    // Another chain's stages, in their order, after these.
    void append(const StageChain &other);
    void clear() { m_entries.clear(); }

    const std::vector<Entry> &entries() const { return m_entries; }
    QStringList names() const;
    bool contains(std::string_view name) const { return indexOf(name) >= 0; }

    // From the first stage; the outcome of the stage that ended the message, Continue when
    // it went through them all.
    StageOutcome run(MessageState &state) const { return runFrom(0, state); }
    // From the stage named, as a ResumeAt outcome of a stage before it would.
    StageOutcome resume(std::string_view name, MessageState &state) const;

private:
    qsizetype indexOf(std::string_view name) const;
    StageOutcome runFrom(qsizetype index, MessageState &state) const;

    std::vector<Entry> m_entries;
};
