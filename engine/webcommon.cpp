/*
 * Holds the shared web pieces. RssFeed pulls items lazily from a BoundedXml reader through a small
 * state machine. WebLoad wraps HttpGet with the feed size limit and drives RssFeed up to an item
 * count. FeedParses runs those reads on a worker through OffLoop, merges requests for the same
 * bytes and count into one parse, and keeps its entries newest first. A repeat request for a
 * finished entry is answered from that entry's shared result by a queued call.
 */
#include "engine/webcommon.h"

#include "engine/httpget.h"
#include "engine/offloop.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcWeb, "korvane.web", QtInfoMsg)

RssFeed::RssFeed(const QByteArray &xml)
    : m_xml(xml)
{}

const RssItem *RssFeed::item(qsizetype index)
{
    // Reads only until index is covered or reading stops. A negative index reads nothing and gives
    // nullptr. The pointer points into m_items, so an append from a later call may move it.
    while (index >= m_items.size() && readItem()) {
    }
    return index >= 0 && index < m_items.size() ? &m_items.at(index) : nullptr;
}

bool RssFeed::readItem()
{
    // Walks rss, then each channel in it, to the next item; false at the end or a fault.
    while (m_where != Where::End) {
        switch (m_where) {
        case Where::Start:
            // The root element must be rss; anything else marks the document failed.
            if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("rss")) {
                m_failed = true;
                m_where = Where::End;
                return false;
            }
            m_where = Where::InRss;
            break;
        case Where::InRss:
            // Children of rss other than channel are skipped, and the end of rss ends the walk.
            if (!m_xml.readNextStartElement())
                m_where = Where::End;
            else if (m_xml.name() == QLatin1String("channel"))
                m_where = Where::InChannel;
            else
                m_xml.skipCurrentElement();
            break;
        case Where::InChannel:
            if (!m_xml.readNextStartElement()) {
                // The end of a channel goes back to rss, where a further channel may follow.
                m_where = Where::InRss;
                break;
            }
            if (m_xml.name() != QLatin1String("item")) {
                m_xml.skipCurrentElement();
                break;
            }
            {
                RssItem item;
                bool haveTitle = false;
                bool haveDescription = false;
                while (m_xml.readNextStartElement()) {
                    // The first child of each name counts, as a path selection finds it.
                    if (m_xml.name() == QLatin1String("title") && !haveTitle) {
                        item.title = m_xml.readText(MaxFieldLength);
                        haveTitle = true;
                    } else if (m_xml.name() == QLatin1String("description") && !haveDescription) {
                        item.description = m_xml.readText(MaxFieldLength);
                        haveDescription = true;
                    } else {
                        m_xml.skipCurrentElement();
                    }
                }
                // A fault inside the item drops it, and the check after the switch ends the walk
                // as failed.
                if (m_xml.failed())
                    break;
                m_items.append(std::move(item));
                return true;
            }
        case Where::End:
            break;
        }
        // A reader fault after any step ends the walk and marks it failed; item then returns
        // nullptr.
        if (m_xml.failed()) {
            m_failed = true;
            m_where = Where::End;
        }
    }
    return false;
}

namespace WebLoad {

void get(QNetworkAccessManager &network, const QUrl &url, int timeoutMs, QObject *context,
         std::function<void(bool ok, const QByteArray &body)> done)
{
    // MaxFeedBytes is the size bound for every caller; done gets the result's ok and its body.
    HttpGet::run(network, url, HttpGet::Limits{.timeoutMs = timeoutMs, .maxBytes = MaxFeedBytes}, context,
                 [done = std::move(done)](const HttpGet::Result &result) { done(result.ok(), result.body); });
}

std::optional<QList<RssItem>> parseRss(const QByteArray &bytes, qsizetype maxItems)
{
    ParsedFeed feed = readFeed(bytes, maxItems);
    // A fault met while reading up to maxItems gives nullopt; items after maxItems are never read.
    if (feed.failed)
        return std::nullopt;
    return std::move(feed.items);
}

ParsedFeed readFeed(const QByteArray &bytes, qsizetype maxItems)
{
    RssFeed feed(bytes);
    ParsedFeed parsed;
    // Example: maxItems 4 on a feed of ten items copies four and parses no further. A negative
    // maxItems reads to the end or the first fault.
    while (maxItems < 0 || parsed.items.size() < maxItems) {
        const RssItem *item = feed.item(parsed.items.size());
        if (!item)
            break;
        parsed.items.append(*item);
    }
    parsed.failed = feed.failed();
    parsed.faultText = feed.faultText();
    return parsed;
}

} // namespace WebLoad

void FeedParses::parse(const QByteArray &body, qsizetype maxItems, Done done)
{
    for (Entry &entry : m_entries) {
        // The same body and count join a parse still running, or are answered from the finished
        // entry's shared result.
        if (entry.maxItems != maxItems || entry.body != body)
            continue;
        if (!entry.parsed) {
            entry.waiting.append(std::move(done));
            return;
        }
        // Answered later, as a parse would be: the caller's state is whole by then.
        QMetaObject::invokeMethod(
            this, [parsed = entry.parsed, done = std::move(done)] { done(*parsed); }, Qt::QueuedConnection);
        return;
    }
    Entry entry;
    entry.body = body;
    entry.maxItems = maxItems;
    entry.waiting.append(std::move(done));
    // New entries go to the front, so the trim in parsed keeps the newest.
    m_entries.prepend(std::move(entry));
    ++m_parsesRun;
    OffLoop::run<ParsedFeed>(
        this, [body, maxItems] { return WebLoad::readFeed(body, maxItems); },
        [this, body, maxItems](ParsedFeed result) { parsed(body, maxItems, result); });
}

void FeedParses::parsed(const QByteArray &body, qsizetype maxItems, const ParsedFeed &result)
{
    if (result.failed)
        qCInfo(lcWeb) << "a feed of" << body.size() << "bytes failed:" << result.faultText;
    QList<Done> waiting;
    for (Entry &entry : m_entries) {
        // Only an entry still waiting takes the result; parse lets one such entry exist for each
        // body and count.
        if (!entry.parsed && entry.maxItems == maxItems && entry.body == body) {
            entry.parsed = std::make_shared<const ParsedFeed>(result);
            waiting = std::exchange(entry.waiting, {});
            break;
        }
    }
    // The newest results are kept; one still being read is never dropped.
    qsizetype kept = 0;
    // Example: with Kept 4 and five finished entries, the fifth finished one from the front, the
    // oldest, is removed. Entries still parsing neither count nor go.
    for (qsizetype i = 0; i < m_entries.size();) {
        if (m_entries.at(i).parsed && ++kept > Kept)
            m_entries.removeAt(i);
        else
            ++i;
    }
    // The callbacks run after the waiting list was emptied and the list trimmed, so a callback
    // that calls parse again finds the entries settled.
    for (const Done &done : waiting)
        done(result);
}
