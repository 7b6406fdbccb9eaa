// A slot's sending side: each message its own request id, and what the server refuses for
// its rate goes again, in the order the messages first had.
#include "recordingrecords.h"

#include "core/clock.h"
#include "session/connectionlog.h"
#include "session/packetreader.h"
#include "session/slotsender.h"

#include <QTest>
#include <QtEndian>

namespace {

// The real class: window 80, clear 2500, alert 2000, limit 1500, disconnect 800.
RateClass realClass(quint32 level)
{
    return RateClass{1, 80, 2500, 2000, 1500, 800, level, 6000};
}

// Messages age by the program's clock: queued now, none is stale.
qint64 queuedMs()
{
    return Clock::instance().now().toMSecsSinceEpoch();
}

// A sender under the real class at its full level, with replies "ответ 0", "ответ 1", ...
// queued to one user.
void queueReplies(SlotSender &sender, int count)
{
    sender.setHoldMessages(false);
    RatePacer::Announcement classes;
    classes.classes = {realClass(6000)};
    sender.pacer().announce(classes, 0);
    for (int i = 0; i < count; ++i)
        sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, QStringLiteral("1234"),
                            QStringLiteral("ответ %1").arg(i), queuedMs());
}

struct Sent
{
    quint32 requestId = 0;
    QString text;
};

} // namespace

class tst_SlotSender : public QObject
{
    Q_OBJECT

private slots:
    void refusedGoAgainInOrder_data();
    void refusedGoAgainInOrder();
    void refusedAgainKeepsItsPlace();
    void connectionLogLinesGoToTheRecords();
    void loneReplyGoesAtOnce_data();
    void loneReplyGoesAtOnce();
    void loneReplyTakesItsTurn();

private:
    // One pass: the messages it let go, with the request ids their frames carry.
    QList<Sent> pass(SlotSender &sender, qint64 nowMs, qint64 *waitMs = nullptr)
    {
        QList<QByteArray> payloads;
        const SlotSender::Pass taken = sender.take(
            nowMs, true, true,
            [&payloads](quint8, const QByteArray &payload) {
                payloads.append(payload);
                return payload;
            },
            [](const QString &) {});
        if (waitMs)
            *waitMs = taken.waitMs;
        QList<Sent> sent;
        for (qsizetype i = 0; i < taken.messages.size(); ++i)
            sent.append(
                Sent{qFromBigEndian<quint32>(payloads.at(i).constData() + 6), taken.messages.at(i).text});
        return sent;
    }
};

void tst_SlotSender::refusedGoAgainInOrder_data()
{
    // Which of the five messages the server refuses, in the order its refusals come.
    QTest::addColumn<QList<int>>("refused");
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("the last two") << QList<int>{3, 4};
    QTest::newRow("every other") << QList<int>{0, 2, 4};
    QTest::newRow("one") << QList<int>{2};
}

void tst_SlotSender::refusedGoAgainInOrder()
{
    QFETCH(QList<int>, refused);
    SlotSender sender;
    queueReplies(sender, 5);
    const QList<Sent> first = pass(sender, 10);
    QCOMPARE(first.size(), 5);
    // Each its own request id, none with the top bit the server's own SNACs carry.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!(first.at(i).requestId & 0x80000000u));
        for (int k = 0; k < i; ++k)
            QVERIFY(first.at(i).requestId != first.at(k).requestId);
    }

    // Refusals name the request ids; the first stops the class until the server tells
    // its level (or a send would reach the limit).
    for (const int i : refused)
        QVERIFY(sender.refused(first.at(i).requestId, 4, 6, 20));
    QVERIFY(!sender.refused(first.at(refused.first()).requestId, 4, 6, 20)); // once only
    QVERIFY(!sender.refused(0x00FF0006, 4, 6, 20));                          // never sent
    qint64 wait = -1;
    QVERIFY(pass(sender, 20, &wait).isEmpty());
    QVERIFY2(wait > 0, qPrintable(QString::number(wait)));

    // The server's change: the level stands at 1000. One wait, then they go in their order.
    sender.pacer().update(realClass(1000), 30);
    QStringList again;
    qint64 now = 30;
    for (int round = 0; round < 20 && again.size() < refused.size(); ++round) {
        QList<Sent> sent = pass(sender, now, &wait);
        for (const Sent &message : sent)
            again.append(message.text);
        if (again.size() == refused.size())
            break;
        QVERIFY(wait > 0);
        now += wait;
    }
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        if (refused.contains(i))
            expected.append(QStringLiteral("ответ %1").arg(i));
    }
    QCOMPARE(again, expected);
    QVERIFY2(now - 30 >= 41000, qPrintable(QString::number(now - 30)));
    QVERIFY(!sender.outbox().hasMessages());
}

