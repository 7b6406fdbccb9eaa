// The notepad and administrator contact windows driven through their controls: the
// switch and contact files, the users' notes, and the help each puts into a command.
#include "commands/sidetexts.h"
#include "commandwindows/side_windows.h"
#include "featurewindowsfixture.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/notepad_window.h"
#include "support/commandrecords.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Paths under the fixture's home, handed to path, write and bytes.
const char *SwitchPath = "Подпрограммы/Блокнот.txt";
const char *ContactPath = "Подпрограммы/Связь с админом.txt";
// The caption of the help button in both windows, two spaces included, as the captions tests
// expect.
const QString HelpCaption = QStringLiteral("Встроить помощь  по этой функции в команду ...");
} // namespace

class tst_NotepadWindows : public FeatureWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void notepadCaptions();
    void notepadSwitch();
    void notepadSwitchFailureShown();
    void notepadOpensAsTheFileSays_data();
    void notepadOpensAsTheFileSays();
    void notesViewed();
    void viewWithoutNotesDoesNothing();
    void vanishedNoteReported();
    void helpEmbedded_data();
    void helpEmbedded();

    void contactCaptions();
    void contactLoads_data();
    void contactLoads();
    void contactApplies_data();
    void contactApplies();
};

void tst_NotepadWindows::notepadCaptions()
{
    // Captions are compared letter for letter, spelling included.
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Блокнот"));
    QCOMPARE(
        control<QLabel>(form, NotepadWindow::Controls::DescriptionLabel)->text(),
        QString("Эта функция позволяет хранить вашим пользователям нужную им информацию у вас на сервере."));
    QCOMPARE(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->text(),
             QString("Включить функцию"));
    QCOMPARE(control<QLabel>(form, NotepadWindow::Controls::UsageLabel)->text(),
             QString("Информация как пользоваться:"));
    QCOMPARE(control<QLabel>(form, NotepadWindow::Controls::WriteCommandLabel)->text(),
             QString("!блокнот_запись - повзоляет делать запись у вас на боте."));
    QCOMPARE(control<QLabel>(form, NotepadWindow::Controls::ReadCommandLabel)->text(),
             QString("!блокнот - показывает записи, сохранёные у вас."));
    QCOMPARE(control<QPushButton>(form, NotepadWindow::Controls::ViewButton)->text(), QString("Просмотреть"));
    QCOMPARE(control<QPushButton>(form, NotepadWindow::Controls::HelpButton)->text(), HelpCaption);
}

// Every click acts at once: on writes " 1 ", off deletes the file.
void tst_NotepadWindows::notepadSwitch()
{
    // The box starts unticked. Each click writes or deletes the switch file at once, with no Apply
    // and no dialog.
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    QVERIFY(!control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->isChecked());
    click(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox));
    QVERIFY(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->isChecked());
    QCOMPARE(bytes(SwitchPath), QByteArray(" 1 \r\n"));
    click(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox));
    QVERIFY(!control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->isChecked());
    QCOMPARE(bytes(SwitchPath), QByteArray("<missing>"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

// A switch the disk refused is reported, and the box goes back to what the bot does.
void tst_NotepadWindows::notepadSwitchFailureShown()
{
    // A directory at the switch file's path makes saving fail.
    QVERIFY(QDir().mkpath(path(SwitchPath)));
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    click(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox));
    // After the failed save the box is unticked again.
    QVERIFY(!control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->isChecked());
    // Exactly one dialog: title "Ошибка", text starting with the fixed prefix and followed by the
    // reason.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QString("Ошибка"));
    QVERIFY(m_dialogs.shown.first().text.startsWith("Не удалось сохранить настройки: "));
}

void tst_NotepadWindows::notepadOpensAsTheFileSays_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");

    // Both " 1 " with CR LF and a bare "1" mean on, so spaces and the line end around the value do
    // not matter. " 0 " and an empty file mean off.
    QTest::newRow("on") << QByteArray(" 1 \r\n") << true;
    QTest::newRow("on, typed by hand") << QByteArray("1") << true;
    QTest::newRow("off") << QByteArray(" 0 \r\n") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void tst_NotepadWindows::notepadOpensAsTheFileSays()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QVERIFY(write(SwitchPath, file));
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox)->isChecked(), on);
    // Opening only reads: the switch file is not rewritten in the program's own form.
    QCOMPARE(bytes(SwitchPath), file);
}

