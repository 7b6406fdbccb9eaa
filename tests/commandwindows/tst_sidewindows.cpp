// The small windows of the command base editor inside the main window, driven through
// their named controls: the unknown-command reply, the bot information, the additional
// commands with their add window, and the help embedding window.
#include "commands/sidetexts.h"
#include "commandwindows/install.h"
#include "commandwindows/side_windows.h"
#include "commandwindowsfixture.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "storage/linefilemodel.h"
#include "storage/textfile.h"
#include "support/commandrecords.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/programhome.h"
#include "support/typing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using Icon = Dialogs::Icon;
using Buttons = Dialogs::Buttons;

// Qt Test runs each private slot below as one test, calling init before it and cleanup after it,
// so every test gets a fresh fixture. Windows are reached either through the main window's named
// menu actions (open) or directly by roster key (show, window), and their widgets through named
// controls. Files are written and read back relative to the fixture's program home.
class tst_SideWindows : public CommandWindowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionsAndMenus();
    void unknownReplySavedUnchanged_data();
    void unknownReplySavedUnchanged();
    void unknownReplyEmptyRefused();
    void botInfoShownWhateverTheSwitch();
    void botInfoEmptyRefusedOnlyWhenOn();
    void additionalAddAndDelete();
    void additionalNeedsListedCommand();
    void additionalBlankRefused_data();
    void additionalBlankRefused();
    void additionalHelpBox();
    void additionalWriteFailureNotListed();
    void foreignCharactersRefused();
    void helpEmbedded();
    void helpEmbedOfVanishedCommandWritesNothing();
    void unknownCommandLog();
    void largeUnknownCommandLogReadInChunks();
    void hugeUtf8LogLineShownCut();

private:
    // Closes the window found under the roster key, then keeps processing events for up to 5
    // seconds until the lookup no longer finds it. Returns false on timeout, so callers wrap it in
    // QVERIFY. The next open then builds the window again from the files on disk, which the
    // round-trip tests depend on.
    template<typename T> bool closeWindow(const char *name)
    {
        window<T>(name)->close();
        return QTest::qWaitFor([&] { return !window<T>(name); }, 5000);
    }
    // Selecting all and deleting before typing replaces the combo's text rather than appending to
    // it, as a user retyping the group would. The tests rely on the commands list following the
    // typed name.
    static void typeGroup(QComboBox *combo, const QString &group)
    {
        combo->lineEdit()->selectAll();
        combo->lineEdit()->del();
        typeInto(combo->lineEdit(), group);
    }
};

void tst_SideWindows::init()
{
    setUp();
    // Each test starts with no embedding kind. Tests of the help window set their own kind before
    // showing it, and other tests then see the window write nothing.
    HelpEmbedding::setKind(HelpEmbedding::None);
}

void tst_SideWindows::cleanup()
{
    tearDown();
}

