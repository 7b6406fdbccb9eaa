// The answer timer's side: parts of at most 2000 characters, one per tick, each answer
// bound to its own user and bot slot.
#include "support/enginefixture.h"

#include "engine/answersender.h"

#include <QSignalSpy>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <limits>

// Each private slot is run by QTest as a test function; a slot named X_data fills the rows that X
// reads with QFETCH, and a test slot without one runs once.
class tst_AnswerSender : public QObject
{
    Q_OBJECT

private slots:
    void parts_data();
    void parts();
    void usersKeepTheirOwnAnswers();
    void oneRecipientsAnswersKeepTheirOrder();
    void timerArmedAndDisarmed();
    void eachAnswerWaitsItsOwnDelay_data();
    void eachAnswerWaitsItsOwnDelay();
    void floodingUserKeepsHisLatestAnswers();
    void destroyedSenderLeavesTheTimerQuiet();
    void sendsOnRealTicks();
    void realTicksNeverEarly();
    void partsTellTheirPlace_data();
    void partsTellTheirPlace();
    void handedOverWhenDue_data();
    void handedOverWhenDue();
    void floodAfterLoneAnswersKeepsTheBound();

private:
    // Ticks the timer by hand until the sender reports nothing pending. It stops after 100 ticks,
    // so a sender that never empties ends the loop instead of hanging it. It returns what the send
    // callback has collected in sent by then.
    QList<SentMessage> drain(AnswerSender &sender, NamedTimer &timer, QList<SentMessage> &sent)
    {
        for (int i = 0; i < 100 && sender.pendingCount() > 0; ++i)
            timer.tick();
        return sent;
    }
};

// Each row gives an answer length and the exact messages it must become. The 2000-character limit
// counts only answer text: 2001 gives 2000 and 1, and 4500 gives 2000 + 2000 + 500. The lead goes
// on the first part and the tail on the last. An answer of exactly 2000 stays one message with
// neither.
void tst_AnswerSender::parts_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("messages");

    // One 4500-character source, so every expected part is a left() slice of it.
    const QString a = QString(4500, QLatin1Char('a'));
    const QString lead = AnswerSender::FirstPartLead;
    const QString tail = AnswerSender::LastPartTail;
    // A zero-length answer still leaves as one message, an empty one.
    QTest::newRow("empty answer is an empty message") << 0 << QStringList{QString()};
    QTest::newRow("short") << 5 << QStringList{a.left(5)};
    QTest::newRow("exactly 2000") << 2000 << QStringList{a.left(2000)};
    QTest::newRow("2001") << 2001 << QStringList{lead + a.left(2000), a.left(1) + tail};
    QTest::newRow("4500") << 4500 << QStringList{lead + a.left(2000), a.left(2000), a.left(500) + tail};
}

// Queues one all-'a' answer for slot 3 and recipient "42", then ticks by hand at most 10 times,
// checking that each tick adds exactly one message. The tick count must then equal the number of
// parts in the row, and each part must carry the same slot and recipient.
void tst_AnswerSender::parts()
{
    QFETCH(int, length);
    QFETCH(QStringList, messages);
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QList<SentMessage> sent;
    AnswerSender sender(timer, [&sent](int slot, const QString &txt, const QString &to) {
        sent.append({slot, txt, to});
        return true;
    });
    sender.queueAnswer(3, QStringLiteral("42"), QString(length, QLatin1Char('a')), 500);
    int ticks = 0;
    while (sender.pendingCount() > 0 && ticks < 10) {
        timer.tick();
        ++ticks;
        QCOMPARE(sent.size(), ticks); // one message per tick
    }
    QCOMPARE(ticks, messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QCOMPARE(sent.at(i), (SentMessage{3, messages.at(i), QStringLiteral("42")}));
}

// Two recipients have answers waiting at once. The first tick sends the long answer's first part
// and the whole short answer; the second tick sends the long answer's 500-character remainder with
// the tail. So a tick sends at most one part per recipient, not one part in all.
void tst_AnswerSender::usersKeepTheirOwnAnswers()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QList<SentMessage> sent;
    AnswerSender sender(timer, [&sent](int slot, const QString &txt, const QString &to) {
        sent.append({slot, txt, to});
        return true;
    });
    // Both answers are queued at one moment: a loaded machine must not part them.
    sender.setClock([] { return qint64(0); });
    // 2500 characters split as 2000 and 500.
    const QString longAnswer = QString(2500, QLatin1Char('x'));
    sender.queueAnswer(1, QStringLiteral("100"), longAnswer, 500);
    sender.queueAnswer(2, QStringLiteral("200"), QStringLiteral("второму"), 500);
    timer.tick();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).toUin, QStringLiteral("100"));
    QCOMPARE(sent.at(0).slot, 1);
    QVERIFY(sent.at(0).txt.startsWith(AnswerSender::FirstPartLead));
    QCOMPARE(sent.at(1), (SentMessage{2, QStringLiteral("второму"), QStringLiteral("200")}));
    timer.tick();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(2), (SentMessage{1, QString(500, QLatin1Char('x')) + AnswerSender::LastPartTail,
                                      QStringLiteral("100")}));
    // Nothing is left after two ticks.
    QCOMPARE(sender.pendingCount(), 0);
}

