// Reads through a handle: the same text as a read by path, whatever changed the file (an
// operator's edit the folder watch tells of, the bot's own writes of every kind), with
// no system call while the file is unchanged.
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "core/textencoding.h"
#include "diskedits.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

const QString Commands = QStringLiteral("\\Команды\\Общая.txt");

using DiskEdits::inLoop;

QByteArray readInLoop(TextFile::Handle &file)
{
    QByteArray bytes;
    inLoop([&] {
        bytes = TextFile::readState(file) == TextFile::ReadState::Readable ? TextFile::readBytes(file)
                                                                           : QByteArray("<missing>");
    });
    return bytes;
}

using DiskEdits::writeOnDisk;

// Another program's change: after written in place, or a new file renamed over it as
// editors save (replace), or the file deleted (after null). False when it failed.
bool changeOnDisk(const QString &onDisk, const QByteArray *after, bool replace)
{
    if (!after)
        return QFile::remove(onDisk);
    if (!replace) {
        writeOnDisk(onDisk, *after);
        return true;
    }
    writeOnDisk(onDisk + QStringLiteral(".new"), *after);
    return ::rename(QFile::encodeName(onDisk + QStringLiteral(".new")).constData(),
                    QFile::encodeName(onDisk).constData()) == 0;
}

// This process's descriptors open on file, by number.
QStringList descriptorsOn(const QString &file)
{
    const QByteArray target = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    QStringList numbers;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link);
        if (size > 0 && QByteArray(link, size) == target)
            numbers.append(fd);
    }
    return numbers;
}

} // namespace

class tst_FileHandle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operatorChangeReadNext_data();
    void operatorChangeReadNext();
    void ownWritesReadAtOnce_data();
    void ownWritesReadAtOnce();
    void ownAppendGrowsTheLines_data();
    void ownAppendGrowsTheLines();
    void ownAppendsTurnAfterTurn();
    void unchangedReadCostsNoSystemCall();
    void resolvedAgainInAnotherFolder();
    void freshInstanceReadsAfresh();
    void keptWhileUnchanged_data();
    void keptWhileUnchanged();
    void keptMadeAgainElsewhere();

private:
    std::unique_ptr<ProgramHome> m_home;
};

void tst_FileHandle::init()
{
    Storage::discard();
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_FileHandle::cleanup()
{
    Storage::discard();
}

void tst_FileHandle::operatorChangeReadNext_data()
{
    QTest::addColumn<bool>("before");      // there before the change
    QTest::addColumn<QByteArray>("after"); // empty: deleted
    QTest::addColumn<bool>("replace");     // a new file renamed over it, as editors save
    QTest::newRow("edited in place") << true << QByteArray("BB\r\n") << false;
    QTest::newRow("same size in place") << true << QByteArray("C\r\n") << false;
    QTest::newRow("replaced") << true << QByteArray("D\r\n") << true;
    QTest::newRow("deleted") << true << QByteArray() << false;
    QTest::newRow("created") << false << QByteArray("E\r\n") << false;
}

void tst_FileHandle::operatorChangeReadNext()
{
    QFETCH(bool, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, replace);
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Команды")));
    if (before)
        QVERIFY(TextFile::writeBytes(Commands, "A\r\n"));
    TextFile::Handle file(Commands);
    // Held: read twice, the second time from what the handle holds.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(readInLoop(file), before ? QByteArray("A\r\n") : QByteArray("<missing>"));

    QVERIFY(changeOnDisk(m_home->filePath(Commands), after.isEmpty() ? nullptr : &after, replace));
    QTRY_COMPARE_WITH_TIMEOUT(readInLoop(file), after.isEmpty() ? QByteArray("<missing>") : after, 20000);
    // What a read by path gives.
    QByteArray byPath;
    inLoop([&] { byPath = TextFile::readBytes(Commands); });
    QCOMPARE(TextFile::readBytes(file), byPath);
}

void tst_FileHandle::ownWritesReadAtOnce_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<std::function<void()>>("write");
    QTest::addColumn<QStringList>("lines");
    const QString a = QStringLiteral("первая");
    const QString b = QStringLiteral("вторая");
    QTest::newRow("rewrite") << true
                             << std::function<void()>([=] { QVERIFY(TextFile::writeLines(Commands, {b})); })
                             << QStringList{b};
    QTest::newRow("append") << true
                            << std::function<void()>([=] { QVERIFY(TextFile::appendLine(Commands, b)); })
                            << QStringList{a, b};
    QTest::newRow("append later") << true
                                  << std::function<void()>([=] { TextFile::appendLineLater(Commands, b); })
                                  << QStringList{a, b};
    QTest::newRow("update") << true << std::function<void()>([=] {
        QVERIFY(TextFile::updateLines(Commands, [&](QStringList &lines) {
            lines.prepend(b);
            return true;
        }));
    }) << QStringList{b, a};
    QTest::newRow("newest first") << true << std::function<void()>([=] {
        TextFile::prependLine(Commands, QByteArray("new\r\n"));
    }) << QStringList{QStringLiteral("new"), a, QString()};
    QTest::newRow("removed") << true << std::function<void()>([=] { QVERIFY(TextFile::remove(Commands)); })
                             << QStringList{};
    QTest::newRow("created") << false
                             << std::function<void()>([=] { QVERIFY(TextFile::appendLine(Commands, b)); })
                             << QStringList{b};
}