// The add window can only be reached through the list window's Add button, so that button is
// clicked before the add window is looked up. The help window is shown directly by its roster key.
void tst_SideWindows::captionsAndMenus()
{
    auto *reply = open<UnknownReplyWindow>("otv_neiz_m", UnknownReplyWindow::RosterKey);
    auto *info = open<BotInfoWindow>("info_o_bot_m", BotInfoWindow::RosterKey);
    auto *additional = open<AdditionalCommandsWindow>("dob_kom", AdditionalCommandsWindow::RosterKey);
    QVERIFY(reply && info && additional);
    click(control<QPushButton>(additional, AdditionalCommandsWindow::Controls::AddButton));
    auto *add = window<AddAdditionalCommandWindow>(AddAdditionalCommandWindow::RosterKey);
    auto *help = show<HelpEmbeddingWindow>(HelpEmbeddingWindow::RosterKey);
    QVERIFY(add && help);
    // Captions are gathered as actual and expected pairs and compared in order, so a failure
    // reports the first text that differs.
    const QList<QPair<QString, QString>> texts = {
        {reply->windowTitle(), "Ответ на неизвестную команду"},
        {control<QPushButton>(reply, UnknownReplyWindow::Controls::SaveButton)->text(), "Сохранить"},
        {control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit)->toolTip(),
         "Впишите текст, указывающий что ответа на заданную команду не существует."},
        {info->windowTitle(), "Информация о боте"},
        {control<QLabel>(info, BotInfoWindow::Controls::InfoLabel)->text(), "Введите информацию о боте:"},
        {control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->text(),
         "Позволять видеть информацию о боте пользователям"},
        {control<QPushButton>(info, BotInfoWindow::Controls::SaveButton)->text(), "Сохранить"},
        {additional->windowTitle(), "Добавочные команды"},
        {control<QLabel>(additional, AdditionalCommandsWindow::Controls::TitleLabel)->text(),
         "Добавочные команды"},
        {control<QLabel>(additional, AdditionalCommandsWindow::Controls::FormatLabel)->text(),
         "(група - команда)"},
        {control<QPushButton>(additional, AdditionalCommandsWindow::Controls::AddButton)->text(), "Добавить"},
        {control<QPushButton>(additional, AdditionalCommandsWindow::Controls::HelpButton)->text(), "Справка"},
        {control<QPushButton>(additional, AdditionalCommandsWindow::Controls::DeleteButton)->text(),
         "Удалить"},
        {add->windowTitle(), "Добавить команду в список"},
        {control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton)->text(), "Добавить"},
        {control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox)->currentText(), "Общая"},
        {help->windowTitle(), "Встроить помощь"},
        {control<QLabel>(help, HelpEmbeddingWindow::Controls::GroupLabel)->text(), "Выберете группу:"},
        {control<QLabel>(help, HelpEmbeddingWindow::Controls::CommandLabel)->text(), "Выберете команду:"},
        {control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton)->text(), "Встроить помощь"},
        {control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox)->currentText(), "Общая"},
    };
    for (const auto &[actual, expected] : texts)
        QCOMPARE(actual, expected);
    // Default states with no files present: visibility off, empty info text, Add enabled from the
    // start, and Embed disabled until a command is picked.
    QVERIFY(!control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->isChecked());
    QVERIFY(control<QPlainTextEdit>(info, BotInfoWindow::Controls::InfoEdit)->toPlainText().isEmpty());
    QVERIFY(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton)->isEnabled());
    QVERIFY(!control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton)->isEnabled());
    // Without user groups the group box offers the common group only.
    QCOMPARE(control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox)->count(), 1);
    // A single choice leaves nothing to switch to, so the box is disabled. additionalAddAndDelete
    // shows it enabled once a user group is listed.
    QVERIFY(!control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox)->isEnabled());
}

// An empty stored value means no file is written at all (see the test body), so the window falls
// back to its default reply.
void tst_SideWindows::unknownReplySavedUnchanged_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: no file
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");
    // With no file, the default reply is shown, and a save writes it as one line ending in CRLF.
    QTest::newRow("no file") << QByteArray() << "Извините, но такой команды нет."
                             << cp("Извините, но такой команды нет.\r\n");
    // Stored CRLF line ends are shown as plain newlines, including the blank middle line. The
    // final line end is dropped for display and restored on save, so the saved bytes equal the
    // stored ones.
    QTest::newRow("stored reply") << cp("Нет такой.\r\n\r\nСпросите !помощь\r\n")
                                  << "Нет такой.\n\nСпросите !помощь"
                                  << cp("Нет такой.\r\n\r\nСпросите !помощь\r\n");
}

void tst_SideWindows::unknownReplySavedUnchanged()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    // Only a non-empty row value creates the file. The "no file" row leaves it absent.
    if (!stored.isEmpty())
        QVERIFY(write("Команды/Ответ на неизвестную команду.txt", stored));
    // The second round reopens the window after the first save and close. It must show the same
    // text and save the same bytes again, so load and save round-trip without drift.
    for (int round = 0; round < 2; ++round) {
        auto *reply = open<UnknownReplyWindow>("otv_neiz_m", UnknownReplyWindow::RosterKey);
        QVERIFY(reply);
        QCOMPARE(control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit)->toPlainText(),
                 shown);
        click(control<QPushButton>(reply, UnknownReplyWindow::Controls::SaveButton));
        QCOMPARE(bytes("Команды/Ответ на неизвестную команду.txt"), saved);
        QVERIFY(closeWindow<UnknownReplyWindow>(UnknownReplyWindow::RosterKey));
    }
    // Neither round may raise a message box, including the default-reply case.
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_SideWindows::unknownReplyEmptyRefused()
{
    QVERIFY(write("Команды/Ответ на неизвестную команду.txt", cp("Старый\r\n")));
    auto *reply = open<UnknownReplyWindow>("otv_neiz_m", UnknownReplyWindow::RosterKey);
    // Focus must be on the editor so the Delete key click reaches it. Select-all followed by
    // Delete empties the text as a user would.
    control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit)->setFocus();
    control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit)->selectAll();
    QTest::keyClick(control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit), Qt::Key_Delete);
    click(control<QPushButton>(reply, UnknownReplyWindow::Controls::SaveButton));
    // An empty reply is refused with an error box, and the old file content is kept.
    expectBox("Ошибка", "Текстовое поле пустое.");
    QCOMPARE(bytes("Команды/Ответ на неизвестную команду.txt"), cp("Старый\r\n"));
}

