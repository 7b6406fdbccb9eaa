// The whole program on the local OSCAR server, users writing to the bot: a ban added in
// the blacklist window refuses the user's next message and its delete serves him again;
// the statistics, the log and the user list show what the users wrote; a message sent
// by hand arrives with its copies.
#include "app/botapplication.h"
#include "app/startup.h"
#include "core/datetexts.h"
#include "core/namedtimer.h"
#include "files/agreement.h"
#include "files/distributionlist.h"
#include "files/userblacklist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "records/messagelogmodel.h"
#include "records/operatormessage.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/day_chart.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "settings/tutorial.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"
#include "support/typing.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace {
using OnlineProgram::Bot;
using OnlineProgram::logIn;
using OnlineProgram::Timeout;
using OnlineProgram::User;
const QString Other = QStringLiteral("535353");

// The bot, its secondary bot and two users on the local server.
bool serveBotAndUsers(OscarServer &server)
{
    // Other's account is added first, and the return value comes from serveBotAndUser alone.
    server.addAccount(Other, "otherpw");
    return OnlineProgram::serveBotAndUser(server);
}

// A user on the local server: his messages to the bot, and what the bot answers him.
class User_
{
public:
    // The spy is built in the initializer list, before logIn starts, so the bot's first messages
    // are recorded too. This needs m_peer declared before m_received, because members are
    // initialized in declaration order.
    User_(const OscarServer &server, const QString &uin, const QByteArray &password)
        : m_received(&m_peer, &OscarPeer::messageReceived)
    {
        m_peer.logIn(QStringLiteral("127.0.0.1"), server.loginPort(), uin, password);
    }
    // Online, and handed over by the main bot to the bot that serves him.
    bool online()
    {
        // The && stops at the wait, so no message is sent unless the peer is online. The
        // greeting's answer also sets m_bot to the bot that served him, so later calls to ask
        // reach that bot.
        return QTest::qWaitFor([this] { return m_peer.isOnline(); }, Timeout) &&
               ask(QStringLiteral("привет")) != QStringLiteral("<no answer>");
    }
    // Writes to the bot (first the main bot, then whichever bot answered last) and
    // waits for its answer; "<no answer>" when none came.
    QString ask(const QString &text)
    {
        // Clearing before sending makes the first recorded message the answer to this text, not an
        // earlier message.
        m_received.clear();
        m_peer.sendText(m_bot, text);
        if (!QTest::qWaitFor([this] { return !m_received.isEmpty(); }, Timeout))
            return QStringLiteral("<no answer>");
        // Each recorded entry holds the signal's arguments: the sender at 0 and the text at 1.
        // Keeping the sender sends the next ask to whichever bot answered, such as the bot he was
        // handed over to.
        m_bot = m_received.first().at(0).toString();
        return m_received.first().at(1).toString();
    }
    // Waits up to Timeout for count messages, then returns everything recorded even if fewer came,
    // so callers check the size themselves.
    QList<QList<QVariant>> waitForMessages(int count)
    {
        [[maybe_unused]] const bool arrived =
            QTest::qWaitFor([&] { return m_received.size() >= count; }, Timeout);
        return m_received;
    }
    // Called before a send, so waitForMessages counts only what arrives after it.
    void clear() { m_received.clear(); }

private:
    OscarPeer m_peer;
    QSignalSpy m_received;
    // Starts at the main bot; each answer in ask replaces it with the sender.
    QString m_bot = Bot;
};

void click(QAbstractButton *button)
{
    // A click on a disabled button does nothing, so this fails at the button rather than at some
    // later check.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

bool pick(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    // Clicks the centre of the first exactly matching item, as a user would. The result is true
    // only if that click left the item selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return found.first()->isSelected();
}

QStringList items(const QListWidget *list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result.append(list->item(row)->text());
    return result;
}

// The same for a list view over a model.
QStringList items(const QListView *list)
{
    QStringList result;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        result.append(list->model()->index(row, 0).data().toString());
    return result;
}
} // namespace

// Every test gets a new program home, local server and bot through init and cleanup, so no file,
// account or window carries over from one test to the next.
class tst_RecordWindowsOnline : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void banFromTheWindowRefusesTheNextMessage();
    void banAfterAPurgeThatKeptNothingHoldsAtOnce();
    void windowsShowWhatUsersWrote();
    void messageByHandArrivesWithItsCopies();

private:
    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<BotApplication> m_bot;
};

