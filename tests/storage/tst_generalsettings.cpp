/*
 * Tests GeneralSettings against a settings file under a fresh program home: merging key=value
 * pairs into the file, looking values up line by line or in the text with a kind, typed Settings
 * getters and their defaults, and the separate Addresses file. A merge replaces every existing
 * line that has a given key in place, appends the missing keys in the order given, keeps all other
 * lines, and writes CR LF line ends and CP1251 bytes. Lookups match keys exactly and
 * case-sensitively, and when a key appears twice the later line wins. Each test gets its own
 * ProgramHome in init, and cleanup clears ProgramFolder's home before releasing it.
 */
#include "core/programfolder.h"
#include "storage/generalsettings.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Lets std::optional<QString> be used as a QTest data column and compared with QCOMPARE.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace GeneralSettings;

namespace {

// The seven connection pairs in ConnectionKeys order; connectionText is the exact text that
// merging them into an empty file gives.
const Pairs connectionPairs{{Key::Server, "login.icq.com"}, {Key::Port, "5190"},  {Key::AutoRun, "0"},
                            {Key::AutoUpdate, "1"},         {Key::HideTray, "0"}, {Key::ReConnect, "1"},
                            {Key::IntervalConnect, "5"}};

const QByteArray connectionText = "Server=login.icq.com\r\nPort=5190\r\nAutoRun=0\r\nAutoUpdate=1\r\n"
                                  "HideTray=0\r\nReConnect=1\r\nIntervalConnect=5\r\n";

} // namespace

class TestGeneralSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void keysInWriterOrder();
    void noFileCreatesFolderAndFile();
    void emptyFileGetsWriterKeysAlone();
    void otherWritersLinesKept();
    void ownLineReplacedInPlace();
    void duplicatedKeyAllLinesReplaced();
    void lineWithoutEqualsSurvives();
    void lowerCaseServerIsAnotherKey();
    void exitTwiceLeavesOneLineEach();
    void keysOutOfOrderKeepTheirPlaces();
    void bareLfFileIsRewrittenWithCrLf();
    void cyrillicValueIn1251();
    void fileIsOwnerOnly();
    void failedMergeKeepsOldFile();
    void mergedText_data();
    void mergedText();

    void lookupByLine_data();
    void lookupByLine();
    void lookupOnMissingOrEmptyFile();
    void lookupInText_data();
    void lookupInText();
    void lookupsFollowEveryVersion();
    void lookupsOnOneReading();
    void typedValues_data();
    void typedValues();
    void soundFiles();
    void typedWritersMerge();

    void addresses();

private:
    // Gives "<missing>" when the file cannot be opened, so a missing file differs from any real
    // content, including empty content.
    QByteArray fileBytes() const;
    // Creates the settings folder if needed and replaces the file with the given bytes; the result
    // of the write is not checked.
    void writeFile(const QByteArray &bytes);

    std::unique_ptr<ProgramHome> m_home;
};

void TestGeneralSettings::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void TestGeneralSettings::cleanup()
{
    // Resets ProgramFolder's home to an empty string before the ProgramHome goes, so the next test
    // starts from no home.
    ProgramFolder::setHome(QString());
    m_home.reset();
}

