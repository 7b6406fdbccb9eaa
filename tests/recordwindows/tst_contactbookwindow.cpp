// The contact book and contact entry windows driven through their controls: contacts
// added, changed, searched and deleted, the file checked byte for byte.
#include "peoplewindowsfixture.h"
#include "records/contactbook.h"
#include "recordwindows/contactbook_window.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace {
const QString Book = ContactBook::FilePath;
// Windows-1251 bytes of the names used below.
const QByteArray Ivanov = "\xc8\xe2\xe0\xed\xee\xe2";      // Иванов
const QByteArray Petrov = "\xcf\xe5\xf2\xf0\xee\xe2";      // Петров
const QByteArray Moscow = "\xcc\xee\xf1\xea\xe2\xe0";      // Москва
const QByteArray Sidorov = "\xd1\xe8\xe4\xee\xf0\xee\xe2"; // Сидоров
} // namespace

// Each test function runs between a fresh setUp and tearDown of the fixture. A test writes the
// contact file itself, opens the book window, and drives it by mouse clicks and typed keys. It
// then checks the file's exact bytes, the list rows and the message or input boxes that m_dialogs
// recorded.
class tst_ContactBookWindow : public PeopleWindowsFixture
{
    Q_OBJECT
private slots:
    // QtTest calls init before every test function, so each one starts from the fixture's setUp
    // state.
    void init() { setUp(); }
    // QtTest calls cleanup after every test function, so setUp and tearDown always come in pairs.
    void cleanup() { tearDown(); }

    void opensWithEveryFieldInItsColumn();
    void listClickEnablesByTheFirstRow_data();
    void listClickEnablesByTheFirstRow();
    void addThroughTheEntryWindow();
    void changeRewritesExactlyThatLine();
    void addAfterAChangeStartsEmpty();
    void changeOfAContactDeletedMeanwhileWritesNothing();
    void deleteTakesTheSelectedLineOnly();
    void deletingTheOnlyContactDeletesTheFile();
    void searchOffersEachHitInTurn();
    void searchAnswerOneOpensTheContact();
    void searchAnswerTwoDeletesTheFoundLine();
    void searchByNumberWithoutAnOption();
    void aHundredThousandContacts_data();
    void aHundredThousandContacts();

private:
    ContactBookWindow *openBook();
    // Yields null while no entry window is open under RosterKey, which
    // changeRewritesExactlyThatLine uses to prove that Change with no selection opened nothing.
    ContactEntryWindow *entry() const { return window<ContactEntryWindow>(ContactEntryWindow::RosterKey); }
    QTreeView *contacts() const
    {
        // Dereferences m_book, so openBook must have run before any helper that reads the list.
        return control<QTreeView>(m_book, ContactBookWindow::Controls::ContactsList);
    }
    int rowCount() const { return contacts()->model()->rowCount(); }
    QStringList row(int index) const;
    bool select(int index);
    void type(ContactEntryWindow *form, const QStringList &fields);

    // Set only by openBook. Every list helper depends on it.
    ContactBookWindow *m_book = nullptr;
};

ContactBookWindow *tst_ContactBookWindow::openBook()
{
    // Keeps the opened window in m_book and also returns it, so QVERIFY(openBook()) fails the test
    // when the window cannot be opened.
    m_book = open<ContactBookWindow>("kont_sp_m", ContactBookWindow::RosterKey);
    return m_book;
}

QStringList tst_ContactBookWindow::row(int index) const
{
    QStringList texts;
    const QAbstractItemModel *model = contacts()->model();
    // The row bound sits in the loop condition, so an index past the last row gives an empty list
    // instead of reading invalid indexes.
    for (int column = 0; index < model->rowCount() && column < model->columnCount(); ++column)
        texts.append(model->index(index, column).data().toString());
    return texts;
}

bool tst_ContactBookWindow::select(int index)
{
    const QModelIndex at = contacts()->model()->index(index, 0);
    // A row that does not exist gets no click, and the caller's QVERIFY fails on the false result.
    if (!at.isValid())
        return false;
    // visualRect is only meaningful for a row in view. With 100000 rows, row 50000 has to be
    // scrolled to before its centre can be clicked.
    contacts()->scrollTo(at);
    QTest::mouseClick(contacts()->viewport(), Qt::LeftButton, {}, contacts()->visualRect(at).center());
    // Reports whether the click really selected the row, not just that a click was sent.
    return contacts()->selectionModel()->isSelected(at);
}

