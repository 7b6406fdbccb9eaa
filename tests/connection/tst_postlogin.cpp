// What follows each sign-on, and the saved status it arms, without a server. Every test
// runs in a fresh program folder.
#include "connection/postlogin.h"
#include "connection/savedstatus.h"
#include "connection/sessionfiles.h"
#include "core/clock.h"
#include "core/namedtimer.h"
#include "core/programfolder.h"
#include "files/connectionlogfile.h"
#include "platform/recordingsound.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/namedtimers.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"

#include <QTest>

namespace {

// The windows' side of the post-login actions, as calls in order.
class RecordingView : public PostLoginView
{
public:
    // Holds a reference to the caller's list rather than a copy, so a view made inside a test
    // records into the same m_calls that init() clears; mainSignedOn stays fixed for the view's
    // life and defaults to true.
    explicit RecordingView(QStringList &calls, bool mainSignedOn = true)
        : m_calls(calls)
        , m_mainSignedOn(mainSignedOn)
    {}
    void hideLoginWindow() override { m_calls.append(QStringLiteral("hide login")); }
    void showConnected() override { m_calls.append(QStringLiteral("connected")); }
    // Records the text itself rather than a tag, so the expected call lists carry the status line
    // word for word.
    void setStatusText(const QString &text) override { m_calls.append(text); }
    void hideWindows() override { m_calls.append(QStringLiteral("to tray")); }
    // The actions ask this before showing a secondary bot online. In the data rows, slot 2 with
    // false records only "hide login", while slot 1 with false still records all three calls.
    bool mainSignedOn() const override { return m_mainSignedOn; }

private:
    // A reference, so the list must outlive the view; m_calls is declared before m_view in
    // tst_PostLogin, so it is built before m_view binds to it.
    QStringList &m_calls;
    bool m_mainSignedOn;
};

} // namespace

class tst_PostLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void actionsAfterEachSignOn_data();
    void actionsAfterEachSignOn();
    void connectionLogNewestFirst();
    void hideOnlyOnce();
    void loginSound_data();
    void loginSound();
    void statusToRestore_data();
    void statusToRestore();
    void restoreTickRunsOnce();

private:
    PostLoginActions makeActions();
    // The three timers of init(), as their owners hand them to the post-login actions.
    PostLoginTimers loginTimers() const
    {
        // The order is the chat timer, "rasperd", then the saved-status timer. The pointers are
        // only good until cleanup() resets m_timers, so they must not be kept across tests.
        return PostLoginTimers{TestTimers::named(*m_timers, QStringLiteral("timer_chat")),
                               TestTimers::named(*m_timers, QStringLiteral("rasperd")),
                               TestTimers::named(*m_timers, QLatin1String(SavedStatus::TimerName))};
    }

    SessionFiles m_sessionFiles;
    // Made in init() and dropped in cleanup(), so settings and logs written by one test are gone
    // before the next.
    std::unique_ptr<ProgramHome> m_dir;
    // Recreated in init(), so each test starts from the intervals and enabled states set there.
    std::unique_ptr<TimerRegistry> m_timers;
    RecordingSound m_sound;
    // A fixed time makes the log file name and the stamps in its lines predictable.
    FixedClock m_clock;
    QStringList m_calls;
    RecordingView m_view{m_calls};
};

void tst_PostLogin::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_timers = std::make_unique<TimerRegistry>();
    // These starting intervals differ from what the actions leave behind: actionsAfterEachSignOn
    // expects "rasperd" to end at 100 instead of 20000, while the saved-status timer keeps its
    // 200.
    for (const auto &[name, interval] :
         {std::pair{"rasperd", 20000}, {"timer_chat", 60000}, {SavedStatus::TimerName, 200}})
        m_timers->add(QLatin1String(name), interval);
    m_sound.played.clear();
    Sound::setInstance(&m_sound);
    // The connection log takes both its file name and its line stamps from this value; the lines
    // show the hour with no leading zero, as in "9:05:07".
    m_clock.set(QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7)));
    Clock::setInstance(&m_clock);
    m_calls.clear();
}

