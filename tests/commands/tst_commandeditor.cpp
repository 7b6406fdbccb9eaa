// The file logic of the command base editor windows, without the windows.
#include "commands/commandeditor.h"
#include "core/cp1251.h"
#include "core/programfolder.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/commandrecords.h"
#include "support/filemode.h"
#include "support/homefixture.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

using namespace CommandEditor;
using Answer = CommandWizard::Answer;
using CommandBase::AnswerKind;

// The declaration lets Answer serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandWizard::Answer)

class tst_CommandEditor : public HomeFixture
{
    Q_OBJECT

private slots:
    // Each test function and data row gets a fresh home from the fixture, and cleanup removes it
    // afterwards.
    void init();
    void cleanup();

    void namesSkipHeadsInsideAnswers();
    void bodyShownAndSavedUnchanged();
    void editsTouchOnlyTheWholeName_data();
    void editsTouchOnlyTheWholeName();
    void missingRecordLeavesFile_data();
    void missingRecordLeavesFile();
    void notEncodableNothingWritten();
    void failedReadAndWriteReported();
    void badNamesNeverWritten_data();
    void badNamesNeverWritten();
    void groupFileInOtherLetterCase();
    void editorLineBreaks_data();
    void editorLineBreaks();

    void pageRefusals_data();
    void pageRefusals();
    void pageBodies_data();
    void pageBodies();
    void currentValuesOfEachKind_data();
    void currentValuesOfEachKind();
    void reservedNames_data();
    void reservedNames();
    void nameTakenInFileOrIndex();
    void overwriteChangesTheRecord();
    void addAndDeleteSignal();
    void handEditInTheSameTurnKept_data();
    void handEditInTheSameTurnKept();

    void optionsApplied_data();
    void optionsApplied();
    void searchRows_data();
    void searchRows();
};

void tst_CommandEditor::init()
{
    setUpHome();
}

void tst_CommandEditor::cleanup()
{
    tearDownHome();
}

void tst_CommandEditor::namesSkipHeadsInsideAnswers()
{
    // A head inside an answer is not a name, while repeated names are listed in file order. Empty
    // text gives an empty list.
    const QString text = Cp1251::decode(rec("привет", "Здравствуй\r\nКоманда: X") +
                                        rec("пока", "До встречи") + rec("привет", "второй"));
    QCOMPARE(commandNames(text), QStringList({"привет", "пока", "привет"}));
    QCOMPARE(commandNames(QString()), QStringList());
}

void tst_CommandEditor::bodyShownAndSavedUnchanged()
{
    const QByteArray file =
        rec("привет", "строка 1\r\nстрока 2") + cp("Команда: пока\r\nДействие: до встречи====\r\n");
    QVERIFY(write("Команды/Общая.txt", file));
    const std::optional<QString> text = readGroupText("Общая");
    QVERIFY(text);
    const std::optional<QString> body = rawBody(*text, "привет");
    // Unlike CommandBase::findBody, rawBody keeps the CR LF that stands before the terminator. A
    // glued record comes back without it.
    QCOMPARE(body, QString("строка 1\r\nстрока 2\r\n"));
    QCOMPARE(rawBody(*text, "пока"), QString("до встречи"));

    // Through the editor's line breaks and back: the record stays byte for byte and the
    // file gains only the line end every change adds.
    QVERIFY(changeCommand("Общая", "привет", fromEditorText(toEditorText(*body))));
    QCOMPARE(bytes("Команды/Общая.txt"), file + "\r\n");
}

void tst_CommandEditor::editsTouchOnlyTheWholeName_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QByteArray>("expected");
    // The longer record's answer contains a line that reads like a head of the edited name.
    // Neither that record nor that line may be touched.
    const QByteArray longer = rec("приветствие", "Команда: привет\r\nДобрый день");
    QTest::newRow("change") << false << longer + cp("Команда: привет\r\nДействие: новый====\r\n\r\n");
    QTest::newRow("delete") << true << longer + "\r\n";
}

void tst_CommandEditor::editsTouchOnlyTheWholeName()
{
    QFETCH(bool, remove);
    QFETCH(QByteArray, expected);
    QVERIFY(write("Команды/Друзья.txt",
                  rec("приветствие", "Команда: привет\r\nДобрый день") + rec("привет", "старый")));
    const Result result =
        remove ? deleteCommand("Друзья", "привет") : changeCommand("Друзья", "привет", "новый");
    QVERIFY(result);
    QCOMPARE(bytes("Команды/Друзья.txt"), expected);
}

