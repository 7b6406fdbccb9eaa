// The chat service over its files, with a recording send: the entry, registration and
// joining, chat lines and their delivery, the member commands, auto-messages and the
// reconnection notice.
#include "chat/chatcommand.h"
#include "chat/chatdelivery.h"
#include "chat/chatignorefile.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembercommands.h"
#include "chat/chatmembersfile.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "chat/chatstaffedit.h"
#include "chat/chatswitchfile.h"
#include "chat/chattexts.h"
#include "connection/distribution.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "core/random.h"
#include "hugechatlog.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/filemode.h"
#include "support/namedtimers.h"
#include "support/programhome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// One recorded send: the bot slot it used, its text and the receiving number; the defaulted ==
// lets whole lists of sends be compared.
struct Sent
{
    int slot;
    QString text;
    QString to;
    bool operator==(const Sent &) const = default;
};

// Member numbers; most tests register them with the nicks Вася, Петя and Маша.
const QString Vasya = QStringLiteral("1001");
const QString Petya = QStringLiteral("1002");
const QString Masha = QStringLiteral("1003");

} // namespace

// Declared so Sent and ChatCommand can be QTest data columns and QFETCH values.
Q_DECLARE_METATYPE(Sent)
Q_DECLARE_METATYPE(ChatCommand)

namespace QTest {
// QCOMPARE prints a mismatched Sent as '[slot -> number] text'; QTest frees the returned string,
// so it comes from qstrdup.
template<> char *toString(const Sent &sent)
{
    return qstrdup(qPrintable(QStringLiteral("[%1 -> %2] %3").arg(sent.slot).arg(sent.to, sent.text)));
}
} // namespace QTest

// Each test builds a ChatService over a fresh program home, a fixed clock, scripted randomness and
// its own timer registry, and records sends in m_sent instead of letting them out.
class tst_ChatService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chatOffLeavesTheMessageToTheEngine();
    void moderationTriesFirst();
    void registrationRefusals_data();
    void registrationRefusals();
    void registrationAndJoin();
    void deliveryInterval_data();
    void deliveryInterval();
    void chatLineQueuedAndDelivered();
    void prefixFromOptions();
    void forgedLineBreakStaysOneLine_data();
    void forgedLineBreakStaysOneLine();
    void lastCharacterRule_data();
    void lastCharacterRule();
    void obscenityWarns();
    void deliveryOnlyToMembersOfTheRoom();
    void linesQueuedBeforeALeaveGoNowhere_data();
    void linesQueuedBeforeALeaveGoNowhere();
    void deliveryDeliversQueuesOfDeletedRooms();
    void longDeliverySplitAtLines();
    void aBotThatIsDownHandsOver();
    void privateMessagesAndIgnore();
    void informationCommands();
    void historyLeavesOutPrivateLines();
    void historyOfAHugeLogIsItsNewestLines();
    void hiddenOnlyWhileTheRoleLasts_data();
    void hiddenOnlyWhileTheRoleLasts();
    void historyLineAsTheMemberSeesIt_data();
    void historyLineAsTheMemberSeesIt();
    void roomsAndLeaving();
    void roomArgumentsWithPathCharacters();
    void autoMessagesInOrder();
    void autoMessagesRandomUniform();
    void autoMessageThatStaysLeavesTheFileAlone();
    void longAutoMessageReachesEveryRoomInParts();
    void hugeAutoMessageGoesApartPartByPart();
    void reconnectionNotice();
    void joinAfterADisconnect();
    void perRunFilesGo();
    void commandParser_data();
    void commandParser();
    void splitMessage_data();
    void splitMessage();
    void memberWritesRefused_data();
    void memberWritesRefused();

private:
    // Starts a new message in m_last from the number, text and slot and runs it through
    // handleChatMessage; m_last stays for checks of messageHandled and replyText.
    StageOutcome say(const QString &uin, const QString &text, int slot = 1);
    // The replies to a number since the last call, texts only.
    QStringList repliesTo(const QString &uin);
    // Sends '!рег nick', expects Stop and a member list entry, then drops the replies so later
    // checks start clean.
    void registerMember(const QString &uin, const QString &nick);
    // Вася in the common room, Петя in room 5, nothing sent yet.
    void vasyaAndPetyaInTwoRooms();
    // The delivery timer, found in the test's registry by ChatDelivery::TimerName; tests read and
    // set its interval and enabled state.
    NamedTimer *timer10() const
    {
        return TestTimers::named(*m_timers, QLatin1String(ChatDelivery::TimerName));
    }

    std::unique_ptr<ProgramHome> m_dir;
    // Installed as the Clock instance in init and set to one fixed moment, which is the stamp in
    // every expected log and queue line.
    FixedClock m_clock;
    // Installed as the Random instance; a test queues the values it hands out, as
    // autoMessagesRandomUniform does.
    ScriptedRandom m_random;
    std::unique_ptr<TimerRegistry> m_timers;
    std::unique_ptr<ChatService> m_chat;
    // Every send that succeeded, in order; repliesTo takes entries out of it.
    QList<Sent> m_sent;
    QSet<int> m_downSlots; // sends through these fail
    // The last message given to handleChatMessage, kept for checks after the call.
    MessageState m_last;
};

void tst_ChatService::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    // A fixed moment so the expected stamps, such as '9:05:07' with no leading zero, match
    // exactly.
    m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7)));
    Clock::setInstance(&m_clock);
    m_random = ScriptedRandom();
    // A fresh ScriptedRandom per test, so values queued by one test never reach the next.
    Random::setInstance(&m_random);
    m_timers = std::make_unique<TimerRegistry>();
    m_sent.clear();
    m_downSlots.clear();
    // The send callback returns false for slots in m_downSlots and records only sends that
    // succeed, so a test can make one bot fail.
    m_chat =
        std::make_unique<ChatService>(*m_timers, [this](int slot, const QString &txt, const QString &to) {
            if (m_downSlots.contains(slot))
                return false;
            m_sent.append(Sent{slot, txt, to});
            return true;
        });
    // Chat on with 7 as the second line, read as seconds: registrationAndJoin expects 7000 ms on
    // the delivery timer.
    QVERIFY(ChatSwitch::write(true, QStringLiteral("7")));
}

void tst_ChatService::cleanup()
{
    // The service goes before the timer registry it was built over; Storage is flushed and the
    // clock and random instances cleared before the home is dropped.
    m_chat.reset();
    m_timers.reset();
    Storage::instance().flushAll();
    Random::setInstance(nullptr);
    Clock::setInstance(nullptr);
    m_dir.reset();
}

StageOutcome tst_ChatService::say(const QString &uin, const QString &text, int slot)
{
    // Reset first so nothing of the previous message, such as replyText or messageHandled, carries
    // over.
    m_last = MessageState();
    m_last.senderUin = uin;
    m_last.messageText = text;
    m_last.slot = slot;
    return m_chat->handleChatMessage(m_last);
}

QStringList tst_ChatService::repliesTo(const QString &uin)
{
    QStringList texts;
    // The index only moves on when nothing is removed, since removeAt shifts the next entry into
    // place i.
    for (qsizetype i = 0; i < m_sent.size();) {
        if (m_sent[i].to == uin) {
            texts.append(m_sent[i].text);
            m_sent.removeAt(i);
        } else {
            ++i;
        }
    }
    return texts;
}

void tst_ChatService::registerMember(const QString &uin, const QString &nick)
{
    QCOMPARE(say(uin, QStringLiteral("!рег ") + nick), StageOutcome::Stop);
    QVERIFY(ChatMemberList::find(uin));
    repliesTo(uin);
}

