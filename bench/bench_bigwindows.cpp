// The contact book, send-message, user list and blacklist windows over files of 100 and
// of 100,000 lines: opening each window and each change the operator or the bot makes
// while it is open. For each it prints the longest stretch the event loop was kept from other work
// (a 0 ms timer's longest gap), which is how long the bot stalls. Not a timed test: it
// prints figures, and checks that each change reached the file and the list.
// Arguments: --quick: 100 and 2,000 lines, for the smoke run; --only contacts, send,
// users, newuser or blacklist: that window's cases alone.
#include "app/botapplication.h"
#include "core/programfolder.h"
#include "engine/answerengine.h"
#include "files/userblacklist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "records/contactbook.h"
#include "records/messagerecords.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/contactbook_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/user_list_window.h"
#include "setupwrite.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "threadcpu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::abort();
}

void writeFile(const QString &programPath, const std::function<QByteArray(int)> &line, int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += line(i) + "\r\n";
    Bench::must(bool(TextFile::writeBytes(programPath, bytes)));
    // A stamp of this very moment is not trusted: let it settle, so the windows read the
    // file as they would any file written a while ago.
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        const std::optional<Storage::Stamp> stamp = Storage::stampOf(TextFile::filePath(programPath));
        if (!stamp || !Storage::isRecent(*stamp) || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    // Nor what the layer kept of its own write of it: the file is read from disk, as at a
    // start.
    Storage::instance().invalidate(TextFile::filePath(programPath));
}

// The longest turn while a step ran, and the step's own turn.
struct Turns
{
    qint64 longestMs = 0;
    qint64 stepMs = 0;
    qint64 stepCpuMs = 0;
};

// Runs step in an event-loop turn of its own and the loop a while after it; the longest
// turn in that time, in ms.
Turns longestTurn(const std::function<void()> &step)
{
    qint64 longest = 0;
    qint64 own = 0;
    qint64 cpu = 0;
    QElapsedTimer gap;
    const auto turn = [&] { longest = std::max(longest, gap.restart()); };
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, turn);
    gap.start();
    ticker.start();
    QElapsedTimer running;
    QTimer::singleShot(0, [&] {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuMs();
        step();
        own = timer.elapsed();
        cpu = threadCpuMs() - cpuBefore;
        running.start();
    });
    // Until a while after the step: the paints and the work it queued, and the storage
    // layer's sync.
    while (!running.isValid() || running.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    turn();
    return {longest, own, cpu};
}

template<typename T> T *control(QWidget *window, const char *name)
{
    T *found = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        fail(name);
    return found;
}

// A click on the row, as the operator's: the windows enable their buttons on it.
void pickRow(QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPointF at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
    if (!view->selectionModel()->isSelected(index))
        fail("a click selects the row");
}

void report(const char *window, const char *step, int lines, const Turns &turns)
{
    std::printf("%-14s %-32s %7d lines  longest_turn_ms %4lld  (the step's own %lld, on the CPU %lld)\n",
                window, step, lines, static_cast<long long>(turns.longestMs),
                static_cast<long long>(turns.stepMs), static_cast<long long>(turns.stepCpuMs));
    std::fflush(stdout);
}

QByteArray contactLine(int i)
{
    return "Name " + QByteArray::number(i) + ":^:" + QByteArray::number(100000 + i) +
           ":^:+7 900 000 00 00:^:mail@example.org:^:30:^:work:^:street " + QByteArray::number(i);
}

void contactBook(BotApplication &bot, int lines)
{
    writeFile(ContactBook::FilePath, contactLine, lines);
    QWidget *book = nullptr;
    report("contact book", "open", lines, longestTurn([&] {
               book = bot.mainWindow().showWindow(QLatin1String(ContactBookWindow::RosterKey));
           }));
    auto *list = control<QAbstractItemView>(book, ContactBookWindow::Controls::ContactsList);
    if (list->model()->rowCount() != lines)
        fail("the contact book lists every contact");

    // Change: the row opened in the entry window, a box changed, saved.
    pickRow(list, lines / 2);
    control<QPushButton>(book, ContactBookWindow::Controls::ChangeButton)->click();
    QWidget *entry = bot.mainWindow().findWindow(QLatin1String(ContactEntryWindow::RosterKey));
    control<QLineEdit>(entry, ContactEntryWindow::Controls::PhoneBox)->setText(QStringLiteral("+7 1"));
    report("contact book", "change a contact (other length)", lines, longestTurn([&] {
               control<QPushButton>(entry, ContactEntryWindow::Controls::SaveButton)->click();
           }));
    control<QLineEdit>(entry, ContactEntryWindow::Controls::PhoneBox)->setText(QStringLiteral("+7 2"));
    report("contact book", "change a contact (same length)", lines, longestTurn([&] {
               control<QPushButton>(entry, ContactEntryWindow::Controls::SaveButton)->click();
           }));
    if (!TextFile::readLines(ContactBook::FilePath).at(lines / 2).contains(QStringLiteral(":^:+7 2:^:")))
        fail("the change reached the file");

    control<QPushButton>(book, ContactBookWindow::Controls::AddButton)->click();
    control<QLineEdit>(entry, ContactEntryWindow::Controls::FioBox)->setText(QStringLiteral("New one"));
    control<QLineEdit>(entry, ContactEntryWindow::Controls::NumberBox)->setText(QStringLiteral("555"));
    report("contact book", "add a contact", lines, longestTurn([&] {
               control<QPushButton>(entry, ContactEntryWindow::Controls::SaveButton)->click();
           }));
    if (list->model()->rowCount() != lines + 1)
        fail("the new contact is listed");

    pickRow(list, 1);
    report("contact book", "delete a contact", lines, longestTurn([&] {
               control<QPushButton>(book, ContactBookWindow::Controls::RemoveButton)->click();
           }));
    if (list->model()->rowCount() != lines)
        fail("the deleted contact left the list");
}

void sendMessage(BotApplication &bot, int lines)
{
    writeFile(ContactBook::FilePath, contactLine, lines);
    QWidget *window = nullptr;
    report("send message", "open", lines, longestTurn([&] {
               window = bot.mainWindow().showWindow(QLatin1String(SendMessageWindow::RosterKey));
           }));
    auto *box = control<QComboBox>(window, SendMessageWindow::Controls::RecipientBox);
    if (box->count() != lines)
        fail("the recipient box lists every contact");
    report("send message", "drop the list down", lines, longestTurn([&] { box->showPopup(); }));
    box->hidePopup();
    box->setCurrentIndex(lines / 2);
    if (!box->currentText().startsWith(QString::number(100000 + lines / 2) + QStringLiteral(" - Name")))
        fail("a contact is chosen");
}

// The first message after a start comes from a number the user list does not hold yet,
// while the user list window is open.
void newUser(BotApplication &bot, int lines)
{
    writeFile(
        Records::UsersPath, [](int i) { return QByteArray::number(100000 + i); }, lines);
    QWidget *users = bot.mainWindow().showWindow(QLatin1String(UserListWindow::RosterKey));
    auto *list = control<QAbstractItemView>(users, UserListWindow::Controls::UsersList);
    if (list->model()->rowCount() != lines)
        fail("the user list lists every number");
    report("user list", "first message, a new number", lines, longestTurn([&] {
               MessageState state;
               state.senderUin = QStringLiteral("999999");
               state.messageText = QStringLiteral("hi");
               if (!recordStatistics(state))
                   fail("a number not listed is new");
               Q_EMIT bot.engine().userListChanged();
           }));
    if (list->model()->rowCount() != lines + 1)
        fail("the new number is listed");
}

void userList(BotApplication &bot, int lines)
{
    writeFile(
        Records::UsersPath, [](int i) { return QByteArray::number(100000 + i); }, lines);
    QWidget *users = nullptr;
    report("user list", "open", lines, longestTurn([&] {
               users = bot.mainWindow().showWindow(QLatin1String(UserListWindow::RosterKey));
           }));
    auto *list = control<QAbstractItemView>(users, UserListWindow::Controls::UsersList);
    if (list->model()->rowCount() != lines)
        fail("the user list lists every number");
    pickRow(list, 0);
    // The first message since start reads the list once, to know who is new.
    report("user list", "first message, a listed number", lines, longestTurn([&] {
               MessageState state;
               state.senderUin = QStringLiteral("100000");
               state.messageText = QStringLiteral("hi");
               if (recordStatistics(state))
                   fail("a listed number is not new");
           }));
    report("user list", "8 new numbers in one turn", lines, longestTurn([&] {
               for (int i = 0; i < 8; ++i) {
                   MessageState state;
                   state.senderUin = QString::number(900000 + i);
                   state.messageText = QStringLiteral("hi");
                   if (recordStatistics(state))
                       Q_EMIT bot.engine().userListChanged();
               }
           }));
    if (list->model()->rowCount() != lines + 8)
        fail("the new numbers are listed");
}

void blacklist(BotApplication &bot, int lines)
{
    writeFile(
        UserBlacklist::FilePath,
        [](int i) { return QByteArray::number(100000 + i) + ":^:01.01.2099:^:spam"; }, lines);
    QWidget *window = nullptr;
    report("blacklist", "open", lines, longestTurn([&] {
               window = bot.mainWindow().showWindow(QLatin1String(BlacklistWindow::RosterKey));
           }));
    auto *list = control<QAbstractItemView>(window, BlacklistWindow::Controls::EntriesView);
    if (list->model()->rowCount() != lines)
        fail("the blacklist lists every entry");

    pickRow(list, lines / 2);
    report("blacklist", "delete an entry", lines, longestTurn([&] {
               control<QPushButton>(window, BlacklistWindow::Controls::RemoveButton)->click();
           }));
    if (list->model()->rowCount() != lines - 1)
        fail("the deleted entry left the list");

    control<QPushButton>(window, BlacklistWindow::Controls::AddButton)->click();
    QWidget *entry = bot.mainWindow().findWindow(QLatin1String(BlacklistEntryWindow::RosterKey));
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->setText(QStringLiteral("555"));
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->setText(QStringLiteral("spam"));
    report("blacklist", "add an entry", lines, longestTurn([&] {
               control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton)->click();
           }));
    if (!TextFile::readLines(UserBlacklist::FilePath)
             .contains(QStringLiteral("555:^:") +
                       control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text() +
                       QStringLiteral(":^:spam")))
        fail("the new entry reached the file");

    pickRow(list, 0);
    control<QPushButton>(window, BlacklistWindow::Controls::ChangeButton)->click();
    control<QLineEdit>(entry, BlacklistEntryWindow::Controls::ReasonBox)->setText(QStringLiteral("flood"));
    report("blacklist", "change an entry", lines, longestTurn([&] {
               control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton)->click();
           }));
    if (!TextFile::readLines(UserBlacklist::FilePath).at(0).endsWith(QStringLiteral(":^:flood")))
        fail("the change reached the file");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const qsizetype onlyAt = app.arguments().indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 ? app.arguments().value(onlyAt + 1) : QString();
    const QList<QPair<QString, std::function<void(BotApplication &, int)>>> cases = {
        {QStringLiteral("contacts"), contactBook}, {QStringLiteral("send"), sendMessage},
        {QStringLiteral("users"), userList},       {QStringLiteral("newuser"), newUser},
        {QStringLiteral("blacklist"), blacklist},
    };
    for (const int lines : {100, quick ? 2000 : 100000}) {
        for (const auto &[name, windowCase] : cases) {
            if (!only.isEmpty() && only != name)
                continue;
            QTemporaryDir home;
            ProgramFolder::setHome(home.path());
            Storage::discard();
            RecordingDialogs dialogs;
            Dialogs::setInstance(&dialogs);
            {
                BotApplication bot;
                bot.mainWindow().show();
                windowCase(bot, lines);
            }
            Dialogs::setInstance(nullptr);
            Storage::discard();
        }
    }
    return 0;
}
