// The command base editor windows inside the main window, driven through their named
// controls: the command manager, the two wizard steps with their pages, the search.
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_search_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/install.h"
#include "commandwindowsfixture.h"
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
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
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <type_traits>

using Shown = RecordingDialogs::Shown;
using Icon = Dialogs::Icon;
using Buttons = Dialogs::Buttons;

// Runs the command windows through QTest. Each private slot below is a test function. A slot
// ending in _data supplies the rows that the test function of the same name runs once per row,
// reading the columns with QFETCH.
class tst_CommandWindows : public CommandWindowsFixture
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and before every data row. Each case therefore
    // starts from the fixture's fresh program folder, a new main window and an empty list of
    // recorded boxes.
    void init();
    // Runs after every test function and row. tearDown() undoes setUp(), so files written by one
    // case never carry over into the next.
    void cleanup();

    void captions();
    void menuToolbarAndLinkOpenWindows();
    void managerFirstLoad();
    void addEachKind_data();
    void addEachKind();
    void pageRefusalsShowBoxes_data();
    void pageRefusalsShowBoxes();
    void changeShowsCurrentValues();
    void deleteRemovesRecordAndEntry();
    void deleteOfVanishedRecord();
    void openPageKeepsItsCommand_data();
    void openPageKeepsItsCommand();
    void changeOfAnotherCommandKeepsThePage();
    void managerAnswerFollowsTheWizard();
    void nameWithLineBreakRefused();
    void groupFileInOtherLetterCase();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void reservedNameRefused();
    void managerSavesAnswerInPlace();
    void typedGroupNotConfirmedIsNotUsed();
    void failedWriteAndForeignTextReported();
    void optionsApplied();
    void searchAppendsRows();
    void tenThousandRecords();
    void fileDialogOpensInTheProgramFolder_data();
    void fileDialogOpensInTheProgramFolder();

private:
    // Opens the manager the way the user does, through the "komand_m" action, then looks it up by
    // its roster key. It returns null if no window was registered under that key, and callers
    // check for that with QVERIFY.
    CommandManagerWindow *openManager()
    {
        m_main->action(QStringLiteral("komand_m"))->trigger();
        return window<CommandManagerWindow>(CommandManagerWindow::RosterKey);
    }
    // Selects a command by clicking its row rather than by setting the selection, so the manager's
    // own click handling runs and updates its buttons and answer box.
    static bool selectCommand(CommandManagerWindow *manager, const QString &name)
    {
        auto *list = control<QListView>(manager, CommandManagerWindow::Controls::CommandsList);
        QAbstractItemModel *model = list->model();
        // Walks only the rows the view shows. If a filter is typed in the search box, a name
        // hidden by the proxy is not found and the function returns false.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == name) {
                // scrollTo comes first because visualRect only gives a usable point for a row
                // inside the viewport. In a long list the click would otherwise land on another
                // row or on nothing.
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                // Success means the manager reports this name as selected, not merely that a row
                // was clicked.
                return manager->selectedCommand() == name;
            }
        }
        return false;
    }
    // Step 1 through the manager's "Добавить": name typed, option chosen, "Продолжить >>".
    CommandWizardWindow *startAdd(CommandManagerWindow *manager, const QString &name, const char *option)
    {
        click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
        CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
        if (!step1)
            return nullptr;
        typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox), name);
        // The option argument is the object name of one of step 1's radio buttons, such as
        // CommandWizardWindow::Controls::TextOption.
        click(step1->findChild<QRadioButton *>(QString::fromLatin1(option)));
        // Proceeding may show a box instead of step 2, such as an overwrite question or a refusal.
        // Callers check m_dialogs or the windows for that.
        click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
        return step1;
    }
    // A control of one of step 2's pages: the page by its object name, then the control in it.
    template<typename T> static T *pageControl(AnswerPagesWindow *step2, const char *page, const char *name)
    {
        // Two lookups are needed because pages reuse control names: the text, file, program,
        // download and random pages all have a "Text1". A name is only unique inside its own page.
        return control<T>(control<AnswerPage>(step2, page), name);
    }
    // Sets controls of one page from "name=value" strings. The kind of widget found decides how
    // the value is applied.
    static void fill(QWidget *page, const QStringList &values)
    {
        for (const QString &pair : values) {
            // Splits at the first '=' only. For example, "Text2=====" yields the name "Text2" and
            // the value "====", and a URL value stays whole.
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            QWidget *control = page->findChild<QWidget *>(name);
            // QVERIFY2 here returns from fill, not from the calling test. The failure is still
            // recorded, with the missing name printed.
            QVERIFY2(control, qPrintable(name));
            if (auto *line = qobject_cast<QLineEdit *>(control)) {
                // Cleared first so the typed text replaces anything the page kept from an earlier
                // add.
                line->clear();
                typeInto(line, value);
            } else if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
                // Selecting all and then inserting replaces the whole answer in one edit. Newlines
                // in a value such as "раз\n#\nдва" stay as line breaks.
                edit->setFocus();
                edit->selectAll();
                edit->insertPlainText(value);
            } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
                // For radio buttons and check boxes the value is ignored, so "Option2=" just
                // clicks Option2.
                click(button);
            }
        }
    }
};

void tst_CommandWindows::init()
{
    setUp();
}

void tst_CommandWindows::cleanup()
{
    tearDown();
}