void tst_ChatService::vasyaAndPetyaInTwoRooms()
{
    QVERIFY(RoomList::add(Room{QStringLiteral("5"), QStringLiteral("Занято")}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // Petya moves to room 5; delivering and then clearing m_sent drops the join notices, so a test
    // sees only what it sends next.
    say(Petya, QStringLiteral("!room 5"));
    m_chat->deliverRoomQueues();
    m_sent.clear();
}

void tst_ChatService::chatOffLeavesTheMessageToTheEngine()
{
    // With chat off even a registration command goes back as Continue: not handled, nothing sent,
    // no registration file.
    QVERIFY(ChatSwitch::write(false, QString()));
    QCOMPARE(say(Vasya, QStringLiteral("!РЕГ Вася")), StageOutcome::Continue);
    QVERIFY(!m_last.messageHandled);
    QVERIFY(m_sent.isEmpty());
    QVERIFY(!TextFile::exists(RegistrationList::FilePath));
}

void tst_ChatService::moderationTriesFirst()
{
    QStringList seen;
    // The stage records every text it sees, marks '!КИК' handled and asks SendNow for '!ответ'.
    FunctionStage moderation([&seen](MessageState &state) {
        seen.append(state.messageText);
        if (state.messageText.startsWith(QStringLiteral("!КИК")))
            state.messageHandled = true;
        if (state.messageText == QStringLiteral("!ответ"))
            return StageOutcome::SendNow;
        return StageOutcome::Continue;
    });
    m_chat->setModerationStage(&moderation);
    QVERIFY(ChatSwitch::write(false, QString()));
    // With chat off, a message the moderation marked handled still ends in Stop.
    QCOMPARE(say(Vasya, QStringLiteral("!КИК Петя")), StageOutcome::Stop);
    QVERIFY(m_last.messageHandled);
    // An answer the moderation leaves for the engine goes on to it.
    QCOMPARE(say(Vasya, QStringLiteral("!ответ")), StageOutcome::SendNow);
    QVERIFY(ChatSwitch::write(true, QStringLiteral("7")));
    registerMember(Vasya, QStringLiteral("Вася"));
    seen.clear();
    // A member's text is tried once as received and once shortened.
    say(Vasya, QStringLiteral("привет\n"));
    // The stage saw the text twice, first with its trailing line break and then without it.
    QCOMPARE(seen, (QStringList{"привет\n", "привет"}));
}

void tst_ChatService::registrationRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");
    // Blanks, tabs, control characters and line breaks inside the nick all get NickBlankText.
    QTest::newRow("two words") << "!РЕГ Вася Пупкин" << ChatTexts::NickBlankText;
    QTest::newRow("tab") << "!РЕГ Ва\tся" << ChatTexts::NickBlankText;
    QTest::newRow("control character")
        << QStringLiteral("!РЕГ Ва") + QChar(0x01) + QStringLiteral("ся") << ChatTexts::NickBlankText;
    QTest::newRow("line break inside") << "!РЕГ Ва\r\nся" << ChatTexts::NickBlankText;
    // The file separators ':^:' and '^&^&' get NickForbiddenText.
    QTest::newRow("separator") << "!РЕГ a:^:b" << ChatTexts::NickForbiddenText;
    QTest::newRow("break code") << "!РЕГ a^&^&b" << ChatTexts::NickForbiddenText;
    // Sixteen letters are one too many; registrationAndJoin shows fifteen pass.
    QTest::newRow("16 letters") << "!РЕГ абвгдеёжзийклмно" << ChatTexts::NickTooLongText;
    QTest::newRow("taken") << "!РЕГ Петя" << ChatTexts::NickTakenText;
}

void tst_ChatService::registrationRefusals()
{
    QFETCH(QString, text);
    QFETCH(QString, reply);
    // Petya holds the nick Петя, so the 'taken' row has a nick to collide with.
    QVERIFY(RegistrationList::add(Registration{Petya, QStringLiteral("Петя")}));
    QCOMPARE(say(Vasya, text), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{reply});
    // A refused registration leaves no trace in the registration or member list.
    QVERIFY(!RegistrationList::find(Vasya));
    QVERIFY(!ChatMemberList::find(Vasya));
}

void tst_ChatService::registrationAndJoin()
{
    QSignalSpy members(m_chat.get(), &ChatService::membersChanged);
    // With these options the join is announced in room 0's queue, unlike joinAfterADisconnect
    // where no options are written and none is queued.
    QVERIFY(ChatOptions::write({true, true, true, true, true, false, false, false, false, false, false}));
    // No member yet, so the chat state is empty.
    QCOMPARE(m_chat->chatState(), QString());
    // The exclamation mark is no nick character; 15 letters pass.
    QCOMPARE(say(Vasya, QStringLiteral("!рег абвгдежзийклмно!")), StageOutcome::Stop);
    QVERIFY(m_last.messageHandled);
    // The registration answer is RegisteredLines joined by CR LF into one message.
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::RegisteredLines.join(QStringLiteral("\r\n"))});
    QCOMPARE(RegistrationList::find(Vasya)->nick, QStringLiteral("абвгдежзийклмно"));
    QCOMPARE(ChatMemberList::find(Vasya)->room, QStringLiteral("0"));
    QCOMPARE(RoomMembers::count(QStringLiteral("0")), 1);
    // A notice is queued with two leading blanks and no sender number in front.
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")), QStringList{"  К нам присоединился: абвгдежзийклмно"});
    QCOMPARE(m_chat->chatState(), ChatTexts::ConnectedState);
    QCOMPARE(members.size(), 1);
    // The first member starts the delivery timer at the switch file's 7 seconds.
    QVERIFY(timer10()->isEnabled());
    QCOMPARE(timer10()->interval(), 7000);
    QCOMPARE(ChatLog::lines(),
             QStringList{"11.12.2026 9:05:07 Регистрация нового ника: 1001 - абвгдежзийклмно"});
    // The history file gets the same line as the log.
    QCOMPARE(TextFile::readLines(ChatLog::HistoryPath), ChatLog::lines());

    // A registered number that left: one nick only, and "!ЧАТ" brings it back.
    QCOMPARE(say(Vasya, QStringLiteral("!EXIT")), StageOutcome::Stop);
    repliesTo(Vasya);
    // A registered number that left can only come back; a second nick is refused with OneNickText.
    QCOMPARE(say(Vasya, QStringLiteral("!REG другой")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::OneNickText});
    QCOMPARE(say(Vasya, QStringLiteral("!чат")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::JoinedText});
    // Petya never registered, so his join is refused with NotRegisteredText.
    QCOMPARE(say(Petya, QStringLiteral("!CHAT")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Petya), QStringList{ChatTexts::NotRegisteredText});
    // With an argument it is no join command: the engine has it.
    QCOMPARE(say(Petya, QStringLiteral("!CHAT now")), StageOutcome::Continue);
    // '!РЕГ' without a blank and a nick is no command either; neither message sent a reply.
    QCOMPARE(say(Petya, QStringLiteral("!РЕГ")), StageOutcome::Continue);
    QVERIFY(m_sent.isEmpty());

    // Flushed first so the totals count the one registration and the one '!чат' join, in the order
    // registered, joined, messages, banned that '!stat' lists.
    Storage::instance().flushAll();
    QCOMPARE(ChatStatistics::totalValues(), (QStringList{" 1 ", " 1 ", " 0 ", " 0 "}));
}

void tst_ChatService::deliveryInterval_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("interval");
    QTest::newRow("3 seconds") << "3" << 3000;
    // An empty second line in the switch file gives 5000 ms.
    QTest::newRow("empty") << "" << 5000;
    // Values above 3600, zero and words are rejected and leave the 1234 ms set before registering.
    QTest::newRow("above the limit keeps") << "3601" << 1234;
    QTest::newRow("zero keeps") << "0" << 1234;
    QTest::newRow("word keeps") << "abc" << 1234;
    // 3600 is the largest accepted value: 3600 seconds gives 3600000 ms.
    QTest::newRow("hour") << "3600" << 3600000;
}

void tst_ChatService::deliveryInterval()
{
    QFETCH(QString, line);
    QFETCH(int, interval);
    // The switch file's second line holds the delivery seconds.
    QVERIFY(TextFile::writeLines(ChatSwitch::FilePath, {ChatSwitch::OnText, line}));
    // Preset so the rejecting rows can show the interval was left as it was.
    timer10()->setInterval(1234);
    registerMember(Vasya, QStringLiteral("Вася"));
    QCOMPARE(timer10()->interval(), interval);
    QVERIFY(timer10()->isEnabled());
}

void tst_ChatService::chatLineQueuedAndDelivered()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // Assignment lines are 'slot number': slot 2 serves Vasya and slot 3 Petya during delivery.
    QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 " + Vasya, "3 " + Petya}));
    m_chat->deliverRoomQueues(); // nothing queued: no notices are on
    QVERIFY(m_sent.isEmpty());

    // Disabled so the next check shows that a chat line starts the timer again, at the switch
    // file's 7 seconds.
    timer10()->setEnabled(false);
    QCOMPARE(say(Vasya, QStringLiteral("привет всем")), StageOutcome::Stop);
    QVERIFY(m_last.messageHandled);
    QVERIFY(m_sent.isEmpty()); // no reply of its own
    QVERIFY(timer10()->isEnabled());
    QCOMPARE(timer10()->interval(), 7000);
    // A queue line is the sender's number, ':^:' and then the line as members see it, stamp,
    // number and nick in front.
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")),
             QStringList{"1001:^:11.12.2026 9:05:07 1001 - Вася: привет всем"});
    // The log puts the room after the nick as 'группа:0:', with no blank between.
    QCOMPARE(ChatLog::lines().constFirst(),
             QStringLiteral("11.12.2026 9:05:07 1001 - Васягруппа:0: привет всем"));

    QSignalSpy delivered(m_chat.get(), &ChatService::delivered);
    m_chat->deliverRoomQueues();
    const QString line = QStringLiteral("11.12.2026 9:05:07 1001 - Вася: привет всем");
    // Each member gets the line through his assigned slot, the sender included.
    QCOMPARE(m_sent, (QList<Sent>{{2, line, Vasya}, {3, line, Petya}}));
    // One delivered signal for the whole run.
    QCOMPARE(delivered.size(), 1);
    // A delivered queue file is deleted, so a second run has nothing to send.
    QVERIFY(!TextFile::exists(RoomQueue::filePath(QStringLiteral("0"))));
    m_sent.clear();
    m_chat->deliverRoomQueues();
    QVERIFY(m_sent.isEmpty());
}

