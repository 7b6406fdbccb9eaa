// The reconnect watchdog without a server: when it probes, and what a lost probe leads
// to under each setting. Every test runs in a fresh program folder.
#include "connection/botpresence.h"
#include "connection/sessionfiles.h"
#include "connection/watchdog.h"
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "core/vbvalues.h"
#include "files/distributionlist.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/namedtimers.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Built from 111111 by a formula (111111 × 23 / 3 = 851851, + 10 = 851861, then / 50) and written
// as AutoICQNumber. The watchdog has to turn it back into 111111, as the expected relogin
// "111111/botpass" and mainUin() show.
const QString StoredNumber = VbValues::numberText((111111 * 23.0 / 3 + 10) / 50);
// "botpass" scrambled: code + 1 at odd places, + 2 at even ones.
const QString StoredPassword = QStringLiteral("0099011301170114009801170116");

// The program as the watchdog sees it: the log-ins it asks for, as "slot:number/password"
// ("number/password" for the main bot), and the agreement.
class RecordingOwner : public WatchdogOwner
{
public:
    // Slot 1 gets no prefix, so the main bot's entry reads "111111/botpass" and a secondary one
    // "2:222222/pw".
    void relogin(int slot, const Credentials &credentials) override
    {
        relogins.append((slot == 1 ? QString() : QStringLiteral("%1:").arg(slot)) + credentials.number +
                        QLatin1Char('/') + credentials.password);
    }
    // With false, a lost probe leads to no relogin, as the "agreement not accepted" row expects.
    bool agreementAccepted() const override { return agreement; }

    QStringList relogins;
    bool agreement = true;
};

} // namespace

class tst_Watchdog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void intervalFromSettings_data();
    void intervalFromSettings();
    void probeEveryIntervalOnly();
    void minuteCountStopsAtTheTop();
    void lostProbe_data();
    void lostProbe();
    void returnedProbeChangesNothing();
    void suspendedUntilNextSignOn();
    void lostBotsLogInAgain_data();
    void lostBotsLogInAgain();
    void quickDropsWaitLonger();
    void outageAfterEarlierDropsCostsNoWait();
    void failedLoginsBackOff_data();
    void failedLoginsBackOff();

private:
    // A bot dropped by the server, logged in again with its credentials and signed on.
    void writeLogins();
    // The strings RecordingOwner writes for each slot's credentials from writeLogins(); any slot
    // other than 1 and 2 gives slot 3's.
    QString relogin(int slot) const;

    // A plain member that is not recreated per test; init() sets it back to noon, so every
    // retryAt() starts from the same base.
    FixedClock m_clock;
    std::unique_ptr<ProgramHome> m_dir;
    // Records message boxes, and is cleared in init() so that only the boxes of the running test
    // count.
    RecordingDialogs m_dialogs;
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    std::unique_ptr<MessageIntake> m_intake;
    std::unique_ptr<BotPresence> m_presence;
    std::unique_ptr<TimerRegistry> m_timers;
    std::unique_ptr<ReconnectWatchdog> m_watchdog;
    RecordingOwner m_owner;
    // Stays valid because init() assigns a new RecordingOwner into m_owner instead of replacing
    // the object.
    QStringList &m_relogins = m_owner.relogins;
};

void tst_Watchdog::init()
{
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(12, 0)));
    Clock::setInstance(&m_clock);
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_dialogs.shown.clear();
    Dialogs::setInstance(&m_dialogs);
    m_session = std::make_unique<IcqSession>(m_sessionFiles);
    m_intake = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    m_presence = std::make_unique<BotPresence>(*m_session);
    m_timers = std::make_unique<TimerRegistry>();
    // Built over the session, intake, presence and timer registry; cleanup() destroys it first,
    // before anything it refers to.
    m_watchdog = std::make_unique<ReconnectWatchdog>(*m_session, *m_intake, *m_presence, *m_timers);
    m_owner = RecordingOwner();
    m_watchdog->setOwner(&m_owner);
}

