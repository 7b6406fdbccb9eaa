#pragma once

#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "core/namedtimer.h"
#include "pipeline/messagestate.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ChatEvents;

// The chat's way out: messages sent in parts through the bot that serves a member, the
// room queues filled with chat lines and notices, and their delivery on "Timer10" to
// the members of each room.
class ChatDelivery
{
public:
    // Sends one ICQ message through the bot slot; false when it could not go.
    using SendFunction = std::function<bool(int slot, const QString &txt, const QString &toUin)>;
    // Hands a member his delivery, text[from, from + length): it waits behind the replies,
    // joins his delivery still waiting, and is cut into messages as it leaves; false when
    // the bot cannot take it.
    // writer: who wrote the line (empty for the chat's own notices); its first `lead`
    // characters (his nick as the room shows it) lead every part it is cut into.
    using DeliverFunction =
        std::function<bool(int slot, const QString &text, qsizetype from, qsizetype length,
                           const QString &toUin, const QString &writer, qsizetype lead)>;
    // Hands a recipient one text, cut into parts as it leaves and kept or dropped whole;
    // writer and lead as above (a whisper's writer and head); false when the bot cannot take it.
    using TextFunction = std::function<bool(int slot, const QString &text, const QString &toUin,
                                            const QString &writer, qsizetype lead)>;

    static constexpr char TimerName[] = "Timer10";
    static constexpr int MaxMessageLength = 2000;
    static constexpr int DefaultDeliveryMs = 5000;
    static constexpr int MinDeliverySeconds = 1;
    static constexpr int MaxDeliverySeconds = 3600;

    ChatDelivery(SendFunction send, ChatEvents &events);

    // Unset, deliveries go in parts through the send function.
    void setDeliverFunction(DeliverFunction deliver) { m_deliver = std::move(deliver); }
    // Unset, texts go in parts through the send function.
    void setTextFunction(TextFunction text) { m_text = std::move(text); }
    // Takes back what waits to go to a member who is out of the chat (his own replies
    // stay); unset, nothing waits outside the room queues.
    using WithdrawFunction = std::function<void(const QString &toUin)>;
    void setWithdrawFunction(WithdrawFunction withdraw) { m_withdraw = std::move(withdraw); }
    void withdraw(const QString &toUin)
    {
        if (m_withdraw)
            m_withdraw(toUin);
    }

    // What goes to a member apart from his delivery (an auto-message, part by part):
    // send hands over text[from, from + length) as one message of its own, waiting tells
    // how many messages of the chat wait for the member on the slot. Unset, a part goes
    // through the send function and nothing counts as waiting.
    struct Apart
    {
        std::function<bool(int slot, const QString &text, qsizetype from, qsizetype length,
                           const QString &toUin)>
            send;
        std::function<qsizetype(int slot, const QString &toUin)> waiting;
    };
    void setApart(Apart apart) { m_apart = std::move(apart); }
    bool sendApart(int slot, const QString &text, qsizetype from, qsizetype length, const QString &toUin);
    qsizetype waitingApart(int slot, const QString &toUin) const;

    // "Timer10", off at DefaultDeliveryMs until start(); its owner attaches the tick.
    NamedTimer &timer() { return m_timer; }

    // --- sending ---------------------------------------------------------------------
    // Sends the text in parts through the slot, a part that cannot go through fallback
    // (0: none); gives the number of parts sent.
    int sendParts(int slot, const QString &text, const QString &toUin, int fallback = 0);
    // A text another member wrote (a whisper): its first `lead` characters (the head that
    // names him) start every part, and what waits from others is bounded apart from the
    // recipient's own answers. Gives the number of texts handed over.
    int sendFrom(int slot, const QString &text, const QString &toUin, int fallback, const QString &writer,
                 qsizetype lead);
    // The same with the text split already.
    int sendSplit(int slot, const QStringList &parts, const QString &toUin, int fallback);
    // The answer to the sender, through the bot he wrote to.
    void reply(const MessageState &state, const QString &text);
    // The bot the distribution gave the number, or fallback.
    static int slotFor(const QString &uin, int fallback);
    // The slot of every number the distribution gave a bot (its first line).
    static QHash<QString, int> assignments();
    // The text in messages of at most MaxMessageLength characters, cut at line ends
    // (a longer line is cut where it must).
    static QStringList splitMessage(const QString &text);
    // The same as views into the text.
    static QList<QStringView> splitViews(QStringView text);

    // --- the room queues ---------------------------------------------------------------
    // A member's chat line (its line breaks encoded already) with the prefix the chat
    // options ask for, into his room's queue and the chat log; the delivery starts.
    // False when the queue could not be written: nothing is logged then.
    [[nodiscard]] bool queueChatLine(const QString &uin, const QString &nick, const QString &room,
                                     const QString &text);
    void queueNotice(const QString &room, const QString &notice);
    // The notice lead followed by text into each room; its queue line is made once.
    void queueNotice(const QStringList &rooms, QStringView lead, QStringView text);

    // --- "Timer10" ---------------------------------------------------------------------
    // On, at the interval of the chat switch.
    void start();
    // The same, when it is not running yet.
    void resume();
    void stop();
    // Every room's queue goes to the members of that room.
    void tick();
    // The interval of line 2 of the chat switch in ms; nullopt keeps the timer's own.
    static std::optional<int> deliveryInterval();

    // --- who hears a room --------------------------------------------------------------
    // The member list's room of every member (his first line), and the rooms named.
    struct MemberRooms
    {
        QHash<QString, QString> roomOf;
        QHash<QString, QString> nickOf;
        QSet<QString> occupied;
    };
    static MemberRooms memberRooms();
    // Members of a room: its file's entries whose member-list line names that room. A
    // room the member list does not name has nobody, and its file is not read.
    static QList<RoomMembers::Entry> occupants(const QString &room, const MemberRooms &memberRooms);

private:
    int sendViews(int slot, const QList<QStringView> &parts, const QString &toUin, int fallback);
    // One member's delivery of text[from, from + length) through the slot, or the fallback.
    int deliver(int slot, const QString &text, qsizetype from, qsizetype length, const QString &toUin,
                int fallback);
    // The room's lines to its members through the deliver function, one line at a time.
    int deliverLines(const QStringList &queued, const QList<RoomQueue::LineView> &lines,
                     const QList<qsizetype> &sourceOf, const MemberRooms &members,
                     const QHash<QString, int> &slotOf, QHash<QString, QSet<QString>> &ignoreLists,
                     const QString &room);
    // How much of a data line's text leads its parts: the prefix up to the writer's nick and ": ".
    static qsizetype leadOf(QStringView text, const QString &nick);

    NamedTimer m_timer{QLatin1String(TimerName), DefaultDeliveryMs};
    SendFunction m_send;
    DeliverFunction m_deliver;
    TextFunction m_text;
    WithdrawFunction m_withdraw;
    Apart m_apart;
    ChatEvents &m_events;
};
