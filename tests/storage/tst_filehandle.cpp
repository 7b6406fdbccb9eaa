// Reads through a handle: the same text as a read by path, whatever changed the file (an
// operator's edit the folder watch tells of, the bot's own writes of every kind), with
// no system call while the file is unchanged.
#include "core/programfolder.h"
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
    void unchangedReadCostsNoSystemCall();
    void resolvedAgainInAnotherFolder();
    void freshInstanceReadsAfresh();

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

    const QString onDisk = m_home->filePath(Commands);
    if (after.isEmpty()) {
        QVERIFY(QFile::remove(onDisk));
    } else if (replace) {
        writeOnDisk(onDisk + QStringLiteral(".new"), after);
        QVERIFY(::rename(QFile::encodeName(onDisk + QStringLiteral(".new")).constData(),
                         QFile::encodeName(onDisk).constData()) == 0);
    } else {
        writeOnDisk(onDisk, after);
    }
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

QTEST_GUILESS_MAIN(tst_FileHandle)
#include "tst_filehandle.moc"
