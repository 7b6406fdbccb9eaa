// The chat's file owners: layouts, whole-value comparisons, empty lines, room numbers.
#include "chat/chatdelivery.h"
#include "chat/chatfilecommon.h"
#include "chat/chatignorefile.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatnicks.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatswitchfile.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "hugechatlog.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/badlinereport.h"
#include "support/filemode.h"
#include "support/mustwrite.h"
#include "support/programhome.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

// Qt Test suite for the chat's file owners. Each private slot is a test, and a slot ending in
// _data supplies named rows to the test of the same name; init() and cleanup() run around each
// test so that no file or clock setting carries over.
class tst_ChatFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roomNumbers_data();
    void roomNumbers();
    void registrationIndexFollowsTheFile();
    void switchLine_data();
    void switchLine();
    void memberLines_data();
    void memberLines();
    void memberListSkipsEmptyLinesAndGoesWhenEmpty();
    void roomFileGoesWithItsLastMember();
    void registrationsAndNicks();
    void registrationsKeepTheOperatorsEdits_data();
    void registrationsKeepTheOperatorsEdits();
    void ignoreListComparesWholeNumbers();
    void invisibleListComparesWholeLines();
    void queueLines_data();
    void queueLines();
    void queueTakenWhole();
    void queueTakenAsTheFileHoldsIt_data();
    void queueTakenAsTheFileHoldsIt();
    void queueLineRefusedByTheDiskIsNotTaken();
    void queueThatCannotBeRemovedIsNotTaken();
    void pathCharactersNeverReachAFileName();
    void statisticsCountPerDayAndInTotal();
    void statisticsKeepAWordAsItIs();
    void chatLogNewestFirst();
    void chatLogNewestReadFromTheTopOnly();
    void staffWholeFields();
    void obscenity_data();
    void obscenity();
    void autoMessageEntries_data();
    void autoMessageEntries();
    void badLineReportedOncePerVersion_data();
    void badLineReportedOncePerVersion();
    void badLinesSkipped();
    void ownWritesAreNoNews_data();
    void ownWritesAreNoNews();

private:
    // Built anew in each init() and released in cleanup(), so every test works in a home of its
    // own.
    std::unique_ptr<ProgramHome> m_dir;
    // Installed as the Clock instance in init(). The day statistics file name and the ChatLog
    // stamp checked below are derived from it.
    FixedClock m_clock;
};

void tst_ChatFiles::init()
{
    // A fresh home each time, so files written by one test are never seen by the next.
    m_dir = std::make_unique<ProgramHome>();
    // Without a usable home, none of the relative file paths below can resolve, so the test stops
    // here.
    QVERIFY(m_dir->isValid());
    // A fixed moment, so the dated file names and stamps compared further down never depend on
    // when the suite runs.
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7)));
    Clock::setInstance(&m_clock);
}

void tst_ChatFiles::cleanup()
{
    // Batched writes are flushed first, while the clock and the home still exist. Reordering these
    // steps could let a pending write land after its directory has been released.
    Storage::instance().flushAll();
    // Unhooks the fixed clock so nothing keeps reading a member of a finished test.
    Clock::setInstance(nullptr);
    m_dir.reset();
}

// Per these rows, a room number is digits with an optional sign and an optional dot or comma
// followed by more digits. Anything that could form a path, a blank, letters, a trailing separator
// or a wildcard is refused.
void tst_ChatFiles::roomNumbers_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("valid");
    QTest::newRow("common") << "0" << true;
    QTest::newRow("digits") << "12" << true;
    QTest::newRow("signed") << "-3" << true;
    QTest::newRow("plus") << "+3" << true;
    // Both decimal separators are accepted, as shown by this row and the next.
    QTest::newRow("fraction dot") << "1.5" << true;
    QTest::newRow("fraction comma") << "1,5" << true;
    QTest::newRow("empty") << "" << false;
    // Backslashes and parent folders must never be accepted, since room numbers become parts of
    // file names.
    QTest::newRow("parent folder") << "..\\..\\Настройки\\Общие" << false;
    QTest::newRow("slash") << "1/2" << false;
    QTest::newRow("blank") << "1 " << false;
    QTest::newRow("letters") << "Флуд" << false;
    // A separator with no digits after it is refused.
    QTest::newRow("dot alone") << "1." << false;
    QTest::newRow("star") << "*" << false;
}

void tst_ChatFiles::roomNumbers()
{
    QFETCH(QString, room);
    QFETCH(bool, valid);
    // The validity check and both file-path builders must agree row by row. An invalid room yields
    // an empty path, so no file name is ever built from it.
    QCOMPARE(RoomNumber::isValid(room), valid);
    QCOMPARE(RoomMembers::filePath(room).isEmpty(), !valid);
    QCOMPARE(RoomQueue::filePath(room).isEmpty(), !valid);
}

// The switch counts as on only in the padded number form. A plain "1" counts as holding one but
// does not switch the chat on, and a zero line or a missing file does neither.
void tst_ChatFiles::switchLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("holdsOne");
    QTest::newRow("number form") << QByteArray(" 1 \r\n5\r\n") << true << true;
    QTest::newRow("plain 1") << QByteArray("1\r\n5\r\n") << false << true;
    QTest::newRow("zero") << QByteArray(" 0 \r\n") << false << false;
    QTest::newRow("missing") << QByteArray() << false << false;
}

void tst_ChatFiles::switchLine()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(bool, holdsOne);
    // The "missing" row writes nothing, so the switch is read with no file at all.
    if (!file.isEmpty())
        QVERIFY(TextFile::writeBytes(ChatSwitch::FilePath, file));
    QCOMPARE(ChatSwitch::isOn(), on);
    QCOMPARE(ChatSwitch::holdsOne(), holdsOne);

    // Whatever the row left in the file, writing true produces the padded 1 and an interval line
    // of 20. The text argument does not appear in the bytes.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("abc")));
    QCOMPARE(TextFile::readBytes(ChatSwitch::FilePath), QByteArray(" 1 \r\n20\r\n"));
    QVERIFY(ChatSwitch::write(false, QString()));
    // Writing false removes the file instead of storing a zero.
    QVERIFY(!TextFile::exists(ChatSwitch::FilePath));
}

