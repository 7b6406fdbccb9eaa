/*
 * Checks DownloadControl against a local HTTP server. Two downloads run at once into a temporary
 * program home, a duplicate id and a file: URL are turned down, and each completion is reported by
 * its id. init gives each test a fresh home and server, and cleanup destroys both.
 */
#include "storage/textfile.h"
#include "support/httpserver.h"
#include "support/programhome.h"
#include "updates/downloadcontrol.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class tst_DownloadControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void twoDownloads();

private:
    // Requests go over plain http to the local server's host value.
    QString site() const { return QStringLiteral("http://") + m_server->hostValue(); }

    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
};

void tst_DownloadControl::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
}

void tst_DownloadControl::cleanup()
{
    m_server.reset();
    m_home.reset();
}

void tst_DownloadControl::twoDownloads()
{
    m_server->setResponse("/a.txt", {200, "first", 200, "text/plain"});
    m_server->setResponse("/b.txt", {200, "second", 0, "text/plain"});
    DownloadControl dl;
    dl.setTimeout(2000);
    QSignalSpy completed(&dl, &DownloadControl::completed);
    // a lies in a sub directory of the home, and the test expects the file to be written there.
    const QString a = m_home->path() + "/sub/a.txt";
    const QString b = m_home->path() + "/b.txt";
    // A caller may pick the id, and download returns it when the request is accepted.
    QCOMPARE(dl.download(site() + "/a.txt", a, "one"), QStringLiteral("one"));
    // An id that is still pending cannot be reused, so the request is turned down with an empty
    // string.
    QCOMPARE(dl.download(site() + "/b.txt", b, "one"), QString()); // still pending
    // Without an id, one is made up and returned, so the same target file can be requested again
    // under a new id.
    const QString second = dl.download(site() + "/b.txt", b);
    QVERIFY(!second.isEmpty());
    // A file: URL is turned down with an empty string and adds nothing pending.
    QCOMPARE(dl.download("file:///etc/passwd", b), QString());
    dl.cancelDownload("unknown");
    // Cancelling an id that does not exist changes nothing, so both accepted downloads remain
    // pending.
    QCOMPARE(dl.pendingCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 30000);
    QCOMPARE(TextFile::readBytes(TextFile::Absolute{a}), QByteArray("first"));
    QCOMPARE(TextFile::readBytes(TextFile::Absolute{b}), QByteArray("second"));
    // completed carries the id first, and the test expects the download started second to finish
    // first.
    QCOMPARE(completed.at(0).at(0).toString(), second);
    QCOMPARE(completed.at(1).at(0).toString(), QStringLiteral("one"));
}

QTEST_GUILESS_MAIN(tst_DownloadControl)
#include "tst_downloadcontrol.moc"
