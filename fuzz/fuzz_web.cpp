// What the web answers: the weather and quotation feeds, the currency script's reply,
// the update check's version document and the downloaded news, each through the code
// that takes the answer apart.
//
// Input: a byte choosing the kind of answer, a second text with a 1-byte length before
// it (the town, the count of a request, a version), then the answer's bytes to the end.

#include "fuzzsupport.h"
#include "setupwrite.h"

#include "core/cp1251.h"
#include "core/programfolder.h"
#include "core/random.h"
#include "engine/currencybot.h"
#include "engine/quotationbot.h"
#include "engine/weatherbot.h"
#include "engine/webservices.h"
#include "settings/infotexts.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "updates/newsupdate.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

using Fuzz::require;

namespace {

// A fixed date, so the weather reply built from a given feed never depends on the day the fuzzer
// runs.
const QDate Today(2008, 3, 5);

void fuzzWeather(const QString &town, QByteArrayView body)
{
    // parseRss gives no list for a body it cannot take apart; only a parsed list goes on to the
    // reply builder.
    const std::optional<QList<RssItem>> items = WebLoad::parseRss(body.toByteArray());
    if (items) {
        // A reply may exist only where the feed had at least WeatherBot::Blocks items, and then it
        // is never empty.
        if (const std::optional<QString> reply = WeatherBot::buildReply(*items, Today))
            require(items->size() >= WeatherBot::Blocks && !reply->isEmpty());
    }
    // The city database is a file the operator may replace.
    const QString database = Cp1251::decode(body.toByteArray());
    // Any code found must be CodeLength characters long and stand in the database directly before
    // the town's name.
    if (const std::optional<QString> code = WeatherBot::townCode(database, town))
        require(code->size() == WeatherBot::CodeLength && database.contains(*code + town));
    (void)WeatherBot::isRequest(town);
}

void fuzzQuotations(const QString &request, QByteArrayView body)
{
    const std::optional<QList<RssItem>> items = WebLoad::parseRss(body.toByteArray());
    // Where countText finds a count in the request, that count goes to limitOf; otherwise the
    // whole request does, and either way the limit must lie in 1..MaxCount.
    const std::optional<QString> count = QuotationBot::countText(request);
    const int limit = QuotationBot::limitOf(count.value_or(request));
    require(limit >= 1 && limit <= QuotationBot::MaxCount);
    if (!items)
        return;
    // Queued unit values make the choice repeatable: item i gets ((i*37 + body size) mod 100) /
    // 100, so item 2 of a 10-byte body gets 0.84.
    ScriptedRandom random;
    for (qsizetype i = 0; i < items->size(); ++i)
        random.queueUnit(double((i * 37 + body.size()) % 100) / 100);
    // An empty item list must yield an empty choice.
    const QString chosen = QuotationBot::choose(*items, limit, random);
    if (items->isEmpty())
        require(chosen.isEmpty());
}

void fuzzCurrency(QByteArrayView body)
{
    const QString reply = Cp1251::decode(body.toByteArray());
    // Any rates text taken from the reply starts with the dollar-rate prefix and ends with a CRLF
    // line end.
    if (const std::optional<QString> rates = CurrencyBot::ratesText(reply))
        require(rates->startsWith(QStringLiteral("Курс доллара: ")) &&
                rates->endsWith(QLatin1String("\r\n")));
}

void fuzzVersionFile(const QString &version, QByteArrayView body)
{
    // Any version text compared with itself must come out equal.
    require(NewsUpdate::compareVersions(version, version) == 0);
    const std::optional<QList<NewsUpdate::Announcement>> announcements =
        NewsUpdate::parseVersionFile(body.toByteArray());
    if (!announcements)
        return;
    for (const NewsUpdate::Announcement &announcement : *announcements) {
        // The comparison must be antisymmetric and give only -1, 0 or 1 in either direction.
        const int forward = NewsUpdate::compareVersions(announcement.status, version);
        const int backward = NewsUpdate::compareVersions(version, announcement.status);
        require(forward == -backward && forward >= -1 && forward <= 1);
        (void)NewsUpdate::compareVersions(announcement.status, NewsUpdate::ProgramVersion);
    }
}

void fuzzNews(QByteArrayView body)
{
    // Both news files start as the same bytes; a failed write aborts the run, as the checks below
    // assume both files exist.
    Fuzz::must(bool(TextFile::writeBytes(InfoTexts::NewsDownloadPath, body.toByteArray())));
    Fuzz::must(bool(TextFile::writeBytes(InfoTexts::AllNewsPath, body.toByteArray())));
    const QString stored = TextFile::readAll(InfoTexts::AllNewsPath);
    // takeNews must remove the download file, and its result keeps the stored text's count of line
    // ends and is no longer than it.
    const QString news = InfoTexts::takeNews();
    require(!TextFile::exists(InfoTexts::NewsDownloadPath));
    require(news.count(QLatin1Char('\n')) == stored.count(QLatin1Char('\n')));
    require(news.size() <= stored.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Silences Qt's messages and gives the run one application object and its own program folder.
    Fuzz::startProgram(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    Fuzz::Cursor cursor(input);
    // One byte picks the kind of answer modulo 5; then a piece of up to 255 bytes, decoded from
    // cp1251, becomes the town, count or version; the rest is the body.
    const quint8 choice = cursor.u8();
    const QString text = Cp1251::decode(cursor.piece8().toByteArray());
    const QByteArrayView body = cursor.rest();
    switch (choice % 5) {
    case 0:
        fuzzWeather(text, body);
        break;
    case 1:
        fuzzQuotations(text, body);
        break;
    case 2:
        fuzzCurrency(body);
        break;
    case 3:
        fuzzVersionFile(text, body);
        break;
    default:
        fuzzNews(body);
        break;
    }
    // Cached storage and every file written are dropped, so no input sees what the one before it
    // left.
    Storage::discard();
    Fuzz::clearFolder(ProgramFolder::home());
    return 0;
}
