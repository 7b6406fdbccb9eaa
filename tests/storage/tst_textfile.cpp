/*
 * Tests the TextFile layer, which resolves program paths against a home folder, reads and writes
 * text and raw bytes, appends lines and entries, rewrites files, and removes files by name or
 * pattern. Contents use the 1251 codepage, except that an existing UTF-8 file keeps UTF-8 when
 * needed. init gives each test a new ProgramHome. cleanup turns off the global hand-edit refusal
 * switch and clears ProgramFolder's home, so no state carries into the next test. FileProbe reads
 * and writes raw bytes on disk and can cap file sizes to force write failures, and HostileTexts
 * supplies awkward text rows. Deferred writers reach disk only after
 * Storage::instance().flushAll().
 */
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/filemode.h"
#include "support/hostiletexts.h"
#include "support/programhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Builds the 256 bytes 0x00 to 0xFF in order, so a round trip through the codec can be checked
// byte by byte and must give exactly 256 characters.
QByteArray allBytes()
{
    QByteArray bytes;
    // char(b) may turn 128..255 into negative chars where char is signed, but the stored byte is
    // still b.
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

} // namespace

// Each private slot is a QTest test function; a slot named X_data adds rows, and the slot X runs
// once per row and reads each column with QFETCH.
class TestTextFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void everyByteSurvivesReadAndWrite();
    void cyrillicNamesAreUtf8OnDisk();
    void missingFileReadsEmpty();
    void splitLines_data();
    void splitLines();
    void find_data();
    void find();
    void readLinesWithCrLfAndBareLf();
    void firstLine();
    void writeLinesEndsWithOneCrLf();
    void writeCreatesParentFolders();
    void appendAndAppendLine();
    void oneLineAndEntryLines_data();
    void oneLineAndEntryLines();
    void lineWritersNeverSplitALine_data();
    void lineWritersNeverSplitALine();
    void entryKeepsItsLinesAsOneEntry_data();
    void entryKeepsItsLinesAsOneEntry();
    void failedWriteWherePathComponentIsAFile();
    void failedWriteWhereTargetIsAFolder();
    void failedRewriteKeepsOldFile_data();
    void failedRewriteKeepsOldFile();
    void failedAppendLeavesFileAsItWas_data();
    void failedAppendLeavesFileAsItWas();
    void longAppendWholeOrNotAtAll_data();
    void longAppendWholeOrNotAtAll();
    void appendEndsUnendedLastLine_data();
    void appendEndsUnendedLastLine();
    void handEditBetweenAppendsSeen();
    void utf8FileKeepsItsLetters_data();
    void utf8FileKeepsItsLetters();
    void ownerOnlyAtCreation();
    void ownerOnlyOnRewriteAndAppend();
    void plainRewriteKeepsPermissions();
    void removeOneFile();
    void removeMatching_data();
    void removeMatching();
    void removeMatchingLeavesFolders();
    void existsAndFolders();
    void absolutePaths();
    void uncheckedRewriteRefusesHandEditedFiles_data();
    void uncheckedRewriteRefusesHandEditedFiles();

private:
    // Owned by the fixture: created in init and reset in cleanup, so each test gets its own home
    // folder.
    std::unique_ptr<ProgramHome> m_home;
    // Absolute on-disk path of the home; tests add '/'-separated names to it for FileProbe, while
    // TextFile is given backslash program paths.
    QString home() const { return m_home->path(); }
};

void TestTextFile::init()
{
    m_home = std::make_unique<ProgramHome>();
    // If the home cannot be set up, the test stops here instead of writing somewhere unknown.
    QVERIFY(m_home->isValid());
}

void TestTextFile::cleanup()
{
    // This switch is global. uncheckedRewriteRefusesHandEditedFiles turns it on, and a failed
    // QVERIFY returns before that test's own reset, so it is turned off here as well.
    TextFile::refuseUncheckedHandEdits(false);
    // Clears the home that ProgramFolder resolves against before the folder itself is dropped, so
    // no later path resolves into it.
    ProgramFolder::setHome(QString());
    m_home.reset();
}

void TestTextFile::everyByteSurvivesReadAndWrite()
{
    const QByteArray bytes = allBytes();
    QVERIFY(FileProbe::writeBytes(home() + "/in.bin", bytes));

    // A leading backslash marks a path relative to the home; every byte decodes to one character,
    // so 256 bytes give 256 characters.
    const QString text = TextFile::readAll(QStringLiteral("\\in.bin"));
    QCOMPARE(text.size(), 256);
    QVERIFY(TextFile::writeAll(QStringLiteral("\\out.bin"), text));
    // Hex dumps separated by spaces make a mismatch show which byte differs.
    QCOMPARE(FileProbe::bytes(home() + "/out.bin").toHex(' '), bytes.toHex(' '));

    // Appending goes through the same codec.
    QVERIFY(TextFile::append(QStringLiteral("\\out.bin"), text));
    // text ends with the character for 0xFF, not a line end, so append adds it as a piece of the
    // last line and puts no CR LF between the two copies.
    QCOMPARE(FileProbe::bytes(home() + "/out.bin"), bytes + bytes);
    // readBytes returns the file's bytes without decoding them.
    QCOMPARE(TextFile::readBytes(QStringLiteral("\\in.bin")), bytes);
}

