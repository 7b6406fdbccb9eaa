// The statistics, user list, log and send-message windows, driven through their
// controls inside the main window, over records the answer engine writes in the test.
#include "core/datetexts.h"
#include "engine/answerengine.h"
#include "records/messagelogmodel.h"
#include "records/messagerecords.h"
#include "records/operatormessage.h"
#include "recordwindows/calendar_window.h"
#include "recordwindows/day_chart.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "recordwindowsfixture.h"
#include "settings/supportcontacts.h"
#include "settingswindows/support_window.h"
#include "storage/generalsettings.h"
#include "support/controls.h"
#include "support/incomingmessage.h"
#include "support/typing.h"
#include "windowkit/windowkit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

// Each test slot starts from the fixture's fresh state, because QtTest calls init before and
// cleanup after every slot. The tests produce records only through write() and date them by
// setting m_clock first; the expectations show Start as 10.12.2026 10:00:00. Windows are opened
// either through a main-window action or through show<>, and their parts are found by their
// Controls keys. The tests drive those parts with click, typeInto and pick, then read the results
// back from labels, list models, text views and the dialogs the fixture records. Where a window
// refills later, QTRY macros poll until the change lands.
class tst_RecordWindows : public RecordWindowsFixture
{
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void statisticsOfTodayAndAnotherDay();
    void statisticsOpenNeedsAFullDate();
    void numberStatisticsFilterKeepsItsNumber();
    void userListGrowsWhileOpen();
    void userListOfAHundredThousandNumbers();
    void userListButtons();
    void logShowsAllOrOneDay();
    void largeLogOpensWhileTheWindowAnswers();
    void sendMessageOffersTheContacts();
    void supportTopicFillsTheSendMessageWindow();
    void sendWhileOfflineSaysItFailed();

private:
    // A message as the engine records it: the log line and the statistics.
    void write(const QString &uin, const QString &text)
    {
        // The fixture's message() builds the state. The log line is written from that state, and
        // the same state then goes to the engine. The tests depend on that engine pass for the
        // statistics counts and for the user list.
        MessageState state = message(uin, text);
        logMessage(state);
        m_bot->engine().processMessage(state);
    }
};

