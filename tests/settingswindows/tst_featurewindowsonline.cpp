// The whole program on the local OSCAR server: what the operator sets in the feature
// windows changes what the bot answers a user with the next message.
#include "core/cp1251.h"
#include "core/linetexts.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/signature_window.h"
#include "settingswindows/vote_window.h"
#include "support/controls.h"
#include "support/onlineprogram.h"
#include "support/programhome.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>

using namespace OnlineProgram;

namespace {
// The number that redirect and administrator contact copies go to; textsTo collects what the bots
// routed to it.
const QString Target = QStringLiteral("555555");
} // namespace

// init starts the program and cleanup stops it around every test slot. Each test changes settings
// through a window's controls and then judges the change only by what the local server routed or
// what the user received.
class tst_FeatureWindowsOnline : public OnlineProgram::Fixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void redirectOnAndOff();
    void notepadSwitchedOn();
    void adminContactSwitchedOn();
    void antiSpamQuestion();
    void signatureUnderAnswers();
    void voteCastAndCounted();

private:
    // Triggers the main window's menu action with that object name, then looks the window up by
    // its roster key. The result is null when nothing is found or the window is not a T, so each
    // test checks the pointer with QVERIFY before using its controls.
    template<typename T> T *open(const char *action, const char *name)
    {
        m_bot->mainWindow().action(QString::fromLatin1(action))->trigger();
        return qobject_cast<T *>(m_bot->mainWindow().findWindow(QString::fromLatin1(name)));
    }
    // The user writes to his bot and waits for its next message; "<no answer>" when
    // none comes in time.
    QString ask(const QString &text) { return OnlineProgram::ask(*m_peer, *m_received, Secondary, text); }
    // What the bots sent to a number, oldest first.
    QStringList textsTo(const QString &uin) const
    {
        // Walks every message the server has routed since start, not only new ones, so counts only
        // grow within a test. Messages the user sent to uin are left out because only Bot and
        // Secondary count as senders; each text is passed through Cp1251::decode so it compares
        // with QString literals.
        QStringList texts;
        for (const RoutedMessage &message : m_server->routedMessages()) {
            if (message.to == uin && (message.from == Bot || message.from == Secondary))
                texts.append(Cp1251::decode(message.text));
        }
        return texts;
    }
    // Clicks six pixels from the left edge at half height, on the indicator of a check box or
    // radio button, rather than at the widget centre where QTest clicks by default.
    static void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
};

void tst_FeatureWindowsOnline::init()
{
    startProgram();
}

void tst_FeatureWindowsOnline::cleanup()
{
    stopProgram();
}

// Forward only: the target gets the copy and the user nothing; forward and answer: both;
// an empty number: no copy.
void tst_FeatureWindowsOnline::redirectOnAndOff()
{
    // "pod_red" is the object name of the menu action that opens the redirect window.
    auto *form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QVERIFY(form);
    typeInto(control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit), Target);
    // Forward only means the user gets no answer, so the next message goes out with sendText and
    // the test waits on textsTo; ask would only wait out its timeout here.
    click(control<QRadioButton>(form, RedirectWindow::Controls::ForwardOnlyOption));
    QTest::mouseClick(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton), Qt::LeftButton);

    m_peer->sendText(Secondary, QStringLiteral("первое"));
    // Polls until the copy has been routed or Timeout runs out.
    QTRY_COMPARE_WITH_TIMEOUT(textsTo(Target).size(), 1, Timeout);
    // The copy is "Вам написал : ", then the user's number, CR LF, and "Сообщение : " with the
    // user's text.
    QCOMPARE(textsTo(Target).first(),
             QStringLiteral("Вам написал : ") + User + CrLf + QStringLiteral("Сообщение : первое"));

    // Apply is clicked again after changing the option before the next message is sent.
    click(control<QRadioButton>(form, RedirectWindow::Controls::AnswerAndForwardOption));
    QTest::mouseClick(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton), Qt::LeftButton);
    const QString answer = ask(QStringLiteral("второе"));
    QVERIFY2(answer != "<no answer>", qPrintable(answer));
    // Checked without waiting: by the time ask has the user's answer, the second copy must already
    // be routed to Target.
    QCOMPARE(textsTo(Target).size(), 2);
    QVERIFY(textsTo(Target).last().endsWith(QStringLiteral("Сообщение : второе")));
    // The forwarded-only message was never answered: this is the user's only answer.
    QCOMPARE(m_received->size(), 1);

    // With the number field empty, Apply stops the copies. The third answer equals the second one
    // and Target keeps its two copies.
    control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit)->clear();
    QTest::mouseClick(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(ask(QStringLiteral("третье")), answer);
    QCOMPARE(textsTo(Target).size(), 2);
}

