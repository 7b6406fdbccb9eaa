// A few lines of a list file changed on its bytes: which files qualify, where the lines
// are, what a change writes, and an edit made by another program in the middle of it.
#include "records/linesplice.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include "storage/staleretry.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QFile>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(LineSplice::Outcome)

namespace {
const QString List = QStringLiteral("\\Списки пользователей\\Черный список.txt");

// Every line's text as the file finds it.
QStringList linesOf(const LineSplice::File &file)
{
    QStringList lines;
    for (qsizetype i = 0; i < file.lineCount(); ++i)
        lines.append(file.text(*file.line(i)));
    return lines;
}
} // namespace

class tst_LineSplice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linesAsEveryReaderCutsThem_data();
    void linesAsEveryReaderCutsThem();
    void missingFileIsEmpty();
    void splicedKeepsItsLines();
    void grownFileIsLookedThroughFromWhereItGrew();
    void editOverAnEditMadeMeanwhile_data();
    void editOverAnEditMadeMeanwhile();
    void notPlainIsLeftAlone();
    void patchedInPlaceKeepsItsLines_data();
    void patchedInPlaceKeepsItsLines();
    void patchedOverOtherBytesLooksAgain();
    void editAfterOwnPatchSeesAnotherProgramsEdit();

private:
    QByteArray fileBytes() const { return FileProbe::bytes(m_home->filePath(List)); }
    std::unique_ptr<ProgramHome> m_home;
};

void tst_LineSplice::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_LineSplice::cleanup()
{
    m_home.reset();
}

void tst_LineSplice::linesAsEveryReaderCutsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("emptyLines");
    QTest::newRow("empty") << QByteArray() << true << false;
    QTest::newRow("ended") << QByteArray("a\r\nb\r\n") << true << false;
    QTest::newRow("last line unended") << QByteArray("a\r\nb") << true << false;
    QTest::newRow("empty lines") << QByteArray("\r\na\r\n\r\nb\r\n") << true << true;
    QTest::newRow("1251 letters") << QByteArray("\xcf\xe5\xf2\xff:^:1\r\n") << true << false;
    QTest::newRow("UTF-8") << QByteArray("Петя:^:1\r\nВася\r\n") << true << false;
    QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBFПетя\r\n\r\n") << true << true;
    QTest::newRow("bare LF") << QByteArray("a\nb\n") << false << false;
    QTest::newRow("a lone CR") << QByteArray("a\rb\r\n") << false << false;
    QTest::newRow("LF CR") << QByteArray("a\n\rb\r\n") << false << false;
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                          "a\0\r\0\n\0",
                                          8)
                            << false << false;
}

void tst_LineSplice::linesAsEveryReaderCutsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, plain);
    QFETCH(bool, emptyLines);
    const LineSplice::File file(bytes);
    QCOMPARE(file.isPlain(), plain);
    if (!plain)
        return;
    QCOMPARE(file.hasEmptyLines(), emptyLines);
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), bytes));
    QCOMPARE(linesOf(file), TextFile::readLines(List));
    QVERIFY(!file.line(file.lineCount()));
}

void tst_LineSplice::missingFileIsEmpty()
{
    // No file yet (a list nobody wrote to): no bytes at all, no lines, nothing scanned.
    const LineSplice::File file = LineSplice::File::of(QStringLiteral("\\Нет такого.txt"));
    QVERIFY(file.isPlain());
    QCOMPARE(file.lineCount(), 0);
    QVERIFY(!file.hasEmptyLines());
}

void tst_LineSplice::splicedKeepsItsLines()
{
    const LineSplice::File file(QByteArray("12:^:a\r\n123:^:b\r\n\r\n12:^:c\r\nlast"));
    const QList<LineSplice::Range> found = file.linesStartingWith(QStringLiteral("12:^:"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(file.lineIndexAt(found.at(1).start), 3);
    // The first cut out, the second replaced, the unended last one replaced and ended.
    const LineSplice::Range last = *file.line(4);
    const LineSplice::File after = file.spliced(QList<LineSplice::Splice>{
        {found.at(1).start, found.at(1).end, "x"},
        {found.at(0).start, found.at(0).next, {}},
        {last.start, last.end, "y\r\n"},
    });
    QCOMPARE(after.bytes(), QByteArray("123:^:b\r\n\r\nx\r\ny\r\n"));
    // Its lines are where a fresh look finds them.
    const LineSplice::File fresh(after.bytes());
    QCOMPARE(after.lineCount(), fresh.lineCount());
    QCOMPARE(linesOf(after), linesOf(fresh));
    QCOMPARE(after.hasEmptyLines(), true);
}

void tst_LineSplice::grownFileIsLookedThroughFromWhereItGrew()
{
    QVERIFY(TextFile::writeAll(List, QStringLiteral("1:^:a\r\n")));
    QCOMPARE(linesOf(LineSplice::File::of(List)), QStringList{"1:^:a"});
    QVERIFY(TextFile::appendLine(List, QStringLiteral("2:^:b")));
    QCOMPARE(linesOf(LineSplice::File::of(List)), (QStringList{"1:^:a", "2:^:b"}));
    // Rewritten by someone else: looked through again.
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), "3\n"));
    Storage::instance().checkForChanges();
    QVERIFY(!LineSplice::File::of(List).isPlain());
}