void tst_RecordWindows::statisticsOfTodayAndAnotherDay()
{
    // One message on 09.12.2026, the day before Start. The window then has one request on that day
    // and three on the day it shows first.
    m_clock.set(QDateTime(QDate(2026, 12, 9), QTime(12, 0)));
    write("111", "вчера");
    m_clock.set(Start);
    write("222", "привет");
    write("333", "здравствуй");
    write("222", "ещё раз");

    // Opening through the main window's action covers that wiring, and the window starts on the
    // clock's current day.
    main().action(QStringLiteral("stat_Mm"))->trigger();
    auto *stats = window<StatisticsWindow>(StatisticsWindow::RosterKey);
    QVERIFY(stats);
    auto *requestCount = control<QLabel>(stats, StatisticsWindow::Controls::RequestCountLabel);
    auto *numbersList = control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList);
    auto *openDayEdit = control<QLineEdit>(stats, StatisticsWindow::Controls::OpenDayBox);
    auto *messagesDayEdit = control<QLineEdit>(stats, StatisticsWindow::Controls::MessagesDayBox);
    QCOMPARE(stats->windowTitle(), QStringLiteral("Статистика за : 10.12.2026"));
    // All three requests of the day are counted, 222 twice. The numbers list and the hint label
    // only reach two, so 222 appears once in the list.
    QCOMPARE(requestCount->text(), QStringLiteral("3"));
    QCOMPARE(control<QLabel>(stats, StatisticsWindow::Controls::HintCountLabel)->text(), QStringLiteral("2"));
    QCOMPARE(items(numbersList), QStringList({"222", "333"}));
    // The open box holds the other day. It shows 09.12 while 10.12 is shown, and after 09.12 is
    // opened it holds 10.12.
    QCOMPARE(openDayEdit->text(), QStringLiteral("09.12.2026"));
    QCOMPARE(messagesDayEdit->text(), QStringLiteral("10.12.2026"));
    // The messages button stays disabled while no number is picked in the list.
    QVERIFY(!control<QPushButton>(stats, StatisticsWindow::Controls::MessagesButton)->isEnabled());
    // The chart: two weeks up to the shown day, yesterday's one request and today's three.
    const QList<StatisticsRecords::DayCount> days =
        control<DayChart>(stats, StatisticsWindow::Controls::RequestsChart)->days();
    // The chart always has ChartDays entries and ends on the shown day. The entry before the last
    // is 09.12, with its single request.
    QCOMPARE(days.size(), StatisticsWindow::ChartDays);
    QCOMPARE(days.last().date, QDate(2026, 12, 10));
    QCOMPARE(days.last().requests, 3);
    QCOMPARE(days.at(days.size() - 2).requests, 1);

    // Yesterday, typed in the box the window filled.
    click(control<QPushButton>(stats, StatisticsWindow::Controls::OpenButton));
    // The open button was clicked without editing, so the prefilled 09.12.2026 is the day that
    // opens.
    QCOMPARE(stats->windowTitle(), QStringLiteral("Статистика за : 09.12.2026"));
    QCOMPARE(requestCount->text(), QStringLiteral("1"));
    QCOMPARE(items(numbersList), QStringList({"111"}));
    QCOMPARE(openDayEdit->text(), QStringLiteral("10.12.2026"));
    QCOMPARE(messagesDayEdit->text(), QStringLiteral("09.12.2026"));
    // The chart follows the opened day, so its last entry is now 09.12 with one request.
    QCOMPARE(control<DayChart>(stats, StatisticsWindow::Controls::RequestsChart)->days().last().requests, 1);
    // The calendar fills the date of messages.
    click(control<QPushButton>(stats, StatisticsWindow::Controls::PickDateButton));
    auto *calendar = window<CalendarWindow>(CalendarWindow::RosterKey);
    QVERIFY(calendar && calendar->isVisible());
    control<QCalendarWidget>(calendar, CalendarWindow::Controls::Calendar)
        ->setSelectedDate(QDate(2026, 12, 1));
    calendar->pickSelectedDate();
    // The calendar fills the messages-day box, not the open box.
    QCOMPARE(messagesDayEdit->text(), QStringLiteral("01.12.2026"));

    // A day without statistics.
    openDayEdit->clear();
    // The box was cleared first, so the typed date replaces the prefilled one.
    typeInto(openDayEdit, QStringLiteral("01.01.2020"));
    click(control<QPushButton>(stats, StatisticsWindow::Controls::OpenButton));
    // An unknown day opens as zeros and an empty list, not as an error.
    QCOMPARE(requestCount->text(), QStringLiteral("0"));
    QCOMPARE(control<QLabel>(stats, StatisticsWindow::Controls::HintCountLabel)->text(), QStringLiteral("0"));
    QVERIFY(items(numbersList).isEmpty());
}

void tst_RecordWindows::statisticsOpenNeedsAFullDate()
{
    write("222", "привет");
    auto *stats = show<StatisticsWindow>(StatisticsWindow::RosterKey);
    control<QLineEdit>(stats, StatisticsWindow::Controls::OpenDayBox)->clear();
    // "9.12.26" has a one-digit day and a two-digit year.
    typeInto(control<QLineEdit>(stats, StatisticsWindow::Controls::OpenDayBox), QStringLiteral("9.12.26"));
    click(control<QPushButton>(stats, StatisticsWindow::Controls::OpenButton));
    // The short date empties the numbers list, yet the title and the request count still belong to
    // 10.12.2026.
    QVERIFY(items(control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList)).isEmpty());
    QCOMPARE(stats->windowTitle(), QStringLiteral("Статистика за : 10.12.2026"));
    QCOMPARE(control<QLabel>(stats, StatisticsWindow::Controls::RequestCountLabel)->text(),
             QStringLiteral("1"));
}