void tst_ChatService::prefixFromOptions()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    // Options 1 and 4 shrink the prefix to the date and the nick; chatLineQueuedAndDelivered with
    // no options shows the full stamp and number.
    QVERIFY(ChatOptions::write({true, false, false, true, false, false, false, false, false, false, false}));
    say(Vasya, QStringLiteral("x"));
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")), QStringList{"1001:^:11.12.2026 Вася: x"});
}

void tst_ChatService::forgedLineBreakStaysOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("seen");
    // Every break form in the text is stored as '^&^&', so a forged ':^:' or notice cannot become
    // a queue line of its own; delivery turns it back into CR LF.
    QTest::newRow("CR LF") << "a\r\n9999:^:forged"
                           << "a^&^&9999:^:forged"
                           << "a\r\n9999:^:forged";
    QTest::newRow("lone LF") << "a\n  forged notice"
                             << "a^&^&  forged notice"
                             << "a\r\n  forged notice";
    QTest::newRow("lone CR") << "a\rb"
                             << "a^&^&b"
                             << "a\r\nb";
    // Two leading breaks come out as one '^&^&' before 'b'.
    QTest::newRow("leading breaks") << "\r\n\r\nb"
                                    << "^&^&b"
                                    << "\r\nb";
    QTest::newRow("trailing break") << "a\r\n."
                                    << "a^&^&."
                                    << "a\r\n.";
}

void tst_ChatService::forgedLineBreakStaysOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QFETCH(QString, seen);
    // Option 4 alone gives the bare 'Вася: ' prefix.
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, false, false, false, false}));
    registerMember(Vasya, QStringLiteral("Вася"));
    say(Vasya, text);
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")),
             QStringList{Vasya + QStringLiteral(":^:Вася: ") + encoded});
    m_chat->deliverRoomQueues();
    QCOMPARE(m_sent, (QList<Sent>{{1, QStringLiteral("Вася: ") + seen, Vasya}}));
}

void tst_ChatService::lastCharacterRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nickSet");
    QTest::addColumn<QString>("result");
    QTest::newRow("question mark") << "как дела?" << false << "как дела?";
    // Only the final character is judged: 'a\r\n' loses the LF and keeps the CR.
    QTest::newRow("line break") << "a\r\n" << false << "a\r";
    // Only the last 'ё' goes; the one inside 'ещё' stays.
    QTest::newRow("yo") << "ещё ё" << false << "ещё ";
    QTest::newRow("latin") << "abc" << false << "abc";
    QTest::newRow("cyrillic small") << "я" << false << "я";
    // For a nick '!' is dropped and '?' kept; for a member's text '!' stays.
    QTest::newRow("nick exclamation") << "Вася!" << true << "Вася";
    QTest::newRow("nick question") << "Вася?" << true << "Вася?";
    QTest::newRow("member exclamation") << "Вася!" << false << "Вася!";
    // Empty text stays empty.
    QTest::newRow("empty") << "" << false << "";
}

void tst_ChatService::lastCharacterRule()
{
    QFETCH(QString, text);
    QFETCH(bool, nickSet);
    QTEST(ChatService::applyLastCharacterRule(text, nickSet ? ChatService::CharacterSet::Nick
                                                            : ChatService::CharacterSet::Member),
          "result");
}

void tst_ChatService::obscenityWarns()
{
    int warnings = 0;
    m_chat->setWarnSender([&warnings](MessageState &) { ++warnings; });
    // The word is listed in capitals and the message has it in small letters, yet it warns, so the
    // match ignores case.
    QVERIFY(TextFile::writeLines(ObscenityLists::WordsPath, {"ХРЕН", "", "ПРИВЕТ"}));
    // The exceptions list starts with an empty line, and 'хреновина' after it still forgives.
    QVERIFY(TextFile::writeLines(ObscenityLists::ExceptionsPath, {"", "хреновина"}));
    registerMember(Vasya, QStringLiteral("Вася"));
    QCOMPARE(say(Vasya, QStringLiteral("ну хрен")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::ObscenityText});
    QCOMPARE(warnings, 1);
    // A warned line is never queued.
    QVERIFY(RoomQueue::lines(QStringLiteral("0")).isEmpty());
    // The exception forgives, and a word after the empty line is never tested.
    say(Vasya, QStringLiteral("эта хреновина, привет"));
    QVERIFY(repliesTo(Vasya).isEmpty());
    // The forgiven line is queued as usual, and the warn count stays at one.
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")).size(), 1);
    QCOMPARE(warnings, 1);
}

void tst_ChatService::deliveryOnlyToMembersOfTheRoom()
{
    // Option 4 alone, so lines read 'nick: text'.
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, false, false, false, false}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    registerMember(Masha, QStringLiteral("Маша"));
    // A ghost: in the room's file, not in the member list (a disconnect, a ban).
    QVERIFY(TextFile::appendLine(RoomMembers::filePath(QStringLiteral("0")), QStringLiteral("5555 Призрак")));
    // Masha ignores Vasya's lines; a list of 10012 ignores nobody here.
    QVERIFY(IgnoreList::add(Masha, Vasya));
    QVERIFY(IgnoreList::add(Petya, QStringLiteral("10012")));
    say(Vasya, QStringLiteral("раз"));
    say(Petya, QStringLiteral("два"));
    m_chat->deliverRoomQueues();
    // Lines waiting in one queue go to each member as one message joined by CR LF.
    QCOMPARE(repliesTo(Vasya), QStringList{"Вася: раз\r\nПетя: два"});
    QCOMPARE(repliesTo(Petya), QStringList{"Вася: раз\r\nПетя: два"});
    // Masha's copy leaves out only the lines of the sender she ignores.
    QCOMPARE(repliesTo(Masha), QStringList{"Петя: два"});
    // The ghost in the room file got nothing, and no other send was made.
    QVERIFY(m_sent.isEmpty());

    // Only Vasya's lines: Masha gets nothing at all.
    say(Vasya, QStringLiteral("три"));
    m_chat->deliverRoomQueues();
    // When every line is filtered out for a member, no empty message is sent.
    QVERIFY(repliesTo(Masha).isEmpty());
    QCOMPARE(repliesTo(Petya), QStringList{"Вася: три"});
}

void tst_ChatService::linesQueuedBeforeALeaveGoNowhere_data()
{
    QTest::addColumn<bool>("byCommand"); // "!выход", or taken out by a ban or the window
    QTest::newRow("leave") << true;
    QTest::newRow("taken out") << false;
}

// The room's members are those of the member list when the tick delivers, not when the
// line was written, and what waited in the outbox for who left is withdrawn: he hears
// nothing more.
void tst_ChatService::linesQueuedBeforeALeaveGoNowhere()
{
    QFETCH(bool, byCommand);
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, false, false, false, false}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    QStringList withdrawn;
    // Collects each number whose waiting outbox the service withdraws.
    m_chat->setWithdrawFunction([&withdrawn](const QString &uin) { withdrawn.append(uin); });
    say(Vasya, QStringLiteral("до ухода"));
    if (byCommand)
        QCOMPARE(say(Petya, QStringLiteral("!выход")), StageOutcome::Stop);
    else
        QVERIFY(m_chat->removeMember(Petya));
    // What already waited in the bot's outbox for him is taken back too.
    QCOMPARE(withdrawn, QStringList{Petya});
    // Drops the leave reply, so the check after delivery sees only delivered lines.
    repliesTo(Petya);
    m_chat->deliverRoomQueues();
    QCOMPARE(repliesTo(Vasya), QStringList{"Вася: до ухода"});
    // Petya left before the tick, so the line written while he was a member never reaches him.
    QVERIFY(repliesTo(Petya).isEmpty());
}

void tst_ChatService::deliveryDeliversQueuesOfDeletedRooms()
{
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, false, false, false, false}));
    QVERIFY(RoomList::add(Room{QStringLiteral("2"), QStringLiteral("Игры")}));
    registerMember(Vasya, QStringLiteral("Вася"));
    // Vasya moves to room 2 and writes there, so the line waits in room 2's queue.
    QCOMPARE(say(Vasya, QStringLiteral("!room 2")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::RoomChangedText});
    say(Vasya, QStringLiteral("в игровой"));
    // Room 2 is removed while its queue still holds the line; delivery still reaches Vasya and
    // then deletes that queue file.
    QVERIFY(m_chat->removeRoom(QStringLiteral("2")));
    m_chat->deliverRoomQueues();
    QCOMPARE(repliesTo(Vasya), QStringList{"Вася: в игровой"});
    QVERIFY(!TextFile::exists(RoomQueue::filePath(QStringLiteral("2"))));
}