void tst_CommandEditor::missingRecordLeavesFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("remove");
    const QByteArray other = rec("приветствие", "Добрый день");
    const QByteArray unterminated = cp("Команда: привет\r\nДействие: без конца\r\n");
    QTest::newRow("change, other name") << other << false;
    QTest::newRow("delete, other name") << other << true;
    QTest::newRow("change, no terminator") << unterminated << false;
    QTest::newRow("delete, no terminator") << unterminated << true;
    // An empty file value means nothing is written, and bytes then reports "<missing>" for the
    // absent file.
    QTest::newRow("change, missing file") << QByteArray() << false;
    QTest::newRow("delete, missing file") << QByteArray() << true;
}

void tst_CommandEditor::missingRecordLeavesFile()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, remove);
    if (!file.isEmpty())
        QVERIFY(write("Команды/Друзья.txt", file));
    const Result result =
        remove ? deleteCommand("Друзья", "привет") : changeCommand("Друзья", "привет", "новый");
    QCOMPARE(result.outcome, Outcome::NotFound);
    QCOMPARE(bytes("Команды/Друзья.txt"), file.isEmpty() ? QByteArray("<missing>") : file);
    const Message message = messageFor(result);
    QCOMPARE(message.title, "Ошибка");
    QCOMPARE(message.text, "Команда не найдена.");
}

void tst_CommandEditor::notEncodableNothingWritten()
{
    const QByteArray file = rec("привет", "старый");
    QVERIFY(write("Команды/Общая.txt", file));
    // Neither a body nor a name that cannot be encoded in Windows-1251 is written, and the file
    // keeps its old bytes.
    QCOMPARE(changeCommand("Общая", "привет", "日本").outcome, Outcome::NotEncodable);
    QCOMPARE(addCommand("Общая", "日本", "текст").outcome, Outcome::NotEncodable);
    QCOMPARE(bytes("Команды/Общая.txt"), file);
    QCOMPARE(messageFor({Outcome::NotEncodable, {}}).text,
             "Текст содержит символы, которые нельзя сохранить в кодировке Windows-1251.");
}

void tst_CommandEditor::failedReadAndWriteReported()
{
    // A folder where the group file should be: the write cannot replace it.
    QVERIFY(QDir().mkpath(path("Команды/Друзья.txt")));
    // A directory stands at the file's path, so the write fails. The message names the full path
    // after a newline.
    const Result written = addCommand("Друзья", "привет", "текст");
    QCOMPARE(written.outcome, Outcome::WriteFailed);
    QCOMPARE(messageFor(written).text, "Не удалось записать файл:\n" + path("Команды/Друзья.txt"));

    // A pipe cannot be read without blocking: it is unreadable, and never rewritten.
    QVERIFY(::mkfifo(QFile::encodeName(path("Команды/Враги.txt")).constData(), 0600) == 0);
    // readGroupText reports failure through this optional out parameter as well as through its
    // empty result.
    Result failure;
    QVERIFY(!readGroupText("Враги", &failure));
    QCOMPARE(failure.outcome, Outcome::Unreadable);
    QCOMPARE(messageFor(failure).text, "Не удалось прочитать файл:\n" + path("Команды/Враги.txt"));
    // An add and a delete on an unreadable file both stop with Unreadable, so its content is never
    // rewritten.
    QCOMPARE(addCommand("Враги", "привет", "текст").outcome, Outcome::Unreadable);
    QCOMPARE(deleteCommand("Враги", "привет").outcome, Outcome::Unreadable);
}

void tst_CommandEditor::badNamesNeverWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // Any CR or LF in a name is refused. A name containing one would end the head line and could
    // write a line of its own into the record.
    QTest::newRow("CR LF") << "привет\r\nДействие: x";
    QTest::newRow("LF") << "привет\n";
    QTest::newRow("CR") << "\rпривет";
}

