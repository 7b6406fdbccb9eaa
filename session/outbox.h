#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

// Who a text is from, as far as the outbox cares.
struct OutboxSource
{
    // The member who caused it (a whisper's or a chat line's writer); empty: the bot, or
    // the recipient himself.
    QString writer;
    // The text's first `lead` characters (a head, a nick) lead every part it is cut into.
    qsizetype lead = 0;
};

// What waits to go out on one bot's session connection, and the order it goes in.
//
// The session's own frames go first, then the watchdog's probe (only the newest one
// waits), then replies to messages just received, then bulk (chat deliveries, mailings,
// forwarded copies). A reply waits behind at most one bulk send, and bulk still gets one
// send in every BulkShare. Within replies and within bulk the recipients take turns, a
// message (or a part of one) each, the one served longest ago first: one recipient's
// backlog delays another's next message by one send at most, and a recipient who has had
// nothing for a while goes before those the bot has just served.
//
// A text is the unit: an answer, a copy or a delivery waits as one entry however many
// parts it has, and once its first part has gone the rest goes next in the recipient's
// turn and is never dropped. Every wait is bounded by texts, never parts: a recipient has
// at most maxReplies() texts of his own waiting, MaxOthersPerRecipient more that other
// people caused (a member's whispers), and MaxBulkCharacters of bulk; where a bound must
// drop, it drops whole texts (or whole lines of a delivery), the oldest first, and the
// drop report names who caused it. A chat delivery merges into the recipient's waiting
// one, line by line, each line keeping its time and its writer; the writers take turns
// in the parts, and the one with the most waiting loses his oldest line first.
//
// A text given in parts is cut into messages of at most PartLength characters as it
// leaves, so a huge text shared by many recipients is never copied whole for each; a
// line's lead (a whisper's head, a chat line's nick) starts every part it is cut into.
//
// The outbox knows nothing of sockets or rate classes: its owner takes the next item
// when the connection and the server's rate class let one go. Messages stay across a
// reconnect; the session frames are the connection's own and are cleared with it.
class Outbox
{
public:
    enum class Kind { Probe, Reply, Bulk };
    // Whole: one message as it is. InParts: cut into parts as it leaves. Merged: in parts,
    // and joined (a line break between) to the recipient's waiting merged delivery.
    enum class Form { Whole, InParts, Merged };

    static constexpr qsizetype PartLength = 2000;
    // Replies one recipient may have waiting, at the least; a connection whose rate class
    // sends many a second may let more wait (setMaxReplies), as they clear as soon.
    static constexpr int MaxRepliesPerRecipient = 20;
    // Texts that other people caused for one recipient (whispers), apart from his own.
    static constexpr int MaxOthersPerRecipient = 10;
    static constexpr qsizetype MaxBulkCharacters = 64 * PartLength;
    // Out of every BulkShare sends, at least one is bulk while bulk waits.
    static constexpr int BulkShare = 4;
    static constexpr qint64 MaxAgeMs = 10 * 60 * 1000;
    // Recipients whose last send is remembered for their turn.
    static constexpr qsizetype MaxRemembered = 10000;

    struct Frame
    {
        quint8 channel = 0;
        QByteArray payload;
    };
    struct Message
    {
        Kind kind = Kind::Reply;
        QString toUin;
        QString text;
        qint64 queuedMs = 0;
    };
    using Source = OutboxSource;
    // Told when texts waiting for a recipient are dropped to keep within the bounds:
    // `writers` are the members whose texts went; empty when the recipient's own did.
    using DropReport = std::function<void(Kind kind, const QString &toUin, const QStringList &writers)>;

    void setDropReport(DropReport report) { m_dropReport = std::move(report); }
    void setMaxReplies(qsizetype most) { m_maxReplies = std::max<qsizetype>(MaxRepliesPerRecipient, most); }
    qsizetype maxReplies() const { return m_maxReplies; }
    bool hasDropReport() const { return bool(m_dropReport); }

    // --- the session's own frames --------------------------------------------------------
    void addFrame(quint8 channel, const QByteArray &payload);
    bool hasFrames() const { return !m_frames.empty(); }
    const Frame &nextFrame() const { return m_frames.front(); }
    Frame takeFrame();
    void clearFrames() { m_frames.clear(); }
    int frameCount() const { return int(m_frames.size()); }