// One recipient's second answer waits until every part of the first has gone. The 2001 characters
// give two parts, the second of them only "x" plus the tail, and the short answer follows as a
// third message with neither lead nor tail.
void tst_AnswerSender::oneRecipientsAnswersKeepTheirOrder()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QList<SentMessage> sent;
    AnswerSender sender(timer, [&sent](int slot, const QString &txt, const QString &to) {
        sent.append({slot, txt, to});
        return true;
    });
    sender.queueAnswer(1, QStringLiteral("100"), QString(2001, QLatin1Char('x')), 500);
    sender.queueAnswer(1, QStringLiteral("100"), QStringLiteral("второй"), 500);
    const QList<SentMessage> all = drain(sender, timer, sent);
    QCOMPARE(all.size(), 3);
    QVERIFY(all.at(0).txt.startsWith(AnswerSender::FirstPartLead));
    QCOMPARE(all.at(1).txt, QStringLiteral("x") + AnswerSender::LastPartTail);
    QCOMPARE(all.at(2).txt, QStringLiteral("второй")); // no stray closing line
}

// The other recipient's answer is queued first and must survive the flood. Recipient "100" queues
// MaxWaitingPerUser + 3 answers numbered from 1, and only the latest MaxWaitingPerUser wait. The
// expected list therefore starts at answer 4 and ends at the last one; answers 1 to 3 are never
// sent.
void tst_AnswerSender::floodingUserKeepsHisLatestAnswers()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QList<SentMessage> sent;
    AnswerSender sender(timer, [&sent](int slot, const QString &txt, const QString &to) {
        sent.append({slot, txt, to});
        return true;
    });
    sender.queueAnswer(1, QStringLiteral("200"), QStringLiteral("другой"), 500);
    const int flood = AnswerSender::MaxWaitingPerUser + 3;
    for (int k = 1; k <= flood; ++k)
        sender.queueAnswer(1, QStringLiteral("100"), QString::number(k), 500);
    QList<SentMessage> expected{{1, QStringLiteral("другой"), QStringLiteral("200")}};
    // flood - MaxWaitingPerUser + 1 is always 4, the first answer the bound keeps.
    for (int k = flood - AnswerSender::MaxWaitingPerUser + 1; k <= flood; ++k)
        expected.append({1, QString::number(k), QStringLiteral("100")});
    QCOMPARE(drain(sender, timer, sent), expected);
}

// Destroys the sender while an answer still waits. The timer it armed must then be off, and a
// manual tick afterwards must find no handler that reaches the destroyed sender.
void tst_AnswerSender::destroyedSenderLeavesTheTimerQuiet()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    {
        AnswerSender sender(timer, [](int, const QString &, const QString &) { return true; });
        sender.queueAnswer(1, QStringLiteral("100"), QStringLiteral("a"), 500);
    }
    QVERIFY(!timer.isEnabled());
    timer.tick(); // no handler left: nothing runs
}

// Worked times with the test clock: "a", queued at 0 with delay 2000, arms the timer at 2000. "b",
// with delay 0, re-arms it at DefaultIntervalMs rather than 0. At 500 the tick sends "b" and the
// timer is set to 1500, the 2000 - 500 still left for "a". At 2000 "a" leaves, and the timer turns
// off with nothing waiting.
void tst_AnswerSender::timerArmedAndDisarmed()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    qint64 now = 0;
    QStringList sent;
    AnswerSender sender(timer, [&sent](int, const QString &txt, const QString &) {
        sent.append(txt);
        return true;
    });
    sender.setClock([&now] { return now; });
    // Nothing is queued yet, so the timer is not running.
    QVERIFY(!timer.isEnabled());
    sender.queueAnswer(1, QStringLiteral("1"), QStringLiteral("a"), 2000);
    QVERIFY(timer.isRunning());
    QCOMPARE(timer.interval(), 2000);
    // A later answer due sooner re-arms the timer for itself.
    sender.queueAnswer(1, QStringLiteral("2"), QStringLiteral("b"), 0);
    QCOMPARE(timer.interval(), AnswerSender::DefaultIntervalMs);
    now = 500;
    timer.tick();
    QCOMPARE(sent, QStringList{"b"});
    QVERIFY(timer.isRunning());
    QCOMPARE(timer.interval(), 1500);
    now = 2000;
    timer.tick();
    QCOMPARE(sent, (QStringList{"b", "a"}));
    QVERIFY(!timer.isEnabled());
}

