// The start-up sequence on a program folder: every step with its files, the settings
// applied in order, and the stored login reaching the local OSCAR server by itself.
#include "connectionwindows/login_window.h"
#include "settingswindows/agreement_window.h"
#include "settingswindows/tutorial_window.h"
#include "startupfixture.h"

#include "app/botapplication.h"
#include "app/exitsequence.h"
#include "app/startup.h"
#include "core/namedtimer.h"
#include "files/agreement.h"
#include "files/automessages.h"
#include "files/distributionlist.h"
#include "files/userblacklist.h"
#include "mainwindow/main_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/user_list_window.h"
#include "session/icqsession.h"
#include "settings/autoopensettings.h"
#include "settings/tutorial.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/settingspage.h"
#include "storage/generalsettings.h"
#include "support/namedtimers.h"
#include "tools/server/oscarserver.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {
// Wait limit in milliseconds for the login round trip against the local server in
// storedLoginLogsInBySelf.
constexpr int Timeout = 30000;
// The account the local server is given and that the stored login must decode back to, as number
// and password.
const QString Bot = QStringLiteral("123456789");
const QString BotPassword = QStringLiteral("pass1");
// Chat files that an unclean end removes; like the other paths here, they are in the program's
// backslash form and resolved through the fixture and TextFile.
const QString ChatList = QStringLiteral("\\Подпрограммы\\Список_чата.txt");
const QString Room = QStringLiteral("\\Подпрограммы\\Комнаты\\Общая.txt");
const QString Queue = QStringLiteral("\\Подпрограммы\\Сообщения_в1.txt");
const QString SettingsFile = GeneralSettings::FilePath;

// Returns the first visible top-level message box, or nullptr, so a test can find and click the
// question that was shown without blocking.
QMessageBox *openQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Boxes that wait for the operator without blocking: ask() keeps its answer for later.
class WaitingDialogs : public RecordingDialogs
{
public:
    // Records the box like any shown message but keeps the answer callback instead of calling it,
    // so the test decides when the operator answers.
    void ask(const QString &title, const QString &text, Icon icon, Buttons buttons,
             std::function<void(Button)> answered) override
    {
        shown.append({Kind::Message, title, text, icon, buttons, QString()});
        waiting.append(std::move(answered));
    }
    // Callbacks in the order they were asked; a test answers a question by calling its entry with
    // a button.
    QList<std::function<void(Button)>> waiting;
};

// The program's steps the sequence reaches, in order; the others keep their defaults.
class RecordingSteps : public StartupSteps
{
public:
    // Appends each step as it is reached, so the list shows both the order and how often each step
    // ran.
    void checkForUpdate() override { effects << QStringLiteral("update"); }
    void hideToTray() override { effects << QStringLiteral("tray"); }
    QStringList effects;
};

// Returns the names of the checked mode actions, in this fixed order; the tests expect exactly
// one, with an empty or "1" mode marking rej_kom_m, "2" rej_auto_m and "3" rej_zerk_m.
QStringList modeMarks(MainWindow &window)
{
    QStringList checked;
    for (const char *name : {"rej_kom_m", "rej_auto_m", "rej_zerk_m"}) {
        if (window.action(QString::fromLatin1(name))->isChecked())
            checked << QString::fromLatin1(name);
    }
    return checked;
}
} // namespace

// Runs the start-up sequence against a fresh program folder per test and checks which files,
// windows, boxes and state each step leaves behind.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyFolderAsksForBotNumbers();
    void unreadableDistributionListIsNoFirstStart();
    void countsSetFromAssignmentsAtStart();
    void uncleanEndDeletesChatFiles_data();
    void uncleanEndDeletesChatFiles();
    void noAgreementShowsTheAgreementWindow();
    void unreadableAgreementEndsWithoutFirstStart();
    void settingsAppliedInOrder();
    void missingSettingsKeepDesignState();
    void storedLoginLogsInBySelf();
    void undecodableStoredNumberLeavesLoginUsable();
    void tutorial_data();
    void tutorial();
    void windowsOpenedAtStart_data();
    void windowsOpenedAtStart();
    void blacklistPurge_data();
    void blacklistPurge();
    void autoMessagesArmTheirTimer();
    void questionAnsweredLater_data();
    void questionAnsweredLater();
    void startWindowFollowsTheSequence();
    void firstStartShowsTheBoxBeforeTheWindows();
    void tutorialFromTheStartKeepsTheKeyboard_data();
    void tutorialFromTheStartKeepsTheKeyboard();