void tst_FeatureWindowsOnline::notepadSwitchedOn()
{
    const QString write = QStringLiteral("!блокнот_запись") + CrLf + QStringLiteral("купить хлеб");
    // Taken before the notepad is on; the same command must get this answer again once the feature
    // is off.
    const QString unknown = ask(QStringLiteral("!блокнот"));
    QVERIFY(unknown != "<no answer>");

    auto *form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QVERIFY(form);
    // No Apply click: ticking the box alone makes the next command work.
    click(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox));
    // The note text goes on the line after the command, joined by CrLf; "купить хлеб" is stored
    // for User.
    QCOMPARE(ask(write), QStringLiteral("Ваша запись создана"));
    // The read command answers with the stored note followed by CrLf.
    QCOMPARE(ask(QStringLiteral("!блокнот")), QStringLiteral("купить хлеб") + CrLf);

    // The window, opened again, lists the user and shows his note.
    m_bot->mainWindow().findWindow(NotepadWindow::RosterKey)->close();
    // Waits until the closed window can no longer be found, so the next open shows a window again
    // instead of the one being closed.
    QTRY_VERIFY(!m_bot->mainWindow().findWindow(NotepadWindow::RosterKey));
    form = open<NotepadWindow>("blocnot_m", NotepadWindow::RosterKey);
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->count(), 1);
    QCOMPARE(control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->itemText(0), User);
    control<QComboBox>(form, NotepadWindow::Controls::OwnersBox)->setCurrentIndex(0);
    QTest::mouseClick(control<QPushButton>(form, NotepadWindow::Controls::ViewButton), Qt::LeftButton);
    // The note box shows the note with a bare \n where the bot's answer had CR LF.
    QCOMPARE(control<QPlainTextEdit>(form, NotepadWindow::Controls::NoteBox)->toPlainText(),
             QString("купить хлеб\n"));

    // Off again: the command is an ordinary message once more.
    click(control<QCheckBox>(form, NotepadWindow::Controls::EnabledBox));
    // Unticked again with no Apply, and the answer is the one from before the feature was turned
    // on.
    QCOMPARE(ask(QStringLiteral("!блокнот")), unknown);
}

void tst_FeatureWindowsOnline::adminContactSwitchedOn()
{
    // The box is ticked, the number typed, and Apply clicked, all before the user writes.
    auto *form = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
    QVERIFY(form);
    click(control<QCheckBox>(form, AdminContactWindow::Controls::EnabledBox));
    typeInto(control<QLineEdit>(form, AdminContactWindow::Controls::NumberEdit), Target);
    QTest::mouseClick(control<QPushButton>(form, AdminContactWindow::Controls::ApplyButton), Qt::LeftButton);
    // Sent with sendText because the test only looks at what reaches Target, not at any answer to
    // the user.
    m_peer->sendText(Secondary, QStringLiteral("!админ помогите"));
    QTRY_COMPARE_WITH_TIMEOUT(textsTo(Target).size(), 1, Timeout);
    // The copy names the user's number and ends with the text after the command.
    QVERIFY2(textsTo(Target).first().contains(User), qPrintable(textsTo(Target).first()));
    QVERIFY(textsTo(Target).first().endsWith(QStringLiteral("помогите")));
}

void tst_FeatureWindowsOnline::antiSpamQuestion()
{
    // Question, right answer and success text are set in their boxes and take effect on Apply.
    auto *form = open<AntiSpamWindow>("anti_spam_m", AntiSpamWindow::RosterKey);
    QVERIFY(form);
    click(control<QCheckBox>(form, AntiSpamWindow::Controls::EnabledBox));
    control<QPlainTextEdit>(form, AntiSpamWindow::Controls::QuestionBox)
        ->setPlainText(QStringLiteral("Сколько будет 2+2?"));
    control<QPlainTextEdit>(form, AntiSpamWindow::Controls::AnswerBox)->setPlainText(QStringLiteral("4"));
    control<QPlainTextEdit>(form, AntiSpamWindow::Controls::SuccessBox)
        ->setPlainText(QStringLiteral("Верно."));
    QTest::mouseClick(control<QPushButton>(form, AntiSpamWindow::Controls::ApplyButton), Qt::LeftButton);

    // The first message from an unchecked user is not processed: the answer is the question, a
    // blank line, and a note saying the command must be repeated after the check.
    QCOMPARE(ask(QStringLiteral("привет")),
             QStringLiteral("Сколько будет 2+2?") + CrLf + CrLf +
                 QStringLiteral("Команда не обработана, для того чтобы команда была обработана нужно пройти "
                                "проверку анти-спама и повторить команду."));
    // A wrong answer gets the retry notice on one line and the question again on the next.
    QCOMPARE(ask(QStringLiteral("5")),
             QStringLiteral("Вы ответили не правильно, попробуйте ответить ещё раз.") + CrLf +
                 QStringLiteral("Сколько будет 2+2?"));
    // The right answer gets the success text followed by CrLf.
    QCOMPARE(ask(QStringLiteral("4")), QStringLiteral("Верно.") + CrLf);
    const QString answer = ask(QStringLiteral("привет"));
    // After passing, the same "привет" gets a normal answer, neither the question nor silence.
    QVERIFY2(!answer.startsWith(QStringLiteral("Сколько")) && answer != "<no answer>", qPrintable(answer));
}

