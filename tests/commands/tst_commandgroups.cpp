// The group list, the numbers of the groups and the per-group folders, without the windows.
#include "commands/commandgroups.h"
#include "storage/textfile.h"
#include "support/commandrecords.h"
#include "support/filemode.h"
#include "support/homefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using CommandEditor::Outcome;
using CommandEditor::Result;
using CommandGroups::NameRefusal;
using CommandImport::Refusal;

Q_DECLARE_METATYPE(CommandGroups::NameRefusal)

namespace {
// Expected content of any file that a test requires to be absent, as after the last group or
// number has been removed.
const QByteArray Missing("<missing>");
// Group names, one per line, each ending in CRLF; the path is relative to the test home.
const QString Groups = QStringLiteral("Группы/Все группы.txt");
// Lines of the form "number:group", as written by addNumber.
const QString Numbers = QStringLiteral("Группы/Номера.txt");
} // namespace

// Drives CommandGroups and CommandImport against real files under the fixture's home, so each slot
// starts from an empty home that init() builds and cleanup() tears down.
class tst_CommandGroups : public HomeFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupsInFileOrder();
    void nameRefusals_data();
    void nameRefusals();
    void addAppendsAndMakesFolders();
    void addNotEncodableNothingWritten();
    void addUnreadableListNotRewritten();
    void addRefusedWriteReported();
    void removeDropsEveryLineOfTheGroup();
    void removeLastGroupTakesTheFolder();
    void removeRefusedWriteReported();
    void numbersAddedAndRemoved();
    void numberRefusedWriteReported();

    void indexListed();
    void indexOfUnusableNames();
    void prepareRefusals();
    void copyIntoNewIndex();
    void copyOfListedCommandReplacesItsFile();
    void copyReadBeforeTheQuestion();
    void copyUnreadableIndex();
    void copyRefusedWriteLeavesIndex();
};

void tst_CommandGroups::init()
{
    // A new home for every slot keeps files written by one test from changing what the next one
    // reads.
    setUpHome();
}

void tst_CommandGroups::cleanup()
{
    tearDownHome();
}

void tst_CommandGroups::groupsInFileOrder()
{
    // A missing list reads as no groups, not as an error.
    QCOMPARE(CommandGroups::groups(), QStringList());
    // The file order puts Б before А, with an empty line between them, and a name holding a colon
    // and spaces.
    QVERIFY(write(Groups, cp("Б\r\n\r\nА\r\nС пробелом: и двоеточием\r\n")));
    // The empty line is skipped, the order is kept (not sorted), and the colon and spaces stay
    // part of the name.
    QCOMPARE(CommandGroups::groups(), (QStringList{"Б", "А", "С пробелом: и двоеточием"}));
}

void tst_CommandGroups::nameRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameRefusal>("refusal");
    QTest::newRow("usable") << "Друзья" << NameRefusal::None;
    QTest::newRow("other letter case") << "общая" << NameRefusal::None;
    QTest::newRow("empty") << "" << NameRefusal::Empty;
    QTest::newRow("built-in") << "Общая" << NameRefusal::BuiltIn;
    QTest::newRow("slash") << "a/b" << NameRefusal::Unusable;
    QTest::newRow("backslash") << "..\\x" << NameRefusal::Unusable;
    QTest::newRow("dot dot") << ".." << NameRefusal::Unusable;
    QTest::newRow("control character") << "a\tb" << NameRefusal::Unusable;
    QTest::newRow("line break") << "a\r\nb" << NameRefusal::Unusable;
    QTest::newRow("side file") << "настройки" << NameRefusal::Unusable;
}

void tst_CommandGroups::nameRefusals()
{
    QFETCH(QString, name);
    QFETCH(NameRefusal, refusal);
    // refusalOf and add must agree. Any refusal other than None makes add report BadName and leave
    // the list byte-identical. An accepted name is appended with CRLF, so "Друзья" turns "А\r\n"
    // into "А\r\nДрузья\r\n".
    QCOMPARE(CommandGroups::refusalOf(name), refusal);
    QVERIFY(write(Groups, cp("А\r\n")));
    const Result added = CommandGroups::add(name);
    QCOMPARE(added.outcome, refusal == NameRefusal::None ? Outcome::Done : Outcome::BadName);
    QCOMPARE(bytes(Groups), refusal == NameRefusal::None ? cp("А\r\n") + cp(name) + "\r\n" : cp("А\r\n"));
}

