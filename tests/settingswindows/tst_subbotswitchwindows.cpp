// The sub-bot switch windows, opened from the main window's menu and driven through their
// check boxes: the switch file follows the box byte for byte, and the box shows the file.
#include "infowindowsfixture.h"

#include "settingswindows/subbot_switch_windows.h"
#include "support/controls.h"

#include <QCheckBox>
#include <QLabel>

namespace {
// What bytes() returns for an absent file; rows also use it to mean that no file is written.
const QByteArray Missing = "<missing>";
}

class tst_SubBotSwitchWindows : public InfoWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void captionsAndLabels_data();
    void captionsAndLabels();
    void clicksWriteAndDelete_data();
    void clicksWriteAndDelete();
    void opensAsTheFileSays_data();
    void opensAsTheFileSays();
    void reopenedWindowShowsTheFile();
    void failedWriteIsTold();

private:
    static void addWindows();
    SubBotSwitchWindow *openRow();
};

// Columns shared by tests that need the menu item, roster key and switch file of each window.
void tst_SubBotSwitchWindows::addWindows()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("weather") << "pogodbot_m" << WeatherBotWindow::RosterKey << "Подпрограммы/Погода.txt";
    QTest::newRow("currency") << "botkursval_m" << CurrencyBotWindow::RosterKey
                              << "Подпрограммы/Курс валют.txt";
    QTest::newRow("quotations") << "BASH_m" << QuotationBotWindow::RosterKey << "Подпрограммы/BASH.txt";
}

// Reads item and name from the current data row, so it only works in tests whose table has those
// columns; returns null when the window does not open or is not exposed in time.
SubBotSwitchWindow *tst_SubBotSwitchWindows::openRow()
{
    QFETCH(QString, item);
    QFETCH(QString, name);
    auto *form = open<SubBotSwitchWindow>(item, name);
    return form && QTest::qWaitForWindowExposed(form) ? form : nullptr;
}

void tst_SubBotSwitchWindows::captionsAndLabels_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("labels"); // name, text, name, text, ...
    QTest::newRow("weather") << "pogodbot_m" << WeatherBotWindow::RosterKey << "Погодный бот"
                             << "Включить погодного подбота"
                             << QStringList{WeatherBotWindow::Controls::ExampleLabel,
                                            "Пример запроса погоды:",
                                            WeatherBotWindow::Controls::RequestPatternLabel,
                                            "!погода название_города",
                                            WeatherBotWindow::Controls::RequestExampleLabel,
                                            "!погода Санкт-Петербург"};
    QTest::newRow("currency") << "botkursval_m" << CurrencyBotWindow::RosterKey << "Подбот курса валют"
                              << "Включить подбота курса валют"
                              << QStringList{CurrencyBotWindow::Controls::ExampleLabel,
                                             "Пример запроса курса валют:",
                                             CurrencyBotWindow::Controls::RequestLabel, "!кв"};
    QTest::newRow("quotations")
        << "BASH_m" << QuotationBotWindow::RosterKey << "Подбот BASH RSS"
        << "Включить подбота BASH RSS"
        << QStringList{QuotationBotWindow::Controls::CountHintLabel,
                       "Цифра указывает на то, сколько будет показано цитат. Если цифры отсутсвуют, то будет "
                       "показано 5 цитат.",
                       QuotationBotWindow::Controls::LatinRequestLabel,
                       "!bash",
                       QuotationBotWindow::Controls::LatinCountRequestLabel,
                       "!bash 20",
                       QuotationBotWindow::Controls::RussianRequestLabel,
                       "!баш",
                       QuotationBotWindow::Controls::RussianCountRequestLabel,
                       "!баш 20"};
}

// Every window starts unchecked and has a separating line; the weather window's source label also
// names Gismeteo.
void tst_SubBotSwitchWindows::captionsAndLabels()
{
    QFETCH(QString, caption);
    QFETCH(QString, check);
    QFETCH(QStringList, labels);
    SubBotSwitchWindow *form = openRow();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), caption);
    auto *box = form->findChild<QCheckBox *>(QLatin1String(SubBotSwitchWindow::Controls::SwitchBox));
    QVERIFY(box);
    QCOMPARE(box->text(), check);
    QVERIFY(!box->isChecked());
    // i + 1 < size stops before an odd last name that has no text to pair with.
    for (qsizetype i = 0; i + 1 < labels.size(); i += 2) {
        auto *label = form->findChild<QLabel *>(labels.at(i));
        QVERIFY2(label, qPrintable(labels.at(i)));
        QCOMPARE(label->text(), labels.at(i + 1));
    }
    QVERIFY(form->findChild<QWidget *>(QLatin1String(SubBotSwitchWindow::Controls::Line)));
    if (form->objectName() == QLatin1String(WeatherBotWindow::RosterKey))
        QVERIFY(form->findChild<QLabel *>(QLatin1String(WeatherBotWindow::Controls::SourceLabel))
                    ->text()
                    .contains(QLatin1String("Gismeteo")));
}

void tst_SubBotSwitchWindows::clicksWriteAndDelete_data()
{
    addWindows();
}

