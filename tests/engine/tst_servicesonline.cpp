// The built-in services behind a real session on the local OSCAR server: users write to
// the main bot and get the services' answers over the wire.
#include "engine/answersender.h"
#include "engine/messagepopup.h"
#include "support/enginefixture.h"
#include "support/mustwrite.h"

#include "commands/commandbase.h"
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "engine/additionalanswers.h"
#include "engine/admincontact.h"
#include "engine/antispam.h"
#include "engine/bancheck.h"
#include "engine/intakestages.h"
#include "engine/notepad.h"
#include "engine/services.h"
#include "engine/vote.h"
#include "enginewindows/message_popup_window.h"
#include "files/distributionlist.h"
#include "pipeline/firstchecks.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingpower.h"
#include "platform/recordingsound.h"
#include "records/messagerecords.h"
#include "storage/generalsettings.h"
#include "support/controls.h"
#include "support/installed.h"
#include "support/namedtimers.h"
#include "support/onlinebot.h"
#include "support/programhome.h"

#include <QLabel>
#include <QTest>

namespace {

// Runs the built-in services end to end over a real session on the local OSCAR server. Each test
// writes the command, settings and list files a service reads, injects messages from user numbers,
// and then checks three things: what the bot sends back, which files change, and what the sound,
// power and dialog recorders saw. init builds a fresh server fixture, timer registry, popup
// window, engine and service stages for every test, wiring them in the main window's order before
// logging in. cleanup destroys the engine first and the server fixture last.
constexpr int Timeout = OnlineBot::DefaultTimeoutMs;
const QString Bot = OnlineBot::DefaultUin;
// User and Other are two plain user numbers; tests compare them to show that per-number state
// (notes, votes, anti-spam passes) stays apart.
const QString User = QStringLiteral("424242");
const QString Other = QStringLiteral("535353");
const QString Admin = QStringLiteral("777");
// Path of the common command group, which holds the commands that any number without its own group
// is answered from.
const QString Common = QStringLiteral("\\Команды\\Общая.txt");
// The command base's reply to text it does not know; tests expect it to show that a switched-off
// or refused service let the message fall through.
const QString Unknown = QStringLiteral("Извините, но такой команды нет. Обратитесь к администратору.");

} // namespace

// Each private slot is one Qt Test case, with init and cleanup run around every one of them.
class tst_ServicesOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addedAnswerIsPicked();
    void notepadWrittenAndRead();
    void adminContactBothWays();
    void voteCastOnceAndCounted();
    void antiSpamBeforeAnswers();
    void switchesOff();
    void popupShowsAndHides();
    void soundsPlayed();
    void powerOffFromAdminOnly();
    void ownNumbersGetNothing_data();
    void ownNumbersGetNothing();
    void addWaitsForTheAntiSpamAnswer_data();
    void addWaitsForTheAntiSpamAnswer();
    void addPastTheBoundAnswered();

private:
    // The sound and power recorders are plain members that outlive single tests, so init clears
    // what they recorded before each case.
    RecordingSound m_sound;
    RecordingPower m_power;
    // Owns the server, the bot, its home folder and the recorded dialogs; it is created first and
    // destroyed last.
    std::unique_ptr<OnlineBotFixture> m_online;
    std::unique_ptr<TimerRegistry> m_timers;
    std::unique_ptr<MessagePopupWindow> m_popup;
    std::unique_ptr<BotEngine> m_engine;
    std::unique_ptr<BuiltInServices> m_services;
};

