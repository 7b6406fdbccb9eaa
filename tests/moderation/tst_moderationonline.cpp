// Chat moderation in the program as it runs: the main bot and two secondary bots on the
// local OSCAR server, five chat members who write to their own bots, three of them
// staff. The program starts once; every test starts from fresh moderation files with
// everybody back in the chat.
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "chatpeople.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/namedtimer.h"
#include "core/vbvalues.h"
#include "engine/bancheck.h"
#include "files/chatbanlist.h"
#include "moderation/chatmoderation.h"
#include "moderation/warningfile.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "support/filemode.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

namespace {

// Shared settings of the one running program: the wait limit of every QTRY_ macro here, the main
// bot's name and the secondary bots' names. mark() and fresh() walk the main bot followed by the
// secondaries, in that order.
constexpr int Timeout = ChatProgram::Timeout;
const QString Bot = ChatProgram::Bot;
const QStringList Secondaries = ChatProgram::Secondaries;

using User = ChatPerson;
using namespace ChatPeople;

// The five people in a fixed order. The staff file is built from this list, initTestCase signs
// each one up, and only these numbers get marks in m_marks. fresh() can therefore tell new texts
// apart only for these five.
const QList<User> Everybody = {Admin, Moder, Premod, Borya, Vasya};

// While it lives, the file at path cannot be written: "folder" puts a folder in its place
// (the file comes back afterwards as it was), "full" lets the process write no byte at
// all (tests run as root, whom a read-only file does not stop).
class RefusedWrites
{
public:
    // Only the mode "folder" fills m_folder. Any other mode string takes the size-limit branch, so
    // the data rows must spell "folder" exactly to get a folder.
    RefusedWrites(ProgramHome &home, const QString &mode, const QString &path)
        : m_folder(mode == QLatin1String("folder") ? home.filePath(path) : QString())
    {
        // Buffered writes reach the disk first. The bytes saved below, and the snapshot the test
        // takes, then hold the program's real state rather than what was still waiting to be
        // written.
        Storage::instance().flushAll();
        if (!m_folder.isEmpty()) {
            // FileProbe::bytes reports an absent file as "<missing>". The destructor checks for
            // that marker so it does not write back a file that never existed.
            m_saved = FileProbe::bytes(m_folder);
            QFile::remove(m_folder);
            // The refusal counts as in place only if the folder could be made where the file was.
            m_ok = QDir().mkpath(m_folder);
        } else {
            // A size limit of zero bytes: while it is engaged, no write of the process can add a
            // byte to any file.
            m_full.emplace(0);
            m_ok = m_full->ok();
        }
    }
    // Releases the refusal in the reverse order it was set up.
    ~RefusedWrites()
    {
        // The limit is lifted first, because the restore below must itself write bytes.
        m_full.reset();
        if (m_folder.isEmpty())
            return;
        // The folder goes, then the saved bytes are written back. A file that was missing before
        // stays missing, so chatFiles() compares equal again afterwards.
        QDir(m_folder).removeRecursively();
        if (m_saved != "<missing>")
            FileProbe::writeBytes(m_folder, m_saved);
    }
    // Not copyable: each copy would undo the same refusal and restore the same file a second time.
    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;
    bool ok() const { return m_ok; }

private:
    // Empty in the size-limit mode; that emptiness is what sends the destructor past the restore.
    QString m_folder;
    QByteArray m_saved;
    // Engaged only in the size-limit mode; the limit lasts exactly as long as this optional is
    // filled.
    std::optional<FileProbe::FileSizeLimit> m_full;
    // Stays false until the constructor has set up its refusal, so a refusal that failed shows up
    // in refused.ok().
    bool m_ok = false;
};

// Turns the name written in a data row into a person. Every name the rows use must be one of these
// five keys.
const User &byName(const QString &name)
{
    static const QHash<QString, User> users = {
        {"admin", Admin}, {"moder", Moder}, {"premod", Premod}, {"borya", Borya}, {"vasya", Vasya}};
    return *users.find(name);
}

// Who takes Вася out of the room and with what: a timed ban, a permanent one, the second kick.
void banRows()
{
    // Shared by two tests. "times" is how often the command is sent: a kick bans only on the
    // second send, because the first one only warns, while either ban form acts at once.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("times");
    QTest::newRow("timed ban") << "premod"
                               << "!БАН Вася 10 флуд" << 1;
    QTest::newRow("permanent ban") << "moder"
                                   << "!!БАН Вася" << 1;
    QTest::newRow("second kick") << "admin"
                                 << "!КИК Вася" << 2;
}

} // namespace

// Runs one ChatProgram for the whole test case. initTestCase starts it and signs everybody up;
// init() restores the files, the room, the nicks and the membership before each test; the helpers
// below speak for a user through the OSCAR server and read back what every bot sent him.
class tst_ModerationOnline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandsByRole_data();
    void commandsByRole();
    void silentCommandsLeaveNoTrace();
    void timedBanEndsAndPermanentBanStays();
    void warningsEscalateToBans();
    void invisibilityHidesFromListsAndNotices();
    void roleGivenAndTakenByCommand();
    void prefixNumberHasNoRights();
    void kicksRemoveNobody_data();
    void kicksRemoveNobody();
    void renameToATakenNick_data();
    void renameToATakenNick();
    void unwritableBanListBansNobody_data();
    void unwritableBanListBansNobody();
    void staffCommandsAnswerAnUnwrittenChange_data();
    void staffCommandsAnswerAnUnwrittenChange();
    void kickNotStoredWarnsNobody_data();
    void kickNotStoredWarnsNobody();
    void chatLineNotQueuedIsAnswered_data();
    void chatLineNotQueuedIsAnswered();
    void registrationOutOfTheChatIsNotKept_data();
    void registrationOutOfTheChatIsNotKept();
    void unbanOfAListWithoutBans_data();
    void unbanOfAListWithoutBans();
    void banLeavingTheMemberInIsNoBan_data();
    void banLeavingTheMemberInIsNoBan();