void tst_RecordWindows::numberStatisticsFilterKeepsItsNumber()
{
    // The message text has an embedded CRLF, to show how a second line is laid out.
    write("222", "утро\r\nвторая строка");
    // The same day at 21:30:05, so both of 222's messages fall on 10.12.2026.
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(21, 30, 5)));
    write("222", "вечер");
    write("333", "чужое");

    auto *stats = show<StatisticsWindow>(StatisticsWindow::RosterKey);
    QVERIFY(
        pick(control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList), QStringLiteral("222")));
    QVERIFY(control<QPushButton>(stats, StatisticsWindow::Controls::MessagesButton)->isEnabled());
    click(control<QPushButton>(stats, StatisticsWindow::Controls::MessagesButton));
    auto *messages = window<NumberStatisticsWindow>(NumberStatisticsWindow::RosterKey);
    QVERIFY(messages);
    auto *messagesView = control<QPlainTextEdit>(messages, NumberStatisticsWindow::Controls::MessagesView);
    auto *dayEdit = control<QLineEdit>(messages, NumberStatisticsWindow::Controls::DayBox);
    auto *searchButton = control<QPushButton>(messages, NumberStatisticsWindow::Controls::SearchButton);
    // The title names the number that was picked in the statistics window and the shown day.
    QCOMPARE(messages->windowTitle(), QStringLiteral("Статистика 222 за 10.12.2026"));
    // At opening, the second line of the first message follows on its own line, indented by one
    // space.
    QCOMPARE(messagesView->toPlainText(),
             QStringLiteral("10.12.2026 - 10:00:00 - 222 : утро\n вторая строка\n"
                            "10.12.2026 - 21:30:05 - 222 : вечер"));
    // The count is 2 because only 222's messages are counted; 333's message is left out.
    QCOMPARE(
        control<DayChart>(messages, NumberStatisticsWindow::Controls::MessagesChart)->days().last().requests,
        2);

    // The statistics window moves on to another number and day; the filter keeps 222.
    QVERIFY(
        pick(control<QListWidget>(stats, StatisticsWindow::Controls::NumbersList), QStringLiteral("333")));
    // Picking 333 in the statistics window leaves this window's number at 222.
    typeInto(dayEdit, QStringLiteral("10.12.2026"));
    click(searchButton);
    // A search lists only the first line of the two-line message, unlike the view at opening.
    QCOMPARE(messagesView->toPlainText(),
             QStringLiteral("10.12.2026 - 10:00:00 - 222 : утро\n10.12.2026 - 21:30:05 - 222 : вечер"));
    // Adding a time narrows the result to the message logged at exactly that second.
    typeInto(control<QLineEdit>(messages, NumberStatisticsWindow::Controls::TimeBox),
             QStringLiteral("21:30:05"));
    click(searchButton);
    QCOMPARE(messagesView->toPlainText(), QStringLiteral("10.12.2026 - 21:30:05 - 222 : вечер"));
    // An empty date box finds nothing.
    dayEdit->clear();
    click(searchButton);
    // With the day box empty, the search returns nothing, even though the time box is still
    // filled.
    QCOMPARE(messagesView->toPlainText(), QString());
    // The calendar fills the date box.
    click(control<QPushButton>(messages, NumberStatisticsWindow::Controls::PickDateButton));
    auto *calendar = window<CalendarWindow>(CalendarWindow::RosterKey);
    QVERIFY(calendar && calendar->isVisible());
    control<QCalendarWidget>(calendar, CalendarWindow::Controls::Calendar)
        ->setSelectedDate(QDate(2026, 12, 10));
    calendar->pickSelectedDate();
    // The calendar here fills this window's own day box.
    QCOMPARE(dayEdit->text(), QStringLiteral("10.12.2026"));
}

