/*
 * Tests the main window's web menu items and its tray icon against a local HTTP server: the update
 * check reads a version file and shows boxes, the site and forum items open addresses, the news
 * item downloads a file over the old one, and "v_trey" hides the window. Each test gets a fresh
 * program home, a listening server, recording dialogs and a recording web opener, then a new
 * MainWindow whose menus come from installWebMenus. Update boxes go through a hook that records
 * them in m_boxes and answers at once, so no real dialog is ever shown. Tests trigger actions by
 * object name and wait on the checkFinished, completed or failed signals.
 */
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "engine/webaddresses.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trayicon.h"
#include "mainwindow/webmenus.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingwebopener.h"
#include "settings/supportcontacts.h"
#include "storage/textfile.h"
#include "support/httpserver.h"
#include "support/programhome.h"
#include "updates/downloadcontrol.h"
#include "updates/newsupdate.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// One box as the update check asked for it; the equality over all three fields lets QCOMPARE match
// whole lists of boxes.
struct BoxShown
{
    QString title;
    QString text;
    Dialogs::Buttons buttons = Dialogs::Buttons::Ok;
    bool operator==(const BoxShown &other) const
    {
        return title == other.title && text == other.text && buttons == other.buttons;
    }
};

// QTest finds this overload by name to print each BoxShown when a list comparison fails; the text
// is copied with qstrdup because QTest frees it itself.
char *toString(const BoxShown &box)
{
    return qstrdup(QStringLiteral("(%1: \"%2\" %3)")
                       .arg(box.title, box.text)
                       .arg(box.buttons == Dialogs::Buttons::YesNo ? "YesNo" : "Ok")
                       .toUtf8()
                       .constData());
}

// Builds a version file: each pair becomes one FUNCTIONS element in the given order, a null status
// leaves out its STATUS element, and an empty list gives a REPORT with no FUNCTIONS at all.
QByteArray versionFile(const QList<std::pair<QByteArray, QByteArray>> &announcements)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UIN><REPORT>";
    for (const auto &[status, notes] : announcements) {
        xml += "<FUNCTIONS>";
        if (!status.isNull())
            xml += "<STATUS>" + status + "</STATUS>";
        xml += "<NEW>" + notes + "</NEW></FUNCTIONS>";
    }
    return xml + "</REPORT></UIN>\n";
}

const QString Latest = NewsUpdate::LatestText;

// Expected text of the yes/no box for a check from the menu; the start-up row expects a shorter
// text without the notes section.
QString newerText(const QString &version, const QString &notes)
{
    return "Вышла новая версия программы.\r\nАктуальная версия: " + version +
           "\r\n\r\nНовое в программе:\r\n" + notes + "\r\n\r\nСкачать?";
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry a list of boxes through the data rows.
Q_DECLARE_METATYPE(QList<BoxShown>)

class tst_WebMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void updateCheck_data();
    void updateCheck();
    void failedCheckSaysNothing_data();
    void failedCheckSaysNothing();
    void siteAndForum();
    void siteNotConfigured();

    void newsReplacesFile();
    void failedDownloadKeepsFile_data();
    void failedDownloadKeepsFile();
    void closedDuringDownload();

    void trayFallback();
    void trayIcon();
    void startInTray();
    void trayKeepsThePlace_data();
    void trayKeepsThePlace();

private:
    // Points the site address at the local server; without this call the menu items report
    // NoSiteText instead.
    void setSite() { QVERIFY(Addresses::setValues({{WebAddresses::Site, m_server->hostValue()}})); }
    QString site() const { return QStringLiteral("http://") + m_server->hostValue(); }
    // Records each box and answers Yes to a question unless told No.
    void recordBoxes(NewsUpdate &updates, bool answerYes)
    {
        // The answer callback runs before the hook returns, so the check goes on without waiting
        // for anyone; Ok boxes are always answered Ok whatever answerYes says.
        updates.setBox([this, answerYes](const QString &title, const QString &text, Dialogs::Buttons buttons,
                                         std::function<void(Dialogs::Button)> answered) {
            m_boxes.append({title, text, buttons});
            answered(buttons == Dialogs::Buttons::Ok
                         ? Dialogs::Button::Ok
                         : (answerYes ? Dialogs::Button::Yes : Dialogs::Button::No));
        });
    }

    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<MainWindow> m_window;
    WebMenus *m_menus = nullptr;
    RecordingDialogs m_dialogs;
    RecordingWebOpener m_opener;
    QList<BoxShown> m_boxes;
};

