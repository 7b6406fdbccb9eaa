/*
 * Answers "!погода <town>" messages. The town's code is looked up in the city database text, and a
 * load of that code's forecast feed is queued on a FeedQueue. When the load ends, the body is read
 * on a worker by FeedParses, and buildReply turns the first Blocks items into one answer. Every
 * request the load served gets the same text, or FailedText when the load, the parse or the layout
 * fails, and answered is called after the replies on both paths. buildReply cuts fields out of one
 * joined string in a fixed order, so any missing separator gives nullopt rather than a partial
 * answer.
 */
#include "engine/weatherbot.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "core/linetexts.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <QRegularExpression>

#include <utility>

namespace {

// The feed's month and weekday abbreviations, replaced in this order.
const std::pair<const char16_t *, const char16_t *> Replacements[] = {
    {u"янв", u"01"},         {u"фев", u"02"},     {u"мрт", u"03"},         {u"апр", u"04"},
    {u"май", u"05"},         {u"июн", u"06"},     {u"июл", u"07"},         {u"авг", u"08"},
    {u"сен", u"09"},         {u"окт", u"10"},     {u"нбр", u"11"},         {u"дкб", u"12"},
    {u"Пн", u"Понедельник"}, {u"Вт", u"Вторник"}, {u"Ср", u"Среда"},       {u"Чт", u"Четверг"},
    {u"Пт", u"Пятница"},     {u"Сб", u"Суббота"}, {u"Вс", u"Воскресенье"},
};

// Cuts the text before the first separator off rest, then drops `extra` more characters.
std::optional<QString> cut(QString &rest, const QString &separator, int extra)
{
    // Example: rest "Утро 12.05,Пн" with separator " " and extra 1 returns "Утро" and leaves
    // "12.05,Пн". The qMin caps the removed count at the string's length.
    const qsizetype at = rest.indexOf(separator);
    if (at < 0)
        return std::nullopt;
    QString before = rest.left(at);
    rest.remove(0, qMin(rest.size(), at + extra));
    return before;
}

QString timeOf(const QString &partOfDay)
{
    // Any word other than these three gives 4:00.
    if (partOfDay == QStringLiteral("Утро"))
        return QStringLiteral("10:00");
    if (partOfDay == QStringLiteral("День"))
        return QStringLiteral("16:00");
    if (partOfDay == QStringLiteral("Вечер"))
        return QStringLiteral("22:00");
    return QStringLiteral("4:00");
}

// ".yyyy" for the forecast's date: a month before the current one lies in next year.
QString yearText(const QString &date, const QDate &today)
{
    // The last one or two digits before the end count as the month. Example: in December a date
    // ending "01" is below 12, so the next year is used, while one ending "12" keeps this year. No
    // trailing number, or one outside 1..12, keeps this year.
    int year = today.year();
    static const QRegularExpression lastNumber(QStringLiteral("(\\d{1,2})\\D*$"));
    const QRegularExpressionMatch match = lastNumber.match(date);
    if (match.hasMatch()) {
        const int month = match.captured(1).toInt();
        if (month >= 1 && month <= 12 && month < today.month())
            ++year;
    }
    // The year is padded to four digits with zeros, after a dot.
    return QStringLiteral(".%1").arg(year, 4, 10, QLatin1Char('0'));
}

// A field of a hostile or broken feed cannot make the answer unsendable.
QString bounded(const QString &field)
{
    return field.left(WeatherBot::MaxFieldLength);
}

} // namespace

WeatherBot::WeatherBot(const WebContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // Without a network manager no queue is made, so m_loads stays null and handleWeatherRequest
    // answers UnavailableText.
    if (!m_context.network)
        return;
    m_parses = new FeedParses(this);
    m_loads = new FeedQueue(
        *m_context.network, m_context.timeoutMs, WebLoad::MaxFeedBytes,
        [this](bool ok, const QByteArray &body, const QList<FeedQueue::Request> &requests) {
            // The first request's uin is the one handed to answered once the replies are queued.
            const QString uin = requests.first().asker.senderUin;
            if (!ok) {
                for (const FeedQueue::Request &request : requests)
                    reply(request.asker, FailedText);
                m_loads->answered(uin);
                return;
            }
            // One parse, off the event loop, and one answer for every request the load served.
            m_parses->parse(body, Blocks, [this, requests, uin](const ParsedFeed &parsed) {
                // A failed parse and items without the forecast layout both end in FailedText for
                // every request.
                const std::optional<QString> answer =
                    parsed.failed ? std::nullopt : buildReply(parsed.items, Clock::instance().today());
                for (const FeedQueue::Request &request : requests)
                    reply(request.asker, answer.value_or(FailedText));
                m_loads->answered(uin);
            });
        },
        this);
}