private:
    // Marks first and then injects the text to the user's own bot. Afterwards fresh() holds only
    // replies to this text and whatever follows it.
    void say(const User &user, const QString &text);
    // What the bots sent so far counts as seen.
    void mark();
    // Everything any bot sent the user since the last say() of anyone, oldest first per bot.
    QStringList fresh(const User &user) const;
    // Matches by substring, so an expected text can be a prefix, such as RenamedText followed by a
    // nick, of a longer bot message.
    bool gotFresh(const User &user, const QString &text) const;
    // A chat line of the user that everybody sees: what went before it has arrived.
    void roundTrip(const User &user, const QString &line);
    // Sends "!chat" only when the member list lacks the user, so calling it for someone already
    // inside costs nothing.
    void enterChat(const User &user);
    NamedTimer *timer(const char *name) const { return m_program.timer(name); }
    // Returns the first ban entry with this number. If there is none, it returns a default Entry
    // whose fields compare as empty.
    ChatBanList::Entry banOf(const QString &uin) const;
    // The chat's files as they are on disk, to see that a refused change changed nothing.
    QList<QByteArray> chatFiles() const;

    // Declared before m_clock, which is bound from it. Members are built in declaration order, so
    // moving m_clock above this line would bind it to an object not yet built.
    ChatProgram m_program;
    // Set in initTestCase and cleared in cleanupTestCase. Until then it is null, so it must not be
    // used before the program is set up.
    ProgramHome *m_dir = nullptr;
    FixedClock &m_clock = m_program.clock();
    OscarServer *m_server = nullptr;
    // Key is the bot name, '>', then the user's number. Value is how many texts that bot had sent
    // that user at the last mark(); a pair never marked reads as 0, so all its texts count as
    // fresh.
    QHash<QString, qsizetype> m_marks; // "bot>uin" -> texts seen
};

void tst_ModerationOnline::initTestCase()
{
    // A failed setUp leaves no home or server to point at, so the run stops here.
    m_program.setUp();
    if (QTest::currentTestFailed())
        return;
    m_dir = &m_program.home();
    m_server = &m_program.server();
    // The roles are on disk before the program starts, so the first staff command already finds
    // them.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, staffLines(Everybody)));
    m_program.start();
    if (QTest::currentTestFailed())
        return;

    // Each user meets the bot, which hands him to a secondary bot, and signs up.
    for (const User &user : Everybody) {
        // Each user meets the main bot first; afterwards botOf() names the secondary bot he writes
        // to.
        m_program.meetBot(user.uin);
        if (QTest::currentTestFailed())
            return;
        say(user, QStringLiteral("!рег ") + user.nick);
        // Waits only for the first registration line, which is enough to know the sign-up was
        // answered.
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::RegisteredLines.first()), Timeout);
    }
}

void tst_ModerationOnline::cleanupTestCase()
{
    // The pointers are cleared before tearDown so that nothing points into the program once it is
    // gone.
    m_server = nullptr;
    m_dir = nullptr;
    m_program.tearDown();
}

void tst_ModerationOnline::init()
{
    // Noon on one fixed day. Every ban end below is worked from it: a 30-minute ban ends at
    // 12:30:00, a ban after two warnings at 14:00:00, after three at 15:00:00.
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
    // Rewriting the staff file undoes any role the last test gave or took.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, staffLines(Everybody)));
    // unwritableBanListBansNobody leaves a folder where the ban list belongs. Removing the
    // directory also succeeds when there is none, so this check passes in every other case.
    QVERIFY(QDir(m_dir->filePath(ChatBanList::FilePath)).removeRecursively());
    // Each test starts with no bans, no warnings, nobody hidden and no forbidden words.
    for (const QString &path :
         {ChatBanList::FilePath, WarningFile::FilePath, InvisibleList::FilePath, ObscenityLists::WordsPath})
        TextFile::remove(path);
    // A single room numbered 7. The room rows count on this: creating 7 is refused as taken, and
    // deleting 7 succeeds.
    QVERIFY(TextFile::writeLines(RoomList::FilePath, {QStringLiteral("7 Зал")}));
    // Everybody a test sent out, whether banned, exited or kicked, comes back in. Members still
    // inside are skipped.
    for (const User &user : Everybody)
        enterChat(user);
    // A nick the last test changed is given back.
    for (const User &user : Everybody) {
        const std::optional<ChatMember> member = ChatMemberList::find(user.uin);
        QVERIFY(member);
        if (member->nick == user.nick)
            continue;
        // The administrator renames from the member's current nick back to the one he registered
        // with. The wait is on the renamed notice sent to that member.
        say(Admin, QStringLiteral("!НИК %1 %2").arg(member->nick, user.nick));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatModeration::RenamedText + user.nick), Timeout);
    }
    // Answers to init's own commands are not left in fresh() for the test to see.
    mark();
}

void tst_ModerationOnline::enterChat(const User &user)
{
    // Membership is read from the member list, not from any reply, so a user already inside is
    // left alone.
    if (ChatMemberList::find(user.uin))
        return;
    say(user, QStringLiteral("!chat"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::JoinedText), Timeout);
}

void tst_ModerationOnline::say(const User &user, const QString &text)
{
    mark();
    QVERIFY(m_server->injectText(user.uin, m_program.botOf(user.uin), text));
}

void tst_ModerationOnline::mark()
{
    // Marks every bot-to-user pair for all five users, not only the one who speaks. This lets
    // fresh() of any bystander show only what came after.
    for (const QString &bot : QStringList{Bot} + Secondaries) {
        for (const User &other : Everybody)
            m_marks[bot + QLatin1Char('>') + other.uin] = textsSent(*m_server, bot, other.uin).size();
    }
}

QStringList tst_ModerationOnline::fresh(const User &user) const
{
    QStringList texts;
    // Texts are grouped per bot, main bot first; inside each group they keep the order they were
    // sent in. mid() from the mark drops what was already seen.
    for (const QString &bot : QStringList{Bot} + Secondaries)
        texts += textsSent(*m_server, bot, user.uin).mid(m_marks.value(bot + QLatin1Char('>') + user.uin));
    return texts;
}

