/*
 * Runs a message down an ordered list of named stages and resolves each jump by looking up a name.
 * Appending another chain copies its entries, so a name can occur more than once.
 */
#include "pipeline/stagechain.h"

#include "core/softassert.h"

void StageChain::append(const StageChain &other)
{
    // Entries are copied by name and pointer, so the other chain's stages must outlive this chain.
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
}

QStringList StageChain::names() const
{
    QStringList names;
    names.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        names.append(QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())));
    return names;
}

qsizetype StageChain::indexOf(std::string_view name) const
{
    // This is a linear search that returns the first match, or -1 when the name is unknown.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return qsizetype(i);
    }
    return -1;
}

StageOutcome StageChain::resume(std::string_view name, MessageState &state) const
{
    const qsizetype index = indexOf(name);
    // An unknown name fails the assertion and stops the message without running any stage.
    KORVANE_ASSERT(index >= 0, return StageOutcome::Stop);
    return runFrom(index, state);
}

StageOutcome StageChain::runFrom(qsizetype index, MessageState &state) const
{
    // The size is read at every step: a stage may have its owner set the places anew.
    while (index < qsizetype(m_entries.size())) {
        MessageStage *stage = m_entries[size_t(index)].stage;
        // An empty place counts as Continue.
        const StageOutcome outcome = stage ? stage->run(state) : StageOutcome::Continue;
        switch (outcome.kind()) {
        case StageOutcome::Kind::Continue:
            ++index;
            continue;
        case StageOutcome::Kind::Stop:
            return outcome;
        case StageOutcome::Kind::SendNow:
        case StageOutcome::Kind::ResumeAt: {
            // For example, if "answer timer" is at index 7 and SendNow comes from index 2, the run
            // goes on at 7. Without that name, the lookup gives -1, which is not above 2, so the
            // SendNow is returned. A duplicate name whose first entry is at or behind the current
            // stage also ends the message.
            const qsizetype next =
                indexOf(outcome.kind() == StageOutcome::Kind::SendNow ? HandOver : outcome.stage());
            // Without a stage to go on at, the message ends where it is.
            if (next <= index)
                return outcome;
            index = next;
            continue;
        }
        }
    }
    // The message passed every stage without ending.
    return StageOutcome::Continue;
}
