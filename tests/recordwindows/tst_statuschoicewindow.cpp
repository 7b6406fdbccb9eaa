// The status choice window: the status file, and the bot's status where the bot has it.
#include "peoplewindowsfixture.h"
#include "records/statuschoice.h"
#include "recordwindows/statuschoice_window.h"
#include "support/controls.h"

#include <QComboBox>
#include <QPushButton>

// Each test builds and clears the fixture through setUp and tearDown. m_statuses, from the
// fixture, is compared with the statuses each row expects the bot to be given.
class tst_StatusChoiceWindow : public PeopleWindowsFixture
{
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void choice_data();
    void choice();
    void nothingChosenWritesNothing();
    void opensFromTheStatusBar();
};

// Each row gives a status name, the exact bytes the status file must hold after Change, and the
// bot statuses expected. The last two rows expect the file to be written while the bot is given
// nothing.
void tst_StatusChoiceWindow::choice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("botStatuses");
    QTest::newRow("occupied") << "Занят" << QByteArray("4\r\n") << QList<int>{2};
    QTest::newRow("online") << "Онлайн" << QByteArray("1\r\n") << QList<int>{1};
    QTest::newRow("invisible") << "Не видимый" << QByteArray("5\r\n") << QList<int>{3};
    QTest::newRow("away: the bot has no such status") << "Отошёл" << QByteArray("2\r\n") << QList<int>{};
    QTest::newRow("free for chat") << "Готов поболтать" << QByteArray("6\r\n") << QList<int>{};
}

void tst_StatusChoiceWindow::choice()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, botStatuses);
    auto *form = show<StatusChoiceWindow>(StatusChoiceWindow::RosterKey);
    QVERIFY(form);
    auto *statusBox = control<QComboBox>(form, StatusChoiceWindow::Controls::StatusBox);
    QCOMPARE(form->windowTitle(), QStringLiteral("Сменить статус"));
    // Six names are offered, and none is chosen when the window opens.
    QCOMPARE(statusBox->count(), 6);
    QCOMPARE(statusBox->currentText(), QString());
    statusBox->setFocus();
    const int index = statusBox->findText(name);
    QVERIFY(index >= 0);
    statusBox->setCurrentIndex(index);
    QTest::mouseClick(control<QPushButton>(form, StatusChoiceWindow::Controls::ChangeButton), Qt::LeftButton);
    // The file is written even for the rows where the bot gets no status.
    QCOMPARE(bytes(StatusChoice::FilePath), file);
    QCOMPARE(m_statuses, botStatuses);
}

void tst_StatusChoiceWindow::nothingChosenWritesNothing()
{
    // The file is preset, and a Change click with nothing chosen must leave its bytes alone and
    // give the bot no status.
    QVERIFY(write(StatusChoice::FilePath, "4\r\n"));
    auto *form = show<StatusChoiceWindow>(StatusChoiceWindow::RosterKey);
    QVERIFY(form);
    QTest::mouseClick(control<QPushButton>(form, StatusChoiceWindow::Controls::ChangeButton), Qt::LeftButton);
    QCOMPARE(bytes(StatusChoice::FilePath), QByteArray("4\r\n"));
    QVERIFY(m_statuses.isEmpty());
}

void tst_StatusChoiceWindow::opensFromTheStatusBar()
{
    QVERIFY(!window(StatusChoiceWindow::RosterKey));
    // The window is not open before the double-click on the main window's "Panel1" child, and is
    // open after it.
    auto *panel = m_main->findChild<QWidget *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QTest::mouseDClick(panel, Qt::LeftButton);
    QVERIFY(window<StatusChoiceWindow>(StatusChoiceWindow::RosterKey));
}

QTEST_MAIN(tst_StatusChoiceWindow)
#include "tst_statuschoicewindow.moc"