void tst_RecordWindows::userListGrowsWhileOpen()
{
    // Opened before any message exists, the list is empty, and both buttons stay disabled without
    // a selection.
    main().action(QStringLiteral("spis_pols_m"))->trigger();
    auto *users = window<UserListWindow>(UserListWindow::RosterKey);
    QVERIFY(users);
    QVERIFY(items(control<QListView>(users, UserListWindow::Controls::UsersList)).isEmpty());
    QVERIFY(!control<QPushButton>(users, UserListWindow::Controls::HistoryButton)->isEnabled());
    QVERIFY(!control<QPushButton>(users, UserListWindow::Controls::MessageButton)->isEnabled());

    write("111", "первый");
    // Taken in once the turn that recorded the message is over.
    QTRY_COMPARE_WITH_TIMEOUT(items(control<QListView>(users, UserListWindow::Controls::UsersList)),
                              QStringList({"111"}), 5000);
    // This selection is used to check that it survives the refill below.
    QVERIFY(pick(control<QListView>(users, UserListWindow::Controls::UsersList), QStringLiteral("111")));
    write("222", "второй");
    // A second message from 111 adds no row, so the list becomes 111 and 222 only.
    write("111", "снова");
    QTRY_COMPARE_WITH_TIMEOUT(items(control<QListView>(users, UserListWindow::Controls::UsersList)),
                              QStringList({"111", "222"}), 5000);
    // The selection outlives the refill, and so do the buttons.
    QVERIFY(control<QListView>(users, UserListWindow::Controls::UsersList)
                ->selectionModel()
                ->isSelected(
                    control<QListView>(users, UserListWindow::Controls::UsersList)->model()->index(0, 0)));
    QVERIFY(control<QPushButton>(users, UserListWindow::Controls::HistoryButton)->isEnabled());

    // Closed, it no longer follows; opened again, it reads the file afresh.
    close(UserListWindow::RosterKey);
    // Written while the window is closed, so only the next opening can show 333.
    write("333", "третий");
    users = show<UserListWindow>(UserListWindow::RosterKey);
    QCOMPARE(items(control<QListView>(users, UserListWindow::Controls::UsersList)),
             QStringList({"111", "222", "333"}));
}

void tst_RecordWindows::userListOfAHundredThousandNumbers()
{
    // The file holds the numbers 100000 to 199999, one per CRLF line. It is written straight to
    // UsersPath before the window opens.
    constexpr int Count = 100000;
    QByteArray file;
    for (int i = 0; i < Count; ++i)
        file += QByteArray::number(100000 + i) + "\r\n";
    QVERIFY(TextFile::writeBytes(Records::UsersPath, file));
    main().action(QStringLiteral("spis_pols_m"))->trigger();
    auto *users = window<UserListWindow>(UserListWindow::RosterKey);
    QVERIFY(users);
    auto *list = control<QListView>(users, UserListWindow::Controls::UsersList);
    const QAbstractItemModel *model = list->model();
    // One row per line, with the last row being 199999.
    QCOMPARE(model->rowCount(), Count);
    QCOMPARE(model->index(Count - 1, 0).data().toString(), QStringLiteral("199999"));
    QVERIFY(pick(list, QStringLiteral("100000")));

    // A burst of new numbers and a known one: the new ones at the end, in order.
    write("777", "раз");
    // 100005 is already in the file, so only 777 and 778 should add rows.
    write("100005", "снова");
    write("778", "два");
    // The count is Count + 2 because the known number adds nothing.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), Count + 2, 5000);
    QCOMPARE(model->index(Count, 0).data().toString(), QStringLiteral("777"));
    QCOMPARE(model->index(Count + 1, 0).data().toString(), QStringLiteral("778"));
    QVERIFY(list->selectionModel()->isSelected(model->index(0, 0)));
    // Only the new numbers are appended to the file, in arrival order and each with CRLF.
    QCOMPARE(TextFile::readBytes(Records::UsersPath), file + "777\r\n778\r\n");

    // Rewritten shorter meanwhile: read again whole, the selected number kept.
    QVERIFY(TextFile::writeBytes(Records::UsersPath, "100000\r\n5\r\n"));
    write("779", "три");
    // The next message makes the window read the file whole again, so it shows three rows instead
    // of appending to 100002.
    QTRY_COMPARE_WITH_TIMEOUT(items(list), QStringList({"100000", "5", "779"}), 5000);
    // 100000 is still row 0 and is still selected after the reread.
    QVERIFY(list->selectionModel()->isSelected(model->index(0, 0)));
}

