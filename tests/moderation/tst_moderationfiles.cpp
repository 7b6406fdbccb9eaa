// Chat moderation over its files with a recording send: the until texts and their
// expiry, the warning file, the ban line's fields, the timed ban's arguments, rooms and
// the order of the dispatcher's tests.
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "connection/sessionfiles.h"
#include "core/clock.h"
#include "core/namedtimer.h"
#include "files/chatbanlist.h"
#include "moderation/chatmoderation.h"
#include "moderation/install.h"
#include "moderation/warningfile.h"
#include "session/icqsession.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QTest>

namespace {
// Admin and Member are the two sender numbers used by most tests. init makes Admin the only staff
// line, as administrator. It puts Member in the chat member list and in room "0" under the nick
// Вася, with no role unless a test adds one.
const QString Admin = QStringLiteral("1001");
const QString Member = QStringLiteral("1002");
} // namespace

// Each private slot runs between init and cleanup. So every test starts from a new ProgramHome,
// the fixed clock at 05.03.2008 9:05:07, an empty send record and a new ChatModeration.
class tst_ModerationFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void untilTexts_data();
    void untilTexts();
    void expiry_data();
    void expiry();
    void expiryTickRewritesTheList();
    void warningCounts();
    void kickCountsOnce();
    void kickNotices_data();
    void kickNotices();
    void unban_data();
    void unban();
    void forbiddenWordsOfStaff_data();
    void forbiddenWordsOfStaff();
    void banFieldsCannotForgeANumber();
    void timedBanArguments_data();
    void timedBanArguments();
    void roomNumbers_data();
    void roomNumbers();
    void wordTests_data();
    void wordTests();
    void rolesCompareWholeNumbers();
    void renameProtectsStaff();
    void invisibleListLayout();
    void banLeavingTheMemberInIsNoBan_data();
    void banLeavingTheMemberInIsNoBan();
    void staffLineWithBlanksAfterTheNumber_data();
    void staffLineWithBlanksAfterTheNumber();
    void roleEndEndsHiding();
    void startLiftsEndedBans();

private:
    // Builds a fresh MessageState from the sender and text and hands it to the dispatcher. It
    // keeps the state in m_last, so a test can check messageHandled afterwards.
    StageOutcome say(const QString &uin, const QString &text);
    // Returns the sends recorded since the previous call and empties the record. Each check then
    // sees only what the last commands sent.
    QStringList replies();

    // Used only by startLiftsEndedBans, to build the IcqSession that installModeration needs.
    SessionFiles m_sessionFiles;
    // Created anew in init and destroyed last in cleanup, after the storage has been flushed.
    std::unique_ptr<ProgramHome> m_dir;
    // Installed as the Clock instance in init. Every until text and expiry check below is computed
    // from the time set here.
    FixedClock m_clock;
    std::unique_ptr<ChatModeration> m_moderation;
    // Each send is recorded as "slot>to:text". For example, "2>1001:..." is a reply to the
    // administrator on slot 2, and "1>1002:..." is a notice to the member on slot 1.
    QStringList m_sent;
    // The state of the last command sent through say. Tests read messageHandled from it after the
    // dispatcher returns.
    MessageState m_last;
};

void tst_ModerationFiles::init()
{
    m_dir = std::make_unique<ProgramHome>();
    // Stops the test at once if the program directory could not be set up, before any file is
    // written into it.
    QVERIFY(m_dir->isValid());
    // Unless a test sets another time, expected until texts count from here. For example, 120
    // minutes gives 05.03.2008 11:05:07.
    m_clock.set(QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)));
    Clock::setInstance(&m_clock);
    m_sent.clear();
    m_moderation =
        std::make_unique<ChatModeration>(nullptr, [this](int slot, const QString &txt, const QString &to) {
            m_sent.append(QStringLiteral("%1>%2:%3").arg(slot).arg(to, txt));
            return true;
        });
    // The staff file begins with an empty line, the same layout the ban, warning and invisible
    // files show when freshly written.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString(), QStringLiteral("Администратор:") + Admin}));
    QVERIFY(ChatMemberList::add({Member, QStringLiteral("Вася"), QStringLiteral("0")}));
    // Room "0" membership lets the ban tests check that a banned member also leaves his room.
    QVERIFY(RoomMembers::add(QStringLiteral("0"), Member, QStringLiteral("Вася")));
}

void tst_ModerationFiles::cleanup()
{
    // The moderation object goes first. flushAll then writes pending storage while the directory
    // still exists. Only after that is the clock instance cleared and the directory removed.
    m_moderation.reset();
    Storage::instance().flushAll();
    Clock::setInstance(nullptr);
    m_dir.reset();
}

StageOutcome tst_ModerationFiles::say(const QString &uin, const QString &text)
{
    // Resetting the whole state keeps flags such as messageHandled from one command out of the
    // next.
    m_last = MessageState();
    m_last.senderUin = uin;
    m_last.messageText = text;
    // Replies to the sender come back on this slot (2). Ban, unban and ban-by-warning notices go
    // out on slot 1.
    m_last.slot = 2;
    return m_moderation->handleChatAdminCommand(m_last);
}

QStringList tst_ModerationFiles::replies()
{
    // Swapping in an empty list returns the old sends and clears the record in one step.
    return std::exchange(m_sent, {});
}

