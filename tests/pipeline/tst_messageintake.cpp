// The intake: the chain a message the session read takes (the bot's own numbers, the
// watchdog's probe, the first checks, the ban reply, the distribution, the log and the
// engine), driven directly and through a session over server ends the test writes.
#include "session/scriptedsession.h"

#include "core/cp1251.h"
#include "core/namedtimer.h"
#include "engine/answerengine.h"
#include "engine/intakestages.h"
#include "pipeline/firstchecks.h"
#include "pipeline/messageintake.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "session/incomingreader.h"
#include "support/alerts.h"
#include "support/frames.h"
#include "support/ownnumberbook.h"
#include "support/programhome.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The time is in milliseconds, as QTRY_COMPARE_WITH_TIMEOUT takes it. The test waits this long for
// the bot's answers to appear among the frames written back.
constexpr int Timeout = 30000;

using ScriptedSignOn::loginReply;

// A stage that notes its name and answers as told.
FunctionStage::Function noting(QStringList &ran, const QString &name, StageOutcome outcome)
{
    // The list is captured by reference, so it must outlive the stage; the name and outcome are
    // captured by value.
    return [&ran, name, outcome](MessageState &) {
        ran.append(name);
        return outcome;
    };
}

} // namespace

// m_session, m_bos and the sign-on helpers used here without a declaration come from the private
// ScriptedSession base.
class tst_MessageIntake : public QObject, private ScriptedSession
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chainStopsAtFirstOutcome_data();
    void chainStopsAtFirstOutcome();
    void wholeRoadIsOneChain();
    void ownNumbersNotedAndForgotten();
    void sessionHandsMessagesOn();
    void everyReaderGetsEachMessageOnce();

    void incomingRoad_data();
    void incomingRoad();

private:
    // Held by pointer so that a test can destroy the intake and build a new one on the same
    // session partway through.
    std::unique_ptr<MessageIntake> m_intake;
};

void tst_MessageIntake::init()
{
    setUpSession();
    // A failed setup leaves m_intake null, so no intake is built on a session that did not come
    // up.
    if (QTest::currentTestFailed())
        return;
    m_intake = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    showAlerts(m_session.get());
}

void tst_MessageIntake::cleanup()
{
    // The intake was built on *m_session, so it is destroyed before the session is torn down.
    m_intake.reset();
    tearDownSession();
}

void tst_MessageIntake::chainStopsAtFirstOutcome_data()
{
    QTest::addColumn<QString>("stops");   // the place that answers other than Continue, empty for none
    QTest::addColumn<QStringList>("ran"); // the places the message met, in order

    // Row "distribute" gives stops = "distribute" and ran = the first three names (firstChecks,
    // checkBans, distribute); later places must not run.
    const QStringList all{"firstChecks", "checkBans", "distribute", "logMessage", "processMessage"};
    // An empty stops matches no name, so every stage returns Continue and all five run.
    QTest::newRow("none stops") << QString() << all;
    for (qsizetype i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i])) << all[i] << all.first(i + 1);
}

// The places run in their order, and the first that does not let the message go on ends it.
void tst_MessageIntake::chainStopsAtFirstOutcome()
{
    QFETCH(QString, stops);
    QFETCH(QStringList, ran);

    QStringList met;
    auto outcome = [&](const char *name) {
        // Only the stage whose name equals stops answers Stop; every other stage answers Continue.
        return stops == QLatin1String(name) ? StageOutcome::Stop : StageOutcome::Continue;
    };
    FunctionStage first(noting(met, "firstChecks", outcome("firstChecks")));
    FunctionStage bans(noting(met, "checkBans", outcome("checkBans")));
    FunctionStage distribute(noting(met, "distribute", outcome("distribute")));
    FunctionStage log(noting(met, "logMessage", outcome("logMessage")));
    FunctionStage engine(noting(met, "processMessage", outcome("processMessage")));
    m_intake->setStages({.firstChecks = &first,
                         .checkBans = &bans,
                         .distribute = &distribute,
                         .logMessage = &log,
                         .processMessage = &engine});
    m_intake->receive(IncomingMessage{2, QStringLiteral("4242"), QStringLiteral("help")});
    QCOMPARE(met, ran);
    // The stages are locals whose addresses the intake holds, so they are cleared before they go
    // out of scope.
    m_intake->setStages({});
}

