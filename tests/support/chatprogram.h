#pragma once

// The whole program with the chat on, over the local OSCAR server: the main bot and two
// secondary bots, users who meet the main bot and are handed to a secondary one, the bot
// logged in by the operator through the login window. Boxes and sounds are recorded and
// the clock stands at 11.12.2026 12:00. Header only: a test that includes it links
// Korvane::MainWindowUi and Korvane::OscarServer.

#include "app/botapplication.h"
#include "app/exitsequence.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatswitchfile.h"
#include "chat/chattexts.h"
#include "connection/distribution.h"
#include "connectionwindows/login_window.h"
#include "core/clock.h"
#include "core/linetexts.h"
#include "core/namedtimer.h"
#include "files/automessages.h"
#include "files/distributionlist.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingsound.h"
#include "session/icqsession.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/namedtimers.h"
#include "support/onlinebot.h"
#include "support/programhome.h"
#include "tools/server/oscarserver.h"

#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// One command record as the command base files hold it.
inline QString commandRecord(const QString &name, const QString &body)
{
    return QStringLiteral("Команда: ") + name + CrLf + QStringLiteral("Действие: ") + body + CrLf +
           QStringLiteral("====") + CrLf;
}

// The numbers n in the order "<word> n" stands in the texts, each text's in order.
inline QList<int> numbered(const QStringList &texts, const QString &word)
{
    QList<int> numbers;
    const QRegularExpression pattern(word + QStringLiteral(" (\\d+)\\b"));
    for (const QString &text : texts) {
        for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
            numbers.append(match.captured(1).toInt());
    }
    return numbers;
}

// One auto-message of 8 MB in one line, due at every `period`-th tick of its timer.
inline bool writeHugeAutoMessage(const QString &period)
{
    QString huge;
    huge.reserve(8 * 1024 * 1024 + 16);
    while (huge.size() < 8 * 1024 * 1024)
        huge.append(QStringLiteral("огромная строка "));
    return bool(TextFile::writeLines(AutoMessages::FilePath,
                                     {period, QStringLiteral(" 0 "), huge + QStringLiteral("&^+&&^=")}));
}

class ChatProgram
{
public:
    static constexpr int Timeout = 20000;
    static inline const QString Bot = QStringLiteral("111111");
    static inline const QString BotPassword = QStringLiteral("botpass");
    static inline const QString First = QStringLiteral("222222");
    static inline const QString Second = QStringLiteral("333333");
    static inline const QStringList Secondaries = {First, Second};

    // A fresh program folder and the server with the three bots' accounts: the first
    // secondary bot takes one more user, the second the rest. The chat is on, delivered
    // every second, with the nick prefix, join and leave notices and the member list.
    // The caller checks QTest::currentTestFailed().
    void setUp()
    {
        m_dir = std::make_unique<ProgramHome>();
        QVERIFY(m_dir->isValid());
        m_dialogs.shown.clear();
        Dialogs::setInstance(&m_dialogs);
        Sound::setInstance(&m_sound);
        m_clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
        Clock::setInstance(&m_clock);

        m_server = std::make_unique<OscarServer>();
        m_server->addAccount(Bot, BotPassword.toLatin1());
        m_server->addAccount(First, "first");
        m_server->addAccount(Second, "second");
        QVERIFY2(m_server->listen(QHostAddress::LocalHost), qPrintable(m_server->errorString()));
        QVERIFY(
            TextFile::writeLines(DistributionList::FilePath, {QStringLiteral("2 %1 first 9").arg(First),
                                                              QStringLiteral("3 %1 second 0").arg(Second)}));
        QVERIFY(TextFile::writeLines(GeneralSettings::FilePath,
                                     {QStringLiteral("Server=127.0.0.1"),
                                      QStringLiteral("Port=%1").arg(m_server->loginPort()),
                                      QStringLiteral("PlaySounds=0")}));
        QVERIFY(ChatSwitch::write(true, QStringLiteral("1")));
        QVERIFY(ChatOptions::write({false, false, false, true, true, true, false, true, false, false, true}));
    }

    // No secondary bots: the main bot serves every user itself (serveDirectly() then names
    // it as the user's bot). Between setUp() and start().
    void withoutSecondaryBots()
    {
        m_secondaries = false;
        QVERIFY(TextFile::writeLines(DistributionList::FilePath, {}));
    }
    void serveDirectly(const QString &uin) { m_botOf.insert(uin, Bot); }

    // The program starts and the operator logs the main bot in; the secondary bots follow.
    void start()
    {
        m_bot = std::make_unique<BotApplication>();
        m_bot->start();
        QWidget *login = m_bot->mainWindow().findWindow(QLatin1String(LoginWindow::RosterKey));
        QVERIFY(login);
        QTest::keyClicks(control<QLineEdit>(login, LoginWindow::Controls::NumberEdit), Bot);
        QTest::keyClicks(control<QLineEdit>(login, LoginWindow::Controls::PasswordEdit), BotPassword);
        QTest::mouseClick(control<QPushButton>(login, LoginWindow::Controls::LoginButton), Qt::LeftButton);
        if (!m_secondaries) {
            QTRY_VERIFY_WITH_TIMEOUT(m_server->isOnline(Bot) && m_bot->session().isSignedOn(1), Timeout);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server->isOnline(Bot) && m_server->isOnline(First) && m_server->isOnline(Second), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_bot->session().isSignedOn(3), Timeout);
    }