void tst_CommandWindows::captions()
{
    // Checks the captions of all four command windows at once against their expected Russian
    // texts.
    CommandManagerWindow *manager = openManager();
    QVERIFY(manager);
    // Step 1 is opened through the manager's add button. Step 2 and the search window are then
    // shown directly through showWindow, so their captions can be read without filling in step 1.
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    QVERIFY(step1);
    m_main->showWindow(QLatin1String(AnswerPagesWindow::RosterKey));
    m_main->showWindow(QLatin1String(CommandSearchWindow::RosterKey));
    // Each entry names a top window by roster key and a control path inside it. When the control
    // equals the window key, the window's title is checked instead.
    const struct
    {
        const char *window;
        const char *control;
        const char *text;
    } texts[] = {
        {CommandManagerWindow::RosterKey, CommandManagerWindow::RosterKey, "Управление командами"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::SearchLabel, "Поиск команды :"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::AdvancedSearchLink,
         "Расширенный поиск"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::SaveButton, "Сохранить"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::AddButton, "Добавить"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::ChangeButton, "Изменить\\удалить"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::ImportButton, "Импорт команд"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::IgnoreCaseCheck,
         "Не учитывать регистр"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::JointOption,
         "Совместная обработка групп - команда будет обрабатываться по группе, в которой находится контакт, "
         "а так "
         "же по \"Общей\" группе"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::GroupPriorityOption,
         "Приоритет группы - команда будет обрабатываться  только по группе, в которой находится контакт"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::TrimCheck,
         "Игнорировать пробелы и переходы на след. строку в конце команды"},
        {CommandManagerWindow::RosterKey, CommandManagerWindow::Controls::ApplyButton, "Применить"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::RosterKey, "Добавление команды. Шаг 1."},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::NameLabel, "Название команды  :"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::GroupLabel, "Выберите группу     :"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::SpecialCharactersNote,
         "Запрещается использовать спец символы (кроме \"!\"). Команды со спец. символами обрабатываться не "
         "будут."},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::CommonGroupNote,
         "Если команда находить в группе \"Общая\", то эта команда будет доступна для всех пользователей и "
         "для всех "
         "групп"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::TextOption, "Текст"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::FileOption, "Ответ из файла"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::DownloadOption,
         "Скачать файл-ответ из интернета"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::ProgramOption,
         "Запуск программ и считывание ответов после работы программы."},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::RandomOption, "Случайный ответ"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::DeleteOption,
         "Удалить (только при нажатии кнопки Удалить/изменить)"},
        {CommandWizardWindow::RosterKey, CommandWizardWindow::Controls::ProceedButton, "Продолжить >>"},
        {AnswerPagesWindow::RosterKey, AnswerPagesWindow::RosterKey, "Добавление команды. Шаг 2."},
        {AnswerPagesWindow::RosterKey, "add_t1/Command1", "Сохранить команду"},
        {AnswerPagesWindow::RosterKey, "add_fr1/Label1", "Введите или выберите путь к файлу:"},
        {AnswerPagesWindow::RosterKey, "add_fr1/Command1", "..."},
        {AnswerPagesWindow::RosterKey, "add_fr1/Label2", "Поддерживаются файлы с раширением: txt, doc, rtf"},
        {AnswerPagesWindow::RosterKey, "add_fr1/Command2", "Сохранить команду"},
        {AnswerPagesWindow::RosterKey, "add_frp1/Label1", "Введите путь к запускаемой программе"},
        {AnswerPagesWindow::RosterKey, "add_frp1/Label2",
         "Время действия программы (после чего считывается ответ)"},
        {AnswerPagesWindow::RosterKey, "add_frp1/Label4", "сек."},
        {AnswerPagesWindow::RosterKey, "add_frp1/Label3", "Путь к файлу-ответу"},
        {AnswerPagesWindow::RosterKey, "add_frp1/Command3", "Сохранить команду"},
        {AnswerPagesWindow::RosterKey, "add_rdi1/Label1", "Введите ссылку на файл:"},
        {AnswerPagesWindow::RosterKey, "add_rdi1/Label3",
         "Если программа не смогла скачать файл в течении 20 секунд, то команда обрывается и посылается "
         "ответ "
         "пользователю, что файл не может быть обработан."},
        {AnswerPagesWindow::RosterKey, "add_rdi1/Command2", "Сохранить команду"},
        {AnswerPagesWindow::RosterKey, "add_so1/SeparatorLabel", "Разделитель между ответами:"},
        {AnswerPagesWindow::RosterKey, "add_so1/CountLabel", "Кол-во посылаемых ответов:"},
        {AnswerPagesWindow::RosterKey, "add_so1/Text4", "1"},
        {AnswerPagesWindow::RosterKey, "add_so1/Label4",
         "Не рекомендуется ипользовать \"====\" в сообщениях, т.к. может привести к сбоям"},
        {AnswerPagesWindow::RosterKey, "add_so1/Option1", "Использовать файл в качестве ответов"},
        {AnswerPagesWindow::RosterKey, "add_so1/Label1", "Добавить текст из файла:"},
        {AnswerPagesWindow::RosterKey, "add_so1/Command1", "Использовать файл..."},
        {AnswerPagesWindow::RosterKey, "add_so1/Option2", "Использовать текствое поле"},
        {AnswerPagesWindow::RosterKey, "add_so1/Command2", "Сохранить команду"},
        {CommandSearchWindow::RosterKey, CommandSearchWindow::RosterKey, "Расширенный поиск команд"},
        {CommandSearchWindow::RosterKey, CommandSearchWindow::Controls::NameLabel, "Название команды  :"},
        {CommandSearchWindow::RosterKey, CommandSearchWindow::Controls::SearchButton, "Поиск"},
    };
    for (const auto &entry : texts) {
        // findWindow only finds windows that are open, which is why all four were opened above.
        QWidget *top = m_main->findWindow(QString::fromLatin1(entry.window));
        QVERIFY2(top, entry.window);
        const QString control = QString::fromLatin1(entry.control);
        QWidget *widget = top;
        if (control != QLatin1String(entry.window)) {
            // A control written as "add_fr1/Label1" is found by walking object names: first the
            // page add_fr1 inside step 2, then Label1 inside that page.
            for (const QString &part : control.split(QLatin1Char('/'))) {
                widget = widget->findChild<QWidget *>(part);
                QVERIFY2(widget, entry.control);
            }
        }
        QString text;
        // The window's own entry reads its title; otherwise the text of a label, button or line
        // edit is read. A widget of any other kind leaves text empty, so the comparison fails
        // instead of passing silently.
        if (widget == top)
            text = widget->windowTitle();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *line = qobject_cast<QLineEdit *>(widget))
            text = line->text();
        // The expected texts are UTF-8 literals in this source, hence QString::fromUtf8.
        QCOMPARE(text, QString::fromUtf8(entry.text));
    }
    // The search results tree must have two header columns, the group first and then the command.
    auto *results = control<QTreeWidget>(window<CommandSearchWindow>(CommandSearchWindow::RosterKey),
                                         CommandSearchWindow::Controls::ResultsList);
    QCOMPARE(results->headerItem()->text(0), "Группа");
    QCOMPARE(results->headerItem()->text(1), "Команда");
    // The random page's design state: answers from a file.
    auto *random = control<AnswerPage>(window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey),
                                       AnswerPagesWindow::Controls::RandomPage);
    // With the file option checked, only the file frame is enabled. addEachKind's second random
    // row clicks Option2 to switch to the text frame.
    QVERIFY(control<QRadioButton>(random, RandomAnswerPage::Controls::FileOption)->isChecked());
    QVERIFY(control<QWidget>(random, RandomAnswerPage::Controls::FileFrame)->isEnabled());
    QVERIFY(!control<QWidget>(random, RandomAnswerPage::Controls::TextFrame)->isEnabled());
}

