/*
 * Tests HttpGet, a single asynchronous HTTP GET that ends in one finished signal carrying a Result
 * with an error kind, status, body and error text. init gives each test a fresh LocalHttpServer
 * and QNetworkAccessManager, and cleanup tears them down. Each test sets canned, delayed, held or
 * redirecting answers on the server, starts a load, waits on a QSignalSpy of finished and checks
 * the Result. The settle and outlast helpers then let late answers and timers run, so a second
 * report would show in the spy's count. Other tests cover sinks, progress, cancelling, deletion
 * mid-flight, the run helper, the static redirect rule and time-outs counted from send.
 */
#include "engine/httpget.h"
#include "engine/webaddresses.h"
#include "storage/generalsettings.h"
#include "support/httpserver.h"
#include "support/programhome.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Error = HttpGet::Error;

namespace {

// Upper bound in milliseconds for every wait on a signal; also used as a time-out long enough
// never to fire where a load should succeed.
constexpr int Wait = 10000;

HttpGet::Result resultOf(const QSignalSpy &spy)
{
    // An empty spy yields a default Result, so checks on it compare against defaults instead of
    // indexing past the end. Only the first emission is read, which is why tests check the spy's
    // size separately to catch a duplicate report.
    return spy.isEmpty() ? HttpGet::Result{} : qvariant_cast<HttpGet::Result>(spy.first().at(0));
}

} // namespace

// Each private slot is a QTest test function; init runs before and cleanup after every one of
// them, data functions included as row sources.
class tst_HttpGet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void result_data();
    void result();
    void capWithoutAnnouncedLength_data();
    void capWithoutAnnouncedLength();
    void notAWebAddress_data();
    void notAWebAddress();
    void sinkTakesTheBody();
    void sinkRefuses();
    void progress();
    void cancelReportsOnce();
    void destroyedMidFlight();
    void networkGoesFirst();
    void runHelperOwnedByItsOwner();
    void redirectRule_data();
    void redirectRule();
    void redirectToAnotherPortRefused();
    void listedRedirectFollowed();
    void queuedLoadsTimedFromSend();

private:
    QString address(const QString &path) const
    {
        // The path is appended as is, so it must begin with a slash.
        return QStringLiteral("http://%1%2").arg(m_server->hostValue(), path);
    }
    // Ends when another load on the same server has come back: everything the event
    // loop had to do for the earlier loads has had its turn.
    void settle()
    {
        // The probe is a local object with a zero-delay answer; a failed QVERIFY returns from the
        // helper, and the caller's test is then already marked failed.
        m_server->setResponse("/settle", {200, "s", 0, "text/plain"});
        HttpGet probe(*m_network, QUrl(address("/settle")), {});
        QSignalSpy done(&probe, &HttpGet::finished);
        probe.start();
        QVERIFY(done.wait(Wait));
    }
    // Ends after ms: a load that is held by the server times out. Every timer of ms or
    // less started before it has fired by then.
    void outlast(int ms)
    {
        // The result must be Timeout, which proves the full ms elapsed rather than the load ending
        // early on an answer.
        m_server->setResponse("/outlast", {200, "never", LocalHttpServer::Held, "text/plain"});
        HttpGet probe(*m_network, QUrl(address("/outlast")), {.timeoutMs = ms});
        QSignalSpy done(&probe, &HttpGet::finished);
        probe.start();
        QVERIFY(done.wait(Wait));
        QCOMPARE(resultOf(done).error, Error::Timeout);
    }

    // Recreated for every test by init, so responses and recorded paths never carry over between
    // tests.
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void tst_HttpGet::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_network = std::make_unique<QNetworkAccessManager>();
}

void tst_HttpGet::cleanup()
{
    // The manager goes first so no reply outlives the server it is talking to.
    m_network.reset();
    m_server.reset();
}