// Checking writes "1\r\n" and unchecking deletes the file, with no box either way; the third click
// shows a deleted file is written again.
void tst_SubBotSwitchWindows::clicksWriteAndDelete()
{
    QFETCH(QString, file);
    SubBotSwitchWindow *form = openRow();
    QVERIFY(form);
    QCOMPARE(bytes(file), Missing);

    click(control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox));
    QVERIFY(control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox)->isChecked());
    QCOMPARE(bytes(file), QByteArray("1\r\n"));
    click(control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox));
    QVERIFY(!control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox)->isChecked());
    QCOMPARE(bytes(file), Missing);
    click(control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox));
    QCOMPARE(bytes(file), QByteArray("1\r\n"));
    QVERIFY(m_dialogs.shown.isEmpty());
}

// 8 contents for each of 3 windows give 24 rows. Only the three forms of 1 check the box. after is
// the file as opening leaves it: a file that checks the box is rewritten to "1\r\n", any other
// content stays as it was, and an absent file stays absent.
void tst_SubBotSwitchWindows::opensAsTheFileSays_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("after");
    const struct
    {
        const char *row;
        QByteArray content;
        bool checked;
        QByteArray after;
    } contents[] = {
        {"one", "1\r\n", true, "1\r\n"},
        {"one unended", "1", true, "1\r\n"},
        {"printed one", " 1 \r\n", true, "1\r\n"},
        {"zero", "0\r\n", false, "0\r\n"},
        {"two", "2\r\n", false, "2\r\n"},
        {"empty", "", false, ""},
        {"no number", "\xe4\xe0\r\n", false, "\xe4\xe0\r\n"},
        {"missing", Missing, false, Missing},
    };
    const struct
    {
        const char *row;
        const char *item;
        const char *name;
        const char *file;
    } windows[] = {
        {"weather", "pogodbot_m", WeatherBotWindow::RosterKey, "Подпрограммы/Погода.txt"},
        {"currency", "botkursval_m", CurrencyBotWindow::RosterKey, "Подпрограммы/Курс валют.txt"},
        {"quotations", "BASH_m", QuotationBotWindow::RosterKey, "Подпрограммы/BASH.txt"},
    };
    for (const auto &window : windows) {
        for (const auto &content : contents) {
            // Row names read like "weather, one unended".
            QTest::addRow("%s, %s", window.row, content.row)
                << window.item << window.name << QString::fromUtf8(window.file) << content.content
                << content.checked << content.after;
        }
    }
}

void tst_SubBotSwitchWindows::opensAsTheFileSays()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, checked);
    QFETCH(QByteArray, after);
    // The missing row writes nothing, so the file stays absent when the window opens.
    if (content != Missing)
        QVERIFY(write(file, content));
    SubBotSwitchWindow *form = openRow();
    QVERIFY(form);
    QCOMPARE(control<QCheckBox>(form, SubBotSwitchWindow::Controls::SwitchBox)->isChecked(), checked);
    QCOMPARE(bytes(file), after);
    QVERIFY(m_dialogs.shown.isEmpty());
}

// Closing must not undo the file written by the click, and the third open shows the box follows
// the file at opening time rather than the last click.
void tst_SubBotSwitchWindows::reopenedWindowShowsTheFile()
{
    auto *form =
        open<WeatherBotWindow>(QStringLiteral("pogodbot_m"), QLatin1String(WeatherBotWindow::RosterKey));
    QVERIFY(form);
    click(control<QCheckBox>(form, WeatherBotWindow::Controls::SwitchBox));
    closeWindow(QLatin1String(WeatherBotWindow::RosterKey));

    form = open<WeatherBotWindow>(QStringLiteral("pogodbot_m"), QLatin1String(WeatherBotWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(control<QCheckBox>(form, WeatherBotWindow::Controls::SwitchBox)->isChecked());
    closeWindow(QLatin1String(WeatherBotWindow::RosterKey));

    // Deleted behind the window's back: off when it opens next.
    QVERIFY(QFile::remove(path(QStringLiteral("Подпрограммы/Погода.txt"))));
    form = open<WeatherBotWindow>(QStringLiteral("pogodbot_m"), QLatin1String(WeatherBotWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(!control<QCheckBox>(form, WeatherBotWindow::Controls::SwitchBox)->isChecked());
}

void tst_SubBotSwitchWindows::failedWriteIsTold()
{
    auto *form =
        open<CurrencyBotWindow>(QStringLiteral("botkursval_m"), QLatin1String(CurrencyBotWindow::RosterKey));
    QVERIFY(form);
    {
        // NoNewFiles blocks creating files while in scope; the click inside it tries to write the
        // switch file and fails.
        FileProbe::NoNewFiles noFiles;
        // If the block cannot be set up, the click would succeed and the test would prove nothing.
        QVERIFY(noFiles.active());
        click(control<QCheckBox>(form, CurrencyBotWindow::Controls::SwitchBox));
    }
    // Exactly one error box was recorded for the failed write.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Ошибка"));
    QVERIFY(!m_dialogs.shown.first().text.isEmpty());
    // The box shows what the bot will do: off.
    QVERIFY(!control<QCheckBox>(form, CurrencyBotWindow::Controls::SwitchBox)->isChecked());
    // The failed write leaves no file behind.
    QCOMPARE(bytes(QStringLiteral("Подпрограммы/Курс валют.txt")), Missing);
}

QTEST_MAIN(tst_SubBotSwitchWindows)
#include "tst_subbotswitchwindows.moc"