private:
    // A folder past steps 1 to 3: bot numbers, clean exit, agreement accepted.
    void prepareRunnableFolder(bool tutorialDone = true);

    // Owns the temporary program folder, the recorded dialogs and the recorded sound; it is
    // created anew before each test and dropped after it.
    std::unique_ptr<StartupFixture> m_f;
};

void tst_Startup::init()
{
    // Qt calls init before every test function, so no test sees files or boxes left by another.
    m_f = std::make_unique<StartupFixture>();
}

void tst_Startup::cleanup()
{
    // Destroying the fixture here removes the folder before the next test creates its own.
    m_f.reset();
}

// The tutorial marker is written with spaces around the 1 because the marker is read trimmed;
// leaving it out makes the run ask the first-start tutorial question.
void tst_Startup::prepareRunnableFolder(bool tutorialDone)
{
    m_f->write(DistributionList::FilePath, "2 222222 secret 0\r\n");
    m_f->write(StartupSequence::CleanExitFile, "1\r\n");
    m_f->write(Agreement::MarkerPath, "1\r\n");
    if (tutorialDone)
        m_f->write(Tutorial::MarkerPath, " 1 \r\n");
}

void tst_Startup::emptyFolderAsksForBotNumbers()
{
    BotApplication bot;

    // With no distribution list the run stops at the first step but still reports an outcome
    // instead of failing.
    QCOMPARE(bot.run(), StartupSequence::Outcome::NoDistributionList);

    QCOMPARE(m_f->dialogs.shown.size(), 1);
    const RecordingDialogs::Shown box = m_f->dialogs.shown.first();
    QCOMPARE(box.title, QStringLiteral("Ощибка"));
    QCOMPARE(box.text,
             QStringLiteral("Бот с версии 1.9 является многономерным. Теперь для входа нужно не только "
                            "ввести номер главно бота, но и как минимум 1 второстепенный."));
    QCOMPARE(box.icon, Dialogs::Icon::Information);
    auto *settings =
        qobject_cast<SettingsWindow *>(bot.mainWindow().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    // Of the eight settings pages, only the one for the bot numbers is visible, so the operator
    // lands where the missing numbers are entered.
    QCOMPARE(settings->pages().size(), 8);
    for (QWidget *page : settings->pages())
        QCOMPARE(page->isVisibleTo(settings), page->objectName() == QStringLiteral("UserControl51"));
    // The login window still comes up as the start window.
    QVERIFY(bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    // Nothing else happened: no folder, no marker touched.
    QCOMPARE(QDir(m_f->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_Startup::unreadableDistributionListIsNoFirstStart()
{
    prepareRunnableFolder();
    // Something that is there but cannot be read: a FIFO (unreadable even for root).
    const QString list = m_f->path(DistributionList::FilePath);
    QVERIFY(QFile::remove(list));
    // The list is replaced by a FIFO so that the path exists but cannot be read as a regular file;
    // mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);

    BotApplication bot;
    // A list that exists but cannot be read does not stop the run, unlike a missing one.
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);

    // Reported to the operator (a notice that names the file), never the first-start box.
    bool reported = false;
    for (const RecordingDialogs::Shown &box : std::as_const(m_f->dialogs.shown)) {
        // Any box carrying the first-start title fails the test, and QVERIFY2 prints that box's
        // text.
        QVERIFY2(box.title != QStringLiteral("Ощибка"), qPrintable(box.text));
        // Only a warning whose text names the list's path counts as the report.
        reported = reported || (box.icon == Dialogs::Icon::Warning && box.text.contains(list));
    }
    QVERIFY(reported);
    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    // Left as it was: not rewritten as an empty list.
    struct stat info
    {
    };
    // stat confirms that the path is still a FIFO, so the run neither replaced nor rewrote it.
    QCOMPARE(::stat(QFile::encodeName(list).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

// A count an earlier run left wrong (its rewrite failed while the assignment line was
// written) is set from the assignment lines before any user comes, and the operator told.
void tst_Startup::countsSetFromAssignmentsAtStart()
{
    prepareRunnableFolder();
    // The stored counts are 10 and 0, while the assignment file has one line for slot 2 and two
    // for slot 3, so the counts must become 1 and 2.
    m_f->write(DistributionList::FilePath, "2 222222 secret 10\r\n3 333333 other 0\r\n");
    m_f->write(QStringLiteral("\\Настройки\\Распределение_online.txt"), "2 5001\r\n3 5002\r\n3 5003\r\n");

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);

    QCOMPARE(m_f->bytes(DistributionList::FilePath), QByteArray("2 222222 secret 1\r\n3 333333 other 2\r\n"));
    int reports = 0;
    for (const RecordingDialogs::Shown &box : std::as_const(m_f->dialogs.shown))
        reports += box.text.contains(m_f->path(DistributionList::FilePath)) ? 1 : 0;
    // Exactly one box names the list's path, so the correction is reported once, not once per
    // slot.
    QCOMPARE(reports, 1);
}

// Chat files are deleted unless the clean-exit marker exists and reads 1 after trimming; a missing
// marker, a 0 and an empty file all count as an unclean end.
void tst_Startup::uncleanEndDeletesChatFiles_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("writeMarker");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("no marker") << QByteArray() << false << true;
    QTest::newRow("clean exit") << QByteArray("1\r\n") << true << false;
    QTest::newRow("printed one") << QByteArray(" 1 \r\n") << true << false;
    QTest::newRow("zero") << QByteArray("0\r\n") << true << true;
    QTest::newRow("empty") << QByteArray() << true << true;
}

void tst_Startup::uncleanEndDeletesChatFiles()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, writeMarker);
    QFETCH(bool, deleted);
    prepareRunnableFolder();
    if (writeMarker)
        m_f->write(StartupSequence::CleanExitFile, marker);
    else
        QVERIFY(TextFile::remove(StartupSequence::CleanExitFile));
    // A file in the same folder that is not on the deletion list; it must survive every row.
    const QString other = QStringLiteral("\\Подпрограммы\\Чат_настройки.txt");
    for (const QString &file : {ChatList, Room, Queue, other})
        m_f->write(file, "x\r\n");

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);

    for (const QString &file : {ChatList, Room, Queue})
        QCOMPARE(m_f->exists(file), !deleted);
    QVERIFY(m_f->exists(other));
    // In every row the run removes the clean-exit marker, whatever it held.
    QVERIFY(!m_f->exists(StartupSequence::CleanExitFile));
}

void tst_Startup::noAgreementShowsTheAgreementWindow()
{
    m_f->write(DistributionList::FilePath, "2 222222 secret 0\r\n");
    // The agreement marker reads 0 and no clean-exit marker is written, so step 2 deletes the chat
    // list before step 3 stops at the agreement.
    m_f->write(Agreement::MarkerPath, "0\r\n");
    m_f->write(ChatList, "x\r\n");
    m_f->write(SettingsFile, "SaveRejim=2\r\n");

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::AgreementShown);

    QWidget *agreement = bot.mainWindow().findWindow(QLatin1String(AgreementWindow::RosterKey));
    QVERIFY(agreement);
    QVERIFY(agreement->isVisible());
    QCOMPARE(agreement->windowModality(), Qt::ApplicationModal);
    // The written SaveRejim=2 never reaches the state, because the settings are applied only after
    // the agreement step.
    QCOMPARE(bot.state().agreementAccepted, quint8(0));
    // Step 2 ran, nothing after step 3 did.
    QVERIFY(!m_f->exists(ChatList));
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Логи")));
    QVERIFY(bot.state().botMode.isEmpty());
    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    // The agreement window is the only thing shown: no message box is recorded.
    QVERIFY(m_f->dialogs.shown.isEmpty());
}

void tst_Startup::unreadableAgreementEndsWithoutFirstStart()
{
    m_f->write(DistributionList::FilePath, "2 222222 secret 0\r\n");
    // A FIFO cannot be read as a file, whoever runs the test.
    const QString agreement = m_f->path(Agreement::MarkerPath);
    // A FIFO at the agreement path makes the marker present but unreadable.
    QCOMPARE(::mkfifo(QFile::encodeName(agreement).constData(), 0600), 0);

    BotApplication bot;
    int ends = 0;
    // The end-program hook only counts calls, so the test process is not ended; QTRY_COMPARE then
    // waits for the call to arrive through the event loop.
    bot.exitSequence().setEndProgram([&ends] { ++ends; });
    QCOMPARE(bot.run(), StartupSequence::Outcome::Unreadable);
    QTRY_COMPARE(ends, 1);

    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(AgreementWindow::RosterKey)));
    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    // The FIFO is still there and is still not a regular file, so the run did not replace it.
    QVERIFY(QFileInfo(agreement).isFile() == false && QFileInfo::exists(agreement));
    bool told = false;
    // told is set by each matching box in turn, so the last message that names the path must carry
    // the unreadable title.
    for (const RecordingDialogs::Shown &box : m_f->dialogs.shown) {
        if (box.kind == RecordingDialogs::Kind::Message && box.text.contains(agreement))
            told = box.title == StartupSequence::UnreadableTitle;
    }
    QVERIFY(told);
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Логи")));
}

