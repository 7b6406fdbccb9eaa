/*
 * Drives the bot-numbers page on its own: its labels and buttons found by object name, the list it
 * loads from "Настройки/Распределение.txt", adding a number through two input boxes, removing the
 * selected row, and applying. Each test writes the file into a fresh program home. A recording
 * Dialogs instance answers input boxes from a queue and records every box shown, so each test
 * checks both the list and the exact boxes. Additions and removals stay on the page until Apply,
 * which either writes the whole list or refuses and leaves the old file as it was.
 */
#include "core/programfolder.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/bot_numbers_page.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using Shown = RecordingDialogs::Shown;

// Registers the enum with Qt's meta-type system, so it can be a data-table column and a QFETCH
// type.
Q_DECLARE_METATYPE(BotNumbers::AddOutcome)

class TestBotNumbersPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controlsByName();
    void listFilledFromFile();
    void addAsksNumberThenPassword_data();
    void addAsksNumberThenPassword();
    void deleteFollowsSelection();
    void applyWritesFileAndSaysSo();
    void applyEmptyListRefused();
    void applyFailureReportedOldFileKept();

private:
    // The page's file sits in the "Настройки" folder under the program home.
    QString filePath() const { return m_home->path() + "/Настройки/Распределение.txt"; }
    // A fresh home has no "Настройки" folder, so it is made before the bytes are written.
    void writeFile(const QByteArray &bytes)
    {
        QVERIFY(QDir(m_home->path()).mkpath("Настройки"));
        QVERIFY(FileProbe::writeBytes(filePath(), bytes));
    }
    // A shown page, so clicks land where a user's would.
    std::unique_ptr<BotNumbersPage> makePage()
    {
        // load() runs before show(), so the list already holds the file's rows when the first
        // click comes.
        auto page = std::make_unique<BotNumbersPage>();
        page->load();
        page->resize(480, 360);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }
    static QPushButton *button(QWidget *page, const char *name)
    {
        return control<QPushButton>(page, QString::fromLatin1(name));
    }
    // Gives the text of every row in order; if the list control is not found, it gives an empty
    // list.
    static QStringList listTexts(QWidget *page)
    {
        QStringList texts;
        auto *list = control<QListWidget>(page, QLatin1String(BotNumbersPage::Controls::NumbersList));
        for (int i = 0; list && i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    std::unique_ptr<ProgramHome> m_home;
    // Answers input boxes in the order they were queued, and records each box shown, with its
    // kind, title, text, icon and buttons.
    RecordingDialogs m_dialogs;
};

void TestBotNumbersPage::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
}

void TestBotNumbersPage::cleanup()
{
    Dialogs::setInstance(nullptr);
    ProgramFolder::setHome(QString());
    m_home.reset();
}

// Built without load() and never shown: only names and texts are checked, so no file is needed.
void TestBotNumbersPage::controlsByName()
{
    BotNumbersPage page;
    const struct
    {
        const char *name;
        const char *text;
    } labels[] = {
        {BotNumbersPage::Controls::Title, "Распределение"},
        {BotNumbersPage::Controls::Intro,
         "Введите ICQ номера на которые сервер будет переводить пользователей. Эта функция "
         "сделана для разгрузки сервера и его зависания."},
    };
    for (const auto &label : labels) {
        auto *shown = control<QLabel>(page, QString::fromLatin1(label.name));
        QVERIFY2(shown, label.name);
        QCOMPARE(shown->text(), QString::fromUtf8(label.text));
    }
    QCOMPARE(button(&page, BotNumbersPage::Controls::AddButton)->text(), "Добавить");
    QCOMPARE(button(&page, BotNumbersPage::Controls::RemoveButton)->text(), "Удалить");
    QCOMPARE(button(&page, BotNumbersPage::Controls::ApplyButton)->text(), "Применить");
    for (const char *name : {BotNumbersPage::Controls::NumbersList, BotNumbersPage::Controls::Frame,
                             BotNumbersPage::Controls::TopLine, BotNumbersPage::Controls::BottomLine})
        QVERIFY2(control<QWidget>(page, QString::fromLatin1(name)), name);
}

