#pragma once

#include "pipeline/messagestage.h"
#include "pipeline/watchdogprobe.h"

#include <QString>
#include <QStringView>

class IcqSession;
class MessageIntake;

// The checks every message meets first: a text whose last character the bot does not
// take gets the refusal, the watchdog's probe is noted on the intake and goes no
// further, and the version question gets the version.
class FirstChecks final : public MessageStage
{
public:
    static inline const QString RefusalText =
        QStringLiteral("Принято не обрабатываемое сообщение. Попробуйте послать коаманду чуть позже.");
    static inline const QString VersionQuestion = QStringLiteral("!версия");
    static inline const QString VersionAnswer = QStringLiteral("Версия от 13.11.2008");
    // What the reconnect watchdog sends to itself.
    static inline const QString &ProbeText = WatchdogProbe::Text;

    // The last character is a digit, listed punctuation, a blank, or a Latin or Cyrillic
    // letter (Ё and ё excluded), letters compared in upper case. Empty text fails.
    static bool lastCharacterAccepted(QStringView text);

    FirstChecks(IcqSession &session, MessageIntake &intake)
        : m_session(session)
        , m_intake(intake)
    {}
    StageOutcome run(MessageState &state) override;

private:
    IcqSession &m_session;
    MessageIntake &m_intake;
};