void tst_ModerationFiles::untilTexts_data()
{
    // The until text puts two-digit day and month first and the hour without a leading zero, as in
    // "05.03.2008 9:06:07".
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("until");
    QTest::newRow("one minute") << QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)) << qint64(1)
                                << "05.03.2008 9:06:07";
    QTest::newRow("to the full hour")
        << QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)) << qint64(55) << "05.03.2008 10:00:07";
    QTest::newRow("end of March") << QDateTime(QDate(2008, 3, 30), QTime(14, 5, 7)) << qint64(60)
                                  << "30.03.2008 15:05:07";
    // 2008 is a leap year. 23:50 plus 80 minutes crosses midnight into 29 February at 1:10.
    QTest::newRow("leap day") << QDateTime(QDate(2008, 2, 28), QTime(23, 50)) << qint64(80)
                              << "29.02.2008 1:10:00";
    // 2100 is divisible by 100 but not by 400, so it is not a leap year. The same 80 minutes land
    // on 01.03.2100.
    QTest::newRow("no 29 February in 2100")
        << QDateTime(QDate(2100, 2, 28), QTime(23, 50)) << qint64(80) << "01.03.2100 1:10:00";
    QTest::newRow("new year") << QDateTime(QDate(2008, 12, 31), QTime(23, 30, 15)) << qint64(30)
                              << "01.01.2009 0:00:15";
    // 30 × 1440 = 43200 minutes, which is 30 days. 31.12.2008 plus 30 days is 30.01.2009, time of
    // day unchanged.
    QTest::newRow("thirty days over January")
        << QDateTime(QDate(2008, 12, 31), QTime(10, 1)) << qint64(30 * 1440) << "30.01.2009 10:01:00";
    // Zero minutes yields the current time itself.
    QTest::newRow("nothing") << QDateTime(QDate(2008, 3, 5), QTime(9, 5, 7)) << qint64(0)
                             << "05.03.2008 9:05:07";
}

void tst_ModerationFiles::untilTexts()
{
    QFETCH(QDateTime, now);
    QFETCH(qint64, minutes);
    QFETCH(QString, until);
    m_clock.set(now);
    // Both ways of computing the end must give exactly the same text for every row.
    QCOMPARE(ChatModeration::computeCalendarUntil(minutes), until);
    QCOMPARE(ChatModeration::computeFixedUntil(minutes), until);
}

void tst_ModerationFiles::expiry_data()
{
    // hasExpired compares at whole-minute precision and ignores the seconds on both sides.
    QTest::addColumn<QString>("until");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("expired");
    const QDateTime at1405(QDate(2008, 3, 5), QTime(14, 5, 30));
    // The until time 14:05:00 and now 14:05:30 share a minute, so the ban is still running.
    QTest::newRow("the same minute") << "05.03.2008 14:05:00" << at1405 << false;
    // 14:05:59 drops to 14:05, which is before 14:06, so the ban has ended.
    QTest::newRow("seconds ignored") << "05.03.2008 14:05:59" << QDateTime(QDate(2008, 3, 5), QTime(14, 6))
                                     << true;
    QTest::newRow("a minute before") << "05.03.2008 14:04:59" << at1405 << true;
    // Fields without leading zeros are still read. 14:6 is after 14:05:30, so the ban has not
    // ended.
    QTest::newRow("no leading zeros") << "5.3.2008 14:6:07" << at1405 << false;
    // Hour 24 on 31.12.2008 is read as 0:10 on 01.01.2009, so at exactly that minute the ban still
    // runs.
    QTest::newRow("hour 24 is the next day")
        << "31.12.2008 24:10:00" << QDateTime(QDate(2009, 1, 1), QTime(0, 10)) << false;
    QTest::newRow("hour 24 passed") << "31.12.2008 24:10:00" << QDateTime(QDate(2009, 1, 1), QTime(0, 11))
                                    << true;
    // Minute 60 of hour 10 is read as 11:00, so at 11:01 the ban has ended.
    QTest::newRow("minute 60 is the next hour")
        << "05.03.2008 10:60:00" << QDateTime(QDate(2008, 3, 5), QTime(11, 1)) << true;
    // A far-future until date, as a permanent ban stores, has not passed even in the year 2900.
    QTest::newRow("permanent") << "02.03.3104 14:05:07" << QDateTime(QDate(2900, 1, 1), QTime(0, 0)) << false;
    // Text that cannot be read as a date never counts as expired, so such a ban line is kept
    // rather than lifted.
    QTest::newRow("unreadable") << "завтра" << at1405 << false;
    QTest::newRow("empty") << "" << at1405 << false;
}

void tst_ModerationFiles::expiry()
{
    QFETCH(QString, until);
    QFETCH(QDateTime, now);
    QFETCH(bool, expired);
    QCOMPARE(ChatModeration::hasExpired(until, now), expired);
}

void tst_ModerationFiles::expiryTickRewritesTheList()
{
    // At 9:05:07, ban "a" (9:00) has ended. Ban "b" (9:05) is in the same minute and ban "c"
    // (9:06) lies ahead, so both are kept.
    QVERIFY(ChatBanList::add({"a", "11", "05.03.2008 9:00:00", "x"}));
    QVERIFY(ChatBanList::add({"b", "12", "05.03.2008 9:05:00", "y"}));
    QVERIFY(ChatBanList::add({"c", "13", "5.3.2008 9:06:00", "z"}));
    m_moderation->liftExpiredBans();
    // The rewrite keeps each kept line exactly as written, including the unpadded date of "c",
    // joined by ":^:" and ending in CRLF.
    QCOMPARE(TextFile::readAll(ChatBanList::FilePath), QStringLiteral("b:^:12:^:05.03.2008 9:05:00:^:y\r\n"
                                                                      "c:^:13:^:5.3.2008 9:06:00:^:z\r\n"));
    m_clock.set(QDateTime(QDate(2008, 3, 5), QTime(10, 0)));
    m_moderation->liftExpiredBans();
    // Once every ban is lifted, the file is a single empty line, not an empty file.
    QCOMPARE(TextFile::readAll(ChatBanList::FilePath), QStringLiteral("\r\n"));
    // Running the tick again on an already empty list leaves the file unchanged.
    m_moderation->liftExpiredBans();
    QCOMPARE(TextFile::readAll(ChatBanList::FilePath), QStringLiteral("\r\n"));
}

