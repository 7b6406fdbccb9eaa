// One nick per member, renames held to the registration rules, bans of nicks that hold
// the separator's pieces, and what the history, the room list and a chat line show, in
// the program as it runs: the main bot and two secondary bots on the local OSCAR server,
// members who write in UCS-2 as their clients do. The program starts once; every test
// starts with everybody in the common room under his own nick.
#include "chat/chatfilecommon.h"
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
#include "chat/chatservice.h"
#include "chatpeople.h"
#include "core/cp1251.h"
#include "files/chatbanlist.h"
#include "moderation/chatmoderation.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "tools/wire/icbm.h"

#include <QDir>
#include <QTest>

#include <tuple>

namespace {

// The test waits with the program's own timeout and talks to the same main bot and secondary bots
// the program runs.
constexpr int Timeout = ChatProgram::Timeout;
const QString Bot = ChatProgram::Bot;
const QStringList Secondaries = ChatProgram::Secondaries;

using User = ChatPerson;
using namespace ChatPeople;

// Premod is not among them, so the staff file holds only the Admin and Moder lines. Only these
// four are registered in initTestCase and reset by init.
const QList<User> Everybody = {Admin, Moder, Borya, Vasya};

// The chat program's options, with the member lists' numbers as asked.
QList<bool> options(bool showUins)
{
    // Eleven flags in the order ChatOptions::write takes them; only the seventh, the member lists'
    // numbers, varies between tests.
    return {false, false, false, true, true, true, showUins, true, false, false, true};
}

// As a client writes it: UTF-16, big-endian, charset 2.
QByteArray ucs2(const QString &text)
{
    // Each QChar is one UTF-16 code unit written high byte first: 'Ж', U+0416, becomes 0x04 then
    // 0x16. A character outside the BMP is two surrogate units, each written this way.
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

} // namespace

// Drives the running chat program through the local OSCAR server. say() injects a member's message
// to his bot, and mark() with fresh() and gotFresh() splits what the bots sent him into texts
// before and after the last mark.
class tst_ChatRulesOnline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void registrationsThatStoreAlike_data();
    void registrationsThatStoreAlike();
    void renameHeldToRegistrationRules_data();
    void renameHeldToRegistrationRules();
    void banAndUnbanByWholeNick_data();
    void banAndUnbanByWholeNick();
    void controlCharactersBecomeBlanks();
    void roomListCountsVisibleMembers();
    void demotedMemberIsSeenAgain();
    void historyKeepsRoomsAndHiddenStaff_data();
    void historyKeepsRoomsAndHiddenStaff();

private:
    void say(const QString &uin, const QString &text);
    void say(const User &user, const QString &text) { say(user.uin, text); }
    // Records, for every bot and every known user, how many texts the server has seen that bot
    // send so far.
    void mark();
    QStringList fresh(const QString &uin) const;
    QStringList fresh(const User &user) const { return fresh(user.uin); }
    bool gotFresh(const QString &uin, const QString &text) const;
    bool gotFresh(const User &user, const QString &text) const { return gotFresh(user.uin, text); }
    // A chat line of the user that he sees delivered: what he sent before it was handled.
    void roundTrip(const User &user, const QString &line);
    // Sends the user out if he is a member, then back in with !chat, waiting for each notice.
    void rejoin(const User &user);
    // A number that holds no nick, handed to its secondary bot; none of taken.
    QString newcomer(const QStringList &taken = {});

    // Set up once in initTestCase and torn down in cleanupTestCase; m_dir and m_server point into
    // it and are valid only in between.
    ChatProgram m_program;
    ProgramHome *m_dir = nullptr;
    OscarServer *m_server = nullptr;
    // Only numbers listed here are marked, so a number must be appended before its first say().
    QStringList m_uins;                // everybody who wrote to the bots
    // For each bot and user, the count of texts that bot had sent him at the last mark; fresh()
    // skips that many.
    QHash<QString, qsizetype> m_marks; // "bot>uin" -> texts seen
    // How many newcomer numbers have been made, so the next one is 720001 plus this count.
    int m_newcomers = 0;
};

