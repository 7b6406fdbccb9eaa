// The chat ban list: the line as readers cut it, the until moment, and the writers that
// append, remove by number, by nick and by a test, leaving one empty line when nothing
// remains.
#include "core/programfolder.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {
// Stands for a file that does not exist: setFile writes nothing for it, and fileText returns it
// when the file is absent, so a row can tell a missing list from an empty one.
const QString Missing = QStringLiteral("<missing>");
} // namespace

// Each slot runs inside its own fresh program folder; the _data slots feed rows to the slot of the
// same name.
class TestChatBanList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void parseLine_data();
    void parseLine();
    void untilMoment_data();
    void untilMoment();
    void add_data();
    void add();
    void isBanned_data();
    void isBanned();
    void fieldsReadBackAsWritten();
    void checksFollowEveryChange();
    void removeNumber_data();
    void removeNumber();
    void removeNickReturnsTheRemovedBans();
    void removeNickTakesTheWholeNick_data();
    void removeNickTakesTheWholeNick();
    void removeIfKeepsLinesThatDoNotParse();
    void unreadableListIsNeverRewritten();

private:
    QString fileText() const;
    void setFile(const QString &text);
    std::unique_ptr<QTemporaryDir> m_home;
};

// A new temporary folder becomes the program home, so every path such as ChatBanList::FilePath
// resolves inside it and each test starts with no lists at all.
void TestChatBanList::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    ProgramFolder::setHome(m_home->path());
}

// Storage is discarded before the folder is deleted, so nothing kept from one test's files is
// still held when the next test's folder is set.
void TestChatBanList::cleanup()
{
    Storage::discard();
    m_home.reset();
}

// Asks readState first, because reading a missing file would give text that cannot be told from an
// empty file.
QString TestChatBanList::fileText() const
{
    if (TextFile::readState(ChatBanList::FilePath) == TextFile::ReadState::Missing)
        return Missing;
    return TextFile::readAll(ChatBanList::FilePath);
}

// With Missing nothing is written and the fresh folder leaves the file absent; any other text,
// even an empty one, creates the file. A failed QVERIFY here returns only from this helper, though
// the test is still marked failed.
void TestChatBanList::setFile(const QString &text)
{
    if (text != Missing)
        QVERIFY(TextFile::writeAll(ChatBanList::FilePath, text));
}

// Lines hold nick, number, until and reason, split by ":^:"; rows with parsed false leave the
// other columns unused.
void TestChatBanList::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("reason");
    QTest::newRow("four fields") << "Вася:^:123:^:01.01.2030 10:00:00:^:флуд" << true << "Вася"
                                 << "123"
                                 << "01.01.2030 10:00:00"
                                 << "флуд";
    // Only the first three separators split the line, so every later ":^:" stays inside the
    // reason.
    QTest::newRow("reason with the separator")
        << "Вася:^:123:^:2.4.2008 15:5:07:^:мат:^:флуд" << true << "Вася"
        << "123"
        << "2.4.2008 15:5:07"
        << "мат:^:флуд";
    // A trailing separator with nothing after it gives an empty reason, the same as a missing
    // reason field.
    QTest::newRow("empty reason") << "Ник:^:7:^:1.1.2030 1:1:01:^:" << true << "Ник"
                                  << "7"
                                  << "1.1.2030 1:1:01"
                                  << "";
    QTest::newRow("no reason field") << "Ник:^:7:^:1.1.2030 1:1:01" << true << "Ник"
                                     << "7"
                                     << "1.1.2030 1:1:01"
                                     << "";
    // Two fields are enough to parse; until and reason then read as empty.
    QTest::newRow("nick and number only") << "Ник:^:7" << true << "Ник"
                                          << "7"
                                          << ""
                                          << "";
    // The nick's last ":^" and the separator overlap: the number comes after the second.
    QTest::newRow("nick ending in the separator's head") << "c:^:^:123:^:1.1.2030 1:1:01:^:x" << true << "c"
                                                         << "123"
                                                         << "1.1.2030 1:1:01"
                                                         << "x";
    // Of the overlapping separators at the start, the nick is what comes before the first (here
    // nothing) and the number what follows the second.
    QTest::newRow("nick of the separator's head alone") << ":^:^:5:^:1.1.2030 1:1:01:^:x" << true << ""
                                                        << "5"
                                                        << "1.1.2030 1:1:01"
                                                        << "x";
    // A line with no ":^:" at all, the empty line included, yields no entry.
    QTest::newRow("empty line") << "" << false << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("no separator") << "Ник 7" << false << ""
                                  << ""
                                  << ""
                                  << "";
}