// The settings mix a blank line, a bare key and AutoUpdate twice, so the check covers order,
// repeats and skipped lines together.
void tst_Startup::settingsAppliedInOrder()
{
    prepareRunnableFolder();
    m_f->write(SettingsFile,
               "SaveStatus=0\r\nPlaySounds=0\r\nAutoUpdate=1\r\n\r\nReConnect=1\r\nHideTray=0\r\n"
               "IntervalConnect=10\r\nAutoEnter\r\nSaveRejim=2\r\nAutoUpdate=1\r\n");

    // The sequence alone: what it leaves, before the program hands it on.
    BotApplication bot;
    ProgramState state;
    RecordingSteps steps;
    // The sequence is built directly with its own state and recording steps, so what it leaves can
    // be checked apart from BotApplication.
    StartupSequence startup(bot.mainWindow(), bot.session(), state, steps);
    const QStringList &effects = steps.effects;
    QCOMPARE(startup.run(), StartupSequence::Outcome::Completed);

    // AutoUpdate=1 appears twice and runs the update check each time; the tray step comes last
    // even though HideTray precedes the second AutoUpdate line, so it runs after the lines are
    // read.
    QCOMPARE(effects, (QStringList{"update", "update", "tray"}));
    QCOMPARE(m_f->sound.played, QStringList{m_f->path(QStringLiteral("\\Sounds\\sndStartup.wav"))});
    // SaveStatus=0 leaves the zap_st_m action unchecked, which is checked when no settings file
    // exists.
    QVERIFY(!bot.mainWindow().action(QStringLiteral("zap_st_m"))->isChecked());
    QCOMPARE(state.reconnectInterval, qint16(10));
    // The bare AutoEnter line carries no value, so auto-login stays off.
    QCOMPARE(state.autoEnterOn, quint8(0));
    QCOMPARE(state.botMode, QStringLiteral("2"));
    QCOMPARE(modeMarks(bot.mainWindow()), QStringList{"rej_auto_m"});
    // HideTray=0 is the value that turns hiding after login on.
    QVERIFY(state.hideAfterLogin);
    for (const QString &folder : StartupSequence::DataFolders)
        QVERIFY2(TextFile::folderExists(folder), qPrintable(folder));
    // No auto-login was asked for, so no slot is claimed.
    QCOMPARE(startup.autoLoginSlot(), 0);
}