void TestTextFile::cyrillicNamesAreUtf8OnDisk()
{
    // The Настройки folder does not exist yet; writeAll creates it.
    QVERIFY(
        TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"), QStringLiteral("Ключ=Значение\r\n")));
    // The expected name is built from raw UTF-8 bytes, so the check passes only if the file and
    // folder names went to disk in UTF-8 while the contents went in 1251.
    const QByteArray utf8Name = QStringLiteral("Настройки/Общие.txt").toUtf8();
    QVERIFY(QFile::exists(QFile::decodeName(QFile::encodeName(home()) + '/' + utf8Name)));
    // Contents are 1251, not UTF-8.
    QCOMPARE(FileProbe::bytes(home() + "/Настройки/Общие.txt"),
             QByteArray("\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"));
    // A path with '/' and no leading separator resolves to the same file as the backslash form.
    QCOMPARE(TextFile::readAll(QStringLiteral("Настройки/Общие.txt")), QStringLiteral("Ключ=Значение\r\n"));
}

void TestTextFile::missingFileReadsEmpty()
{
    // A missing file is not an error for readers: each one returns an empty value.
    QCOMPARE(TextFile::readAll(QStringLiteral("\\нет.txt")), QString());
    QCOMPARE(TextFile::readBytes(QStringLiteral("\\нет.txt")), QByteArray());
    QCOMPARE(TextFile::readLines(QStringLiteral("\\нет.txt")), QStringList());
    QCOMPARE(TextFile::firstLine(QStringLiteral("\\нет.txt")), QString());
    // A folder has no contents to read, so readAll on it also returns an empty string.
    QDir(home()).mkdir("folder");
    QCOMPARE(TextFile::readAll(QStringLiteral("\\folder")), QString());
}

void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // CR LF, a bare LF and a bare CR each end a line. A final line end adds no empty line, so
    // "a\r\n" gives one line, while "\r\n" alone gives one empty line.
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one unended") << "a" << QStringList{"a"};
    QTest::newRow("one ended") << "a\r\n" << QStringList{"a"};
    QTest::newRow("two, last unended") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("two ended") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("only CR LF") << "\r\n" << QStringList{""};
    QTest::newRow("trailing empty line") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::newRow("empty line inside") << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
    QTest::newRow("bare LF") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("mixed") << "a\nb\r\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("bare CR") << "a\rb" << QStringList{"a", "b"};
    // The CR ends "a", and the CR LF that follows ends an empty line, which gives {"a", ""}.
    QTest::newRow("CR CR LF") << "a\r\r\n" << QStringList{"a", ""};
    // An LF followed by a CR is two line ends, not one pair, so an empty line sits between "a" and
    // "b".
    QTest::newRow("LF CR") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("blanks kept") << " a \r\n" << QStringList{" a "};
    // A change of line-end style partway through is followed; the end style is not fixed by the
    // first line.
    QTest::newRow("LF lines, then a CR") << "a\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("CR lines, then an LF") << "a\rb\rc\nd\r\n" << QStringList{"a", "b", "c", "d"};
    // LF ends "a", CR LF ends an empty line, and the last bare CR ends "b" without adding a line.
    QTest::newRow("CR LF after bare ends") << "a\n\r\nb\r" << QStringList{"a", "", "b"};
    // Only CR and LF split lines; tab, VT, FF and SO stay in the line.
    QTest::newRow("control characters stay") << "a\tb\x0B\x0C\x0E\r\n" << QStringList{"a\tb\x0B\x0C\x0E"};
}

void TestTextFile::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("at");
    // Each row gives the index of the first needle at or after from, or -1; find must agree with
    // QString::indexOf.
    QTest::newRow("at the start") << "&^x"
                                  << "&^" << 0 << 0;
    QTest::newRow("head alone first") << "a&b&^c"
                                      << "&^" << 0 << 3;
    QTest::newRow("at the end") << "abc&^"
                                << "&^" << 0 << 3;
    // The needle's first character stands at the very end with no room for the rest, so nothing is
    // found.
    QTest::newRow("head at the very end") << "abc&"
                                          << "&^" << 0 << -1;
    QTest::newRow("nowhere") << "abc"
                             << ":^:" << 0 << -1;
    // from = 1 skips the match at 0; the next one starts at 3.
    QTest::newRow("from past the first") << "&^a&^"
                                         << "&^" << 1 << 3;
    // The text "^^&^&" has no match at 0, but the needle starts at 1; a search that jumped past
    // the partial match at 0 would miss it.
    QTest::newRow("overlapping heads") << "^^&^&"
                                       << "^&^&" << 0 << 1;
    // The bare CR at 1 is not followed by LF; the CR LF pair starts at 3.
    QTest::newRow("line end") << "a\rb\r\n"
                              << "\r\n"
                              << 0 << 3;
    QTest::newRow("one character") << "abc"
                                   << "c" << 0 << 2;
    QTest::newRow("empty text") << ""
                                << "&^" << 0 << -1;
}

void TestTextFile::find()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, from);
    QFETCH(int, at);
    QCOMPARE(TextFile::find(text, needle, from), qsizetype(at));
    // The second comparison ties find to indexOf for every row, not only to the listed index.
    QCOMPARE(TextFile::find(text, needle, from), text.indexOf(needle, from));
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextFile::splitLines(text), lines);
}

void TestTextFile::readLinesWithCrLfAndBareLf()
{
    // A 1251-encoded first line ends with CR LF, the second with a bare LF; readLines decodes the
    // file and splits it like splitLines.
    QVERIFY(FileProbe::writeBytes(home() + "/Логи/x.txt", "\xCF\xE5\xF0\xE2\xE0\xFF\r\nsecond\nthird\r\n"));
    QCOMPARE(TextFile::readLines(QStringLiteral("\\Логи\\x.txt")),
             (QStringList{QStringLiteral("Первая"), "second", "third"}));
}

void TestTextFile::firstLine()
{
    // firstLine drops the line end but keeps the blanks around " 1 ".
    QVERIFY(FileProbe::writeBytes(home() + "/f.txt", " 1 \r\nrest\r\n"));
    QCOMPARE(TextFile::firstLine(QStringLiteral("\\f.txt")), QStringLiteral(" 1 "));
}