// The first stored line is the visibility switch ("0" or "1"), and the remaining lines are the
// text. The text is loaded even when the switch is off.
void tst_SideWindows::botInfoShownWhateverTheSwitch()
{
    const QByteArray stored = cp("0\r\nБот отвечает на вопросы.\r\n\r\nАвтор: я\r\n");
    QVERIFY(write("Информация о боте.txt", stored));
    auto *info = open<BotInfoWindow>("info_o_bot_m", BotInfoWindow::RosterKey);
    QVERIFY(!control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->isChecked());
    QCOMPARE(control<QPlainTextEdit>(info, BotInfoWindow::Controls::InfoEdit)->toPlainText(),
             "Бот отвечает на вопросы.\n\nАвтор: я");
    click(control<QPushButton>(info, BotInfoWindow::Controls::SaveButton));
    // Saving with the switch still off rewrites exactly the stored bytes.
    QCOMPARE(bytes("Информация о боте.txt"), stored);
    control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->click();
    click(control<QPushButton>(info, BotInfoWindow::Controls::SaveButton));
    // Toggling visibility changes only the first line, from "0" to "1".
    QCOMPARE(bytes("Информация о боте.txt"), cp("1\r\nБот отвечает на вопросы.\r\n\r\nАвтор: я\r\n"));
    QVERIFY(closeWindow<BotInfoWindow>(BotInfoWindow::RosterKey));
    info = open<BotInfoWindow>("info_o_bot_m", BotInfoWindow::RosterKey);
    // After close and reopen, the checkbox state is read back from the saved first line.
    QVERIFY(control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->isChecked());
    QCOMPARE(control<QPlainTextEdit>(info, BotInfoWindow::Controls::InfoEdit)->toPlainText(),
             "Бот отвечает на вопросы.\n\nАвтор: я");
    QVERIFY(m_dialogs.shown.isEmpty());
}