void tst_ContactBookWindow::type(ContactEntryWindow *form, const QStringList &fields)
{
    QLineEdit *boxes[] = {control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::NumberBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::PhoneBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::EmailBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::AgeBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::WorkBox),
                          control<QLineEdit>(form, ContactEntryWindow::Controls::AddressBox)};
    // The seven boxes follow the file's field order. fields.value(i) gives an empty string past
    // the list's end, so {"Сидоров", "77"} leaves the other five boxes empty and {} empties all
    // seven.
    for (int i = 0; i < 7; ++i) {
        boxes[i]->clear();
        if (boxes[i]->isEnabled())
            typeInto(boxes[i], fields.value(i));
    }
}

void tst_ContactBookWindow::opensWithEveryFieldInItsColumn()
{
    // Two records in the file, each of seven fields joined by ":^:" and ended by CRLF, with an
    // empty line between them. The expected two rows show that the empty line is skipped.
    QVERIFY(write(Book, Ivanov + ":^:123:^:+7:^::^:30:^:" + Petrov +
                            ":^:\xe4\xec\r\n\r\nab:^:5:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    QCOMPARE(m_book->windowTitle(), QStringLiteral("Контактная книга"));
    const QAbstractItemModel *model = contacts()->model();
    QStringList headings;
    for (int column = 0; column < model->columnCount(); ++column)
        headings.append(model->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headings,
             QStringList({"ФИО", "Номер ICQ", "Телефон", "e-mail", "Возраст", "Работа", "Домашний адрес"}));
    QCOMPARE(rowCount(), 2);
    // The Windows-1251 bytes come back as Unicode text in the list. An empty field stays an empty
    // cell in its own column.
    QCOMPARE(row(0), QStringList({"Иванов", "123", "+7", "", "30", "Петров", "дм"}));
    QCOMPARE(row(1), QStringList({"ab", "5", "", "", "", "", ""}));
    // At opening nothing is selected, so Change and Remove start disabled and neither search
    // option is checked.
    QVERIFY(!control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(!control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton)->isEnabled());
    QVERIFY(!control<QRadioButton>(m_book, ContactBookWindow::Controls::ByNameOption)->isChecked());
    QVERIFY(!control<QRadioButton>(m_book, ContactBookWindow::Controls::ByNumberOption)->isChecked());
}

void tst_ContactBookWindow::listClickEnablesByTheFirstRow_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");
    // No file is written at all here, so the list is empty.
    QTest::newRow("empty list") << QByteArray() << false;
    QTest::newRow("first row named") << QByteArray("a:^:1:^::^::^::^::^:\r\n") << true;
    // A first row with an empty name keeps both buttons disabled after a click, just as an empty
    // list does.
    QTest::newRow("first row without a name") << QByteArray(":^:1:^::^::^::^::^:\r\n") << false;
}

void tst_ContactBookWindow::listClickEnablesByTheFirstRow()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, enabled);
    if (!file.isEmpty())
        QVERIFY(write(Book, file));
    QVERIFY(openBook());
    // A click anywhere on the list, below the rows too.
    QTest::mouseClick(contacts()->viewport(), Qt::LeftButton, {},
                      QPoint(20, contacts()->viewport()->height() - 5));
    // The expected state depends only on the first row, because the click lands in empty space
    // below the rows.
    QCOMPARE(control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton)->isEnabled(), enabled);
    QCOMPARE(control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton)->isEnabled(), enabled);
}