// The fields are compared only when a line parsed; unparsed rows stop after the has_value check.
void TestChatBanList::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    const std::optional<ChatBanList::Entry> entry = ChatBanList::parseLine(line);
    QCOMPARE(entry.has_value(), parsed);
    if (!entry)
        return;
    QTEST(entry->nick, "nick");
    QTEST(entry->number, "number");
    QTEST(entry->until, "until");
    QTEST(entry->reason, "reason");
    // QString::count counts overlapping matches, so only lines with exactly three separators are
    // sent back through formatLine. The empty-reason row qualifies and shows that formatLine keeps
    // the trailing separator; rows with fewer fields, or with extra or overlapping separators,
    // would not read back as written.
    if (line.count(QStringLiteral(":^:")) == 3)
        QCOMPARE(ChatBanList::formatLine(*entry), line);
}

// Dates are day.month.year and the time is hour:minute with optional seconds, padded or not.
void TestChatBanList::untilMoment_data()
{
    QTest::addColumn<QString>("until");
    QTest::addColumn<QDateTime>("moment"); // invalid: not read
    QTest::newRow("zero-padded") << "05.03.2008 09:05:07" << QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7));
    QTest::newRow("unpadded hour") << "05.03.2008 9:05:07" << QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7));
    QTest::newRow("computed parts") << "2.4.2008 15:5:07" << QDateTime(QDate(2008, 4, 2), QTime(15, 5, 7));
    // Minute 60 carries into the next hour (09:60:07 gives 10:00:07), and hour 24 into the next
    // day (31.12.2008 24:10 gives 1.1.2009 00:10); minute 61 and a day that does not exist are
    // refused.
    QTest::newRow("minute 60") << "05.03.2008 09:60:07" << QDateTime(QDate(2008, 3, 5), QTime(10, 0, 7));
    QTest::newRow("hour 24") << "31.12.2008 24:10:00" << QDateTime(QDate(2009, 1, 1), QTime(0, 10));
    QTest::newRow("no second") << "1.1.2030 10:00" << QDateTime(QDate(2030, 1, 1), QTime(10, 0));
    QTest::newRow("far ahead") << "5.3.3108 9:5:07" << QDateTime(QDate(3108, 3, 5), QTime(9, 5, 7));
    QTest::newRow("date only") << "05.03.2008" << QDateTime();
    QTest::newRow("impossible day") << "30.02.2008 10:00:00" << QDateTime();
    QTest::newRow("minute 61") << "05.03.2008 09:61:00" << QDateTime();
    QTest::newRow("words") << "навсегда" << QDateTime();
}

// An invalid moment in the row means untilMoment must return nothing; otherwise the moment must
// match exactly.
void TestChatBanList::untilMoment()
{
    QFETCH(QString, until);
    QFETCH(QDateTime, moment);
    const std::optional<QDateTime> read = ChatBanList::untilMoment(until);
    QCOMPARE(read.has_value(), moment.isValid());
    if (read)
        QCOMPARE(*read, moment);
}

// add() is always called with the until "30.1.2009 10:1:00", so every written line ends up like
// the line below.
void TestChatBanList::add_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("after");
    const QString line = QStringLiteral("Вася:^:123:^:30.1.2009 10:1:00:^:флуд\r\n");
    QTest::newRow("creates the file") << Missing << "Вася"
                                      << "123"
                                      << "флуд" << true << line;
    QTest::newRow("after the empty line") << "\r\n"
                                          << "Вася"
                                          << "123"
                                          << "флуд" << true << "\r\n" + line;
    // An unended last line gets its CRLF before the new line is appended, so the two never run
    // together.
    QTest::newRow("after an unended line") << "Петя:^:7:^:1.1.2030 1:1:01:^:x"
                                           << "Вася"
                                           << "123"
                                           << "флуд" << true << "Петя:^:7:^:1.1.2030 1:1:01:^:x\r\n" + line;
    // A number already listed is appended again, not refused or merged.
    QTest::newRow("same number again") << line << "Вася"
                                       << "123"
                                       << "флуд" << true << line + line;
    // Every refused row leaves the file as it was; where it was missing it stays missing.
    QTest::newRow("nick with the separator") << Missing << "Ва:^:ся"
                                             << "123"
                                             << "флуд" << false << Missing;
    QTest::newRow("reason with the separator") << Missing << "Вася"
                                               << "123"
                                               << "a:^:b" << false << Missing;
    // Whatever nick the member took, the ban holds: the checks look for the number.
    QTest::newRow("nick ending in the separator's head")
        << Missing << "Вася:^"
        << "123"
        << "флуд" << true << "Вася:^:^:123:^:30.1.2009 10:1:00:^:флуд\r\n";
    QTest::newRow("reason with a line break") << Missing << "Вася"
                                              << "123"
                                              << "a\r\nb" << false << Missing;
    QTest::newRow("number not digits") << Missing << "Вася"
                                       << "12a"
                                       << "флуд" << false << Missing;
    QTest::newRow("no number") << Missing << "Вася"
                               << ""
                               << "флуд" << false << Missing;
}