void tst_CommandWindows::menuToolbarAndLinkOpenWindows()
{
    // Both actions must open the manager. The window is closed after each one, so the second
    // action is tested on a fresh open rather than on a window already visible.
    for (const char *opener : {"komand_m", "et3"}) {
        m_main->action(QString::fromLatin1(opener))->trigger();
        CommandManagerWindow *manager = window<CommandManagerWindow>(CommandManagerWindow::RosterKey);
        QVERIFY2(manager, opener);
        QVERIFY(manager->isVisible());
        manager->close();
        // QTRY_VERIFY keeps processing events until the closed manager can no longer be found,
        // which the next iteration needs.
        QTRY_VERIFY(!window<CommandManagerWindow>(CommandManagerWindow::RosterKey));
    }
    CommandManagerWindow *manager = openManager();
    // The advanced search link is a QLabel, so it is a mouse click on that label that must open
    // the search window.
    QTest::mouseClick(control<QLabel>(manager, CommandManagerWindow::Controls::AdvancedSearchLink),
                      Qt::LeftButton);
    QVERIFY(window<CommandSearchWindow>(CommandSearchWindow::RosterKey));
}

void tst_CommandWindows::managerFirstLoad()
{
    // The first record's body holds a line starting with "Команда:". That line must stay part of
    // the answer and must not become a third command, which is why only two names are expected.
    QVERIFY(write("Команды/Общая.txt",
                  rec("привет", "Здравствуй\r\nКоманда: скрытая") + rec("пока", "До встречи")));
    CommandManagerWindow *manager = openManager();
    QVERIFY(manager);
    // Opening the manager with no settings file writes default settings. The checks that follow
    // pair them with the controls: ignore case off, group priority chosen, trim on.
    QCOMPARE(bytes("Команды/Настройки.txt"), QByteArray("0\r\n2\r\n1\r\n"));
    QVERIFY(!control<QCheckBox>(manager, CommandManagerWindow::Controls::IgnoreCaseCheck)->isChecked());
    QVERIFY(control<QRadioButton>(manager, CommandManagerWindow::Controls::GroupPriorityOption)->isChecked());
    QVERIFY(control<QCheckBox>(manager, CommandManagerWindow::Controls::TrimCheck)->isChecked());
    // With no group list file only the common group is offered and import stays disabled. In
    // typedGroupNotConfirmedIsNotUsed, a group list yields two entries and import is enabled.
    QCOMPARE(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->count(), 1);
    QCOMPARE(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->currentText(), "Общая");
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
    QCOMPARE(manager->commandNames(), QStringList({"привет", "пока"}));
    // Save and change need a selected command, so both start disabled and the answer box starts
    // empty.
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton)->isEnabled());
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)
                ->toPlainText()
                .isEmpty());

    QVERIFY(selectCommand(manager, "пока"));
    QVERIFY(control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton)->isEnabled());
    QVERIFY(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton)->isEnabled());
    // The stored "\r\n" line ends come back as "\n", with a final line break added, so a one-line
    // answer reads "До встречи\n".
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "До встречи\n");
    // No box of any kind may have been shown along the way.
    QVERIFY(m_dialogs.shown.isEmpty());
}

// Each row picks a step 1 option, the page that option must show, the values typed into that page
// and the record body expected in the file. A text body keeps its lines with "\r\n"; every other
// kind starts with a quoted kind name, followed by its fields one per line.
void tst_CommandWindows::addEachKind_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("body");
    QTest::newRow("text") << CommandWizardWindow::Controls::TextOption
                          << AnswerPagesWindow::Controls::TextPage
                          << QStringList{"Text1=Здравствуй!\nКак дела?"} << "Здравствуй!\r\nКак дела?";
    QTest::newRow("file") << CommandWizardWindow::Controls::FileOption
                          << AnswerPagesWindow::Controls::FilePage << QStringList{"Text1=C:\\ответ.txt"}
                          << "'Ответ из файла'\r\nC:\\ответ.txt";
    QTest::newRow("program") << CommandWizardWindow::Controls::ProgramOption
                             << AnswerPagesWindow::Controls::ProgramPage
                             << QStringList{"Text1=prog.exe /a", "Text2=5", "Text3=out.txt"}
                             << "'Ответ из файла, генерирующегося программой'\r\nprog.exe /a\r\n5\r\nout.txt";
    QTest::newRow("download") << CommandWizardWindow::Controls::DownloadOption
                              << AnswerPagesWindow::Controls::DownloadPage
                              << QStringList{"Text1=http://example.org/a.txt"}
                              << "'Ответ из файла, скаченного из интернета'\r\nhttp://example.org/a.txt";
    // A random answer taken from a file records "Тип: 1", the count typed in Text4 and the
    // separator from Text2 followed by "**", then the file path.
    QTest::newRow("random from a file")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << QStringList{"Text2=#", "Text4=2", "Text1=ответы.txt"}
        << "'Случайный ответ'\r\nТип: 1\r\nСообщений: 2\r\n#**\r\nответы.txt";
    // Clicking Option2 switches to the text field. The body then records "Тип: 2", the count left
    // at its default of 1, and the typed answers with "\r\n" line ends.
    QTest::newRow("random in the record")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << QStringList{"Text2=#", "Option2=", "Text3=раз\n#\nдва"}
        << "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nраз\r\n#\r\nдва";
}

