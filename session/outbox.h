#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// Who made a text, as far as the outbox cares.
struct OutboxSource
{
    // The person whose action made it: the asker for his answers, the writer for a chat
    // line or a whisper, the user whose message is copied for a copy, Outbox::OperatorCause
    // for a mailing, Outbox::BotCause for the bot's own notices. Empty: the recipient.
    QString cause;
    // The text's first `lead` characters (a head, a nick) lead every part it is cut into.
    qsizetype lead = 0;
    // The chat made it (a line, a whisper, a notice, an auto-message): it is withdrawn when
    // the recipient leaves the chat, unless it is his own reply.
    bool chat = false;
};

// How a text given whole goes out in marked parts: when its first part may go, and how
// long after each part the next may (the answer timer's spacing), on the pace clock.
struct OutboxSpacing
{
    qint64 notBeforeMs = 0;
    qint64 intervalMs = 0;
    // A user's answers keep their order: a sequenced text waits behind his earlier ones.
    bool sequenced = false;
};

// Bytes of text waiting in the outboxes of every number, a text shared by several entries
// counted once.
class OutboxBudget
{
public:
    static constexpr qint64 DefaultMostBytes = qint64(64) * 1024 * 1024;

    explicit OutboxBudget(qint64 mostBytes = DefaultMostBytes)
        : m_mostBytes(mostBytes)
    {}
    qint64 bytes() const { return m_bytes; }
    qint64 mostBytes() const { return m_mostBytes; }
    void setMostBytes(qint64 most) { m_mostBytes = most; }
    // Whether one more reference to text keeps within the bound.
    bool fits(const QString &text) const;
    void hold(const QString &text);
    void release(const QString &text);

private:
    static qint64 bytesOf(const QString &text) { return qint64(text.size()) * qint64(sizeof(QChar)); }
    QHash<const void *, qsizetype> m_held;
    qint64 m_bytes = 0;
    qint64 m_mostBytes;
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
// A text is the unit and is given once, whole: an answer, a copy or a delivery waits as
// one entry however many parts it has, with an id of its own and its cause, the person
// whose action made it. It is cut into messages as it leaves, so a huge text shared by
// many recipients is never copied for each. A marked text (an answer) goes in parts of
// PartLength characters, the first opened by FirstPartLead and the last closed by
// LastPartTail, each part not before its spacing allows; another text to the same
// recipient may go between its parts but never cuts or closes it, and a user's answers
// keep their order. Once a text's first part has gone the rest is never dropped.
//
// Every wait is bounded per recipient and per cause, by texts and by characters, and all
// outboxes together by the bytes of their budget. A bound drops the oldest text that has
// not started going out of the cause with the most waiting for that recipient (for a
// delivery, that cause's oldest line), never another cause's while his own waits; the
// drop report names that cause. A text that alone would pass a bound is not queued.
//
// A chat delivery merges into the recipient's waiting one, line by line, each line
// keeping its time and its cause; its lines go in the order written, a part as many as fit,
// and the writers take turns between parts. A line's lead (a whisper's head, a chat
// line's nick) starts every part it is cut into.
//
// The outbox knows nothing of sockets or rate classes: its owner takes the next item
// when the connection and the server's rate class let one go. Messages stay across a
// reconnect; the session frames are the connection's own and are cleared with it.
class Outbox
{
public:
    enum class Kind { Probe, Reply, Bulk };
    // Whole: one message as it is. InParts: cut into parts at line ends as it leaves.
    // Merged: in parts, and joined (a line break between) to the recipient's waiting
    // merged delivery. Marked: cut into parts of PartLength characters as it leaves, a long
    // text's first part opened and its last closed by the marking lines, spaced.
    enum class Form { Whole, InParts, Merged, Marked };

