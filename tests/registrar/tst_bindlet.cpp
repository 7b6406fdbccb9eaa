// Bindlet's job over a temporary home: what it copies where, byte for byte, the desktop
// entry's Exec line, the refresh commands it starts, and the first failed copy that
// stops everything after it; its window runs the job from its one label.
#include "core/programfolder.h"
#include "platform/recordingdialogs.h"
#include "registrar/bindlet_window.h"
#include "registrar/bindletjob.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The source tree root; the shipped files are copied from here into each test's folder.
const QString Source = QStringLiteral(KORVANE_SOURCE_DIR);
const QByteArray Missing = "<missing>";

// Records every command instead of starting it and always reports success, so tests compare the
// list of commands with the expected one.
class RecordingStarter : public CommandStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append({program, arguments});
        return true;
    }
    QList<BindletJob::Command> started;
};

QByteArray fileBytes(const QString &path)
{
    return FileProbe::bytes(path);
}

} // namespace

class tst_Bindlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void standardFoldersFollowTheEnvironment();
    void copiesAndStartsTheRefresh();
    void desktopEntryIsValid();
    void secondRunCopiesAgain();
    void missingSourceStopsTheJob_data();
    void missingSourceStopsTheJob();
    void execArgument_data();
    void execArgument();
    void desktopEntryExecLine_data();
    void desktopEntryExecLine();
    void windowRunsTheJobFromItsLabel();
    void windowHasAnIcon();
    void entryStartsKorvaneOnItsFolder_data();
    void entryStartsKorvaneOnItsFolder();

private:
    BindletJob job() const;
    // Targets follow the job's copy order: 0 is the desktop entry, 1 the icon, 2 the message sound
    // and 3 the start-up sound, as the rows of missingSourceStopsTheJob name them.
    QString target(int index) const { return job().copies().at(index).target; }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ProgramHome> m_program;
    QString m_bindletFolder;
    // HOME and XDG_DATA_HOME as they were before init, restored by cleanup.
    QByteArray m_oldHome;
    QByteArray m_oldDataHome;
    RecordingDialogs m_dialogs;
};

void tst_Bindlet::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_program = std::make_unique<ProgramHome>();
    QVERIFY(m_program->isValid());
    m_oldHome = qgetenv("HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    QVERIFY(QDir().mkpath(m_root->path() + "/home"));
    // HOME points into the temporary folder and XDG_DATA_HOME is unset, so the data folders fall
    // back to HOME/.local/share and nothing touches the real home.
    qputenv("HOME", QFile::encodeName(m_root->path() + "/home"));
    qunsetenv("XDG_DATA_HOME");

    // Bindlet's folder as the build lays it out: the program, the entry, the icon, the sounds.
    m_bindletFolder = m_root->path() + QStringLiteral("/Korvane 1.9");
    QVERIFY(QDir().mkpath(m_bindletFolder));
    const QStringList shipped = {"registrar/korvane.desktop", "registrar/korvane.svg", "sounds/sndMsg.wav",
                                 "sounds/sndStartup.wav"};
    for (const QString &file : shipped)
        QVERIFY(QFile::copy(Source + '/' + file, m_bindletFolder + '/' + file.section('/', -1)));
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
}

