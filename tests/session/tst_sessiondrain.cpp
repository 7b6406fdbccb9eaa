// The session's frame drain alone: frames read on the slots' connections are handled a
// few per turn, taken from the connections in turn, and a connection's close is told after
// the frames before it.
#include "recordingrecords.h"
#include "session/packetreader.h"
#include "session/sessiondrain.h"
#include "support/programhome.h"

#include <QObject>
#include <QTest>

namespace {

// Bound for each QTRY wait on frames that the drain hands over on later event-loop turns.
constexpr int Timeout = 30000;

// Builds a channel-2 FLAP whose sequence number is n and whose payload is n's decimal text, so
// frame(12) carries "12" and is logged by the handler as "slot:12".
QByteArray frame(int n)
{
    return PacketWriter::flap(2, quint16(n), QByteArray::number(n));
}

// Concatenates frames from through from+count-1 into one buffer; frames(1, 3) holds frames 1, 2
// and 3 back to back.
QByteArray frames(int from, int count)
{
    QByteArray bytes;
    for (int n = from; n < from + count; ++n)
        bytes += frame(n);
    return bytes;
}

} // namespace

// Drives a SessionDrain directly, with callbacks that record what it handles and which slots it
// reports closed.
class tst_SessionDrain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void burstHandledAcrossTurns();
    void slotsTakeTurns();
    void closeToldAfterWaitingFrames_data();
    void closeToldAfterWaitingFrames();
    void resetStopsThePass();
    void framesReadGoToTheRecords_data();
    void framesReadGoToTheRecords();

private:
    // Handled frames as "slot:number".
    QStringList m_handled;
    // Slots whose close the drain reported, in the order they were told.
    QList<int> m_gone;
    // Run after each handled frame, so a test can act inside a drain pass or check state at that
    // moment.
    std::function<void(int slot)> m_onHandled;
    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<SessionDrain> m_drain;
};

void tst_SessionDrain::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    m_handled.clear();
    m_gone.clear();
    m_onHandled = nullptr;
    m_owner = std::make_unique<QObject>();
    // The handler decodes each frame's payload to fill m_handled, the close callback fills m_gone,
    // and the text callback is ignored.
    m_drain = std::make_unique<SessionDrain>(
        m_owner.get(),
        [this](int slot, const QByteArray &bytes) {
            m_handled.append(
                QStringLiteral("%1:%2").arg(slot).arg(QString::fromLatin1(FlapFrame::read(bytes).data())));
            if (m_onHandled)
                m_onHandled(slot);
        },
        [this](int slot) { m_gone.append(slot); }, [](const QString &) {});
}

void tst_SessionDrain::cleanup()
{
    // Torn down in reverse order of init, so the drain goes before the object it was given as
    // owner.
    m_drain.reset();
    m_owner.reset();
    m_home.reset();
}

void tst_SessionDrain::burstHandledAcrossTurns()
{
    SessionFrames one;
    m_drain->add(1, one);
    // All twenty frames arrive in one chunk; arrived itself handles only FramesPerTurn of them and
    // schedules a later turn for the rest.
    m_drain->arrived(1, frames(1, 20));
    // A turn's share at once, the rest on later turns, in order.
    QCOMPARE(m_handled.size(), SessionDrain::FramesPerTurn);
    QVERIFY(m_drain->scheduled());
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 20, Timeout);
    for (int n = 1; n <= 20; ++n)
        QCOMPARE(m_handled.at(n - 1), QStringLiteral("1:%1").arg(n));
    // Once every frame is handled, no further turn stays scheduled.
    QTRY_VERIFY_WITH_TIMEOUT(!m_drain->scheduled(), Timeout);
}

void tst_SessionDrain::slotsTakeTurns()
{
    SessionFrames one;
    SessionFrames two;
    m_drain->add(1, one);
    m_drain->add(2, two);
    for (int n = 1; n <= 3; ++n) {
        one.pending.append(frame(n));
        two.pending.append(frame(10 + n));
    }
    // With a budget of five, the slots alternate one frame each: 1:1, 2:11, 1:2, 2:12, 1:3. Frame
    // 2:13 is left for a scheduled turn.
    m_drain->drainAll(5);
    QCOMPARE(m_handled, (QStringList{"1:1", "2:11", "1:2", "2:12", "1:3"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 6, Timeout);
    QCOMPARE(m_handled.last(), QStringLiteral("2:13"));
}

void tst_SessionDrain::closeToldAfterWaitingFrames_data()
{
    QTest::addColumn<int>("waiting");
    QTest::newRow("nothing waits") << 0;
    QTest::newRow("frames wait") << 3;
}

void tst_SessionDrain::closeToldAfterWaitingFrames()
{
    QFETCH(int, waiting);
    SessionFrames one;
    m_drain->add(1, one);
    for (int n = 1; n <= waiting; ++n)
        one.pending.append(frame(n));

    // With nothing waiting the caller tells it at once; else it comes after the last frame.
    QCOMPARE(m_drain->closedWithFramesWaiting(1), waiting > 0);
    QVERIFY(m_gone.isEmpty());
    if (waiting == 0)
        return;
    // At every handled frame the close must not yet have been told; it comes only after the last
    // waiting frame.
    m_onHandled = [this](int) { QVERIFY(m_gone.isEmpty()); };
    m_drain->drainAll(SessionDrain::FramesPerTurn);
    QCOMPARE(m_handled.size(), waiting);
    QCOMPARE(m_gone, QList<int>{1});
}

void tst_SessionDrain::resetStopsThePass()
{
    // A handler that closes the connection under the pass: the old connection's frames are void.
    SessionFrames one;
    m_drain->add(1, one);
    // The handler resets the connection on the first frame, so drainSlot stops after handling one
    // frame and the other two are dropped.
    m_onHandled = [&one](int) { one.reset(); };
    for (int n = 1; n <= 3; ++n)
        one.pending.append(frame(n));
    QCOMPARE(m_drain->drainSlot(1, 3), 1);
    QCOMPARE(m_handled, QStringList{"1:1"});
    QVERIFY(!one.waiting());
}

void tst_SessionDrain::framesReadGoToTheRecords_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<int>("handled");
    QTest::newRow("one frame") << QList<QByteArray>{frame(1)} << QList<QByteArray>{frame(1)} << 1;
    QTest::newRow("a chunk of frames, one entry")
        << QList<QByteArray>{frames(1, 3)} << QList<QByteArray>{frames(1, 3)} << 3;
    // Chunks cut frames mid-way; the records still get each frame once, whole, after its last byte
    // arrives.
    QTest::newRow("a frame split, logged once whole")
        << QList<QByteArray>{frame(1).left(4), frame(1).mid(4) + frame(2).left(2), frame(2).mid(2)}
        << QList<QByteArray>{frame(1), frame(2)} << 2;
}

void tst_SessionDrain::framesReadGoToTheRecords()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, entries);
    QFETCH(int, handled);
    RecordingRecords records;
    m_drain->setRecords(&records);
    SessionFrames one;
    m_drain->add(1, one);
    for (const QByteArray &chunk : chunks)
        m_drain->arrived(1, chunk);
    QCOMPARE(records.received, entries);
    QCOMPARE(m_handled.size(), handled);
    // Plain reads add received entries only, never events.
    QVERIFY(records.events.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SessionDrain)
#include "tst_sessiondrain.moc"