void tst_Watchdog::cleanup()
{
    m_watchdog.reset();
    m_timers.reset();
    m_presence.reset();
    m_intake.reset();
    m_session.reset();
    Dialogs::setInstance(nullptr);
    Clock::setInstance(nullptr);
    m_dir.reset();
}

void tst_Watchdog::writeLogins()
{
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, {"AutoEnter=1", "AutoICQNumber=" + StoredNumber,
                                                             "AutoPassword=" + StoredPassword}));
    // Slot 2's password is "pw" and slot 3's is "pw3", which relogin() mirrors.
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw 0", "3 333333 pw3 0"}));
}

QString tst_Watchdog::relogin(int slot) const
{
    return slot == 1   ? QStringLiteral("111111/botpass")
           : slot == 2 ? QStringLiteral("2:222222/pw")
                       : QStringLiteral("3:333333/pw3");
}

void tst_Watchdog::intervalFromSettings_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("minutes");
    // With no settings file, reconnection stays off.
    QTest::newRow("no file") << QStringList{} << 0;
    QTest::newRow("reconnect off") << QStringList{"ReConnect=0", "IntervalConnect=3"} << 0;
    QTest::newRow("reconnect on") << QStringList{"ReConnect=1", "IntervalConnect=3"} << 3;
    // With reconnection on, an interval of zero or less, or one that is not a number, falls back
    // to 5 minutes.
    QTest::newRow("interval not positive") << QStringList{"ReConnect=1", "IntervalConnect=0"} << 5;
    QTest::newRow("interval not a number") << QStringList{"ReConnect=1", "IntervalConnect=abc"} << 5;
    // A later key overrides an earlier one, so ReConnect=0 at the end turns reconnection off.
    QTest::newRow("later line wins") << QStringList{"ReConnect=1", "IntervalConnect=3", "ReConnect=0"} << 0;
}

void tst_Watchdog::intervalFromSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(int, minutes);
    // The "no file" row writes nothing, so the settings file is absent rather than empty.
    if (!settings.isEmpty())
        QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, settings));
    QCOMPARE(ReconnectWatchdog::intervalFromSettings(), minutes);
}

void tst_Watchdog::probeEveryIntervalOnly()
{
    // A new watchdog starts with reconnection off, so 100 minute ticks send no probe.
    QSignalSpy probes(m_watchdog.get(), &ReconnectWatchdog::probeSent);
    // Off: no probe however long it runs.
    for (int n = 0; n < 100; ++n)
        m_watchdog->minuteTick();
    QCOMPARE(probes.size(), 0);

    // A fresh watchdog, so the minute count built up by the 100 ticks above does not shift when
    // the probes fall.
    m_watchdog = std::make_unique<ReconnectWatchdog>(*m_session, *m_intake, *m_presence, *m_timers);
    QSignalSpy every3(m_watchdog.get(), &ReconnectWatchdog::probeSent);
    QSignalSpy traces(m_session.get(), &IcqSession::traced);
    m_watchdog->setReconnectInterval(3);
    for (int n = 1; n <= 9; ++n) {
        m_watchdog->minuteTick();
        // With an interval of 3, probes go out at ticks 3, 6 and 9: n / 3 gives 0, 0, 1, 1, 1, 2,
        // 2, 2, 3.
        QCOMPARE(every3.size(), n / 3);
    }
    // Each probe arms "perepodk1", and nothing has marked the probe as returned yet.
    QVERIFY(TestTimers::named(*m_timers, QStringLiteral("perepodk1"))->isEnabled());
    QVERIFY(!m_intake->probeReturned());
    // Every probe was meant for the main bot's connection (none is open here).
    QStringList meantFor;
    for (const QList<QVariant> &trace : traces) {
        // Only the session's traces about a missing connection are kept; there must be one per
        // probe, each for slot 1.
        if (trace.first().toString().contains(QLatin1String("no session connection")))
            meantFor.append(trace.first().toString());
    }
    QCOMPARE(meantFor, QStringList(3, QStringLiteral("slot 1 has no session connection; nothing sent")));
}