// Member lines take the form "uin - nick - room", separated by " - ". The nick may be empty, but a
// line without the separators is refused.
void tst_ChatFiles::memberLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("room");
    QTest::newRow("common room") << "123 - Вася - 0" << true << "123"
                                 << "Вася"
                                 << "0";
    QTest::newRow("room 2") << "123 - Вася - 2" << true << "123"
                            << "Вася"
                            << "2";
    // An empty nick leaves two blanks between the dashes and still parses.
    QTest::newRow("empty nick") << "123 -  - 0" << true << "123"
                                << ""
                                << "0";
    QTest::newRow("no blank") << "123" << false << ""
                              << ""
                              << "";
    QTest::newRow("empty") << "" << false << ""
                           << ""
                           << "";
}

void tst_ChatFiles::memberLines()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    const std::optional<ChatMember> member = ChatMember::parse(line);
    QCOMPARE(member.has_value(), parsed);
    // A refused line has nothing more to check.
    if (!parsed)
        return;
    QTEST(member->uin, "uin");
    QTEST(member->nick, "nick");
    QTEST(member->room, "room");
    // The parsed fields rebuild exactly the original text, so rewriting an untouched member keeps
    // its line byte for byte.
    QCOMPARE(member->line(), line);
}

void tst_ChatFiles::memberListSkipsEmptyLinesAndGoesWhenEmpty()
{
    // Empty lines are placed at the start and in the middle to show they are skipped rather than
    // ending the list.
    QVERIFY(TextFile::writeAll(ChatMemberList::FilePath,
                               QStringLiteral("\r\n1234 - Петя - 0\r\n\r\n123 - Вася - 2\r\n")));
    // An empty line ends nothing; a UIN that starts with another is another.
    QCOMPARE(ChatMemberList::find(QStringLiteral("123"))->nick, QStringLiteral("Вася"));
    // Lookup is by the whole UIN: "12" does not match "123" or "1234".
    QVERIFY(!ChatMemberList::find(QStringLiteral("12")));
    QCOMPARE(ChatMemberList::findByNick(QStringLiteral("Петя"))->uin, QStringLiteral("1234"));
    // Nick lookup is case-sensitive.
    QVERIFY(!ChatMemberList::findByNick(QStringLiteral("петя")));

    QVERIFY(ChatMemberList::setRoom(QStringLiteral("1234"), QStringLiteral("5")));
    QVERIFY(ChatMemberList::remove(QStringLiteral("123")));
    // After the room change and the removal, the rewrite holds only the remaining member, with
    // room 5 and no empty lines. It is compared as raw bytes so that the encoding and the CRLF
    // ending are checked too.
    QCOMPARE(TextFile::readBytes(ChatMemberList::FilePath), QByteArray("1234 - \xcf\xe5\xf2\xff - 5\r\n"));
    // Removing a member who is no longer listed reports false.
    QVERIFY(!ChatMemberList::remove(QStringLiteral("123")));
    QVERIFY(ChatMemberList::remove(QStringLiteral("1234")));
    // Removing the last member deletes the file instead of leaving it empty.
    QVERIFY(!TextFile::exists(ChatMemberList::FilePath));
}

void tst_ChatFiles::roomFileGoesWithItsLastMember()
{
    // The same UIN added twice succeeds both times, but the room keeps a single entry, as the
    // count below shows.
    QVERIFY(RoomMembers::add(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("a")));
    QVERIFY(RoomMembers::add(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("a")));
    QCOMPARE(RoomMembers::count(QStringLiteral("0")), 1);
    QVERIFY(RoomMembers::remove(QStringLiteral("0"), QStringLiteral("1")));
    // The room's file goes with its last member.
    QVERIFY(!TextFile::exists(RoomMembers::filePath(QStringLiteral("0"))));
    // The common room works again after it emptied.
    QVERIFY(RoomMembers::add(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("b")));
    QCOMPARE(RoomMembers::entries(QStringLiteral("0")).size(), 1);
    // Room files hold "uin nick" separated by one blank and are named by the room number.
    QCOMPARE(TextFile::readBytes(QStringLiteral("\\Подпрограммы\\Комнаты\\0.txt")), QByteArray("2 b\r\n"));
}

void tst_ChatFiles::registrationsAndNicks()
{
    // Empty lines around the one entry are dropped by the rewrite that add() makes.
    QVERIFY(TextFile::writeBytes(RegistrationList::FilePath, "\r\n111 - A\r\n\r\n"));
    QVERIFY(RegistrationList::add(Registration{QStringLiteral("222"), QStringLiteral("Вася")}));
    // The new registration is appended after the existing line, and the empty lines are gone.
    QCOMPARE(TextFile::readBytes(RegistrationList::FilePath),
             QByteArray("111 - A\r\n222 - \xc2\xe0\xf1\xff\r\n"));
    QCOMPARE(RegistrationList::findByNick(QStringLiteral("Вася"))->uin, QStringLiteral("222"));
    // A prefix of a registered UIN does not match.
    QVERIFY(!RegistrationList::find(QStringLiteral("22")));
}

// The operator's edit either comes before the bot's read (the find) or between that read and the
// bot's rewrite (the add).
void tst_ChatFiles::registrationsKeepTheOperatorsEdits_data()
{
    QTest::addColumn<bool>("afterRead"); // the edit lands between the bot's read and its write
    QTest::newRow("edit taken in by no notification yet") << false;
    QTest::newRow("edit between read and rewrite") << true;
}

