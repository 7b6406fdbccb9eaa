/*
 * Tests how WebOpener::webAddress turns typed addresses into URLs, and that DesktopWebOpener hands
 * only web pages to the system. A Browser object is registered as QDesktopServices' handler for
 * the web schemes and for several refused ones. Anything the opener asks to open is therefore
 * recorded in a list instead of starting a program. init() clears the list and sets the handlers
 * before each test, and cleanup() removes them afterwards.
 */
#include "desktop/desktopwebopener.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTest>

namespace {

// Stands in for the browser: QDesktopServices hands it the URLs of its schemes.
class Browser : public QObject
{
    Q_OBJECT

public:
    // Every URL QDesktopServices passed on, in order.
    QList<QUrl> opened;

public slots:
    // Must be a slot: QDesktopServices calls it by the name given to setUrlHandler.
    void openUrl(const QUrl &url) { opened.append(url); }
};

// The refused schemes are routed here too, so a file or script that was wrongly opened would show
// up in `opened`.
const QStringList g_schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                               QStringLiteral("ftp"), QStringLiteral("javascript")};

} // namespace

class TestWebOpener : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void webAddress_data();
    void webAddress();
    void opensWebPagesOnly_data();
    void opensWebPagesOnly();

private:
    Browser m_browser;
};

void TestWebOpener::init()
{
    m_browser.opened.clear();
    for (const QString &scheme : g_schemes)
        QDesktopServices::setUrlHandler(scheme, &m_browser, "openUrl");
}

void TestWebOpener::cleanup()
{
    // Removed after each test so that no handler is left pointing at this object.
    for (const QString &scheme : g_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestWebOpener::webAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url"); // empty: refused

    QTest::newRow("http") << "http://korvane.example/forum/"
                          << "http://korvane.example/forum/";
    QTest::newRow("https with query") << "https://korvane.example/news?id=5"
                                      << "https://korvane.example/news?id=5";
    QTest::newRow("no scheme") << "www.korvane.example"
                               << "http://www.korvane.example";
    QTest::newRow("no scheme, port and path") << "korvane.example:8080/f"
                                              << "http://korvane.example:8080/f";
    // Surrounding whitespace, line breaks included, is trimmed.
    QTest::newRow("blanks around") << "  korvane.example/a \r\n"
                                   << "http://korvane.example/a";
    // The scheme comes back in lower case.
    QTest::newRow("upper-case scheme") << "HTTP://korvane.example"
                                       << "http://korvane.example";
    QTest::newRow("cyrillic host") << "http://бот.рф/"
                                   << "http://бот.рф/";

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("file url") << "file:///etc/passwd"
                              << "";
    QTest::newRow("local path") << "/usr/bin/xterm"
                                << "";
    QTest::newRow("ftp") << "ftp://korvane.example/f"
                         << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("smb") << "smb://server/share"
                         << "";
    // A web scheme without a host is refused.
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("windows path") << "C:\\Program Files\\x.exe"
                                  << "";
}

void TestWebOpener::webAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, url);

    const QUrl result = WebOpener::webAddress(address);
    QCOMPARE(result.toString(), url);
    // An empty expected string stands for an invalid QUrl, whose string form is empty.
    QCOMPARE(result.isValid(), !url.isEmpty());
}

void TestWebOpener::opensWebPagesOnly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened"); // empty: nothing opened

    QTest::newRow("site") << "korvane.example/forum"
                          << "http://korvane.example/forum";
    QTest::newRow("https") << "https://korvane.example"
                           << "https://korvane.example";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
}

void TestWebOpener::opensWebPagesOnly()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);

    // A refused address must log a warning starting "not a web page". ignoreMessage also fails the
    // row if no such warning comes.
    if (opened.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^not a web page")));
    DesktopWebOpener opener;
    // open() returns true only when the address was passed on.
    QCOMPARE(opener.open(address), !opened.isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(m_browser.opened.isEmpty());
    } else {
        QCOMPARE(m_browser.opened.size(), 1);
        QCOMPARE(m_browser.opened.first().toString(), opened);
    }
}

QTEST_MAIN(TestWebOpener)
#include "tst_webopener.moc"
