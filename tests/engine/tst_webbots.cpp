/*
 * Tests the weather, quotation and currency bots against a local HTTP server, and also tests the
 * bounded RSS/XML reader, the off-loop feed parses and the per-user feed queue directly. Before
 * each test, init builds a fresh WebFixture and LocalHttpServer. A test then writes switch files,
 * the city database and service addresses, queues server responses (possibly held until release),
 * passes a message through the fixture's process and waits for entries in its sent list.
 * Data-driven tests pair a _data slot that adds rows with a body that QFETCHes the same columns.
 * The helpers in the anonymous namespace build expected reply texts and synthetic feeds of chosen
 * sizes.
 */
#include "core/cp1251.h"
#include "engine/boundedxml.h"
#include "engine/currencybot.h"
#include "engine/feedqueue.h"
#include "engine/quotationbot.h"
#include "engine/weatherbot.h"
#include "parsethreads.h"
#include "webfixture.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QThread>

namespace {

// Two sender UINs; tests that check per-user behaviour split the fixture's sent list between them
// with sentTo.
const QString Asker = QStringLiteral("111111");
const QString Other = QStringLiteral("222222");
// Each CRLF-ended line puts a town code before the town name; the weather tests expect Москва to
// be loaded from /rss/00101.xml and Санкт-Петербург from /rss/00202.xml.
const QString CityDatabase = QStringLiteral("00101Москва\r\n00202Санкт-Петербург\r\n");

// Joins the eight labelled lines with CrLf and adds no CrLf after the last one; expectedWeather
// puts two CrLf between blocks.
QString weatherBlock(const QString &date, const QString &weekday, const QString &time, const QString &clouds,
                     const QString &rain, const QString &temperature, const QString &pressure,
                     const QString &wind)
{
    return QStringList{QStringLiteral("Дата: ") + date,         QStringLiteral("День недели: ") + weekday,
                       QStringLiteral("Время: ") + time,        QStringLiteral("Облачность: ") + clouds,
                       QStringLiteral("Осадки: ") + rain,       QStringLiteral("Температура: ") + temperature,
                       QStringLiteral("Давление: ") + pressure, QStringLiteral("Ветер: ") + wind}
        .join(CrLf);
}

// The exact reply the bot must build from the weather.xml fixture: the provider line, the town,
// then four blocks. The year is a parameter because the bot derives it from the date it is given:
// weatherYear shows that 5 Jan 2026 gives 2026, and 31 Dec 2025 also gives 2026 for these January
// dates.
QString expectedWeather(const QString &year)
{
    // The leading space in " +5" and the trailing comma in "745 мм," are part of the expected
    // output, because the comparison is character for character.
    return QStringLiteral("Погода предоставлена Gismeteo.\r\nПогода на: Москва\r\n\r\n") +
           weatherBlock("12.01." + year, "Понедельник", "10:00", "Облачно", "без осадков", " +5", "745 мм,",
                        "ветер С 3 м/с") +
           CrLf + CrLf +
           weatherBlock("12.01." + year, "Понедельник", "16:00", "Ясно", "без осадков", " +9", "746 мм,",
                        "ветер СЗ 4 м/с") +
           CrLf + CrLf +
           weatherBlock("12.01." + year, "Понедельник", "22:00", "Малооблачно", "дождь", " +3", "744 мм,",
                        "ветер З 2 м/с") +
           CrLf + CrLf +
           weatherBlock("13.01." + year, "Вторник", "4:00", "Пасмурно", "снег", " -1", "743 мм,",
                        "ветер Ю 1 м/с");
}

// The expected text of quotation n from quotes.xml: three CRLF lines, with quotes and angle
// brackets as plain characters, then a 200-dash separator line. quotation(1) + quotation(3) is
// therefore the reply in which items 1 and 3 were picked.
QString quotation(int n)
{
    return QStringLiteral("Цитата %1\r\nСтрока %1\r\nответ \"%1\" <a>\r\n").arg(n) +
           QString(200, QLatin1Char('-')) + CrLf;
}

// An RSS document of count items <item><title>t<n></title></item>, then tail.
QByteArray rss(int count, const QByteArray &tail = "</channel></rss>")
{
    // With count 0 the channel holds only its title. Passing a tail other than the default leaves
    // the document broken or cut off after the last whole item.
    QByteArray xml = "<rss><channel><title>feed</title>";
    for (int n = 1; n <= count; ++n)
        xml += "<item><title>t" + QByteArray::number(n) + "</title></item>";
    return xml + tail;
}

// The weather feed with a tail after its four items (in place of its channel's end).
QByteArray weatherWith(const QByteArray &tail)
{
    // Cuts at the first "</channel>", which keeps the four items and drops the channel and rss end
    // tags so that the tail takes their place.
    QByteArray feed = fixture("weather.xml");
    feed.truncate(feed.indexOf("</channel>"));
    return feed + tail;
}

// Items with no title at all. For example, 290000 of them add 2,030,000 bytes, which is enough to
// show whether a reader stops after the items it needs.
QByteArray emptyItems(int count)
{
    return QByteArray("<item/>").repeated(count);
}

// count elements <name> nested one in the other around a text.
QByteArray nested(int count, const QByteArray &name = "b")
{
    // nested(3) gives <b><b><b>x</b></b></b>, so the depth of the innermost element equals count.
    return ("<" + name + ">").repeated(count) + "x" + ("</" + name + ">").repeated(count);
}

// A start tag with count attributes a0="v" a1="v"...
QByteArray withAttributes(const QByteArray &name, int count, const QByteArray &content = "x")
{
    // withAttributes("r", 2) gives <r a0="v" a1="v">x</r>. Every attribute name is distinct, so
    // only the count of attributes can trip a bound.
    QByteArray tag = "<" + name;
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"v\"";
    return tag + ">" + content + "</" + name + ">";
}

// The hostile feeds: the sizes that once crashed or froze the bot.
QByteArray nestedTitleFeed(int count)
{
    // Puts the deep nesting inside the first item's title, where the bot reads a field.
    return "<rss><channel><item><title>" + nested(count) +
           "</title><description>d</description></item>"
           "</channel></rss>";
}
// The attributes sit on the first item element itself, around a normal title.
QByteArray attributeItemFeed(int count)
{
    return "<rss><channel>" + withAttributes("item", count, "<title>t</title>") + "</channel></rss>";
}
// The nesting sits under channel, outside any item, with element name x.
QByteArray nestedChannelFeed(int count)
{
    return "<rss><channel>" + nested(count, "x") + "</channel></rss>";
}

// Encodes the text in the given encoding. When bom is set, WriteBom puts a byte order mark in
// front; otherwise no mark is written.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool bom)
{
    // The flag is chosen per row, so the same document is tested both with and without a mark.
    QStringEncoder encoder(encoding,
                           bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// A whole raw HTTP response, status line and headers included, because the currency bot reads the
// reply over a plain socket and searches it itself.
const QByteArray RatesReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n\r\n" + fixture("rates.js");
// The currency reply expected from rates.js, with the dollar rate 30.1234 and the euro rate
// 43.5678 taken from the script's cur1 array.
const QString RatesText = QStringLiteral("Курс доллара: 30.1234\r\nКурс евро: 43.5678\r\n");

} // namespace

// QtTest runs each private slot as a test function. For every data row, init runs before the
// function and cleanup runs after it.
class tst_WebBots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void recognition_data();
    void recognition();

    void weatherAnswered();
    void weatherYear_data();
    void weatherYear();
    void weatherRefused_data();
    void weatherRefused();
    void weatherHugeFieldSendable_data();
    void weatherHugeFieldSendable();
    void slowFeedDoesNotHoldOthers();
    void rssReadAsFarAsAsked_data();
    void rssReadAsFarAsAsked();
    void rssFieldsBounded();
    void boundedXmlAtTheBounds_data();
    void boundedXmlAtTheBounds();
    void hostileFeedsFail_data();
    void hostileFeedsFail();
    void hostileFeedAnsweredOffTheLoop();
    void weatherRedirectElsewhereFails();
    void fifthRequestAnswered_data();
    void fifthRequestAnswered();
    void sameFeedParsedOnce();
    void readerGoneBeforeTheParse();
    void weatherFromFirstItems_data();
    void weatherFromFirstItems();
    void weatherOneLoadPerUser();
    void feedQueueBound();
    void shippedTownList();
    void endedWhileLoading();

    void quotationCount_data();
    void quotationCount();
    void quotationsAnswered_data();
    void quotationsAnswered();
    void quotationRefused_data();
    void quotationRefused();
    void quotationsOneLoadPerUser();

    void ratesText_data();
    void ratesText();
    void currencyAnswered_data();
    void currencyAnswered();
    void currencyAnswersEveryoneWaiting();
    void currencyRefused_data();
    void currencyRefused();
    void currencyLongScriptAnswered_data();
    void currencyLongScriptAnswered();

private:
    // The direct replies (not the answer timer's parts) so far.
    QList<Sent> sentTo(const QString &uin) const
    {
        // Keeps the send order, so tests can compare whole per-user sequences such as a forecast
        // followed by a failure.
        QList<Sent> result;
        for (const Sent &m : std::as_const(m_web->sent)) {
            if (m.toUin == uin)
                result.append(m);
        }
        return result;
    }
    // A bot whose switch file was never written answers with its OffText, as the switched-off rows
    // of the refused tests show.
    void switchOn(const QString &path) { QVERIFY(TextFile::writeAll(path, QStringLiteral("1\r\n"))); }

    // Rebuilt by init for every test and row, so addresses, files and sent lists never carry over
    // between tests.
    std::unique_ptr<WebFixture> m_web;
    // The server that feeds, rates and redirects are served from; its paths and requests lists
    // record what the bots asked for.
    std::unique_ptr<LocalHttpServer> m_server;
};

void tst_WebBots::init()
{
    // A QVERIFY failure inside init fails the current test before its body runs.
    m_web = std::make_unique<WebFixture>();
    QVERIFY(m_web->valid());
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
}

void tst_WebBots::cleanup()
{
    // The fixture goes before the server, so the bots are torn down while their server still
    // exists.
    m_web.reset();
    m_server.reset();
}

void tst_WebBots::recognition_data()
{
    // One row per message, with the bot that should claim it; at most one of the three flags is
    // true in any row.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("weather");
    QTest::addColumn<bool>("quotation");
    QTest::addColumn<bool>("currency");

    QTest::newRow("weather") << "!погода Москва" << true << false << false;
    QTest::newRow("weather upper") << "!ПОГОДА москва" << true << false << false;
    // A blank after the command is enough for a weather request; the weatherRefused rows show it
    // is then answered with NoTownText.
    QTest::newRow("weather blank only") << "!погода " << true << false << false;
    // Without the blank, the weather command is not recognised.
    QTest::newRow("weather without blank") << "!погода" << false << false << false;
    QTest::newRow("bash") << "!bash" << false << true << false;
    QTest::newRow("bash count") << "!BASH 3" << false << true << false;
    // The Latin bash command matches as a prefix, so letters may follow it directly.
    QTest::newRow("bash letters") << "!bashfoo" << false << true << false;
    QTest::newRow("баш") << "!баш" << false << true << false;
    // The Cyrillic form does not accept letters directly after it, unlike bash.
    QTest::newRow("баш letters") << "!башня" << false << false << false;
    QTest::newRow("кв") << "!кв" << false << false << true;
    // The currency command is matched as a case-insensitive prefix, so any word that starts with
    // it counts.
    QTest::newRow("КВ letters") << "!КВартира" << false << false << true;
    // Without the leading mark, no bot takes the message.
    QTest::newRow("кв no mark") << "кв" << false << false << false;
}

void tst_WebBots::recognition()
{
    QFETCH(QString, message);
    QFETCH(bool, weather);
    QFETCH(bool, quotation);
    QFETCH(bool, currency);
    QCOMPARE(WeatherBot::isRequest(message), weather);
    // countText returns a value only for quotation requests, so whether it has a value is the
    // recognition test.
    QCOMPARE(QuotationBot::countText(message).has_value(), quotation);
    QCOMPARE(CurrencyBot::isRequest(message), currency);
}

void tst_WebBots::weatherAnswered()
{
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    // Points the weather feed address at the local server, so the bot's load goes to
    // /rss/<code>.xml there.
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    m_server->setResponse(QStringLiteral("/rss/00101.xml"), {200, fixture("weather.xml")});

    // The third argument is the slot that the reply must carry back.
    m_web->process(Asker, QStringLiteral("!погода Москва"), 3);
    // Nothing is sent synchronously: the reply waits for the network load and the parse.
    QVERIFY(m_web->sent.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    // Sent compares slot, text and recipient UIN, in that order.
    QCOMPARE(m_web->sent.first(), (Sent{3, expectedWeather("2027"), Asker}));
    QCOMPARE(m_server->paths, QStringList{"/rss/00101.xml"});
    // After the answer no load is left pending, and the answer timer never started, because this
    // reply goes out directly.
    QCOMPARE(m_web->services->weather().pendingLoads(), 0);
    QVERIFY(!m_web->answerTimer.isRunning());
}

void tst_WebBots::weatherYear_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("year");
    QTest::newRow("same month") << QDate(2026, 1, 5) << "2026";
    QTest::newRow("month ahead") << QDate(2025, 12, 31) << "2026";
}

void tst_WebBots::weatherYear()
{
    QFETCH(QDate, today);
    QFETCH(QString, year);
    // The same forecast, whether the feed comes in UTF-8 or in Windows-1251.
    for (const char *file : {"weather.xml", "weather_1251.xml"}) {
        const std::optional<QList<RssItem>> items = WebLoad::parseRss(fixture(QString::fromLatin1(file)));
        QVERIFY(items);
        // value_or turns a failed build into an empty string, so the failure shows as a mismatch
        // instead of dereferencing an empty optional.
        QCOMPARE(WeatherBot::buildReply(*items, today).value_or(QString()), expectedWeather(year));
    }
}

void tst_WebBots::weatherRefused_data()
{
    QTest::addColumn<bool>("on");
    // The address column chooses between a server that answers, a closed port and a missing
    // address.
    QTest::addColumn<QString>("address"); // "server", "down", "" for none
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("feed");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("expected");

    const QString town = QStringLiteral("!погода Москва");
    const QString failed = WeatherBot::FailedText;
    // Each row fixes one cause and the single text the bot must send for it.
    QTest::newRow("switched off") << false << "server" << town << 200 << "weather.xml" << 0
                                  << WeatherBot::OffText;
    QTest::newRow("no town") << true << "server"
                             << "!погода " << 200 << "weather.xml" << 0 << WeatherBot::NoTownText;
    QTest::newRow("unknown town") << true << "server"
                                  << "!погода Тверь" << 200 << "weather.xml" << 0
                                  << WeatherBot::TownNotFoundText;
    // The command itself is case-insensitive, but the town name is looked up exactly as written,
    // so москва is not found.
    QTest::newRow("other letter case")
        << true << "server"
        << "!погода москва" << 200 << "weather.xml" << 0 << WeatherBot::TownNotFoundText;
    // A missing address gives UnavailableText, which is distinct from FailedText for a load that
    // went wrong.
    QTest::newRow("no address") << true << "" << town << 200 << "weather.xml" << 0
                                << WeatherBot::UnavailableText;
    QTest::newRow("server down") << true << "down" << town << 200 << "weather.xml" << 0 << failed;
    QTest::newRow("server error") << true << "server" << town << 500 << "weather.xml" << 0 << failed;
    // A feed with only three items is refused, because the reply needs four forecast blocks.
    QTest::newRow("three items") << true << "server" << town << 200 << "weather_short.xml" << 0 << failed;
    // rates.js is not XML, so the parse fails.
    QTest::newRow("not a feed") << true << "server" << town << 200 << "rates.js" << 0 << failed;
    // Held keeps the reply back until release, which this test never calls, so the load must end
    // through the bot's own time-out.
    QTest::newRow("too slow") << true << "server" << town << 200 << "weather.xml" << LocalHttpServer::Held
                              << failed;
}

void tst_WebBots::weatherRefused()
{
    QFETCH(bool, on);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QString, feed);
    QFETCH(int, delayMs);
    QFETCH(QString, expected);