void tst_Watchdog::minuteCountStopsAtTheTop()
{
    for (int n = 0; n < 32800; ++n)
        m_watchdog->minuteTick();
    // The count stops at 32767, the largest 16-bit signed value, instead of following all 32800
    // ticks.
    QCOMPARE(m_watchdog->reconnectMinuteCount(), 32767);
}

void tst_Watchdog::lostProbe_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("distributionList");
    QTest::addColumn<bool>("agreement");
    QTest::addColumn<QStringList>("relogins");
    QTest::addColumn<bool>("box");

    const QStringList stored = {"AutoEnter=1", "AutoICQNumber=" + StoredNumber,
                                "AutoPassword=" + StoredPassword};
    // A working stored login relogs the main bot with the decoded number and password.
    QTest::newRow("stored login") << stored << true << true << QStringList{"111111/botpass"} << false;
    QTest::newRow("auto-login off") << QStringList{"AutoEnter=0", stored.at(1), stored.at(2)} << true << true
                                    << QStringList{} << false;
    QTest::newRow("no settings file") << QStringList{} << true << true << QStringList{} << false;
    // A number that does not decode gives neither a relogin nor a box.
    QTest::newRow("number does not decode") << QStringList{"AutoEnter=1", "AutoICQNumber=x", stored.at(2)}
                                            << true << true << QStringList{} << false;
    QTest::newRow("agreement not accepted") << stored << true << false << QStringList{} << false;
    // With no distribution list and everything else in place, there is no relogin, but one notice
    // box and one request for the distribution page.
    QTest::newRow("empty distribution list") << stored << false << true << QStringList{} << true;
}

void tst_Watchdog::lostProbe()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, distributionList);
    QFETCH(bool, agreement);
    QFETCH(QStringList, relogins);
    QFETCH(bool, box);
    if (!settings.isEmpty())
        QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, settings));
    // The list holds a single line for slot 2; the last row leaves it unwritten.
    if (distributionList)
        QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw 0"}));
    m_owner.agreement = agreement;
    QSignalSpy lost(m_watchdog.get(), &ReconnectWatchdog::connectionLost);
    QSignalSpy page(m_watchdog.get(), &ReconnectWatchdog::distributionPageRequested);

    // With an interval of 1, the first tick sends the probe, and checkProbe() with no returned
    // probe counts it as lost.
    m_watchdog->setReconnectInterval(1);
    m_watchdog->minuteTick();
    m_watchdog->checkProbe();

    QCOMPARE(lost.size(), 1);
    // After a loss the probe flag reads as returned, and the probe-check timer "perepodk1" is
    // stopped.
    QVERIFY(m_intake->probeReturned());
    QVERIFY(!TestTimers::named(*m_timers, QStringLiteral("perepodk1"))->isEnabled());
    QCOMPARE(m_relogins, relogins);
    QCOMPARE(page.size(), box ? 1 : 0);
    QCOMPARE(m_dialogs.shown.size(), box ? 1 : 0);
    if (box) {
        QCOMPARE(m_dialogs.shown.first().kind, RecordingDialogs::Kind::Notify);
        QCOMPARE(m_dialogs.shown.first().title, QStringLiteral("Ощибка"));
        QCOMPARE(m_dialogs.shown.first().text, ReconnectWatchdog::DistributionText);
    }
    // A relogin also puts the decoded credentials into the session as the main bot's.
    if (!relogins.isEmpty()) {
        QCOMPARE(m_session->mainUin(), 111111);
        QCOMPARE(m_session->mainPassword(), QStringLiteral("botpass"));
    }
}

