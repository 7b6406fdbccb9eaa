// The group manager and the command import window inside the main window, driven
// through their named controls; the group files and the per-group folders are checked
// byte for byte.
#include "commandwindows/answer_pages.h"
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/install.h"
#include "commandwindowsfixture.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "support/commandrecords.h"
#include "support/controls.h"
#include "support/programhome.h"
#include "support/typing.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using Icon = Dialogs::Icon;
using Buttons = Dialogs::Buttons;

namespace {
// Tests compare `bytes()` of a path against this marker to assert that no file exists there, for
// example after the last number or the last group is deleted.
const QByteArray Missing("<missing>");
// The group list: one name per line, CRLF endings, in the `cp()` encoding, relative to the program
// home that `path()` resolves.
const QString Groups = QStringLiteral("Группы/Все группы.txt");
// The numbers file: one "number:group" line per membership, so one number can appear once for each
// group it belongs to.
const QString Numbers = QStringLiteral("Группы/Номера.txt");
} // namespace

// The fixture supplies the main window, the recording dialogs, and the file helpers `write`,
// `bytes`, `path`, `cp` and `rec`; each test slot runs between `init` and `cleanup`.
class tst_GroupWindows : public CommandWindowsFixture
{
    Q_OBJECT

private slots:
    // Calls the fixture's `setUp` before every test slot and before every data row, so no files or
    // windows carry over from one test to the next.
    void init();
    void cleanup();

    void opensWithOnlyAddEnabled();
    void groupsAddedInOrder();
    // Each `_data` slot adds rows that QTest feeds, one per run, to the slot of the same name;
    // `QFETCH` there reads the row's columns.
    void groupRefusals_data();
    void groupRefusals();
    void duplicateLeavesItSelected();
    void numbersOfTheSelectedGroup();
    void numberRefusals_data();
    void numberRefusals();
    void numberNotWrittenNotListed();
    void groupNotWrittenNotListed();
    void deleteNumberFromEveryGroup();
    void deleteGroups();
    void commandsOpenTheWizard();
    void wizardKeepsTheListsFresh();
    void addingAGroupEnablesImport();
    void importCopies();
    void importOverwriteAsks_data();
    void importOverwriteAsks();
    void importRefusals();
    void importNotWrittenNotListed();

private:
    // Opens the manager through the main window's "grups_m" action, as the menu would; the result
    // may be null, which each test checks with `QVERIFY`.
    GroupManagerWindow *openGroups()
    {
        m_main->action(QStringLiteral("grups_m"))->trigger();
        return window<GroupManagerWindow>(GroupManagerWindow::RosterKey);
    }
    // Goes straight to the main window by roster key instead of the command manager's Import
    // button, because that button is disabled while no group exists.
    CommandImportWindow *openImport()
    {
        m_main->showWindow(QLatin1String(CommandImportWindow::RosterKey));
        return window<CommandImportWindow>(CommandImportWindow::RosterKey);
    }
    // Chooses a group from the box's drop-down list, as a click on the entry does.
    static bool choose(QComboBox *combo, const QString &group)
    {
        // An exact match only; -1 means the group is not in the box, and the `false` result lets
        // the caller's `QVERIFY` fail instead of choosing another row.
        const int row = combo->findText(group, Qt::MatchExactly);
        if (row < 0)
            return false;
        combo->setCurrentIndex(row);
        // `setCurrentIndex` alone does not emit `activated`, which Qt sends only on user choice,
        // so it is emitted by hand to run the window's handler.
        Q_EMIT combo->activated(row);
        return true;
    }
    // A control of one of step 2's pages: the page by its object name, then the control in it.
    template<typename T> static T *pageControl(AnswerPagesWindow *step2, const char *page, const char *name)
    {
        return control<T>(control<AnswerPage>(step2, page), name);
    }
    // Gives the first selected item's text, or an empty string when nothing is selected; tests
    // compare with `QString()` to prove there is no selection.
    static QString selected(const QListWidget *list)
    {
        const auto chosen = list->selectedItems();
        return chosen.isEmpty() ? QString() : chosen.first()->text();
    }
    static QList<bool> states(const GroupManagerWindow *form)
    {
        // The order here is what the expected lists rely on: add group, delete group, add number,
        // delete number, add command, remove command.
        return {control<QPushButton>(form, GroupManagerWindow::Controls::AddGroupButton)->isEnabled(),
                control<QPushButton>(form, GroupManagerWindow::Controls::DeleteGroupButton)->isEnabled(),
                control<QPushButton>(form, GroupManagerWindow::Controls::AddNumberButton)->isEnabled(),
                control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton)->isEnabled(),
                control<QPushButton>(form, GroupManagerWindow::Controls::AddCommandButton)->isEnabled(),
                control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton)->isEnabled()};
    }
    void addGroup(GroupManagerWindow *form, const QString &name)
    {
        // The answer is queued before the click, because the input box shown by the click takes
        // its text from the queue; each call also leaves one entry in `shown`.
        m_dialogs.queueText(name);
        click(control<QPushButton>(form, GroupManagerWindow::Controls::AddGroupButton));
    }
};

