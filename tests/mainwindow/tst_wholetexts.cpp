// Texts as a person counts them, under the rate class real ICQ servers hold ordinary
// messages to: a long answer arrives whole and in order, a whisper's head and a chat
// line's nick start every part it is cut into, another member's whispers leave a
// member's own answer in place, one writer's volume holds another's line a few seconds
// at most. The server refuses nothing and disconnects nobody. The program runs whole,
// with the chat on, over the local OSCAR server.
#include "chat/chatdelivery.h"
#include "chat/chatrecords.h"
#include "chat/chattexts.h"
#include "core/linetexts.h"
#include "core/namedtimer.h"
#include "core/timescale.h"
#include "engine/answersender.h"
#include "files/connectionlogfile.h"
#include "files/redirectfile.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "session/outbox.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "support/mustwrite.h"
#include "support/onlinebot.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int Timeout = ChatProgram::Timeout;
// Long enough for 150 parts at the real class's pace.
constexpr int DrainMs = 600000;
const QString CommonGroup = QStringLiteral("\\Команды\\Общая.txt");
const QString Notice = QStringLiteral("Вы забанены в чате. Попробуйте обратиться к боту позже.");

QString user(int n)
{
    return QString::number(720000 + n);
}

// Numbered lines of about `length` characters in all, one line of the file.
QString numberedText(qsizetype length, int *count)
{
    QString text;
    text.reserve(length + 64);
    int n = 0;
    while (text.size() < length)
        text += QStringLiteral("строка %1 ......................... ").arg(++n);
    *count = n;
    return text;
}

QList<int> numbers(const QString &text)
{
    QList<int> found;
    static const QRegularExpression pattern(QStringLiteral("строка (\\d+) "));
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        found.append(match.captured(1).toInt());
    return found;
}

} // namespace

class tst_WholeTexts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void longAnswerArrivesWhole();
    void longAnswerAfterTheBurstIsSpent();
    void everyPartNamesItsWriter();
    void othersWhispersLeaveOwnAnswer();
    void reconnectKeepsYoungLines();
    void oneWriterHoldsNoOtherLine();
    void redirectCopyWholeOrNotAtAll();
    void oneUserLeavesTheBurstToOthers();

private:
    QStringList startProgram(int users);
    QStringList received(const QString &uin) const
    {
        return textsSent(m_program.server(), ChatProgram::Bot, uin);
    }
    void say(const QString &uin, const QString &text)
    {
        QVERIFY(m_program.server().injectText(uin, ChatProgram::Bot, text));
    }
    void registerMembers(const QStringList &uins);
    // The program with the users 0 to count - 1, who join the chat as Ник1, Ник2, ...
    QStringList startMembers(int count);
    void serverHeldNobody();

    ChatProgram m_program;
};

void tst_WholeTexts::init()
{
    m_program.setUp();
}

void tst_WholeTexts::cleanup()
{
    m_program.tearDown();
}

QStringList tst_WholeTexts::startProgram(int users)
{
    QStringList uins;
    for (int n = 0; n < users; ++n)
        uins.append(user(n));
    m_program.startRated(uins, false);
    return uins;
}

