// The message pipeline: command base lookup in the sender's group and in "Общая", the
// options, answer kinds, the unknown-command reply, the signature, the bot modes, the
// engine's places for stages that live elsewhere and the deferred answers.
#include "support/enginefixture.h"
#include "support/mustwrite.h"

#include "core/cp1251.h"
#include "core/datetexts.h"
#include "core/programfolder.h"
#include "engine/intakestages.h"
#include "files/connectionlogfile.h"
#include "records/messagerecords.h"
#include "storage/fileio.h"
#include "storage/generalsettings.h"
#include "storage/storage.h"
#include "support/filemode.h"
#include "support/hostiletexts.h"
#include "support/httpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

namespace {

// Paths are given with backslashes, the form the storage helpers such as TextFile take.
const QString Common = QStringLiteral("\\Команды\\Общая.txt");
const QString Groups = QStringLiteral("\\Группы\\Номера.txt");
// Three lines, going by the rows: the first as 1 makes matching ignore letter case, the second as
// 1 picks joint lookup and as 2 group first, the third as 1 trims the command; the default written
// on first use is 0, 2, 1.
const QString Options = QStringLiteral("\\Команды\\Настройки.txt");
const QString Signature = QStringLiteral("\\Команды\\Подпись.txt");
// The default reply when no record answers; rows also expect it when a record's answer cannot be
// produced.
const QString Unknown = QStringLiteral("Извините, но такой команды нет. Обратитесь к администратору.");
// Two sender numbers; only User is placed in a group, and only by rows that write the Groups file.
const QString User = QStringLiteral("100500");
const QString Other = QStringLiteral("200600");

// The reply joint lookup builds: the group's answer, a blank line, a marker line, a blank line,
// then the common answer; either side may be empty, as "joint mode, group only" shows with an
// empty common part.
QString joint(const QString &group, const QString &common)
{
    return group + CrLf + CrLf + QStringLiteral("---Ответ из общей группы---") + CrLf + CrLf + common;
}

} // namespace

class tst_AnswerEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();

    void unknownCommandLogged();
    void unknownCommandIsOneLine_data();
    void unknownCommandIsOneLine();
    void powerPasswordNeverLogged_data();
    void powerPasswordNeverLogged();
    void optionsFileCreated();
    void userListChangedOnNewNumbers();
    void twoUsersGetTheirOwnAnswers();
    void answerTimerInterval_data();
    void answerTimerInterval();
    void bannedSenderGetsOnlyTheBanText();

    void botModes_data();
    void botModes();
    void redirect_data();
    void redirect();
    void longTextsGoInParts_data();
    void longTextsGoInParts();
    void redirectedTextCannotForgeAHeader_data();
    void redirectedTextCannotForgeAHeader();
    void engineStagesRunInOrder();
    void chatTakesTheMessage_data();
    void chatTakesTheMessage();
    void chatAnswerTakesPartInTheLookup();
    void chatLendsItsStages_data();
    void chatLendsItsStages();
    void quotationsSkipTheSignature();
    void filesSetByHandUsedByTheNextMessage_data();
    void filesSetByHandUsedByTheNextMessage();
    void powerCommands_data();
    void powerCommands();

    void programAnswer_data();
    void programAnswer();
    void programWithBlanksInItsQuotedPathRuns();
    void programKeepsTheStartingDescriptorLimit();
    void programThatCannotStartIsToldOnce();
    void downloadAnswer();
    void failedDownloadGivesTheEmptyAnswerPath_data();
    void failedDownloadGivesTheEmptyAnswerPath();
    void downloadFromNoWebAddress_data();
    void downloadFromNoWebAddress();
    void failedDownloadIsTriedAgain_data();
    void jointLookupWithDeferredAnswer_data();
    void jointLookupWithDeferredAnswer();
    void failedDownloadIsTriedAgain();
    void deferredAnswerKeepsItsOwnUser();
    void deferredAnswersPerUserAreBounded();

private:
    // The way the incoming reader hands a message on, through the engine's own stages:
    // the ban check first (the reader sends the ban text), then the pipeline.
    void processAsReader(const QString &uin, const QString &text);

    // Recreated for every test by init and destroyed by cleanup, so no engine, clock or queued
    // random value carries over between tests.
    std::unique_ptr<EngineFixture> f;
};

// Builds the engine's stages into an IntakeStages and runs only the ban check and processMessage;
// when the ban check does not continue, the reply it left in state is recorded as sent straight
// away, bypassing the answer queue, and the message goes no further.
void tst_AnswerEngine::processAsReader(const QString &uin, const QString &text)
{
    IntakeStages stages;
    addEngineStages(stages, *f->engine);
    MessageState state = f->message(uin, text);
    if (stages.checkBans->run(state) != StageOutcome::Continue) {
        f->sent.append({state.slot, state.replyText, state.senderUin});
        return;
    }
    stages.processMessage->run(state);
}

void tst_AnswerEngine::init()
{
    f = std::make_unique<EngineFixture>();
    QVERIFY(f->valid());
}

void tst_AnswerEngine::cleanup()
{
    f.reset();
}