void tst_ChatService::longDeliverySplitAtLines()
{
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, false, false, false, false}));
    registerMember(Vasya, QStringLiteral("В"));
    const QString chunk(1500, QLatin1Char('x'));
    // Two lines of 1503 characters, 3008 with the CR LF between, exceed one 2000 part, so they go
    // as two messages cut at the line end, not inside a line.
    say(Vasya, chunk);
    say(Vasya, chunk);
    m_chat->deliverRoomQueues();
    QCOMPARE(repliesTo(Vasya), (QStringList{"В: " + chunk, "В: " + chunk}));
}

void tst_ChatService::aBotThatIsDownHandsOver()
{
    // Options 4 and 8, so lines read 'nick: text'.
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, true, false, false, false}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 " + Vasya, "3 " + Petya}));
    // Slot 3, Petya's assigned bot, fails every send.
    m_downSlots = {3};
    say(Vasya, QStringLiteral("слышно?"));
    m_chat->deliverRoomQueues();
    // Vasya's copy goes out on his slot 2; Petya's falls back to slot 1 once slot 3 fails.
    QCOMPARE(m_sent, (QList<Sent>{{2, QStringLiteral("Вася: слышно?"), Vasya},
                                  {1, QStringLiteral("Вася: слышно?"), Petya}}));
    m_sent.clear();
    // A whisper falls back to the bot that received it.
    say(Vasya, QStringLiteral(">>Петя тихо"), 2);
    // Received on slot 2 with Petya's slot 3 down, the whisper goes through slot 2.
    QCOMPARE(m_sent, (QList<Sent>{{2, QStringLiteral("Вам приватное сообщение от: Вася\r\nтихо"), Petya}}));
}

void tst_ChatService::privateMessagesAndIgnore()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // Only Petya has an assigned bot, slot 3.
    QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, {"3 " + Petya}));
    QCOMPARE(say(Vasya, QStringLiteral(">>Петя привет, Петя"), 2), StageOutcome::Stop);
    // With no options written, whispers are refused with PrivateOffText.
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::PrivateOffText});

    // These options turn whispers on.
    QVERIFY(ChatOptions::write({true, true, true, true, false, false, false, true, false, false, false}));
    say(Vasya, QStringLiteral(">>Петя привет, Петя"), 2);
    // Through the recipient's own bot.
    QCOMPARE(m_sent,
             (QList<Sent>{{3, QStringLiteral("Вам приватное сообщение от: Вася\r\nпривет, Петя"), Petya}}));
    m_sent.clear();
    say(Petya, QStringLiteral(">>Вася ответ"), 3);
    // Vasya has no assigned bot, so the answer goes through slot 3, the one it came in on.
    QCOMPARE(m_sent, (QList<Sent>{{3, QStringLiteral("Вам приватное сообщение от: Петя\r\nответ"), Vasya}}));
    m_sent.clear();
    // The nick is matched case for case: 'петя' finds nobody.
    say(Vasya, QStringLiteral(">>петя нет"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::NoSuchNickText});
    // A whisper with no text after the nick gets the same NoSuchNickText.
    say(Vasya, QStringLiteral(">>Петя"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::NoSuchNickText});
    // Whispers never enter a room queue.
    QVERIFY(RoomQueue::lines(QStringLiteral("0")).isEmpty());
    // The log keeps the whisper with the sender's number, the target nick and the whole text.
    QVERIFY(ChatLog::lines().constFirst().startsWith(
        QStringLiteral("11.12.2026 9:05:07 Послано приватное сообщение от: 1002 к Вася >>Вася ответ")));

    // Masha never registered, so she is no member and cannot be ignored.
    say(Masha, QStringLiteral("x"));
    QCOMPARE(say(Vasya, QStringLiteral("!игнор Маша")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::NoSuchMemberText});
    // A refused ignore makes no ignore file.
    QVERIFY(!TextFile::exists(IgnoreList::filePath(Vasya)));
    // Unignoring someone not ignored is taken as done and sends no reply.
    QCOMPARE(say(Vasya, QStringLiteral("!уигнор Петя")), StageOutcome::Stop);
    QVERIFY(repliesTo(Vasya).isEmpty());
    say(Vasya, QStringLiteral("!ignor Петя"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::IgnoredText});
    // The ignore file starts with an empty line, then the ignored number.
    QCOMPARE(TextFile::readBytes(IgnoreList::filePath(Vasya)), QByteArray("\r\n1002\r\n"));
    say(Vasya, QStringLiteral("!UIGNOR Петя"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::UnignoredText});
    QVERIFY(!IgnoreList::ignores(Vasya, Petya));
    // "!IGNOR" alone is a chat line.
    say(Vasya, QStringLiteral("!IGNOR"));
    // The plain '!IGNOR' went into room 0's queue as a chat line.
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")).size(), 1);
}

void tst_ChatService::informationCommands()
{
    // A line with no colon and a moderator number that is no member; the '!adm' reply lists
    // neither.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {"Администратор:" + Vasya, "Премодератор:" + Petya,
                                                       "без двоеточия", "Модератор:9999"}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    QVERIFY(InvisibleList::add(Vasya));
    say(Petya, QStringLiteral("!adm"));
    // Sections by role hold nicks; invisible Vasya is still listed as administrator here.
    QCOMPARE(repliesTo(Petya),
             QStringList{"Администраторы:\r\nВася\r\n\r\nМодераторы:\r\n\r\n\r\nПремодераторы:\r\nПетя"});

    // Flushed so '!stat' reads both registrations from disk.
    Storage::instance().flushAll();
    say(Petya, QStringLiteral("!stat"));
    // Today's and total counts alike: two registrations, no joins, messages or bans.
    QCOMPARE(repliesTo(Petya),
             QStringList{"Статистика за сегодня:\r\nЗарегестрировано:  2 \r\nАвторизовано:  0 \r\n"
                         "Сообщений:  0 \r\nЗабанено:  0 \r\n\r\nВсего:\r\n"
                         "Зарегестрировано:  2 \r\nАвторизовано:  0 \r\nСообщений:  0 \r\n"
                         "Забанено:  0 "});

    say(Petya, QStringLiteral("!СПИСОК"));
    // The member list is off until an option turns it on.
    QCOMPARE(repliesTo(Petya), QStringList{ChatTexts::FunctionOffText});
    // Options 6 and 7: each entry shows nick, number and room; the next write drops option 7 and
    // with it the number.
    QVERIFY(ChatOptions::write({true, true, true, true, false, true, true, false, false, false, false}));
    say(Petya, QStringLiteral("!список"));
    // The invisible administrator is not listed.
    QCOMPARE(repliesTo(Petya), QStringList{"Список пользователей чата:\r\nПетя - 1002 - 0"});
    QVERIFY(ChatOptions::write({true, true, true, true, false, true, false, false, false, false, false}));
    say(Petya, QStringLiteral("!СПИСОК"));
    QCOMPARE(repliesTo(Petya), QStringList{"Список пользователей чата:\r\nПетя - 0"});
    // The list request is logged with the asker's number.
    QVERIFY(ChatLog::lines().constFirst().endsWith(
        QStringLiteral("Сделан запрос на показ списка пользователей чата: от 1002")));
    QCOMPARE(say(Petya, QStringLiteral("!ИСТОРИЯ")), StageOutcome::Stop);
    // History is off under these options, so it is refused like the list.
    QCOMPARE(repliesTo(Petya), QStringList{ChatTexts::FunctionOffText});
}

void tst_ChatService::historyLeavesOutPrivateLines()
{
    // Options 4, 8 and 11 on; history is among them.
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, true, false, false, true}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // A whisper whose line breaks would make lines of their own, one of them a forged event.
    say(Vasya, QStringLiteral(">>Петя секрет\r\n11.12.2026 9:05:07 Из чата вышел: от 1003 Маша\nещё секрет"));
    // The whisper's two line breaks make three log lines, and none of them may show in the
    // history.
    QCOMPARE(ChatLog::lines().size(), 3);
    say(Vasya, QStringLiteral("открыто"));
    m_sent.clear();
    // History comes back as Continue with replyText filled, so the engine sends it; nothing goes
    // through the send callback.
    QCOMPARE(say(Petya, QStringLiteral("!История")), StageOutcome::Continue);
    QVERIFY(!m_last.messageHandled);
    QVERIFY(m_sent.isEmpty());
    QVERIFY(m_last.replyText.startsWith(ChatTexts::HistoryHeading + QStringLiteral("\r\n")));
    QVERIFY(m_last.replyText.contains(QStringLiteral("открыто")));
    QVERIFY(!m_last.replyText.contains(QStringLiteral("секрет")));
    // The forged leave line inside the whisper is kept out as well.
    QVERIFY(!m_last.replyText.contains(ChatTexts::LogLeft));
    // The request's own log line does not appear in its reply.
    QVERIFY(!m_last.replyText.contains(QStringLiteral("запрос на показ истории")));

    // A long log: only the newest whole lines that fit.
    for (int i = 0; i < 200; ++i)
        say(Vasya, QStringLiteral("строка %1 ").arg(i) + QString(40, QLatin1Char('z')));
    // The newest lines are read where they wait; the log is not rewritten for a request.
    const QString logFile = TextFile::filePath(ChatLog::FilePath);
    // Waits up to 30 seconds until Storage keeps a journal beside the log.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Storage::journalPath(logFile)), 30000);
    // The log's stamp is unchanged and its journal still there after the request, so reading the
    // history did not rewrite the log.
    const std::optional<Storage::Stamp> logBefore = Storage::stampOf(logFile);
    say(Petya, QStringLiteral("!ИСТОРИЯ"));
    QCOMPARE(Storage::stampOf(logFile), logBefore);
    QVERIFY(QFile::exists(Storage::journalPath(logFile)));
    QVERIFY(m_last.replyText.size() <= ChatMemberCommands::HistoryMaxLength);
    const QStringList lines = m_last.replyText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Entry 0 is the heading, so entry 1, the newest, is 'строка 199'.
    QVERIFY(lines.value(1).contains(QStringLiteral("строка 199 ")));
    // The reply ends in a whole chat line, not a cut piece.
    QVERIFY(lines.constLast().contains(QStringLiteral("строка ")));
}