void TestTextFile::writeLinesEndsWithOneCrLf()
{
    // Every line, the last included, ends with CR LF, and "б" is written as one 1251 byte.
    QVERIFY(TextFile::writeLines(QStringLiteral("\\l.txt"), {"a", "б"}));
    QCOMPARE(FileProbe::bytes(home() + "/l.txt"), QByteArray("a\r\n\xE1\r\n"));
    // An empty list still writes one CR LF, which reads back as a single empty line.
    QVERIFY(TextFile::writeLines(QStringLiteral("\\l.txt"), {}));
    QCOMPARE(FileProbe::bytes(home() + "/l.txt"), QByteArray("\r\n"));
}

void TestTextFile::writeCreatesParentFolders()
{
    // Both missing folders are created. Result carries ok and an error text, and the error text is
    // empty on success.
    const auto result = TextFile::writeAll(QStringLiteral("\\Статистика\\05.03.2008\\a.txt"), "x");
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(FileProbe::bytes(home() + "/Статистика/05.03.2008/a.txt"), QByteArray("x"));
}

void TestTextFile::appendAndAppendLine()
{
    // appendLine adds a CR LF after its text and append adds none, so the file ends with "три" and
    // no line end. Both calls create the Логи folder and the file on first use.
    QVERIFY(TextFile::appendLine(QStringLiteral("\\Логи\\неизвестные.txt"), "один"));
    QVERIFY(TextFile::appendLine(QStringLiteral("\\Логи\\неизвестные.txt"), "два"));
    QVERIFY(TextFile::append(QStringLiteral("\\Логи\\неизвестные.txt"), "три"));
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Логи\\неизвестные.txt")),
             QStringLiteral("один\r\nдва\r\nтри"));
}

void TestTextFile::oneLineAndEntryLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");
    // A one-character string holding NUL, for the row that puts a NUL inside the text.
    const QString nul(QChar(0));
    // oneLine turns each line end (CR LF, lone CR, lone LF) and each NUL into one blank.
    // entryLines turns each line end into CR LF plus a blank that marks the continuation, and each
    // NUL into a blank.
    QTest::newRow("plain") << "абв где"
                           << "абв где"
                           << "абв где";
    QTest::newRow("CR LF") << "абв\r\nгде"
                           << "абв где"
                           << "абв\r\n где";
    QTest::newRow("lone CR") << "абв\rгде"
                             << "абв где"
                             << "абв\r\n где";
    QTest::newRow("lone LF") << "абв\nгде"
                             << "абв где"
                             << "абв\r\n где";
    // CR and then CR LF are two line ends, so oneLine gives two blanks and entryLines gives two
    // marked continuations.
    QTest::newRow("CR CR LF") << "а\r\r\nб"
                              << "а  б"
                              << "а\r\n \r\n б";
    QTest::newRow("NUL") << "а" + nul + "б"
                         << "а б"
                         << "а б";
    QTest::newRow("empty line inside") << "а\r\n\r\nб"
                                       << "а  б"
                                       << "а\r\n \r\n б";
    // Line ends at the start and at the end are handled the same way, so oneLine gives " а " and
    // entryLines ends with a blank continuation.
    QTest::newRow("ends") << "\r\nа\r\n"
                          << " а "
                          << "\r\n а\r\n ";
}

void TestTextFile::oneLineAndEntryLines()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, entry);
    QCOMPARE(TextFile::oneLine(text), line);
    QCOMPARE(TextFile::entryLines(text), entry);
    // isOneLine is true exactly when oneLine would leave the text unchanged.
    QCOMPARE(TextFile::isOneLine(text), text == line);
}

// Whatever the text, each writer leaves exactly the lines it was given, none holding a
// CR, an LF or a NUL.
void TestTextFile::lineWritersNeverSplitALine_data()
{
    HostileTexts::addRows();
}

void TestTextFile::lineWritersNeverSplitALine()
{
    QFETCH(QString, text);
    // Requires a final CR LF, removes it and splits on LF. Each piece may still end with the CR of
    // its CR LF, but no other CR and no NUL may be left, and the piece count must equal the lines
    // written. A QVERIFY that fails inside the lambda returns only from the lambda, but the
    // failure is still recorded.
    const auto checkLines = [&](const QString &path, int expected) {
        const QByteArray bytes = TextFile::readBytes(path);
        QVERIFY2(bytes.endsWith("\r\n"), qPrintable(path));
        const QList<QByteArray> lines = bytes.chopped(2).split('\n');
        QCOMPARE(lines.size(), expected);
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            QVERIFY(!line.contains('\r'));
            QVERIFY(!line.contains('\0'));
        }
        QCOMPARE(TextFile::readLines(path).size(), expected);
        // Text that 1251 cannot encode does not read back as oneLine(text), so its exact line is
        // looked for only when canEncode holds.
        if (Cp1251::canEncode(text))
            QVERIFY(TextFile::readLines(path).contains(TextFile::oneLine(text)));
    };
    const QString appended = QStringLiteral("\\Логи\\добавлено.txt");
    QVERIFY(TextFile::appendLine(appended, QStringLiteral("первая")));
    QVERIFY(TextFile::appendLine(appended, text));
    QVERIFY(TextFile::appendLine(appended, QStringLiteral("последняя")));
    checkLines(appended, 3);

    const QString later = QStringLiteral("\\Логи\\позже.txt");
    // appendLineLater only queues the line; flushAll writes both queued lines before the file is
    // read.
    TextFile::appendLineLater(later, text);
    TextFile::appendLineLater(later, QStringLiteral("последняя"));
    Storage::instance().flushAll();
    checkLines(later, 2);

    const QString list = QStringLiteral("\\Списки\\список.txt");
    QVERIFY(TextFile::writeLines(list, {QStringLiteral("первая"), text, QStringLiteral("последняя")}));
    checkLines(list, 3);
}

// An entry of several lines reads back as that one entry, its further lines marked.
void TestTextFile::entryKeepsItsLinesAsOneEntry_data()
{
    HostileTexts::addRows();
}