// Each row writes its files, queues values for the random source in the order they will be drawn,
// sends input from sender on slot 7 and expects exactly one reply.
void tst_AnswerEngine::answers_data()
{
    QTest::addColumn<QVariantMap>("files");
    QTest::addColumn<QList<int>>("picks"); // scripted Random::bounded values
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reply");

    const QString group = QStringLiteral("\\Команды\\Друзья.txt");
    const QString inGroup = User + QStringLiteral(":Друзья");
    const QString commonBase = rec("привет", "Здравствуй!") + rec("оба", "общий");
    const QString groupBase = rec("свой", "для друзей") + rec("оба", "групповой");
    const QVariantMap base{{Common, commonBase}, {group, groupBase}, {Groups, inGroup}};
    // Overlays extra files on base; a key present in both takes the value from more.
    auto with = [&base](const QVariantMap &more) {
        QVariantMap files = base;
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            files.insert(it.key(), it.value());
        return files;
    };
    const QString jointOptions = QStringLiteral("0\r\n1\r\n1\r\n");

    QTest::newRow("common command") << base << QList<int>{} << Other << "привет"
                                    << "Здравствуй!";
    QTest::newRow("common command for a group member") << base << QList<int>{} << User << "привет"
                                                       << "Здравствуй!";
    QTest::newRow("group command") << base << QList<int>{} << User << "свой"
                                   << "для друзей";
    // Other belongs to no group, so only the common base is searched for him.
    QTest::newRow("group command not for others") << base << QList<int>{} << Other << "свой" << Unknown;
    // Without the joint option a group record hides a common record of the same name.
    QTest::newRow("group priority") << base << QList<int>{} << User << "оба"
                                    << "групповой";
    QTest::newRow("joint mode, both")
        << with({{Options, jointOptions}}) << QList<int>{} << User << "оба" << joint("групповой", "общий");
    // Joint lookup adds the marker and blank lines even when the common base has no answer, while
    // a command found only in the common base, in the next row, comes without them.
    QTest::newRow("joint mode, group only")
        << with({{Options, jointOptions}}) << QList<int>{} << User << "свой" << joint("для друзей", "");
    QTest::newRow("joint mode, common only")
        << with({{Options, jointOptions}}) << QList<int>{} << User << "привет"
        << "Здравствуй!";
    // The Groups file lists User twice; the later line puts him in a group with no command file,
    // so his group command is no longer found.
    QTest::newRow("last group line wins")
        << with({{Groups, inGroup + QStringLiteral("\r\n") + User + QStringLiteral(":Нет")}}) << QList<int>{}
        << User << "свой" << Unknown;
    // The group's command file is found whatever the letter case of its file name.
    QTest::newRow("group file in other letter case")
        << QVariantMap{{Common, commonBase},
                       {QStringLiteral("\\Команды\\друзья.txt"), groupBase},
                       {Groups, inGroup}}
        << QList<int>{} << User << "свой"
        << "для друзей";
    // A command must equal a record's whole name; a record name that only starts with it does not
    // match.
    QTest::newRow("whole names only") << QVariantMap{{Common, rec("приветствие", "длинное")}} << QList<int>{}
                                      << Other << "привет" << Unknown;
    QTest::newRow("unknown") << base << QList<int>{} << Other << "что?" << Unknown;
    // The operator's file replaces the unknown reply exactly as written, trailing CR LF included.
    QTest::newRow("operator's unknown reply")
        << with({{QStringLiteral("\\Команды\\Ответ на неизвестную команду.txt"),
                  QStringLiteral("Не знаю.\r\nСовсем.\r\n")}})
        << QList<int>{} << Other << "что?"
        << "Не знаю.\r\nСовсем.\r\n";
    QTest::newRow("case sensitive by default") << base << QList<int>{} << Other << "Привет" << Unknown;
    // With the first option line at 1, letter case is ignored, so "пРиВеТ" finds the record.
    QTest::newRow("case option") << with({{Options, QStringLiteral("1\r\n2\r\n1\r\n")}}) << QList<int>{}
                                 << Other << "пРиВеТ"
                                 << "Здравствуй!";
    // Trailing blanks are trimmed and everything from the first CR LF on is dropped before the
    // lookup.
    QTest::newRow("trimmed to first line") << base << QList<int>{} << Other << "привет  \r\nещё"
                                           << "Здравствуй!";
    // Only CR LF ends the first line: a lone CR before it stays in the command.
    QTest::newRow("lone CR kept") << base << QList<int>{} << Other << "привет\rx\r\nещё" << Unknown;
    QTest::newRow("lone CR, then the break")
        << base << QList<int>{} << Other << "привет\r\r\r\nещё" << Unknown;
    // Blanks alone trim to an empty command, which matches no record.
    QTest::newRow("blanks only") << base << QList<int>{} << Other << "   " << Unknown;
    // With the third option line at 0 nothing is trimmed, so the trailing blank keeps "привет "
    // from matching.
    QTest::newRow("trim off") << with({{Options, QStringLiteral("0\r\n2\r\n0\r\n")}}) << QList<int>{} << Other
                              << "привет " << Unknown;
    QTest::newRow("multi-line text answer")
        << QVariantMap{{Common, rec("a", "раз\r\nдва")}} << QList<int>{} << Other << "a"
        << "раз\r\nдва";

    // The information file's first line, 1 or 0, switches it on or off; the remaining lines are
    // the reply, sent without its final line break and without the signature even though the
    // signature file is on.
    const QVariantMap info{
        {Common, commonBase},
        {QStringLiteral("\\Информация о боте.txt"), QStringLiteral("1\r\nЯ бот.\r\nВсё.\r\n")},
        {Signature, QStringLiteral("1\r\nvbcrlf\r\nподпись\r\n")}};
    QTest::newRow("bot information, any case, no signature")
        << info << QList<int>{} << Other << "Информация О боте"
        << "Я бот.\r\nВсё.";
    // Switched off, the command gets an empty reply rather than the unknown text.
    QTest::newRow("bot information switched off")
        << QVariantMap{{Common, commonBase},
                       {QStringLiteral("\\Информация о боте.txt"), QStringLiteral("0\r\nЯ бот.")}}
        << QList<int>{} << Other << "ИНФОРМАЦИЯ О БОТЕ"
        << "";
    // Without a common command file the information command is not recognised at all.
    QTest::newRow("bot information needs a common file")
        << QVariantMap{{QStringLiteral("\\Информация о боте.txt"), QStringLiteral("1\r\nЯ бот.")}}
        << QList<int>{} << Other << "ИНФОРМАЦИЯ О БОТЕ" << Unknown;
    // A group record whose answer is the information command gets the information file's reply,
    // while the same words in a common record, in the next row, are sent as plain text.
    QTest::newRow("group record asking for bot information")
        << with({{group, rec("кто", "информация о боте")},
                 {QStringLiteral("\\Информация о боте.txt"), QStringLiteral("1\r\nЯ бот.")}})
        << QList<int>{} << User << "кто"
        << "Я бот.";
    QTest::newRow("common record naming bot information is text")
        << QVariantMap{{Common, rec("кто", "ИНФОРМАЦИЯ О БОТЕ")}} << QList<int>{} << Other << "кто"
        << "ИНФОРМАЦИЯ О БОТЕ";

    // Signature file: 1 switches it on, the second line is the separator, where vbcrlf stands for
    // CR LF, and the rest are candidates; the queued 1 picks the second, so the reply is answer,
    // CR LF, separator CR LF, then "вторая".
    QTest::newRow("signature with empty line")
        << with({{Signature, QStringLiteral("1\r\nvbcrlf\r\nпервая\r\nвторая\r\n")}}) << QList<int>{1}
        << Other << "привет"
        << "Здравствуй!\r\n\r\nвторая";
    // A text separator stands right before the chosen signature on the same line: answer, CR LF,
    // "-- ", "подпись".
    QTest::newRow("signature with separator text")
        << with({{Signature, QStringLiteral("1\r\n-- \r\nподпись\r\n")}}) << QList<int>{} << Other << "привет"
        << "Здравствуй!\r\n-- подпись";
    // The unknown reply gets the signature too.
    QTest::newRow("unknown reply signed") << with({{Signature, QStringLiteral("1\r\nvbcrlf\r\nS\r\n")}})
                                          << QList<int>{} << Other << "что?" << Unknown + "\r\n\r\nS";
    QTest::newRow("signature off") << with({{Signature, QStringLiteral("0\r\nvbcrlf\r\nS\r\n")}})
                                   << QList<int>{} << Other << "привет"
                                   << "Здравствуй!";
    // With no candidate lines nothing is appended, not even the separator.
    QTest::newRow("no signature lines")
        << with({{Signature, QStringLiteral("1\r\nvbcrlf\r\n")}}) << QList<int>{} << Other << "привет"
        << "Здравствуй!";

    // A file answer names a path after its type line; the file's contents are sent as they stand,
    // trailing CR LF included.
    QTest::newRow("file answer") << QVariantMap{{Common, rec("f", "'Ответ из файла'\r\nответы\\один.txt")},
                                                {QStringLiteral("\\ответы\\один.txt"),
                                                 QStringLiteral("из файла\r\n")}}
                                 << QList<int>{} << Other << "f"
                                 << "из файла\r\n";
    // When the named file does not exist, the record counts as unanswered and the unknown reply is
    // sent.
    QTest::newRow("file answer, missing file")
        << QVariantMap{{Common, rec("f", "'Ответ из файла'\r\nнет.txt")}} << QList<int>{} << Other << "f"
        << Unknown;
    // Type 2 takes the pool from the record itself; the line ending in ** gives the separator,
    // here ~~~, and Сообщений the number of answers drawn; picks 2 and 0 give "три" then "один",
    // joined by CR LF.
    QTest::newRow("random in the record")
        << QVariantMap{{Common, rec("r", "'Случайный ответ'\r\nТип: 2\r\nСообщений: "
                                         "2\r\n~~~**\r\nодин\r\n~~~\r\nдва\r\n~~~\r\nтри\r\n~~~")}}
        << QList<int>{2, 0} << Other << "r"
        << "три\r\nодин";
    // Draws are independent, so the same answer can be picked twice.
    QTest::newRow("random with one answer twice")
        << QVariantMap{{Common, rec("r", "'Случайный ответ'\r\nТип: 2\r\nСообщений: 2\r\n#**\r\nодин\r\n#")}}
        << QList<int>{0, 0} << Other << "r"
        << "один\r\nодин";
    // Type 1 reads the pool from the named file; an answer may span lines, so pick 0 gives "а", CR
    // LF, "б".
    QTest::newRow("random from a file")
        << QVariantMap{{Common, rec("r", "'Случайный ответ'\r\nТип: 1\r\nСообщений: 1\r\n---**\r\nпул.txt")},
                       {QStringLiteral("\\пул.txt"), QStringLiteral("а\r\nб\r\n---\r\nв\r\n---\r\n")}}
        << QList<int>{0} << Other << "r"
        << "а\r\nб";
    // A pool file that does not exist leaves nothing to draw, so the unknown reply is sent.
    QTest::newRow("random from an empty pool")
        << QVariantMap{{Common, rec("r", "'Случайный ответ'\r\nТип: 1\r\nСообщений: 3\r\n---**\r\nнет.txt")}}
        << QList<int>{} << Other << "r" << Unknown;
}