void tst_HttpGet::result_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("status"); // -1: not checked
    QTest::addColumn<QByteArray>("body");

    const QByteArray body = "the answer";
    // The body "the answer" is 10 bytes: a cap of 100 or exactly 10 passes, while a cap of 9 fails
    // as TooLarge because the announced length already exceeds it, so the body stays empty.
    QTest::newRow("ok") << "/ok" << Wait << qint64(100) << 5 << Error::None << 200 << body;
    QTest::newRow("exactly the cap") << "/ok" << Wait << qint64(body.size()) << 5 << Error::None << 200
                                     << body;
    QTest::newRow("announced beyond the cap")
        << "/ok" << Wait << qint64(body.size() - 1) << 5 << Error::TooLarge << 200 << QByteArray();
    QTest::newRow("empty body") << "/empty" << Wait << qint64(100) << 5 << Error::None << 204 << QByteArray();
    QTest::newRow("not found") << "/missing" << Wait << qint64(100) << 5 << Error::Status << 404
                               << QByteArray();
    QTest::newRow("server error") << "/broken" << Wait << qint64(100) << 5 << Error::Status << 500
                                  << QByteArray();
    // The held answer never arrives within 300 ms, so no status is received and it stays 0.
    QTest::newRow("time-out") << "/held" << 300 << qint64(100) << 5 << Error::Timeout << 0 << QByteArray();
    // Each hop waits 400 ms, under the 600 ms limit, but two hops take 800 ms: the time-out must
    // span the whole chain. Which hop it lands in varies, so the status is not checked.
    QTest::newRow("slow redirects share one time-out")
        << "/slow-hop" << 600 << qint64(100) << 5 << Error::Timeout << -1 << QByteArray();
    QTest::newRow("redirect") << "/hop1" << Wait << qint64(100) << 5 << Error::None << 200 << body;
    // /hop2 redirects to /hop1, which redirects to /ok: two redirects. A bound of 2 reaches the
    // body; with a bound of 1 the 302 of /hop2 is followed, then the 301 of /hop1 exceeds it and
    // becomes the reported status.
    QTest::newRow("redirects within the bound")
        << "/hop2" << Wait << qint64(100) << 2 << Error::None << 200 << body;
    QTest::newRow("redirects beyond the bound")
        << "/hop2" << Wait << qint64(100) << 1 << Error::Redirects << 301 << QByteArray();
    // A 301 pointing at itself is followed until the bound of 5 is used up.
    QTest::newRow("redirect loop") << "/loop" << Wait << qint64(100) << 5 << Error::Redirects << 301
                                   << QByteArray();
    QTest::newRow("redirect to a local file")
        << "/to-file" << Wait << qint64(100) << 5 << Error::Redirects << 302 << QByteArray();
}

void tst_HttpGet::result()
{
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxRedirects);
    QFETCH(Error, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // Every row's answers are set up each time; /missing is left unset so the server answers it
    // with 404.
    m_server->setResponse("/ok", {200, "the answer", 0, "text/plain"});
    m_server->setResponse("/empty", {204, QByteArray(), 0, "text/plain"});
    m_server->setResponse("/broken", {500, "oops", 0, "text/plain"});
    m_server->setResponse("/held", {200, "late", LocalHttpServer::Held, "text/plain"});
    m_server->setRedirect("/slow-hop", 302, "/slow-hop2", 400);
    m_server->setRedirect("/slow-hop2", 302, "/ok", 400);
    m_server->setRedirect("/hop1", 301, "/ok");
    m_server->setRedirect("/hop2", 302, "/hop1");
    m_server->setRedirect("/loop", 301, "/loop");
    m_server->setRedirect("/to-file", 302, "file:///etc/passwd");

    HttpGet get(*m_network, QUrl(address(path)),
                {.timeoutMs = timeoutMs, .maxBytes = maxBytes, .maxRedirects = maxRedirects});
    QSignalSpy finished(&get, &HttpGet::finished);
    // isRunning is false before start, true right after it and false again once finished has been
    // emitted.
    QVERIFY(!get.isRunning());
    get.start();
    QVERIFY(get.isRunning());
    QVERIFY(finished.wait(Wait));
    QVERIFY(!get.isRunning());
    const HttpGet::Result result = resultOf(finished);
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok(), error == Error::None);
    // The error text is filled in for every failure and left empty on success.
    QCOMPARE(result.errorText.isEmpty(), error == Error::None);
    if (status >= 0)
        QCOMPARE(result.status, status);
    QCOMPARE(result.body, body);
    // Held answers are let go and the loop settled, so a late answer or a leftover timer would
    // show as a second emission.
    m_server->release();
    settle();
    QCOMPARE(finished.size(), 1);
}