bool tst_ModerationOnline::gotFresh(const User &user, const QString &text) const
{
    // Looks through every fresh text of every bot, so it does not matter which bot delivers a
    // notice.
    for (const QString &message : fresh(user)) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void tst_ModerationOnline::roundTrip(const User &user, const QString &line)
{
    // Unlike say(), nothing is marked here. The echo lands in fresh() next to any answer to the
    // previous command, and the silent-command checks count on that.
    QVERIFY(m_server->injectText(user.uin, m_program.botOf(user.uin), line));
    // The chat line comes back to its own writer as "nick: line". Waiting for it shows that the
    // room has relayed it.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, user.nick + QStringLiteral(": ") + line), Timeout);
}

ChatBanList::Entry tst_ModerationOnline::banOf(const QString &uin) const
{
    // Reads the ban list fresh through ChatBanList on every call, so it reflects what the program
    // has written by now.
    for (const ChatBanList::Entry &entry : ChatBanList::entries()) {
        if (entry.number == uin)
            return entry;
    }
    return {};
}

QList<QByteArray> tst_ModerationOnline::chatFiles() const
{
    QList<QByteArray> files;
    // Eleven files in a fixed order, so two snapshots compare element by element. A missing file
    // reads as "<missing>", which means a file that gets created also counts as a change.
    for (const QString &path :
         {ChatStaff::FilePath, RoomList::FilePath, InvisibleList::FilePath, WarningFile::FilePath,
          ChatMemberList::FilePath, RegistrationList::FilePath, RoomMembers::filePath(QStringLiteral("0")),
          ChatLog::FilePath, ChatLog::HistoryPath, ChatStatistics::TotalsPath, ChatBanList::FilePath})
        files.append(FileProbe::bytes(m_dir->filePath(path)));
    return files;
}

void tst_ModerationOnline::commandsByRole_data()
{
    // "to" is who must receive the answer; "expected" is a substring of that answer. An empty
    // "expected" marks a command that answers nothing.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    // The answer a plain member gets for a staff command. A moderator using a command only an
    // administrator may use gets no answer at all; his text is echoed to him as a chat line under
    // his nick instead.
    const QString refused = ChatModeration::NoStaffRightsText;
    QTest::newRow("room created by an administrator") << "admin"
                                                      << "!CRROOM 5 Курилка"
                                                      << "admin" << ChatModeration::RoomCreatedText;
    QTest::newRow("room number taken") << "admin"
                                       << "!crroom 7 Другой"
                                       << "admin" << ChatModeration::RoomExistsText;
    // A room number with path characters is refused as bad data, the same as room zero below.
    QTest::newRow("room number outside the grammar") << "admin"
                                                     << "!CRROOM ../5 Зал"
                                                     << "admin" << ChatModeration::RoomDataErrorText;
    QTest::newRow("room zero") << "admin"
                               << "!CRROOM 0 Общая"
                               << "admin" << ChatModeration::RoomDataErrorText;
    QTest::newRow("room not created by a moderator, a chat line instead") << "moder"
                                                                          << "!CRROOM 5 Курилка"
                                                                          << "moder"
                                                                          << "Модер: !CRROOM 5 Курилка";
    QTest::newRow("room deleted by an administrator") << "admin"
                                                      << "!delroom 7"
                                                      << "admin" << ChatModeration::RoomDeletedText;
    QTest::newRow("room not deleted by a moderator") << "moder"
                                                     << "!DELROOM 7"
                                                     << "moder"
                                                     << "Модер: !DELROOM 7";
    QTest::newRow("unban by an administrator") << "admin"
                                               << "!УБАН Вася"
                                               << "vasya" << ChatModeration::UnbannedText;
    QTest::newRow("no unban by a moderator") << "moder"
                                             << "!UBAN Вася"
                                             << "moder"
                                             << "Модер: !UBAN Вася";
    QTest::newRow("kick by a premoderator") << "premod"
                                            << "!кик Вася"
                                            << "vasya" << ChatModeration::WarnedText;
    QTest::newRow("no kick by a member") << "borya"
                                         << "!QIQ Вася"
                                         << "borya" << refused;
    QTest::newRow("timed ban by a premoderator") << "premod"
                                                 << "!БАН Вася 10 флуд"
                                                 << "vasya" << ChatModeration::BannedText;
    QTest::newRow("timed ban with a word for the time") << "premod"
                                                        << "!БАН Вася"
                                                        << "premod" << ChatModeration::BanUsageText;
    QTest::newRow("no timed ban by a member") << "borya"
                                              << "!BAN Вася 10"
                                              << "borya" << refused;
    QTest::newRow("permanent ban by a moderator") << "moder"
                                                  << "!!БАН Вася хам"
                                                  << "vasya" << ChatModeration::BannedText;
    QTest::newRow("no permanent ban by a premoderator") << "premod"
                                                        << "!!BAN Вася хам"
                                                        << "premod" << refused;
    // The moderator aims a ban at his own nick; the staff protection answers the sender and
    // nothing is banned.
    QTest::newRow("moderator protected from a moderator") << "moder"
                                                          << "!БАН Модер 5"
                                                          << "moder" << ChatModeration::ProtectedBanText;
    QTest::newRow("rename by a moderator") << "moder"
                                           << "!НИК Боря Борис"
                                           << "borya" << ChatModeration::RenamedText + "Борис";
    // A nick that contains the ":^:" separator is refused before any file changes.
    QTest::newRow("rename to a nick with the separator") << "moder"
                                                         << "!НИК Боря a:^:700001:^:b"
                                                         << "moder" << ChatModeration::NickForbiddenText;
    QTest::newRow("no rename by a premoderator") << "premod"
                                                 << "!NIK Боря Борис"
                                                 << "premod" << refused;
    QTest::newRow("invisible by a moderator") << "moder"
                                              << "!INVIZ ON"
                                              << "moder" << ChatModeration::InvisibleOnText;
    QTest::newRow("not invisible as a premoderator") << "premod"
                                                     << "!inviz on"
                                                     << "premod" << ChatModeration::NoInvisibleRightsText;
    QTest::newRow("visible again") << "admin"
                                   << "!INVIZ OFF"
                                   << "admin" << ChatModeration::InvisibleOffText;
    QTest::newRow("a member was not invisible") << "borya"
                                                << "!inviz off"
                                                << "borya" << ChatModeration::NotInvisibleText;
    // The two silent rows take the roundTrip branch of the test. Only the administrator's row
    // changes the staff file.
    QTest::newRow("role refused to a moderator, silently") << "moder"
                                                           << "!SETGROUP ADMIN Боря"
                                                           << "moder" << QString();
    QTest::newRow("role given by an administrator, silently") << "admin"
                                                              << "!НАЗНАЧИТЬ PREMODERATOR Боря"
                                                              << "admin" << QString();
    QTest::newRow("a number holds one role") << "admin"
                                             << "!SETGROUP ADMIN Модер"
                                             << "admin" << ChatModeration::UinExistsText;
}

void tst_ModerationOnline::commandsByRole()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    // What some commands act on.
    const QString word = text.section(QLatin1Char(' '), 0, 0).toUpper();
    // The unban rows need a ban on Вася to lift, so one is added that ends at 13:00, one hour
    // after init's clock.
    if (word == QStringLiteral("!УБАН") || word == QLatin1String("!UBAN"))
        QVERIFY(ChatBanList::add(
            {Vasya.nick, Vasya.uin, QStringLiteral("11.12.2026 13:00:00"), QStringLiteral("x")}));
    // The administrator goes on the invisible list so that his "!INVIZ OFF" has something to undo.
    if (text.toUpper() == QStringLiteral("!INVIZ OFF"))
        QVERIFY(InvisibleList::add(Admin.uin));
    // Snapshot for the moderator's refused role change, which must leave the staff file line for
    // line as it was.
    const QStringList staffBefore = TextFile::readLines(ChatStaff::FilePath);

    say(byName(sender), text);
    // A row that expects an answer ends once that answer reaches "to"; nothing else is checked for
    // it.
    if (!expected.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(byName(to), expected), Timeout);
        return;
    }
    // A silent command: a chat line sent after it arrives with nothing before it.
    roundTrip(byName(sender), QStringLiteral("пинг"));
    QCOMPARE(fresh(byName(sender)).filter(QStringLiteral("SETGROUP")), QStringList());
    QCOMPARE(fresh(byName(sender)).filter(QStringLiteral("НАЗНАЧИТЬ")), QStringList());
    // The only silent row sent by the administrator makes Боря a premoderator. Every other silent
    // row must leave the staff file untouched.
    if (sender == QLatin1String("admin"))
        QTRY_VERIFY_WITH_TIMEOUT(ChatStaff::holds(Borya.uin, ChatStaff::Premoderator), Timeout);
    else
        QCOMPARE(TextFile::readLines(ChatStaff::FilePath), staffBefore);
}

