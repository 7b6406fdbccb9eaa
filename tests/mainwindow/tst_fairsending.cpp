// Sending under the rate class real ICQ servers hold ordinary messages to (a burst of about
// 85, then about one message every 2 s per number): a flood, a busy chat or a huge
// auto-message on one bot hold nobody else's answer, nothing is sent twice or out of
// order, and what waits survives a reconnect. The server refuses nothing and disconnects
// nobody. The program runs whole, with the chat on, over the local OSCAR server.
#include "chat/chatroomsfile.h"
#include "chat/chattexts.h"
#include "core/linetexts.h"
#include "core/timescale.h"
#include "files/automessages.h"
#include "files/connectionlogfile.h"
#include "files/distributionlist.h"
#include "pipeline/firstchecks.h"
#include "session/connectionlog.h"
#include "session/outbox.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "support/mustwrite.h"
#include "support/onlinebot.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Timeout = ChatProgram::Timeout;
// What the issue of a fair outbox promises a user whose bot is busy with others.
constexpr int AnsweredWithinMs = 10000;
// Long enough for a backlog to drain at one message every 2 s (of the program's time; the
// drains wait on the machine's, so they hold at any speed).
constexpr int DrainMs = 240000;
const QString CommonGroup = QStringLiteral("\\Команды\\Общая.txt");

QString user(int n)
{
    return QString::number(710000 + n);
}

} // namespace

class tst_FairSending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void floodHoldsNobodyElse();
    void busyChatHoldsNobodyElse();
    void hugeAutoMessageHoldsNobody();
    void waitingMessagesSurviveAReconnect();

private:
    // The program under the real class, with the users met: the first goes to the first
    // secondary bot, the rest to the second. Without secondary bots the main bot serves them.
    void startProgram(int users, bool secondaries = true);
    int slotOf(const QString &uin) const
    {
        const QString bot = m_program.botOf(uin);
        return bot == ChatProgram::First ? 2 : bot == ChatProgram::Second ? 3 : 1;
    }
    void serverHeldNobody();
    // uin says text, and answered() comes true within AnsweredWithinMs of the program's
    // time; the wait itself has a generous bound of its own.
    void answeredInTime(const QString &uin, const QString &text, const std::function<bool()> &answered);

    ChatProgram m_program;
};

void tst_FairSending::init()
{
    m_program.setUp();
}

void tst_FairSending::cleanup()
{
    m_program.tearDown();
}

void tst_FairSending::startProgram(int users, bool secondaries)
{
    QStringList uins;
    for (int n = 0; n < users; ++n)
        uins.append(user(n));
    m_program.startRated(uins, secondaries);
}

void tst_FairSending::serverHeldNobody()
{
    QCOMPARE(m_program.server().rateRefusals(), 0);
    QCOMPARE(m_program.server().rateDisconnects(), 0);
    QVERIFY(m_program.server().isOnline(ChatProgram::Bot));
    for (const int slot : m_program.bot().session().slotNumbers())
        QVERIFY(m_program.bot().session().isSignedOn(slot));
}

void tst_FairSending::answeredInTime(const QString &uin, const QString &text,
                                     const std::function<bool()> &answered)
{
    ScaledElapsedTimer asked;
    asked.start();
    m_program.say(uin, text);
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 4 * AnsweredWithinMs);
    const qint64 waited = asked.elapsed();
    QVERIFY2(waited <= AnsweredWithinMs, qPrintable(QString::number(waited)));
}

