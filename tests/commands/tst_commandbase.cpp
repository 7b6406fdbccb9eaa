// The command base files: record layout, the three edits and the lookup.
#include "commands/commandbase.h"
#include "commands/commandsettings.h"
#include "core/linetexts.h"
#include "core/programfolder.h"
#include "files/groupnumbers.h"
#include "storage/textfile.h"
#include "support/mustwrite.h"
#include "support/programhome.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace CommandBase;

namespace {
// Builds one complete record: the head line, the action line and the "====" line, each ended by
// CrLf. For example, rec("a", "1") gives "Команда: a\r\nДействие: 1\r\n====\r\n".
QString rec(const QString &name, const QString &body)
{
    return QStringLiteral("Команда: ") + name + CrLf + QStringLiteral("Действие: ") + body + CrLf +
           QStringLiteral("====") + CrLf;
}
} // namespace

class tst_CommandBase : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lookup_data();
    void lookup();
    void kinds_data();
    void kinds();
    void bodyLines();

    void addCreatesAndAppends();
    void addAfterUnendedFile();
    void changeReplacesFirstRecordOnly();
    void changeLeavesFileWhenNothingMatches_data();
    void changeLeavesFileWhenNothingMatches();
    void deleteRecords();
    void deleteLastRecordDeletesFile();
    void deleteKeepsGluedNextRecord();

    void groupFileFoundInAnyLetterCase();
    void unreadableGroupFileNeverRewritten();
    void unusableGroupNames_data();
    void unusableGroupNames();

    void optionsDefaultsWritten();
    void optionsRead_data();
    void optionsRead();
    void groupOfNumberLastLineWins();
    void botInformation_data();
    void botInformation();
    void unknownReply();

private:
    // Replaced in init before every test function and every data row. Each run gets a fresh home,
    // and assigning the new pointer releases the previous one.
    std::unique_ptr<ProgramHome> m_home;
};

void tst_CommandBase::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_CommandBase::lookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("body"); // "<none>" when nothing matches

    // The longer name "приветствие" comes first, so a prefix match would wrongly hit it. The two
    // "привет" records differ only in letter case.
    const QString base = rec(QStringLiteral("приветствие"), QStringLiteral("долгое")) +
                         rec(QStringLiteral("привет"), QStringLiteral("Здравствуй!")) +
                         rec(QStringLiteral("Привет"), QStringLiteral("второй"));
    QTest::newRow("whole name, not the longer one") << base << "привет" << false << "Здравствуй!";
    QTest::newRow("no partial match") << base << "прив" << false << "<none>";
    QTest::newRow("case sensitive") << base << "ПРИВЕТ" << false << "<none>";
    // With the upper-case option, "ПРИВЕТ" matches both "привет" and "Привет", and the earlier
    // record in the file is returned.
    QTest::newRow("upper case option, first wins") << base << "ПРИВЕТ" << true << "Здравствуй!";
    QTest::newRow("ё upper-cased") << rec("ёлка", "зелёная") << "ЁЛКА" << true << "зелёная";
    QTest::newRow("multi-line body") << rec("a", "one\r\ntwo") << "a" << false << "one\r\ntwo";
    // The terminator is recognised even when glued to the end of the action text, with no CR LF
    // before it. This is the layout that a change writes.
    QTest::newRow("body glued to terminator")
        << QStringLiteral("Команда: a\r\nДействие: x====\r\n") << "a" << false << "x";
    // A head line inside a body belongs to that body. The lookup for "b" skips it and reaches the
    // real record after it.
    QTest::newRow("head inside a body is no record")
        << rec("a", "Команда: b\r\nтекст") + rec("b", "настоящий") << "b" << false << "настоящий";
    QTest::newRow("head without action line")
        << QStringLiteral("Команда: a\r\nмусор\r\n") + rec("a", "ok") << "a" << false << "ok";
    // A record without a "====" line is never found, even though its head and action lines are
    // complete.
    QTest::newRow("unterminated record")
        << QStringLiteral("Команда: a\r\nДействие: x\r\n") << "a" << false << "<none>";
    QTest::newRow("empty body") << QStringLiteral("Команда: a\r\nДействие: \r\n====\r\n") << "a" << false
                                << "";
    QTest::newRow("empty file") << QString() << "a" << false << "<none>";
}

