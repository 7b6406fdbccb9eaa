// The bounded retry of a write over the version read: a stale try is made again from a
// fresh read, the first settled outcome is the answer, and a file that never stops
// changing is given up on after the last try, reported once as a write failure.
#include "storage/staleretry.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {
const QString List = QStringLiteral("\\Списки\\список.txt");
} // namespace

class tst_StaleRetry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void staleTriesAreMadeAgain_data();
    void staleTriesAreMadeAgain();
    void updateGivesUpOnAFileThatNeverStopsChanging_data();
    void updateGivesUpOnAFileThatNeverStopsChanging();

private:
    std::unique_ptr<ProgramHome> m_home;
    QStringList m_reports;
};

void tst_StaleRetry::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_reports.clear();
    Storage::setReporter([this](Storage::Problem problem, const QString &path, const QString &error) {
        if (problem == Storage::Problem::Write)
            m_reports.append(path + QStringLiteral(": ") + error);
    });
}

void tst_StaleRetry::cleanup()
{
    Storage::setReporter(nullptr);
    m_home.reset();
}

void tst_StaleRetry::staleTriesAreMadeAgain_data()
{
    QTest::addColumn<int>("stale");  // tries that find the file changed since their read
    QTest::addColumn<int>("calls");  // tries made
    QTest::addColumn<int>("result"); // -1: given up
    QTest::newRow("settled at once") << 0 << 1 << 0;
    QTest::newRow("settled at the third") << 2 << 3 << 2;
    QTest::newRow("settled at the last")
        << StaleRetry::Tries - 1 << StaleRetry::Tries << StaleRetry::Tries - 1;
    QTest::newRow("never settled") << StaleRetry::Tries << StaleRetry::Tries << -1;
}

void tst_StaleRetry::staleTriesAreMadeAgain()
{
    QFETCH(int, stale);
    QFETCH(int, calls);
    QFETCH(int, result);
    const QString path = m_home->filePath(List);
    int made = 0;
    QString givenUpWith;
    const int outcome = StaleRetry::untilSettled(
        path,
        [&]() -> std::optional<int> {
            const int attempt = made++;
            return attempt < stale ? std::nullopt : std::optional<int>(attempt);
        },
        [&](const QString &error) {
            givenUpWith = error;
            return -1;
        });
    QCOMPARE(outcome, result);
    QCOMPARE(made, calls);
    const QString error = path + QStringLiteral(" kept changing while it was rewritten");
    QCOMPARE(givenUpWith, result < 0 ? error : QString());
    QCOMPARE(m_reports, result < 0 ? QStringList{path + QStringLiteral(": ") + error} : QStringList());
}

void tst_StaleRetry::updateGivesUpOnAFileThatNeverStopsChanging_data()
{
    QTest::addColumn<bool>("text"); // updateText(), else updateLines()
    QTest::newRow("lines") << false;
    QTest::newRow("text") << true;
}

// Another program appends a line between every read and its write: each try is stale, and
// after the last one the update fails without writing over any of its lines.
void tst_StaleRetry::updateGivesUpOnAFileThatNeverStopsChanging()
{
    QFETCH(bool, text);
    const QString path = m_home->filePath(List);
    QVERIFY(FileProbe::writeBytes(path, "0\r\n"));
    int calls = 0;
    const auto appendMeanwhile = [&] {
        ++calls;
        QFile other(path);
        return other.open(QIODevice::Append) && other.write("x\r\n") == 3;
    };
    const TextFile::Result result = text ? TextFile::updateText(List,
                                                                [&](QString &all) {
                                                                    all += QStringLiteral("новая\r\n");
                                                                    return appendMeanwhile();
                                                                })
                                         : TextFile::updateLines(List, [&](QStringList &lines) {
                                               lines.append(QStringLiteral("новая"));
                                               return appendMeanwhile();
                                           });
    const QString error = path + QStringLiteral(" kept changing while it was rewritten");
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    QCOMPARE(calls, StaleRetry::Tries);
    QCOMPARE(m_reports, QStringList{path + QStringLiteral(": ") + error});
    QCOMPARE(FileProbe::bytes(path), "0\r\n" + QByteArray("x\r\n").repeated(StaleRetry::Tries));
}

QTEST_GUILESS_MAIN(tst_StaleRetry)
#include "tst_staleretry.moc"