// Hands every test a fresh fixture state through `setUp`.
void tst_GroupWindows::init()
{
    setUp();
}

// Undoes what `setUp` built, so the next slot or data row starts clean.
void tst_GroupWindows::cleanup()
{
    tearDown();
}

void tst_GroupWindows::opensWithOnlyAddEnabled()
{
    // Two groups are written before the window opens, so the list is read from the file.
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Управление группами"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)),
             (QStringList{"А", "Б"}));
    // Nothing is selected when the window opens, which is why only Add group is enabled.
    QCOMPARE(selected(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)), QString());
    QCOMPARE(states(form), (QList<bool>{true, false, false, false, false, false}));
    // Picking a group enables delete group, add number and add command; delete number and remove
    // command stay off until an item in their own list is picked.
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "Б"));
    QCOMPARE(states(form), (QList<bool>{true, true, true, false, true, false}));
}

void tst_GroupWindows::groupsAddedInOrder()
{
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    addGroup(form, "Друзья");
    addGroup(form, "общая");
    addGroup(form, "С пробелом: и двоеточием");
    // Three entries means only the three input boxes were shown, with no error box for any of the
    // names.
    QCOMPARE(m_dialogs.shown.size(), 3); // the three input boxes
    QCOMPARE(m_dialogs.shown.at(0).title, QStringLiteral("Добавление группы"));
    QCOMPARE(m_dialogs.shown.at(0).text, QStringLiteral("Введите название группы"));
    // Names are appended in the order typed, not sorted: lowercase "общая" stays after "Друзья",
    // and a name with a space and a colon is accepted.
    QCOMPARE(bytes(Groups), cp("Друзья\r\nобщая\r\nС пробелом: и двоеточием\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)),
             (QStringList{"Друзья", "общая", "С пробелом: и двоеточием"}));
    // Adding a group makes the command folder exist but writes no command file for that group.
    QVERIFY(QFileInfo(path("Команды")).isDir());
    QCOMPARE(bytes("Команды/Друзья.txt"), Missing);
}

void tst_GroupWindows::groupRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Held in a local because most rows expect this same refusal text.
    const QString bad = GroupManagerWindow::BadNameText;
    // Only the empty name gets the "Ошибка" title; every other refusal in this table is titled
    // "Группа".
    QTest::newRow("empty") << ""
                           << "Ошибка" << GroupManagerWindow::NoNameText;
    // "Общая" is refused as built-in; it is also the first entry that the import window lists.
    QTest::newRow("built-in") << "Общая"
                              << "Группа" << GroupManagerWindow::BuiltInText;
    // Path separators, dot names and control characters are all refused with the same bad-name
    // text.
    QTest::newRow("slash") << "a/b"
                           << "Группа" << bad;
    QTest::newRow("backslash") << "..\\x"
                               << "Группа" << bad;
    QTest::newRow("dot") << "."
                         << "Группа" << bad;
    QTest::newRow("dot dot") << ".."
                             << "Группа" << bad;
    QTest::newRow("control character") << "a\tb"
                                       << "Группа" << bad;
    // These rows refuse reserved names whatever their letter case, as "настройки" in lowercase and
    // "ДОБАВОЧНЫЕ" in uppercase show.
    QTest::newRow("settings") << "настройки"
                              << "Группа" << bad;
    QTest::newRow("additional") << "ДОБАВОЧНЫЕ"
                                << "Группа" << bad;
    QTest::newRow("signature") << "Подпись"
                               << "Группа" << bad;
    QTest::newRow("unknown reply") << "Ответ на неизвестную команду"
                                   << "Группа" << bad;
}