void tst_ModerationFiles::kickCountsOnce()
{
    // A second kick of a registered nick outside the chat counts once and is taken.
    QVERIFY(RegistrationList::add({QStringLiteral("1005"), QStringLiteral("Петя")}));
    QCOMPARE(say(Admin, QStringLiteral("!КИК Петя")), StageOutcome::Stop);
    QCOMPARE(say(Admin, QStringLiteral("!КИК Петя")), StageOutcome::Stop);
    QCOMPARE(WarningFile::count(QStringLiteral("Петя")), 2);
    QCOMPARE(replies(), (QStringList{QStringLiteral("2>1005:") + ChatModeration::WarnedText,
                                     QStringLiteral("2>1005:") + ChatModeration::WarnedText}));
    QVERIFY(ChatBanList::entries().isEmpty());
}

void tst_ModerationFiles::kickNotices_data()
{
    // The warnings column holds the warning file's content before the kick; empty means no file is
    // written. The noticed column lists, in order, the numbers expected to get WarnedText on slot
    // 2.
    QTest::addColumn<QString>("warnings");
    QTest::addColumn<QStringList>("noticed");
    QTest::newRow("warning file missing") << QString() << QStringList{Member, QStringLiteral("1005")};
    QTest::newRow("warning file of another nick") << "Петя 1\r\n" << QStringList{Member};
    QTest::newRow("warning file of one empty line") << "\r\n" << QStringList{Member};
}

void tst_ModerationFiles::kickNotices()
{
    QFETCH(QString, warnings);
    QFETCH(QStringList, noticed);
    // An empty column value skips the write, so the "missing" row runs with no warning file at
    // all.
    if (!warnings.isEmpty())
        QVERIFY(TextFile::writeAll(WarningFile::FilePath, warnings));
    // Two registrations carry the nick (a hand-edited list).
    QVERIFY(RegistrationList::add({Member, QStringLiteral("Вася")}));
    QVERIFY(RegistrationList::add({QStringLiteral("1005"), QStringLiteral("Вася")}));
    QCOMPARE(say(Admin, QStringLiteral("!КИК Вася")), StageOutcome::Stop);
    QStringList expected;
    for (const QString &uin : noticed)
        expected.append(QStringLiteral("2>%1:").arg(uin) + ChatModeration::WarnedText);
    QCOMPARE(replies(), expected);
    // A first warning takes nobody out of the chat.
    QVERIFY(ChatMemberList::find(Member));
    QVERIFY(RoomMembers::contains(QStringLiteral("0"), Member));
}

void tst_ModerationFiles::unban_data()
{
    // The list column is written before the command (empty means no file). The after column is the
    // ban file's exact content once the command is done.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("sent");
    // An unban notice goes to the number taken from the removed line, here 1002, through slot 1.
    const QString unbanned = QStringLiteral("1>1002:") + ChatModeration::UnbannedText;
    // A list without bans: the administrator hears there is none.
    const QString noBan = QStringLiteral("2>1001:") + ChatModeration::NoSuchBanText;
    // With no ban list at all, the file is still absent afterwards and reads back as an empty
    // string.
    QTest::newRow("missing list") << QString() << "!УБАН Вася" << true << QString() << QStringList{noBan};
    QTest::newRow("list of empty lines") << "\r\n\r\n"
                                         << "!УБАН Вася" << true << "\r\n\r\n"
                                         << QStringList{noBan};
    // The nick is matched whole even though it contains a colon. Only the "Ва:ся" line is removed,
    // and Петя's line stays.
    QTest::newRow("nick with a colon, whole")
        << "Ва:ся:^:1002:^:1.1.2027 1:00:00:^:x\r\nПетя:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
        << "!УБАН Ва:ся" << true << "Петя:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
        << QStringList{unbanned};
    // "Ва" is another member's nick: the ban of "Ва:ся" stays.
    QTest::newRow("nick with a colon, up to it")
        << "Ва:ся:^:1002:^:1.1.2027 1:00:00:^:x\r\n"
        << "!UBAN Ва" << true << "Ва:ся:^:1002:^:1.1.2027 1:00:00:^:x\r\n"
        << QStringList{};
    // In "c:^:^:1002", the nick is "c:^" followed by the ":^:" separator. Unbanning "c:^" removes
    // that line and keeps the ban of the plain nick "c".
    QTest::newRow("nick ending in the separator's head")
        << "c:^:^:1002:^:1.1.2027 1:00:00:^:x\r\nc:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
        << "!UBAN c:^" << true << "c:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
        << QStringList{unbanned};
    // When the list holds other bans but none of this nick, the command is still taken, but
    // nothing is sent and the file stays the same.
    QTest::newRow("nobody of that nick") << "Петя:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
                                         << "!убан Ва:ся" << true << "Петя:^:1005:^:1.1.2027 1:00:00:^:y\r\n"
                                         << QStringList{};
}