// The global dialog and opener instances are set before the window is built, and both timeouts are
// cut to 2000 ms so failure rows end well inside the 30 s waits.
void tst_WebMenus::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    // Assigning a new RecordingDialogs drops the boxes recorded by the previous test.
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_opener.opened.clear();
    WebOpener::setInstance(&m_opener);
    m_boxes.clear();
    m_window = std::make_unique<MainWindow>();
    m_menus = installWebMenus(*m_window);
    m_menus->updates().setTimeout(2000);
    m_menus->downloads().setTimeout(2000);
}

// The window, and with it its menus and downloads, goes before the server it may still be talking
// to.
void tst_WebMenus::cleanup()
{
    m_window.reset();
    m_server.reset();
    Dialogs::setInstance(nullptr);
    WebOpener::setInstance(nullptr);
}

void tst_WebMenus::updateCheck_data()
{
    QTest::addColumn<bool>("atStartup");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QList<BoxShown>>("boxes");
    QTest::addColumn<QStringList>("opened"); // paths under the site

    const QString title = NewsUpdate::BoxTitle;
    const auto ok = Dialogs::Buttons::Ok;
    const auto yesNo = Dialogs::Buttons::YesNo;
    // Since 1.9.3 is expected to bring no news while 1.9.10 does, versions compare part by part as
    // numbers: 10 beats 3 in the last part, though as text "1.9.10" sorts before "1.9.3".
    QTest::newRow("older") << false << versionFile({{"1.9.2", "x"}}) << true
                           << QList<BoxShown>{{title, Latest, ok}} << QStringList();
    QTest::newRow("equal") << false << versionFile({{"1.9.3", "x"}}) << true
                           << QList<BoxShown>{{title, Latest, ok}} << QStringList();
    QTest::newRow("newer, yes") << false << versionFile({{"1.9.10", "Быстрее"}}) << true
                                << QList<BoxShown>{{title, newerText("1.9.10", "Быстрее"), yesNo}}
                                << QStringList{"/NEWKorvane.zip"};
    QTest::newRow("newer, no") << false << versionFile({{"2.0", "Всё"}}) << false
                               << QList<BoxShown>{{title, newerText("2.0", "Всё"), yesNo}} << QStringList();
    // Each FUNCTIONS element gets its own box, in file order: the older one says the program is
    // the latest, the newer one asks to download.
    QTest::newRow("older then newer")
        << false << versionFile({{"1.9.1", "a"}, {"1.9.4", "b"}}) << true
        << QList<BoxShown>{{title, Latest, ok}, {title, newerText("1.9.4", "b"), yesNo}}
        << QStringList{"/NEWKorvane.zip"};
    // A FUNCTIONS without STATUS, or a REPORT with none, gives no box at all.
    QTest::newRow("no status") << false << versionFile({{QByteArray(), "a"}}) << true << QList<BoxShown>{}
                               << QStringList();
    QTest::newRow("no announcement") << false << versionFile({}) << true << QList<BoxShown>{}
                                     << QStringList();
    // At start-up an equal version is silent and a newer one is offered without its notes.
    QTest::newRow("start-up, equal") << true << versionFile({{"1.9.3", "x"}}) << true << QList<BoxShown>{}
                                     << QStringList();
    QTest::newRow("start-up, newer")
        << true << versionFile({{"1.9.4", "x"}}) << true
        << QList<BoxShown>{{title, "Вышла новая версия программы.\r\nАктуальная версия: 1.9.4\r\nСкачать?",
                            yesNo}}
        << QStringList{"/NEWKorvane.zip"};
}