void tst_Watchdog::returnedProbeChangesNothing()
{
    QSignalSpy lost(m_watchdog.get(), &ReconnectWatchdog::connectionLost);
    m_watchdog->setReconnectInterval(1);
    m_watchdog->minuteTick();
    // A probe that came back raises no loss, yet "perepodk1" is still stopped.
    m_intake->setProbeReturned(true);
    m_watchdog->checkProbe();
    QCOMPARE(lost.size(), 0);
    QVERIFY(!TestTimers::named(*m_timers, QStringLiteral("perepodk1"))->isEnabled());
}

void tst_Watchdog::suspendedUntilNextSignOn()
{
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, {"AutoEnter=1", "AutoICQNumber=" + StoredNumber,
                                                             "AutoPassword=" + StoredPassword}));
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw 0"}));
    QSignalSpy probes(m_watchdog.get(), &ReconnectWatchdog::probeSent);
    m_watchdog->setReconnectInterval(1);
    // While suspended there are neither probes nor relogins; a sign-on of any slot, here slot 2,
    // lifts the suspension.
    m_watchdog->suspend();
    m_watchdog->minuteTick();
    m_watchdog->checkProbe();
    QCOMPARE(probes.size(), 0);
    QVERIFY(m_relogins.isEmpty());

    m_watchdog->noteSignedOn(2);
    m_watchdog->minuteTick();
    m_watchdog->checkProbe();
    QCOMPARE(probes.size(), 1);
    QCOMPARE(m_relogins, QStringList{"111111/botpass"});
}

void tst_Watchdog::lostBotsLogInAgain_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("event"); // "lost", "lost, another client" or "failed"
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QStringList>("afterTick");
    QTest::addColumn<bool>("heldBack"); // no other part may log it in before the tick

    const QStringList main{"111111/botpass"};
    const QStringList second{"2:222222/pw"};
    // A plain loss logs the bot in again at once and, after that retry fails, once more on the
    // minute tick.
    QTest::newRow("main lost") << 1 << 1 << "lost" << main << main + main << false;
    QTest::newRow("secondary lost") << 1 << 2 << "lost" << second << second + second << false;
    // Pushed out by another client: nothing happens at once, and the bot is held back from other
    // parts until the tick logs it in.
    QTest::newRow("main pushed out by another client")
        << 1 << 1 << "lost, another client" << QStringList{} << main << true;
    QTest::newRow("secondary pushed out by another client")
        << 1 << 2 << "lost, another client" << QStringList{} << second << true;
    // A failed log-in waits for the tick but is not held back.
    QTest::newRow("secondary log-in failed") << 1 << 2 << "failed" << QStringList{} << second << false;
    // With reconnection off, the bot is not even counted as down.
    QTest::newRow("reconnection off") << 0 << 2 << "lost" << QStringList{} << QStringList{} << false;
    // This test's list has only slot 2, so slot 3 is never logged in again.
    QTest::newRow("not in the list") << 1 << 3 << "lost" << QStringList{} << QStringList{} << false;
}

