#pragma once

#include "engine/answerengine.h"
#include "pipeline/messagestage.h"

#include <QString>

// "!add <command> <text>": any user adds an answer to the pool of a random-answer command
// that the operator opened in "\Команды\Добавочные.txt". Never answered.
class AdditionalAnswers : public MessageStage
{
public:
    static inline const QString ListPath = QStringLiteral("\\Команды\\Добавочные.txt");
    static inline const QString Word = QStringLiteral("!add");
    // The longest text one "!add" may add: an answer, not a file.
    static constexpr qsizetype MaxTextLength = 2000;

    // Stop for every "!add" message, whether or not anything was added. While the anti-spam
    // question is on, a number that has not answered it adds nothing: its "!add" goes on
    // to the question like any other message.
    StageOutcome addAnswerVariant(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return addAnswerVariant(state); }

    // Adds text to the command's record in the group's file; false when nothing changed.
    static bool addToGroup(const QString &group, const QString &command, const QString &text);

private:
    static bool acceptable(const QString &text);
};