void tst_CommandWindows::addEachKind()
{
    QFETCH(QString, option);
    QFETCH(QString, page);
    QFETCH(QStringList, values);
    QFETCH(QString, body);
    // An existing record shows that the add appends after it rather than rewriting the file.
    const QByteArray before = rec("старая", "x");
    QVERIFY(write("Команды/Общая.txt", before));
    CommandManagerWindow *manager = openManager();
    CommandWizardWindow *step1 = startAdd(manager, "новая", option.toLatin1().constData());
    QVERIFY(step1);
    // After a clean proceed, step 1 hides and step 2 becomes visible.
    QVERIFY(!step1->isVisible());
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QVERIFY(step2);
    QVERIFY(step2->isVisible());
    QWidget *shown = step2->findChild<QWidget *>(page);
    QVERIFY(shown->isVisible());
    const QList<AnswerPage *> pages = step2->findChildren<AnswerPage *>();
    // Exactly one page is visible: the one matching the chosen option.
    for (AnswerPage *each : pages)
        QCOMPARE(each->isVisible(), each == shown);

    fill(shown, values);
    // The text and program pages have their own save button names. The file, download and random
    // pages share one, which the captions table shows as "Command2" on each, so FileAnswerPage's
    // name serves all three.
    click(shown->findChild<QPushButton *>(
        page == AnswerPagesWindow::Controls::TextPage      ? TextAnswerPage::Controls::SaveButton
        : page == AnswerPagesWindow::Controls::ProgramPage ? ProgramAnswerPage::Controls::SaveButton
                                                           : FileAnswerPage::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // An add appends exactly one record and no extra blank line.
    QCOMPARE(bytes("Команды/Общая.txt"), before + rec("новая", body));
    QVERIFY(!step2->isVisible());
    // The manager's list follows the file, in file order.
    QCOMPARE(manager->commandNames(), QStringList({"старая", "новая"}));
}

void tst_CommandWindows::pageRefusalsShowBoxes_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("values");
    // Each row leaves one page field bad and names the refusal text expected in the error box.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("text empty") << CommandWizardWindow::Controls::TextOption
                                << AnswerPagesWindow::Controls::TextPage << QStringList{}
                                << CommandWizard::EmptyOrForbiddenText;
    QTest::newRow("text with a head")
        << CommandWizardWindow::Controls::TextOption << AnswerPagesWindow::Controls::TextPage
        << QStringList{"Text1=а\nКоманда: б"} << CommandWizard::HeadInTextText;
    QTest::newRow("file with ====") << CommandWizardWindow::Controls::FileOption
                                    << AnswerPagesWindow::Controls::FilePage << QStringList{"Text1=a====b"}
                                    << CommandWizard::EmptyOrForbiddenText;
    // "5с" puts a letter in the seconds field. That row expects the empty field refusal, not a
    // refusal of its own.
    QTest::newRow("program seconds letters")
        << CommandWizardWindow::Controls::ProgramOption << AnswerPagesWindow::Controls::ProgramPage
        << QStringList{"Text1=p", "Text2=5с", "Text3=o"} << CommandWizard::EmptyFieldText;
    // The separator value "====" comes from "Text2=====" because fill splits at the first '='.
    QTest::newRow("random separator ====")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << QStringList{"Text2=====", "Text1=a.txt"} << CommandWizard::SeparatorForbiddenText;
    QTest::newRow("random count too small")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << QStringList{"Text2=#", "Text4=0", "Text1=a.txt"} << CommandWizard::CountTooSmallText;
    // Choosing the text field and typing nothing leaves no answers to pick from.
    QTest::newRow("random answers empty")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << QStringList{"Text2=#", "Option2="} << CommandWizard::SourceEmptyText;
}

void tst_CommandWindows::pageRefusalsShowBoxes()
{
    QFETCH(QString, option);
    QFETCH(QString, page);
    QFETCH(QStringList, values);
    QFETCH(QString, refusal);
    CommandManagerWindow *manager = openManager();
    QVERIFY(startAdd(manager, "новая", option.toLatin1().constData()));
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QWidget *shown = step2->findChild<QWidget *>(page);
    fill(shown, values);
    click(shown->findChild<QPushButton *>(
        page == AnswerPagesWindow::Controls::TextPage      ? TextAnswerPage::Controls::SaveButton
        : page == AnswerPagesWindow::Controls::ProgramPage ? ProgramAnswerPage::Controls::SaveButton
                                                           : FileAnswerPage::Controls::SaveButton));
    // expectBox checks the recorded box's title and text against the refusal.
    expectBox("Ошибка", refusal);
    // A refused save writes nothing. With no earlier file, Общая.txt must still be reported as
    // missing.
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
    // The page stays open so the user can correct the field.
    QVERIFY(step2->isVisible());
    QVERIFY(manager->commandNames().isEmpty());
}

void tst_CommandWindows::changeShowsCurrentValues()
{
    QVERIFY(
        write("Команды/Общая.txt", rec("файл", "'Ответ из файла'\r\nстарый.txt") + rec("текст", "Привет")));
    CommandManagerWindow *manager = openManager();
    // A file answer added for another command leaves its path in the page.
    CommandWizardWindow *step1 = startAdd(manager, "другая", CommandWizardWindow::Controls::FileOption);
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::FilePage), {"Text1=другой.txt"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::FilePage,
                                   FileAnswerPage::Controls::SaveButton));

    // Change on "файл" must show the values stored for it, not the path "другой.txt" that the add
    // above left in the page.
    QVERIFY(selectCommand(manager, "файл"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    QVERIFY(step1->isVisible());
    QCOMPARE(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text(), "файл");
    // While changing, the name and group are locked and the delete option becomes available.
    QVERIFY(!control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->isEnabled());
    QVERIFY(!control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->isEnabled());
    QVERIFY(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption)->isEnabled());
    // The proceed button's text follows the chosen option: "Удалить" for delete, and "Изменить"
    // for every other option while changing.
    QCOMPARE(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->text(), "Изменить");
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption));
    QCOMPARE(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->text(), "Удалить");
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::FileOption));
    QCOMPARE(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->text(), "Изменить");
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));

    QVERIFY(step2->isVisible());
    // The file page is filled from the stored record of "файл".
    QCOMPARE(pageControl<QLineEdit>(step2, AnswerPagesWindow::Controls::FilePage,
                                    FileAnswerPage::Controls::PathBox)
                 ->text(),
             "старый.txt");
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::FilePage), {"Text1=новый.txt"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::FilePage,
                                   FileAnswerPage::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The changed record is rewritten in place as the first record, spelled out by hand with the
    // new path. The record added earlier stays last, and the rewrite leaves one extra "\r\n" at
    // the end.
    QCOMPARE(bytes("Команды/Общая.txt"),
             cp("Команда: файл\r\nДействие: 'Ответ из файла'\r\nновый.txt====\r\n") + rec("текст", "Привет") +
                 rec("другая", "'Ответ из файла'\r\nдругой.txt") + "\r\n");
    QCOMPARE(manager->commandNames(), QStringList({"файл", "текст", "другая"}));

    // A text command changed through the file page: the page starts empty.
    QVERIFY(selectCommand(manager, "текст"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::FileOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    // Switching the kind while changing does not carry the old text answer into the file page's
    // path.
    QVERIFY(pageControl<QLineEdit>(step2, AnswerPagesWindow::Controls::FilePage,
                                   FileAnswerPage::Controls::PathBox)
                ->text()
                .isEmpty());
}

void tst_CommandWindows::deleteRemovesRecordAndEntry()
{
    QVERIFY(write("Команды/Общая.txt", rec("привет", "раз") + rec("пока", "два")));
    CommandManagerWindow *manager = openManager();
    QVERIFY(selectCommand(manager, "привет"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    // Delete runs straight from step 1, without a confirmation box.
    QVERIFY(m_dialogs.shown.isEmpty());
    // Only the deleted record goes, and the rewrite adds a trailing blank line.
    QCOMPARE(bytes("Команды/Общая.txt"), rec("пока", "два") + "\r\n");
    QCOMPARE(manager->commandNames(), QStringList({"пока"}));
    QVERIFY(!step1->isVisible());
    // Nothing is selected after the delete, so save and change are disabled again.
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(!control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton)->isEnabled());

    // The delete choice never survives into an add.
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    QVERIFY(step1->isVisible());
    QVERIFY(!control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption)->isChecked());
    QVERIFY(!control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption)->isEnabled());
    QCOMPARE(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->text(),
             "Продолжить >>");
    // Proceed stays disabled while the name box is empty.
    QVERIFY(!control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton)->isEnabled());
    QVERIFY(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text().isEmpty());
}