// Expected opened paths are relative and get the site prefix here; the server must have seen only
// the version path, so a Yes opens the archive in the browser and fetches nothing itself.
void tst_WebMenus::updateCheck()
{
    QFETCH(bool, atStartup);
    QFETCH(QByteArray, file);
    QFETCH(bool, answerYes);
    QFETCH(QList<BoxShown>, boxes);
    QFETCH(QStringList, opened);
    setSite();
    m_server->setResponse(NewsUpdate::VersionPath, {200, file});
    NewsUpdate &updates = m_menus->updates();
    recordBoxes(updates, answerYes);

    QSignalSpy finished(&updates, &NewsUpdate::checkFinished);
    if (atStartup)
        m_menus->checkForUpdateAtStartup();
    else
        m_window->action(QStringLiteral("obnov_m"))->trigger();
    QVERIFY(finished.wait(30000));
    QCOMPARE(m_boxes, boxes);
    QStringList expectedOpened;
    for (const QString &path : opened)
        expectedOpened.append(site() + path);
    QCOMPARE(m_opener.opened, expectedOpened);
    QCOMPARE(m_server->paths, QStringList{NewsUpdate::VersionPath});
}

void tst_WebMenus::failedCheckSaysNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("atStartup");
    QTest::newRow("not found") << 404 << versionFile({{"2.0", "x"}}) << false << false;
    QTest::newRow("not well-formed") << 200 << QByteArray("<UIN><REPORT><FUNCTIONS><STATUS>2.0</STATUS>")
                                     << false << false;
    QTest::newRow("server down") << 200 << versionFile({{"2.0", "x"}}) << true << false;
    // Hostile version files, as the site's address may serve: read off the event loop,
    // within bounds, and passed over without a word.
    const QByteArray deep = QByteArray("<b>").repeated(100000) + "2.0" + QByteArray("</b>").repeated(100000);
    // The deep file nests 100000 elements on each side of "2.0" inside STATUS.
    const QByteArray deepFile =
        "<UIN><REPORT><FUNCTIONS><STATUS>" + deep + "</STATUS></FUNCTIONS></REPORT></UIN>";
    // One FUNCTIONS start tag with 40000 attributes, from a0="v" to a39999="v".
    QByteArray manyAttributes = "<UIN><REPORT><FUNCTIONS";
    for (int i = 0; i < 40000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"v\"";
    manyAttributes += "><STATUS>2.0</STATUS></FUNCTIONS></REPORT></UIN>";
    QTest::newRow("100000 nested in STATUS") << 200 << deepFile << false << false;
    QTest::newRow("100000 nested in STATUS, at start-up") << 200 << deepFile << false << true;
    QTest::newRow("40000 attributes") << 200 << manyAttributes << false << false;
    QTest::newRow("40000 attributes, at start-up") << 200 << manyAttributes << false << true;
}

// Every failing row must end with checkFinished and leave no box, no dialog and nothing opened.
void tst_WebMenus::failedCheckSaysNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, file);
    QFETCH(bool, down);
    QFETCH(bool, atStartup);
    setSite();
    m_server->setResponse(NewsUpdate::VersionPath, {status, file});
    // Closing after the response is set makes the request fail on connection rather than on
    // status.
    if (down)
        m_server->close();
    NewsUpdate &updates = m_menus->updates();
    recordBoxes(updates, true);
    QSignalSpy finished(&updates, &NewsUpdate::checkFinished);
    if (atStartup)
        m_menus->checkForUpdateAtStartup();
    else
        m_window->action(QStringLiteral("obnov_m"))->trigger();
    QVERIFY(finished.wait(30000));
    QCOMPARE(m_boxes, QList<BoxShown>{});
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(m_opener.opened.isEmpty());
}