void tst_ChatRulesOnline::initTestCase()
{
    // setUp and start report failures with QVERIFY inside them, which only leaves those calls, so
    // each is followed by a check of currentTestFailed.
    m_program.setUp();
    if (QTest::currentTestFailed())
        return;
    m_dir = &m_program.home();
    m_server = &m_program.server();
    // Written before the program starts, so Admin and Moder hold their ranks from the start.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, staffLines(Everybody)));
    m_program.start();
    if (QTest::currentTestFailed())
        return;
    for (const User &user : Everybody) {
        m_program.meetBot(user.uin);
        if (QTest::currentTestFailed())
            return;
        // Appended before say() so that mark() records a count for him and fresh() sees only the
        // answers to his registration.
        m_uins.append(user.uin);
        say(user, QStringLiteral("!рег ") + user.nick);
        // Waits for the first line of the registration reply before the next person registers.
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::RegisteredLines.first()), Timeout);
    }
}

void tst_ChatRulesOnline::cleanupTestCase()
{
    // Cleared before tearDown, since both point into the program it takes down.
    m_server = nullptr;
    m_dir = nullptr;
    m_program.tearDown();
}

void tst_ChatRulesOnline::init()
{
    // Each test starts with numbers hidden in the member lists, the full staff, no bans and no
    // hidden members, and a room list holding only room 7. Tests that change these need no cleanup
    // of their own.
    QVERIFY(ChatOptions::write(options(false)));
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, staffLines(Everybody)));
    for (const QString &path : {ChatBanList::FilePath, InvisibleList::FilePath})
        TextFile::remove(path);
    QVERIFY(TextFile::writeLines(RoomList::FilePath, {QStringLiteral("7 Зал")}));
    // A person who left the chat or sits in another room is sent out and brought back with rejoin.
    for (const User &user : Everybody) {
        const std::optional<ChatMember> member = ChatMemberList::find(user.uin);
        if (!member || member->room != RoomNumber::Common)
            rejoin(user);
    }
    // A nick the last test changed is given back.
    for (const User &user : Everybody) {
        const std::optional<ChatMember> member = ChatMemberList::find(user.uin);
        QVERIFY(member);
        if (member->nick == user.nick)
            continue;
        // Admin renames the current nick back. Waiting for the rename notice at the user keeps the
        // next test from seeing the old nick.
        say(Admin, QStringLiteral("!НИК %1 %2").arg(member->nick, user.nick));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatModeration::RenamedText + user.nick), Timeout);
    }
    // Marked last, so a test's fresh texts leave out everything the setup caused.
    mark();
}

void tst_ChatRulesOnline::rejoin(const User &user)
{
    // Only a member is sent !exit, and the wait for the leave notice keeps !chat from being
    // handled while he is still in.
    if (ChatMemberList::find(user.uin)) {
        say(user, QStringLiteral("!exit"));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::LeftText), Timeout);
    }
    say(user, QStringLiteral("!chat"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, ChatTexts::JoinedText), Timeout);
}

QString tst_ChatRulesOnline::newcomer(const QStringList &taken)
{
    // A bot serves a few users only: a number that holds no nick yet is used again.
    for (const QString &uin : std::as_const(m_uins)) {
        // Newcomers hold numbers starting with 72. Registrations outlive rows and tests, so a
        // number is used again only if it holds no registration and is not in taken; this lets a
        // row ask for two different numbers.
        if (uin.startsWith(QLatin1String("72")) && !taken.contains(uin) && !RegistrationList::find(uin))
            return uin;
    }
    // Otherwise a new number is made, 720001 on the first call and then 720002, and the program
    // meets it so a bot serves it.
    const QString uin = QString::number(720001 + m_newcomers++);
    m_program.meetBot(uin);
    m_uins.append(uin);
    return uin;
}

void tst_ChatRulesOnline::say(const QString &uin, const QString &text)
{
    // Marking before sending leaves in fresh() only what the bots send after this message, so a
    // wait that follows can't be met by an older reply.
    mark();
    // Sent to the bot that serves this number, in UCS-2 with charset 2 as a client writes.
    QVERIFY(m_server->injectMessage(uin, m_program.botOf(uin), ucs2(text), IcbmText::CharsetUcs2));
}