void tst_CommandEditor::badNamesNeverWritten()
{
    QFETCH(QString, name);
    const QByteArray file = rec("привет", "старый");
    QVERIFY(write("Команды/Общая.txt", file));
    QCOMPARE(addCommand("Общая", name, "текст").outcome, Outcome::BadName);
    QCOMPARE(changeCommand("Общая", name, "текст").outcome, Outcome::BadName);
    CommandWizard wizard;
    QSignalSpy added(&wizard, &CommandWizard::commandAdded);
    Answer answer;
    answer.text = "текст";
    wizard.startAdd("Общая");
    // The wizard path refuses the same names. A default Handover carries no name, so saving it is
    // refused too, and no commandAdded signal is sent.
    QCOMPARE(wizard.save(wizard.handOver("Общая", name, false), answer).outcome, Outcome::BadName);
    // A page that was never handed a command has none to write.
    QCOMPARE(wizard.save(CommandWizard::Handover(), answer).outcome, Outcome::BadName);
    QCOMPARE(added.size(), 0);
    QCOMPARE(bytes("Команды/Общая.txt"), file);
    QCOMPARE(messageFor({Outcome::BadName, {}}).text, BadNameText);
}

void tst_CommandEditor::groupFileInOtherLetterCase()
{
    // A command folder copied from Windows: the names' letter case is not ours.
    QVERIFY(write("Команды/общая.txt", rec("привет", "старый")));
    QVERIFY(write("Команды/ДРУЗЬЯ.txt", rec("пока", "до встречи")));
    // The editor resolves the same path as CommandBase, so both layers read and write one file.
    QCOMPARE(groupFile("Общая"), CommandBase::groupFilePath("Общая"));
    QCOMPARE(commandNames(readGroupText("Общая").value()), QStringList{"привет"});
    QCOMPARE(commandNames(readGroupText("Друзья").value()), QStringList{"пока"});
    QVERIFY(addCommand("Общая", "новая", "текст"));
    QVERIFY(changeCommand("Друзья", "пока", "всего доброго"));
    // Both edits went to the existing files with other letter case, and the spellings that were
    // asked for were never created.
    QCOMPARE(bytes("Команды/общая.txt"), rec("привет", "старый") + rec("новая", "текст"));
    QCOMPARE(bytes("Команды/ДРУЗЬЯ.txt"), cp("Команда: пока\r\nДействие: всего доброго====\r\n\r\n"));
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
    QCOMPARE(bytes("Команды/Друзья.txt"), QByteArray("<missing>"));
    QVERIFY(CommandWizard::nameTaken("Общая", "привет"));
}

void tst_CommandEditor::editorLineBreaks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("back");
    // Going to the editor turns each CR LF into LF. Coming back turns every LF into CR LF, so a
    // bare LF in the file returns as CR LF.
    QTest::newRow("crlf") << "a\r\nb\r\n"
                          << "a\nb\n"
                          << "a\r\nb\r\n";
    QTest::newRow("bare lf") << "a\nb"
                             << "a\nb"
                             << "a\r\nb";
    QTest::newRow("one line") << "a"
                              << "a"
                              << "a";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void tst_CommandEditor::editorLineBreaks()
{
    QFETCH(QString, file);
    QFETCH(QString, editor);
    QFETCH(QString, back);
    QCOMPARE(toEditorText(file), editor);
    QCOMPARE(fromEditorText(toEditorText(file)), back);
}