// The forum is the site address plus "/forum/", and opening either writes no url.url shortcut into
// the program home.
void tst_WebMenus::siteAndForum()
{
    setSite();
    m_window->action(QStringLiteral("pos_site_m"))->trigger();
    m_window->action(QStringLiteral("pos_forum_m"))->trigger();
    QCOMPARE(m_opener.opened, (QStringList{site(), site() + "/forum/"}));
    QVERIFY(!QFileInfo::exists(m_home->path() + "/url.url"));
}

// Without a site, each of the four items shows NoSiteText through Dialogs rather than through the
// update box hook, and the news item starts no download.
void tst_WebMenus::siteNotConfigured()
{
    for (const char *item : {"pos_site_m", "pos_forum_m", "obnov_m", "news_bot"})
        m_window->action(QString::fromLatin1(item))->trigger();
    QCOMPARE(m_dialogs.shown.size(), 4);
    for (const RecordingDialogs::Shown &box : std::as_const(m_dialogs.shown))
        QCOMPARE(box.text, SupportContacts::NoSiteText);
    // The file named as it is found on this system.
    QVERIFY(SupportContacts::NoSiteText.contains(QStringLiteral(" Настройки/Адреса.txt ")));
    QVERIFY(m_opener.opened.isEmpty());
    QCOMPARE(m_menus->downloads().pendingCount(), 0);
    // At start-up a missing site is passed over silently.
    m_menus->checkForUpdateAtStartup();
    QCOMPARE(m_dialogs.shown.size(), 4);
    QCOMPARE(m_menus->updates().pendingChecks(), 0);
}

// The body is CP1251 bytes, and completed's second argument is the byte count; afterwards the file
// holds those bytes exactly and the home folder holds only news.txt, so nothing temporary is left
// beside it.
void tst_WebMenus::newsReplacesFile()
{
    setSite();
    const QByteArray news = Cp1251::encode(u"Новости: вышла версия 1.9.4\r\n");
    m_server->setResponse(NewsUpdate::NewsPath, {200, news, 0, "text/plain"});
    QVERIFY(TextFile::writeAll(NewsUpdate::NewsFile, QStringLiteral("старые новости\r\n")));

    QSignalSpy completed(&m_menus->downloads(), &DownloadControl::completed);
    m_window->action(QStringLiteral("news_bot"))->trigger();
    QVERIFY(completed.wait(30000));
    QCOMPARE(completed.first().at(1).toLongLong(), news.size());
    QCOMPARE(TextFile::readBytes(NewsUpdate::NewsFile), news);
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList{"news.txt"});
}

// Three ways to fail: a 404, a closed server, and a reply delayed by Held, which the row expects
// to outlast the 2000 ms download timeout set in init.
void tst_WebMenus::failedDownloadKeepsFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("down");
    QTest::newRow("not found") << 404 << 0 << false;
    QTest::newRow("server down") << 200 << 0 << true;
    QTest::newRow("too slow") << 200 << int(LocalHttpServer::Held) << false;
}

// Whatever the failure, the old file keeps its text, no other file appears and no download stays
// pending.
void tst_WebMenus::failedDownloadKeepsFile()
{
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(bool, down);
    setSite();
    m_server->setResponse(NewsUpdate::NewsPath, {status, "new news", delayMs, "text/plain"});
    if (down)
        m_server->close();
    QVERIFY(TextFile::writeAll(NewsUpdate::NewsFile, QStringLiteral("old")));

    QSignalSpy failed(&m_menus->downloads(), &DownloadControl::failed);
    QSignalSpy completed(&m_menus->downloads(), &DownloadControl::completed);
    m_menus->updates().downloadNews();
    QVERIFY(failed.wait(30000));
    QCOMPARE(completed.size(), 0);
    QCOMPARE(TextFile::readAll(NewsUpdate::NewsFile), QStringLiteral("old"));
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList{"news.txt"});
    QCOMPARE(m_menus->downloads().pendingCount(), 0);
}