    if (on)
        switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    if (!address.isEmpty())
        WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    // The server closes only after its address was written, so the bot tries a port where nothing
    // listens.
    if (address == QLatin1String("down"))
        m_server->close();
    // The response is set even for rows that never reach the server, which keeps the setup the
    // same for every row.
    m_server->setResponse(QStringLiteral("/rss/00101.xml"), {status, fixture(feed), delayMs});

    m_web->process(Asker, message, 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    QCOMPARE(m_web->sent.first(), (Sent{2, expected, Asker}));
    // Every refusal path, including the time-out, must leave no load pending and the answer timer
    // idle.
    QCOMPARE(m_web->services->weather().pendingLoads(), 0);
    QVERIFY(!m_web->answerTimer.isRunning());
}

void tst_WebBots::weatherHugeFieldSendable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // 1.5 MB of one field, where the forecast's cuts find no separator for a long way.
    const QString huge(1500 * 1000, QLatin1Char('x'));
    // Each row gives the fixture text to find and the text that replaces it: here the town name
    // gains the long prefix.
    QTest::newRow("town name") << QStringLiteral("<title>Москва:") << "<title>" + huge + "Москва:";
    QTest::newRow("cloudiness") << QStringLiteral("<description>Облачно,")
                                << "<description>Облачно" + huge + ",";
    // The long run follows the wind text, at the end of an item's description.
    QTest::newRow("wind") << QStringLiteral("ветер С 3 м/с") << "ветер С 3 м/с" + huge;
    // Replaces the whole description, so the description has none of the separators the forecast
    // splits on.
    QTest::newRow("description without separators")
        << QStringLiteral(
               "<description>Облачно, без осадков, Температура +5°C, Давление 745 мм, ветер С 3 м/с")
        << "<description>" + huge;
}