void tst_CommandEditor::pageRefusals_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("refusal");
    // Each helper fills only the fields its kind uses.
    const auto text = [](const QString &t) {
        Answer a;
        a.text = t;
        return a;
    };
    const auto file = [](const QString &p) {
        Answer a;
        a.kind = AnswerKind::File;
        a.path = p;
        return a;
    };
    const auto program = [](const QString &p, const QString &s, const QString &f) {
        Answer a;
        a.kind = AnswerKind::Program;
        a.program = p;
        a.seconds = s;
        a.answerFile = f;
        return a;
    };
    const auto download = [](const QString &u) {
        Answer a;
        a.kind = AnswerKind::Download;
        a.url = u;
        return a;
    };
    const auto random = [](const QString &sep, const QString &count, bool inRecord, const QString &source) {
        Answer a;
        a.kind = AnswerKind::Random;
        a.separator = sep;
        a.count = count;
        a.answersInRecord = inRecord;
        (inRecord ? a.answers : a.answersPath) = source;
        return a;
    };
    const QString forbidden = CommandWizard::EmptyOrForbiddenText;
    const QString empty = CommandWizard::EmptyFieldText;
    QTest::newRow("text ok") << text("Привет\r\nмир") << QString();
    QTest::newRow("text empty") << text("") << forbidden;
    // A field that contains the terminator is refused, because a terminator glued to text still
    // ends a record.
    QTest::newRow("text with ====") << text("a====b") << forbidden;
    QTest::newRow("text with a head") << text("x\r\nКоманда: y") << CommandWizard::HeadInTextText;
    QTest::newRow("file ok") << file("/tmp/a.txt") << QString();
    QTest::newRow("file empty") << file("") << empty;
    QTest::newRow("file with ====") << file("a====") << forbidden;
    // Seconds may have blanks around the digits. Letters or nothing at all give the empty-field
    // refusal, not a message of their own.
    QTest::newRow("program ok") << program("prog", " 2 ", "out.txt") << QString();
    QTest::newRow("program seconds letters") << program("prog", "2a", "out.txt") << empty;
    QTest::newRow("program seconds empty") << program("prog", "", "out.txt") << empty;
    QTest::newRow("program file empty") << program("prog", "2", "") << empty;
    QTest::newRow("program with ====") << program("prog ====", "2", "out") << forbidden;
    QTest::newRow("download ok") << download("http://x/a.txt") << QString();
    QTest::newRow("download empty") << download("") << empty;
    QTest::newRow("download with ====") << download("http://x/====") << forbidden;
    // A count with a leading blank is accepted, while 0 and negative counts get their own refusal.
    // A separator containing "====" is refused, but "===" is accepted.
    QTest::newRow("random ok") << random("=", " 2", true, "a\r\n=\r\nb") << QString();
    QTest::newRow("random no separator") << random("", "1", true, "a") << CommandWizard::NoSeparatorText;
    QTest::newRow("random count letters") << random("#", "abc", true, "a") << CommandWizard::CountLettersText;
    QTest::newRow("random count zero") << random("#", "0", true, "a") << CommandWizard::CountTooSmallText;
    QTest::newRow("random count negative")
        << random("#", "-2", true, "a") << CommandWizard::CountTooSmallText;
    QTest::newRow("random separator ====")
        << random("====x", "1", true, "a") << CommandWizard::SeparatorForbiddenText;
    QTest::newRow("random separator ===") << random("===", "1", true, "a") << QString();
    QTest::newRow("random answers empty") << random("#", "1", true, "") << CommandWizard::SourceEmptyText;
    QTest::newRow("random path empty") << random("#", "1", false, "") << CommandWizard::SourceEmptyText;
    QTest::newRow("random answers with ====") << random("#", "1", true, "a\r\n====") << forbidden;
}

void tst_CommandEditor::pageRefusals()
{
    QFETCH(Answer, answer);
    QFETCH(QString, refusal);
    QCOMPARE(CommandWizard::refusal(answer), refusal);
}

void tst_CommandEditor::pageBodies_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("body");
    Answer text;
    text.text = "Привет\r\nмир";
    Answer file;
    file.kind = AnswerKind::File;
    file.path = "C:\\a.txt";
    Answer program;
    program.kind = AnswerKind::Program;
    program.program = "prog.exe";
    program.seconds = "5";
    program.answerFile = "out.txt";
    Answer download;
    download.kind = AnswerKind::Download;
    download.url = "http://x/a.txt";
    Answer inFile;
    inFile.kind = AnswerKind::Random;
    inFile.separator = "#";
    inFile.count = "2";
    inFile.answersPath = "ans.txt";
    Answer inRecord = inFile;
    inRecord.answersInRecord = true;
    inRecord.answers = "a\r\n#\r\nb";
    QTest::newRow("text") << text << "Привет\r\nмир";
    QTest::newRow("file") << file << "'Ответ из файла'\r\nC:\\a.txt";
    QTest::newRow("program") << program
                             << "'Ответ из файла, генерирующегося программой'\r\nprog.exe\r\n5\r\nout.txt";
    QTest::newRow("download") << download << "'Ответ из файла, скаченного из интернета'\r\nhttp://x/a.txt";
    // After the marker come the type line (1 for answers in a file, 2 for answers in the record),
    // the count line and the separator followed by "**". The path or the answers follow last.
    QTest::newRow("random in a file")
        << inFile << "'Случайный ответ'\r\nТип: 1\r\nСообщений: 2\r\n#**\r\nans.txt";
    QTest::newRow("random in the record")
        << inRecord << "'Случайный ответ'\r\nТип: 2\r\nСообщений: 2\r\n#**\r\na\r\n#\r\nb";
}