QByteArray TestGeneralSettings::fileBytes() const
{
    QFile file(m_home->path() + "/Настройки/Общие.txt");
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void TestGeneralSettings::writeFile(const QByteArray &bytes)
{
    QDir(m_home->path()).mkpath("Настройки");
    QFile file(m_home->path() + "/Настройки/Общие.txt");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each writer's keys must be listed in the order in which that writer puts them into the file.
void TestGeneralSettings::keysInWriterOrder()
{
    QCOMPARE(ConnectionKeys, (QStringList{"Server", "Port", "AutoRun", "AutoUpdate", "HideTray", "ReConnect",
                                          "IntervalConnect"}));
    QCOMPARE(AutoLoginKeys, (QStringList{"AutoEnter", "AutoICQNumber", "AutoPassword"}));
    QCOMPARE(SoundKeys, (QStringList{"PlaySounds", "PlaySoundsOpov", "PlaySoundsHello"}));
    QCOMPARE(PopupKeys, (QStringList{"Message", "MessageUP", "MessageTime"}));
    QCOMPARE(HumanImitationKeys, (QStringList{"AI", "AITime"}));
    QCOMPARE(ExitKeys, (QStringList{"SaveRejim", "SaveStatusMade"}));
    QCOMPARE(RememberStatusKeys, (QStringList{"SaveStatus"}));
    // FilePath is relative to the program home and uses backslashes.
    QCOMPARE(FilePath, QStringLiteral("\\Настройки\\Общие.txt"));
}

void TestGeneralSettings::noFileCreatesFolderAndFile()
{
    // Neither the folder nor the file exists yet, so the merge has to create both.
    QVERIFY(!QFileInfo::exists(m_home->path() + "/Настройки"));
    const auto result = mergeSettings(
        {{Key::AutoEnter, "1"}, {Key::AutoICQNumber, "18930041.18"}, {Key::AutoPassword, "005000990101"}});
    // The result carries ok and an error text; qPrintable shows that text if the check fails.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(fileBytes(),
             QByteArray("AutoEnter=1\r\nAutoICQNumber=18930041.18\r\nAutoPassword=005000990101\r\n"));
}

void TestGeneralSettings::emptyFileGetsWriterKeysAlone()
{
    writeFile("");
    // The merge result converts to bool, true on success.
    QVERIFY(mergeSettings({{Key::AI, "1"}, {Key::AITime, "400"}}));
    QCOMPARE(fileBytes(), QByteArray("AI=1\r\nAITime=400\r\n"));
}

void TestGeneralSettings::otherWritersLinesKept()
{
    writeFile(connectionText);
    // New keys go after every line another writer left, in the order of the pairs.
    QVERIFY(mergeSettings({{Key::PlaySounds, "0"},
                           {Key::PlaySoundsOpov, "/snd/msg.wav"},
                           {Key::PlaySoundsHello, "/snd/hello.wav"}}));
    QCOMPARE(fileBytes(),
             connectionText +
                 "PlaySounds=0\r\nPlaySoundsOpov=/snd/msg.wav\r\nPlaySoundsHello=/snd/hello.wav\r\n");
}

void TestGeneralSettings::ownLineReplacedInPlace()
{
    writeFile("Server=a\r\nPlaySoundsOpov=x\r\nPlaySounds=1\r\nPort=1\r\n");
    QVERIFY(mergeSettings({{Key::PlaySounds, "0"}, {Key::PlaySoundsOpov, "y"}, {Key::PlaySoundsHello, "z"}}));
    QCOMPARE(fileBytes(),
             QByteArray("Server=a\r\nPlaySoundsOpov=y\r\nPlaySounds=0\r\nPort=1\r\nPlaySoundsHello=z\r\n"));
}

void TestGeneralSettings::duplicatedKeyAllLinesReplaced()
{
    writeFile("AI=1\r\nServer=a\r\nAI=0\r\n");
    QVERIFY(mergeSettings({{Key::AI, "1"}, {Key::AITime, "900"}}));
    // Both AI lines get the new value, and the lookup reads the later one.
    QCOMPARE(fileBytes(), QByteArray("AI=1\r\nServer=a\r\nAI=1\r\nAITime=900\r\n"));
    QCOMPARE(GeneralSettings::lookupByLine(Key::AI), std::optional<QString>("1"));
}

void TestGeneralSettings::lineWithoutEqualsSurvives()
{
    // Comment lines, empty lines and lines without '=' keep their places; merging a second time
    // shows the result is stable.
    writeFile("# hand-written note\r\nServer=a\r\n\r\nlast line\r\n");
    QVERIFY(mergeSettings({{Key::Server, "b"}}));
    QCOMPARE(fileBytes(), QByteArray("# hand-written note\r\nServer=b\r\n\r\nlast line\r\n"));
    QVERIFY(mergeSettings({{Key::Server, "c"}}));
    QCOMPARE(fileBytes(), QByteArray("# hand-written note\r\nServer=c\r\n\r\nlast line\r\n"));
}

void TestGeneralSettings::lowerCaseServerIsAnotherKey()
{
    writeFile("server=old.example\r\n");
    // "server" and "Server" are different keys, so the lower-case line stays and all seven pairs
    // are appended after it.
    QVERIFY(mergeSettings(connectionPairs));
    QCOMPARE(fileBytes(), "server=old.example\r\n" + connectionText);
    QCOMPARE(GeneralSettings::lookupByLine(Key::Server), std::optional<QString>("login.icq.com"));
    QCOMPARE(GeneralSettings::lookupByLine("server"), std::optional<QString>("old.example"));
}

void TestGeneralSettings::exitTwiceLeavesOneLineEach()
{
    writeFile(connectionText);
    QVERIFY(mergeSettings({{Key::SaveRejim, "2"}, {Key::SaveStatusMade, "1"}}));
    // The second merge replaces the lines written by the first, so each key still has only one
    // line.
    QVERIFY(mergeSettings({{Key::SaveRejim, "3"}, {Key::SaveStatusMade, "2"}}));
    QCOMPARE(fileBytes(), connectionText + "SaveRejim=3\r\nSaveStatusMade=2\r\n");
}

void TestGeneralSettings::keysOutOfOrderKeepTheirPlaces()
{
    writeFile("IntervalConnect=9\r\nAI=1\r\nServer=x\r\n");
    // IntervalConnect and Server are replaced where they stand; the other five keys follow the
    // existing lines in writer order, so Port comes after Server.
    QVERIFY(mergeSettings(connectionPairs));
    QCOMPARE(fileBytes(), QByteArray("IntervalConnect=5\r\nAI=1\r\nServer=login.icq.com\r\nPort=5190\r\n"
                                     "AutoRun=0\r\nAutoUpdate=1\r\nHideTray=0\r\nReConnect=1\r\n"));
}

void TestGeneralSettings::bareLfFileIsRewrittenWithCrLf()
{
    // Bare LF line ends, and a last line without any end, all come back with CR LF.
    writeFile("Server=a\nPort=1");
    QVERIFY(mergeSettings({{Key::Port, "2"}}));
    QCOMPARE(fileBytes(), QByteArray("Server=a\r\nPort=2\r\n"));
}

void TestGeneralSettings::cyrillicValueIn1251()
{
    // The value is stored as CP1251 bytes, and the lookup decodes it back to the same QString.
    QVERIFY(mergeSettings({{Key::PlaySoundsOpov, "C:\\Звуки\\сообщение.wav"}}));
    QCOMPARE(
        fileBytes(),
        QByteArray("PlaySoundsOpov=C:\\\xC7\xE2\xF3\xEA\xE8\\\xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5.wav\r\n"));
    QCOMPARE(GeneralSettings::lookupByLine(Key::PlaySoundsOpov),
             std::optional<QString>("C:\\Звуки\\сообщение.wav"));
}

void TestGeneralSettings::fileIsOwnerOnly()
{
    QVERIFY(mergeSettings({{Key::AutoPassword, "0050"}}));
    // unixMode gives the file's permission bits; 0600 means only the owner can read and write.
    QCOMPARE(unixMode(m_home->path() + "/Настройки/Общие.txt"), 0600);
}

void TestGeneralSettings::failedMergeKeepsOldFile()
{
    // "\Настройки\Общие.txt" is a folder here: the rewrite cannot be done.
    QVERIFY(QDir(m_home->path()).mkpath("Настройки/Общие.txt"));
    // The merge must report failure with an error text and leave the folder in place.
    const auto result = mergeSettings({{Key::Server, "x"}});
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(QFileInfo(m_home->path() + "/Настройки/Общие.txt").isDir());
    // With no readable file, the lookup finds nothing.
    QCOMPARE(GeneralSettings::lookupByLine(Key::Server), std::nullopt);
}

// Rows for KeyValueFile::merged on text alone, with no file involved.
void TestGeneralSettings::mergedText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty") << "" << Pairs{{"A", "1"}, {"B", "2"}} << "A=1\r\nB=2\r\n";
    QTest::newRow("only CR LF") << "\r\n" << Pairs{{"A", "1"}} << "A=1\r\n";
    // Leading empty lines are dropped: two CR LF before X=0 leave just X=1.
    QTest::newRow("empty lines first") << "\r\n\r\nX=0\r\n" << Pairs{{"X", "1"}} << "X=1\r\n";
    QTest::newRow("empty lines only") << "\r\n\r\n" << Pairs{{"A", "1"}} << "A=1\r\n";
    // Only the leading empty line goes; the one between X and Y stays.
    QTest::newRow("empty line inside kept") << "\r\nX=0\r\n\r\nY=0\r\n"
                                            << Pairs{{"Y", "1"}} << "X=0\r\n\r\nY=1\r\n";
    QTest::newRow("no final line end") << "X=0" << Pairs{{"A", "1"}} << "X=0\r\nA=1\r\n";
    QTest::newRow("empty value") << "A=old" << Pairs{{"A", ""}} << "A=\r\n";
    QTest::newRow("value with =") << "" << Pairs{{"A", "x=y=z"}} << "A=x=y=z\r\n";
    // When a key is given twice, the first pair wins.
    QTest::newRow("key given twice") << "" << Pairs{{"A", "1"}, {"A", "2"}} << "A=1\r\n";
    QTest::newRow("no pairs") << "X=0\r\n" << Pairs{} << "X=0\r\n";
    // A key is matched as the whole text before '=', so "AI" does not match "AITime" and gets a
    // line of its own.
    QTest::newRow("prefix key is another key") << "AITime=400\r\n"
                                               << Pairs{{"AI", "1"}} << "AITime=400\r\nAI=1\r\n";
    // Blanks are part of the key, so "A " is not "A".
    QTest::newRow("blank around = makes another key") << "A = 1\r\n"
                                                      << Pairs{{"A", "2"}} << "A = 1\r\nA=2\r\n";
}