    static constexpr qsizetype PartLength = 2000;
    static inline const QString FirstPartLead = QStringLiteral("Начало сообщения:\r\n\r\n");
    static inline const QString LastPartTail = QStringLiteral("\r\n\r\nКонец сообщения.");
    // Causes that are not a user.
    static inline const QString BotCause = QStringLiteral("bot");
    static inline const QString OperatorCause = QStringLiteral("operator");
    // Replies one recipient may have waiting of his own, at the least; a connection whose
    // rate class sends many a second may let more wait (setMaxReplies), as they clear as soon.
    static constexpr int MaxRepliesPerRecipient = 20;
    // Texts one other cause may have waiting for a recipient.
    static constexpr int MaxOthersPerRecipient = 10;
    // Characters one cause may have waiting for a recipient: the largest downloaded answer.
    static constexpr qsizetype MaxCharactersPerCause = 4 * 1024 * 1024;
    // Characters of replies all causes together may have waiting for a recipient.
    static constexpr qsizetype MaxReplyCharacters = 2 * MaxCharactersPerCause;
    static constexpr qsizetype MaxBulkCharacters = 64 * PartLength;
    // Out of every BulkShare sends, at least one is bulk while bulk waits.
    static constexpr int BulkShare = 4;
    static constexpr qint64 MaxAgeMs = 10 * 60 * 1000;
    // Recipients whose last send is remembered for their turn.
    static constexpr qsizetype MaxRemembered = 10000;
    // A take with no time given: everything is due.
    static constexpr qint64 AnyTime = std::numeric_limits<qint64>::max();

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
        // The text it is (a part of); 0 for a probe.
        quint64 textId = 0;
        QString cause;
    };
    using Source = OutboxSource;
    using Spacing = OutboxSpacing;
    // Told when texts waiting for a recipient are dropped to keep within the bounds: the
    // cause whose texts (or lines) went, and how many went.
    using DropReport =
        std::function<void(Kind kind, const QString &toUin, const QString &cause, qsizetype dropped)>;

    Outbox();
    void setDropReport(DropReport report) { m_dropReport = std::move(report); }
    void setMaxReplies(qsizetype most) { m_maxReplies = std::max<qsizetype>(MaxRepliesPerRecipient, most); }
    qsizetype maxReplies() const { return m_maxReplies; }
    bool hasDropReport() const { return bool(m_dropReport); }
    // The budget shared with the other numbers' outboxes; set before anything waits.
    void setBudget(std::shared_ptr<OutboxBudget> budget);
    const OutboxBudget &budget() const { return *m_budget; }

    // --- the session's own frames --------------------------------------------------------
    void addFrame(quint8 channel, const QByteArray &payload);
    bool hasFrames() const { return !m_frames.empty(); }
    const Frame &nextFrame() const { return m_frames.front(); }
    Frame takeFrame();
    void clearFrames() { m_frames.clear(); }
    int frameCount() const { return int(m_frames.size()); }

    // --- messages --------------------------------------------------------------------
    // Queues text[from, from + length) (length -1: to its end) for toUin; the text is
    // shared, not copied. Its id, or 0 when a bound refused it (nothing was queued).
    quint64 add(Kind kind, Form form, const QString &toUin, const QString &text, qint64 nowMs,
                qsizetype from = 0, qsizetype length = -1, const Source &source = {},
                const Spacing &spacing = {});
    // Withdraws what the chat made that waits for toUin and has not started going out (his
    // own replies stay, and copies, administrator messages and mailings): a member who left
    // the chat hears no more of it. How many texts (or lines) went.
    qsizetype withdraw(const QString &toUin);
    bool hasMessages() const;
    bool hasProbe() const { return m_probe.has_value(); }
    // A probe asks about the connection it was meant for; a new connection needs its own.
    void dropProbe();
    // Which recipients may be served now; unset, all.
    using MayGo = std::function<bool(const QString &toUin)>;
    // The next message by importance and turn, taken off the outbox, of what is due at
    // nowMs on the pace clock. Recipients mayGo refuses keep their place; nullopt when
    // nothing may go.
    std::optional<Message> take(const MayGo &mayGo = {}, qint64 nowMs = AnyTime);
    // A text its owner sent at once, alone, without it ever waiting here (nothing waited):
    // it takes its id, and its recipient his turn as served now, as if added and taken.
    quint64 passedBy(Kind kind, const QString &toUin);
    // When, on the pace clock, the next text that waits for its spacing is due; -1 none.
    qint64 nextDueMs() const;
    // Puts back a message taken but not sent: it goes next (the last put back first).
    void putBack(const Message &message);
    // Drops every text (and every line of a delivery) queued before nowMs - MaxAgeMs that
    // has not started going out; how many messages they held. A text waiting behind its
    // recipient's own texts while they go out ages from the check before the last one
    // of his went: only a queue that stood still that long is stale.
    int dropOlderThanMaxAge(qint64 nowMs);

