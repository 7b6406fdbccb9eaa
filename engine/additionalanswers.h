#pragma once

#include "engine/answerengine.h"
#include "pipeline/messagestage.h"

#include <QString>

// "!add <command> <text>": any user adds an answer to the pool of a random-answer command
// that the operator opened in "\Команды\Добавочные.txt". Each addition is one append: to
// the answers file a record of type 1 names, or, for a record that holds its answers
// itself, to that command's file under CommandBase::AddedAnswersFolder, whose answers
// the engine draws from with the record's. The command file itself is never rewritten.
// What users may add is bounded (AddedAnswersLimit); past it the user is told so.
// Otherwise never answered.
class AdditionalAnswers : public MessageStage
{
public:
    static inline const QString ListPath = QStringLiteral("\\Команды\\Добавочные.txt");
    static inline const QString Word = QStringLiteral("!add");
    // The longest text one "!add" may add: an answer, not a file.
    static constexpr qsizetype MaxTextLength = 2000;
    // The key of "\Настройки\Адреса.txt" that bounds what users may add, in bytes: all
    // the added answers' files together, and each answers file of a type 1 record.
    static inline const QString LimitKey = QStringLiteral("AddedAnswersLimit");
    static constexpr qint64 DefaultLimitBytes = 1024 * 1024;
    static inline const QString FullText = QStringLiteral(
        "Ответ не добавлен: место для новых ответов закончилось. Обратитесь к администратору.");

    enum class Added {
        Added,
        NotAdded, // no such random-answer record, or a text it cannot take
        Full,     // the bound is reached
    };

    // Stop for an "!add" message, SendNow with FullText when the bound refused it. While
    // the anti-spam question is on, a number that has not answered it adds nothing: its
    // "!add" goes on to the question like any other message.
    StageOutcome addAnswerVariant(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return addAnswerVariant(state); }

    // Adds text to the command's answers in the group.
    static Added addToGroup(const QString &group, const QString &command, const QString &text);
    // The bound now in force.
    static qint64 limitBytes();

private:
    static bool acceptable(const QString &text);
    // The bytes of every added answers' file.
    static qint64 addedBytes();
};