void tst_RecordWindowsOnline::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    // A fresh recorder, with an empty shown list, is installed as the global dialogs, so boxes are
    // recorded instead of shown.
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_server = std::make_unique<OscarServer>();
    // The accounts exist before the bot is created and logs in.
    QVERIFY(serveBotAndUsers(*m_server));
    m_bot = std::make_unique<BotApplication>();
    // Only in this test are the files written and the full run() done before logIn. The blacklist
    // holds one ban dated 01.01.2000, already ended, which gives the start-up purge something to
    // drop.
    if (QTest::currentTestFunction() == QByteArrayView("banAfterAPurgeThatKeptNothingHoldsAtOnce")) {
        // The whole start-up runs, its purge over a blacklist of ended bans only.
        QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, QStringLiteral("1:^:01.01.2000:^:old\r\n")));
        // These marker files are written before run(); the test then requires run() to end with
        // Completed.
        QVERIFY(TextFile::writeAll(StartupSequence::CleanExitFile, QStringLiteral("1\r\n")));
        QVERIFY(TextFile::writeAll(Agreement::MarkerPath, QStringLiteral("1\r\n")));
        QVERIFY(TextFile::writeAll(Tutorial::MarkerPath, QStringLiteral(" 1 \r\n")));
        QCOMPARE(m_bot->run(), StartupSequence::Outcome::Completed);
    }
    logIn(*m_bot, *m_server);
}

void tst_RecordWindowsOnline::cleanup()
{
    // The bot is destroyed while the server it is logged into still exists. The dialog instance is
    // unset before the home that the other objects used goes away.
    m_bot.reset();
    m_server.reset();
    Dialogs::setInstance(nullptr);
    m_home.reset();
}

void tst_RecordWindowsOnline::banFromTheWindowRefusesTheNextMessage()
{
    // online() already sends one greeting, so this second ask goes to the bot that served him.
    // served keeps the normal answer for the comparison after the ban is deleted.
    User_ user(*m_server, User, "userpw");
    QVERIFY(user.online());
    const QString served = user.ask(QStringLiteral("привет"));
    QVERIFY(served != QStringLiteral("<no answer>"));

    MainWindow &main = m_bot->mainWindow();
    // The action opens the blacklist window, which is then found by its roster key.
    main.action(QStringLiteral("cher_m"))->trigger();
    auto *list = qobject_cast<BlacklistWindow *>(main.findWindow(QLatin1String(BlacklistWindow::RosterKey)));
    QVERIFY(list);
    auto *entriesView = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
    click(control<QPushButton>(list, BlacklistWindow::Controls::AddButton));
    auto *entry =
        qobject_cast<BlacklistEntryWindow *>(main.findWindow(QLatin1String(BlacklistEntryWindow::RosterKey)));
    QVERIFY(entry);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), User);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox), QStringLiteral("флуд"));
    // The until text is read from the entry window as it stands before saving; the refusal must
    // repeat it verbatim.
    const QString until = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text();
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QCOMPARE(entriesView->model()->rowCount(), 1);

    // The refusal is two CRLF-separated lines: the ban's end date and its reason.
    QCOMPARE(user.ask(QStringLiteral("привет")),
             QStringLiteral("Вы забанены до: ") + until + QStringLiteral("\r\nПричина бана: флуд"));

    // Deleted in the window, the ban is gone and the user is served again.
    QTest::mouseClick(entriesView->viewport(), Qt::LeftButton, {},
                      entriesView->visualRect(entriesView->model()->index(0, 0)).center());
    // Row 0 was selected by the click above; removing it leaves the view empty.
    click(control<QPushButton>(list, BlacklistWindow::Controls::RemoveButton));
    QCOMPARE(entriesView->model()->rowCount(), 0);
    // Once the ban is gone, the answer equals the one he got before the ban.
    QCOMPARE(user.ask(QStringLiteral("привет")), served);
}

void tst_RecordWindowsOnline::banAfterAPurgeThatKeptNothingHoldsAtOnce()
{
    // The program went through its whole start-up over a blacklist of ended bans only
    // (see init()).
    QVERIFY(!TextFile::exists(UserBlacklist::FilePath));
    // Looks for a recorded Notify box whose text is the purge report built from {1, 0}.
    const auto told = std::find_if(m_dialogs.shown.cbegin(), m_dialogs.shown.cend(), [](const auto &box) {
        return box.kind == RecordingDialogs::Kind::Notify && box.text == UserBlacklist::purgeReport({1, 0});
    });
    QVERIFY(told != m_dialogs.shown.cend());

    // With the blacklist file already gone after the purge, a ban added now must refuse his very
    // first message.
    User_ user(*m_server, User, "userpw");
    QVERIFY(user.online());
    MainWindow &main = m_bot->mainWindow();
    main.action(QStringLiteral("cher_m"))->trigger();
    auto *list = qobject_cast<BlacklistWindow *>(main.findWindow(QLatin1String(BlacklistWindow::RosterKey)));
    QVERIFY(list);
    click(control<QPushButton>(list, BlacklistWindow::Controls::AddButton));
    auto *entry =
        qobject_cast<BlacklistEntryWindow *>(main.findWindow(QLatin1String(BlacklistEntryWindow::RosterKey)));
    QVERIFY(entry);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox), User);
    typeInto(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox), QStringLiteral("флуд"));
    const QString until = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text();
    click(control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton));
    QCOMPARE(user.ask(QStringLiteral("привет")),
             QStringLiteral("Вы забанены до: ") + until + QStringLiteral("\r\nПричина бана: флуд"));
}

