// The auto-mailing of the whole program on the local OSCAR server: a list and a range
// mailed from the main bot, paced, while another user is answered in between, and a
// mailing stopped midway.
#include "app/botapplication.h"
#include "connectionwindows/login_window.h"
#include "core/namedtimer.h"
#include "files/distributionlist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "records/automailing.h"
#include "recordwindows/automailing_window.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/namedtimers.h"
#include "support/onlinebot.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"
#include "support/typing.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
using namespace OnlineProgram;

// The mailing text every test here sends and compares with what arrives; it is Cyrillic, so what
// reaches the reader is compared as non-ASCII text end to end.
const QString Text = QStringLiteral("Новости бота: всё работает");

// Builds count consecutive decimal numbers starting at first: numbers(500001, 3) gives "500001",
// "500002", "500003"; a count of zero or less gives an empty list.
QStringList numbers(int first, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(QString::number(first + i));
    return result;
}

// Presses a point six pixels from the left edge at half the height, inside a radio button's
// indicator area, instead of the widget centre that QTest would pick by default.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
} // namespace

// Each test function gets a fresh set of objects from init: a program home, recording dialogs, a
// local OSCAR server with its accounts, and a bot logged in to that server. cleanup drops them all
// again.
class tst_AutoMailingOnline : public QObject
{
    Q_OBJECT
private slots:
    // Builds the pieces in dependency order: the home first, the dialog hook before anything can
    // show a box, the server and its accounts before the bot that logs in to it.
    void init();
    // Undoes init in reverse order: the bot goes before the server it is connected to, and the
    // dialog hook is cleared before the home goes.
    void cleanup();

    void listMailingIsPacedAnswersInBetweenAndStops();
    void rangeMailingReachesEveryNumber();
    void closingTheWindowEndsTheMailing();

private:
    // The bot's texts to these numbers on the server, in order: number and time.
    QStringList mailedTo(const QStringList &targets) const;
    // Opens the mailing window the way the operator does, through the main window's menu action,
    // and finds it under its roster key.
    AutoMailingWindow *openMailing();

    // Recreated for every test, so no files from one test reach the next.
    std::unique_ptr<ProgramHome> m_home;
    // Records every box shown and answers input prompts from a queue; the tests read its shown
    // list.
    RecordingDialogs m_dialogs;
    // The local server; it routes the bot's messages and keeps them for mailedTo and textsSent.
    std::unique_ptr<OscarServer> m_server;
    // The bot under test, logged in to m_server by init.
    std::unique_ptr<BotApplication> m_bot;
};

void tst_AutoMailingOnline::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    // Reset so that boxes recorded in an earlier test are not counted in this one.
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_server = std::make_unique<OscarServer>();
    // Six accounts for the list test (500001 to 500006) and four for the range tests (600001 to
    // 600004); a mailing can only reach numbers registered here.
    for (const QString &uin : numbers(500001, 6) + numbers(600001, 4))
        m_server->addAccount(uin, "pw");
    // Must succeed before the bot is made and logs in below.
    QVERIFY(serveBotAndUser(*m_server));
    m_bot = std::make_unique<BotApplication>();
    // From here on every test starts with the bot online.
    OnlineProgram::logIn(*m_bot, *m_server);
}

void tst_AutoMailingOnline::cleanup()
{
    m_bot.reset();
    m_server.reset();
    Dialogs::setInstance(nullptr);
    m_home.reset();
}

AutoMailingWindow *tst_AutoMailingOnline::openMailing()
{
    m_bot->mainWindow().action(QStringLiteral("pod_auto_ras"))->trigger();
    // qobject_cast gives null if nothing is registered under the key or the window is of another
    // type; every caller checks the result with QVERIFY.
    return qobject_cast<AutoMailingWindow *>(
        m_bot->mainWindow().findWindow(QLatin1String(AutoMailingWindow::RosterKey)));
}

QStringList tst_AutoMailingOnline::mailedTo(const QStringList &targets) const
{
    QStringList result;
    // Keeps the server's order and any duplicates, so a number mailed twice shows up twice and a
    // comparison with the target list fails.
    for (const RoutedMessage &message : m_server->messagesSentBy(Bot)) {
        if (targets.contains(message.to))
            result.append(message.to);
    }
    return result;
}