// The road from the intake's first check to the answer's hand-over, as the program fills
// its places: one list, in this order.
void tst_MessageIntake::wholeRoadIsOneChain()
{
    // Thirty names. The first two places come before the first checks and are not filled by this
    // test.
    const QStringList road{
        "own numbers",   "empty text",   "first checks",    "ban check",
        "distribution",  "message log",  "power commands",  "additional answers",
        "clear reply",   "anti-spam",    "mirror",          "auto-responder",
        "vote",          "weather",      "quotations",      "currency",
        "admin contact", "notepad",      "chat moderation", "chat",
        "redirect",      "sound",        "statistics",      "command base options",
        "popup",         "group answer", "common answer",   "unknown command",
        "signature",     "answer timer",
    };
    // The engine is built on a timer named as the answer sender expects.
    NamedTimer answerTimer{QLatin1String(AnswerSender::TimerName)};
    AnswerEngine engine(answerTimer, {});
    FirstChecks firstChecks(*m_session, *m_intake);
    FunctionStage distribute;
    IntakeStages stages{.firstChecks = &firstChecks, .distribute = &distribute};
    addEngineStages(stages, engine);
    m_intake->setStages(stages);
    // Only firstChecks and distribute are given here; addEngineStages fills the engine's places.
    // The chain must list them all in exactly this order.
    QCOMPARE(m_intake->chain().names(), road);
    // Every stage is there, the places left empty too.
    m_intake->setStages({});
    // With nothing set, the six places before the engine still appear by name. All the engine's
    // places show as the single entry "answer engine".
    QCOMPARE(m_intake->chain().names(), (road.first(6) << "answer engine"));
}

// The numbers the session logs in with are the bot's own until the intake goes; their
// messages meet no stage and are counted.
void tst_MessageIntake::ownNumbersNotedAndForgotten()
{
    QStringList met;
    FunctionStage engine(noting(met, "processMessage", StageOutcome::Stop));
    m_intake->setStages({.processMessage = &engine});
    QVERIFY(!OwnNumbers::isOwn(u"5151"));
    // The signal is emitted by hand; no real login takes place. The intake records the number from
    // it.
    emit m_session->loginStarted(QStringLiteral("5151"));
    QVERIFY(OwnNumbers::isOwn(u"5151"));

    m_intake->receive(IncomingMessage{1, QStringLiteral("5151"), QStringLiteral("help")});
    // The own number's message is counted and meets no stage, not even the engine that would stop
    // it.
    QCOMPARE(m_intake->ownMessagesDropped(), 1);
    QVERIFY(met.isEmpty());
    m_intake->receive(IncomingMessage{1, QStringLiteral("4242"), QStringLiteral("help")});
    QCOMPARE(met, QStringList{"processMessage"});

    // Destroying the intake removes the numbers it recorded, as the next check shows.
    m_intake.reset();
    QVERIFY(!OwnNumbers::isOwn(u"5151"));
}

// What the session reads off the wire reaches the intake it is attached to.
void tst_MessageIntake::sessionHandsMessagesOn()
{
    QList<MessageState> processed;
    FunctionStage engine([&](MessageState &state) {
        processed.append(state);
        return StageOutcome::Stop;
    });
    m_intake->setStages({.processMessage = &engine});
    // The text is sent encoded as CP1251 and must reach the stage decoded. The slot must equal the
    // first argument of dispatchFrame, 3.
    m_session->dispatchFrame(3, serverSnac(4, 7, incomingMessage("4242", Cp1251::encode(u"Привет"))));
    QCOMPARE(processed.size(), 1);
    QCOMPARE(processed.first().slot, 3);
    QCOMPARE(processed.first().senderUin, QStringLiteral("4242"));
    QCOMPARE(processed.first().messageText, QStringLiteral("Привет"));
    m_intake->setStages({});
}