void tst_ModerationOnline::silentCommandsLeaveNoTrace()
{
    // A moderator's unban and an administrator's unban of a nick nobody holds.
    QVERIFY(ChatBanList::add({QStringLiteral("Гость"), QStringLiteral("700099"),
                              QStringLiteral("11.12.2026 13:00:00"), QStringLiteral("x")}));
    // A ban on another number keeps the list non-empty, so the unknown nick is looked up in a real
    // list. unbanOfAListWithoutBans covers lists that hold no bans.
    say(Admin, QStringLiteral("!УБАН Никто"));
    roundTrip(Admin, QStringLiteral("пинг"));
    // Exactly one fresh text, the echoed line: any answer to the unban would make it two.
    QCOMPARE(fresh(Admin).size(), 1);
    QVERIFY(ChatBanList::isBanned(QStringLiteral("700099")));
}

void tst_ModerationOnline::timedBanEndsAndPermanentBanStays()
{
    // The "ban" timer lifts expired bans; 60000 ms means one check a minute. The test calls tick()
    // itself rather than waiting for it.
    NamedTimer *ban = timer("ban");
    QVERIFY(ban);
    QVERIFY(ban->isEnabled());
    QCOMPARE(ban->interval(), 60000);

    // The third value of the totals, with 0 when it does not read as a number. The two bans below
    // raise it by 2.
    const double bansBefore = VbValues::toNumber(ChatStatistics::totalValues().value(2)).value_or(0);
    say(Premod, QStringLiteral("!БАН Вася 30 флуд"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::BannedText), Timeout);
    const ChatBanList::Entry timed = banOf(Vasya.uin);
    QCOMPARE(timed.nick, Vasya.nick);
    // 30 minutes from 12:00 gives 12:30:00, stored in day.month.year hh:mm:ss text.
    QCOMPARE(timed.until, QStringLiteral("11.12.2026 12:30:00"));
    QCOMPARE(timed.reason, QStringLiteral("флуд"));
    // Out of the chat at once: no member line, no room line.
    QVERIFY(!ChatMemberList::find(Vasya.uin));
    QVERIFY(!RoomMembers::contains(QStringLiteral("0"), Vasya.uin));
    roundTrip(Borya, QStringLiteral("без Васи"));
    // Borya's line reached him, so it would have reached Вася too had he still been in the room.
    QVERIFY(!gotFresh(Vasya, QStringLiteral("без Васи")));

    say(Moder, QStringLiteral("!!БАН Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::BannedText), Timeout);
    // The notice goes through the main bot.
    QVERIFY(textsSent(*m_server, Bot, Borya.uin).contains(ChatModeration::BannedText));
    const ChatBanList::Entry permanent = banOf(Borya.uin);
    QCOMPARE(permanent.reason, ChatModeration::NoReasonText);
    // A permanent ban is stored as a date 400000 days ahead, with the time of the ban, here
    // 12:00:00.
    QCOMPARE(permanent.until, DateTexts::dateText(QDate(2026, 12, 11).addDays(400000)) + " 12:00:00");
    QTRY_COMPARE_WITH_TIMEOUT(VbValues::toNumber(ChatStatistics::totalValues().value(2)).value_or(0),
                              bansBefore + 2, Timeout);

    // Banned from the whole bot.
    say(Vasya, QStringLiteral("!chat"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, BanCheck::ChatBanText), Timeout);

    // The end minute itself still holds the ban; the next one lifts it.
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 30, 59)));
    ban->tick();
    QVERIFY(ChatBanList::isBanned(Vasya.uin));
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 31)));
    ban->tick();
    QVERIFY(!ChatBanList::isBanned(Vasya.uin));
    QVERIFY(ChatBanList::isBanned(Borya.uin));
    // Years later the permanent ban stands. (The clock goes back at once: the program's
    // other timers read it too.)
    m_clock.advanceDays(1000);
    ban->tick();
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
    enterChat(Vasya);
    say(Borya, QStringLiteral("!chat"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, BanCheck::ChatBanText), Timeout);

    // Its unban lets him back.
    say(Admin, QStringLiteral("!убан Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::UnbannedText), Timeout);
    // With the timer's lift and the unban both done, the total stands one above where it started.
    QTRY_COMPARE_WITH_TIMEOUT(VbValues::toNumber(ChatStatistics::totalValues().value(2)).value_or(0),
                              bansBefore + 1, Timeout);
    enterChat(Borya);
}

void tst_ModerationOnline::warningsEscalateToBans()
{
    // The word is listed in capitals, while Вася writes it in lower case; the check still catches
    // it.
    QVERIFY(TextFile::writeLines(ObscenityLists::WordsPath, {QStringLiteral("ХРЕН")}));
    say(Vasya, QStringLiteral("ну хрен"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatTexts::ObscenityText), Timeout);
    // The first forbidden word gives one warning. Вася is neither banned nor out of the chat.
    QTRY_COMPARE_WITH_TIMEOUT(WarningFile::count(Vasya.nick), 1, Timeout);
    QVERIFY(!ChatBanList::isBanned(Vasya.uin));
    QVERIFY(ChatMemberList::find(Vasya.uin));

    say(Vasya, QStringLiteral("опять хрен"));
    // The second warning bans for two hours, 12:00 to 14:00:00. The reason names the count and who
    // gave the last warning, here Вася himself.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::BannedText), Timeout);
    QCOMPARE(WarningFile::count(Vasya.nick), 2);
    ChatBanList::Entry entry = banOf(Vasya.uin);
    QCOMPARE(entry.until, QStringLiteral("11.12.2026 14:00:00"));
    QCOMPARE(entry.reason, QStringLiteral("Получил 2 предупреждений. Последнее предупреждение дал: Вася"));

    // By the kick: the first only warns, the second bans.
    say(Moder, QStringLiteral("!КИК Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::WarnedText), Timeout);
    roundTrip(Borya, QStringLiteral("всё ещё тут"));
    QVERIFY(!ChatBanList::isBanned(Borya.uin));
    say(Moder, QStringLiteral("!кик Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::BannedText), Timeout);
    entry = banOf(Borya.uin);
    QCOMPARE(entry.until, QStringLiteral("11.12.2026 14:00:00"));
    QCOMPARE(entry.reason, QStringLiteral("Получил 2 предупреждений. Последнее предупреждение дал: Модер"));

    // A third kick after the unban bans for three hours.
    say(Admin, QStringLiteral("!УБАН Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::UnbannedText), Timeout);
    enterChat(Borya);
    say(Premod, QStringLiteral("!КИК Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::BannedText), Timeout);
    // The newest ban is the last entry; Вася's earlier ban is still ahead of it in the list.
    QCOMPARE(ChatBanList::entries().last().until, QStringLiteral("11.12.2026 15:00:00"));
    QCOMPARE(WarningFile::count(Borya.nick), 3);
}

void tst_ModerationOnline::invisibilityHidesFromListsAndNotices()
{
    say(Moder, QStringLiteral("!inviz on"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::InvisibleOnText), Timeout);
    // A second "!INVIZ ON" is answered as already hidden, not as done again.
    say(Moder, QStringLiteral("!INVIZ ON"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::AlreadyInvisibleText), Timeout);

    say(Borya, QStringLiteral("!СПИСОК"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::MemberListHeading), Timeout);
    // The whole member list, joined, leaves out the hidden moderator's nick but shows the
    // administrator's.
    QVERIFY(!fresh(Borya).join(QString()).contains(Moder.nick));
    QVERIFY(fresh(Borya).join(QString()).contains(Admin.nick));

    // Leaving and coming back: nobody hears of it.
    say(Moder, QStringLiteral("!exit"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatTexts::LeftText), Timeout);
    // Injected without say(), so nothing is marked. Borya's fresh texts then span both the exit
    // and the return, and the two checks below cover both notices.
    QVERIFY(m_server->injectText(Moder.uin, m_program.botOf(Moder.uin), QStringLiteral("!chat")));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatTexts::JoinedText), Timeout);
    roundTrip(Borya, QStringLiteral("кто тут"));
    QVERIFY(!gotFresh(Borya, ChatTexts::LeaveNotice + Moder.nick));
    QVERIFY(!gotFresh(Borya, ChatTexts::JoinNotice + Moder.nick));
    // Anyone else's coming and going is told.
    say(Admin, QStringLiteral("!exit"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::LeaveNotice + Admin.nick), Timeout);
    enterChat(Admin);

    say(Moder, QStringLiteral("!INVIZ OFF"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::InvisibleOffText), Timeout);
    // Once visible again, the moderator shows up in the member list once more.
    say(Borya, QStringLiteral("!СПИСОК"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::MemberListHeading), Timeout);
    QVERIFY(fresh(Borya).join(QString()).contains(Moder.nick));
}

void tst_ModerationOnline::roleGivenAndTakenByCommand()
{
    say(Borya, QStringLiteral("!!БАН Вася"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::NoStaffRightsText), Timeout);

    // The role name is given in lower case and still works. The wait is on the staff file, because
    // the command answers nothing.
    say(Admin, QStringLiteral("!НАЗНАЧИТЬ moderator Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(ChatStaff::holds(Borya.uin, ChatStaff::Moderator), Timeout);
    say(Borya, QStringLiteral("!!БАН Вася спам"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::BannedText), Timeout);
    // The ban made with the new role keeps the reason given after the nick.
    QCOMPARE(banOf(Vasya.uin).reason, QStringLiteral("спам"));

    say(Admin, QStringLiteral("!SETGROUP USER Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(!ChatStaff::isStaff(Borya.uin), Timeout);
    // Giving and then taking a role leaves the staff file line for line as init wrote it.
    QCOMPARE(TextFile::readLines(ChatStaff::FilePath), staffLines(Everybody));
    say(Borya, QStringLiteral("!!БАН Админ"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::NoStaffRightsText), Timeout);
    QVERIFY(!ChatBanList::isBanned(Admin.uin));
}

void tst_ModerationOnline::prefixNumberHasNoRights()
{
    // The staff number starts with the sender's number: he is no administrator.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QStringLiteral("Администратор:") + Admin.uin + "1",
                                                       QStringLiteral("Модератор:") + Moder.uin + "23"}));
    say(Admin, QStringLiteral("!!БАН Вася"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Admin, ChatModeration::NoStaffRightsText), Timeout);
    say(Moder, QStringLiteral("!inviz on"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::NoInvisibleRightsText), Timeout);
    say(Admin, QStringLiteral("!CRROOM 9 Зал"));
    // Without rights the room command is relayed as a chat line under the sender's nick, and no
    // room 9 appears.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Admin, QStringLiteral("Админ: !CRROOM 9 Зал")), Timeout);
    QVERIFY(!RoomList::find(QStringLiteral("9")));
    QVERIFY(!ChatBanList::isBanned(Vasya.uin));
}

void tst_ModerationOnline::kicksRemoveNobody_data()
{
    QTest::addColumn<QString>("kicker");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("banned");
    // Only the administrator may ban a moderator; every other pair meets the staff protection on
    // the second kick.
    QTest::newRow("premoderator kicks the administrator") << "premod"
                                                          << "admin" << false;
    QTest::newRow("premoderator kicks a moderator") << "premod"
                                                    << "moder" << false;
    QTest::newRow("moderator kicks the administrator") << "moder"
                                                       << "admin" << false;
    QTest::newRow("administrator kicks a moderator") << "admin"
                                                     << "moder" << true;
}

void tst_ModerationOnline::kicksRemoveNobody()
{
    QFETCH(QString, kicker);
    QFETCH(QString, target);
    QFETCH(bool, banned);
    const User &from = byName(kicker);
    const User &to = byName(target);
    const QString kick = QStringLiteral("!КИК ") + to.nick;

    // The first warning is counted and told, nothing more.
    say(from, kick);
    // The first kick only warns. The echoed line and the member list both show the target is still
    // in.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(to, ChatModeration::WarnedText), Timeout);
    roundTrip(to, QStringLiteral("я ещё тут"));
    QVERIFY(ChatMemberList::find(to.uin));

    // The second goes through the ban routine and its protection of the staff.
    say(from, kick);
    // The second kick also warns before the ban routine runs, so the warning notice comes in both
    // branches.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(to, ChatModeration::WarnedText), Timeout);
    if (banned) {
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(to, ChatModeration::BannedText), Timeout);
        QVERIFY(!ChatMemberList::find(to.uin));
    } else {
        // The protection answers the kicker; the target stays in the chat and unbanned.
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(from, ChatModeration::ProtectedBanText), Timeout);
        roundTrip(to, QStringLiteral("и сейчас тут"));
        QVERIFY(ChatMemberList::find(to.uin));
        QVERIFY(!ChatBanList::isBanned(to.uin));
    }
    // The rewrite drops the empty line the new warning file began with.
    QCOMPARE(FileProbe::bytes(m_dir->filePath(WarningFile::FilePath)), Cp1251::encode(to.nick + " 2\r\n"));
}

void tst_ModerationOnline::renameToATakenNick_data()
{
    QTest::addColumn<bool>("holderInChat");
    QTest::newRow("nick of a member in the chat") << true;
    QTest::newRow("nick of a registration out of the chat") << false;
}

void tst_ModerationOnline::renameToATakenNick()
{
    QFETCH(bool, holderInChat);
    if (!holderInChat) {
        // After "!exit" Вася's registration still holds his nick, even though he is out of the
        // chat.
        say(Vasya, QStringLiteral("!exit"));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatTexts::LeftText), Timeout);
    }
    const QStringList registrations = TextFile::readLines(RegistrationList::FilePath);
    say(Moder, QStringLiteral("!НИК Боря Вася"));
    // The taken nick is refused to the moderator. Боря hears nothing and keeps his nick in the
    // member list.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatTexts::NickTakenText), Timeout);
    QVERIFY(!gotFresh(Borya, ChatModeration::RenamedText));
    QCOMPARE(ChatMemberList::find(Borya.uin)->nick, Borya.nick);

    // A rename that goes through leaves the registrations as they were.
    say(Moder, QStringLiteral("!НИК Боря Борис"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::RenamedText + QStringLiteral("Борис")), Timeout);
    // A rename changes the nick in the chat only; the registrations file stays byte for byte what
    // it was.
    QCOMPARE(TextFile::readLines(RegistrationList::FilePath), registrations);

    // Roles by nick reach the number that registered it.
    say(Admin, QStringLiteral("!SETGROUP PREMODERATOR Вася"));
    say(Admin, QStringLiteral("!SETGROUP MODERATOR Боря"));
    QTRY_VERIFY_WITH_TIMEOUT(ChatStaff::holds(Borya.uin, ChatStaff::Moderator), Timeout);
    QVERIFY(ChatStaff::holds(Vasya.uin, ChatStaff::Premoderator));
    QVERIFY(!ChatStaff::holds(Borya.uin, ChatStaff::Premoderator));
}

void tst_ModerationOnline::unwritableBanListBansNobody_data()
{
    banRows();
}

void tst_ModerationOnline::unwritableBanListBansNobody()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(int, times);
    // A folder where the ban list should be: no ban line can be written.
    QVERIFY(QDir().mkpath(m_dir->filePath(ChatBanList::FilePath)));
    Storage::instance().flushAll();
    const QStringList bansBefore = ChatStatistics::totalValues();
    // Each send is answered either by the save failure or, for the first of two kicks, by the
    // warning.
    for (int i = 0; i < times; ++i) {
        say(byName(sender), text);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(byName(sender), ChatTexts::SaveFailedText) ||
                                     gotFresh(Vasya, ChatModeration::WarnedText),
                                 Timeout);
    }
    // Whatever the row, the last send must end in the save failure reported to the staff member.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(byName(sender), ChatTexts::SaveFailedText), Timeout);
    roundTrip(Vasya, QStringLiteral("не забанен"));
    QVERIFY(!gotFresh(Vasya, ChatModeration::BannedText));
    QVERIFY(ChatMemberList::find(Vasya.uin));
    Storage::instance().flushAll();
    // After a flush, the bans total is exactly what it was: a ban that was never written is not
    // counted.
    QCOMPARE(ChatStatistics::totalValues().value(2), bansBefore.value(2));
}

void tst_ModerationOnline::staffCommandsAnswerAnUnwrittenChange_data()
{
    QTest::addColumn<QString>("sender");
    // The "before" command is waited on as InvisibleOnText, so only a hiding command may stand in
    // this column.
    QTest::addColumn<QString>("before"); // what the sender did first, answered as done
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("refusal");
    // "file" is the one file whose writes are refused; "refusal" is the RefusedWrites mode.
    const QString rooms = RoomList::FilePath;
    const QString invisible = InvisibleList::FilePath;
    const QString staff = ChatStaff::FilePath;
    QTest::newRow("room created, folder") << "admin"
                                          << ""
                                          << "!CRROOM 8 Курилка" << rooms << "folder";
    QTest::newRow("room created, disk full") << "admin"
                                             << ""
                                             << "!crroom 8 Курилка" << rooms << "full";
    QTest::newRow("room deleted, disk full") << "admin"
                                             << ""
                                             << "!DELROOM 7" << rooms << "full";
    QTest::newRow("hidden, folder") << "moder"
                                    << ""
                                    << "!INVIZ ON" << invisible << "folder";
    QTest::newRow("hidden, disk full") << "admin"
                                       << ""
                                       << "!inviz on" << invisible << "full";
    QTest::newRow("shown, disk full") << "moder"
                                      << "!INVIZ ON"
                                      << "!INVIZ OFF" << invisible << "full";
    QTest::newRow("role given, disk full") << "admin"
                                           << ""
                                           << "!SETGROUP MODERATOR Боря" << staff << "full";
    QTest::newRow("role taken, disk full") << "admin"
                                           << ""
                                           << "!SETGROUP USER Модер" << staff << "full";
}

void tst_ModerationOnline::staffCommandsAnswerAnUnwrittenChange()
{
    QFETCH(QString, sender);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    const User &user = byName(sender);
    if (!before.isEmpty()) {
        say(user, before);
        // The hide runs before the snapshot, so the refused "!INVIZ OFF" has a hidden user to show
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatModeration::InvisibleOnText), Timeout);
    }
    Storage::instance().flushAll();
    // Snapshot of all eleven chat files, taken after a flush so that nothing buffered lands later.
    const QList<QByteArray> filesBefore = chatFiles();
    {
        // In its own scope the refusal is lifted, and the file restored, before the files are
        // compared.
        RefusedWrites refused(*m_dir, refusal, file);
        QVERIFY(refused.ok());
        say(user, text);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::SaveFailedText), Timeout);
    }
    // None of the success answers reached the sender. Each failure names the text found, through
    // QVERIFY2.
    for (const QString &done :
         {ChatModeration::RoomCreatedText, ChatModeration::RoomDeletedText, ChatModeration::InvisibleOnText,
          ChatModeration::InvisibleOffText, ChatModeration::NotInvisibleText})
        QVERIFY2(!gotFresh(user, done), qPrintable(done));
    // The refused change left every chat file, not only the refused one, as it was.
    QCOMPARE(chatFiles(), filesBefore);
    // Taken by the command: nothing of it reached the room.
    roundTrip(Borya, QStringLiteral("после команды"));
    // The command was taken as a command; its text never reached the room as a chat line.
    QVERIFY(!gotFresh(Borya, text));
    TextFile::remove(InvisibleList::FilePath);
}