void tst_RecordWindows::userListButtons()
{
    write("111", "сегодня");
    auto *users = show<UserListWindow>(UserListWindow::RosterKey);
    QVERIFY(pick(control<QListView>(users, UserListWindow::Controls::UsersList), QStringLiteral("111")));
    // The history button opens the per-number statistics for the picked number on the current day.
    click(control<QPushButton>(users, UserListWindow::Controls::HistoryButton));
    auto *messages = window<NumberStatisticsWindow>(NumberStatisticsWindow::RosterKey);
    QVERIFY(messages);
    QCOMPARE(messages->windowTitle(), QStringLiteral("Статистика 111 за 10.12.2026"));
    QCOMPARE(control<QPlainTextEdit>(messages, NumberStatisticsWindow::Controls::MessagesView)->toPlainText(),
             QStringLiteral("10.12.2026 - 10:00:00 - 111 : сегодня"));

    // The message button opens the send window with the picked number as its recipient.
    click(control<QPushButton>(users, UserListWindow::Controls::MessageButton));
    auto *send = window<SendMessageWindow>(SendMessageWindow::RosterKey);
    QVERIFY(send);
    QCOMPARE(control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox)->currentText(),
             QStringLiteral("111"));
}

void tst_RecordWindows::logShowsAllOrOneDay()
{
    // The last second of 09.12.2026, just before the test's day, which puts it on the edge of the
    // day filter.
    m_clock.set(QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59)));
    write("111", "вчера");
    m_clock.set(Start);
    write("222", "сегодня\r\nдве строки");
    main().action(QStringLiteral("log_m"))->trigger();
    auto *log = window<LogWindow>(LogWindow::RosterKey);
    QVERIFY(log);
    auto *dayEdit = control<QLineEdit>(log, LogWindow::Controls::DayBox);
    // The day box starts empty, and at opening the whole log is shown.
    QCOMPARE(dayEdit->text(), QString());
    QSignalSpy loaded(&log->log(), &MessageLogModel::loaded);
    // The log loads asynchronously, so the test polls until loading ends before reading the text.
    QTRY_VERIFY(!log->log().isLoading());
    // The newest line comes first. The second line of the 222 message keeps its CRLF and the
    // leading space.
    QCOMPARE(log->log().text(), QStringLiteral("10.12.2026 - 10:00:00 - 222 : сегодня\r\n две строки\r\n"
                                               "09.12.2026 - 23:59:59 - 111 : вчера"));
    // The message's second line is in its row.
    QCOMPARE(control<QTreeView>(log, LogWindow::Controls::LogView)->model()->rowCount(), 2);

    // A line logged after the window opened shows with the next filter.
    write("333", "новое");
    typeInto(dayEdit, QStringLiteral("10.12.2026"));
    click(control<QPushButton>(log, LogWindow::Controls::ShowButton));
    QTRY_VERIFY(!log->log().isLoading());
    // The 10.12 filter keeps both messages of that day, newest first, and drops the 09.12 line.
    QCOMPARE(log->log().text(), QStringLiteral("10.12.2026 - 10:00:00 - 333 : новое\r\n"
                                               "10.12.2026 - 10:00:00 - 222 : сегодня\r\n две строки"));
    dayEdit->clear();
    click(control<QPushButton>(log, LogWindow::Controls::ShowButton));
    QTRY_VERIFY(!log->log().isLoading());
    // Pressing Show with the box cleared gives no rows, unlike the empty box at opening, which
    // showed the whole log.
    QCOMPARE(control<QTreeView>(log, LogWindow::Controls::LogView)->model()->rowCount(), 0);
}