void tst_FairSending::floodHoldsNobodyElse()
{
    constexpr int Flood = 150;
    QString base = commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"));
    for (int i = 1; i <= Flood; ++i)
        base += commandRecord(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(CommonGroup, base));
    startProgram(3);
    const QString flooder = user(1);
    const QString other = user(2);
    QCOMPARE(m_program.botOf(flooder), m_program.botOf(other));

    for (int i = 1; i <= Flood; ++i)
        m_program.say(flooder, QStringLiteral("вопрос %1").arg(i));
    // The flood's answers are due and going; then another user of the same bot writes.
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(flooder, QStringLiteral("ответ 1")), Timeout);
    answeredInTime(other, QStringLiteral("привет"),
                   [&] { return m_program.got(other, QStringLiteral("Здравствуй!")); });
    QVERIFY(!QTest::currentTestFailed());

    // Every answer of the flood that the bound kept arrives, in order, the newest last.
    const int slot = slotOf(flooder);
    QTRY_COMPARE_WITH_TIMEOUT(m_program.bot().session().slot(slot).pacedFrames(), 0, DrainMs);
    const QList<int> answers = numbered(m_program.received(flooder), QStringLiteral("ответ"));
    QVERIFY2(answers.size() >= Outbox::MaxRepliesPerRecipient, qPrintable(QString::number(answers.size())));
    QCOMPARE(answers.constLast(), Flood);
    // The connection log told the operator, once, of the flood's dropped answers.
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QCOMPARE(log.count(ConnectionLog::DroppedText.arg(m_program.botOf(flooder), flooder)
                           .section(QStringLiteral(" (%3)"), 0, 0)),
             1);
    for (qsizetype i = 1; i < answers.size(); ++i)
        QVERIFY2(answers.at(i - 1) < answers.at(i),
                 qPrintable(QStringLiteral("answer %1 after %2").arg(answers.at(i)).arg(answers.at(i - 1))));
    serverHeldNobody();
}