void tst_FeatureWindowsOnline::signatureUnderAnswers()
{
    // The unsigned answer to "привет", the base that every later answer is built from.
    const QString plain = ask(QStringLiteral("привет"));
    QVERIFY(plain != "<no answer>");

    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    click(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox));
    control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)
        ->setPlainText(QStringLiteral("-- ваш бот"));
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    // With the default separator the answer is the plain answer, CR LF twice, then the signature;
    // for a plain "X" that is "X\r\n\r\n-- ваш бот".
    QCOMPARE(ask(QStringLiteral("привет")), plain + CrLf + CrLf + QStringLiteral("-- ваш бот"));

    // With "~" as separator there is one CR LF, then "~" glued to the signature: "X\r\n~-- ваш
    // бот".
    control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->setText(QStringLiteral("~"));
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(ask(QStringLiteral("привет")), plain + CrLf + QStringLiteral("~-- ваш бот"));

    // Unticking and Apply bring the unsigned answer back unchanged.
    click(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox));
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(ask(QStringLiteral("привет")), plain);
}

void tst_FeatureWindowsOnline::voteCastAndCounted()
{
    auto *form = open<VoteWindow>("golos_m", VoteWindow::RosterKey);
    QVERIFY(form);
    typeInto(control<QLineEdit>(form, VoteWindow::Controls::QuestionEdit), QStringLiteral("Какой цвет?"));
    for (const QString &option : {QStringLiteral("Red"), QStringLiteral("blue")}) {
        // The Add button takes each option's text from the recording dialogs, so the text is
        // queued before the click: first "Red", then "blue".
        m_dialogs.queueText(option);
        QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::AddButton), Qt::LeftButton);
    }
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::ApplyButton), Qt::LeftButton);

    // The offer starts with the question and lists the options one per line in the order they were
    // added.
    const QString offer = ask(QStringLiteral("голосование"));
    QVERIFY2(offer.startsWith(QStringLiteral("Какой цвет?")), qPrintable(offer));
    QVERIFY(offer.contains(QStringLiteral("Red") + CrLf + QStringLiteral("blue")));
    // "BLUE" is counted for the "blue" option, so matching the user's vote ignores letter case.
    QCOMPARE(ask(QStringLiteral("BLUE")), QStringLiteral("Спасибо за голос"));

    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::ResultsButton), Qt::LeftButton);
    auto *results = qobject_cast<VoteResultsWindow *>(
        m_bot->mainWindow().findWindow(QLatin1String(VoteResultsWindow::RosterKey)));
    QVERIFY(results);
    QVERIFY(results->isVisible());
    // The results window lists "blue: 1" before "Red: 0", one option per line after a header and a
    // blank line.
    QCOMPARE(results->text(), QStringLiteral("Результаты голосваний:") + CrLf + CrLf +
                                  QStringLiteral("blue: 1") + CrLf + QStringLiteral("Red: 0"));

    // Ended: the vote is gone for the users too.
    m_dialogs.queueButton(Dialogs::Button::Yes);
    QTest::mouseClick(control<QPushButton>(form, VoteWindow::Controls::EndButton), Qt::LeftButton);
    // After the vote ends, the same word is answered some other way, and it is still answered.
    const QString after = ask(QStringLiteral("голосование"));
    QVERIFY2(!after.startsWith(QStringLiteral("Какой цвет?")) && after != "<no answer>", qPrintable(after));
}

QTEST_MAIN(tst_FeatureWindowsOnline)
#include "tst_featurewindowsonline.moc"