void tst_ModerationOnline::kickNotStoredWarnsNobody_data()
{
    QTest::addColumn<QString>("refusal");
    // With one earlier kick, the refused kick is the second, the one that would ban.
    QTest::addColumn<int>("kicksBefore");
    QTest::newRow("first kick, folder") << "folder" << 0;
    QTest::newRow("first kick, disk full") << "full" << 0;
    QTest::newRow("second kick, disk full") << "full" << 1;
}

void tst_ModerationOnline::kickNotStoredWarnsNobody()
{
    QFETCH(QString, refusal);
    QFETCH(int, kicksBefore);
    for (int i = 0; i < kicksBefore; ++i) {
        say(Moder, QStringLiteral("!КИК Вася"));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::WarnedText), Timeout);
    }
    Storage::instance().flushAll();
    const QList<QByteArray> filesBefore = chatFiles();
    {
        // The warning file is refused. The kick must then neither warn nor ban, since either would
        // need the warning stored first.
        RefusedWrites refused(*m_dir, refusal, WarningFile::FilePath);
        QVERIFY(refused.ok());
        say(Moder, QStringLiteral("!КИК Вася"));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatTexts::SaveFailedText), Timeout);
    }
    // Neither the ban list nor any other chat file changed.
    QCOMPARE(chatFiles(), filesBefore);
    roundTrip(Vasya, QStringLiteral("всё ещё тут"));
    QVERIFY(!gotFresh(Vasya, ChatModeration::WarnedText));
    QVERIFY(!gotFresh(Vasya, ChatModeration::BannedText));
    // The count stays at the kicks that went through before the refusal.
    QCOMPARE(WarningFile::count(Vasya.nick), kicksBefore);
}