    // --- messages --------------------------------------------------------------------
    // Queues text[from, from + length) (length -1: to its end) for toUin.
    void add(Kind kind, Form form, const QString &toUin, const QString &text, qint64 nowMs,
             qsizetype from = 0, qsizetype length = -1, const Source &source = {});
    // One part of a text handed over part by part (a long answer, one part a tick): the
    // first opens the text, the others join it, the last closes it. The text counts once;
    // once its first part has gone the rest goes next for that recipient, and a text
    // dropped before it started takes its later parts with it.
    void addPart(Kind kind, const QString &toUin, const QString &part, qint64 nowMs, bool first, bool last);
    // Withdraws everything still waiting for toUin that has not started going out, but his
    // own replies: a member who left the chat hears no more of it. How many texts went.
    qsizetype withdraw(const QString &toUin);
    bool hasMessages() const;
    bool hasProbe() const { return m_probe.has_value(); }
    // A probe asks about the connection it was meant for; a new connection needs its own.
    void dropProbe();
    // Which recipients may be served now; unset, all.
    using MayGo = std::function<bool(const QString &toUin)>;
    // The next message by importance and turn, taken off the outbox. Recipients mayGo
    // refuses keep their place; nullopt when nothing may go.
    std::optional<Message> take(const MayGo &mayGo = {});
    // Puts back a message taken but not sent: it goes next (the last put back first).
    void putBack(const Message &message);
    // Drops every text (and every line of a delivery) queued before nowMs - MaxAgeMs that
    // has not started going out; how many messages they held. A text waiting behind its
    // recipient's own texts while they go out ages from the check before the last one
    // of his went: only a queue that stood still that long is stale.
    int dropOlderThanMaxAge(qint64 nowMs);

    // Messages waiting (a text in parts counts the parts still to come, estimated).
    qsizetype messageCount() const { return m_messageCount; }
    // Messages waiting for the recipient in one kind.
    qsizetype waitingFor(Kind kind, const QString &toUin) const;

    // The next part of text from `at`: whole lines while they fit PartLength, or a piece
    // of a longer line. Sets *next to where the following part starts (after the line break
    // that ended this one).
    static QStringView nextPart(QStringView text, qsizetype at, qsizetype *next);

private:
    // A run of characters of a shared text.
    struct Piece
    {
        QString text;
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype size() const { return to - from; }
        QStringView view() const { return QStringView(text).sliced(from, to - from); }
    };
    // One line of a delivery, or the whole of any other text.
    struct Line
    {
        Piece body;
        // What leads every part after the first (the first has it at its start already).
        QString lead;
        QString writer;
        qint64 queuedMs = 0;
        // A part of it has gone: what is left keeps its place and is never dropped.
        bool started = false;
        // Sent as it is, one message (an answer's part, a whole message).
        bool whole = false;
        qsizetype size() const { return body.size() + (started ? lead.size() : 0); }
    };
    enum class Shape { Whole, InParts, Merged, Parts };
    struct Entry
    {
        Shape shape = Shape::Whole;
        qint64 queuedMs = 0;
        QString writer;
        // QList, not std::deque: an empty deque allocates, and every message makes one.
        QList<Line> lines;
        qsizetype characters = 0;
        qsizetype estimatedParts = 1;
        bool started = false;
        // Given part by part and not closed yet.
        bool open = false;
        // The writer of the line a delivery's last part ended with: the next goes to another.
        QString lastWriter;
    };
    struct Queue
    {
        QList<Entry> entries;
        qsizetype characters = 0;
        // Parts taken off the queue, and how many of them by the last age check: a queue
        // that moved between two checks is its recipient's own backlog, not stale.
        quint64 taken = 0;
        quint64 takenAtCheck = 0;
    };
    struct Lane
    {
        QHash<QString, Queue> byRecipient;
        // Recipients with something waiting, in their turn: the one served longest ago first.
        std::deque<QString> turn;
        // When each recipient was last served, as a count of sends.
        QHash<QString, quint64> lastServed;
        // Recipients whose text given part by part has gone as far as it was given.
        QSet<QString> continuing;
        bool isEmpty() const { return turn.empty(); }
    };
    enum class Taken { Message, Nothing, Refused };

    Lane &lane(Kind kind) { return kind == Kind::Reply ? m_replies : m_bulk; }
    const Lane &lane(Kind kind) const { return kind == Kind::Reply ? m_replies : m_bulk; }
    Queue &queueFor(Lane &lane, const QString &toUin);
    void enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry, bool merge);
    void keepWithinBounds(Kind kind, Queue &queue, const QString &toUin);
    Taken takeFrom(Kind kind, Lane &lane, const MayGo &mayGo, std::optional<Message> *message);
    // Cuts the entry's next part; true when the entry has nothing left.
    static QString cutPart(Entry &entry, bool *done);
    static QString cutLine(Line &line, qsizetype room, bool *lineDone);
    static qsizetype pickLine(const Entry &entry, const QString &after);
    static qsizetype estimateParts(qsizetype characters);
    void refresh(Entry &entry);
    void dropEntry(Queue &queue, QList<Entry>::iterator at);
    void forgetIfEmpty(Lane &lane, const QString &toUin);
    void removeRecipientFromTurn(Lane &lane, const QString &toUin);
    static bool causedByOthers(const Entry &entry, const QString &toUin);

    std::deque<Frame> m_frames;
    std::optional<Message> m_probe;
    std::deque<Message> m_putBack;
    Lane m_replies;
    Lane m_bulk;
    int m_repliesSinceBulk = 0;
    quint64 m_sends = 0;
    qsizetype m_maxReplies = MaxRepliesPerRecipient;
    qsizetype m_messageCount = 0;
    qint64 m_lastAgeCheckMs = -1;
    DropReport m_dropReport;
};