void TestTextFile::entryKeepsItsLinesAsOneEntry()
{
    QFETCH(QString, text);
    const QString path = QStringLiteral("\\Статистика\\записи.txt");
    // Two deferred entries; if text has line ends, the first entry spans several lines on disk.
    TextFile::appendEntryLater(path, QStringLiteral("111 : ") + text);
    TextFile::appendEntryLater(path, QStringLiteral("222 : конец"));
    Storage::instance().flushAll();
    const QStringList lines = TextFile::readLines(path);
    // Every line between the first and the last must carry the continuation mark, so the entry
    // cannot be taken for a new record.
    for (qsizetype n = 1; n + 1 < lines.size(); ++n)
        QVERIFY2(TextFile::isContinuation(lines.at(n)), qPrintable(lines.at(n).left(80)));
    QCOMPARE(lines.constLast(), QStringLiteral("222 : конец"));
    // entries joins each continuation line to the line before it, so the file holds exactly two
    // entries again.
    const QStringList entries = TextFile::entries(TextFile::readAll(path));
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries.at(0).startsWith(QStringLiteral("111 : ")));
    QVERIFY(!entries.at(0).contains(QChar(0)));
    // Every line the text had is there (a line break is CR LF on disk).
    const int breaks = int(TextFile::splitLineViews(text).size()) +
                       (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')) ? 1 : 0);
    QCOMPARE(int(entries.at(0).count(QStringLiteral("\r\n"))) + 1, std::max(breaks, 1));
}

void TestTextFile::failedWriteWherePathComponentIsAFile()
{
    // A file sits where a folder is needed.
    QVERIFY(FileProbe::writeBytes(home() + "/Настройки", "I am a file"));
    const auto result = TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"), "Server=x\r\n");
    QVERIFY(!result.ok);
    // A Result also converts to false when the write fails.
    QVERIFY(!result);
    QVERIFY(!result.error.isEmpty());
    // The failed write leaves the blocking file byte for byte as it was.
    QCOMPARE(FileProbe::bytes(home() + "/Настройки"), QByteArray("I am a file"));

    const auto appended = TextFile::append(QStringLiteral("\\Настройки\\Общие.txt"), "x");
    QVERIFY(!appended.ok);
    QVERIFY(!appended.error.isEmpty());
    // append and ensureFolder fail on the same path, the append with an error text.
    QVERIFY(!TextFile::ensureFolder(QStringLiteral("\\Настройки\\sub")));
}

void TestTextFile::failedWriteWhereTargetIsAFolder()
{
    // The target name is a folder with something inside it.
    QVERIFY(QDir(home()).mkpath("target.txt/inner"));
    const auto result = TextFile::writeAll(QStringLiteral("\\target.txt"), "x");
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(QFileInfo(home() + "/target.txt/inner").isDir());
    // remove refuses a folder, and the folder is still there afterwards.
    QVERIFY(!TextFile::remove(QStringLiteral("\\target.txt")));
    QVERIFY(QFileInfo(home() + "/target.txt").isDir());
}

void TestTextFile::failedRewriteKeepsOldFile_data()
{
    // limit is the file-size cap in bytes and size is the number of characters written.
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("size");
    // A large write fails in write(); a small one only when the buffer is flushed.
    QTest::newRow("larger than the buffer") << 4096 << 100000;
    QTest::newRow("cut short at flush") << 4 << 50;
}

void TestTextFile::failedRewriteKeepsOldFile()
{
    QFETCH(int, limit);
    QFETCH(int, size);
    const QByteArray old = "Server=login.icq.com\r\nPort=5190\r\n";
    // The old settings are the bytes that must survive the failed rewrite.
    QVERIFY(FileProbe::writeBytes(home() + "/Настройки/Общие.txt", old));

    TextFile::Result result;
    {
        // Permissions do not stop root; a file-size limit does.
        FileProbe::FileSizeLimit fileSizeLimit{rlim_t(limit)};
        QVERIFY(fileSizeLimit.ok());
        result =
            TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"), QString(size, QLatin1Char('x')));
    }
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    // The target keeps the old bytes, so the new contents did not replace it in place.
    QCOMPARE(FileProbe::bytes(home() + "/Настройки/Общие.txt"), old);
    // No temporary file is left beside it.
    QCOMPARE(QDir(home() + "/Настройки").entryList(QDir::Files | QDir::Hidden), QStringList{"Общие.txt"});

    // Once the limit is gone the same write succeeds.
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"), QString(size, QLatin1Char('x'))));
    // After the cap is lifted the write goes through, and each 'x' is one byte.
    QCOMPARE(FileProbe::bytes(home() + "/Настройки/Общие.txt").size(), size);
}

void TestTextFile::failedAppendLeavesFileAsItWas_data()
{
    QTest::addColumn<int>("room"); // bytes the disk still takes
    QTest::addColumn<bool>("cached");
    // room is how far past the old size the file may grow; cached reads the file first, so the
    // layer holds what it saw before appending.
    QTest::newRow("half a line fits") << 5 << false;
    QTest::newRow("half a line fits, file read before") << 5 << true;
    QTest::newRow("nothing fits") << 0 << false;
    QTest::newRow("one byte fits") << 1 << true;
}

void TestTextFile::failedAppendLeavesFileAsItWas()
{
    QFETCH(int, room);
    QFETCH(bool, cached);
    const QString log = QStringLiteral("\\Логи\\неизвестные.txt");
    const QByteArray old = "05.03.2008 - 123 : первая\r\n";
    QVERIFY(FileProbe::writeBytes(home() + "/Логи/неизвестные.txt", old));
    if (cached)
        QCOMPARE(TextFile::readBytes(log), old);
    TextFile::Result result;
    {
        // A full disk: a write that goes past the limit is cut short, then refused.
        FileProbe::FileSizeLimit fileSizeLimit{rlim_t(old.size() + room)};
        QVERIFY(fileSizeLimit.ok());
        // The line is longer than room, so at most a part of it could land; the test requires none
        // of it to remain.
        result = TextFile::appendLine(log, QStringLiteral("05.03.2008 - 456 : вторая строка"));
    }
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    // Both the bytes on disk and readBytes must show only the old line.
    QCOMPARE(FileProbe::bytes(home() + "/Логи/неизвестные.txt"), old);
    QCOMPARE(TextFile::readBytes(log), old);

    // The next line starts a line of its own.
    QVERIFY(TextFile::appendLine(log, QStringLiteral("третья")));
    QCOMPARE(TextFile::readLines(log),
             QStringList({QStringLiteral("05.03.2008 - 123 : первая"), QStringLiteral("третья")}));
}