void tst_ModerationOnline::chatLineNotQueuedIsAnswered_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("folder") << "folder";
    QTest::newRow("disk full") << "full";
}

void tst_ModerationOnline::chatLineNotQueuedIsAnswered()
{
    QFETCH(QString, refusal);
    const QString line = QStringLiteral("строка, которой не будет");
    // Whatever was queued before has gone out.
    roundTrip(Vasya, QStringLiteral("до"));
    Storage::instance().flushAll();
    const QList<QByteArray> filesBefore = chatFiles();
    {
        // The queue file of room "0" is refused, so the line cannot be queued for the room.
        RefusedWrites refused(*m_dir, refusal, RoomQueue::filePath(QStringLiteral("0")));
        QVERIFY(refused.ok());
        say(Vasya, line);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatTexts::SaveFailedText), Timeout);
    }
    QCOMPARE(chatFiles(), filesBefore);
    roundTrip(Borya, QStringLiteral("после"));
    // Neither the room nor the writer's own echo got the line that was answered with the failure.
    QVERIFY(!gotFresh(Borya, line));
    QVERIFY(!gotFresh(Vasya, Vasya.nick + QStringLiteral(": ") + line));
}

void tst_ModerationOnline::registrationOutOfTheChatIsNotKept_data()
{
    // Numbers outside Everybody: they were never signed up and never get marks.
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("member list a folder") << "700011"
                                          << "Гена"
                                          << "folder";
    QTest::newRow("disk full") << "700012"
                               << "Жора"
                               << "full";
}