void tst_WholeTexts::registerMembers(const QStringList &uins)
{
    for (qsizetype n = 0; n < uins.size(); ++n) {
        say(uins.at(n), QStringLiteral("!рег Ник%1").arg(n + 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            received(uins.at(n)).join(QString()).contains(ChatTexts::RegisteredLines.first()), Timeout);
    }
}

QStringList tst_WholeTexts::startMembers(int count)
{
    const QStringList uins = startProgram(count);
    if (!QTest::currentTestFailed())
        registerMembers(uins);
    return uins;
}

void tst_WholeTexts::serverHeldNobody()
{
    QCOMPARE(m_program.server().rateRefusals(), 0);
    QCOMPARE(m_program.server().rateDisconnects(), 0);
    QVERIFY(m_program.server().isOnline(ChatProgram::Bot));
}

void tst_WholeTexts::longAnswerArrivesWhole()
{
    int lines = 0;
    const QString body = numberedText(300000, &lines);
    mustWrite(TextFile::writeAll(CommonGroup, commandRecord(QStringLiteral("длинный"), body)));
    startProgram(1);
    QVERIFY(!QTest::currentTestFailed());
    const QString asker = user(0);
    say(asker, QStringLiteral("длинный"));
    const int parts = int(AnswerSender::cutIntoParts(body).size());
    QVERIFY(parts >= 150);
    QTRY_COMPARE_WITH_TIMEOUT(received(asker).size(), parts, DrainMs);
    const QStringList got = received(asker);
    QVERIFY(got.first().startsWith(AnswerSender::FirstPartLead));
    QVERIFY(got.last().endsWith(AnswerSender::LastPartTail));
    // Every line, once, in order: nothing from the middle is missing.
    QString joined = got.join(QString());
    joined.remove(0, AnswerSender::FirstPartLead.size());
    joined.chop(AnswerSender::LastPartTail.size());
    QCOMPARE(joined, body);
    QList<int> all;
    for (int n = 1; n <= lines; ++n)
        all.append(n);
    QCOMPARE(numbers(joined), all);
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QVERIFY(!log.contains(
        ConnectionLog::DroppedText.arg(ChatProgram::Bot, asker).section(QStringLiteral(" (%3)"), 0, 0)));
    serverHeldNobody();
}

void tst_WholeTexts::longAnswerAfterTheBurstIsSpent()
{
    int lines = 0;
    const QString body = numberedText(60000, &lines);
    QString base = commandRecord(QStringLiteral("длинный"), body);
    constexpr int Flood = 60;
    for (int i = 1; i <= Flood; ++i)
        base += commandRecord(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(CommonGroup, base));
    startProgram(2);
    QVERIFY(!QTest::currentTestFailed());
    const QString spender = user(1);
    const QString asker = user(0);
    for (int i = 1; i <= Flood; ++i)
        say(spender, QStringLiteral("вопрос %1").arg(i));
    QTRY_VERIFY_WITH_TIMEOUT(received(spender).size() >= 20, DrainMs);
    say(asker, QStringLiteral("длинный"));
    const int parts = int(AnswerSender::cutIntoParts(body).size());
    QVERIFY(parts >= 30);
    QTRY_COMPARE_WITH_TIMEOUT(received(asker).size(), parts, DrainMs);
    QString joined = received(asker).join(QString());
    QVERIFY(joined.startsWith(AnswerSender::FirstPartLead));
    QVERIFY(joined.endsWith(AnswerSender::LastPartTail));
    joined.remove(0, AnswerSender::FirstPartLead.size());
    joined.chop(AnswerSender::LastPartTail.size());
    QCOMPARE(joined, body);
    serverHeldNobody();
}

void tst_WholeTexts::everyPartNamesItsWriter()
{
    const QStringList members = startMembers(2);
    QVERIFY(!QTest::currentTestFailed());
    const QString writer = members.at(0);
    const QString victim = members.at(1);
    // A line break, a run of letters that fills the part, and the bot's own notice.
    const QString forged = QStringLiteral("x") + CrLf + QString(1995, QChar(u'ж')) + CrLf + Notice;
    const qsizetype before = received(victim).size();
    say(writer, QStringLiteral(">>Ник2 ") + forged);
    say(writer, forged);
    // The whisper's parts, then the chat line's (the writer hears his line too).
    QTRY_VERIFY_WITH_TIMEOUT(received(victim).join(QString()).count(Notice) == 2, Timeout);
    const QStringList got = received(victim).mid(before);
    const QString head = ChatTexts::PrivateLead + QStringLiteral("Ник1") + CrLf;
    int whisperParts = 0;
    int lineParts = 0;
    for (const QString &message : got) {
        if (message.startsWith(head))
            ++whisperParts;
        else if (message.startsWith(QStringLiteral("Ник1: ")))
            ++lineParts;
        else
            QVERIFY2(!message.contains(QChar(u'ж')) && !message.contains(Notice),
                     qPrintable(message.left(80)));
        QVERIFY(message.size() <= Outbox::PartLength);
    }
    QVERIFY2(whisperParts >= 2, qPrintable(QString::number(whisperParts)));
    QVERIFY2(lineParts >= 2, qPrintable(QString::number(lineParts)));
    serverHeldNobody();
}

void tst_WholeTexts::othersWhispersLeaveOwnAnswer()
{
    const QStringList members = startMembers(3);
    QVERIFY(!QTest::currentTestFailed());
    const QString spender = members.at(0);
    const QString whisperer = members.at(1);
    const QString victim = members.at(2);
    // Another member spends the bot's burst, then 45 whispers and the victim's question.
    for (int i = 0; i < 90; ++i)
        say(spender, QStringLiteral(">>Ник1 сам себе %1").arg(i));
    for (int i = 0; i < 45; ++i)
        say(whisperer, QStringLiteral(">>Ник3 шёпот %1").arg(i));
    say(victim, QStringLiteral("!stat"));
    QTRY_VERIFY_WITH_TIMEOUT(
        received(victim).join(QString()).contains(QStringLiteral("Статистика за сегодня:")), DrainMs);
    // The whispers kept within their own bound arrive, the newest last.
    QTRY_VERIFY_WITH_TIMEOUT(received(victim).join(QString()).contains(QStringLiteral("шёпот 44")), DrainMs);
    serverHeldNobody();
}

void tst_WholeTexts::reconnectKeepsYoungLines()
{
    // The session alone under the real class; its clock is the program's, moved by hand.
    OnlineBot bot;
    QVERIFY2(bot.isListening(), qPrintable(bot.errorString()));
    bot.server().setRateLimit(RateLimit{});
    QVERIFY(bot.logIn());
    QTRY_VERIFY_WITH_TIMEOUT(bot.session().isSignedOn(1), Timeout);
    QSignalSpy lost(&bot.session(), &IcqSession::sessionLost);
    QVERIFY(bot.server().closeSessionSilently(bot.uin()));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, Timeout);

    // A busy chat while the number is away: a member's delivery never empties, its
    // lines written over eleven minutes.
    const QString member = user(1);
    const QString writer = user(2);
    const auto write = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            const QString line = QStringLiteral("Ник2: строка %1 ").arg(i);
            QVERIFY(bot.session().sendLineOn(1, line, member, Outbox::Kind::Bulk, Outbox::Form::Merged,
                                             Outbox::Source{writer, 6}));
        }
    };
    write(1, 30);
    m_program.clock().advanceSecs(6 * 60);
    write(31, 60);
    m_program.clock().advanceSecs(5 * 60);
    QVERIFY(bot.logIn());
    QList<int> young;
    for (int i = 31; i <= 60; ++i)
        young.append(i);
    QTRY_COMPARE_WITH_TIMEOUT(numbers(bot.sentTo(member).join(CrLf) + CrLf), young, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bot.session().slot(1).pacedFrames(), 0, Timeout);
    // The log counts the lines that aged out.
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QCOMPARE(log.count(ConnectionLog::StaleDroppedText.arg(bot.uin()).arg(30)), 1);
    QCOMPARE(bot.server().rateRefusals(), 0);
    QCOMPARE(bot.server().rateDisconnects(), 0);
}