void tst_HttpGet::capWithoutAnnouncedLength_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<Error>("error");
    QTest::newRow("within") << qint64(12) << Error::None;
    QTest::newRow("beyond") << qint64(11) << Error::TooLarge;
}

void tst_HttpGet::capWithoutAnnouncedLength()
{
    QFETCH(qint64, maxBytes);
    QFETCH(Error, error);
    // No length in the head: the body ends when the server closes, in pieces.
    LocalHttpServer raw;
    // The head carries no Content-Length and the body "part one+two" comes in separate pieces, 12
    // bytes in all, so the cap can only be checked as bytes accumulate.
    raw.setRaw({"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "part one", "+two"}, 20, true);
    HttpGet get(*m_network, QUrl(QStringLiteral("http://%1/feed").arg(raw.hostValue())),
                {.timeoutMs = Wait, .maxBytes = maxBytes});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QVERIFY(finished.wait(Wait));
    const HttpGet::Result result = resultOf(finished);
    QCOMPARE(result.error, error);
    // With a cap of 11 the load fails as TooLarge and none of the partly received bytes is handed
    // back.
    QCOMPARE(result.body, error == Error::None ? QByteArray("part one+two") : QByteArray());
}

void tst_HttpGet::notAWebAddress_data()
{
    QTest::addColumn<QString>("url");
    // Each row is a URL outside http and https, or one without a host; all must end as BadAddress.
    QTest::newRow("local file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("data") << "data:text/plain,secret";
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "http:///path";
}

void tst_HttpGet::notAWebAddress()
{
    QFETCH(QString, url);
    HttpGet get(*m_network, QUrl(url), {});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QCOMPARE(finished.size(), 0); // never before start() has returned
    // The refusal still arrives through the event loop, as any other result does, so a listener
    // connected right after start never misses it.
    QVERIFY(finished.wait(Wait));
    QCOMPARE(resultOf(finished).error, Error::BadAddress);
    QVERIFY(resultOf(finished).body.isEmpty());
}

void tst_HttpGet::sinkTakesTheBody()
{
    const QByteArray body(64 * 1024, 'x');
    m_server->setResponse("/big", {200, body, 0, "application/octet-stream"});
    m_server->setResponse("/missing", {404, "error page", 0, "text/plain"});
    for (const QString &path : {QStringLiteral("/big"), QStringLiteral("/missing")}) {
        QByteArray sunk;
        // The cap equals the 64 KiB body exactly, so the large load is within bounds.
        HttpGet get(*m_network, QUrl(address(path)), {.timeoutMs = Wait, .maxBytes = body.size()});
        // Returning true from the sink asks for the load to go on; every piece is appended in
        // order.
        get.setSink([&sunk](const QByteArray &piece) {
            sunk += piece;
            return true;
        });
        QSignalSpy finished(&get, &HttpGet::finished);
        get.start();
        QVERIFY(finished.wait(Wait));
        // /big should succeed and /missing fail with a status error; the same sink is tried on
        // both.
        const bool ok = path == QLatin1String("/big");
        QCOMPARE(resultOf(finished).ok(), ok);
        QVERIFY(resultOf(finished).body.isEmpty()); // the sink has it
        QCOMPARE(sunk, ok ? body : QByteArray());   // an error page never reaches it
    }
}

void tst_HttpGet::sinkRefuses()
{
    m_server->setResponse("/ok", {200, "the answer", 0, "text/plain"});
    HttpGet get(*m_network, QUrl(address("/ok")), {});
    int pieces = 0;
    // The sink refuses its first piece, which must end the load with Error::Sink.
    get.setSink([&pieces](const QByteArray &) {
        ++pieces;
        return false;
    });
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QVERIFY(finished.wait(Wait));
    QCOMPARE(resultOf(finished).error, Error::Sink);
    settle();
    // After settling, the sink has still seen just one piece and finished was emitted once:
    // nothing is delivered after a refusal.
    QCOMPARE(pieces, 1);
    QCOMPARE(finished.size(), 1);
}

void tst_HttpGet::progress()
{
    const QByteArray body(10000, 'p');
    m_server->setResponse("/big", {200, body, 0, "application/octet-stream"});
    HttpGet get(*m_network, QUrl(address("/big")), {.timeoutMs = Wait, .maxBytes = body.size()});
    QSignalSpy progressed(&get, &HttpGet::progressed);
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QVERIFY(finished.wait(Wait));
    QVERIFY(resultOf(finished).ok());
    // The last progress report carries the 10000-byte body size in both of its values, once
    // everything has arrived.
    QVERIFY(!progressed.isEmpty());
    QCOMPARE(progressed.last().at(0).toLongLong(), body.size());
    QCOMPARE(progressed.last().at(1).toLongLong(), body.size());
}

void tst_HttpGet::cancelReportsOnce()
{
    m_server->setResponse("/held", {200, "late", LocalHttpServer::Held, "text/plain"});
    HttpGet get(*m_network, QUrl(address("/held")), {.timeoutMs = 300});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.cancel(); // not started: nothing to end
    QCOMPARE(finished.size(), 0);
    get.start();
    // Waits until the server has seen the request, so the cancel below hits a load that is truly
    // in flight.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 1, Wait);
    get.cancel();
    QCOMPARE(finished.size(), 1); // at once
    QCOMPARE(resultOf(finished).error, Error::Cancelled);
    // A second cancel after the load has ended must report nothing more.
    get.cancel();
    // Neither the answer nor the time-out reports a second time.
    m_server->release();
    // 400 ms outlasts the 300 ms time-out, so its timer would have fired by now if it were still
    // armed.
    outlast(400);
    QCOMPARE(finished.size(), 1);
}

void tst_HttpGet::destroyedMidFlight()
{
    m_server->setResponse("/held", {200, "late", LocalHttpServer::Held, "text/plain"});
    int reports = 0;
    auto *get = new HttpGet(*m_network, QUrl(address("/held")), {.timeoutMs = 200});
    connect(get, &HttpGet::finished, this, [&reports] { ++reports; });
    get->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 1, Wait);
    // Deleted while the server still holds the answer; the connected lambda must never run
    // afterwards.
    delete get;
    m_server->release();
    // 300 ms outlasts the 200 ms time-out of the deleted load.
    outlast(300);
    QCOMPARE(reports, 0);

    // Destroyed from its own result's handler.
    m_server->setResponse("/ok", {200, "the answer", 0, "text/plain"});
    QPointer<HttpGet> self = new HttpGet(*m_network, QUrl(address("/ok")), {});
    // The handler deletes the very object emitting finished; HttpGet must survive returning from
    // that emission, and the QPointer turns null once it is gone.
    connect(self, &HttpGet::finished, this, [&reports, &self](const HttpGet::Result &) {
        ++reports;
        delete self.data();
    });
    self->start();
    QTRY_VERIFY_WITH_TIMEOUT(self.isNull(), Wait);
    settle();
    QCOMPARE(reports, 1);
}

void tst_HttpGet::networkGoesFirst()
{
    m_server->setResponse("/held", {200, "late", LocalHttpServer::Held, "text/plain"});
    HttpGet get(*m_network, QUrl(address("/held")), {.timeoutMs = Wait});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 1, Wait);
    // Destroying the manager mid-load must end the load with a Network error rather than leave it
    // waiting for its time-out.
    m_network.reset();
    QVERIFY(finished.wait(Wait));
    QCOMPARE(resultOf(finished).error, Error::Network);
    // A new manager is needed because settle and cleanup both use m_network.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_server->release();
    settle();
    QCOMPARE(finished.size(), 1);

    // Already gone when the load starts.
    auto network = std::make_unique<QNetworkAccessManager>();
    // The manager is destroyed after construction but before start; start must still end in a
    // Network error.
    HttpGet orphan(*network, QUrl(address("/held")), {});
    network.reset();
    QSignalSpy orphanFinished(&orphan, &HttpGet::finished);
    orphan.start();
    QVERIFY(orphanFinished.wait(Wait));
    QCOMPARE(resultOf(orphanFinished).error, Error::Network);
}

void tst_HttpGet::runHelperOwnedByItsOwner()
{
    m_server->setResponse("/ok", {200, "the answer", 0, "text/plain"});
    m_server->setResponse("/held", {200, "late", LocalHttpServer::Held, "text/plain"});

    QList<HttpGet::Result> results;
    auto owner = std::make_unique<QObject>();
    // run starts the load at once and ties it to owner; the callback receives the Result, and the
    // returned QPointer watches the object.
    QPointer<HttpGet> done = HttpGet::run(*m_network, QUrl(address("/ok")), {}, owner.get(),
                                          [&results](const HttpGet::Result &r) { results.append(r); });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, Wait);
    QCOMPARE(results.first().body, QByteArray("the answer"));
    // Once its result has been handed over, the load deletes itself.
    QTRY_VERIFY_WITH_TIMEOUT(done.isNull(), Wait); // deletes itself after its result

    QPointer<HttpGet> pending =
        HttpGet::run(*m_network, QUrl(address("/held")), {.timeoutMs = 200}, owner.get(),
                     [&results](const HttpGet::Result &r) { results.append(r); });
    // Both requests have reached the server, so the second load is in flight.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 2, Wait);
    // Destroying the owner deletes the pending load at once, and its callback must never run:
    // after outlasting its 200 ms time-out, results still holds one entry.
    owner.reset();
    QVERIFY(pending.isNull());
    m_server->release();
    outlast(300);
    QCOMPARE(results.size(), 1);
}

