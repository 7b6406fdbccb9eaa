// The first checks' rules: which last characters the bot takes.
#include "pipeline/firstchecks.h"

#include <QTest>

class tst_FirstChecks : public QObject
{
    Q_OBJECT

private slots:
    void lastCharacter_data();
    void lastCharacter();
};

// Only the last character decides. "ещё" is refused for its ё even though its other letters would
// pass. A lone "я" passes, as Cyrillic letters in general do. "café", the dotless i and the
// Ukrainian і end in letters outside the accepted set and are refused. An empty string has no last
// character and is refused too.
void tst_FirstChecks::lastCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit") << "abc 7" << true;
    QTest::newRow("latin lower") << "help" << true;
    QTest::newRow("latin upper") << "HELP" << true;
    QTest::newRow("cyrillic lower") << "привет" << true;
    QTest::newRow("cyrillic upper") << "ПРИВЕТ" << true;
    QTest::newRow("я") << "я" << true;
    QTest::newRow("ё") << "ещё" << false;
    QTest::newRow("Ё") << "ЁЁ" << false;
    QTest::newRow("double quote") << "say \"" << true;
    QTest::newRow("backquote") << "`" << true;
    QTest::newRow("number sign") << "№" << true;
    QTest::newRow("blank") << "a " << true;
    QTest::newRow("all punctuation") << "!~@#$%^&*()-_=+{[]}:;' <,>.№?/\\|" << true;
    QTest::newRow("line break") << "a\r\n" << false;
    QTest::newRow("tab") << "a\t" << false;
    QTest::newRow("latin-1 letter") << "café" << false;
    QTest::newRow("dotless i") << "ı" << false;
    QTest::newRow("ukrainian і") << "і" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_FirstChecks::lastCharacter()
{
    QFETCH(QString, text);
    // QTEST compares the result with the row's "accepted" column by name, so that column needs no
    // QFETCH.
    QTEST(FirstChecks::lastCharacterAccepted(text), "accepted");
}

QTEST_GUILESS_MAIN(tst_FirstChecks)
#include "tst_firstchecks.moc"
