#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

// What waits to go out on one bot's session connection, and the order it goes in.
//
// The session's own frames go first, then the watchdog's probe (only the newest one
// waits), then replies to messages just received, then bulk (chat deliveries, mailings,
// forwarded copies). A reply waits behind at most one bulk send, and bulk still gets one
// send in every BulkShare. Within replies and within bulk the recipients take turns, a
// message (or a part of one) each, the one served longest ago first: one recipient's
// backlog delays another's next message by one send at most, and a recipient who has had
// nothing for a while goes before those the bot has just served. Every wait is bounded: a recipient has at
// most MaxRepliesPerRecipient replies waiting and MaxBulkCharacters of bulk, the oldest going first (the
// oldest lines of a chat delivery, or a whole message); a chat delivery merges into the recipient's waiting
// one. A text given in parts is cut into messages of at most PartLength characters as it leaves, so a huge
// text shared by many recipients is never copied whole for each.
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
    // Told when a recipient's oldest waiting text is dropped to keep within the bounds.
    using DropReport = std::function<void(Kind kind, const QString &toUin)>;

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
             qsizetype from = 0, qsizetype length = -1);
    bool hasMessages() const;
    bool hasProbe() const { return m_probe.has_value(); }
    // A probe asks about the connection it was meant for; a new connection needs its own.
    void dropProbe();
    // The next message by importance and turn, taken off the outbox.
    std::optional<Message> take();
    // Puts back a message taken but not sent: it goes next (the last put back first).
    void putBack(const Message &message);
    // Drops every message queued before nowMs - MaxAgeMs; how many messages they held.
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
    };
    struct Entry
    {
        Form form = Form::Whole;
        qint64 queuedMs = 0;
        // Whole: one piece sent as it is. In parts: the pieces joined by CR LF.
        std::deque<Piece> pieces;
        qsizetype characters = 0;
        qsizetype estimatedParts = 1;
        bool started = false;
    };
    struct Queue
    {
        std::deque<Entry> entries;
        qsizetype characters = 0;
    };
    struct Lane
    {
        QHash<QString, Queue> byRecipient;
        // Recipients with something waiting, in their turn: the one served longest ago first.
        std::deque<QString> turn;
        // When each recipient was last served, as a count of sends.
        QHash<QString, quint64> lastServed;
        bool isEmpty() const { return turn.empty(); }
    };

    Lane &lane(Kind kind) { return kind == Kind::Reply ? m_replies : m_bulk; }
    const Lane &lane(Kind kind) const { return kind == Kind::Reply ? m_replies : m_bulk; }
    void enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry, bool merge);
    void keepWithinBounds(Kind kind, Queue &queue, const QString &toUin);
    std::optional<Message> takeFrom(Kind kind, Lane &lane);
    // Cuts the entry's next part; true when the entry has nothing left.
    static QString cutPart(Entry &entry, bool *done);
    static qsizetype estimateParts(qsizetype characters);
    void setEstimate(Entry &entry, qsizetype parts);
    void removeRecipientFromTurn(Lane &lane, const QString &toUin);

    std::deque<Frame> m_frames;
    std::optional<Message> m_probe;
    std::deque<Message> m_putBack;
    Lane m_replies;
    Lane m_bulk;
    int m_repliesSinceBulk = 0;
    quint64 m_sends = 0;
    qsizetype m_maxReplies = MaxRepliesPerRecipient;
    qsizetype m_messageCount = 0;
    DropReport m_dropReport;
};