void tst_ChatRulesOnline::mark()
{
    // Every bot is marked, since a user's answers may come from the main bot or from a secondary
    // one.
    for (const QString &bot : QStringList{Bot} + Secondaries) {
        for (const QString &uin : std::as_const(m_uins))
            m_marks[bot + QLatin1Char('>') + uin] = textsSent(*m_server, bot, uin).size();
    }
}

QStringList tst_ChatRulesOnline::fresh(const QString &uin) const
{
    QStringList texts;
    // A number never marked has no entry; value() then gives 0 and every text ever sent to it
    // counts as fresh.
    for (const QString &bot : QStringList{Bot} + Secondaries)
        texts += textsSent(*m_server, bot, uin).mid(m_marks.value(bot + QLatin1Char('>') + uin));
    return texts;
}

bool tst_ChatRulesOnline::gotFresh(const QString &uin, const QString &text) const
{
    // A substring match: it is true when any fresh text holds text anywhere, so a heading or a
    // prefix is enough.
    for (const QString &message : fresh(uin)) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void tst_ChatRulesOnline::roundTrip(const User &user, const QString &line)
{
    // Unlike say(), it leaves the marks as they are, so what arrived since the last say() stays
    // fresh and can still be checked afterward.
    QVERIFY(m_server->injectMessage(user.uin, m_program.botOf(user.uin), ucs2(line), IcbmText::CharsetUcs2));
    // The wait ends once his own line comes back to him as "nick: line", which also shows the nick
    // he is known by.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(user, user.nick + QStringLiteral(": ") + line), Timeout);
}

// --- one nick, one member ---------------------------------------------------------------

void tst_ChatRulesOnline::registrationsThatStoreAlike_data()
{
    // Each row registers two newcomers one after another. Each flag tells whether that
    // registration must be accepted, and refusal is what a refused one is told. Each row uses
    // nicks of its own because registrations outlive rows.
    QTest::addColumn<QString>("firstNick");
    QTest::addColumn<bool>("firstTaken");
    QTest::addColumn<QString>("secondNick");
    QTest::addColumn<bool>("secondTaken");
    QTest::addColumn<QString>("refusal");

    // Every row its own nicks: registrations outlive the rows.
    QTest::newRow("two letters outside the code page")
        << QStringLiteral("Ж☂Ж") << false << QStringLiteral("Ж☃Ж") << false << ChatTexts::NickUnstorableText;
    QTest::newRow("a question mark, then a letter outside the code page")
        << QStringLiteral("Ы?Ы") << true << QStringLiteral("Ы☃Ы") << false << ChatTexts::NickUnstorableText;
    QTest::newRow("a letter outside the code page, then a question mark")
        << QStringLiteral("Ю☃Ю") << false << QStringLiteral("Ю?Ю") << true << ChatTexts::NickUnstorableText;
    QTest::newRow("the same nick twice")
        << QStringLiteral("Зоя") << true << QStringLiteral("Зоя") << false << ChatTexts::NickTakenText;
    QTest::newRow("a nick that differs by a blank at its end")
        << QStringLiteral("Лиза") << true << QStringLiteral("Лиза ") << false << ChatTexts::NickBlankText;
}

void tst_ChatRulesOnline::registrationsThatStoreAlike()
{
    QFETCH(QString, firstNick);
    QFETCH(bool, firstTaken);
    QFETCH(QString, secondNick);
    QFETCH(bool, secondTaken);
    QFETCH(QString, refusal);
    // The second call passes first as taken, so it can't return the same unregistered number.
    const QString first = newcomer();
    const QString second = newcomer({first});
    // newcomer() may fail inside meetBot; this stops the row before anything is sent.
    QVERIFY(!QTest::currentTestFailed());

    const QList<std::tuple<QString, QString, bool>> tries = {{first, firstNick, firstTaken},
                                                             {second, secondNick, secondTaken}};
    for (const auto &[uin, nick, taken] : tries) {
        say(uin, QStringLiteral("!рег ") + nick);
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(uin, taken ? ChatTexts::RegisteredLines.first() : refusal),
                                 Timeout);
        // An accepted nick is both registered and made a chat member, stored exactly as written; a
        // refused one leaves neither.
        QCOMPARE(RegistrationList::find(uin).has_value(), taken);
        QCOMPARE(ChatMemberList::find(uin).has_value(), taken);
        if (taken) {
            QCOMPARE(RegistrationList::find(uin)->nick, nick);
            QCOMPARE(ChatMemberList::find(uin)->nick, nick);
        }
    }
    // One number per stored nick, whatever letters were written.
    QStringList stored;
    // The whole registration list, newcomers of earlier rows included, must hold no two nicks with
    // the same stored form, and the file must pass Cp1251::canEncode.
    for (const Registration &registration : RegistrationList::registrations())
        stored.append(ChatNicks::storedForm(registration.nick));
    // removeDuplicates returns how many it removed, so 0 means all stored forms differ.
    QCOMPARE(stored.removeDuplicates(), 0);
    QVERIFY(Cp1251::canEncode(TextFile::readAll(RegistrationList::FilePath)));

    // A whisper to the stored nick reaches the one who holds it.
    const bool oneTaken = firstTaken != secondTaken;
    if (oneTaken) {
        const QString holder = firstTaken ? first : second;
        const QString nick = ChatMemberList::find(holder)->nick;
        // Vasya whispers to the nick as the member list stores it. The holder must get it with
        // Vasya named, and the other newcomer must get nothing private.
        say(Vasya, QStringLiteral(">>%1 привет").arg(nick));
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(holder, ChatTexts::PrivateLead + Vasya.nick), Timeout);
        QVERIFY(!gotFresh(firstTaken ? second : first, ChatTexts::PrivateLead));
    }
}