void tst_GroupWindows::groupRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QVERIFY(write(Groups, cp("А\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    addGroup(form, name);
    // The input box is dropped so that the refusal box is the entry `expectBox` checks.
    m_dialogs.shown.removeFirst(); // the input box
    expectBox(title, text);
    // A refused name changes neither the file nor the list.
    QCOMPARE(bytes(Groups), cp("А\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)), QStringList{"А"});
}

void tst_GroupWindows::duplicateLeavesItSelected()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    // Number 7 belongs to Б, so the numbers list later shows whether Б is still the selected
    // group.
    QVERIFY(write(Numbers, cp("7:Б\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    // "А" is already listed, so this add is refused as a duplicate.
    addGroup(form, "А");
    m_dialogs.shown.removeFirst();
    expectBox("Группа", GroupManagerWindow::DuplicateText);
    // After the refusal, the existing group of that name is left selected.
    QCOMPARE(selected(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)),
             QStringLiteral("А"));
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "Б"));
    // Б is selected when В is added; the selection and Б's numbers must survive the list being
    // refreshed.
    addGroup(form, "В");
    QCOMPARE(bytes(Groups), cp("А\r\nБ\r\nВ\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)),
             (QStringList{"А", "Б", "В"}));
    QCOMPARE(selected(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)),
             QStringLiteral("Б"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)), QStringList{"7"});
}

void tst_GroupWindows::numbersOfTheSelectedGroup()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    // Number 1 belongs to Б and 123 to А, so the list for А shows only 123.
    QVERIFY(write(Numbers, cp("1:Б\r\n123:А\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)),
             QStringList{"123"});
    // The spaces around the typed number are trimmed: " 555 " is stored as "555:А" and appended
    // after the existing lines.
    m_dialogs.queueText(" 555 ");
    click(control<QPushButton>(form, GroupManagerWindow::Controls::AddNumberButton));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Input);
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Добавление номера"));
    QCOMPARE(m_dialogs.shown.first().text, QStringLiteral("Введите номер"));
    QCOMPARE(bytes(Numbers), cp("1:Б\r\n123:А\r\n555:А\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)),
             (QStringList{"123", "555"}));
    // Delete number stays disabled until a number is picked, both after an add and after a delete.
    QVERIFY(!control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton)->isEnabled());
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList), "123"));
    QVERIFY(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton)->isEnabled());
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton));
    // Deleting 123 removes only that line; Б's line and the new 555 line stay.
    QCOMPARE(bytes(Numbers), cp("1:Б\r\n555:А\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)),
             QStringList{"555"});
    QVERIFY(!control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton)->isEnabled());
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList), "555"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton));
    // Б's only number is deleted next, which removes the last line of the file.
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "Б"));
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList), "1"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton));
    // Once the last line is gone, the file itself is removed rather than left empty.
    QCOMPARE(bytes(Numbers), Missing);
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)), QStringList());
}

