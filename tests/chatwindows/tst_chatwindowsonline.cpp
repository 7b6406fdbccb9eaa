// The whole program on the local OSCAR server: the chat switched on and off from the chat
// window changes what a user gets, and the window's member list follows him.
#include "app/botapplication.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatservice.h"
#include "chat/chatswitchfile.h"
#include "chatwindows/chat_window.h"
#include "commands/commandsettings.h"
#include "core/datetexts.h"
#include "files/userblacklist.h"
#include "platform/recordingdialogs.h"
#include "recordwindows/blacklist_windows.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"
#include "support/typing.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {
using OnlineProgram::Secondary;
using OnlineProgram::Timeout;
using OnlineProgram::User;

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QStringList rows(const QListView *list)
{
    QStringList result;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        result.append(list->model()->index(row, 0).data().toString());
    return result;
}
} // namespace

class tst_ChatWindowsOnline : public QObject
{
    Q_OBJECT

private slots:
    void chatSwitchedFromTheWindow();
    void memberHandedToTheBlacklistIsRefused();
};

// Walks the chat switch from off to on, off and on again in one session, and checks both the
// user's reply and the window's members list at each step.
void tst_ChatWindowsOnline::chatSwitchedFromTheWindow()
{
    // Each slot builds its own program home, recording dialogs and server, so nothing written by
    // one slot reaches the other.
    ProgramHome home;
    QVERIFY(home.isValid());
    RecordingDialogs dialogs;
    Dialogs::setInstance(&dialogs);
    // Declared after dialogs, so the guard runs before dialogs is destroyed on every exit from the
    // slot, including the early returns below. The global instance therefore never points at a
    // dead recorder.
    const auto restoreDialogs = qScopeGuard([] { Dialogs::setInstance(nullptr); });
    OscarServer server;
    // The server must already serve both accounts before any application starts.
    QVERIFY(OnlineProgram::serveBotAndUser(server));
    {
        // The inner block destroys the bot and the peer while the server, declared outside it,
        // still exists.
        BotApplication bot;
        OnlineProgram::logIn(bot, server);
        // logIn reports problems through QTest's own checks, and a failed QVERIFY inside a helper
        // returns only from that helper. The slot has to look at currentTestFailed itself and stop
        // here.
        if (QTest::currentTestFailed())
            return;
        OscarPeer peer;
        // The spy is attached before handOverUser, so no message that arrives during the handover
        // is missed.
        QSignalSpy received(&peer, &OscarPeer::messageReceived);
        OnlineProgram::handOverUser(peer, received, server);
        if (QTest::currentTestFailed())
            return;
        // Every check below goes through this lambda. It sends the text from the Secondary account
        // and returns the reply collected through the spy.
        const auto ask = [&](const QString &text) {
            return OnlineProgram::ask(peer, received, Secondary, text);
        };

        bot.mainWindow().action(QStringLiteral("chat_menu"))->trigger();
        auto *chat =
            qobject_cast<ChatWindow *>(bot.mainWindow().findWindow(QLatin1String(ChatWindow::RosterKey)));
        QVERIFY(chat);
        auto *chatSwitchBox = control<QCheckBox>(chat, ChatWindow::Controls::ChatSwitchCheck);
        auto *intervalEdit = control<QLineEdit>(chat, ChatWindow::Controls::IntervalBox);
        auto *applySettingsButton = control<QPushButton>(chat, ChatWindow::Controls::ApplySettingsButton);
        auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
        click(control<QPushButton>(chat, ChatWindow::Controls::SettingsButton));

        // Off (no chat switch yet): the chat command is an unknown command.
        QVERIFY(ask(QStringLiteral("!РЕГ Вася")).contains(UnknownCommand::DefaultReply));
        // The unknown-command reply alone would not prove that the registration was refused. The
        // lookup shows that no registration was stored for the user.
        QVERIFY(!RegistrationList::find(User));

        // On, with deliveries every second.
        click(chatSwitchBox);
        // The field is cleared first so that typing yields exactly "1" and not "1" appended to the
        // previous value. Nothing takes effect until the apply button is pressed.
        intervalEdit->clear();
        typeInto(intervalEdit, QStringLiteral("1"));
        click(applySettingsButton);
        QVERIFY(ChatSwitch::isOn());
        QVERIFY(ask(QStringLiteral("!РЕГ Вася")).startsWith(ChatTexts::RegisteredLines.first()));
        // The members list is filled asynchronously, so the check retries until Timeout. A row
        // reads as the number, the nickname and a trailing 0, joined by " - ".
        QTRY_COMPARE_WITH_TIMEOUT(rows(membersList), QStringList{User + QStringLiteral(" - Вася - 0")},
                                  Timeout);
        // With the chat on, an ordinary message is relayed back, and the reply ends with the text
        // that was sent.
        QVERIFY(ask(QStringLiteral("всем привет")).endsWith(QStringLiteral("всем привет")));

        // Off again: the member's text goes to the commands.
        click(chatSwitchBox);
        click(applySettingsButton);
        // Switching off removes the switch file instead of writing an off value into it.
        QVERIFY(!TextFile::exists(ChatSwitch::FilePath));
        // With the chat off, "!EXIT" goes to the command handling and gets the unknown-command
        // reply. The member stays registered, and the list is compared at once without waiting.
        QVERIFY(ask(QStringLiteral("!EXIT")).contains(UnknownCommand::DefaultReply));
        QCOMPARE(rows(membersList), QStringList{User + QStringLiteral(" - Вася - 0")});

        // And on: he can leave, and the window's list shows it.
        click(chatSwitchBox);
        click(applySettingsButton);
        // The registration made earlier still stands after the switch came back on, so "!EXIT" is
        // answered with LeftText without a new registration.
        QCOMPARE(ask(QStringLiteral("!EXIT")), ChatTexts::LeftText);
        QTRY_VERIFY_WITH_TIMEOUT(rows(membersList).isEmpty(), Timeout);
    }
}