void tst_Watchdog::lostBotsLogInAgain()
{
    QFETCH(int, interval);
    QFETCH(int, slot);
    QFETCH(QString, event);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, afterTick);
    QFETCH(bool, heldBack);
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, {"AutoEnter=1", "AutoICQNumber=" + StoredNumber,
                                                             "AutoPassword=" + StoredPassword}));
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw 0"}));
    // The probe interval is far off: only the retries act on the ticks.
    m_watchdog->setReconnectInterval(interval == 0 ? 0 : 100);
    // A probe interval of 100 keeps probes out of the way, while 0 keeps reconnection off for the
    // row that needs it; "perepodk" is the minute tick the event starts only when reconnection is
    // on.
    NamedTimer *perepodk = TestTimers::named(*m_timers, QStringLiteral("perepodk"));

    if (event == QLatin1String("failed"))
        m_watchdog->noteLoginFailed(slot);
    else
        m_watchdog->noteSessionLost(slot, event == QLatin1String("lost"));
    QCOMPARE(perepodk->isEnabled(), interval != 0);
    QCOMPARE(m_watchdog->slotsDown(), interval != 0 ? QList<int>{slot} : QList<int>{});
    QCOMPARE(m_watchdog->holdsBack(slot), heldBack);
    // An at-once retry runs from the event loop, not inside the session's handler.
    QCOMPARE(m_relogins, QStringList{});
    // Nothing is logged in during the call itself; QTRY_COMPARE_WITH_TIMEOUT spins the event loop
    // until the deferred retry has run. Then the retry is reported as failed, which puts the slot
    // back among those down.
    QTRY_COMPARE_WITH_TIMEOUT(m_relogins, atOnce, 20000);
    // A failed retry puts the bot back; the next minute tick tries again.
    if (interval != 0)
        m_watchdog->noteLoginFailed(slot);
    m_watchdog->minuteTick();
    QCOMPARE(m_relogins, afterTick);
    // After the tick the slot is neither down nor held back.
    QCOMPARE(m_watchdog->slotsDown(), QList<int>{});
    QVERIFY(!m_watchdog->holdsBack(slot));
    // A bot that signed on is no longer waited for.
    m_watchdog->noteLoginFailed(slot);
    // A sign-on after a failure takes the slot off the list, so the next tick logs nothing in.
    m_watchdog->noteSignedOn(slot);
    m_watchdog->minuteTick();
    QCOMPARE(m_relogins, afterTick);
}