void tst_WebBots::weatherHugeFieldSendable()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    QString feed = QString::fromUtf8(fixture("weather.xml"));
    // Guards against the fixture changing: replacing text that is not there would silently test
    // nothing.
    QVERIFY(feed.contains(from));
    // Only the first occurrence is replaced, so only the first item carries the long field.
    feed.replace(feed.indexOf(from), from.size(), to);
    m_server->setResponse(QStringLiteral("/rss/00101.xml"), {200, feed.toUtf8()});

    // The wait that follows allows 60 seconds and ends only when a message was sent, the answer
    // sender holds no parts and no load is pending.
    m_web->process(Asker, QStringLiteral("!погода Москва"), 3);
    // Answered: in parts, each a message the sender takes, or with the failure text.
    QTRY_VERIFY_WITH_TIMEOUT(!m_web->sent.isEmpty() && m_web->engine->answerSender().pendingCount() == 0 &&
                                 m_web->services->weather().pendingLoads() == 0,
                             60000);
    const Sent first = m_web->sent.first();
    // The first message may be the failure text, a whole reply, or the first of several parts,
    // which starts with FirstPartLead.
    QVERIFY2(first.txt == WeatherBot::FailedText ||
                 first.txt.startsWith(QStringLiteral("Погода предоставлена Gismeteo.")) ||
                 first.txt.startsWith(AnswerSender::FirstPartLead + QStringLiteral("Погода предоставлена")),
             qPrintable(first.txt.left(200)));
    for (const Sent &message : std::as_const(m_web->sent)) {
        QCOMPARE(message.slot, 3);
        QCOMPARE(message.toUin, Asker);
        // No message, whether whole or a part, may be longer than a lead plus PartLength plus the
        // last-part tail.
        QVERIFY(message.txt.size() <= AnswerSender::FirstPartLead.size() + AnswerSender::PartLength +
                                          AnswerSender::LastPartTail.size());
    }
    // No field of the feed came through whole.
    for (const Sent &message : std::as_const(m_web->sent))
        QVERIFY(!message.txt.contains(QString(WeatherBot::MaxFieldLength + 1, QLatin1Char('x'))));
}

void tst_WebBots::slowFeedDoesNotHoldOthers()
{
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    // The feed is held, so the weather load stays in flight while other messages are processed.
    m_server->setResponse(QStringLiteral("/rss/00101.xml"),
                          {200, fixture("weather.xml"), LocalHttpServer::Held});

    m_web->process(Asker, QStringLiteral("!погода Москва"), 1);
    // A message for no web bot; the test expects the engine to answer it while the feed is still
    // outstanding.
    m_web->process(Other, QStringLiteral("привет"), 2);
    // The other user's answer goes out while the feed is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(sentTo(Other).size(), 1, 15000);
    QCOMPARE(sentTo(Asker).size(), 0);
    // The held load is still counted as pending while Other's answer has already gone out.
    QCOMPARE(m_web->services->weather().pendingLoads(), 1);
    // Only after release can the forecast arrive, and it must still be the complete reply.
    m_server->release();
    QTRY_COMPARE_WITH_TIMEOUT(sentTo(Asker).size(), 1, 15000);
    QCOMPARE(sentTo(Asker).first(), (Sent{1, expectedWeather("2027"), Asker}));
}

void tst_WebBots::rssReadAsFarAsAsked_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title"); // of the item asked for; empty: none
    // How many items the reader had parsed after the request, which shows it stopped as soon as it
    // could.
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("failed");

    // Asking for index 0 of a 1000-item feed reads a single item.
    QTest::newRow("first of many") << rss(1000) << 0 << "t1" << 1 << false;
    // The fourth item exists but has no title, so item(3) returns an item with an empty title and
    // reading stops after 4 of the 290,003 items.
    QTest::newRow("fourth of 290000 empty")
        << rss(3, emptyItems(290000) + "</channel></rss>") << 3 << "" << 4 << false;
    // Index 3 of three items returns no item but does not fail, because the document is whole.
    QTest::newRow("past the last") << rss(3) << 3 << "" << 3 << false;
    // The break comes after the fourth item, so item(3) is t4 and the reader never reaches the
    // broken part.
    QTest::newRow("broken after the items asked") << rss(4, "<item><title>t5</ti") << 3 << "t4" << 4 << false;
    // The break is hit while looking for the item, so the feed fails with the two good items read.
    QTest::newRow("broken before the item asked") << rss(2, "<item><title>t3</ti") << 3 << "" << 2 << true;
    // An unclosed title before the asked item counts as a failure, just like a broken end tag.
    QTest::newRow("cut off before the item asked") << rss(2, "<item><title>t3") << 2 << "" << 2 << true;
    // Only an rss root is accepted, even when the inner structure looks like a feed.
    QTest::newRow("no rss") << QByteArray("<html><channel><item/></channel></html>") << 0 << "" << 0 << true;
    QTest::newRow("no xml") << QByteArray("not a feed") << 0 << "" << 0 << true;
    QTest::newRow("empty") << QByteArray() << 0 << "" << 0 << true;
    // Items from both channels count in document order, and the item inside x between them is
    // skipped, so index 1 is b after 2 reads.
    QTest::newRow("two channels") << QByteArray(
                                         "<rss><channel><item><title>a</title></item></channel><x><item/></x>"
                                         "<channel><item><title>b</title></item></channel></rss>")
                                  << 1 << "b" << 2 << false;
    // Items not directly under channel are skipped, and only the first title of an item is kept.
    QTest::newRow("items elsewhere skipped")
        << QByteArray("<rss><channel><x><item><title>no</title></item></x><item><title>yes</title>"
                      "<title>second title</title></item></channel></rss>")
        << 0 << "yes" << 1 << false;
}

void tst_WebBots::rssReadAsFarAsAsked()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(int, read);
    QFETCH(bool, failed);
    RssFeed feed(xml);
    const RssItem *item = feed.item(index);
    // An item comes back when a title is expected, or when enough items were read without failure;
    // this covers empty-titled items such as row 413.
    QCOMPARE(item != nullptr, !title.isEmpty() || (read > index && !failed));
    if (item)
        QCOMPARE(item->title, title);
    // For "past the last" this stays 3; for "first of many" it stays 1, even though 1000 items are
    // present.
    QCOMPARE(feed.itemsRead(), read);
    QCOMPARE(feed.failed(), failed);
    // Asking again reads nothing more.
    (void)feed.item(index);
    // The count stays the same, so an item already read is served from what was parsed.
    QCOMPARE(feed.itemsRead(), read);

    // The list form: the first index + 1 items, or nothing when the document breaks first.
    const std::optional<QList<RssItem>> items = WebLoad::parseRss(xml, index + 1);
    // parseRss with a limit of index + 1 fails exactly when RssFeed reports a failure.
    QCOMPARE(items.has_value(), !failed);
    // For example, "past the last" has read 3 and index + 1 = 4, so the list holds min(3, 4) = 3
    // items.
    if (items)
        QCOMPARE(items->size(), qMin(read, index + 1));
}