void tst_AnswerEngine::answers()
{
    QFETCH(QVariantMap, files);
    QFETCH(QList<int>, picks);
    QFETCH(QString, sender);
    QFETCH(QString, input);
    QFETCH(QString, reply);
    EngineFixture::writeFiles(files);
    for (int pick : picks)
        f->random.queue(pick);
    // Slot 7 is carried through to the sent message, which shows the reply keeps the slot it
    // arrived on.
    f->process(sender, input, 7);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{7, reply, sender}}));
}

// With letter case ignored, commands are logged upper-cased, one line each as "number: COMMAND",
// from the trimmed first line only.
void tst_AnswerEngine::unknownCommandLogged()
{
    mustWrite(TextFile::writeAll(Options, QStringLiteral("1\r\n2\r\n1\r\n")));
    f->process(User, QStringLiteral("нет такой \r\nвторая строка"));
    f->process(Other, QStringLiteral("и такой"));
    QCOMPARE(TextFile::readAll(Records::UnknownLogPath),
             User + QStringLiteral(": НЕТ ТАКОЙ\r\n") + Other + QStringLiteral(": И ТАКОЙ\r\n"));
}

void tst_AnswerEngine::unknownCommandIsOneLine_data()
{
    // The hostile-text rows supply the text column read below.
    HostileTexts::addRows();
}

// One line per unknown command whatever it holds, in a log only its owner reads.
void tst_AnswerEngine::unknownCommandIsOneLine()
{
    QFETCH(QString, text);
    f->process(User, text);
    f->process(Other, QStringLiteral("и такой"));
    // Read as raw bytes because the log is written in CP1251; the CR and LF counts of 2 show that
    // nothing in the user's text added a line break or a NUL to the log.
    const QByteArray bytes = TextFile::readBytes(Records::UnknownLogPath);
    QVERIFY(bytes.startsWith(User.toLatin1() + ": "));
    QVERIFY(bytes.endsWith("\r\n" + Other.toLatin1() + ": " + Cp1251::encode(QStringLiteral("и такой")) +
                           "\r\n"));
    QCOMPARE(bytes.count('\n'), 2);
    QCOMPARE(bytes.count('\r'), 2);
    QVERIFY(!bytes.contains('\0'));
    // Only a text that survives the encoding and holds no line break can be compared back word for
    // word.
    if (Cp1251::canEncode(text) && TextFile::isOneLine(text))
        QCOMPARE(TextFile::readLines(Records::UnknownLogPath).value(0), User + QStringLiteral(": ") + text);
    // 0600: only the owner may read or write the log.
    QCOMPARE(FileProbe::unixMode(TextFile::filePath(Records::UnknownLogPath)), 0600);
}

void tst_AnswerEngine::powerPasswordNeverLogged_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("logged");
    // Whatever follows the first colon after a power word is replaced by *** in the message log,
    // whether the password is right or wrong and whoever sends it.
    QTest::newRow("right password") << User << "!выключить:секрет"
                                    << "!выключить:***";
    QTest::newRow("wrong password") << User << "!выключить:секреТ"
                                    << "!выключить:***";
    QTest::newRow("other number") << Other << "!перезагрузить:секрет"
                                  << "!перезагрузить:***";
    QTest::newRow("capitalised word") << Other << "!Выключить:секрет"
                                      << "!Выключить:***";
    QTest::newRow("blank before the colon") << Other << "!выключить :секрет"
                                            << "!выключить :***";
    // A line break inside the password is masked along with the rest, not only the first line.
    QTest::newRow("line break in the password") << Other << "!выключить:сек\r\nрет"
                                                << "!выключить:***";
    QTest::newRow("no colon") << Other << "!выключить"
                              << "!выключить";
    QTest::newRow("another word") << Other << "!админ:секрет"
                                  << "!админ:секрет";
}

// The administrator's password never stands in a log in clear, whoever sent it.
void tst_AnswerEngine::powerPasswordNeverLogged()
{
    QFETCH(QString, sender);
    QFETCH(QString, input);
    QFETCH(QString, logged);
    // The administrator file's first line is the administrator's number, the second the password.
    mustWrite(TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"),
                                 User + QStringLiteral("\r\nсекрет\r\n")));
    EngineStages stages;
    // shutdownSystem is replaced with a no-op, so the row with the right password does not reach
    // the real shutdown.
    stages.shutdownSystem = [](int) {};
    f->engine->setStages(stages);
    // As the reader hands it over: logged, then processed.
    IntakeStages readerStages;
    addEngineStages(readerStages, *f->engine);
    MessageState state = f->message(sender, input);
    readerStages.logMessage->run(state);
    readerStages.processMessage->run(state);
    f->drainAnswers();
    // Buffered log writes are flushed so the files read below hold everything written for this
    // message.
    Storage::instance().flushAll();
    const QString prefix = sender + QStringLiteral(" : ");
    const QString log = TextFile::readAll(Records::MessageLogPath);
    QVERIFY2(log.contains(prefix + logged), qPrintable(log));
    QString files = log;
    // The unknown-command log and the sender's statistics file for the fixture clock's day are
    // searched as well as the message log.
    for (const QString &path :
         {Records::UnknownLogPath, QStringLiteral("\\Статистика\\") + DateTexts::dateText(f->clock.today()) +
                                       QStringLiteral("\\") + sender + QStringLiteral(".txt")})
        files += TextFile::readAll(path);
    // Rows that log the text unmasked, such as a word that is not a power word, are not searched
    // for the password.
    if (logged.contains(QStringLiteral("***")))
        QVERIFY2(!files.contains(QStringLiteral("сек")), qPrintable(files));
}

// The first message creates the options file with its defaults: case-sensitive, group-first
// lookup, trimming on.
void tst_AnswerEngine::optionsFileCreated()
{
    f->process(User, QStringLiteral("x"));
    QCOMPARE(TextFile::readAll(Options), QStringLiteral("0\r\n2\r\n1\r\n"));
}

