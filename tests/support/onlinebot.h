#pragma once

#include "connection/sessionfiles.h"
#include "core/clock.h"
#include "core/namedtimer.h"
#include "engine/answerengine.h"
#include "engine/answersender.h"
#include "engine/intakestages.h"
#include "pipeline/firstchecks.h"
#include "pipeline/messageintake.h"
#include "platform/recordingdialogs.h"
#include "session/icqsession.h"
#include "support/installed.h"
#include "support/programhome.h"
#include "tools/server/oscarserver.h"

#include <QDateTime>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The texts `from` sent to `to` through the local server, decoded from Windows-1251,
// oldest first.
QStringList textsSent(const OscarServer &server, const QString &from, const QString &to);

// The local OSCAR server on an ephemeral port of 127.0.0.1 with the bot's account, and
// the bot's session that logs in to it as the main bot (slot 1), with the intake that
// takes its messages. A test sets the intake's stages between the constructor and
// logIn(), then plays users who write to the bot: ask() sends a text and waits for the
// answer, sentTo() reads what the bot sent to a number.
class OnlineBot
{
public:
    static inline const QString DefaultUin = QStringLiteral("111111");
    static inline const QByteArray DefaultPassword = "botpass";
    static constexpr int DefaultTimeoutMs = 30000;

    explicit OnlineBot(const QString &uin = DefaultUin, const QByteArray &password = DefaultPassword);
    OnlineBot(const OnlineBot &) = delete;
    OnlineBot &operator=(const OnlineBot &) = delete;

    // True when the server listens; its error text otherwise goes to errorString().
    bool isListening() const { return m_server->isListening(); }
    QString errorString() const { return m_server->errorString(); }

    OscarServer &server() { return *m_server; }
    const OscarServer &server() const { return *m_server; }
    IcqSession &session() { return *m_session; }
    MessageIntake &intake() { return *m_intake; }
    QString uin() const { return m_uin; }

    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // Starts the log-in and waits until the server has the bot online.
    bool logIn();

    // What the bot sent to the number, decoded, oldest first.
    QStringList sentTo(const QString &uin) const;
    // Sends text from the number and waits for the bot's next message to it: that
    // message, or "<not injected>" / "<no answer>".
    QString ask(const QString &from, const QString &text);

private:
    QString m_uin;
    QByteArray m_password;
    int m_timeoutMs = DefaultTimeoutMs;
    std::unique_ptr<OscarServer> m_server;
    // Declared after the server: it goes first, so nothing reaches a server being torn down.
    SessionFiles m_sessionFiles;
    std::unique_ptr<IcqSession> m_session;
    std::unique_ptr<MessageIntake> m_intake;
};

// What the online tests of one bot set up in init() and drop in cleanup(): a fresh
// program folder, then the local server and the bot's session (gone first). Asked for,
// the clock stands at the time the fixture was made and the boxes are recorded; both are
// installed only while the fixture lives, whatever the test's outcome.
class OnlineBotFixture
{
public:
    enum Double {
        None = 0x0,
        StandingClock = 0x1,
        RecordedBoxes = 0x2,
    };

    explicit OnlineBotFixture(int doubles = None)
    {
        if (doubles & StandingClock)
            m_clockInstalled.emplace(clock);
        if (doubles & RecordedBoxes)
            m_dialogsInstalled.emplace(dialogs);
        bot = std::make_unique<OnlineBot>();
    }
    ~OnlineBotFixture() { bot.reset(); }
    OnlineBotFixture(const OnlineBotFixture &) = delete;
    OnlineBotFixture &operator=(const OnlineBotFixture &) = delete;

    ProgramHome home;
    FixedClock clock{QDateTime::currentDateTime()};
    RecordingDialogs dialogs;

private:
    std::optional<Installed<Clock>> m_clockInstalled;
    std::optional<Installed<Dialogs>> m_dialogsInstalled;

public:
    std::unique_ptr<OnlineBot> bot;
};

// The answer engine on a bot's session, its answers sent through the session, with the
// answer timer given or its own "Timer1". wire() puts it into the bot's intake as the main
// window does: the first checks (unless asked not to), then the engine's stages; it is
// taken out again when the engine goes, which must be before the bot.
class BotEngine
{
public:
    explicit BotEngine(OnlineBot &bot, NamedTimer *answerTimer = nullptr)
        : m_ownTimer(answerTimer ? nullptr
                                 : std::make_unique<NamedTimer>(QString::fromLatin1(AnswerSender::TimerName)))
        , answerTimer(answerTimer ? *answerTimer : *m_ownTimer)
        , send([session = &bot.session()](int slot, const QString &txt, const QString &to) {
            return session->sendMessageOn(slot, txt, to);
        })
        , engine(this->answerTimer, send)
    {}

    enum class FirstChecks {
        On,
        Off,
    };
    void wire(OnlineBot &bot, FirstChecks firstChecks = FirstChecks::On)
    {
        IntakeStages stages;
        addEngineStages(stages, engine);
        if (firstChecks == FirstChecks::On) {
            m_firstChecks = std::make_unique<::FirstChecks>(bot.session(), bot.intake());
            stages.firstChecks = m_firstChecks.get();
        }
        bot.intake().setStages(stages);
        m_wired = &bot;
    }
    // Takes the stages out of the bot it was wired to, which must still be there.
    ~BotEngine()
    {
        if (m_wired)
            m_wired->intake().setStages({});
    }
    BotEngine(const BotEngine &) = delete;
    BotEngine &operator=(const BotEngine &) = delete;

private:
    std::unique_ptr<NamedTimer> m_ownTimer;
    std::unique_ptr<::FirstChecks> m_firstChecks;
    OnlineBot *m_wired = nullptr;

public:
    NamedTimer &answerTimer;
    SendFunction send;
    AnswerEngine engine;
};
