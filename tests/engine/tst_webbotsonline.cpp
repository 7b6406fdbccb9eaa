// The web sub-bots and the download answers behind a real session on the local OSCAR
// server, their feeds and files served on 127.0.0.1: what a huge feed or a long download
// costs the users who asked and everyone else on the number.
#include "engine/answersender.h"
#include "support/enginefixture.h"
#include "support/mustwrite.h"

#include "engine/weatherbot.h"
#include "engine/webservices.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/httpserver.h"
#include "support/onlinebot.h"
#include "tools/server/oscarserver.h"

#include "parsethreads.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

namespace {

constexpr int Timeout = OnlineBot::DefaultTimeoutMs;
const QString Bot = OnlineBot::DefaultUin;
const QString User = QStringLiteral("424242");
const QString Other = QStringLiteral("535353");
const QString Common = QStringLiteral("\\Команды\\Общая.txt");
const QString Greeting = QStringLiteral("Здравствуй!");

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(KORVANE_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_WebBotsOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hugeWeatherFeedHoldsNobody();
    void longDownloadGoesAsOneText();
    void hostileFeedHoldsNobody_data();
    void hostileFeedHoldsNobody();
    void slowServerAnswersEveryone();

private:
    void installWeb(int timeoutMs);

    std::unique_ptr<OnlineBotFixture> m_online;
    std::unique_ptr<BotEngine> m_engine;
    std::unique_ptr<WebServices> m_web;
    std::unique_ptr<LocalHttpServer> m_http;
};

void tst_WebBotsOnline::init()
{
    m_online = std::make_unique<OnlineBotFixture>(OnlineBotFixture::StandingClock);
    QVERIFY(m_online->home.isValid());
    QVERIFY2(m_online->bot->isListening(), qPrintable(m_online->bot->errorString()));
    m_http = std::make_unique<LocalHttpServer>();
    QVERIFY(m_http->isListening());
    m_engine = std::make_unique<BotEngine>(*m_online->bot);
    // The wiring of the program: long answers wait in the outbox as one text each.
    IcqSession &session = m_online->bot->session();
    m_engine->engine.answerSender().setTextSender([&session](const QString &txt, const TextHandOver &how) {
        return session.sendTextOn(how.slot, txt, how.toUin, Outbox::Kind::Reply, Outbox::Source{how.cause},
                                  IcqSession::TextPace{how.delayMs, how.intervalMs, how.sequenced});
    });
    installWeb(WebAddresses::TimeoutMs);
    m_engine->wire(*m_online->bot);
    mustWrite(TextFile::writeAll(Common, rec("привет", Greeting)));
    QVERIFY(m_online->bot->logIn());
}

void tst_WebBotsOnline::installWeb(int timeoutMs)
{
    WebContext context;
    context.send = m_engine->send;
    AnswerEngine *engine = &m_engine->engine;
    context.queueAnswer = [engine](int slot, const QString &toUin, const QString &text) {
        engine->queueAnswer(slot, toUin, text);
    };
    context.timeoutMs = timeoutMs;
    m_web = std::make_unique<WebServices>(context);
    EngineStages stages;
    installWebStages(stages, *m_web);
    m_engine->engine.setStages(stages);
}

void tst_WebBotsOnline::cleanup()
{
    m_engine.reset();
    m_web.reset();
    m_http.reset();
    m_online.reset();
}

void tst_WebBotsOnline::hugeWeatherFeedHoldsNobody()
{
    // 290,000 empty items after the forecast's four, just under the feed's size cap.
    QByteArray feed = fixture(QStringLiteral("weather.xml"));
    feed.truncate(feed.indexOf("</channel>"));
    feed += QByteArray("<item/>").repeated(290000) + "</channel></rss>";
    QVERIFY(feed.size() < WebLoad::MaxFeedBytes);
    mustWrite(TextFile::writeAll(WeatherBot::SwitchPath, QStringLiteral("1\r\n")));
    mustWrite(TextFile::writeAll(WeatherBot::CityDatabasePath, QStringLiteral("00101Москва\r\n")));
    QVERIFY(Addresses::setValues({{WebAddresses::WeatherFeed, m_http->hostValue()}}));
    m_http->setResponse(QStringLiteral("/rss/00101.xml"), {200, feed});
    const std::optional<QString> forecast = WeatherBot::buildReply(feed, Clock::instance().today());
    QVERIFY(forecast);

    constexpr int Requests = 10;
    for (int i = 0; i < Requests; ++i)
        QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!погода Москва")));
    QElapsedTimer gap;
    gap.start();
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other), QStringList{Greeting}, Timeout);
    // Whatever the feed's length, building a forecast costs a few items' parse: the other
    // user waits for his own answer's delay, not for the feeds.
    const qint64 waited = gap.elapsed();
    qInfo() << "the other user was answered after" << waited << "ms";
    QVERIFY2(waited < 3000, qPrintable(QStringLiteral("answered after %1 ms").arg(waited)));

    // The repeats that came while a load was under way were answered with it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_online->bot->sentTo(User).isEmpty() && m_web->weather().pendingLoads() == 0 &&
                                 m_engine->engine.answerSender().pendingCount() == 0,
                             Timeout);
    const QStringList answers = m_online->bot->sentTo(User);
    QVERIFY(answers.size() <= Requests);
    QCOMPARE(answers, QStringList(answers.size(), *forecast));
    QCOMPARE(m_http->requests.size(), answers.size());
}