void tst_AnswerEngine::userListChangedOnNewNumbers()
{
    // The signal comes once per new number, so two for three messages from two users; the users
    // file keeps numbers in first-seen order.
    QSignalSpy changed(f->engine.get(), &AnswerEngine::userListChanged);
    f->process(User, QStringLiteral("a"));
    f->process(User, QStringLiteral("b"));
    f->process(Other, QStringLiteral("c"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(TextFile::readLines(Records::UsersPath), (QStringList{User, Other}));
}

void tst_AnswerEngine::twoUsersGetTheirOwnAnswers()
{
    mustWrite(TextFile::writeAll(Common, rec("один", "первому") + rec("два", "второму")));
    f->process(User, QStringLiteral("один"), 1);
    f->process(Other, QStringLiteral("два"), 2);
    // Answers wait for the answer timer, 500 ms by default; draining sends each on its own slot to
    // its own sender.
    QCOMPARE(f->answerTimer.interval(), 500);
    QVERIFY(f->answerTimer.isRunning());
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, QStringLiteral("первому"), User},
                                                    {2, QStringLiteral("второму"), Other}}));
}

void tst_AnswerEngine::answerTimerInterval_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("interval");
    QTest::newRow("no settings") << "" << 500;
    // AI=1 switches on the AITime delay, whatever the line order; AI=0 or a delay that is not a
    // number keeps 500 ms.
    QTest::newRow("imitation on") << "AI=1\r\nAITime=2000\r\n" << 2000;
    QTest::newRow("imitation off") << "AI=0\r\nAITime=2000\r\n" << 500;
    QTest::newRow("delay line first") << "AITime=2000\r\nAI=1\r\n" << 2000;
    QTest::newRow("delay not a number") << "AI=1\r\nAITime=скоро\r\n" << 500;
}

void tst_AnswerEngine::answerTimerInterval()
{
    QFETCH(QString, settings);
    QFETCH(int, interval);
    if (!settings.isEmpty())
        mustWrite(TextFile::writeAll(GeneralSettings::FilePath, settings));
    f->process(User, QStringLiteral("x"));
    QCOMPARE(f->answerTimer.interval(), interval);
    QVERIFY(f->answerTimer.isRunning());

    // A late answer (a feed that arrived) waits the same delay.
    f->drainAnswers();
    // Draining leaves the timer stopped, so queueAnswer has to start it again with the same
    // interval.
    QVERIFY(!f->answerTimer.isEnabled());
    f->engine->queueAnswer(2, Other, QStringLiteral("позже"));
    QCOMPARE(f->answerTimer.interval(), interval);
    QVERIFY(f->answerTimer.isRunning());
}

void tst_AnswerEngine::bannedSenderGetsOnlyTheBanText()
{
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    // A blacklist line is number, date and reason joined by ":^:"; the ban text is built from the
    // date and reason.
    mustWrite(TextFile::writeLines(QStringLiteral("\\Списки пользователей\\Черный список.txt"),
                                   {User + QStringLiteral(":^:06.03.2008:^:спам")}));
    processAsReader(User, QStringLiteral("привет"));
    QCOMPARE(f->sent, (QList<SentMessage>{
                          {1, QStringLiteral("Вы забанены до: 06.03.2008\r\nПричина бана: спам"), User}}));
    QCOMPARE(f->engine->answerSender().pendingCount(), 0);
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Статистика")));

    // The next day the ban is lifted at his message and he is answered.
    f->clock.advanceDays(1);
    f->sent.clear();
    processAsReader(User, QStringLiteral("привет"));
    // Lifting the only ban leaves no list file behind.
    QVERIFY(!TextFile::exists(QStringLiteral("\\Списки пользователей\\Черный список.txt")));
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, QStringLiteral("Здравствуй!"), User}}));
}

void tst_AnswerEngine::botModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("autoResponder");
    QTest::addColumn<QString>("reply");
    // Mode 3 mirrors the user's text back instead of looking it up.
    QTest::newRow("mirror") << "3"
                            << ""
                            << "привет как дела";
    // Mode 2 replies with the auto-responder file after its first two lines; the mode text is
    // trimmed, so " 2 " counts as 2.
    QTest::newRow("auto-responder") << " 2 "
                                    << "2\r\n\r\nМеня нет.\r\nСкоро буду."
                                    << "Меня нет.\r\nСкоро буду.";
    // Without the auto-responder file, mode 2 still sends a reply, an empty one; in every mode the
    // reply goes out directly, not through the queue, and no statistics are written.
    QTest::newRow("auto-responder without file") << "2"
                                                 << ""
                                                 << "";
}

void tst_AnswerEngine::botModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, autoResponder);
    QFETCH(QString, reply);
    mustWrite(TextFile::writeAll(Common, rec("привет как дела", "ответ")));
    if (!autoResponder.isEmpty())
        mustWrite(TextFile::writeAll(QStringLiteral("\\Настройки\\Автоответчик.txt"), autoResponder));
    f->engine->setBotMode(mode);
    f->process(User, QStringLiteral("привет как дела"));
    QCOMPARE(f->sent, (QList<SentMessage>{{1, reply, User}}));
    QCOMPARE(f->engine->answerSender().pendingCount(), 0);
    QVERIFY(!TextFile::folderExists(QStringLiteral("\\Статистика")));
}

void tst_AnswerEngine::redirect_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("forwarded");
    QTest::addColumn<bool>("answered");
    // The file holds the target number, then the mode, trimmed: 1 forwards and answers, 2 forwards
    // only; another mode or an empty target leaves the message answered as usual.
    QTest::newRow("process and forward") << "777\r\n 1 \r\n" << true << true;
    QTest::newRow("forward only") << "777\r\n 2 \r\n" << true << false;
    QTest::newRow("empty target") << "\r\n 2 \r\n" << false << true;
    QTest::newRow("other mode") << "777\r\n3\r\n" << false << true;
}

void tst_AnswerEngine::redirect()
{
    QFETCH(QString, file);
    QFETCH(bool, forwarded);
    QFETCH(bool, answered);
    mustWrite(TextFile::writeAll(Common, rec("привет", "Здравствуй!")));
    mustWrite(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Редикет.txt"), file));
    f->process(User, QStringLiteral("привет"), 2);
    QList<SentMessage> expected;
    if (forwarded)
        expected.append(
            {2, QStringLiteral("Вам написал : 100500\r\nСообщение : привет"), QStringLiteral("777")});
    if (answered)
        expected.append({2, QStringLiteral("Здравствуй!"), User});
    // The forwarded copy comes before the answer in f->sent, and both keep slot 2.
    f->drainAnswers();
    QCOMPARE(f->sent, expected);
}

void tst_AnswerEngine::longTextsGoInParts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected"); // what the parts carry, joined
    // 7990 characters, with the header on top, are longer than one part, so the copy must be
    // split.
    const QString text = QString(7990, QChar(u'ж'));
    QTest::newRow("redirect copy") << "1"
                                   << "777" << QStringLiteral("Вам написал : 100500\r\nСообщение : ") + text;
    const QString file =
        QString(5000, QLatin1Char('a')) + QStringLiteral("\r\n") + QString(3000, QLatin1Char('b'));
    QTest::newRow("auto-responder") << "2" << User << file;
}