void tst_Startup::missingSettingsKeepDesignState()
{
    prepareRunnableFolder();
    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    // Without a settings file the state keeps its initial values and the window its initial marks:
    // no mode, rej_kom_m and zap_st_m checked, no reconnect interval, no hiding and no sound.
    QVERIFY(bot.state().botMode.isEmpty());
    QCOMPARE(modeMarks(bot.mainWindow()), QStringList{"rej_kom_m"});
    QVERIFY(bot.mainWindow().action(QStringLiteral("zap_st_m"))->isChecked());
    QCOMPARE(bot.state().reconnectInterval, qint16(0));
    QVERIFY(!bot.state().hideAfterLogin);
    QVERIFY(m_f->sound.played.isEmpty());
}

void tst_Startup::storedLoginLogsInBySelf()
{
    OscarServer server;
    server.addAccount(Bot, BotPassword.toLatin1());
    // The server listens on a port of its own choosing; the settings below point Server and Port
    // at it.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    prepareRunnableFolder();
    m_f->write(SettingsFile,
               QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\nAutoEnter=1\r\nAutoICQNumber=%2\r\n"
                              "AutoPassword=%3\r\n")
                   .arg(server.loginPort())
                   .arg(scrambledNumber(Bot.toLongLong()), scrambledPassword(BotPassword))
                   .toLatin1());

    BotApplication bot;
    QSignalSpy signedOn(&bot.session(), &IcqSession::signedOn);
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);

    QCOMPARE(bot.session().mainUin(), Bot.toInt());
    QCOMPARE(bot.session().mainPassword(), BotPassword);
    // The stored login is used in slot 1, and the same number and password become the session's
    // main login.
    QCOMPARE(bot.startup().autoLoginSlot(), 1);
    QWidget *login = bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    QCOMPARE(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit))->text(), Bot);
    QCOMPARE(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::PasswordEdit))->text(),
             BotPassword);
    // While the automatic login runs, the login button and both fields are disabled, so the
    // operator cannot start a second login.
    for (const char *control : {LoginWindow::Controls::LoginButton, LoginWindow::Controls::NumberEdit,
                                LoginWindow::Controls::PasswordEdit})
        QVERIFY(!login->findChild<QWidget *>(QString::fromLatin1(control))->isEnabled());

    // The login goes over the network to the local server, so the test waits up to Timeout for the
    // server to see the bot online and for signedOn to arrive once.
    QTRY_VERIFY_WITH_TIMEOUT(server.isOnline(Bot), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(signedOn.size(), 1, Timeout);
    // The signal's first argument is the slot that signed on, here 1.
    QCOMPARE(signedOn.first().first().toInt(), 1);
}