void tst_LineSplice::editOverAnEditMadeMeanwhile_data()
{
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<int>("appends"); // the tries before whose write another program appends
    QTest::addColumn<LineSplice::Outcome>("outcome");
    QTest::addColumn<QByteArray>("after");
    const QByteArray appended = QByteArray("3:^:c\r\n").repeated(StaleRetry::Tries);
    QTest::newRow("patched in place") << QByteArray("2:^:B") << 1 << LineSplice::Outcome::Written
                                      << QByteArray("1:^:a\r\n2:^:B\r\n3:^:c\r\n");
    QTest::newRow("rewritten") << QByteArray("2:^:longer") << 1 << LineSplice::Outcome::Written
                               << QByteArray("1:^:a\r\n2:^:longer\r\n3:^:c\r\n");
    // Every try stale: after the last one the edit fails, reported once, every line kept.
    QTest::newRow("patch never settled") << QByteArray("2:^:B") << StaleRetry::Tries
                                         << LineSplice::Outcome::Failed << "1:^:a\r\n2:^:b\r\n" + appended;
    QTest::newRow("rewrite never settled") << QByteArray("2:^:longer") << StaleRetry::Tries
                                           << LineSplice::Outcome::Failed << "1:^:a\r\n2:^:b\r\n" + appended;
}

void tst_LineSplice::editOverAnEditMadeMeanwhile()
{
    QFETCH(QByteArray, replacement);
    QFETCH(int, appends);
    QFETCH(LineSplice::Outcome, outcome);
    QFETCH(QByteArray, after);
    QVERIFY(TextFile::writeAll(List, QStringLiteral("1:^:a\r\n2:^:b\r\n")));
    const QString path = m_home->filePath(List);
    QStringList reports;
    Storage::setReporter([&reports](Storage::Problem problem, const QString &path, const QString &error) {
        if (problem == Storage::Problem::Write)
            reports.append(path + QStringLiteral(": ") + error);
    });
    int asked = 0;
    const LineSplice::Outcome edited =
        LineSplice::edit(List, [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            // Another program appends a line between the read and the write.
            if (asked++ < appends) {
                QFile other(path);
                if (!other.open(QIODevice::Append) || other.write("3:^:c\r\n") != 7)
                    return std::nullopt;
            }
            const QList<LineSplice::Range> found = file.linesStartingWith(QStringLiteral("2:^:"));
            if (found.size() != 1)
                return std::nullopt;
            return QList<LineSplice::Splice>{{found.first().start, found.first().end, replacement}};
        });
    Storage::setReporter(nullptr);
    QCOMPARE(edited, outcome);
    QCOMPARE(asked, std::min(appends + 1, int(StaleRetry::Tries)));
    QCOMPARE(fileBytes(), after);
    QCOMPARE(TextFile::readAll(List), QString::fromLatin1(after));
    const QString error = path + QStringLiteral(" kept changing while it was rewritten");
    QCOMPARE(reports, outcome == LineSplice::Outcome::Failed
                          ? QStringList{path + QStringLiteral(": ") + error}
                          : QStringList());
}

void tst_LineSplice::notPlainIsLeftAlone()
{
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), "1:^:a\n2:^:b\n"));
    bool asked = false;
    const LineSplice::Outcome outcome =
        LineSplice::edit(List, [&](const LineSplice::File &) -> std::optional<QList<LineSplice::Splice>> {
            asked = true;
            return QList<LineSplice::Splice>{};
        });
    QCOMPARE(outcome, LineSplice::Outcome::NotPlain);
    QVERIFY(!asked);
    QCOMPARE(fileBytes(), QByteArray("1:^:a\n2:^:b\n"));
    // An empty line where the change drops them: left to the line rewrite as well.
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), "1:^:a\r\n\r\n"));
    Storage::instance().checkForChanges();
    QCOMPARE(LineSplice::edit(
                 List, [](const LineSplice::File &) { return std::optional<QList<LineSplice::Splice>>(); },
                 LineSplice::Option::DropsEmptyLines),
             LineSplice::Outcome::NotPlain);
}

void tst_LineSplice::patchedInPlaceKeepsItsLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("replacement");
    QTest::newRow("letters") << QByteArray("2:^:b") << QByteArray("2:^:B");
    QTest::newRow("1251 letters") << QByteArray("2:^:\xcf\xe5") << QByteArray("2:^:\xc2\xe0");
    // As long, but a line end moved: the lines are looked for afresh.
    QTest::newRow("a line end in it") << QByteArray("2:^:bbb") << QByteArray("2:\r\nbbb");
}