void tst_ChatFiles::registrationsKeepTheOperatorsEdits()
{
    QFETCH(bool, afterRead);
    // The absolute on-disk path, needed for the POSIX calls made on the operator's side.
    const QString path = TextFile::filePath(RegistrationList::FilePath);
    QVERIFY(TextFile::writeLines(RegistrationList::FilePath, {QStringLiteral("100 - first")}));
    // Encoded for open, rename and stat. The side file sits beside the list, because an exchanging
    // rename works only within one filesystem.
    const QByteArray name = QFile::encodeName(path);
    const QByteArray edit = name + ".edit";
    // Lines of the bot's that a save of the operator's dropped: the bot renamed its rewrite
    // in between his read and his save, and his editor saved what it had read. His save
    // exchanges names, so what it replaced can be looked at.
    QSet<QString> droppedBySave;
    // Splits on CRLF and skips empty pieces. Latin-1 maps each byte to one character, so no byte
    // can fail to decode; the lines compared here are ASCII.
    const auto linesOf = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    // The operator adds a line as editors save: a new file renamed over the list. He reads
    // the disk as it is, whatever the bot has put in place by then.
    const auto operatorAdds = [&](const QString &line) {
        // The inode recorded from this descriptor identifies exactly the version the operator
        // read. After the exchange it shows whether the bot replaced the list in the meantime.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct stat read
        {
        };
        QCOMPARE(::fstat(fd, &read), 0);
        QFile list;
        // AutoCloseHandle hands the descriptor to QFile, so close() below also closes fd.
        QVERIFY(list.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        const QByteArray before = list.readAll();
        list.close();
        // The operator's new version is what he read plus his own line.
        const QByteArray bytes = before + line.toLatin1() + "\r\n";
        QFile edited(QFile::decodeName(edit));
        QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(edited.write(bytes), bytes.size());
        edited.close();
        // An atomic swap: the list's name receives the operator's file, and the side name receives
        // whatever stood at the list's name at that instant. This uses the Linux renameat2 call.
        QCOMPARE(::renameat2(AT_FDCWD, edit.constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE), 0);
        struct stat replaced
        {
        };
        // After the swap, the side name describes the version the operator's save replaced.
        QCOMPARE(::lstat(edit.constData(), &replaced), 0);
        // A different inode means the bot renamed a rewrite into place after the operator read the
        // list. Lines in that rewrite but not in his read were lost by his save, and are recorded
        // so they are not counted as missing.
        if (replaced.st_ino != read.st_ino) {
            QFile gone(QFile::decodeName(edit));
            QVERIFY(gone.open(QIODevice::ReadOnly));
            const QStringList had = linesOf(before);
            for (const QString &one : linesOf(gone.readAll())) {
                if (!had.contains(one))
                    droppedBySave.insert(one);
            }
        }
        // Clears the side name before the next round's edit.
        QCOMPARE(::unlink(edit.constData()), 0);
    };
    QStringList expected{QStringLiteral("100 - first")};
    // A burst of registrations, each in a turn of the bot, the operator editing during it,
    // while the bot's earlier rewrites may still be under way.
    for (int i = 0; i < 40; ++i) {
        const QString uin = QString::number(200 + i);
        // The operator edits in rounds 0, 3, …, 39, which is 14 edits in total.
        const bool edits = i % 3 == 0;
        // For example, i = 3 gives "903 - hand3", which cannot collide with the bot's UINs 200 to
        // 239.
        const QString operatorLine = QStringLiteral("%1 - hand%2").arg(900 + i).arg(i);
        QEventLoop loop;
        // The work runs from a zero-delay timer inside its own loop, so each registration happens
        // in a separate turn of the event loop.
        QTimer::singleShot(0, &loop, [&] {
            if (edits && !afterRead)
                operatorAdds(operatorLine);
            // This find is the bot's read that the afterRead row places the edit behind.
            QVERIFY(!RegistrationList::find(uin));
            if (edits && afterRead)
                operatorAdds(operatorLine);
            // The add must succeed even when the file changed after the read.
            QVERIFY(RegistrationList::add(Registration{uin, QStringLiteral("nick") + uin}));
            loop.quit();
        });
        loop.exec();
        if (edits)
            expected.append(operatorLine);
        expected.append(uin + QStringLiteral(" - nick") + uin);
    }
    // Waits up to 20 seconds until Storage's durable mark reaches its written mark, so the file is
    // read only after the asynchronous rewrites have settled.
    QTRY_VERIFY_WITH_TIMEOUT(Storage::durableMark() >= Storage::writtenMark(), 20000);
    // Every line of the operator's is there, and every one of the bot's but those his own
    // save dropped.
    QFile list(path);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QStringList found = linesOf(list.readAll());
    QStringList missing;
    // A line counts as missing only if it is neither in the file nor among those dropped by the
    // operator's own save.
    for (const QString &line : std::as_const(expected)) {
        if (!found.contains(line) && !droppedBySave.contains(line))
            missing.append(line);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    // No line may appear twice in the file.
    QCOMPARE(found.size(), QSet<QString>(found.begin(), found.end()).size());
    QVERIFY(found.size() + droppedBySave.size() >= expected.size());
    // The program's view agrees with the file: every line found on disk is a registration it can
    // see.
    QCOMPARE(RegistrationList::registrations().size(), found.size());
}

void tst_ChatFiles::ignoreListComparesWholeNumbers()
{
    const QString owner = QStringLiteral("777");
    QVERIFY(IgnoreList::add(owner, QStringLiteral("1234")));
    // The ignore file begins with an empty line before the first UIN.
    QCOMPARE(TextFile::readBytes(IgnoreList::filePath(owner)), QByteArray("\r\n1234\r\n"));
    QVERIFY(IgnoreList::ignores(owner, QStringLiteral("1234")));
    // Matching is by the whole UIN, so a prefix is not ignored.
    QVERIFY(!IgnoreList::ignores(owner, QStringLiteral("123")));
    // Adding an entry that is already present still reports success.
    QVERIFY(IgnoreList::add(owner, QStringLiteral("1234")));
    QVERIFY(IgnoreList::remove(owner, QStringLiteral("1234")));
    QVERIFY(!IgnoreList::ignores(owner, QStringLiteral("1234")));
    // Removing from an owner with no list reports false.
    QVERIFY(!IgnoreList::remove(QStringLiteral("888"), QStringLiteral("1")));
}

void tst_ChatFiles::invisibleListComparesWholeLines()
{
    // The leading empty line is skipped, and matching is by whole line.
    QVERIFY(TextFile::writeBytes(InvisibleList::FilePath, "\r\n12345\r\n"));
    QVERIFY(InvisibleList::contains(QStringLiteral("12345")));
    QVERIFY(!InvisibleList::contains(QStringLiteral("123")));
}

// Data lines take the form "uin:^:text", where "^&^&" in the text encodes a line break. A line
// beginning with two blanks is a notice with no sender.
void tst_ChatFiles::queueLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::newRow("data") << "123:^:9:05:07 Вася: привет" << false << "123"
                          << "9:05:07 Вася: привет";
    // On parsing, each "^&^&" becomes CRLF.
    QTest::newRow("breaks") << "123:^:Вася: a^&^&b" << false << "123"
                            << "Вася: a\r\nb";
    QTest::newRow("notice") << "  К нам присоединился: Вася" << true << ""
                            << "К нам присоединился: Вася";
    // Two leading blanks make a notice even when its text holds the separator.
    QTest::newRow("notice with separator") << "  Автоматическое сообщение: a:^:b" << true << ""
                                           << "Автоматическое сообщение: a:^:b";
}

void tst_ChatFiles::queueLines()
{
    QFETCH(QString, line);
    const std::optional<RoomQueue::Line> parsed = RoomQueue::parse(line);
    // Every row must parse.
    QVERIFY(parsed);
    QTEST(parsed->notice, "notice");
    QTEST(parsed->senderUin, "sender");
    QTEST(parsed->text, "text");
}

void tst_ChatFiles::queueTakenWhole()
{
    // Stored as sender, ":^:", then the text.
    QVERIFY(RoomQueue::appendDataLine(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("a: x")));
    // Stored with the two leading blanks that mark a notice.
    QVERIFY(RoomQueue::appendNotice(QStringLiteral("3"), QStringLiteral("n")));
    // The queue file is named by the room number.
    QCOMPARE(TextFile::readBytes(QStringLiteral("\\Подпрограммы\\Сообщения_в_группе3.txt")),
             QByteArray("1:^:a: x\r\n  n\r\n"));
    // take() returns the lines in file order and removes the file.
    QCOMPARE(RoomQueue::take(QStringLiteral("3")), (QStringList{"1:^:a: x", "  n"}));
    QVERIFY(!TextFile::exists(RoomQueue::filePath(QStringLiteral("3"))));
    // A second take of the emptied queue returns nothing.
    QVERIFY(RoomQueue::take(QStringLiteral("3")).isEmpty());
}

// What take() hands back is what the file holds, whoever wrote to it and whatever the
// queued lines held.
void tst_ChatFiles::queueTakenAsTheFileHoldsIt_data()
{
    // Each row compares what take() returns against the lines the file held.
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QByteArray>("handWritten"); // appended past the program
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("plain") << "n" << QByteArray() << QStringList{"1:^:a: x", "  n"};
    // A notice's line breaks go in as blanks: they never make queue lines of their own.
    QTest::newRow("line breaks") << "n\r\nm\rk" << QByteArray() << QStringList{"1:^:a: x", "  n m k"};
    QTest::newRow("outside 1251") << QStringLiteral("ж\u4e2d\U0001F600") << QByteArray()
                                  << QStringList{"1:^:a: x", "  ж??"};
    // Separators inside a notice are kept verbatim, because the leading blanks already mark the
    // line.
    QTest::newRow("separators") << "a:^:b^&^&c====d" << QByteArray()
                                << QStringList{"1:^:a: x", "  a:^:b^&^&c====d"};
    QTest::newRow("hand edit") << "n" << QByteArray("2:^:hand\r\n")
                               << QStringList{"1:^:a: x", "  n", "2:^:hand"};
    // A last line without a line end is still taken.
    QTest::newRow("hand edit, no line end")
        << "n" << QByteArray("2:^:hand") << QStringList{"1:^:a: x", "  n", "2:^:hand"};
}

void tst_ChatFiles::queueTakenAsTheFileHoldsIt()
{
    QFETCH(QString, notice);
    QFETCH(QByteArray, handWritten);
    const QString room = QStringLiteral("3");
    QVERIFY(RoomQueue::appendDataLine(room, QStringLiteral("1"), QStringLiteral("a: x")));
    QVERIFY(RoomQueue::appendNotice(room, notice));
    if (!handWritten.isEmpty()) {
        const QString path = TextFile::filePath(RoomQueue::filePath(room));
        // Appends bytes directly to the file, bypassing RoomQueue, as a hand edit would.
        QVERIFY(FileProbe::writeBytes(path, FileProbe::bytes(path) + handWritten));
    }
    QTEST(RoomQueue::take(room), "taken");
    QVERIFY(!TextFile::exists(RoomQueue::filePath(room)));
    // A new queue starts afresh.
    QVERIFY(RoomQueue::appendNotice(room, QStringLiteral("z")));
    QCOMPARE(RoomQueue::take(room), QStringList{"  z"});
}

void tst_ChatFiles::queueLineRefusedByTheDiskIsNotTaken()
{
    const QString room = QStringLiteral("3");
    QVERIFY(RoomQueue::appendNotice(room, QStringLiteral("a")));
    {
        // A scoped file-size limit of the current size plus 4 bytes, lifted when the block ends.
        // The 64-character notice cannot fit inside it.
        FileProbe::FileSizeLimit limit{
            rlim_t(FileProbe::bytes(TextFile::filePath(RoomQueue::filePath(room))).size() + 4)};
        QVERIFY(limit.ok());
        // The refused append logs a warning, which is declared as expected here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot append to")));
        QVERIFY(!RoomQueue::appendNotice(room, QString(64, QChar(0x0436))));
    }
    QVERIFY(RoomQueue::appendNotice(room, QStringLiteral("c")));
    // Only "a" and "c" are taken: nothing written by the refused append becomes a line of its own.
    QCOMPARE(RoomQueue::take(room), (QStringList{"  a", "  c"}));
}

// A queue the disk will not let go of is not handed out: it would be delivered again on
// every tick. It waits, lines added meanwhile included, until it can be taken.
void tst_ChatFiles::queueThatCannotBeRemovedIsNotTaken()
{
    const QString room = QStringLiteral("3");
    const QString file = TextFile::filePath(RoomQueue::filePath(room));
    QList<std::pair<Storage::Problem, QString>> reports;
    // Collects each reported problem along with its path.
    Storage::setReporter([&reports](Storage::Problem problem, const QString &path, const QString &) {
        reports.append({problem, path});
    });
    // Removal is refused only for this room's queue file.
    Storage::setRemovalRefusedForTest([file](const QString &path) { return path == file; });
    // Resets both hooks. It is called after the lambda below, so it runs even when a QVERIFY
    // returns early from the lambda.
    const auto done = [] {
        Storage::setRemovalRefusedForTest({});
        Storage::setReporter({});
    };
    // An immediately invoked lambda. A failing check leaves only the lambda, and done() still
    // restores the hooks.
    [&] {
        QVERIFY(RoomQueue::appendNotice(room, QStringLiteral("a")));
        // The file cannot be removed, so take() hands out nothing and the lines stay queued.
        QVERIFY(RoomQueue::take(room).isEmpty());
        QVERIFY(RoomQueue::appendNotice(room, QStringLiteral("b")));
        QVERIFY(RoomQueue::take(room).isEmpty());
        // The refused queue keeps its first line and the one added afterwards, in order.
        QCOMPARE(RoomQueue::lines(room), (QStringList{"  a", "  b"}));
        // Two refused takes produce a single report.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).first, Storage::Problem::Remove);
        QCOMPARE(reports.at(0).second, file);

        Storage::setRemovalRefusedForTest({});
        // Once removal is allowed, both waiting lines are taken together.
        QCOMPARE(RoomQueue::take(room), (QStringList{"  a", "  b"}));
        QVERIFY(!TextFile::exists(RoomQueue::filePath(room)));
        QVERIFY(RoomQueue::take(room).isEmpty());
        // A successful take adds no report.
        QCOMPARE(reports.size(), 1);
    }();
    done();
}

void tst_ChatFiles::pathCharactersNeverReachAFileName()
{
    const QString bad = QStringLiteral("..\\..\\Настройки\\Общие");
    QVERIFY(!RoomMembers::add(bad, QStringLiteral("1"), QStringLiteral("a")));
    QVERIFY(!RoomQueue::appendNotice(bad, QStringLiteral("x")));
    // The room list refuses an invalid number just as the member and queue owners do.
    QVERIFY(!RoomList::add(Room{bad, QStringLiteral("name")}));
    // Room 0 is the common room (see roomFileGoesWithItsLastMember), so it cannot be added as a
    // listed room.
    QVERIFY(!RoomList::add(Room{QStringLiteral("0"), QStringLiteral("name")}));
    QVERIFY(RoomList::add(Room{QStringLiteral("2"), QStringLiteral("Игры")}));
    // A number already in the list is refused even under a different name.
    QVERIFY(!RoomList::add(Room{QStringLiteral("2"), QStringLiteral("Другие")}));
    // Nothing was created at the place the bad room number would point to.
    QVERIFY(!TextFile::exists(QStringLiteral("\\Настройки\\Общие.txt")));
}

void tst_ChatFiles::statisticsCountPerDayAndInTotal()
{
    // Four totals lines, one per counter.
    QVERIFY(TextFile::writeBytes(ChatStatistics::TotalsPath, " 5 \r\n 6 \r\n 7 \r\n 8 \r\n"));
    ChatStatistics::addChatStatistic(ChatStatistics::Lines, 1);
    ChatStatistics::addChatStatistic(ChatStatistics::Lines, 1);
    ChatStatistics::addChatStatistic(ChatStatistics::Bans, -1);
    // Readers see the counts before the batch is written.
    QCOMPARE(ChatStatistics::totalValues(), (QStringList{" 5 ", " 6 ", " 6 ", " 10 "}));
    // The day file is named after the fixed clock's date and holds only today's changes: 0, 0, -1,
    // 2. A non-negative value is written with a leading blank, a negative one without, and each
    // ends with a blank.
    QCOMPARE(TextFile::readBytes(QStringLiteral("\\Подпрограммы\\Статистика_чата11.12.2026.txt")),
             QByteArray(" 0 \r\n 0 \r\n-1 \r\n 2 \r\n"));
}

void tst_ChatFiles::statisticsKeepAWordAsItIs()
{
    // The totals file holds only a word on its first line.
    QVERIFY(TextFile::writeAll(ChatStatistics::TotalsPath, QStringLiteral("много\r\n")));
    ChatStatistics::addChatStatistic(ChatStatistics::Registrations, 1);
    ChatStatistics::addChatStatistic(ChatStatistics::Joins, 1);
    Storage::instance().flushAll();
    // Only one 1 appears: the counter whose line holds the word leaves it untouched, and the
    // missing lines are filled in.
    QCOMPARE(ChatStatistics::totalValues(), (QStringList{"много", " 1 ", " 0 ", " 0 "}));
}

void tst_ChatFiles::chatLogNewestFirst()
{
    // Entries passed true also go to the history, which then holds "three" and "one" only.
    ChatLog::addChatLogEntry(QStringLiteral("one"), true);
    ChatLog::addChatLogEntry(QStringLiteral("two"), false);
    ChatLog::addChatLogEntry(QStringLiteral("three"), true);
    QCOMPARE(ChatLog::lines(), (QStringList{"three", "two", "one"}));
    QStringList history = TextFile::readLines(ChatLog::HistoryPath);
    // The history may hold empty lines, and they are removed before comparing.
    history.removeAll(QString());
    QCOMPARE(history, (QStringList{"three", "one"}));
    // Each event puts its line in front and one line end at the back, as the log always had.
    Storage::instance().flushAll();
    // The lines are stored newest first, and each of the three events added one CRLF at the back,
    // so "one" is followed by three line ends.
    QCOMPARE(FileProbe::bytes(m_dir->filePath(ChatLog::FilePath)),
             QByteArray("three\r\ntwo\r\none\r\n\r\n\r\n"));
    QVERIFY(ChatLog::clear());
    QVERIFY(ChatLog::lines().isEmpty());
    // The stamp comes from the fixed clock, with an hour that has no leading zero.
    QCOMPARE(ChatLog::stamp(), QStringLiteral("11.12.2026 9:05:07"));
}

// A log of 50 MB: its newest lines are read from the journal and the top of the file, and
// no more of the file than the reader's limit, however many lines are asked for.
void tst_ChatFiles::chatLogNewestReadFromTheTopOnly()
{
    // The n-th line of the big file. line(0) is written first, so it is the newest line in the
    // file.
    const auto line = [](int n) {
        return QStringLiteral("11.12.2026 9:00:00 1001 - Васягруппа:0: строка %1").arg(n);
    };
    // Written straight to disk, bypassing ChatLog.
    QVERIFY(writeHugeChatLog(m_dir->filePath(ChatLog::FilePath), line));
    ChatLog::addChatLogEntry(QStringLiteral("старая"), false);
    ChatLog::addChatLogEntry(QStringLiteral("новая"), false);

    QStringList read;
    // The callback returns whether to continue. Here reading stops once five lines have been
    // collected.
    qint64 fileBytes = ChatLog::readNewest([&read](const QString &text) {
        read.append(text);
        return read.size() < 5;
    });
    // The two journal entries come first, newest first, followed by the file's lines from its top.
    QCOMPARE(read, (QStringList{"новая", "старая", line(0), line(1), line(2)}));
    QVERIFY(fileBytes > 0);
    // At most the reader's limit is read from the file, even for five lines.
    QVERIFY2(fileBytes <= ChatLog::NewestReadLimit, qPrintable(QString::number(fileBytes)));

    // Asked for everything, it stops at the limit, at the end of a whole line.
    read.clear();
    fileBytes = ChatLog::readNewest([&read](const QString &text) {
        read.append(text);
        return true;
    });
    QVERIFY2(fileBytes <= ChatLog::NewestReadLimit, qPrintable(QString::number(fileBytes)));
    // More than a thousand lines fit under the limit.
    QVERIFY(read.size() > 1000);
    QCOMPARE(read.mid(0, 2), (QStringList{"новая", "старая"}));
    // The file's lines arrive in order, with none skipped or cut short.
    for (qsizetype i = 2; i < read.size(); ++i)
        QCOMPARE(read.at(i), line(int(i - 2)));

    // A missing log has no lines.
    QVERIFY(ChatLog::clear());
    read.clear();
    // After clear(), zero bytes are read and the callback is never called.
    QCOMPARE(ChatLog::readNewest([&read](const QString &text) {
                 read.append(text);
                 return true;
             }),
             qint64(0));
    QVERIFY(read.isEmpty());
}

void tst_ChatFiles::staffWholeFields()
{
    // The first line is a field, a colon and 123456. The second has no colon.
    QVERIFY(TextFile::writeBytes(ChatStaff::FilePath,
                                 "\xc0\xe4\xec\xe8\xed\xe8\xf1\xf2\xf0\xe0\xf2\xee\xf0:123456\r\n"
                                 "garbage\r\n"));
    QVERIFY(ChatStaff::holds(QStringLiteral("123456"), ChatStaff::Administrator));
    // Matching is on the whole UIN field, not a prefix of it.
    QVERIFY(!ChatStaff::holds(QStringLiteral("12345"), ChatStaff::Administrator));
    QVERIFY(!ChatStaff::isStaff(QStringLiteral("1234567")));
    // The colon-less line is skipped, leaving one entry.
    QCOMPARE(ChatStaff::entries().size(), 1);
}

void tst_ChatFiles::obscenity_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("exceptions");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Upper-case words match lower-case text, even inside a longer word.
    QTest::newRow("small letters inside a word")
        << QStringList{"ХРЕН"} << QStringList{} << "ну хренотень" << true;
    QTest::newRow("clean") << QStringList{"ХРЕН"} << QStringList{} << "привет" << false;
    // An occurrence inside an exception word is forgiven.
    QTest::newRow("forgiven inside the exception")
        << QStringList{"СКОРБ"} << QStringList{"оскорблять"} << "не надо оскорблять" << false;
    // The same word standing outside the exception is still found.
    QTest::newRow("bare word beside the exception")
        << QStringList{"СКОРБ"} << QStringList{"оскорблять"} << "оскорблять скорб" << true;
    // An exception that does not contain the word forgives nothing.
    QTest::newRow("exception without the word")
        << QStringList{"СКОРБ"} << QStringList{"привет"} << "скорб привет" << true;
}