void tst_ContactBookWindow::addThroughTheEntryWindow()
{
    QVERIFY(openBook());
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::AddButton), Qt::LeftButton);
    ContactEntryWindow *form = entry();
    QVERIFY(form);
    auto *saveButton = control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton);
    QCOMPARE(form->windowTitle(), QStringLiteral("Добалвение контакта"));
    QCOMPARE(saveButton->text(), QStringLiteral("Добавить"));
    QVERIFY(control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->isEnabled());
    // In add mode the line label is hidden, since there is no file line yet.
    QVERIFY(control<QLabel>(form, ContactEntryWindow::Controls::LineLabel)->isHidden());
    type(form, {"Иванов", "123", "+7", "", "30", "", "Москва"});
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The new contact is appended as one CRLF-ended line, with the empty fields kept as nothing
    // between separators.
    const QByteArray line = Ivanov + ":^:123:^:+7:^::^:30:^::^:" + Moscow + "\r\n";
    QCOMPARE(bytes(Book), line);
    QCOMPARE(row(0), QStringList({"Иванов", "123", "+7", "", "30", "", "Москва"}));
    // A successful add shows no box.
    QVERIFY(m_dialogs.shown.isEmpty());
    // The window stays as it is: the same save again is a duplicate.
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The entry window still holds the same seven fields, so the second save matches the line just
    // written and is refused.
    expectBox(ContactEntryWindow::DuplicateTitle, ContactEntryWindow::Duplicate);
    QCOMPARE(bytes(Book), line);
    // The same name with another number is another contact; every box empty is one too.
    control<QLineEdit>(form, ContactEntryWindow::Controls::NumberBox)->clear();
    typeInto(control<QLineEdit>(form, ContactEntryWindow::Controls::NumberBox), QStringLiteral("124"));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    type(form, {});
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // Both adds are appended in order. The all-empty contact is seven empty fields, which means
    // six separators.
    QCOMPARE(bytes(Book),
             line + Ivanov + ":^:124:^:+7:^::^:30:^::^:" + Moscow + "\r\n:^::^::^::^::^::^:\r\n");
    QCOMPARE(rowCount(), 3);
    QCOMPARE(row(2), QStringList({"", "", "", "", "", "", ""}));
    // A field the file cannot hold is refused.
    typeInto(control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox), QStringLiteral("a:^:b"));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    expectBox(ContactEntryWindow::DuplicateTitle, ContactEntryWindow::InvalidField);
    // The refused contact adds no row.
    QCOMPARE(rowCount(), 3);
}

void tst_ContactBookWindow::changeRewritesExactlyThatLine()
{
    const QByteArray first = "a:^:1:^:t:^:e:^:30:^:w:^:h\r\n";
    const QByteArray third = "c:^:3:^:t:^:e:^:30:^:w:^:h\r\n";
    QVERIFY(write(Book, first + Sidorov + ":^:2:^:t:^:e:^:30:^:w:^:h\r\n" + third));
    QVERIFY(openBook());
    auto *changeButton = control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton);
    // Nothing selected: nothing opens.
    QTest::mouseClick(changeButton, Qt::LeftButton);
    // Change with no selection opens no entry window.
    QVERIFY(!entry());
    QVERIFY(select(1));
    QVERIFY(changeButton->isEnabled());
    QTest::mouseClick(changeButton, Qt::LeftButton);
    ContactEntryWindow *form = entry();
    QVERIFY(form);
    auto *saveButton = control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton);
    auto *addressEdit = control<QLineEdit>(form, ContactEntryWindow::Controls::AddressBox);
    QCOMPARE(control<QLabel>(form, ContactEntryWindow::Controls::LineLabel)->text(), QStringLiteral("2"));
    QCOMPARE(saveButton->text(), QStringLiteral("Изменить"));
    // In change mode the name box is disabled and shows the stored name, so only the other six
    // fields can be edited.
    QVERIFY(!control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->isEnabled());
    QCOMPARE(control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->text(),
             QStringLiteral("Сидоров"));
    QCOMPARE(addressEdit->text(), QStringLiteral("h"));
    addressEdit->clear();
    typeInto(addressEdit, QStringLiteral("Москва"));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // Only the second line's last field differs. The first and third lines stay byte for byte,
    // although the changed line is longer than before.
    const QByteArray changed = first + Sidorov + ":^:2:^:t:^:e:^:30:^:w:^:" + Moscow + "\r\n" + third;
    QCOMPARE(bytes(Book), changed);
    QCOMPARE(row(1), QStringList({"Сидоров", "2", "t", "e", "30", "w", "Москва"}));
    QCOMPARE(row(0).first(), QStringLiteral("a"));
    QCOMPARE(row(2).first(), QStringLiteral("c"));
    // The same save again rewrites the same line.
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(bytes(Book), changed);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_ContactBookWindow::addAfterAChangeStartsEmpty()
{
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    QVERIFY(select(0));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton),
                      Qt::LeftButton);
    QVERIFY(entry());
    // The change form was filled from the selected row.
    QCOMPARE(control<QLineEdit>(entry(), ContactEntryWindow::Controls::FioBox)->text(), QStringLiteral("a"));
    // Add is pressed while the change form is still open.
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::AddButton), Qt::LeftButton);
    // entry() is looked up again, because Add may hand back the same window reset into add mode.
    ContactEntryWindow *form = entry();
    QCOMPARE(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton)->text(),
             QStringLiteral("Добавить"));
    QVERIFY(control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->isEnabled());
    QCOMPARE(control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->text(), QString());
    QCOMPARE(control<QLineEdit>(form, ContactEntryWindow::Controls::NumberBox)->text(), QString());
    QCOMPARE(control<QLabel>(form, ContactEntryWindow::Controls::LineLabel)->text(),
             QString::fromLatin1(ContactEntryWindow::Controls::LineLabel));
}

