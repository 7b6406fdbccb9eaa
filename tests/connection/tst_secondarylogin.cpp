// The log-in chain of the secondary bots without a server: which line each tick takes,
// the end of the list, a log-in that never signs on, and the re-logins after a fresh
// sign-on of the main bot. Every test runs in a fresh program folder.
#include "connection/botpresence.h"
#include "connection/secondarylogin.h"
#include "connection/sessionfiles.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "session/icqsession.h"
#include "storage/textfile.h"
#include "support/namedtimers.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The chain's owner: the log-ins it starts and gives up, the bots it holds back and the
// minute tick it starts at the end.
class RecordingOwner : public LoginChainOwner
{
public:
    void startLogin(int slot, const QString &number, const QString &password) override
    {
        started.append(QStringLiteral("%1 %2 %3").arg(slot).arg(number, password));
    }
    void abandonLogin(int slot) override { abandoned.append(slot); }
    bool holdsBack(int slot) const override
    {
        if (!answersHoldBack)
            return false;
        askedHoldBack.append(slot);
        return heldBack.contains(slot);
    }
    void chainEnded() override
    {
        if (minuteTick)
            minuteTick->setEnabled(true);
    }

    QStringList started;
    QList<int> abandoned;
    bool answersHoldBack = false;
    QList<int> heldBack;
    mutable QList<int> askedHoldBack;
    NamedTimer *minuteTick = nullptr;
};

} // namespace

class tst_SecondaryLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ticksTakeTheLines_data();
    void ticksTakeTheLines();
    void logInThatNeverSignsOnMovesOn();
    void freshMainSignOnLogsInTheMissingBots();
    void heldBackBotIsLeftToItsWait();
    void stopEndsTheChain();

private:
    std::unique_ptr<ProgramHome> m_dir;
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    std::unique_ptr<MessageIntake> m_intake;
    std::unique_ptr<BotPresence> m_presence;
    std::unique_ptr<TimerRegistry> m_timers;
    std::unique_ptr<SecondaryLogin> m_chain;
    RecordingOwner m_owner;
    const QStringList &m_started = m_owner.started;
    const QList<int> &m_abandoned = m_owner.abandoned;
};

void tst_SecondaryLogin::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_session = std::make_unique<IcqSession>(m_sessionFiles);
    m_intake = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    m_presence = std::make_unique<BotPresence>(*m_session);
    m_timers = std::make_unique<TimerRegistry>();
    // The watchdog's minute tick, which the chain starts at its end.
    NamedTimer *perepodk = m_timers->add(QStringLiteral("perepodk"), 60000);
    m_owner = RecordingOwner();
    m_owner.minuteTick = perepodk;
    m_chain = std::make_unique<SecondaryLogin>(*m_timers, *m_presence, m_owner);
}

void tst_SecondaryLogin::cleanup()
{
    m_chain.reset();
    m_timers.reset();
    m_presence.reset();
    m_intake.reset();
    m_session.reset();
    m_dir.reset();
}

void tst_SecondaryLogin::ticksTakeTheLines_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("started");

    QTest::newRow("two lines") << QStringList{"2 222222 pw2 0", "3 333333 pw3 4"}
                               << QStringList{"2 222222 pw2", "3 333333 pw3"};
    QTest::newRow("empty line ends the list")
        << QStringList{"2 222222 pw2 0", "", "3 333333 pw3 0"} << QStringList{"2 222222 pw2"};
    QTest::newRow("broken lines skipped, never the previous login")
        << QStringList{"2 222222", "3 abc pw 0", "4 444444 pw4"} << QStringList{"4 444444 pw4"};
    QTest::newRow("slot of the index") << QStringList{"7 777777 pw7 0"} << QStringList{"7 777777 pw7"};
    QTest::newRow("no list") << QStringList{} << QStringList{};
}

void tst_SecondaryLogin::ticksTakeTheLines()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, started);
    if (!list.isEmpty())
        QVERIFY(TextFile::writeLines(DistributionList::FilePath, list));

    for (int n = 0; n < started.size(); ++n) {
        m_chain->logInNextBot();
        QCOMPARE(m_started.size(), n + 1);
        QVERIFY(!TestTimers::named(*m_timers, QStringLiteral("perepodk"))->isEnabled());
    }
    m_chain->logInNextBot();
    QCOMPARE(m_started, started);
    QVERIFY(TestTimers::named(*m_timers, QStringLiteral("perepodk"))->isEnabled());
    QVERIFY(!TestTimers::named(*m_timers, QStringLiteral("rasperd"))->isEnabled());
    QCOMPARE(m_chain->listReadCount(), started.size() + 1);

    // Later ticks find no further line.
    m_chain->logInNextBot();
    QCOMPARE(m_started, started);
}