// Each answer must leave exactly its own delay after its message. With delay 500, messages at 0
// and 400 are answered at 500 and 900; with delay 1, messages at 0, 3 and 7 are answered at 1, 4
// and 8.
void tst_AnswerSender::eachAnswerWaitsItsOwnDelay_data()
{
    QTest::addColumn<QList<int>>("writtenAt");  // when each user's message came, ms
    QTest::addColumn<QList<int>>("answeredAt"); // when his answer must leave, ms
    QTest::addColumn<int>("delay");
    QTest::newRow("second user 400 ms later") << QList<int>{0, 400} << QList<int>{500, 900} << 500;
    QTest::newRow("same moment, one tick") << QList<int>{0, 0} << QList<int>{500, 500} << 500;
    QTest::newRow("short delay") << QList<int>{0, 3, 7} << QList<int>{1, 4, 8} << 1;
    QTest::newRow("long delay") << QList<int>{0, 1000} << QList<int>{3000, 4000} << 3000;
}

// A small event simulation, run for at most 100 steps. Each step jumps the clock to the earlier of
// the next message and the time the timer is armed for, then queues the message or ticks the timer
// there. Each message gets its own recipient, numbered from 1, so the send callback can record who
// was answered and at what clock time.
void tst_AnswerSender::eachAnswerWaitsItsOwnDelay()
{
    QFETCH(QList<int>, writtenAt);
    QFETCH(QList<int>, answeredAt);
    QFETCH(int, delay);
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    qint64 now = 0;
    QList<QPair<QString, qint64>> sent;
    AnswerSender sender(timer, [&](int, const QString &, const QString &to) {
        sent.append({to, now});
        return true;
    });
    sender.setClock([&now] { return now; });
    // Time moves from event to event: the messages, and the timer's ticks when armed.
    qsizetype next = 0;
    for (int step = 0; step < 100 && (next < writtenAt.size() || timer.isEnabled()); ++step) {
        // armedForMs is read as the clock time the timer is due, since the clock is set straight
        // to it before the tick; a disabled timer counts as never due.
        const qint64 tickAt = timer.isEnabled() ? sender.armedForMs() : std::numeric_limits<qint64>::max();
        // The comparison is strict, so when a message and a tick fall at the same moment the tick
        // runs first. In "same moment, one tick" both messages come at 0, before the timer is
        // armed for anything sooner, so one tick at 500 answers both.
        if (next < writtenAt.size() && writtenAt.at(next) < tickAt) {
            now = writtenAt.at(next);
            sender.queueAnswer(1, QString::number(next + 1), QStringLiteral("ответ"), delay);
            ++next;
        } else {
            now = tickAt;
            timer.tick();
        }
    }
    QList<QPair<QString, qint64>> expected;
    for (qsizetype i = 0; i < answeredAt.size(); ++i)
        expected.append({QString::number(i + 1), answeredAt.at(i)});
    // Order and times are both compared, so a late, early or reordered answer fails.
    QCOMPARE(sent, expected);
}

// Runs without a test clock, on the event loop's own timer. A 2500-character answer with a 10 ms
// delay must arrive as two parts, partSent must fire once per part, and the timer must turn off
// afterwards. Each wait allows up to 10 seconds.
void tst_AnswerSender::sendsOnRealTicks()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QList<SentMessage> sent;
    AnswerSender sender(timer, [&sent](int slot, const QString &txt, const QString &to) {
        sent.append({slot, txt, to});
        return true;
    });
    QSignalSpy spy(&sender, &AnswerSender::partSent);
    sender.queueAnswer(1, QStringLiteral("1"), QString(2500, QLatin1Char('z')), 10);
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 10000);
    QCOMPARE(spy.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!timer.isEnabled(), 10000);
}