void tst_ChatFiles::obscenity()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, exceptions);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(ObscenityLists::findObscenity(text, words, exceptions).has_value(), found);
}

void tst_ChatFiles::autoMessageEntries_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("after"); // "<gone>" when removed
    // Entries take the form text&^count&^direction. '<' counts down and is removed after the send
    // at 0, '>' counts up, '=' keeps the count, "+&" never changes, a count that is not a number
    // removes the entry, and an empty line stays empty.
    QTest::newRow("down") << "a&^2&^<"
                          << "a&^1&^<";
    QTest::newRow("down last time") << "a&^0&^<"
                                    << "<gone>";
    QTest::newRow("up") << "a&^0&^>"
                        << "a&^1&^>";
    QTest::newRow("endless") << "a&^+&&^<"
                             << "a&^+&&^<";
    QTest::newRow("equals keeps") << "a&^3&^="
                                  << "a&^3&^=";
    QTest::newRow("no number") << "a&^x&^<"
                               << "<gone>";
    QTest::newRow("empty line") << ""
                                << "";
}

void tst_ChatFiles::autoMessageEntries()
{
    QFETCH(QString, line);
    QFETCH(QString, after);
    const std::optional<QString> result = AutoMessages::afterSending(line);
    QCOMPARE(result.value_or(QStringLiteral("<gone>")), after);
}