    // A text that waits, as far as it has gone: what a stop keeps for the next start.
    struct Saved
    {
        Kind kind = Kind::Reply;
        Form form = Form::Whole;
        QString toUin;
        // What is still to go (for a line under way, its lead and the rest of it).
        QString text;
        // How long it has waited.
        qint64 ageMs = 0;
        Source source;
        // A marked text: its whole length and the parts gone.
        qsizetype markedLength = 0;
        int partsGone = 0;
    };
    // Everything that waits but the probe, in the order it would go for each recipient.
    QList<Saved> waitingTexts(qint64 nowMs) const;
    // Puts back a text a stop kept: it waits as it did, its age and its place in it kept.
    void restore(const Saved &saved, qint64 nowMs);

    // Messages waiting (a text in parts counts the parts still to come, estimated).
    qsizetype messageCount() const { return m_messageCount; }
    // Messages waiting for the recipient in one kind.
    qsizetype waitingFor(Kind kind, const QString &toUin) const;

    // The next part of text from `at`: whole lines while they fit PartLength, or a piece
    // of a longer line. Sets *next to where the following part starts (after the line break
    // that ended this one).
    static QStringView nextPart(QStringView text, qsizetype at, qsizetype *next);
    // The messages a marked text goes out in.
    static QStringList markedParts(const QString &text);

private:
    // A run of characters of a shared text, held in the budget while it waits.
    class Piece
    {
    public:
        Piece() = default;
        Piece(OutboxBudget *budget, const QString &text, qsizetype from, qsizetype to);
        Piece(const Piece &other);
        Piece &operator=(const Piece &other);
        ~Piece();

        QString text;
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype size() const { return to - from; }
        QStringView view() const { return QStringView(text).sliced(from, to - from); }

    private:
        OutboxBudget *m_budget = nullptr;
    };
    // One line of a delivery, or the whole of any other text.
    struct Line
    {
        Piece body;
        // What leads every part after the first (the first has it at its start already).
        QString lead;
        QString cause;
        qint64 queuedMs = 0;
        // A part of it has gone: what is left keeps its place and is never dropped.
        bool started = false;
        qsizetype size() const { return body.size() + (started ? lead.size() : 0); }
    };
    enum class Shape { Whole, InParts, Merged, Marked };
    struct Entry
    {
        Shape shape = Shape::Whole;
        quint64 id = 0;
        qint64 queuedMs = 0;
        // A merged delivery's causes are its lines'.
        QString cause;
        bool chat = false;
        // Not std::deque (an empty one allocates) nor a QList (its one line would): a text
        // is one line, held in place; a delivery's many lines move to the heap.
        QVarLengthArray<Line, 1> lines;
        qsizetype characters = 0;
        qsizetype estimatedParts = 1;
        bool started = false;
        // A marked text: its length, the parts gone, and its spacing.
        qsizetype markedLength = 0;
        int partsGone = 0;
        Spacing spacing;
        // It waits for its spacing or its order.
        bool timed = false;
        // The cause of the line a delivery's last part ended with: the next starts with another's.
        QString lastCause;
    };
    // A cause's texts waiting for a recipient that have not started going out.
    struct Waiting
    {
        // Declared, so the type is whole before the class is (for the small array below).
        constexpr Waiting() noexcept {}
        qsizetype texts = 0;
        qsizetype characters = 0;
    };
    // Waiting texts by cause. A recipient's queue mostly holds one cause or a few: they are
    // kept in place, so a queue made and emptied for each message allocates nothing for
    // them; past SmallCauses they move to a hash, as a room's many writers may need.
    class CauseCounts
    {
    public:
        Waiting &operator[](const QString &cause);
        Waiting value(const QString &cause) const;
        // Takes a text of characters off cause; a cause with none left is forgotten.
        void countOut(const QString &cause, qsizetype characters);
        template<typename Visit> void forEach(Visit &&visit) const
        {
            for (const auto &[cause, waiting] : m_few)
                visit(cause, waiting);
            for (auto it = m_many.cbegin(); it != m_many.cend(); ++it)
                visit(it.key(), it.value());
        }