// The intake is called straight from the session; a second intake on the same session and
// any listener of messageReceived() still get each message once, whichever goes first.
void tst_MessageIntake::everyReaderGetsEachMessageOnce()
{
    QStringList met;
    FunctionStage first([&](MessageState &state) {
        // Each stage answers Stop, yet the other intake still gets the message. Stopping ends only
        // its own intake's chain.
        met.append("first " + state.messageText);
        return StageOutcome::Stop;
    });
    FunctionStage second([&](MessageState &state) {
        met.append("second " + state.messageText);
        return StageOutcome::Stop;
    });
    m_intake->setStages({.processMessage = &first});
    auto other = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    other->setStages({.processMessage = &second});
    QStringList heard;
    connect(m_session.get(), &IcqSession::messageReceived, this,
            [&](const IncomingMessage &message) { heard.append(message.text); });

    m_session->dispatchFrame(2, serverSnac(4, 7, incomingMessage("4242", "one")));
    // The order between the two intakes is not fixed, so the list is sorted before comparing.
    met.sort();
    QCOMPARE(met, QStringList({"first one", "second one"}));
    // Two intakes attached to the session still let the signal's listener hear the message just
    // once.
    QCOMPARE(heard, QStringList{"one"});

    // Either intake may go first; the other keeps reading.
    m_intake.reset();
    m_session->dispatchFrame(2, serverSnac(4, 7, incomingMessage("4242", "two")));
    // With the first intake gone, only the second stage runs, once: three entries in all.
    QCOMPARE(met.last(), QStringLiteral("second two"));
    QCOMPARE(met.size(), 3);
    m_intake = std::make_unique<MessageIntake>(*m_session, programOwnNumbers());
    m_intake->setStages({.processMessage = &first});
    // This time the intake that came first is the one left, and it must still read.
    other.reset();
    m_session->dispatchFrame(2, serverSnac(4, 7, incomingMessage("4242", "three")));
    QCOMPARE(met.last(), QStringLiteral("first three"));
    QCOMPARE(met.size(), 4);
    QCOMPARE(heard, QStringList({"one", "two", "three"}));
    m_intake->setStages({});
    // The lambda captures the local list by reference, so it is disconnected before the list goes
    // away.
    disconnect(m_session.get(), &IcqSession::messageReceived, this, nullptr);
}

void tst_MessageIntake::incomingRoad_data()
{
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("text");
    // Rows built with cp() pair charset 3 with CP1251 bytes. The other two rows pair charset 2 and
    // 0 with the raw bytes their names give.
    QTest::addColumn<int>("charset");
    QTest::addColumn<QString>("reply");    // what the bot answers itself, empty for nothing
    QTest::addColumn<QString>("pipeline"); // the text the pipeline gets, empty when it gets nothing
    QTest::addColumn<bool>("logged");
    QTest::addColumn<bool>("probe");
    // A regular expression for a warning the row expects; empty when none is expected.
    QTest::addColumn<QString>("warning");

    const QString refusalText = FirstChecks::RefusalText;
    auto cp = [](const QString &text) { return Cp1251::encode(text); };
    QTest::newRow("command") << QByteArray("4242") << cp("help") << 3 << ""
                             << "help" << true << false << "";
    QTest::newRow("cyrillic") << QByteArray("4242") << cp("Привет") << 3 << ""
                              << "Привет" << true << false << "";
    // A refused last character gets FirstChecks::RefusalText as the reply, and the message is
    // neither logged nor passed on.
    QTest::newRow("ends in ё") << QByteArray("4242") << cp("ещё") << 3 << refusalText << "" << false << false
                               << "";
    QTest::newRow("ends in a line break")
        << QByteArray("4242") << cp("help\r\n") << 3 << refusalText << "" << false << false << "";
    // Only the main number's own probe counts as come back; from anyone else it is dropped.
    QTest::newRow("probe") << QByteArray("1111") << cp(FirstChecks::ProbeText) << 3 << ""
                           << "" << false << true << "";
    // The probe's text from a user or from the second login number gets no reply, reaches no stage
    // and does not count as returned.
    QTest::newRow("probe from a user") << QByteArray("4242") << cp(FirstChecks::ProbeText) << 3 << ""
                                       << "" << false << false << "";
    QTest::newRow("probe from a secondary number")
        << QByteArray("2222") << cp(FirstChecks::ProbeText) << 3 << ""
        << "" << false << false << "";
    // The lowercase command is answered before the log, so it is neither logged nor passed on. The
    // row below shows the match is case-sensitive: in capitals it goes down the pipeline.
    QTest::newRow("version") << QByteArray("4242") << cp("!версия") << 3 << "Версия от 13.11.2008"
                             << "" << false << false << "";
    QTest::newRow("version in capitals") << QByteArray("4242") << cp("!ВЕРСИЯ") << 3 << ""
                                         << "!ВЕРСИЯ" << true << false << "";
    // The test's checkBans marks sender 666 as banned and sets the reply; the intake sends it and
    // stops.
    QTest::newRow("banned") << QByteArray("666") << cp("help") << 3 << "Вы забанены"
                            << "" << false << false << "";
    QTest::newRow("taken by the distribution") << QByteArray("777") << cp("help") << 3 << ""
                                               << "" << false << false << "";
    // Empty text gets no answer, no log entry and no warning.
    QTest::newRow("empty text") << QByteArray("4242") << QByteArray() << 3 << ""
                                << "" << false << false << "";
    QTest::newRow("sender not digits") << QByteArray("..\\42") << cp("help") << 3 << ""
                                       << "" << false << false << "malformed sender";
    // Sixteen digits is refused like a sender with non-digits, with the same warning.
    QTest::newRow("sender of 16 digits") << QByteArray("1234567890123456") << cp("help") << 3 << ""
                                         << "" << false << false << "malformed sender";
    QTest::newRow("utf-16") << QByteArray("4242") << QByteArray::fromHex("041F04400438043204350442") << 2
                            << ""
                            << "Привет" << true << false << "";
    QTest::newRow("utf-8 as charset 0") << QByteArray("4242") << QString("Привет").toUtf8() << 0 << ""
                                        << "Привет" << true << false << "";
}