void TestGeneralSettings::mergedText()
{
    QFETCH(QString, before);
    QFETCH(Pairs, pairs);
    QFETCH(QString, after);
    QCOMPARE(KeyValueFile::merged(before, pairs), after);
}

void TestGeneralSettings::lookupByLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("value");
    QTest::newRow("found") << connectionText << "Port" << std::optional<QString>("5190");
    QTest::newRow("last line") << connectionText << "IntervalConnect" << std::optional<QString>("5");
    QTest::newRow("absent") << connectionText << "AI" << std::optional<QString>();
    QTest::newRow("case-sensitive") << QByteArray("server=x\r\n") << "Server" << std::optional<QString>();
    QTest::newRow("value with =") << QByteArray("Server=a=b\r\n") << "Server"
                                  << std::optional<QString>("a=b");
    QTest::newRow("empty value") << QByteArray("AutoPassword=\r\n") << "AutoPassword"
                                 << std::optional<QString>("");
    QTest::newRow("later line wins") << QByteArray("Port=1\r\nPort=2\r\n") << "Port"
                                     << std::optional<QString>("2");
    QTest::newRow("prefix is not the key")
        << QByteArray("AITime=400\r\n") << "AI" << std::optional<QString>();
    QTest::newRow("no line end") << QByteArray("Port=7") << "Port" << std::optional<QString>("7");
    QTest::newRow("line without =") << QByteArray("Port\r\n") << "Port" << std::optional<QString>();
    QTest::newRow("blank kept") << QByteArray("Port= 1 \r\n") << "Port" << std::optional<QString>(" 1 ");
    // LF, CR and CR LF each end a line: the lines are Port=1, Server=s, Port=3, an empty line and
    // AI=1, and the later Port line gives "3".
    QTest::newRow("bare LF and CR end lines")
        << QByteArray("Port=1\nServer=s\rPort=3\r\r\nAI=1") << "Port" << std::optional<QString>("3");
    QTest::newRow("key after an empty line")
        << QByteArray("\r\n\r\nServer=x\r\n") << "Server" << std::optional<QString>("x");
}