void tst_CommandBase::lookup()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, upper);
    QFETCH(QString, body);
    const std::optional<QString> found = findBody(text, name, upper);
    QCOMPARE(found.value_or(QStringLiteral("<none>")), body);
}

void tst_CommandBase::kinds_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<AnswerKind>("kind");
    // Each marker line must be the body's whole first line with this exact letter case and
    // quoting. Any blank around it, other quoted text or a leading line break makes the body plain
    // Text.
    QTest::newRow("text") << "просто текст" << AnswerKind::Text;
    QTest::newRow("file") << "'Ответ из файла'\r\nf.txt" << AnswerKind::File;
    QTest::newRow("download") << "'Ответ из файла, скаченного из интернета'\r\nhttp://x"
                              << AnswerKind::Download;
    QTest::newRow("program") << "'Ответ из файла, генерирующегося программой'\r\np\r\n1\r\no"
                             << AnswerKind::Program;
    QTest::newRow("random") << "'Случайный ответ'\r\nТип: 2" << AnswerKind::Random;
    QTest::newRow("other case is text") << "'ответ из файла'\r\nf.txt" << AnswerKind::Text;
    QTest::newRow("blank after is text") << "'Ответ из файла' \r\nf.txt" << AnswerKind::Text;
    QTest::newRow("blank before is text") << " 'Ответ из файла'\r\nf.txt" << AnswerKind::Text;
    // A marker with no further lines still sets the kind.
    QTest::newRow("kind alone") << "'Случайный ответ'" << AnswerKind::Random;
    QTest::newRow("quoted text") << "'привет'\r\n'Ответ из файла'" << AnswerKind::Text;
    QTest::newRow("line break first") << "\r\n'Ответ из файла'" << AnswerKind::Text;
    QTest::newRow("empty") << "" << AnswerKind::Text;
}

void tst_CommandBase::kinds()
{
    QFETCH(QString, body);
    QFETCH(AnswerKind, kind);
    QCOMPARE(kindOf(body), kind);
}

void tst_CommandBase::bodyLines()
{
    const QString body =
        QStringLiteral("'Ответ из файла, генерирующегося программой'\r\nprog a\r\n5\r\nout.txt");
    QCOMPARE(bodyLine(body, 2), QStringLiteral("prog a"));
    QCOMPARE(bodyLine(body, 3), QStringLiteral("5"));
    QCOMPARE(bodyLine(body, 4), QStringLiteral("out.txt"));
    QCOMPARE(bodyLine(body, 5), QString());
    QCOMPARE(bodyLine(body, 0), QString());
}

void tst_CommandBase::addCreatesAndAppends()
{
    const QString path = QStringLiteral("\\Команды\\Группа.txt");
    // The group file does not exist yet, so the add creates it. A multi-line body is written with
    // CR LF before the terminator.
    QVERIFY(addCommandRecord(QStringLiteral("Группа"), QStringLiteral("a"),
                             QStringLiteral("'Ответ из файла'\r\nf.txt")));
    const QString one = QStringLiteral("Команда: a\r\nДействие: 'Ответ из файла'\r\nf.txt\r\n====\r\n");
    QCOMPARE(TextFile::readAll(path), one);
    // A second record with an existing name is appended and not refused.
    QVERIFY(addCommandRecord(QStringLiteral("Группа"), QStringLiteral("a"), QStringLiteral("второй")));
    QCOMPARE(TextFile::readAll(path), one + rec("a", "второй"));
    // A second record of the same name: readers keep taking the first.
    QCOMPARE(findBody(TextFile::readAll(path), QStringLiteral("a")).value(),
             QStringLiteral("'Ответ из файла'\r\nf.txt"));
}