void tst_SlotSender::refusedAgainKeepsItsPlace()
{
    SlotSender sender;
    queueReplies(sender, 3);
    const QList<Sent> first = pass(sender, 10);
    QCOMPARE(first.size(), 3);
    QVERIFY(sender.refused(first.at(0).requestId, 4, 6, 20));
    QVERIFY(sender.refused(first.at(1).requestId, 4, 6, 20));
    sender.pacer().update(realClass(1400), 30);
    // The first goes again alone, and is refused again while the second still waits.
    qint64 wait = -1;
    QVERIFY(pass(sender, 30, &wait).isEmpty());
    QList<Sent> again = pass(sender, 30 + wait, &wait);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().text, QStringLiteral("ответ 0"));
    QVERIFY(again.first().requestId != first.at(0).requestId);
    QVERIFY(sender.refused(again.first().requestId, 4, 6, 30 + 100));
    sender.pacer().update(realClass(1400), 30 + 200);
    QStringList order;
    qint64 now = 30 + 200;
    for (int round = 0; round < 10 && order.size() < 2; ++round) {
        for (const Sent &message : pass(sender, now, &wait))
            order.append(message.text);
        now += std::max<qint64>(wait, 1);
    }
    QCOMPARE(order, (QStringList{QStringLiteral("ответ 0"), QStringLiteral("ответ 1")}));
}