void TestTextFile::longAppendWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("refused");
    // before is the file's first contents: a 1251 line, a UTF-8 line, an unended line or no file.
    // refused caps the file 100000 bytes past before.
    QTest::newRow("1251") << QByteArray("a\r\n") << false << false;
    QTest::newRow("UTF-8") << QByteArray("\xD0\xB6\r\n") << true << false;
    QTest::newRow("unended") << QByteArray("a") << false << false;
    QTest::newRow("missing") << QByteArray() << false << false;
    QTest::newRow("refused midway") << QByteArray("a\r\n") << false << true;
}

// A line of megabytes is written in pieces: the bytes are those of one write, and a
// refusal midway leaves nothing of it.
void TestTextFile::longAppendWholeOrNotAtAll()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, utf8);
    QFETCH(bool, refused);
    const QString log = QStringLiteral("\\Логи\\длинный.txt");
    const QString file = home() + "/Логи/длинный.txt";
    if (!before.isEmpty())
        QVERIFY(FileProbe::writeBytes(file, before));
    QString line;
    // Each of the five pieces holds 65535 copies of U+0436, one character outside the BMP stored
    // as a surrogate pair, and an embedded CR LF followed by "^&^&". The line comes to 327715
    // UTF-16 units, far past the 100000-byte cap.
    for (int i = 0; i < 5; ++i)
        line += QString(65535, QChar(0x0436)) + QStringLiteral("\U0001F600") + QStringLiteral("\r\n^&^&");
    TextFile::Result result;
    {
        // RLIM_INFINITY lifts the cap for the rows that must succeed.
        FileProbe::FileSizeLimit fileSizeLimit{rlim_t(refused ? before.size() + 100000 : RLIM_INFINITY)};
        QVERIFY(fileSizeLimit.ok());
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot append to")));
        result = TextFile::appendLine(log, line);
    }
    QCOMPARE(result.ok, !refused);
    if (refused) {
        QCOMPARE(FileProbe::bytes(file), before);
        return;
    }
    // A CR LF is put before the line only when before holds an unended last line; an empty or
    // missing file, or one ending in LF, gets none.
    const QByteArray lineEnd = before.isEmpty() || before.endsWith('\n') ? QByteArray() : QByteArray("\r\n");
    // The line's own line ends went in as blanks: it stays one line.
    const QString written = TextFile::oneLine(line);
    // Each of the five embedded CR LF pairs becomes one blank, so the length drops by 5.
    QCOMPARE(written.size(), line.size() - 5);
    const QByteArray expected =
        before + lineEnd + (utf8 ? written.toUtf8() : Cp1251::encode(written)) + "\r\n";
    // Sizes are compared first so that a mismatch is reported as two numbers; the == checks then
    // avoid QCOMPARE dumping megabytes.
    QCOMPARE(FileProbe::bytes(file).size(), expected.size());
    QVERIFY(FileProbe::bytes(file) == expected);
    QVERIFY(TextFile::readBytes(log) == expected);
}

void TestTextFile::appendEndsUnendedLastLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QByteArray>("after");
    const QString line = QStringLiteral("b\r\n");
    // Every case runs twice, once with the file read before the append.
    for (const bool cached : {false, true}) {
        const char *read = cached ? ", read before" : "";
        // "a" plus "b\r\n": the appended text ends with a line end, so a CR LF first closes the
        // unended "a".
        QTest::addRow("unended%s", read) << QByteArray("a") << line << cached << QByteArray("a\r\nb\r\n");
        QTest::addRow("ended%s", read) << QByteArray("a\r\n") << line << cached << QByteArray("a\r\nb\r\n");
        // A bare LF or a bare CR already ends the last line, so nothing is added before "b".
        QTest::addRow("bare LF%s", read) << QByteArray("a\n") << line << cached << QByteArray("a\nb\r\n");
        QTest::addRow("bare CR%s", read) << QByteArray("a\r") << line << cached << QByteArray("a\rb\r\n");
        QTest::addRow("empty file%s", read) << QByteArray() << line << cached << QByteArray("b\r\n");
        // A trailing blank does not end a line, so a CR LF is still added after "a ".
        QTest::addRow("ends with a blank%s", read)
            << QByteArray("a ") << line << cached << QByteArray("a \r\nb\r\n");
        // A piece of a line is appended as it is.
        QTest::addRow("piece of a line%s", read)
            << QByteArray("a") << QStringLiteral("b") << cached << QByteArray("ab");
        // A caller that ends the line itself is not given a second line end.
        QTest::addRow("caller ends it%s", read)
            << QByteArray("a") << QStringLiteral("\r\nb\r\n") << cached << QByteArray("a\r\nb\r\n");
        // A file that already holds 1251 text gets the new line in 1251, after a CR LF.
        QTest::addRow("1251 nick%s", read) << QByteArray("\xcd\xe8\xea") << QStringLiteral("Ник\r\n")
                                           << cached << QByteArray("\xcd\xe8\xea\r\n\xcd\xe8\xea\r\n");
    }
}

