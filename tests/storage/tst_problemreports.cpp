// Reports of file problems: once per file and kind until it succeeds again, a bad line
// once per version of its file.
#include "storage/problemreports.h"

#include <QTest>

namespace {

// One call that reached the reporter installed by init, kept in order so a test can count the
// reports and read their kind, path and text.
struct Told
{
    StorageProblem problem;
    QString path;
    QString error;
};

// Stamps that differ only in size, with the inode held fixed, stand for two versions of the same
// file.
FileStamp version(qint64 size)
{
    FileStamp stamp;
    stamp.size = size;
    stamp.inode = 7;
    return stamp;
}

} // namespace

class tst_ProblemReports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportedOncePerFileAndKind_data();
    void reportedOncePerFileAndKind();
    void badLineOncePerVersion();
    void badLineCarriedToTheProgramsOwnVersion_data();
    void badLineCarriedToTheProgramsOwnVersion();
    void operatorsText_data();
    void operatorsText();

private:
    QList<Told> m_told;
};

void tst_ProblemReports::init()
{
    m_told.clear();
    // The reporter is static and captures this. Cleanup sets it back to an empty function so that
    // no later code calls into a finished test object.
    ProblemReports::setReporter([this](StorageProblem problem, const QString &path, const QString &error) {
        m_told.append({problem, path, error});
    });
}

void tst_ProblemReports::cleanup()
{
    ProblemReports::setReporter({});
}

// Worked example: rw1, sw1, rw1 gives 2, because resolving the same file and kind lets its next
// failure be told again. Rw1, sa1, rw1 gives 1, because sa1 resolves Append and leaves the Write
// report of file1 silenced.
void tst_ProblemReports::reportedOncePerFileAndKind_data()
{
    // Each step: r<kind><file> reports, s<kind><file> resolves; kinds w (Write) and
    // a (Append), files 1 and 2. told: how many reports reached the operator.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("told");
    QTest::newRow("repeated") << QStringList{"rw1", "rw1", "rw1"} << 1;
    QTest::newRow("other kind") << QStringList{"rw1", "ra1", "rw1"} << 2;
    QTest::newRow("other file") << QStringList{"rw1", "rw2"} << 2;
    QTest::newRow("again after success") << QStringList{"rw1", "sw1", "rw1"} << 2;
    QTest::newRow("other kind's success") << QStringList{"rw1", "sa1", "rw1"} << 1;
    QTest::newRow("other file's success") << QStringList{"rw1", "sw2", "rw1"} << 1;
    QTest::newRow("success first") << QStringList{"sw1", "rw1", "rw1"} << 1;
}

void tst_ProblemReports::reportedOncePerFileAndKind()
{
    QFETCH(QStringList, steps);
    QFETCH(int, told);
    ProblemReports reports;
    for (const QString &step : steps) {
        // The second character picks the kind and the third is appended to the path, so rw2
        // reports a Write failure of /folder/file2.
        const StorageProblem problem =
            step[1] == QLatin1Char('w') ? StorageProblem::Write : StorageProblem::Append;
        const QString path = QStringLiteral("/folder/file") + step[2];
        if (step[0] == QLatin1Char('r'))
            reports.report(problem, path, QStringLiteral("disk full"));
        else
            reports.resolved(problem, path);
    }
    QCOMPARE(m_told.size(), told);
    QCOMPARE(m_told.first().error, QStringLiteral("disk full"));
    // A name refused before it reached the disk is told of by its caller.
    reports.report(StorageProblem::Write, QString(), QStringLiteral("bad name"));
    QCOMPARE(m_told.size(), told);
}

void tst_ProblemReports::badLineOncePerVersion()
{
    ProblemReports reports;
    const QString path = QStringLiteral("/folder/list.txt");
    // Within one version only the first bad line is told, its text prefixed with "строка" and the
    // line number. A new size makes a new version and is told again, and another path is tracked
    // on its own.
    reports.reportBadLine(path, version(10), 3, QStringLiteral("нет имени"));
    reports.reportBadLine(path, version(10), 5, QStringLiteral("нет номера"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(int(m_told.at(0).problem), int(StorageProblem::BadLine));
    QCOMPARE(m_told.at(0).error, QStringLiteral("строка 3: нет имени"));
    QVERIFY(reports.badLineToldOf(path, version(10)));
    QVERIFY(!reports.badLineToldOf(path, version(11)));
    reports.reportBadLine(path, version(11), 5, QStringLiteral("нет номера"));
    QCOMPARE(m_told.size(), 2);
    reports.reportBadLine(QStringLiteral("/folder/other.txt"), version(11), 1, QStringLiteral("x"));
    QCOMPARE(m_told.size(), 3);
}

void tst_ProblemReports::badLineCarriedToTheProgramsOwnVersion_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("carried");
    QTest::newRow("from the reported version") << qint64(10) << true;
    QTest::newRow("from another version") << qint64(9) << false;
}

void tst_ProblemReports::badLineCarriedToTheProgramsOwnVersion()
{
    QFETCH(qint64, from);
    QFETCH(bool, carried);
    ProblemReports reports;
    const QString path = QStringLiteral("/folder/list.txt");
    reports.reportBadLine(path, version(10), 3, QStringLiteral("нет имени"));
    // The told-of state moves to version 20 only when the from stamp is the version actually
    // reported. From 9 carries nothing, so the report for version 20 is news and makes a second
    // entry.
    reports.carryBadLine(path, version(from), version(20));
    reports.reportBadLine(path, version(20), 3, QStringLiteral("нет имени"));
    QCOMPARE(m_told.size(), carried ? 1 : 2);
}

void tst_ProblemReports::operatorsText_data()
{
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("text");
    // The text is a heading for the kind, CR LF, the path, and the error on a line of its own only
    // when it is non-empty. The Append row, with no error, ends at the path.
    QTest::newRow("read") << int(StorageProblem::Read) << QStringLiteral("Permission denied")
                          << QStringLiteral(
                                 "Файл есть, но прочитать его не удалось:\r\n/a/b.txt\r\nPermission denied");
    QTest::newRow("append, no error") << int(StorageProblem::Append) << QString()
                                      << QStringLiteral("Не удалось записать файл:\r\n/a/b.txt");
    QTest::newRow("corrected") << int(StorageProblem::Corrected) << QString()
                               << QStringLiteral(
                                      "Файл не сходился с другими файлами и исправлен:\r\n/a/b.txt");
}

void tst_ProblemReports::operatorsText()
{
    QFETCH(int, problem);
    QFETCH(QString, error);
    QFETCH(QString, text);
    // The data column holds an int, so it is cast back to StorageProblem here.
    QCOMPARE(ProblemReports::message(StorageProblem(problem), QStringLiteral("/a/b.txt"), error), text);
}

QTEST_GUILESS_MAIN(tst_ProblemReports)
#include "tst_problemreports.moc"