void tst_ServicesOnline::init()
{
    // RecordedBoxes lets tests read the dialogs services show through m_online->dialogs, as
    // powerOffFromAdminOnly does.
    m_online =
        std::make_unique<OnlineBotFixture>(OnlineBotFixture::StandingClock | OnlineBotFixture::RecordedBoxes);
    QVERIFY(m_online->home.isValid());
    m_sound.played.clear();
    m_power.requests.clear();
    // A bot that is not listening cannot receive injected messages, so the error string is printed
    // to explain the failure.
    QVERIFY2(m_online->bot->isListening(), qPrintable(m_online->bot->errorString()));

    m_timers = std::make_unique<TimerRegistry>();
    // The answer timer is registered under the name the answer sender looks up, with interval 0,
    // and handed to the engine that paces outgoing answers.
    NamedTimer *timer1 = m_timers->add(QLatin1String(AnswerSender::TimerName), 0);
    m_popup = std::make_unique<MessagePopupWindow>();
    m_engine = std::make_unique<BotEngine>(*m_online->bot, timer1);

    // The wiring the main window does.
    EngineStages engineStages;
    // Every service shares the engine's sender, the two recorders, the timer registry and the
    // popup; the last three context members are left default.
    ServiceContext context{m_engine->send, &m_sound, &m_power, m_timers.get(), m_popup.get(), {}, {}, {}};
    // The returned object owns the installed services and is kept in m_services so they live as
    // long as the engine whose stages point into them.
    m_services = installServiceStages(engineStages, context);
    // Stages are set and signals wired before logIn, so the very first message already passes
    // through every service stage.
    m_engine->engine.setStages(engineStages);
    m_engine->wire(*m_online->bot);

    QVERIFY(m_online->bot->logIn());
}

void tst_ServicesOnline::cleanup()
{
    // The engine goes first so it stops feeding messages into services, popup and timers that are
    // about to be destroyed.
    m_engine.reset();
    m_services.reset();
    m_popup.reset();
    m_timers.reset();
    m_online.reset();
}

