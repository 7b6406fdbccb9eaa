// The order, the turns and the bounds of what waits to go out on one bot's connection.
#include "core/clock.h"
#include "core/linetexts.h"
#include "session/connectionlog.h"
#include "session/outbox.h"
#include "session/packetreader.h"
#include "session/slotsender.h"

#include <QTest>

#include <utility>

namespace {

using Kind = Outbox::Kind;
using Form = Outbox::Form;

// Takes every message, as "recipient:text".
QStringList drain(Outbox &outbox)
{
    // Loops until take() yields an empty optional, so the list holds every waiting message in the
    // order the outbox hands them out; frames are left alone because only take() is called, never
    // takeFrame().
    QStringList taken;
    while (std::optional<Outbox::Message> message = outbox.take())
        taken.append(message->toUin + QLatin1Char(':') + message->text);
    return taken;
}

// Builds count lines of length letters joined by CrLf, so the size is count * length plus one CrLf
// per gap; lines(2, 1500) gives 1500 + 2 + 1500 = 3002 characters, since the expected texts below
// spell CrLf as "\r\n".
QString lines(int count, int length, QChar letter = QLatin1Char('x'))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString(length, letter));
    return list.join(CrLf);
}

// A sender on a real server's message class, its messages free to go.
void onTheRealClass(SlotSender &sender)
{
    // One rate class with id 1, its numeric fields passed as they stand, and key 0x00040006 mapped
    // to that class so lookups under that key are paced by it.
    RatePacer::Announcement real;
    real.classes.append(RateClass{1, 80, 2500, 2000, 1500, 800, 6000, 6000});
    real.classOf.insert(0x00040006, 1);
    sender.pacer().announce(real, 0);
    // Called after announce(), when the pacer already holds the class just given, and before the
    // hold is lifted so the first pass already runs with it.
    sender.boundOutbox();
    sender.setHoldMessages(false);
}

} // namespace

// Each private slot is one Qt Test case run by QTEST_GUILESS_MAIN; a slot ending in _data fills
// the rows that the slot of the same name then reads with QFETCH, once per row.
class tst_Outbox : public QObject
{
    Q_OBJECT
private slots:
    void framesFirstThenProbeThenReplies();
    void newestProbeOnly();
    void replyWaitsBehindOneBulkAtMost();
    void recipientsTakeTurns_data();
    void recipientsTakeTurns();
    void repliesPerRecipientBounded();
    void deliveriesMerge();
    void bulkPerRecipientBounded();
    void partsCutAtLineEnds_data();
    void partsCutAtLineEnds();
    void sharedTextLeavesInParts();
    void oldMessagesDropped();
    void putBackGoesFirst();
    void slotSenderPassGathersFrames();
    void longTextGivenWholeIsOneText();
    void anotherTextGoesBetweenPartsNeverCuttingThem();
    void answersOfOneUserKeepTheirOrder();
    void leadStartsEveryPart_data();
    void leadStartsEveryPart();
    void deliveryAgesByLine();
    void othersTrafficBoundedApart();
    void writersTakeTurnsInADelivery();
    void withdrawLeavesOwnReplies();
    void boundsDropTheHeaviestCausesOwn_data();
    void boundsDropTheHeaviestCausesOwn();
    void mergedLinesInTheOrderWritten();
    void budgetCountsASharedTextOnce();
    void agesFollowTheSteadyClock();
    void waitingTextsComeBackWhereTheyStood();
    void oneRecipientTakesAShareOfTheBurst();
    void fewAheadAcrossPasses();
    void staleRepliesDroppedWhileConnected();
    void ownBacklogDoesNotAge();
};

// Texts go in as bulk, reply, probe, which is the reverse of the order they must come out, so only
// the kind decides the order here, not the order of adding.
void tst_Outbox::framesFirstThenProbeThenReplies()
{
    Outbox outbox;
    outbox.add(Kind::Bulk, Form::Whole, QStringLiteral("3"), QStringLiteral("bulk"), 0);
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("2"), QStringLiteral("reply"), 0);
    outbox.add(Kind::Probe, Form::Whole, QStringLiteral("1"), QStringLiteral("probe"), 0);
    outbox.addFrame(2, "status");
    // Frames are kept apart from messages: they are asked for with hasFrames() and takeFrame(),
    // and messageCount() still reports the three texts once the frame has gone.
    QVERIFY(outbox.hasFrames());
    QCOMPARE(outbox.takeFrame().payload, QByteArray("status"));
    QVERIFY(!outbox.hasFrames());
    QCOMPARE(outbox.messageCount(), 3);
    QCOMPARE(drain(outbox), (QStringList{"1:probe", "2:reply", "3:bulk"}));
    QCOMPARE(outbox.messageCount(), 0);
    QVERIFY(!outbox.hasMessages());
}

// The last argument of add() is the time the text was queued; later probes replace earlier ones,
// so four adds leave one message, "probe 4".
void tst_Outbox::newestProbeOnly()
{
    Outbox outbox;
    for (int i = 1; i <= 4; ++i)
        outbox.add(Kind::Probe, Form::Whole, QStringLiteral("1"), QStringLiteral("probe %1").arg(i), i);
    QCOMPARE(outbox.messageCount(), 1);
    QVERIFY(outbox.hasProbe());
    QCOMPARE(drain(outbox), QStringList{"1:probe 4"});
    QVERIFY(!outbox.hasProbe());
    // A new connection drops the probe meant for the old one, nothing else.
    outbox.add(Kind::Probe, Form::Whole, QStringLiteral("1"), QStringLiteral("probe"), 0);
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("2"), QStringLiteral("reply"), 0);
    // Only the waiting probe goes; the reply queued after it is still counted and still comes out.
    outbox.dropProbe();
    QCOMPARE(outbox.messageCount(), 1);
    QCOMPARE(drain(outbox), QStringList{"2:reply"});
}

// Trace: ten bulks to "9", and b0 is taken while nothing else waits. Six replies then go to "10"
// through "15". The result is r0 r1 r2 b1 r3 r4 r5 b2, so bulk gets every fourth send while
// replies wait, and runs back to back once they are gone.
void tst_Outbox::replyWaitsBehindOneBulkAtMost()
{
    Outbox outbox;
    for (int i = 0; i < 10; ++i)
        outbox.add(Kind::Bulk, Form::Whole, QStringLiteral("9"), QStringLiteral("b%1").arg(i), 0);
    // Bulk alone goes as it can.
    QCOMPARE(outbox.take()->text, QStringLiteral("b0"));
    for (int i = 0; i < 6; ++i)
        outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1%1").arg(i), QStringLiteral("r%1").arg(i), 0);
    // Replies first, but bulk keeps one send in every BulkShare.
    QStringList texts;
    while (std::optional<Outbox::Message> message = outbox.take())
        texts.append(message->text);
    QCOMPARE(texts.mid(0, 9), (QStringList{"r0", "r1", "r2", "b1", "r3", "r4", "r5", "b2", "b3"}));
    // 9 bulks left after b0 plus 6 replies gives 15; none is lost to the sharing.
    QCOMPARE(texts.size(), 15);
}