void tst_Startup::undecodableStoredNumberLeavesLoginUsable()
{
    prepareRunnableFolder();
    // An empty AutoICQNumber cannot be decoded, so auto-login stays switched on but no slot is
    // used.
    m_f->write(SettingsFile, "AutoEnter=1\r\nAutoICQNumber=\r\nAutoPassword=0113\r\n");
    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    QCOMPARE(bot.state().autoEnterOn, quint8(1));
    QCOMPARE(bot.startup().autoLoginSlot(), 0);
    QVERIFY(bot.session().slot(1).loginUin.isEmpty());
    QWidget *login = bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
    QVERIFY(login);
    // Because no login was started, the button and the number field stay usable for a manual
    // login.
    QVERIFY(login->findChild<QPushButton *>(QLatin1String(LoginWindow::Controls::LoginButton))->isEnabled());
    QVERIFY(login->findChild<QLineEdit *>(QLatin1String(LoginWindow::Controls::NumberEdit))->isEnabled());
}

// answer -1 means no question is queued and none is expected; mode is the botMode the run ends
// with, and markerAfter is the tutorial marker's bytes afterwards.
void tst_Startup::tutorial_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("answer"); // -1 no question expected
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("tutorialOpen");
    QTest::addColumn<QByteArray>("markerAfter");

    // On a first start the mode becomes 1 whatever the answer, overriding the SaveRejim=3 written
    // below; a Yes leaves no marker, and a No writes a done marker and shows one notice.
    QTest::newRow("first start, yes")
        << QByteArray() << int(Dialogs::Button::Yes) << "1" << true << QByteArray();
    QTest::newRow("first start, no") << QByteArray() << int(Dialogs::Button::No) << "1" << false
                                     << QByteArray(" 1 \r\n");
    // A marker reading 0 still asks the question and is left unchanged.
    QTest::newRow("unfinished tutorial")
        << QByteArray("0\r\n") << int(Dialogs::Button::Yes) << "1" << true << QByteArray("0\r\n");
    // A done marker skips the question, so the mode from the settings file stays 3.
    QTest::newRow("tutorial done") << QByteArray(" 1 \r\n") << -1 << "3" << false << QByteArray(" 1 \r\n");
}