void tst_WebBotsOnline::longDownloadGoesAsOneText()
{
    // Parts one millisecond apart, so a few megabytes go in seconds on an unpaced server.
    mustWrite(TextFile::writeAll(GeneralSettings::FilePath, QStringLiteral("AI=1\r\nAITime=1\r\n")));
    QCOMPARE(Settings::read().answerDelayMs(), 1);
    QByteArray body;
    for (int line = 0; body.size() < 3 * 1000 * 1000; ++line)
        body += QByteArray("строка ").append(QByteArray::number(line).rightJustified(7, '0')) + "\r\n";
    const QString text = QString::fromUtf8(body);
    m_http->setResponse(QStringLiteral("/answer.txt"), {200, body, 0, "text/plain; charset=utf-8"});
    mustWrite(TextFile::writeAll(
        Common,
        rec("привет", Greeting) +
            rec("скачай", QStringLiteral("'Ответ из файла, скаченного из интернета'\r\n") + m_http->url())));

    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("скачай")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_online->bot->sentTo(User).isEmpty(), Timeout);
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other), QStringList{Greeting}, Timeout);
    // The other user's answer went in its turn, not after the whole text.
    const qsizetype parts = (text.size() + AnswerSender::PartLength - 1) / AnswerSender::PartLength;
    QVERIFY(m_online->bot->sentTo(User).size() < parts);

    // The whole text, every part of it, in order: as one text it is never cut short by the
    // bound on what one user may have waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), parts, 4 * Timeout);
    const QStringList sent = m_online->bot->sentTo(User);
    QVERIFY(sent.first().startsWith(AnswerSender::FirstPartLead));
    QVERIFY(sent.last().endsWith(AnswerSender::LastPartTail));
    QString joined = sent.join(QString());
    joined.remove(0, AnswerSender::FirstPartLead.size());
    joined.chop(AnswerSender::LastPartTail.size());
    QCOMPARE(joined.size(), text.size());
    QVERIFY(joined == text);
}

void tst_WebBotsOnline::hostileFeedHoldsNobody_data()
{
    QTest::addColumn<QByteArray>("feed");
    const QByteArray head = "<rss><channel>";
    const QByteArray tail = "</channel></rss>";
    QTest::newRow("100000 nested in the first title")
        << head + "<item><title>" + QByteArray("<b>").repeated(100000) + "x" +
               QByteArray("</b>").repeated(100000) + "</title></item>" + tail;
    QByteArray attributes = "<item";
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"v\"";
    QTest::newRow("40000 attributes in the first item")
        << head + attributes + "><title>t</title></item>" + tail;
    QTest::newRow("295000 nested under channel")
        << head + QByteArray("<x>").repeated(295000) + QByteArray("</x>").repeated(295000) + tail;
}

void tst_WebBotsOnline::hostileFeedHoldsNobody()
{
    QFETCH(QByteArray, feed);
    QVERIFY(feed.size() < WebLoad::MaxFeedBytes);
    mustWrite(TextFile::writeAll(WeatherBot::SwitchPath, QStringLiteral("1\r\n")));
    mustWrite(TextFile::writeAll(WeatherBot::CityDatabasePath, QStringLiteral("00101Москва\r\n")));
    QVERIFY(Addresses::setValues({{WebAddresses::WeatherFeed, m_http->hostValue()}}));
    m_http->setResponse(QStringLiteral("/rss/00101.xml"), {200, feed});
    const ParseThreads parses;

    // The user who asked gets the failure text; the bot stays up and everyone else is
    // answered as ever. The feed is read on a worker, never on the event loop.
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!погода Москва")));
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other), QStringList{Greeting}, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User), QStringList{WeatherBot::FailedText}, Timeout);
    QCOMPARE(m_online->bot->ask(Other, QStringLiteral("привет")), Greeting);
    const QList<QThread *> threads = parses.threads();
    QCOMPARE(threads.size(), 1);
    QVERIFY(threads.first() != QThread::currentThread());
}

void tst_WebBotsOnline::slowServerAnswersEveryone()
{
    // 20 users, each his own town, of a server that takes 2.5 s a request. Qt sends six at
    // a time to one host, so the last are sent some 7.5 s after they were asked: each is
    // answered within the 6 s time-out of its send.
    constexpr int Users = 20;
    constexpr int TimeoutMs = 6000;
    installWeb(TimeoutMs);
    mustWrite(TextFile::writeAll(WeatherBot::SwitchPath, QStringLiteral("1\r\n")));
    QString towns;
    for (int i = 0; i < Users; ++i)
        towns += QStringLiteral("%1Город%2ю\r\n").arg(10100 + i).arg(i);
    mustWrite(TextFile::writeAll(WeatherBot::CityDatabasePath, towns));
    QVERIFY(Addresses::setValues({{WebAddresses::WeatherFeed, m_http->hostValue()}}));
    const QByteArray feed = fixture(QStringLiteral("weather.xml"));
    for (int i = 0; i < Users; ++i)
        m_http->setResponse(QStringLiteral("/rss/%1.xml").arg(10100 + i), {200, feed, 2500});
    const std::optional<QString> forecast = WeatherBot::buildReply(feed, Clock::instance().today());
    QVERIFY(forecast);

    for (int i = 0; i < Users; ++i)
        QVERIFY(m_online->bot->server().injectText(QString::number(700000 + i), Bot,
                                                   QStringLiteral("!погода Город%1ю").arg(i)));
    for (int i = 0; i < Users; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(QString::number(700000 + i)), QStringList{*forecast},
                                  4 * Timeout);
    QCOMPARE(m_http->requests.size(), Users);
}

QTEST_GUILESS_MAIN(tst_WebBotsOnline)
#include "tst_webbotsonline.moc"