void tst_Watchdog::quickDropsWaitLonger()
{
    writeLogins();
    m_watchdog->setReconnectInterval(100); // probes far off: only the retries act
    // The watchdog's QTimer child, which drives the timed retries.
    const auto retryTimer = [this] { return m_watchdog->findChild<QTimer *>(); };
    QStringList expected;

    // A session that held for minutes: back at once.
    m_watchdog->noteSignedOn(2);
    // Up 300 s before the drop, so no wait is set and the relogin follows at once.
    m_clock.advanceSecs(300);
    m_watchdog->noteSessionLost(2, true);
    QVERIFY(!m_watchdog->retryAt(2).isValid());
    expected << relogin(2);
    QTRY_COMPARE_WITH_TIMEOUT(m_relogins, expected, 20000);

    // Dropped again 20 s after its sign-on: 10 s, neither the minute tick nor anything
    // else before.
    m_watchdog->noteSignedOn(2);
    // Up only 20 s, so the wait is 10 s and the retry timer is set to 10000 ms; only slot 2 is
    // held back.
    m_clock.advanceSecs(20);
    m_watchdog->noteSessionLost(2, true);
    QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(10));
    QVERIFY(retryTimer() && retryTimer()->isActive());
    QCOMPARE(retryTimer()->interval(), 10000);
    QVERIFY(m_watchdog->holdsBack(2));
    QVERIFY(!m_watchdog->holdsBack(3));
    // The minute tick during the wait does not log the slot in, and at 9 s retryWaiting() still
    // finds it too early.
    m_watchdog->minuteTick();
    m_clock.advanceSecs(9);
    m_watchdog->retryWaiting();
    QCOMPARE(m_relogins, expected);
    QCOMPARE(m_watchdog->slotsDown(), QList<int>{2});
    QVERIFY(m_watchdog->holdsBack(2));
    // At exactly 10 s the hold ends and retryWaiting() logs the bot in; the wait time is cleared
    // and the timer stopped.
    m_clock.advanceSecs(1);
    QVERIFY(!m_watchdog->holdsBack(2));
    m_watchdog->retryWaiting();
    expected << relogin(2);
    QCOMPARE(m_relogins, expected);
    QVERIFY(!m_watchdog->retryAt(2).isValid());
    QVERIFY(!retryTimer()->isActive());
    QVERIFY(!m_watchdog->holdsBack(2));

    // Again, 59 s after: 30 s.
    m_watchdog->noteSignedOn(2);
    // The second quick drop in a row: 59 s still counts as quick, so the wait rises to 30 s, and
    // again one second short is too early.
    m_clock.advanceSecs(59);
    m_watchdog->noteSessionLost(2, true);
    QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(30));
    m_clock.advanceSecs(29);
    m_watchdog->retryWaiting();
    QCOMPARE(m_relogins, expected);
    m_clock.advanceSecs(1);
    m_watchdog->retryWaiting();
    expected << relogin(2);
    QCOMPARE(m_relogins, expected);

    // Again: the minute tick.
    m_watchdog->noteSignedOn(2);
    // The third quick drop has no timed wait: 30 s later nothing has happened, and the slot is
    // held back until the minute tick.
    m_clock.advanceSecs(1);
    m_watchdog->noteSessionLost(2, true);
    QVERIFY(!m_watchdog->retryAt(2).isValid());
    m_clock.advanceSecs(30);
    m_watchdog->retryWaiting();
    QCOMPARE(m_relogins, expected);
    QVERIFY(m_watchdog->holdsBack(2));
    m_watchdog->minuteTick();
    expected << relogin(2);
    QCOMPARE(m_relogins, expected);
    QVERIFY(!m_watchdog->holdsBack(2));
    // And so on at every minute while it keeps being dropped.
    m_watchdog->noteSignedOn(2);
    // From here on, each quick drop waits for the next minute tick.
    m_clock.advanceSecs(1);
    m_watchdog->noteSessionLost(2, true);
    QVERIFY(!m_watchdog->retryAt(2).isValid());
    m_watchdog->minuteTick();
    expected << relogin(2);
    QCOMPARE(m_relogins, expected);

    // A session that held for a minute ends the run: back at once, and the next quick
    // drop waits 10 s again.
    m_watchdog->noteSignedOn(2);
    // Up 60 s no longer counts as quick: the relogin is immediate and the waits start over, so a
    // drop right after the next sign-on, with no time passed, waits 10 s.
    m_clock.advanceSecs(60);
    m_watchdog->noteSessionLost(2, true);
    expected << relogin(2);
    QTRY_COMPARE_WITH_TIMEOUT(m_relogins, expected, 20000);
    m_watchdog->noteSignedOn(2);
    m_watchdog->noteSessionLost(2, true);
    QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(10));
    QVERIFY(m_watchdog->holdsBack(2));

    // The operator's disconnect ends every wait.
    m_watchdog->suspend();
    // suspend() clears the wait, the hold and the timer, and a later retryWaiting() logs nothing
    // in.
    QVERIFY(!m_watchdog->retryAt(2).isValid());
    QVERIFY(!m_watchdog->holdsBack(2));
    QVERIFY(!retryTimer()->isActive());
    m_clock.advanceSecs(10);
    m_watchdog->retryWaiting();
    QCOMPARE(m_relogins, expected);
}

void tst_Watchdog::failedLoginsBackOff_data()
{
    QTest::addColumn<int>("upSecs");       // how long the session held before the drop
    // A 0 stands for waiting until the minute tick, not for no wait.
    QTest::addColumn<QList<int>>("waits"); // the waits before each retry after a failure; 0: the minute tick
    // Held for minutes: back at once; the attempts that fail then wait 10 s, 30 s, the minute.
    QTest::newRow("outage") << 300 << QList<int>{10, 30, 0, 0};
    // A quick drop waited its 10 s already: the failure after it waits 30 s.
    QTest::newRow("quick drop") << 20 << QList<int>{30, 0, 0};
}