void tst_NotepadWindows::notesViewed()
{
    // Список.txt lists the owners' numbers, one per line, and each owner's note is in Блокноты
    // under his number. The combo box keeps the list's order.
    QVERIFY(write("Блокноты/Список.txt", "111\r\n222\r\n"));
    // The note is encoded with the cp1251 helper, the same bytes that are checked after viewing.
    QVERIFY(write("Блокноты/111.txt", cp1251("Купить хлеб\r\nи молоко\r\n")));
    QVERIFY(write("Блокноты/222.txt", "second\r\n"));
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->count(), 2);
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->itemText(0), QString("111"));
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->itemText(1), QString("222"));

    control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->setCurrentIndex(0);
    QTest::mouseClick(control<QPushButton>(form, NotepadWindow::Controls::ViewButton), Qt::LeftButton);
    // Each view click shows the selected owner's note with CR LF turned into \n.
    QCOMPARE(control<QPlainTextEdit>(form, NotepadWindow::Controls::NoteBox)->toPlainText(),
             QString("Купить хлеб\nи молоко\n"));
    control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->setCurrentIndex(1);
    QTest::mouseClick(control<QPushButton>(form, NotepadWindow::Controls::ViewButton), Qt::LeftButton);
    QCOMPARE(control<QPlainTextEdit>(form, NotepadWindow::Controls::NoteBox)->toPlainText(),
             QString("second\n"));
    // Viewing writes nothing back.
    QCOMPARE(bytes("Блокноты/111.txt"), cp1251("Купить хлеб\r\nи молоко\r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_NotepadWindows::viewWithoutNotesDoesNothing()
{
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    // With no list file the owners box is empty. Clicking View then changes nothing and shows no
    // dialog.
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->count(), 0);
    QTest::mouseClick(control<QPushButton>(form, NotepadWindow::Controls::ViewButton), Qt::LeftButton);
    QCOMPARE(control<QPlainTextEdit>(form, NotepadWindow::Controls::NoteBox)->toPlainText(), QString());
    QVERIFY(m_dialogs.shown.isEmpty());
}

// A note deleted since the list was read is said to be missing, not shown as empty.
void tst_NotepadWindows::vanishedNoteReported()
{
    // 111 is listed, but Блокноты/111.txt is never written.
    QVERIFY(write("Блокноты/Список.txt", "111\r\n"));
    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->setCurrentIndex(0);
    QTest::mouseClick(control<QPushButton>(form, NotepadWindow::Controls::ViewButton), Qt::LeftButton);
    // expectBox checks for the error dialog with this title and text.
    expectBox("Ошибка", "Записи номера 111 нет.");
    QCOMPARE(control<QPlainTextEdit>(form, NotepadWindow::Controls::NoteBox)->toPlainText(), QString());
}

void tst_NotepadWindows::helpEmbedded_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("kind");

    // The kind is kept as an int so the column can hold either enum value and be compared with
    // HelpEmbedding::kind().
    QTest::newRow("notepad") << NotepadWindow::RosterKey << int(HelpEmbedding::Notepad);
    QTest::newRow("administrator contact")
        << AdminContactWindow::RosterKey << int(HelpEmbedding::AdminContact);
}

// The help button shows the help embedding window set to its own help, which goes into
// the command the operator picks there.
void tst_NotepadWindows::helpEmbedded()
{
    QFETCH(QString, form);
    QFETCH(int, kind);
    // The Общая.txt record for "привет" before embedding. Afterwards the file must hold these
    // lines, then the help text, then "====" and an empty line.
    const QString head = QStringLiteral("Команда: привет\r\nДействие: Здравствуйте\r\n");
    QVERIFY(write("Команды/Общая.txt", rec("привет", "Здравствуйте")));

    QPushButton *help = nullptr;
    // Opens the window for this row and takes its help button.
    if (form == NotepadWindow::RosterKey)
        help = control<QPushButton>(open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey),
                                    NotepadWindow::Controls::HelpButton);
    else
        help = control<QPushButton>(open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey),
                                    AdminContactWindow::Controls::HelpButton);
    QTest::mouseClick(help, Qt::LeftButton);
    // The click sets HelpEmbedding::kind to this window's kind before the embedding window is
    // used.
    QCOMPARE(HelpEmbedding::kind(), kind);
    auto *embed = window<HelpEmbeddingWindow>(HelpEmbeddingWindow::RosterKey);
    QVERIFY(embed);
    QVERIFY(embed->isVisible());
    // Picks the first command, "привет", and embeds the help into it.
    QVERIFY(pick(control<QListWidget>(embed, HelpEmbeddingWindow::Controls::CommandsList), 0));
    QTest::mouseClick(control<QPushButton>(embed, HelpEmbeddingWindow::Controls::EmbedButton),
                      Qt::LeftButton);
    QCOMPARE(bytes("Команды/Общая.txt"),
             cp(head + HelpEmbedding::helpText(kind) + QStringLiteral("====\r\n\r\n")));
    QVERIFY(HelpEmbedding::helpText(kind).contains(kind == HelpEmbedding::Notepad
                                                       ? "---Встроенная функция - Блокнот---"
                                                       : "---Встроенная функция - Связь с админом---"));
    // After embedding, the kind is back to None.
    QCOMPARE(HelpEmbedding::kind(), int(HelpEmbedding::None));
}

