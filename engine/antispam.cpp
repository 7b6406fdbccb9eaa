#include "engine/antispam.h"

#include "core/vbvalues.h"
#include "engine/servicetext.h"
#include "files/antispamfile.h"
#include "storage/textfile.h"

#include <utility>

AntiSpam::AntiSpam(ServiceText::Sender send)
    : m_send(std::move(send))
{}

namespace {

// Read for every message.
TextFile::Handle &passed()
{
    thread_local TextFile::Handle file(AntiSpam::PassedPath);
    return file;
}

} // namespace

AntiSpam::Settings AntiSpam::settings()
{
    thread_local TextFile::Handle file(SettingsPath);
    // Read for every message: read and parsed once per version of the file.
    thread_local TextFile::WhileUnchanged<Settings> parsed;
    return parsed.of(file, [] { return parse(TextFile::readAll(file)); });
}

AntiSpam::Settings AntiSpam::parse(const QString &text)
{
    const AntiSpamFile::Contents file = AntiSpamFile::parse(text);
    Settings parsed;
    parsed.on = file.on;
    parsed.question = file.question;
    parsed.answer = file.answer;
    if (parsed.answer.endsWith(CrLf))
        parsed.answer.chop(CrLf.size());
    parsed.success = file.storedSuccess;
    return parsed;
}

bool AntiSpam::lets(const QString &uin)
{
    return !settings().on || TextFile::readLines(passed()).contains(uin);
}

StageOutcome AntiSpam::checkAntiSpam(MessageState &state)
{
    const Settings check = settings();
    if (!check.on)
        return StageOutcome::Continue;
    if (TextFile::readLines(passed()).contains(state.senderUin))
        return StageOutcome::Continue;

    // Only a number that was asked may answer; its first message is never handled.
    thread_local TextFile::Handle asked(AskedPath);
    if (TextFile::readLines(asked).contains(state.senderUin)) {
        if (state.messageText == check.answer) {
            // A number not remembered as passed is only asked again.
            (void)TextFile::appendLine(PassedPath, state.senderUin);
            ServiceText::send(m_send, state, check.success, state.senderUin);
        } else {
            ServiceText::send(m_send, state, WrongAnswerText + check.question, state.senderUin);
        }
        return StageOutcome::Stop;
    }
    // A number not remembered as asked is asked again with his next message.
    (void)TextFile::appendLine(AskedPath, state.senderUin);
    ServiceText::send(m_send, state, check.question + CrLf + CrLf + NotHandledText, state.senderUin);
    return StageOutcome::Stop;
}
