#include "engine/webcommon.h"

#include "engine/httpget.h"

#include <utility>

RssFeed::RssFeed(const QByteArray &xml)
    : m_xml(xml)
{}

const RssItem *RssFeed::item(qsizetype index)
{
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
            if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("rss")) {
                m_failed = true;
                m_where = Where::End;
                return false;
            }
            m_where = Where::InRss;
            break;
        case Where::InRss:
            if (!m_xml.readNextStartElement())
                m_where = Where::End;
            else if (m_xml.name() == QLatin1String("channel"))
                m_where = Where::InChannel;
            else
                m_xml.skipCurrentElement();
            break;
        case Where::InChannel:
            if (!m_xml.readNextStartElement()) {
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
                        item.title = m_xml.readElementText(QXmlStreamReader::IncludeChildElements)
                                         .left(MaxFieldLength);
                        haveTitle = true;
                    } else if (m_xml.name() == QLatin1String("description") && !haveDescription) {
                        item.description = m_xml.readElementText(QXmlStreamReader::IncludeChildElements)
                                               .left(MaxFieldLength);
                        haveDescription = true;
                    } else {
                        m_xml.skipCurrentElement();
                    }
                }
                if (m_xml.hasError())
                    break;
                m_items.append(std::move(item));
                return true;
            }
        case Where::End:
            break;
        }
        if (m_xml.hasError()) {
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
    HttpGet::run(network, url, HttpGet::Limits{.timeoutMs = timeoutMs, .maxBytes = MaxFeedBytes}, context,
                 [done = std::move(done)](const HttpGet::Result &result) { done(result.ok(), result.body); });
}

std::optional<QList<RssItem>> parseRss(const QByteArray &bytes, qsizetype maxItems)
{
    RssFeed feed(bytes);
    QList<RssItem> items;
    while (maxItems < 0 || items.size() < maxItems) {
        const RssItem *item = feed.item(items.size());
        if (!item)
            break;
        items.append(*item);
    }
    if (feed.failed())
        return std::nullopt;
    return items;
}

} // namespace WebLoad