void tst_AutoMailingOnline::listMailingIsPacedAnswersInBetweenAndStops()
{
    // Milliseconds between two mailed messages; the same value sets the lower bound for the pacing
    // check at the end.
    constexpr int Pause = 400;
    const QStringList subscribers = numbers(500001, 6);
    // What is no number is passed over.
    QStringList file = subscribers;
    // After both inserts the file reads: 500001, an empty line, 500002, a name, 500003, 500004,
    // 500005, 500006, which is eight lines.
    file.insert(1, QString());
    file.insert(3, QStringLiteral("Вася"));
    QVERIFY(TextFile::writeLines(SubscriberList::FilePath, file));
    // The list rows that hold the six subscribers in those eight lines; the selection check after
    // the stop indexes this list by the number sent.
    const QList<int> rows = {0, 2, 4, 5, 6, 7};

    // The first subscriber is online and reads the mailing; the user writes to the bot.
    OscarPeer reader;
    // Catches the first mailed message once the reader's account is online.
    QSignalSpy read(&reader, &OscarPeer::messageReceived);
    reader.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), subscribers.first(), "pw");
    OscarPeer user;
    QSignalSpy answered(&user, &OscarPeer::messageReceived);
    user.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), User, "userpw");
    // Both peers must be online before the mailing starts, or the reader could miss the first
    // message.
    QTRY_VERIFY_WITH_TIMEOUT(reader.isOnline() && user.isOnline(), Timeout);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> mailedAt;
    QObject watching; // ends the connection with this function
    // Records the time each bot message to a subscriber is routed. The lambda captures locals by
    // reference, so its context object is a local that lives only as long as they do.
    connect(m_server.get(), &OscarServer::messageRouted, &watching,
            [&](const QString &from, const QString &to, const QByteArray &) {
                if (from == Bot && subscribers.contains(to))
                    mailedAt.append(clock.elapsed());
            });

    AutoMailingWindow *form = openMailing();
    QVERIFY(form);
    auto *sendButton = control<QPushButton>(form, AutoMailingWindow::Controls::SendButton);
    // The view shows all eight lines of the file, the empty one and the name included, not only
    // the six numbers.
    QCOMPARE(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)->model()->rowCount(),
             file.size());
    // Set before Send, so every gap in this mailing uses it.
    form->setPause(Pause);
    click(control<QRadioButton>(form, AutoMailingWindow::Controls::ListOption));
    typeInto(control<QPlainTextEdit>(form, AutoMailingWindow::Controls::TextEdit), Text);
    QTest::mouseClick(sendButton, Qt::LeftButton);
    // No box and a disabled Send button: the mailing was accepted and is running.
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!sendButton->isEnabled());

    // The reader is the first subscriber, so the first message it gets must come from the bot and
    // carry exactly the typed text.
    QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), Timeout);
    QCOMPARE(read.first().at(0).toString(), Bot);
    QCOMPARE(read.first().at(1).toString(), Text);

    // Between two messages the bot answers whoever writes to it.
    bool mailingRanAtAnswer = false;
    // Connected after the answered spy, so it runs when the answer arrives and records whether the
    // mailing was still running at that moment.
    connect(&user, &OscarPeer::messageReceived, this,
            [&] { mailingRanAtAnswer = form->mailing().isRunning(); });
    QVERIFY(user.sendText(Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), Timeout);
    // The answer came while the mailing was running, so answering did not wait for the mailing to
    // end.
    QVERIFY(mailingRanAtAnswer);

    // The operator stops it: no later message goes out.
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::StopButton), Qt::LeftButton);
    // The stop takes effect within the click: the mailing is not running and Send is enabled again
    // right after it.
    QVERIFY(!form->mailing().isRunning());
    QVERIFY(sendButton->isEnabled());
    const qint64 sent = form->mailing().sentCount();
    // At least the reader's message went out, and with a pause of this length not all six went out
    // before the stop.
    QVERIFY2(sent >= 1 && sent < subscribers.size(), qPrintable(QString::number(sent)));
    // The total counts only the six numbers, not the eight lines of the file.
    QCOMPARE(control<QProgressBar>(form, AutoMailingWindow::Controls::ProgressBar)->format(),
             QStringLiteral("%1 из 6").arg(sent));
    // The selection shows the subscriber last mailed to.
    QCOMPARE(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)->currentIndex().row(),
             rows.at(int(sent - 1)));

    // An answer takes longer than a pause: had a message been due, it would be there by now.
    answered.clear();
    // This second exchange is the wait: by the time its answer arrives, a message due after the
    // stop would already have been routed.
    QVERIFY(user.sendText(Bot, QStringLiteral("ещё раз")));
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), Timeout);
    // The mailed numbers are exactly the first sent subscribers, in file order, and nothing went
    // to the empty line or to the name.
    QCOMPARE(mailedTo(subscribers), subscribers.mid(0, int(sent)));
    QCOMPARE(mailedAt.size(), int(sent));
    // Paced: the timer may fire a few percent early.
    for (int i = 1; i < mailedAt.size(); ++i)
        QVERIFY2(mailedAt.at(i) - mailedAt.at(i - 1) >= Pause * 9 / 10,
                 qPrintable(QString::number(mailedAt.at(i) - mailedAt.at(i - 1))));
    // No box at any point, neither for the skipped lines nor for the stop.
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_AutoMailingOnline::rangeMailingReachesEveryNumber()
{
    const QStringList range = numbers(600001, 4);
    AutoMailingWindow *form = openMailing();
    QVERIFY(form);
    // The range needs no subscriber.
    QCOMPARE(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)->model()->rowCount(), 0);
    // A short pause so that four messages finish well within the timeout.
    form->setPause(30);
    click(control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption));
    typeInto(control<QPlainTextEdit>(form, AutoMailingWindow::Controls::TextEdit), Text);
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::FromBox), range.first());
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::ToBox), range.last());
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::SendButton), Qt::LeftButton);
    QVERIFY(m_dialogs.shown.isEmpty());
    // This mailing ends by itself after the last number in the range.
    QTRY_VERIFY_WITH_TIMEOUT(!form->mailing().isRunning(), Timeout);
    QCOMPARE(form->mailing().sentCount(), qint64(4));
    // Retried, because the server may still be routing the last message when the window already
    // counts it.
    QTRY_COMPARE_WITH_TIMEOUT(mailedTo(range), range, Timeout);
    for (const QString &number : range)
        QCOMPARE(textsSent(*m_server, Bot, number), QStringList({Text}));
    // After the end, the label and the progress bar still show the last number and the full count.
    QCOMPARE(control<QLabel>(form, AutoMailingWindow::Controls::CurrentNumberLabel)->text(), range.last());
    QCOMPARE(control<QProgressBar>(form, AutoMailingWindow::Controls::ProgressBar)->format(),
             QStringLiteral("4 из 4"));
    QCOMPARE(control<QProgressBar>(form, AutoMailingWindow::Controls::ProgressBar)->value(), 4);
    // Send is enabled again once the mailing has run to its end.
    QVERIFY(control<QPushButton>(form, AutoMailingWindow::Controls::SendButton)->isEnabled());
}

