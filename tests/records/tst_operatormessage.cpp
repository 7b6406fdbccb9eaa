// A message written by hand: the recipient box, the subject, and the copies that follow
// one per tick, all from the main bot, over the local OSCAR server.
#include "core/textrowsmodel.h"
#include "records/contactitemsmodel.h"
#include "records/operatormessage.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/onlinebot.h"
#include "support/programhome.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The items as the send-message window's recipient box lists them, whole.
QStringList modelItems()
{
    // QVERIFY expands to a plain return and cannot be used in a function that returns a list, so a
    // row whose shown text differs from its full text is reported by returning an empty list,
    // which the callers' QCOMPARE against a non-empty list then fails.
    ContactItemsModel model;
    // The tester checks the model's item-model rules while the rows are read and reports any
    // breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList items;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        items.append(model.data(index, ContactItemsModel::FullTextRole).toString());
        if (model.data(index).toString() != TextRowsModel::shownText(items.last()))
            return {};
    }
    return items;
}

} // namespace

class tst_OperatorMessage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recipientOf_data();
    void recipientOf();
    void copyNumbers_data();
    void copyNumbers();
    void contactItems();
    void contactItemsOfAHugeLineAreCut();
    void sendsTheMessageAndItsCopies_data();
    void sendsTheMessageAndItsCopies();
    void nothingWithoutRecipientOrText();

private:
    std::unique_ptr<ProgramHome> m_home;
};

void tst_OperatorMessage::init()
{
    // Discarding the storage layer before and after each test keeps state held by one test from
    // reaching the next test's program home.
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_OperatorMessage::cleanup()
{
    Storage::discard();
    m_home.reset();
}

void tst_OperatorMessage::recipientOf_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("recipient");
    // The recipient is the number in front of the dash, so an item picked from the box and a
    // number typed by hand give the same recipient.
    QTest::newRow("contact item") << "12345 - Вася Пупкин"
                                  << "12345";
    QTest::newRow("digits only") << "12345"
                                 << "12345";
    QTest::newRow("dash without blank after") << "12345 -Вася"
                                              << "12345";
}

void tst_OperatorMessage::recipientOf()
{
    QFETCH(QString, box);
    QTEST(OperatorMessage::recipientOf(box), "recipient");
}

void tst_OperatorMessage::copyNumbers_data()
{
    QTest::addColumn<QString>("copies");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("closed");
    // Copy numbers are split on semicolons and trimmed, and the closed form only gains a trailing
    // semicolon when one is missing, keeping the text as typed otherwise.
    QTest::newRow("two") << "111;222" << QStringList{"111", "222"} << "111;222;";
    QTest::newRow("closed already") << "111;222;" << QStringList{"111", "222"} << "111;222;";
    QTest::newRow("blanks around") << "111; 222 ;" << QStringList{"111", "222"} << "111; 222 ;";
    // A leading zero is dropped, so "0333" addresses 333.
    QTest::newRow("leading zero") << "0333" << QStringList{"333"} << "0333;";
    QTest::newRow("empty and letters skipped")
        << "111;;abc;12x;222" << QStringList{"111", "222"} << "111;;abc;12x;222;";
    // A sixteen-digit field is skipped as too long, while "5" beside it is kept.
    QTest::newRow("too long skipped") << "1234567890123456;5" << QStringList{"5"} << "1234567890123456;5;";
    QTest::newRow("none") << "" << QStringList{} << "";
}

void tst_OperatorMessage::copyNumbers()
{
    QFETCH(QString, copies);
    QTEST(OperatorMessage::copyNumbers(copies), "numbers");
    QTEST(OperatorMessage::closedCopies(copies), "closed");
}

void tst_OperatorMessage::contactItems()
{
    // Fields are separated by ":^:", with the name first and the number second, and each item
    // reads "number - name". The blank line gives no item, and a line with only empty trailing
    // fields still counts.
    QVERIFY(TextFile::writeAll("\\Списки пользователей\\Контакты.txt",
                               "Вася Пупкин:^:12345:^:+7:^:a@b:^:20:^:завод:^:дом\r\n\r\n"
                               "Петя:^:777:^::^::^::^::^:\r\n"));
    QCOMPARE(OperatorMessage::contactItems(), QStringList({"12345 - Вася Пупкин", "777 - Петя"}));
    QCOMPARE(modelItems(), OperatorMessage::contactItems());
    // A book written on Linux, with bare line feeds, lists the same.
    QVERIFY(TextFile::writeAll("\\Списки пользователей\\Контакты.txt",
                               "Вася Пупкин:^:12345:^:+7:^:a@b:^:20:^:завод:^:дом\n\nПетя:^:777\n"));
    QCOMPARE(modelItems(), QStringList({"12345 - Вася Пупкин", "777 - Петя"}));
}