// Runs the tests with a QCoreApplication; the moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(tst_HttpGet)
#include "tst_httpget.moc"

void tst_HttpGet::redirectRule_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("allowed");

    // Rules shown by the rows: same host in any letter case and same port is allowed, and so is an
    // upgrade from http to https but not the way back. Another port or host is refused unless
    // listed, and a listed port must match. Listed loopback, localhost, private, link-local and
    // IPv4-mapped loopback targets are refused, except a private target from a private origin.
    // Non-web schemes are refused even for a listed host.
    QTest::newRow("same host and port") << "http://feeds.example/a"
                                        << "http://feeds.example/b"
                                        << "" << true;
    QTest::newRow("same host, letter case") << "http://Feeds.example/a"
                                            << "http://feeds.EXAMPLE/b"
                                            << "" << true;
    QTest::newRow("moved to https") << "http://feeds.example/a"
                                    << "https://feeds.example/a"
                                    << "" << true;
    QTest::newRow("back to http") << "https://feeds.example/a"
                                  << "http://feeds.example/a"
                                  << "" << false;
    QTest::newRow("another port of the same host") << "http://127.0.0.1:8000/a"
                                                   << "http://127.0.0.1:9000/a"
                                                   << "" << false;
    QTest::newRow("another host") << "http://feeds.example/a"
                                  << "http://other.example/a"
                                  << "" << false;
    QTest::newRow("a listed host") << "http://feeds.example/a"
                                   << "http://other.example/a"
                                   << "mirror.example other.example" << true;
    // Listing port 81 does not cover port 8080 of the same host.
    QTest::newRow("a listed host on another port") << "http://feeds.example/a"
                                                   << "http://other.example:8080/a"
                                                   << "other.example:81" << false;
    QTest::newRow("a listed host and port") << "http://feeds.example/a"
                                            << "http://other.example:8080/a"
                                            << "other.example:8080" << true;
    QTest::newRow("a listed loopback") << "http://feeds.example/a"
                                       << "http://127.0.0.1/a"
                                       << "127.0.0.1" << false;
    QTest::newRow("a listed private address") << "http://feeds.example/a"
                                              << "http://192.168.1.10/a"
                                              << "192.168.1.10" << false;
    QTest::newRow("a listed link-local address") << "http://feeds.example/a"
                                                 << "http://169.254.169.254/a"
                                                 << "169.254.169.254" << false;
    QTest::newRow("a listed localhost") << "http://feeds.example/a"
                                        << "http://localhost/a"
                                        << "localhost" << false;
    QTest::newRow("a listed IPv6 loopback") << "http://feeds.example/a"
                                            << "http://[::1]/a"
                                            << "[::1]" << false;
    QTest::newRow("a listed mapped loopback") << "http://feeds.example/a"
                                              << "http://[::ffff:127.0.0.1]/a"
                                              << "[::ffff:127.0.0.1]" << false;
    QTest::newRow("a listed private address from a private one") << "http://10.0.0.5/a"
                                                                 << "http://192.168.1.10/a"
                                                                 << "192.168.1.10" << true;
    QTest::newRow("a file") << "http://feeds.example/a"
                            << "file:///etc/passwd"
                            << "" << false;
    QTest::newRow("another scheme") << "http://feeds.example/a"
                                    << "ftp://feeds.example/a"
                                    << "feeds.example" << false;
}