// No file exists here. An empty text is refused only when visibility is on.
void tst_SideWindows::botInfoEmptyRefusedOnlyWhenOn()
{
    auto *info = open<BotInfoWindow>("info_o_bot_m", BotInfoWindow::RosterKey);
    control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->click();
    click(control<QPushButton>(info, BotInfoWindow::Controls::SaveButton));
    expectBox("Предупреждение", "Введите текст");
    // The refused save creates no file, which the fixture reports as "<missing>".
    QCOMPARE(bytes("Информация о боте.txt"), QByteArray("<missing>"));
    control<QCheckBox>(info, BotInfoWindow::Controls::VisibleCheck)->click();
    click(control<QPushButton>(info, BotInfoWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // With visibility off, the empty text is accepted. The file holds the switch line followed by
    // an empty text line.
    QCOMPARE(bytes("Информация о боте.txt"), QByteArray("0\r\n\r\n"));
}

// "Друзья" is listed as a user group, each group has its own command file, and the list file
// already holds one "group command" entry.
void tst_SideWindows::additionalAddAndDelete()
{
    QVERIFY(write("Группы/Все группы.txt", cp("Друзья\r\n")));
    QVERIFY(write("Команды/Общая.txt", rec("цитата", "1") + rec("добавка", "2")));
    QVERIFY(write("Команды/Друзья.txt", rec("шутка", "3")));
    QVERIFY(write("Команды/Добавочные.txt", cp("Общая цитата\r\n")));
    auto *list = open<AdditionalCommandsWindow>("dob_kom", AdditionalCommandsWindow::RosterKey);
    QCOMPARE(items(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)),
             QStringList({"Общая цитата"}));
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::AddButton));
    auto *add = window<AddAdditionalCommandWindow>(AddAdditionalCommandWindow::RosterKey);
    QVERIFY(add);
    // With a user group listed, there is a second choice, so the group box is enabled (compare
    // captionsAndMenus).
    QVERIFY(control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox)->isEnabled());
    // The add window opens on the common group and lists that group's commands in file order.
    QCOMPARE(items(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList)),
             QStringList({"цитата", "добавка"}));
    QVERIFY(pick(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList), "добавка"));
    QVERIFY(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton)->isEnabled());
    // Two clicks with the same pick add the same entry twice. No duplicate check is made, as the
    // lists compared below show.
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    typeGroup(control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox), "Друзья");
    QCOMPARE(items(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList)),
             QStringList({"шутка"}));
    // The list of the other group holds no pick yet: the button adds nothing.
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    // Entries added through the add window appear in the open list window without reopening it.
    QCOMPARE(items(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)),
             QStringList({"Общая цитата", "Общая добавка", "Общая добавка"}));
    QVERIFY(pick(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList), "шутка"));
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    // Each entry is written as its own CRLF line, appended in the order added: group name, a
    // blank, then the command name.
    QCOMPARE(bytes("Команды/Добавочные.txt"),
             cp("Общая цитата\r\nОбщая добавка\r\nОбщая добавка\r\nДрузья шутка\r\n"));
    QCOMPARE(items(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)),
             QStringList({"Общая цитата", "Общая добавка", "Общая добавка", "Друзья шутка"}));

    // One delete takes every equal line and item.
    QVERIFY(
        pick(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList), "Общая добавка"));
    // Deleting the picked "Общая добавка" removes both equal lines from the file and both items
    // from the list.
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::DeleteButton));
    QCOMPARE(bytes("Команды/Добавочные.txt"), cp("Общая цитата\r\nДрузья шутка\r\n"));
    QCOMPARE(items(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)),
             QStringList({"Общая цитата", "Друзья шутка"}));
    // Nothing selected: nothing happens.
    control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)->clearSelection();
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::DeleteButton));
    QCOMPARE(bytes("Команды/Добавочные.txt"), cp("Общая цитата\r\nДрузья шутка\r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

// No list file exists yet. The add window is shown on its own, without the list window.
void tst_SideWindows::additionalNeedsListedCommand()
{
    QVERIFY(write("Группы/Все группы.txt", cp("Друзья\r\n")));
    QVERIFY(write("Команды/Общая.txt", rec("цитата", "1")));
    auto *add = show<AddAdditionalCommandWindow>(AddAdditionalCommandWindow::RosterKey);
    // Enabled at opening, yet without a pick nothing is added.
    QVERIFY(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton)->isEnabled());
    // A click with nothing picked must not create the list file.
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    QCOMPARE(bytes("Команды/Добавочные.txt"), QByteArray("<missing>"));
    QVERIFY(pick(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList), "цитата"));
    QVERIFY(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton)->isEnabled());
    // A group typed by hand lists its own commands: none for a group without a file.
    typeGroup(control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox), "Нет");
    // A typed group with no command file gives an empty list. The earlier pick of "цитата" is then
    // gone, so the click below writes nothing.
    QVERIFY(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList)->count() == 0);
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    QCOMPARE(bytes("Команды/Добавочные.txt"), QByteArray("<missing>"));
}

// Each row puts a blank in one of the two names that form an entry line.
void tst_SideWindows::additionalBlankRefused_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("command");
    QTest::newRow("blank in group") << "Мои друзья"
                                    << "шутка";
    QTest::newRow("blank in command") << "Общая"
                                      << "две части";
}