// Waits until the server has seen the request, then destroys the window with the download still
// held open; the old file must survive untouched.
void tst_WebMenus::closedDuringDownload()
{
    setSite();
    m_server->setResponse(NewsUpdate::NewsPath, {200, "new news", LocalHttpServer::Held, "text/plain"});
    QVERIFY(TextFile::writeAll(NewsUpdate::NewsFile, QStringLiteral("old")));
    m_menus->updates().downloadNews();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 1, 30000);
    m_window.reset();
    QCOMPARE(TextFile::readAll(NewsUpdate::NewsFile), QStringLiteral("old"));
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList{"news.txt"});
}

void tst_WebMenus::trayFallback()
{
    // No notification area here: the window is minimized, never hidden.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    m_window->show();
    m_window->action(QStringLiteral("v_trey"))->trigger();
    QVERIFY(m_window->isVisible());
    // Waited for, as minimizing may take effect only after the event loop runs.
    QTRY_VERIFY(m_window->isMinimized());
    QVERIFY(!m_menus->tray().iconShown());
}

// The tray is forced available here; hiding twice, once by the action and once directly, still
// leaves a single QSystemTrayIcon under the menus.
void tst_WebMenus::trayIcon()
{
    TrayIcon &tray = m_menus->tray();
    tray.setTrayAvailable([] { return true; });
    m_window->show();

    m_window->action(QStringLiteral("v_trey"))->trigger();
    m_menus->hideToTray();
    QVERIFY(!m_window->isVisible());
    QVERIFY(tray.iconShown());
    QCOMPARE(m_menus->findChildren<QSystemTrayIcon *>().size(), 1);
    QCOMPARE(tray.icon()->toolTip(), TrayIcon::ToolTip);

    // The right button does nothing visible; the left button's click brings the window back.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
    QVERIFY(!m_window->isVisible());
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isVisible());
    QVERIFY(!tray.iconShown());

    // However the window comes back, the icon goes.
    tray.hideToTray();
    QVERIFY(tray.iconShown());
    m_window->show();
    QVERIFY(!tray.iconShown());
}

void tst_WebMenus::startInTray()
{
    TrayIcon &tray = m_menus->tray();
    tray.setTrayAvailable([] { return true; });
    // The start-up asks for the tray before it shows the main window.
    m_menus->startInTray();
    // Showing the window after startInTray must not bring it into view; the icon appears instead.
    m_window->show();
    QTRY_VERIFY(tray.iconShown());
    QVERIFY(!m_window->isVisible());
}

void tst_WebMenus::trayKeepsThePlace_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

// The place is read after maximizing, then state and geometry are overwritten while hidden; a
// click on the icon must restore both, for example 40,50 at 620 by 470 in the normal row.
void tst_WebMenus::trayKeepsThePlace()
{
    QFETCH(bool, maximized);
    TrayIcon &tray = m_menus->tray();
    tray.setTrayAvailable([] { return true; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->setGeometry(QRect(40, 50, 620, 470));
    if (maximized)
        m_window->showMaximized();
    QTRY_COMPARE(m_window->isMaximized(), maximized);
    const QRect place = m_window->geometry();

    m_window->action(QStringLiteral("v_trey"))->trigger();
    QVERIFY(!m_window->isVisible());
    // While it is hidden the window manager may forget where it was.
    m_window->setWindowState(Qt::WindowNoState);
    m_window->setGeometry(QRect(0, 0, 500, 400));
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isVisible());
    QTRY_COMPARE(m_window->isMaximized(), maximized);
    QTRY_COMPARE(m_window->geometry(), place);
}

// QTEST_MAIN builds a QApplication here, which the widgets in these tests need.
QTEST_MAIN(tst_WebMenus)
#include "tst_webmenus.moc"