void TestBotNumbersPage::listFilledFromFile()
{
    // A row shows its second and third blank-separated fields; in "3 222 my pass 0" the row shows
    // "222 my", so the rest of the line does not appear.
    writeFile("2 111 aaa 3\r\n3 222 my pass 0\r\n");
    BotNumbersPage page;
    // Building the page reads nothing; the list stays empty until load().
    QVERIFY(listTexts(&page).isEmpty());
    page.load();
    QCOMPARE(listTexts(&page), QStringList({"111 aaa", "222 my"}));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestBotNumbersPage::addAsksNumberThenPassword_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<BotNumbers::AddOutcome>("outcome");
    using O = BotNumbers::AddOutcome;
    // The file always holds the single row "111 aaa", so rows is either that row alone or that row
    // with the new one added at the end.
    QTest::newRow("added") << "123456"
                           << "secret" << QStringList{"111 aaa", "123456 secret"} << O::Added;
    // Both boxes answered empty (as a cancel would be) count as nothing entered, and the list is
    // unchanged.
    QTest::newRow("both cancelled") << ""
                                    << "" << QStringList{"111 aaa"} << O::NothingEntered;
    QTest::newRow("letter in number") << "12a"
                                      << "secret" << QStringList{"111 aaa"} << O::BadNumber;
    // An empty number with a password is a bad number, and the password box is still asked (see
    // the count of two boxes below).
    QTest::newRow("number cancelled") << ""
                                      << "secret" << QStringList{"111 aaa"} << O::BadNumber;
    // The session logs in only numbers that fit 32 bits: the page takes no other.
    QTest::newRow("beyond 32 bits") << "4294967295"
                                    << "secret" << QStringList{"111 aaa"} << O::BadNumber;
    // 2147483647 is the largest number accepted here; 4294967295 in the row above is refused.
    QTest::newRow("largest login number")
        << "2147483647"
        << "secret" << QStringList{"111 aaa", "2147483647 secret"} << O::Added;
    // A number listed twice would log in on two slots.
    QTest::newRow("already listed") << "111"
                                    << "other" << QStringList{"111 aaa"} << O::AlreadyListed;
    QTest::newRow("password cancelled") << "123456"
                                        << "" << QStringList{"111 aaa"} << O::EmptyPassword;
    QTest::newRow("blank in password") << "123456"
                                       << "my pass" << QStringList{"111 aaa"} << O::PasswordWithBlank;
    // A password with characters the code page cannot hold is refused as not storable.
    QTest::newRow("password outside the code page")
        << "123456"
        << "日本" << QStringList{"111 aaa"} << O::PasswordNotStorable;
}

void TestBotNumbersPage::addAsksNumberThenPassword()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QStringList, rows);
    QFETCH(BotNumbers::AddOutcome, outcome);
    writeFile("2 111 aaa 0\r\n");
    const auto page = makePage();
    QVERIFY(page);
    // Queued in the order the page asks: first the number box, then the password box.
    m_dialogs.queueText(number);
    m_dialogs.queueText(password);
    QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::AddButton), Qt::LeftButton);

    QCOMPARE(listTexts(page.get()), rows);
    QCOMPARE(page->lastAdd(), outcome);
    // The two input boxes and nothing else: a refused pair is passed over silently.
    QCOMPARE(m_dialogs.shown.size(), 2);
    QCOMPARE(m_dialogs.shown.at(0).kind, RecordingDialogs::Kind::Input);
    QCOMPARE(m_dialogs.shown.at(0).title, "UIN");
    QCOMPARE(m_dialogs.shown.at(0).text, "Введите ICQ номер бота");
    QCOMPARE(m_dialogs.shown.at(1).kind, RecordingDialogs::Kind::Input);
    QCOMPARE(m_dialogs.shown.at(1).title, "Пароль");
    QCOMPARE(m_dialogs.shown.at(1).text, "Введите пароль к боту");
    // Nothing reaches the file before "Применить".
    QCOMPARE(FileProbe::bytes(filePath()), QByteArray("2 111 aaa 0\r\n"));
}

