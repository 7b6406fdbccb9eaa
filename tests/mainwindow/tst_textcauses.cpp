// A text keeps what it is from the answer to the wire, under the rate class real ICQ
// servers hold ordinary messages to: a long answer is handed over once and a long service
// reply to the same user goes between its parts without cutting it; a tick's lines for a
// member travel in one message; a session the bot ends itself comes back though
// reconnection is off. The program runs whole, with the chat on, over the local OSCAR server.
#include "connection/savedoutbox.h"
#include "core/linetexts.h"
#include "core/timescale.h"
#include "engine/answersender.h"
#include "files/connectionlogfile.h"
#include "files/notepadfiles.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "session/outbox.h"
#include "session/slotsender.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"
#include "support/mustwrite.h"
#include "support/onlinebot.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int Timeout = ChatProgram::Timeout;
// Long enough for a few dozen parts at the real class's pace.
constexpr int DrainMs = 240000;
const QString CommonGroup = QStringLiteral("\\Команды\\Общая.txt");

QString user(int n)
{
    return QString::number(730000 + n);
}

// Numbered lines, CR LF between them.
QString numberedLines(int count, const QString &word)
{
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines.append(QStringLiteral("%1 %2 ..............................").arg(word).arg(n));
    return lines.join(CrLf);
}

} // namespace

class tst_TextCauses : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_program.setUp(); }
    void cleanup() { m_program.tearDown(); }

    void longNoteGoesBetweenPartsOfALongAnswer();
    void oneTurnsLinesTravelInOneMessage();
    void sessionTheBotEndedComesBack();
    void levelLoweredSilentlyCostsAFewRefusals();
    void stopKeepsWhatWaits();
    void memberWhoseBotIsDownHearsTheMainBot();
    void shortQuestionAnsweredBesideThreeFloods();

private:
    ChatProgram m_program;
};

void tst_TextCauses::longNoteGoesBetweenPartsOfALongAnswer()
{
    const QString answer = numberedLines(600, QStringLiteral("строка"));
    mustWrite(TextFile::writeAll(CommonGroup, commandRecord(QStringLiteral("длинный"), answer)));
    QVERIFY(NotepadFiles::setOn(true));
    const QString asker = user(1);
    const QString note = numberedLines(60, QStringLiteral("заметка"));
    QVERIFY(note.size() > 2 * Outbox::PartLength / 2);
    mustWrite(TextFile::writeAll(NotepadFiles::notePath(asker), note));
    m_program.startRated({asker});
    QVERIFY(!QTest::currentTestFailed());
    const qsizetype before = m_program.received(asker).size();
    m_program.say(asker, QStringLiteral("длинный"));
    // A part or two of the answer have gone; he reads his note meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(m_program.received(asker).size() >= before + 2, Timeout);
    m_program.say(asker, QStringLiteral("!блокнот"));

    const QStringList answerParts = AnswerSender::cutIntoParts(answer);
    const QStringList noteParts = AnswerSender::cutIntoParts(note);
    QVERIFY(answerParts.size() >= 10);
    QVERIFY(noteParts.size() >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_program.received(asker).size(),
                              before + answerParts.size() + noteParts.size(), DrainMs);
    QStringList got = m_program.received(asker).mid(before);
    // The note whole, in its order, somewhere after the answer's first parts...
    const qsizetype at = got.indexOf(noteParts.first());
    QVERIFY(at >= 2);
    QCOMPARE(got.mid(at, noteParts.size()), noteParts);
    got.remove(at, noteParts.size());
    // ...and the answer whole around it, to its last line.
    QCOMPARE(got, answerParts);
    QVERIFY(got.join(QString()).contains(QStringLiteral("строка 600 ")));
    QCOMPARE(m_program.server().rateRefusals(), 0);
}

