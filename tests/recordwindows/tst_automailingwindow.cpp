// The auto-mailing window offline: its subscriber list and what it refuses to send.
#include "peoplewindowsfixture.h"
#include "recordwindows/automailing_window.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

// Drives the mailing window with no server: opening it, adding and deleting subscribers through
// its file, and the inputs for which Send starts nothing.
class tst_AutoMailingWindow : public PeopleWindowsFixture
{
    Q_OBJECT
private slots:
    // Each test starts from the fixture's fresh state and hands it back afterwards.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void opensFromTheMenuWithTheFile();
    void addAsksAndAppends();
    void addShowsOnlyWhatTheFileTook_data();
    void addShowsOnlyWhatTheFileTook();
    void deleteTakesEveryEqualEntry();
    void longLineShownCutDeletedWhole();
    void deletingTheLastSubscriberDeletesTheFile();
    void refusals_data();
    void refusals();
    void offlineMailingStopsAtTheFirstMessage();

private:
    // Path of the subscriber file, in the form the fixture's write and bytes helpers take.
    static inline const QString List = QStringLiteral("\\Подпрограммы\\Авторассылка.txt");
};

void tst_AutoMailingWindow::opensFromTheMenuWithTheFile()
{
    // A subscriber file with an empty middle line and CRLF line ends.
    QVERIFY(write(List, "555\r\n\r\n777\r\n"));
    auto *form = open<AutoMailingWindow>("pod_auto_ras", AutoMailingWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Авторассылка"));
    // Lines are shown as they stand; the empty line is kept as an empty row.
    QCOMPARE(items(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)),
             QStringList({"555", "", "777"}));
    QCOMPARE(control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption)->text(),
             QStringLiteral("Расслать по димапозону"));
    QCOMPARE(control<QRadioButton>(form, AutoMailingWindow::Controls::ListOption)->text(),
             QStringLiteral("Выслать из списка"));
    // On opening neither option is checked, so Send needs a choice first (see the "no option" row
    // of refusals).
    QVERIFY(!control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption)->isChecked());
    QVERIFY(!control<QRadioButton>(form, AutoMailingWindow::Controls::ListOption)->isChecked());
}

void tst_AutoMailingWindow::addAsksAndAppends()
{
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    auto *addButton = control<QPushButton>(form, AutoMailingWindow::Controls::AddButton);
    // The first click takes this queued answer and adds 555.
    m_dialogs.queueText(QStringLiteral("555"));
    QTest::mouseClick(addButton, Qt::LeftButton);
    // The first click asked for the number with this title and prompt.
    expectInput(AutoMailingWindow::AddTitle, AutoMailingWindow::AddPrompt);
    // Cancel gives an empty answer: nothing added.
    QTest::mouseClick(addButton, Qt::LeftButton);
    // Cleared so that only the third click's boxes are recorded.
    m_dialogs.shown.clear();
    m_dialogs.queueText(QStringLiteral("555"));
    QTest::mouseClick(addButton, Qt::LeftButton);
    // The same number again is accepted and appended after the first: duplicates are allowed.
    QCOMPARE(items(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)),
             QStringList({"555", "555"}));
    // The file is created with each line ending in CRLF, the last one included.
    QCOMPARE(bytes(List), QByteArray("555\r\n555\r\n"));
}

void tst_AutoMailingWindow::addShowsOnlyWhatTheFileTook_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("refuseWrites");
    QTest::addColumn<QString>("box");
    // Three ways an add can fail, each with its expected box: the disk takes no new file, the
    // number holds a line break, or it has a character Windows-1251 cannot store.
    QTest::newRow("disk refuses") << "555" << true << AutoMailingWindow::NotAdded;
    QTest::newRow("line break") << "555\r\n666" << false << AutoMailingWindow::NotStorable;
    QTest::newRow("outside Windows-1251") << "555é" << false << AutoMailingWindow::NotStorable;
}

