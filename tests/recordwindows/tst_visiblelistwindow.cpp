// The visible list window through its controls, and the list it writes as the bot's
// sign-on on the local OSCAR server sends it.
#include "files/visiblelistfile.h"
#include "peoplewindowsfixture.h"
#include "recordwindows/visiblelist_window.h"
#include "session/signon.h"
#include "support/controls.h"
#include "support/onlinebot.h"

#include <QLabel>
#include <QPushButton>

class tst_VisibleListWindow : public PeopleWindowsFixture
{
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void opensFromTheMenuWithEveryLine();
    void addRefusesADuplicateAndAnEmptyAnswer();
    void removeTakesEveryEqualLine_data();
    void removeTakesEveryEqualLine();
    void theSignOnSendsTheList();

private:
    // The visible list file's path, written and read by every test here.
    static inline const QString File = VisibleListFile::Path;
};

void tst_VisibleListWindow::opensFromTheMenuWithEveryLine()
{
    // The window must list each line as it stands: the blank line stays and the leading space is
    // kept.
    QVERIFY(write(File, "123456\r\n\r\n 777\r\n"));
    auto *form = open<VisibleListWindow>("nastr_vid_spis", VisibleListWindow::RosterKey);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Настройки видимого списка"));
    QCOMPARE(control<QLabel>(form, VisibleListWindow::Controls::ListLabel)->text(),
             QStringLiteral("Список видимых пользователей"));
    QCOMPARE(items(control<QListWidget>(form, VisibleListWindow::Controls::NumbersList)),
             QStringList({"123456", "", " 777"}));
}

void tst_VisibleListWindow::addRefusesADuplicateAndAnEmptyAnswer()
{
    auto *form = show<VisibleListWindow>(VisibleListWindow::RosterKey);
    QVERIFY(form);
    auto *addButton = control<QPushButton>(form, VisibleListWindow::Controls::AddButton);
    // Each queued text answers the next input dialog. The first add stores 123456; the second is
    // refused with the duplicate box.
    m_dialogs.queueText(QStringLiteral("123456"));
    QTest::mouseClick(addButton, Qt::LeftButton);
    expectInput(VisibleListWindow::InputTitle, VisibleListWindow::InputPrompt);
    m_dialogs.queueText(QStringLiteral("123456"));
    QTest::mouseClick(addButton, Qt::LeftButton);
    // Both the input dialog and the box are recorded; removeFirst drops the input record so that
    // expectBox sees only the box.
    QCOMPARE(m_dialogs.shown.size(), 2);
    m_dialogs.shown.removeFirst();
    expectBox(VisibleListWindow::DuplicateTitle, VisibleListWindow::Duplicate);
    // Cancel: nothing stored.
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(m_dialogs.shown.size(), 1);
    m_dialogs.shown.clear();
    // The comparison is exact, so the leading space makes this a new entry, not a duplicate.
    m_dialogs.queueText(QStringLiteral(" 123456"));
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(items(control<QListWidget>(form, VisibleListWindow::Controls::NumbersList)),
             QStringList({"123456", " 123456"}));
    QCOMPARE(bytes(File), QByteArray("123456\r\n 123456\r\n"));
}

// Each row gives the file before removal, the entry selected, the file's bytes after, and the list
// shown. "<missing>" stands for a file that is no longer there.
void tst_VisibleListWindow::removeTakesEveryEqualLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("every equal line")
        << QByteArray("1\r\n2\r\n1\r\n") << "1" << QByteArray("2\r\n") << QStringList({"2"});
    QTest::newRow("nothing selected takes the empty lines")
        << QByteArray("1\r\n\r\n2\r\n") << "" << QByteArray("1\r\n2\r\n") << QStringList({"1", "2"});
    QTest::newRow("the only entry") << QByteArray("1\r\n") << "1" << QByteArray("<missing>") << QStringList();
}

void tst_VisibleListWindow::removeTakesEveryEqualLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, selected);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, shown);
    QVERIFY(write(File, before));
    auto *form = show<VisibleListWindow>(VisibleListWindow::RosterKey);
    QVERIFY(form);
    if (!selected.isEmpty())
        QVERIFY(pick(control<QListWidget>(form, VisibleListWindow::Controls::NumbersList), selected));
    QTest::mouseClick(control<QPushButton>(form, VisibleListWindow::Controls::RemoveButton), Qt::LeftButton);
    QCOMPARE(bytes(File), after);
    QCOMPARE(items(control<QListWidget>(form, VisibleListWindow::Controls::NumbersList)), shown);
    // Removal asks nothing and shows no box in any row.
    QVERIFY(m_dialogs.shown.isEmpty());
}

// What the operator keeps here is what the bot sends as its visible list when it signs on.
void tst_VisibleListWindow::theSignOnSendsTheList()
{
    auto *form = show<VisibleListWindow>(VisibleListWindow::RosterKey);
    QVERIFY(form);
    // Three numbers are added through queued answers and 4242 is removed, which leaves 123456 and
    // 777 in that order.
    for (const QString &entry : {QStringLiteral("123456"), QStringLiteral("4242"), QStringLiteral("777")}) {
        m_dialogs.queueText(entry);
        QTest::mouseClick(control<QPushButton>(form, VisibleListWindow::Controls::AddButton), Qt::LeftButton);
    }
    QVERIFY(
        pick(control<QListWidget>(form, VisibleListWindow::Controls::NumbersList), QStringLiteral("4242")));
    QTest::mouseClick(control<QPushButton>(form, VisibleListWindow::Controls::RemoveButton), Qt::LeftButton);

    // OnlineBot logs in on its own local server after the window has written the file.
    OnlineBot bot;
    QVERIFY2(bot.isListening(), qPrintable(bot.errorString()));
    QVERIFY(bot.logIn());
    const QByteArray visible = SignOn::addVisible({QStringLiteral("123456"), QStringLiteral("777")});
    bool sent = false;
    for (const QByteArray &frame : bot.server().framesFrom(bot.uin()))
        sent = sent || frame.endsWith(visible);
    QVERIFY(sent);
}

QTEST_MAIN(tst_VisibleListWindow)
#include "tst_visiblelistwindow.moc"
