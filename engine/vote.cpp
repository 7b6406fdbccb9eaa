#include "engine/vote.h"

#include "core/vbvalues.h"
#include "engine/servicetext.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

#include <utility>

Vote::Vote(ServiceText::Sender send)
    : m_send(std::move(send))
{}

std::optional<Vote::Definition> Vote::definition()
{
    return VoteFile::read();
}

QString Vote::voteText(const Definition &definition)
{
    return definition.question + CrLf + CrLf + QStringLiteral("Варианты:") + CrLf +
           definition.options.join(CrLf) + CrLf + CrLf + CancelHint;
}

StageOutcome Vote::handleVote(MessageState &state)
{
    // Without a vote nobody's list is looked at.
    const std::optional<Definition> vote = definition();
    if (!vote)
        return StageOutcome::Continue;
    // Whole lines: 123 is not 1234.
    thread_local TextFile::Handle voters(VotersPath);
    if (TextFile::readLines(voters).contains(state.senderUin))
        return StageOutcome::Continue;

    const QString answer = VbValues::upperCase(state.messageText);
    thread_local TextFile::Handle pendingFile(PendingPath);
    const bool pending = TextFile::readLines(pendingFile).contains(state.senderUin);
    if (!pending) {
        if (answer != AskWord)
            return StageOutcome::Continue;
        // Asked only once he is remembered as asked: his answer would reach no dialogue.
        // A record the disk refuses to keep says so too, after the question was sent.
        TextFile::insteadIfNotKept(AskNotSavedText);
        if (!TextFile::appendLine(PendingPath, state.senderUin)) {
            ServiceText::send(m_send, state, AskNotSavedText, state.senderUin);
            return StageOutcome::Stop;
        }
        ServiceText::send(m_send, state, voteText(*vote), state.senderUin);
        return StageOutcome::Stop;
    }

    if (answer == CancelWord) {
        // Still asked when the list kept him: his next message is still his answer.
        TextFile::insteadIfNotKept(CancelNotSavedText);
        ServiceText::send(m_send, state, cancel(state) ? CancelledText : CancelNotSavedText, state.senderUin);
    } else if (answer == AskWord) {
        ServiceText::send(m_send, state, voteText(*vote), state.senderUin);
    } else {
        bool chosen = false;
        for (const QString &option : vote->options) {
            if (VbValues::upperCase(option) == answer) {
                chosen = true;
                break;
            }
        }
        if (!chosen) {
            ServiceText::send(m_send, state, NoSuchOptionText, state.senderUin);
            return StageOutcome::Stop;
        }
        // The voters' list first: it is what keeps a number to one vote. A vote the disk
        // refused is neither counted nor thanked for, and the voter may try again; one the
        // disk refuses to keep is not thanked for either.
        TextFile::insteadIfNotKept(NotSavedText);
        if (!TextFile::appendLine(VotersPath, state.senderUin)) {
            ServiceText::send(m_send, state, NotSavedText, state.senderUin);
            return StageOutcome::Stop;
        }
        if (!TextFile::appendLine(ResultsPath, answer)) {
            (void)forgetVoter(state.senderUin);
            ServiceText::send(m_send, state, NotSavedText, state.senderUin);
            return StageOutcome::Stop;
        }
        ServiceText::send(m_send, state, ThanksText, state.senderUin);
    }
    return StageOutcome::Stop;
}

bool Vote::cancel(const MessageState &state)
{
    // Over the version read: a number the operator or another turn added meanwhile stays.
    const TextFile::Result result = TextFile::updateLines(
        PendingPath,
        [&](QStringList &lines) {
            lines.removeAll(state.senderUin);
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    return result || !TextFile::exists(PendingPath);
}

bool Vote::forgetVoter(const QString &uin)
{
    // Over the version read: a voter added meanwhile stays.
    const TextFile::Result result = TextFile::updateLines(
        VotersPath,
        [&uin](QStringList &lines) {
            lines.removeAll(uin);
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    return result || !TextFile::exists(VotersPath);
}