void tst_ChatFiles::badLineReportedOncePerVersion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<std::function<void()>>("read");
    using Read = std::function<void()>;
    // Each row gives the file, a good version, bad bytes, the bad line's number counted from 1
    // with empty lines included (3 here, after the empty second line), and a read that meets it.
    QTest::newRow("members: no blank")
        << ChatMemberList::FilePath << QByteArray("111 - Вася - 0\r\n\r\n")
        << QByteArray("111 - Вася - 0\r\n\r\nмусор\r\n") << 3 << Read([] { ChatMemberList::members(); });
    QTest::newRow("registrations: no blank")
        << RegistrationList::FilePath << QByteArray("111 - Вася\r\n")
        << QByteArray("111 - Вася\r\nбезпробела\r\n") << 2 << Read([] { RegistrationList::registrations(); });
    QTest::newRow("registrations: a huge line")
        << RegistrationList::FilePath << QByteArray("111 - Вася\r\n") << QByteArray(100000, 'x') + "\r\n"
        << 1 << Read([] { RegistrationList::find(QStringLiteral("111")); });
    QTest::newRow("rooms: no blank") << RoomList::FilePath << QByteArray("5 Кухня\r\n")
                                     << QByteArray("5 Кухня\r\nшесть\r\n") << 2
                                     << Read([] { RoomList::rooms(); });
    QTest::newRow("rooms: binary") << RoomList::FilePath << QByteArray("5 Кухня\r\n")
                                   << QByteArray("\x01\x02\x03\r\n5 Кухня\r\n") << 1
                                   << Read([] { RoomList::rooms(); });
    QTest::newRow("staff: no colon") << ChatStaff::FilePath << QByteArray("Администратор:111\r\n")
                                     << QByteArray("Администратор:111\r\n\r\nМодератор 222\r\n") << 3
                                     << Read([] { ChatStaff::entries(); });
    QTest::newRow("options: not a number")
        << ChatOptions::FilePath << QByteArray("1\r\n 0 \r\n") << QByteArray("1\r\nда\r\n") << 2
        << Read([] { ChatOptions::readAll(); });
    QTest::newRow("switch: interval not a number")
        << ChatSwitch::FilePath << QByteArray(" 1 \r\n20\r\n") << QByteArray(" 1 \r\nбыстро\r\n") << 2
        << Read([] { ChatDelivery::deliveryInterval(); });

    const QString dayFile = QStringLiteral("\\Подпрограммы\\Статистика_чата11.12.2026.txt");
    // The good version contains an empty line and a negative value, and both are accepted.
    QTest::newRow("statistics totals: a word")
        << ChatStatistics::TotalsPath << QByteArray(" 5 \r\n 6 \r\n\r\n-1 \r\n")
        << QByteArray(" 5 \r\nмного\r\n 7 \r\n 8 \r\n") << 2 << Read([] { ChatStatistics::totalValues(); });
    QTest::newRow("statistics of the day: binary")
        << dayFile << QByteArray(" 1 \r\n") << QByteArray(" 1 \r\n 2 \r\n\x01\x02\r\n") << 3
        << Read([] { ChatStatistics::dayValues(); });
    // The bad line is met by the update's own read of the totals, not by an explicit reader.
    QTest::newRow("statistics: the update meets it")
        << ChatStatistics::TotalsPath << QByteArray(" 5 \r\n") << QByteArray(" 5 \r\n 6 \r\n 7 \r\nсемь\r\n")
        << 4 << Read([] {
               ChatStatistics::addChatStatistic(ChatStatistics::Lines, 1);
               Storage::instance().flushAll();
           });
    const QString room = RoomMembers::filePath(QStringLiteral("5"));
    QTest::newRow("room members: no number")
        << room << QByteArray("111 Вася\r\n222\r\n") << QByteArray("111 Вася\r\nВася 222\r\n") << 2
        << Read([] { RoomMembers::entries(QStringLiteral("5")); });
    QTest::newRow("room members: binary")
        << room << QByteArray("111 Вася\r\n") << QByteArray("111 Вася\r\n\r\n\x02\x03\r\n") << 3
        << Read([] { RoomMembers::count(QStringLiteral("5")); });
    QTest::newRow("room members: a huge line")
        << room << QByteArray("111 Вася\r\n") << QByteArray("111 ") + QByteArray(100000, 'x') + "\r\n"
        << 1 << Read([] { RoomMembers::contains(QStringLiteral("5"), QStringLiteral("222")); });
    QTest::newRow("ignore list: no number")
        << IgnoreList::filePath(QStringLiteral("777")) << QByteArray("\r\n111\r\n222\r\n")
        << QByteArray("\r\n111\r\nВася\r\n") << 3 << Read([] { IgnoreList::ignored(QStringLiteral("777")); });
    // Sixteen digits are too many for a UIN in the ignore list.
    QTest::newRow("ignore list: a number too long")
        << IgnoreList::filePath(QStringLiteral("777")) << QByteArray("\r\n111\r\n")
        << QByteArray("\r\n1234567890123456\r\n") << 2
        << Read([] { IgnoreList::ignores(QStringLiteral("777"), QStringLiteral("111")); });
    // A trailing blank makes the line something other than a plain number.
    QTest::newRow("invisible list: no number")
        << InvisibleList::FilePath << QByteArray("\r\n12345\r\n") << QByteArray("\r\n12345 \r\n") << 2
        << Read([] { InvisibleList::contains(QStringLiteral("1")); });
}