void tst_SideWindows::additionalBlankRefused()
{
    QFETCH(QString, group);
    QFETCH(QString, command);
    // The typed group is also listed as a user group, and its command file is named after it, e.g.
    // "Команды/Мои друзья.txt".
    QVERIFY(write("Группы/Все группы.txt", cp(group + "\r\n")));
    QVERIFY(write("Команды/" + group + ".txt", rec(command, "1")));
    auto *list = open<AdditionalCommandsWindow>("dob_kom", AdditionalCommandsWindow::RosterKey);
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::AddButton));
    auto *add = window<AddAdditionalCommandWindow>(AddAdditionalCommandWindow::RosterKey);
    typeGroup(control<QComboBox>(add, AddAdditionalCommandWindow::Controls::GroupBox), group);
    QVERIFY(pick(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList), command));
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    // The entry is refused with an error box, the list file is not created, and the list window
    // stays empty.
    expectBox("Ошибка",
              "Такую команду нельзя сделать добавочной: в названии группы или команды есть пробел.");
    QCOMPARE(bytes("Команды/Добавочные.txt"), QByteArray("<missing>"));
    QCOMPARE(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)->count(), 0);
}

// Both the title and the full help text are compared exactly, including every CRLF pair.
void tst_SideWindows::additionalHelpBox()
{
    auto *list = open<AdditionalCommandsWindow>("dob_kom", AdditionalCommandsWindow::RosterKey);
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::HelpButton));
    expectBox("Справка", "Чтобы пользователям можно было достаточно послать такую команду:\r\n\r\n"
                         "!add название_команды добавочный_текст\r\n\r\n"
                         "Пример: !add добавка я очень люблю эту функцию\r\n\r\n"
                         "Эта функция работает только с обработчиком 'Случайный ответ'.\r\n"
                         "Добавлять свои сообщения могут все!");
}

void tst_SideWindows::additionalWriteFailureNotListed()
{
    // Only the common group exists here, since no group list file is written.
    QVERIFY(write("Команды/Общая.txt", rec("добавка", "1")));
    // A folder where the list file should be: the entry cannot be written.
    QVERIFY(QDir().mkpath(path("Команды/Добавочные.txt")));
    auto *list = open<AdditionalCommandsWindow>("dob_kom", AdditionalCommandsWindow::RosterKey);
    click(control<QPushButton>(list, AdditionalCommandsWindow::Controls::AddButton));
    auto *add = window<AddAdditionalCommandWindow>(AddAdditionalCommandWindow::RosterKey);
    QVERIFY(pick(control<QListWidget>(add, AddAdditionalCommandWindow::Controls::CommandsList), "добавка"));
    click(control<QPushButton>(add, AddAdditionalCommandWindow::Controls::AddButton));
    // The failed write must not leave an item in the list window, so the list does not claim an
    // entry the file lacks.
    QCOMPARE(control<QListWidget>(list, AdditionalCommandsWindow::Controls::EntriesList)->count(), 0);
}

// Both files hold valid old content, so the checks below show a refused save leaves them
// untouched.
void tst_SideWindows::foreignCharactersRefused()
{
    QVERIFY(write("Команды/Ответ на неизвестную команду.txt", cp("Старый\r\n")));
    QVERIFY(write("Информация о боте.txt", cp("1\r\nСтарый\r\n")));
    auto *reply = open<UnknownReplyWindow>("otv_neiz_m", UnknownReplyWindow::RosterKey);
    // The typed character has no code in Windows-1251, which the error box names.
    typeInto(control<QPlainTextEdit>(reply, UnknownReplyWindow::Controls::ReplyEdit),
             QStringLiteral("\u4e2d"));
    click(control<QPushButton>(reply, UnknownReplyWindow::Controls::SaveButton));
    expectBox("Ошибка", "Текст содержит символы, которые нельзя сохранить в кодировке Windows-1251.");
    QCOMPARE(bytes("Команды/Ответ на неизвестную команду.txt"), cp("Старый\r\n"));
    // The bot info window applies the same refusal with the same message, and its switch line is
    // not rewritten either.
    auto *info = open<BotInfoWindow>("info_o_bot_m", BotInfoWindow::RosterKey);
    typeInto(control<QPlainTextEdit>(info, BotInfoWindow::Controls::InfoEdit), QStringLiteral("\u4e2d"));
    click(control<QPushButton>(info, BotInfoWindow::Controls::SaveButton));
    expectBox("Ошибка", "Текст содержит символы, которые нельзя сохранить в кодировке Windows-1251.");
    QCOMPARE(bytes("Информация о боте.txt"), cp("1\r\nСтарый\r\n"));
}