void tst_ModerationOnline::registrationOutOfTheChatIsNotKept()
{
    QFETCH(QString, uin);
    QFETCH(QString, nick);
    QFETCH(QString, refusal);
    m_program.meetBot(uin);
    // Counts the texts from the newcomer's bot that contain the given text. There is no mark for
    // this number, so every count covers all texts ever sent to it.
    auto got = [this, &uin](const QString &text) {
        return textsSent(*m_server, m_program.botOf(uin), uin).filter(text).size();
    };
    Storage::instance().flushAll();
    const QList<QByteArray> filesBefore = chatFiles();
    {
        // The member list is refused while a newcomer registers. Exactly one failure answer must
        // come.
        RefusedWrites refused(*m_dir, refusal, ChatMemberList::FilePath);
        QVERIFY(refused.ok());
        QVERIFY(m_server->injectText(uin, m_program.botOf(uin), QStringLiteral("!рег ") + nick));
        QTRY_COMPARE_WITH_TIMEOUT(got(ChatTexts::SaveFailedText), 1, Timeout);
    }
    // Nothing of the failed registration is kept, neither the registration nor any other chat
    // file.
    QCOMPARE(chatFiles(), filesBefore);
    QVERIFY(!RegistrationList::find(uin));
    // A retry is a first registration.
    QVERIFY(m_server->injectText(uin, m_program.botOf(uin), QStringLiteral("!рег ") + nick));
    QTRY_COMPARE_WITH_TIMEOUT(got(ChatTexts::RegisteredLines.first()), 1, Timeout);
    QCOMPARE(got(ChatTexts::OneNickText), 0);
    QCOMPARE(RegistrationList::find(uin)->nick, nick);
    QVERIFY(ChatMemberList::find(uin));
}

