/*
 * Runs the admin-contact stage, rereading the settings file for every message. When the function
 * is on, "!АДМИН <text>" is forwarded to the configured administrator through m_sendCopy. A
 * message from the administrator whose first line is "!ПОЛЬЗОВАТЕЛЬ" is relayed through m_send to
 * the number on its second line. Neither path sends to one of the bot's own numbers.
 */
#include "engine/admincontact.h"

#include "core/vbvalues.h"
#include "engine/servicetext.h"
#include "files/ownnumbers.h"
#include "storage/textfile.h"

#include <utility>

AdminContact::AdminContact(ServiceText::Sender send, ServiceText::Sender sendCopy)
    : m_send(std::move(send))
    , m_sendCopy(sendCopy ? std::move(sendCopy) : m_send)
{}

QString AdminContact::forwardedText(const QString &senderUin, const QString &text)
{
    return QStringLiteral("Использована функция 'Связь с админом'") + CrLf +
           QStringLiteral("Пользователь: ") + senderUin + CrLf + QStringLiteral("Прислал вам:") +
           ServiceText::quotedLines(text);
}

StageOutcome AdminContact::handleAdminContact(MessageState &state)
{
    const AdminContactFile::Contents settings = AdminContactFile::read();
    if (!settings.on)
        return StageOutcome::Continue;
    const QString &admin = settings.admin;
    const QString &text = state.messageText;

    const std::optional<QString> word = ServiceText::firstWord(text);
    // The first word is upper-cased before comparing, so "!админ" matches too. The message stops
    // even when no valid administrator can receive it.
    if (word && VbValues::upperCase(*word) == ToAdminWord) {
        // A bot number as the administrator would answer the bot itself: nothing goes there.
        if (ServiceText::isUin(admin) && !OwnNumbers::isOwn(admin)) {
            // Skips the word and the one character after it. A message that is only the word
            // forwards an empty text.
            const QString userText = text.mid(word->size() + 1);
            ServiceText::send(m_sendCopy, state, forwardedText(state.senderUin, userText), admin);
        }
        return StageOutcome::Stop;
    }

    // Only the administrator may speak for the bot; anyone else's relay is an ordinary message.
    const std::optional<QString> line = ServiceText::firstLine(text);
    // The first line must be exactly the relay word, and the sender must be the configured
    // administrator's number.
    if (!line || VbValues::upperCase(*line) != ToUserWord || !ServiceText::isUin(admin) ||
        state.senderUin != admin)
        return StageOutcome::Continue;
    const QString rest = ServiceText::afterFirstLine(text);
    const std::optional<QString> target = ServiceText::firstLine(rest);
    // The second line is the target, and everything after it goes out unchanged. An invalid
    // target, or one of the bot's own numbers, leaves the message to the later stages as an
    // ordinary one.
    if (!target || !ServiceText::isUin(*target) || OwnNumbers::isOwn(*target))
        return StageOutcome::Continue;
    ServiceText::send(m_send, state, ServiceText::afterFirstLine(rest), *target);
    return StageOutcome::Stop;
}