void tst_OperatorMessage::contactItemsOfAHugeLineAreCut()
{
    // A hand-edited book with a name of megabytes: the box gets what a window can show,
    // never a copy of the whole name.
    const QString name(2 * 1024 * 1024, QChar(0x0436));
    QVERIFY(TextFile::writeAll("\\Списки пользователей\\Контакты.txt",
                               name + ":^:12345:^::^::^::^::^:\r\n" + "Петя:^:" + name + "\r\n"));
    const QStringList items = OperatorMessage::contactItems();
    QCOMPARE(items.size(), 2);
    QCOMPARE(TextRowsModel::shownText(items.at(0)), TextRowsModel::shownText("12345 - " + name));
    QCOMPARE(TextRowsModel::shownText(items.at(1)), TextRowsModel::shownText(name + " - Петя"));
    // Each side is cut to what a window shows, so an item holds at most two shown parts plus the
    // three characters of " - ".
    for (const QString &item : items)
        QVERIFY(item.size() <= 2 * TextRowsModel::MaxShownChars + 3);
    // The number in front of the cut name is still found whole.
    QCOMPARE(OperatorMessage::recipientOf(items.at(0)), "12345");
    const QStringList listed = modelItems();
    QCOMPARE(listed.size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(TextRowsModel::shownText(listed.at(i)), TextRowsModel::shownText(items.at(i)));
}

void tst_OperatorMessage::sendsTheMessageAndItsCopies_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("received");
    QTest::newRow("bare message") << ""
                                  << "Привет!";
    QTest::newRow("with a subject") << "Важно"
                                    << "Тема письма: Важно\r\nСообщение: Привет!";
}

void tst_OperatorMessage::sendsTheMessageAndItsCopies()
{
    QFETCH(QString, subject);
    QFETCH(QString, received);
    OnlineBot bot;
    QVERIFY2(bot.isListening(), qPrintable(bot.errorString()));
    // These accounts are the recipient and the two copy numbers, so the server can route a message
    // to each of them.
    for (const char *user : {"424242", "111", "222"})
        bot.server().addAccount(QString::fromLatin1(user), "pw");
    QVERIFY(bot.logIn());

    OperatorMessage message(bot.session());
    QSignalSpy done(&message, &OperatorMessage::copiesDone);
    QElapsedTimer clock;
    clock.start();
    // The copy field "111; 0222;x" yields 111 and 222, because the blank is trimmed, the zero is
    // dropped and "x" is skipped. The recipient comes from "424242 - Вася".
    QVERIFY(message.send("424242 - Вася", "111; 0222;x", subject, "Привет!"));
    QVERIFY(message.copiesRunning());
    // What the server got from the main bot's number.
    QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo("424242"), QStringList{received}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    // Two copies, one per tick of 100 ms.
    QVERIFY(clock.elapsed() >= 2 * OperatorMessage::CopyIntervalMs - 20);
    QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo("111"), QStringList{received}, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo("222"), QStringList{received}, 30000);
    QVERIFY(!message.copiesRunning());

    // A second send reads the copies afresh.
    QVERIFY(message.send("111", "222", QString(), "Ещё"));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo("222").size(), 2, 30000);
    QCOMPARE(bot.sentTo("222").last(), QStringLiteral("Ещё"));
}

void tst_OperatorMessage::nothingWithoutRecipientOrText()
{
    OnlineBot bot;
    QVERIFY(bot.logIn());
    OperatorMessage message(bot.session());
    QSignalSpy sent(&message, &OperatorMessage::sent);
    // Both an empty recipient and an empty text make send return false, so nothing is sent and no
    // copy run starts.
    QVERIFY(!message.send("", "111", "", "Привет"));
    QVERIFY(!message.send("111", "222", "тема", ""));
    QCOMPARE(sent.size(), 0);
    QVERIFY(!message.copiesRunning());
}

QTEST_GUILESS_MAIN(tst_OperatorMessage)
#include "tst_operatormessage.moc"