void tst_ChatFiles::badLineReportedOncePerVersion()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(std::function<void()>, read);
    // Passes the row to the shared helper, with the good bytes last.
    checkBadLineReportedOncePerVersion(file, bytes, line, read, good);
}

void tst_ChatFiles::badLinesSkipped()
{
    QVERIFY(TextFile::writeBytes(RoomMembers::filePath(QStringLiteral("5")),
                                 "111 Вася\r\nВася 222\r\n\x01\r\n333\r\n"));
    // Of the four lines, only "111 Вася" and the bare "333" count. The reversed line and the
    // binary one are skipped.
    QCOMPARE(RoomMembers::count(QStringLiteral("5")), 2);
    // A nick is not accepted as a member's number.
    QVERIFY(!RoomMembers::contains(QStringLiteral("5"), QStringLiteral("Вася")));
    QVERIFY(RoomMembers::contains(QStringLiteral("5"), QStringLiteral("333")));
    QVERIFY(TextFile::writeBytes(InvisibleList::FilePath, "\r\n12345\r\nник\r\n"));
    // The nick line is skipped, leaving only the number.
    QCOMPARE(InvisibleList::uins(), QSet<QString>{QStringLiteral("12345")});
    QVERIFY(TextFile::writeBytes(IgnoreList::filePath(QStringLiteral("7")), "\r\n1\r\n\x01\x02\r\n"));
    QCOMPARE(IgnoreList::ignored(QStringLiteral("7")), QSet<QString>{QStringLiteral("1")});
}