// The kind travels as int in the column and is cast back with Kind(kind), so one scenario runs
// once for replies and once for bulk.
void tst_Outbox::recipientsTakeTurns_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("replies") << int(Kind::Reply);
    QTest::newRow("bulk") << int(Kind::Bulk);
}

// First trace: 100 has a0..a4, 200 has b, 300 has c0 and c1. Recipients are served one message per
// turn in the order they first appeared, giving a0 b c0 a1 c1. Each recipient drops out of the
// turns once empty, leaving a2 a3 a4.
void tst_Outbox::recipientsTakeTurns()
{
    QFETCH(int, kind);
    Outbox outbox;
    // One recipient's backlog, then another's single message: it goes second.
    for (int i = 0; i < 5; ++i)
        outbox.add(Kind(kind), Form::Whole, QStringLiteral("100"), QStringLiteral("a%1").arg(i), 0);
    outbox.add(Kind(kind), Form::Whole, QStringLiteral("200"), QStringLiteral("b"), 0);
    outbox.add(Kind(kind), Form::Whole, QStringLiteral("300"), QStringLiteral("c0"), 0);
    outbox.add(Kind(kind), Form::Whole, QStringLiteral("300"), QStringLiteral("c1"), 0);
    QCOMPARE(drain(outbox),
             (QStringList{"100:a0", "200:b", "300:c0", "100:a1", "300:c1", "100:a2", "100:a3", "100:a4"}));

    // Somebody who writes while another's backlog goes out is served next, and somebody
    // served long ago before somebody served just now.
    for (int i = 0; i < 3; ++i)
        outbox.add(Kind(kind), Form::Whole, QStringLiteral("100"), QStringLiteral("a%1").arg(i), 0);
    // 100 has just been served here, so 400 (never served) and 200 (served in the first drain)
    // both come before 100's a1 and a2.
    QCOMPARE(outbox.take()->toUin, QStringLiteral("100"));
    outbox.add(Kind(kind), Form::Whole, QStringLiteral("400"), QStringLiteral("d"), 0);
    outbox.add(Kind(kind), Form::Whole, QStringLiteral("200"), QStringLiteral("b"), 0);
    QCOMPARE(drain(outbox), (QStringList{"400:d", "200:b", "100:a1", "100:a2"}));
}

void tst_Outbox::repliesPerRecipientBounded()
{
    Outbox outbox;
    QStringList dropped;
    // No cause is given in these adds, so the report names the recipient itself as the cause;
    // count is the number of texts dropped in one report, and each one is recorded.
    outbox.setDropReport([&dropped](Kind, const QString &toUin, const QString &cause, qsizetype count) {
        QCOMPARE(cause, toUin);
        for (qsizetype i = 0; i < count; ++i)
            dropped.append(toUin);
    });
    // Five more than the bound, so exactly five reports' worth of texts must go.
    const int sent = Outbox::MaxRepliesPerRecipient + 5;
    for (int i = 0; i < sent; ++i)
        outbox.add(Kind::Reply, Form::Whole, QStringLiteral("100"), QString::number(i), 0);
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("200"), QStringLiteral("other"), 0);
    QCOMPARE(outbox.waitingFor(Kind::Reply, QStringLiteral("100")), Outbox::MaxRepliesPerRecipient);
    QCOMPARE(dropped, QStringList(5, QStringLiteral("100")));
    // The newest stay, in order.
    QStringList expected;
    for (int i = 5; i < sent; ++i)
        expected.append(QStringLiteral("100:") + QString::number(i));
    // 100's oldest kept text goes first, then 200's only one takes its turn, then the rest of
    // 100's, as the turn taking in recipientsTakeTurns shows.
    expected.insert(1, QStringLiteral("200:other"));
    QCOMPARE(drain(outbox), expected);

    // A connection whose class clears many a second lets more wait, never fewer.
    outbox.setMaxReplies(5);
    QCOMPARE(outbox.maxReplies(), Outbox::MaxRepliesPerRecipient);
    outbox.setMaxReplies(100);
    for (int i = 0; i < sent; ++i)
        outbox.add(Kind::Reply, Form::Whole, QStringLiteral("100"), QString::number(i), 0);
    QCOMPARE(outbox.waitingFor(Kind::Reply, QStringLiteral("100")), sent);
}

// Merged bulk texts to one recipient join into a single message with CrLf between the lines, so
// four adds leave two messages: 100's delivery and 200's Whole copy.
void tst_Outbox::deliveriesMerge()
{
    Outbox outbox;
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), QStringLiteral("one"), 0);
    const QString shared = QStringLiteral("..two..");
    // The two extra numbers pick a slice of the shared text: from index 2, length 3, "..two.."
    // gives "two". Other calls pass 0 and -1, which use the whole text.
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), shared, 0, 2, 3);
    outbox.add(Kind::Bulk, Form::Whole, QStringLiteral("200"), QStringLiteral("copy"), 0);
    // Joins 100's delivery although 200's copy was added in between, so merging is not limited to
    // adjacent adds.
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), QStringLiteral("three"), 0);
    QCOMPARE(outbox.messageCount(), 2);
    QCOMPARE(drain(outbox), (QStringList{"100:one\r\ntwo\r\nthree", "200:copy"}));
    // A delivery taken in parts goes on with what joins it meanwhile.
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), lines(2, 1500, QLatin1Char('a')), 0);
    // The two 1500-character lines plus CrLf make 3002 characters, more than a part, so the first
    // take gives only the first line, and the line end between them is not sent.
    QCOMPARE(outbox.take()->text, QString(1500, QLatin1Char('a')));
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), QStringLiteral("b"), 0);
    // "b" joins what is left of the delivery: 1500 + 2 + 1 = 1503 characters in one message.
    QCOMPARE(drain(outbox), QStringList{"100:" + QString(1500, QLatin1Char('a')) + CrLf + "b"});
}