void tst_Startup::tutorial()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, answer);
    QFETCH(QString, mode);
    QFETCH(bool, tutorialOpen);
    QFETCH(QByteArray, markerAfter);
    prepareRunnableFolder(false);
    // Rows with an empty marker leave the file absent, as on a first start.
    if (!marker.isEmpty())
        m_f->write(Tutorial::MarkerPath, marker);
    m_f->write(SettingsFile, "SaveRejim=3\r\n");
    if (answer >= 0)
        m_f->dialogs.queueButton(Dialogs::Button(answer));

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);

    QList<RecordingDialogs::Shown> expected;
    if (answer >= 0) {
        expected.append({RecordingDialogs::Kind::Message, QStringLiteral("Помощь"),
                         QStringLiteral("Вы запустили программу в первый раз. Хотите ли Вы пройти обучение?"),
                         Dialogs::Icon::Question, Dialogs::Buttons::YesNo, QString()});
    }
    if (Dialogs::Button(answer) == Dialogs::Button::No) {
        expected.append(
            {RecordingDialogs::Kind::Notify, QStringLiteral("Обучение"),
             QStringLiteral("Если Вы захотите пройти обучение, нажмите на меню 'О программе', далее "
                            "нажмите 'Пройти обучение'"),
             Dialogs::Icon::Information, Dialogs::Buttons::Ok, QString()});
    }
    QCOMPARE(m_f->dialogs.shown.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_f->dialogs.shown.at(i).kind, expected.at(i).kind);
        QCOMPARE(m_f->dialogs.shown.at(i).title, expected.at(i).title);
        QCOMPARE(m_f->dialogs.shown.at(i).text, expected.at(i).text);
        QCOMPARE(m_f->dialogs.shown.at(i).icon, expected.at(i).icon);
        // Buttons are compared only for questions; for notices only kind, title, text and icon are
        // checked.
        if (expected.at(i).kind == RecordingDialogs::Kind::Message)
            QCOMPARE(m_f->dialogs.shown.at(i).buttons, expected.at(i).buttons);
    }
    QCOMPARE(bot.state().botMode, mode);
    // The check marks follow the mode the tutorial sets.
    QCOMPARE(modeMarks(bot.mainWindow()), QStringList{mode == "1" ? "rej_kom_m" : "rej_zerk_m"});
    QCOMPARE(bool(bot.mainWindow().findWindow(QLatin1String(TutorialWindow::RosterKey))), tutorialOpen);
    QCOMPARE(m_f->bytes(Tutorial::MarkerPath), markerAfter);
}

void tst_Startup::windowsOpenedAtStart_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QStringList>("opened");

    // Each line of the auto-open file enables, by position, the window at the same index of
    // AutoOpenWindows, with spaces trimmed: lines one and three open the settings and blacklist
    // windows.
    QTest::newRow("first and third") << QByteArray(" 1 \r\n 0 \r\n 1 \r\n") << true
                                     << QStringList{SettingsWindow::RosterKey, BlacklistWindow::RosterKey};
    QTest::newRow("missing file") << QByteArray() << false << QStringList{};
    QTest::newRow("all nine") << QByteArray("1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n") << true
                              << StartupSequence::AutoOpenWindows;
    // A ninth line without a line end still counts and opens the last window, the user list.
    QTest::newRow("last only, no line end")
        << QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n1") << true << QStringList{UserListWindow::RosterKey};
}

void tst_Startup::windowsOpenedAtStart()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, writeFile);
    QFETCH(QStringList, opened);
    prepareRunnableFolder();
    if (writeFile)
        m_f->write(AutoOpenSettings::FilePath, file);

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    for (const QString &window : StartupSequence::AutoOpenWindows)
        QCOMPARE(bool(bot.mainWindow().findWindow(window)), opened.contains(window));
}

namespace {
// Builds the expected notice text from the counts of expired and malformed lines.
QString report(int expired, int malformed)
{
    return UserBlacklist::purgeReport({expired, malformed});
}
} // namespace