void TestGeneralSettings::lookupByLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, value);
    writeFile(file);
    // This overload takes a key name and reads the file under the current home.
    QCOMPARE(GeneralSettings::lookupByLine(key), value);
}

// A missing file and an empty file both make each lookup kind return nothing.
void TestGeneralSettings::lookupOnMissingOrEmptyFile()
{
    QCOMPARE(GeneralSettings::lookupByLine(Key::Server), std::nullopt);
    QCOMPARE(GeneralSettings::lookupInText(Key::AI, LookupKind::Flag), std::nullopt);
    writeFile("");
    QCOMPARE(GeneralSettings::lookupByLine(Key::Server), std::nullopt);
    QCOMPARE(GeneralSettings::lookupInText(Key::MessageTime, LookupKind::Text), std::nullopt);
}

// Flag lookups take the one character after '=', and Text lookups take the rest of the line.
void TestGeneralSettings::lookupInText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::optional<QString>>("value");
    const int flag = int(LookupKind::Flag);
    const int text = int(LookupKind::Text);
    QTest::newRow("flag") << QByteArray("AI=1\r\nAITime=400\r\n") << "AI" << flag
                          << std::optional<QString>("1");
    QTest::newRow("text") << QByteArray("AI=1\r\nAITime=400\r\n") << "AITime" << text
                          << std::optional<QString>("400");
    // A substring search would read "T" here; the line lookup finds the AI line.
    QTest::newRow("AITime before AI")
        << QByteArray("AITime=400\r\nAI=1\r\n") << "AI" << flag << std::optional<QString>("1");
    // "AI" inside an earlier value is not a key; only the AI line at the start of a line counts.
    QTest::newRow("AI inside an earlier value")
        << QByteArray("PlaySoundsOpov=C:\\AIsounds\\m.wav\r\nAI=1\r\n") << "AI" << flag
        << std::optional<QString>("1");
    QTest::newRow("AI only inside a value")
        << QByteArray("PlaySoundsOpov=C:\\AI.wav\r\n") << "AI" << flag << std::optional<QString>();
    QTest::newRow("Message before MessageUP")
        << QByteArray("MessageUP=1\r\nMessage=0\r\n") << "Message" << flag << std::optional<QString>("0");
    // Flag keeps just the first character, so "10" gives "1".
    QTest::newRow("flag is one character")
        << QByteArray("Message=10\r\n") << "Message" << flag << std::optional<QString>("1");
    QTest::newRow("empty flag") << QByteArray("Message=\r\n") << "Message" << flag
                                << std::optional<QString>("");
    QTest::newRow("text on last line") << QByteArray("Server=a\r\nMessageTime=3000\r\n") << "MessageTime"
                                       << text << std::optional<QString>("3000");
    QTest::newRow("text with =") << QByteArray("PlaySoundsHello=a=b.wav\r\n") << "PlaySoundsHello" << text
                                 << std::optional<QString>("a=b.wav");
    QTest::newRow("absent") << QByteArray("Server=a\r\n") << "AI" << flag << std::optional<QString>();
}