// On the event loop's own ticks, an answer with a whole-second delay leaves no sooner
// than its delay after it was queued.
void tst_AnswerSender::realTicksNeverEarly()
{
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    // The sender's clock and the send callback read the same QElapsedTimer, started just before
    // queuing, so each recorded time is measured from the moment the answer was queued.
    QElapsedTimer clock;
    QList<qint64> sentAfter;
    AnswerSender sender(timer, [&](int, const QString &, const QString &) {
        sentAfter.append(clock.elapsed());
        return true;
    });
    sender.setClock([&clock] { return clock.elapsed(); });
    clock.start();
    sender.queueAnswer(1, QStringLiteral("1"), QStringLiteral("a"), 1000);
    // The whole second of delay becomes the timer's first interval.
    QCOMPARE(timer.interval(), 1000);
    // Qt::PreciseTimer is checked because Qt lets a CoarseTimer fire somewhat before its interval,
    // which could let the answer leave under 1000 ms.
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(&timer).first().timerType,
             Qt::PreciseTimer);
    QTRY_COMPARE_WITH_TIMEOUT(sentAfter.size(), 1, 10000);
    QVERIFY2(sentAfter.first() >= 1000, qPrintable(QString::number(sentAfter.first())));
}

// Reuses the rows of parts(), so the lengths and expected parts are the same in both tests.
void tst_AnswerSender::partsTellTheirPlace_data()
{
    parts_data();
}

void tst_AnswerSender::partsTellTheirPlace()
{
    // Through a text sender the answer is handed over once, whole, when due, with the delay
    // between its parts, its cause (the asker) and its order; none of it goes through the
    // plain send. The parts it is cut into are those of parts().
    QFETCH(int, length);
    QFETCH(QStringList, messages);
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    QStringList whole;
    QList<TextHandOver> handed;
    QStringList texts;
    AnswerSender sender(timer, [&whole](int, const QString &txt, const QString &) {
        whole.append(txt);
        return true;
    });
    QSet<QString> addressed;
    sender.setTextSender([&](const QString &txt, const TextHandOver &how) {
        addressed.insert(QString::number(how.slot) + QLatin1Char(':') + how.toUin);
        handed.append(how);
        texts.append(txt);
        return true;
    });
    // The same answer as in parts(), but with a 700 ms delay that must reappear as intervalMs.
    sender.queueAnswer(3, QStringLiteral("42"), QString(length, QLatin1Char('a')), 700);
    // Before the tick the answer waits, the timer is armed and nothing has been handed over.
    QCOMPARE(sender.pendingCount(), 1);
    QVERIFY(timer.isEnabled());
    QVERIFY(texts.isEmpty());
    timer.tick();
    QCOMPARE(sender.pendingCount(), 0);
    QVERIFY(!timer.isEnabled());
    QVERIFY(whole.isEmpty());
    // The set of "slot:recipient" keys has one member, so every handover went to slot 3 and
    // recipient "42".
    QCOMPARE(addressed, QSet<QString>{QStringLiteral("3:42")});
    QCOMPARE(texts, QStringList{QString(length, QLatin1Char('a'))});
    QCOMPARE(handed.size(), 1);
    QCOMPARE(handed.first().cause, QStringLiteral("42"));
    // The handover carries no further delay of its own (0), and the queue delay (700) as the
    // spacing between parts.
    QCOMPARE(handed.first().delayMs, 0);
    QCOMPARE(handed.first().intervalMs, 700);
    QVERIFY(handed.first().sequenced);
    // Both cutters must split the whole text into exactly the parts that parts() expects from the
    // plain send.
    QCOMPARE(AnswerSender::cutIntoParts(QString(length, QLatin1Char('a'))), messages);
    QCOMPARE(Outbox::markedParts(QString(length, QLatin1Char('a'))), messages);
}

// In "lone answer, on time", the step to 499 does not tick, since the answer is due at 500. In
// "one left waiting after a tick", "a" is due at 500 and "b" at 900, so after the tick at 500 one
// answer waits and the interval is 900 - 500 = 400. In the last row the text sender itself queues
// "later" with delay 700 while handing over "re", which leaves one pending and a 700 interval.
void tst_AnswerSender::handedOverWhenDue_data()
{
    // Steps: "q<user>:<text>@<delay>" queues an answer, "t<ms>" moves the clock there and
    // ticks when the timer is due. Expected: what was handed over, "<user>:<text>", in
    // order; and the pending count and the timer's interval (0: off) after the last step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("handedOver");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("interval");
    QTest::newRow("lone answer, on time")
        << QStringList{"q1:a@500", "t499", "t500"} << QStringList{"1:a"} << 0 << 0;
    QTest::newRow("lone answers one after another")
        << QStringList{"q1:a@500", "t500", "q1:b@500", "t1000", "q2:c@300", "t1300"}
        << QStringList{"1:a", "1:b", "2:c"} << 0 << 0;
    QTest::newRow("second while the first waits")
        << QStringList{"q1:a@500", "q2:b@100", "t100", "t500"} << QStringList{"2:b", "1:a"} << 0 << 0;
    QTest::newRow("a user's answers keep their order after a lone one")
        << QStringList{"q1:a@500", "t500", "q1:b@500", "q1:c@100", "t600", "t1000"}
        << QStringList{"1:a", "1:b", "1:c"} << 0 << 0;
    QTest::newRow("one left waiting after a tick")
        << QStringList{"q1:a@500", "q2:b@900", "t500"} << QStringList{"1:a"} << 1 << 400;
    QTest::newRow("queued while one is handed over")
        << QStringList{"q1:re@500", "t500"} << QStringList{"1:re"} << 1 << 700;
}