// Neither a copy with its header nor the auto-responder's file is a message too long for
// the wire: they go in the answer sender's parts.
void tst_AnswerEngine::longTextsGoInParts()
{
    QFETCH(QString, mode);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QString message = QStringLiteral("привет");
    if (mode == QLatin1String("1")) {
        mustWrite(TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Редикет.txt"),
                                     QStringLiteral("777\r\n 2 \r\n")));
        // The message sent is the text after the "Сообщение : " header, so the forwarded copy
        // equals expected.
        message = expected.mid(expected.indexOf(QStringLiteral(": ж")) + 2);
    } else {
        mustWrite(TextFile::writeAll(QStringLiteral("\\Настройки\\Автоответчик.txt"),
                                     QStringLiteral("2\r\n\r\n") + expected));
        f->engine->setBotMode(mode);
    }
    f->process(User, message);
    f->drainAnswers();
    QString joined;
    for (const SentMessage &sent : std::as_const(f->sent)) {
        QCOMPARE(sent.toUin, target);
        QString part = sent.txt;
        // The first part's lead and the last part's tail are removed so each body can be
        // length-checked and the bodies joined back to exactly the full text.
        part.remove(AnswerSender::FirstPartLead).remove(AnswerSender::LastPartTail);
        QVERIFY2(part.size() <= AnswerSender::PartLength, qPrintable(QString::number(part.size())));
        joined += part;
    }
    QVERIFY(f->sent.size() > 1);
    QVERIFY(f->sent.constFirst().txt.startsWith(AnswerSender::FirstPartLead));
    QVERIFY(f->sent.constLast().txt.endsWith(AnswerSender::LastPartTail));
    QCOMPARE(joined, expected);
}

void tst_AnswerEngine::redirectedTextCannotForgeAHeader_data()
{
    HostileTexts::addRows(HostileTexts::Long::Left);
}

// The target sees one header, ours: every further line of the user's text is indented.
void tst_AnswerEngine::redirectedTextCannotForgeAHeader()
{
    QFETCH(QString, text);
    mustWrite(
        TextFile::writeAll(QStringLiteral("\\Подпрограммы\\Редикет.txt"), QStringLiteral("777\r\n 2 \r\n")));
    f->process(User, text, 2);
    f->drainAnswers();
    QCOMPARE(f->sent.size(), 1);
    const QString forwarded = f->sent.constFirst().txt;
    QVERIFY(forwarded.startsWith(QStringLiteral("Вам написал : 100500\r\nСообщение : ")));
    // From the third line on, every line of the user's text starts with four blanks; the counts
    // below show every LF is paired with a CR and no lone CR remains.
    const QStringList lines = forwarded.split(QStringLiteral("\r\n"));
    for (const QString &line : lines.mid(2))
        QVERIFY2(line.startsWith(QStringLiteral("    ")), qPrintable(line));
    QVERIFY(!forwarded.contains(QChar(0)));
    QCOMPARE(forwarded.count(QLatin1Char('\r')), forwarded.count(QLatin1Char('\n')));
    QCOMPARE(forwarded.count(QStringLiteral("\r\n")), forwarded.count(QLatin1Char('\n')));
}

void tst_AnswerEngine::engineStagesRunInOrder()
{
    QStringList order;
    auto stage = [&order](const char *name) {
        return [&order, name](MessageState &) {
            order.append(QString::fromLatin1(name));
            return StageOutcome::Continue;
        };
    };
    // Each stage notes its name and continues, so the recorded list is the order the engine calls
    // them.
    FunctionStage add(stage("add")), antispam(stage("antispam")), vote(stage("vote")),
        weather(stage("weather")), quotation(stage("quotation")), currency(stage("currency")),
        admin(stage("admin")), notepad(stage("notepad")), chat(stage("chat")), sound(stage("sound"));
    FunctionStage popup([&order](MessageState &state) {
        // The popup sees the message after the options have trimmed it.
        order.append(QStringLiteral("popup:") + state.messageText);
        return StageOutcome::Continue;
    });
    EngineStages stages;
    stages.addAnswerVariant = &add;
    stages.checkAntiSpam = &antispam;
    stages.handleVote = &vote;
    stages.handleWeatherRequest = &weather;
    stages.handleQuotationRequest = &quotation;
    stages.handleCurrencyRequest = &currency;
    stages.handleAdminContact = &admin;
    stages.handleNotepad = &notepad;
    stages.handleChatMessage = &chat;
    stages.playEventSound = &sound;
    stages.showMessagePopup = &popup;
    f->engine->setStages(stages);
    // The popup stage is last and sees only the trimmed first line, "x".
    f->process(User, QStringLiteral("x  \r\ny"));
    QCOMPARE(order, (QStringList{"add", "antispam", "vote", "weather", "quotation", "currency", "admin",
                                 "notepad", "chat", "sound", "popup:x"}));

    // A stage that stops the message stops everything after it.
    order.clear();
    FunctionStage stoppingVote([&order](MessageState &) {
        order.append(QStringLiteral("vote"));
        return StageOutcome::Stop;
    });
    stages.handleVote = &stoppingVote;
    f->engine->setStages(stages);
    // The first message's answer is drained so the pending count below belongs to the stopped
    // message alone.
    f->drainAnswers();
    f->process(User, QStringLiteral("x"));
    QCOMPARE(order, (QStringList{"add", "antispam", "vote"}));
    QCOMPARE(f->engine->answerSender().pendingCount(), 0);
}

void tst_AnswerEngine::chatTakesTheMessage_data()
{
    QTest::addColumn<bool>("byOutcome");
    QTest::addColumn<bool>("byFlag");
    QTest::addColumn<bool>("taken");
    QTest::newRow("stop") << true << false << true;
    // The outcome is the one report; the flag alone takes nothing and is lowered.
    QTest::newRow("handled flag alone") << false << true << false;
    QTest::newRow("both") << true << true << true;
}

void tst_AnswerEngine::chatTakesTheMessage()
{
    QFETCH(bool, byOutcome);
    QFETCH(bool, byFlag);
    QFETCH(bool, taken);
    EngineStages stages;
    bool sound = false;
    FunctionStage chat([byOutcome, byFlag](MessageState &state) {
        state.messageHandled = byFlag;
        return byOutcome ? StageOutcome::Stop : StageOutcome::Continue;
    });
    FunctionStage playSound([&sound](MessageState &) {
        sound = true;
        return StageOutcome::Continue;
    });
    stages.handleChatMessage = &chat;
    stages.playEventSound = &playSound;
    f->engine->setStages(stages);
    MessageState state = f->message(User, QStringLiteral("привет, чат"));
    // processMessage is called directly, with no intake stages before it.
    f->engine->processMessage(state);
    QVERIFY(!state.messageHandled); // lowered again by the pipeline
    // A message the chat takes plays no sound, writes no statistics and queues no answer; one it
    // passes on does all of these.
    QCOMPARE(sound, !taken);
    QCOMPARE(TextFile::folderExists(QStringLiteral("\\Статистика")), !taken);
    if (taken)
        QCOMPARE(f->engine->answerSender().pendingCount(), 0);
}

void tst_AnswerEngine::chatLendsItsStages_data()
{
    QTest::addColumn<QStringList>("lent");     // the names of the chat's own stages
    QTest::addColumn<bool>("moderationTakes"); // its first stage stops the message
    QTest::addColumn<QStringList>("ran");
    const QStringList both{"chat moderation", "chat"};
    QTest::newRow("both stages") << both << false << QStringList{"vote", "moderation", "chat", "sound"};
    // A message moderation took goes nowhere further, and its flag is lowered all the same.
    QTest::newRow("moderation takes it") << both << true << QStringList{"vote", "moderation"};
    // One extra stage name makes the engine ignore the chain and run the chat whole, the same as
    // with no lent stages.
    QTest::newRow("stages of other names") << QStringList{"chat moderation", "chat", "more"} << false
                                           << QStringList{"vote", "whole chat", "sound"};
    QTest::newRow("no stages") << QStringList{} << false << QStringList{"vote", "whole chat", "sound"};
}

