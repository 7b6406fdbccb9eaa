#include "pipeline/firstchecks.h"

#include "pipeline/messageintake.h"
#include "session/icqsession.h"

bool FirstChecks::lastCharacterAccepted(QStringView text)
{
    if (text.isEmpty())
        return false;
    static const QString punctuation = QStringLiteral("!~@#$%^&*()-_=+{[]}:;' <,>.№?/\\|`\"");
    char16_t c = text.back().unicode();
    if ((c >= u'0' && c <= u'9') || punctuation.contains(QChar(c)))
        return true;
    // Upper case as the Windows-1251 code page knows it: only a-z and а-я change.
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - u'a' + u'A');
    else if (c >= u'а' && c <= u'я')
        c = char16_t(c - u'а' + u'А');
    return (c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я');
}

StageOutcome FirstChecks::run(MessageState &state)
{
    if (!lastCharacterAccepted(state.messageText)) {
        state.replyText = RefusalText;
        return StageOutcome::SendNow;
    }
    // The probe text is never answered; only the main bot's own counts as come back.
    if (state.messageText == ProbeText) {
        if (WatchdogProbe::isReturned(state.messageText, state.senderUin, m_session.sessionUin(1)))
            m_intake.setProbeReturned(true);
        return StageOutcome::Stop;
    }
    if (state.messageText == VersionQuestion) {
        state.replyText = VersionAnswer;
        return StageOutcome::SendNow;
    }
    return StageOutcome::Continue;
}