// "Друзья" is listed as a user group with its own file holding "помощь". The common group holds
// only "привет".
void tst_SideWindows::helpEmbedded()
{
    QVERIFY(write("Группы/Все группы.txt", cp("Друзья\r\n")));
    QVERIFY(write("Команды/Общая.txt", rec("привет", "1")));
    QVERIFY(write("Команды/Друзья.txt", rec("помощь", "Вот что я умею:")));
    // The kind chosen here decides what text gets embedded. It is cleared again after one embed
    // (checked below).
    HelpEmbedding::setKind(HelpEmbedding::AdminContact);
    auto *help = show<HelpEmbeddingWindow>(HelpEmbeddingWindow::RosterKey);
    // The window opens on the common group, so only its command is listed.
    QCOMPARE(items(control<QListWidget>(help, HelpEmbeddingWindow::Controls::CommandsList)),
             QStringList({"привет"}));
    typeGroup(control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox), "Друзья");
    // After switching groups, nothing is picked, so Embed stays disabled until the pick.
    QVERIFY(!control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton)->isEnabled());
    QVERIFY(pick(control<QListWidget>(help, HelpEmbeddingWindow::Controls::CommandsList), "помощь"));
    click(control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton));
    // The embedded block is appended to the picked record's action on a new line and ends with
    // "====" and an empty line. Only the "Друзья" file changes.
    QCOMPARE(
        bytes("Команды/Друзья.txt"),
        cp("Команда: помощь\r\nДействие: Вот что я умею:\r\n\r\n---Встроенная функция - Связь с "
           "админом---\r\n"
           "Чтобы связаться с админом:\r\nНужно выслать боту сообщения типа\r\n\r\n!админ само сообщение\r\n"
           "Между !админ и самим сообщением должен быть пробел.====\r\n\r\n"));
    QCOMPARE(bytes("Команды/Общая.txt"), rec("привет", "1"));
    // One embed resets the kind to None, so a second click cannot embed again without a new
    // choice.
    QCOMPARE(HelpEmbedding::kind(), int(HelpEmbedding::None));
    // After embedding, the window hides itself. The wait polls the event loop for up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!help->isVisible(), 30000);
    // Shown again: as it was left; without a kind nothing is written.
    help = show<HelpEmbeddingWindow>(HelpEmbeddingWindow::RosterKey);
    // The group typed before hiding is still selected when the window is shown again.
    QCOMPARE(control<QComboBox>(help, HelpEmbeddingWindow::Controls::GroupBox)->currentText(), "Друзья");
    const QByteArray before = bytes("Команды/Друзья.txt");
    click(control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton));
    // With the kind back at None, the click leaves the file byte for byte as it was.
    QCOMPARE(bytes("Команды/Друзья.txt"), before);
    QVERIFY(m_dialogs.shown.isEmpty());
}

// The Notepad kind is set so that a write would happen if the picked command were still found.
void tst_SideWindows::helpEmbedOfVanishedCommandWritesNothing()
{
    QVERIFY(write("Команды/Общая.txt", rec("привет", "1")));
    HelpEmbedding::setKind(HelpEmbedding::Notepad);
    auto *help = show<HelpEmbeddingWindow>(HelpEmbeddingWindow::RosterKey);
    QVERIFY(pick(control<QListWidget>(help, HelpEmbeddingWindow::Controls::CommandsList), "привет"));
    // The file changes while the window is open: "привет" is now only a longer name's
    // beginning and a line inside another answer.
    const QByteArray changed = rec("приветствие", "Команда: привет") + rec("пока", "2");
    QVERIFY(write("Команды/Общая.txt", changed));
    click(control<QPushButton>(help, HelpEmbeddingWindow::Controls::EmbedButton));
    // The changed file is left untouched, yet the kind is still reset, and no box is shown.
    QCOMPARE(bytes("Команды/Общая.txt"), changed);
    QCOMPARE(HelpEmbedding::kind(), int(HelpEmbedding::None));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_SideWindows::unknownCommandLog()
{
    // The log window is opened through the main window's action of that name and found by its
    // roster key.
    m_main->action(QStringLiteral("log_ne_izvest_m"))->trigger();
    auto *unknown = window<UnknownCommandLogWindow>(UnknownCommandLogWindow::RosterKey);
    QVERIFY(unknown);
    QCOMPARE(unknown->windowTitle(), "Логи не известных команд");
    // Reading happens in the background. The test waits until loading ends before counting rows.
    QTRY_VERIFY(!unknown->log().isLoading());
    // With no log file, the view is empty and no box appears. The logs folder exists once the
    // window has opened.
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)->model()->rowCount(), 0);
    QVERIFY(TextFile::folderExists(QStringLiteral("\\Логи")));
    QVERIFY(closeWindow<UnknownCommandLogWindow>(UnknownCommandLogWindow::RosterKey));

    // As the engine appends, with an empty line and a last line without its end.
    QVERIFY(write("Логи/Не известные команды.txt", cp("111: абракадабра\r\n\r\n222: ====\r\n333: ^&^&")));
    unknown = show<UnknownCommandLogWindow>(UnknownCommandLogWindow::RosterKey);
    QTRY_VERIFY(!unknown->log().isLoading());
    // The loaded text drops the empty line, keeps the unterminated last line, and joins lines with
    // CRLF, giving three lines.
    QCOMPARE(unknown->log().text(), "111: абракадабра\r\n222: ====\r\n333: ^&^&");
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)
                 ->model()
                 ->index(0, 0)
                 .data()
                 .toString(),
             "111: абракадабра");
}

