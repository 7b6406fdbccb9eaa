#include "updates/newsupdate.h"

#include <QTest>

class tst_NewsUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
};

void tst_NewsUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<int>("expected");
    QTest::newRow("same") << "1.9.3" << 0;
    QTest::newRow("same, trailing zero") << "1.9.3.0" << 0;
    QTest::newRow("1.9.4") << "1.9.4" << 1;
    QTest::newRow("1.9.3.1") << "1.9.3.1" << 1;
    QTest::newRow("2.0") << "2.0" << 1;
    QTest::newRow("1.9.10") << "1.9.10" << 1;
    QTest::newRow("1.10") << "1.10" << 1;
    QTest::newRow("1.9.2") << "1.9.2" << -1;
    QTest::newRow("1.9") << "1.9" << -1;
    QTest::newRow("blanks") << " 1.9.4 " << 1;
}

void tst_NewsUpdate::compareVersions()
{
    QFETCH(QString, announced);
    QFETCH(int, expected);
    QCOMPARE(NewsUpdate::compareVersions(announced, NewsUpdate::ProgramVersion), expected);
}

QTEST_GUILESS_MAIN(tst_NewsUpdate)
#include "tst_newsupdate.moc"