void tst_WebBots::rssFieldsBounded()
{
    // A title 100 characters over the field bound, which is built with QString's
    // count-and-character constructor.
    const QString longTitle(RssFeed::MaxFieldLength + 100, QLatin1Char('x'));
    RssFeed feed("<rss><channel><item><title>" + longTitle.toUtf8() +
                 "</title><description>короткое"
                 "</description></item></channel></rss>");
    const RssItem *item = feed.item(0);
    QVERIFY(item);
    // The title is cut to its first MaxFieldLength characters instead of being rejected, and the
    // description next to it is unaffected.
    QCOMPARE(item->title, longTitle.left(RssFeed::MaxFieldLength));
    QCOMPARE(item->description, QStringLiteral("короткое"));
}

void tst_WebBots::boundedXmlAtTheBounds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("maxElements");   // 0: the default
    QTest::addColumn<int>("maxCharacters"); // 0: the default
    QTest::addColumn<int>("timeLimitMs");   // 0: the default
    QTest::addColumn<BoundedXml::Fault>("fault");
    QTest::addColumn<QString>("text"); // of the root element, when whole

    using Fault = BoundedXml::Fault;
    // A default-constructed Bounds supplies the defaults that the depth and attribute rows test
    // against.
    const BoundedXml::Bounds bounds;
    // Exactly maxDepth nested elements pass, and one more fails with Depth.
    QTest::newRow("depth at the bound") << nested(bounds.maxDepth) << 0 << 0 << 0 << Fault::None << "x";
    QTest::newRow("depth past it") << nested(bounds.maxDepth + 1) << 0 << 0 << 0 << Fault::Depth << "";
    QTest::newRow("100000 nested") << nested(100000) << 0 << 0 << 0 << Fault::Depth << "";
    QTest::newRow("attributes at the bound")
        << withAttributes("r", bounds.maxAttributes) << 0 << 0 << 0 << Fault::None << "x";
    QTest::newRow("attributes past it")
        << withAttributes("r", bounds.maxAttributes + 1) << 0 << 0 << 0 << Fault::Attributes << "";
    QTest::newRow("40000 attributes") << withAttributes("r", 40000) << 0 << 0 << 0 << Fault::Attributes << "";
    // Equals signs and > inside quoted values must not be counted as attribute separators or tag
    // ends.
    QTest::newRow("equals signs in values are no attributes")
        << QByteArray("<r a=\"=====\" b='=>='>x</r>") << 0 << 0 << 0 << Fault::None << "x";
    // The root plus nine empty elements make ten, which is exactly maxElements, so the root counts
    // toward the bound.
    QTest::newRow("elements at the bound")
        << "<r>" + QByteArray("<e/>").repeated(9) + "x</r>" << 10 << 0 << 0 << Fault::None << "x";
    QTest::newRow("elements past it")
        << "<r>" + QByteArray("<e/>").repeated(10) + "x</r>" << 10 << 0 << 0 << Fault::Elements << "";
    // 100 text characters pass with maxCharacters at 100; the next row has 101 and fails.
    QTest::newRow("characters at the bound") << "<r>" + QByteArray(100, 'c') + "</r>" << 0 << 100 << 0
                                             << Fault::None << QString(100, QLatin1Char('c'));
    QTest::newRow("characters past it")
        << "<r>" + QByteArray(101, 'c') + "</r>" << 0 << 100 << 0 << Fault::Characters << "";
    // Attribute values count toward maxCharacters as well as text does.
    QTest::newRow("attribute values count as characters")
        << QByteArray("<r a=\"") + QByteArray(101, 'c') + "\"/>" << 0 << 100 << 0 << Fault::Characters << "";
    // Zero in this column keeps the default, so -1 is passed to give a limit that has already run
    // out, and Time is expected.
    QTest::newRow("time limit") << "<r>" + QByteArray("<e/>").repeated(1000) + "</r>" << 0 << 0 << -1
                                << Fault::Time << "";
    // Any entity declaration in an internal subset is refused, even though this one would expand
    // to only two characters.
    QTest::newRow("entity declarations") << QByteArray("<!DOCTYPE r [<!ENTITY e \"xx\">]><r>&e;</r>") << 0
                                         << 0 << 0 << Fault::Declarations << "";
    // Attribute-list declarations are refused too, since they could add default attributes.
    QTest::newRow("default attributes") << QByteArray("<!DOCTYPE r [<!ATTLIST r a CDATA \"v\">]><r>x</r>")
                                        << 0 << 0 << 0 << Fault::Declarations << "";
    // A document type with only an external identifier and no internal subset is accepted.
    QTest::newRow("external document type")
        << QByteArray("<!DOCTYPE rss PUBLIC \"-//N//D\" \"http://x/y.dtd\"><r>x</r>") << 0 << 0 << 0
        << Fault::None << "x";
    // Markup-like text inside a processing instruction, a comment or CDATA is not counted as
    // markup, and the CDATA content becomes part of the root's text.
    QTest::newRow("comment, CDATA, instruction")
        << QByteArray("<?p <a> ?><!-- <b> --><r><![CDATA[<c>]]>x</r>") << 0 << 0 << 0 << Fault::None
        << "<c>x";
    // A document that ends before its elements close is NotWellFormed.
    QTest::newRow("cut off") << QByteArray("<r><a>") << 0 << 0 << 0 << Fault::NotWellFormed << "";
    // A second root element is NotWellFormed, but the first root's text has already been read by
    // then.
    QTest::newRow("text after the root")
        << QByteArray("<r>x</r><r/>") << 0 << 0 << 0 << Fault::NotWellFormed << "x";
    // An empty input is NotWellFormed, not a clean read of nothing.
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << Fault::NotWellFormed << "";

    // Encodings: what the scan reads as markup is what the reader reads.
    const QString text = QStringLiteral("Прогноз: снег");
    const QString document = QStringLiteral("<r>") + text + QStringLiteral("</r>");
    // The declaration names the charset, and Cp1251 encodes the body to match it.
    QTest::newRow("windows-1251") << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" +
                                         Cp1251::encode(document)
                                  << 0 << 0 << 0 << Fault::None << text;
    QTest::newRow("utf-8 with a mark")
        << encoded(document, QStringConverter::Utf8, true) << 0 << 0 << 0 << Fault::None << text;
    QTest::newRow("utf-16le with a mark")
        << encoded(document, QStringConverter::Utf16LE, true) << 0 << 0 << 0 << Fault::None << text;
    // UTF-16 big-endian must be recognised from the bytes alone, without a mark.
    QTest::newRow("utf-16be without a mark")
        << encoded(document, QStringConverter::Utf16BE, false) << 0 << 0 << 0 << Fault::None << text;
    QTest::newRow("utf-32le with a mark")
        << encoded(document, QStringConverter::Utf32LE, true) << 0 << 0 << 0 << Fault::None << text;
    // The attribute bound must hold when each character takes two bytes, too.
    QTest::newRow("utf-16 attributes past the bound")
        << encoded(QString::fromLatin1(withAttributes("r", bounds.maxAttributes + 1)),
                   QStringConverter::Utf16LE, true)
        << 0 << 0 << 0 << Fault::Attributes << "";
    // Declaring UTF-16 while the bytes are single-byte is a mismatch, and it is refused as not
    // well formed.
    QTest::newRow("utf-16 declared in single bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>") << 0 << 0 << 0
        << Fault::NotWellFormed << "";
    // A UTF-7 declaration is refused, so encoded brackets can never become markup.
    QTest::newRow("utf-7 declared") << QByteArray(
                                           "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>+ADw-a+AD4-</r>")
                                    << 0 << 0 << 0 << Fault::NotWellFormed << "";
}