void tst_Bindlet::cleanup()
{
    Dialogs::setInstance(nullptr);
    qputenv("HOME", m_oldHome);
    // qgetenv returns a null array for an unset variable, so a variable that was unset before is
    // unset again instead of being set empty.
    if (m_oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    m_program.reset();
    m_root.reset();
}

BindletJob tst_Bindlet::job() const
{
    // Each call reads the environment anew, so a job built after a change of environment sees the
    // new folders.
    return BindletJob(BindletJob::standardFolders(m_bindletFolder));
}

void tst_Bindlet::standardFoldersFollowTheEnvironment()
{
    const QString home = m_root->path() + "/home";
    BindletJob::Folders folders = BindletJob::standardFolders(m_bindletFolder);
    QCOMPARE(folders.source, m_bindletFolder);
    QCOMPARE(folders.applications, home + "/.local/share/applications");
    QCOMPARE(folders.iconTheme, home + "/.local/share/icons/hicolor");
    QCOMPARE(folders.programFolder, m_program->path());
    QCOMPARE(folders.korvane, m_bindletFolder + "/korvane");
    // The test's program folder is not Bindlet's: Korvane is told where it is.
    QCOMPARE(folders.home, m_program->path());

    // An absolute XDG_DATA_HOME replaces HOME/.local/share, while a relative one is ignored.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->path() + "/data"));
    folders = BindletJob::standardFolders(m_bindletFolder);
    QCOMPARE(folders.applications, m_root->path() + "/data/applications");
    QCOMPARE(folders.iconTheme, m_root->path() + "/data/icons/hicolor");

    // A relative value is not taken.
    qputenv("XDG_DATA_HOME", "relative/data");
    QCOMPARE(BindletJob::standardFolders(m_bindletFolder).applications, home + "/.local/share/applications");
}

void tst_Bindlet::copiesAndStartsTheRefresh()
{
    const QString data = m_root->path() + "/home/.local/share";
    RecordingStarter starter;
    const BindletJob::Outcome outcome = job().run(starter);
    QVERIFY(outcome.ok);

    QCOMPARE(fileBytes(data + "/icons/hicolor/scalable/apps/korvane.svg"),
             fileBytes(Source + "/registrar/korvane.svg"));
    QCOMPARE(fileBytes(m_program->path() + "/Sounds/sndMsg.wav"), fileBytes(Source + "/sounds/sndMsg.wav"));
    QCOMPARE(fileBytes(m_program->path() + "/Sounds/sndStartup.wav"),
             fileBytes(Source + "/sounds/sndStartup.wav"));
    const QByteArray entry = fileBytes(data + "/applications/korvane.desktop");
    // Both the program and the home are double-quoted, since the job folder has a blank in its
    // name.
    const QString exec = "Exec=\"" + m_bindletFolder + "/korvane\" --home \"" + m_program->path() + '"';
    QVERIFY2(entry.contains(exec.toUtf8() + '\n'), entry.constData());
    // Everything else of the entry as shipped.
    QByteArray shipped = fileBytes(Source + "/registrar/korvane.desktop");
    // Only the shipped "Exec=korvane" line is swapped; every other byte of the entry must match.
    shipped.replace("Exec=korvane\n", exec.toUtf8() + '\n');
    QCOMPARE(entry, shipped);

    // Two refresh commands, in this order: one over the applications folder, one over the icon
    // theme.
    const QList<BindletJob::Command> expected = {
        {"update-desktop-database", {data + "/applications"}},
        {"gtk-update-icon-cache", {"-f", "-t", data + "/icons/hicolor"}},
    };
    QCOMPARE(starter.started, expected);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_Bindlet::desktopEntryIsValid()
{
    RecordingStarter starter;
    QVERIFY(job().run(starter).ok);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The check runs only where the validator is installed; otherwise the test is skipped.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    QProcess process;
    process.start(validator, {target(0)});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    QVERIFY2(!output.contains("error"), output.constData());
}

void tst_Bindlet::secondRunCopiesAgain()
{
    RecordingStarter starter;
    QVERIFY(job().run(starter).ok);
    // The icon and the start-up sound are overwritten between runs; the second run must restore
    // both and start its two commands again, four in all.
    QVERIFY(FileProbe::writeBytes(target(1), "changed"));
    QVERIFY(FileProbe::writeBytes(target(3), "changed"));
    QVERIFY(job().run(starter).ok);
    QCOMPARE(fileBytes(target(1)), fileBytes(Source + "/registrar/korvane.svg"));
    QCOMPARE(fileBytes(target(3)), fileBytes(Source + "/sounds/sndStartup.wav"));
    QCOMPARE(starter.started.size(), 4);
}

void tst_Bindlet::missingSourceStopsTheJob_data()
{
    QTest::addColumn<int>("missing");
    QTest::newRow("desktop entry") << 0;
    QTest::newRow("icon") << 1;
    QTest::newRow("message sound") << 2;
    QTest::newRow("start-up sound") << 3;
}

void tst_Bindlet::missingSourceStopsTheJob()
{
    QFETCH(int, missing);
    const QList<BindletJob::Copy> copies = job().copies();
    // Removes the source of one copy, named by its bare file name inside the job folder.
    QVERIFY(QFile::remove(m_bindletFolder + '/' + copies.at(missing).source));

    RecordingStarter starter;
    Bindlet::BindletWindow window(job(), starter);
    // The job stops at the first failed copy. For missing = 2, targets 0 and 1 exist and 2 and 3
    // do not, one error box names the file, and no refresh command starts.
    window.runJob();
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Ошибка"));
    QCOMPARE(m_dialogs.shown.first().text, "Не удалось скопировать файл: " + copies.at(missing).source);
    for (int i = 0; i < copies.size(); ++i)
        QCOMPARE(QFile::exists(copies.at(i).target), i < missing);
    QVERIFY(starter.started.isEmpty());
}

// The path is double-quoted. A quote, dollar or backtick gets a backslash, and the entry's own
// escaping then doubles that backslash, so /a"b becomes "/a\\"b". A backslash ends up as four, a
// percent is doubled, and a single quote or semicolon stays as it is.
void tst_Bindlet::execArgument_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "/opt/korvane/korvane"
                           << "\"/opt/korvane/korvane\"";
    QTest::newRow("blank") << "/home/user/My Bots/korvane"
                           << "\"/home/user/My Bots/korvane\"";
    QTest::newRow("Cyrillic") << "/home/user/Боты/korvane"
                              << "\"/home/user/Боты/korvane\"";
    // Inside the quotes a backslash; in the file every backslash doubled.
    QTest::newRow("double quote") << "/a\"b/korvane"
                                  << "\"/a\\\\\"b/korvane\"";
    QTest::newRow("dollar and backtick") << "/a$b`c/korvane"
                                         << "\"/a\\\\$b\\\\`c/korvane\"";
    QTest::newRow("backslash") << "/a\\b/korvane"
                               << "\"/a\\\\\\\\b/korvane\"";
    QTest::newRow("percent") << "/100%/korvane"
                             << "\"/100%%/korvane\"";
    QTest::newRow("single quote and semicolon") << "/it's;here/korvane"
                                                << "\"/it's;here/korvane\"";
}

void tst_Bindlet::execArgument()
{
    QFETCH(QString, program);
    QFETCH(QString, written);
    QCOMPARE(BindletJob::execArgument(program), written);
}

void tst_Bindlet::desktopEntryExecLine_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("result");
    // Only the Exec of [Desktop Entry] is replaced, old arguments included. An action group's Exec
    // is kept. A missing Exec is added right after the group header. "Exec = y", with blanks
    // around the equals sign, counts as Exec, while "Executable" does not.
    QTest::newRow("replaced") << QByteArray("[Desktop Entry]\nName=K\nExec=old %f\nIcon=k\n")
                              << QByteArray("[Desktop Entry]\nName=K\nExec=\"/p/korvane\"\nIcon=k\n");
    QTest::newRow("action kept") << QByteArray("[Desktop Entry]\nExec=a\n[Desktop Action x]\nExec=b\n")
                                 << QByteArray(
                                        "[Desktop Entry]\nExec=\"/p/korvane\"\n[Desktop Action x]\nExec=b\n");
    QTest::newRow("added") << QByteArray("[Desktop Entry]\nName=K\n")
                           << QByteArray("[Desktop Entry]\nExec=\"/p/korvane\"\nName=K\n");
    QTest::newRow("similar key kept") << QByteArray("[Desktop Entry]\nExecutable=x\nExec = y\n")
                                      << QByteArray("[Desktop Entry]\nExecutable=x\nExec=\"/p/korvane\"\n");
}