void tst_WholeTexts::oneWriterHoldsNoOtherLine()
{
    // Which part is on the wire when the line comes is a matter of the server's own
    // timing: on a faster clock a busy machine's delay is a pass's worth of it, and a
    // refused part goes again ahead of the line. Checked on the real clock in its own entry.
    if (TimeScale::factor() != 1)
        QSKIP("checked on the real clock");
    const QStringList uins = startProgram(3);
    QVERIFY(!QTest::currentTestFailed());
    const QString flooder = uins.at(0);
    const QString honest = uins.at(1);
    const QString listener = uins.at(2);
    // Every text the bot writes to the listener, counted from before the first.
    IcqSession &session = m_program.bot().session();
    qsizetype writes = 0;
    connect(&session, &IcqSession::messageWritten, this,
            [&](int, const QString &to) { writes += to == listener ? 1 : 0; });
    registerMembers(uins);
    QVERIFY(!QTest::currentTestFailed());
    for (int i = 1; i <= 5; ++i)
        say(flooder, QStringLiteral("поток %1 ").arg(i) + QString(30000, QChar(u'ф')));
    const auto fromFlooder = [this](const QString &uin) {
        int parts = 0;
        for (const QString &message : received(uin))
            parts += message.startsWith(QStringLiteral("Ник1: ")) ? 1 : 0;
        return parts;
    };
    QTRY_VERIFY_WITH_TIMEOUT(fromFlooder(listener) >= 1 && fromFlooder(honest) >= 1, Timeout);

    // The hold is counted from the delivery tick that takes the honest line in (the
    // first to end with the line in the chat log), in what the bot writes to the listener.
    const QString line = QStringLiteral("честная строка");
    qsizetype writtenWhenTaken = -1;
    NamedTimer *delivery = m_program.timer(ChatDelivery::TimerName);
    QVERIFY(delivery);
    const QMetaObject::Connection taken = connect(delivery, &NamedTimer::ticked, this, [&] {
        if (writtenWhenTaken < 0 && ChatLog::lines().join(QString()).contains(line))
            writtenWhenTaken = writes;
    });
    say(honest, line);
    for (const QString &uin : {listener, honest, flooder})
        QTRY_VERIFY_WITH_TIMEOUT(received(uin).join(QString()).contains(line), Timeout);
    disconnect(taken);
    QVERIFY(writtenWhenTaken >= 0);
    // From there the line comes after a part of the flood at most.
    const QStringList toListener = received(listener);
    qsizetype at = 0;
    while (!toListener.at(at).contains(line))
        ++at;
    qsizetype held = 0;
    for (qsizetype i = std::min(writtenWhenTaken, at); i < at; ++i)
        held += toListener.at(i).startsWith(QStringLiteral("Ник1: ")) ? 1 : 0;
    QVERIFY2(held <= 1, qPrintable(QString::number(held)));
    // The flood's own lines paid for the bound, nobody else's.
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QVERIFY(!log.contains(QStringLiteral("от ") + honest));
    serverHeldNobody();
}