void tst_AutoMailingWindow::addShowsOnlyWhatTheFileTook()
{
    QFETCH(QString, number);
    QFETCH(bool, refuseWrites);
    QFETCH(QString, box);
    // The file starts with one subscriber, which every row must leave in place.
    QVERIFY(write(List, "111\r\n"));
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    m_dialogs.queueText(number);
    {
        // The guard lives only inside this block, so the disk refuses writes for the Add click
        // alone.
        std::optional<FileProbe::NoNewFiles> refused;
        if (refuseWrites) {
            refused.emplace();
            // Without an active guard the row would not test a refused write at all.
            QVERIFY(refused->active());
        }
        QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::AddButton), Qt::LeftButton);
    }
    // Two boxes: the input prompt first, then the message that explains the refusal.
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(1).kind, RecordingDialogs::Kind::Message);
    QCOMPARE(m_dialogs.shown.at(1).text, box);
    // Neither the list nor the file took the refused number.
    QCOMPARE(items(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)),
             QStringList{"111"});
    QCOMPARE(bytes(List), QByteArray("111\r\n"));
}

void tst_AutoMailingWindow::deleteTakesEveryEqualEntry()
{
    // Two equal entries, and the last line has no CRLF.
    QVERIFY(write(List, "555\r\n111\r\n555\r\n222"));
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    // Nothing selected: nothing goes.
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(bytes(List), QByteArray("555\r\n111\r\n555\r\n222"));
    // Selects a row showing 555; both equal entries then go in a single delete.
    QVERIFY(
        pick(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList), QStringLiteral("555")));
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(items(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)),
             QStringList({"111", "222"}));
    // The rewritten file ends every line with CRLF, the last one too.
    QCOMPARE(bytes(List), QByteArray("111\r\n222\r\n"));
}

void tst_AutoMailingWindow::longLineShownCutDeletedWhole()
{
    // A single line of 300000 characters.
    const QByteArray huge(300000, '7');
    QVERIFY(write(List, "111\r\n" + huge + "\r\n222\r\n"));
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    auto *subscribersView = control<QListView>(form, AutoMailingWindow::Controls::SubscribersList);
    const QStringList shown = items(subscribersView);
    QCOMPARE(shown.size(), 3);
    // The row shows the first 1000 characters followed by an ellipsis (U+2026).
    QCOMPARE(shown.at(1), QString::fromLatin1(huge.left(1000)) + QChar(0x2026));
    // The row is picked by its cut text, yet the delete below removes the whole line from the
    // file.
    QVERIFY(pick(subscribersView, shown.at(1)));
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(items(subscribersView), QStringList({"111", "222"}));
    QCOMPARE(bytes(List), QByteArray("111\r\n222\r\n"));
}

void tst_AutoMailingWindow::deletingTheLastSubscriberDeletesTheFile()
{
    QVERIFY(write(List, "555\r\n"));
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    QVERIFY(
        pick(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList), QStringLiteral("555")));
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(control<QListView>(form, AutoMailingWindow::Controls::SubscribersList)->model()->rowCount(), 0);
    // "<missing>" here means the file was removed, not left empty.
    QCOMPARE(bytes(List), QByteArray("<missing>"));
}

