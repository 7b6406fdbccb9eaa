// The vote window and its results window driven through their controls: the vote
// file, the counts of the results file and the end of a vote.
#include "featurewindowsfixture.h"
#include "settingswindows/vote_window.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// The four paths are relative to the program folder. The vote and voters files are written by the
// tests, and endDeletesTheVote expects all four to be gone after a confirmed end.
const char *VotePath = "Подпрограммы/Голосование.txt";
const char *ResultsPath = "Подпрограммы/Голосование_результаты.txt";
const char *PendingPath = "Подпрограммы/Голосующие.txt";
const char *VotersPath = "Подпрограммы/Голосовавшие.txt";
const QString EndQuestion =
    QStringLiteral("Вы хотите закончить голосвание? Это приведёт к полному удалению всех "
                   "настроек и результатов, Вы подтверждаете удаление?");
} // namespace

class tst_VoteWindow : public FeatureWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void editingState();
    void applies_data();
    void applies();
    void opensARunningVote();
    void deleteTakesTheSelectedOption();
    void separatorRefused_data();
    void separatorRefused();
    void results_data();
    void results();
    void resultsWithoutVoteFile();
    void endDeclined();
    void endDeletesTheVote();

private:
    // Opens through the menu action "golos_m".
    VoteWindow *openVote() { return open<VoteWindow>("golos_m", VoteWindow::RosterKey); }
    static QList<bool> buttons(const VoteWindow *form)
    {
        // The order is Add, Delete, Apply, Results, End, matching the Editing and Running lists
        // below.
        return {control<QPushButton>(form, VoteWindow::Controls::AddButton)->isEnabled(),
                control<QPushButton>(form, VoteWindow::Controls::DeleteButton)->isEnabled(),
                control<QPushButton>(form, VoteWindow::Controls::ApplyButton)->isEnabled(),
                control<QPushButton>(form, VoteWindow::Controls::ResultsButton)->isEnabled(),
                control<QPushButton>(form, VoteWindow::Controls::EndButton)->isEnabled()};
    }
    void addOption(VoteWindow *form, const QString &text)
    {
        // The text is queued before the click, so the input dialog the Add button opens answers
        // with it.
        m_dialogs.queueText(text);
        QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::AddButton), Qt::LeftButton);
        // Exactly one input dialog with this title and prompt must appear. The record is then
        // cleared so that later checks of m_dialogs.shown start empty.
        QCOMPARE(m_dialogs.shown.size(), 1);
        QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Input);
        QCOMPARE(m_dialogs.shown.first().title, QString("Вариант ответа"));
        QCOMPARE(m_dialogs.shown.first().text, QString("Введите новый вариант ответа"));
        m_dialogs.shown.clear();
    }
    QString resultsText(VoteWindow *form)
    {
        // The results window is looked up after the click. If it is missing or hidden, a
        // placeholder string is returned, so the comparison fails with a readable value instead of
        // dereferencing null.
        QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::ResultsButton), Qt::LeftButton);
        auto *results = window<VoteResultsWindow>(VoteResultsWindow::RosterKey);
        if (!results || !results->isVisible())
            return QStringLiteral("<no results window>");
        return control<QPlainTextEdit>(results, VoteResultsWindow::Controls::ResultsBox)->toPlainText();
    }
};

// While editing, only Add, Delete and Apply are enabled.
const QList<bool> Editing = {true, true, true, false, false};
// While a vote runs, only Results and End are enabled.
const QList<bool> Running = {false, false, false, true, true};

void tst_VoteWindow::editingState()
{
    auto *form = openVote();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Голосования"));
    QCOMPARE(control<QLabel>(form, VoteWindow::Controls::QuestionLabel)->text(),
             QString("Вопрос (предложение и т.д.):"));
    QCOMPARE(control<QLabel>(form, VoteWindow::Controls::OptionsLabel)->text(), QString("Варианты ответов:"));
    QCOMPARE(control<QPushButton>(form, VoteWindow::Controls::AddButton)->text(), QString("Добавить"));
    QCOMPARE(control<QPushButton>(form, VoteWindow::Controls::DeleteButton)->text(), QString("Удалить"));
    QCOMPARE(control<QPushButton>(form, VoteWindow::Controls::ApplyButton)->text(), QString("Применить"));
    QCOMPARE(control<QPushButton>(form, VoteWindow::Controls::ResultsButton)->text(), QString("Результаты"));
    QCOMPARE(control<QPushButton>(form, VoteWindow::Controls::EndButton)->text(),
             QString("Закончить голосвание"));
    QCOMPARE(buttons(form), Editing);
    QCOMPARE(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit)->text(), QString());
    QCOMPARE(control<QListWidget>(form, VoteWindow::Controls::OptionsList)->count(), 0);
}