void tst_NotepadWindows::contactCaptions()
{
    auto *form = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
    QVERIFY(form);
    // Captions are compared letter for letter, spelling included.
    QCOMPARE(form->windowTitle(), QString("Связь с админом"));
    QCOMPARE(control<QLabel>(form, AdminContactWindow::Controls::DescriptionLabel)->text(),
             QString("Эта функция реализует общение пользователя с вами через бота."));
    QCOMPARE(control<QCheckBox>(form, AdminContactWindow::Controls::EnabledBox)->text(),
             QString("Включить фнукцию"));
    QCOMPARE(control<QLabel>(form, AdminContactWindow::Controls::NumberLabel)->text(),
             QString("Введите ваш UIN:"));
    QCOMPARE(control<QLabel>(form, AdminContactWindow::Controls::BlackListLabel)->text(),
             QString("Если UIN находиться в \"Чёрном списке\", то он не сможет к вам обратиться."));
    QCOMPARE(control<QPushButton>(form, AdminContactWindow::Controls::ApplyButton)->text(),
             QString("Применить"));
    QCOMPARE(control<QPushButton>(form, AdminContactWindow::Controls::HelpButton)->text(), HelpCaption);
}

void tst_NotepadWindows::contactLoads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("number");

    // A null array means no file is written. That is told apart from an empty file by isNull, and
    // the file is then expected to stay missing.
    QTest::newRow("missing") << QByteArray() << false << "";
    // The file holds the switch line, then the number line.
    QTest::newRow("on") << QByteArray(" 1 \r\n123456\r\n") << true << "123456";
    QTest::newRow("off") << QByteArray(" 0 \r\n123456\r\n") << false << "123456";
    // With only the switch line, the number field is empty.
    QTest::newRow("switch only") << QByteArray(" 1 \r\n") << true << "";
}

void tst_NotepadWindows::contactLoads()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(QString, number);
    if (!file.isNull())
        QVERIFY(write(ContactPath, file));
    auto *form = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(control<QCheckBox>(form, AdminContactWindow::Controls::EnabledBox)->isChecked(), on);
    QCOMPARE(control<QLineEdit>(form, AdminContactWindow::Controls::NumberEdit)->text(), number);
    // Opening writes nothing: the file keeps its bytes or stays missing.
    QCOMPARE(bytes(ContactPath), file.isNull() ? QByteArray("<missing>") : file);
}

void tst_NotepadWindows::contactApplies_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("expected");

    // Apply writes " 1 " or " 0 ", CR LF, the number and CR LF; without a number its line is still
    // written, empty.
    QTest::newRow("on") << true << "123456" << QByteArray(" 1 \r\n123456\r\n");
    QTest::newRow("off with a number") << false << "123456" << QByteArray(" 0 \r\n123456\r\n");
    QTest::newRow("on without a number") << true << "" << QByteArray(" 1 \r\n\r\n");
}

void tst_NotepadWindows::contactApplies()
{
    QFETCH(bool, on);
    QFETCH(QString, number);
    QFETCH(QByteArray, expected);
    auto *form = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
    QVERIFY(form);
    // The box starts unticked and is ticked only in rows where on is true.
    if (on)
        click(control<QCheckBox>(form, AdminContactWindow::Controls::EnabledBox));
    typeInto(control<QLineEdit>(form, AdminContactWindow::Controls::NumberEdit), number);
    // Nothing is written before the button.
    QCOMPARE(bytes(ContactPath), QByteArray("<missing>"));
    QTest::mouseClick(control<QPushButton>(form, AdminContactWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(ContactPath), expected);
    QVERIFY(m_dialogs.shown.isEmpty());

    // Closing and opening again loads from the file the same state and number that were applied.
    QVERIFY(closeWindow(AdminContactWindow::RosterKey));
    form = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
    QCOMPARE(control<QCheckBox>(form, AdminContactWindow::Controls::EnabledBox)->isChecked(), on);
    QCOMPARE(control<QLineEdit>(form, AdminContactWindow::Controls::NumberEdit)->text(), number);
}

QTEST_MAIN(tst_NotepadWindows)
#include "tst_notepadwindows.moc"