void tst_ContactBookWindow::changeOfAContactDeletedMeanwhileWritesNothing()
{
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\nb:^:2:^::^::^::^::^:\r\nc:^:3:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    QVERIFY(select(1));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton),
                      Qt::LeftButton);
    ContactEntryWindow *form = entry();
    QVERIFY(form);
    // Meanwhile the first contact goes: line 2 now holds "c".
    QVERIFY(select(0));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton),
                      Qt::LeftButton);
    const QByteArray left = "b:^:2:^::^::^::^::^:\r\nc:^:3:^::^::^::^::^:\r\n";
    QCOMPARE(bytes(Book), left);
    typeInto(control<QLineEdit>(form, ContactEntryWindow::Controls::PhoneBox), QStringLiteral("555"));
    // Older records are dropped so that expectBox sees only what the next save shows.
    m_dialogs.shown.clear();
    QTest::mouseClick(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton), Qt::LeftButton);
    // Nothing is written over "c", and the operator is told his edit was not saved.
    QCOMPARE(bytes(Book), left);
    expectBox(ContactEntryWindow::DuplicateTitle, ContactEntryWindow::Moved, Dialogs::Icon::Warning);
    // The refused edit stays in the form, so it is not lost.
    QCOMPARE(control<QLineEdit>(form, ContactEntryWindow::Controls::PhoneBox)->text(), QStringLiteral("555"));
    QCOMPARE(rowCount(), 2);
    // The list is unchanged by the refused save.
    QCOMPARE(row(1).first(), QStringLiteral("c"));
    // Gone altogether: said as well.
    QVERIFY(write(Book, "c:^:3:^::^::^::^::^:\r\n"));
    QTest::mouseClick(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton), Qt::LeftButton);
    QCOMPARE(bytes(Book), QByteArray("c:^:3:^::^::^::^::^:\r\n"));
    expectBox(ContactEntryWindow::DuplicateTitle, ContactEntryWindow::Moved, Dialogs::Icon::Warning);
}

void tst_ContactBookWindow::deleteTakesTheSelectedLineOnly()
{
    // There are three contacts, with an empty line between the first and the second.
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\n\r\na:^:2:^::^::^::^::^:\r\nb:^:3:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    auto *removeButton = control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton);
    // Remove with nothing selected does nothing, so the three rows remain.
    QTest::mouseClick(removeButton, Qt::LeftButton);
    QCOMPARE(rowCount(), 3);
    QVERIFY(select(1));
    QTest::mouseClick(removeButton, Qt::LeftButton);
    // Row 1 is the contact with number 2. The expected file lacks both it and the empty line
    // before it, and the other two lines are unchanged.
    QCOMPARE(bytes(Book), QByteArray("a:^:1:^::^::^::^::^:\r\nb:^:3:^::^::^::^::^:\r\n"));
    QCOMPARE(rowCount(), 2);
    QCOMPARE(row(0).at(1), QStringLiteral("1"));
    QCOMPARE(row(1).at(1), QStringLiteral("3"));
    // After the delete the Remove button is still enabled.
    QVERIFY(removeButton->isEnabled());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_ContactBookWindow::deletingTheOnlyContactDeletesTheFile()
{
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    QVERIFY(select(0));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton),
                      Qt::LeftButton);
    // bytes() returns the marker "<missing>" for a file that does not exist, so deleting the last
    // contact removes the file instead of leaving it empty.
    QCOMPARE(bytes(Book), QByteArray("<missing>"));
    QCOMPARE(rowCount(), 0);
    // With no rows left, both buttons are disabled again.
    QVERIFY(!control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton)->isEnabled());
    QVERIFY(!control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton)->isEnabled());
}