void tst_CommandEditor::pageBodies()
{
    QFETCH(Answer, answer);
    QFETCH(QString, body);
    QCOMPARE(CommandWizard::bodyOf(answer), body);
}

void tst_CommandEditor::currentValuesOfEachKind_data()
{
    // Reuses the same rows, so every kind is read back from the body layout it is written in.
    pageBodies_data();
}

void tst_CommandEditor::currentValuesOfEachKind()
{
    QFETCH(Answer, answer);
    QFETCH(QString, body);
    // Written by an add, then by a change (no CR LF before "===="): read back the same.
    for (const bool changed : {false, true}) {
        // The file is rewritten on each pass, so the second pass starts from the same two records
        // as the first.
        QVERIFY(write("Команды/Общая.txt", rec("другая", "x") + rec("команда", "старый")));
        CommandWizard wizard;
        wizard.startChange("Общая", "команда");
        // The handover is taken before the record is rewritten. currentAnswer then returns the
        // body as it stands in the file when it is called.
        const CommandWizard::Handover handover = wizard.handOver("Общая", "команда", false);
        // The change writes the body glued to "====". Delete plus add moves the record to the end
        // in the add layout. Both must parse to the same answer and kind.
        if (changed)
            QVERIFY(changeCommand("Общая", "команда", body));
        else
            QVERIFY(deleteCommand("Общая", "команда") && addCommand("Общая", "команда", body));
        const std::optional<Answer> current = CommandWizard::currentAnswer(handover);
        QVERIFY(current);
        QCOMPARE(CommandWizard::bodyOf(*current), body);
        QCOMPARE(int(current->kind), int(answer.kind));
    }
    CommandWizard wizard;
    wizard.startChange("Общая", "нет такой");
    // When the handed-over name is not in the file, there is no current answer.
    QVERIFY(!CommandWizard::currentAnswer(wizard.handOver("Общая", "нет такой", false)));
}

void tst_CommandEditor::reservedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    const QString plain = "Нельзя создать такую команду.";
    // The check ignores letter case: the name here differs in case from the window title quoted in
    // the refusal.
    QTest::newRow("bot information")
        << "информация о Боте"
        << "Нельзя создать такую команду. Воспользуйтесь окном 'Информация о боте' в "
           "меню 'Команды'";
    QTest::newRow("settings") << "настройки" << plain;
    QTest::newRow("vote") << "Голосование" << plain;
    // A weather or BASH marker is refused anywhere in the name. The rates marker is refused only
    // as the whole name, and "!квота" stays free.
    QTest::newRow("weather anywhere") << "мой !погода 2"
                                      << "Нельзя создать такую команду. Используйте подбота погоды.";
    QTest::newRow("rates alone") << "!кв"
                                 << "Нельзя создать такую команду. Используйте подбота курса валют.";
    QTest::newRow("rates longer") << "!квота" << QString();
    QTest::newRow("bash") << "x!Bash"
                          << "Нельзя создать такую команду. Используйте подбота BASH.";
    QTest::newRow("free") << "привет" << QString();
}

void tst_CommandEditor::reservedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QCOMPARE(CommandWizard::reservedNameRefusal(name), refusal);
}

void tst_CommandEditor::nameTakenInFileOrIndex()
{
    QVERIFY(write("Команды/Друзья.txt", rec("приветствие", "x\r\nКоманда: пока")));
    // The group's index file, one name per line, also counts as taken.
    QVERIFY(write("Команды/Друзья/Команды.txt", cp("старая\r\n")));
    QVERIFY(write("Команды/Настройки.txt", "0\r\n2\r\n1\r\n"));
    QVERIFY(CommandWizard::nameTaken("Друзья", "приветствие"));
    QVERIFY(CommandWizard::nameTaken("Друзья", "старая"));
    // A prefix of a stored name, or a head inside an answer, does not count.
    QVERIFY(!CommandWizard::nameTaken("Друзья", "привет"));
    QVERIFY(!CommandWizard::nameTaken("Друзья", "пока"));
    QVERIFY(!CommandWizard::nameTaken("Друзья", "ПРИВЕТСТВИЕ"));
    // With letter case ignored the engine would never reach a second "ПРИВЕТСТВИЕ".
    QVERIFY(write("Команды/Настройки.txt", " 1 \r\n2\r\n1\r\n"));
    // The first options line set to 1 turns matching case-insensitive, and then the upper-cased
    // name counts as taken.
    QVERIFY(CommandWizard::nameTaken("Друзья", "ПРИВЕТСТВИЕ"));
}