void tst_MessageIntake::incomingRoad()
{
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, text);
    QFETCH(int, charset);
    QFETCH(QString, reply);
    QFETCH(QString, pipeline);
    QFETCH(bool, logged);
    QFETCH(QString, warning);

    QList<MessageState> processed;
    QList<MessageState> logs;
    FunctionStage checkBans([](MessageState &state) {
        if (state.senderUin != QLatin1String("666"))
            return StageOutcome::Continue;
        state.senderBanned = true;
        state.replyText = QStringLiteral("Вы забанены");
        return StageOutcome::Stop;
    });
    FunctionStage distribute([](MessageState &state) {
        return state.senderUin != QLatin1String("777") ? StageOutcome::Continue : StageOutcome::Stop;
    });
    FunctionStage logMessage([&](MessageState &state) {
        logs.append(state);
        return StageOutcome::Continue;
    });
    FunctionStage processMessage([&](MessageState &state) {
        processed.append(state);
        return StageOutcome::Stop;
    });
    FirstChecks firstChecks(*m_session, *m_intake);
    m_intake->setStages({.firstChecks = &firstChecks,
                         .checkBans = &checkBans,
                         .distribute = &distribute,
                         .logMessage = &logMessage,
                         .processMessage = &processMessage});

    // "1111" is the number of the first login leg, which the probe row counts as the one whose
    // probe comes back. The frames are written on the second leg, whose handle bos receives.
    loginLeg(1, "1111");
    const int bos = loginLeg(2, "2222");
    sessionHello(bos);
    signOn(bos);
    // The expected warning is registered before the frames are written, since it is raised while
    // they are read.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

    // The message, then the version question of another sender: its answer marks the first as done.
    m_bos->write(bos, serverSnac(4, 7, incomingMessage(sender, text, quint16(charset))) +
                          serverSnac(4, 7, incomingMessage("99", Cp1251::encode(u"!версия"))));
    QTRY_COMPARE_WITH_TIMEOUT(sentMessages(m_bos->frames(bos)).size(), reply.isEmpty() ? 1 : 2, Timeout);

    const QList<SentMessage> sent = sentMessages(m_bos->frames(bos));
    if (!reply.isEmpty()) {
        QCOMPARE(sent.first().to, sender);
        QCOMPARE(Cp1251::decode(sent.first().text), reply);
    }
    QCOMPARE(sent.last().to, QByteArray("99"));
    QCOMPARE(Cp1251::decode(sent.last().text), QStringLiteral("Версия от 13.11.2008"));

    // The stages only record; they never send. The probe state is checked through probeReturned()
    // below.
    QCOMPARE(processed.size(), pipeline.isEmpty() ? 0 : 1);
    if (!pipeline.isEmpty()) {
        QCOMPARE(processed.first().senderUin, QString::fromLatin1(sender));
        QCOMPARE(processed.first().messageText, pipeline);
        // Slot 2 is the leg the frames were written on, passed as loginLeg's first argument.
        QCOMPARE(processed.first().slot, 2);
    }
    // The version question from 99 is answered before the log stage, so at most the row's own
    // message is logged.
    QCOMPARE(logs.size(), logged ? 1 : 0);
    // The "probe" column is read here by QTEST, which is why no QFETCH above takes it.
    QTEST(m_intake->probeReturned(), "probe");
}

QTEST_GUILESS_MAIN(tst_MessageIntake)
#include "tst_messageintake.moc"