void tst_CommandGroups::addAppendsAndMakesFolders()
{
    // Starting from an empty home, add creates the list file itself.
    QVERIFY(CommandGroups::add("Друзья"));
    QVERIFY(CommandGroups::add("Враги"));
    QCOMPARE(bytes(Groups), cp("Друзья\r\nВраги\r\n"));
    // Adding a group also creates the Команды folder, but no command file for the group, as the
    // next check shows.
    QVERIFY(QFileInfo(path("Команды")).isDir());
    QCOMPARE(bytes("Команды/Друзья.txt"), Missing);
    QCOMPARE(CommandGroups::groups(), (QStringList{"Друзья", "Враги"}));
}

void tst_CommandGroups::addNotEncodableNothingWritten()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    // A name outside the file's character set is refused with NotEncodable before anything is
    // written, so the list stays "А\r\n".
    QCOMPARE(CommandGroups::add("日本").outcome, Outcome::NotEncodable);
    QCOMPARE(bytes(Groups), cp("А\r\n"));
}

void tst_CommandGroups::addUnreadableListNotRewritten()
{
    QVERIFY(QDir().mkpath(path("Группы")));
    // A pipe cannot be read without blocking: it is unreadable, and never written.
    QCOMPARE(::mkfifo(QFile::encodeName(path(Groups)).constData(), 0600), 0);
    // The pipe at the list path makes add stop at the read, reporting Unreadable with the list's
    // full path.
    const Result added = CommandGroups::add("Друзья");
    QCOMPARE(added.outcome, Outcome::Unreadable);
    QCOMPARE(added.path, path(Groups));
    // remove refuses the same way.
    QCOMPARE(CommandGroups::remove("Друзья").outcome, Outcome::Unreadable);
    // The path is still not a regular file, so neither call replaced the pipe with a fresh list.
    QVERIFY(!QFileInfo(path(Groups)).isFile());
}

void tst_CommandGroups::addRefusedWriteReported()
{
    // A folder where the group list should be: the append cannot go there.
    QVERIFY(QDir().mkpath(path(Groups)));
    const Result added = CommandGroups::add("Друзья");
    QCOMPARE(added.outcome, Outcome::WriteFailed);
    // The user-facing message is the fixed prefix, a newline, and the full path of the file that
    // could not be written.
    QCOMPARE(CommandEditor::messageFor(added).text, "Не удалось записать файл:\n" + path(Groups));
    QCOMPARE(CommandGroups::groups(), QStringList());
}

void tst_CommandGroups::removeDropsEveryLineOfTheGroup()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\nА\r\nВ\r\n")));
    QVERIFY(write(Numbers, cp("1:А\r\n")));
    QVERIFY(write("Команды/А.txt", rec("привет", "'Текст'\r\nздравствуй")));
    // Every line equal to А goes, including the duplicate.
    QVERIFY(CommandGroups::remove("А"));
    QCOMPARE(bytes(Groups), cp("Б\r\nВ\r\n"));
    // Removing a group that is not listed still succeeds and leaves the list unchanged.
    QVERIFY(CommandGroups::remove("нет такой"));
    QCOMPARE(bytes(Groups), cp("Б\r\nВ\r\n"));
    // The group's command file and its numbers stay.
    QCOMPARE(bytes(Numbers), cp("1:А\r\n"));
    QCOMPARE(bytes("Команды/А.txt"), rec("привет", "'Текст'\r\nздравствуй"));
}

