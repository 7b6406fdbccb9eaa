/*
 * Tests XdgAutostart: the path of its desktop entry, the Exec line it builds from a program and
 * arguments, how it recovers the running program's home option, and how enabling writes the entry
 * file and disabling removes it. Every test runs against a temporary folder set as
 * XDG_CONFIG_HOME. init sets that variable again and deletes the autostart folder before each
 * test, so a test that changes the variable or leaves a file behind does not reach the next one.
 * Assertions compare raw bytes of the entry, with two small helpers to pick out the Exec value and
 * read a file whole.
 */
#include "desktop/xdgautostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns what follows "Exec=" on the first line that starts with it, or an empty array when no
// line does; lines are split on LF only, so a CR before it would stay in the returned value.
QByteArray execLine(const QByteArray &entry)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return line.mid(5);
    }
    return {};
}

// Gives an empty array both for a file that cannot be opened and for an empty file, so callers
// cannot tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestXdgAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void entryPathFollowsConfigHome();
    void entryStartsProgram_data();
    void entryStartsProgram();
    void commandWithLineBreakIsRefused();
    void runningProgramKeepsItsHome_data();
    void runningProgramKeepsItsHome();

    void enableWritesEntryAndDisableRemovesIt();
    void enableReplacesOlderEntry();
    void entrySwitchedOffInsideIsNotEnabled_data();
    void entrySwitchedOffInsideIsNotEnabled();
    void unwritableFolderFails();

private:
    // Config home shared by all tests for the life of the test object; only its autostart folder
    // is cleared between tests.
    QTemporaryDir m_config;
};

// KORVANE_HOME is unset so that forRunningProgram rows expecting no home are not changed by the
// environment the test binary was started in.
void TestXdgAutostart::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qunsetenv("KORVANE_HOME");
}

// XDG_CONFIG_HOME is set again because entryPathFollowsConfigHome replaces and unsets it; removing
// the folder makes every test start with isEnabled false.
void TestXdgAutostart::init()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QDir(m_config.path() + QStringLiteral("/autostart")).removeRecursively();
}

void TestXdgAutostart::entryPathFollowsConfigHome()
{
    QCOMPARE(XdgAutostart::entryPath(), m_config.path() + QStringLiteral("/autostart/korvane.desktop"));

    // Only an absolute XDG_CONFIG_HOME counts.
    const QString standard = QDir::homePath() + QStringLiteral("/.config/autostart/korvane.desktop");
    // A relative value falls back to the standard .config folder in the home directory, the same
    // path as when the variable is unset.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(XdgAutostart::entryPath(), standard);
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(XdgAutostart::entryPath(), standard);
}

void TestXdgAutostart::entryStartsProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("exec");

    QTest::newRow("plain") << "/opt/korvane/korvane" << QStringList() << QByteArray("/opt/korvane/korvane");
    QTest::newRow("home") << "/opt/korvane/korvane" << QStringList{"--home", "/home/op/Бот"}
                          << QByteArray("/opt/korvane/korvane --home /home/op/Бот");
    // A word with a blank is wrapped in double quotes as a whole; words without special characters
    // stay bare, Cyrillic letters included, as the "home" row shows.
    QTest::newRow("blank in path") << "/home/op/my bot/korvane" << QStringList{"--home", "/home/op/my bot"}
                                   << QByteArray(R"("/home/op/my bot/korvane" --home "/home/op/my bot")");
    // Quoted: \" \` \$ and \\, then the string escape doubles each backslash.
    QTest::newRow("shell characters") << R"(/home/o"p/$HOME/`x`/a\b)" << QStringList()
                                      << QByteArray(R"("/home/o\\"p/\\$HOME/\\`x\\`/a\\\\b")");
    // The percent sign is doubled because the desktop entry Exec key reserves % for field codes.
    QTest::newRow("percent") << "/opt/100%/korvane" << QStringList() << QByteArray("/opt/100%%/korvane");
    // An empty argument is written as a quoted empty string so it still counts as an argument.
    QTest::newRow("empty argument") << "/opt/korvane" << QStringList{""} << QByteArray(R"(/opt/korvane "")");
}

void TestXdgAutostart::entryStartsProgram()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, exec);

    // Only the header, Type, Name and Exec lines are checked, so other keys in the entry do not
    // affect this test.
    const QByteArray entry = XdgAutostart(program, arguments).entry();
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains("\nName=Korvane\n"));
    QCOMPARE(execLine(entry), exec);
}

void TestXdgAutostart::commandWithLineBreakIsRefused()
{
    // An LF in any argument makes entry return an empty array; setEnabled then logs a warning,
    // returns false and writes no file.
    XdgAutostart autostart(QStringLiteral("/opt/korvane"),
                           {QStringLiteral("--home"), QStringLiteral("/a\nExec=rm")});
    QCOMPARE(autostart.entry(), QByteArray());
    // ignoreMessage has to be set before the call that warns; a warning that does not match, or
    // does not come, fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cannot write an autostart entry")));
    QVERIFY(!autostart.setEnabled(true));
    QVERIFY(!QFile::exists(XdgAutostart::entryPath()));
}

