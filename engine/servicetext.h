#pragma once

#include "core/linetexts.h"
#include "engine/answersender.h"
#include "pipeline/messagestate.h"
#include "session/incomingreader.h"
#include "storage/textfile.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// Small text rules the built-in services share.
namespace ServiceText {

// The text before the first blank; nullopt when the message has no blank.
inline std::optional<QString> firstWord(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    return text.left(blank);
}

// The text before the first CR LF; nullopt when the message has no CR LF.
inline std::optional<QString> firstLine(const QString &text)
{
    const qsizetype lineBreak = text.indexOf(CrLf);
    if (lineBreak < 0)
        return std::nullopt;
    return text.left(lineBreak);
}

// Everything after the first CR LF (empty when there is none).
inline QString afterFirstLine(const QString &text)
{
    const qsizetype lineBreak = text.indexOf(CrLf);
    return lineBreak < 0 ? QString() : text.mid(lineBreak + CrLf.size());
}

// 1 to 15 ASCII digits: the only numbers that may name a file or receive a message.
inline bool isUin(const QString &number)
{
    return IncomingReader::isValidUin(number.toLatin1());
}

// A user's text passed on under a header of ours (the administrator contact, the
// redirect): every line after the first is indented, so no line of his can pass for a
// line of the header ("Пользователь: ..."); any line break (CR LF, lone CR, lone LF)
// becomes CR LF, a NUL a blank.
inline const QString QuoteIndent = QStringLiteral("    ");
inline QString quotedLines(const QString &text)
{
    return TextFile::joinBreaks(text, QString(CrLf + QuoteIndent));
}

// A service's way out: each message through send, or the whole text through text when
// set, so the text waits and is bounded as one, whole or not at all, under its cause.
struct Sender
{
    Sender() = default;
    template<typename F>
    requires(!std::is_same_v<std::decay_t<F>, Sender>) Sender(F &&whole)
        : send(std::forward<F>(whole))
    {}
    Sender(SendFunction whole, TextSendFunction text)
        : send(std::move(whole))
        , text(std::move(text))
    {}
    explicit operator bool() const { return bool(send); }

    SendFunction send;
    TextSendFunction text;
};

// A direct reply on the bot slot that received the message.
// A service's reply goes out at once; a long one in the answer sender's parts, marked as
// its parts are, so no reply is too long to be sent at all.
inline void send(const Sender &sender, const MessageState &state, const QString &txt, const QString &toUin)
{
    if (!sender.send && !sender.text)
        return;
    // The sender of the message caused it, whoever it goes to (a copy to the administrator).
    AnswerSender::sendInParts(sender.send, sender.text, state.slot, txt, toUin, state.senderUin);
}

} // namespace ServiceText