void tst_WebBots::boundedXmlAtTheBounds()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, maxElements);
    QFETCH(int, maxCharacters);
    QFETCH(int, timeLimitMs);
    QFETCH(BoundedXml::Fault, fault);
    QFETCH(QString, text);
    // A zero in a column leaves the default bound in place.
    BoundedXml::Bounds bounds;
    if (maxElements)
        bounds.maxElements = maxElements;
    if (maxCharacters)
        bounds.maxCharacters = maxCharacters;
    if (timeLimitMs)
        bounds.timeLimitMs = timeLimitMs;
    BoundedXml reader(xml, bounds);
    QString read;
    // Only the root's text is read, and only when a start element was found at all.
    if (reader.readNextStartElement())
        read = reader.readText(1000);
    // readToEnd returns whether the rest of the document was read without a fault.
    const bool whole = reader.readToEnd();
    QCOMPARE(reader.fault(), fault);
    QCOMPARE(whole, fault == BoundedXml::Fault::None);
    // A fault always comes with a description, and a whole read has none.
    QCOMPARE(reader.faultText().isEmpty(), whole);
    // Rows with an empty expected text skip this check, because nothing was read before their
    // fault.
    if (!text.isEmpty())
        QCOMPARE(read, text);
}

void tst_WebBots::hostileFeedsFail_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<BoundedXml::Fault>("fault");
    // Each row pairs a feed with the bound that must stop it.
    QTest::newRow("100000 nested in the first title") << nestedTitleFeed(100000) << BoundedXml::Fault::Depth;
    QTest::newRow("40000 attributes in the first item")
        << attributeItemFeed(40000) << BoundedXml::Fault::Attributes;
    QTest::newRow("150000 attributes in the first item")
        << attributeItemFeed(150000) << BoundedXml::Fault::Attributes;
    // The nesting sits under channel, so the reader trips the depth bound while it is still
    // looking for the first item.
    QTest::newRow("295000 nested under channel") << nestedChannelFeed(295000) << BoundedXml::Fault::Depth;
    // With no item at all, the element bound is what stops the scan of 300,000 elements.
    QTest::newRow("300000 empty elements under channel, no item")
        << "<rss><channel>" + QByteArray("<x/>").repeated(300000) + "</channel></rss>"
        << BoundedXml::Fault::Elements;
}

void tst_WebBots::hostileFeedsFail()
{
    QFETCH(QByteArray, feed);
    QFETCH(BoundedXml::Fault, fault);
    // Under the download cap, as a server may send them; read through without a crash.
    QVERIFY(feed.size() < WebLoad::MaxFeedBytes);
    // readFeed is asked for WeatherBot::Blocks items, the same way the bot asks for them.
    const ParsedFeed parsed = WebLoad::readFeed(feed, WeatherBot::Blocks);
    QVERIFY(parsed.failed);
    QVERIFY(parsed.items.isEmpty());
    // The fault text starts with the fault's standard description, so each hostile feed is checked
    // against the bound it trips.
    QVERIFY2(parsed.faultText.startsWith(BoundedXml::describe(fault)), qPrintable(parsed.faultText));
    // The byte-level buildReply and parseRss must also return nothing for these feeds, instead of
    // a partial result.
    QVERIFY(!WeatherBot::buildReply(feed, QDate(2026, 1, 5)));
    QVERIFY(!WebLoad::parseRss(feed));
}

void tst_WebBots::hostileFeedAnsweredOffTheLoop()
{
    // Created before the requests, so it covers the parses that the two loads start.
    const ParseThreads parses;
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    // Each town gets a different hostile feed: deep nesting for one and many attributes for the
    // other.
    m_server->setResponse(QStringLiteral("/rss/00101.xml"), {200, nestedTitleFeed(100000)});
    m_server->setResponse(QStringLiteral("/rss/00202.xml"), {200, attributeItemFeed(40000)});

    m_web->process(Asker, QStringLiteral("!погода Москва"), 1);
    m_web->process(Other, QStringLiteral("!погода Санкт-Петербург"), 2);
    // Both users are answered, with a longer timeout than usual to allow for two hostile parses.
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 2, 30000);
    QCOMPARE(sentTo(Asker), (QList<Sent>{{1, WeatherBot::FailedText, Asker}}));
    QCOMPARE(sentTo(Other), (QList<Sent>{{2, WeatherBot::FailedText, Other}}));
    // Both feeds were read on a worker, never on the event loop's thread.
    const QList<QThread *> threads = parses.threads();
    // Exactly two parses ran, one for each load.
    QCOMPARE(threads.size(), 2);
    for (QThread *thread : threads)
        QVERIFY(thread != QThread::currentThread());
}

void tst_WebBots::weatherRedirectElsewhereFails()
{
    // The feed's address answers with a redirect to another service on this machine.
    LocalHttpServer other;
    QVERIFY(other.isListening());
    // The redirect target serves a valid feed, so a reply other than FailedText would mean the
    // redirect was followed.
    other.setResponse(QStringLiteral("/private"), {200, fixture("weather.xml")});
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    // A 302 whose Location points at the other server's /private path.
    m_server->setRedirect(QStringLiteral("/rss/00101.xml"), 302,
                          other.url(QStringLiteral("/private")).toUtf8());

    // The expected warning must be registered before it is emitted, or QtTest fails the test on an
    // unexpected message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a redirect")));
    m_web->process(Asker, QStringLiteral("!погода Москва"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    QCOMPARE(m_web->sent.first(), (Sent{1, WeatherBot::FailedText, Asker}));
    // The other server received no request at all.
    QVERIFY(other.requests.isEmpty());
}

void tst_WebBots::fifthRequestAnswered_data()
{
    QTest::addColumn<bool>("weather");
    QTest::newRow("weather") << true;
    QTest::newRow("quotations") << false;
}

void tst_WebBots::fifthRequestAnswered()
{
    QFETCH(bool, weather);
    QString towns;
    for (int i = 1; i <= FeedQueue::MaxWaitingPerUser + 1; ++i)
        towns += QStringLiteral("0010%1Город%1\r\n").arg(i);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, towns));
    switchOn(weather ? WeatherBot::SwitchPath : QuotationBot::SwitchPath);
    WebFixture::setAddress(weather ? WebAddresses::WeatherFeed : WebAddresses::QuotationFeed,
                           m_server->hostValue());
    // Every town's feed, and the quotation feed below it, answers 404 but is held, so each load
    // stays open for the rest of the test.
    for (int i = 1; i <= FeedQueue::MaxWaitingPerUser + 1; ++i)
        m_server->setResponse(QStringLiteral("/rss/0010%1.xml").arg(i), {404, {}, LocalHttpServer::Held});
    m_server->setResponse(QStringLiteral("/rss/"), {404, {}, LocalHttpServer::Held});
    const auto request = [weather](int i) {
        return weather ? QStringLiteral("!погода Город%1").arg(i) : QStringLiteral("!bash %1").arg(i);
    };

    // Fills the user's queue up to its bound with different requests on one slot.
    for (int i = 1; i <= FeedQueue::MaxWaitingPerUser; ++i)
        m_web->process(Asker, request(i), 1);
    // Held loads answer nobody, so the queue is only filling.
    QVERIFY(m_web->sent.isEmpty());
    // The fifth different request while four wait: told so at once, not dropped.
    m_web->process(Asker, request(FeedQueue::MaxWaitingPerUser + 1), 1);
    const QString busy = weather ? WeatherBot::BusyText : QuotationBot::BusyText;
    // drainAnswers sends whatever the answer sender holds, so an answer queued for the timer is
    // counted too.
    m_web->drainAnswers();
    // The only message is the busy text; the refused request gets no other reply.
    QCOMPARE(sentTo(Asker), (QList<Sent>{{1, busy, Asker}}));
    // A repeat of one that waits is still answered with it, not told it is busy.
    m_web->process(Asker, request(1), 1);
    // A repeat of a waiting request is merged into that request, so no second busy text appears.
    m_web->drainAnswers();
    QCOMPARE(sentTo(Asker).size(), 1);
    // Lets the held connections finish before cleanup tears the fixture down.
    m_server->release();
}