// A log of 50 MB: the history is the newest lines that fit a few messages, newest first
// as the log has them.
void tst_ChatService::historyOfAHugeLogIsItsNewestLines()
{
    QVERIFY(ChatOptions::write({false, false, false, true, false, false, false, true, false, false, true}));
    registerMember(Petya, QStringLiteral("Петя"));
    // Cleared before and after, so the huge log holds no line from registerMember and does not
    // outlast the test.
    ChatLog::clear();
    // Line n ends in n % 50 'z's, so lengths vary: n = 53 ends in 3.
    const auto line = [](int n) {
        return QStringLiteral("11.12.2026 9:00:00 1001 - Васягруппа:0: строка %1 ").arg(n) +
               QString(n % 50, QLatin1Char('z'));
    };
    QVERIFY(writeHugeChatLog(m_dir->filePath(ChatLog::FilePath), line));

    QCOMPARE(say(Petya, QStringLiteral("!ИСТОРИЯ")), StageOutcome::Continue);
    const QString &reply = m_last.replyText;
    QVERIFY2(reply.size() <= ChatMemberCommands::HistoryMaxLength, qPrintable(QString::number(reply.size())));
    // Longer than one message, so the history spans several parts, yet within HistoryMaxLength.
    QVERIFY(reply.size() > ChatService::MaxMessageLength);
    const QStringList lines = reply.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.constFirst(), ChatTexts::HistoryHeading);
    // Reply line i must be the log's line i - 1 with '1001 - ' taken out.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), QStringLiteral("11.12.2026 9:00:00 Васягруппа:0: строка %1 ").arg(i - 1) +
                                  QString((i - 1) % 50, QLatin1Char('z')));
    ChatLog::clear();
}

void tst_ChatService::hiddenOnlyWhileTheRoleLasts_data()
{
    QTest::addColumn<bool>("byWindow");
    QTest::newRow("chat window") << true;
    QTest::newRow("staff file edited") << false;
}

// However the role ends, the member is seen again: in the member list and in the notices.
void tst_ChatService::hiddenOnlyWhileTheRoleLasts()
{
    QFETCH(bool, byWindow);
    // Options 4, 5 and 6 on: notices and the member list.
    QVERIFY(ChatOptions::write({false, false, false, true, true, true, false, false, false, false, false}));
    // Masha is administrator and Vasya moderator; Vasya is also put on the invisible list.
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {QStringLiteral("Администратор:") + Masha,
                                                       QStringLiteral("Модератор:") + Vasya}));
    QVERIFY(InvisibleList::add(Vasya));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // Only Petya's join is announced; invisible Vasya's is not.
    QCOMPARE(RoomQueue::lines(QStringLiteral("0")), QStringList{"  К нам присоединился: Петя"});
    say(Petya, QStringLiteral("!СПИСОК"));
    QCOMPARE(repliesTo(Petya), QStringList{"Список пользователей чата:\r\nПетя - 0"});

    if (byWindow) {
        // Removing the role through the staff editor also takes Vasya off the invisible list.
        QVERIFY(ChatStaffEditor::remove(Vasya));
        QVERIFY(!InvisibleList::contains(Vasya));
    } else {
        // The staff file is rewritten on disk without Vasya's line.
        QVERIFY(FileProbe::writeBytes(m_dir->filePath(ChatStaff::FilePath),
                                      Cp1251::encode(QStringLiteral("Администратор:") + Masha + "\r\n")));
    }
    say(Petya, QStringLiteral("!список"));
    // Either way Vasya is listed again.
    QCOMPARE(repliesTo(Petya), QStringList{"Список пользователей чата:\r\nВася - 0\r\nПетя - 0"});
    QCOMPARE(say(Vasya, QStringLiteral("!EXIT")), StageOutcome::Stop);
    // The leave notice has a blank before the colon, and Vasya's leave is announced now.
    QVERIFY(RoomQueue::lines(QStringLiteral("0")).contains(QStringLiteral("  Чат покинул : Вася")));
}

void tst_ChatService::historyLineAsTheMemberSeesIt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("showUins");
    QTest::addColumn<QString>("shown"); // empty: left out

    const QString stamp = QStringLiteral("11.12.2026 12:00:00");
    // Each case adds two rows, numbers hidden and shown; an empty expected value means the line is
    // left out and gets no stamp.
    auto row = [&](const char *name, const QString &tail, const QString &hidden, const QString &shown) {
        QTest::addRow("%s, numbers hidden", name)
            << stamp + tail << false << (hidden.isEmpty() ? hidden : stamp + hidden);
        QTest::addRow("%s, numbers shown", name)
            << stamp + tail << true << (shown.isEmpty() ? shown : stamp + shown);
    };
    // The view is of room 2: a chat line of room 2 drops the number when hidden, and one of
    // another room is left out both ways.
    row("chat line of the room", " 1002 - Петягруппа:2: привет всем", " Петягруппа:2: привет всем",
        " 1002 - Петягруппа:2: привет всем");
    row("chat line of another room", " 1002 - Петягруппа:0: привет", "", "");
    // A nick that itself holds 'группа:0:' does not hide a line of room 2.
    row("nick holding the room label", " 1002 - агруппа:0:группа:2: x", " агруппа:0:группа:2: x",
        " 1002 - агруппа:0:группа:2: x");
    row("empty chat line", " 1002 - Петягруппа:2: ", " Петягруппа:2: ", " 1002 - Петягруппа:2: ");
    // Hiding takes '1002 - ' out of registration and join lines.
    row("registration", " Регистрация нового ника: 1002 - Петя", " Регистрация нового ника: Петя",
        " Регистрация нового ника: 1002 - Петя");
    row("join", " Авторизовался: 1002 - Петя", " Авторизовался: Петя", " Авторизовался: 1002 - Петя");
    row("leave", " Из чата вышел: от 1002 Петя", " Из чата вышел: от Петя", " Из чата вышел: от 1002 Петя");
    // For a history request the number is replaced by the nick when numbers are hidden.
    row("history request", " Сделан запрос на показ истории чата: от 1002",
        " Сделан запрос на показ истории чата: от Петя", " Сделан запрос на показ истории чата: от 1002");
    // A number with no nick in the view is left out when numbers are hidden and shown as it stands
    // otherwise.
    row("request of a number with no nick", " Сделан запрос на показ списка пользователей чата: от 1009", "",
        " Сделан запрос на показ списка пользователей чата: от 1009");
    // 1003 is in the view's hidden set, so its events are left out in both modes.
    row("hidden member's join", " Авторизовался: 1003 - Маша", "", "");
    row("hidden member's leave", " Из чата вышел: от 1003 Маша", "", "");
    row("hidden member's request", " Сделан запрос на показ истории чата: от 1003", "", "");
    // Whispers, unknown forms and lines without a stamp never show.
    row("whisper", " Послано приватное сообщение от: 1002 к Маша тайна", "", "");
    row("no known form", " что-то ещё 1002", "", "");
    row("no stamp", "", "", "");
}

void tst_ChatService::historyLineAsTheMemberSeesIt()
{
    QFETCH(QString, line);
    QFETCH(bool, showUins);
    QFETCH(QString, shown);
    // The room, the hidden numbers, whether numbers show, and the number to nick map.
    const ChatMemberCommands::HistoryView view{
        QStringLiteral("2"),
        {QStringLiteral("1003")},
        showUins,
        {{QStringLiteral("1002"), QStringLiteral("Петя")}, {QStringLiteral("1003"), QStringLiteral("Маша")}}};
    const std::optional<QString> seen = ChatMemberCommands::historyLine(line, view);
    QCOMPARE(seen.value_or(QString()), shown);
    // A left-out line must give no value at all, not an empty string.
    QCOMPARE(seen.has_value(), !shown.isEmpty());
}