// Remove is enabled only while a row is selected; after removing that row nothing is selected, and
// it is disabled again.
void TestBotNumbersPage::deleteFollowsSelection()
{
    writeFile("2 111 aaa 0\r\n3 222 bbb 0\r\n4 333 ccc 0\r\n");
    const auto page = makePage();
    QVERIFY(page);
    QPushButton *remove = button(page.get(), BotNumbersPage::Controls::RemoveButton);
    QVERIFY(!remove->isEnabled());
    // A click on the disabled button changes nothing.
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(listTexts(page.get()).size(), 3);

    auto *list = control<QListWidget>(page.get(), QLatin1String(BotNumbersPage::Controls::NumbersList));
    // Clicks the middle of row 1 ("222 bbb"), the row that gets removed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(listTexts(page.get()), QStringList({"111 aaa", "333 ccc"}));
    QVERIFY(!remove->isEnabled());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestBotNumbersPage::applyWritesFileAndSaysSo()
{
    // Apply rewrites every row: the first fields count 2, 3 in list order, and the last field is
    // written as 0 whatever the file held (9 here).
    writeFile("2 111 aaa 9\r\n");
    const auto page = makePage();
    QVERIFY(page);
    m_dialogs.queueText("222");
    m_dialogs.queueText("bbb");
    QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::AddButton), Qt::LeftButton);
    // Forgets the two input boxes from adding, so only the box shown by Apply is counted.
    m_dialogs.shown.clear();

    QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(FileProbe::bytes(filePath()), QByteArray("2 111 aaa 0\r\n3 222 bbb 0\r\n"));
    // The written file gets mode 0600: read and write for the owner only.
    QCOMPARE(FileProbe::unixMode(filePath()), 0600);
    QCOMPARE(m_dialogs.shown.size(), 1);
    const Shown &box = m_dialogs.shown.first();
    QCOMPARE(box.title, "Распределение");
    QCOMPARE(box.text, "Настройки сохранены. Чтобы не возникло ошибок, не обходимо из бота выйти и запустить "
                       "программу заново.");
    QCOMPARE(box.icon, Dialogs::Icon::Information);
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
}

// Removing the single row leaves an empty list, which Apply refuses with an information box,
// keeping the old bytes.
void TestBotNumbersPage::applyEmptyListRefused()
{
    const QByteArray old = "2 111 aaa 5\r\n";
    writeFile(old);
    const auto page = makePage();
    QVERIFY(page);
    auto *list = control<QListWidget>(page.get(), QLatin1String(BotNumbersPage::Controls::NumbersList));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(list->count(), 0);

    QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(m_dialogs.shown.size(), 1);
    const Shown &box = m_dialogs.shown.first();
    QCOMPARE(box.title, "Ошибка");
    QCOMPARE(box.text, "В списке должен быть хотя бы 1 номер.");
    QCOMPARE(box.icon, Dialogs::Icon::Information);
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QCOMPARE(FileProbe::bytes(filePath()), old);
}

void TestBotNumbersPage::applyFailureReportedOldFileKept()
{
    const QByteArray old = "2 111 aaa 5\r\n";
    writeFile(old);
    const auto page = makePage();
    QVERIFY(page);
    {
        // Apply is clicked only while the NoNewFiles guard is alive, within the braces; the test
        // then expects the old bytes and one warning box.
        FileProbe::NoNewFiles noFiles;
        QVERIFY(noFiles.active());
        QTest::mouseClick(button(page.get(), BotNumbersPage::Controls::ApplyButton), Qt::LeftButton);
    }
    QCOMPARE(FileProbe::bytes(filePath()), old);
    QCOMPARE(m_dialogs.shown.size(), 1);
    const Shown &box = m_dialogs.shown.first();
    QCOMPARE(box.title, "Ошибка");
    // The message starts with the failure, gives its reason in parentheses, and ends by saying the
    // old list is kept.
    QVERIFY2(box.text.startsWith("Не удалось сохранить список номеров ("), qPrintable(box.text));
    QVERIFY(box.text.endsWith("Прежний список остался без изменений."));
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
}

// Builds the main function that runs every private slot, each _data table feeding its test.
QTEST_MAIN(TestBotNumbersPage)
#include "tst_botnumberspage.moc"