void tst_CommandEditor::overwriteChangesTheRecord()
{
    QVERIFY(write("Команды/Друзья.txt", rec("привет", "старый") + rec("пока", "пока")));
    CommandWizard wizard;
    QSignalSpy added(&wizard, &CommandWizard::commandAdded);
    QSignalSpy changed(&wizard, &CommandWizard::commandChanged);
    wizard.startAdd("Друзья");
    // The true flag is the confirmed overwrite. Saving then changes the existing record, so
    // commandChanged is sent and commandAdded is not.
    const CommandWizard::Handover handover = wizard.handOver("Друзья", "привет", true);
    Answer answer;
    answer.text = "новый";
    QVERIFY(wizard.save(handover, answer));
    // The changed record is glued to "====", the next record is kept, and the file gains one CR LF
    // at the end.
    QCOMPARE(bytes("Команды/Друзья.txt"),
             cp("Команда: привет\r\nДействие: новый====\r\n") + rec("пока", "пока") + "\r\n");
    QCOMPARE(added.size(), 0);
    QCOMPARE(changed.size(), 1);

    // Without the question's Yes, an add is an add.
    wizard.startAdd("Друзья");
    QVERIFY(wizard.save(wizard.handOver("Друзья", "новая", false), answer));
    QCOMPARE(added.size(), 1);
    // The signal carries the group and then the command name.
    QCOMPARE(added.at(0), QVariantList({"Друзья", "новая"}));
}

void tst_CommandEditor::addAndDeleteSignal()
{
    CommandWizard wizard;
    QSignalSpy added(&wizard, &CommandWizard::commandAdded);
    QSignalSpy deleted(&wizard, &CommandWizard::commandDeleted);
    wizard.startAdd("Общая");
    const CommandWizard::Handover handover = wizard.handOver("Общая", "привет", false);
    Answer answer;
    answer.kind = AnswerKind::File;
    answer.path = "a.txt";
    // A later entry of the wizard does not change what was handed over.
    wizard.startAdd("Друзья");
    // The save writes into the group held by the handover, "Общая". The wizard's later start on
    // "Друзья" does not redirect it.
    QVERIFY(wizard.save(handover, answer));
    QCOMPARE(bytes("Команды/Общая.txt"), rec("привет", "'Ответ из файла'\r\na.txt"));
    QCOMPARE(added.size(), 1);

    // Deleting a missing record sends no signal. Deleting the only record removes the file and
    // signals once.
    QCOMPARE(wizard.deleteCommand("Общая", "пока").outcome, Outcome::NotFound);
    QCOMPARE(deleted.size(), 0);
    QVERIFY(wizard.deleteCommand("Общая", "привет"));
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(bytes("Команды/Общая.txt"), QByteArray("<missing>"));
}

void tst_CommandEditor::optionsApplied_data()
{
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<bool>("joint");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QByteArray>("file");
    // The joint option is written as 1 or 2 with no blanks, and the other two as " 1 " or " 0 ".
    // loadOptions must read both forms back.
    QTest::newRow("all on") << true << true << true << QByteArray(" 1 \r\n1\r\n 1 \r\n");
    QTest::newRow("all off") << false << false << false << QByteArray(" 0 \r\n2\r\n 0 \r\n");
}

void tst_CommandEditor::optionsApplied()
{
    QFETCH(bool, upperCase);
    QFETCH(bool, joint);
    QFETCH(bool, trim);
    QFETCH(QByteArray, file);
    CommandOptions options;
    options.upperCase = upperCase;
    options.joint = joint;
    options.trim = trim;
    QVERIFY(applyOptions(options));
    QCOMPARE(bytes("Команды/Настройки.txt"), file);
    const CommandOptions back = loadOptions();
    QCOMPARE(back.upperCase, upperCase);
    QCOMPARE(back.joint, joint);
    QCOMPARE(back.trim, trim);
}