void TestXdgAutostart::runningProgramKeepsItsHome_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("home"); // empty: no --home

    QTest::newRow("none") << QStringList{"korvane"} << QByteArray() << QString();
    QTest::newRow("--home DIR") << QStringList{"korvane", "--home", "/srv/bot"} << QByteArray() << "/srv/bot";
    QTest::newRow("--home=DIR") << QStringList{"korvane", "--home=/srv/bot"} << QByteArray() << "/srv/bot";
    // A relative --home is made absolute against the current directory at the time of the call.
    QTest::newRow("relative") << QStringList{"korvane", "--home", "bot"} << QByteArray()
                              << QDir::current().absoluteFilePath(QStringLiteral("bot"));
    QTest::newRow("environment") << QStringList{"korvane"} << QByteArray("/srv/env") << "/srv/env";
    QTest::newRow("argument before environment")
        << QStringList{"korvane", "--home", "/srv/bot"} << QByteArray("/srv/env") << "/srv/bot";
    // A --home with nothing after it counts as no home, so Exec names the program alone.
    QTest::newRow("--home without value") << QStringList{"korvane", "--home"} << QByteArray() << QString();
}

void TestXdgAutostart::runningProgramKeepsItsHome()
{
    QFETCH(QStringList, commandLine);
    QFETCH(QByteArray, environment);
    QFETCH(QString, home);

    // KORVANE_HOME is read during the forRunningProgram call and unset straight after, so the next
    // row starts without it; the "argument before environment" row shows a --home on the command
    // line wins over the variable.
    if (environment.isEmpty())
        qunsetenv("KORVANE_HOME");
    else
        qputenv("KORVANE_HOME", environment);
    const QByteArray exec = execLine(XdgAutostart::forRunningProgram(commandLine).entry());
    qunsetenv("KORVANE_HOME");

    // Exec always names this test binary's own path rather than commandLine's first word; the home
    // is appended unquoted, which matches only because no row's home holds a blank.
    QByteArray expected = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (!home.isEmpty())
        expected += " --home " + home.toUtf8();
    QCOMPARE(exec, expected);
}

void TestXdgAutostart::enableWritesEntryAndDisableRemovesIt()
{
    XdgAutostart autostart(QStringLiteral("/opt/korvane/korvane"), {});
    const QString path = XdgAutostart::entryPath();
    QVERIFY(!autostart.isEnabled());

    QVERIFY(autostart.setEnabled(true));
    QVERIFY(autostart.isEnabled());
    QCOMPARE(readAll(path), autostart.entry());
    // Atomic write: no temporary file stays behind.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"korvane.desktop"});

    QVERIFY(autostart.setEnabled(false));
    QVERIFY(!autostart.isEnabled());
    QVERIFY(!QFile::exists(path));

    // Disabling what is not there succeeds and changes nothing.
    QVERIFY(autostart.setEnabled(false));
    QVERIFY(!QFile::exists(path));
}

void TestXdgAutostart::enableReplacesOlderEntry()
{
    // Enabling again overwrites an entry written by another instance instead of failing on the
    // existing file.
    QVERIFY(XdgAutostart(QStringLiteral("/old/korvane"), {}).setEnabled(true));
    XdgAutostart moved(QStringLiteral("/new/korvane"),
                       {QStringLiteral("--home"), QStringLiteral("/srv/bot")});
    QVERIFY(moved.setEnabled(true));
    QCOMPARE(execLine(readAll(XdgAutostart::entryPath())), QByteArray("/new/korvane --home /srv/bot"));
}

void TestXdgAutostart::entrySwitchedOffInsideIsNotEnabled_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("enabled");

    // Only these values switch the entry off: Hidden=true or the desktop-specific autostart key
    // set to false; Hidden=false leaves it enabled.
    QTest::newRow("hidden") << QByteArray("Hidden=true") << false;
    QTest::newRow("gnome off") << QByteArray("X-GNOME-Autostart-enabled=false") << false;
    QTest::newRow("hidden false") << QByteArray("Hidden=false") << true;
}

void TestXdgAutostart::entrySwitchedOffInsideIsNotEnabled()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, enabled);

    XdgAutostart autostart(QStringLiteral("/opt/korvane"), {});
    // The entry is written by hand, so isEnabled has to read the file's contents and not only
    // check that it exists.
    QVERIFY(QDir().mkpath(m_config.path() + QStringLiteral("/autostart")));
    QFile file(XdgAutostart::entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=/opt/korvane\n" + line + "\n");
    file.close();
    QCOMPARE(autostart.isEnabled(), enabled);
}

void TestXdgAutostart::unwritableFolderFails()
{
    // A file where the autostart folder should be: no folder can be made, even as root.
    QFile blocker(m_config.path() + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    XdgAutostart autostart(QStringLiteral("/opt/korvane"), {});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot create the folder")));
    // The warning comes from the failed folder creation, and setEnabled reports failure.
    QVERIFY(!autostart.setEnabled(true));
    QVERIFY(!autostart.isEnabled());
    // Disabling still succeeds, since there is no entry file to remove.
    QVERIFY(autostart.setEnabled(false));
    // The blocker is removed here because init's removeRecursively leaves a plain file named
    // autostart in place, which would keep later entries from being written.
    QVERIFY(blocker.remove());
}

QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "tst_xdgautostart.moc"
