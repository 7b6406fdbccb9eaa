#pragma once

#include "engine/answersender.h"
#include "engine/boundedxml.h"
#include "engine/webaddresses.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;

// What the web sub-bots share: the program's context, the RSS reader and the feed load.
// Each sub-bot includes only this, so the bots and the services that own them do not
// include each other.

// What the web sub-bots need of the program.
struct WebContext
{
    // Direct replies: one message to the user and slot that asked.
    SendFunction send;
    // The answer timer: a long text to the user and slot that asked, in parts, with no
    // signature. When empty, the text is sent directly.
    std::function<void(int slot, const QString &toUin, const QString &text)> queueAnswer;
    // Not owned; nullptr lets the services make their own.
    QNetworkAccessManager *network = nullptr;
    int timeoutMs = WebAddresses::TimeoutMs;
};

// One entry of an RSS feed.
struct RssItem
{
    QString title;
    QString description;
};

// The items of an RSS document's rss/channel/item, in document order, read only as far as
// they are asked for: an answer that takes the first few items of a huge feed parses
// those and no more. Each feed is parsed once, however many answers take items from it.
class RssFeed
{
public:
    // Characters of an item's title or description that are kept; no answer needs more,
    // and a hostile feed's field costs no more than this in the answers built from it.
    static constexpr qsizetype MaxFieldLength = 16 * 1024;

    explicit RssFeed(const QByteArray &xml);
    RssFeed(const RssFeed &) = delete;
    RssFeed &operator=(const RssFeed &) = delete;

    // Item `index`, reading on as far as it; nullptr past the last item, or where the
    // document is no RSS document or breaks off before it.
    const RssItem *item(qsizetype index);
    // The document is no RSS document or broke off in what was read of it. Only what was
    // read counts: a break after the items taken spoils nothing.
    bool failed() const { return m_failed; }
    // Items read so far.
    qsizetype itemsRead() const { return m_items.size(); }
    // For logs: why the document failed.
    QString faultText() const { return m_xml.faultText(); }

private:
    bool readItem();

    enum class Where { Start, InRss, InChannel, End };
    BoundedXml m_xml;
    QList<RssItem> m_items;
    Where m_where = Where::Start;
    bool m_failed = false;
};

// What a worker read of a feed: its first items, and whether the document broke off or
// passed a bound after them.
struct ParsedFeed
{
    QList<RssItem> items;
    bool failed = false;
    QString faultText; // for logs
};

// Reads feeds off the event loop, one parse for every answer that waits for the same bytes,
// and keeps the last few results: a feed loaded again with the same bytes is not read again.
class FeedParses : public QObject
{
    Q_OBJECT
public:
    static constexpr int Kept = 4;
    using Done = std::function<void(const ParsedFeed &parsed)>;

    explicit FeedParses(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // done(parsed) runs later on this object's thread, unless this object has gone: the
    // first maxItems items of body (all with -1).
    void parse(const QByteArray &body, qsizetype maxItems, Done done);
    // Parses run on a worker so far.
    int parsesRun() const { return m_parsesRun; }

private:
    struct Entry
    {
        QByteArray body;
        qsizetype maxItems = 0;
        std::shared_ptr<const ParsedFeed> parsed; // null while the parse runs
        QList<Done> waiting;
    };
    void parsed(const QByteArray &body, qsizetype maxItems, const ParsedFeed &result);

    QList<Entry> m_entries;
    int m_parsesRun = 0;
};

namespace WebLoad {

// Feeds larger than this are cut off as failed.
constexpr qint64 MaxFeedBytes = 2 * 1024 * 1024;

// Loads url without blocking. done(ok, body) runs once, later, unless context is gone;
// ok only for a complete 2xx answer within timeoutMs.
void get(QNetworkAccessManager &network, const QUrl &url, int timeoutMs, QObject *context,
         std::function<void(bool ok, const QByteArray &body)> done);

// The first maxItems items of rss/channel/item in document order (all with -1); nullopt
// when the bytes are no RSS document or break off before that many items were read.
std::optional<QList<RssItem>> parseRss(const QByteArray &xml, qsizetype maxItems = -1);
// The same, keeping what was read before a break; safe on any thread.
ParsedFeed readFeed(const QByteArray &xml, qsizetype maxItems = -1);

} // namespace WebLoad