void tst_ServicesOnline::addedAnswerIsPicked()
{
    // Maps User to the group named in this line, so User's commands are read from that group's
    // file and not from the common one.
    mustWrite(
        TextFile::writeAll(QStringLiteral("\\Группы\\Номера.txt"), User + QStringLiteral(":Друзья\r\n")));
    const QString group = QStringLiteral("\\Команды\\Друзья.txt");
    // A longer name first: only the whole name line counts.
    mustWrite(TextFile::writeAll(
        group, rec("шуткадня", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nдлинная\r\n#") +
                   rec("шутка", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nстарая\r\n#")));
    // The list entry names the group and command whose answers "!add" may extend; commands missing
    // from it take no additions.
    mustWrite(TextFile::writeAll(AdditionalAnswers::ListPath, QStringLiteral("Друзья шутка\r\n")));

    // Snapshot taken so the test can prove "!add" left the group file byte for byte as it was.
    const QString groupBefore = TextFile::readAll(group);
    // Injected rather than asked, because "!add" sends no reply and ask would wait for one.
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!add шутка новая шутка")));
    // Appended to the command's added answers; the command file stays as it was.
    const QString added = CommandBase::addedAnswersPath(QStringLiteral("Друзья"), QStringLiteral("шутка"));
    // The added text lands in the command's own added-answers file, closed by a "#" line like the
    // records in command files.
    QTRY_COMPARE_WITH_TIMEOUT(TextFile::readAll(added), QStringLiteral("новая шутка\r\n#\r\n"), Timeout);
    QCOMPARE(TextFile::readAll(group), groupBefore);

    // The second answer of two: the scripted pick index 1.
    ScriptedRandom random;
    random.queue(1);
    {
        // The scripted random is installed only for this scope, so just this ask draws from its
        // queue.
        const Installed<Random> installRandom(random);
        QCOMPARE(m_online->bot->ask(User, QStringLiteral("шутка")), QStringLiteral("новая шутка"));
    }
    // "!add" itself was never answered.
    QCOMPARE(m_online->bot->sentTo(User).size(), 1);
}

void tst_ServicesOnline::notepadWrittenAndRead()
{
    // The first line of the switch file turns the notepad on; the spaces around the digit are
    // accepted.
    mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    // Reading before any note exists gives the fixed no-note text rather than an empty answer.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!блокнот")), Notepad::NoNoteText);
    // Command words match without regard to case; everything after the command's first line is
    // stored as the note.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nкупить хлеба\r\nи молока")),
             Notepad::CreatedText);
    // The stored note comes back with a CRLF added after its last line.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!БЛОКНОТ")),
             QStringLiteral("купить хлеба\r\nи молока\r\n"));
    // A second write replaces the note instead of appending to it, and is acknowledged with the
    // changed text.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!блокнот_запись\r\nвторая")), Notepad::ChangedText);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!Блокнот")), QStringLiteral("вторая\r\n"));
    // Notes are kept per number, so Other's first write counts as creation even though User
    // already has a note.
    QCOMPARE(m_online->bot->ask(Other, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nсвоя")), Notepad::CreatedText);
    // Each number enters the list once, in order of its first note; User's rewrite added no second
    // line.
    QCOMPARE(TextFile::readAll(Notepad::ListPath), User + CrLf + Other + CrLf);
    QCOMPARE(TextFile::readAll(QStringLiteral("\\Блокноты\\") + Other + QStringLiteral(".txt")),
             QStringLiteral("своя\r\n"));
}

void tst_ServicesOnline::adminContactBothWays()
{
    // First line is the on/off switch, second the administrator's number that forwarded messages
    // go to.
    mustWrite(TextFile::writeAll(AdminContact::SettingsPath, QStringLiteral(" 1 \r\n") + Admin + CrLf));
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));

    // Injected because the sender gets no reply; the only effect is the message forwarded to
    // Admin.
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!админ помогите\r\nпожалуйста")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Admin).size(), 1, Timeout);
    QCOMPARE(m_online->bot->sentTo(Admin).constFirst(),
             AdminContact::forwardedText(User, QStringLiteral("помогите\r\nпожалуйста")));
    // The literal pins the format: a header, the sender's number, and the text with its
    // continuation lines indented by four spaces.
    QCOMPARE(m_online->bot->sentTo(Admin).constFirst(),
             QStringLiteral("Использована функция 'Связь с админом'\r\nПользователь: 424242\r\nПрислал "
                            "вам:помогите\r\n    пожалуйста"));

    // The relay's first line is the command, the second the target number, and the rest the text
    // to pass on.
    QVERIFY(m_online->bot->server().injectText(
        Admin, Bot, QStringLiteral("!пользователь\r\n") + User + QStringLiteral("\r\nответ\r\nадмина")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User).size(), 1, Timeout);
    // The target receives the relayed text as written, without the header or indentation used when
    // forwarding to Admin.
    QCOMPARE(m_online->bot->sentTo(User).constFirst(), QStringLiteral("ответ\r\nадмина"));

    // Anyone else's relay is an ordinary message, answered by the command base.
    QCOMPARE(m_online->bot->ask(Other,
                                QStringLiteral("!ПОЛЬЗОВАТЕЛЬ\r\n") + User + QStringLiteral("\r\nподделка")),
             Unknown);
    // Still one message, so the forged relay delivered nothing to User.
    QCOMPARE(m_online->bot->sentTo(User).size(), 1);
    // The administrator's own messages still go on as usual afterwards.
    QCOMPARE(m_online->bot->ask(Admin, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    // Two messages to Admin: the forwarded one and the greeting answer.
    QCOMPARE(m_online->bot->sentTo(Admin).size(), 2);
}

void tst_ServicesOnline::voteCastOnceAndCounted()
{
    // The definition line holds the question followed by the options, each separated by ":^:".
    mustWrite(TextFile::writeAll(Vote::DefinitionPath, QStringLiteral("Какой цвет?:^:Красный:^:Синий\r\n")));
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    // The vote prompt: question, blank line, option list, blank line, then the cancel hint.
    const QString voteText =
        QStringLiteral("Какой цвет?\r\n\r\nВарианты:\r\nКрасный\r\nСиний\r\n\r\n") + Vote::CancelHint;

    QCOMPARE(m_online->bot->ask(User, QStringLiteral("голосование")), voteText);
    // While a number's vote is open, text that is not an option gets the no-such-option reply
    // instead of reaching the command base.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), Vote::NoSuchOptionText);
    // Options match without regard to case, and the vote is stored in upper case as the results
    // file shows.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("синий")), Vote::ThanksText);
    // Once voted, the number is never asked again.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("ГОЛОСОВАНИЕ")), Unknown);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    QCOMPARE(TextFile::readAll(Vote::ResultsPath), QStringLiteral("СИНИЙ\r\n"));
    QCOMPARE(TextFile::readAll(Vote::VotersPath), User + CrLf);

    // A number that is part of a voter's number still votes.
    const QString part = User.left(3);
    QCOMPARE(m_online->bot->ask(part, QStringLiteral("ГОЛОСОВАНИЕ")), voteText);
    // Cancelling closes the open vote without a result, and the keyword then asks again.
    QCOMPARE(m_online->bot->ask(part, QStringLiteral("!отмена голосования")), Vote::CancelledText);
    QCOMPARE(m_online->bot->ask(part, QStringLiteral("ГОЛОСОВАНИЕ")), voteText);
    QCOMPARE(m_online->bot->ask(part, QStringLiteral("Красный")), Vote::ThanksText);
    // Each cast vote appends one line to the results in the order votes arrive.
    QCOMPARE(TextFile::readAll(Vote::ResultsPath), QStringLiteral("СИНИЙ\r\nКРАСНЫЙ\r\n"));
}

void tst_ServicesOnline::antiSpamBeforeAnswers()
{
    // As the anti-spam window writes it with its first texts.
    mustWrite(TextFile::writeAll(
        AntiSpam::SettingsPath,
        QStringLiteral(" 1 \r\n---\r\nДвижок какой компании использует этот бот?\r\n\r\n---\r\n"
                       "Plumwerk\r\n\r\n---\r\nВы прошли защиту на спам.\r\nТеперь Вы можете "
                       "воспользоваться услугами бота.\r\n\r\n")));
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    // The question as the service sends it, with its trailing CRLF from the settings file.
    const QString question = QStringLiteral("Движок какой компании использует этот бот?\r\n");

    // A number's first message is never checked as an answer, even when correct; it is only asked
    // the question, followed by the not-handled notice.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("Plumwerk")),
             question + CrLf + CrLf + AntiSpam::NotHandledText);
    // Answers are compared with case kept, so the lower-case form counts as wrong and the question
    // is repeated after the wrong-answer text.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("plumwerk")), AntiSpam::WrongAnswerText + question);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("Plumwerk")),
             QStringLiteral(
                 "Вы прошли защиту на спам.\r\nТеперь Вы можете воспользоваться услугами бота.\r\n\r\n"));
    // Once passed, the number's messages reach the command base as usual.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    QCOMPARE(m_online->bot->ask(Other, QStringLiteral("привет")),
             question + CrLf + CrLf + AntiSpam::NotHandledText);
    // Every asked number is listed once; only User is in the passed list, since Other has not
    // answered yet.
    QCOMPARE(TextFile::readAll(AntiSpam::AskedPath), User + CrLf + Other + CrLf);
    QCOMPARE(TextFile::readAll(AntiSpam::PassedPath), User + CrLf);
}

void tst_ServicesOnline::switchesOff()
{
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    // A first line of " 0 " switches administrator contact off even though an administrator number
    // is given.
    mustWrite(TextFile::writeAll(AdminContact::SettingsPath, QStringLiteral(" 0 \r\n") + Admin + CrLf));
    mustWrite(TextFile::writeAll(AntiSpam::SettingsPath,
                                 QStringLiteral(" 0 \r\n---\r\nВопрос\r\n---\r\nответ\r\n---\r\nда\r\n")));
    // No notepad switch file, no vote definition.

    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!БЛОКНОТ")), Unknown);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nтекст")), Unknown);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!АДМИН привет")), Unknown);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("ГОЛОСОВАНИЕ")), Unknown);
    QVERIFY(m_online->bot->sentTo(Admin).isEmpty());
    // With anti-spam off, no number is asked, so its asked list is never even created.
    QVERIFY(!TextFile::exists(AntiSpam::AskedPath));
    // A notepad that is off creates no notes folder.
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Блокноты")));
}