void tst_ModerationFiles::unban()
{
    QFETCH(QString, list);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, after);
    if (!list.isEmpty())
        QVERIFY(TextFile::writeAll(ChatBanList::FilePath, list));
    // The taken column decides whether Stop or Continue is expected. Every row here expects Stop,
    // for Cyrillic, Latin and lower-case spellings alike.
    QCOMPARE(say(Admin, text), taken ? StageOutcome::Stop : StageOutcome::Continue);
    QCOMPARE(TextFile::readAll(ChatBanList::FilePath), after);
    QTEST(replies(), "sent");
}

void tst_ModerationFiles::forbiddenWordsOfStaff_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("banned");
    // An empty role leaves Member without a staff line. Only the moderator row expects the second
    // warning to ban no one.
    QTest::newRow("member") << QString() << true;
    QTest::newRow("premoderator") << ChatStaff::Premoderator << true;
    QTest::newRow("moderator") << ChatStaff::Moderator << false;
    QTest::newRow("administrator") << ChatStaff::Administrator << true;
}

void tst_ModerationFiles::forbiddenWordsOfStaff()
{
    QFETCH(QString, role);
    QFETCH(bool, banned);
    if (!role.isEmpty())
        QVERIFY(ChatStaff::add(role, Member));
    MessageState state;
    state.senderUin = Member;
    state.slot = 2;
    // The first warning is called directly with no message text. It marks the message handled,
    // sends nothing and writes no ban.
    m_moderation->warnChatSender(state);
    QVERIFY(state.messageHandled);
    QCOMPARE(replies(), QStringList{});
    QVERIFY(ChatBanList::entries().isEmpty());

    // Cleared so that the second call has to set the flag again for the check to pass.
    state.messageHandled = false;
    m_moderation->warnChatSender(state);
    QVERIFY(state.messageHandled);
    // Both calls counted, whatever the role, so the count is 2 even for the moderator who is not
    // banned.
    QCOMPARE(WarningFile::count(QStringLiteral("Вася")), 2);
    if (!banned) {
        // For the moderator, the refusal goes back to the member himself on slot 2, and the ban
        // list stays empty.
        QCOMPARE(replies(), QStringList{QStringLiteral("2>1002:") + ChatModeration::ProtectedBanText});
        QVERIFY(ChatBanList::entries().isEmpty());
        return;
    }
    // The second warning bans for 120 minutes: from 9:05:07 the until text is 11:05:07. The reason
    // names the warning count, 2, and the sender's nick.
    QCOMPARE(replies(), QStringList{QStringLiteral("1>1002:") + ChatModeration::BannedText});
    QCOMPARE(ChatBanList::entries(),
             (QList<ChatBanList::Entry>{
                 {QStringLiteral("Вася"), Member, QStringLiteral("05.03.2008 11:05:07"),
                  QStringLiteral("Получил 2 предупреждений. Последнее предупреждение дал: Вася")}}));
}

void tst_ModerationFiles::warningCounts()
{
    // A new warning file starts with an empty line, then "nick count".
    QCOMPARE(WarningFile::addWarning(QStringLiteral("Вася")), 1);
    QCOMPARE(TextFile::readAll(WarningFile::FilePath), QStringLiteral("\r\nВася 1\r\n"));
    // Nicks match case by case, so "вася" opens its own entry with count 1 instead of raising
    // Вася's.
    QCOMPARE(WarningFile::addWarning(QStringLiteral("вася")), 1);
    QCOMPARE(WarningFile::addWarning(QStringLiteral("Вася")), 2);
    // A nick with blanks is its own entry and does not touch the first word's.
    QCOMPARE(WarningFile::addWarning(QStringLiteral("Вася за мат")), 1);
    // Вася's third warning raises his count to 3, and the blank-containing nick keeps its own
    // count of 1.
    QCOMPARE(WarningFile::addWarning(QStringLiteral("Вася")), 3);
    QCOMPARE(WarningFile::count(QStringLiteral("Вася за мат")), 1);
    // The rewrite leaves out the empty line the new file began with.
    QCOMPARE(TextFile::readAll(WarningFile::FilePath),
             QStringLiteral("Вася 3\r\nвася 1\r\nВася за мат 1\r\n"));
    // A line break would forge another nick's line.
    QCOMPARE(WarningFile::addWarning(QStringLiteral("x 5\r\nПетя")), 0);
    QCOMPARE(WarningFile::count(QStringLiteral("x")), 0);
}

void tst_ModerationFiles::banFieldsCannotForgeANumber()
{
    // The reason holds ":^:1001:^:" and a line break. The ban must still go only to Member, as a
    // single entry, with no separator left in its reason.
    QCOMPARE(say(Admin, QStringLiteral("!!БАН Вася злой:^:1001:^:умысел\r\nещё")), StageOutcome::Stop);
    QVERIFY(ChatBanList::isBanned(Member));
    QVERIFY(!ChatBanList::isBanned(Admin));
    QCOMPARE(ChatBanList::entries().size(), 1);
    QVERIFY(!ChatBanList::entries().first().reason.contains(QStringLiteral(":^:")));
    // Each caret standing between colons becomes a blank. "a:^:^:b" turns into "a: : :b", so no
    // ":^:" can remain to split the line.
    QCOMPARE(ChatModeration::banField(QStringLiteral("a:^:^:b")), QStringLiteral("a: : :b"));
    QVERIFY(!ChatModeration::banField(QStringLiteral("a:^:^:^:b")).contains(QStringLiteral(":^:")));
}