void tst_Startup::blacklistPurge_data()
{
    // Each line holds a number, an until date and a reason separated by :^:. A date before or on
    // today goes and counts as expired; a missing or empty date goes and counts as malformed; a
    // date that cannot be read stays and is not reported.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("report");

    // Today is 10.12.2026.
    QTest::newRow("tomorrow stays, yesterday goes")
        << QByteArray("111:^:11.12.2026:^:спам\r\n222:^:09.12.2026:^:мат\r\n")
        << QByteArray("111:^:11.12.2026:^:спам\r\n") << report(1, 0);
    QTest::newRow("today goes") << QByteArray("111:^:10.12.2026\r\n333:^:01.01.2027\r\n")
                                << QByteArray("333:^:01.01.2027\r\n") << report(1, 0);
    // Nothing kept: the file goes, so no empty line stops the ban check before a later ban.
    QTest::newRow("empty until goes") << QByteArray("111:^::^:x\r\n222\r\n") << QByteArray() << report(0, 2);
    QTest::newRow("unreadable date stays")
        << QByteArray("111:^:навсегда:^:x\r\n222:^:31.02.2026\r\n")
        << QByteArray("111:^:навсегда:^:x\r\n222:^:31.02.2026\r\n") << QString();
    // When no line stays the file is removed, as in the empty-date row.
    QTest::newRow("all past") << QByteArray("111:^:1.1.2000\r\n") << QByteArray() << report(1, 0);
    // A file holding only a line end is removed without any notice.
    QTest::newRow("single line end goes") << QByteArray("\r\n") << QByteArray() << QString();
}

void tst_Startup::blacklistPurge()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    prepareRunnableFolder();
    // The content is written through TextFile, so the Cyrillic reasons are stored the way the
    // program reads them.
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, QString::fromUtf8(before)));

    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    if (after.isEmpty())
        QVERIFY(!TextFile::exists(UserBlacklist::FilePath));
    else
        QCOMPARE(TextFile::readAll(UserBlacklist::FilePath), QString::fromUtf8(after));
    // How many went is told without a blocking box.
    QFETCH(QString, report);
    QStringList told;
    for (const RecordingDialogs::Shown &box : std::as_const(m_f->dialogs.shown)) {
        if (box.notifyKind == QStringLiteral("blacklist purge")) {
            QCOMPARE(box.kind, RecordingDialogs::Kind::Notify);
            told.append(box.text);
        }
    }
    // Only notices with the purge kind are collected; there must be none when nothing was counted,
    // otherwise exactly one with the report text.
    QCOMPARE(told, report.isEmpty() ? QStringList() : QStringList{report});
}

void tst_Startup::autoMessagesArmTheirTimer()
{
    prepareRunnableFolder();
    // The file's header is the interval 600 and the random flag 1, then the message text.
    m_f->write(AutoMessages::FilePath, "600\r\n1\r\nПривет\r\n");
    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    NamedTimer *timer = TestTimers::named(bot.mainWindow().timers(), QStringLiteral("auto_soob"));
    QVERIFY(timer->isEnabled());
    // The timer ticks every second whatever the header says.
    QCOMPARE(timer->interval(), 1000);
    // The header is the chat's to read, at its ticks.
    const AutoMessages::File header = AutoMessages::read();
    QCOMPARE(header.interval(), std::optional<int>(600));
    QVERIFY(header.random());
}

void tst_Startup::questionAnsweredLater_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void tst_Startup::questionAnsweredLater()
{
    QFETCH(bool, yes);
    prepareRunnableFolder(false);
    m_f->write(AutoOpenSettings::FilePath, "0\r\n1\r\n");
    BotApplication bot;
    // With this switch the tutorial question is a real, non-blocking message box instead of a
    // recorded one.
    bot.setQuestionsWithoutBlocking(true);

    // The sequence does not wait for the operator: it has run to its end.
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    // The second line of the auto-open file has already opened the send-message window while the
    // question is still waiting.
    QVERIFY(bot.mainWindow().findWindow(QLatin1String(SendMessageWindow::RosterKey)));
    QMessageBox *box = openQuestion();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), StartupSequence::TutorialTitle);
    QCOMPARE(box->text(), StartupSequence::TutorialText);
    // No marker is written until the operator answers.
    QVERIFY(!m_f->exists(Tutorial::MarkerPath));

    QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    QTRY_VERIFY(!openQuestion());
    QCOMPARE(bool(bot.mainWindow().findWindow(QLatin1String(TutorialWindow::RosterKey))), yes);
    QCOMPARE(m_f->exists(Tutorial::MarkerPath), !yes);
    // Only a No adds a recorded notice; the real question box is never recorded in the fixture's
    // dialogs.
    QCOMPARE(m_f->dialogs.shown.size(), yes ? 0 : 1);
}