bool WeatherBot::isRequest(const QString &messageText)
{
    // A message without a blank is never a request, even the bare keyword. For "!погода Москва",
    // "!погода" upper-cased is compared.
    const qsizetype blank = messageText.indexOf(QLatin1Char(' '));
    return blank >= 0 && VbValues::upperCase(messageText.left(blank)) == Keyword;
}

std::optional<QString> WeatherBot::townCode(const QString &database, const QString &town)
{
    // The code is the CodeLength characters just before the first occurrence of town. Example:
    // "12345Москва" with town "Москва" finds it at 5 and returns "12345". A match within the first
    // five characters has no room for a code.
    const qsizetype at = database.indexOf(town);
    if (town.isEmpty() || at < CodeLength)
        return std::nullopt;
    return database.mid(at - CodeLength, CodeLength);
}

std::optional<QString> WeatherBot::buildReply(const QByteArray &feed, const QDate &today)
{
    // Only Blocks items are parsed before the layout is checked.
    const std::optional<QList<RssItem>> items = WebLoad::parseRss(feed, Blocks);
    return items ? buildReply(*items, today) : std::nullopt;
}

std::optional<QString> WeatherBot::buildReply(const QList<RssItem> &items, const QDate &today)
{
    // Fewer than Blocks items cannot hold the four parts of the day.
    if (items.size() < Blocks)
        return std::nullopt;
    // The four blocks come from the first four items; a cut that runs past them finds the
    // feed is not laid out as a forecast.
    const QString dashes(200, QLatin1Char('-'));
    QString rest;
    // Each item becomes its title, CrLf, description, CrLf, the dashed line and CrLf, and every
    // later cut reads this one string.
    for (const RssItem &item : items.first(Blocks))
        rest += item.title + CrLf + item.description + CrLf + dashes + CrLf;
    // Months become numbers and weekdays full names across the whole text before any field is cut,
    // so the date and weekday fields already carry them.
    for (const auto &[from, to] : Replacements)
        rest.replace(QString::fromUtf16(from), QString::fromUtf16(to));

    // The town is the text before the first colon; no colon, or one at the very start, gives
    // nullopt.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString town = rest.left(colon);
    // Two more characters are removed: the colon and the one after it.
    rest.remove(0, town.size() + 2);

    QString reply;
    for (int block = 0; block < Blocks; ++block) {
        // Each field is cut only when the one before it was found, so the first missing separator
        // leaves every later field nullopt and the single check of rain covers all five. With
        // extra 2, a comma cut also drops the character after the comma, and a CrLf cut drops the
        // CrLf itself.
        const std::optional<QString> part = cut(rest, QStringLiteral(" "), 1);
        std::optional<QString> date = part ? cut(rest, QStringLiteral(","), 1) : std::nullopt;
        const std::optional<QString> weekday = date ? cut(rest, CrLf, 2) : std::nullopt;
        const std::optional<QString> clouds = weekday ? cut(rest, QStringLiteral(","), 2) : std::nullopt;
        const std::optional<QString> rain = clouds ? cut(rest, QStringLiteral(","), 2) : std::nullopt;
        if (!rain)
            return std::nullopt;

        // Temperature: an 11-character label, the value, a 2-character unit and the comma.
        const qsizetype tempComma = rest.indexOf(QLatin1Char(','));
        // The check keeps the length tempComma - 13 from going negative. Example: a comma at 20
        // gives the 7 characters from 11 to 17, leaving 18 and 19 for the unit.
        if (tempComma < 0 || tempComma + 1 < 14)
            return std::nullopt;
        const QString temperature = rest.mid(11, tempComma + 1 - 14);
        // This also drops the comma and the character after it.
        rest.remove(0, qMin(rest.size(), tempComma + 2));

        // Pressure: a 9-character label and the value with its comma.
        const qsizetype pressureComma = rest.indexOf(QLatin1Char(','));
        if (pressureComma < 0)
            return std::nullopt;
        // Example: a comma at 15 keeps 16 characters and returns the 7 from index 9, ending with
        // the comma.
        const QString pressure = rest.left(pressureComma + 1).mid(9);
        rest.remove(0, qMin(rest.size(), pressureComma + 2));

        // The wind runs up to the line end; the rest of the item is skipped by the search for the
        // town below.
        const std::optional<QString> wind = cut(rest, CrLf, 1);
        if (!wind)
            return std::nullopt;

        *date += yearText(*date, today);
        const QStringList lines = {
            QStringLiteral("Дата: ") + bounded(*date),
            QStringLiteral("День недели: ") + bounded(*weekday),
            QStringLiteral("Время: ") + timeOf(*part),
            QStringLiteral("Облачность: ") + bounded(*clouds),
            QStringLiteral("Осадки: ") + bounded(*rain),
            QStringLiteral("Температура: ") + bounded(temperature),
            QStringLiteral("Давление: ") + bounded(pressure),
            QStringLiteral("Ветер: ") + bounded(*wind),
        };
        // Only the first block carries the source line and the town; later ones follow after a
        // blank line.
        if (reply.isEmpty())
            reply = QStringLiteral("Погода предоставлена Gismeteo.") + CrLf + QStringLiteral("Погода на: ") +
                    bounded(town) + CrLf + CrLf + lines.join(CrLf);
        else
            reply += CrLf + CrLf + lines.join(CrLf);

        // The next item starts with the town again, so finding it skips the dashed line and
        // whatever is left of this item. After the last block the leftover is ignored.
        if (block + 1 < Blocks) {
            // On to the next item: past the town's name, its colon and blank.
            const qsizetype next = rest.indexOf(town);
            if (next < 0)
                return std::nullopt;
            rest.remove(0, qMin(rest.size(), next + town.size() + 2));
        }
    }
    return reply;
}