void tst_CommandBase::addAfterUnendedFile()
{
    // addRecord adds no line break after text that lacks one. The new head ends up glued to
    // "хвост", and the test pins that behaviour.
    QCOMPARE(addRecord(QStringLiteral("хвост"), QStringLiteral("a"), QStringLiteral("b")),
             QStringLiteral("хвостКоманда: a\r\nДействие: b\r\n====\r\n"));
}

void tst_CommandBase::changeReplacesFirstRecordOnly()
{
    const QString group = QStringLiteral("g");
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\g.txt"),
                                 rec("привет", "длинный") + rec("при", "T") + rec("при", "второй")));
    // Only the first record named exactly "при" is changed. "привет", although it starts with
    // "при", and the later "при" both stay as they were.
    QVERIFY(changeCommandRecord(group, QStringLiteral("при"), QStringLiteral("U")));
    // The changed record is written as "Действие: U====" with no CR LF before the terminator, and
    // the whole file gains one CrLf at its end.
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Команды\\g.txt")),
             rec("привет", "длинный") + QStringLiteral("Команда: при\r\nДействие: U====\r\n") +
                 rec("при", "второй") + CrLf);
    QCOMPARE(findBody(TextFile::readAll(QStringLiteral("\\Команды\\g.txt")), QStringLiteral("при")).value(),
             QStringLiteral("U"));
}

void tst_CommandBase::changeLeavesFileWhenNothingMatches_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("no such name") << rec("другая", "x");
    QTest::newRow("only a longer name") << rec("привет", "x");
    QTest::newRow("unterminated") << QStringLiteral("Команда: при\r\nДействие: x\r\n");
    QTest::newRow("empty") << QString();
}

void tst_CommandBase::changeLeavesFileWhenNothingMatches()
{
    QFETCH(QString, content);
    const QString path = QStringLiteral("\\Команды\\g.txt");
    // The empty row leaves the file unwritten, so it checks that a missing file stays missing
    // after both edits.
    if (!content.isEmpty())
        mustWrite(TextFile::writeAll(path, content));
    QVERIFY(!changeCommandRecord(QStringLiteral("g"), QStringLiteral("при"), QStringLiteral("U")));
    QVERIFY(!deleteCommandRecord(QStringLiteral("g"), QStringLiteral("при")));
    QCOMPARE(TextFile::readAll(path), content);
    QCOMPARE(TextFile::exists(path), !content.isEmpty());
}

void tst_CommandBase::deleteRecords()
{
    const QString path = QStringLiteral("\\Команды\\g.txt");
    mustWrite(TextFile::writeAll(path, rec("a", "1") + rec("ab", "2") + rec("a", "3")));
    QVERIFY(deleteCommandRecord(QStringLiteral("g"), QStringLiteral("a")));
    // Only the first exact "a" goes; "ab" and the later "a" stay. As with a change, the file gains
    // a trailing CrLf.
    QCOMPARE(TextFile::readAll(path), rec("ab", "2") + rec("a", "3") + CrLf);
}

void tst_CommandBase::deleteLastRecordDeletesFile()
{
    const QString path = QStringLiteral("\\Команды\\g.txt");
    mustWrite(TextFile::writeAll(path, rec("a", "1")));
    QVERIFY(deleteCommandRecord(QStringLiteral("g"), QStringLiteral("a")));
    // Removing the only record deletes the file instead of leaving it empty.
    QVERIFY(!TextFile::exists(path));

    // Empty lines left by earlier edits keep the file.
    mustWrite(TextFile::writeAll(path, rec("a", "1") + CrLf));
    QVERIFY(deleteCommandRecord(QStringLiteral("g"), QStringLiteral("a")));
    // The CrLf left after the record plus the one every edit appends give CrLf + CrLf. Because
    // that is not empty, the file is kept.
    QCOMPARE(TextFile::readAll(path), CrLf + CrLf);
}