void tst_ModerationOnline::unbanOfAListWithoutBans_data()
{
    // "<missing>" leaves the ban list absent; the other rows write these exact bytes.
    QTest::addColumn<QByteArray>("list"); // "<missing>": no file
    QTest::newRow("missing") << QByteArray("<missing>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only empty lines") << QByteArray("\r\n\r\n\r\n");
}

void tst_ModerationOnline::unbanOfAListWithoutBans()
{
    QFETCH(QByteArray, list);
    if (list != "<missing>")
        QVERIFY(FileProbe::writeBytes(m_dir->filePath(ChatBanList::FilePath), list));
    say(Admin, QStringLiteral("!УБАН Вася"));
    // Each list without bans is answered with NoSuchBanText.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Admin, ChatModeration::NoSuchBanText), Timeout);
    roundTrip(Borya, QStringLiteral("после разбана"));
    QVERIFY(!gotFresh(Borya, QStringLiteral("!УБАН")));
    // The list keeps its bytes exactly; an absent file still reads "<missing>", which equals the
    // row's value.
    QCOMPARE(FileProbe::bytes(m_dir->filePath(ChatBanList::FilePath)), list);
}

void tst_ModerationOnline::banLeavingTheMemberInIsNoBan_data()
{
    banRows();
}

// The member list refuses the rewrite that takes the member out: he would go on hearing
// the room. The ban is not given: the staff member hears so, the member hears nothing,
// and he still writes to the room.
void tst_ModerationOnline::banLeavingTheMemberInIsNoBan()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(int, times);
    const User &staff = byName(sender);
    // Members of another room make the member list far longer than a ban line: the size
    // limit below lets the ban line through and refuses the member list's rewrite.
    QStringList members = TextFile::readLines(ChatMemberList::FilePath);
    // The original lines, kept for restoring the member list before the last ban.
    const QStringList everybody = members;
    // Sixty extra members in room 7, numbered 709000 to 709059, with nicks Гость0 to Гость59.
    for (int i = 0; i < 60; ++i)
        members.append(
            ChatMember{QString::number(709000 + i), QStringLiteral("Гость%1").arg(i), QStringLiteral("7")}
                .line());
    QVERIFY(TextFile::writeLines(ChatMemberList::FilePath, members));
    // Counting from 1 sends every earlier copy of the command, so the copy under the limit is the
    // last one: the second kick in the kick row, the only send in the ban rows.
    for (int i = 1; i < times; ++i) {
        say(staff, text);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::WarnedText), Timeout);
    }
    Storage::instance().flushAll();
    const QList<QByteArray> membersBefore = {
        FileProbe::bytes(m_dir->filePath(ChatMemberList::FilePath)),
        FileProbe::bytes(m_dir->filePath(RoomMembers::filePath(QStringLiteral("0")))),
        FileProbe::bytes(m_dir->filePath(ChatStatistics::TotalsPath))};
    {
        // The flush inside the scope makes buffered writes happen while the limit still holds.
        FileProbe::FileSizeLimit limit(600);
        QVERIFY(limit.ok());
        say(staff, text);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(staff, ChatTexts::SaveFailedText), Timeout);
        Storage::instance().flushAll();
    }
    // Member list, room "0" members and totals are all unchanged: the member was not taken out and
    // no ban was counted.
    QCOMPARE((QList<QByteArray>{FileProbe::bytes(m_dir->filePath(ChatMemberList::FilePath)),
                                FileProbe::bytes(m_dir->filePath(RoomMembers::filePath(QStringLiteral("0")))),
                                FileProbe::bytes(m_dir->filePath(ChatStatistics::TotalsPath))}),
             membersBefore);
    // No ban line stays either, even though a line that short fits under the limit.
    QVERIFY(!ChatBanList::isBanned(Vasya.uin));
    roundTrip(Vasya, QStringLiteral("всё ещё в чате"));
    QVERIFY(!gotFresh(Vasya, ChatModeration::BannedText));
    QVERIFY(ChatMemberList::find(Vasya.uin));

    // With the five original members back, the member list rewrite has room to go through.
    QVERIFY(TextFile::writeLines(ChatMemberList::FilePath, everybody));
    // With the disk back the same command bans him: out of the room, told so.
    say(staff, text);
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::BannedText), Timeout);
    QVERIFY(ChatBanList::isBanned(Vasya.uin));
    QVERIFY(!ChatMemberList::find(Vasya.uin));
}

// QTest runs initTestCase once, then init() before each test and each data row, and
// cleanupTestCase at the end.
QTEST_MAIN(tst_ModerationOnline)
#include "tst_moderationonline.moc"