void tst_WebBots::sameFeedParsedOnce()
{
    switchOn(QuotationBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::QuotationFeed, m_server->hostValue());
    m_server->setResponse(QStringLiteral("/rss/"), {200, fixture("quotes.xml")});
    // Twenty draws of 0.8, which the random rule takes, are enough for both requests.
    for (int i = 0; i < 20; ++i)
        m_web->random.queueUnit(0.8);

    // Two users, two loads of the same bytes: one parse.
    m_web->process(Asker, QStringLiteral("!bash 1"), 1);
    // Waiting for the first answer before the second request forces two separate loads.
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    m_web->process(Other, QStringLiteral("!bash 1"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 2, 15000);
    // The server sees two requests, but the bot parses only once, because the second load brought
    // the same bytes.
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(m_web->services->quotations().feedsParsed(), 1);
    QCOMPARE(m_web->sent.at(0).txt, quotation(1));
    QCOMPARE(m_web->sent.at(1).txt, quotation(1));
}

void tst_WebBots::readerGoneBeforeTheParse()
{
    // The bot goes (the program ends) while a feed is read: the result finds nobody.
    bool called = false;
    auto parses = std::make_unique<FeedParses>();
    // A feed of 90,000 empty items takes long enough that the parse is still running when the
    // owner goes away.
    parses->parse("<rss><channel>" + emptyItems(90000) + "</channel></rss>", -1,
                  [&called](const ParsedFeed &) { called = true; });
    // Destroying FeedParses before the parse ends must keep its callback from running.
    parses.reset();
    // Waits for all off-loop work to finish, so a late result could already have been posted.
    QVERIFY(OffLoop::waitForDone(30000));
    // Delivers any queued events; the callback would run here if it were still reachable.
    QCoreApplication::processEvents();
    QVERIFY(!called);

    // A live reader still gets its answer.
    FeedParses live;
    // The same kind of call with a live owner does run its callback and gets both items.
    live.parse(rss(2), -1, [&called](const ParsedFeed &parsed) { called = parsed.items.size() == 2; });
    QTRY_VERIFY_WITH_TIMEOUT(called, 15000);
}

void tst_WebBots::weatherFromFirstItems_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("answered");
    QTest::newRow("as it comes") << fixture("weather.xml") << true;
    // The bot needs only the first four items, so the empty items after them are never read.
    QTest::newRow("290000 empty items after") << weatherWith(emptyItems(290000) + "</channel></rss>") << true;
    // A break after the four items does not cost the reply.
    QTest::newRow("broken after the four") << weatherWith("<item><title>Москва: Утро") << true;
    // Cuts at the last <item>, which leaves three items and no end tags, so there is no reply.
    QTest::newRow("only three") << weatherWith("").left(weatherWith("").lastIndexOf("<item>")) << false;
    QTest::newRow("not a feed") << QByteArray("<html/>") << false;
}

void tst_WebBots::weatherFromFirstItems()
{
    QFETCH(QByteArray, feed);
    QFETCH(bool, answered);
    // 5 Jan 2026 makes the January forecast dates fall in 2026.
    const std::optional<QString> reply = WeatherBot::buildReply(feed, QDate(2026, 1, 5));
    QCOMPARE(reply.has_value(), answered);
    if (answered)
        QCOMPARE(*reply, expectedWeather("2026"));
}

void tst_WebBots::weatherOneLoadPerUser()
{
    switchOn(WeatherBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    m_server->setResponse(QStringLiteral("/rss/00101.xml"),
                          {200, weatherWith(emptyItems(290000) + "</channel></rss>"), LocalHttpServer::Held});
    WeatherBot &weather = m_web->services->weather();

    // Ten times the same request while its load is under way: one load, one answer.
    for (int i = 0; i < 10; ++i)
        m_web->process(Asker, QStringLiteral("!погода Москва"), 1);
    // Ten identical requests are merged into one load and one waiting request.
    QCOMPARE(weather.pendingLoads(), 1);
    QCOMPARE(weather.waitingRequests(), 1);
    // Another town waits for that load; another user has a load of his own.
    m_web->process(Asker, QStringLiteral("!погода Санкт-Петербург"), 1);
    m_web->process(Other, QStringLiteral("!погода Москва"), 2);
    // Other gets a load of his own for the same town, while Asker's second town waits without a
    // load, so there are two loads and three waiting requests.
    QCOMPARE(weather.pendingLoads(), 2);
    QCOMPARE(weather.waitingRequests(), 3);
    // Both loads reach the server before it releases them.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 15000);

    m_server->release();
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 3, 15000);
    // Draining the answer sender adds nothing, so the three answers were all direct.
    m_web->drainAnswers();
    QCOMPARE(m_web->sent.size(), 3);
    QCOMPARE(sentTo(Other), (QList<Sent>{{2, expectedWeather("2027"), Other}}));
    // The second town's feed (none is served for it) was loaded only after the first.
    QCOMPARE(sentTo(Asker),
             (QList<Sent>{{1, expectedWeather("2027"), Asker}, {1, WeatherBot::FailedText, Asker}}));
    // The same Москва path twice, once per user, then Санкт-Петербург only after Asker's first
    // load was answered.
    QCOMPARE(m_server->paths, (QStringList{"/rss/00101.xml", "/rss/00101.xml", "/rss/00202.xml"}));
    QCOMPARE(weather.pendingLoads(), 0);
    QCOMPARE(weather.waitingRequests(), 0);
}