// A chat that lends its stages stands in the engine's chain as them, between the vote and
// the sound; any other stands there whole.
void tst_AnswerEngine::chatLendsItsStages()
{
    QFETCH(QStringList, lent);
    QFETCH(bool, moderationTakes);
    QFETCH(QStringList, ran);

    QStringList order;
    // Each stage records its name and raises messageHandled only when it stops, so the final check
    // shows the pipeline lowers the flag afterwards.
    auto noting = [&order](const char *name, StageOutcome outcome = StageOutcome::Continue) {
        return [&order, name, outcome](MessageState &state) {
            order.append(QString::fromLatin1(name));
            state.messageHandled = outcome == StageOutcome::Stop;
            return outcome;
        };
    };
    FunctionStage vote(noting("vote")), sound(noting("sound"));
    FunctionStage moderation(
        noting("moderation", moderationTakes ? StageOutcome::Stop : StageOutcome::Continue));
    FunctionStage own(noting("chat")), more(noting("more"));
    // run gives the chat as a whole; chain offers the lent stages only when at least one was
    // appended, else null.
    struct Chat final : MessageStage
    {
        FunctionStage whole;
        StageChain parts;
        StageOutcome run(MessageState &state) override { return whole.run(state); }
        const StageChain *chain() const override { return parts.entries().empty() ? nullptr : &parts; }
    } chat;
    chat.whole.setFunction(noting("whole chat"));
    // Only names listed here can be lent; a name in the row that matches none of them is skipped.
    const std::pair<std::string_view, MessageStage *> known[] = {
        {"chat moderation", &moderation}, {"chat", &own}, {"more", &more}};
    for (const QString &name : lent) {
        for (const auto &[knownName, stage] : known) {
            if (name.toStdString() == knownName)
                chat.parts.append(knownName, stage);
        }
    }
    EngineStages stages;
    stages.handleVote = &vote;
    stages.handleChatMessage = &chat;
    stages.playEventSound = &sound;
    f->engine->setStages(stages);
    MessageState state = f->message(User, QStringLiteral("привет, чат"));
    f->engine->processMessage(state);
    QCOMPARE(order, ran);
    QVERIFY(!state.messageHandled);
}

void tst_AnswerEngine::chatAnswerTakesPartInTheLookup()
{
    mustWrite(TextFile::writeAll(Common, rec("история", "из базы")));
    // The chat leaves a reply and continues, so the lookup that follows finds a reply already
    // there.
    FunctionStage chat([](MessageState &state) {
        state.replyText = QStringLiteral("История чата:");
        return StageOutcome::Continue;
    });
    EngineStages stages;
    stages.handleChatMessage = &chat;
    f->engine->setStages(stages);
    f->process(User, QStringLiteral("история"));
    // Group priority: a reply already there keeps the common group out.
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, QStringLiteral("История чата:"), User}}));
}

void tst_AnswerEngine::quotationsSkipTheSignature()
{
    mustWrite(TextFile::writeAll(Signature, QStringLiteral("1\r\nvbcrlf\r\nS\r\n")));
    FunctionStage quotations([](MessageState &state) {
        state.replyText = QStringLiteral("цитата");
        // SendNow sends the reply at once: the signature is not added and the command lookup does
        // not run.
        return StageOutcome::SendNow;
    });
    EngineStages stages;
    stages.handleQuotationRequest = &quotations;
    f->engine->setStages(stages);
    f->process(User, QStringLiteral("!bash"));
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, QStringLiteral("цитата"), User}}));
    // No lookup ran, so nothing reached the unknown-command log.
    QVERIFY(!TextFile::exists(Records::UnknownLogPath));
}

void tst_AnswerEngine::filesSetByHandUsedByTheNextMessage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("emptyBefore"); // else missing before
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("interval");
    const QString signed_ = Unknown + CrLf + CrLf + QStringLiteral("S");
    const QString signature = QStringLiteral("1\r\nvbcrlf\r\nS\r\n");
    QTest::newRow("signature created") << Signature << false << signature << signed_ << 500;
    QTest::newRow("signature filled") << Signature << true << signature << signed_ << 500;
    QTest::newRow("common group created")
        << Common << false << rec("x", "из общей") << QStringLiteral("из общей") << 500;
    QTest::newRow("common group filled")
        << Common << true << rec("x", "из общей") << QStringLiteral("из общей") << 500;
    const QString settings = QStringLiteral("AI=1\r\nAITime=2000\r\n");
    QTest::newRow("settings created") << GeneralSettings::FilePath << false << settings << Unknown << 2000;
    QTest::newRow("settings filled") << GeneralSettings::FilePath << true << settings << Unknown << 2000;
}

// A file missing or empty is skipped without a read while it stays so; an operator's
// file put there by hand counts from the next message on.
void tst_AnswerEngine::filesSetByHandUsedByTheNextMessage()
{
    QFETCH(QString, file);
    QFETCH(bool, emptyBefore);
    QFETCH(QString, after);
    QFETCH(QString, reply);
    QFETCH(int, interval);
    const QString onDisk = TextFile::filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(onDisk).absolutePath()));
    const auto byHand = [&onDisk](const QByteArray &bytes) {
        QFile out(onDisk);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), bytes.size());
    };
    if (emptyBefore)
        byHand(QByteArray());
    // Three messages while the file is missing or empty, each with the default answer and the 500
    // ms interval.
    for (int i = 0; i < 3; ++i) {
        f->process(User, QStringLiteral("x"));
        QCOMPARE(f->answerTimer.interval(), 500);
        QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, Unknown, User}}));
    }
    // Written by hand in CP1251 rather than through TextFile, so only the engine's next read of
    // the disk can pick it up.
    byHand(Cp1251::encode(after));
    f->process(User, QStringLiteral("x"));
    QCOMPARE(f->answerTimer.interval(), interval);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, reply, User}}));
}

void tst_AnswerEngine::powerCommands_data()
{
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("kind"); // 0: an ordinary message
    // Kind 1 is the shutdown word and 2 the reboot word; with an empty password line the bare word
    // is enough.
    QTest::newRow("no password") << "100500\r\n\r\n" << User << "!выключить" << 1;
    QTest::newRow("reboot with password") << "100500\r\nсекрет\r\n" << User << "!перезагрузить:секрет" << 2;
    // With a password set, the bare word is an ordinary message and gets an ordinary answer.
    QTest::newRow("word alone with a password set") << "100500\r\nсекрет\r\n" << User << "!выключить" << 0;
    QTest::newRow("wrong password") << "100500\r\nсекрет\r\n" << User << "!выключить:другой" << 0;
    QTest::newRow("capitalised") << "100500\r\n\r\n" << User << "!Выключить" << 0;
    QTest::newRow("other number") << "100500\r\n\r\n" << Other << "!выключить" << 0;
    QTest::newRow("no administrator file") << "" << User << "!выключить" << 0;
}

void tst_AnswerEngine::powerCommands()
{
    QFETCH(QString, admin);
    QFETCH(QString, sender);
    QFETCH(QString, input);
    QFETCH(int, kind);
    if (!admin.isEmpty())
        mustWrite(TextFile::writeAll(QStringLiteral("\\Настройки\\Админ.txt"), admin));
    QList<int> calls;
    EngineStages stages;
    stages.shutdownSystem = [&calls](int k) { calls.append(k); };
    f->engine->setStages(stages);
    f->process(sender, input);
    QCOMPARE(calls, kind ? QList<int>{kind} : QList<int>{});
    // A power command gets no answer; any other message gets exactly one.
    QCOMPARE(f->drainAnswers().size(), kind ? 0 : 1);
}