    // The user writes to the main bot, which hands him over to a secondary bot
    // (botOf() then names it).
    void meetBot(const QString &uin)
    {
        auto assignedBy = [this, &uin](const QString &bot) {
            return textsSent(*m_server, bot, uin).contains(BotDistribution::AssignedText);
        };
        QVERIFY(m_server->injectText(uin, Bot, QStringLiteral("привет")));
        QTRY_VERIFY_WITH_TIMEOUT(assignedBy(First) || assignedBy(Second), Timeout);
        m_botOf.insert(uin, assignedBy(First) ? First : Second);
    }
    QString botOf(const QString &uin) const { return m_botOf.value(uin); }

    // The program under the rate class real ICQ servers hold ordinary messages to, with
    // the users met; without secondary bots the main bot serves them.
    void startRated(const QStringList &users, bool secondaries = true)
    {
        m_server->setRateLimit(RateLimit{});
        if (!secondaries)
            withoutSecondaryBots();
        start();
        if (QTest::currentTestFailed())
            return;
        for (const QString &uin : users) {
            if (!secondaries) {
                serveDirectly(uin);
                continue;
            }
            meetBot(uin);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // What the user's bot sent him, whether any of it holds the text; the user writes to it.
    QStringList received(const QString &uin) const { return textsSent(*m_server, botOf(uin), uin); }
    bool got(const QString &uin, const QString &text) const
    {
        for (const QString &message : received(uin)) {
            if (message.contains(text))
                return true;
        }
        return false;
    }
    void say(const QString &uin, const QString &text)
    {
        QVERIFY(m_server->injectText(uin, botOf(uin), text));
    }

    // The lines "строка 1" to "строка <count>" go to the chat one every 1.5 s of the
    // program's time, line n
    // from writerOf(n); written counts them.
    struct LineWriter
    {
        QTimer timer;
        int written = 0;
    };
    void startLines(LineWriter &writer, int count, const std::function<QString(int)> &writerOf)
    {
        writer.timer.setInterval(TimeScale::machineMs(1500));
        QObject::connect(&writer.timer, &QTimer::timeout, &writer.timer, [this, &writer, count, writerOf] {
            ++writer.written;
            say(writerOf(writer.written), QStringLiteral("строка %1").arg(writer.written));
            if (writer.written == count)
                writer.timer.stop();
        });
        writer.timer.start();
    }

    // Every member hears the lines 1 to count once each, in order.
    void everyMemberHears(const QStringList &members, int count, int timeoutMs)
    {
        QList<int> all;
        for (int line = 1; line <= count; ++line)
            all.append(line);
        for (const QString &member : members)
            QTRY_COMPARE_WITH_TIMEOUT(numbered(received(member), QStringLiteral("строка")), all, timeoutMs);
    }

    // Each user joins the chat as Ник1, Ник2, ... in turn.
    void registerMembers(const QStringList &uins)
    {
        for (qsizetype n = 0; n < uins.size(); ++n) {
            say(uins.at(n), QStringLiteral("!рег Ник%1").arg(n + 1));
            QTRY_VERIFY_WITH_TIMEOUT(got(uins.at(n), ChatTexts::RegisteredLines.first()), Timeout);
        }
    }

    // The operator ends the program (its exit sequence) and starts it again on the same
    // folder, and logs the main bot in again.
    void restart()
    {
        m_bot->exitSequence().setEndProgram([] {});
        m_bot->exitSequence().run();
        m_bot.reset();
        start();
    }

    // The program goes first, then the server, the fakes and the folder.
    void tearDown()
    {
        m_bot.reset();
        m_server.reset();
        Clock::setInstance(nullptr);
        Sound::setInstance(nullptr);
        Dialogs::setInstance(nullptr);
        m_dir.reset();
        m_botOf.clear();
        m_secondaries = true;
    }

    ProgramHome &home() { return *m_dir; }
    OscarServer &server() { return *m_server; }
    const OscarServer &server() const { return *m_server; }
    BotApplication &bot() { return *m_bot; }
    FixedClock &clock() { return m_clock; }
    NamedTimer *timer(const char *name) const
    {
        return TestTimers::named(m_bot->mainWindow().timers(), QString::fromLatin1(name));
    }

private:
    std::unique_ptr<ProgramHome> m_dir;
    RecordingDialogs m_dialogs;
    RecordingSound m_sound;
    FixedClock m_clock;
    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<BotApplication> m_bot;
    QHash<QString, QString> m_botOf;
    bool m_secondaries = true;
};
