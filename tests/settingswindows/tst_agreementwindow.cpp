/*
 * Drives the modal licence-agreement window through its buttons, its close box and Escape.
 * Accepting writes a read-only marker file holding "1\r\n" into the program home, shows one
 * information box and calls the end-program hook. Declining, closing or pressing Escape calls the
 * hook too, but writes no file and shows no box. init replaces the global dialogs with a recorder
 * and the hook with a counter, and cleanup puts both back, so each test checks what was shown and
 * that the hook ran exactly once.
 */
#include "core/programfolder.h"
#include "files/agreement.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/agreement_window.h"
#include "support/controls.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestAgreementWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controlsByName();
    void acceptWritesMarkerAndEnds();
    void acceptReplacesOldMarker();
    void leavingWithoutAcceptingEnds_data();
    void leavingWithoutAcceptingEnds();
    void endsOnceWhenClosedAfterAccepting();
    void markerFailureReportedAndEnds();

private:
    // The marker sits directly in the program home, so every test gets a new one from its own
    // ProgramHome.
    QString markerPath() const { return m_home->path() + "/Разрешение.txt"; }
    // Returns null when the window never gets exposed; callers check the result with QVERIFY
    // before clicking.
    std::unique_ptr<AgreementWindow> makeWindow()
    {
        auto window = std::make_unique<AgreementWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
    static QPushButton *button(QWidget *window, const char *name)
    {
        return control<QPushButton>(window, QString::fromLatin1(name));
    }

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    // Counts calls to the end-program hook; every exit path is expected to leave this at exactly
    // 1.
    int m_ends = 0;
};

void TestAgreementWindow::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_dialogs = RecordingDialogs();
    Dialogs::setInstance(&m_dialogs);
    m_ends = 0;
    // The hook only counts its calls, so each test can check how many times the window asked the
    // program to end.
    AgreementWindow::setEndProgram([this] { ++m_ends; });
}

void TestAgreementWindow::cleanup()
{
    // Unsets the hook and the dialogs before the home is dropped, so the next test starts with
    // neither the counter nor the recorder left over from this one.
    AgreementWindow::setEndProgram(nullptr);
    Dialogs::setInstance(nullptr);
    ProgramFolder::setHome(QString());
    m_home.reset();
}

// The window is built but not shown; its controls, texts and modality can be checked without any
// click, and the hook stays uncalled.
void TestAgreementWindow::controlsByName()
{
    AgreementWindow window;
    QCOMPARE(window.objectName(), AgreementWindow::RosterKey);
    QCOMPARE(window.windowTitle(), "Лицензионное соглашение");
    QVERIFY(window.isModal());
    QCOMPARE(window.property("agreementAccepted").toBool(), false);
    auto *text = control<QPlainTextEdit>(window, QLatin1String(AgreementWindow::Controls::LicenceText));
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(text->toPlainText().contains("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ"));
    QCOMPARE(button(&window, AgreementWindow::Controls::AcceptButton)->text(), "Принимаю условия");
    QCOMPARE(button(&window, AgreementWindow::Controls::DeclineButton)->text(), "НЕ Принимаю условия");
    QCOMPARE(m_ends, 0);
}

void TestAgreementWindow::acceptWritesMarkerAndEnds()
{
    const auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseClick(button(window.get(), AgreementWindow::Controls::AcceptButton), Qt::LeftButton);
    QCOMPARE(FileProbe::bytes(markerPath()), QByteArray("1\r\n"));
    // Masking with 0222 keeps only the write bits of owner, group and others; 0 means the marker
    // is read-only.
    QCOMPARE(FileProbe::unixMode(markerPath()) & 0222, 0);
    QVERIFY(Agreement::isAccepted());
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, QString());
    QCOMPARE(m_dialogs.shown.first().text, QString());
    QCOMPARE(m_dialogs.shown.first().icon, Dialogs::Icon::Information);
    QCOMPARE(m_ends, 1);
    // The window's own property stays false even after accepting; the lasting record is the marker
    // file and Agreement::isAccepted.
    QCOMPARE(window->agreementAccepted(), false);
}

void TestAgreementWindow::acceptReplacesOldMarker()
{
    // An old marker holding "0" with read permission only; accepting must still replace it with
    // "1\r\n".
    QVERIFY(FileProbe::writeBytes(markerPath(), "0\r\n"));
    QVERIFY(QFile::setPermissions(markerPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseClick(button(window.get(), AgreementWindow::Controls::AcceptButton), Qt::LeftButton);
    QCOMPARE(FileProbe::bytes(markerPath()), QByteArray("1\r\n"));
    QCOMPARE(m_ends, 1);
}

// The three ways out of the window without accepting, chosen by the how column.
void TestAgreementWindow::leavingWithoutAcceptingEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("НЕ Принимаю условия") << "decline";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "escape";
}

void TestAgreementWindow::leavingWithoutAcceptingEnds()
{
    QFETCH(QString, how);
    const auto window = makeWindow();
    QVERIFY(window);
    if (how == "decline")
        QTest::mouseClick(button(window.get(), AgreementWindow::Controls::DeclineButton), Qt::LeftButton);
    else if (how == "close")
        window->close();
    else
        QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(m_ends, 1);
    QVERIFY(!QFileInfo::exists(markerPath()));
    QVERIFY(m_dialogs.shown.isEmpty());
}

// Accepts, then closes the window and clicks decline on the same window: the hook still runs only
// once in all.
void TestAgreementWindow::endsOnceWhenClosedAfterAccepting()
{
    const auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseClick(button(window.get(), AgreementWindow::Controls::AcceptButton), Qt::LeftButton);
    window->close();
    QTest::mouseClick(button(window.get(), AgreementWindow::Controls::DeclineButton), Qt::LeftButton);
    QCOMPARE(m_ends, 1);
}

void TestAgreementWindow::markerFailureReportedAndEnds()
{
    // A folder where the marker belongs: it cannot be written.
    QVERIFY(QDir(m_home->path()).mkpath("Разрешение.txt"));
    const auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseClick(button(window.get(), AgreementWindow::Controls::AcceptButton), Qt::LeftButton);
    // Even when the marker cannot be written, the program still ends once, the agreement counts as
    // not accepted, and one critical error box names the failure.
    QCOMPARE(m_ends, 1);
    QVERIFY(!Agreement::isAccepted());
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().title, "Ошибка");
    QVERIFY2(m_dialogs.shown.first().text.startsWith("Не удалось сохранить согласие с условиями ("),
             qPrintable(m_dialogs.shown.first().text));
    QCOMPARE(m_dialogs.shown.first().icon, Dialogs::Icon::Critical);
    // Closing the window afterwards does not end it a second time.
    window->close();
    // Closing the window after that failure does not call the end-program hook a second time.
    QCOMPARE(m_ends, 1);
}

QTEST_MAIN(TestAgreementWindow)
#include "tst_agreementwindow.moc"