void tst_AnswerEngine::programAnswer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("output"); // what the program copies into the output file
    QTest::addColumn<QString>("reply");
    QTest::newRow("group record") << "\\Команды\\Друзья.txt"
                                  << "вывод программы"
                                  << "вывод программы";
    QTest::newRow("common record") << "\\Команды\\Общая.txt"
                                   << "вывод программы"
                                   << "вывод программы";
    // A program that writes nothing in a common record gives the empty-output text.
    QTest::newRow("common record, no output") << "\\Команды\\Общая.txt"
                                              << "" << AnswerEngine::EmptyProgramOutput;
    // In a group record an empty output counts as no answer, and the common base, which has no
    // такой record here, gives the unknown reply.
    QTest::newRow("group record, no output") << "\\Команды\\Друзья.txt"
                                             << "" << Unknown;
}

void tst_AnswerEngine::programAnswer()
{
    QFETCH(QString, file);
    QFETCH(QString, output);
    QFETCH(QString, reply);
    mustWrite(TextFile::writeAll(Groups, User + QStringLiteral(":Друзья")));
    // Arguments with a blank inside quotes reach the program whole; no shell runs.
    mustWrite(TextFile::writeAll(
        file, rec("прог", "'Ответ из файла, генерирующегося программой'\r\ncp \"исходный файл.txt\" "
                          "вывод.txt\r\n1\r\nвывод.txt")));
    if (!output.isEmpty())
        mustWrite(TextFile::writeAll(QStringLiteral("\\исходный файл.txt"), output));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("прог"), 3);
    // The program's answer is deferred: counted as pending, with nothing in the sender's queue
    // until answerQueued.
    QCOMPARE(f->engine->pendingDeferred(), 1);
    QCOMPARE(f->engine->answerSender().pendingCount(), 0);
    QVERIFY(queued.wait(30000));
    QCOMPARE(f->engine->pendingDeferred(), 0);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{3, reply, User}}));
}

// A program in a folder whose name has a blank runs when its path is quoted.
void tst_AnswerEngine::programWithBlanksInItsQuotedPathRuns()
{
    const QString script = ProgramFolder::path(QStringLiteral("\\мои программы\\ответ.sh"));
    QVERIFY(QDir().mkpath(QFileInfo(script).path()));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script writes a fixed text to the file named by its first argument.
    file.write("#!/bin/sh\nprintf 'ответ программы' >\"$1\"\n");
    file.close();
    // The script must be executable by its owner to run at all.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    mustWrite(
        TextFile::writeAll(Common, rec("прог", "'Ответ из файла, генерирующегося программой'\r\n"
                                               "\"мои программы/ответ.sh\" вывод.txt\r\n1\r\nвывод.txt")));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("прог"));
    QVERIFY(queued.wait(30000));
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, QStringLiteral("ответ программы"), User}}));
}

// The bot raises its own descriptor limit for the day files it keeps open; a program it
// starts for an answer gets the limit the bot was started with.
void tst_AnswerEngine::programKeepsTheStartingDescriptorLimit()
{
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max <= 256)
        QSKIP("the hard descriptor limit leaves nothing to raise");
    rlimit lowered = before;
    // Only the soft limit is lowered to 256; the guard puts the starting limits back at the end of
    // the test even when a check fails.
    lowered.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
    // The soft limit is raised up to the hard one, the check just below.
    FileIo::raiseDescriptorLimit();
    rlimit raised{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    QCOMPARE(raised.rlim_cur, before.rlim_max);

    const QString script = ProgramFolder::path(QStringLiteral("\\limit.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nulimit -n >\"$1\"\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    mustWrite(TextFile::writeAll(Common, rec("прог", "'Ответ из файла, генерирующегося программой'\r\n"
                                                     "./limit.sh вывод.txt\r\n1\r\nвывод.txt")));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("прог"));
    QVERIFY(queued.wait(30000));
    const QList<SentMessage> answers = f->drainAnswers();
    QCOMPARE(answers.size(), 1);
    // The program reports 256, the limit before raising, not the raised one.
    QCOMPARE(answers.first().txt.trimmed(), QStringLiteral("256"));
}

// A program that cannot run here (a Windows program named by the command base) gives the
// user the empty-answer text, and the operator a line in the connection log that says
// why, once for the command however often it is asked.
void tst_AnswerEngine::programThatCannotStartIsToldOnce()
{
    const QString commandLine = QStringLiteral("C:\\Program Files\\Погода\\weather.exe /town");
    QVERIFY(TextFile::ensureFolder(QStringLiteral("\\Логи")));
    mustWrite(TextFile::writeAll(
        Common, rec("погода", QStringLiteral("'Ответ из файла, генерирующегося программой'\r\n") +
                                  commandLine + QStringLiteral("\r\n0\r\nпогода_вывод.txt"))));
    // Two users ask in turn; each gets the empty-output text.
    for (const QString &user : {User, Other}) {
        QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
        f->process(user, QStringLiteral("погода"));
        QVERIFY(queued.wait(30000));
        QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, AnswerEngine::EmptyProgramOutput, user}}));
    }
    const QString told =
        AnswerEngine::ProgramFailedText.arg(commandLine, AnswerEngine::ProgramForWindowsText);
    // The line is checked by retrying with a time-out; exactly one line for both requests.
    QTRY_COMPARE_WITH_TIMEOUT(TextFile::readAll(ConnectionLogFile::filePath()).count(told), 1, 30000);
}

void tst_AnswerEngine::downloadAnswer()
{
    LocalHttpServer server({LocalHttpServer::ok(
        QByteArray("\xce\xf2\xe2\xe5\xf2 \xe8\xe7 \xf1\xe5\xf2\xe8"))}); // "Ответ из сети"
    QVERIFY(server.isListening());
    mustWrite(TextFile::writeAll(
        Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" + server.url())));
    // The signature is on, and is added to the downloaded answer as to any other.
    mustWrite(TextFile::writeAll(Signature, QStringLiteral("1\r\nvbcrlf\r\nS\r\n")));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("скачать"), 4);
    QVERIFY(queued.wait(30000));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{4, QStringLiteral("Ответ из сети\r\n\r\nS"), User}}));
    // The stored download holds the body alone, without the signature.
    QCOMPARE(TextFile::readAll(AnswerEngine::DownloadedAnswerPath), QStringLiteral("Ответ из сети"));
}

void tst_AnswerEngine::failedDownloadGivesTheEmptyAnswerPath_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("silent"); // the server never answers: the time-out ends it
    QTest::newRow("not found")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") << false;
    QTest::newRow("empty file") << LocalHttpServer::ok(QByteArray()) << false;
    QTest::newRow("time-out") << QByteArray() << true;
    // "%1": the port of another service on this machine, whose text must not reach the user.
    QTest::newRow("redirect to another local service")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%1/secret\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n")
        << false;
}

void tst_AnswerEngine::failedDownloadGivesTheEmptyAnswerPath()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, silent);
    LocalHttpServer other;
    QVERIFY(other.isListening());
    // A second server holds private text at /secret; the redirect row points there, and the empty
    // request list below shows it was never fetched.
    other.setResponse(QStringLiteral("/secret"), {200, "the operator's private text", 0, "text/plain"});
    response.replace("%1", QByteArray::number(other.port()));
    LocalHttpServer server({response});
    // /mute accepts the request and never answers, so only the download time-out ends it.
    server.setResponse(QStringLiteral("/mute"), {200, "never", LocalHttpServer::Held, "text/plain"});
    const QString url = server.url(silent ? QStringLiteral("/mute") : QStringLiteral("/answer.txt"));
    // An older download must not be served again.
    mustWrite(TextFile::writeAll(AnswerEngine::DownloadedAnswerPath, QStringLiteral("старый ответ")));
    mustWrite(
        TextFile::writeAll(Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" + url)));
    // A 600 ms time-out with retries every 100 ms leaves room for several tries in the "not found"
    // and "empty file" rows.
    f->engine->setDownloadTimeout(600);
    f->engine->setDownloadRetryInterval(100);
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("скачать"));
    QVERIFY(queued.wait(30000));
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, Unknown, User}}));
    QCOMPARE(TextFile::readAll(Records::UnknownLogPath), User + QStringLiteral(": скачать\r\n"));
    if (!silent)
        QVERIFY2(server.requests.size() >= 2, "a failed download is tried again until the wait is over");
    // A redirect to another address is not followed.
    QVERIFY(other.requests.isEmpty());
}