void tst_ModerationFiles::timedBanArguments_data()
{
    QTest::addColumn<QString>("arguments");
    // For rows that are accepted, the until text is counted from 9:05:07 and the reason is checked
    // as stored.
    QTest::addColumn<QString>("until"); // empty: refused with the usage text
    QTest::addColumn<QString>("reason");
    // 120 minutes from 9:05:07 gives 11:05:07, and the rest of the text is the reason.
    QTest::newRow("all three") << "Вася 120 за мат в чате"
                               << "05.03.2008 11:05:07"
                               << "за мат в чате";
    QTest::newRow("no reason") << "Вася 120"
                               << "05.03.2008 11:05:07" << ChatModeration::NoReasonText;
    // A blank with nothing after it gives 60 minutes (10:05:07) and the no-reason text.
    QTest::newRow("nothing after the blank") << "Вася "
                                             << "05.03.2008 10:05:07" << ChatModeration::NoReasonText;
    // With two blanks the minutes field is empty. It falls back to 60 minutes, and the words after
    // it become the reason.
    QTest::newRow("two blanks") << "Вася  за мат"
                                << "05.03.2008 10:05:07"
                                << "за мат";
    // With only a nick, or with minutes that are negative or out of range, the command is answered
    // with the usage text and no ban is written.
    QTest::newRow("no time") << "Вася"
                             << ""
                             << "";
    QTest::newRow("negative") << "Вася -5"
                              << ""
                              << "";
    QTest::newRow("beyond a permanent ban") << "Вася 1e20"
                                            << ""
                                            << "";
}

void tst_ModerationFiles::timedBanArguments()
{
    QFETCH(QString, arguments);
    QFETCH(QString, until);
    QFETCH(QString, reason);
    QCOMPARE(say(Admin, QStringLiteral("!БАН ") + arguments), StageOutcome::Stop);
    // Every row, refused or accepted, marks the message handled.
    QVERIFY(m_last.messageHandled);
    if (until.isEmpty()) {
        QCOMPARE(replies(), QStringList{QStringLiteral("2>1001:") + ChatModeration::BanUsageText});
        QVERIFY(ChatBanList::entries().isEmpty());
        return;
    }
    // An accepted ban writes exactly one entry: nick, number, until text and reason.
    QCOMPARE(ChatBanList::entries(),
             (QList<ChatBanList::Entry>{{QStringLiteral("Вася"), Member, until, reason}}));
    // The notice goes through the main bot; the member is out of the chat and his room.
    QCOMPARE(replies(), QStringList{QStringLiteral("1>1002:") + ChatModeration::BannedText});
    QVERIFY(!ChatMemberList::find(Member));
    // The ban also removes him from room "0", not just from the member list.
    QVERIFY(!RoomMembers::contains(QStringLiteral("0"), Member));
}

void tst_ModerationFiles::roomNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("rooms");
    // Every row starts from the one room "3 Флуд" and expects exactly one reply to the
    // administrator.
    const QString error = ChatModeration::RoomDataErrorText;
    QTest::newRow("created") << "!CRROOM 5 Зал для игр" << ChatModeration::RoomCreatedText
                             << QStringList{"3 Флуд", "5 Зал для игр"};
    // Negative numbers and numbers with a decimal comma are accepted. The new room is appended
    // after the existing one.
    QTest::newRow("negative and fractional")
        << "!crroom -2,5 Подвал" << ChatModeration::RoomCreatedText << QStringList{"3 Флуд", "-2,5 Подвал"};
    QTest::newRow("taken") << "!CRROOM 3 Ещё" << ChatModeration::RoomExistsText << QStringList{"3 Флуд"};
    // Zero is refused however it is written, as are a missing or empty name, a word, an exponent
    // and path characters.
    QTest::newRow("zero") << "!CRROOM 0 Общая" << error << QStringList{"3 Флуд"};
    QTest::newRow("zero written otherwise") << "!CRROOM 00 Общая" << error << QStringList{"3 Флуд"};
    QTest::newRow("no name") << "!CRROOM 7" << error << QStringList{"3 Флуд"};
    QTest::newRow("empty name") << "!CRROOM 7 " << error << QStringList{"3 Флуд"};
    QTest::newRow("a word") << "!CRROOM семь Зал" << error << QStringList{"3 Флуд"};
    QTest::newRow("exponent") << "!CRROOM 1E3 Зал" << error << QStringList{"3 Флуд"};
    QTest::newRow("path") << "!CRROOM ..\\3 Зал" << error << QStringList{"3 Флуд"};
    QTest::newRow("deleted") << "!DELROOM 3" << ChatModeration::RoomDeletedText << QStringList{};
    // "03" gets the deleted reply but leaves "3 Флуд" in place, because deletion matches the
    // number's text, not its value.
    QTest::newRow("deleted by its text only")
        << "!DELROOM 03" << ChatModeration::RoomDeletedText << QStringList{"3 Флуд"};
    QTest::newRow("delete with a name") << "!DELROOM 3 Флуд" << error << QStringList{"3 Флуд"};
}

void tst_ModerationFiles::roomNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, reply);
    QFETCH(QStringList, rooms);
    // Rewritten for each row, so rows never see each other's rooms.
    QVERIFY(TextFile::writeLines(RoomList::FilePath, {QStringLiteral("3 Флуд")}));
    QCOMPARE(say(Admin, text), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1001:") + reply});
    QStringList lines;
    // Each room is read back through its line form, in file order, to compare with the rooms
    // column.
    for (const Room &room : RoomList::rooms())
        lines.append(room.line());
    QCOMPARE(lines, rooms);
}