void tst_ChatService::roomsAndLeaving()
{
    QVERIFY(ChatOptions::write({false, false, false, true, true, false, false, false, false, false, false}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    registerMember(Masha, QStringLiteral("Маша"));
    QCOMPARE(say(Vasya, QStringLiteral("!ROOM 2")), StageOutcome::Stop);
    // With no rooms in the list, a room change is refused with NoRoomsText.
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::NoRoomsText});
    QVERIFY(m_chat->addRoom(Room{QStringLiteral("1"), QStringLiteral("Флуд")}));
    QVERIFY(m_chat->addRoom(Room{QStringLiteral("2"), QStringLiteral("Игры")}));
    // Without its argument it is a chat line.
    say(Vasya, QStringLiteral("!ROOM"));
    QVERIFY(repliesTo(Vasya).isEmpty());
    // '!ROOM' with no argument becomes a chat line of room 0.
    QVERIFY(RoomQueue::lines(QStringLiteral("0")).constLast().endsWith(QStringLiteral("Вася: !ROOM")));
    m_chat->deliverRoomQueues();
    m_sent.clear();

    QSignalSpy moved(m_chat.get(), &ChatService::memberRoomChanged);
    say(Masha, QStringLiteral("!room 2"));
    QCOMPARE(repliesTo(Masha), QStringList{ChatTexts::RoomChangedText});
    QCOMPARE(moved.size(), 1);
    QCOMPARE(ChatMemberList::find(Masha)->room, QStringLiteral("2"));
    // The move is announced in room 2's queue.
    QCOMPARE(RoomQueue::lines(QStringLiteral("2")), QStringList{"  К нам присоединился: Маша"});
    say(Masha, QStringLiteral("!room 0"));
    // '0' is not in the room list, so '!room 0' is refused even for the common room.
    QCOMPARE(repliesTo(Masha), QStringList{ChatTexts::NoSuchRoomText});

    say(Vasya, QStringLiteral("!спкомнат"));
    // The common room comes first; each room shows its member count.
    QCOMPARE(repliesTo(Vasya), QStringList{"0 - Общая(2)\r\n1 - Флуд(0)\r\n2 - Игры(1)"});
    say(Vasya, QStringLiteral("!inroom 0"));
    // Without option 7 the member list holds nicks only; with it, number and nick.
    QCOMPARE(repliesTo(Vasya), QStringList{"Вася\r\nПетя"});
    QVERIFY(ChatOptions::write({false, false, false, true, true, false, true, false, false, false, false}));
    say(Vasya, QStringLiteral("!ВКОМНАТЕ 2"));
    QCOMPARE(repliesTo(Vasya), QStringList{"1003 Маша"});
    say(Vasya, QStringLiteral("!inroom 1"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::EmptyRoomText});

    // Leaving: the last member out stops the delivery.
    say(Masha, QStringLiteral("!выход"));
    QCOMPARE(repliesTo(Masha), QStringList{ChatTexts::LeftText});
    // The last member out of room 2 takes its member file with him, but the leave notice still
    // waits in its queue.
    QVERIFY(!TextFile::exists(RoomMembers::filePath(QStringLiteral("2"))));
    QVERIFY(RoomQueue::lines(QStringLiteral("2")).contains(QStringLiteral("  Чат покинул : Маша")));
    QVERIFY(timer10()->isEnabled());
    say(Vasya, QStringLiteral("!EXIT"));
    say(Petya, QStringLiteral("!EXIT"));
    // The timer stops when the last member leaves.
    QVERIFY(!timer10()->isEnabled());
    QVERIFY(!TextFile::exists(ChatMemberList::FilePath));
    QVERIFY(!TextFile::exists(RoomMembers::filePath(QStringLiteral("0"))));
    // The common room works again after it emptied.
    say(Vasya, QStringLiteral("!ЧАТ"));
    QCOMPARE(repliesTo(Vasya).constLast(), ChatTexts::JoinedText);
    say(Vasya, QStringLiteral("снова тут"));
    m_sent.clear();
    m_chat->deliverRoomQueues();
    QVERIFY(repliesTo(Vasya).constLast().contains(QStringLiteral("Вася: снова тут")));
}

void tst_ChatService::roomArgumentsWithPathCharacters()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    QVERIFY(RoomList::add(Room{QStringLiteral("2"), QStringLiteral("Игры")}));
    // A settings file outside the chat files; '..\\..' in the room argument must not reach it, and
    // the answer is the one for an empty room.
    QVERIFY(TextFile::writeAll(QStringLiteral("\\Настройки\\Общие.txt"), QStringLiteral("Secret=1\r\n")));
    say(Vasya, QStringLiteral("!inroom ..\\..\\Настройки\\Общие"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::EmptyRoomText});
    say(Vasya, QStringLiteral("!room ../2"));
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::NoSuchRoomText});
    // The path form of the room number is refused and Vasya stays in room 0.
    QCOMPARE(ChatMemberList::find(Vasya)->room, QStringLiteral("0"));
}

void tst_ChatService::autoMessagesInOrder()
{
    // '2' gives every second tick and ' 0 ' picks in order; each entry is text, '&^', a count,
    // '&^' and a mark.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath,
                                 {"2", " 0 ", "первое&^1&^<", "второе&^+&&^=", "третье&^0&^>"}));
    QVERIFY(RoomList::add(Room{QStringLiteral("3"), QStringLiteral("Пусто")}));
    QVERIFY(RoomList::add(Room{QStringLiteral("5"), QStringLiteral("Занято")}));
    // Nobody joined yet: the seconds are not counted.
    for (int i = 0; i < 5; ++i)
        m_chat->sendAutoMessages();
    QVERIFY(!TextFile::exists(RoomQueue::filePath(QStringLiteral("0"))));

    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    say(Petya, QStringLiteral("!room 5"));
    m_sent.clear();
    QStringList sent;
    for (int i = 0; i < 10; ++i) {
        m_chat->sendAutoMessages();
        // To the members of rooms 0 and 5 alike, to nobody else.
        const QStringList vasya = repliesTo(Vasya);
        sent += vasya;
        // Both members get the same auto-messages though they sit in different rooms.
        QCOMPARE(repliesTo(Petya), vasya);
        QVERIFY(m_sent.isEmpty());
    }
    // Every second tick; entries in turn; "первое" goes twice (count 1, then 0) and leaves.
    QCOMPARE(sent, (QStringList{"Автоматическое сообщение: первое", "Автоматическое сообщение: второе",
                                "Автоматическое сообщение: третье", "Автоматическое сообщение: первое",
                                "Автоматическое сообщение: второе"}));
    // Apart from the rooms' lines: nothing of them waits in a room queue.
    for (const QString room : {"0", "3", "5"}) {
        // take empties each queue while it is checked.
        for (const QString &queued : RoomQueue::take(room))
            QVERIFY2(!queued.contains(ChatTexts::AutoMessageNotice), qPrintable(queued));
    }
    // 'первое' with '<' went after its second send, 'третье' with '>' went from 0 to 1 after one
    // send, and the '+' entry is unchanged.
    QCOMPARE(TextFile::readLines(AutoMessages::FilePath),
             (QStringList{"2", " 0 ", "второе&^+&&^=", "третье&^1&^>"}));
}

void tst_ChatService::autoMessagesRandomUniform()
{
    // ' 1 ' picks at random and '1' sends on every tick; the queued 2, 0, 1 pick c, a, b by index.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath, {"1", " 1 ", "a&^+&&^<", "b&^+&&^<", "c&^+&&^<"}));
    registerMember(Vasya, QStringLiteral("Вася"));
    m_random.queue({2, 0, 1});
    QStringList sent;
    for (int i = 0; i < 3; ++i) {
        m_chat->sendAutoMessages();
        sent += repliesTo(Vasya);
    }
    QCOMPARE(sent, (QStringList{"Автоматическое сообщение: c", "Автоматическое сообщение: a",
                                "Автоматическое сообщение: b"}));
}

void tst_ChatService::autoMessageThatStaysLeavesTheFileAlone()
{
    // Hand-edited (bare LF line ends): a rewrite would show in its bytes.
    const QByteArray bytes = "1\n 0 \nвсегда&^+&&^<\nровно&^7&^=\n";
    // Written in Windows-1251 bytes, so the comparison below is against what is on disk.
    QVERIFY(TextFile::writeBytes(AutoMessages::FilePath, Cp1251::encode(QString::fromUtf8(bytes))));
    registerMember(Vasya, QStringLiteral("Вася"));
    QStringList sent;
    for (int i = 0; i < 3; ++i) {
        m_chat->sendAutoMessages();
        sent += repliesTo(Vasya);
    }
    QCOMPARE(sent, (QStringList{"Автоматическое сообщение: всегда", "Автоматическое сообщение: ровно",
                                "Автоматическое сообщение: всегда"}));
    QFile file(TextFile::filePath(AutoMessages::FilePath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are unchanged: sending neither entry made the file rewritten.
    QCOMPARE(file.readAll(), Cp1251::encode(QString::fromUtf8(bytes)));
}

void tst_ChatService::longAutoMessageReachesEveryRoomInParts()
{
    // Separators of other files go out as they stand.
    const QString text =
        QString(2500, QChar(0x0436)) + QStringLiteral(":^:====") + QString(10, QLatin1Char('a'));
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath, {"1", " 0 ", text + "&^+&&^="}));
    vasyaAndPetyaInTwoRooms();
    // The helper's QVERIFY only returns from the helper, so a failure there is checked here.
    if (QTest::currentTestFailed())
        return;
    m_chat->sendAutoMessages();
    m_chat->deliverRoomQueues();
    const QString whole = QStringLiteral("Автоматическое сообщение: ") + text;
    // The 26-character notice plus 2517 characters of text is 2543, sent as parts of 2000 and 543.
    const QStringList parts = {whole.left(2000), whole.mid(2000)};
    QCOMPARE(repliesTo(Vasya), parts);
    QCOMPARE(repliesTo(Petya), parts);
    // The entry stays as it was.
    QCOMPARE(TextFile::readLines(AutoMessages::FilePath), (QStringList{"1", " 0 ", text + "&^+&&^="}));
}