void tst_LineSplice::patchedInPlaceKeepsItsLines()
{
    // A change of one line's text written in place: the file as the next edit finds it
    // has its lines where a fresh look at the bytes on disk finds them.
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, replacement);
    const QByteArray before = "1:^:a\r\n" + line + "\r\n\r\n3:^:c\r\nlast";
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), before));
    Storage::instance().checkForChanges();
    QCOMPARE(LineSplice::File::of(List).lineCount(), 5);
    const LineSplice::Outcome edited =
        LineSplice::edit(List, [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            const LineSplice::Range range = *file.line(1);
            return QList<LineSplice::Splice>{{range.start, range.end, replacement}};
        });
    QCOMPARE(edited, LineSplice::Outcome::Written);
    QByteArray after = before;
    after.replace(line, replacement);
    QCOMPARE(fileBytes(), after);
    const LineSplice::File known = LineSplice::File::of(List);
    const LineSplice::File fresh(after);
    QCOMPARE(known.bytes(), after);
    QCOMPARE(known.lineCount(), fresh.lineCount());
    QCOMPARE(linesOf(known), linesOf(fresh));
    QCOMPARE(known.hasEmptyLines(), fresh.hasEmptyLines());
    QCOMPARE(known.isPlain(), fresh.isPlain());
}

void tst_LineSplice::patchedOverOtherBytesLooksAgain()
{
    // Bytes of another version than the one patched (a line end moved, one more, one
    // written where a text was to be): their lines are where they stand, not where the
    // patched file had them.
    const LineSplice::File file(QByteArray("1:^:a\r\n2:^:b\r\n"));
    const QList<LineSplice::Splice> splices{{4, 5, "A"}, {11, 12, "B"}};
    QVERIFY(file.keepsLineEnds(splices));
    for (const QByteArray &other :
         {QByteArray("1:^:\r\na2:^:b\r\n"), QByteArray("1\r\n:a\r\n2:^:b\r\n"),
          QByteArray("1:^:\n\r\n2:^:B\r\n"), QByteArray("1:^:A\r\n2:^:B\r\n\r\n")}) {
        const LineSplice::File patched = file.patched(other, splices);
        QCOMPARE(linesOf(patched), linesOf(LineSplice::File(other)));
        QCOMPARE(patched.lineCount(), LineSplice::File(other).lineCount());
    }
    const LineSplice::File patched = file.patched(QByteArray("1:^:A\r\n2:^:B\r\n"), splices);
    QCOMPARE(linesOf(patched), (QStringList{"1:^:A", "2:^:B"}));
    QVERIFY(patched.isPlain());
    // A text no longer plain ASCII: its encoding is taken again.
    const LineSplice::File utf8 =
        file.patched(QByteArray("1:^:\xD0\r\n2:^:\xB6\r\n"), {{4, 5, "\xD0"}, {11, 12, "\xB6"}});
    QCOMPARE(linesOf(utf8), linesOf(LineSplice::File(QByteArray("1:^:\xD0\r\n2:^:\xB6\r\n"))));
}

void tst_LineSplice::editAfterOwnPatchSeesAnotherProgramsEdit()
{
    // After the program's own patches, another program writes the file (as long, at
    // once): the next edit plans over what that program wrote, not over the line ends
    // kept from the patches.
    QVERIFY(TextFile::writeAll(List, QStringLiteral("1:^:a\r\n2:^:b\r\n")));
    const auto replaceSecond = [](const QByteArray &by) {
        return LineSplice::edit(
            List, [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
                const LineSplice::Range range = *file.line(1);
                return QList<LineSplice::Splice>{{range.start, range.end, by}};
            });
    };
    QCOMPARE(replaceSecond("2:^:B"), LineSplice::Outcome::Written);
    QCOMPARE(replaceSecond("2:^:C"), LineSplice::Outcome::Written);
    QCOMPARE(fileBytes(), QByteArray("1:^:a\r\n2:^:C\r\n"));
    QVERIFY(FileProbe::writeBytes(m_home->filePath(List), "9:^:z\r\n8:^:y\r\n"));
    QStringList seen;
    const LineSplice::Outcome edited =
        LineSplice::edit(List, [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            seen = linesOf(file);
            const LineSplice::Range range = *file.line(0);
            return QList<LineSplice::Splice>{{range.start, range.end, "7:^:x"}};
        });
    QCOMPARE(edited, LineSplice::Outcome::Written);
    QCOMPARE(seen, (QStringList{"9:^:z", "8:^:y"}));
    QCOMPARE(fileBytes(), QByteArray("7:^:x\r\n8:^:y\r\n"));
}

QTEST_GUILESS_MAIN(tst_LineSplice)
#include "tst_linesplice.moc"