void tst_CommandWindows::deleteOfVanishedRecord()
{
    QVERIFY(write("Команды/Общая.txt", rec("привет", "раз") + rec("пока", "два")));
    CommandManagerWindow *manager = openManager();
    QVERIFY(selectCommand(manager, "привет"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    // Someone else removed it meanwhile, leaving a longer name behind.
    const QByteArray now = rec("приветствие", "три") + rec("пока", "два");
    // The file is changed on disk after step 1 was opened. Because "приветствие" begins with
    // "привет", deletion must match whole names and not prefixes.
    QVERIFY(write("Команды/Общая.txt", now));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::DeleteOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    // The delete is refused with a box, and the file keeps exactly the bytes written above.
    expectBox("Ошибка удаления команды", "Такой команды нет");
    QCOMPARE(bytes("Команды/Общая.txt"), now);
    QVERIFY(step1->isVisible());
    // On refusal the list is not reloaded; it still shows the names loaded when the manager
    // opened.
    QCOMPARE(manager->commandNames(), QStringList({"привет", "пока"}));
}

void tst_CommandWindows::openPageKeepsItsCommand_data()
{
    // There are two ways to start the second add: the manager's add button after switching its
    // group, or the group manager's add command button.
    QTest::addColumn<QString>("opener");
    QTest::newRow("manager") << CommandManagerWindow::RosterKey;
    QTest::newRow("group manager") << GroupManagerWindow::RosterKey;
}

void tst_CommandWindows::openPageKeepsItsCommand()
{
    QFETCH(QString, opener);
    // The group list holds one extra group, "Друзья", so the manager's group box offers it at
    // index 1, after Общая.
    QVERIFY(write("Группы/Все группы.txt", cp("Друзья\r\n")));
    CommandManagerWindow *manager = openManager();
    CommandWizardWindow *step1 = startAdd(manager, "первая", CommandWizardWindow::Controls::TextOption);
    QVERIFY(step1);
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QVERIFY(step2 && control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage)->isVisible());
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=ответ первой"});

    // A new add for another group starts while the page is still open.
    if (opener == CommandManagerWindow::RosterKey) {
        // The index is set from code, and listChosenGroup() is then called directly to list that
        // group.
        control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->setCurrentIndex(1);
        manager->listChosenGroup();
        QCOMPARE(manager->listedGroup(), "Друзья");
        click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    } else {
        QWidget *groups = show(QLatin1String(GroupManagerWindow::RosterKey));
        QVERIFY(groups);
        auto *list = groups->findChild<QListWidget *>(GroupManagerWindow::Controls::GroupsList);
        // pick selects the group in the group manager's list, and the add command button then uses
        // that group.
        QVERIFY(pick(list, "Друзья"));
        click(groups->findChild<QPushButton *>(GroupManagerWindow::Controls::AddCommandButton));
    }
    // The new add reuses the same step 1 window, now showing the group Друзья and an empty name.
    QVERIFY(step1->isVisible());
    QCOMPARE(control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->currentText(), "Друзья");
    QVERIFY(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text().isEmpty());

    // Saving the page opened earlier must write the command that page was handed: "первая", into
    // Общая.txt. It must not use the name or group that step 1 now shows.
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(bytes("Команды/Общая.txt"), rec("первая", "ответ первой"));
    // No command file is created for Друзья.
    QCOMPARE(bytes("Команды/Друзья.txt"), QByteArray("<missing>"));
    QVERIFY(!step2->isVisible());
}

void tst_CommandWindows::changeOfAnotherCommandKeepsThePage()
{
    const QByteArray other = rec("второй", "ответ 2");
    QVERIFY(write("Команды/Общая.txt", rec("первый", "ответ 1") + other));
    CommandManagerWindow *manager = openManager();
    QVERIFY(selectCommand(manager, "первый"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    // Changing "первый" through the text page fills the page with its stored answer.
    QCOMPARE(pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                         TextAnswerPage::Controls::AnswerEdit)
                 ->toPlainText(),
             "ответ 1");
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=новый 1"});

    // The operator turns to the second command, then saves the first one's page.
    QVERIFY(selectCommand(manager, "второй"));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    // Step 1 now shows the second command, while step 2 still holds the first.
    QCOMPARE(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text(), "второй");
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The save writes the first command, whose page was open, and leaves the second record as it
    // was.
    QCOMPARE(bytes("Команды/Общая.txt"), cp("Команда: первый\r\nДействие: новый 1====\r\n") + other + "\r\n");
}

void tst_CommandWindows::managerAnswerFollowsTheWizard()
{
    QVERIFY(write("Команды/Общая.txt", rec("привет", "старый") + rec("пока", "два")));
    CommandManagerWindow *manager = openManager();
    QVERIFY(selectCommand(manager, "привет"));
    // The answer box shows the loaded answer with a final "\n".
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "старый\n");
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ChangeButton));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=новый"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // After the wizard save, the manager's box shows the new answer as typed, with no final line
    // break added.
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "новый");

    // "Сохранить" now writes what the box shows: the new answer.
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // Both saves rewrote the file and each added one "\r\n" at the end, hence two after the last
    // record.
    QCOMPARE(bytes("Команды/Общая.txt"),
             cp("Команда: привет\r\nДействие: новый====\r\n") + rec("пока", "два") + "\r\n\r\n");
}

