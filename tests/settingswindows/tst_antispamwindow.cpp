// The anti-spam window driven through its controls: the seven items of its file.
#include "featurewindowsfixture.h"
#include "settingswindows/antispam_window.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Path of the anti-spam file inside the program folder; the fixture's bytes() gives "<missing>"
// while the file does not exist.
const char *FilePath = "Подпрограммы/Анти_спам.txt";
// The file has a padded flag line (" 0 " means switched off), then each of the three texts
// (question, answer, success message) after a "---" line. The window's writer ends each text with
// a CRLF, so a text ending in a line end is followed by a blank line.
const QString DesignFile =
    QStringLiteral(" 0 \r\n---\r\nДвижок какой компании использует этот бот?\r\n\r\n---\r\n"
                   "Plumwerk\r\n\r\n---\r\nВы прошли защиту на спам.\r\n"
                   "Теперь Вы можете воспользоваться услугами бота.\r\n\r\n");

// Empties the whole box, then types the text key by key, as an operator would.
void retype(QPlainTextEdit *box, const QString &text)
{
    box->clear();
    typeInto(box, text);
}
} // namespace

// Each test gets a fresh main window and program folder from the fixture, with every dialog box
// recorded.
class tst_AntiSpamWindow : public FeatureWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void designState();
    void applies_data();
    void applies();
    void roundTripKeepsTheFile_data();
    void roundTripKeepsTheFile();
    void separatorRefused_data();
    void separatorRefused();
};

// Without a file: the design texts, switched off; applying writes them as they stand.
void tst_AntiSpamWindow::designState()
{
    // open returns the window under its roster key, or null; the next line checks for null.
    auto *form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Анти-спам"));
    QCOMPARE(control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox)->text(),
             QString("Включить анти-спамбот"));
    QCOMPARE(control<QLabel>(form, AntiSpamWindow::Controls::QuestionLabel)->text(), QString("Вопрос:"));
    QCOMPARE(control<QLabel>(form, AntiSpamWindow::Controls::AnswerLabel)->text(), QString("Ответ:"));
    QCOMPARE(control<QLabel>(form, AntiSpamWindow::Controls::SuccessLabel)->text(),
             QString("Сообщение об правильном ответе:"));
    QCOMPARE(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton)->text(), QString("Применить"));
    QVERIFY(!control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox)->isChecked());
    // The boxes show "\n" line ends; the file's "?\r\n\r\n---" becomes "?\n", because the last
    // CRLF before each "---" belongs to the writer and not to the text.
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::QuestionBox)->toPlainText(),
             QString("Движок какой компании использует этот бот?\n"));
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::AnswerBox)->toPlainText(),
             QString("Plumwerk\n"));
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::SuccessBox)->toPlainText(),
             QString("Вы прошли защиту на спам.\nТеперь Вы можете воспользоваться услугами бота.\n"));
    QCOMPARE(bytes(FilePath), QByteArray("<missing>"));

    // Applying without any change writes the design texts byte for byte in Windows-1251, and no
    // box is shown.
    QTest::mouseClick(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), cp1251(DesignFile));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void tst_AntiSpamWindow::applies_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("expected");

    // Texts typed with no line end each get exactly one CRLF before the next "---" and at the end
    // of the file; the flag line becomes " 1 ".
    QTest::newRow("on, typed without line ends") << true << "2+2?"
                                                 << "4"
                                                 << "Верно"
                                                 << " 1 \r\n---\r\n2+2?\r\n---\r\n4\r\n---\r\nВерно\r\n";
    QTest::newRow("off") << false << "2+2?"
                         << "4"
                         << "Верно"
                         << " 0 \r\n---\r\n2+2?\r\n---\r\n4\r\n---\r\nВерно\r\n";
    // An inner "\n" becomes "\r\n" ("Верно\r\nВходите"), and the question's trailing "\n" gives
    // "2+2?\r\n\r\n" ahead of the separator.
    QTest::newRow("question with a line end")
        << true << "2+2?\n"
        << "4"
        << "Верно\nВходите"
        << " 1 \r\n---\r\n2+2?\r\n\r\n---\r\n4\r\n---\r\nВерно\r\nВходите\r\n";
    // Empty texts leave only the writer's CRLF, so each separator is followed by a single empty
    // line.
    QTest::newRow("empty texts") << true << ""
                                 << ""
                                 << ""
                                 << " 1 \r\n---\r\n\r\n---\r\n\r\n---\r\n\r\n";
}