void tst_CommandGroups::removeLastGroupTakesTheFolder()
{
    QVERIFY(write(Groups, cp("А\r\n")));
    QVERIFY(write(Numbers, cp("1:А\r\n")));
    // Once the list would be empty, the file is deleted rather than left empty.
    QVERIFY(CommandGroups::remove("А"));
    QCOMPARE(bytes(Groups), Missing);
    QVERIFY(QFileInfo(path("Группы")).isDir()); // the numbers file is still there

    // Once the numbers file is gone, the Группы folder holds nothing more after the last group, so
    // remove takes the folder too.
    QVERIFY(QFile::remove(path(Numbers)));
    QVERIFY(write(Groups, cp("Б\r\n")));
    QVERIFY(CommandGroups::remove("Б"));
    QVERIFY(!QFileInfo::exists(path("Группы")));
    // Nothing to remove: nothing fails.
    QVERIFY(CommandGroups::remove("Б"));
}

void tst_CommandGroups::removeRefusedWriteReported()
{
    QVERIFY(write(Groups, cp("А\r\nБ\r\n")));
    QCOMPARE(CommandGroups::groups(), (QStringList{"А", "Б"}));
    Result removed;
    {
        // The guard stops new files from being created while it is in scope. The test expects
        // remove to need a new file for its rewrite, so the call reports WriteFailed.
        const FileProbe::NoNewFiles noFiles;
        // Checked so that the test cannot pass merely because the guard had no effect.
        QVERIFY(noFiles.active());
        removed = CommandGroups::remove("А");
    }
    QCOMPARE(removed.outcome, Outcome::WriteFailed);
    QCOMPARE(removed.path, path(Groups));
    // The failed rewrite left the old list in place, including the group it was asked to drop.
    QCOMPARE(bytes(Groups), cp("А\r\nБ\r\n"));
}

void tst_CommandGroups::numbersAddedAndRemoved()
{
    QVERIFY(write(Numbers, cp("1:Б\r\n123:А\r\n")));
    QCOMPARE(CommandGroups::numbersOf("А"), QStringList{"123"});
    QString stored;
    // Blanks around the number are trimmed before it is stored, and the stored form is handed back
    // through the pointer.
    QVERIFY(CommandGroups::addNumber(" 555 ", "А", &stored));
    QCOMPARE(stored, QStringLiteral("555"));
    QCOMPARE(bytes(Numbers), cp("1:Б\r\n123:А\r\n555:А\r\n"));
    // Anything other than digits, including a colon that would break the "number:group" form, is
    // refused with BadName and leaves the file unchanged.
    QCOMPARE(CommandGroups::addNumber("12a", "А").outcome, Outcome::BadName);
    QCOMPARE(CommandGroups::addNumber("12:Б", "А").outcome, Outcome::BadName);
    QCOMPARE(bytes(Numbers), cp("1:Б\r\n123:А\r\n555:А\r\n"));
    // Adding a number already given to another group is accepted.
    QVERIFY(CommandGroups::addNumber("123", "Б"));
    // After this call no line for 123 remains, whichever group it had been given.
    QVERIFY(CommandGroups::removeNumber("123"));
    QCOMPARE(bytes(Numbers), cp("1:Б\r\n555:А\r\n"));
    QVERIFY(CommandGroups::removeNumber("1"));
    QVERIFY(CommandGroups::removeNumber("555"));
    // Removing the last number deletes the file.
    QCOMPARE(bytes(Numbers), Missing);
    QCOMPARE(CommandGroups::numbersOf("А"), QStringList());
}

void tst_CommandGroups::numberRefusedWriteReported()
{
    QVERIFY(QDir().mkpath(path("Группы")));
    // A pipe in place of the numbers file.
    QCOMPARE(::mkfifo(QFile::encodeName(path(Numbers)).constData(), 0600), 0);
    QString stored = QStringLiteral("unchanged");
    const Result added = CommandGroups::addNumber("555", "А", &stored);
    // Unlike the group list, a pipe here is reported as WriteFailed, not Unreadable, and the path
    // names the numbers file.
    QCOMPARE(added.outcome, Outcome::WriteFailed);
    QCOMPARE(added.path, path(Numbers));
    // On failure the out-parameter is left untouched.
    QCOMPARE(stored, QStringLiteral("unchanged"));
    QCOMPARE(CommandGroups::removeNumber("555").outcome, Outcome::WriteFailed);
    // removeNumber fails the same way, and the pipe is still there rather than a rewritten file.
    QVERIFY(!QFileInfo(path(Numbers)).isFile());
}