void TestGeneralSettings::lookupInText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(int, kind);
    QFETCH(std::optional<QString>, value);
    writeFile(file);
    QCOMPARE(GeneralSettings::lookupInText(key, LookupKind(kind)), value);
}

void TestGeneralSettings::lookupsFollowEveryVersion()
{
    // Each version of the file, and texts held side by side, answer with their own
    // values however often they were asked before.
    QStringList held;
    // Six versions, each asked twice, check that no lookup answers from an earlier version of the
    // file.
    for (int version = 0; version < 6; ++version) {
        writeFile(QByteArray("Port=") + QByteArray::number(version) + "\r\nServer=s" +
                  QByteArray::number(version) + "\r\n");
        for (int twice = 0; twice < 2; ++twice) {
            QCOMPARE(GeneralSettings::lookupByLine(Key::Port),
                     std::optional<QString>(QString::number(version)));
            QCOMPARE(Settings::read().server(), QStringLiteral("s%1").arg(version));
        }
        held.append(readText());
    }
    // The held texts are asked in reverse order, so each must still answer with its own version.
    for (int version = 5; version >= 0; --version)
        QCOMPARE(GeneralSettings::lookupByLine(held.at(version), Key::Port),
                 std::optional<QString>(QString::number(version)));
    // A text built here, changed after a lookup, answers with its new value.
    QString own = QStringLiteral("Port=1\r\n");
    QCOMPARE(GeneralSettings::lookupByLine(own, Key::Port), std::optional<QString>("1"));
    own.replace(QLatin1Char('1'), QLatin1Char('2'));
    QCOMPARE(GeneralSettings::lookupByLine(own, Key::Port), std::optional<QString>("2"));
}