    private:
        static constexpr qsizetype SmallCauses = 8;
        QVarLengthArray<std::pair<QString, Waiting>, 1> m_few;
        QHash<QString, Waiting> m_many;
    };
    struct Queue
    {
        QList<Entry> entries;
        qsizetype characters = 0;
        // Parts taken off the queue, and how many of them by the last age check: a queue
        // that moved between two checks is its recipient's own backlog, not stale.
        quint64 taken = 0;
        quint64 takenAtCheck = 0;
        CauseCounts byCause;
        Waiting unstarted;
    };
    struct Lane
    {
        QHash<QString, Queue> byRecipient;
        // Recipients with something waiting, in their turn: the one served longest ago first.
        std::deque<QString> turn;
        // When each recipient was last served, as a count of sends.
        QHash<QString, quint64> lastServed;
        // Entries that wait for their spacing or their order.
        qsizetype timed = 0;
        bool isEmpty() const { return turn.empty(); }
    };
    enum class Taken { Message, Nothing, Refused };

    Lane &lane(Kind kind) { return kind == Kind::Reply ? m_replies : m_bulk; }
    const Lane &lane(Kind kind) const { return kind == Kind::Reply ? m_replies : m_bulk; }
    Queue &queueFor(Lane &lane, const QString &toUin);
    // Whether a text of these characters may wait at all: one that alone passes a bound may not.
    static bool admits(Kind kind, const QString &toUin, const QString &cause, qsizetype characters);
    void enqueue(Kind kind, Lane &lane, const QString &toUin, Entry entry);
    void keepWithinBounds(Kind kind, Queue &queue, const QString &toUin, const QString &cause);
    // Drops the oldest unstarted text (or delivery line) of cause; false when none waits.
    bool dropOldest(Lane &lane, Queue &queue, const QString &cause);
    Taken takeFrom(Kind kind, Lane &lane, const MayGo &mayGo, qint64 nowMs, std::optional<Message> *message);
    // The entry of the queue that may go next at nowMs; -1 none.
    template<typename Visit> static void forEachFree(const Queue &queue, Visit &&visit);
    static qsizetype nextEntry(const Queue &queue, qint64 nowMs);
    // Cuts the entry's next part; true when the entry has nothing left.
    QString cutPart(Queue &queue, Entry &entry, qint64 nowMs, bool *done);
    static QString cutLine(Line &line, qsizetype room, bool *lineDone);
    static qsizetype pickLine(const Entry &entry);
    static qsizetype estimateParts(qsizetype characters);
    void refresh(Entry &entry);
    // A line starts going out or leaves unstarted: its cause's waiting counts follow.
    static void countIn(Queue &queue, const Line &line);
    static void countOut(Queue &queue, const Line &line);
    QList<Entry>::iterator removeEntry(Lane &lane, Queue &queue, QList<Entry>::iterator at);
    void forgetIfEmpty(Lane &lane, const QString &toUin);
    void removeRecipientFromTurn(Lane &lane, const QString &toUin);
    QString causeOf(const Source &source, const QString &toUin) const;

    // First: every waiting piece is released into it as the lanes below go.
    std::shared_ptr<OutboxBudget> m_budget;
    std::deque<Frame> m_frames;
    std::optional<Message> m_probe;
    std::deque<Message> m_putBack;
    Lane m_replies;
    Lane m_bulk;
    int m_repliesSinceBulk = 0;
    quint64 m_sends = 0;
    quint64 m_nextId = 1;
    qsizetype m_maxReplies = MaxRepliesPerRecipient;
    qsizetype m_messageCount = 0;
    qint64 m_lastAgeCheckMs = -1;
    DropReport m_dropReport;
};