void tst_PostLogin::cleanup()
{
    // The global instances are cleared before the timers and the folder go, so they do not point
    // at members of a finished test.
    Clock::setInstance(nullptr);
    Sound::setInstance(nullptr);
    m_timers.reset();
    m_dir.reset();
}

PostLoginActions tst_PostLogin::makeActions()
{
    return PostLoginActions(loginTimers(), m_view);
}

void tst_PostLogin::actionsAfterEachSignOn_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("mainSignedOn");
    QTest::addColumn<bool>("releaseTimer");
    QTest::addColumn<QStringList>("calls");
    const QStringList online{"hide login", "connected", "Статус бота: онлайн"};
    // Slot 1 shows the bot online even with mainSignedOn false, and leaves the chat timer off;
    // only secondary slots turn it on.
    QTest::newRow("main bot") << 1 << false << false << online;
    QTest::newRow("first secondary bot") << 2 << true << true << online;
    // Any slot above 1 is treated as a secondary bot, not just slot 2.
    QTest::newRow("secondary bot on another slot") << 5 << true << true << online;
    // The main bot is down: a secondary bot's sign-on does not show the bot online.
    QTest::newRow("secondary bot, main bot down") << 2 << false << true << QStringList{"hide login"};
}

void tst_PostLogin::actionsAfterEachSignOn()
{
    QFETCH(int, slot);
    QFETCH(bool, mainSignedOn);
    QFETCH(bool, releaseTimer);
    QFETCH(QStringList, calls);
    // A local view replaces m_view to vary mainSignedOn, while still recording into m_calls.
    RecordingView view(m_calls, mainSignedOn);
    PostLoginActions(loginTimers(), view).run(slot);

    QCOMPARE(m_calls, calls);
    QCOMPARE(TestTimers::named(*m_timers, QStringLiteral("timer_chat"))->isEnabled(), releaseTimer);
    QVERIFY(TestTimers::named(*m_timers, QStringLiteral("rasperd"))->isEnabled());
    // "rasperd" is both started and cut to 100 ms after every sign-on, whatever the slot.
    QCOMPARE(TestTimers::named(*m_timers, QStringLiteral("rasperd"))->interval(), 100);
    QVERIFY(TestTimers::named(*m_timers, QLatin1String(SavedStatus::TimerName))->isEnabled());
    QCOMPARE(TestTimers::named(*m_timers, QLatin1String(SavedStatus::TimerName))->interval(), 200);
}

void tst_PostLogin::connectionLogNewestFirst()
{
    PostLoginActions actions = makeActions();
    // Two sign-ons two seconds apart: the one at 9:05:09 must come above the one at 9:05:07, and
    // both land in the same day's file.
    actions.run(1);
    m_clock.advanceSecs(2);
    actions.run(2);
    QCOMPARE(ConnectionLogFile::filePath(), QStringLiteral("\\Логи\\10.12.2026.txt"));
    // Each entry ends in CRLF, and two further blank CRLF lines follow the oldest entry.
    QCOMPARE(TextFile::readAll(ConnectionLogFile::filePath()),
             QStringLiteral("10.12.2026 - 9:05:09 - Вы подключились к серверу.\r\n"
                            "10.12.2026 - 9:05:07 - Вы подключились к серверу.\r\n\r\n\r\n"));
}

void tst_PostLogin::hideOnlyOnce()
{
    PostLoginActions actions = makeActions();
    // The first run uses up the flag, so the second sign-on neither hides the windows again nor
    // finds the flag set.
    actions.setHideAfterLogin(true);
    actions.run(1);
    actions.run(2);
    QCOMPARE(m_calls.count(QStringLiteral("to tray")), 1);
    QVERIFY(!actions.hideAfterLogin());
}