void tst_WebBots::feedQueueBound()
{
    m_server->setResponse(QStringLiteral("/feed"), {200, rss(2), LocalHttpServer::Held});
    QNetworkAccessManager network;
    QList<QStringList> served; // the keys answered by each load
    // The callback checks that every load succeeded with the held body and records the keys of the
    // requests each load served.
    FeedQueue queue(network, 15000, WebLoad::MaxFeedBytes,
                    [&](bool ok, const QByteArray &body, const QList<FeedQueue::Request> &requests) {
                        QVERIFY(ok);
                        QCOMPARE(body, rss(2));
                        QStringList keys;
                        for (const FeedQueue::Request &request : requests)
                            keys << request.key;
                        served << keys;
                    });
    const QUrl url(m_server->url(QStringLiteral("/feed")));
    const QUrl other(m_server->url(QStringLiteral("/other")));
    // Builds a request from a user, a slot, an address and a key; only uin and slot are set on the
    // MessageState.
    const auto request = [&](const QString &uin, int slot, const QUrl &address, const QString &key) {
        MessageState asker;
        asker.senderUin = uin;
        asker.slot = slot;
        return FeedQueue::Request{asker, address, key};
    };

    // The first request for an address starts a load.
    QCOMPARE(queue.add(request(Asker, 1, url, "a")), FeedQueue::Added::Loading);
    // Same user, slot, address and key: merged as a repeat.
    QCOMPARE(queue.add(request(Asker, 1, url, "a")), FeedQueue::Added::Repeated);
    // A different key for the same address waits to be served by the load already running.
    QCOMPARE(queue.add(request(Asker, 1, url, "b")), FeedQueue::Added::Waiting);
    // A different slot makes the request different, even with the same key.
    QCOMPARE(queue.add(request(Asker, 2, url, "a")), FeedQueue::Added::Waiting);
    // An address with no load waits behind the user's current load.
    QCOMPARE(queue.add(request(Asker, 1, other, "c")), FeedQueue::Added::Waiting);
    // Asker now holds a, b, a on slot 2 and c, and the next different request is refused.
    QCOMPARE(queue.add(request(Asker, 1, url, "d")), FeedQueue::Added::Refused);
    // Even at the bound, a repeat is still merged instead of refused.
    QCOMPARE(queue.add(request(Asker, 1, url, "b")), FeedQueue::Added::Repeated);
    // Other's requests are counted and loaded separately from Asker's.
    QCOMPARE(queue.add(request(Other, 1, url, "a")), FeedQueue::Added::Loading);
    QCOMPARE(queue.loading(), 2);
    // Every held request counts, including the ones that started loads: Asker's four plus Other's
    // one.
    QCOMPARE(queue.waiting(), FeedQueue::MaxWaitingPerUser + 1);

    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 15000);
    // The /other response is set before release and is not held, so the third load can answer at
    // once.
    m_server->setResponse(QStringLiteral("/other"), {200, rss(2)});
    m_server->release();
    QTRY_COMPARE_WITH_TIMEOUT(served.size(), 2, 15000);
    // The user's next address is loaded only once the first load's requests are answered,
    // so his answers keep the order he asked in.
    QCOMPARE(queue.loading(), 0);
    // Only Asker's request for /other is still waiting.
    QCOMPARE(queue.waiting(), 1);
    // Other's answer frees nothing of Asker's; Asker's answer lets his next address start loading.
    queue.answered(Other);
    queue.answered(Asker);
    QCOMPARE(queue.loading(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(served.size(), 3, 15000);
    // Marks the /other load's request as answered, which empties the queue.
    queue.answered(Asker);
    // Each user's requests for the first address from its one load, then the other address.
    QCOMPARE(QSet<QStringList>(served.cbegin(), served.cend()),
             (QSet<QStringList>{{"a", "b", "a"}, {"a"}, {"c"}}));
    // Asker's /other load ran only after his /feed requests were served.
    QVERIFY(served.indexOf(QStringList{"c"}) > served.indexOf(QStringList{"a", "b", "a"}));
    QCOMPARE(m_server->paths, (QStringList{"/feed", "/feed", "/other"}));
    QCOMPARE(queue.loading(), 0);
    QCOMPARE(queue.waiting(), 0);
}

void tst_WebBots::endedWhileLoading()
{
    switchOn(WeatherBot::SwitchPath);
    switchOn(CurrencyBot::SwitchPath);
    QVERIFY(TextFile::writeAll(WeatherBot::CityDatabasePath, CityDatabase));
    WebFixture::setAddress(WebAddresses::WeatherFeed, m_server->hostValue());
    // The currency bot connects to a host and port instead of a URL, so both point at the local
    // server.
    WebFixture::setAddress(WebAddresses::CurrencyHost, QStringLiteral("127.0.0.1"));
    WebFixture::setAddress(WebAddresses::CurrencyPort, QString::number(m_server->port()));
    m_server->setResponse(QStringLiteral("/rss/00101.xml"),
                          {200, fixture("weather.xml"), LocalHttpServer::Held});

    // Called without a slot, so the fixture's default slot is used.
    m_web->process(Asker, QStringLiteral("!погода Москва"));
    m_web->process(Other, QStringLiteral("!кв"));
    // Both the held weather load and the currency request have reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 15000);
    // The bots go away while both requests are open; the test passes if the release and the events
    // that follow cause no crash.
    m_web.reset();
    m_server->release();
    QCoreApplication::processEvents();
}

void tst_WebBots::shippedTownList()
{
    // Reads the town list shipped with the program, which is found relative to the test data
    // directory.
    const QString text =
        TextFile::readAll(TextFile::Absolute{QStringLiteral(KORVANE_TEST_DATA "/../../../data/погода.txt")});
    // The file must end with CRLF, like the lines the lookup expects.
    QVERIFY(text.endsWith(CrLf));
    const QStringList lines = TextFile::splitLines(text);
    QVERIFY(lines.size() >= 3);
    for (const QString &line : lines) {
        // Every line must hold a name after its code.
        QVERIFY2(line.size() > WeatherBot::CodeLength, qPrintable(line));
        const QString town = line.mid(WeatherBot::CodeLength);
        // Each town must resolve to its own line's code, so no earlier line may claim the same
        // name.
        QCOMPARE(WeatherBot::townCode(text, town), line.left(WeatherBot::CodeLength));
    }
}

void tst_WebBots::quotationCount_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("limit");
    // With no count, five quotations are asked for.
    QTest::newRow("alone") << "!bash" << 5;
    QTest::newRow("three") << "!bash 3" << 3;
    QTest::newRow("баш three") << "!БАШ 3" << 3;
    QTest::newRow("blank only") << "!баш " << 5;
    // Zero, negative and non-numeric counts all fall back to five.
    QTest::newRow("zero") << "!баш 0" << 5;
    QTest::newRow("negative") << "!баш -2" << 5;
    QTest::newRow("word") << "!баш много" << 5;
    // Letters after the command make the following number ignored.
    QTest::newRow("letters after") << "!bashmore 7" << 5;
    // A count above the cap is cut to MaxCount.
    QTest::newRow("huge") << "!bash 1000000" << QuotationBot::MaxCount;
}

void tst_WebBots::quotationCount()
{
    QFETCH(QString, message);
    QFETCH(int, limit);
    const std::optional<QString> count = QuotationBot::countText(message);
    QVERIFY(count);
    // limitOf turns the text after the command into the number of quotations to send.
    QCOMPARE(QuotationBot::limitOf(*count), limit);
}

void tst_WebBots::quotationsAnswered_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Draws 80, 10, 90, 95, 20, 75: items 1, 3 and 6 pass the random rule.
    QTest::newRow("default") << "!bash" << quotation(1) + quotation(3) + quotation(6);
    // With count 2, the picks stop after items 1 and 3.
    QTest::newRow("count 2") << "!баш 2" << quotation(1) + quotation(3);
}

void tst_WebBots::quotationsAnswered()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    switchOn(QuotationBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::QuotationFeed, m_server->hostValue());
    m_server->setResponse(QStringLiteral("/rss/"), {200, fixture("quotes.xml")});
    // The draws are consumed in order, one for each item considered.
    for (double unit : {0.8, 0.1, 0.9, 0.95, 0.2, 0.75})
        m_web->random.queueUnit(unit);

    m_web->process(Asker, message, 4);
    // Nothing goes out before the feed is loaded and parsed.
    QVERIFY(m_web->sent.isEmpty());
    // The quotations go to the answer timer, which sends them on its tick.
    QTRY_COMPARE_WITH_TIMEOUT(m_web->engine->answerSender().pendingCount(), 1, 15000);
    // The answer waits in the sender until the timer ticks.
    QVERIFY(m_web->answerTimer.isRunning());
    // A manual tick sends the queued reply, so the test does not depend on the timer's interval.
    m_web->answerTimer.tick();
    QCOMPARE(m_web->sent, (QList<Sent>{{4, expected, Asker}}));
}

void tst_WebBots::quotationRefused_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("switched off") << false << "server" << 200 << QuotationBot::OffText;
    QTest::newRow("no address") << true << "" << 200 << QuotationBot::UnavailableText;
    QTest::newRow("server down") << true << "down" << 200 << QuotationBot::FailedText;
    QTest::newRow("not found") << true << "server" << 404 << QuotationBot::FailedText;
    // No draws are queued for this row, so no item is taken.
    QTest::newRow("none chosen") << true << "server" << 200 << QuotationBot::NoneChosenText;
}

void tst_WebBots::quotationRefused()
{
    QFETCH(bool, on);
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QString, expected);
    if (on)
        switchOn(QuotationBot::SwitchPath);
    if (!address.isEmpty())
        WebFixture::setAddress(WebAddresses::QuotationFeed, m_server->hostValue());
    if (address == QLatin1String("down"))
        m_server->close();
    // The fixture is served in every row, so only the switch, the address and the status decide
    // the reply.
    m_server->setResponse(QStringLiteral("/rss/"), {status, fixture("quotes.xml")});
    // Every draw is low: no item is taken.

    m_web->process(Asker, QStringLiteral("!bash"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    QCOMPARE(m_web->sent.first(), (Sent{2, expected, Asker}));
    QCOMPARE(m_web->engine->answerSender().pendingCount(), 0);
}

void tst_WebBots::quotationsOneLoadPerUser()
{
    switchOn(QuotationBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::QuotationFeed, m_server->hostValue());
    // One held load must serve every request below.
    m_server->setResponse(QStringLiteral("/rss/"), {200, fixture("quotes.xml"), LocalHttpServer::Held});
    // The first request draws 80, 10, 90 (items 1 and 3, its two); the second 10, 80, 10,
    // 80, 10, 80 (items 2, 4 and 6).
    for (double unit : {0.8, 0.1, 0.9, 0.1, 0.8, 0.1, 0.8, 0.1, 0.8})
        m_web->random.queueUnit(unit);

    // Five identical requests are merged into one.
    for (int i = 0; i < 5; ++i)
        m_web->process(Asker, QStringLiteral("!bash 2"), 4);
    // A different request on the same slot waits for the same load as its own request.
    m_web->process(Asker, QStringLiteral("!баш"), 4);
    // One load for two waiting requests.
    QCOMPARE(m_web->services->quotations().pendingLoads(), 1);
    QCOMPARE(m_web->services->quotations().waitingRequests(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 15000);
    m_server->release();
    // One load and one parse; each different request its own picks, each repeat none.
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 2, 15000);
    // Each different request has its own picks from the one parse: the first takes items 1 and 3,
    // the second items 2, 4 and 6.
    QCOMPARE(m_web->sent, (QList<Sent>{{4, quotation(1) + quotation(3), Asker},
                                       {4, quotation(2) + quotation(4) + quotation(6), Asker}}));
    // Still only the single load.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_web->services->quotations().pendingLoads(), 0);
}

void tst_WebBots::ratesText_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected"); // empty: nothing found
    const QString script = QString::fromUtf8(fixture("rates.js"));
    // A full 200 reply yields the expected text.
    QTest::newRow("200 body") << QString::fromLatin1(RatesReply) << RatesText;
    // The status and extra header do not stop the search in the body after them.
    QTest::newRow("other status keeps the header")
        << "HTTP/1.1 203 Fine\r\nX: y\r\n\r\n" + script << RatesText;
    // Without the cur1 marker there is nothing to read.
    QTest::newRow("no marker") << "HTTP/1.1 200 OK\r\n\r\nvar cur2=new Array(1)" << QString();
    // The marker inside a header line is ignored; only what follows the blank line is searched.
    QTest::newRow("marker in the header only")
        << "HTTP/1.1 200 OK\r\nX: " + script + "\r\n\r\nnothing" << QString();
    // A reply without a usable euro rate gives nothing, not a partial text.
    QTest::newRow("no euro") << "var cur1=new Array(1, \"30.1\", \"43.5\")" << QString();
    // A dollar value with no closing quote gives nothing.
    QTest::newRow("no dollar end") << "var cur1=new Array(1, \"30.1" << QString();
}