// Replays each row's steps against a test clock. A "t" step moves the clock and ticks only when
// the timer is on and its due time has come, as a real timer would. Every answer is queued on slot
// 1.
void tst_AnswerSender::handedOverWhenDue()
{
    // Through a text sender the one answer due is handed over at its time, never before,
    // and the timer follows what still waits.
    QFETCH(QStringList, steps);
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    qint64 now = 0;
    QStringList handed;
    AnswerSender sender(timer, [](int, const QString &, const QString &) { return true; });
    sender.setClock([&now] { return now; });
    sender.setTextSender([&](const QString &text, const TextHandOver &how) {
        handed.append(how.toUin + QLatin1Char(':') + text);
        if (text == QLatin1String("re")) // an answer queued while one is handed over
            sender.queueAnswer(1, QStringLiteral("3"), QStringLiteral("later"), 700);
        return true;
    });
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(QLatin1Char('t'))) {
            now = step.mid(1).toLongLong();
            if (timer.isEnabled() && now >= sender.armedForMs())
                timer.tick();
            continue;
        }
        // Parsing "q1:a@500": the colon is at index 2 and the "@" at index 4. The recipient is
        // mid(1, 1) = "1", the text mid(3, 1) = "a" and the delay mid(5) = 500.
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const qsizetype at = step.indexOf(QLatin1Char('@'));
        sender.queueAnswer(1, step.mid(1, colon - 1), step.mid(colon + 1, at - colon - 1),
                           step.mid(at + 1).toInt());
    }
    QTEST(handed, "handedOver");
    QTEST(sender.pendingCount(), "pending");
    QFETCH(int, interval);
    // An expected interval of 0 stands for a timer that is off, so only a positive one is
    // compared.
    QCOMPARE(timer.isEnabled(), interval > 0);
    if (interval > 0)
        QCOMPARE(timer.interval(), interval);
}

void tst_AnswerSender::floodAfterLoneAnswersKeepsTheBound()
{
    // Lone answers handed over one by one leave no count behind: a flood after them keeps
    // exactly the latest the bound lets wait.
    NamedTimer timer(QString::fromLatin1(AnswerSender::TimerName));
    qint64 now = 0;
    QStringList handed;
    AnswerSender sender(timer, [](int, const QString &, const QString &) { return true; });
    sender.setClock([&now] { return now; });
    sender.setTextSender([&handed](const QString &text, const TextHandOver &) {
        handed.append(text);
        return true;
    });
    // Each lone answer has a 1 ms delay and the clock moves 1 ms before the tick, so the answer is
    // due and handed over on that tick.
    for (int k = 0; k < 3; ++k) {
        sender.queueAnswer(1, QStringLiteral("100"), QStringLiteral("lone"), 1);
        now += 1;
        timer.tick();
    }
    QCOMPARE(handed.size(), 3);
    const int flood = AnswerSender::MaxWaitingPerUser + 3;
    for (int k = 1; k <= flood; ++k)
        sender.queueAnswer(1, QStringLiteral("100"), QString::number(k), 1);
    // The three answers already handed over do not count against the bound: exactly
    // MaxWaitingPerUser of the flood wait, not three fewer.
    QCOMPARE(sender.pendingCount(), AnswerSender::MaxWaitingPerUser);
    now += 1;
    // One tick hands over every waiting answer. The earliest kept is number 4 and the last is the
    // flood's final one.
    timer.tick();
    QCOMPARE(handed.size(), 3 + AnswerSender::MaxWaitingPerUser);
    QCOMPARE(handed.at(3), QString::number(flood - AnswerSender::MaxWaitingPerUser + 1));
    QCOMPARE(handed.last(), QString::number(flood));
}

// QTEST_GUILESS_MAIN runs all test slots under a QCoreApplication, whose event loop the real-tick
// tests rely on.
QTEST_GUILESS_MAIN(tst_AnswerSender)
#include "tst_answersender.moc"