void tst_CommandGroups::indexListed()
{
    // A group with no index file lists no commands.
    QCOMPARE(CommandImport::commands("А"), QStringList());
    QVERIFY(write("Команды/А/Команды.txt", cp("x\r\n\r\nY\r\n")));
    // Empty lines in the index are skipped, and names keep their letter case.
    QCOMPARE(CommandImport::commands("А"), (QStringList{"x", "Y"}));
    // Both helpers give a path that starts with a backslash and uses backslashes, relative to the
    // home.
    QCOMPARE(CommandImport::indexFile("А"), QStringLiteral("\\Команды\\А\\Команды.txt"));
    QCOMPARE(CommandImport::commandFile("Общая", "x"), QStringLiteral("\\Команды\\Общая\\x.txt"));
}

void tst_CommandGroups::indexOfUnusableNames()
{
    // Names that could leave the group folder, such as "..", "../x" or one holding a tab, give an
    // empty path, and listing such a group gives no commands.
    QCOMPARE(CommandImport::indexFile(".."), QString());
    QCOMPARE(CommandImport::commandFile("А", "../x"), QString());
    QCOMPARE(CommandImport::commandFile("А", "a\tb"), QString());
    QCOMPARE(CommandImport::commands("../Группы"), QStringList());
}

void tst_CommandGroups::prepareRefusals()
{
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x\r\nнет\r\n")));
    QVERIFY(write("Команды/Общая/x.txt", cp("икс")));
    // An empty source, target or command is Incomplete, and copying into the source group itself
    // is SameGroup.
    QCOMPARE(CommandImport::prepare("Общая", "А", "").refusal, Refusal::Incomplete);
    QCOMPARE(CommandImport::prepare("", "А", "x").refusal, Refusal::Incomplete);
    QCOMPARE(CommandImport::prepare("Общая", "", "x").refusal, Refusal::Incomplete);
    QCOMPARE(CommandImport::prepare("Общая", "Общая", "x").refusal, Refusal::SameGroup);
    // "нет" is listed in the index but has no file, so listing alone does not make a source. A
    // target of ".." is also reported as NoSource, not as an unusable name.
    QCOMPARE(CommandImport::prepare("Общая", "А", "нет").refusal, Refusal::NoSource);
    QCOMPARE(CommandImport::prepare("Общая", "..", "x").refusal, Refusal::NoSource);
    const CommandImport::Copy copy = CommandImport::prepare("Общая", "А", "x");
    // On success the Copy converts to true. listed is false because А has no index naming x, and
    // content holds the source bytes read during prepare.
    QCOMPARE(copy.refusal, Refusal::None);
    QVERIFY(copy);
    QVERIFY(!copy.listed);
    QCOMPARE(copy.content, cp("икс"));
    // A refused copy writes nothing.
    QCOMPARE(CommandImport::carryOut(CommandImport::prepare("Общая", "А", "нет")).outcome, Outcome::NotFound);
    QCOMPARE(bytes("Команды/А/нет.txt"), Missing);
    QCOMPARE(bytes("Команды/А/Команды.txt"), Missing);
}

void tst_CommandGroups::copyIntoNewIndex()
{
    // Raw bytes, including a CRLF, with an explicit length of 13; they must arrive unchanged.
    QVERIFY(write("Команды/Общая/x.txt", QByteArray("\x01\xff raw\r\nbytes", 13)));
    QVERIFY(write("Команды/Общая/Y.txt", cp("игрек")));
    // An empty index exists, so the first copy appends to it rather than creating it.
    QVERIFY(write("Команды/А/Команды.txt", QByteArray()));
    QVERIFY(write("Команды/А/y.txt", cp("другая")));
    QVERIFY(CommandImport::carryOut(CommandImport::prepare("Общая", "А", "x")));
    // The copied name is appended with CRLF, then Y after it.
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("x\r\n"));
    QCOMPARE(bytes("Команды/А/x.txt"), QByteArray("\x01\xff raw\r\nbytes", 13));
    QVERIFY(CommandImport::carryOut(CommandImport::prepare("Общая", "А", "Y")));
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("x\r\nY\r\n"));
    QCOMPARE(bytes("Команды/А/Y.txt"), cp("игрек"));
    QCOMPARE(bytes("Команды/А/y.txt"), cp("другая")); // names differ in letter case
}