void TestGeneralSettings::lookupsOnOneReading()
{
    writeFile("Message=1\r\nMessageUP=0\r\nMessageTime=2500\r\n");
    const QString text = readText();
    // With the file removed, only the text read before can answer, so these overloads must use the
    // text and not the disk.
    QFile::remove(m_home->path() + "/Настройки/Общие.txt");
    QCOMPARE(GeneralSettings::lookupInText(text, Key::Message, LookupKind::Flag),
             std::optional<QString>("1"));
    QCOMPARE(GeneralSettings::lookupInText(text, Key::MessageUP, LookupKind::Flag),
             std::optional<QString>("0"));
    QCOMPARE(GeneralSettings::lookupInText(text, Key::MessageTime, LookupKind::Text),
             std::optional<QString>("2500"));
    QCOMPARE(GeneralSettings::lookupByLine(text, Key::MessageTime), std::optional<QString>("2500"));
}

void TestGeneralSettings::typedValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("value");
    // Each row holds the file text, the name of the getter to call and the value expected from it.
    const auto row = [](const char *name, const char *file, const char *getter, const QVariant &value) {
        QTest::newRow(name) << QString::fromUtf8(file) << QString::fromLatin1(getter) << value;
    };
    row("reconnect: no file", "", "reconnect", QStringLiteral("0 off"));
    row("reconnect: 10", "ReConnect=1\r\nIntervalConnect=10\r\n", "reconnect", QStringLiteral("10 on"));
    row("reconnect: interval first", "IntervalConnect=3\r\nReConnect=1\r\n", "reconnect",
        QStringLiteral("3 on"));
    // An empty, missing, zero, negative or non-numeric interval falls back to 5 minutes while
    // reconnecting is on.
    row("reconnect: interval empty", "ReConnect=1\r\nIntervalConnect=\r\n", "reconnect",
        QStringLiteral("5 on"));
    row("reconnect: interval missing", "ReConnect=1\r\n", "reconnect", QStringLiteral("5 on"));
    row("reconnect: 0", "ReConnect=1\r\nIntervalConnect=0\r\n", "reconnect", QStringLiteral("5 on"));
    row("reconnect: -3", "ReConnect=1\r\nIntervalConnect=-3\r\n", "reconnect", QStringLiteral("5 on"));
    row("reconnect: text", "ReConnect=1\r\nIntervalConnect=abc\r\n", "reconnect", QStringLiteral("5 on"));
    // 2.5 rounds half to even, to 2; 0.4 is raised to 1; 99999 is capped at 32767.
    row("reconnect: half to even", "ReConnect=1\r\nIntervalConnect=2.5\r\n", "reconnect",
        QStringLiteral("2 on"));
    row("reconnect: below one minute", "ReConnect=1\r\nIntervalConnect=0.4\r\n", "reconnect",
        QStringLiteral("1 on"));
    row("reconnect: above the range", "ReConnect=1\r\nIntervalConnect=99999\r\n", "reconnect",
        QStringLiteral("32767 on"));
    row("reconnect: blanks around the flag", "ReConnect= 1 \r\nIntervalConnect=7\r\n", "reconnect",
        QStringLiteral("7 on"));
    row("reconnect: watchdog off", "ReConnect=0\r\nIntervalConnect=10\r\n", "reconnect",
        QStringLiteral("0 off"));
    row("reconnect: watchdog empty", "ReConnect=\r\nIntervalConnect=10\r\n", "reconnect",
        QStringLiteral("0 off"));
    row("reconnect: later line wins", "ReConnect=1\r\nIntervalConnect=3\r\nReConnect=0\r\n", "reconnect",
        QStringLiteral("0 off"));
    // The answer delay is 500 unless AI is on and AITime is a positive whole number.
    row("delay off", "AI=0\r\nAITime=900\r\n", "answerDelayMs", 500);
    row("delay on", "AI=1\r\nAITime=900\r\n", "answerDelayMs", 900);
    row("delay on, not a number", "AI=1\r\nAITime=x\r\n", "answerDelayMs", 500);
    row("delay on, zero", "AI=1\r\nAITime=0\r\n", "answerDelayMs", 500);
    row("delay missing", "", "answerDelayMs", 500);
    row("AITime before AI", "AITime=700\r\nAI=1\r\n", "answerDelayMs", 700);
    row("delay on, a fraction", "AI=1\r\nAITime=400.5\r\n", "answerDelayMs", 500);
    row("delay on, negative", "AI=1\r\nAITime=-400\r\n", "answerDelayMs", 500);
    // The popup time falls back to 3000 when it is zero, negative, a fraction or missing.
    row("popup time zero", "MessageTime=0\r\n", "popupTimeMs", 3000);
    row("popup time negative", "MessageTime=-2500\r\n", "popupTimeMs", 3000);
    row("autorun", "AutoRun=1\r\n", "autoRun", true);
    row("autorun off", "AutoRun=0\r\n", "autoRun", false);
    row("hide tray", "HideTray=1\r\n", "hideTray", true);
    row("sounds off ticked", "PlaySounds=1\r\n", "soundsOffTicked", true);
    row("sounds off not ticked", "PlaySounds=0\r\n", "soundsOffTicked", false);
    row("sounds off missing", "", "soundsOffTicked", false);
    row("sounds on", "PlaySounds=0\r\n", "soundsOn", true);
    row("sounds off", "PlaySounds=1\r\n", "soundsOn", false);
    row("sounds key missing", "Server=x\r\n", "soundsOn", false);
    row("popup on", "Message=1\r\nMessageUP=0\r\nMessageTime=2500\r\n", "popupOn", true);
    row("popup time", "Message=1\r\nMessageTime=2500\r\n", "popupTimeMs", 2500);
    row("popup time a fraction", "MessageTime=2500.5\r\n", "popupTimeMs", 3000);
    row("popup time missing", "Message=1\r\n", "popupTimeMs", 3000);
    row("port", "Port=5191\r\n", "port", 5191);
    row("port with blank", "Port= 5192 \r\n", "port", 5192);
    // 70000 is outside the range of ports, so the 5190 default is used.
    row("port not a port", "Port=70000\r\n", "port", 5190);
    row("port missing", "", "port", 5190);
    row("saved status", "SaveStatusMade=2\r\n", "savedStatus", 2);
    // An unknown status number such as 7 reads as 0.
    row("saved status unknown", "SaveStatusMade=7\r\n", "savedStatus", 0);
    row("bot mode", "SaveRejim= 3 \r\n", "botMode", QStringLiteral("3"));
    // The bot mode is trimmed, and a value such as 7, or a missing key, gives "1".
    row("bot mode seven", "SaveRejim=7\r\n", "botMode", QStringLiteral("1"));
    row("bot mode missing", "", "botMode", QStringLiteral("1"));
    row("auto-enter", "AutoEnter=1\r\n", "autoEnter", true);
    row("auto-enter off", "AutoEnter=0\r\n", "autoEnter", false);
}