void tst_TextCauses::oneTurnsLinesTravelInOneMessage()
{
    const QString member = user(2);
    m_program.startRated({member}, false);
    QVERIFY(!QTest::currentTestFailed());
    IcqSession &session = m_program.bot().session();
    const qsizetype before = m_program.received(member).size();
    // A join notice and the line after it, handed over in one turn as the delivery does.
    const QString notice = QStringLiteral("К нам присоединился: Маша");
    const QString line = QStringLiteral("Маша: Я тут");
    QVERIFY(session.sendLineOn(1, notice, member, Outbox::Kind::Bulk, Outbox::Form::Merged,
                               Outbox::Source{Outbox::BotCause, 0, true}));
    QVERIFY(session.sendLineOn(1, line, member, Outbox::Kind::Bulk, Outbox::Form::Merged,
                               Outbox::Source{QStringLiteral("730009"), 6, true}));
    QTRY_VERIFY_WITH_TIMEOUT(m_program.received(member).size() > before, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(session.slot(1).pacedFrames(), 0, Timeout);
    QCOMPARE(m_program.received(member).mid(before), QStringList{notice + CrLf + line});
}

void tst_TextCauses::sessionTheBotEndedComesBack()
{
    // Reconnection is off in this folder: a session the server ends stays down, one the
    // bot ends itself does not.
    const QString asker = user(3);
    m_program.startRated({asker}, false);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(
        !TextFile::readAll(QStringLiteral("\\Настройки\\Общие.txt")).contains(QStringLiteral("ReConnect=1")));
    m_program.bot().state().agreementAccepted = 1;
    IcqSession &session = m_program.bot().session();
    QSignalSpy lost(&session, &IcqSession::sessionLost);
    // A change that takes the class's maximum below its floor: no client can keep it.
    RateLimit unmet;
    unmet.maxLevel = 1800;
    unmet.startLevel = 1800;
    m_program.server().setRateLimit(unmet);
    QVERIFY(m_program.server().setRateLevel(ChatProgram::Bot, 1800, 1));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, Timeout);
    QCOMPARE(lost.first().at(1).value<IcqSession::SessionEnd>(), IcqSession::SessionEnd::BotClosed);
    QVERIFY(TextFile::readAll(ConnectionLogFile::filePath())
                .contains(ConnectionLog::UnmetRateText.arg(ChatProgram::Bot).arg(1)));
    m_program.server().setRateLimit(RateLimit{});
    QTRY_VERIFY_WITH_TIMEOUT(session.isSignedOn(1) && m_program.server().isOnline(ChatProgram::Bot), 120000);
    mustWrite(TextFile::writeAll(CommonGroup,
                                 commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"))));
    m_program.say(asker, QStringLiteral("привет"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(asker, QStringLiteral("Здравствуй!")), Timeout);
}

void tst_TextCauses::levelLoweredSilentlyCostsAFewRefusals()
{
    // How many go before the first refusal is back is the machine's round trip against the
    // bot's gap between passes: a rule of real time, checked on the real clock in its own
    // entry.
    if (TimeScale::factor() != 1)
        QSKIP("checked on the real clock");
    constexpr int Questions = 20;
    QString base;
    for (int i = 1; i <= Questions; ++i)
        base += commandRecord(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(CommonGroup, base));
    const QString asker = user(4);
    m_program.startRated({asker}, false);
    QVERIFY(!QTest::currentTestFailed());
    // The server puts the number just above its limit and says nothing: the bot still
    // counts a full burst.
    QVERIFY(m_program.server().setRateLevel(ChatProgram::Bot, RateLimit{}.limitLevel + 10, 0));
    for (int i = 1; i <= Questions; ++i)
        m_program.say(asker, QStringLiteral("вопрос %1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(numbered(m_program.received(asker), QStringLiteral("ответ")).size(), Questions,
                              DrainMs);
    // A few went before the first refusal came back, however fast the answers were handed
    // over; then the bot kept to the level.
    QVERIFY(m_program.server().rateRefusals() > 0);
    QVERIFY2(m_program.server().rateRefusals() <= SlotSender::MessagesAhead,
             qPrintable(QString::number(m_program.server().rateRefusals())));
    QCOMPARE(m_program.server().rateDisconnects(), 0);
    QList<int> all;
    for (int i = 1; i <= Questions; ++i)
        all.append(i);
    QCOMPARE(numbered(m_program.received(asker), QStringLiteral("ответ")), all);
}

void tst_TextCauses::stopKeepsWhatWaits()
{
    // Ten long answers wait at the real class's pace; the operator stops the program and
    // starts it again: every part arrives once, in order, the one cut by the stop whole.
    constexpr int Asked = 10;
    const QString answer = numberedLines(200, QStringLiteral("строка"));
    const QStringList parts = AnswerSender::cutIntoParts(answer);
    QVERIFY(parts.size() >= 3);
    mustWrite(TextFile::writeAll(CommonGroup, commandRecord(QStringLiteral("длинный"), answer)));
    const QString asker = user(5);
    m_program.startRated({asker}, false);
    QVERIFY(!QTest::currentTestFailed());
    const qsizetype before = m_program.received(asker).size();
    for (int i = 0; i < Asked; ++i)
        m_program.say(asker, QStringLiteral("длинный"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program.received(asker).size() >= before + parts.size() + 1, Timeout);
    m_program.restart();
    QVERIFY(!QTest::currentTestFailed());
    const QString log = TextFile::readAll(ConnectionLogFile::filePath());
    QVERIFY(log.contains(ConnectionLog::WaitingKeptText.section(QLatin1Char('%'), 0, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(m_program.received(asker).size(), before + Asked * parts.size(), DrainMs);
    QStringList expected;
    for (int i = 0; i < Asked; ++i)
        expected += parts;
    QCOMPARE(m_program.received(asker).mid(before), expected);
    QVERIFY(!TextFile::exists(SavedOutbox::FilePath));
}

void tst_TextCauses::memberWhoseBotIsDownHearsTheMainBot()
{
    // Two members, one on each secondary bot; the first one's bot goes down, and the other
    // member's line reaches him through the main bot meanwhile.
    const QString first = user(6);
    const QString second = user(7);
    m_program.startRated({first, second});
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(m_program.botOf(first) != m_program.botOf(second));
    m_program.registerMembers({first, second});
    QVERIFY(!QTest::currentTestFailed());
    const int downSlot = m_program.botOf(first) == ChatProgram::First ? 2 : 3;
    m_program.bot().session().closeSlot(downSlot);
    QVERIFY(!m_program.bot().session().isSignedOn(downSlot));
    m_program.say(second, QStringLiteral("привет через главного"));
    const auto fromMain = [this, &first] {
        const QStringList texts = textsSent(m_program.server(), ChatProgram::Bot, first);
        return texts.join(CrLf).contains(QStringLiteral("привет через главного"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(fromMain(), Timeout);
}

void tst_TextCauses::shortQuestionAnsweredBesideThreeFloods()
{
    // On one number: a user floods with questions, a member floods the chat with long
    // lines, another user reads a long answer; a fourth asks a short question now and then
    // and is answered within ten seconds every time.
    constexpr int Flood = 150;
    constexpr int Probes = 10;
    constexpr int AnsweredWithinMs = 10000;
    QString base = commandRecord(QStringLiteral("привет"), QStringLiteral("Здравствуй!"));
    base += commandRecord(QStringLiteral("длинный"), numberedLines(3000, QStringLiteral("строка")));
    for (int i = 1; i <= Flood; ++i)
        base += commandRecord(QStringLiteral("вопрос %1").arg(i), QStringLiteral("ответ %1").arg(i));
    mustWrite(TextFile::writeAll(CommonGroup, base));
    const QString flooder = user(10);
    const QString reader = user(11);
    const QString chatter = user(12);
    const QString listener = user(13);
    const QString asker = user(14);
    m_program.startRated({flooder, reader, chatter, listener, asker}, false);
    QVERIFY(!QTest::currentTestFailed());
    m_program.registerMembers({chatter, listener});
    QVERIFY(!QTest::currentTestFailed());

    m_program.say(reader, QStringLiteral("длинный"));
    for (int i = 1; i <= Flood; ++i)
        m_program.say(flooder, QStringLiteral("вопрос %1").arg(i));
    for (int i = 1; i <= 10; ++i)
        m_program.say(chatter, QStringLiteral("флуд %1 ").arg(i) + QString(5000, QChar(u'ф')));
    QTRY_VERIFY_WITH_TIMEOUT(m_program.got(flooder, QStringLiteral("ответ 1")), Timeout);

    QList<qint64> waits;
    for (int probe = 1; probe <= Probes; ++probe) {
        const auto answers = [this, &asker] {
            return m_program.received(asker).count(QStringLiteral("Здравствуй!"));
        };
        const qsizetype before = answers();
        ScaledElapsedTimer waited;
        waited.start();
        m_program.say(asker, QStringLiteral("привет"));
        QTRY_VERIFY_WITH_TIMEOUT(answers() > before, 4 * AnsweredWithinMs);
        waits.append(waited.elapsed());
    }
    std::sort(waits.begin(), waits.end());
    QVERIFY2(waits.last() <= AnsweredWithinMs, qPrintable(QString::number(waits.last())));
    // The floods were still going: the reader's answer had not all arrived.
    QVERIFY(m_program.received(reader).size() < 60);
}

QTEST_MAIN(tst_TextCauses)
#include "tst_textcauses.moc"