void tst_GroupWindows::numberRefusals_data()
{
    QTest::addColumn<QString>("typed");
    // Each row is refused with the same text: letters, a colon (the separator in number:group
    // lines), a blank inside the number, and blanks only, which trim to nothing.
    QTest::newRow("letters") << "12a";
    QTest::newRow("colon") << "12:Б";
    QTest::newRow("blank inside") << "1 2";
    QTest::newRow("blanks only") << "   ";
}

void tst_GroupWindows::numberRefusals()
{
    QFETCH(QString, typed);
    QVERIFY(write(Groups, cp("А\r\n")));
    QVERIFY(write(Numbers, cp("1:А\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    m_dialogs.queueText(typed);
    click(control<QPushButton>(form, GroupManagerWindow::Controls::AddNumberButton));
    // Drops the input box so that `expectBox` checks the error box.
    m_dialogs.shown.removeFirst();
    expectBox("Ошибка", GroupManagerWindow::BadNumberText);
    // A refused number leaves the file and the list as they were.
    QCOMPARE(bytes(Numbers), cp("1:А\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)), QStringList{"1"});
}

void tst_GroupWindows::numberNotWrittenNotListed()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    // Something that cannot be read stands where the numbers file should be.
    QCOMPARE(::mkfifo(QFile::encodeName(path(Numbers)).constData(), 0600), 0);
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    m_dialogs.queueText("555");
    click(control<QPushButton>(form, GroupManagerWindow::Controls::AddNumberButton));
    // Two dialogs are shown: the input box, then an error box titled "Ошибка".
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(1).title, QStringLiteral("Ошибка"));
    // The number is not shown when it was not written, and the pipe is left in place instead of
    // being replaced by a regular file.
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)), QStringList());
    QVERIFY(!QFileInfo(path(Numbers)).isFile());
}

void tst_GroupWindows::groupNotWrittenNotListed()
{
    // A folder where the group list should be: the append cannot go there.
    QVERIFY(QDir().mkpath(path(Groups)));
    // The command manager is opened first so that its Import button can be checked after the
    // failed add.
    m_main->action(QStringLiteral("komand_m"))->trigger();
    auto *manager = window<CommandManagerWindow>(CommandManagerWindow::RosterKey);
    QVERIFY(manager);
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    addGroup(form, "Друзья");
    m_dialogs.shown.removeFirst(); // the input box
    // The warning names the full path that could not be written.
    expectBox("Ошибка", "Не удалось записать файл:\n" + path(Groups), Icon::Warning);
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)), QStringList());
    // Import stays disabled because no group was recorded.
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
}

void tst_GroupWindows::deleteNumberFromEveryGroup()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    // Number 123 belongs to both А and Б.
    QVERIFY(write(Numbers, cp("123:А\r\n5:Б\r\n123:Б\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А") &&
            pick(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList), "123"));
    // Deleting 123 while А is selected removes every line for 123, including Б's, and leaves only
    // "5:Б".
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteNumberButton));
    QCOMPARE(bytes(Numbers), cp("5:Б\r\n"));
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "Б"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::NumbersList)), QStringList{"5"});
}