void tst_AnswerEngine::downloadFromNoWebAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("local file") << QStringLiteral("local file"); // made in the program folder below
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x");
    QTest::newRow("no address") << QString();
}

void tst_AnswerEngine::downloadFromNoWebAddress()
{
    QFETCH(QString, url);
    mustWrite(TextFile::writeAll(QStringLiteral("\\секрет.txt"), QStringLiteral("секрет")));
    if (url == QLatin1String("local file"))
        url = QUrl::fromLocalFile(ProgramFolder::path(QStringLiteral("\\секрет.txt"))).toString();
    mustWrite(TextFile::writeAll(AnswerEngine::DownloadedAnswerPath, QStringLiteral("старый ответ")));
    mustWrite(
        TextFile::writeAll(Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" + url)));
    // Never fetched, and not tried again for the whole wait: the empty answer comes at once.
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("скачать"));
    // Waiting only half the default time-out shows the answer came at once rather than at the end
    // of the wait.
    QVERIFY(queued.wait(AnswerEngine::DownloadTimeoutMs / 2));
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, Unknown, User}}));
    // The older downloaded file is left as it was.
    QCOMPARE(TextFile::readAll(AnswerEngine::DownloadedAnswerPath), QStringLiteral("старый ответ"));
    QCOMPARE(f->engine->pendingDeferred(), 0);
}

void tst_AnswerEngine::failedDownloadIsTriedAgain_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("server error first")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QTest::newRow("empty file first") << LocalHttpServer::ok(QByteArray());
}

void tst_AnswerEngine::failedDownloadIsTriedAgain()
{
    QFETCH(QByteArray, first);
    // The server gives the failing response twice, then the body; with retries every 50 ms the
    // third try succeeds.
    LocalHttpServer server({first, first, LocalHttpServer::ok("ready")});
    QVERIFY(server.isListening());
    mustWrite(TextFile::writeAll(
        Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" + server.url())));
    f->engine->setDownloadRetryInterval(50);
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("скачать"), 2);
    QVERIFY(queued.wait(30000));
    // Exactly three requests: the tries stop at the first success.
    QCOMPARE(server.requests.size(), 3);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{2, QStringLiteral("ready"), User}}));
}

void tst_AnswerEngine::deferredAnswerKeepsItsOwnUser()
{
    LocalHttpServer held; // answers only when the test says so
    held.setResponse(QStringLiteral("/x"), {200, "late", LocalHttpServer::Held, "text/plain"});
    mustWrite(TextFile::writeAll(Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" +
                                                            held.url(QStringLiteral("/x"))) +
                                             rec("текст", "сразу")));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("скачать"), 1);
    // Waits until the download has really reached the held server before the second user writes.
    QTRY_COMPARE_WITH_TIMEOUT(held.requests.size(), 1, 30000);
    f->process(Other, QStringLiteral("текст"), 2);
    // Only Other's immediate answer has been queued; User's is still waiting on the download.
    QCOMPARE(queued.size(), 1);
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(queued.size(), 2, 30000);
    // The late answer goes to User on slot 1, after Other's, though User asked first.
    QCOMPARE(f->drainAnswers(),
             (QList<SentMessage>{{2, QStringLiteral("сразу"), Other}, {1, QStringLiteral("late"), User}}));
}

void tst_AnswerEngine::deferredAnswersPerUserAreBounded()
{
    LocalHttpServer held; // accepts and never answers
    held.setResponse(QStringLiteral("/x"), {200, "never", LocalHttpServer::Held, "text/plain"});
    const auto connections = [&held] { return held.connections(); };
    mustWrite(TextFile::writeAll(Common, rec("скачать", "'Ответ из файла, скаченного из интернета'\r\n" +
                                                            held.url(QStringLiteral("/x")))));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    // Each request starts its own download, held open by the server.
    for (int k = 0; k < AnswerEngine::MaxDeferredPerUser; ++k)
        f->process(User, QStringLiteral("скачать"));
    // Waits until all of them have connected, so the next request finds the limit reached.
    QTRY_COMPARE_WITH_TIMEOUT(connections(), AnswerEngine::MaxDeferredPerUser, 30000);
    // One more from the same user while his downloads run: the empty answer at once.
    f->process(User, QStringLiteral("скачать"));
    QTRY_COMPARE_WITH_TIMEOUT(queued.size(), 1, 30000);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{1, Unknown, User}}));
    // The refused request was not counted as pending.
    QCOMPARE(f->engine->pendingDeferred(), AnswerEngine::MaxDeferredPerUser);
    // Another user is not held back by him.
    f->process(Other, QStringLiteral("скачать"));
    QTRY_COMPARE_WITH_TIMEOUT(connections(), AnswerEngine::MaxDeferredPerUser + 1, 30000);
    QCOMPARE(f->engine->pendingDeferred(), AnswerEngine::MaxDeferredPerUser + 1);
}

void tst_AnswerEngine::jointLookupWithDeferredAnswer_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("groupDeferred"); // which side downloads: the group's or the common record
    QTest::addColumn<QString>("reply");
    const QString jointOn = QStringLiteral("0\r\n1\r\n1\r\n");
    const QString jointOff = QStringLiteral("0\r\n2\r\n1\r\n");
    // The joint reply is built after the download ends, with the downloaded text in the place of
    // the side that downloads.
    QTest::newRow("joint, common deferred") << jointOn << false << joint("групповой", "net");
    QTest::newRow("joint, group deferred") << jointOn << true << joint("net", "общий");
    // Group first with a group record that downloads gives the download alone; the common record
    // is not added.
    QTest::newRow("group first, group deferred") << jointOff << true << "net";
}

void tst_AnswerEngine::jointLookupWithDeferredAnswer()
{
    QFETCH(QString, options);
    QFETCH(bool, groupDeferred);
    QFETCH(QString, reply);
    LocalHttpServer server({LocalHttpServer::ok("net")});
    QVERIFY(server.isListening());
    const QString download = QStringLiteral("'Ответ из файла, скаченного из интернета'\r\n") + server.url();
    mustWrite(TextFile::writeAll(Options, options));
    mustWrite(TextFile::writeAll(Groups, User + QStringLiteral(":Друзья")));
    mustWrite(TextFile::writeAll(QStringLiteral("\\Команды\\Друзья.txt"),
                                 rec("оба", groupDeferred ? download : QStringLiteral("групповой"))));
    mustWrite(TextFile::writeAll(Common, rec("оба", groupDeferred ? QStringLiteral("общий") : download)));
    QSignalSpy queued(f->engine.get(), &AnswerEngine::answerQueued);
    f->process(User, QStringLiteral("оба"), 5);
    QVERIFY(queued.wait(30000));
    // One request: the download runs once however the reply is assembled.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(f->drainAnswers(), (QList<SentMessage>{{5, reply, User}}));
}

QTEST_GUILESS_MAIN(tst_AnswerEngine)
#include "tst_answerengine.moc"
