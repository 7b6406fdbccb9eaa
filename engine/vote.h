#pragma once

#include "engine/servicetext.h"

#include "engine/answerengine.h"
#include "files/votefile.h"
#include "pipeline/messagestage.h"

#include <QString>
#include <QStringList>

// The operator's vote: "ГОЛОСОВАНИЕ" asks for it, and from then on every message of that
// user is his answer until he picks an option or cancels. Who voted, who is asked and
// the results live in files, so a vote survives a restart.
class Vote : public MessageStage
{
public:
    static inline const QString DefinitionPath = VoteFile::DefinitionPath;
    static inline const QString PendingPath = VoteFile::PendingPath;
    static inline const QString VotersPath = VoteFile::VotersPath;
    static inline const QString ResultsPath = VoteFile::ResultsPath;
    static inline const QString AskWord = QStringLiteral("ГОЛОСОВАНИЕ");
    static inline const QString CancelWord = QStringLiteral("!ОТМЕНА ГОЛОСОВАНИЯ");
    static inline const QString CancelHint = QStringLiteral(
        "Если вы не хотите голосвать, то пришлите команду '!отмена голосования' (без кавычек)");
    static inline const QString CancelledText = QStringLiteral("Вы отказались голосвать.");
    static inline const QString ThanksText = QStringLiteral("Спасибо за голос");
    static inline const QString NotSavedText =
        QStringLiteral("Не удалось сохранить ваш голос, попробуйте позже.");
    static inline const QString AskNotSavedText =
        QStringLiteral("Не удалось начать голосование, попробуйте позже.");
    static inline const QString CancelNotSavedText =
        QStringLiteral("Не удалось отменить голосование, попробуйте позже.");
    static inline const QString NoSuchOptionText =
        QStringLiteral("Такого варианта нет, попробуйте ответить ещё раз.\r\n") + CancelHint;

    using Definition = VoteFile::Definition;

    explicit Vote(ServiceText::Sender send);

    // The running vote; nullopt when none is defined.
    static std::optional<Definition> definition();
    static QString voteText(const Definition &definition);

    // Stop when the dialogue took the message (the sender has had his reply).
    StageOutcome handleVote(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return handleVote(state); }

private:
    // False when the list of asked users could not let him go.
    bool cancel(const MessageState &state);
    // Takes the number off the voters' list again (his vote was not counted).
    static bool forgetVoter(const QString &uin);

    ServiceText::Sender m_send;
};