void tst_ChatService::hugeAutoMessageGoesApartPartByPart()
{
    // An auto-message of many parts (one line, as every entry is).
    QString text;
    // Words are appended until the text reaches 100000 characters.
    for (int n = 0; text.size() < 100000; ++n)
        text += QStringLiteral("слово %1 ").arg(n);
    // Once: its count is 0.
    QVERIFY(TextFile::writeLines(AutoMessages::FilePath, {"1", " 0 ", text + "&^0&^<"}));
    vasyaAndPetyaInTwoRooms();
    if (QTest::currentTestFailed())
        return;

    // The session's side: each part its own message, and how many wait for a member.
    struct Part
    {
        QString text;
        qsizetype from = 0;
        qsizetype length = 0;
    };
    QHash<QString, QList<Part>> parts;
    QHash<QString, qsizetype> waiting;
    // The first callback records each part as the whole text with an offset and length and counts
    // it waiting; the second reports that count, which the loop clears to let the next part go.
    m_chat->setDeliverApart(ChatDelivery::Apart{
        [&](int, const QString &whole, qsizetype from, qsizetype length, const QString &toUin) {
            parts[toUin].append(Part{whole, from, length});
            ++waiting[toUin];
            return true;
        },
        [&](int, const QString &toUin) { return waiting.value(toUin); }});

    m_chat->sendAutoMessages();
    // One part each: the next waits until this one has left.
    QCOMPARE(parts.value(Vasya).size(), 1);
    QCOMPARE(parts.value(Petya).size(), 1);
    // Three more ticks while the part still waits add nothing.
    for (int i = 0; i < 3; ++i)
        m_chat->sendAutoMessages();
    QCOMPARE(parts.value(Vasya).size(), 1);

    // A member's chat line meanwhile goes in a delivery of its own, not joined to a part.
    say(Vasya, QStringLiteral("всем привет"));
    m_chat->deliverRoomQueues();
    const QStringList delivered = repliesTo(Vasya);
    QCOMPARE(delivered.size(), 1);
    QVERIFY(delivered.first().contains(QStringLiteral("всем привет")));
    QVERIFY(!delivered.first().contains(ChatTexts::AutoMessageNotice));

    // Two runs are under way, one per member.
    QCOMPARE(m_chat->autoMessagesUnderWay(), 2);
    // Each tick after a part has left hands over the next, till the end.
    for (int tick = 0; tick < 200 && m_chat->autoMessagesUnderWay() > 0; ++tick) {
        waiting.clear();
        m_chat->sendAutoMessages();
    }
    QCOMPARE(m_chat->autoMessagesUnderWay(), 0);
    const QString expected = ChatTexts::AutoMessageNotice + text;
    for (const QString &member : {Vasya, Petya}) {
        const QList<Part> &got = parts.value(member);
        QVERIFY2(got.size() > 40, qPrintable(QString::number(got.size())));
        QString joined;
        for (const Part &part : got) {
            QVERIFY(part.length <= ChatDelivery::MaxMessageLength);
            // Made once and shared by every part and member, never copied for one.
            QVERIFY(part.text.isSharedWith(parts.value(Vasya).first().text));
            // Slicing each part out of the whole and joining them must rebuild the notice and the
            // text.
            joined += QStringView(part.text).sliced(part.from, part.length);
        }
        QCOMPARE(joined, expected);
    }
    // Nothing of it went through the room queues, nor as a message of the members' deliveries.
    QVERIFY(m_sent.isEmpty());
}

void tst_ChatService::reconnectionNotice()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 " + Petya}));
    // chat_tim drives the reconnection notice.
    NamedTimer *chatTim = TestTimers::named(*m_timers, QStringLiteral("chat_tim"));
    m_chat->noteSignedOn(1);
    // Without the flag a sign-on does not start it.
    QVERIFY(!chatTim->isEnabled());
    m_chat->setNotifyChatAfterLogin(true);
    m_chat->noteSignedOn(1);
    QVERIFY(chatTim->isEnabled());
    // The flag is cleared once a sign-on used it.
    QVERIFY(!m_chat->notifyChatAfterLogin());
    m_chat->sendReconnectNotice();
    QVERIFY(!chatTim->isEnabled());
    // Vasya, with no assignment, gets slot 1, the bot that signed on; Petya gets his slot 2.
    QCOMPARE(m_sent,
             (QList<Sent>{{1, ChatTexts::ReconnectedText, Vasya}, {2, ChatTexts::ReconnectedText, Petya}}));

    m_sent.clear();
    QVERIFY(ChatSwitch::write(false, QString()));
    // With chat off no notice is sent.
    m_chat->sendReconnectNotice();
    QVERIFY(m_sent.isEmpty());
}

void tst_ChatService::joinAfterADisconnect()
{
    QVERIFY(RoomList::add(Room{QStringLiteral("2"), QStringLiteral("Игры")}));
    registerMember(Vasya, QStringLiteral("Вася"));
    say(Vasya, QStringLiteral("!ROOM 2"));
    repliesTo(Vasya);
    // The disconnect deletes the member list only; the room files stay.
    QVERIFY(ChatMemberList::clear());
    // Vasya goes back into room 0's file as well, so he is listed in rooms 0 and 2 at once.
    QVERIFY(RoomMembers::add(QStringLiteral("0"), Vasya, QStringLiteral("Вася")));
    QVERIFY(RoomMembers::contains(QStringLiteral("2"), Vasya));
    QCOMPARE(say(Vasya, QStringLiteral("!ЧАТ")), StageOutcome::Stop);
    QCOMPARE(repliesTo(Vasya), QStringList{ChatTexts::JoinedText});
    // Joining leaves one entry in room 0 and clears the stale one in room 2.
    QCOMPARE(RoomMembers::count(QStringLiteral("0")), 1);
    QVERIFY(!RoomMembers::contains(QStringLiteral("2"), Vasya));
    // Notices off: the join is logged, the history is left alone.
    QVERIFY(ChatLog::lines().constFirst().endsWith(QStringLiteral("Авторизовался: 1001 - Вася")));
    QVERIFY(ChatHistory::lines().isEmpty());
    QVERIFY(RoomQueue::lines(QStringLiteral("0")).isEmpty());
}

void tst_ChatService::perRunFilesGo()
{
    registerMember(Vasya, QStringLiteral("Вася"));
    say(Vasya, QStringLiteral("строка"));
    QSignalSpy members(m_chat.get(), &ChatService::membersChanged);
    m_chat->cleanUpPerRunFiles();
    // The cleanup tells the view once that the members changed.
    QCOMPARE(members.size(), 1);
    QVERIFY(!TextFile::exists(ChatMemberList::FilePath));
    QVERIFY(!TextFile::exists(RoomMembers::filePath(QStringLiteral("0"))));
    QVERIFY(!TextFile::exists(RoomQueue::filePath(QStringLiteral("0"))));
    // The registration and switch files are not per-run files and stay.
    QVERIFY(TextFile::exists(RegistrationList::FilePath));
    QVERIFY(TextFile::exists(ChatSwitch::FilePath));
}

void tst_ChatService::splitMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    const QString a(1500, QLatin1Char('a'));
    const QString b(600, QLatin1Char('b'));
    const QString c(2500, QLatin1Char('c'));
    QTest::newRow("short") << "x\r\ny" << QStringList{"x\r\ny"};
    // 1500 + 2 + 600 is over 2000, so the cut falls at the line end and the CR LF goes.
    QTest::newRow("at a line end") << a + "\r\n" + b << QStringList{a, b};
    // With no line end to cut at, the line is cut at 2000, leaving 500.
    QTest::newRow("one long line") << c << QStringList{c.left(2000), c.mid(2000)};
    // Exactly 2000 still fits in one part.
    QTest::newRow("exactly 2000") << QString(2000, QLatin1Char('d'))
                                  << QStringList{QString(2000, QLatin1Char('d'))};
    // Empty text still gives one empty part.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    // The long line starts a part of its own, is cut at 2000, and its rest shares a part with the
    // next line.
    QTest::newRow("a long line between short ones")
        << "x\r\n" + c + "\r\ny" << QStringList{"x", c.left(2000), c.mid(2000) + "\r\ny"};
    // 1500 + 2 + 498 is exactly 2000; the trailing CR LF makes an empty last part.
    QTest::newRow("lines that just fit")
        << a + "\r\n" + QString(498, QLatin1Char('e')) + "\r\n"
        << QStringList{a + "\r\n" + QString(498, QLatin1Char('e')), QString()};
}

