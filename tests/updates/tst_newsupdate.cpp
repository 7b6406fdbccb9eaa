/*
 * Checks two parts of NewsUpdate: how compareVersions ranks an announced version string against
 * NewsUpdate::ProgramVersion, and how parseVersionFile caps the number of announcements and
 * refuses files that are too deep or too wide. Each test slot takes its rows from the matching
 * _data slot.
 */
#include "updates/newsupdate.h"

#include <QTest>

class tst_NewsUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void versionFileBounded_data();
    void versionFileBounded();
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

namespace {

QByteArray announcements(int count)
{
    // Builds a file whose REPORT holds count identical FUNCTIONS entries, each announcing STATUS
    // 2.0, so the only thing that varies between rows is how many there are.
    return "<UIN><REPORT>" +
           QByteArray("<FUNCTIONS><STATUS>2.0</STATUS><NEW>x</NEW></FUNCTIONS>").repeated(count) +
           "</REPORT></UIN>";
}

} // namespace

void tst_NewsUpdate::versionFileBounded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("announced"); // -1: refused
    QTest::newRow("one") << announcements(1) << 1;
    QTest::newRow("as many as kept") << announcements(NewsUpdate::MaxAnnouncements)
                                     << NewsUpdate::MaxAnnouncements;
    // A file with 1000 entries still parses, but only the first MaxAnnouncements entries are
    // returned; the extra ones are dropped rather than failing the parse.
    QTest::newRow("more than kept") << announcements(1000) << NewsUpdate::MaxAnnouncements;
    // 100000 nested elements inside STATUS make the whole file refused. Sixty levels are accepted,
    // and the text inside the nesting still reads as the status 2.0.
    QTest::newRow("100000 nested in STATUS")
        << "<UIN><REPORT><FUNCTIONS><STATUS>" + QByteArray("<b>").repeated(100000) + "2.0" +
               QByteArray("</b>").repeated(100000) + "</STATUS></FUNCTIONS></REPORT></UIN>"
        << -1;
    QTest::newRow("nested within the bound")
        << "<UIN><REPORT><FUNCTIONS><STATUS>" + QByteArray("<b>").repeated(60) + "2.0" +
               QByteArray("</b>").repeated(60) + "</STATUS></FUNCTIONS></REPORT></UIN>"
        << 1;
    QByteArray attributes = "<UIN><REPORT><FUNCTIONS";
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"v\"";
    // Forty thousand attributes on a single element also make the whole file refused.
    QTest::newRow("40000 attributes")
        << attributes + "><STATUS>2.0</STATUS></FUNCTIONS></REPORT></UIN>" << -1;
}

void tst_NewsUpdate::versionFileBounded()
{
    QFETCH(QByteArray, file);
    QFETCH(int, announced);
    const std::optional<QList<NewsUpdate::Announcement>> read = NewsUpdate::parseVersionFile(file);
    // A refused file gives an empty optional, which the -1 rows expect. Only rows with a count go
    // on to check the size and the first status.
    QCOMPARE(read.has_value(), announced >= 0);
    if (!read)
        return;
    QCOMPARE(read->size(), announced);
    QCOMPARE(read->first().status, QStringLiteral("2.0"));
}

QTEST_GUILESS_MAIN(tst_NewsUpdate)
#include "tst_newsupdate.moc"
