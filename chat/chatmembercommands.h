#pragma once

#include "chat/chatcommand.h"
#include "chat/chatdelivery.h"
#include "chat/chatmembersfile.h"
#include "pipeline/messagestate.h"
#include "pipeline/stageoutcome.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ChatEvents;
class ChatMembership;

// What a member in the chat writes: his commands (whispers, ignore lists, the staff,
// statistics, history, member and room lists, a room change, leaving) and, for anything
// else, a chat line for his room.
class ChatMemberCommands
{
public:
    ChatMemberCommands(ChatDelivery &delivery, ChatMembership &membership, ChatEvents &events);

    // Chat moderation's warning after an obscene chat line. Empty does nothing.
    void setWarnSender(std::function<void(MessageState &)> warn) { m_warnSender = std::move(warn); }

    // Stop (with messageHandled set) when the message was taken; Continue for the
    // history, whose answer then stands in replyText.
    StageOutcome handle(MessageState &state, const ChatMember &member);

    // The history is the newest lines that fit a few messages, however long the log.
    static constexpr qsizetype HistoryMaxLength = 3 * ChatDelivery::MaxMessageLength;

    // What the history shows of the chat log to one member.
    struct HistoryView
    {
        QString room;                  // the asker's room: only its chat lines are shown
        QSet<QString> hidden;          // the invisible staff: none of their events
        bool showUins = false;         // the member lists show numbers
        QHash<QString, QString> nicks; // number -> registered nick, for the requests' lines
    };
    // The log line as the member sees it; nullopt for a line he does not see (another
    // room's, a whisper, a hidden member's event, a line of no known form).
    static std::optional<QString> historyLine(const QString &logLine, const HistoryView &view);
    // A chat line's text with every control character below a blank made a blank.
    static QString blankControls(QString text);

private:
    StageOutcome chatLine(MessageState &state, const ChatMember &member);
    StageOutcome privateMessage(MessageState &state, const ChatMember &member, const ChatCommandLine &line);
    StageOutcome ignore(MessageState &state, const QString &nick, bool on);
    StageOutcome staffList(MessageState &state);
    StageOutcome statistics(MessageState &state);
    StageOutcome history(MessageState &state, const ChatMember &member);
    StageOutcome memberList(MessageState &state);
    StageOutcome roomList(MessageState &state);
    StageOutcome roomMembers(MessageState &state, const QString &room);

    ChatDelivery &m_delivery;
    ChatMembership &m_membership;
    ChatEvents &m_events;
    std::function<void(MessageState &)> m_warnSender;
};