// The result's truth and an empty error text must agree, and a written ban must at once show in
// isBanned.
void TestChatBanList::add()
{
    QFETCH(QString, before);
    QFETCH(QString, nick);
    QFETCH(QString, number);
    QFETCH(QString, reason);
    QFETCH(bool, written);
    setFile(before);
    const TextFile::Result result =
        ChatBanList::add({nick, number, QStringLiteral("30.1.2009 10:1:00"), reason});
    QCOMPARE(bool(result), written);
    QCOMPARE(result.error.isEmpty(), written);
    QTEST(fileText(), "after");
    if (written)
        QVERIFY(ChatBanList::isBanned(number));
}

// isBanned searches the file's whole text for the number framed by separators, so the rows cover
// matches well outside the number field.
void TestChatBanList::isBanned_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("banned");
    // The list opens with the empty line the writers leave, and it must not hide the line after
    // it.
    const QString list = QStringLiteral("\r\nВася:^:123:^:1.1.2030 1:1:01:^:x\r\n");
    QTest::newRow("listed") << list << "123" << true;
    QTest::newRow("longer number") << list << "1234" << false;
    QTest::newRow("shorter number") << list << "12" << false;
    // The until is never checked here: a date long past still bans.
    QTest::newRow("expired until is still a ban") << "Вася:^:5:^:1.1.2000 1:1:01:^:x\r\n"
                                                  << "5" << true;
    // An empty number never counts as banned, even though the list holds separators.
    QTest::newRow("empty number") << list << "" << false;
    QTest::newRow("missing file") << Missing << "123" << false;
    // The whole text counts, as a search of ":^:<number>:^:" in it.
    QTest::newRow("overlapping separators") << ":^:^:5:^:\r\n"
                                            << "5" << true;
    // Because the search is over the raw text, a separator-framed value in the reason, in the date
    // field, or across a line end matches as a number.
    QTest::newRow("in the reason") << "Вася:^:1:^:1.1.2030 1:1:01:^:x:^:77:^:y\r\n"
                                   << "77" << true;
    QTest::newRow("across a line end") << "a:^:1\r\nb:^:2:^:\r\n"
                                       << "1\r\nb" << true;
    QTest::newRow("the date field") << list << "1.1.2030 1:1:01" << true;
    QTest::newRow("a number with separators") << ":^:1:^:2:^:\r\n"
                                              << "1:^:2" << true;
    // The first field has no separator before it, so a nick is never found as a number.
    QTest::newRow("first field alone") << list << "Вася" << false;
}

void TestChatBanList::isBanned()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    setFile(file);
    QTEST(ChatBanList::isBanned(number), "banned");
}

void TestChatBanList::fieldsReadBackAsWritten()
{
    // Whatever add() takes reads back as it was given (a nick holds no ':' when read);
    // an until ending in the head of the separator after it is refused.
    const QList<ChatBanList::Entry> entries = {
        {QStringLiteral("Вася"), QStringLiteral("123"), QStringLiteral("30.1.2009 10:1:00:^"),
         QStringLiteral("x")},
        {QStringLiteral("Вася"), QStringLiteral("123"), QStringLiteral("30.1.2009 10:1:00:"),
         QStringLiteral("x:^")},
        {QStringLiteral("Вася"), QStringLiteral("123"), QStringLiteral("30.1.2009 10:1:00"),
         QStringLiteral(":^")},
    };
    // Only the entries that refusal accepts are written and parsed back; the first, whose until
    // ends in ":^", would overlap the separator after it.
    for (const ChatBanList::Entry &entry : entries) {
        if (ChatBanList::refusal(entry).isEmpty())
            QCOMPARE(ChatBanList::parseLine(ChatBanList::formatLine(entry)), entry);
    }
    QVERIFY(!ChatBanList::refusal(entries.at(0)).isEmpty());
    QVERIFY(ChatBanList::refusal(entries.at(1)).isEmpty());
    QVERIFY(ChatBanList::refusal(entries.at(2)).isEmpty());
}