void tst_ServicesOnline::popupShowsAndHides()
{
    // Turns the message popup on and sets MessageTime to 300, which becomes the popup timer's
    // interval below.
    QVERIFY(GeneralSettings::mergeSettings({{GeneralSettings::Key::Message, "1"},
                                            {GeneralSettings::Key::MessageUP, "1"},
                                            {GeneralSettings::Key::MessageTime, "300"}})
                .ok);
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
    // The popup appears once the injected message is handled; waiting covers the trip through the
    // server.
    QTRY_VERIFY_WITH_TIMEOUT(m_popup->isVisible(), Timeout);
    QCOMPARE(control<QLabel>(m_popup.get(), MessagePopupWindow::Controls::SenderLabel)->text(),
             QStringLiteral("От кого : ") + User);
    QCOMPARE(control<QLabel>(m_popup.get(), MessagePopupWindow::Controls::MessageLabel)->text(),
             QStringLiteral("Сообщение : привет"));
    // The popup stays on top without taking focus from the operator's window, and is a top-level
    // window of its own.
    QVERIFY(m_popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(m_popup->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(m_popup->isWindow());
    // The popup timer hides the window again; afterwards the timer is stopped and keeps the 300
    // taken from MessageTime.
    QTRY_VERIFY_WITH_TIMEOUT(!m_popup->isVisible(), Timeout);
    QVERIFY(!TestTimers::named(*m_timers, QLatin1String(MessagePopup::TimerName))->isEnabled());
    QCOMPARE(TestTimers::named(*m_timers, QLatin1String(MessagePopup::TimerName))->interval(), 300);
}

void tst_ServicesOnline::soundsPlayed()
{
    // With PlaySounds "0" and the two other sound settings empty, an incoming message plays the
    // message sound from the program's Sounds folder.
    QVERIFY(GeneralSettings::mergeSettings({{GeneralSettings::Key::PlaySounds, "0"},
                                            {GeneralSettings::Key::PlaySoundsOpov, ""},
                                            {GeneralSettings::Key::PlaySoundsHello, ""}})
                .ok);
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    QCOMPARE(m_sound.played, QStringList{ProgramFolder::path(QStringLiteral("\\Sounds\\sndMsg.wav"))});

    // After PlaySounds changes to "1", the next message adds nothing to the recorded sounds.
    QVERIFY(GeneralSettings::mergeSettings({{GeneralSettings::Key::PlaySounds, "1"}}).ok);
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("привет")), QStringLiteral("Здравствуй!"));
    QCOMPARE(m_sound.played.size(), 1);
}