void tst_CommandWindows::nameWithLineBreakRefused()
{
    CommandManagerWindow *manager = openManager();
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    // A name containing a line break could otherwise put a "Действие:" line of its own into the
    // file.
    typeInto(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox), "привет\r\nДействие: x");
    click(control<QRadioButton>(step1, CommandWizardWindow::Controls::TextOption));
    click(control<QPushButton>(step1, CommandWizardWindow::Controls::ProceedButton));
    // The name is refused with BadNameText; step 1 stays open and step 2 is never opened.
    expectBox("Ошибка", CommandEditor::BadNameText);
    QVERIFY(step1->isVisible());
    QVERIFY(!window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey));

    // The page shown before any hand-over has no command to write.
    AnswerPagesWindow *step2 = show<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QVERIFY(step2);
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=ответ"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // Saving a page that was never handed a command is refused with the same bad name text, and no
    // file is written.
    expectBox("Ошибка", CommandEditor::BadNameText);
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
}

void tst_CommandWindows::groupFileInOtherLetterCase()
{
    // A command folder copied from Windows: the common group's file in small letters.
    QVERIFY(write("Команды/общая.txt", rec("привет", "раз")));
    // Reading finds the lower-case file, so the manager lists its record.
    CommandManagerWindow *manager = openManager();
    QCOMPARE(manager->commandNames(), QStringList({"привет"}));
    QVERIFY(selectCommand(manager, "привет"));
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "раз\n");
    QVERIFY(startAdd(manager, "пока", CommandWizardWindow::Controls::TextOption));
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=два"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // The add appends to the existing file under its own letter case, and no second file with a
    // capital letter appears.
    QCOMPARE(bytes("Команды/общая.txt"), rec("привет", "раз") + rec("пока", "два"));
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
    QCOMPARE(manager->commandNames(), QStringList({"привет", "пока"}));
}

void tst_CommandWindows::overwriteQuestion_data()
{
    // Whether the queued answer to the overwrite question is yes or no.
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void tst_CommandWindows::overwriteQuestion()
{
    QFETCH(bool, yes);
    const QByteArray before = rec("привет", "старый") + rec("пока", "два");
    QVERIFY(write("Команды/Общая.txt", before));
    CommandManagerWindow *manager = openManager();
    // The answer is queued before proceeding because the question is asked inside the proceed
    // click. RecordingDialogs returns the queued answer instead of waiting for a user.
    m_dialogs.queueButton(yes ? Dialogs::Button::Yes : Dialogs::Button::No);
    CommandWizardWindow *step1 = startAdd(manager, "привет", CommandWizardWindow::Controls::TextOption);
    // The question is an information box with yes and no buttons.
    expectBox("Перезаписать файл", "Такая команда уже есть. Хотите переписать?", Icon::Information,
              Buttons::YesNo);
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    if (!yes) {
        QVERIFY(step1->isVisible());
        // "No" keeps the user in step 1, with no step 2 and the file untouched.
        QVERIFY(!step2);
        QCOMPARE(bytes("Команды/Общая.txt"), before);
        return;
    }
    QVERIFY(!step1->isVisible());
    QVERIFY(step2->isVisible());
    // "Yes" opens the text page filled with that command's existing answer.
    QCOMPARE(pageControl<QPlainTextEdit>(step2, AnswerPagesWindow::Controls::TextPage,
                                         TextAnswerPage::Controls::AnswerEdit)
                 ->toPlainText(),
             "старый");
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=новый"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // The existing record is rewritten in place rather than appended a second time, and the list
    // still holds one "привет".
    QCOMPARE(bytes("Команды/Общая.txt"),
             cp("Команда: привет\r\nДействие: новый====\r\n") + rec("пока", "два") + "\r\n");
    QCOMPARE(manager->commandNames(), QStringList({"привет", "пока"}));
}

void tst_CommandWindows::reservedNameRefused()
{
    CommandManagerWindow *manager = openManager();
    CommandWizardWindow *step1 =
        startAdd(manager, "!Погода москва", CommandWizardWindow::Controls::TextOption);
    // A name of this form is reserved and refused with a warning box, which carries its own title
    // rather than the error title.
    expectBox("Предупреждение", "Нельзя создать такую команду. Используйте подбота погоды.");
    // The name box is left showing the name in capitals, as this comparison expects.
    QCOMPARE(control<QLineEdit>(step1, CommandWizardWindow::Controls::NameBox)->text(), "!ПОГОДА МОСКВА");
    QVERIFY(step1->isVisible());
    QVERIFY(!window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey));
}

