// The settings pages' logic without their windows: what each page shows for a file.
#include "core/programfolder.h"
#include "settings/autologinsettings.h"
#include "settings/connectionsettings.h"
#include "settings/soundsettings.h"
#include "support/programhome.h"

#include <QTest>

#include <memory>

// Each test fills a data table of settings-file text and the values a page must show, parses the
// text with Settings::fromText and passes it to that page's fromSettings, so no window is built
// and only the page's reading rules are checked.
class TestPageSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each data row gets a fresh program home, so the default sound paths resolve under a folder
    // of its own; the row fails here if that folder could not be made.
    void init();
    void cleanup();

    void connectionShown_data();
    void connectionShown();
    void autoLoginShown_data();
    void autoLoginShown();
    void soundsShown_data();
    void soundsShown();

private:
    // Owned by the test object for one row: init makes it and cleanup drops it.
    std::unique_ptr<ProgramHome> m_home;
};

void TestPageSettings::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

// Clears the program home that is set globally before the folder object is dropped, so the next
// row starts with no home left over from this one.
void TestPageSettings::cleanup()
{
    ProgramFolder::setHome(QString());
    m_home.reset();
}

void TestPageSettings::connectionShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("interval");
    // One 0/1 digit per check box, in the order AutoRun, AutoUpdate, HideTray, ReConnect;
    // connectionShown builds the same four-digit string from the page's flags.
    QTest::addColumn<QString>("boxes"); // AutoRun, AutoUpdate, HideTray, ReConnect
    // With empty text the page shows its defaults: no server, port 5190, interval 5 and every box
    // off.
    QTest::newRow("no file") << ""
                             << ""
                             << "5190"
                             << "5"
                             << "0000";
    // AutoUpdate=0 makes the second digit 0, so the flags 1,0,1,1 give "1011"; the AI line is not
    // read by this page and changes nothing.
    QTest::newRow("stored")
        << "Server=a.b\r\nPort=6000\r\nAutoRun=1\r\nAutoUpdate=0\r\nHideTray=1\r\nReConnect=1\r\n"
           "IntervalConnect=7\r\nAI=1\r\n"
        << "a.b"
        << "6000"
        << "7"
        << "1011";
    // Another key's text never stands for the key.
    QTest::newRow("lower-case key") << "server=x\r\nPlaySounds=1\r\n"
                                    << ""
                                    << "5190"
                                    << "5"
                                    << "0000";
    // Only the first '=' splits key from value, so "Server=a=b" shows the server "a=b".
    QTest::newRow("value holding =") << "Server=a=b\r\n"
                                     << "a=b"
                                     << "5190"
                                     << "5"
                                     << "0000";
    // A key that is present with an empty value shows as empty and does not fall back to its
    // default: port and interval are "" here, not "5190" and "5".
    QTest::newRow("empty values") << "Server=\r\nPort=\r\nIntervalConnect=\r\n"
                                  << ""
                                  << ""
                                  << ""
                                  << "0000";
}

// Port and interval come back as text, exactly as the file holds them, so the comparisons below
// are string comparisons.
void TestPageSettings::connectionShown()
{
    QFETCH(QString, file);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, interval);
    QFETCH(QString, boxes);
    const ConnectionSettings::Values values = ConnectionSettings::fromSettings(Settings::fromText(file));
    QCOMPARE(values.server, server);
    QCOMPARE(values.port, port);
    QCOMPARE(values.interval, interval);
    // Turns the four flags into digits; for example true, false, true, true gives "1011", which
    // can then be compared with the boxes column in one step.
    const QString shown = QStringLiteral("%1%2%3%4")
                              .arg(int(values.autoRun))
                              .arg(int(values.autoUpdate))
                              .arg(int(values.hideTray))
                              .arg(int(values.reconnect));
    QCOMPARE(shown, boxes);
}