void tst_AutoMailingOnline::closingTheWindowEndsTheMailing()
{
    const QStringList range = numbers(600001, 4);
    OscarPeer user;
    QSignalSpy answered(&user, &OscarPeer::messageReceived);
    user.logIn(QStringLiteral("127.0.0.1"), m_server->loginPort(), User, "userpw");
    QTRY_VERIFY_WITH_TIMEOUT(user.isOnline(), Timeout);

    AutoMailingWindow *form = openMailing();
    QVERIFY(form);
    // A pause long enough that closing comes before all four numbers are reached.
    form->setPause(400);
    click(control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption));
    typeInto(control<QPlainTextEdit>(form, AutoMailingWindow::Controls::TextEdit), Text);
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::FromBox), range.first());
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::ToBox), range.last());
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::SendButton), Qt::LeftButton);
    // Waits only until the first message has been routed, then counts how many went out before the
    // close.
    QTRY_VERIFY_WITH_TIMEOUT(!mailedTo(range).isEmpty(), Timeout);
    const qsizetype sent = mailedTo(range).size();
    // Cleared so that the only box counted below is the one the close brings.
    m_dialogs.shown.clear();
    // Closes the container of the mailing window; close() returns false if the close is refused.
    QVERIFY(form->parentWidget()->close());
    // The window must leave the roster, not merely be hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!m_bot->mainWindow().findWindow(QLatin1String(AutoMailingWindow::RosterKey)),
                             Timeout);
    // The operator is told the mailing stopped, and how far it got.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.shown.size(), 1, Timeout);
    QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Notify);
    const QString told = m_dialogs.shown.first().text;
    // Takes the notice text up to its first "%1": for a template "X%1Y" the head is "X"; with no
    // "%1" indexOf gives -1 and left(-1) gives the whole text.
    const QString head = AutoMailingWindow::ClosedDuringMailing.left(
        AutoMailingWindow::ClosedDuringMailing.indexOf(QLatin1String("%1")));
    // The notice must end with the range size; here that is " из 4.".
    QVERIFY2(told.startsWith(head) && told.endsWith(QStringLiteral(" из %1.").arg(range.size())),
             qPrintable(told));

    // An answer takes longer than a pause: a message still due would be there by now.
    QVERIFY(user.sendText(Bot, QStringLiteral("привет")));
    QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), Timeout);
    // Only the messages routed before the close went out; closing ended the mailing.
    QCOMPARE(mailedTo(range), range.mid(0, int(sent)));
}

QTEST_MAIN(tst_AutoMailingOnline)
#include "tst_automailingonline.moc"