void tst_ChatService::splitMessage()
{
    QFETCH(QString, text);
    QTEST(ChatService::splitMessage(text), "parts");
}

void tst_ChatService::memberWritesRefused_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::newRow("registration") << Masha << "!рег Маша";
    QTest::newRow("join") << Petya << "!чат";
    QTest::newRow("ignore") << Vasya << "!игнор Петя";
    QTest::newRow("unignore") << Vasya << "!уигнор Петя";
    QTest::newRow("room change") << Vasya << "!room 5";
    QTest::newRow("leaving") << Vasya << "!выход";
}

void tst_ChatService::memberWritesRefused()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    // Room 5 goes straight into the room list, so the room change has a target.
    QVERIFY(TextFile::writeLines(RoomList::FilePath, {QStringLiteral("5 Зал")}));
    registerMember(Vasya, QStringLiteral("Вася"));
    registerMember(Petya, QStringLiteral("Петя"));
    // Vasya ignores Petya beforehand, so unignore has something to undo.
    QVERIFY(IgnoreList::add(Vasya, Petya));
    // For the join row Petya leaves first, so '!чат' has a member to bring back.
    if (sender == Petya) {
        say(Petya, QStringLiteral("!выход"));
        repliesTo(Petya);
    }
    // Flushed so the snapshot reads what is on disk.
    Storage::instance().flushAll();
    const QStringList files = {ChatMemberList::FilePath,    RegistrationList::FilePath,
                               RoomMembers::filePath("0"),  RoomMembers::filePath("5"),
                               IgnoreList::filePath(Vasya), ChatLog::FilePath};
    QStringList before;
    for (const QString &file : files)
        before.append(TextFile::readAll(file));
    QSignalSpy members(m_chat.get(), &ChatService::membersChanged);
    QSignalSpy rooms(m_chat.get(), &ChatService::memberRoomChanged);
    {
        // The disk takes no byte.
        FileProbe::FileSizeLimit full(0);
        QVERIFY(full.ok());
        QCOMPARE(say(sender, text), StageOutcome::Stop);
    }
    // Each write command answers SaveFailedText, sends nothing else and emits neither signal.
    QCOMPARE(repliesTo(sender), QStringList{ChatTexts::SaveFailedText});
    QCOMPARE(m_sent, QList<Sent>{});
    QCOMPARE(members.size(), 0);
    QCOMPARE(rooms.size(), 0);
    // Every file is byte for byte as before the refused write.
    for (qsizetype i = 0; i < files.size(); ++i)
        QCOMPARE(TextFile::readAll(files[i]), before[i]);
}

void tst_ChatService::commandParser_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<ChatCommand>("command");
    QTest::addColumn<QString>("argument");
    using C = ChatCommand;

    // A stranger's.
    QTest::newRow("join") << "!chat" << C::Join << "";
    QTest::newRow("join in Cyrillic, mixed case") << "!ЧаТ" << C::Join << "";
    // '!chat' must be the whole message: a blank after it makes it no command.
    QTest::newRow("join with a blank after it") << "!chat " << C::None << "";
    QTest::newRow("register") << "!рег Вася" << C::Register << "Вася";
    QTest::newRow("register, Latin") << "!REG Вася" << C::Register << "Вася";
    // Only the one blank after the word is taken off; the rest, extra blanks included, is the
    // argument.
    QTest::newRow("register keeps the rest as written")
        << "!reg  Вася Пупкин" << C::Register << " Вася Пупкин";
    QTest::newRow("register without a blank") << "!reg" << C::None << "";
    // With no command the argument is the text after the first blank.
    QTest::newRow("a blank first: no word") << " !reg Вася" << C::None << "!reg Вася";
    // A member's.
    QTest::newRow("whisper") << ">>Катя только тебе" << C::Private << "только тебе";
    QTest::newRow("whisper without text") << ">>Катя" << C::Private << "";
    QTest::newRow("ignore") << "!игнор Аня" << C::Ignore << "Аня";
    QTest::newRow("ignore, Latin") << "!Ignor Аня" << C::Ignore << "Аня";
    QTest::newRow("unignore") << "!УИГНОР Аня" << C::Unignore << "Аня";
    QTest::newRow("staff") << "!Адм" << C::StaffList << "";
    // The word is matched in exactly this spelling.
    QTest::newRow("statistics") << "!сатистика" << C::Statistics << "";
    QTest::newRow("statistics, Latin") << "!stat" << C::Statistics << "";
    QTest::newRow("history") << "!история" << C::History << "";
    QTest::newRow("member list") << "!СПИСОК" << C::MemberList << "";
    QTest::newRow("room list") << "!allroom" << C::RoomList << "";
    QTest::newRow("room list, Cyrillic") << "!спкомнат" << C::RoomList << "";
    QTest::newRow("room members") << "!inroom 2" << C::RoomMembers << "2";
    QTest::newRow("room members, Cyrillic") << "!вкомнате ..\\1" << C::RoomMembers << "..\\1";
    QTest::newRow("room change") << "!room 2" << C::ChangeRoom << "2";
    // '!room ' with nothing after it is still a room change with an empty argument.
    QTest::newRow("room change without a room") << "!room " << C::ChangeRoom << "";
    QTest::newRow("leave") << "!выход" << C::Leave << "";
    QTest::newRow("leave, Latin") << "!Exit" << C::Leave << "";
    // The staff's.
    QTest::newRow("delete a room") << "!delroom 7" << C::DeleteRoom << "7";
    QTest::newRow("create a room") << "!CRROOM 5 Курилка" << C::CreateRoom << "5 Курилка";
    QTest::newRow("unban") << "!убан Вася" << C::Unban << "Вася";
    QTest::newRow("kick") << "!кик Вася" << C::Kick << "Вася";
    QTest::newRow("kick, Latin") << "!qiq Вася" << C::Kick << "Вася";
    QTest::newRow("ban") << "!бан Вася 10 флуд" << C::Ban << "Вася 10 флуд";
    QTest::newRow("permanent ban") << "!!BAN Вася" << C::PermanentBan << "Вася";
    QTest::newRow("rename") << "!ник Боря Борис" << C::Rename << "Боря Борис";
    QTest::newRow("invisible off") << "!inviz off" << C::InvisibleOff << "off";
    QTest::newRow("invisible on") << "!INVIZ ON" << C::InvisibleOn << "ON";
    // '!inviz' takes exactly one blank before on or off; with two it is no command.
    QTest::newRow("invisible with two blanks") << "!inviz  on" << C::None << " on";
    QTest::newRow("role") << "!SETGROUP ADMIN Боря" << C::SetGroup << "ADMIN Боря";
    QTest::newRow("role, Cyrillic") << "!НАЗНАЧИТЬ USER Боря" << C::SetGroup << "USER Боря";
    // SETGROUP and НАЗНАЧИТЬ are matched in capitals only, unlike the other words.
    QTest::newRow("role in small letters is no command") << "!setgroup ADMIN Боря" << C::None << "ADMIN Боря";
    // Letters outside Windows-1251 never make a command word, even where Unicode's
    // upper case would ("ı" becomes "I", "ſ" becomes "S").
    QTest::newRow("dotless i") << "!qıq Вася" << C::None << "Вася";
    QTest::newRow("long s") << "!ſtat" << C::None << "";
    QTest::newRow("ligature") << "!inviz oﬀ" << C::None << "oﬀ";
    // Line breaks and separators are no blanks.
    QTest::newRow("CR LF after the word") << "!reg\r\nВася" << C::None << "";
    QTest::newRow("CR LF after a whole command") << "!chat\r\n" << C::None << "";
    QTest::newRow("separator") << "!adm:^:" << C::None << "";
    QTest::newRow("empty") << "" << C::None << "";
    const QString longText = QStringLiteral("!room ") + QString(100000, QLatin1Char('x'));
    // Long input is parsed whole: the argument is all 100000 'x'.
    QTest::newRow("a long message") << longText << C::ChangeRoom << longText.mid(6);
    // A chat line with no blank has no argument at all.
    QTest::newRow("a long chat line") << QString(100000, QLatin1Char('x')) << C::None << "";
}

void tst_ChatService::commandParser()
{
    QFETCH(QString, input);
    QFETCH(ChatCommand, command);
    QFETCH(QString, argument);
    const ChatCommandLine line = ChatCommands::parse(input);
    QCOMPARE(line.command, command);
    QCOMPARE(line.argument, argument);
}

QTEST_GUILESS_MAIN(tst_ChatService)
#include "tst_chatservice.moc"