void tst_AntiSpamWindow::applies()
{
    QFETCH(bool, on);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, success);
    QFETCH(QString, expected);

    auto *form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QVERIFY(form);
    // Without a file the box starts unticked (see designState), so one click ticks it only in the
    // "on" rows.
    if (on)
        click(control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox));
    retype(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::QuestionBox), question);
    retype(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::AnswerBox), answer);
    retype(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::SuccessBox), success);
    QTest::mouseClick(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), cp1251(expected));
    QVERIFY(m_dialogs.shown.isEmpty());

    // Opened again: the texts as typed, line ends and all.
    QVERIFY(closeWindow(AntiSpamWindow::RosterKey));
    // The reopened window reads the file just written; getting back exactly the typed texts shows
    // that the writer adds one CRLF per text and the reader removes it.
    form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QCOMPARE(control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox)->isChecked(), on);
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::QuestionBox)->toPlainText(), question);
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::AnswerBox)->toPlainText(), answer);
    QCOMPARE(control<QPlainTextEdit>(form, AntiSpamWindow::Controls::SuccessBox)->toPlainText(), success);
}

void tst_AntiSpamWindow::roundTripKeepsTheFile_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("design texts") << DesignFile;
    // A question spanning two lines ("Q\r\nq") must come back as two lines, with the separators
    // unchanged.
    QTest::newRow("on") << " 1 \r\n---\r\nQ\r\nq\r\n---\r\nA\r\n---\r\nS\r\n";
    // An empty success text at the end of the file is written as "---\r\n\r\n" and read back as
    // empty.
    QTest::newRow("empty success") << " 1 \r\n---\r\nQ\r\n---\r\nA\r\n---\r\n\r\n";
}

// Opening and applying without a change writes the file back as it was.
void tst_AntiSpamWindow::roundTripKeepsTheFile()
{
    QFETCH(QString, file);
    QVERIFY(write(FilePath, cp1251(file)));
    auto *form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QVERIFY(form);
    QTest::mouseClick(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), cp1251(file));
}

// Numbers 1 to 3 pick the question, answer or success box; separatorRefused indexes its array with
// box - 1.
void tst_AntiSpamWindow::separatorRefused_data()
{
    QTest::addColumn<int>("box");
    QTest::newRow("question") << 1;
    QTest::newRow("answer") << 2;
    QTest::newRow("success") << 3;
}

// "---" would cut the text short when the engine reads it: refused, nothing written.
void tst_AntiSpamWindow::separatorRefused()
{
    QFETCH(int, box);
    // Plain ASCII bytes, so they need no Windows-1251 encoding before being written.
    const QByteArray before = " 1 \r\n---\r\nQ\r\n---\r\nA\r\n---\r\nS\r\n";
    QVERIFY(write(FilePath, before));
    auto *form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QVERIFY(form);
    QPlainTextEdit *boxes[] = {control<QPlainTextEdit>(form, AntiSpamWindow::Controls::QuestionBox),
                               control<QPlainTextEdit>(form, AntiSpamWindow::Controls::AnswerBox),
                               control<QPlainTextEdit>(form, AntiSpamWindow::Controls::SuccessBox)};
    // Adds " --- " to the text already in the chosen box.
    typeInto(boxes[box - 1], QStringLiteral(" --- "));
    // Also flips the enabled box, which the file has ticked, so more than one thing has changed;
    // the refusal still writes nothing, the flag included.
    click(control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox));
    QTest::mouseClick(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton), Qt::LeftButton);
    // Exactly one error box, holding the window's refusal text.
    expectBox("Ошибка", AntiSpamWindow::SeparatorRefusal);
    // The file still holds the original bytes.
    QCOMPARE(bytes(FilePath), before);
}

QTEST_MAIN(tst_AntiSpamWindow)
#include "tst_antispamwindow.moc"