void tst_GroupWindows::deleteGroups()
{
    // А is listed twice in the file.
    QVERIFY(write(Groups, cp("А\r\nБ\r\nА\r\n")));
    QVERIFY(write(Numbers, cp("1:А\r\n")));
    QVERIFY(write("Команды/А.txt", rec("привет", "'Текст'\r\nздравствуй")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    // With no group selected the click does nothing and shows no confirmation.
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteGroupButton));
    QVERIFY(m_dialogs.shown.isEmpty()); // disabled while no group is selected
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteGroupButton));
    // Deleting А removes both of its duplicate lines.
    QCOMPARE(bytes(Groups), cp("Б\r\n"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)), QStringList{"Б"});
    // After a delete the selection is cleared, and the buttons go back to only Add group enabled.
    QCOMPARE(selected(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList)), QString());
    QCOMPARE(states(form), (QList<bool>{true, false, false, false, false, false}));
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "Б"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteGroupButton));
    // Deleting the last group removes the groups file itself.
    QCOMPARE(bytes(Groups), Missing);
    QVERIFY(QFileInfo(path("Группы")).isDir()); // the numbers file is still there
    // Group deletion touches neither the numbers of the deleted group nor its command file, and no
    // dialog was shown at any step.
    QCOMPARE(bytes(Numbers), cp("1:А\r\n"));
    QCOMPARE(bytes("Команды/А.txt"), rec("привет", "'Текст'\r\nздравствуй"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_GroupWindows::commandsOpenTheWizard()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    // `rec` builds one command record; two records are joined so that the list shows them in file
    // order.
    QVERIFY(write("Команды/А.txt", rec("первая", "'Текст'\r\nодин") + rec("вторая", "'Текст'\r\nдва")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::CommandsList)),
             (QStringList{"первая", "вторая"}));
    QVERIFY(!control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton)->isEnabled());
    // Add command opens step 1 of the wizard for the selected group, with an empty, editable name.
    click(control<QPushButton>(form, GroupManagerWindow::Controls::AddCommandButton));
    auto *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    QVERIFY(step1);
    QCOMPARE(control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->currentText(),
             QStringLiteral("А"));
    QCOMPARE(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text(), QString());
    QVERIFY(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->isEnabled());
    // Delete is disabled in the wizard for a new command.
    QVERIFY(!control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption)->isEnabled());
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::CommandsList), "вторая"));
    QVERIFY(control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton)->isEnabled());
    // Remove command reuses the same wizard, filled with the picked command.
    click(control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton));
    QCOMPARE(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text(),
             QStringLiteral("вторая"));
    QCOMPARE(control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->currentText(),
             QStringLiteral("А"));
    // When an existing command is opened, its name is locked, delete becomes available, and
    // Proceed shows the change caption.
    QVERIFY(!control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->isEnabled());
    QVERIFY(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption)->isEnabled());
    QCOMPARE(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->text(),
             CommandWizardWindow::ChangeCaption);
}

void tst_GroupWindows::wizardKeepsTheListsFresh()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    GroupManagerWindow *form = openGroups();
    QVERIFY(form && pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::AddCommandButton));
    auto *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    QVERIFY(step1);
    // Name, text-answer option, then Proceed leads to step 2, the answer pages.
    typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox), "новая");
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    auto *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QVERIFY(step2);
    pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                TextAnswerPage::Controls::AnswerEdit)
        ->setFocus();
    // The text goes in at the edit's cursor, after focus is given to the edit.
    pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                TextAnswerPage::Controls::AnswerEdit)
        ->insertPlainText(QStringLiteral("ответ"));
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // Saving shows no dialog and updates the manager's command list without reopening it.
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::CommandsList)),
             QStringList{"новая"});
    // The record is written to А's file, starting with its command line; Б's file is never
    // created.
    QVERIFY(bytes("Команды/А.txt").startsWith(cp("Команда: новая\r\n")));
    QCOMPARE(bytes("Команды/Б.txt"), Missing);

    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::CommandsList), "новая"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton));
    // Remove command shows the same step 1 window again.
    QVERIFY(step1->isVisible());
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption));
    // With delete chosen, Proceed removes the command, with no dialog.
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(items(control<QListWidget>(form, GroupManagerWindow::Controls::CommandsList)), QStringList());
    QVERIFY(!control<QPushButton>(form, GroupManagerWindow::Controls::RemoveCommandButton)->isEnabled());
    // When the group's last command is removed, the file is removed too, the list empties, and
    // Remove is disabled again.
    QCOMPARE(bytes("Команды/А.txt"), Missing);
}