void tst_Watchdog::failedLoginsBackOff()
{
    QFETCH(int, upSecs);
    QFETCH(QList<int>, waits);
    writeLogins();
    m_watchdog->setReconnectInterval(100); // probes far off: only the retries act
    QStringList expected;

    m_watchdog->noteSignedOn(2);
    m_clock.advanceSecs(upSecs);
    m_watchdog->noteSessionLost(2, true);
    // Whether the drop counts as quick decides between an immediate relogin and the 10 s wait.
    if (upSecs >= ReconnectWatchdog::QuickDropSecs) {
        expected << relogin(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_relogins, expected, 20000);
    } else {
        QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(10));
        m_clock.advanceSecs(10);
        m_watchdog->retryWaiting();
        expected << relogin(2);
        QCOMPARE(m_relogins, expected);
    }

    // Each failure sets the next wait from the row. One second short of it is too early; a wait of
    // 0 sets no retryAt, and nothing happens even 45 s later until the minute tick.
    for (const int wait : waits) {
        // The attempt found no server.
        m_watchdog->noteLoginFailed(2);
        QCOMPARE(m_watchdog->slotsDown(), QList<int>{2});
        if (wait == 0) {
            QVERIFY(!m_watchdog->retryAt(2).isValid());
            m_clock.advanceSecs(45);
            m_watchdog->retryWaiting();
            QCOMPARE(m_relogins, expected);
            m_watchdog->minuteTick();
        } else {
            QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(wait));
            m_clock.advanceSecs(wait - 1);
            m_watchdog->retryWaiting();
            QCOMPARE(m_relogins, expected);
            m_clock.advanceSecs(1);
            m_watchdog->retryWaiting();
        }
        expected << relogin(2);
        QCOMPARE(m_relogins, expected);
        // Every relogin clears the slot from slotsDown() until the next failure.
        QCOMPARE(m_watchdog->slotsDown(), QList<int>{});
    }

    // A minute tick that comes during a wait after a failure does not wait for its end.
    m_watchdog->noteSignedOn(2);
    // A long session is dropped and retried at once; that retry fails and waits 10 s.
    m_clock.advanceSecs(300);
    m_watchdog->noteSessionLost(2, true);
    expected << relogin(2);
    QTRY_COMPARE_WITH_TIMEOUT(m_relogins, expected, 20000);
    m_watchdog->noteLoginFailed(2);
    QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(10));
    // The minute tick logs the bot in without waiting out those 10 s, and when they end no second
    // attempt follows.
    m_watchdog->minuteTick();
    expected << relogin(2);
    QCOMPARE(m_relogins, expected);
    // Its wait then ends with no second attempt.
    m_clock.advanceSecs(10);
    m_watchdog->retryWaiting();
    QCOMPARE(m_relogins, expected);

    // Signed on: the next failure starts from 10 s again.
    m_watchdog->noteSignedOn(2);
    // After a sign-on and 300 s up, a failure waits 10 s again instead of going on from where the
    // waits left off.
    m_clock.advanceSecs(300);
    m_watchdog->noteLoginFailed(2);
    QCOMPARE(m_watchdog->retryAt(2), m_clock.now().addSecs(10));
}

void tst_Watchdog::outageAfterEarlierDropsCostsNoWait()
{
    writeLogins();
    m_watchdog->setReconnectInterval(100);
    // All three slots sign on; each is then dropped once, 120 s apart, and logged in again at
    // once.
    for (const int slot : {1, 2, 3})
        m_watchdog->noteSignedOn(slot);

    // Earlier single drops of each bot, each back at once, with no minute tick since.
    QStringList expected;
    for (const int slot : {1, 2, 3}) {
        m_clock.advanceSecs(120);
        m_watchdog->noteSessionLost(slot, true);
        expected << relogin(slot);
        QTRY_COMPARE_WITH_TIMEOUT(m_relogins, expected, 20000);
        m_watchdog->noteSignedOn(slot);
    }

    // Then the server drops every bot at once: all of them come back at once.
    m_clock.advanceSecs(180);
    // Cleared so that only the relogins of the common outage are compared.
    m_relogins.clear();
    for (const int slot : {1, 2, 3})
        m_watchdog->noteSessionLost(slot, true);
    for (const int slot : {1, 2, 3})
        QVERIFY(!m_watchdog->retryAt(slot).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(m_relogins, (QStringList{relogin(1), relogin(2), relogin(3)}), 20000);
    QVERIFY(m_watchdog->slotsDown().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Watchdog)
#include "tst_watchdog.moc"