void tst_Bindlet::desktopEntryExecLine()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, result);
    QCOMPARE(BindletJob::desktopEntry(entry, QStringLiteral("/p/korvane")), result);
}

void tst_Bindlet::windowRunsTheJobFromItsLabel()
{
    RecordingStarter starter;
    Bindlet::BindletWindow window(job(), starter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window's title and label text are fixed, and the label is found by its object name.
    QCOMPARE(window.windowTitle(), QStringLiteral("Регистрация dll для Korvane"));
    auto *label = control<ClickLabel>(window, Bindlet::BindletWindow::Controls::InstallLabel);
    QCOMPARE(label->text(), QStringLiteral("Нажмите сюда, чтобы установить библиотеки"));
    QCOMPARE(label->objectName(), QString::fromLatin1(Bindlet::BindletWindow::Controls::InstallLabel));
    QVERIFY(label->font().bold());

    QTest::mouseClick(label, Qt::LeftButton);
    // One click runs the whole job: both refresh commands start and every target exists.
    QCOMPARE(starter.started.size(), 2);
    for (const BindletJob::Copy &copy : job().copies())
        QVERIFY2(QFile::exists(copy.target), qPrintable(copy.target));
    QVERIFY(m_dialogs.shown.isEmpty());
    // A further click repeats the whole job.
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(starter.started.size(), 4);
}

void tst_Bindlet::windowHasAnIcon()
{
    RecordingStarter starter;
    Bindlet::BindletWindow window(job(), starter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Its own, not one the application lends it.
    QVERIFY(QApplication::windowIcon().isNull());
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(!window.windowIcon().pixmap(QSize(32, 32)).isNull());
}

void tst_Bindlet::entryStartsKorvaneOnItsFolder_data()
{
    // Each row names a way of giving the home and a folder under the temporary root. The folders
    // carry blanks, Cyrillic letters, quotes, dollars, backticks, backslashes, percents,
    // semicolons, CR, LF and tabs. In the last row the home is the job folder itself.
    QTest::addColumn<QString>("how"); // "--home", "--home=", "KORVANE_HOME" or "own folder"
    QTest::addColumn<QString>("folder");
    const QString base = QStringLiteral("/bots/");
    QTest::newRow("--home DIR") << "--home" << base + "plain";
    QTest::newRow("--home=DIR") << "--home=" << base + "plain";
    QTest::newRow("KORVANE_HOME") << "KORVANE_HOME" << base + "plain";
    QTest::newRow("blank and Cyrillic") << "--home" << base + "Мои боты/бот 1";
    QTest::newRow("quote, dollar, backtick") << "--home" << base + "a\"b$c`d";
    QTest::newRow("backslash and percent") << "KORVANE_HOME" << base + "100%\\x %f";
    QTest::newRow("single quote and semicolon") << "--home" << base + "it's;here";
    QTest::newRow("CR LF and tab") << "--home" << base + "a\r\nb\tc";
    QTest::newRow("Bindlet's own folder: nothing to pass") << "own folder" << QString();
}

// The Exec value read back as the desktop reads it: the file's escapes first, then the
// quoting of the arguments and the doubled percent.
static QStringList execArguments(const QByteArray &entry)
{
    QString value;
    for (const QByteArray &line : entry.split('\n')) {
        // The last line starting with "Exec=" in the entry wins.
        if (line.startsWith("Exec="))
            value = QString::fromUtf8(line.mid(5));
    }
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // First pass: \s, \n, \t and \r become a blank, LF, tab and CR; any other escaped
        // character is kept without its backslash, so "\\" gives "\". A lone backslash at the end
        // stays as it is.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar c = value[++i];
            unescaped += c == 's'   ? QChar(' ')
                         : c == 'n' ? QChar('\n')
                         : c == 't' ? QChar('\t')
                         : c == 'r' ? QChar('\r')
                                    : c;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    // Second pass: inside quotes a backslash takes the next character literally, a quote toggles
    // quoting and marks an argument even if it is empty, "%%" gives "%", and an unquoted blank
    // ends an argument. The file's "/a\\$b" becomes /a\$b after the first pass and /a$b after this
    // one.
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += c;
            ++i;
        } else if (c == ' ' && !quoted) {
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments << current;
    return arguments;
}

void tst_Bindlet::entryStartsKorvaneOnItsFolder()
{
    QFETCH(QString, how);
    QFETCH(QString, folder);
    // The home is either a new folder under the temporary root or the job's own folder.
    const QString home = how == QLatin1String("own folder") ? m_bindletFolder : m_root->path() + folder;
    QVERIFY(QDir().mkpath(home));
    // KORVANE_HOME is saved and put back right after the folders are read, before the job runs.
    const QByteArray oldEnvironment = qgetenv("KORVANE_HOME");
    if (how == QLatin1String("--home"))
        ProgramFolder::init({"bindlet", "--home", home});
    else if (how == QLatin1String("--home="))
        ProgramFolder::init({"bindlet", "--home=" + home});
    else if (how == QLatin1String("KORVANE_HOME"))
        qputenv("KORVANE_HOME", QFile::encodeName(home));
    // Both the variable row and the own-folder row start with no arguments. The own-folder row
    // also sets the variable, to the job folder itself.
    if (how == QLatin1String("KORVANE_HOME") || how == QLatin1String("own folder")) {
        if (how == QLatin1String("own folder"))
            qputenv("KORVANE_HOME", QFile::encodeName(home));
        ProgramFolder::init({"bindlet"});
    }
    const BindletJob job(BindletJob::standardFolders(m_bindletFolder));
    qputenv("KORVANE_HOME", oldEnvironment);
    // The program home goes back to the test's folder, while the job keeps the folders it was
    // built with, as the sound check below shows.
    ProgramFolder::setHome(m_program->path());

    RecordingStarter starter;
    QVERIFY(job.run(starter).ok);
    const QByteArray entry = fileBytes(job.copies().first().target);
    // However the home was given, the entry passes it as "--home" followed by the folder. When the
    // home is the job's own folder, only the program is passed.
    const QStringList expected = how == QLatin1String("own folder")
                                     ? QStringList{m_bindletFolder + "/korvane"}
                                     : QStringList{m_bindletFolder + "/korvane", "--home", home};
    QCOMPARE(execArguments(entry), expected);
    // The sounds went to the same folder.
    QVERIFY(QFile::exists(home + "/Sounds/sndMsg.wav"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without the validator this row still passes; only this final check is left out.
    if (validator.isEmpty())
        return;
    QProcess process;
    process.start(validator, {job.copies().first().target});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0 && !output.contains("error"), output.constData());
}

QTEST_MAIN(tst_Bindlet)
#include "tst_bindlet.moc"