void tst_Outbox::bulkPerRecipientBounded()
{
    Outbox outbox;
    int reports = 0;
    // Only bulk may be dropped in this scenario; every report is counted so at least one can be
    // required.
    outbox.setDropReport([&reports](Kind kind, const QString &, const QString &, qsizetype) {
        QCOMPARE(kind, Kind::Bulk);
        ++reports;
    });
    // Numbered lines of 1000 characters, far more than a member may have waiting.
    const int count = int(Outbox::MaxBulkCharacters / 1000) * 3;
    for (int i = 0; i < count; ++i) {
        // A 6-digit zero-padded number plus 994 dots gives exactly 1000 characters, and the number
        // tells each line's place.
        QString line = QString::number(i).rightJustified(6, QLatin1Char('0'));
        line.append(QString(994, QLatin1Char('.')));
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("100"), line, 0);
    }
    QVERIFY(reports > 0);
    QString received;
    for (const QString &message : drain(outbox)) {
        // Four characters are "100:" from drain(); the rest is one part and must fit PartLength.
        QVERIFY(message.size() - 4 <= Outbox::PartLength);
        // CrLf is put back after each message because parts are cut at line ends and the line end
        // at the cut is not sent.
        received += message.mid(4) + CrLf;
    }
    // Two parts of slack above the character bound.
    QVERIFY(received.size() <= Outbox::MaxBulkCharacters + 2 * Outbox::PartLength);
    // Whole lines, the newest, in order, the last among them.
    const QStringList got = received.split(CrLf, Qt::SkipEmptyParts);
    QVERIFY(got.size() > 10);
    // Every kept line is whole, and line i carries number count - got.size() + i, so the kept
    // lines are the newest ones without a gap, ending with count - 1.
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).size(), 1000);
        QCOMPARE(got.at(i).left(6).toInt(), count - got.size() + i);
    }
}

// The rows treat a part as 2000 characters: "exactly a part" stays one part and "one more" spills
// 1 character into a second.
void tst_Outbox::partsCutAtLineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("short") << QStringLiteral("hello") << QList<int>{5};
    QTest::newRow("exactly a part") << QString(2000, QLatin1Char('x')) << QList<int>{2000};
    QTest::newRow("one more") << QString(2001, QLatin1Char('x')) << QList<int>{2000, 1};
    // Two 999-character lines plus CrLf fill 2000 exactly, so the cut falls at the middle line end
    // and that CrLf is dropped.
    QTest::newRow("lines that fit two by two") << lines(4, 999) << QList<int>{999 * 2 + 2, 999 * 2 + 2};
    QTest::newRow("a line end right at the limit") << lines(2, 2000) << QList<int>{2000, 2000};
    // "ab" goes alone; the 4500-character line starts a new part and is cut hard into 2000, 2000
    // and 500; the last 500 takes CrLf and "cd" for 504.
    QTest::newRow("a long line between short ones")
        << QString(QStringLiteral("ab") + CrLf + QString(4500, QLatin1Char('x')) + CrLf +
                   QStringLiteral("cd"))
        << QList<int>{2, 2000, 2000, 500 + 2 + 2};
    // CrLf, CrLf, "x" is 5 characters and fits one part, so the empty lines are kept, not cut.
    QTest::newRow("empty lines") << QString(CrLf + CrLf + QStringLiteral("x")) << QList<int>{5};
}

// InParts texts are split into parts of at most PartLength; the sizes must match the row's list
// exactly.
void tst_Outbox::partsCutAtLineEnds()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    Outbox outbox;
    outbox.add(Kind::Bulk, Form::InParts, QStringLiteral("1"), text, 0);
    QList<int> got;
    QString joined;
    while (std::optional<Outbox::Message> message = outbox.take()) {
        QVERIFY(message->text.size() <= Outbox::PartLength);
        got.append(int(message->text.size()));
        joined += message->text;
    }
    QCOMPARE(got, sizes);
    // Nothing but the line ends the parts were cut at is lost.
    QString withoutBreaks = text;
    withoutBreaks.remove(CrLf);
    joined.remove(CrLf);
    QCOMPARE(joined, withoutBreaks);
}

// 4000 lines of 998 give 4000 * 998 + 3999 * 2 = 3,999,998 characters, queued for 50 members.
void tst_Outbox::sharedTextLeavesInParts()
{
    // A text of megabytes for many members is held once, not once per member.
    QString text = lines(4000, 998);
    const qsizetype size = text.size();
    Outbox outbox;
    for (int member = 0; member < 50; ++member)
        outbox.add(Kind::Bulk, Form::InParts, QString::number(1000 + member), text, 0);
    // QString is implicitly shared: the outbox holds the same data as text, so text is not
    // detached.
    QVERIFY(!text.isDetached()); // shared with the outbox
    // The write detaches text (copy on write), and each part still read from the outbox must start
    // with 'x'.
    text[0] = QLatin1Char('y');  // our copy changes; the outbox keeps the original
    qsizetype firstMember = 0;
    while (std::optional<Outbox::Message> message = outbox.take()) {
        QCOMPARE(message->text.at(0), QLatin1Char('x'));
        if (message->toUin == QStringLiteral("1000"))
            firstMember += message->text.size() + CrLf.size();
    }
    // Each part gets one CrLf added back, one more than the 3999 the text has, so the sum is size
    // + 2 when every cut fell at a line end.
    QCOMPARE(firstMember, size + CrLf.size());
}

void tst_Outbox::oldMessagesDropped()
{
    Outbox outbox;
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("old"), 0);
    // 4500 characters in parts become 2000, 2000 and 500, three messages.
    outbox.add(Kind::Bulk, Form::InParts, QStringLiteral("2"), QString(4500, QLatin1Char('x')), 0);
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("new"), Outbox::MaxAgeMs);
    outbox.addFrame(2, "frame");
    // At now = MaxAgeMs + 1, "old" and the three parts queued at 0 are past the limit, giving 4;
    // "new", queued at MaxAgeMs, is 1 ms old and stays; the frame is not aged.
    QCOMPARE(outbox.dropOlderThanMaxAge(Outbox::MaxAgeMs + 1), 4);
    QCOMPARE(outbox.frameCount(), 1);
    QCOMPARE(drain(outbox), QStringList{"1:new"});
    QCOMPARE(outbox.messageCount(), 0);
}

void tst_Outbox::putBackGoesFirst()
{
    Outbox outbox;
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("a"), 0);
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("b"), 0);
    const std::optional<Outbox::Message> first = outbox.take();
    outbox.add(Kind::Probe, Form::Whole, QStringLiteral("9"), QStringLiteral("probe"), 0);
    // The taken reply goes to the very front, ahead even of the probe, which would otherwise go
    // before any reply.
    outbox.putBack(*first);
    QCOMPARE(outbox.messageCount(), 3);
    QCOMPARE(drain(outbox), (QStringList{"1:a", "9:probe", "1:b"}));
}