StageOutcome WeatherBot::handleWeatherRequest(MessageState &state)
{
    // Only messages that are not requests continue down the pipeline; every branch below stops.
    if (!isRequest(state.messageText))
        return StageOutcome::Continue;
    if (!SubBotSwitch(SwitchPath).isOn()) {
        reply(state, OffText);
        return StageOutcome::Stop;
    }
    // The town is everything after the first blank, exactly as typed; a message ending in that
    // blank gives an empty town.
    const QString town = state.messageText.mid(state.messageText.indexOf(QLatin1Char(' ')) + 1);
    if (town.isEmpty()) {
        reply(state, NoTownText);
        return StageOutcome::Stop;
    }
    // The city database is read again for each request.
    const std::optional<QString> code = townCode(TextFile::readAll(CityDatabasePath), town);
    if (!code) {
        reply(state, TownNotFoundText);
        return StageOutcome::Stop;
    }
    // The code is percent-encoded into /rss/<code>.xml under the WeatherFeed host. The address is
    // nullopt when that setting is missing or unusable.
    const std::optional<QUrl> url =
        WebAddresses::url(WebAddresses::WeatherFeed, QStringLiteral("/rss/") +
                                                         QString::fromLatin1(QUrl::toPercentEncoding(*code)) +
                                                         QStringLiteral(".xml"));
    if (!url || !m_loads) {
        reply(state, UnavailableText);
        return StageOutcome::Stop;
    }
    // Answered when the load for it ends (a repeat of a request still waiting, with it).
    if (m_loads->add({state, *url, town}) == FeedQueue::Added::Refused)
        reply(state, BusyText);
    return StageOutcome::Stop;
}

void WeatherBot::reply(const MessageState &asker, const QString &text)
{
    // The answer timer sends what one message cannot hold in parts.
    if (m_context.queueAnswer)
        m_context.queueAnswer(asker.slot, asker.senderUin, text);
    else if (m_context.send)
        m_context.send(asker.slot, text, asker.senderUin);
}