void tst_ServicesOnline::powerOffFromAdminOnly()
{
    // The administrator settings file names Admin on its first line; only that number may power
    // the machine off.
    mustWrite(TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"), Admin + CrLf + CrLf));
    // Any other number's power command is unknown text, and no request reaches the power recorder.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!выключить")), Unknown);
    QVERIFY(m_power.requests.isEmpty());

    // Injected because a successful request sends the administrator no text at all.
    QVERIFY(m_online->bot->server().injectText(Admin, Bot, QStringLiteral("!выключить")));
    QTRY_COMPARE_WITH_TIMEOUT(m_power.requests.size(), 1, Timeout);
    QCOMPARE(m_power.requests.constFirst(), RecordingPower::Request::PowerOff);
    QVERIFY(m_online->bot->sentTo(Admin).isEmpty());

    // logind refuses later: the operator sees a box that does not wait, the administrator a text.
    Q_EMIT m_power.requestFailed(QStringLiteral("Access denied"));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Admin).size(), 1, Timeout);
    // The administrator's text ends with the reason passed to the failure signal.
    QCOMPARE(m_online->bot->sentTo(Admin).constFirst(),
             QStringLiteral("Не удалось выключить компьютер. Access denied"));
    QCOMPARE(m_online->dialogs.shown.size(), 1);
    QCOMPARE(m_online->dialogs.shown.constFirst().kind, RecordingDialogs::Kind::Notify);

    // The restart command goes through the same recorder as a Reboot request.
    QVERIFY(m_online->bot->server().injectText(Admin, Bot, QStringLiteral("!перезагрузить")));
    QTRY_COMPARE_WITH_TIMEOUT(m_power.requests.size(), 2, Timeout);
    QCOMPARE(m_power.requests.constLast(), RecordingPower::Request::Reboot);
}