void tst_RecordWindows::largeLogOpensWhileTheWindowAnswers()
{
    QByteArray log;
    int lines = 0;
    while (log.size() < 3 * MessageLogModel::ChunkBytes) {
        log += (lines % 2 ? "09.12.2026" : "10.12.2026") + QByteArray(" - 9:05:07 - 111 : строка ") +
               QByteArray::number(lines) + "\r\n";
        ++lines;
    }
    QVERIFY(TextFile::writeBytes(Records::MessageLogPath, log));
    // Logged after the file is built, so this is the newest line.
    write("222", "свежее");

    auto *window = show<LogWindow>(LogWindow::RosterKey);
    QVERIFY(window);
    auto *logView = control<QTreeView>(window, LogWindow::Controls::LogView);
    // Open at once, the newest line on top, the rest still coming.
    QVERIFY(window->log().isLoading());
    QCOMPARE(logView->model()->index(0, 0).data().toString(),
             QStringLiteral("10.12.2026 - 10:00:00 - 222 : свежее"));
    // The day box and its button answer while the log loads.
    typeInto(control<QLineEdit>(window, LogWindow::Controls::DayBox), QStringLiteral("09.12.2026"));
    click(control<QPushButton>(window, LogWindow::Controls::ShowButton));
    // The timeout is 20 s because the whole multi-chunk file must finish loading.
    QTRY_VERIFY_WITH_TIMEOUT(!window->log().isLoading(), 20000);
    // Only the odd line numbers carry 09.12, and there are lines / 2 of them. For example, 7 lines
    // gives indices 1, 3 and 5, which is 3 rows. The 222 line is dated 10.12, so it is excluded.
    QCOMPARE(logView->model()->rowCount(), lines / 2);
    QCOMPARE(logView->model()->index(0, 0).data().toString(),
             QStringLiteral("09.12.2026 - 9:05:07 - 111 : строка 1"));
}

void tst_RecordWindows::sendMessageOffersTheContacts()
{
    // A contacts file with one line whose fields are separated by ":^:".
    QVERIFY(TextFile::writeAll("\\Списки пользователей\\Контакты.txt",
                               "Вася Пупкин:^:12345:^:+7:^:a@b:^:20:^:завод:^:дом\r\n"));
    main().action(QStringLiteral("posl_m"))->trigger();
    auto *send = window<SendMessageWindow>(SendMessageWindow::RosterKey);
    QVERIFY(send);
    auto *recipientBox = control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox);
    QCOMPARE(recipientBox->count(), 1);
    // The recipient item combines the second field, a dash and the first field.
    QCOMPARE(recipientBox->itemText(0), QStringLiteral("12345 - Вася Пупкин"));
    // No recipient is preselected, even though one contact is offered.
    QCOMPARE(recipientBox->currentText(), QString());
    QCOMPARE(control<QPushButton>(send, SendMessageWindow::Controls::SendButton)->text(),
             QStringLiteral("Отправить сообщение (я)"));
    // Without a message nothing goes and the copies box stays as typed.
    recipientBox->setCurrentIndex(0);
    typeInto(control<QLineEdit>(send, SendMessageWindow::Controls::CopiesBox), QStringLiteral("111"));
    click(control<QPushButton>(send, SendMessageWindow::Controls::SendButton));
    QCOMPARE(control<QLineEdit>(send, SendMessageWindow::Controls::CopiesBox)->text(), QStringLiteral("111"));
    // Nothing was sent: the copies box still reads 111 and no copy run has started.
    QVERIFY(!send->sender().copiesRunning());
}