void tst_SideWindows::largeUnknownCommandLogReadInChunks()
{
    // Several chunks' worth: the window is open, and answering, before the log is read.
    QByteArray log;
    int lines = 0;
    while (log.size() < 3 * LineFileModel::ChunkBytes) {
        log += "424242: неизвестно " + QByteArray::number(lines) + "\r\n";
        ++lines;
    }
    QVERIFY(write("Логи/Не известные команды.txt", cp(QString::fromUtf8(log))));
    auto *unknown = show<UnknownCommandLogWindow>(UnknownCommandLogWindow::RosterKey);
    QVERIFY(unknown);
    // Right after showing, loading is still in progress and fewer rows than lines are present, so
    // rows arrive in parts while the window responds.
    QVERIFY(unknown->log().isLoading());
    QVERIFY(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)->model()->rowCount() <
            lines);
    // The full read may take long, so the wait allows up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!unknown->log().isLoading(), 30000);
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)->model()->rowCount(),
             lines);
    // The last row carries the highest number, lines - 1, so no line is lost or reordered between
    // chunks.
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)
                 ->model()
                 ->index(lines - 1, 0)
                 .data()
                 .toString(),
             QStringLiteral("424242: неизвестно %1").arg(lines - 1));
}

void tst_SideWindows::hugeUtf8LogLineShownCut()
{
    // Hand-edited in UTF-8, one line longer than a row shows: cut, the cut never falls
    // inside a letter (which would show the whole row as Windows-1251).
    const QString letters(100 * 1000, QChar(0x0436));
    // Written as raw UTF-8 bytes rather than through the Windows-1251 helper, as a hand edit would
    // be.
    QVERIFY(write("Логи/Не известные команды.txt", "11: " + letters.toUtf8() + "\r\n222: ещё\r\n"));
    auto *unknown = show<UnknownCommandLogWindow>(UnknownCommandLogWindow::RosterKey);
    QVERIFY(unknown);
    QTRY_VERIFY_WITH_TIMEOUT(!unknown->log().isLoading(), 30000);
    // The cut line still counts as one row, and the following line stays a separate, intact row.
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)->model()->rowCount(), 2);
    const QString first = control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)
                              ->model()
                              ->index(0, 0)
                              .data()
                              .toString();
    // The row is shorter than the full line yet longer than 1000 characters, so it was cut at a
    // limit rather than dropped.
    QVERIFY(first.size() < letters.size());
    QVERIFY(first.size() > 1000);
    // The row must be an exact prefix: "11: " (4 characters) followed by first.size() - 4 letters.
    // Any split letter or Windows-1251 reading would break this equality.
    QCOMPARE(first, "11: " + letters.left(first.size() - 4));
    QCOMPARE(control<QListView>(unknown, UnknownCommandLogWindow::Controls::LogView)
                 ->model()
                 ->index(1, 0)
                 .data()
                 .toString(),
             QStringLiteral("222: ещё"));
}

// QTEST_MAIN creates the application and runs every test slot. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_SideWindows)
#include "tst_sidewindows.moc"