void tst_RecordWindowsOnline::windowsShowWhatUsersWrote()
{
    MainWindow &main = m_bot->mainWindow();
    // The user list is opened before anyone writes, so it starts empty and must update while it is
    // open. The QTRY checks poll until Timeout.
    main.action(QStringLiteral("spis_pols_m"))->trigger();
    auto *users = qobject_cast<UserListWindow *>(main.findWindow(QLatin1String(UserListWindow::RosterKey)));
    QVERIFY(users);
    auto *usersList = control<QListView>(users, UserListWindow::Controls::UsersList);
    QVERIFY(items(usersList).isEmpty());

    User_ user(*m_server, User, "userpw");
    User_ other(*m_server, Other, "otherpw");
    // The greetings sent by online() do not count: only the three asks below do, as the 3 expected
    // in the statistics and the log shows.
    QVERIFY(user.online());
    QVERIFY(other.online());
    QVERIFY(user.ask(QStringLiteral("первое")) != QStringLiteral("<no answer>"));
    QTRY_COMPARE_WITH_TIMEOUT(items(usersList), QStringList{User}, Timeout);
    QVERIFY(other.ask(QStringLiteral("чужое")) != QStringLiteral("<no answer>"));
    QVERIFY(user.ask(QStringLiteral("второе")) != QStringLiteral("<no answer>"));
    // Numbers appear in the order of their first message, not sorted: User wrote first.
    QTRY_COMPARE_WITH_TIMEOUT(items(usersList), QStringList({User, Other}), Timeout);

    // Today's date is used both as the expected line prefix and as the filter typed below.
    const QString today = DateTexts::dateText(QDate::currentDate());
    main.action(QStringLiteral("stat_Mm"))->trigger();
    auto *stats =
        qobject_cast<StatisticsWindow *>(main.findWindow(QLatin1String(StatisticsWindow::RosterKey)));
    QVERIFY(stats);
    QCOMPARE(control<QLabel>(stats, StatisticsWindow::Controls::RequestCountLabel)->text(),
             QStringLiteral("3"));
    QCOMPARE(items(control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList)),
             QStringList({User, Other}));
    // The chart's last day is today, holding all three requests.
    QCOMPARE(control<DayChart>(stats, StatisticsWindow::Controls::RequestsChart)->days().last().requests, 3);
    QVERIFY(pick(control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList), User));
    // With User picked in the numbers list, the button opens his messages window.
    click(control<QPushButton>(stats, StatisticsWindow::Controls::MessagesButton));
    auto *messages = qobject_cast<NumberStatisticsWindow *>(
        main.findWindow(QLatin1String(NumberStatisticsWindow::RosterKey)));
    QVERIFY(messages);
    auto *messagesView = control<QPlainTextEdit>(messages, NumberStatisticsWindow::Controls::MessagesView);
    // Only User's two messages appear, oldest first, each in the form "date - time - number :
    // text".
    const QStringList lines = messagesView->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(today + QStringLiteral(" - ")));
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" - ") + User + QStringLiteral(" : первое")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" - ") + User + QStringLiteral(" : второе")));
    // The filter by date and the exact time of the second message.
    const QString secondTime = lines.at(1).section(QStringLiteral(" - "), 1, 1);
    typeInto(control<QLineEdit>(messages, NumberStatisticsWindow::Controls::DayBox), today);
    typeInto(control<QLineEdit>(messages, NumberStatisticsWindow::Controls::TimeBox), secondTime);
    click(control<QPushButton>(messages, NumberStatisticsWindow::Controls::SearchButton));
    QVERIFY(messagesView->toPlainText().endsWith(QStringLiteral(" : второе")));
    // If both messages fall on the same time text, the first one also passes the filter. So the
    // absence of "первое" is required only when the times differ.
    QVERIFY(!messagesView->toPlainText().contains(QStringLiteral("первое")) ||
            lines.at(0).section(QStringLiteral(" - "), 1, 1) == secondTime);

    // The log, newest first, all of it and today's.
    main.action(QStringLiteral("log_m"))->trigger();
    auto *log = qobject_cast<LogWindow *>(main.findWindow(QLatin1String(LogWindow::RosterKey)));
    QVERIFY(log);
    auto *dayEdit = control<QLineEdit>(log, LogWindow::Controls::DayBox);
    // The log loads asynchronously; its text is read only after isLoading turns false.
    QTRY_VERIFY(!log->log().isLoading());
    // The log is split on CRLF and shown newest first: второе, чужое, первое.
    QStringList logged = log->log().text().split(QStringLiteral("\r\n"));
    QCOMPARE(logged.size(), 3);
    QVERIFY(logged.at(0).endsWith(User + QStringLiteral(" : второе")));
    QVERIFY(logged.at(1).endsWith(Other + QStringLiteral(" : чужое")));
    QVERIFY(logged.at(2).endsWith(User + QStringLiteral(" : первое")));
    typeInto(dayEdit, today);
    click(control<QPushButton>(log, LogWindow::Controls::ShowButton));
    QTRY_VERIFY(!log->log().isLoading());
    // Today's filter keeps all three rows; yesterday's, below, keeps none.
    QCOMPARE(control<QTreeView>(log, LogWindow::Controls::LogView)->model()->rowCount(), 3);
    dayEdit->clear();
    typeInto(dayEdit, DateTexts::dateText(QDate::currentDate().addDays(-1)));
    click(control<QPushButton>(log, LogWindow::Controls::ShowButton));
    QTRY_VERIFY(!log->log().isLoading());
    QCOMPARE(control<QTreeView>(log, LogWindow::Controls::LogView)->model()->rowCount(), 0);
}

