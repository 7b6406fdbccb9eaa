// The redirect window driven through its controls: the file it loads and writes.
#include "featurewindowsfixture.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/redirect_window.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The redirect window's file, given to the fixture's write, bytes and path helpers; the rows below
// show its layout as the number on the first line and the mode on the second, each line ended by
// CRLF.
const char *FilePath = "Подпрограммы/Редикет.txt";
// The admin contact window's file; botNumberRefused seeds it with the mode line first and the
// number second, the reverse of the redirect file.
const char *ContactPath = "Подпрограммы/Связь с админом.txt";
} // namespace

// QtTest calls init before and cleanup after every test function and every data row, so each case
// gets its own setUp and tearDown from the fixture.
class tst_RedirectWindow : public FeatureWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void captions();
    void loads_data();
    void loads();
    void applies_data();
    void applies();
    void writeFailureIsReported();
    void botNumberRefused_data();
    void botNumberRefused();
};

void tst_RedirectWindow::captions()
{
    auto *form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Редикет"));
    QCOMPARE(control<QLabel>(form, RedirectWindow::Controls::NumberLabel)->text(),
             QString("Укажите на какой номер будут \"уходить\" сообщения:"));
    QCOMPARE(control<QLabel>(form, RedirectWindow::Controls::OffHintLabel)->text(),
             QString("Если Вы хотите отключить редикет, просто оставьте поле пустым."));
    QCOMPARE(control<QRadioButton>(form, RedirectWindow::Controls::AnswerAndForwardOption)->text(),
             QString("Обработка + редикет"));
    QCOMPARE(control<QRadioButton>(form, RedirectWindow::Controls::ForwardOnlyOption)->text(),
             QString("Просто редикет"));
    QCOMPARE(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton)->text(), QString("Применить"));
}

void tst_RedirectWindow::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("answersToo");

    // A null QByteArray marks the row where no file is written; the window then shows an empty
    // number with Forward only checked.
    QTest::newRow("missing") << QByteArray() << "" << false;
    // Only a second line that reads 1, padded with blanks or not, checks Answer and forward; the
    // mode 2, one-line and mode 5 rows all fall back to Forward only while still showing the
    // number.
    QTest::newRow("mode 1") << QByteArray("123456\r\n 1 \r\n") << "123456" << true;
    QTest::newRow("mode 1 without blanks") << QByteArray("123456\r\n1\r\n") << "123456" << true;
    QTest::newRow("mode 2") << QByteArray("123456\r\n 2 \r\n") << "123456" << false;
    QTest::newRow("one line") << QByteArray("123456\r\n") << "123456" << false;
    QTest::newRow("other mode") << QByteArray("77\r\n 5 \r\n") << "77" << false;
}

void tst_RedirectWindow::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, number);
    QFETCH(bool, answersToo);
    // isNull rather than isEmpty, so only the missing row skips the write.
    if (!file.isNull())
        QVERIFY(write(FilePath, file));

    // Opening must leave the file as it was; the check below expects bytes to give the marker
    // "<missing>" when no file exists, so the missing row also proves that opening creates no
    // file.
    auto *form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit)->text(), number);
    QCOMPARE(control<QRadioButton>(form, RedirectWindow::Controls::AnswerAndForwardOption)->isChecked(),
             answersToo);
    QCOMPARE(control<QRadioButton>(form, RedirectWindow::Controls::ForwardOnlyOption)->isChecked(),
             !answersToo);
    // Opening writes nothing.
    QCOMPARE(bytes(FilePath), file.isNull() ? QByteArray("<missing>") : file);
}

void tst_RedirectWindow::applies_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("answersToo");
    QTest::addColumn<QByteArray>("expected");

    // Each Apply rewrites the whole file: the number as typed, then " 1 " or " 2 " with blanks
    // around the digit, whatever the file held before.
    QTest::newRow("answer and forward") << "123456" << true << QByteArray("123456\r\n 1 \r\n");
    QTest::newRow("forward only") << "123456" << false << QByteArray("123456\r\n 2 \r\n");
    // An empty number is not refused: it still gets its own line, here an empty one before the
    // mode.
    QTest::newRow("empty number") << "" << true << QByteArray("\r\n 1 \r\n");
    // Text that is no number is stored too, in a single-byte code page rather than UTF-8: five
    // Cyrillic letters become five bytes around the hyphen.
    QTest::newRow("not a number") << "кто-то" << false << QByteArray("\xEA\xF2\xEE-\xF2\xEE\r\n 2 \r\n");
}