// Each row starts the file with a bad line among good ones, then lets the program make its own
// write through the matching owner.
void tst_ChatFiles::ownWritesAreNoNews_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::function<void()>>("read");
    QTest::addColumn<std::function<void()>>("write");
    using Call = std::function<void()>;
    const Call readTotals = [] { ChatStatistics::totalValues(); };
    QTest::newRow("statistics: an update")
        << ChatStatistics::TotalsPath << QByteArray("много\r\n 1 \r\n") << readTotals << Call([] {
               ChatStatistics::addChatStatistic(ChatStatistics::Joins, 1);
               Storage::instance().flushAll();
           });
    const QString room = RoomMembers::filePath(QStringLiteral("5"));
    const Call readRoom = [] { RoomMembers::entries(QStringLiteral("5")); };
    // The bare nick in the middle is the bad line.
    const QByteArray roomBytes("111 Вася\r\nВася\r\n222 Петя\r\n");
    QTest::newRow("room members: a join") << room << roomBytes << readRoom << Call([] {
        mustWrite(RoomMembers::add(QStringLiteral("5"), QStringLiteral("333"), QStringLiteral("Коля")));
    });
    QTest::newRow("room members: a leave")
        << room << roomBytes << readRoom
        << Call([] { mustWrite(RoomMembers::remove(QStringLiteral("5"), QStringLiteral("111"))); });
    QTest::newRow("room members: a new nick") << room << roomBytes << readRoom << Call([] {
        mustWrite(RoomMembers::rename(QStringLiteral("5"), QStringLiteral("222"), QStringLiteral("Пётр")));
    });
    const QString ignore = IgnoreList::filePath(QStringLiteral("777"));
    const Call readIgnore = [] { IgnoreList::ignored(QStringLiteral("777")); };
    QTest::newRow("ignore list: an ignore")
        << ignore << QByteArray("\r\nВася\r\n111\r\n") << readIgnore
        << Call([] { mustWrite(IgnoreList::add(QStringLiteral("777"), QStringLiteral("222"))); });
    QTest::newRow("ignore list: an unignore")
        << ignore << QByteArray("\r\nВася\r\n111\r\n") << readIgnore
        << Call([] { mustWrite(IgnoreList::remove(QStringLiteral("777"), QStringLiteral("111"))); });
    const Call readInvisible = [] { InvisibleList::uins(); };
    QTest::newRow("invisible list: on")
        << InvisibleList::FilePath << QByteArray("\r\nник\r\n") << readInvisible
        << Call([] { mustWrite(InvisibleList::add(QStringLiteral("5"))); });
    QTest::newRow("invisible list: off")
        << InvisibleList::FilePath << QByteArray("\r\nник\r\n5\r\n") << readInvisible
        << Call([] { mustWrite(InvisibleList::remove(QStringLiteral("5"))); });
    QTest::newRow("registrations: a registration")
        << RegistrationList::FilePath << QByteArray("мусор\r\n\r\n111 - Вася\r\n")
        << Call([] { RegistrationList::registrations(); }) << Call([] {
               mustWrite(RegistrationList::add(Registration{QStringLiteral("222"), QStringLiteral("Петя")}));
           });
    QTest::newRow("rooms: a room removed")
        << RoomList::FilePath << QByteArray("шесть\r\n5 Кухня\r\n") << Call([] { RoomList::rooms(); })
        << Call([] { mustWrite(RoomList::remove(QStringLiteral("5"))); });
}