void tst_CommandWindows::managerSavesAnswerInPlace()
{
    // The first record's body contains "Команда: привет". A lookup for the record "привет" that
    // matched that line would change the wrong record.
    const QByteArray file =
        rec("приветствие", "Команда: привет\r\nраз") + rec("привет", "строка 1\r\nстрока 2");
    QVERIFY(write("Команды/Общая.txt", file));
    CommandManagerWindow *manager = openManager();
    QCOMPARE(manager->commandNames(), QStringList({"приветствие", "привет"}));
    QVERIFY(selectCommand(manager, "привет"));
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "строка 1\nстрока 2\n");
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton));
    QVERIFY(m_dialogs.shown.isEmpty());
    // Saving an unchanged answer still rewrites the file, which adds one "\r\n" at the end.
    QCOMPARE(bytes("Команды/Общая.txt"), file + "\r\n");

    control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->setPlainText("новое");
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton));
    // The second save replaces only the real "привет" record; "приветствие" keeps its body,
    // embedded head line included. The file ends with the extra blank lines left by the two
    // rewrites.
    QCOMPARE(bytes("Команды/Общая.txt"), rec("приветствие", "Команда: привет\r\nраз") +
                                             cp("Команда: привет\r\nДействие: новое====\r\n\r\n\r\n"));

    control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->setPlainText("a\n====\nb");
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::SaveButton));
    // An answer holding a "====" line is refused with the same text that the page refusals use.
    expectBox("Ошибка", CommandWizard::EmptyOrForbiddenText);
}

void tst_CommandWindows::typedGroupNotConfirmedIsNotUsed()
{
    QVERIFY(write("Группы/Все группы.txt", cp("Друзья\r\n")));
    QVERIFY(write("Команды/Общая.txt", rec("общая", "1")));
    QVERIFY(write("Команды/Чужие.txt", rec("чужая", "2")));
    CommandManagerWindow *manager = openManager();
    // With a group list file present, import is enabled and the group box lists Общая and Друзья.
    QVERIFY(control<QPushButton>(manager, CommandManagerWindow::Controls::ImportButton)->isEnabled());
    QCOMPARE(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->count(), 2);
    // A group the list does not hold, typed and not confirmed.
    control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->lineEdit()->selectAll();
    typeInto(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->lineEdit(), "Чужие");
    // Clicking add without confirming leaves Общая listed. Both the list and step 1's group follow
    // the last confirmed group, not the typed text.
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    QCOMPARE(manager->listedGroup(), "Общая");
    QCOMPARE(manager->commandNames(), QStringList({"общая"}));
    CommandWizardWindow *step1 = window<CommandWizardWindow>(CommandWizardWindow::RosterKey);
    QCOMPARE(control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->currentText(), "Общая");

    // Enter confirms it.
    control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->lineEdit()->selectAll();
    typeInto(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->lineEdit(), "Чужие");
    QTest::keyClick(control<QComboBox>(manager, CommandManagerWindow::Controls::GroupBox)->lineEdit(),
                    Qt::Key_Return);
    QCOMPARE(manager->listedGroup(), "Чужие");
    QCOMPARE(manager->commandNames(), QStringList({"чужая"}));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::AddButton));
    // Step 1 now takes the confirmed group.
    QCOMPARE(control<QComboBox>(step1, CommandWizardWindow::Controls::GroupBox)->currentText(), "Чужие");
}

void tst_CommandWindows::failedWriteAndForeignTextReported()
{
    CommandManagerWindow *manager = openManager();
    CommandWizardWindow *step1 = startAdd(manager, "привет", CommandWizardWindow::Controls::TextOption);
    Q_UNUSED(step1);
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    // These characters have no encoding in Windows-1251.
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=日本"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // The encoding failure is reported in a warning box before any file is touched, so Общая.txt
    // stays missing and the page stays open.
    expectBox("Ошибка", "Текст содержит символы, которые нельзя сохранить в кодировке Windows-1251.",
              Icon::Warning);
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
    QVERIFY(step2->isVisible());

    // A folder where the file should be: the write fails, the list stays.
    QVERIFY(QDir().mkpath(path("Команды/Общая.txt")));
    // ignoreMessage swallows the expected "cannot write" warning, and it also makes the test fail
    // if that warning is never logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write"));
    fill(control<AnswerPage>(step2, AnswerPagesWindow::Controls::TextPage), {"Text1=Здравствуй"});
    click(pageControl<QPushButton>(step2, AnswerPagesWindow::Controls::TextPage,
                                   TextAnswerPage::Controls::SaveButton));
    // The box names the full path of the file that could not be written.
    expectBox("Ошибка", "Не удалось записать файл:\n" + path("Команды/Общая.txt"), Icon::Warning);
    QVERIFY(step2->isVisible());
    // The list is only updated after a successful write, so it stays empty.
    QVERIFY(manager->commandNames().isEmpty());
}

