// The side files of the command base editor: the unknown-command reply, the bot
// information, the additional commands list and the embedded help texts.
#include "commands/sidetexts.h"
#include "support/commandrecords.h"
#include "support/filemode.h"
#include "support/homefixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <memory>

// Round-trips the editor's side files through their load, save, add, remove and embed calls in a
// fresh home for each slot. It also checks what the answering code then reads back.
class tst_SideTexts : public HomeFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unknownReplyKeptByteForByte_data();
    void unknownReplyKeptByteForByte();
    void botInfoShownWhateverTheSwitch_data();
    void botInfoShownWhateverTheSwitch();
    void answerEngineReadsWhatIsSaved();
    void additionalAdd();
    void additionalRemove_data();
    void additionalRemove();
    void additionalUnreadableLeftAlone();
    void additionalUsable_data();
    void additionalUsable();
    void helpEmbedded_data();
    void helpEmbedded();
};

void tst_SideTexts::init()
{
    setUpHome();
    // The embedding kind is set through a static call, so it is reset here to keep each test
    // independent of run order.
    HelpEmbedding::setKind(HelpEmbedding::None);
}

void tst_SideTexts::cleanup()
{
    tearDownHome();
}

void tst_SideTexts::unknownReplyKeptByteForByte_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line") << cp("Нет такой команды.\r\n") << "Нет такой команды.";
    QTest::newRow("lines and an empty one") << cp("А\r\n\r\nБ\r\n") << "А\r\n\r\nБ";
    QTest::newRow("ends with an empty line") << cp("А\r\n\r\n") << "А\r\n";
}

void tst_SideTexts::unknownReplyKeptByteForByte()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    // Before the file exists, load gives an empty optional rather than an empty text.
    QVERIFY(!UnknownReply::load());
    QVERIFY(write("Команды/Ответ на неизвестную команду.txt", stored));
    const std::optional<QString> loaded = UnknownReply::load();
    QVERIFY(loaded);
    QCOMPARE(*loaded, shown);
    QVERIFY(UnknownReply::save(*loaded));
    // Saving what was loaded must reproduce the stored bytes exactly.
    QCOMPARE(bytes("Команды/Ответ на неизвестную команду.txt"), stored);
}

void tst_SideTexts::botInfoShownWhateverTheSwitch_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved"); // after saving what was loaded
    QTest::newRow("missing") << QByteArray() << false << "" << QByteArray("0\r\n\r\n");
    QTest::newRow("on, two lines") << cp("1\r\nА\r\nБ\r\n") << true << "А\r\nБ" << cp("1\r\nА\r\nБ\r\n");
    QTest::newRow("off keeps its text") << cp("0\r\nА\r\n") << false << "А" << cp("0\r\nА\r\n");
    QTest::newRow("number with blanks") << cp(" 1 \r\nА\r\n") << true << "А" << cp("1\r\nА\r\n");
    QTest::newRow("leading empty line kept")
        << cp("1\r\n\r\nА\r\n") << true << "\r\nА" << cp("1\r\n\r\nА\r\n");
    QTest::newRow("off and empty") << cp("0\r\n\r\n") << false << "" << cp("0\r\n\r\n");
    QTest::newRow("switch line only") << cp("1") << true << "" << cp("1\r\n\r\n");
}

void tst_SideTexts::botInfoShownWhateverTheSwitch()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    // An empty stored row means no file is written, which is the "missing" case.
    if (!stored.isEmpty())
        QVERIFY(write("Информация о боте.txt", stored));
    const BotInfo::Info info = BotInfo::load();
    QCOMPARE(info.visible, visible);
    QCOMPARE(info.text, text);
    QVERIFY(BotInfo::save(info));
    QCOMPARE(bytes("Информация о боте.txt"), saved);
}

void tst_SideTexts::answerEngineReadsWhatIsSaved()
{
    QVERIFY(UnknownReply::save("Нет такой.\r\nСпросите !помощь"));
    // The answering side reads the saved reply with its final CRLF restored.
    QCOMPARE(UnknownCommand::replyText(), "Нет такой.\r\nСпросите !помощь\r\n");
    QVERIFY(BotInfo::save({true, "\r\nА\r\n\r\nБ"}));
    // The leading empty line stays in the file but is dropped from the answer.
    QCOMPARE(BotInformation::answer(), "А\r\n\r\nБ");
    QVERIFY(BotInfo::save({false, "А"}));
    // A hidden bot info answers with nothing, although its text is still stored.
    QCOMPARE(BotInformation::answer(), "");
}

void tst_SideTexts::additionalAdd()
{
    QVERIFY(AdditionalCommands::entries().isEmpty());
    // Each entry is stored as the group, a space and the command, then CRLF, appended in call
    // order.
    QVERIFY(AdditionalCommands::add("Общая", "добавка"));
    QCOMPARE(bytes("Команды/Добавочные.txt"), cp("Общая добавка\r\n"));
    // The same pair can be added twice; duplicates are kept as separate lines.
    QVERIFY(AdditionalCommands::add("Общая", "добавка"));
    QVERIFY(AdditionalCommands::add("Друзья", "цитата"));
    QCOMPARE(bytes("Команды/Добавочные.txt"), cp("Общая добавка\r\nОбщая добавка\r\nДрузья цитата\r\n"));
    QCOMPARE(AdditionalCommands::entries(), QStringList({"Общая добавка", "Общая добавка", "Друзья цитата"}));
}