void tst_SlotSender::connectionLogLinesGoToTheRecords()
{
    RecordingRecords records;
    SlotSender sender;
    sender.setRecords(&records);
    QStringList traced;
    const SlotSender::Trace trace = [&traced](const QString &line) { traced.append(line); };
    sender.tellRefused(QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333"), 0, trace);
    sender.tellDropped(QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("222"), 4, 0, trace);
    // Within the minute neither is told again.
    sender.tellRefused(QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333"), 1000, trace);
    sender.tellDropped(QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("222"), 2, 1000, trace);
    const QString bot = QStringLiteral("111");
    const QString user = QStringLiteral("222");
    const QStringList expected{ConnectionLog::NotQueuedText.arg(bot, user, QStringLiteral("333")),
                               ConnectionLog::DroppedText.arg(bot, user).arg(4)};
    QCOMPARE(records.events, expected);
    QCOMPARE(traced, expected);
    QVERIFY(records.received.isEmpty());
}

void tst_SlotSender::loneReplyGoesAtOnce_data()
{
    // What stands before a text given now: "" nothing, "reply" a reply that waits, "frame"
    // a session frame that waits, "held" the sign-on not done, "closed" the connection,
    // "spent" the class at its limit, "flight" ten messages written within a round trip.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("notBeforeMs");
    QTest::addColumn<bool>("alone");
    const int whole = int(Outbox::Form::Whole);
    const int marked = int(Outbox::Form::Marked);
    QTest::newRow("nothing waits") << QString() << whole << 10 << qint64(0) << true;
    QTest::newRow("an answer, due") << QString() << marked << 2000 << qint64(100) << true;
    QTest::newRow("an answer in parts") << QString() << marked << 2001 << qint64(0) << false;
    QTest::newRow("a long whole text") << QString() << whole << 2001 << qint64(0) << false;
    QTest::newRow("an answer not due yet") << QString() << marked << 10 << qint64(101) << false;
    QTest::newRow("in parts at line ends")
        << QString() << int(Outbox::Form::InParts) << 10 << qint64(0) << false;
    QTest::newRow("a chat delivery") << QString() << int(Outbox::Form::Merged) << 10 << qint64(0) << false;
    QTest::newRow("a reply waits") << QStringLiteral("reply") << whole << 10 << qint64(0) << false;
    QTest::newRow("a frame waits") << QStringLiteral("frame") << whole << 10 << qint64(0) << false;
    QTest::newRow("sign-on not done") << QStringLiteral("held") << whole << 10 << qint64(0) << false;
    QTest::newRow("connection closed") << QStringLiteral("closed") << whole << 10 << qint64(0) << false;
    QTest::newRow("class at its limit") << QStringLiteral("spent") << whole << 10 << qint64(0) << false;
    QTest::newRow("ten in flight") << QStringLiteral("flight") << whole << 10 << qint64(0) << false;
}

void tst_SlotSender::loneReplyGoesAtOnce()
{
    // A text nothing waits before goes at once, as the outbox would have let it go: its
    // frame numbered and paced, its cause kept, remembered for the server's refusal. Else
    // nothing changes and it waits in the outbox.
    QFETCH(QString, before);
    QFETCH(int, form);
    QFETCH(int, length);
    QFETCH(qint64, notBeforeMs);
    QFETCH(bool, alone);
    SlotSender sender;
    queueReplies(sender, 0);
    const qint64 now = 100;
    if (before == QLatin1String("reply"))
        queueReplies(sender, 1);
    else if (before == QLatin1String("frame"))
        sender.outbox().addFrame(ChannelSnac, QByteArray::fromHex("00010002000000000002"));
    else if (before == QLatin1String("held"))
        sender.setHoldMessages(true);
    else if (before == QLatin1String("spent"))
        sender.pacer().update(realClass(1501), now);
    const QString toUin = QStringLiteral("1234");
    if (before == QLatin1String("flight")) {
        // As many as may be written before the server has had a round trip to refuse them.
        for (int i = 0; i < SlotSender::MessagesAhead; ++i) {
            SlotSender::Pass pass;
            const Outbox::Source source;
            const Outbox::Spacing spacing;
            const QString text = QStringLiteral("ещё");
            QVERIFY(sender.takeAlone(pass,
                                     SlotSender::Alone{Outbox::Kind::Reply, Outbox::Form::Whole, toUin, text,
                                                       queuedMs(), source, spacing},
                                     now, true, true, [] { return quint16(1); }));
        }
    }
    const qsizetype waiting = sender.outbox().messageCount();
    const int frames = sender.outbox().frameCount();
    const QString text(length, QLatin1Char('a'));
    Outbox::Source source;
    source.cause = QStringLiteral("5555");
    Outbox::Spacing spacing;
    spacing.notBeforeMs = notBeforeMs;
    spacing.intervalMs = 500;
    spacing.sequenced = form == int(Outbox::Form::Marked);
    SlotSender::Pass pass;
    int sequences = 0;
    const quint64 id = sender.takeAlone(
        pass,
        SlotSender::Alone{Outbox::Kind::Reply, Outbox::Form(form), toUin, text, queuedMs(), source, spacing},
        now, before != QLatin1String("closed"), true, [&sequences] { return quint16(7000 + sequences++); });
    QCOMPARE(id != 0, alone);
    QCOMPARE(sender.outbox().messageCount(), waiting);
    QCOMPARE(sender.outbox().frameCount(), frames);
    if (!alone) {
        QVERIFY(pass.bytes.isEmpty());
        QVERIFY(pass.messages.isEmpty());
        QCOMPARE(sequences, 0);
        return;
    }
    QCOMPARE(sequences, 1);
    QCOMPARE(pass.bytes.size(), 6 + 42 + toUin.size() + length);
    QCOMPARE(qFromBigEndian<quint16>(pass.bytes.constData() + 2), quint16(7000));
    // Remembered: refused, it waits in the outbox with its id and cause.
    const quint32 requestId = qFromBigEndian<quint32>(pass.bytes.constData() + 6 + 6);
    QVERIFY(sender.refused(requestId, 4, 6, now + 10));
    const std::optional<Outbox::Message> back = sender.outbox().take();
    QVERIFY(back.has_value());
    QCOMPARE(back->text, text);
    QCOMPARE(back->cause, QStringLiteral("5555"));
    QCOMPARE(back->textId, id);
    // A connection that refuses the write gets it back too, for the next sign-on, and
    // forgets it was sent.
    SlotSender fresh;
    queueReplies(fresh, 0);
    SlotSender::Pass again;
    const quint64 againId = fresh.takeAlone(
        again,
        SlotSender::Alone{Outbox::Kind::Reply, Outbox::Form(form), toUin, text, queuedMs(), source, spacing},
        now, true, true, [] { return quint16(1); });
    QVERIFY(againId != 0);
    fresh.undo(again);
    QVERIFY(!fresh.refused(qFromBigEndian<quint32>(again.bytes.constData() + 6 + 6), 4, 6, now + 10));
    const std::optional<Outbox::Message> kept = fresh.outbox().take();
    QVERIFY(kept.has_value());
    QCOMPARE(kept->textId, againId);
    QCOMPARE(kept->text, text);
    QCOMPARE(kept->cause, QStringLiteral("5555"));
    QVERIFY(!fresh.outbox().hasMessages());
}

void tst_SlotSender::loneReplyTakesItsTurn()
{
    // A recipient whose text went alone counts as served: when a queue forms, one who has
    // not been served goes first, as if the text had waited and been taken; ids keep counting.
    QList<QStringList> orders;
    QList<QList<quint64>> ids;
    for (const bool alone : {true, false}) {
        SlotSender sender;
        queueReplies(sender, 0);
        const QString first = QStringLiteral("1");
        const QString second = QStringLiteral("2");
        const QString text = QStringLiteral("привет");
        QList<quint64> taken;
        if (alone) {
            SlotSender::Pass pass;
            const Outbox::Source source;
            const Outbox::Spacing spacing;
            const quint64 id = sender.takeAlone(pass,
                                                SlotSender::Alone{Outbox::Kind::Reply, Outbox::Form::Whole,
                                                                  first, text, queuedMs(), source, spacing},
                                                10, true, true, [] { return quint16(1); });
            QVERIFY(id != 0);
            taken.append(id);
        } else {
            sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, first, text, queuedMs());
            taken.append(sender.outbox().take()->textId);
        }
        sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, first, QStringLiteral("a"), queuedMs());
        sender.outbox().add(Outbox::Kind::Reply, Outbox::Form::Whole, second, QStringLiteral("b"),
                            queuedMs());
        QStringList order;
        while (const std::optional<Outbox::Message> message = sender.outbox().take()) {
            order.append(message->toUin + QLatin1Char(':') + message->text);
            taken.append(message->textId);
        }
        orders.append(order);
        ids.append(taken);
    }
    QCOMPARE(orders.first(), (QStringList{QStringLiteral("2:b"), QStringLiteral("1:a")}));
    QCOMPARE(orders.first(), orders.last());
    QCOMPARE(ids.first(), ids.last());
}

QTEST_MAIN(tst_SlotSender)
#include "tst_slotsender.moc"