void tst_GroupWindows::addingAGroupEnablesImport()
{
    m_main->action(QStringLiteral("komand_m"))->trigger();
    auto *manager = window<CommandManagerWindow>(CommandManagerWindow::RosterKey);
    QVERIFY(manager);
    // With no groups written, Import starts disabled.
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
    GroupManagerWindow *form = openGroups();
    QVERIFY(form);
    addGroup(form, "А");
    // Adding a group enables Import at once, without reopening the command manager.
    QVERIFY(control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
    QVERIFY(pick(control<QListWidget>(form, GroupManagerWindow::Controls::GroupsList), "А"));
    click(control<QPushButton>(form, GroupManagerWindow::Controls::DeleteGroupButton));
    // Deleting the only group disables Import again.
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton));
    // A click on the disabled button opens no import window.
    QVERIFY(!window<CommandImportWindow>(CommandImportWindow::RosterKey));
}

void tst_GroupWindows::importCopies()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    // In a group folder, Команды.txt lists command names and each command has its own "name.txt"
    // file.
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x\r\nY\r\n")));
    // Raw bytes rather than `cp()` text, so the copy is checked without any encoding in between.
    QVERIFY(write("Команды/Общая/x.txt", QByteArray("\x01\xff raw\r\nbytes", 13)));
    QVERIFY(write("Команды/Общая/Y.txt", cp("игрек")));
    // А's list is empty, and y.txt exists without being listed.
    QVERIFY(write("Команды/А/Команды.txt", QByteArray()));
    QVERIFY(write("Команды/А/y.txt", cp("другая")));
    CommandImportWindow *form = openImport();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Импорт команд"));
    // The left box holds the built-in "Общая" first, then the groups from the file.
    QCOMPARE(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox)->count(), 2);
    QCOMPARE(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox)->itemText(0),
             QStringLiteral("Общая"));
    QCOMPARE(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox)->itemText(1),
             QStringLiteral("А"));
    QVERIFY(choose(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox), "Общая"));
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::LeftList)),
             (QStringList{"x", "Y"}));
    QVERIFY(choose(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox), "А"));
    // The right list is empty although y.txt exists, so the list follows Команды.txt, not the
    // folder's contents.
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::RightList)), QStringList());
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::LeftList), "x"));
    // Copying right appends the name to the target's list and copies the file byte for byte.
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyRightButton));
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("x\r\n"));
    QCOMPARE(bytes("Команды/А/x.txt"), QByteArray("\x01\xff raw\r\nbytes", 13));
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::LeftList), "Y"));
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyRightButton));
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("x\r\nY\r\n"));
    QCOMPARE(bytes("Команды/А/Y.txt"), cp("игрек"));
    QCOMPARE(bytes("Команды/А/y.txt"), cp("другая")); // names differ in letter case
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::RightList)),
             (QStringList{"x", "Y"}));
    // Copying into a group without a clash shows no dialog.
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_GroupWindows::importOverwriteAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes replaces the file") << true;
    QTest::newRow("no changes nothing") << false;
}

void tst_GroupWindows::importOverwriteAsks()
{
    QFETCH(bool, yes);
    QVERIFY(write(Groups, cp("А\r\n")));
    // Both groups have an x with different content; Общая's list has no trailing CRLF.
    QVERIFY(write("Команды/А/Команды.txt", cp("x\r\n")));
    QVERIFY(write("Команды/А/x.txt", cp("новое")));
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x")));
    QVERIFY(write("Команды/Общая/x.txt", cp("старое")));
    CommandImportWindow *form = openImport();
    QVERIFY(form && choose(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox), "Общая") &&
            choose(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox), "А"));
    // The copy goes leftward, from А into Общая, where x already exists, so the queued button
    // answers the question.
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::RightList), "x"));
    m_dialogs.queueButton(yes ? Dialogs::Button::Yes : Dialogs::Button::No);
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyLeftButton));
    expectBox("Перезаписать файл", "Такая команда уже есть. Хотите переписать?", Icon::Information,
              Buttons::YesNo);
    // Either way the list is unchanged: no second x line is added, and no CRLF is appended.
    QCOMPARE(bytes("Команды/Общая/Команды.txt"), cp("x"));
    // The file is replaced only when Yes was answered.
    QCOMPARE(bytes("Команды/Общая/x.txt"), cp(yes ? "новое" : "старое"));
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::LeftList)), QStringList{"x"});
}

