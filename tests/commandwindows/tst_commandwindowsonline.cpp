// The whole program on the local OSCAR server: a command added through the command
// manager and the wizard is answered to the next user who asks for it; groups, numbers
// and commands made in the group manager are answered as their files say.
#include "app/botapplication.h"
#include "commands/commandbase.h"
#include "commands/commandsettings.h"
#include "commands/sidetexts.h"
#include "commandwindows/answer_pages.h"
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/installed.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"
#include "support/typing.h"
#include "tools/peer/oscarpeer.h"
#include "tools/server/oscarserver.h"
#include <QComboBox>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <type_traits>

using namespace OnlineProgram;

namespace {

// A control of one of step 2's pages: the page by its object name, then the control in it.
template<typename T> T *pageControl(AnswerPagesWindow *step2, const char *page, const char *name)
{
    // Looks the control up inside the named page rather than in the whole window, so the search
    // covers only the children of that page.
    return control<T>(control<AnswerPage>(step2, page), name);
}

} // namespace

// Runs two QTest slots. Each slot builds its own program home, recorded dialogs and local OSCAR
// server, logs a bot in and drives its windows by clicking. It then checks the bot's replies
// through a peer acting as the user.
class tst_CommandWindowsOnline : public QObject
{
    Q_OBJECT

private slots:
    // Adds one text command through the command manager and the wizard, then checks that the user
    // gets exactly that text back.
    void commandAddedInTheWindowIsAnswered();
    // Checks group commands, an embedded help line, a random command extended by "!add", and what
    // the user gets after deleting a command and then his number.
    void groupCommandsAnsweredAsTheFilesSay();
};

// The setup order matters: home, dialogs and server come first, and the bot is created in an inner
// block so it is destroyed before them.
void tst_CommandWindowsOnline::commandAddedInTheWindowIsAnswered()
{
    ProgramHome home;
    // QVERIFY returns from the slot on failure, so nothing below runs if the program home could
    // not be set up.
    QVERIFY(home.isValid());
    RecordingDialogs dialogs;
    // The recorder stays installed until the slot ends, so every dialog the program shows lands in
    // dialogs.shown, which is checked after saving.
    const Installed<Dialogs> installDialogs(dialogs);
    OscarServer server;
    // Both accounts must be served before logIn, or the bot has no server to reach.
    QVERIFY(serveBotAndUser(server));

    {
        // Locals are destroyed in reverse order and the inner block ends first, so the bot goes
        // away while the server and the installed dialogs still exist.
        BotApplication bot;
        logIn(bot, server);
        // A failed check inside a helper such as logIn only leaves that helper, so the slot has to
        // test currentTestFailed and stop itself.
        if (QTest::currentTestFailed())
            return;

        // The operator adds the command through the menu's command manager.
        bot.mainWindow().action(QStringLiteral("komand_m"))->trigger();
        // The action opens the manager, which is then found in the main window by its roster key;
        // a null result fails the QVERIFY below.
        auto *manager = qobject_cast<CommandManagerWindow *>(
            bot.mainWindow().findWindow(QLatin1String(CommandManagerWindow::RosterKey)));
        QVERIFY(manager);
        QTest::mouseClick(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton),
                          Qt::LeftButton);
        auto *step1 = qobject_cast<CommandWizardWindow *>(
            bot.mainWindow().findWindow(QLatin1String(CommandWizardWindow::RosterKey)));
        QVERIFY(step1);
        typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox),
                 QStringLiteral("погодка"));
        auto *textOption = control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption);
        // Clicks 6 pixels from the left edge at half height, near where a radio button's indicator
        // is drawn, instead of the widget centre; for a height of 20 the point is (6, 10).
        QTest::mouseClick(textOption, Qt::LeftButton, {}, QPoint(6, textOption->height() / 2));
        // Proceeding from step 1 with the text option chosen opens step 2, which is looked up
        // next.
        QTest::mouseClick(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton),
                          Qt::LeftButton);
        auto *step2 = qobject_cast<AnswerPagesWindow *>(
            bot.mainWindow().findWindow(QLatin1String(AnswerPagesWindow::RosterKey)));
        QVERIFY(step2);
        // Types into the text page's answer edit, not any other page's edit, because the lookup
        // goes through that page's object name.
        typeInto(pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                             TextAnswerPage::Controls::AnswerEdit),
                 QStringLiteral("Солнечно!"));
        QTest::mouseClick(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                                   TextAnswerPage::Controls::SaveButton),
                          Qt::LeftButton);
        // An empty list shows that saving put up no dialog at all.
        QVERIFY(dialogs.shown.isEmpty());
        // The manager lists exactly one command, the one just saved, by its exact name.
        QCOMPARE(manager->commandNames(), QStringList({QStringLiteral("погодка")}));

        // The peer plays the user's side; the spy records each received message as (sender, text),
        // read below by index 0 and 1.
        OscarPeer peer;
        QSignalSpy received(&peer, &OscarPeer::messageReceived);
        // Follows the same check pattern as logIn: a failure inside the helper must be caught
        // here.
        handOverUser(peer, received, server);
        if (QTest::currentTestFailed())
            return;
        peer.sendText(Secondary, QStringLiteral("погодка"));
        // Waits up to Timeout for the first reply, since the answer comes asynchronously over the
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
        QCOMPARE(received.first().at(0).toString(), Secondary);
        // The reply must equal the saved answer exactly, with no text added.
        QCOMPARE(received.first().at(1).toString(), QStringLiteral("Солнечно!"));
    }
}