void tst_Outbox::slotSenderPassGathersFrames()
{
    SlotSender sender;
    // Both senders' adds are stamped with SlotSender::ageNowMs(), the clock that the sender's
    // passes read.
    sender.outbox().addFrame(ChannelSnac, QByteArray::fromHex("00010002"));
    sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, QStringLiteral("111"), QStringLiteral("a"),
                        SlotSender::ageNowMs());
    sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, QStringLiteral("222"), QStringLiteral("b"),
                        SlotSender::ageNowMs());
    int numbered = 0;
    // Stands in for the wire framing: one channel byte before the payload, and a count of calls.
    const SlotSender::Frame frame = [&numbered](quint8 channel, const QByteArray &payload) {
        ++numbered;
        return QByteArray(1, char(channel)) + payload;
    };
    const SlotSender::Trace trace = [](const QString &) {};

    // Before the sign-on's end only the session's own frames go.
    SlotSender::Pass pass = sender.take(0, true, true, frame, trace);
    QCOMPARE(pass.bytes, QByteArray::fromHex("0200010002"));
    QVERIFY(pass.messages.isEmpty());
    QCOMPARE(pass.waitMs, -1);

    // Then every message at once, in one buffer, in the outbox's order.
    sender.setHoldMessages(false);
    pass = sender.take(0, true, true, frame, trace);
    // One call for the earlier frame and one per message in this pass makes 3, so each message
    // passes through the frame callback once.
    QCOMPARE(numbered, 3);
    QCOMPARE(pass.messages.size(), 2);
    QCOMPARE(pass.messages.at(0).toUin, QStringLiteral("111"));
    QCOMPARE(pass.messages.at(1).toUin, QStringLiteral("222"));
    QVERIFY(pass.bytes.size() > 2 * 42);
    QCOMPARE(sender.outbox().messageCount(), 0);

    // A connection that refused them: both wait again, in their order.
    sender.undo(pass);
    QCOMPARE(sender.outbox().messageCount(), 2);
    QCOMPARE(sender.outbox().take()->toUin, QStringLiteral("111"));
    QCOMPARE(sender.outbox().take()->toUin, QStringLiteral("222"));

    // A closed connection takes no message; its frames are void.
    sender.outbox().addFrame(ChannelSnac, QByteArray::fromHex("00010002"));
    sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, QStringLiteral("333"), QStringLiteral("c"),
                        SlotSender::ageNowMs());
    // The second argument false is the closed connection: nothing is written, the waiting frame is
    // discarded, and the message stays queued.
    pass = sender.take(0, false, true, frame, trace);
    QVERIFY(pass.bytes.isEmpty());
    QVERIFY(!sender.outbox().hasFrames());
    QCOMPARE(sender.outbox().messageCount(), 1);
}

// Marked texts come back as Outbox::markedParts(text), so the expected parts are built with the
// same function rather than by hand.
void tst_Outbox::longTextGivenWholeIsOneText()
{
    Outbox outbox;
    QStringList reports;
    outbox.setDropReport(
        [&reports](Kind, const QString &toUin, const QString &, qsizetype) { reports.append(toUin); });
    constexpr int Parts = 150;
    const QString text = QString(Parts * Outbox::PartLength, QLatin1Char('a'));
    // add() returns a nonzero value for a queued text and 0 for a refused one, as
    // budgetCountsASharedTextOnce shows.
    QVERIFY(outbox.add(Kind::Reply, Form::Marked, QStringLiteral("100"), text, 0) != 0);
    // 150 parts are counted as 150 messages.
    QCOMPARE(outbox.messageCount(), Parts);
    QStringList taken;
    for (int i = 0; i < 100; ++i)
        taken.append(outbox.take()->text);
    // Another text of his waits behind, and somebody else's.
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("200"), QStringLiteral("other"), 0);
    // Max short texts plus the 50 parts still waiting raise no drop report: the long text's parts
    // are not counted as separate replies against the bound.
    for (int i = 0; i < Outbox::MaxRepliesPerRecipient; ++i)
        outbox.add(Kind::Reply, Form::Whole, QStringLiteral("100"), QStringLiteral("short %1").arg(i), 0);
    QVERIFY(reports.isEmpty());
    while (std::optional<Outbox::Message> message = outbox.take())
        taken.append(message->text);
    // 200's text may go anywhere among 100's, so it is removed before comparing order.
    taken.removeOne(QStringLiteral("other"));
    QStringList expected = Outbox::markedParts(text);
    for (int i = 0; i < Outbox::MaxRepliesPerRecipient; ++i)
        expected.append(QStringLiteral("short %1").arg(i));
    QCOMPARE(taken, expected);
    QCOMPARE(outbox.messageCount(), 0);
    // Every character charged to the budget for this text is returned once it has all gone out.
    QCOMPARE(outbox.budget().bytes(), 0);
}

void tst_Outbox::anotherTextGoesBetweenPartsNeverCuttingThem()
{
    // A 600-line answer spaced 500 ms a part, and 1.6 s later his 3,000-character note,
    // given at once: the note goes whole between the answer's parts, and the answer goes on
    // to its last line, each part marked as its place asks.
    Outbox outbox;
    QStringList answerLines;
    for (int i = 1; i <= 600; ++i)
        answerLines.append(QStringLiteral("строка %1 ответа, чтобы было длинно").arg(i));
    const QString answer = answerLines.join(CrLf);
    const QString note = QString(3000, QLatin1Char('n'));
    // The first part is not due before 500 ms, each later one 500 ms after the previous; sequenced
    // keeps this recipient's texts one after another.
    Outbox::Spacing spacing;
    spacing.notBeforeMs = 500;
    spacing.intervalMs = 500;
    spacing.sequenced = true;
    QVERIFY(outbox.add(Kind::Reply, Form::Marked, QStringLiteral("555"), answer, 0, 0, -1, {}, spacing) != 0);
    // The first argument of take() is a recipient filter, empty for none, and the second is the
    // current time; at 499 nothing is due.
    QVERIFY(!outbox.take({}, 499));
    QCOMPARE(outbox.nextDueMs(), 500);
    QStringList got;
    qint64 now = 500;
    // Parts go at 500 and 1000; the loop leaves now at 1500, the next part's due time, so one ms
    // earlier yields nothing.
    for (; got.size() < 2; now += 500)
        got.append(outbox.take({}, now)->text);
    QVERIFY(!outbox.take({}, now - 1));
    // Queued at 1600, while the answer still has parts to go.
    QVERIFY(outbox.add(Kind::Reply, Form::Marked, QStringLiteral("555"), note, 1600) != 0);
    while (outbox.hasMessages()) {
        if (std::optional<Outbox::Message> message = outbox.take({}, now))
            got.append(message->text);
        else
            now = outbox.nextDueMs();
    }
    const QStringList noteParts = Outbox::markedParts(note);
    const qsizetype at = got.indexOf(noteParts.first());
    // The note's parts stand together somewhere after the answer's first two.
    QVERIFY(at >= 2);
    QCOMPARE(got.mid(at, noteParts.size()), noteParts);
    // Once the note's parts are cut out, the answer's parts must be exactly what markedParts()
    // gives, in order, ending with LastPartTail.
    got.remove(at, noteParts.size());
    QCOMPARE(got, Outbox::markedParts(answer));
    QVERIFY(got.last().endsWith(Outbox::LastPartTail));
    QVERIFY(got.join(QString()).contains(QStringLiteral("строка 600 ответа")));
}