void tst_ChatRulesOnline::renameHeldToRegistrationRules_data()
{
    QTest::addColumn<QString>("newNick");
    QTest::addColumn<QString>("expected"); // empty: the rename goes through

    QTest::newRow("the line-break code") << QStringLiteral("a^&^&Вася") << ChatTexts::NickForbiddenText;
    QTest::newRow("the queue's separator") << QStringLiteral("a:^:b") << ChatTexts::NickForbiddenText;
    QTest::newRow("a blank at the end beside a taken nick")
        << QStringLiteral("Вася ") << ChatTexts::NickBlankText;
    QTest::newRow("the member list's separator") << QStringLiteral("K - 2") << ChatTexts::NickBlankText;
    QTest::newRow("a line break") << QStringLiteral("Бо\r\nря") << ChatTexts::NickBlankText;
    QTest::newRow("a lone line feed") << QStringLiteral("Бо\nря") << ChatTexts::NickBlankText;
    QTest::newRow("a tab") << QStringLiteral("Бо\tря") << ChatTexts::NickBlankText;
    // Sixteen letters are refused and fifteen pass, so fifteen is the longest nick a rename
    // allows.
    QTest::newRow("sixteen letters") << QStringLiteral("Абвгдежзийклмноп") << ChatTexts::NickTooLongText;
    QTest::newRow("a letter outside the code page") << QStringLiteral("Б☃Б") << ChatTexts::NickUnstorableText;
    QTest::newRow("fifteen letters") << QStringLiteral("Абвгдежзийклмно") << QString();
}

void tst_ChatRulesOnline::renameHeldToRegistrationRules()
{
    QFETCH(QString, newNick);
    QFETCH(QString, expected);
    // Snapshots taken before the rename, to show that a refused rename leaves the member list and
    // the common room's file unchanged.
    const QStringList memberList = TextFile::readLines(ChatMemberList::FilePath);
    const QStringList roomFile = TextFile::readLines(RoomMembers::filePath(RoomNumber::Common));

    say(Moder, QStringLiteral("!НИК Боря ") + newNick);
    // An accepted rename is not undone here; init renames Borya back before the next test.
    if (expected.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatModeration::RenamedText + newNick), Timeout);
        QCOMPARE(ChatMemberList::find(Borya.uin)->nick, newNick);
        return;
    }
    // The refusal goes to Moder, who asked, not to Borya.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, expected), Timeout);
    // The refusal names only what is wrong.
    QVERIFY(!fresh(Moder).join(QString()).contains(QStringLiteral(":^:")) ||
            expected == ChatTexts::NickForbiddenText);
    // Borya's own line must still come back under his old nick, and he must have had no rename
    // notice since the request.
    roundTrip(Borya, QStringLiteral("я всё ещё Боря"));
    QVERIFY(!gotFresh(Borya, ChatModeration::RenamedText));
    QCOMPARE(TextFile::readLines(ChatMemberList::FilePath), memberList);
    QCOMPARE(TextFile::readLines(RoomMembers::filePath(RoomNumber::Common)), roomFile);
    // His lines still reach the others.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, QStringLiteral("Боря: я всё ещё Боря")), Timeout);
}