void tst_GroupWindows::importRefusals()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    // "нет" is listed but has no file in the folder.
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x\r\nнет\r\n")));
    QVERIFY(write("Команды/Общая/x.txt", cp("икс")));
    QVERIFY(write("Команды/А/Команды.txt", cp("y\r\n")));
    CommandImportWindow *form = openImport();
    QVERIFY(form && choose(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox), "Общая") &&
            choose(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox), "А"));
    // The same group in both boxes: the right side keeps showing its group.
    QVERIFY(choose(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox), "Общая"));
    // Choosing the same group on the right is refused with a box.
    expectBox("Импорт команд", CommandImportWindow::SameGroupText);
    // The right side goes on showing А's list and name.
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::RightList)), QStringList{"y"});
    QCOMPARE(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox)->currentText(),
             QStringLiteral("А"));
    // A group typed into a box equal to the other one: the copy is refused.
    control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox)
        ->setEditText(QStringLiteral("Общая"));
    // Only the box's text was edited and `activated` was not emitted, so the equal groups are
    // caught when Copy is clicked.
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::LeftList), "x"));
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyRightButton));
    expectBox("Импорт команд", CommandImportWindow::SameGroupText);
    // The refused copy leaves Общая's list unchanged.
    QCOMPARE(bytes("Команды/Общая/Команды.txt"), cp("x\r\nнет\r\n"));
    // A listed command without its file.
    control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox)->setEditText(QStringLiteral("А"));
    // The right box's text is back to А, so only the missing source file is left to refuse.
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::LeftList), "нет"));
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyRightButton));
    // The refusal writes nothing: no list line and no file, and the right list keeps only y.
    expectBox("Импорт команд", CommandImportWindow::NoSourceText);
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("y\r\n"));
    QCOMPARE(bytes("Команды/А/нет.txt"), Missing);
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::RightList)), QStringList{"y"});
}

void tst_GroupWindows::importNotWrittenNotListed()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x\r\n")));
    QVERIFY(write("Команды/Общая/x.txt", cp("икс")));
    QVERIFY(write("Команды/А/Команды.txt", cp("y\r\n")));
    // A folder where the copy should go: it cannot replace it.
    QVERIFY(QDir().mkpath(path("Команды/А/x.txt")));
    CommandImportWindow *form = openImport();
    QVERIFY(form && choose(control<QComboBox>(form, CommandImportWindow::Controls::LeftGroupBox), "Общая") &&
            choose(control<QComboBox>(form, CommandImportWindow::Controls::RightGroupBox), "А"));
    QVERIFY(pick(control<QListWidget>(form, CommandImportWindow::Controls::LeftList), "x"));
    click(control<QPushButton>(form, CommandImportWindow::Controls::CopyRightButton));
    // The warning names the path that could not be written.
    expectBox("Ошибка", "Не удалось записать файл:\n" + path("Команды/А/x.txt"), Icon::Warning);
    // When the file copy fails, the name is added neither to the target's Команды.txt nor to its
    // list.
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("y\r\n"));
    QCOMPARE(items(control<QListWidget>(form, CommandImportWindow::Controls::RightList)), QStringList{"y"});
}

// Creates the application object and runs every private slot; the `.moc` include is needed because
// the `Q_OBJECT` class is declared in this `.cpp`.
QTEST_MAIN(tst_GroupWindows)
#include "tst_groupwindows.moc"