void tst_Outbox::answersOfOneUserKeepTheirOrder()
{
    // Two long answers of one user, queued a moment apart, spaced: the second waits
    // behind the first whole; another user's answer is not held by either.
    Outbox outbox;
    const QString first = QString(4500, QLatin1Char('1'));
    const QString second = QString(2500, QLatin1Char('2'));
    // Each text is due 500 ms after its queue time, then spaced 500 ms a part.
    const auto spacing = [](qint64 at) {
        Outbox::Spacing s;
        s.notBeforeMs = at + 500;
        s.intervalMs = 500;
        s.sequenced = true;
        return s;
    };
    outbox.add(Kind::Reply, Form::Marked, QStringLiteral("1"), first, 0, 0, -1, {}, spacing(0));
    outbox.add(Kind::Reply, Form::Marked, QStringLiteral("1"), second, 0, 0, -1, {}, spacing(100));
    outbox.add(Kind::Reply, Form::Marked, QStringLiteral("2"), QStringLiteral("hi"), 0, 0, -1, {},
               spacing(200));
    QStringList got;
    qint64 now = 0;
    while (outbox.hasMessages()) {
        if (std::optional<Outbox::Message> message = outbox.take({}, now))
            got.append(message->toUin + QLatin1Char(':') + message->text.left(20));
        else
            now = outbox.nextDueMs();
    }
    QStringList expected;
    for (const QString &part : Outbox::markedParts(first))
        expected.append(QStringLiteral("1:") + part.left(20));
    for (const QString &part : Outbox::markedParts(second))
        expected.append(QStringLiteral("1:") + part.left(20));
    // Expected order: 1's first text's first part, then 2's "hi", which is not held back by user
    // 1, then the rest of the first text, and the second text only after all of it.
    expected.insert(1, QStringLiteral("2:hi"));
    QCOMPARE(got, expected);
}

void tst_Outbox::leadStartsEveryPart_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("body");
    // The lead column is what must begin every part; the last field of add() gives it with its
    // length.
    const QString notice = QStringLiteral("Вы забанены в чате. Попробуйте обратиться к боту позже.");
    // "x" and a 1995-character line end close to a part's length, so the notice lines up where a
    // part would begin unless the lead is put before it.
    const QString forged = QStringLiteral("x") + CrLf + QString(1995, QLatin1Char('a')) + CrLf + notice;
    const QString head = QStringLiteral("Вам приватное сообщение от: Вася") + CrLf;
    QTest::newRow("whisper") << int(Form::InParts) << head << forged;
    QTest::newRow("whisper of long lines") << int(Form::InParts) << head << lines(5, 1990) + CrLf + notice;
    QTest::newRow("chat line") << int(Form::Merged) << QStringLiteral("12.12.2026 10:00:00 100 - Вася: ")
                               << forged;
    // No line ends at all, so every cut is a hard one inside the line.
    QTest::newRow("chat line without breaks")
        << int(Form::Merged) << QStringLiteral("Вася: ") << QString(7000, QLatin1Char('b')) + notice;
}

void tst_Outbox::leadStartsEveryPart()
{
    QFETCH(int, form);
    QFETCH(QString, lead);
    QFETCH(QString, body);
    Outbox outbox;
    const QString text = lead + body;
    // The struct gives the cause "100" and the lead's length, which is how the outbox knows how
    // much of the text to repeat.
    outbox.add(Kind::Bulk, Form(form), QStringLiteral("1"), text, 0, 0, -1,
               {QStringLiteral("100"), lead.size()});
    QString joined;
    int parts = 0;
    while (std::optional<Outbox::Message> message = outbox.take()) {
        ++parts;
        QVERIFY(message->text.size() <= Outbox::PartLength);
        QVERIFY2(message->text.startsWith(lead), qPrintable(message->text.left(60)));
        // A part is never only the lead.
        QVERIFY(message->text.size() > lead.size());
        joined += message->text.mid(lead.size());
    }
    // The rows are long enough to need cutting; with a single part the lead check would prove
    // nothing.
    QVERIFY(parts > 1);
    // Nothing is lost but the line ends the parts were cut at.
    QString expected = body;
    expected.remove(CrLf);
    QCOMPARE(joined.remove(CrLf), expected);
}

void tst_Outbox::deliveryAgesByLine()
{
    Outbox outbox;
    // 13 lines queued a minute apart, at minutes 0 through 12, all to one delivery.
    constexpr qint64 Minute = 60 * 1000;
    // A busy chat: the member's delivery never empties, its lines of every age.
    for (int i = 0; i <= 12; ++i)
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), QStringLiteral("line %1").arg(i),
                   i * Minute);
    // At 12 minutes 30 s, the lines from minutes 0, 1 and 2 are dropped by their own ages while
    // the delivery stays, so 10 lines remain.
    QCOMPARE(outbox.dropOlderThanMaxAge(12 * Minute + 30000), 3);
    QCOMPARE(drain(outbox).join(CrLf).count(QStringLiteral("line ")), 10);
    // A long answer under way finishes; a reply that waited too long goes.
    const QStringList parts = Outbox::markedParts(QString(2500, QLatin1Char('p')));
    outbox.add(Kind::Reply, Form::Marked, QStringLiteral("3"), QString(2500, QLatin1Char('p')), 0);
    // The answer's first part has gone, so the answer is under way.
    QCOMPARE(outbox.take()->text, parts.at(0));
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("2"), QStringLiteral("stale"), 0);
    // Only 2's reply is dropped; the answer's second part, queued at the same time, still goes
    // because its text has already begun.
    QCOMPARE(outbox.dropOlderThanMaxAge(Outbox::MaxAgeMs + 1), 1);
    QCOMPARE(drain(outbox), QStringList{"3:" + parts.at(1)});
}

void tst_Outbox::othersTrafficBoundedApart()
{
    Outbox outbox;
    QStringList writers;
    // Every drop concerns recipient 1, and the cause names whose text was dropped.
    outbox.setDropReport([&writers](Kind, const QString &toUin, const QString &cause, qsizetype) {
        QCOMPARE(toUin, QStringLiteral("1"));
        writers += cause;
    });
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("stat"), 0);
    for (int i = 0; i < 45; ++i)
        outbox.add(Kind::Reply, Form::InParts, QStringLiteral("1"), QStringLiteral("whisper %1").arg(i), 0, 0,
                   -1, {QStringLiteral("666"), 0});
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("stat 2"), 0);
    const QStringList taken = drain(outbox);
    QVERIFY(taken.contains(QStringLiteral("1:stat")));
    QVERIFY(taken.contains(QStringLiteral("1:stat 2")));
    // Both own replies survive; of 45 whispers only MaxOthersPerRecipient are kept, the newest: 44
    // stays and 34 goes.
    QCOMPARE(taken.size(), 2 + Outbox::MaxOthersPerRecipient);
    QCOMPARE(taken.last(), QStringLiteral("1:stat 2"));
    QVERIFY(taken.contains(QStringLiteral("1:whisper 44")));
    QVERIFY(!taken.contains(QStringLiteral("1:whisper 34")));
    QVERIFY(!writers.isEmpty());
    writers.removeDuplicates();
    QCOMPARE(writers, QStringList{"666"});
}