void tst_ChatRulesOnline::banAndUnbanByWholeNick_data()
{
    QTest::addColumn<QString>("nick");
    // Four pieces, each in four positions: sixteen rows, tagged by piece and place.
    for (const QString &piece :
         {QStringLiteral(":"), QStringLiteral(":^"), QStringLiteral("^"), QStringLiteral(":^:")}) {
        QTest::addRow("'%s' first", qPrintable(piece)) << piece + QStringLiteral("ник");
        QTest::addRow("'%s' inside", qPrintable(piece)) << QStringLiteral("н") + piece + QStringLiteral("ик");
        QTest::addRow("'%s' last", qPrintable(piece)) << QStringLiteral("ник") + piece;
        QTest::addRow("'%s' alone", qPrintable(piece)) << piece;
    }
}

void tst_ChatRulesOnline::banAndUnbanByWholeNick()
{
    QFETCH(QString, nick);
    say(Admin, QStringLiteral("!НИК Вася ") + nick);
    // A nick holding RoomQueue::Separator is refused outright and Vasya keeps his nick, so there
    // is nothing to ban.
    if (nick.contains(RoomQueue::Separator)) {
        QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Admin, ChatTexts::NickForbiddenText), Timeout);
        QCOMPARE(ChatMemberList::find(Vasya.uin)->nick, Vasya.nick);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::RenamedText + nick), Timeout);

    // Moder bans by the whole new nick. The list must then hold exactly one entry, Vasya's number,
    // and the nick field read back from the file's first line must be the whole nick.
    say(Moder, QStringLiteral("!!БАН ") + nick);
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::BannedText), Timeout);
    QVERIFY(ChatBanList::isBanned(Vasya.uin));
    const QList<ChatBanList::Entry> bans = ChatBanList::entries();
    QCOMPARE(bans.size(), 1);
    QCOMPARE(bans.first().number, Vasya.uin);
    QCOMPARE(ChatBanList::nickField(TextFile::readLines(ChatBanList::FilePath).first()), nick);

    // The nick cut at its first ':' is somebody else's: his ban goes, Vasya's stays.
    const QString cut = nick.left(nick.indexOf(QLatin1Char(':')));
    if (cut != nick) {
        const QString other = QStringLiteral("799999");
        // A second ban, for another number, is put straight into the list under the cut nick.
        QVERIFY(ChatBanList::add({cut, other, QStringLiteral("11.12.2026 13:00:00"), QStringLiteral("x")}));
        say(Admin, QStringLiteral("!УБАН ") + cut);
        QTRY_VERIFY_WITH_TIMEOUT(!ChatBanList::isBanned(other), Timeout);
        // A later line's round trip gives any unban notice to Vasya time to arrive before the
        // checks.
        roundTrip(Admin, QStringLiteral("пинг"));
        QVERIFY(ChatBanList::isBanned(Vasya.uin));
        QVERIFY(!gotFresh(Vasya, ChatModeration::UnbannedText));
    }

    say(Admin, QStringLiteral("!УБАН ") + nick);
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatModeration::UnbannedText), Timeout);
    QVERIFY(!ChatBanList::isBanned(Vasya.uin));
    // The whole-nick unban empties the list, which by then held only Vasya's entry.
    QCOMPARE(ChatBanList::entries().size(), 0);
}