void tst_RecordWindows::supportTopicFillsTheSendMessageWindow()
{
    // The support number is stored before the window opens, so the topic link can use it.
    QVERIFY(Addresses::setValues({{SupportContacts::SupportUin, QStringLiteral("123456789")}}));
    main().action(QStringLiteral("tech_m"))->trigger();
    auto *support = window<SupportWindow>(SupportWindow::RosterKey);
    QVERIFY(support);
    auto *topic = support->findChild<ClickLabel *>(QLatin1String(SupportWindow::Controls::GrammarTopicLink));
    QVERIFY(topic);
    // The click lands inside the label, near its left edge and at half its height.
    QTest::mouseClick(topic, Qt::LeftButton, {}, QPoint(3, topic->height() / 2));
    auto *send = window<SendMessageWindow>(SendMessageWindow::RosterKey);
    QVERIFY(send);
    // The topic fills the recipient with the stored support number, along with a fixed subject and
    // an opening line for the message.
    QCOMPARE(control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox)->currentText(),
             QStringLiteral("123456789"));
    QCOMPARE(control<QLineEdit>(send, SendMessageWindow::Controls::SubjectBox)->text(),
             QStringLiteral("Найдена грамматическая ошибка"));
    QCOMPARE(control<QPlainTextEdit>(send, SendMessageWindow::Controls::MessageEdit)->toPlainText(),
             QStringLiteral("Название окон(а) где найдена ошибка: "));
    // A draft without a message, taken through the window's typed side, keeps the text.
    auto *target = qobject_cast<MessageDraftTarget *>(static_cast<QWidget *>(send));
    QVERIFY(target);
    // The recipient and subject are replaced, while std::nullopt leaves the message edit as it
    // was.
    target->takeDraft({QStringLiteral("555"), QStringLiteral("Тема"), std::nullopt});
    QCOMPARE(control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox)->currentText(),
             QStringLiteral("555"));
    QCOMPARE(control<QLineEdit>(send, SendMessageWindow::Controls::SubjectBox)->text(),
             QStringLiteral("Тема"));
    QCOMPARE(control<QPlainTextEdit>(send, SendMessageWindow::Controls::MessageEdit)->toPlainText(),
             QStringLiteral("Название окон(а) где найдена ошибка: "));
}

void tst_RecordWindows::sendWhileOfflineSaysItFailed()
{
    // The bot is not logged in: neither the message nor its copy can go.
    main().action(QStringLiteral("posl_m"))->trigger();
    auto *send = window<SendMessageWindow>(SendMessageWindow::RosterKey);
    QVERIFY(send);
    // The recipient is typed as edit text, with no contacts file in this test.
    control<QComboBox>(send, SendMessageWindow::Controls::RecipientBox)->setEditText(QStringLiteral("12345"));
    typeInto(control<QLineEdit>(send, SendMessageWindow::Controls::CopiesBox), QStringLiteral("777"));
    typeInto(control<QPlainTextEdit>(send, SendMessageWindow::Controls::MessageEdit),
             QStringLiteral("привет"));
    // The spy is attached before the click so that a copiesDone emitted during the send is not
    // missed.
    QSignalSpy done(&send->sender(), &OperatorMessage::copiesDone);
    click(control<QPushButton>(send, SendMessageWindow::Controls::SendButton));
    // The test waits up to 20 s for the copy run to report that it finished.
    QVERIFY(done.wait(20000));
    // One non-blocking box: a second of the same kind is not raised while one is open.
    QVERIFY(!m_dialogs.shown.isEmpty());
    const RecordingDialogs::Shown box = m_dialogs.shown.first();
    QCOMPARE(box.kind, RecordingDialogs::Kind::Notify);
    // The first recorded box is a Notify warning whose text is SendFailed filled with the
    // recipient 12345.
    QCOMPARE(box.text, SendMessageWindow::SendFailed.arg(QStringLiteral("12345")));
    QCOMPARE(box.icon, Icon::Warning);
}

// QTEST_MAIN generates main() to run every private slot of the class. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_RecordWindows)
#include "tst_recordwindows.moc"