// The loop adds a new number to both lists on each round and checks it twice; the next round's
// number must not be banned yet.
void TestChatBanList::checksFollowEveryChange()
{
    // Both ban checks run for every message over what they gathered from the file; each
    // change of the file, by the program or by hand, is seen at the next check.
    QVERIFY(!ChatBanList::isBanned(QStringLiteral("123")));
    QVERIFY(!UserBlacklist::banOf(QStringLiteral("123")));
    for (int round = 0; round < 3; ++round) {
        const QString number = QString::number(123 + round);
        QVERIFY(ChatBanList::add(
            {QStringLiteral("Вася"), number, QStringLiteral("1.1.2030 1:01:01"), QStringLiteral("флуд")}));
        QVERIFY(
            TextFile::appendLine(UserBlacklist::FilePath, number + QStringLiteral(":^:01.01.2030:^:спам")));
        for (int asked = 0; asked < 2; ++asked) {
            QVERIFY(ChatBanList::isBanned(number));
            QCOMPARE(UserBlacklist::banOf(number)->reason, QStringLiteral("спам"));
        }
        QVERIFY(!ChatBanList::isBanned(QString::number(124 + round)));
        QVERIFY(!UserBlacklist::banOf(QString::number(124 + round)));
    }
    // Rewriting both files by hand drops the earlier bans at the next check, and removing the
    // files clears every ban.
    QVERIFY(TextFile::writeAll(ChatBanList::FilePath, QStringLiteral("Петя:^:9:^:1.1.2030 1:01:01:^:x\r\n")));
    QVERIFY(TextFile::writeAll(UserBlacklist::FilePath, QStringLiteral("9:^:01.01.2030:^:y\r\n")));
    QVERIFY(!ChatBanList::isBanned(QStringLiteral("123")));
    QVERIFY(!UserBlacklist::banOf(QStringLiteral("123")));
    QVERIFY(ChatBanList::isBanned(QStringLiteral("9")));
    QCOMPARE(UserBlacklist::banOf(QStringLiteral("9"))->reason, QStringLiteral("y"));
    QVERIFY(TextFile::remove(ChatBanList::FilePath));
    QVERIFY(TextFile::remove(UserBlacklist::FilePath));
    QVERIFY(!ChatBanList::isBanned(QStringLiteral("9")));
    QVERIFY(!UserBlacklist::banOf(QStringLiteral("9")));
}

// removeNumber drops every line whose number field is the whole number, reports how many went, and
// rewrites the rest.
void TestChatBanList::removeNumber_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("after");
    const QString a = QStringLiteral("Вася:^:123:^:1.1.2030 1:1:01:^:x\r\n");
    const QString b = QStringLiteral("Петя:^:456:^:1.1.2030 1:1:01:^:y\r\n");
    const QString a2 = QStringLiteral("Василий:^:123:^:2.2.2030 2:2:02:^:z\r\n");
    QTest::newRow("one of two") << a + b << "123" << 1 << b;
    QTest::newRow("every line of the number") << a + b + a2 << "123" << 2 << b;
    // When no ban is left, the file keeps a single empty line instead of being removed.
    QTest::newRow("last ban leaves one empty line") << a << "123" << 1 << "\r\n";
    // Rewriting drops the leading empty line, while a call that removes nothing leaves the file,
    // empty line included, untouched.
    QTest::newRow("leading empty line dropped") << "\r\n" + a + b << "456" << 1 << a;
    QTest::newRow("not listed: untouched") << "\r\n" + a << "999" << 0 << "\r\n" + a;
    QTest::newRow("whole number only") << a << "12" << 0 << a;
    // With no file the call still succeeds, reports zero, and creates nothing.
    QTest::newRow("missing file stays missing") << Missing << "123" << 0 << Missing;
}

// removed starts at -1, so a count that was never written cannot pass as zero.
void TestChatBanList::removeNumber()
{
    QFETCH(QString, before);
    QFETCH(QString, number);
    setFile(before);
    int removed = -1;
    QVERIFY(ChatBanList::removeNumber(number, &removed));
    QTEST(removed, "removed");
    QTEST(fileText(), "after");
}

// The nick match is case-sensitive: "вася" stays. The removed bans come back in file order, so the
// last one is number 3.
void TestChatBanList::removeNickReturnsTheRemovedBans()
{
    setFile(QStringLiteral("Вася:^:1:^:1.1.2030 1:1:01:^:x\r\nвася:^:2:^:1.1.2030 1:1:01:^:y\r\n"
                           "Вася:^:3:^:2.2.2030 2:2:02:^:z\r\n"));
    QList<ChatBanList::Entry> removed;
    QVERIFY(ChatBanList::removeNick(QStringLiteral("Вася"), &removed));
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.last().number, QStringLiteral("3"));
    QCOMPARE(fileText(), QStringLiteral("вася:^:2:^:1.1.2030 1:1:01:^:y\r\n"));
    QCOMPARE(ChatBanList::entries().size(), 1);
}