void tst_ModerationFiles::wordTests_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("sent");
    // Rows with taken false must return Continue, leave messageHandled unset and send nothing, so
    // later stages still see the message.
    const QString refusal = QStringLiteral("2>1002:") + ChatModeration::NoStaffRightsText;
    // Without a blank and an argument after the command word, the text passes through.
    QTest::newRow("kick without a blank") << Admin << "!КИК" << false << QStringList{};
    QTest::newRow("blank before the word") << Admin << " !КИК Вася" << false << QStringList{};
    // "!setgroup" in lower case passes, while "!кик", "!inviz" and "!nik" are taken in lower case
    // elsewhere.
    QTest::newRow("setgroup in lower case") << Admin << "!setgroup ADMIN Вася" << false << QStringList{};
    // INVIZ takes exactly one blank before the argument and nothing after it.
    QTest::newRow("inviz with a trailing blank") << Admin << "!INVIZ ON " << false << QStringList{};
    QTest::newRow("inviz with two blanks") << Admin << "!INVIZ  ON" << false << QStringList{};
    // A member's delroom and unban pass through untouched. His kick is refused with a reply, and
    // his SETGROUP is taken without one.
    QTest::newRow("member's delroom passes") << Member << "!delroom 3" << false << QStringList{};
    QTest::newRow("member's unban passes") << Member << "!uban Вася" << false << QStringList{};
    QTest::newRow("member's kick refused") << Member << "!кик Вася" << true << QStringList{refusal};
    QTest::newRow("member's setgroup silent") << Member << "!SETGROUP ADMIN Вася" << true << QStringList{};
    // A ban of a nick nobody holds, and a rename of one, pass through rather than being answered.
    QTest::newRow("ban of nobody passes") << Admin << "!БАН Петя 5" << false << QStringList{};
    // A kick of a nick holding a line break is taken silently, with no notice to anyone.
    QTest::newRow("kick of a nick with a line break") << Admin << "!КИК x 5\r\nПетя" << true << QStringList{};
    QTest::newRow("rename of nobody passes") << Admin << "!НИК Петя Пётр" << false << QStringList{};
}

void tst_ModerationFiles::wordTests()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QStringList, sent);
    QCOMPARE(say(sender, text), taken ? StageOutcome::Stop : StageOutcome::Continue);
    // In every row, the handled flag agrees with the outcome.
    QCOMPARE(m_last.messageHandled, taken);
    QCOMPARE(replies(), sent);
}