void tst_ServicesOnline::ownNumbersGetNothing_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("files");
    QTest::addColumn<bool>("probe");

    // A second bot number, listed in the distribution list so the engine counts it among its own
    // numbers.
    const QString secondary = QStringLiteral("222222");
    const QVariantMap bots{{DistributionList::FilePath, QStringLiteral("2 222222 secret 0\r\n")}};
    QVariantMap none;
    QTest::newRow("main number") << Bot << "привет" << none << false;
    // A leading zero does not hide the main number; the test expects it to be treated as one of
    // the bot's own numbers.
    QTest::newRow("main number, leading zero") << "0" + Bot << "привет" << none << false;
    QTest::newRow("main number, refused last character") << Bot << "привет\t" << none << false;
    QTest::newRow("secondary number") << secondary << "привет" << bots << false;
    // Only this row sends the probe text, so only here must the intake report the probe as
    // returned.
    QTest::newRow("probe") << Bot << FirstChecks::ProbeText << none << true;
    // Files edited by hand to name a bot number: nothing is forwarded there.
    QTest::newRow("redirect to the main number")
        << User << "привет"
        << QVariantMap{{QStringLiteral("\\Подпрограммы\\Редикет.txt"), Bot + "\r\n 1 \r\n"}} << false;
    QTest::newRow("forward-only redirect to a secondary number")
        << User << "привет"
        << QVariantMap{{DistributionList::FilePath, bots.first()},
                       {QStringLiteral("\\Подпрограммы\\Редикет.txt"), secondary + "\r\n 2 \r\n"}}
        << false;
    QTest::newRow("administrator contact to the main number")
        << User << "!АДМИН помогите"
        << QVariantMap{{QStringLiteral("\\Подпрограммы\\Связь с админом.txt"), " 1 \r\n" + Bot + "\r\n"}}
        << false;
    QTest::newRow("relay to a secondary number")
        << User << "!ПОЛЬЗОВАТЕЛЬ\r\n" + secondary + "\r\nпривет"
        << QVariantMap{{DistributionList::FilePath, bots.first()},
                       {QStringLiteral("\\Подпрограммы\\Связь с админом.txt"), " 1 \r\n" + User + "\r\n"}}
        << false;
}