void TestTextFile::appendEndsUnendedLastLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, appended);
    QFETCH(bool, cached);
    QFETCH(QByteArray, after);
    const QString file = QStringLiteral("\\Чат\\Кик.txt");
    if (!before.isEmpty())
        QVERIFY(FileProbe::writeBytes(home() + "/Чат/Кик.txt", before));
    if (cached)
        QCOMPARE(TextFile::readBytes(file), before);
    QVERIFY(TextFile::append(file, appended));
    QCOMPARE(FileProbe::bytes(home() + "/Чат/Кик.txt"), after);
    QCOMPARE(TextFile::readBytes(file), after);
}

void TestTextFile::handEditBetweenAppendsSeen()
{
    // The layer remembers what its last append left; an edit since then is looked at.
    const QString file = QStringLiteral("\\Статистика\\1.txt");
    const QString disk = home() + "/Статистика/1.txt";
    // After two appendLine calls, the file ends with CR LF.
    QVERIFY(TextFile::appendLine(file, QStringLiteral("один")));
    QVERIFY(TextFile::appendLine(file, QStringLiteral("два")));
    // Adds "hand" with no line end behind the layer's back, so what the layer last left no longer
    // describes the file's end.
    QVERIFY(FileProbe::writeBytes(disk, FileProbe::bytes(disk) + "hand"));
    // The layer looks at the file again, sees the unended "hand", and writes a CR LF before "три".
    QVERIFY(TextFile::appendLine(file, QStringLiteral("три")));
    QCOMPARE(FileProbe::bytes(disk),
             QByteArray("\xee\xe4\xe8\xed\r\n\xe4\xe2\xe0\r\nhand\r\n\xf2\xf0\xe8\r\n"));
    // Rewritten as UTF-8 by hand: the next line is UTF-8 too.
    QVERIFY(FileProbe::writeBytes(disk, QStringLiteral("один\r\n").toUtf8()));
    QVERIFY(TextFile::appendLine(file, QStringLiteral("два")));
    QCOMPARE(FileProbe::bytes(disk), QStringLiteral("один\r\nдва\r\n").toUtf8());
}

// Rewriting a UTF-8 file keeps UTF-8 only when the new text has letters that 1251 lacks; otherwise
// it is written in 1251. A BOM is kept, a 1251 file turns letters it lacks into '?', and a new
// file is 1251. Appends follow the encoding the file already has.
void TestTextFile::utf8FileKeepsItsLetters_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("rewrite"); // else an append
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");
    const QString foreign = QStringLiteral("Zoë Łódź ✓");
    const QByteArray utf8 = QStringLiteral("Ключ=Zoë\r\n").toUtf8();
    QTest::newRow("UTF-8 rewritten with letters 1251 lacks")
        << utf8 << true << QStringLiteral("Ключ=") + foreign + QStringLiteral("\r\n")
        << (QStringLiteral("Ключ=") + foreign + QStringLiteral("\r\n")).toUtf8();
    QTest::newRow("UTF-8 rewritten with text 1251 holds")
        << utf8 << true << QStringLiteral("Ключ=да\r\n") << QByteArray("\xca\xeb\xfe\xf7=\xe4\xe0\r\n");
    QTest::newRow("UTF-8 with a BOM keeps it") << QByteArray("\xef\xbb\xbf") + utf8 << true << foreign
                                               << QByteArray("\xef\xbb\xbf") + foreign.toUtf8();
    QTest::newRow("1251 file: letters it lacks become ?")
        << QByteArray("\xca\xeb\xfe\xf7\r\n") << true << QStringLiteral("ë") << QByteArray("?");
    QTest::newRow("new file is 1251")
        << QByteArray() << true << QStringLiteral("да") << QByteArray("\xe4\xe0");
    QTest::newRow("UTF-8 appended to in UTF-8")
        << utf8 << false << QStringLiteral("Ещё=да\r\n") << utf8 + QStringLiteral("Ещё=да\r\n").toUtf8();
    QTest::newRow("1251 appended to in 1251")
        << QByteArray("\xca\r\n") << false << QStringLiteral("да\r\n") << QByteArray("\xca\r\n\xe4\xe0\r\n");
}

void TestTextFile::utf8FileKeepsItsLetters()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, rewrite);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);
    const QString file = QStringLiteral("\\Настройки\\Общие.txt");
    if (!before.isEmpty())
        QVERIFY(FileProbe::writeBytes(home() + "/Настройки/Общие.txt", before));
    if (rewrite)
        QVERIFY(TextFile::writeAll(file, text));
    else
        QVERIFY(TextFile::append(file, text));
    QCOMPARE(FileProbe::bytes(home() + "/Настройки/Общие.txt"), after);
    // A '?' means letters were lost, so such rows do not compare the text read back.
    if (!after.contains('?'))
        QCOMPARE(TextFile::readAll(file), rewrite ? text : Storage::decode(before) + text);
}

void TestTextFile::ownerOnlyAtCreation()
{
    // OwnerOnly gives a new file mode 0600, whether it is created by writeAll, appendLine or
    // writeLines.
    QVERIFY(
        TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"), "secret", TextFile::Option::OwnerOnly));
    QCOMPARE(unixMode(home() + "/Настройки/Админ.txt"), 0600);

    QVERIFY(TextFile::appendLine(QStringLiteral("\\Настройки\\Распределение.txt"), "1:^:pw",
                                 TextFile::Option::OwnerOnly));
    QCOMPARE(unixMode(home() + "/Настройки/Распределение.txt"), 0600);

    QVERIFY(TextFile::writeLines(QStringLiteral("\\Настройки\\L.txt"), {"a"}, TextFile::Option::OwnerOnly));
    QCOMPARE(unixMode(home() + "/Настройки/L.txt"), 0600);
}

void TestTextFile::ownerOnlyOnRewriteAndAppend()
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions open = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    const QString path = home() + "/Настройки/Админ.txt";
    QVERIFY(FileProbe::writeBytes(path, "old"));
    // The file starts at 0644, so the later 0600 must come from the OwnerOnly write itself.
    QVERIFY(QFile::setPermissions(path, open));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"), "new", TextFile::Option::OwnerOnly));
    QCOMPARE(unixMode(path), 0600);
    QCOMPARE(FileProbe::bytes(path), QByteArray("new"));

    QVERIFY(QFile::setPermissions(path, open));
    // append with OwnerOnly also narrows the mode of an existing file while adding to it.
    QVERIFY(TextFile::append(QStringLiteral("\\Настройки\\Админ.txt"), "!", TextFile::Option::OwnerOnly));
    QCOMPARE(unixMode(path), 0600);
    QCOMPARE(FileProbe::bytes(path), QByteArray("new!"));
}