void tst_PostLogin::loginSound_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("played");
    // In these settings PlaySounds=0 means sounds on and 1 means off; an empty PlaySoundsHello
    // falls back to the default sound.
    QTest::newRow("sounds on, default")
        << QStringList{"PlaySounds=0", "PlaySoundsHello="} << QStringLiteral("default");
    QTest::newRow("sounds on, own file")
        << QStringList{"PlaySounds=0", "PlaySoundsHello=\\Sounds\\hello.wav"} << QStringLiteral("own");
    // The same rule as the start-up's and the engine's: a chosen file that is not there
    // plays the default.
    QTest::newRow("sounds on, own file missing")
        << QStringList{"PlaySounds=0", "PlaySoundsHello=/nowhere/hello.wav"} << QStringLiteral("default");
    QTest::newRow("sounds off") << QStringList{"PlaySounds=1"} << QString();
    // With no PlaySounds line nothing plays, the same as with sounds off.
    QTest::newRow("no key") << QStringList{"AI=1"} << QString();
}

void tst_PostLogin::loginSound()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, played);
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, settings));
    // The file is written in every row, so the missing-file row differs only in pointing somewhere
    // else.
    QVERIFY(TextFile::writeBytes(QStringLiteral("\\Sounds\\hello.wav"), "RIFF"));
    makeActions().run(1);
    // The row tags stand for full paths under the fresh program folder.
    if (played == QLatin1String("default"))
        played = ProgramFolder::path(QStringLiteral("\\Sounds\\sndStartup.wav"));
    else if (played == QLatin1String("own"))
        played = ProgramFolder::path(QStringLiteral("\\Sounds\\hello.wav"));
    // An empty expectation means no sound at all, not one play of an empty name.
    QCOMPARE(m_sound.played, played.isEmpty() ? QStringList{} : QStringList{played});
}

void tst_PostLogin::statusToRestore_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("code");
    // A status is remembered only with SaveStatus=1 and a non-zero SaveStatusMade, and the code
    // returned is that value.
    QTest::newRow("occupied") << QStringList{"SaveStatus=1", "SaveStatusMade=2"} << 2;
    QTest::newRow("invisible, blanks") << QStringList{"SaveStatus= 1 ", "SaveStatusMade=3"} << 3;
    QTest::newRow("remembering off") << QStringList{"SaveStatus=0", "SaveStatusMade=2"} << 0;
    QTest::newRow("no switch") << QStringList{"SaveStatusMade=2"} << 0;
    QTest::newRow("no status chosen") << QStringList{"SaveStatus=1", "SaveStatusMade=0"} << 0;
    // When a key repeats, the last line wins, so 1 is returned over 2.
    QTest::newRow("last line decides")
        << QStringList{"SaveStatus=1", "SaveStatusMade=2", "SaveStatusMade=1"} << 1;
    QTest::newRow("status not a number") << QStringList{"SaveStatus=1", "SaveStatusMade=x"} << 0;
}

void tst_PostLogin::statusToRestore()
{
    QFETCH(QStringList, settings);
    QFETCH(int, code);
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, settings));
    // The result comes only from the settings file written just before; no session is involved.
    QCOMPARE(SavedStatus::statusToRestore(), code);
}

void tst_PostLogin::restoreTickRunsOnce()
{
    QVERIFY(TextFile::writeLines(GeneralSettings::FilePath, {"SaveStatus=1", "SaveStatusMade=3"}));
    IcqSession session(m_sessionFiles);
    const MessageIntake intake(session, programOwnNumbers());
    QList<int> restored;
    // The fixture's registry is not used here; the saved-status timer is looked up in this one
    // after SavedStatus is built over it.
    TimerRegistry timers;
    // The callback collects each restored code, so a second firing would show up as a second
    // entry.
    SavedStatus saved(session, timers, [&restored](int code) { restored.append(code); });
    // Armed by hand; the restore must disarm it so that it fires only once.
    TestTimers::named(timers, QLatin1String(SavedStatus::TimerName))->setEnabled(true);
    saved.restoreStatus();
    QCOMPARE(restored, QList<int>{3});
    QVERIFY(!TestTimers::named(timers, QLatin1String(SavedStatus::TimerName))->isEnabled());
}

QTEST_GUILESS_MAIN(tst_PostLogin)
#include "tst_postlogin.moc"