void tst_CommandBase::deleteKeepsGluedNextRecord()
{
    const QString text =
        QStringLiteral("Команда: a\r\nДействие: 1\r\n====Команда: b\r\nДействие: 2\r\n====\r\n");
    // The removal ends at the "====" and not at the next line end. The head glued to the
    // terminator therefore survives as a whole record b.
    QCOMPARE(removeRecord(text, QStringLiteral("a")).value(), rec("b", "2") + CrLf);
}

void tst_CommandBase::groupFileFoundInAnyLetterCase()
{
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\ДРУЗЬЯ.txt"), rec("a", "b")));
    // An existing file is found whatever the letter case of its name, while a new group gets the
    // path spelled as it was asked for.
    QCOMPARE(groupFilePath(QStringLiteral("Друзья")), QStringLiteral("\\Команды\\ДРУЗЬЯ.txt"));
    QCOMPARE(groupFilePath(QStringLiteral("Новая")), QStringLiteral("\\Команды\\Новая.txt"));

    // The writers take the file the readers read: no second file hides the first.
    QVERIFY(addCommandRecord(QStringLiteral("Друзья"), QStringLiteral("c"), QStringLiteral("d")));
    QVERIFY(!TextFile::exists(QStringLiteral("\\Команды\\Друзья.txt")));
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Команды\\ДРУЗЬЯ.txt")), rec("a", "b") + rec("c", "d"));
    QVERIFY(changeCommandRecord(QStringLiteral("Друзья"), QStringLiteral("c"), QStringLiteral("e")));
    QVERIFY(deleteCommandRecord(QStringLiteral("Друзья"), QStringLiteral("a")));
    // After the change and the delete, only c remains, in the glued change layout. It is followed
    // by one CrLf from each of the two edits.
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Команды\\ДРУЗЬЯ.txt")),
             QStringLiteral("Команда: c\r\nДействие: e====\r\n\r\n\r\n"));
    QVERIFY(!TextFile::exists(QStringLiteral("\\Команды\\Друзья.txt")));
}

void tst_CommandBase::unreadableGroupFileNeverRewritten()
{
    // A folder where the group's file should be: it exists, but reads as nothing.
    QVERIFY(QDir().mkpath(TextFile::filePath(QStringLiteral("\\Команды\\Занята.txt"))));
    // Since the path exists but cannot be read as text, none of the three edits replaces it, and
    // the directory is still there afterwards.
    QVERIFY(!addCommandRecord(QStringLiteral("Занята"), QStringLiteral("a"), QStringLiteral("b")));
    QVERIFY(!changeCommandRecord(QStringLiteral("Занята"), QStringLiteral("a"), QStringLiteral("b")));
    QVERIFY(!deleteCommandRecord(QStringLiteral("Занята"), QStringLiteral("a")));
    QVERIFY(QFileInfo(TextFile::filePath(QStringLiteral("\\Команды\\Занята.txt"))).isDir());
}

void tst_CommandBase::unusableGroupNames_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("empty") << "";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("slash") << "../x";
    QTest::newRow("backslash") << "a\\b";
    // Besides names that are empty or form path parts, the names of the base's own files are
    // refused, even when written in another letter case.
    QTest::newRow("options file") << "Настройки";
    QTest::newRow("signature file, other case") << "подпись";
    QTest::newRow("additional commands") << "Добавочные";
    QTest::newRow("unknown reply") << "Ответ на неизвестную команду";
}

void tst_CommandBase::unusableGroupNames()
{
    QFETCH(QString, group);
    QVERIFY(!isUsableGroupName(group));
    // An unusable name yields no path at all, so no writer can form one from it.
    QCOMPARE(groupFilePath(group), QString());
    QVERIFY(!addCommandRecord(group, QStringLiteral("a"), QStringLiteral("b")));
}