// --- smaller ----------------------------------------------------------------------------

void tst_ChatRulesOnline::controlCharactersBecomeBlanks()
{
    // NUL, 0x01, 0x1F and a tab, each set between two letters.
    const QString line = QStringLiteral("а") + QChar(0) + QStringLiteral("б") + QChar(1) +
                         QStringLiteral("в") + QChar(0x1F) + QStringLiteral("г\tд");
    say(Vasya, line);
    // Each control character is delivered as one blank, both to the other members and back to the
    // sender.
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, QStringLiteral("Вася: а б в г д")), Timeout);
    QVERIFY(gotFresh(Vasya, QStringLiteral("Вася: а б в г д")));
    // ChatLog::lines() puts the newest line first; the common room is written as "группа:0:".
    const QString logged = ChatLog::lines().first();
    QVERIFY2(logged.endsWith(QStringLiteral("группа:0: а б в г д")), qPrintable(logged));
    // No character below 0x20 other than CR and LF may be left in the log file or the history
    // file.
    for (const QString &path : {ChatLog::FilePath, ChatLog::HistoryPath}) {
        const QString text = TextFile::readAll(path);
        for (const QChar c : text)
            QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\r') || c == QLatin1Char('\n'),
                     qPrintable(path));
    }
}

void tst_ChatRulesOnline::roomListCountsVisibleMembers()
{
    // From here Borya is the only member counted in room 7.
    say(Borya, QStringLiteral("!room 7"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::RoomChangedText), Timeout);
    say(Moder, QStringLiteral("!INVIZ ON"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::InvisibleOnText), Timeout);

    // Everybody else is in the common room, Moder among them but hidden.
    qsizetype common = 0;
    // The common room's count is taken from the member list rather than fixed, since numbers
    // registered by earlier tests are members too. Moder is left out because he is hidden.
    for (const ChatMember &member : ChatMemberList::members())
        common += member.room == RoomNumber::Common && member.uin != Moder.uin ? 1 : 0;
    // The room's file still holds the hidden Moder, one more than the list shows.
    QCOMPARE(RoomMembers::count(RoomNumber::Common), common + 1);
    // Rooms with their counts, joined by CRLF, room 0 first.
    const QString expected = QStringLiteral("0 - Общая(%1)\r\n7 - Зал(1)").arg(common);
    say(Vasya, QStringLiteral("!allroom"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, expected), Timeout);

    // Hidden in another room, counted there by nobody either.
    say(Moder, QStringLiteral("!room 7"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatTexts::RoomChangedText), Timeout);
    // Room 7's file now holds Borya and Moder, yet the room list must show the same counts, so the
    // hidden moderator is counted in neither room.
    QCOMPARE(RoomMembers::count(QStringLiteral("7")), 2);
    // A second command that must give the same list.
    say(Vasya, QStringLiteral("!спкомнат"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, expected), Timeout);
}

void tst_ChatRulesOnline::demotedMemberIsSeenAgain()
{
    // Moder hides first, so the demotion has to bring him back into view.
    say(Moder, QStringLiteral("!inviz on"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::InvisibleOnText), Timeout);
    // The demotion goes by nick, and both the staff file and the invisible list must drop his
    // number. init writes the staff file anew for the next test.
    say(Admin, QStringLiteral("!SETGROUP USER Модер"));
    QTRY_VERIFY_WITH_TIMEOUT(!ChatStaff::isStaff(Moder.uin), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!InvisibleList::contains(Moder.uin), Timeout);

    say(Borya, QStringLiteral("!СПИСОК"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::MemberListHeading), Timeout);
    // His nick must appear in the member list Borya asks for.
    QVERIFY(fresh(Borya).join(QString()).contains(Moder.nick));
    // Without a role he cannot hide again.
    say(Moder, QStringLiteral("!inviz on"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::NoInvisibleRightsText), Timeout);
}

// --- the history -----------------------------------------------------------------------

void tst_ChatRulesOnline::historyKeepsRoomsAndHiddenStaff_data()
{
    // The history is checked once with member numbers hidden and once with them shown.
    QTest::addColumn<bool>("showUins");
    QTest::newRow("numbers hidden") << false;
    QTest::newRow("numbers shown") << true;
}