void tst_VoteWindow::applies_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("reopened");

    // The question and options are joined by ":^:" and end with CRLF; the Cyrillic row is compared
    // in cp1251.
    QTest::newRow("two options") << "Какой цвет?" << QStringList{"Red", "blue"}
                                 << cp1251("Какой цвет?:^:Red:^:blue\r\n") << QStringList{"Red", "blue"};
    // With no options the file holds "Q:^:", and reopening reads the empty text after the
    // separator back as one empty option.
    QTest::newRow("no options") << "Q" << QStringList{} << QByteArray("Q:^:\r\n") << QStringList{""};
    // The leading empty option is not written, but the empty one between a and b is kept.
    // Reopening therefore gives a, "", b.
    QTest::newRow("empty first option dropped")
        << "Q" << QStringList{"", "a", "", "b"} << QByteArray("Q:^:a:^::^:b\r\n")
        << QStringList{"a", "", "b"};
    QTest::newRow("empty question") << "" << QStringList{"a"} << QByteArray(":^:a\r\n") << QStringList{"a"};
}

void tst_VoteWindow::applies()
{
    QFETCH(QString, question);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, reopened);

    auto *form = openVote();
    QVERIFY(form);
    typeInto(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit), question);
    for (const QString &option : options) {
        addOption(form, option);
        // A failed QCOMPARE inside addOption only returns from the helper, so the test stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)), options);
    // Nothing is written until Apply is clicked.
    QCOMPARE(bytes(VotePath), QByteArray("<missing>"));
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(VotePath), expected);
    QCOMPARE(buttons(form), Running);
    QVERIFY(m_dialogs.shown.isEmpty());

    // Closing and reopening shows that the question, options and running state are read back from
    // the file.
    QVERIFY(closeWindow(VoteWindow::RosterKey));
    form = openVote();
    QCOMPARE(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit)->text(), question);
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)), reopened);
    QCOMPARE(buttons(form), Running);
}

void tst_VoteWindow::opensARunningVote()
{
    // A vote file that already exists makes the window open in the running state with its question
    // and options.
    QVERIFY(write(VotePath, cp1251("Вопрос:^:да:^:нет\r\n")));
    auto *form = openVote();
    QVERIFY(form);
    QCOMPARE(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit)->text(), QString("Вопрос"));
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)),
             QStringList({"да", "нет"}));
    QCOMPARE(buttons(form), Running);
}

void tst_VoteWindow::deleteTakesTheSelectedOption()
{
    auto *form = openVote();
    QVERIFY(form);
    addOption(form, "a");
    addOption(form, "b");
    addOption(form, "c");
    // Nothing selected: nothing happens.
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::DeleteButton), Qt::LeftButton);
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)),
             QStringList({"a", "b", "c"}));
    // Selects row 1, "b", which the next Delete removes.
    QVERIFY(pick(control<QListWidget>(form, VoteWindow::Controls::OptionsList), 1));
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::DeleteButton), Qt::LeftButton);
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)), QStringList({"a", "c"}));
    QVERIFY(m_dialogs.shown.isEmpty());
    // Deleting an option neither shows a box nor writes the vote file.
    QCOMPARE(bytes(VotePath), QByteArray("<missing>"));
}

void tst_VoteWindow::separatorRefused_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("option");
    QTest::newRow("in the question") << "a:^:b"
                                     << "x";
    QTest::newRow("in an option") << "q"
                                  << "x:^:y";
}

// A ":^:" would split the field in two: refused, nothing written, still editing.
void tst_VoteWindow::separatorRefused()
{
    QFETCH(QString, question);
    QFETCH(QString, option);
    auto *form = openVote();
    QVERIFY(form);
    typeInto(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit), question);
    addOption(form, option);
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::ApplyButton), Qt::LeftButton);
    // Apply shows an "Ошибка" box with SeparatorRefusal instead of writing.
    expectBox("Ошибка", VoteWindow::SeparatorRefusal);
    QCOMPARE(bytes(VotePath), QByteArray("<missing>"));
    QCOMPARE(buttons(form), Editing);
}