void tst_FileHandle::ownWritesReadAtOnce()
{
    QFETCH(bool, before);
    QFETCH(std::function<void()>, write);
    QFETCH(QStringList, lines);
    if (before)
        QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("первая")}));
    else
        QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Команды")));
    TextFile::Handle file(Commands);
    inLoop([&] {
        for (int i = 0; i < 2; ++i)
            TextFile::readLines(file);
        write();
        QCOMPARE(TextFile::readLines(file), lines);
        QCOMPARE(TextFile::readLines(file), lines);
        QCOMPARE(TextFile::readLines(file), TextFile::readLines(Commands));
        QCOMPARE(TextFile::knownStamp(file), TextFile::knownStamp(Commands));
    });
}

void tst_FileHandle::ownAppendGrowsTheLines_data()
{
    QTest::addColumn<QByteArray>("before"); // the file's bytes on disk
    QTest::addColumn<QString>("appended");
    QTest::addColumn<bool>("goesOn"); // the lines read before go on, not split anew
    const QByteArray cp1251 = Cp1251::encode(QStringLiteral("первая\r\n"));
    const QByteArray utf8 = QStringLiteral("первая\r\n").toUtf8();
    QTest::newRow("plain line after a line") << cp1251 << QStringLiteral("2 100001") << true;
    QTest::newRow("separators") << cp1251 << QStringLiteral(":^: ==== ^&^& - x") << true;
    QTest::newRow("after UTF-8") << utf8 << QStringLiteral("2 100001") << true;
    QTest::newRow("Cyrillic line") << cp1251 << QStringLiteral("вторая") << false;
    QTest::newRow("beyond Windows-1251") << utf8 << QStringLiteral("日本") << false;
    QTest::newRow("no line end before") << QByteArray("first") << QStringLiteral("second") << false;
    QTest::newRow("LF line ends before") << QByteArray("a\nb\n") << QStringLiteral("c") << false;
    QTest::newRow("a lone CR before") << QByteArray("a\rb\r") << QStringLiteral("c") << false;
}

