/*
 * Tests ListFile's lines of fields joined by ":^:". split and join must round-trip, and fields and
 * field cut a line into a fixed count where the last field keeps every remaining separator.
 * canHoldField decides whether a text read back from a joined line comes out whole, checked on
 * simple rows and on the HostileTexts rows.
 */
#include "storage/listfile.h"
#include "storage/textfile.h"
#include "support/hostiletexts.h"

#include <QTest>

// Needed so an optional field list can serve as a QTest data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestListFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void fields_data();
    void fields();
    void field();
    void uinOf();
    void canHoldField_data();
    void canHoldField();
    void hostileFieldHoldsOrIsRefused_data();
    void hostileFieldHoldsOrIsRefused();
};

void TestListFile::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("one") << "123" << QStringList{"123"};
    QTest::newRow("three") << "123:^:05.03.2008:^:спам" << QStringList{"123", "05.03.2008", "спам"};
    QTest::newRow("empty fields") << ":^:a:^:" << QStringList{"", "a", ""};
    // Sequences that only resemble the separator, such as ":^b^:", do not split, so the line stays
    // one part.
    QTest::newRow("lookalikes") << "a:^b^:c" << QStringList{"a:^b^:c"};
}

void TestListFile::split()
{
    QFETCH(QString, line);
    QFETCH(QStringList, parts);
    QCOMPARE(ListFile::split(line), parts);
    QCOMPARE(ListFile::join(parts), line);
}

void TestListFile::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::optional<QStringList>>("fields");
    QTest::newRow("exact") << "a:^:b:^:c" << 3 << std::optional<QStringList>(QStringList{"a", "b", "c"});
    // With a count below the number of fields, only count-1 cuts are made and the last field keeps
    // the rest verbatim.
    QTest::newRow("last holds separator")
        << "a:^:b:^:c" << 2 << std::optional<QStringList>(QStringList{"a", "b:^:c"});
    QTest::newRow("one field is the line")
        << "a:^:b" << 1 << std::optional<QStringList>(QStringList{"a:^:b"});
    QTest::newRow("empty last") << "a:^:" << 2 << std::optional<QStringList>(QStringList{"a", ""});
    // Too few separators, or a count of zero, gives no value rather than a padded list.
    QTest::newRow("too few separators") << "a:^:b" << 3 << std::optional<QStringList>();
    QTest::newRow("no fields") << "a" << 0 << std::optional<QStringList>();
}

void TestListFile::fields()
{
    QFETCH(QString, line);
    QFETCH(int, count);
    QFETCH(std::optional<QStringList>, fields);
    QCOMPARE(ListFile::fields(line, count), fields);
}

void TestListFile::field()
{
    const QString line = QStringLiteral("Вася:^:Привет:^:как дела :^: ок");
    QCOMPARE(ListFile::field(line, 0, 2), std::optional<QString>("Вася"));
    QCOMPARE(ListFile::field(line, 1, 2), std::optional<QString>("Привет:^:как дела :^: ок"));
    QCOMPARE(ListFile::field(line, 3, 4), std::optional<QString>(" ок"));
    // The index must lie in [0, count) and the line needs count fields: index 2 of 2, index -1,
    // and 5 fields from this four-field line all give no value.
    QCOMPARE(ListFile::field(line, 2, 2), std::optional<QString>());
    QCOMPARE(ListFile::field(line, -1, 2), std::optional<QString>());
    QCOMPARE(ListFile::field(line, 0, 5), std::optional<QString>());
}

void TestListFile::uinOf()
{
    QCOMPARE(ListFile::uinOf("123456 Вася"), std::optional<QString>("123456"));
    // A leading space gives an empty UIN; a text with no space gives no value.
    QCOMPARE(ListFile::uinOf(" x"), std::optional<QString>(""));
    QCOMPARE(ListFile::uinOf("123456"), std::optional<QString>());
}

void TestListFile::canHoldField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");
    QTest::newRow("plain") << "Вася" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("separator") << "a:^:b" << false;
    // Joined with the next field this reads "Вопрос:^:^:x", where the first ":^:" starts inside
    // the text, so the field reads back cut short.
    QTest::newRow("ends in :^") << "Вопрос:^" << false;
    QTest::newRow("ends in :") << "a:" << true;
    QTest::newRow("starts with ^:") << "^:a" << true;
}

// A field must read back whole from a line where a separator follows it.
void TestListFile::canHoldField()
{
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QCOMPARE(ListFile::canHoldField(text), holds);
    const std::optional<QStringList> back = ListFile::fields(ListFile::join({text, QStringLiteral("x")}), 2);
    QVERIFY(back);
    // The first field read back equals the text exactly when canHoldField says it holds.
    QCOMPARE(back->first() == text, holds);
}

void TestListFile::hostileFieldHoldsOrIsRefused_data()
{
    HostileTexts::addRows();
}

// A field a writer lets through stands on one line and reads back whole; any other is refused.
void TestListFile::hostileFieldHoldsOrIsRefused()
{
    QFETCH(QString, text);
    const bool holds = ListFile::canHoldField(text);
    // The accepted set must be exactly: one line, no separator, no trailing ":^".
    QCOMPARE(holds, TextFile::isOneLine(text) && !text.contains(ListFile::Separator) &&
                        !text.endsWith(QStringLiteral(":^")));
    if (!holds)
        return;
    // A CRLF is appended as a file line would end; the result must split into one line whose two
    // fields come back unchanged.
    const QStringList lines =
        TextFile::splitLines(ListFile::join({text, QStringLiteral("x")}) + QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(ListFile::fields(lines.first(), 2),
             std::optional<QStringList>(QStringList{text, QStringLiteral("x")}));
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