void TestGeneralSettings::typedValues()
{
    QFETCH(QString, file);
    QFETCH(QString, getter);
    QFETCH(QVariant, value);
    // An empty file column writes no file at all, so the getters show their defaults for a missing
    // file; every text here is ASCII, so UTF-8 bytes match CP1251.
    if (!file.isEmpty())
        writeFile(file.toUtf8());
    const Settings settings = Settings::read();
    QVariant got;
    // port() is cast to int below so the QVariant type matches the int in the data row, since
    // QVariant comparison depends on the type.
    if (getter == "reconnect")
        got = QStringLiteral("%1 %2")
                  .arg(settings.reconnectMinutes())
                  .arg(settings.reconnectOn() ? "on" : "off");
    else if (getter == "answerDelayMs")
        got = settings.answerDelayMs();
    else if (getter == "soundsOn")
        got = settings.soundsOn();
    else if (getter == "soundsOffTicked")
        got = settings.soundsOffTicked();
    else if (getter == "autoRun")
        got = settings.autoRun();
    else if (getter == "hideTray")
        got = settings.hideTray();
    else if (getter == "popupOn")
        got = settings.popupOn();
    else if (getter == "popupTimeMs")
        got = settings.popupTimeMs();
    else if (getter == "port")
        got = int(settings.port());
    else if (getter == "savedStatus")
        got = settings.savedStatus();
    else if (getter == "botMode")
        got = settings.botMode();
    else if (getter == "autoEnter")
        got = settings.autoEnter();
    QCOMPARE(got, value);
}

