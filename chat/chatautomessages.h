#pragma once

#include "core/namedtimer.h"
#include "core/timescale.h"
#include "storage/filestamp.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ChatDelivery;
class ChatMembership;

// The auto-messages on "auto_soob": once a second while the chat is connected, every
// interval of the file's first line one entry of the file goes as a notice to everybody
// in a room somebody is in, in the file's order or at random as its second line says.
//
// An auto-message goes to each member apart from his delivery of the rooms' lines, part by
// part: the next part is handed over once the one before has left (or, in a chat so busy
// that something always waits for him, after PartEveryMs), so a huge one never holds a
// member's lines by more than a part. The file is read, and a notice made of an entry,
// once per version of the file; a member who still receives one auto-message skips the
// next ones until it has gone.
class ChatAutoMessages
{
public:
    static inline const QString TimerName = QStringLiteral("auto_soob");
    static constexpr int TickMs = 1000;
    // Parts handed to one member at most in one tick.
    static constexpr int PartsPerTick = 16;
    // A part goes at least this often while other messages wait for the member.
    static constexpr int PartEveryMs = 30000;

    ChatAutoMessages(ChatDelivery &delivery, const ChatMembership &membership);

    // The interval and the order, read from the file's first two lines once per run at
    // the first tick; this reads them now.
    void loadSettings();
    void tick();
    // "auto_soob", off with no interval until the per-run restore arms it at TickMs;
    // its owner attaches the tick.
    NamedTimer &timer() { return m_timer; }
    // Members an auto-message is still going to.
    qsizetype membersFed() const { return m_feeds.size(); }

private:
    // One member's auto-message under way: its parts, views into the notice it shares.
    struct Feed
    {
        int slot = 1;
        QString notice;
        QList<QStringView> parts;
        qsizetype next = 0;
        qint64 lastMs = -1;
    };
    // The file's text and its lines, split once per version.
    void readFile();
    // The notice of the entry, made once per version of the file.
    void noticeOf(qsizetype index, QStringView text);
    void startFeeds();
    void feed();

    ChatDelivery &m_delivery;
    const ChatMembership &m_membership;
    bool m_loaded = false;
    std::optional<int> m_interval;
    bool m_random = false;
    int m_ticks = 0;
    int m_next = 1;
    NamedTimer m_timer{TimerName, 0};

    std::optional<FileStamp> m_stamp;
    QString m_text;
    QList<QStringView> m_lines;
    // The latest notice: the entry it was made of in this version of the file.
    qsizetype m_noticeIndex = -1;
    QString m_notice;
    QList<QStringView> m_noticeParts;

    QHash<QString, Feed> m_feeds;
    QStringList m_feedOrder;
    ScaledElapsedTimer m_clock;
};