// A message from one of the bot's own numbers is never answered, counted or logged, and
// nothing goes to one: two bots answering each other never stop.
void tst_ServicesOnline::ownNumbersGetNothing()
{
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(QVariantMap, files);
    QFETCH(bool, probe);
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    EngineFixture::writeFiles(files);
    // Cleared first, so only a probe that came back during this row can set the flag.
    m_online->bot->intake().setProbeReturned(false);

    QVERIFY(m_online->bot->server().injectText(from, Bot, text));
    // Another user's answer waits for the answer timer: anything the first message set off
    // has gone out by then.
    QVERIFY(m_online->bot->server().injectText(Other, Bot, QStringLiteral("привет")));
    QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(Other), QStringList{"Здравствуй!"}, Timeout);
    // For rows from User with plain text, also wait for User's own reply; command rows may never
    // produce one.
    QTRY_VERIFY_WITH_TIMEOUT(from != User || !m_online->bot->sentTo(User).isEmpty() || text.startsWith('!'),
                             Timeout);

    // No message may go to any own number, including the zero-prefixed form of the main number.
    for (const QString &own : {Bot, QStringLiteral("222222"), QStringLiteral("0") + Bot})
        QVERIFY2(m_online->bot->sentTo(own).isEmpty(),
                 qPrintable(own + ": " + m_online->bot->sentTo(own).join('|')));
    // The probe flag is set exactly when the row sent the probe from the bot's own number.
    QCOMPARE(m_online->bot->intake().probeReturned(), probe);
    const QString log = TextFile::readAll(Records::MessageLogPath);
    // The message log must hold no line for any own number in any of its spellings.
    QVERIFY2(!log.contains(" - " + Bot + " : ") && !log.contains(" - 222222 : ") &&
                 !log.contains(" - 0" + Bot),
             qPrintable(log));
    // The main number is never counted among the users.
    QVERIFY(!TextFile::readAll(Records::UsersPath).contains(Bot));
    // At most the answers the two users had.
    QVERIFY(m_online->bot->server().messagesSentBy(Bot).size() <= 2);
}

void tst_ServicesOnline::addWaitsForTheAntiSpamAnswer_data()
{
    QTest::addColumn<QString>("antiSpam");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("passed");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("reply");

    // The on and off settings differ only in the first line; question, answer and the passed text
    // are the same.
    const QString on = QStringLiteral(" 1 \r\n---\r\nСколько будет 2+2?\r\n---\r\n4\r\n---\r\nВерно\r\n");
    const QString off = QStringLiteral(" 0 \r\n---\r\nСколько будет 2+2?\r\n---\r\n4\r\n---\r\nВерно\r\n");
    const QString question = QStringLiteral("Сколько будет 2+2?");
    QTest::newRow("anti-spam off") << off << ""
                                   << "" << 10 << true << "";
    // A null string means no settings file is written at all, as distinct from empty lists of
    // asked or passed numbers.
    QTest::newRow("no anti-spam file") << QString() << ""
                                       << "" << 10 << true << "";
    QTest::newRow("passed") << on << User << User << 10 << true << "";
    QTest::newRow("asked, not answered")
        << on << User << "" << 10 << false << AntiSpam::WrongAnswerText + question;
    QTest::newRow("never asked") << on << ""
                                 << "" << 10 << false << question + "\r\n\r\n" + AntiSpam::NotHandledText;
    // User was asked but only Other passed, so User's "!add" is treated as a wrong answer.
    QTest::newRow("another number passed")
        << on << User << Other << 10 << false << AntiSpam::WrongAnswerText + question;
    // Exactly the maximum length is accepted; one character more is refused silently, with no
    // reply.
    QTest::newRow("longest text") << off << ""
                                  << "" << int(AdditionalAnswers::MaxTextLength) << true << "";
    QTest::newRow("text too long") << off << ""
                                   << "" << int(AdditionalAnswers::MaxTextLength) + 1 << false << "";
}