void tst_HttpGet::redirectRule()
{
    QFETCH(QString, origin);
    QFETCH(QString, target);
    QFETCH(QString, listed);
    QFETCH(bool, allowed);
    // The listed hosts are split on spaces; an empty string gives an empty list.
    QCOMPARE(HttpGet::redirectAllowed(QUrl(origin), QUrl(target), listed.split(' ', Qt::SkipEmptyParts)),
             allowed);
}

void tst_HttpGet::redirectToAnotherPortRefused()
{
    // The address answers with a redirect to another service on the same machine.
    LocalHttpServer other;
    QVERIFY(other.isListening());
    other.setResponse("/secret", {200, "the operator's private text", 0, "text/plain"});
    // The other server runs on the same host but at another port, so the rule refuses the
    // redirect.
    m_server->setRedirect("/away", 302, other.url("/secret").toUtf8());

    // The refusal is logged as a warning naming both addresses; the test fails if that message
    // does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused a redirect of .*/away to .*/secret"));
    HttpGet get(*m_network, QUrl(address("/away")), {});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QVERIFY(finished.wait(Wait));
    const HttpGet::Result result = resultOf(finished);
    QCOMPARE(result.error, Error::Redirects);
    QVERIFY(result.body.isEmpty());
    settle();
    // The other server got no request at all: the redirect is refused before it is followed.
    QVERIFY(other.requests.isEmpty());
}