void tst_ChatRulesOnline::historyKeepsRoomsAndHiddenStaff()
{
    QFETCH(bool, showUins);
    // Overrides init's options for this row only; init writes hidden numbers again before the next
    // test.
    QVERIFY(ChatOptions::write(options(showUins)));
    const QString dash = ChatTexts::Dash;

    // An invisible moderator leaves and comes back; Borya does the same, seen.
    say(Moder, QStringLiteral("!INVIZ ON"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Moder, ChatModeration::InvisibleOnText), Timeout);
    // Moder rejoins while hidden and Borya while in view, so the log holds leave and join lines
    // for both.
    rejoin(Moder);
    rejoin(Borya);
    // Borya talks in room 7, Vasya in the common room, Admin whispers.
    say(Borya, QStringLiteral("!room 7"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Borya, ChatTexts::RoomChangedText), Timeout);
    roundTrip(Borya, QStringLiteral("в зале"));
    roundTrip(Vasya, QStringLiteral("в общей"));
    say(Admin, QStringLiteral(">>Вася секрет"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, QStringLiteral("секрет")), Timeout);
    // Snapshot of the log before the history request.
    const QStringList log = ChatLog::lines();

    say(Vasya, QStringLiteral("!ИСТОРИЯ"));
    QTRY_VERIFY_WITH_TIMEOUT(gotFresh(Vasya, ChatTexts::HistoryHeading), Timeout);
    // Waiting for a later line gives the history's texts time to arrive before they are joined.
    roundTrip(Vasya, QStringLiteral("после истории"));
    const QString history = fresh(Vasya).join(QString());

    // The log itself keeps everything (the request is added in front of it).
    const QStringList after = ChatLog::lines();
    // The log is newest first, so its lines from before the request must end the new log
    // unchanged.
    QVERIFY(after.size() > log.size());
    QCOMPARE(after.mid(after.size() - log.size()), log);
    QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("в зале")));
    // The log keeps the hidden moderator's join with number and nick, which the history must leave
    // out.
    QVERIFY(log.join(QLatin1Char('\n')).contains(ChatTexts::LogJoined + Moder.uin + dash + Moder.nick));

    // The common-room line, with the number and a dash in front only when numbers are shown.
    const QString vasyaLine =
        (showUins ? Vasya.uin + dash : QString()) + Vasya.nick + QStringLiteral("группа:0: в общей");
    QVERIFY2(history.contains(vasyaLine), qPrintable(history));
    // Room 7's line, the whisper and the private label must all be kept out of the history.
    QVERIFY(!history.contains(QStringLiteral("в зале")));
    QVERIFY(!history.contains(QStringLiteral("секрет")));
    QVERIFY(!history.contains(ChatTexts::LogPrivate));
    const QString boryaJoined = ChatTexts::LogJoined + (showUins ? Borya.uin + dash : QString()) + Borya.nick;
    QVERIFY2(history.contains(boryaJoined), qPrintable(history));
    // A leave line puts a blank, not the dash, between the number and the nick.
    const QString boryaLeft =
        ChatTexts::LogLeft + (showUins ? Borya.uin + QLatin1Char(' ') : QString()) + Borya.nick;
    QVERIFY2(history.contains(boryaLeft), qPrintable(history));
    // Nothing of the hidden moderator's comings and goings.
    for (const QString &label : {ChatTexts::LogJoined, ChatTexts::LogLeft, ChatTexts::LogRegistered}) {
        QVERIFY(!history.contains(label + Moder.uin));
        QVERIFY(!history.contains(label + Moder.nick));
    }
    // With numbers hidden, no person's number may appear anywhere in the history.
    if (!showUins) {
        for (const User &user : Everybody)
            QVERIFY2(!history.contains(user.uin), qPrintable(user.uin));
    }
}

// initTestCase starts the program once, before all the tests QTEST_MAIN runs, and cleanupTestCase
// takes it down after the last.
QTEST_MAIN(tst_ChatRulesOnline)
#include "tst_chatrulesonline.moc"