void TestTextFile::plainRewriteKeepsPermissions()
{
    // A new plain file gets the usual mode, 0666 less the umask.
    const mode_t mask = ::umask(022);
    QVERIFY(TextFile::writeAll(QStringLiteral("\\new.txt"), "x"));
    QVERIFY(TextFile::append(QStringLiteral("\\appended.txt"), "x"));
    ::umask(mask);
    QCOMPARE(unixMode(home() + "/new.txt"), 0644);
    QCOMPARE(unixMode(home() + "/appended.txt"), 0644);

    const QFile::Permissions open =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QString path = home() + "/a.txt";
    // The file is created by FileProbe and set to 0644; the rewrite without options must leave
    // that mode.
    QVERIFY(FileProbe::writeBytes(path, "old"));
    QVERIFY(QFile::setPermissions(path, open));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\a.txt"), "new"));
    QCOMPARE(unixMode(path), 0644);
}

void TestTextFile::removeOneFile()
{
    QVERIFY(FileProbe::writeBytes(home() + "/Выход.txt", " 1 \r\n"));
    // remove returns true only when it deletes a file; the second call finds none and returns
    // false.
    QVERIFY(TextFile::remove(QStringLiteral("\\Выход.txt")));
    QVERIFY(!QFile::exists(home() + "/Выход.txt"));
    QVERIFY(!TextFile::remove(QStringLiteral("\\Выход.txt")));
}

void TestTextFile::removeMatching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("kept");

    const QStringList rooms{"Общая.txt", "Флуд.txt", "без_точки", "a.b.c"};
    // "*.*" matches every file, even names without a dot, such as "без_точки".
    QTest::newRow("*.* takes every file") << "\\Подпрограммы\\Комнаты\\*.*" << rooms << QStringList();
    QTest::newRow("* takes every file") << "\\Подпрограммы\\Комнаты\\*" << rooms << QStringList();
    QTest::newRow("*.txt") << "\\Подпрограммы\\Комнаты\\*.txt" << rooms << QStringList{"a.b.c", "без_точки"};
    QTest::newRow("prefix*") << "\\Подпрограммы\\Сообщения_в*"
                             << QStringList{"Сообщения_в1.txt", "Сообщения_вход.txt", "Сообщения.txt",
                                            "Чат.txt"}
                             << QStringList{"Сообщения.txt", "Чат.txt"};
    // '?' stands for exactly one character: "q.txt" has none there and "q12.txt" has two, so both
    // are kept.
    QTest::newRow("question mark is one character")
        << "\\Подпрограммы\\q?.txt" << QStringList{"q1.txt", "q12.txt", "q.txt"}
        << QStringList{"q.txt", "q12.txt"};
    // Letter case is ignored for Cyrillic too: "сообщения_В*" removes "Сообщения_в1.txt".
    QTest::newRow("letter case ignored")
        << "\\Подпрограммы\\сообщения_В*" << QStringList{"Сообщения_в1.txt", "x.txt"} << QStringList{"x.txt"};
    QTest::newRow("no wildcard: one file")
        << "\\Подпрограммы\\a.txt" << QStringList{"a.txt", "a.txt2"} << QStringList{"a.txt2"};
    // '.' is literal, so "a.t*" removes "a.txt" but not "abt.txt".
    QTest::newRow("dots are literal")
        << "\\Подпрограммы\\a.t*" << QStringList{"a.txt", "abt.txt"} << QStringList{"abt.txt"};
}

void TestTextFile::removeMatching()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, files);
    QFETCH(QStringList, kept);

    // The folder part is everything before the pattern's last backslash; ProgramFolder::path turns
    // it into the on-disk folder where the files are created.
    const QString programFolder = pattern.left(pattern.lastIndexOf('\\'));
    const QString folder = ProgramFolder::path(programFolder);
    for (const QString &name : files)
        QVERIFY(FileProbe::writeBytes(folder + '/' + name, "x"));
    // removeMatching returns how many files it removed.
    const int removed = TextFile::removeMatching(pattern);
    QCOMPARE(removed, files.size() - kept.size());
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = kept;
    // Both lists are sorted so that the order of the folder listing does not matter.
    expected.sort();
    left.sort();
    QCOMPARE(left, expected);
}

void TestTextFile::removeMatchingLeavesFolders()
{
    QVERIFY(FileProbe::writeBytes(home() + "/Подпрограммы/Комнаты/a.txt", "x"));
    QVERIFY(QDir(home()).mkpath("Подпрограммы/Комнаты/sub.dir"));
    QVERIFY(FileProbe::writeBytes(home() + "/Подпрограммы/Комнаты/sub.dir/b.txt", "x"));
    // Only files directly in the folder match; the subfolder and the file inside it stay.
    QCOMPARE(TextFile::removeMatching(QStringLiteral("\\Подпрограммы\\Комнаты\\*.*")), 1);
    QVERIFY(QFileInfo(home() + "/Подпрограммы/Комнаты/sub.dir/b.txt").isFile());
    // A missing folder removes nothing and returns 0.
    QCOMPARE(TextFile::removeMatching(QStringLiteral("\\Нет\\*.*")), 0);
}

