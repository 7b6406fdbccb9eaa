// The signature window driven through its controls: the file exists only while
// signatures are on.
#include "featurewindowsfixture.h"
#include "settingswindows/signature_window.h"
#include "support/controls.h"
#include "support/typing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Relative path passed to write() and bytes(); a missing file reads back as "<missing>".
const char *FilePath = "Команды/Подпись.txt";
}

class tst_SignatureWindow : public FeatureWindowsFixture
{
    Q_OBJECT

private slots:
    // Per-test setup and teardown come from the fixture, along with open(), write(), bytes(),
    // expectBox() and m_dialogs.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void designState();
    void applies_data();
    void applies();
    void loads_data();
    void loads();
    void switchedOffDeletesTheFile();
    void noSignatureRefused();
};

void tst_SignatureWindow::designState()
{
    // open() takes the item name podpis_m and the roster key. With no file the box is off, the
    // separator shows vbcrlf and the signatures box is empty.
    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Подпись"));
    QCOMPARE(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->text(),
             QString("Включить подпись"));
    QCOMPARE(control<QLabel>(form, SignatureWindow::Controls::SignaturesLabel)->text(),
             QString("Введите подпись (1 строка = 1 подпись)"));
    QCOMPARE(control<QLabel>(form, SignatureWindow::Controls::SeparatorLabel)->text(),
             QString("Разделитель между основынм сообщением и подписью:"));
    QCOMPARE(control<QLabel>(form, SignatureWindow::Controls::LineBreakHintLabel)->text(),
             QString("vbcrlf - дополнительный переход на одну строчку"));
    QCOMPARE(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton)->text(),
             QString("Сохранить и применить"));
    QVERIFY(!control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->isChecked());
    QCOMPARE(control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->text(), QString("vbcrlf"));
    QCOMPARE(control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)->toPlainText(),
             QString());
}

// File layout: a line " 1 " for the switch, the separator line, then one line per signature, every
// line ended by CRLF, with the typed \n turned into \r\n. The first row's bytes go through
// cp1251() because the signature is Cyrillic. An empty separator still takes its own empty line,
// and a signature text ending in \n gives a final empty line.
void tst_SignatureWindow::applies_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("signatures");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two signatures, empty line")
        << "vbcrlf"
        << "Бот Коля\nwww.site" << cp1251(" 1 \r\nvbcrlf\r\nБот Коля\r\nwww.site\r\n");
    QTest::newRow("own separator") << "-- "
                                   << "one" << QByteArray(" 1 \r\n-- \r\none\r\n");
    QTest::newRow("empty separator") << ""
                                     << "one" << QByteArray(" 1 \r\n\r\none\r\n");
    QTest::newRow("signatures ending with a line end") << "vbcrlf"
                                                       << "one\n"
                                                       << QByteArray(" 1 \r\nvbcrlf\r\none\r\n\r\n");
}

void tst_SignatureWindow::applies()
{
    QFETCH(QString, separator);
    QFETCH(QString, signatures);
    QFETCH(QByteArray, expected);

    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    // The box starts off, so one click turns it on.
    click(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox));
    // The separator box starts with vbcrlf, so it is cleared before typing the row's value.
    control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->clear();
    typeInto(control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit), separator);
    typeInto(control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox), signatures);
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), expected);
    // A successful apply shows no box.
    QVERIFY(m_dialogs.shown.isEmpty());

    // Reopening shows the window reads all three controls back from the file, including the
    // trailing newline of the last row.
    QVERIFY(closeWindow(SignatureWindow::RosterKey));
    form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->isChecked());
    QCOMPARE(control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->text(), separator);
    QCOMPARE(control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)->toPlainText(),
             signatures);
    // Applied again without a change: the same file.
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    QCOMPARE(bytes(FilePath), expected);
}

// Files the window did not write. An empty file means off with the default separator. Empty lines
// right after the separator are skipped, while one between signatures is kept: " 1 ", "--", "",
// "", "one", "", "two" loads as "one\n\ntwo". A switch line "1" without spaces and a last line
// without CRLF are accepted.
void tst_SignatureWindow::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("signatures");

    QTest::newRow("empty file") << QByteArray("") << false << "vbcrlf"
                                << "";
    QTest::newRow("empty lines before the first signature")
        << QByteArray(" 1 \r\n--\r\n\r\n\r\none\r\n\r\ntwo\r\n") << true << "--"
        << "one\n\ntwo";
    QTest::newRow("typed by hand") << QByteArray("1\r\nvbcrlf\r\nsig") << true << "vbcrlf"
                                   << "sig";
}

void tst_SignatureWindow::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(QString, separator);
    QFETCH(QString, signatures);
    QVERIFY(write(FilePath, file));
    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->isChecked(), on);
    QCOMPARE(control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->text(), separator);
    QCOMPARE(control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)->toPlainText(),
             signatures);
    // Opening only reads, so the file keeps its bytes.
    QCOMPARE(bytes(FilePath), file);
}

// Off: the file goes, and what was typed is kept nowhere.
void tst_SignatureWindow::switchedOffDeletesTheFile()
{
    QVERIFY(write(FilePath, " 1 \r\n--\r\none\r\n"));
    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    QVERIFY(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->isChecked());
    // Unchecking and applying removes the file instead of rewriting it.
    click(control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox));
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    // bytes() reports the absent file as "<missing>".
    QCOMPARE(bytes(FilePath), QByteArray("<missing>"));
    QVERIFY(m_dialogs.shown.isEmpty());
    // A second time, with no file, is no error.
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    QVERIFY(m_dialogs.shown.isEmpty());

    QVERIFY(closeWindow(SignatureWindow::RosterKey));
    form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(!control<QCheckBox>(form, SignatureWindow::Controls::EnabledBox)->isChecked());
    // The reopened window shows defaults, since nothing typed was kept.
    QCOMPARE(control<QLineEdit>(form, SignatureWindow::Controls::SeparatorEdit)->text(), QString("vbcrlf"));
    QCOMPARE(control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)->toPlainText(),
             QString());
}

// The file switches signatures on, so an empty signatures box is refused with an error box and the
// file keeps its earlier bytes.
void tst_SignatureWindow::noSignatureRefused()
{
    const QByteArray before = " 1 \r\n--\r\none\r\n";
    QVERIFY(write(FilePath, before));
    auto *form = open<SignatureWindow>("podpis_m", SignatureWindow::RosterKey);
    QVERIFY(form);
    control<QPlainTextEdit>(form, SignatureWindow::Controls::SignaturesBox)->clear();
    QTest::mouseClick(control<QPushButton>(form, SignatureWindow::Controls::ApplyButton), Qt::LeftButton);
    expectBox("Ошибка", "Вы не ввели текст");
    QCOMPARE(bytes(FilePath), before);
}

QTEST_MAIN(tst_SignatureWindow)
#include "tst_signaturewindow.moc"