void tst_ModerationFiles::rolesCompareWholeNumbers()
{
    // longer is "10021". Holding a role under it must not give 1002 that role.
    const QString longer = Member + QStringLiteral("1");
    QVERIFY(ChatStaff::add(ChatStaff::Moderator, longer));
    QVERIFY(RegistrationList::add({Member, QStringLiteral("Вася")}));
    // The member's number is a prefix of a staff number: he holds no role yet.
    QCOMPARE(say(Member, QStringLiteral("!!БАН Вася")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1002:") + ChatModeration::NoStaffRightsText});
    // The role name is matched in lower case too. The assignment sends no reply.
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP moderator Вася")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{});
    QVERIFY(ChatStaff::holds(Member, ChatStaff::Moderator));
    // A number that already holds a role cannot get a second one, even under the Cyrillic command
    // word.
    QCOMPARE(say(Admin, QStringLiteral("!НАЗНАЧИТЬ ADMIN Вася")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1001:") + ChatModeration::UinExistsText});
    // An unknown role ("KING") and "USER" both answer nothing. USER removes the member's line.
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP KING Вася")), StageOutcome::Stop);
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP USER Вася")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{});
    // After the rewrite, the admin line and the longer number's moderator line remain, and the
    // leading empty line is gone.
    QCOMPARE(TextFile::readLines(ChatStaff::FilePath),
             (QStringList{QStringLiteral("Администратор:") + Admin, QStringLiteral("Модератор:") + longer}));
}

void tst_ModerationFiles::renameProtectsStaff()
{
    const QString moderator = QStringLiteral("1003");
    QVERIFY(ChatStaff::add(ChatStaff::Moderator, moderator));
    QVERIFY(ChatStaff::add(ChatStaff::Moderator, Member));
    // A moderator cannot rename another moderator. The refusal goes to the sender, and the nick
    // stays.
    QCOMPARE(say(moderator, QStringLiteral("!НИК Вася Петя")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1003:") + ChatModeration::ProtectedRenameText});
    QCOMPARE(ChatMemberList::find(Member)->nick, QStringLiteral("Вася"));
    // A new nick passes what a registration's does: no blanks.
    QCOMPARE(say(Admin, QStringLiteral("!nik Вася Василий Петрович")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1001:") + ChatTexts::NickBlankText});
    QCOMPARE(ChatMemberList::find(Member)->nick, QStringLiteral("Вася"));
    QCOMPARE(say(Admin, QStringLiteral("!nik Вася Василёк")), StageOutcome::Stop);
    // The rename notice goes to the renamed member on slot 2, ending in the new nick. His room
    // entry takes the new nick too.
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1002:") + ChatModeration::RenamedText + "Василёк"});
    QCOMPARE(ChatMemberList::find(Member)->nick, QStringLiteral("Василёк"));
    QCOMPARE(RoomMembers::entries(QStringLiteral("0")).first().nick, QStringLiteral("Василёк"));
    // No new nick after the blank: the nick stays.
    QCOMPARE(say(Admin, QStringLiteral("!НИК Василий ")), StageOutcome::Continue);
    QCOMPARE(say(Admin, QStringLiteral("!НИК Василий Петрович ")), StageOutcome::Continue);
    // A hand-written member line in the "number - nick - 0" layout. With a known nick and nothing
    // after the blank, the command is taken, but the nick stays.
    QVERIFY(TextFile::writeLines(ChatMemberList::FilePath, {Member + QStringLiteral(" - Вася - 0")}));
    QCOMPARE(say(Admin, QStringLiteral("!НИК Вася ")), StageOutcome::Stop);
    QCOMPARE(ChatMemberList::find(Member)->nick, QStringLiteral("Вася"));
}

void tst_ModerationFiles::invisibleListLayout()
{
    QCOMPARE(say(Admin, QStringLiteral("!inviz on")), StageOutcome::Stop);
    // The invisible list also begins with an empty line, followed by one number per line.
    QCOMPARE(TextFile::readAll(InvisibleList::FilePath), QStringLiteral("\r\n1001\r\n"));
    QCOMPARE(say(Admin, QStringLiteral("!INVIZ ON")), StageOutcome::Stop);
    QCOMPARE(say(Admin, QStringLiteral("!INVIZ OFF")), StageOutcome::Stop);
    // Turning hiding off removes the number and leaves the single empty line.
    QCOMPARE(TextFile::readAll(InvisibleList::FilePath), QStringLiteral("\r\n"));
    QCOMPARE(say(Member, QStringLiteral("!INVIZ OFF")), StageOutcome::Stop);
    QCOMPARE(say(Member, QStringLiteral("!INVIZ ON")), StageOutcome::Stop);
    // Each reply goes to the sender on slot 2. A non-staff member who asks to hide is refused,
    // while his OFF is answered as not hidden.
    QCOMPARE(replies(), (QStringList{QStringLiteral("2>1001:") + ChatModeration::InvisibleOnText,
                                     QStringLiteral("2>1001:") + ChatModeration::AlreadyInvisibleText,
                                     QStringLiteral("2>1001:") + ChatModeration::InvisibleOffText,
                                     QStringLiteral("2>1002:") + ChatModeration::NotInvisibleText,
                                     QStringLiteral("2>1002:") + ChatModeration::NoInvisibleRightsText}));
    // Without staff both are silent, and still taken.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString()}));
    QCOMPARE(say(Admin, QStringLiteral("!INVIZ ON")), StageOutcome::Stop);
    QCOMPARE(say(Admin, QStringLiteral("!КИК Вася")), StageOutcome::Continue);
    QCOMPARE(replies(), QStringList{});
}

// Runs every private slot in declaration order, each wrapped by init and cleanup.
QTEST_MAIN(tst_ModerationFiles)
#include "tst_moderationfiles.moc"

void tst_ModerationFiles::banLeavingTheMemberInIsNoBan_data()
{
    // times is how many times the command is sent; only the last one runs under the size limit. A
    // kick needs a prior warning before the second one bans.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("times");
    QTest::newRow("timed ban") << "!БАН Вася 10 флуд" << 1;
    QTest::newRow("permanent ban") << "!!БАН Вася" << 1;
    QTest::newRow("second kick") << "!КИК Вася" << 2;
}

void tst_ModerationFiles::banLeavingTheMemberInIsNoBan()
{
    QFETCH(QString, text);
    QFETCH(int, times);
    // A member list far longer than a ban line: the ban line fits under the size limit
    // below, the member list's rewrite does not.
    for (int i = 0; i < 60; ++i)
        QVERIFY(ChatMemberList::add(
            {QString::number(5000 + i), QStringLiteral("Участник%1").arg(i), QStringLiteral("7")}));
    // Sends the earlier commands before the limit, so the limited one is the command that would
    // ban.
    for (int i = 1; i < times; ++i)
        QCOMPARE(say(Admin, text), StageOutcome::Stop);
    // Flushed first, so the snapshots below match what is on disk before the limited command.
    Storage::instance().flushAll();
    const QString membersBefore = TextFile::readAll(ChatMemberList::FilePath);
    const QString statisticsBefore = TextFile::readAll(ChatStatistics::TotalsPath);
    // Drops earlier replies so only the limited command's replies are compared.
    replies();
    {
        // The 400-byte limit holds only inside this block. The QVERIFY confirms it is in force
        // before the command runs.
        FileProbe::FileSizeLimit limit(400);
        QVERIFY(limit.ok());
        QCOMPARE(say(Admin, text), StageOutcome::Stop);
        // Flushed inside the block, so pending writes also meet the limit.
        Storage::instance().flushAll();
    }
    QVERIFY(m_last.messageHandled);
    // Only the save-failed reply to the administrator goes out. There is no ban notice to the
    // member.
    QCOMPARE(replies(),
             QStringList{QStringLiteral("2>") + Admin + QLatin1Char(':') + ChatTexts::SaveFailedText});
    QVERIFY(ChatBanList::entries().isEmpty());
    QVERIFY(!ChatBanList::isBanned(Member));
    // The failed ban must leave no trace: no ban line, member list and statistics totals byte for
    // byte as before, and the member still in room "0".
    QCOMPARE(TextFile::readAll(ChatMemberList::FilePath), membersBefore);
    QVERIFY(RoomMembers::contains(QStringLiteral("0"), Member));
    QCOMPARE(TextFile::readAll(ChatStatistics::TotalsPath), statisticsBefore);

    // With the disk back, the same command bans him.
    QCOMPARE(say(Admin, text), StageOutcome::Stop);
    QVERIFY(ChatBanList::isBanned(Member));
    QVERIFY(!ChatMemberList::find(Member));
    QVERIFY(
        replies().contains(QStringLiteral("1>") + Member + QLatin1Char(':') + ChatModeration::BannedText));
}

void tst_ModerationFiles::staffLineWithBlanksAfterTheNumber_data()
{
    // Each row appends these characters after the number in both hand-written staff lines.
    QTest::addColumn<QString>("tail");
    QTest::newRow("blank") << " ";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tab") << "\t";
    QTest::newRow("blank and tab") << " \t ";
}

void tst_ModerationFiles::staffLineWithBlanksAfterTheNumber()
{
    QFETCH(QString, tail);
    const QString moderator = QStringLiteral("1003");
    QVERIFY(
        TextFile::writeLines(ChatStaff::FilePath, {QString(), QStringLiteral("Администратор:") + Admin + tail,
                                                   QStringLiteral("Модератор:") + moderator + tail}));
    QVERIFY(RegistrationList::add({moderator, QStringLiteral("Модер")}));
    QVERIFY(ChatStaff::holds(Admin, ChatStaff::Administrator));
    QVERIFY(ChatStaff::holds(moderator, ChatStaff::Moderator));
    // The role belongs to the bare number. The number with its trailing blanks does not match.
    QVERIFY(!ChatStaff::holds(moderator + tail, ChatStaff::Moderator));
    QCOMPARE(say(moderator, QStringLiteral("!INVIZ ON")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1003:") + ChatModeration::InvisibleOnText});
    // The moderator, read from a line with a trailing tail, can hide and ban like any moderator.
    QCOMPARE(say(moderator, QStringLiteral("!БАН Вася 10")), StageOutcome::Stop);
    QVERIFY(ChatBanList::isBanned(Member));
    replies();
    // The number is the same: no second role for it, and "USER" takes the line away.
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP ADMIN Модер")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{QStringLiteral("2>1001:") + ChatModeration::UinExistsText});
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP USER Модер")), StageOutcome::Stop);
    // USER removes the moderator's line. The admin line keeps its tail, and the leading empty line
    // is gone.
    QCOMPARE(TextFile::readLines(ChatStaff::FilePath),
             QStringList{QStringLiteral("Администратор:") + Admin + tail});
    // Losing the role also takes the number off the invisible list.
    QVERIFY(!InvisibleList::contains(moderator));
}

void tst_ModerationFiles::roleEndEndsHiding()
{
    const QString admin = QStringLiteral("Администратор:") + Admin;
    const QString moderator = QStringLiteral("Модератор:") + Member;
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString(), admin, moderator}));
    QVERIFY(RegistrationList::add({Member, QStringLiteral("Вася")}));
    // Member holds a moderator role here, so his ON is accepted and he is hidden.
    QCOMPARE(say(Member, QStringLiteral("!INVIZ ON")), StageOutcome::Stop);
    QVERIFY(InvisibleList::isHidden(Member));

    // The role taken away in an editor, then given back: he is seen.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString(), admin}));
    // Once his staff line is gone from the file, he is no longer hidden.
    QVERIFY(!InvisibleList::isHidden(Member));
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString(), admin, moderator}));
    QVERIFY(ChatStaff::holds(Member, ChatStaff::Moderator));
    QVERIFY(!InvisibleList::isHidden(Member));
    // When the role comes back, his hiding does not: the invisible line is gone.
    QVERIFY(!InvisibleList::contains(Member));

    // A line left behind unseen (the role ended while nothing looked) hides nobody once a
    // role is given by command.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QString(), admin}));
    QVERIFY(!ChatStaff::holds(Member, ChatStaff::Moderator));
    // A leftover invisible line for a number that currently holds no role.
    QVERIFY(TextFile::writeLines(InvisibleList::FilePath, {QString(), Member}));
    replies();
    // Giving the role by command clears the leftover line silently, leaving only the empty first
    // line.
    QCOMPARE(say(Admin, QStringLiteral("!SETGROUP MODERATOR Вася")), StageOutcome::Stop);
    QCOMPARE(replies(), QStringList{});
    QVERIFY(ChatStaff::holds(Member, ChatStaff::Moderator));
    QVERIFY(!InvisibleList::isHidden(Member));
    QCOMPARE(TextFile::readAll(InvisibleList::FilePath), QStringLiteral("\r\n"));
}

void tst_ModerationFiles::startLiftsEndedBans()
{
    // Written while the program was not running: one ban ended, one goes on; a hiding
    // line whose role has gone.
    QVERIFY(ChatBanList::add({"a", "11", "05.03.2008 9:00:00", "x"}));
    QVERIFY(ChatBanList::add({"b", "12", "05.03.2008 10:00:00", "y"}));
    // Member holds no role, so his line should go, while Admin's line stays.
    QVERIFY(TextFile::writeLines(InvisibleList::FilePath, {QString(), Member, Admin}));
    // Flushed so installModeration works from what is on disk.
    Storage::instance().flushAll();

    TimerRegistry timers;
    // A send that always succeeds; nothing here checks what the chat sends.
    ChatService chat(timers, [](int, const QString &, const QString &) { return true; });
    IcqSession session(m_sessionFiles);
    // Installing the moderation parts lifts the ended ban, drops the roleless hiding line and
    // starts the ban timer. The parts live until the end of the test.
    const std::unique_ptr<ModerationParts> parts = installModeration(timers, chat, session);
    QVERIFY(!ChatBanList::isBanned(QStringLiteral("11")));
    QVERIFY(ChatBanList::isBanned(QStringLiteral("12")));
    // The empty first line and Admin remain.
    QCOMPARE(TextFile::readLines(InvisibleList::FilePath), (QStringList{QString(), Admin}));
    QVERIFY(parts->banTimer->isEnabled());
}