void tst_CommandBase::optionsDefaultsWritten()
{
    // Loading without a file gives the defaults and writes them as "0\r\n2\r\n1\r\n". The joint
    // option, when off, is stored as 2 rather than 0.
    const CommandOptions options = CommandOptions::load();
    QCOMPARE(options.upperCase, false);
    QCOMPARE(options.joint, false);
    QCOMPARE(options.trim, true);
    QCOMPARE(TextFile::readAll(CommandOptions::FilePath), QStringLiteral("0\r\n2\r\n1\r\n"));
}

void tst_CommandBase::optionsRead_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("joint");
    QTest::addColumn<bool>("trim");
    // The lines hold, in order, the upper-case, joint and trim options, and blanks around the
    // digits are accepted.
    QTest::newRow("all on, printed numbers") << " 1 \r\n 1 \r\n 1 \r\n" << true << true << true;
    QTest::newRow("all off") << "0\r\n2\r\n0\r\n" << false << false << false;
    // A missing line reads as off. Trim is therefore off here, even though its default when no
    // file exists is on.
    QTest::newRow("missing lines") << "1\r\n" << true << false << false;
}

void tst_CommandBase::optionsRead()
{
    QFETCH(QString, content);
    mustWrite(TextFile::writeAll(CommandOptions::FilePath, content));
    const CommandOptions options = CommandOptions::load();
    QFETCH(bool, upper);
    QFETCH(bool, joint);
    QFETCH(bool, trim);
    QCOMPARE(options.upperCase, upper);
    QCOMPARE(options.joint, joint);
    QCOMPARE(options.trim, trim);
}

void tst_CommandBase::groupOfNumberLastLineWins()
{
    mustWrite(
        TextFile::writeLines(GroupNumbers::FilePath,
                             {QStringLiteral("123:Первая"), QStringLiteral("1234:Чужая"),
                              QStringLiteral("без двоеточия"), QStringLiteral("123:Вторая:с:двоеточиями")}));
    // Matching is on the whole number, so "1234" is ignored, and the last matching line wins. Only
    // the first colon splits the line, which keeps the later colons in the group name.
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("123")), QStringLiteral("Вторая:с:двоеточиями"));
    QCOMPARE(GroupNumbers::groupOf(QStringLiteral("12")), QString());
}

void tst_CommandBase::botInformation_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("answer");
    // The first line switches the answer on or off, and the rest is the text. The final CR LF is
    // dropped.
    QTest::newRow("on") << "1\r\nБот\r\nверсии 1\r\n"
                        << "Бот\r\nверсии 1";
    // Empty lines before the text are dropped, but empty lines inside it are kept.
    QTest::newRow("leading empty lines dropped") << " 1 \r\n\r\n\r\nБот\r\n\r\nконец"
                                                 << "Бот\r\n\r\nконец";
    QTest::newRow("off") << "0\r\nБот\r\n"
                         << "";
    QTest::newRow("missing") << ""
                             << "";
}

void tst_CommandBase::botInformation()
{
    QFETCH(QString, content);
    QFETCH(QString, answer);
    if (!content.isEmpty())
        mustWrite(TextFile::writeAll(BotInformation::FilePath, content));
    QCOMPARE(BotInformation::answer(), answer);
}

void tst_CommandBase::unknownReply()
{
    // Without a file, the reply is the built-in text. With a file, the reply is its whole content,
    // final CR LF included.
    QCOMPARE(UnknownCommand::replyText(),
             QStringLiteral("Извините, но такой команды нет. Обратитесь к администратору."));
    mustWrite(TextFile::writeAll(UnknownCommand::FilePath, QStringLiteral("Нет такой.\r\nСовсем.\r\n")));
    QCOMPARE(UnknownCommand::replyText(), QStringLiteral("Нет такой.\r\nСовсем.\r\n"));
}

// The GUI-less main is enough here, since only files and strings are tested.
QTEST_GUILESS_MAIN(tst_CommandBase)
#include "tst_commandbase.moc"