// The number and password columns hold what the page shows, not the stored text; autoEnter is the
// tick on the automatic-login box.
void TestPageSettings::autoLoginShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("autoEnter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::newRow("no file") << "" << false << ""
                             << "";
    // All three keys are present: the box is ticked, and the number and password show as the
    // expected columns give them.
    QTest::newRow("stored")
        << "AutoEnter=1\r\nAutoICQNumber=18930041.18\r\nAutoPassword=01130099011601170050\r\n"
        << true << "123456789"
        << "pass1";
    // A comma in place of the dot still shows the same number as in "stored"; with no AutoEnter
    // line the box stays unticked, and with no password line the password is empty.
    QTest::newRow("comma") << "AutoICQNumber=18930041,18\r\n"
                           << false << "123456789"
                           << "";
    // A number that cannot be read shows empty, while the other keys are still read: the box is
    // ticked and the password is shown.
    QTest::newRow("unreadable number") << "AutoEnter=1\r\nAutoICQNumber=abc\r\nAutoPassword=0113\r\n"
                                       << true << ""
                                       << "p";
    // A password line on its own: the box is unticked, the number is empty and the password is
    // shown as the expected column gives it.
    QTest::newRow("trailing digits") << "AutoPassword=0113009901\r\n"
                                     << false << ""
                                     << "pa";
}

void TestPageSettings::autoLoginShown()
{
    QFETCH(QString, file);
    QFETCH(bool, autoEnter);
    QFETCH(QString, number);
    QFETCH(QString, password);
    const AutoLoginSettings::Values values = AutoLoginSettings::fromSettings(Settings::fromText(file));
    QCOMPARE(values.autoEnter, autoEnter);
    QCOMPARE(values.number, number);
    QCOMPARE(values.password, password);
}

// soundsOff is the tick on the sounds-off box; message and startup are the two sound paths the
// page shows.
void TestPageSettings::soundsShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("soundsOff");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("startup");
    // The default paths start with a "<home>" marker, because the home folder is different on each
    // run; soundsShown puts m_home's path in its place before comparing.
    const QString message = QStringLiteral("<home>/Sounds/sndMsg.wav");
    const QString startup = QStringLiteral("<home>/Sounds/sndStartup.wav");
    QTest::newRow("no file") << "" << false << message << startup;
    QTest::newRow("stored") << "PlaySounds=1\r\nPlaySoundsOpov=/a.wav\r\nPlaySoundsHello=/b.wav\r\n"
                            << true << "/a.wav"
                            << "/b.wav";
    // PlaySounds=0 leaves the box unticked, and empty path values fall back to the default files,
    // unlike the connection page, where an empty value stays empty.
    QTest::newRow("empty values") << "PlaySounds=0\r\nPlaySoundsOpov=\r\nPlaySoundsHello=\r\n"
                                  << false << message << startup;
    // The sounds-off line standing after the two paths is still the sounds-off line.
    QTest::newRow("order") << "PlaySoundsOpov=/a.wav\r\nPlaySoundsHello=/b.wav\r\nPlaySounds=1\r\n"
                           << true << "/a.wav"
                           << "/b.wav";
}

// The page reads the same parsed settings as the other two pages; only the expected paths need the
// home folder filled in first.
void TestPageSettings::soundsShown()
{
    QFETCH(QString, file);
    QFETCH(bool, soundsOff);
    QFETCH(QString, message);
    QFETCH(QString, startup);
    message.replace(QStringLiteral("<home>"), m_home->path());
    startup.replace(QStringLiteral("<home>"), m_home->path());
    const SoundSettings::Values values = SoundSettings::fromSettings(Settings::fromText(file));
    QCOMPARE(values.soundsOff, soundsOff);
    QCOMPARE(values.messageSound, message);
    QCOMPARE(values.startupSound, startup);
}

// Builds the test program's main function, which runs every private slot, with each _data table
// feeding its test.
QTEST_MAIN(TestPageSettings)
#include "tst_pagesettings.moc"