void tst_VoteWindow::results_data()
{
    // Each results line counts for the first option it matches regardless of letter case; lines
    // matching no option, like GREEN, are dropped. Options are listed after the heading and a
    // blank line, with the most votes first. For example, RED, BLUE, BLUE gives blue: 2, then Red:
    // 1.
    QTest::addColumn<QByteArray>("vote");
    QTest::addColumn<QByteArray>("results");
    QTest::addColumn<QString>("expected");

    const QString heading = QStringLiteral("Результаты голосваний:\n");
    QTest::newRow("most votes first")
        << QByteArray("Q:^:Red:^:blue\r\n") << QByteArray("RED\r\nBLUE\r\nBLUE\r\nGREEN\r\n")
        << heading + "\nblue: 2\nRed: 1";
    QTest::newRow("letter case twins count for the first")
        << QByteArray("Q:^:Yes:^:yes\r\n") << QByteArray("YES\r\nYES\r\n") << heading + "\nYes: 2\nyes: 0";
    // Each tie row lists its exact expected order: B then A for 1 1 0, and C, B, A for 0 0 1.
    QTest::newRow("ties 1 1 0") << QByteArray("Q:^:A:^:B:^:C\r\n") << QByteArray("A\r\nB\r\n")
                                << heading + "\nB: 1\nA: 1\nC: 0";
    QTest::newRow("ties 0 0 1") << QByteArray("Q:^:A:^:B:^:C\r\n") << QByteArray("C\r\n")
                                << heading + "\nC: 1\nB: 0\nA: 0";
    QTest::newRow("no votes yet") << QByteArray("Q:^:A:^:B\r\n") << QByteArray() << heading + "\nA: 0\nB: 0";
    // The vote file's single empty option is shown with an empty name and 0.
    QTest::newRow("no options") << QByteArray("Q:^:\r\n") << QByteArray() << heading + "\n: 0";
}

void tst_VoteWindow::results()
{
    QFETCH(QByteArray, vote);
    QFETCH(QByteArray, results);
    QFETCH(QString, expected);
    QVERIFY(write(VotePath, vote));
    // A null array means no results file is written at all, so the window counts from none.
    if (!results.isNull())
        QVERIFY(write(ResultsPath, results));
    auto *form = openVote();
    QVERIFY(form);
    QCOMPARE(resultsText(form), expected);
    QCOMPARE(window<VoteResultsWindow>(VoteResultsWindow::RosterKey)->windowTitle(),
             QString("Результаты голосваний"));
    // The files stay as they were.
    QCOMPARE(bytes(VotePath), vote);
    // Showing results changes neither file, and a results file that never existed stays absent.
    QCOMPARE(bytes(ResultsPath), results.isNull() ? QByteArray("<missing>") : results);
}

// After the vote has ended the buttons stay; the results are the heading alone.
void tst_VoteWindow::resultsWithoutVoteFile()
{
    QVERIFY(write(VotePath, "Q:^:A\r\n"));
    auto *form = openVote();
    QVERIFY(form);
    // The file is removed after the window has opened in the running state, so Results still works
    // but finds no vote.
    QVERIFY(QFile::remove(path(VotePath)));
    QCOMPARE(resultsText(form), QString("Результаты голосваний:\n"));
}

void tst_VoteWindow::endDeclined()
{
    QVERIFY(write(VotePath, "Q:^:A\r\n"));
    QVERIFY(write(ResultsPath, "A\r\n"));
    auto *form = openVote();
    QVERIFY(form);
    // Answering No to the end question leaves both files, the running buttons and the option list
    // as they were.
    m_dialogs.queueButton(Dialogs::Button::No);
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::EndButton), Qt::LeftButton);
    expectBox("Удаление резульатов", EndQuestion, Icon::Information, Buttons::YesNo);
    QCOMPARE(bytes(VotePath), QByteArray("Q:^:A\r\n"));
    QCOMPARE(bytes(ResultsPath), QByteArray("A\r\n"));
    QCOMPARE(buttons(form), Running);
    QCOMPARE(items(control<QListWidget>(form, VoteWindow::Controls::OptionsList)), QStringList({"A"}));
}

void tst_VoteWindow::endDeletesTheVote()
{
    QVERIFY(write(VotePath, "Q:^:A\r\n"));
    QVERIFY(write(ResultsPath, "A\r\n"));
    QVERIFY(write(VotersPath, "424242\r\n"));
    auto *form = openVote();
    QVERIFY(form);
    // Answering Yes removes the vote, results and voters files and leaves no pending file, even
    // though the pending file was never written here.
    m_dialogs.queueButton(Dialogs::Button::Yes);
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::EndButton), Qt::LeftButton);
    expectBox("Удаление резульатов", EndQuestion, Icon::Information, Buttons::YesNo);
    for (const char *file : {VotePath, ResultsPath, VotersPath, PendingPath})
        QCOMPARE(bytes(file), QByteArray("<missing>"));
    // Right after ending, the buttons keep the running pattern while the question and options are
    // cleared.
    QCOMPARE(buttons(form), QList<bool>({false, false, false, true, true}));
    QCOMPARE(control<QListWidget>(form, VoteWindow::Controls::OptionsList)->count(), 0);
    QCOMPARE(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit)->text(), QString());

    // Opened again: no vote, editing.
    QVERIFY(closeWindow(VoteWindow::RosterKey));
    form = openVote();
    // A fresh open finds no vote file and starts in editing.
    QCOMPARE(buttons(form), Editing);
}

QTEST_MAIN(tst_VoteWindow)
#include "tst_votewindow.moc"