void tst_Startup::startWindowFollowsTheSequence()
{
    // The same folder serves both runs; the inner scope destroys the first application before the
    // second is created.
    prepareRunnableFolder();
    {
        BotApplication bot;
        QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
        QVERIFY(bot.mainWindow().isVisible());
        QVERIFY(bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    }
    QVERIFY(TextFile::remove(Agreement::MarkerPath));
    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::AgreementShown);
    // When the run stops at the agreement, the main window stays hidden and only the agreement
    // window is shown.
    QVERIFY(!bot.mainWindow().isVisible());
    QVERIFY(bot.mainWindow().findWindow(QLatin1String(AgreementWindow::RosterKey)));
}

void tst_Startup::firstStartShowsTheBoxBeforeTheWindows()
{
    WaitingDialogs waiting;
    // WaitingDialogs keeps the answer instead of giving it; the scope guard puts the fixture's
    // dialogs back on every way out of the test, including a failed check.
    Dialogs::setInstance(&waiting);
    const auto restoreDialogs = qScopeGuard([this] { Dialogs::setInstance(&m_f->dialogs); });
    BotApplication bot;
    QCOMPARE(bot.run(), StartupSequence::Outcome::NoDistributionList);
    QCOMPARE(waiting.shown.size(), 1);
    QCOMPARE(waiting.shown.first().title, QStringLiteral("Ощибка"));
    QCOMPARE(waiting.waiting.size(), 1);
    // Nothing behind the box while the operator reads it.
    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(!bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));

    // Answering the stored box with Ok is what opens the settings and login windows and shows the
    // main window.
    waiting.waiting.first()(Dialogs::Button::Ok);
    auto *settings =
        qobject_cast<SettingsWindow *>(bot.mainWindow().findWindow(QLatin1String(SettingsWindow::RosterKey)));
    QVERIFY(settings);
    QCOMPARE(settings->visiblePage()->objectName(), QStringLiteral("UserControl51"));
    QVERIFY(bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    QVERIFY(bot.mainWindow().isVisible());
}

void tst_Startup::tutorialFromTheStartKeepsTheKeyboard_data()
{
    QTest::addColumn<bool>("answeredLater");
    QTest::newRow("answered at once") << false;
    QTest::newRow("answered later") << true;
}

// Whether the question is answered at once by the fixture or later by a click, the tutorial must
// end up as the active MDI subwindow holding keyboard focus, with the login window also open.
void tst_Startup::tutorialFromTheStartKeepsTheKeyboard()
{
    QFETCH(bool, answeredLater);
    prepareRunnableFolder(false);
    BotApplication bot;
    if (answeredLater)
        bot.setQuestionsWithoutBlocking(true);
    QCOMPARE(bot.run(), StartupSequence::Outcome::Completed);
    bot.mainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bot.mainWindow()));
    if (answeredLater) {
        QMessageBox *box = nullptr;
        // The double parentheses keep the assignment inside the condition that QTRY_VERIFY retries
        // until a box is found.
        QTRY_VERIFY((box = openQuestion()));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_VERIFY(!openQuestion());
        // The window manager hands the main window the keyboard back once the box is gone.
        bot.mainWindow().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bot.mainWindow()));
    }
    QWidget *tutorial = nullptr;
    QTRY_VERIFY((tutorial = bot.mainWindow().findWindow(QLatin1String(TutorialWindow::RosterKey))));
    QVERIFY(bot.mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey)));
    // The tutorial is compared through its parent widget, the MDI subwindow that wraps it.
    QTRY_COMPARE(bot.mainWindow().mdiArea()->activeSubWindow(), tutorial->parentWidget());
    QTRY_VERIFY(QApplication::focusWidget() && tutorial->isAncestorOf(QApplication::focusWidget()));
}

// The tests create widgets and message boxes, so they need a full QApplication.
QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
