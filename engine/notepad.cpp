#include "engine/notepad.h"

#include "core/vbvalues.h"
#include "engine/servicetext.h"
#include "storage/textfile.h"

#include <utility>

Notepad::Notepad(ServiceText::Sender send)
    : m_send(std::move(send))
{}

QString Notepad::notePath(const QString &uin)
{
    return NotepadFiles::notePath(uin);
}

StageOutcome Notepad::handleNotepad(MessageState &state)
{
    if (!NotepadFiles::isOn())
        return StageOutcome::Continue;
    const QString path = notePath(state.senderUin);
    if (path.isEmpty())
        return StageOutcome::Continue;
    const std::optional<QString> firstLine = ServiceText::firstLine(state.messageText);
    if (firstLine && VbValues::upperCase(*firstLine) == WriteWord)
        return writeNote(state, path);
    if (VbValues::upperCase(state.messageText) == ReadWord)
        return readNote(state, path);
    return StageOutcome::Continue;
}

StageOutcome Notepad::writeNote(MessageState &state, const QString &notePath)
{
    // A note the disk refused is never confirmed: the user would trust a note that is not there.
    // Notes are users' words, owner-only like the message log.
    TextFile::insteadIfNotKept(NotSavedText);
    if (!TextFile::writeAll(notePath, ServiceText::afterFirstLine(state.messageText) + CrLf,
                            TextFile::Option::OwnerOnly)) {
        ServiceText::send(m_send, state, NotSavedText, state.senderUin);
        return StageOutcome::Stop;
    }
    const TextFile::Absolute list{TextFile::filePath(ListPath)};
    const bool known = m_owners.contains(list, state.senderUin);
    // The note is written; the list only tells the notepad window who has one.
    if (!known && TextFile::appendLine(list, state.senderUin, TextFile::Option::OwnerOnly))
        m_owners.added(state.senderUin);
    ServiceText::send(m_send, state, known ? ChangedText : CreatedText, state.senderUin);
    return StageOutcome::Stop;
}

StageOutcome Notepad::readNote(MessageState &state, const QString &notePath)
{
    state.replyText = TextFile::exists(notePath) ? TextFile::readAll(notePath) : NoNoteText;
    ServiceText::send(m_send, state, state.replyText, state.senderUin);
    return StageOutcome::Stop;
}