void tst_WholeTexts::oneUserLeavesTheBurstToOthers()
{
    constexpr int Flood = 80;
    constexpr int Others = 9;
    QString base = commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"));
    for (int i = 1; i <= Flood; ++i)
        base += commandRecord(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(CommonGroup, base));
    startProgram(Others + 1);
    QVERIFY(!QTest::currentTestFailed());
    const QString flooder = user(0);
    for (int i = 1; i <= Flood; ++i)
        say(flooder, QStringLiteral("вопрос %1").arg(i));
    // His answers go as the answer timer hands them over; well into them the others ask.
    QTRY_VERIFY_WITH_TIMEOUT(received(flooder).size() >= 30, DrainMs);
    ScaledElapsedTimer asked;
    asked.start();
    for (int n = 1; n <= Others; ++n)
        say(user(n), QStringLiteral("привет"));
    // A shared burst leaves everybody else answered within 10 s of the program's time.
    constexpr int AnsweredWithinMs = 10000;
    for (int n = 1; n <= Others; ++n)
        QTRY_VERIFY_WITH_TIMEOUT(received(user(n)).contains(QStringLiteral("Здравствуй!")),
                                 4 * AnsweredWithinMs);
    QVERIFY2(asked.elapsed() <= AnsweredWithinMs, qPrintable(QString::number(asked.elapsed())));
    serverHeldNobody();
}

void tst_WholeTexts::redirectCopyWholeOrNotAtAll()
{
    const QString target = user(9);
    mustWrite(RedirectFile::write(target, true));
    startProgram(1);
    QVERIFY(!QTest::currentTestFailed());
    const QString writer = user(0);
    // More copies than may wait for one recipient, each of many parts.
    constexpr int Copies = 24;
    for (int i = 1; i <= Copies; ++i)
        say(writer, QStringLiteral("копия %1 ").arg(i) + QString(7000, QChar(u'к')) +
                        QStringLiteral(" конец %1").arg(i));
    const auto copies = [this, &target] {
        const QString all = received(target).join(QString());
        QStringList whole = all.split(AnswerSender::FirstPartLead, Qt::SkipEmptyParts);
        return whole;
    };
    // The newest copy arrives; every copy that arrives is whole, its header first.
    QTRY_VERIFY_WITH_TIMEOUT(
        received(target).join(QString()).contains(QStringLiteral(" конец %1").arg(Copies)), DrainMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_program.bot().session().slot(1).pacedFrames(), 0, DrainMs);
    const QStringList got = copies();
    QVERIFY(!got.isEmpty());
    for (const QString &copy : got) {
        QVERIFY2(copy.startsWith(QStringLiteral("Вам написал : ") + writer), qPrintable(copy.left(60)));
        QVERIFY(copy.endsWith(AnswerSender::LastPartTail));
        QCOMPARE(copy.count(QChar(u'к')), 7000 + 2); // the letters and "копия", "конец"
    }
    serverHeldNobody();
}

QTEST_MAIN(tst_WholeTexts)
#include "tst_wholetexts.moc"