void TestGeneralSettings::soundFiles()
{
    const QString home = m_home->path();
    // With no settings file, both sounds are files under the home's Sounds folder.
    QCOMPARE(Settings::read().startupSound(), home + "/Sounds/sndStartup.wav");
    QCOMPARE(Settings::read().messageSound(), home + "/Sounds/sndMsg.wav");
    writeFile("PlaySounds=0\r\nPlaySoundsOpov=\\Звуки\\м.wav\r\nPlaySoundsHello=/usr/share/s.wav\r\n");
    // A value that starts with a backslash is read relative to the home, with its separators
    // turned to '/'; an absolute Unix path is kept as it is.
    QCOMPARE(Settings::read().messageSound(), home + "/Звуки/м.wav");
    QCOMPARE(Settings::read().startupSound(), QStringLiteral("/usr/share/s.wav"));
}

void TestGeneralSettings::typedWritersMerge()
{
    writeFile("Server=x\r\nSaveStatus=1\r\n");
    // SaveStatus is rewritten in place; the exit state then appends SaveRejim and SaveStatusMade
    // after it.
    QVERIFY(Settings::writeSaveStatus(false));
    QVERIFY(Settings::writeExitState("2", 3));
    QCOMPARE(readText(), QStringLiteral("Server=x\r\nSaveStatus=0\r\nSaveRejim=2\r\nSaveStatusMade=3\r\n"));
    const Settings settings = Settings::read();
    QCOMPARE(settings.saveStatus(), std::optional<bool>(false));
    QCOMPARE(settings.savedStatus(), 3);
    QCOMPARE(settings.botMode(), QStringLiteral("2"));
}

void TestGeneralSettings::addresses()
{
    // Addresses live in a file of their own, Адреса.txt, and writing them does not create the
    // general settings file.
    QCOMPARE(Addresses::value("WeatherFeed"), std::nullopt);
    QVERIFY(Addresses::setValues({{"WeatherFeed", "http://127.0.0.1:8080/rss"}, {"Site", ""}}));
    QCOMPARE(Addresses::value("WeatherFeed"), std::optional<QString>("http://127.0.0.1:8080/rss"));
    QCOMPARE(Addresses::value("Site"), std::nullopt); // empty counts as missing
    // Address names are matched case-sensitively.
    QCOMPARE(Addresses::value("weatherfeed"), std::nullopt);
    QVERIFY(QFileInfo::exists(m_home->path() + "/Настройки/Адреса.txt"));
    QVERIFY(!QFileInfo::exists(m_home->path() + "/Настройки/Общие.txt"));
}

// Builds a main function that runs these tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestGeneralSettings)
#include "tst_generalsettings.moc"