void tst_ChatFiles::ownWritesAreNoNews()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(std::function<void()>, read);
    QFETCH(std::function<void()>, write);
    // Hands file, bytes, read and write to the shared helper.
    checkOwnWriteIsNoNews(file, bytes, read, write);
}

// The registrations are looked up by number and by nick in an index of the list's text:
// every change of the text, the program's or an editor's, is seen at the next lookup.
void tst_ChatFiles::registrationIndexFollowsTheFile()
{
    const QString vasya = QStringLiteral("Вася");
    // The file opens with an empty line, has a blank after "Петя", holds "Вася" twice and UIN 111
    // twice.
    QVERIFY(
        TextFile::writeBytes(RegistrationList::FilePath,
                             Cp1251::encode(QStringLiteral("\r\n111 - Вася\r\n222 - Петя \r\n333 - Вася\r\n"
                                                           "111 - Другой\r\n"))));
    // When a UIN appears twice, its first line wins.
    QCOMPARE(RegistrationList::find(QStringLiteral("111"))->nick, vasya);
    QVERIFY(!RegistrationList::find(QStringLiteral("11")));
    QCOMPARE(RegistrationList::findByNick(vasya)->uin, QStringLiteral("111"));
    QVERIFY(!RegistrationList::findByNick(QStringLiteral("вася")));
    // Both holders of the nick are returned in file order.
    QList<Registration> both = RegistrationList::allByNick(vasya);
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(1).uin, QStringLiteral("333"));
    QCOMPARE(RegistrationList::firstNicks().value(QStringLiteral("111")), vasya);
    // Three distinct UINs: the second 111 line adds nothing.
    QCOMPARE(RegistrationList::firstNicks().size(), 3);
    // A nick is compared as the files store it: the blank after "Петя" is no part of it.
    QVERIFY(RegistrationList::storedNickHeldByAnother(QStringLiteral("Петя"), QStringLiteral("999")));
    QVERIFY(!RegistrationList::storedNickHeldByAnother(QStringLiteral("Петя"), QStringLiteral("222")));
    // A nick with a trailing blank is not stored anywhere.
    QVERIFY(!RegistrationList::storedNickHeldByAnother(QStringLiteral("Петя "), QStringLiteral("999")));
    // "Вася" is also held by 333, so it counts as held by someone other than 111.
    QVERIFY(RegistrationList::storedNickHeldByAnother(vasya, QStringLiteral("111")));
    QVERIFY(ChatNicks::heldByAnother(QStringLiteral("Петя"), QStringLiteral("999")));
    QVERIFY(!ChatNicks::heldByAnother(QStringLiteral("Петя"), QStringLiteral("222")));

    // An editor's change.
    QVERIFY(
        TextFile::writeBytes(RegistrationList::FilePath, Cp1251::encode(QStringLiteral("444 - Вася\r\n"))));
    // The old entries vanish at the next lookup.
    QVERIFY(!RegistrationList::find(QStringLiteral("111")));
    QCOMPARE(RegistrationList::findByNick(vasya)->uin, QStringLiteral("444"));
    QVERIFY(!ChatNicks::heldByAnother(QStringLiteral("Петя"), QStringLiteral("999")));
    // The program's own.
    QVERIFY(RegistrationList::add(Registration{QStringLiteral("555"), QStringLiteral("Петя")}));
    QCOMPARE(RegistrationList::findByNick(QStringLiteral("Петя"))->uin, QStringLiteral("555"));
    // The program's own addition is indexed alongside the editor's line.
    QCOMPARE(RegistrationList::registrations().size(), 2);
}

// A main without a GUI. It still has the Qt event loop that the QEventLoop and QTimer code above
// relies on.
QTEST_GUILESS_MAIN(tst_ChatFiles)
#include "tst_chatfiles.moc"