void tst_ContactBookWindow::searchOffersEachHitInTurn()
{
    const QByteArray file = "a:^:1:^::^::^::^::^:\r\nb:^:2:^::^::^::^::^:\r\na:^:3:^::^::^::^::^:\r\n";
    QVERIFY(write(Book, file));
    QVERIFY(openBook());
    auto *searchEdit = control<QLineEdit>(m_book, ContactBookWindow::Controls::SearchBox);
    auto *searchButton = control<QPushButton>(m_book, ContactBookWindow::Controls::SearchButton);
    click(control<QRadioButton>(m_book, ContactBookWindow::Controls::ByNameOption));
    typeInto(searchEdit, QStringLiteral("a"));
    // One queued answer for each of the two "a" hits. Answer "3" passes on to the next hit.
    m_dialogs.queueText(QStringLiteral("3"));
    m_dialogs.queueText(QStringLiteral("3"));
    QTest::mouseClick(searchButton, Qt::LeftButton);
    // There are two prompts, one per hit, and then the closing box once the hits run out.
    QCOMPARE(m_dialogs.shown.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_dialogs.shown.at(i).kind, RecordingDialogs::Kind::Input);
        QCOMPARE(m_dialogs.shown.at(i).title, ContactBookWindow::SearchTitle);
        QCOMPARE(m_dialogs.shown.at(i).text, ContactBookWindow::SearchPrompt);
    }
    // The two prompts are dropped so that expectBox checks the third record.
    m_dialogs.shown.removeFirst();
    m_dialogs.shown.removeFirst();
    expectBox(ContactBookWindow::SearchTitle, ContactBookWindow::NothingMore);
    // Passing over hits changes nothing in the file.
    QCOMPARE(bytes(Book), file);
    // Letter case counts; no hit, one message. Cancel ends a search without it.
    searchEdit->clear();
    typeInto(searchEdit, QStringLiteral("A"));
    QTest::mouseClick(searchButton, Qt::LeftButton);
    expectBox(ContactBookWindow::SearchTitle, ContactBookWindow::NothingMore);
    searchEdit->clear();
    typeInto(searchEdit, QStringLiteral("b"));
    QTest::mouseClick(searchButton, Qt::LeftButton);
    // A single hit with no queued answer gives one prompt and no closing box.
    expectInput(ContactBookWindow::SearchTitle, ContactBookWindow::SearchPrompt);
}

void tst_ContactBookWindow::searchAnswerOneOpensTheContact()
{
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\n\r\nb:^:2:^:t:^:e:^:30:^:w:^:h\r\n"));
    QVERIFY(openBook());
    click(control<QRadioButton>(m_book, ContactBookWindow::Controls::ByNameOption));
    typeInto(control<QLineEdit>(m_book, ContactBookWindow::Controls::SearchBox), QStringLiteral("b"));
    // Answer "1" opens the found contact for change.
    m_dialogs.queueText(QStringLiteral("1"));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::SearchButton),
                      Qt::LeftButton);
    expectInput(ContactBookWindow::SearchTitle, ContactBookWindow::SearchPrompt);
    ContactEntryWindow *form = entry();
    QVERIFY(form);
    auto *workEdit = control<QLineEdit>(form, ContactEntryWindow::Controls::WorkBox);
    // The label counts the empty line, so it shows 3 while the list row is 1.
    QCOMPARE(control<QLabel>(form, ContactEntryWindow::Controls::LineLabel)->text(), QStringLiteral("3"));
    QVERIFY(!control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->isEnabled());
    QCOMPARE(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton)->text(),
             QStringLiteral("Изменить"));
    const QStringList fields = {control<QLineEdit>(form, ContactEntryWindow::Controls::FioBox)->text(),
                                control<QLineEdit>(form, ContactEntryWindow::Controls::NumberBox)->text(),
                                control<QLineEdit>(form, ContactEntryWindow::Controls::PhoneBox)->text(),
                                control<QLineEdit>(form, ContactEntryWindow::Controls::EmailBox)->text(),
                                control<QLineEdit>(form, ContactEntryWindow::Controls::AgeBox)->text(),
                                workEdit->text(),
                                control<QLineEdit>(form, ContactEntryWindow::Controls::AddressBox)->text()};
    QCOMPARE(fields, QStringList({"b", "2", "t", "e", "30", "w", "h"}));
    workEdit->clear();
    typeInto(workEdit, QStringLiteral("x"));
    QTest::mouseClick(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton), Qt::LeftButton);
    // Only the work field changes, and the empty line is kept.
    QCOMPARE(bytes(Book), QByteArray("a:^:1:^::^::^::^::^:\r\n\r\nb:^:2:^:t:^:e:^:30:^:x:^:h\r\n"));
}