void tst_SecondaryLogin::logInThatNeverSignsOnMovesOn()
{
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw2 0", "3 333333 pw3 0"}));
    m_chain->setSignOnTimeout(50);
    QSignalSpy timedOut(m_chain.get(), &SecondaryLogin::loginTimedOut);
    m_chain->logInNextBot();
    QCOMPARE(m_chain->pendingSlot(), 2);
    QVERIFY(m_chain->signOnTimeoutPending());
    QVERIFY(timedOut.wait(30000));
    QCOMPARE(timedOut.first().first().toInt(), 2);
    QCOMPARE(m_abandoned, QList<int>{2});
    NamedTimer *rasperd = TestTimers::named(*m_timers, QStringLiteral("rasperd"));
    QVERIFY(rasperd->isEnabled());
    QCOMPARE(rasperd->interval(), 100);

    m_chain->logInNextBot();
    QCOMPARE(m_started.last(), QStringLiteral("3 333333 pw3"));
    // A sign-on in time ends the wait.
    m_chain->noteSignedOn(3);
    QCOMPARE(m_chain->pendingSlot(), 0);
    QVERIFY(!m_chain->signOnTimeoutPending());
}

void tst_SecondaryLogin::freshMainSignOnLogsInTheMissingBots()
{
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw2 0", "3 333333 pw3 0"}));
    // The first sign-on of the main bot starts the chain with nothing to repeat.
    m_chain->noteSignedOn(1);
    m_chain->logInNextBot();
    m_chain->logInNextBot();
    m_chain->logInNextBot();
    QCOMPARE(m_started.size(), 2);

    // Both bots signed on and went down again; a new main sign-on brings both back.
    m_chain->noteSignedOn(3);
    m_chain->noteSignedOn(1);
    m_chain->logInNextBot();
    m_chain->logInNextBot();
    m_chain->logInNextBot();
    QCOMPARE(m_started, (QStringList{"2 222222 pw2", "3 333333 pw3", "2 222222 pw2", "3 333333 pw3"}));
    QVERIFY(TestTimers::named(*m_timers, QStringLiteral("perepodk"))->isEnabled());
}

void tst_SecondaryLogin::heldBackBotIsLeftToItsWait()
{
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw2 0", "3 333333 pw3 0"}));
    m_chain->noteSignedOn(1);
    for (int n = 0; n < 3; ++n)
        m_chain->logInNextBot();
    QCOMPARE(m_started.size(), 2);
    m_chain->noteSignedOn(3);
    const QList<int> &asked = m_owner.askedHoldBack;
    m_owner.answersHoldBack = true;
    m_owner.heldBack = {2};

    // Both bots went down, the first waits for its time: a new main sign-on brings back
    // only the second, and later ticks do not come back to the first.
    m_chain->noteSignedOn(1);
    m_chain->logInNextBot();
    QCOMPARE(m_started.mid(2), QStringList{"3 333333 pw3"});
    QCOMPARE(asked, (QList<int>{2, 3}));
    m_chain->logInNextBot();
    m_chain->logInNextBot();
    QCOMPARE(m_started.mid(2), QStringList{"3 333333 pw3"});
    QVERIFY(TestTimers::named(*m_timers, QStringLiteral("perepodk"))->isEnabled());
}

void tst_SecondaryLogin::stopEndsTheChain()
{
    QVERIFY(TextFile::writeLines(DistributionList::FilePath, {"2 222222 pw2 0"}));
    m_chain->setSignOnTimeout(50);
    QSignalSpy timedOut(m_chain.get(), &SecondaryLogin::loginTimedOut);
    m_chain->logInNextBot();
    TestTimers::named(*m_timers, QStringLiteral("rasperd"))->setEnabled(true);
    m_chain->stop();
    QVERIFY(!TestTimers::named(*m_timers, QStringLiteral("rasperd"))->isEnabled());
    QCOMPARE(m_chain->pendingSlot(), 0);
    QVERIFY(!m_chain->signOnTimeoutPending());
}

QTEST_GUILESS_MAIN(tst_SecondaryLogin)
#include "tst_secondarylogin.moc"