void tst_FairSending::busyChatHoldsNobodyElse()
{
    constexpr int Members = 10;
    constexpr int Lines = 20;
    mustWrite(TextFile::writeAll(CommonGroup,
                                 commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"))));
    // A secondary bot serves ten users at most: the members and the outsider share the
    // main bot, which has no secondary bots.
    startProgram(Members + 2, false);
    const QString outsider = user(Members + 1);
    QStringList members;
    for (int n = 1; n <= Members; ++n)
        members.append(user(n));
    m_program.registerMembers(members);
    if (QTest::currentTestFailed())
        return;

    // One line every 1.5 s for 30 s from the first member; the chat delivers every second.
    ChatProgram::LineWriter writer;
    m_program.startLines(writer, Lines, [&](int) { return members.first(); });
    QTRY_VERIFY_WITH_TIMEOUT(writer.written >= Lines / 2, Timeout);

    // Meanwhile a user outside the chat asks the same bot.
    answeredInTime(outsider, QStringLiteral("привет"),
                   [&] { return m_program.got(outsider, QStringLiteral("Здравствуй!")); });
    QVERIFY(!QTest::currentTestFailed());
    answeredInTime(outsider, FirstChecks::VersionQuestion,
                   [&] { return m_program.got(outsider, FirstChecks::VersionAnswer); });
    QVERIFY(!QTest::currentTestFailed());

    // Every member hears every line once, in order.
    QTRY_COMPARE_WITH_TIMEOUT(writer.written, Lines, Timeout * 3);
    m_program.everyMemberHears(members, Lines, DrainMs);
    QVERIFY(!m_program.got(outsider, QStringLiteral("строка")));
    serverHeldNobody();
}

void tst_FairSending::hugeAutoMessageHoldsNobody()
{
    mustWrite(TextFile::writeAll(CommonGroup,
                                 commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"))));
    // One auto-message of 8 MB in one line, every second tick.
    QVERIFY(writeHugeAutoMessage(QStringLiteral("2")));
    // Room for two users on the first secondary bot.
    QVERIFY(TextFile::writeLines(DistributionList::FilePath,
                                 {QStringLiteral("2 %1 first 8").arg(ChatProgram::First),
                                  QStringLiteral("3 %1 second 0").arg(ChatProgram::Second)}));
    startProgram(4);
    const QString firstMember = user(0);
    const QString firstOutsider = user(1);
    const QString secondMember = user(2);
    const QString secondOutsider = user(3);
    QCOMPARE(m_program.botOf(firstMember), ChatProgram::First);
    QCOMPARE(m_program.botOf(firstOutsider), ChatProgram::First);
    QCOMPARE(m_program.botOf(secondMember), ChatProgram::Second);
    QCOMPARE(m_program.botOf(secondOutsider), ChatProgram::Second);
    m_program.say(firstMember, QStringLiteral("!рег Первый"));
    m_program.say(secondMember, QStringLiteral("!рег Второй"));
    for (const QString &member : {firstMember, secondMember})
        QTRY_VERIFY_WITH_TIMEOUT(m_program.got(member, ChatTexts::RegisteredLines.first()), Timeout);

    // Armed as the start-up arms it when the file holds auto-messages.
    NamedTimer *autoSoob = m_program.timer("auto_soob");
    autoSoob->setInterval(1000);
    autoSoob->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(secondMember, QStringLiteral("огромная строка")), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(firstMember, QStringLiteral("огромная строка")), Timeout);

    // Users of both secondary bots are answered while the auto-message goes out.
    for (int round = 0; round < 3; ++round) {
        for (const QString &outsider : {firstOutsider, secondOutsider}) {
            const qsizetype before = m_program.received(outsider).size();
            answeredInTime(outsider, QStringLiteral("привет"),
                           [&] { return m_program.received(outsider).size() > before; });
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(m_program.received(outsider).constLast(), QStringLiteral("Здравствуй!"));
        }
    }
    // What waits for a member is bounded, not the auto-message's size over and over.
    const qsizetype bound =
        Outbox::MaxBulkCharacters / Outbox::PartLength + Outbox::MaxRepliesPerRecipient + 8;
    for (const int slot : {2, 3})
        QVERIFY2(m_program.bot().session().slot(slot).pacedFrames() <= 2 * bound,
                 qPrintable(QString::number(m_program.bot().session().slot(slot).pacedFrames())));
    autoSoob->setEnabled(false);
    serverHeldNobody();
}

void tst_FairSending::waitingMessagesSurviveAReconnect()
{
    // The session alone, under the real class: more messages than the burst lets go.
    OnlineBot bot;
    QVERIFY2(bot.isListening(), qPrintable(bot.errorString()));
    bot.server().setRateLimit(RateLimit{});
    QVERIFY(bot.logIn());
    QTRY_VERIFY_WITH_TIMEOUT(bot.session().isSignedOn(1), Timeout);
    constexpr int Users = 6;
    constexpr int Each = Outbox::MaxRepliesPerRecipient;
    for (int i = 0; i < Users * Each; ++i)
        QVERIFY(bot.session().sendMessageOn(1, QStringLiteral("ответ %1").arg(i), user(i % Users)));
    QTRY_COMPARE_WITH_TIMEOUT(bot.server().messagesSentBy(bot.uin()).size() +
                                  bot.session().slot(1).pacedFrames(),
                              Users * Each, Timeout);
    QVERIFY2(bot.session().slot(1).pacedFrames() >= 30,
             qPrintable(QString::number(bot.session().slot(1).pacedFrames())));

    // The server drops the session; the bot signs on again and what waited goes then.
    QSignalSpy lost(&bot.session(), &IcqSession::sessionLost);
    QVERIFY(bot.server().closeSessionSilently(bot.uin()));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, Timeout);
    QVERIFY(bot.session().slot(1).pacedFrames() >= 30);
    QVERIFY(bot.logIn());
    for (int u = 0; u < Users; ++u) {
        QStringList expected;
        for (int i = u; i < Users * Each; i += Users)
            expected.append(QStringLiteral("ответ %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(bot.sentTo(user(u)), expected, DrainMs);
    }
    QCOMPARE(bot.session().slot(1).pacedFrames(), 0);
    // More than a minute's worth waited: the connection log says so once, and once that it
    // has cleared.
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QCOMPARE(log.count(QStringLiteral("Номер %1: ждут отправки").arg(bot.uin())), 1);
    QCOMPARE(log.count(ConnectionLog::BacklogClearedText.arg(bot.uin())), 1);
    QCOMPARE(bot.server().rateRefusals(), 0);
    QCOMPARE(bot.server().rateDisconnects(), 0);
}

QTEST_MAIN(tst_FairSending)
#include "tst_fairsending.moc"