// Groups made in the group manager, a number put into one, a command added to it
// through the group manager and one to the common group through the command manager:
// the group's member gets the group's answer, and once his number is deleted, the
// common one.
void tst_CommandWindowsOnline::groupCommandsAnsweredAsTheFilesSay()
{
    // Uses the same setup as the first slot; here the dialog recorder also supplies queued text to
    // the dialogs that ask for names.
    ProgramHome home;
    QVERIFY(home.isValid());
    RecordingDialogs dialogs;
    const Installed<Dialogs> installDialogs(dialogs);
    OscarServer server;
    QVERIFY(serveBotAndUser(server));
    // Every button click lands near the left edge at half height, as in the first slot.
    const auto click = [](QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    };
    // Returns false when no item matches exactly. Otherwise it clicks the centre of the first
    // match inside the viewport and reports whether that item became selected; with two items of
    // the same text only the first is tried.
    const auto pick = [](QListWidget *list, const QString &text) {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        return found.first()->isSelected();
    };
    {
        BotApplication bot;
        logIn(bot, server);
        if (QTest::currentTestFailed())
            return;

        bot.mainWindow().action(QStringLiteral("grups_m"))->trigger();
        auto *groups = qobject_cast<GroupManagerWindow *>(
            bot.mainWindow().findWindow(QLatin1String(GroupManagerWindow::RosterKey)));
        QVERIFY(groups);
        for (const QString &name : {QStringLiteral("Друзья"), QStringLiteral("Чужие")}) {
            // The name is queued before the click because the add-group button reads it from the
            // dialog it shows; two names give two dialogs.
            dialogs.queueText(name);
            click(control<QPushButton>(groups, GroupManagerWindow::Controls::AddGroupButton));
        }
        // Selecting Друзья first makes the number added next belong to that group.
        QVERIFY(pick(control<QListWidget>(groups, GroupManagerWindow::Controls::GroupsList),
                     QStringLiteral("Друзья")));
        dialogs.queueText(User);
        click(control<QPushButton>(groups, GroupManagerWindow::Controls::AddNumberButton));
        // The numbers file holds one line per number, as number, colon, group name and a CRLF.
        QCOMPARE(TextFile::readAll(QStringLiteral("\\Группы\\Номера.txt")),
                 User + QStringLiteral(":Друзья\r\n"));

        // Repeats the whole wizard for one text command. The answer edit is cleared before typing,
        // so only the given answer ends up in it whatever the page held before.
        const auto addCommand = [&](QAbstractButton *start, const QString &name, const QString &answer) {
            click(start);
            auto *step1 = qobject_cast<CommandWizardWindow *>(
                bot.mainWindow().findWindow(QLatin1String(CommandWizardWindow::RosterKey)));
            QVERIFY(step1);
            typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox), name);
            click(control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption));
            click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
            auto *step2 = qobject_cast<AnswerPagesWindow *>(
                bot.mainWindow().findWindow(QLatin1String(AnswerPagesWindow::RosterKey)));
            QVERIFY(step2);
            pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                        TextAnswerPage::Controls::AnswerEdit)
                ->clear();
            typeInto(pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                                 TextAnswerPage::Controls::AnswerEdit),
                     answer);
            click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                           TextAnswerPage::Controls::SaveButton));
        };
        // Started from the group manager while Друзья is selected, this command belongs to the
        // group, and the group's command list then shows one entry.
        addCommand(control<QPushButton>(groups, GroupManagerWindow::Controls::AddCommandButton),
                   QStringLiteral("погодка"), QStringLiteral("Для друзей"));
        QCOMPARE(control<QListWidget>(groups, GroupManagerWindow::Controls::CommandsList)->count(), 1);
        // Help on reaching the admin embedded into the group's command.
        HelpEmbedding::setKind(HelpEmbedding::AdminContact);
        // This window is opened directly by its roster key with showWindow, not through a menu
        // action.
        auto *help = qobject_cast<HelpEmbeddingWindow *>(
            bot.mainWindow().showWindow(QLatin1String(HelpEmbeddingWindow::RosterKey)));
        QVERIFY(help);
        // Selecting all and deleting empties the combo's edit, so the typed group name is exactly
        // Друзья.
        control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox)->lineEdit()->selectAll();
        control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox)->lineEdit()->del();
        typeInto(control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox)->lineEdit(),
                 QStringLiteral("Друзья"));
        QVERIFY(pick(control<QListWidget>(help, HelpEmbeddingWindow::Controls::CommandsList),
                     QStringLiteral("погодка")));
        QTest::mouseClick(control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton),
                          Qt::LeftButton);
        bot.mainWindow().action(QStringLiteral("komand_m"))->trigger();
        auto *manager = qobject_cast<CommandManagerWindow *>(
            bot.mainWindow().findWindow(QLatin1String(CommandManagerWindow::RosterKey)));
        QVERIFY(manager);
        // The import button is enabled when the manager opens.
        QVERIFY(control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
        // Uses the same command name as the group's command, but added through the manager, so the
        // two answers differ only by where the command was added.
        addCommand(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton),
                   QStringLiteral("погодка"), QStringLiteral("Для всех"));
        // Three recorded dialogs also show that neither addCommand call nor the embedding put up a
        // dialog.
        QVERIFY(dialogs.shown.size() == 3); // the two group names and the number
        // Only the group that got a command has a commands file; Чужие, with none, has no file.
        QVERIFY(TextFile::exists(QStringLiteral("\\Команды\\Друзья.txt")));
        QVERIFY(!TextFile::exists(QStringLiteral("\\Команды\\Чужие.txt")));

        OscarPeer peer;
        QSignalSpy received(&peer, &OscarPeer::messageReceived);
        handOverUser(peer, received, server);
        if (QTest::currentTestFailed())
            return;
        // The user's number is in Друзья, so his request must get the group's answer, not the
        // common one.
        peer.sendText(Secondary, QStringLiteral("погодка"));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
        QCOMPARE(received.first().at(0).toString(), Secondary);
        const QString answer = received.first().at(1).toString();
        // The answer only has to start with the group text, because the embedded help line is
        // added to it; QVERIFY2 prints the whole answer on failure.
        QVERIFY2(answer.startsWith(QStringLiteral("Для друзей")), qPrintable(answer));
        QVERIFY2(answer.contains(QStringLiteral("---Встроенная функция - Связь с админом---")),
                 qPrintable(answer));

        // A random-answer command of the group, opened to "!add" and extended by the user.
        click(control<QPushButton>(groups, GroupManagerWindow::Controls::AddCommandButton));
        auto *step1 = qobject_cast<CommandWizardWindow *>(
            bot.mainWindow().findWindow(QLatin1String(CommandWizardWindow::RosterKey)));
        QVERIFY(step1);
        typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox), QStringLiteral("шутка"));
        // The random option makes step 2 show the random page, whose controls are used next.
        click(control<QRadioButton>(step1, CommandWizardWindow::Controls::RandomOption));
        click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
        auto *step2 = qobject_cast<AnswerPagesWindow *>(
            bot.mainWindow().findWindow(QLatin1String(AnswerPagesWindow::RosterKey)));
        QVERIFY(step2);
        // "%%" is the separator that splits the answers in the edit below.
        typeInto(pageControl<QLineEdit>(step2, AnswerPagesWindow::Controls::RandomPage,
                                        RandomAnswerPage::Controls::SeparatorBox),
                 QStringLiteral("%%"));
        click(pageControl<QRadioButton>(step2, AnswerPagesWindow::Controls::RandomPage,
                                        RandomAnswerPage::Controls::InRecordOption));
        // Every answer stands before a line of the separator, as "!add" adds them.
        pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::RandomPage,
                                    RandomAnswerPage::Controls::AnswersEdit)
            ->setFocus();
        // Inserts one answer followed by a separator line, in the same form "!add" writes.
        pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::RandomPage,
                                    RandomAnswerPage::Controls::AnswersEdit)
            ->insertPlainText(QStringLiteral("раз\n%%"));
        QTest::mouseClick(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::RandomPage,
                                                   RandomAnswerPage::Controls::SaveButton),
                          Qt::LeftButton);
        // Saving the random command showed no dialog, so the count stays at three.
        QCOMPARE(dialogs.shown.size(), 3);
        // The group now has two commands: погодка and шутка.
        QCOMPARE(control<QListWidget>(groups, GroupManagerWindow::Controls::CommandsList)->count(), 2);
        // The "dob_kom" action opens the window used to mark a group's command as open to "!add".
        bot.mainWindow().action(QStringLiteral("dob_kom"))->trigger();
        auto *additional = qobject_cast<AdditionalCommandsWindow *>(
            bot.mainWindow().findWindow(QLatin1String(AdditionalCommandsWindow::RosterKey)));
        QVERIFY(additional);
        QTest::mouseClick(control<QPushButton>(additional, AdditionalCommandsWindow::Controls::AddButton),
                          Qt::LeftButton);
        auto *addWindow = qobject_cast<AddAdditionalCommandWindow *>(
            bot.mainWindow().findWindow(QLatin1String(AddAdditionalCommandWindow::RosterKey)));
        QVERIFY(addWindow);
        control<QComboBox>(addWindow, AddAdditionalCommandWindow::Controls::GroupBox)
            ->lineEdit()
            ->selectAll();
        control<QComboBox>(addWindow, AddAdditionalCommandWindow::Controls::GroupBox)->lineEdit()->del();
        typeInto(control<QComboBox>(addWindow, AddAdditionalCommandWindow::Controls::GroupBox)->lineEdit(),
                 QStringLiteral("Друзья"));
        QVERIFY(pick(control<QListWidget>(addWindow, AddAdditionalCommandWindow::Controls::CommandsList),
                     QStringLiteral("шутка")));
        QTest::mouseClick(control<QPushButton>(addWindow, AddAdditionalCommandWindow::Controls::AddButton),
                          Qt::LeftButton);
        // Each entry is one line of group name, space and command name, ended by CRLF.
        QCOMPARE(TextFile::readAll(QStringLiteral("\\Команды\\Добавочные.txt")),
                 QStringLiteral("Друзья шутка\r\n"));
        // The user's "!add" message should append "два" to that command's added-answers file; the
        // wait polls the file until it does or Timeout passes.
        peer.sendText(Secondary, QStringLiteral("!add шутка два"));
        QTRY_VERIFY_WITH_TIMEOUT(TextFile::readAll(CommandBase::addedAnswersPath(QStringLiteral("Друзья"),
                                                                                 QStringLiteral("шутка")))
                                     .contains(QStringLiteral("два")),
                                 Timeout);
        // Cleared so that first() is the reply to the next message and not the earlier one.
        received.clear();
        peer.sendText(Secondary, QStringLiteral("шутка"));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
        const QString joke = received.first().at(1).toString();
        // The command picks an answer at random, so either known answer passes. The failure
        // message is percent-encoded so the Cyrillic text shows as ASCII in the log.
        QVERIFY2(joke == QStringLiteral("раз") || joke == QStringLiteral("два"),
                 joke.toUtf8().toPercentEncoding().constData());

        // The group's command deleted through the group manager: the common answer.
        QVERIFY(pick(control<QListWidget>(groups, GroupManagerWindow::Controls::CommandsList),
                     QStringLiteral("погодка")));
        // Removal goes through the wizard window: the delete option has to be chosen and confirmed
        // before the command leaves the list.
        click(control<QPushButton>(groups, GroupManagerWindow::Controls::RemoveCommandButton));
        click(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption));
        click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
        QCOMPARE(control<QListWidget>(groups, GroupManagerWindow::Controls::CommandsList)->count(), 1);
        // The group's answer text is gone from the group's file, leaving the common command as the
        // only погодка.
        QVERIFY(!TextFile::readAll(QStringLiteral("\\Команды\\Друзья.txt"))
                     .contains(QStringLiteral("Для друзей")));
        received.clear();
        peer.sendText(Secondary, QStringLiteral("погодка"));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
        // With the group command gone, the same request now gets the common answer exactly.
        QCOMPARE(received.first().at(1).toString(), QStringLiteral("Для всех"));

        // Out of the group: the group's commands are unknown to him.
        QVERIFY(pick(control<QListWidget>(groups, GroupManagerWindow::Controls::GroupsList),
                     QStringLiteral("Друзья")));
        // The number can only be picked after its group is selected, since the numbers list shows
        // the selected group's numbers.
        QVERIFY(pick(control<QListWidget>(groups, GroupManagerWindow::Controls::NumbersList), User));
        click(control<QPushButton>(groups, GroupManagerWindow::Controls::DeleteNumberButton));
        // Deleting the only number removes the numbers file itself.
        QVERIFY(!TextFile::exists(QStringLiteral("\\Группы\\Номера.txt")));
        received.clear();
        peer.sendText(Secondary, QStringLiteral("шутка"));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), Timeout);
        // Outside the group, шутка exists for him neither as a group command nor as a common one,
        // so the bot sends its default reply for unknown commands.
        QCOMPARE(received.first().at(1).toString(), UnknownCommand::DefaultReply);
    }
}

// QTEST_MAIN provides main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_CommandWindowsOnline)
#include "tst_commandwindowsonline.moc"