void tst_Outbox::writersTakeTurnsInADelivery()
{
    Outbox outbox;
    QStringList writers;
    outbox.setDropReport(
        [&writers](Kind, const QString &, const QString &cause, qsizetype) { writers += cause; });
    const QString floodLead = QStringLiteral("Флуд: ");
    // Five lines of over 30,000 characters each from cause "100", each starting with the flood
    // lead whose length is passed.
    for (int i = 0; i < 5; ++i)
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"),
                   floodLead + QString::number(i) + QString(30000, QLatin1Char('f')), 0, 0, -1,
                   {QStringLiteral("100"), floodLead.size()});
    const QString honest = QStringLiteral("Честный: привет");
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), honest, 0, 0, -1, {QStringLiteral("200"), 10});
    // The flood's own oldest lines went to keep the bound; the honest line stays.
    writers.removeDuplicates();
    // Only the flooder's oldest lines are dropped; the honest writer is never blamed.
    QCOMPARE(writers, QStringList{"100"});
    const QStringList taken = drain(outbox);
    qsizetype at = -1;
    for (qsizetype i = 0; i < taken.size(); ++i) {
        if (taken.at(i).contains(honest))
            at = i;
        // mid(2) skips "1:"; each message starts with one writer's lead, so parts of the long
        // lines repeat their lead too.
        QVERIFY(taken.at(i).mid(2).startsWith(floodLead) || taken.at(i).mid(2).startsWith(honest));
    }
    // The honest line is in the first or second message, not queued behind the flood.
    QVERIFY2(at >= 0 && at <= 1, qPrintable(QString::number(at)));
}

void tst_Outbox::withdrawLeavesOwnReplies()
{
    Outbox outbox;
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("own"), 0);
    // The third field of the struct marks these texts; in this trace withdraw("1") removes for
    // recipient 1 the marked texts with a nonempty cause.
    outbox.add(Kind::Reply, Form::InParts, QStringLiteral("1"), QStringLiteral("whisper"), 0, 0, -1,
               {QStringLiteral("2"), 0, true});
    // Marked but with an empty cause, so it stays.
    outbox.add(Kind::Reply, Form::InParts, QStringLiteral("1"), QStringLiteral("chat reply"), 0, 0, -1,
               {QString(), 0, true});
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), QStringLiteral("line"), 0, 0, -1,
               {QStringLiteral("2"), 0, true});
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), QStringLiteral("his line"), 0, 0, -1,
               {QStringLiteral("1"), 0, true});
    outbox.add(Kind::Bulk, Form::InParts, QStringLiteral("1"), QStringLiteral("auto"), 0, 0, -1,
               {Outbox::BotCause, 0, true});
    // What the chat did not make stays: copies of others' messages and a mailing.
    outbox.add(Kind::Bulk, Form::Marked, QStringLiteral("1"), QStringLiteral("copy"), 0, 0, -1,
               {QStringLiteral("5")});
    outbox.add(Kind::Bulk, Form::InParts, QStringLiteral("1"), QStringLiteral("mailing"), 0, 0, -1,
               {Outbox::OperatorCause});
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("3"), QStringLiteral("line"), 0);
    // whisper, line, "his line" and auto make 4 withdrawn.
    QCOMPARE(outbox.withdraw(QStringLiteral("1")), 4);
    QStringList left = drain(outbox);
    // Sorted because only which texts stay is checked, not their order.
    left.sort();
    QCOMPARE(left, (QStringList{"1:chat reply", "1:copy", "1:mailing", "1:own", "3:line"}));
    QCOMPARE(outbox.messageCount(), 0);
}

void tst_Outbox::boundsDropTheHeaviestCausesOwn_data()
{
    // Kind and form travel as int and are cast back; the other columns give the flood's size and
    // the others' texts that must survive.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("floodTexts");
    QTest::addColumn<int>("floodLength");
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("otherLength");
    // A member's five 30,000-character lines beside fifty users' forwarded copies.
    QTest::newRow("chat flood beside copies")
        << int(Kind::Bulk) << int(Form::Merged) << 5 << 30000 << 50 << 300;
    // One user's 200 messages to the administrator beside another's one.
    QTest::newRow("administrator flood") << int(Kind::Bulk) << int(Form::Marked) << 200 << 1000 << 1 << 40;
    // One member's 30 whispers beside another's one.
    QTest::newRow("whisper flood") << int(Kind::Reply) << int(Form::InParts) << 30 << 50 << 1 << 50;
}

void tst_Outbox::boundsDropTheHeaviestCausesOwn()
{
    QFETCH(int, kind);
    QFETCH(int, form);
    QFETCH(int, floodTexts);
    QFETCH(int, floodLength);
    QFETCH(int, others);
    QFETCH(int, otherLength);
    Outbox outbox;
    QSet<QString> blamed;
    qsizetype droppedTexts = 0;
    outbox.setDropReport([&](Kind, const QString &toUin, const QString &cause, qsizetype count) {
        QCOMPARE(toUin, QStringLiteral("1"));
        blamed.insert(cause);
        droppedTexts += count;
    });
    const QString flooder = QStringLiteral("666");
    // The others' texts come in the middle of the flood.
    for (int i = 0; i < floodTexts; ++i) {
        // The others' texts go in halfway through the flood, so texts older and newer than them
        // are both at risk.
        if (i == floodTexts / 2) {
            for (int n = 0; n < others; ++n)
                QVERIFY(
                    outbox.add(Kind(kind), Form(form), QStringLiteral("1"),
                               QStringLiteral("other %1 ").arg(n) + QString(otherLength, QLatin1Char('o')), 0,
                               0, -1, {QString::number(1000 + n), 0, form != int(Form::Marked)}) != 0);
        }
        outbox.add(Kind(kind), Form(form), QStringLiteral("1"),
                   QStringLiteral("flood %1 ").arg(i) + QString(floodLength, QLatin1Char('f')), 0, 0, -1,
                   {flooder, 0, form != int(Form::Marked)});
    }
    QVERIFY(droppedTexts > 0);
    // Only the flooder is blamed, however many drop reports there are.
    QCOMPARE(blamed, QSet<QString>{flooder});
    const QString all = drain(outbox).join(CrLf);
    for (int n = 0; n < others; ++n)
        QVERIFY2(all.contains(QStringLiteral("other %1 ").arg(n)), qPrintable(QString::number(n)));
    // The flooder keeps his newest.
    QVERIFY(all.contains(QStringLiteral("flood %1 ").arg(floodTexts - 1)));
}