void tst_ContactBookWindow::searchAnswerTwoDeletesTheFoundLine()
{
    QVERIFY(write(Book, "a:^:1:^::^::^::^::^:\r\nb:^:2:^::^::^::^::^:\r\na:^:3:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    click(control<QRadioButton>(m_book, ContactBookWindow::Controls::ByNameOption));
    typeInto(control<QLineEdit>(m_book, ContactBookWindow::Controls::SearchBox), QStringLiteral("a"));
    m_dialogs.queueText(QStringLiteral("3"));
    m_dialogs.queueText(QStringLiteral("2"));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::SearchButton),
                      Qt::LeftButton);
    // After a deletion no further prompt or closing box follows.
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(bytes(Book), QByteArray("a:^:1:^::^::^::^::^:\r\nb:^:2:^::^::^::^::^:\r\n"));
    QCOMPARE(rowCount(), 2);
    QCOMPARE(row(1).at(1), QStringLiteral("2"));
}

void tst_ContactBookWindow::searchByNumberWithoutAnOption()
{
    // The name is "2" and the number is "1".
    QVERIFY(write(Book, "2:^:1:^::^::^::^::^:\r\n"));
    QVERIFY(openBook());
    // No option is checked, which the opening test shows is the starting state. The text "1" then
    // matches the number field, not the name.
    typeInto(control<QLineEdit>(m_book, ContactBookWindow::Controls::SearchBox), QStringLiteral("1"));
    m_dialogs.queueText(QStringLiteral("2"));
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::SearchButton),
                      Qt::LeftButton);
    expectInput(ContactBookWindow::SearchTitle, ContactBookWindow::SearchPrompt);
    // Answer "2" deletes the only contact, so the file is removed and the list empties.
    QCOMPARE(bytes(Book), QByteArray("<missing>"));
    QCOMPARE(rowCount(), 0);
    QVERIFY(!control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton)->isEnabled());
    // An empty book: the search ends without a word.
    QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::SearchButton),
                      Qt::LeftButton);
    // Searching an empty book records no dialog at all.
    QVERIFY(m_dialogs.shown.isEmpty());
}

QTEST_MAIN(tst_ContactBookWindow)
void tst_ContactBookWindow::aHundredThousandContacts_data()
{
    QTest::addColumn<QString>("operation");
    // Another program appends a line after the window opened (a shell's >>).
    QTest::addColumn<bool>("handEdit");
    // Eight rows: each of the four operations, with and without a hand-appended line.
    for (const bool handEdit : {false, true}) {
        const char *const after = handEdit ? ", a line appended by hand meanwhile" : "";
        for (const char *operation :
             {"change to another length", "change to the same length", "delete", "add"})
            QTest::newRow(qPrintable(QString::fromLatin1(operation) + QString::fromLatin1(after)))
                << QString::fromLatin1(operation) << handEdit;
    }
}