void tst_RecordWindowsOnline::messageByHandArrivesWithItsCopies()
{
    User_ user(*m_server, User, "userpw");
    User_ other(*m_server, Other, "otherpw");
    QVERIFY(user.online());
    QVERIFY(other.online());
    // A contact list with one line: a name, User's number, then empty fields, all separated by
    // ":^:". The recipient box offers it as "number - name".
    QVERIFY(TextFile::writeAll("\\Списки пользователей\\Контакты.txt",
                               QStringLiteral("Вася:^:") + User + QStringLiteral(":^::^::^::^::^:\r\n")));

    MainWindow &main = m_bot->mainWindow();
    main.action(QStringLiteral("posl_m"))->trigger();
    auto *send =
        qobject_cast<SendMessageWindow *>(main.findWindow(QLatin1String(SendMessageWindow::RosterKey)));
    QVERIFY(send);
    auto *recipientBox = control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox);
    QCOMPARE(recipientBox->count(), 1);
    QCOMPARE(recipientBox->itemText(0), User + QStringLiteral(" - Вася"));
    recipientBox->setCurrentIndex(0);
    // The copies hold Other's number and a word that is not a number. After sending, the box shows
    // the text with a ";" added at the end.
    typeInto(control<QLineEdit>(send, SendMessageWindow::Controls::CopiesBox),
             Other + QStringLiteral("; мусор"));
    typeInto(control<QLineEdit>(send, SendMessageWindow::Controls::SubjectBox), QStringLiteral("Новости"));
    typeInto(control<QPlainTextEdit>(send, SendMessageWindow::Controls::MessageEdit),
             QStringLiteral("Бот работает\nкруглосуточно"));
    // The spy is connected before the click so that copiesDone cannot be missed. Both users'
    // records are cleared so that only the sent message is counted.
    QSignalSpy done(&send->sender(), &OperatorMessage::copiesDone);
    user.clear();
    other.clear();
    click(control<QPushButton>(send, SendMessageWindow::Controls::SendButton));
    // The window says where the message went.
    QCOMPARE(control<QLabel>(send, SendMessageWindow::Controls::SentStatusLabel)->text(),
             SendMessageWindow::SentText.arg(User));
    QCOMPARE(control<QLineEdit>(send, SendMessageWindow::Controls::CopiesBox)->text(),
             Other + QStringLiteral("; мусор;"));
    // The subject line comes first; the "\n" typed into the message arrives as "\r\n".
    const QString expected =
        QStringLiteral("Тема письма: Новости\r\nСообщение: Бот работает\r\nкруглосуточно");
    const QList<QList<QVariant>> toUser = user.waitForMessages(1);
    QCOMPARE(toUser.size(), 1);
    // The message comes from the main bot, not from the bot that served him.
    QCOMPARE(toUser.first().at(0).toString(), Bot);
    QCOMPARE(toUser.first().at(1).toString(), expected);
    // The copies may have gone out while the first message was awaited.
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), Timeout);
    const QList<QList<QVariant>> toOther = other.waitForMessages(1);
    QCOMPARE(toOther.size(), 1);
    QCOMPARE(toOther.first().at(0).toString(), Bot);
    QCOMPARE(toOther.first().at(1).toString(), expected);
}

QTEST_MAIN(tst_RecordWindowsOnline)
#include "tst_recordwindowsonline.moc"