// "!add" writes into the command base every user reads: a number that has not answered
// the anti-spam question adds nothing, and no text is longer than an answer.
void tst_ServicesOnline::addWaitsForTheAntiSpamAnswer()
{
    QFETCH(QString, antiSpam);
    QFETCH(QString, asked);
    QFETCH(QString, passed);
    QFETCH(int, length);
    QFETCH(bool, added);
    QFETCH(QString, reply);
    const QString record = rec("шутка", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nпервая\r\n#");
    mustWrite(TextFile::writeAll(Common, record + rec("привет", "Здравствуй!")));
    // Enables additions to the common group's "шутка" command, the one every row adds to.
    mustWrite(TextFile::writeLines(AdditionalAnswers::ListPath, {QStringLiteral("Общая шутка")}));
    // Files are written only for the columns that give them, so each row starts from just the
    // anti-spam state it describes.
    if (!antiSpam.isNull())
        mustWrite(TextFile::writeAll(AntiSpam::SettingsPath, antiSpam));
    if (!asked.isEmpty())
        mustWrite(TextFile::writeLines(AntiSpam::AskedPath, {asked}));
    if (!passed.isEmpty())
        mustWrite(TextFile::writeLines(AntiSpam::PassedPath, {passed}));

    // The piece is length characters long: for length 10, nine repeats plus "!" make ten, which is
    // how the two length rows hit the bound exactly.
    const QString piece = QString(length - 1, QChar(0x0436)) + QStringLiteral("!"); // "жжж…!"
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!add шутка ") + piece));
    // An empty reply means the add sends nothing, so a following greeting is used to show the add
    // was handled first.
    if (reply.isEmpty()) {
        // "!add" has no reply: the next answer shows the message was handled.
        QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("привет")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_online->bot->sentTo(User).isEmpty(), Timeout);
        QCOMPARE(m_online->bot->sentTo(User).join('|'), QStringLiteral("Здравствуй!"));
    } else {
        // A non-empty reply is the only message User receives; the anti-spam stage answered
        // instead of the add.
        QTRY_COMPARE_WITH_TIMEOUT(m_online->bot->sentTo(User), QStringList{reply}, Timeout);
    }
    // The command file itself is never rewritten; what was added stands in its own file.
    QCOMPARE(TextFile::readAll(Common), record + rec("привет", "Здравствуй!"));
    const QString addedAnswers =
        TextFile::readAll(CommandBase::addedAnswersPath(CommandBase::CommonGroup, QStringLiteral("шутка")));
    // The piece is in the added answers exactly when the row expects the add to succeed.
    QCOMPARE(addedAnswers.contains(piece), added);
}

// What users may add is bounded: past it, "!add" is answered with the refusal.
void tst_ServicesOnline::addPastTheBoundAnswered()
{
    const QString record = rec("шутка", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 1\r\n#**\r\nпервая\r\n#");
    mustWrite(TextFile::writeAll(Common, record));
    mustWrite(TextFile::writeLines(AdditionalAnswers::ListPath, {QStringLiteral("Общая шутка")}));
    // Sets the additions limit low enough that the first added answer fits and the second is
    // refused.
    mustWrite(Addresses::setValues({{AdditionalAnswers::LimitKey, QStringLiteral("12")}}));
    const QString added = CommandBase::addedAnswersPath(CommandBase::CommonGroup, QStringLiteral("шутка"));
    // The first add fits within the limit and, like every successful add, sends no reply.
    QVERIFY(m_online->bot->server().injectText(User, Bot, QStringLiteral("!add шутка вторая")));
    QTRY_COMPARE_WITH_TIMEOUT(TextFile::readAll(added), QStringLiteral("вторая\r\n#\r\n"), Timeout);
    // Past the limit the add is answered with the full text rather than dropped silently.
    QCOMPARE(m_online->bot->ask(User, QStringLiteral("!add шутка третья")), AdditionalAnswers::FullText);
    QCOMPARE(m_online->bot->sentTo(User).size(), 1);
    QCOMPARE(TextFile::readAll(Common), record);
    // The refused answer was not written; the file still holds only the first addition.
    QCOMPARE(TextFile::readAll(added), QStringLiteral("вторая\r\n#\r\n"));
}

// Creates the application the popup window needs and runs every private slot as a test case.
QTEST_MAIN(tst_ServicesOnline)
#include "tst_servicesonline.moc"