void tst_FileHandle::ownAppendGrowsTheLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, appended);
    QFETCH(bool, goesOn);
    writeOnDisk(m_home->filePath(Commands), before);
    TextFile::Handle file(Commands);
    inLoop([&] {
        quint64 first = 0;
        QVERIFY(!TextFile::readLines(file, &first).isEmpty());
        QVERIFY(first != 0);
        QVERIFY(TextFile::appendLine(Commands, appended));
        quint64 next = 0;
        const QStringList lines = TextFile::readLines(file, &next);
        // The lines are the file's, as a reader of the whole file splits them.
        QFile onDisk(m_home->filePath(Commands));
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        QCOMPARE(lines, TextFile::splitLines(TextEncoding::decode(onDisk.readAll())));
        QCOMPARE(next == first, goesOn);
        // Unchanged since: the same lines under the same serial.
        quint64 again = 0;
        QVERIFY(TextFile::readLines(file, &again).isSharedWith(lines));
        QCOMPARE(again, next);
    });
    // Another program's change: never taken for a growth of the lines read.
    quint64 last = 0;
    inLoop([&] { TextFile::readLines(file, &last); });
    writeOnDisk(m_home->filePath(Commands), "other\r\n");
    quint64 now = 0;
    const auto readNow = [&] {
        QStringList lines;
        inLoop([&] { lines = TextFile::readLines(file, &now); });
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(readNow(), QStringList{QStringLiteral("other")}, 20000);
    QVERIFY(now != last);
}

void tst_FileHandle::ownAppendsTurnAfterTurn()
{
    // A list that grows by a line a turn (a new user's assignment): once read, it is never
    // read or split again for the program's own lines, whatever news their writes make.
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("2 100")}));
    TextFile::Handle file(Commands);
    quint64 first = 0;
    inLoop([&] { TextFile::readLines(file, &first); });
    QStringList expected{QStringLiteral("2 100")};
    QStringList kept;
    for (int turn = 1; turn <= 6; ++turn) {
        const QString line = QStringLiteral("2 10") + QString::number(turn);
        expected.append(line);
        inLoop([&] { QVERIFY(TextFile::appendLine(Commands, line)); });
        // The turn's writes synced and their news delivered, as between two messages.
        QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() == Storage::writtenMark(), 10000);
        inLoop([] { Storage::instance().checkForChanges(); });
        quint64 serial = 0;
        QStringList lines;
        inLoop([&] { lines = TextFile::readLines(file, &serial); });
        QCOMPARE(lines, expected);
        QCOMPARE(serial, first);
        // One descriptor kept for the appends, the same from turn to turn: never closed
        // for the news of the program's own writes, so its close is never news either.
        const QStringList open = descriptorsOn(m_home->filePath(Commands));
        QCOMPARE(open.size(), 1);
        if (turn > 1)
            QCOMPARE(open, kept);
        kept = open;
    }
}

void tst_FileHandle::unchangedReadCostsNoSystemCall()
{
    const QString missing = QStringLiteral("\\Команды\\Друзья.txt");
    QVERIFY(TextFile::writeAll(Commands, QStringLiteral("Команда: привет\r\n")));
    TextFile::Handle commands(Commands);
    TextFile::Handle friends(missing);
    inLoop([&] {
        TextFile::readLines(commands);
        TextFile::readAll(friends);
        const quint64 before = Storage::instance().readSystemCalls();
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(TextFile::readLines(commands), QStringList{QStringLiteral("Команда: привет")});
            QCOMPARE(TextFile::firstLine(commands), QStringLiteral("Команда: привет"));
            QCOMPARE(TextFile::readState(friends), TextFile::ReadState::Missing);
            QCOMPARE(TextFile::readAll(friends), QString());
            QCOMPARE(TextFile::knownStamp(commands), TextFile::knownStamp(Commands));
            QCOMPARE(TextFile::knownStamp(friends), std::nullopt);
        }
        QCOMPARE(Storage::instance().readSystemCalls(), before);
    });
}

void tst_FileHandle::resolvedAgainInAnotherFolder()
{
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("здесь")}));
    TextFile::Handle file(Commands);
    QCOMPARE(TextFile::readLines(file), QStringList{QStringLiteral("здесь")});
    ProgramHome other;
    QVERIFY(other.isValid());
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("там")}));
    QCOMPARE(TextFile::readLines(file), QStringList{QStringLiteral("там")});
}