void tst_CommandGroups::copyOfListedCommandReplacesItsFile()
{
    QVERIFY(write("Команды/А/Команды.txt", cp("x\r\n")));
    QVERIFY(write("Команды/А/x.txt", cp("новое")));
    QVERIFY(write("Команды/Общая/Команды.txt", cp("x")));
    QVERIFY(write("Команды/Общая/x.txt", cp("старое")));
    // The copy runs from А into Общая, whose index already names x.
    const CommandImport::Copy copy = CommandImport::prepare("А", "Общая", "x");
    // listed is true because the target index already has x.
    QVERIFY(copy.listed);
    QVERIFY(CommandImport::carryOut(copy));
    // A listed command leaves the index as it was, even without a final line end; only the command
    // file is replaced.
    QCOMPARE(bytes("Команды/Общая/Команды.txt"), cp("x"));
    QCOMPARE(bytes("Команды/Общая/x.txt"), cp("новое"));
}

void tst_CommandGroups::copyReadBeforeTheQuestion()
{
    QVERIFY(write("Команды/Общая/x.txt", cp("как было")));
    // prepare reads the source now, before any question is put to the operator.
    const CommandImport::Copy copy = CommandImport::prepare("Общая", "А", "x");
    // The file changes while the operator is asked: the copy is what he chose.
    QVERIFY(write("Команды/Общая/x.txt", cp("потом")));
    QVERIFY(CommandImport::carryOut(copy));
    QCOMPARE(bytes("Команды/А/x.txt"), cp("как было"));
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("x\r\n"));
}

// Prepare returns no refusal but an unreadable target index. The Copy converts to false, and read
// carries the Unreadable outcome and the index path. carryOut repeats that outcome without writing
// the command file.
void tst_CommandGroups::copyUnreadableIndex()
{
    QVERIFY(write("Команды/Общая/x.txt", cp("икс")));
    QVERIFY(QDir().mkpath(path("Команды/А")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("Команды/А/Команды.txt")).constData(), 0600), 0);
    const CommandImport::Copy copy = CommandImport::prepare("Общая", "А", "x");
    QVERIFY(!copy);
    QCOMPARE(copy.refusal, Refusal::None);
    QCOMPARE(copy.read.outcome, Outcome::Unreadable);
    QCOMPARE(copy.read.path, path("Команды/А/Команды.txt"));
    QCOMPARE(CommandImport::carryOut(copy).outcome, Outcome::Unreadable);
    QCOMPARE(bytes("Команды/А/x.txt"), Missing);
}

void tst_CommandGroups::copyRefusedWriteLeavesIndex()
{
    QVERIFY(write("Команды/Общая/x.txt", cp("икс")));
    QVERIFY(write("Команды/А/Команды.txt", cp("y\r\n")));
    // A folder where the command's file should be: the copy cannot replace it.
    QVERIFY(QDir().mkpath(path("Команды/А/x.txt")));
    // Writing x.txt fails because a folder stands at its path, and the message names that path.
    const Result written = CommandImport::carryOut(CommandImport::prepare("Общая", "А", "x"));
    QCOMPARE(written.outcome, Outcome::WriteFailed);
    QCOMPARE(CommandEditor::messageFor(written).text,
             "Не удалось записать файл:\n" + path("Команды/А/x.txt"));
    // The index never names a file that is not there.
    QCOMPARE(bytes("Команды/А/Команды.txt"), cp("y\r\n"));
}

// The group tests need no GUI application object.
QTEST_GUILESS_MAIN(tst_CommandGroups)
#include "tst_commandgroups.moc"