void tst_WebBots::currencyLongScriptAnswered_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("expected");
    // 70,000 sevens, placed either after the rates or as one of them.
    const QByteArray longText(70000, '7');
    // A long field after the two rates does not spoil the reply.
    QTest::newRow("70,000 characters after the rates")
        << QByteArray("var cur1=new Array(1, \"30.1234\",  \"43.5678\", \"" + longText + "\");") << RatesText;
    // A rate field of that length fails, with FailedText.
    QTest::newRow("a dollar rate of 70,000 characters")
        << QByteArray("var cur1=new Array(1, \"" + longText + "\",  \"43.5678\", \"x\");")
        << CurrencyBot::FailedText;
    QTest::newRow("a euro rate of 70,000 characters")
        << QByteArray("var cur1=new Array(1, \"30.1234\",  \"" + longText + "\", \"x\");")
        << CurrencyBot::FailedText;
}

void tst_WebBots::currencyLongScriptAnswered()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, expected);
    switchOn(CurrencyBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::CurrencyHost, QStringLiteral("127.0.0.1"));
    WebFixture::setAddress(WebAddresses::CurrencyPort, QString::number(m_server->port()));
    // setRaw takes the chunks, the delay between them and whether to close after the last one.
    m_server->setRaw({"HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n\r\n" + script}, 0, true);

    m_web->process(Asker, QStringLiteral("!кв"), 4);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 30000);
    QCOMPARE(m_web->sent.first(), (Sent{4, expected, Asker}));
    // After the reply, no request is left waiting for the rates.
    QCOMPARE(m_web->services->currency().waiting(), 0);
}

void tst_WebBots::ratesText()
{
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    // ratesText returns no value when nothing is found; value_or maps that to the empty expected
    // text.
    QCOMPARE(CurrencyBot::ratesText(reply).value_or(QString()), expected);
}

void tst_WebBots::currencyAnswered_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("closeAfter");
    // Two bytes into Array, so the marker is split across the two chunks.
    const qsizetype split = RatesReply.indexOf("Array") + 2;
    QTest::newRow("one chunk, closed") << QList<QByteArray>{RatesReply} << true;
    // The reply stays open, so it ends only through the bot's quiet interval.
    QTest::newRow("marker split, kept open")
        << QList<QByteArray>{RatesReply.left(split), RatesReply.mid(split)} << false;
}

void tst_WebBots::currencyAnswered()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, closeAfter);
    switchOn(CurrencyBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::CurrencyHost, QStringLiteral("127.0.0.1"));
    WebFixture::setAddress(WebAddresses::CurrencyPort, QString::number(m_server->port()));
    // The chunks come well within the quiet second that ends an open reply.
    m_server->setRaw(chunks, 50, closeAfter);

    // The answer cannot be synchronous, because the rates come over the socket first.
    m_web->process(Asker, QStringLiteral("!кв"), 5);
    QVERIFY(m_web->sent.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    QCOMPARE(m_web->sent.first(), (Sent{5, RatesText, Asker}));
    // The exact request bytes the bot must write, headers and spelling included.
    QCOMPARE(m_server->requests,
             QList<QByteArray>{"GET /js/rbc_b_w.js HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Language: ru\r\n"
                               "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)\r\n"
                               "Connection: Keep -Alive\r\n\r\n"});
    QCOMPARE(m_web->services->currency().waiting(), 0);
}

void tst_WebBots::currencyAnswersEveryoneWaiting()
{
    switchOn(CurrencyBot::SwitchPath);
    WebFixture::setAddress(WebAddresses::CurrencyHost, QStringLiteral("127.0.0.1"));
    WebFixture::setAddress(WebAddresses::CurrencyPort, QString::number(m_server->port()));
    // Forty bytes, then 300 ms later the rest, which gives Other's request time to join the fetch
    // in progress.
    m_server->setRaw({RatesReply.left(40), RatesReply.mid(40)}, 300, true);

    m_web->process(Asker, QStringLiteral("!кв"), 1);
    m_web->process(Other, QStringLiteral("!КВ курс"), 2);
    // Both users wait on the one fetch.
    QCOMPARE(m_web->services->currency().waiting(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 2, 15000);
    QCOMPARE(m_web->sent, (QList<Sent>{{1, RatesText, Asker}, {2, RatesText, Other}}));
    // A single request to the server answered both users, in the order they asked.
    QCOMPARE(m_server->requests.size(), 1);

    // A later request starts a fetch of its own.
    m_web->process(Other, QStringLiteral("!кв"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 3, 15000);
    QCOMPARE(m_web->sent.last(), (Sent{2, RatesText, Other}));
    // The second fetch shows that a finished fetch is not reused for later requests.
    QCOMPARE(m_server->requests.size(), 2);
}

void tst_WebBots::currencyRefused_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("switched off") << false << "server" << RatesReply << CurrencyBot::OffText;
    QTest::newRow("no host") << true << "" << RatesReply << CurrencyBot::UnavailableText;
    QTest::newRow("server down") << true << "down" << RatesReply << CurrencyBot::FailedText;
    QTest::newRow("no rates") << true << "server" << QByteArray("HTTP/1.1 200 OK\r\n\r\nnothing")
                              << CurrencyBot::FailedText;
    // An empty reply stands for a server that accepts the connection but stays silent.
    QTest::newRow("silent server") << true << "server" << QByteArray() << CurrencyBot::FailedText;
}

void tst_WebBots::currencyRefused()
{
    QFETCH(bool, on);
    QFETCH(QString, address);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    if (on)
        switchOn(CurrencyBot::SwitchPath);
    if (!address.isEmpty()) {
        WebFixture::setAddress(WebAddresses::CurrencyHost, QStringLiteral("127.0.0.1"));
        WebFixture::setAddress(WebAddresses::CurrencyPort, QString::number(m_server->port()));
    }
    if (address == QLatin1String("down"))
        m_server->close();
    // A silent server keeps the connection open and says nothing: the time-out answers.
    m_server->setRaw(reply.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{reply}, 0, !reply.isEmpty());
    // A 200 ms quiet interval lets the silent row end quickly; without it, that row would wait for
    // the default interval.
    m_web->services->currency().setQuietInterval(200);

    m_web->process(Asker, QStringLiteral("!кв"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_web->sent.size(), 1, 15000);
    QCOMPARE(m_web->sent.first(), (Sent{2, expected, Asker}));
    // Every refusal leaves no currency request waiting.
    QCOMPARE(m_web->services->currency().waiting(), 0);
}

// Builds a main with a QCoreApplication and no GUI, which is enough for the networking and event
// loop these tests use.
QTEST_GUILESS_MAIN(tst_WebBots)
#include "tst_webbots.moc"