void tst_RedirectWindow::applies()
{
    QFETCH(QString, number);
    QFETCH(bool, answersToo);
    QFETCH(QByteArray, expected);
    // Seeded with 999 and mode 1, so each expected file shows that the old content is replaced,
    // not appended to.
    QVERIFY(write(FilePath, "999\r\n 1 \r\n"));

    auto *form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QVERIFY(form);
    // The window loaded 999 from the seed; without clearing, those digits would stay in the box
    // next to the typed ones.
    control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit)->clear();
    typeInto(control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit), number);
    // Clicking the wanted option, rather than relying on the loaded mode 1, makes each row set its
    // mode itself.
    click(answersToo ? control<QRadioButton>(form, RedirectWindow::Controls::AnswerAndForwardOption)
                     : control<QRadioButton>(form, RedirectWindow::Controls::ForwardOnlyOption));
    QTest::mouseClick(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), expected);
    // A good Apply shows no box and leaves the window open.
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(form->isVisible());

    // Opened again, the window shows what it wrote.
    QVERIFY(closeWindow(RedirectWindow::RosterKey));
    form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QCOMPARE(control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit)->text(), number);
    QCOMPARE(control<QRadioButton>(form, RedirectWindow::Controls::AnswerAndForwardOption)->isChecked(),
             answersToo);
}

void tst_RedirectWindow::writeFailureIsReported()
{
    // Opened on a fresh folder, so no file exists when the window loads.
    auto *form = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
    QVERIFY(form);
    typeInto(control<QLineEdit>(form, RedirectWindow::Controls::NumberEdit), QStringLiteral("123456"));
    // A folder where the file should be: the write cannot succeed.
    QVERIFY(QDir().mkpath(path(FilePath)));
    QTest::mouseClick(control<QPushButton>(form, RedirectWindow::Controls::ApplyButton), Qt::LeftButton);
    // Exactly one box; only the title and the start of the text are fixed, the rest carries the
    // error detail.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QString("Ошибка"));
    QVERIFY(m_dialogs.shown.first().text.startsWith("Не удалось сохранить настройки: "));
}

void tst_RedirectWindow::botNumberRefused_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("typed");

    // Two distribution lines; the rows treat the second field of each as a secondary bot's number,
    // and both the first and the last line are tried.
    const QByteArray bots("2 222222222 secret 0\r\n3 333333333 other 4\r\n");
    // The remembered auto-login file: the main bot's number on the first line, a password on the
    // second.
    const QByteArray remembered("111111111\r\nbotpass\r\n");
    // Both windows run over the same rows, since each of them must refuse the bot's own numbers.
    const QStringList forms{QLatin1String(RedirectWindow::RosterKey),
                            QLatin1String(AdminContactWindow::RosterKey)};
    for (const QString &form : forms) {
        // The roster key leads each tag, so rows of the two windows keep distinct names.
        const QByteArray tag = form.toLatin1();
        QTest::newRow(tag + " secondary bot") << form << "Настройки/Распределение.txt" << bots << "222222222";
        QTest::newRow(tag + " last secondary bot")
            << form << "Настройки/Распределение.txt" << bots << "333333333";
        // Blanks around the number and a leading zero still match 222222222, so the comparison is
        // on the number, not on the raw text.
        QTest::newRow(tag + " leading zero and blanks")
            << form << "Настройки/Распределение.txt" << bots << " 0222222222 ";
        QTest::newRow(tag + " remembered main bot")
            << form << "Настройки/Автоввод.txt" << remembered << "111111111";
    }
}

// Messages forwarded to one of the bot's own numbers come back to the bot, which forwards
// them again: such a number is refused with a box and nothing is written.
void tst_RedirectWindow::botNumberRefused()
{
    QFETCH(QString, form);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, typed);
    QVERIFY(write(file, content));
    const bool redirect = form == QLatin1String(RedirectWindow::RosterKey);
    const char *target = redirect ? FilePath : ContactPath;
    // The unchanged contents each window's file must keep: number then mode for the redirect
    // window, mode then number for the contact window.
    const QByteArray before = redirect ? QByteArray("999\r\n 1 \r\n") : QByteArray(" 1 \r\n999\r\n");
    QVERIFY(write(target, before));

    QLineEdit *number = nullptr;
    QPushButton *apply = nullptr;
    if (redirect) {
        auto *window = open<RedirectWindow>("pod_red", RedirectWindow::RosterKey);
        QVERIFY(window);
        number = control<QLineEdit>(window, RedirectWindow::Controls::NumberEdit);
        apply = control<QPushButton>(window, RedirectWindow::Controls::ApplyButton);
    } else {
        auto *window = open<AdminContactWindow>("svaz_m", AdminContactWindow::RosterKey);
        QVERIFY(window);
        number = control<QLineEdit>(window, AdminContactWindow::Controls::NumberEdit);
        apply = control<QPushButton>(window, AdminContactWindow::Controls::ApplyButton);
    }
    // The box held 999 from the seed; clearing lets the typed text stand alone.
    number->clear();
    typeInto(number, typed);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(bytes(target), before);
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QString("Ошибка"));
    // The box names the number without its surrounding blanks: for " 0222222222 " it must contain
    // "0222222222".
    QVERIFY(m_dialogs.shown.first().text.contains(typed.trimmed()));
    QVERIFY(m_dialogs.shown.first().text.contains("номер самого бота"));

    // Another number is taken as before.
    m_dialogs.shown.clear();
    number->clear();
    typeInto(number, QStringLiteral("424242"));
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(m_dialogs.shown.isEmpty());
    // contains, not a full comparison, because the two files place the number on different lines.
    QVERIFY(bytes(target).contains("424242"));
}

QTEST_MAIN(tst_RedirectWindow)
#include "tst_redirectwindow.moc"