void tst_SideTexts::additionalRemove_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("every equal line")
        << cp("Общая а\r\nОбщая б\r\nОбщая а\r\n") << "Общая а" << cp("Общая б\r\n");
    QTest::newRow("whole line, case counts")
        << cp("Общая аб\r\nОбщая А\r\nОбщая а\r\n") << "Общая а" << cp("Общая аб\r\nОбщая А\r\n");
    QTest::newRow("empty lines before the first go")
        << cp("Общая а\r\n\r\nОбщая б\r\n\r\nОбщая в\r\n") << "Общая а" << cp("Общая б\r\n\r\nОбщая в\r\n");
    QTest::newRow("last entry leaves one empty line") << cp("Общая а\r\n") << "Общая а" << QByteArray("\r\n");
    QTest::newRow("missing file stays missing") << QByteArray() << "Общая а" << QByteArray("<missing>");
}

void tst_SideTexts::additionalRemove()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, entry);
    QFETCH(QByteArray, expected);
    if (!stored.isEmpty())
        QVERIFY(write("Команды/Добавочные.txt", stored));
    // Removing from a missing file still counts as success.
    QVERIFY(AdditionalCommands::remove(entry));
    QCOMPARE(bytes("Команды/Добавочные.txt"), expected);
}

void tst_SideTexts::additionalUnreadableLeftAlone()
{
    // A pipe cannot be read without blocking: neither add nor remove may start the list
    // afresh over it.
    QVERIFY(QDir().mkpath(path("Команды")));
    QVERIFY(::mkfifo(QFile::encodeName(path("Команды/Добавочные.txt")).constData(), 0600) == 0);
    // An instance is used here because entryAdded is a signal of the list object; the counter
    // shows whether it fired.
    AdditionalCommandsList list;
    int added = 0;
    connect(&list, &AdditionalCommandsList::entryAdded, this, [&added] { ++added; });
    // Neither call may replace the pipe with a new list: add fails without emitting entryAdded,
    // and remove fails too.
    QVERIFY(!list.add("Общая", "добавка"));
    QVERIFY(!AdditionalCommands::remove("Общая добавка"));
    QCOMPARE(added, 0);
    QVERIFY(!QFileInfo(path("Команды/Добавочные.txt")).isFile());
    // The path still exists but is still not a regular file, so the pipe was left in place.
    QVERIFY(QFileInfo::exists(path("Команды/Добавочные.txt")));
}

void tst_SideTexts::additionalUsable_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "Общая"
                           << "добавка" << true;
    QTest::newRow("blank in group") << "Мои друзья"
                                    << "добавка" << false;
    QTest::newRow("blank in command") << "Общая"
                                      << "две части" << false;
    QTest::newRow("tab in command") << "Общая"
                                    << "две\tчасти" << false;
    QTest::newRow("no command") << "Общая"
                                << "" << false;
    QTest::newRow("no group") << ""
                              << "добавка" << false;
}

void tst_SideTexts::additionalUsable()
{
    QFETCH(QString, group);
    QFETCH(QString, command);
    QFETCH(bool, usable);
    QCOMPARE(AdditionalCommands::usable(group, command), usable);
}

void tst_SideTexts::helpEmbedded_data()
{
    // Each help block begins with CRLF and ends without one, so the ==== line follows it directly.
    const QByteArray notepad = cp("\r\n---Встроенная функция - Блокнот---\r\n"
                                  "Чтобы воспользоваться блокнотом:\r\n"
                                  "1) Для создания записи нужно выслать боту сообщения типа\r\n"
                                  "\r\n"
                                  "!блокнот_запись\r\n"
                                  "само сообщение\r\n"
                                  "\r\n"
                                  "2) Для получения сохранённых записей нужно выслать боту: !блокнот");
    const QByteArray admin = cp("\r\n---Встроенная функция - Связь с админом---\r\n"
                                "Чтобы связаться с админом:\r\n"
                                "Нужно выслать боту сообщения типа\r\n"
                                "\r\n"
                                "!админ само сообщение\r\n"
                                "Между !админ и самим сообщением должен быть пробел.");
    // The opening of the record for "привет" as it stands in the file.
    const QByteArray head = cp("Команда: привет\r\nДействие: ");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected"); // empty: unchanged
    QTest::newRow("notepad after a line end") << rec("привет", "Здравствуй") << "привет" << 1
                                              << head + cp("Здравствуй\r\n") + notepad + "====\r\n\r\n";
    QTest::newRow("admin after a body without line end") << head + cp("Здравствуй====\r\n") << "привет" << 2
                                                         << head + cp("Здравствуй") + admin + "====\r\n\r\n";
    QTest::newRow("only the record of the whole name")
        << rec("привет2", "второй") + rec("привет", "первый") << "привет" << 1
        << rec("привет2", "второй") + head + cp("первый\r\n") + notepad + "====\r\n\r\n";
    // A head that appears inside another record's answer is not taken as a record start.
    QTest::newRow("head inside an answer is no record")
        << rec("пока", "Команда: привет") << "привет" << 1 << QByteArray();
    QTest::newRow("no such command") << rec("пока", "До встречи") << "привет" << 1 << QByteArray();
    // Kind 0, a missing command or an empty command name each leave the file untouched and make
    // embed report failure.
    QTest::newRow("unknown kind") << rec("привет", "Здравствуй") << "привет" << 0 << QByteArray();
    QTest::newRow("no command selected") << rec("привет", "Здравствуй") << "" << 1 << QByteArray();
}

void tst_SideTexts::helpEmbedded()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    QVERIFY(write("Команды/Общая.txt", stored));
    const CommandEditor::Result result = HelpEmbedding::embed("Общая", command, kind);
    // An empty expected value stands for "unchanged": embed must fail and the file must keep its
    // stored bytes.
    QCOMPARE(bool(result), !expected.isEmpty());
    QCOMPARE(bytes("Команды/Общая.txt"), expected.isEmpty() ? stored : expected);
}

// Unlike the group tests, this file uses the full test main, which creates an application object.
QTEST_MAIN(tst_SideTexts)
#include "tst_sidetexts.moc"