void tst_Outbox::mergedLinesInTheOrderWritten()
{
    Outbox outbox;
    // The lead is the writer's name plus ": ", whose length is writer.size() + 2.
    const auto line = [&outbox](const QString &writer, const QString &text) {
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), writer + QStringLiteral(": ") + text, 0, 0,
                   -1, {writer, writer.size() + 2, true});
    };
    line(QStringLiteral("Вася"), QStringLiteral("1"));
    line(QStringLiteral("Вася"), QStringLiteral("2"));
    line(QStringLiteral("Петя"), QStringLiteral("3"));
    line(QStringLiteral("Вася"), QStringLiteral("4"));
    // Lines keep the order written, not grouped by writer, and all four go as one message.
    QCOMPARE(drain(outbox), QStringList{"1:Вася: 1\r\nВася: 2\r\nПетя: 3\r\nВася: 4"});
    // A notice and the line after it, in one tick: one message.
    outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("1"), QStringLiteral("К нам присоединился: Маша"), 0,
               0, -1, {Outbox::BotCause, 0, true});
    line(QStringLiteral("Маша"), QStringLiteral("Я тут"));
    QCOMPARE(drain(outbox), QStringList{"1:К нам присоединился: Маша\r\nМаша: Я тут"});
}

void tst_Outbox::budgetCountsASharedTextOnce()
{
    // The budget is counted in bytes: 1000 QChars is 2000 bytes, shared by both outboxes.
    auto budget = std::make_shared<OutboxBudget>(1000 * qint64(sizeof(QChar)));
    Outbox first;
    Outbox second;
    first.setBudget(budget);
    second.setBudget(budget);
    const QString shared(600, QLatin1Char('s'));
    QVERIFY(first.add(Kind::Bulk, Form::InParts, QStringLiteral("1"), shared, 0) != 0);
    QVERIFY(second.add(Kind::Bulk, Form::InParts, QStringLiteral("2"), shared, 0) != 0);
    // The same 600-character text in two outboxes is charged once: 1200 bytes, not 2400.
    QCOMPARE(budget->bytes(), 600 * qint64(sizeof(QChar)));
    // Another text past what all may hold together is not queued.
    QCOMPARE(second.add(Kind::Reply, Form::Marked, QStringLiteral("3"), QString(500, QLatin1Char('x')), 0),
             quint64(0));
    // 600 + 400 = 1000 fits exactly, so the limit is reached, not passed.
    QVERIFY(second.add(Kind::Reply, Form::Marked, QStringLiteral("3"), QString(400, QLatin1Char('x')), 0) !=
            0);
    drain(first);
    drain(second);
    // Draining both returns every byte to the budget.
    QCOMPARE(budget->bytes(), 0);
    // A text that alone passes what one cause may have waiting is refused, not cut.
    Outbox outbox;
    // A refused text is not cut down to fit; nothing is queued.
    QCOMPARE(outbox.add(Kind::Reply, Form::Marked, QStringLiteral("1"),
                        QString(Outbox::MaxCharactersPerCause + 1, QLatin1Char('x')), 0),
             quint64(0));
    QVERIFY(!outbox.hasMessages());
}

void tst_Outbox::waitingTextsComeBackWhereTheyStood()
{
    // What one outbox would still send, and what another sends after the first's waiting
    // texts were put into it: the same messages, each once, however far each text had gone.
    const auto fill = [](Outbox &outbox) {
        // Marked 4500 characters become three parts, so taking up to four leaves the text at
        // several stages.
        outbox.add(Kind::Reply, Form::Marked, QStringLiteral("1"), QString(4500, QLatin1Char('a')), 0);
        outbox.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("short"), 0);
        const QString lead = QStringLiteral("Вася: ");
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("2"), lead + lines(3, 1500, QLatin1Char('b')), 0,
                   0, -1, {QStringLiteral("5"), lead.size(), true});
        outbox.add(Kind::Bulk, Form::Merged, QStringLiteral("2"), QStringLiteral("Петя: привет"), 0, 0, -1,
                   {QStringLiteral("6"), 6, true});
        outbox.add(Kind::Bulk, Form::InParts, QStringLiteral("3"), QStringLiteral("рассылка\r\nв две строки"),
                   0, 0, -1, {Outbox::OperatorCause});
    };
    // taken runs 0 to 4, so the texts are saved before anything goes, part way through the long
    // text and the delivery, and later.
    for (int taken = 0; taken <= 4; ++taken) {
        Outbox original;
        fill(original);
        for (int i = 0; i < taken; ++i)
            QVERIFY(original.take());
        Outbox copy;
        // waitingTexts() is given the current time 1000 and restore() the new outbox's time 5000.
        for (const Outbox::Saved &text : original.waitingTexts(1000))
            copy.restore(text, 5000);
        // The same lines, each once, to the same people: a delivery's lines may be grouped
        // into messages another way.
        const auto linesOf = [](const QStringList &messages) {
            QStringList all;
            for (const QString &message : messages) {
                const QString to = message.section(QLatin1Char(':'), 0, 0);
                for (const QString &line : message.mid(to.size() + 1).split(CrLf))
                    all.append(to + QLatin1Char(':') + line);
            }
            all.sort();
            return all;
        };
        QCOMPARE(linesOf(drain(copy)), linesOf(drain(original)));
    }
    // A restored text keeps its age.
    Outbox original;
    original.add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("old"), 0);
    Outbox copy;
    // Saved at MaxAgeMs - 1000 past its queue time and restored at 50000, it is 1000 ms over the
    // limit at 52000, so it is dropped.
    for (const Outbox::Saved &text : original.waitingTexts(Outbox::MaxAgeMs - 1000))
        copy.restore(text, 50000);
    QCOMPARE(copy.dropOlderThanMaxAge(50000 + 2000), 1);
}

void tst_Outbox::agesFollowTheSteadyClock()
{
    // The machine's time steps ten minutes ahead: nothing that waits is stale for it.
    class SteppedClock : public FixedClock
    {
    public:
        // The steady time stays at 5000 whatever the wall clock does, while advanceSecs() below
        // still moves FixedClock's own time.
        qint64 steadyMs() const override { return 5000; }
    };
    SteppedClock clock;
    Clock::setInstance(&clock);
    SlotSender sender;
    sender.setHoldMessages(false);
    sender.outbox().add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("waits"),
                        SlotSender::ageNowMs());
    // Eleven minutes on the wall clock, none on the steady one.
    clock.advanceSecs(11 * 60);
    const SlotSender::Pass pass = sender.take(
        0, true, true, [](quint8, const QByteArray &payload) { return payload; }, [](const QString &) {});
    // Reset before the checks: a failed QCOMPARE returns at once and would leave a pointer to this
    // local clock installed.
    Clock::setInstance(nullptr);
    QCOMPARE(pass.messages.size(), 1);
    QCOMPARE(pass.messages.first().text, QStringLiteral("waits"));
}