// The entry window shows another entry when the operator hands a chat member over: the
// ban is written all the same, and the bot refuses the member from then on.
void tst_ChatWindowsOnline::memberHandedToTheBlacklistIsRefused()
{
    ProgramHome home;
    QVERIFY(home.isValid());
    RecordingDialogs dialogs;
    Dialogs::setInstance(&dialogs);
    const auto restoreDialogs = qScopeGuard([] { Dialogs::setInstance(nullptr); });
    OscarServer server;
    QVERIFY(OnlineProgram::serveBotAndUser(server));
    // One existing ban made of number, date and reason joined by ":^:" and ended by CR LF. It
    // gives the blacklist window a row to open in change mode, and it must remain the first line
    // of the file.
    const QString other = QStringLiteral("999:^:01.01.2099:^:спам\r\n");
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, other));
    // The switch file is written before the bot starts, so the chat is already on without the
    // window. Its first line carries blanks around the 1.
    QVERIFY(TextFile::writeLines(ChatSwitch::FilePath, {QStringLiteral(" 1 "), QStringLiteral("1")}));
    {
        BotApplication bot;
        OnlineProgram::logIn(bot, server);
        if (QTest::currentTestFailed())
            return;
        OscarPeer peer;
        QSignalSpy received(&peer, &OscarPeer::messageReceived);
        OnlineProgram::handOverUser(peer, received, server);
        if (QTest::currentTestFailed())
            return;
        const auto ask = [&](const QString &text) {
            return OnlineProgram::ask(peer, received, Secondary, text);
        };
        // Registration makes the user a chat member, so the chat window has a row to hand over.
        QVERIFY(ask(QStringLiteral("!РЕГ Вася")).startsWith(ChatTexts::RegisteredLines.first()));

        // The entry window is open on another entry, in change mode.
        MainWindow &main = bot.mainWindow();
        main.action(QStringLiteral("cher_m"))->trigger();
        auto *list =
            qobject_cast<BlacklistWindow *>(main.findWindow(QLatin1String(BlacklistWindow::RosterKey)));
        QVERIFY(list);
        auto *entriesView = control<QTreeView>(list, BlacklistWindow::Controls::EntriesView);
        // The first entry is selected by a click on its visual centre and then opened with Change.
        // The entry window's save caption "Изменить" confirms change mode.
        const QModelIndex row = entriesView->model()->index(0, 0);
        QVERIFY(row.isValid());
        QTest::mouseClick(entriesView->viewport(), Qt::LeftButton, {}, entriesView->visualRect(row).center());
        QTest::mouseClick(control<QPushButton>(list, BlacklistWindow::Controls::ChangeButton),
                          Qt::LeftButton);
        auto *entry = qobject_cast<BlacklistEntryWindow *>(
            main.findWindow(QLatin1String(BlacklistEntryWindow::RosterKey)));
        QVERIFY(entry);
        auto *saveButton = control<QPushButton>(entry, BlacklistEntryWindow::Controls::SaveButton);
        QCOMPARE(saveButton->text(), QStringLiteral("Изменить"));

        // The chat window hands the member over.
        main.action(QStringLiteral("chat_menu"))->trigger();
        // The chat window is opened while the entry window is still open in change mode.
        auto *chat = qobject_cast<ChatWindow *>(main.findWindow(QLatin1String(ChatWindow::RosterKey)));
        QVERIFY(chat);
        auto *membersList = control<QListView>(chat, ChatWindow::Controls::MembersList);
        auto *banButton = control<QPushButton>(chat, ChatWindow::Controls::BanButton);
        QTRY_COMPARE_WITH_TIMEOUT(rows(membersList), QStringList{User + QStringLiteral(" - Вася - 0")},
                                  Timeout);
        // The ban button is checked for enabled only after the member row has been clicked.
        const QModelIndex member = membersList->model()->index(0, 0);
        QTest::mouseClick(membersList->viewport(), Qt::LeftButton, {},
                          membersList->visualRect(member).center());
        QVERIFY(banButton->isEnabled());
        QTest::mouseClick(banButton, Qt::LeftButton);
        // The ban switches the same entry window to add mode. The number field is filled with the
        // member's number, and the until field with tomorrow's date in DateTexts form.
        QCOMPARE(saveButton->text(), QStringLiteral("Добавить"));
        QCOMPARE(control<QLineEdit>(entry, BlacklistEntryWindow::Controls::NumberBox)->text(), User);
        const QString until = control<QLineEdit>(entry, BlacklistEntryWindow::Controls::UntilBox)->text();
        QCOMPARE(until, DateTexts::dateText(QDate::currentDate().addDays(1)));
        QTest::mouseClick(saveButton, Qt::LeftButton);
        // No dialog was recorded, so the save went through without a question or an error.
        QVERIFY(dialogs.shown.isEmpty());
        // The new ban is appended after the existing entry, which stays untouched. It carries
        // ChatReason as its reason and ends with CR LF like the other line.
        QCOMPARE(TextFile::readAll(UserBlacklist::FilePath),
                 other + User + QStringLiteral(":^:") + until + QStringLiteral(":^:") +
                     BlacklistEntryWindow::ChatReason + QStringLiteral("\r\n"));
        // From then on, any message from the member gets the refusal built from the until date and
        // the reason, separated by CR LF.
        QCOMPARE(ask(QStringLiteral("привет")), QStringLiteral("Вы забанены до: ") + until +
                                                    QStringLiteral("\r\nПричина бана: ") +
                                                    BlacklistEntryWindow::ChatReason);
    }
}

// QTEST_MAIN and not the GUI-less form, because the test drives real windows and widgets.
QTEST_MAIN(tst_ChatWindowsOnline)
#include "tst_chatwindowsonline.moc"