void tst_AutoMailingWindow::refusals_data()
{
    // Each row fills the window and presses Send; the mailing must not start in any of them.
    QTest::addColumn<QByteArray>("subscribers");
    QTest::addColumn<QString>("option"); // "", "list" or "range"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("box"); // empty: no box
    // With no option chosen, Send does nothing and shows no box.
    QTest::newRow("no option") << QByteArray("555\r\n") << ""
                               << "Привет"
                               << ""
                               << ""
                               << "";
    // An empty byte array means no subscriber file is written at all.
    QTest::newRow("list without subscribers") << QByteArray() << "list"
                                              << "Привет"
                                              << ""
                                              << "" << AutoMailingWindow::NothingToSend;
    QTest::newRow("list without text") << QByteArray("555\r\n") << "list"
                                       << ""
                                       << ""
                                       << "" << AutoMailingWindow::NothingToSend;
    // Both bounds are valid here; only the missing text refuses the mailing.
    QTest::newRow("range without text") << QByteArray() << "range"
                                        << ""
                                        << "1"
                                        << "5" << AutoMailingWindow::NothingToSend;
    QTest::newRow("range bound not a number") << QByteArray() << "range"
                                              << "Привет"
                                              << "1"
                                              << "5x" << AutoMailingWindow::BadRange;
    QTest::newRow("range bound empty") << QByteArray() << "range"
                                       << "Привет"
                                       << ""
                                       << "5" << AutoMailingWindow::BadRange;
    // A range running backwards is refused without a box.
    QTest::newRow("range backwards") << QByteArray() << "range"
                                     << "Привет"
                                     << "105"
                                     << "95"
                                     << "";
}

void tst_AutoMailingWindow::refusals()
{
    QFETCH(QByteArray, subscribers);
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, box);
    // An empty byte array leaves the subscriber file absent.
    if (!subscribers.isEmpty())
        QVERIFY(write(List, subscribers));
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    // An empty option clicks neither radio button.
    if (option == QLatin1String("list"))
        click(control<QRadioButton>(form, AutoMailingWindow::Controls::ListOption));
    else if (option == QLatin1String("range"))
        click(control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption));
    typeInto(control<QPlainTextEdit>(form, AutoMailingWindow::Controls::TextEdit), text);
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::FromBox), from);
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::ToBox), to);
    QTest::mouseClick(control<QPushButton>(form, AutoMailingWindow::Controls::SendButton), Qt::LeftButton);
    // Rows with an empty box expect no box; the others expect one box with no title and no icon.
    if (box.isEmpty())
        QVERIFY(m_dialogs.shown.isEmpty());
    else
        expectBox(QString(), box, Icon::NoIcon);
    // Whatever the refusal, nothing runs and Send stays enabled.
    QVERIFY(!form->mailing().isRunning());
    QVERIFY(control<QPushButton>(form, AutoMailingWindow::Controls::SendButton)->isEnabled());
}

// The bot is not logged in: the first message cannot go, and the mailing says so and ends.
void tst_AutoMailingWindow::offlineMailingStopsAtTheFirstMessage()
{
    auto *form = show<AutoMailingWindow>(AutoMailingWindow::RosterKey);
    QVERIFY(form);
    auto *sendButton = control<QPushButton>(form, AutoMailingWindow::Controls::SendButton);
    click(control<QRadioButton>(form, AutoMailingWindow::Controls::RangeOption));
    typeInto(control<QPlainTextEdit>(form, AutoMailingWindow::Controls::TextEdit), QStringLiteral("Привет"));
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::FromBox), QStringLiteral("100"));
    typeInto(control<QLineEdit>(form, AutoMailingWindow::Controls::ToBox), QStringLiteral("102"));
    QTest::mouseClick(sendButton, Qt::LeftButton);
    // The mailing is running right after the click; the failure comes later, from the event loop.
    QVERIFY(form->mailing().isRunning());
    QVERIFY(!sendButton->isEnabled());
    // A generous wait, since the failure of the first send is only seen once the attempt has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(!form->mailing().isRunning(), 30000);
    QVERIFY(sendButton->isEnabled());
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Notify);
    // The notice names the first number of the range: the mailing ends there and shows one box
    // only, not one for each of the three numbers.
    QCOMPARE(m_dialogs.shown.first().text, AutoMailingWindow::SendFailed.arg(QStringLiteral("100")));
    // Nothing counts as sent, and the label shows no current number for a message that failed.
    QCOMPARE(form->mailing().sentCount(), qint64(0));
    QCOMPARE(control<QLabel>(form, AutoMailingWindow::Controls::CurrentNumberLabel)->text(), QString());
}

QTEST_MAIN(tst_AutoMailingWindow)
#include "tst_automailingwindow.moc"