void tst_Outbox::oneRecipientTakesAShareOfTheBurst()
{
    SlotSender sender;
    // Pacing on, hold off: passes now write only as fast as the class lets.
    onTheRealClass(sender);
    const SlotSender::Frame frame = [](quint8, const QByteArray &payload) { return payload; };
    const SlotSender::Trace trace = [](const QString &) {};
    constexpr int Flood = 80;
    for (int i = 0; i < Flood; ++i)
        sender.outbox().add(Kind::Bulk, Form::Whole, QStringLiteral("100"), QStringLiteral("a%1").arg(i),
                            SlotSender::ageNowMs());
    SlotSender::Pass pass = sender.take(0, true, true, frame, trace);
    const qsizetype flooder = pass.messages.size();
    // Of 80 texts to one recipient, the first pass writes at least 2 and at most 26, and asks to
    // be called again later.
    QVERIFY2(flooder >= 2 && flooder <= Flood / 3, qPrintable(QString::number(flooder)));
    QVERIFY(pass.waitMs > 0);
    // Nine others come a moment later: the burst he left serves them at once, in the
    // passes a few messages each that follow one another within a round trip or two (the
    // first waits for the round trip of what he had written).
    for (int n = 1; n <= 9; ++n)
        sender.outbox().add(Kind::Reply, Form::Whole, QString::number(200 + n), QStringLiteral("b"),
                            SlotSender::ageNowMs());
    QStringList served;
    qint64 now = 10;
    // Three passes, time moving on by each pass's wait; std::max keeps now from stepping back when
    // waitMs is negative.
    for (int passes = 0; passes < 3; ++passes) {
        pass = sender.take(now, true, true, frame, trace);
        for (const Outbox::Message &message : std::as_const(pass.messages))
            served.append(message.toUin);
        QVERIFY(pass.messages.size() <= SlotSender::MessagesAhead);
        QVERIFY(pass.waitMs <= SlotSender::MaxAheadGapMs);
        now += std::max<qint64>(0, pass.waitMs);
    }
    // Each of the nine is served within those three passes.
    for (int n = 1; n <= 9; ++n)
        QVERIFY2(served.contains(QString::number(200 + n)), qPrintable(served.join(QLatin1Char(' '))));
}

// Answers handed over one at a time go a pass each: still no more than a few go before
// the server has had a round trip to refuse them, and the rest once it has.
void tst_Outbox::fewAheadAcrossPasses()
{
    SlotSender sender;
    onTheRealClass(sender);
    const SlotSender::Frame frame = [](quint8, const QByteArray &payload) { return payload; };
    const SlotSender::Trace trace = [](const QString &) {};
    int written = 0;
    qint64 waitMs = 0;
    // One reply and one pass at a time, always at time 5, three times MessagesAhead times.
    for (int i = 0; i < 3 * SlotSender::MessagesAhead; ++i) {
        sender.outbox().add(Kind::Reply, Form::Whole, QString::number(100 + i), QStringLiteral("a"),
                            SlotSender::ageNowMs());
        const SlotSender::Pass pass = sender.take(5, true, true, frame, trace);
        written += int(pass.messages.size());
        waitMs = pass.waitMs;
    }
    // Only MessagesAhead of them are written while the time stands still.
    QCOMPARE(written, SlotSender::MessagesAhead);
    // The last pass asks to wait at most aheadGapMs.
    QVERIFY(waitMs > 0 && waitMs <= sender.aheadGapMs());
    // Once that gap has passed, the next pass writes again.
    const SlotSender::Pass later = sender.take(5 + sender.aheadGapMs(), true, true, frame, trace);
    QVERIFY(!later.messages.isEmpty());
}

void tst_Outbox::staleRepliesDroppedWhileConnected()
{
    // FixedClock's steady time moves with advanceSecs(), unlike SteppedClock above, so "old"
    // really ages.
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
    Clock::setInstance(&clock);
    SlotSender sender;
    sender.setHoldMessages(false);
    sender.outbox().add(Kind::Reply, Form::Whole, QStringLiteral("1"), QStringLiteral("old"),
                        SlotSender::ageNowMs());
    clock.advanceSecs(11 * 60);
    sender.outbox().add(Kind::Reply, Form::Whole, QStringLiteral("2"), QStringLiteral("new"),
                        SlotSender::ageNowMs());
    const SlotSender::Frame frame = [](quint8, const QByteArray &payload) { return payload; };
    QStringList traced;
    const SlotSender::Trace trace = [&traced](const QString &line) { traced.append(line); };
    // Only "new" goes; "old" waited past the limit and was dropped during the pass.
    const SlotSender::Pass pass = sender.take(0, true, true, frame, trace);
    Clock::setInstance(nullptr);
    QCOMPARE(pass.messages.size(), 1);
    QCOMPARE(pass.messages.first().text, QStringLiteral("new"));
    sender.tellBacklog(QStringLiteral("1111"), trace);
    // The dropped count, 1, is reported through the trace with the connection's uin.
    QVERIFY(traced.contains(ConnectionLog::StaleDroppedText.arg(QStringLiteral("1111")).arg(1)));
}

void tst_Outbox::ownBacklogDoesNotAge()
{
    // A long answer going out at a real server's pace for longer than the age limit: the
    // user's next answers wait behind his own text, which moves, and are not stale for it.
    Outbox outbox;
    // A drop check and one take every 10 s.
    constexpr qint64 Check = 10000;
    const QString user = QStringLiteral("1");
    // 100 parts to user 1, then his short "next", both queued at time 0.
    outbox.add(Kind::Reply, Form::InParts, user, QString(Outbox::PartLength * 100, QLatin1Char('x')), 0);
    outbox.add(Kind::Reply, Form::Whole, user, QStringLiteral("next"), 0);
    // A user whose queue stands still meanwhile loses what waited too long.
    outbox.add(Kind::Reply, Form::Whole, QStringLiteral("2"), QStringLiteral("stuck"), 0);
    QStringList taken;
    const auto mayGo = [&user](const QString &to) { return to == user; };
    // Iterations run 0 through 1,800,000 ms, 181 in all; parts go in the first 100, "next" at
    // 1,000,000 ms, over 16 minutes after it was queued.
    for (qint64 now = 0; now <= 30 * 60 * 1000; now += Check) {
        outbox.dropOlderThanMaxAge(now);
        if (const std::optional<Outbox::Message> message = outbox.take(mayGo))
            taken.append(message->text.size() > 10 ? QStringLiteral("part") : message->text);
    }
    // Messages longer than 10 characters are parts; all 100 went and "next" last, none dropped
    // despite their age.
    QCOMPARE(taken.count(QStringLiteral("part")), 100);
    QCOMPARE(taken.last(), QStringLiteral("next"));
    // "stuck" was never allowed to go and was dropped by age meanwhile.
    QCOMPARE(drain(outbox), QStringList());
    // Once his own text is through, what waited behind it ages from then: a queue that
    // stands still for the limit is dropped as before.
    outbox.add(Kind::Reply, Form::Whole, user, QStringLiteral("later"), 31 * 60 * 1000);
    // 11 minutes after being queued with nothing of his own ahead, "later" is dropped.
    QCOMPARE(outbox.dropOlderThanMaxAge(42 * 60 * 1000), 1);
}

// Runs every slot of tst_Outbox under a QCoreApplication, no GUI needed.
QTEST_GUILESS_MAIN(tst_Outbox)
#include "tst_outbox.moc"
