/*
 * Answers the quotation commands. countText recognizes a request, and FeedQueue loads the feed
 * once for the requests waiting on it, then calls answer. FeedParses reads the body off the event
 * loop, and each request then gets its own random picks, which go to the answer timer. Refusals
 * and errors are sent at once. Without a network no loader exists, so every request the switch
 * lets through is told the bot is unavailable.
 */
#include "engine/quotationbot.h"

#include "core/linetexts.h"
#include "core/random.h"
#include "core/vbvalues.h"

#include <cmath>

namespace {

bool isKeyword(const QString &text)
{
    const QString upper = VbValues::upperCase(text);
    return upper == QLatin1String("!BASH") || upper == QStringLiteral("!БАШ");
}

} // namespace

QuotationBot::QuotationBot(const WebContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    m_parses = new FeedParses(this);
    // The loader needs the network: m_loads stays nullptr without one, and handleQuotationRequest
    // answers that with UnavailableText.
    if (m_context.network)
        m_loads = new FeedQueue(
            *m_context.network, m_context.timeoutMs, WebLoad::MaxFeedBytes,
            [this](bool ok, const QByteArray &body, const QList<FeedQueue::Request> &requests) {
                answer(ok, body, requests);
            },
            this);
}

std::optional<QString> QuotationBot::countText(const QString &messageText)
{
    // Both keywords start with "!", which upper-casing neither makes nor changes: most
    // messages are no request and are not upper-cased for it.
    if (!messageText.startsWith(QLatin1Char('!')))
        return std::nullopt;
    const qsizetype blank = messageText.indexOf(QLatin1Char(' '));
    if (blank >= 0 && isKeyword(messageText.left(blank)))
        return messageText.mid(blank + 1);
    // With no blank, only the first five characters are compared, so "!bash", "!bashxyz" and
    // "!bash10 x" (whose first word failed above) are requests without a count. "!баш" is four
    // characters long, so it matches only as the whole message.
    if (isKeyword(messageText.left(5)))
        return QString();
    return std::nullopt;
}

int QuotationBot::limitOf(const QString &countText)
{
    const std::optional<double> number = VbValues::toNumber(countText);
    if (!number || !std::isfinite(*number) || *number <= 0)
        return DefaultCount;
    // Rounds half to even after the cap: "2.5" gives 2 and "100" gives 50. "0.5" rounds to 0,
    // which becomes DefaultCount below, so no limit under 1 leaves here.
    const double rounded = VbValues::roundHalfEven(qMin(*number, double(MaxCount)));
    return rounded < 1 ? DefaultCount : int(rounded);
}

QString QuotationBot::choose(const QList<RssItem> &items, int limit, Random &random)
{
    return chooseFrom([&items](qsizetype i) { return i < items.size() ? &items.at(i) : nullptr; }, limit,
                      random);
}

QString QuotationBot::choose(RssFeed &feed, int limit, Random &random)
{
    return chooseFrom([&feed](qsizetype i) { return feed.item(i); }, limit, random);
}

QString QuotationBot::chooseFrom(const std::function<const RssItem *(qsizetype)> &itemAt, int limit,
                                 Random &random)
{
    const QString dashes(200, QLatin1Char('-'));
    QString buffer;
    int taken = 0;
    int previous = 0;
    // Ends at the first nullptr from itemAt, so a lazily read feed is read no further than the
    // last item asked for.
    for (qsizetype i = 0; const RssItem *item = itemAt(i); ++i) {
        const int r = int(VbValues::roundHalfEven(random.unit() * 100));
        // An item is taken when its draw is above 70 and more than 30 away from the previous draw.
        // The previous draw moves on for every item, taken or not: draws 85 then 90 take only the
        // first.
        if (std::abs(r - previous) > 30 && r > 70) {
            buffer += item->title + CrLf + item->description + CrLf + dashes + CrLf;
            if (++taken == limit)
                break;
        }
        previous = r;
    }
    buffer.replace(QStringLiteral("<br>"), CrLf);
    buffer.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    buffer.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    buffer.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return buffer;
}

StageOutcome QuotationBot::handleQuotationRequest(MessageState &state)
{
    const std::optional<QString> count = countText(state.messageText);
    if (!count)
        return StageOutcome::Continue;
    if (!SubBotSwitch(SwitchPath).isOn()) {
        send(state, OffText);
        return StageOutcome::Stop;
    }
    const int limit = limitOf(*count);
    const std::optional<QUrl> url = WebAddresses::url(WebAddresses::QuotationFeed, QStringLiteral("/rss/"));
    if (!url || !m_loads) {
        send(state, UnavailableText);
        return StageOutcome::Stop;
    }
    // Answered when the load for it ends (a repeat of a request still waiting, with it).
    if (m_loads->add({state, *url, QString::number(limit)}) == FeedQueue::Added::Refused)
        send(state, BusyText);
    // Added or refused, the message is consumed; an added request gets no reply until answer runs
    // for its load.
    return StageOutcome::Stop;
}

void QuotationBot::answer(bool ok, const QByteArray &body, const QList<FeedQueue::Request> &requests)
{
    // Assumes requests is non-empty; the load is released under the first asker's number, on
    // failure and after the parse alike.
    const QString uin = requests.first().asker.senderUin;
    if (!ok) {
        for (const FeedQueue::Request &request : requests)
            send(request.asker, FailedText);
        m_loads->answered(uin);
        return;
    }
    // One parse, off the event loop, for every request the load served, each with its own
    // picks. The items are read to the end or to a bound: the picks then go as far as the
    // rule goes over them, as over a feed read lazily.
    m_parses->parse(body, -1, [this, requests, uin](const ParsedFeed &parsed) {
        for (const FeedQueue::Request &request : requests) {
            // request.key is the limit written as text by handleQuotationRequest, so limitOf gives
            // back the same number.
            const QString quotations = choose(parsed.items, limitOf(request.key), Random::instance());
            // Picks made before a parse failure are still delivered; FailedText goes out only when
            // nothing was picked.
            if (!quotations.isEmpty())
                queue(request.asker, quotations);
            else if (parsed.failed)
                send(request.asker, FailedText);
            else
                send(request.asker, NoneChosenText);
        }
        m_loads->answered(uin);
    });
}

void QuotationBot::send(const MessageState &asker, const QString &text)
{
    if (m_context.send)
        m_context.send(asker.slot, text, asker.senderUin);
}

void QuotationBot::queue(const MessageState &asker, const QString &text)
{
    if (m_context.queueAnswer)
        m_context.queueAnswer(asker.slot, asker.senderUin, text);
    else
        send(asker, text);
}