void tst_CommandWindows::optionsApplied()
{
    CommandManagerWindow *manager = openManager();
    click(control<QCheckBox>(manager, CommandManagerWindow::Controls::IgnoreCaseCheck));
    click(control<QRadioButton>(manager, CommandManagerWindow::Controls::JointOption));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ApplyButton));
    // This write and the next show the layout of the file's three lines: ignore case; then 1 for
    // joint handling or 2 for group priority; then trim. Checked boxes are written as " 1 " and
    // unchecked ones as " 0 ".
    QCOMPARE(bytes("Команды/Настройки.txt"), QByteArray(" 1 \r\n1\r\n 1 \r\n"));
    click(control<QCheckBox>(manager, CommandManagerWindow::Controls::TrimCheck));
    click(control<QRadioButton>(manager, CommandManagerWindow::Controls::GroupPriorityOption));
    click(control<QPushButton>(manager, CommandManagerWindow::Controls::ApplyButton));
    QCOMPARE(bytes("Команды/Настройки.txt"), QByteArray(" 1 \r\n2\r\n 0 \r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());

    // Closing and reopening shows that the options are read back from the file rather than kept in
    // the window.
    manager->close();
    // Waits until the closed window is gone, so openManager creates a new one.
    QTRY_VERIFY(!window<CommandManagerWindow>(CommandManagerWindow::RosterKey));
    manager = openManager();
    QVERIFY(control<QCheckBox>(manager, CommandManagerWindow::Controls::IgnoreCaseCheck)->isChecked());
    QVERIFY(control<QRadioButton>(manager, CommandManagerWindow::Controls::GroupPriorityOption)->isChecked());
    QVERIFY(!control<QCheckBox>(manager, CommandManagerWindow::Controls::TrimCheck)->isChecked());
}

void tst_CommandWindows::searchAppendsRows()
{
    // The group list names А and Б, but only Общая and Б have command files.
    QVERIFY(write("Группы/Все группы.txt", cp("А\r\nБ\r\n")));
    QVERIFY(write("Команды/Общая.txt", rec("привет", "1")));
    QVERIFY(write("Команды/Б.txt", rec("привет", "2")));
    m_main->showWindow(QLatin1String(CommandSearchWindow::RosterKey));
    CommandSearchWindow *search = window<CommandSearchWindow>(CommandSearchWindow::RosterKey);
    typeInto(control<QLineEdit>(search, CommandSearchWindow::Controls::NameBox), "при");
    // Search is clicked twice; results are appended rather than replaced, so each row appears
    // twice.
    click(control<QPushButton>(search, CommandSearchWindow::Controls::SearchButton));
    click(control<QPushButton>(search, CommandSearchWindow::Controls::SearchButton));
    QStringList rows;
    auto *results = control<QTreeWidget>(search, CommandSearchWindow::Controls::ResultsList);
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        rows.append(results->topLevelItem(i)->text(0) + "|" + results->topLevelItem(i)->text(1));
    // Each row's second column holds the typed text "при", not the full command name. Общая comes
    // before Б, and А, which has no file, gives no row.
    QCOMPARE(rows, QStringList({"Общая|при", "Б|при", "Общая|при", "Б|при"}));
}

void tst_CommandWindows::tenThousandRecords()
{
    // Builds 10000 records, each named "команда<i>" with the answer "ответ <i>".
    QByteArray file;
    for (int i = 0; i < 10000; ++i)
        file += rec(QStringLiteral("команда%1").arg(i), QStringLiteral("ответ %1").arg(i));
    QVERIFY(write("Команды/Общая.txt", file));
    CommandManagerWindow *manager = openManager();
    QVERIFY(manager);
    QCOMPARE(manager->commandNames().size(), 10000);
    // A model behind the list, filtered through a proxy.
    QVERIFY(qobject_cast<QSortFilterProxyModel *>(
        control<QListView>(manager, CommandManagerWindow::Controls::CommandsList)->model()));
    // Typing the full name leaves one row. That row becomes the selected command without a click,
    // and its answer is shown.
    typeInto(control<QLineEdit>(manager, CommandManagerWindow::Controls::SearchBox), "команда9999");
    QCOMPARE(control<QListView>(manager, CommandManagerWindow::Controls::CommandsList)->model()->rowCount(),
             1);
    QCOMPARE(manager->selectedCommand(), "команда9999");
    QCOMPARE(control<QPlainTextEdit>(manager, CommandManagerWindow::Controls::AnswerEdit)->toPlainText(),
             "ответ 9999\n");
    // Clearing the search box brings back all 10000 rows.
    control<QLineEdit>(manager, CommandManagerWindow::Controls::SearchBox)->clear();
    QCOMPARE(control<QListView>(manager, CommandManagerWindow::Controls::CommandsList)->model()->rowCount(),
             10000);
}

// Each row names a page and a browse button on it that must open a file dialog. The program page
// has two such buttons.
void tst_CommandWindows::fileDialogOpensInTheProgramFolder_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::newRow("file") << CommandWizardWindow::Controls::FileOption
                          << AnswerPagesWindow::Controls::FilePage << FileAnswerPage::Controls::BrowseButton;
    QTest::newRow("program") << CommandWizardWindow::Controls::ProgramOption
                             << AnswerPagesWindow::Controls::ProgramPage
                             << ProgramAnswerPage::Controls::BrowseProgramButton;
    QTest::newRow("program's answer file")
        << CommandWizardWindow::Controls::ProgramOption << AnswerPagesWindow::Controls::ProgramPage
        << ProgramAnswerPage::Controls::BrowseAnswerFileButton;
    QTest::newRow("random from a file")
        << CommandWizardWindow::Controls::RandomOption << AnswerPagesWindow::Controls::RandomPage
        << RandomAnswerPage::Controls::BrowseButton;
}

void tst_CommandWindows::fileDialogOpensInTheProgramFolder()
{
    QFETCH(QString, option);
    QFETCH(QString, page);
    QFETCH(QString, button);
    CommandManagerWindow *manager = openManager();
    QVERIFY(startAdd(manager, "новая", option.toLatin1().constData()));
    AnswerPagesWindow *step2 = window<AnswerPagesWindow>(AnswerPagesWindow::RosterKey);
    QVERIFY(step2);
    // The qPrintable temporaries live until the end of the full expression, which is long enough
    // for the lookup.
    auto *browse = pageControl<QPushButton>(step2, qPrintable(page), qPrintable(button));
    QVERIFY(browse);
    click(browse);
    // Exactly one dialog is recorded: the open file dialog, with no box before it.
    QCOMPARE(m_dialogs.shown.size(), 1);
    const RecordingDialogs::Shown dialog = m_dialogs.shown.first();
    QCOMPARE(dialog.kind, RecordingDialogs::Kind::OpenFile);
    // A title of its own, not the program's name, and the program folder to start in.
    QVERIFY(!dialog.title.isEmpty());
    QVERIFY(dialog.title != Dialogs::programTitle());
    // The recorded dialog's text holds the starting folder. canonicalPath resolves both sides, so
    // a link or separator difference in the paths does not fail the comparison.
    QCOMPARE(QDir(dialog.text).canonicalPath(), QDir(ProgramFolder::home()).canonicalPath());
}

// QTEST_MAIN builds the application object and runs every test slot. The .moc include is needed
// because this .cpp file declares the Q_OBJECT class.
QTEST_MAIN(tst_CommandWindows)
#include "tst_commandwindows.moc"