// Each row removes by one of the nicks written below; the number column names the single ban that
// must go.
void TestChatBanList::removeNickTakesTheWholeNick_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("number"); // the one ban that goes; empty: none
    QTest::newRow("ending in the separator's head") << "c:^"
                                                    << "1";
    QTest::newRow("the same nick cut at its ':'") << "c"
                                                  << "2";
    QTest::newRow("with a ':' inside") << "c:x"
                                       << "3";
    QTest::newRow("starting with ':'") << ":c"
                                       << "4";
    QTest::newRow("the part before a ':'") << ""
                                           << "5";
    QTest::newRow("ending in '^'") << "c^"
                                   << "6";
    QTest::newRow("ending in ':'") << "c:"
                                   << "7";
    QTest::newRow("a nick nobody holds") << "x"
                                         << "";
}

// Seven bans with nicks that touch the separator are added in order, numbered 1 to 7. nickField
// returns each nick whole, "c:^" included, although parseLine reads that same line as nick "c"; so
// removing "c" must take ban 2 and leave ban 1.
void TestChatBanList::removeNickTakesTheWholeNick()
{
    QFETCH(QString, nick);
    QFETCH(QString, number);
    const QStringList nicks = {"c:^", "c", "c:x", ":c", "", "c^", "c:"};
    QStringList lines;
    for (qsizetype n = 0; n < nicks.size(); ++n) {
        const ChatBanList::Entry entry{nicks.at(n), QString::number(n + 1), QStringLiteral("1.1.2030 1:1:01"),
                                       QStringLiteral("x")};
        QVERIFY(ChatBanList::add(entry));
        QCOMPARE(ChatBanList::nickField(ChatBanList::formatLine(entry)), nicks.at(n));
        lines.append(ChatBanList::formatLine(entry));
    }
    QList<ChatBanList::Entry> removed;
    QVERIFY(ChatBanList::removeNick(nick, &removed));
    // A nick that nobody holds removes nothing, and the file is not checked further.
    if (number.isEmpty()) {
        QVERIFY(removed.isEmpty());
        return;
    }
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().number, number);
    // Ban n sits at index n - 1; the others must be rewritten in their order, joined by CRLF with
    // one after the last.
    lines.removeAt(number.toInt() - 1);
    QCOMPARE(fileText(), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// removeIf hands its test only the lines that parse; "мусор" never reaches it and keeps its place.
void TestChatBanList::removeIfKeepsLinesThatDoNotParse()
{
    setFile(QStringLiteral("мусор\r\nВася:^:1:^:1.1.2000 1:1:01:^:x\r\nПетя:^:2:^:1.1.2030 1:1:01:^:y\r\n"));
    const QDateTime now(QDate(2026, 12, 10), QTime(12, 0));
    QList<ChatBanList::Entry> removed;
    QVERIFY(ChatBanList::removeIf(
        [&](const ChatBanList::Entry &entry) {
            const std::optional<QDateTime> until = ChatBanList::untilMoment(entry.until);
            // An until that cannot be read counts as not past, so such a ban is kept.
            return until && *until < now;
        },
        &removed));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().nick, QStringLiteral("Вася"));
    QCOMPARE(fileText(), QStringLiteral("мусор\r\nПетя:^:2:^:1.1.2030 1:1:01:^:y\r\n"));
}

// A FIFO stands in the list's place, a file that is there but is not a regular file.
void TestChatBanList::unreadableListIsNeverRewritten()
{
    // mkfifo creates no folders, so the folder is made first.
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Подпрограммы")));
    const QString path = TextFile::filePath(ChatBanList::FilePath);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Any warning the failed writers print is accepted, so it does not fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    QVERIFY(!ChatBanList::add({QStringLiteral("Вася"), QStringLiteral("1"), QStringLiteral("1.1.2030 1:1:01"),
                               QStringLiteral("x")}));
    QVERIFY(!ChatBanList::removeNumber(QStringLiteral("1")));
    // QFileInfo::isFile is false for a FIFO, so this holds only if neither writer replaced the
    // FIFO with a rewritten file.
    QVERIFY(QFileInfo(path).isFile() == false); // still the FIFO, not a rewritten file
}

// Builds main on a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestChatBanList)
#include "tst_chatbanlist.moc"