void TestTextFile::existsAndFolders()
{
    QVERIFY(!TextFile::exists(QStringLiteral("\\Разрешение.txt")));
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Разрешение.txt"), "1"));
    QVERIFY(TextFile::exists(QStringLiteral("\\Разрешение.txt")));
    // exists is true only for files and folderExists only for folders, so each is false for the
    // other kind.
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Разрешение.txt")));

    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Подпрограммы\\")));
    // A trailing backslash is accepted, and ensureFolder also succeeds when the folder already
    // exists.
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Подпрограммы\\")));
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Подпрограммы\\")));
    QVERIFY(TextFile::folderExists(QStringLiteral("\\Подпрограммы")));
    QVERIFY(!TextFile::exists(QStringLiteral("\\Подпрограммы")));
}

void TestTextFile::absolutePaths()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // Absolute wraps a path outside the home; filePath returns it unchanged, and the same codec
    // and append rules apply to it.
    const TextFile::Absolute file{other.path() + "/звук/путь.txt"};
    QCOMPARE(TextFile::filePath(file), file.path);
    QVERIFY(TextFile::writeAll(file, "Привет"));
    QCOMPARE(FileProbe::bytes(file.path), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
    QCOMPARE(TextFile::readAll(file), QStringLiteral("Привет"));
    QVERIFY(TextFile::exists(file));
    // A line appended after a last line without its line end stands on its own.
    QVERIFY(TextFile::appendLine(file, "!"));
    QCOMPARE(TextFile::readLines(file), (QStringList{"Привет", "!"}));
    // removeMatching also takes an Absolute pattern and removes the one .txt file.
    QCOMPARE(TextFile::removeMatching(TextFile::Absolute{other.path() + "/звук/*.txt"}), 1);
    QVERIFY(!TextFile::exists(file));
    // Nothing went into the program folder.
    QCOMPARE(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestTextFile::uncheckedRewriteRefusesHandEditedFiles_data()
{
    // file is a program path, with or without a leading backslash; handEdited says whether
    // isHandEdited must report it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("handEdited");
    QTest::newRow("registrations") << QStringLiteral("\\Подпрограммы\\Список_регистраций.txt") << true;
    QTest::newRow("chat members") << QStringLiteral("Подпрограммы\\Список_чата.txt") << true;
    QTest::newRow("a room's members") << QStringLiteral("\\Подпрограммы\\Комнаты\\3.txt") << true;
    QTest::newRow("an ignore list") << QStringLiteral("\\Подпрограммы\\Чат\\Игнор\\7001.txt") << true;
    QTest::newRow("activity") << QStringLiteral("\\Настройки\\Таймер_активности.txt") << true;
    QTest::newRow("a command group") << QStringLiteral("\\Команды\\Общая.txt") << true;
    QTest::newRow("the command base") << QStringLiteral("\\Команды.txt") << true;
    // A path in other letter case still counts as hand-edited.
    QTest::newRow("another case") << QStringLiteral("\\подпрограммы\\кик.txt") << true;
    QTest::newRow("command options") << QStringLiteral("\\Команды\\Настройки.txt") << false;
    QTest::newRow("general settings") << QStringLiteral("\\Настройки\\Общие.txt") << false;
    QTest::newRow("a marker") << QStringLiteral("\\Выход.txt") << false;
    QTest::newRow("a note") << QStringLiteral("\\Блокноты\\7001.txt") << false;
    // Only files directly in Комнаты count; a file one folder deeper does not.
    QTest::newRow("a room folder's deeper file")
        << QStringLiteral("\\Подпрограммы\\Комнаты\\a\\b.txt") << false;
}

// A file whose records the bot changes while the operator may edit it is never rewritten
// unchecked (his edit would be lost): the unchecked call refuses it, however it is named,
// and leaves it as it is; the checked rewrite writes it.
void TestTextFile::uncheckedRewriteRefusesHandEditedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, handEdited);
    // The file is first written through append, which works whether or not the file counts as
    // hand-edited.
    QVERIFY(TextFile::append(file, QStringLiteral("his\r\n")));
    const QByteArray before = FileProbe::bytes(TextFile::filePath(file));
    QCOMPARE(TextFile::isHandEdited(TextFile::filePath(file)), handEdited);
    {
        // While a message is handled, always.
        const TextFile::WriterScope scope(QStringLiteral("7001"));
        QCOMPARE(bool(TextFile::writeLines(file, {QStringLiteral("mine")})), !handEdited);
        QCOMPARE(FileProbe::bytes(TextFile::filePath(file)), handEdited ? before : QByteArray("mine\r\n"));
    }
    // With the switch on, the refusal also applies outside any scope.
    TextFile::refuseUncheckedHandEdits(true);
    const TextFile::Result lines = TextFile::writeLines(file, {QStringLiteral("mine")});
    QCOMPARE(lines.ok, !handEdited);
    if (handEdited) {
        QVERIFY(!lines.error.isEmpty());
        // writeAll, writeBytes and an Absolute path to the same file are refused alike, and the
        // file stays as it was.
        QVERIFY(!TextFile::writeAll(file, QStringLiteral("mine\r\n")));
        QVERIFY(!TextFile::writeBytes(file, "mine\r\n"));
        QVERIFY(!TextFile::writeBytes(TextFile::Absolute{TextFile::filePath(file)}, "mine\r\n"));
        QCOMPARE(FileProbe::bytes(TextFile::filePath(file)), before);
        // updateLines passes the file's current lines to the callback, which appends "mine";
        // returning true writes them back, so the earlier "his" is kept.
        QVERIFY(TextFile::updateLines(file, [](QStringList &all) {
            all.append(QStringLiteral("mine"));
            return true;
        }));
        QCOMPARE(FileProbe::bytes(TextFile::filePath(file)), QByteArray("his\r\nmine\r\n"));
    } else {
        QCOMPARE(FileProbe::bytes(TextFile::filePath(file)), QByteArray("mine\r\n"));
    }
    // Turned off here too, although cleanup also resets it.
    TextFile::refuseUncheckedHandEdits(false);
}

// Builds main with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