void tst_HttpGet::listedRedirectFollowed()
{
    // The operator lists the other service: the redirect is his own doing.
    ProgramHome home;
    // The home must be valid before settings are written; setValues below depends on it.
    QVERIFY(home.isValid());
    LocalHttpServer other;
    QVERIFY(other.isListening());
    other.setResponse("/mirror", {200, "mirrored", 0, "text/plain"});
    m_server->setRedirect("/away", 302, other.url("/mirror").toUtf8());
    // The other server's host value is put into the stored redirect host list, and HttpGet follows
    // the redirect without being given the list directly.
    QVERIFY(Addresses::setValues({{WebAddresses::RedirectHosts, "mirror.example " + other.hostValue()}}));

    HttpGet get(*m_network, QUrl(address("/away")), {});
    QSignalSpy finished(&get, &HttpGet::finished);
    get.start();
    QVERIFY(finished.wait(Wait));
    QCOMPARE(resultOf(finished).error, Error::None);
    QCOMPARE(resultOf(finished).body, QByteArray("mirrored"));
}

void tst_HttpGet::queuedLoadsTimedFromSend()
{
    // Qt sends six requests to one host at a time; the others wait for a connection. With
    // a server that takes 2 s for each, the third six are sent after some 4 s and answered
    // some 2 s later: well within the time-out of their send, past the time-out of their
    // creation.
    constexpr int Loads = 18;
    constexpr int TimeoutMs = 5000;
    m_server->setResponse("/slow", {200, "late", 2000, "text/plain"});
    std::vector<std::unique_ptr<HttpGet>> gets;
    int succeeded = 0;
    int failed = 0;
    // All loads are created first and started together below, so most of them queue in the manager
    // before they are sent.
    for (int i = 0; i < Loads; ++i) {
        gets.push_back(std::make_unique<HttpGet>(*m_network, QUrl(address("/slow")),
                                                 HttpGet::Limits{.timeoutMs = TimeoutMs}));
        connect(gets.back().get(), &HttpGet::finished, this,
                [&](const HttpGet::Result &result) { ++(result.ok() ? succeeded : failed); });
    }
    for (const std::unique_ptr<HttpGet> &get : gets)
        get->start();
    // Generous 60 s bound for 18 loads of 2 s each, queued six at a time.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded + failed, Loads, 60000);
    QCOMPARE(failed, 0);
    // The server saw exactly one request per load, with no retries or extra sends.
    QCOMPARE(m_server->requests.size(), Loads);
}