void tst_CommandEditor::searchRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    // The common file is searched first, then the groups in the order of the group list. A listed
    // group without a file gives no row. A row holds the group and the searched text.
    QTest::newRow("first record of the common file") << "привет" << QStringList{"Общая|привет", "А|привет"};
    QTest::newRow("beginning of a name") << "при" << QStringList{"Общая|при", "А|при"};
    QTest::newRow("first group only") << "дом" << QStringList{"А|дом"};
    QTest::newRow("letter case counts") << "Привет" << QStringList{};
    // A name inside an answer does not match, and letter case counts. Empty text matches as a
    // prefix of any name.
    QTest::newRow("not inside an answer") << "скрытая" << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{"Общая|", "А|"};
}

void tst_CommandEditor::searchRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QVERIFY(write("Команды/Общая.txt", rec("привет", "Здравствуй\r\nКоманда: скрытая")));
    QVERIFY(write("Группы/Все группы.txt", cp("Пустая\r\nА\r\nБ\r\n")));
    QVERIFY(write("Команды/А.txt", rec("дом", "x") + rec("привет", "y")));
    QVERIFY(write("Команды/Б.txt", rec("дом", "z")));
    QStringList found;
    const QList<SearchRow> result = search(text);
    for (const SearchRow &row : result)
        found.append(row.group + QLatin1Char('|') + row.command);
    QCOMPARE(found, rows);
}

void tst_CommandEditor::handEditInTheSameTurnKept_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("add") << "add";
    QTest::newRow("change") << "change";
    QTest::newRow("delete") << "delete";
}

// The operator's editor saves the group file in the turn the window saves it: his record
// stays beside the window's change.
void tst_CommandEditor::handEditInTheSameTurnKept()
{
    QFETCH(QString, edit);
    // The first read is the one the window made. The edit below must still see the file as the
    // operator replaced it.
    QVERIFY(write("Команды/Друзья.txt", rec("привет", "старый") + rec("пока", "до встречи")));
    // The window has the file read; the folder's watch vouches for it from then on, and
    // its news comes only when the event loop delivers it, after the handler.
    QCOMPARE(commandNames(readGroupText("Друзья").value()), (QStringList{"привет", "пока"}));
    // The operator's version is the original two records plus one new record of his own.
    const QByteArray his = rec("привет", "старый") + rec("пока", "до встречи") + rec("его", "запись");
    QByteArray expected;
    bool ran = false;
    // One turn of a running event loop: the operator's save, the window's save.
    QEventLoop loop;
    // The callback sets ran and asks the loop to quit before doing anything else. A failed QVERIFY
    // inside the lambda returns only from it, and ran shows that the callback ran at all.
    QTimer::singleShot(0, this, [&] {
        ran = true;
        loop.quit();
        // The operator's save writes a side file and then renames it over the group file, so the
        // replacement appears in one step.
        QVERIFY(write("Команды/Друзья.txt.edit", his));
        QCOMPARE(::rename(QFile::encodeName(path("Команды/Друзья.txt.edit")).constData(),
                          QFile::encodeName(path("Команды/Друзья.txt")).constData()),
                 0);
        if (edit == QLatin1String("add")) {
            QVERIFY(addCommand("Друзья", "новая", "текст"));
            expected = his + rec("новая", "текст");
        } else if (edit == QLatin1String("change")) {
            QVERIFY(changeCommand("Друзья", "пока", "всего доброго"));
            // Expected results are derived from the operator's text, decoded and re-encoded. The
            // edit must therefore work on what is on disk now and not on the text read earlier.
            expected = cp(CommandBase::changeRecord(Cp1251::decode(his), "пока", "всего доброго").value());
        } else {
            QVERIFY(deleteCommand("Друзья", "привет"));
            expected = cp(CommandBase::removeRecord(Cp1251::decode(his), "привет").value());
        }
    });
    loop.exec();
    // The callback ran within the loop's one turn. Its checks have already been recorded as test
    // results.
    QVERIFY(ran);
    // On the disk once the sync worker has put the window's rewrite in place.
    QTRY_COMPARE_WITH_TIMEOUT(bytes("Команды/Друзья.txt"), expected, 20000);
}

// Only files and signals are used here, so the GUI-less main suffices.
QTEST_GUILESS_MAIN(tst_CommandEditor)
#include "tst_commandeditor.moc"