void tst_ContactBookWindow::aHundredThousandContacts()
{
    QFETCH(QString, operation);
    QFETCH(bool, handEdit);
    constexpr int Count = 100000;
    // For i = 50000 this builds "Name 50000", number 150000, and "street 50000" as the address.
    const auto contact = [](int i) {
        return QByteArray("Name ") + QByteArray::number(i) + ":^:" + QByteArray::number(100000 + i) +
               ":^:+7 900:^:m@example.org:^:30:^:" + Petrov + ":^:street " + QByteArray::number(i);
    };
    QList<QByteArray> lines;
    lines.reserve(Count + 2);
    for (int i = 0; i < Count; ++i)
        lines.append(contact(i));
    // Lines are joined by CRLF, and the last line is ended by CRLF too, matching what the window
    // writes.
    QVERIFY(write(Book, lines.join("\r\n") + "\r\n"));
    QVERIFY(openBook());
    // All 100000 contacts are loaded, and the last one is read back completely.
    QCOMPARE(rowCount(), Count);
    QCOMPARE(row(Count - 1), QStringList({"Name 99999", "199999", "+7 900", "m@example.org", "30", "Петров",
                                          "street 99999"}));
    if (handEdit) {
        // The line is written straight to the file after the window has read it, so the window's
        // list does not contain it.
        QFile file(m_home->filePath(Book));
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("Hand:^:5:^::^::^::^::^:\r\n") > 0);
        file.close();
        // lines mirrors the expected file, so the hand line is expected to survive every
        // operation.
        lines.append("Hand:^:5:^::^::^::^::^:");
    }

    const int target = Count / 2;
    int rows = Count;
    if (operation == QLatin1String("add")) {
        QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::AddButton),
                          Qt::LeftButton);
        ContactEntryWindow *form = entry();
        QVERIFY(form);
        type(form, {QStringLiteral("Сидоров"), QStringLiteral("77")});
        QTest::mouseClick(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton),
                          Qt::LeftButton);
        lines.append(Sidorov + ":^:77:^::^::^::^::^:");
        // A book that grew behind the window's back is read again: the hand's line shows too.
        rows = Count + 1 + (handEdit ? 1 : 0);
        QCOMPARE(rowCount(), rows);
        QCOMPARE(row(rows - 1), QStringList({"Сидоров", "77", "", "", "", "", ""}));
    } else if (operation == QLatin1String("delete")) {
        QVERIFY(select(target));
        QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::RemoveButton),
                          Qt::LeftButton);
        lines.removeAt(target);
        // The row count does not include the hand line, which the window never read, but the file
        // still has it.
        rows = Count - 1;
        QCOMPARE(rowCount(), rows);
        // The next contact moves up into the deleted row's place.
        QCOMPARE(row(target).first(), QStringLiteral("Name 50001"));
    } else {
        QVERIFY(select(target));
        QTest::mouseClick(control<QPushButton>(m_book, ContactBookWindow::Controls::ChangeButton),
                          Qt::LeftButton);
        ContactEntryWindow *form = entry();
        QVERIFY(form);
        // The label again shows the 1-based file line.
        QCOMPARE(control<QLabel>(form, ContactEntryWindow::Controls::LineLabel)->text(),
                 QStringLiteral("50001"));
        const bool sameLength = operation == QLatin1String("change to the same length");
        auto *phone = control<QLineEdit>(form, ContactEntryWindow::Controls::PhoneBox);
        phone->clear();
        // "+7 901" keeps the old length of six characters. "+7 495 1" is two characters longer, so
        // every later byte has to move.
        typeInto(phone, sameLength ? QStringLiteral("+7 901") : QStringLiteral("+7 495 1"));
        QTest::mouseClick(control<QPushButton>(form, ContactEntryWindow::Controls::SaveButton),
                          Qt::LeftButton);
        // The expected line is rebuilt from the contact pattern with the new phone number.
        lines[target] = "Name 50000:^:150000:^:" + QByteArray(sameLength ? "+7 901" : "+7 495 1") +
                        ":^:m@example.org:^:30:^:" + Petrov + ":^:street 50000";
        // A change never alters the row count.
        QCOMPARE(rowCount(), rows);
        QCOMPARE(row(target), QStringList({"Name 50000", "150000", sameLength ? "+7 901" : "+7 495 1",
                                           "m@example.org", "30", "Петров", "street 50000"}));
    }
    // Every other line byte for byte, the operator's line too.
    QCOMPARE(bytes(Book), lines.join("\r\n") + "\r\n");
    QVERIFY(m_dialogs.shown.isEmpty());
    // The first line is unaffected by any of the operations.
    QCOMPARE(row(0).first(), QStringLiteral("Name 0"));
}

#include "tst_contactbookwindow.moc"
