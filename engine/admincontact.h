#pragma once

#include "engine/servicetext.h"

#include "engine/answerengine.h"
#include "files/admincontactfile.h"
#include "pipeline/messagestage.h"

#include <QString>

// A line between users and the bot's administrator: "!АДМИН <text>" forwards the text
// with the sender's number; the administrator relays an answer with "!ПОЛЬЗОВАТЕЛЬ",
// the number and the text on the following lines.
class AdminContact : public MessageStage
{
public:
    static inline const QString SettingsPath = AdminContactFile::FilePath;
    static inline const QString ToAdminWord = QStringLiteral("!АДМИН");
    static inline const QString ToUserWord = QStringLiteral("!ПОЛЬЗОВАТЕЛЬ");

    // sendCopy carries the users' texts to the administrator (behind the replies); unset,
    // send does.
    explicit AdminContact(ServiceText::Sender send, ServiceText::Sender sendCopy = {});

    // What the administrator receives for a user's text.
    static QString forwardedText(const QString &senderUin, const QString &text);

    // Stop when the message was taken (its one message has gone out). Never changes the
    // state of the message being handled.
    StageOutcome handleAdminContact(MessageState &state);
    // As the engine's stage.
    StageOutcome run(MessageState &state) override { return handleAdminContact(state); }

private:
    ServiceText::Sender m_send;
    ServiceText::Sender m_sendCopy;
};