void tst_FileHandle::freshInstanceReadsAfresh()
{
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("до")}));
    TextFile::Handle file(Commands);
    QCOMPARE(TextFile::readLines(file), QStringList{QStringLiteral("до")});
    Storage::discard();
    writeOnDisk(m_home->filePath(Commands), "after\r\n");
    QCOMPARE(TextFile::readLines(file), QStringList{QStringLiteral("after")});
}

void tst_FileHandle::keptWhileUnchanged_data()
{
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file
    QTest::addColumn<QByteArray>("after");  // "<missing>": deleted
    QTest::addColumn<bool>("replace");      // a new file renamed over it, as editors save
    QTest::newRow("created") << QByteArray("<missing>") << QByteArray("E\r\n") << false;
    QTest::newRow("empty filled") << QByteArray() << QByteArray("F\r\n") << false;
    QTest::newRow("empty replaced") << QByteArray() << QByteArray("G\r\n") << true;
    QTest::newRow("edited in place") << QByteArray("A\r\n") << QByteArray("B\r\n") << false;
    QTest::newRow("emptied") << QByteArray("A\r\n") << QByteArray() << false;
    QTest::newRow("deleted") << QByteArray("A\r\n") << QByteArray("<missing>") << false;
}

// What a reader made of a file is made once while the file stays as it was, missing or
// empty included, and again at the first read after an operator's change.
void tst_FileHandle::keptWhileUnchanged()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, replace);
    const QByteArray missing("<missing>");
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Команды")));
    const QString onDisk = m_home->filePath(Commands);
    if (before != missing)
        writeOnDisk(onDisk, before);
    TextFile::Handle file(Commands);
    TextFile::WhileUnchanged<QByteArray> kept;
    int made = 0;
    const auto read = [&] {
        QByteArray bytes;
        inLoop([&] {
            bytes = kept.of(file, [&] {
                ++made;
                return TextFile::readState(file) == TextFile::ReadState::Missing ? missing
                                                                                 : TextFile::readBytes(file);
            });
        });
        return bytes;
    };
    // A missing file's first look is not vouched for yet: held from the second on.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(read(), before);
    QVERIFY(made <= 2);
    const int madeBefore = made;
    const quint64 calls = Storage::instance().readSystemCalls();
    for (int i = 0; i < 20; ++i)
        QCOMPARE(read(), before);
    QCOMPARE(made, madeBefore);
    QCOMPARE(Storage::instance().readSystemCalls(), calls);

    QVERIFY(changeOnDisk(onDisk, after == missing ? nullptr : &after, replace));
    QTRY_COMPARE_WITH_TIMEOUT(read(), after, 20000);
    // The bot's own write is seen at once, as every read sees it.
    QVERIFY(TextFile::writeBytes(Commands, "own\r\n"));
    QCOMPARE(read(), QByteArray("own\r\n"));
}

// Another program folder, or a fresh storage instance: made again from the file there.
void tst_FileHandle::keptMadeAgainElsewhere()
{
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("здесь")}));
    TextFile::Handle file(Commands);
    TextFile::WhileUnchanged<QStringList> kept;
    const auto read = [&] { return kept.of(file, [&] { return TextFile::readLines(file); }); };
    QCOMPARE(read(), QStringList{QStringLiteral("здесь")});
    Storage::discard();
    writeOnDisk(m_home->filePath(Commands), "after\r\n");
    QCOMPARE(read(), QStringList{QStringLiteral("after")});
    ProgramHome other;
    QVERIFY(other.isValid());
    QVERIFY(TextFile::writeLines(Commands, {QStringLiteral("там")}));
    QCOMPARE(read(), QStringList{QStringLiteral("там")});
}

QTEST_GUILESS_MAIN(tst_FileHandle)
#include "tst_filehandle.moc"
