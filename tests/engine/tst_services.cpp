// The built-in services stage by stage: each stage object over one message, its files
// and a recording send.
#include "support/enginefixture.h"
#include "support/mustwrite.h"

#include "commands/commandbase.h"
#include "core/programfolder.h"
#include "engine/additionalanswers.h"
#include "engine/admincontact.h"
#include "engine/antispam.h"
#include "engine/eventsounds.h"
#include "engine/messagepopup.h"
#include "engine/notepad.h"
#include "engine/remoteshutdown.h"
#include "engine/services.h"
#include "engine/vote.h"
#include "files/adminfile.h"
#include "platform/recordingdialogs.h"
#include "platform/recordingpower.h"
#include "platform/recordingsound.h"
#include "records/messagerecords.h"
#include "storage/generalsettings.h"
#include "storage/storage.h"
#include "support/hostiletexts.h"
#include "support/installed.h"
#include "support/namedtimers.h"
#include "support/programhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Registers StageOutcome so it can be a QTest data column in addAnswer_data.
Q_DECLARE_METATYPE(StageOutcome)

namespace {

// An ordinary sender number.
const QString User = QStringLiteral("424242");
// The administrator's number, as written into the admin contact settings and the admin file.
const QString Admin = QStringLiteral("777");
// run() returns this when the stage let the message go on without sending anything.
const QString NotTaken = QStringLiteral("<not taken>");
// Command file of the group "Друзья". The additional-answers list names commands as "group
// command".
const QString Group = QStringLiteral("\\Команды\\Друзья.txt");

// Builds a random-answer command body: header, the given type, one message, a "#**" line, then the
// pool. In the rows, type 2 gives the answers inline separated by "#" lines, and type 1 names a
// file holding them.
QString randomBody(const QString &type, const QString &pool)
{
    return QStringLiteral("'Случайный ответ'\r\nТип: ") + type +
           QStringLiteral("\r\nСообщений: 1\r\n#**\r\n") + pool;
}

// Stands in for the popup window. It records the lines shown, the topmost flag and whether it is
// visible.
class FakePopup : public PopupView
{
public:
    void showPopup(const QString &senderLine, const QString &messageLine) override
    {
        visible = true;
        lines = {senderLine, messageLine};
    }
    void setTopmost(bool on) override { topmost = on; }
    void hidePopup() override { visible = false; }

    bool visible = false;
    bool topmost = false;
    QStringList lines;
};

} // namespace

// Each test gets an empty program folder and a send function that records every message instead of
// sending it.
class tst_Services : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notepad_data();
    void notepad();
    void longNoteReadInParts();
    void notesAreOwnerOnly();
    void notesListFollowsTheOperator_data();
    void notesListFollowsTheOperator();
    void adminContact_data();
    void adminContact();
    void adminContactCannotForgeABlock_data();
    void adminContactCannotForgeABlock();
    void voteDialogue();
    void voteWholeLinesAndManyOptions();
    void refusedWritesAreNotConfirmed();
    void voteAskedOnlyOnceTheAskIsWritten();
    void voteNotKeptAsVotedIsNotCounted();
    void antiSpamSettings_data();
    void antiSpamSettings();
    void antiSpamFirstMessageNeverPasses();
    void addAnswer_data();
    void addAnswer();
    void addAnswerToFileAndTwice();
    void addAnswerBounded();
    void eventSounds_data();
    void eventSounds();
    void popup_data();
    void popup();
    void popupLatestMessageRestartsTime();
    void popupWorksOnlyWithAScreen_data();
    void popupWorksOnlyWithAScreen();
    void shutdownRefused();
    void shutdownNotSentSaysWhy();

private:
    // The stage's outcome and what it sent: "<not taken>" when it let the message go on.
    template<typename Service>
    QString run(Service &service, StageOutcome (Service::*stage)(MessageState &), const QString &uin,
                const QString &text, QString *toUin = nullptr);

    // Every call to m_send, in order: slot, text and recipient.
    QList<SentMessage> m_sent;
    // Records the message and reports success, so services treat every send as delivered.
    SendFunction m_send;
    std::unique_ptr<ProgramHome> m_dir;
};

void tst_Services::init()
{
    // A fresh folder per test, so settings and lists written by one test never reach another.
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_sent.clear();
    m_send = [this](int slot, const QString &txt, const QString &to) {
        m_sent.append({slot, txt, to});
        return true;
    };
}

void tst_Services::cleanup()
{
    m_dir.reset();
}

// Builds a message on slot 2 from uin and text and calls the stage through the member pointer. It
// then classifies what happened. For example, a stage that stops and sends two parts yields "<2
// messages>". A single message on slot 2 to the sender yields its text.
template<typename Service>
QString tst_Services::run(Service &service, StageOutcome (Service::*stage)(MessageState &),
                          const QString &uin, const QString &text, QString *toUin)
{
    MessageState state;
    state.senderUin = uin;
    state.messageText = text;
    state.slot = 2;
    // Only messages sent during this call are judged, so earlier sends in the same test do not
    // count.
    const qsizetype before = m_sent.size();
    const StageOutcome outcome = (service.*stage)(state);
    if (outcome == StageOutcome::Continue)
        return m_sent.size() == before ? NotTaken : QStringLiteral("<sent but not taken>");
    if (m_sent.size() != before + 1)
        return QStringLiteral("<%1 messages>").arg(m_sent.size() - before);
    if (m_sent.constLast().slot != 2)
        return QStringLiteral("<wrong slot>");
    // When the caller asks for the recipient, it is handed back instead of checked. This is for
    // stages that send to someone other than the sender, such as the administrator.
    if (toUin)
        *toUin = m_sent.constLast().toUin;
    else if (m_sent.constLast().toUin != uin)
        return QStringLiteral("<sent to %1>").arg(m_sent.constLast().toUin);
    return m_sent.constLast().txt;
}

// --- notepad ---------------------------------------------------------------------------

void tst_Services::notepad_data()
{
    // Columns: whether the notepad switch file is on, the sender, the message, the expected run()
    // result, and the sender's note file afterwards.
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("note"); // the sender's note file afterwards

    // Seeded as User's note before every row. Rows that leave the note alone expect it unchanged.
    const QString keep = QStringLiteral("старая\r\n");
    // With the switch off, neither command is taken and the note stays.
    QTest::newRow("off: read") << false << User << "!БЛОКНОТ" << NotTaken << keep;
    QTest::newRow("off: write") << false << User << "!БЛОКНОТ_ЗАПИСЬ\r\nновая" << NotTaken << keep;
    // The read keyword matches in any letter case, and the reply is the note itself.
    QTest::newRow("read") << true << User << "!блокнот" << keep << keep;
    // The read command must be the whole message: a trailing blank or a second line makes it not
    // taken.
    QTest::newRow("read: trailing blank") << true << User << "!БЛОКНОТ " << NotTaken << keep;
    QTest::newRow("read: second line") << true << User << "!БЛОКНОТ\r\nещё" << NotTaken << keep;
    // Everything after the first line becomes the note, ending in CR LF.
    QTest::newRow("write: two lines")
        << true << User << "!блокнот_запись\r\nодин\r\nдва" << Notepad::ChangedText << "один\r\nдва\r\n";
    // An empty text after the keyword line still counts as a change and leaves a lone CR LF.
    QTest::newRow("write: empty note") << true << User << "!БЛОКНОТ_ЗАПИСЬ\r\n"
                                       << Notepad::ChangedText << "\r\n";
    // The write keyword must stand alone on its line, and a keyword with no line after it is not
    // taken either.
    QTest::newRow("write: keyword with text")
        << true << User << "!БЛОКНОТ_ЗАПИСЬ текст\r\nновая" << NotTaken << keep;
    QTest::newRow("write: keyword alone") << true << User << "!БЛОКНОТ_ЗАПИСЬ" << NotTaken << keep;
    // 999 has no note. The read is answered, but no file or list entry is created.
    QTest::newRow("read: no note") << true << "999"
                                   << "!БЛОКНОТ" << Notepad::NoNoteText << "";
    // 999's first write is answered as created, and 999 joins the list.
    QTest::newRow("write: first note") << true << "999"
                                       << "!БЛОКНОТ_ЗАПИСЬ\r\nмоя" << Notepad::CreatedText << "моя\r\n";
    // A sender that is not a number gets no note path and the command is not taken. The empty path
    // is read as an empty note below.
    QTest::newRow("not a number") << true << "../x"
                                  << "!БЛОКНОТ_ЗАПИСЬ\r\nмоя" << NotTaken << "";
}

void tst_Services::notepad()
{
    QFETCH(bool, on);
    QFETCH(QString, uin);
    QFETCH(QString, input);
    QFETCH(QString, reply);
    QFETCH(QString, note);
    // The switch file's value " 1 " turns the notepad on. Without the file the service is off.
    if (on)
        mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    mustWrite(TextFile::writeAll(Notepad::notePath(User), QStringLiteral("старая\r\n")));
    mustWrite(TextFile::writeAll(Notepad::ListPath, User + CrLf));

    Notepad service(m_send);
    QCOMPARE(run(service, &Notepad::handleNotepad, uin, input), reply);
    const QString path = Notepad::notePath(uin);
    QCOMPARE(path.isEmpty() ? QString() : TextFile::readAll(path), note);
    const QStringList list = TextFile::readLines(Notepad::ListPath);
    // The list holds the sender only when he was listed beforehand or the row created his note.
    QCOMPARE(list.contains(uin), uin == User || reply == Notepad::CreatedText);
    // Never twice, even after a rewrite.
    QCOMPARE(list.count(uin), list.contains(uin) ? 1 : 0);
}

// Notes are users' words: owner-only, like the message log, even over a file that was not.
void tst_Services::notesAreOwnerOnly()
{
    mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    mustWrite(TextFile::writeAll(Notepad::notePath(User), QStringLiteral("старая\r\n")));
    mustWrite(TextFile::writeAll(Notepad::ListPath, User + CrLf));
    // Both files are widened so group and others may read them. The writes below must take that
    // back.
    for (const QString &file : {Notepad::notePath(User), Notepad::ListPath})
        QVERIFY(QFile::setPermissions(TextFile::filePath(file), QFile::ReadOwner | QFile::WriteOwner |
                                                                    QFile::ReadOther | QFile::ReadGroup));
    const QString newcomer = QStringLiteral("5550001");
    Notepad service(m_send);
    QCOMPARE(run(service, &Notepad::handleNotepad, User, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nмоя")),
             Notepad::ChangedText);
    QCOMPARE(run(service, &Notepad::handleNotepad, newcomer, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nтоже")),
             Notepad::CreatedText);
    // Every permission bit for group and others.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // After the writes, the rewritten note, the newcomer's new note and the list are all
    // owner-only and still readable by the owner.
    for (const QString &file : {Notepad::notePath(User), Notepad::notePath(newcomer), Notepad::ListPath}) {
        const QFile::Permissions permissions = QFile::permissions(TextFile::filePath(file));
        QVERIFY2((permissions & others) == 0, qPrintable(file));
        QVERIFY2(permissions & QFile::ReadOwner, qPrintable(file));
    }
    // A note an earlier version left readable is tightened at start-up.
    const QString old = TextFile::filePath(Notepad::notePath(QStringLiteral("5550002")));
    mustWrite(TextFile::writeAll(Notepad::notePath(QStringLiteral("5550002")), QStringLiteral("старая\r\n")));
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QStringList secret;
    // Storage::tighten is called with the program paths of Records::SecretFiles. The note of
    // 5550002 must lose its permission for others.
    for (const QString &file : Records::SecretFiles)
        secret.append(TextFile::filePath(file));
    Storage::tighten(secret);
    QCOMPARE(QFile::permissions(old) & others, QFile::Permissions());
}

void tst_Services::notesListFollowsTheOperator_data()
{
    // What the operator leaves in the list between a newcomer's two notes.
    QTest::addColumn<QByteArray>("edited"); // "-": the list deleted
    QTest::addColumn<QString>("secondReply");
    // An empty value means the list is left as the first note wrote it.
    QTest::newRow("untouched") << QByteArray() << Notepad::ChangedText;
    // The newcomer's line is removed, so his second note counts as created again.
    QTest::newRow("his line taken out") << QByteArray("123\r\n") << Notepad::CreatedText;
    QTest::newRow("the list deleted") << QByteArray("-") << Notepad::CreatedText;
    // The newcomer stays and 777 is added by hand, so 777's first note counts as a change.
    QTest::newRow("another line added") << QByteArray("123\r\n5550001\r\n777\r\n") << Notepad::ChangedText;
}

// The list is kept in memory between notes, and read again after another hand changed it.
void tst_Services::notesListFollowsTheOperator()
{
    QFETCH(QByteArray, edited);
    QFETCH(QString, secondReply);
    mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    mustWrite(TextFile::writeAll(Notepad::ListPath, QStringLiteral("123\r\n")));
    const QString newcomer = QStringLiteral("5550001");
    Notepad service(m_send);
    QCOMPARE(run(service, &Notepad::handleNotepad, newcomer, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nраз")),
             Notepad::CreatedText);
    // After the first note the newcomer is appended after the seeded 123.
    QCOMPARE(TextFile::readLines(Notepad::ListPath), (QStringList{"123", newcomer}));
    // Edits go through QFile, outside TextFile, like an operator's editor would.
    if (edited == "-") {
        QVERIFY(QFile::remove(TextFile::filePath(Notepad::ListPath)));
    } else if (!edited.isEmpty()) {
        QFile list(TextFile::filePath(Notepad::ListPath));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(list.write(edited), qint64(edited.size()));
    }
    // Storage is asked to look for outside changes before the second note. The expected replies
    // depend on the service seeing the edited list, not the copy it kept.
    Storage::instance().checkForChanges();
    QCOMPARE(run(service, &Notepad::handleNotepad, newcomer, QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nдва")),
             secondReply);
    // However the list was edited, the newcomer ends up on it exactly once.
    QCOMPARE(TextFile::readLines(Notepad::ListPath).count(newcomer), 1);
    // 777 gets "changed" only when the operator's edit listed him.
    QCOMPARE(run(service, &Notepad::handleNotepad, QStringLiteral("777"),
                 QStringLiteral("!БЛОКНОТ_ЗАПИСЬ\r\nтри")),
             edited.contains("777") ? Notepad::ChangedText : Notepad::CreatedText);
}

// A note longer than one message is read back in the answer sender's parts, in order.
void tst_Services::longNoteReadInParts()
{
    mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    QString note;
    // The note is made longer than four parts plus 7 characters, so it cannot fit in four and is
    // expected in five.
    for (int i = 0; note.size() < 4 * AnswerSender::PartLength + 7; ++i)
        note += QStringLiteral("строка %1\r\n").arg(i);
    mustWrite(TextFile::writeAll(Notepad::notePath(User), note));
    mustWrite(TextFile::writeAll(Notepad::ListPath, User + CrLf));

    Notepad service(m_send);
    run(service, &Notepad::handleNotepad, User, QStringLiteral("!БЛОКНОТ"));
    // The whole note is read and sent as five parts, every one addressed to User.
    QCOMPARE(m_sent.size(), 5);
    QString joined;
    for (const SentMessage &part : std::as_const(m_sent)) {
        QCOMPARE(part.toUin, User);
        // A part may exceed PartLength only by the lead of the first part and the tail of the
        // last.
        QVERIFY(part.txt.size() <= AnswerSender::PartLength + AnswerSender::FirstPartLead.size() +
                                       AnswerSender::LastPartTail.size());
        joined += part.txt;
    }
    QVERIFY(m_sent.constFirst().txt.startsWith(AnswerSender::FirstPartLead));
    QVERIFY(m_sent.constLast().txt.endsWith(AnswerSender::LastPartTail));
    // Joined in order, the parts give back the lead, the note and the tail exactly: nothing lost,
    // repeated or reordered.
    QCOMPARE(joined, AnswerSender::FirstPartLead + note + AnswerSender::LastPartTail);

    // With the bot's text sender the note goes over once, whole, caused by its reader: the
    // outbox cuts the same parts as it leaves; none goes through the plain send.
    m_sent.clear();
    QStringList handed;
    QStringList causes;
    // This sender hands the whole text over once. It records the text and its cause, and accepts
    // it only when addressed to User.
    Notepad wholeText(ServiceText::Sender(m_send, [&](const QString &txt, const TextHandOver &how) {
        handed.append(txt);
        causes.append(how.cause);
        return how.toUin == User;
    }));
    run(wholeText, &Notepad::handleNotepad, User, QStringLiteral("!БЛОКНОТ"));
    // Nothing went through the plain send function.
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(handed.size(), 1);
    QCOMPARE(causes, QStringList{User});
    // Cut by the outbox, the single hand-over gives the same parts as the plain send did.
    QCOMPARE(Outbox::markedParts(handed.first()).join(QString()), joined);
}

// --- administrator contact -------------------------------------------------------------

void tst_Services::adminContact_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("uin");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("to");

    // Settings: " 1 " turns the service on, and the next line is the administrator's number.
    const QString on = QStringLiteral(" 1 \r\n") + Admin + CrLf;
    // Switched off, or with no settings file, "!АДМИН" is not taken and nothing is sent.
    QTest::newRow("off") << " 0 \r\n777\r\n" << User << "!АДМИН текст" << NotTaken << "";
    QTest::newRow("no file") << "" << User << "!АДМИН текст" << NotTaken << "";
    // The forward has a fixed header and the sender's number. "Прислал вам:" is followed directly
    // by the first line of the text, and every further line is indented by four spaces.
    QTest::newRow("to admin") << on << User << "!админ строка\r\nещё"
                              << "Использована функция 'Связь с админом'\r\nПользователь: 424242\r\n"
                                 "Прислал вам:строка\r\n    ещё"
                              << Admin;
    // An empty text after the blank is still forwarded.
    QTest::newRow("to admin: empty text")
        << on << User << "!АДМИН " << AdminContact::forwardedText(User, "") << Admin;
    // Without the blank after the keyword the command is not taken.
    QTest::newRow("to admin: no blank") << on << User << "!АДМИН" << NotTaken << "";
    // The administrator's "!пользователь" sends the lines after the number line to that number.
    QTest::newRow("relay") << on << Admin << "!пользователь\r\n123\r\nа\r\nб"
                           << "а\r\nб"
                           << "123";
    // Only the administrator may relay. The message needs a line after the number, and the number
    // must be digits only; 16 digits are refused too.
    QTest::newRow("relay: not the admin") << on << User << "!ПОЛЬЗОВАТЕЛЬ\r\n123\r\nа" << NotTaken << "";
    QTest::newRow("relay: alone") << on << Admin << "!ПОЛЬЗОВАТЕЛЬ" << NotTaken << "";
    QTest::newRow("relay: number without line break")
        << on << Admin << "!ПОЛЬЗОВАТЕЛЬ\r\n123" << NotTaken << "";
    QTest::newRow("relay: not a number") << on << Admin << "!ПОЛЬЗОВАТЕЛЬ\r\n12a\r\nа" << NotTaken << "";
    QTest::newRow("relay: 16 digits")
        << on << Admin << "!ПОЛЬЗОВАТЕЛЬ\r\n1234567890123456\r\nа" << NotTaken << "";
}

void tst_Services::adminContact()
{
    QFETCH(QString, settings);
    QFETCH(QString, uin);
    QFETCH(QString, input);
    QFETCH(QString, reply);
    QFETCH(QString, to);
    if (!settings.isEmpty())
        mustWrite(TextFile::writeAll(AdminContact::SettingsPath, settings));

    AdminContact service(m_send);
    MessageState state;
    state.senderUin = uin;
    state.messageText = input;
    state.replyText = QStringLiteral("прежний");
    // A copy to compare against after the stage has run.
    const MessageState before = state;
    QString sentTo;
    QCOMPARE(run(service, &AdminContact::handleAdminContact, uin, input, &sentTo), reply);
    QCOMPARE(sentTo, to);
    // The handled message keeps its own sender, text and answer.
    service.handleAdminContact(state);
    QCOMPARE(state.senderUin, before.senderUin);
    QCOMPARE(state.messageText, before.messageText);
    QCOMPARE(state.replyText, before.replyText);
}

void tst_Services::adminContactCannotForgeABlock_data()
{
    // The rows are HostileTexts' long left-hand texts.
    HostileTexts::addRows(HostileTexts::Long::Left);
}

// The administrator reads one block naming the user who wrote: every further line of
// the user's text is indented under it.
void tst_Services::adminContactCannotForgeABlock()
{
    QFETCH(QString, text);
    mustWrite(TextFile::writeAll(AdminContact::SettingsPath, QStringLiteral(" 1 \r\n") + Admin + CrLf));
    AdminContact service(m_send);
    QString sentTo;
    const QString sent =
        run(service, &AdminContact::handleAdminContact, User, QStringLiteral("!АДМИН ") + text, &sentTo);
    QCOMPARE(sentTo, Admin);
    // The forward is split on CR LF: two fixed header lines, then the line starting "Прислал
    // вам:".
    const QStringList lines = sent.split(CrLf);
    QCOMPARE(lines.mid(0, 2),
             (QStringList{"Использована функция 'Связь с админом'", "Пользователь: 424242"}));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("Прислал вам:")));
    // Each later line must begin with four spaces, so no text can start a line that looks like a
    // new header.
    for (const QString &line : lines.mid(3))
        QVERIFY2(line.startsWith(QStringLiteral("    ")), qPrintable(line));
    // No NUL reaches the administrator, and every CR and LF appears only inside a CR LF pair, so
    // no bare line break slips past the indenting.
    QVERIFY(!sent.contains(QChar(0)));
    QCOMPARE(sent.count(QLatin1Char('\n')), sent.count(CrLf));
    QCOMPARE(sent.count(QLatin1Char('\r')), sent.count(CrLf));
}

// --- vote ------------------------------------------------------------------------------

void tst_Services::voteDialogue()
{
    Vote service(m_send);
    // With no vote definition the keyword is not taken.
    QCOMPARE(run(service, &Vote::handleVote, User, "ГОЛОСОВАНИЕ"), NotTaken); // no vote defined

    // A definition line is the question followed by its options, each after ":^:".
    mustWrite(TextFile::writeAll(Vote::DefinitionPath, QStringLiteral("Вопрос:^:Один\r\n")));
    // Expected text: the question, an empty line, "Варианты:", one line per option, an empty line,
    // then the cancel hint.
    const QString text = QStringLiteral("Вопрос\r\n\r\nВарианты:\r\nОдин\r\n\r\n") + Vote::CancelHint;
    QCOMPARE(Vote::voteText(*Vote::definition()), text);
    // Only the bare keyword asks. "!ГОЛОСОВАНИЕ", a trailing blank, and a cancel from a user not
    // asked are all not taken.
    QCOMPARE(run(service, &Vote::handleVote, User, "!ГОЛОСОВАНИЕ"), NotTaken);
    QCOMPARE(run(service, &Vote::handleVote, User, "ГОЛОСОВАНИЕ "), NotTaken);
    QCOMPARE(run(service, &Vote::handleVote, User, "!отмена голосования"), NotTaken);
    // The keyword matches in any case, and asking again shows the vote again.
    QCOMPARE(run(service, &Vote::handleVote, User, "голосование"), text);
    QCOMPARE(run(service, &Vote::handleVote, "555", "Голосование"), text);
    QCOMPARE(run(service, &Vote::handleVote, User, "ГОЛОСОВАНИЕ"), text);
    // The cancel takes User off the pending list and leaves 555.
    QCOMPARE(run(service, &Vote::handleVote, User, "!Отмена голосования"), Vote::CancelledText);
    QCOMPARE(TextFile::readAll(Vote::PendingPath), QStringLiteral("555\r\n"));
    // Once the last asked user cancels, the pending file is deleted rather than left empty.
    QCOMPARE(run(service, &Vote::handleVote, "555", "!ОТМЕНА ГОЛОСОВАНИЯ"), Vote::CancelledText);
    QVERIFY(!TextFile::exists(Vote::PendingPath));
    // A sender no longer asked is not taken, and no results file is made.
    QCOMPARE(run(service, &Vote::handleVote, User, "что-то"), NotTaken);
    QVERIFY(!TextFile::exists(Vote::ResultsPath));
}

void tst_Services::voteWholeLinesAndManyOptions()
{
    QStringList options;
    // 1200 options make a vote text too long for one message.
    for (int i = 1; i <= 1200; ++i)
        options.append(QStringLiteral("вариант %1").arg(i));
    mustWrite(TextFile::writeAll(Vote::DefinitionPath,
                                 QStringLiteral("Q:^:") + options.join(QStringLiteral(":^:")) + CrLf));
    // 1234 has already voted and is also still pending.
    mustWrite(TextFile::writeAll(Vote::VotersPath, QStringLiteral("1234\r\n")));
    mustWrite(TextFile::writeAll(Vote::PendingPath, QStringLiteral("1234\r\n")));

    Vote service(m_send);
    // A user who has voted is not asked again.
    QCOMPARE(run(service, &Vote::handleVote, "1234", "ГОЛОСОВАНИЕ"), NotTaken);
    // 123 is not 1234: neither voted nor pending.
    QCOMPARE(run(service, &Vote::handleVote, "123", "вариант 1100"), NotTaken);
    // The list of 1,200 options is longer than one message: it comes in parts.
    const qsizetype before = m_sent.size();
    run(service, &Vote::handleVote, "123", "ГОЛОСОВАНИЕ");
    QVERIFY(m_sent.size() > before + 1);
    QString shown;
    for (qsizetype i = before; i < m_sent.size(); ++i)
        shown += m_sent.at(i).txt;
    // The last part ends with the last option, the cancel hint and the closing tail, so no option
    // was dropped.
    QVERIFY(shown.endsWith(QStringLiteral("вариант 1200\r\n\r\n") + Vote::CancelHint +
                           AnswerSender::LastPartTail));
    // The answer matches its option in any case. The result is stored in capitals, and 123 is
    // added as a voter.
    QCOMPARE(run(service, &Vote::handleVote, "123", "Вариант 1100"), Vote::ThanksText);
    QCOMPARE(TextFile::readAll(Vote::ResultsPath), QStringLiteral("ВАРИАНТ 1100\r\n"));
    QCOMPARE(TextFile::readLines(Vote::VotersPath), (QStringList{"1234", "123"}));
    // Having voted, 123 is not asked again.
    QCOMPARE(run(service, &Vote::handleVote, "123", "ГОЛОСОВАНИЕ"), NotTaken);
}

void tst_Services::refusedWritesAreNotConfirmed()
{
    // A folder where the file should be refuses the write for every user, root included.
    mustWrite(TextFile::writeAll(Notepad::SwitchPath, QStringLiteral(" 1 \r\n")));
    // A directory made at the note's path.
    QVERIFY(QDir().mkpath(TextFile::filePath(Notepad::notePath(User))));
    Notepad notepad(m_send);
    // The refused write is answered as not saved, and the user is not put on the list.
    QCOMPARE(run(notepad, &Notepad::handleNotepad, User, "!БЛОКНОТ_ЗАПИСЬ\r\nтекст"), Notepad::NotSavedText);
    QVERIFY(!TextFile::readLines(Notepad::ListPath).contains(User));

    mustWrite(TextFile::writeAll(Vote::DefinitionPath, QStringLiteral("Вопрос:^:Один\r\n")));
    // A directory at the results path refuses the vote. Asking still works and ends with the
    // cancel hint, but the answer is reported as not saved.
    QVERIFY(QDir().mkpath(TextFile::filePath(Vote::ResultsPath)));
    Vote vote(m_send);
    QVERIFY(run(vote, &Vote::handleVote, User, "ГОЛОСОВАНИЕ").endsWith(Vote::CancelHint));
    QCOMPARE(run(vote, &Vote::handleVote, User, "один"), Vote::NotSavedText);
    // Not counted as a voter: once the disk takes it, the same user may vote.
    QVERIFY(!TextFile::readLines(Vote::VotersPath).contains(User));
}

// The vote is asked only when the list of asked users took the number: otherwise his
// answer would reach no dialogue. A cancel is confirmed only once it is written.
void tst_Services::voteAskedOnlyOnceTheAskIsWritten()
{
    mustWrite(TextFile::writeAll(Vote::DefinitionPath, QStringLiteral("Вопрос:^:Да\r\n")));
    const QString pending = TextFile::filePath(Vote::PendingPath);
    // Makes the pending list unwritable.
    QVERIFY(QDir().mkpath(pending)); // a folder in its place refuses the append, root's too
    Vote vote(m_send);
    // The pending list could not take User, so he is told so, and his answer afterwards reaches no
    // dialogue.
    QCOMPARE(run(vote, &Vote::handleVote, User, "ГОЛОСОВАНИЕ"), Vote::AskNotSavedText);
    QCOMPARE(run(vote, &Vote::handleVote, User, "Да"), NotTaken);
    // With the directory gone, the same user is asked normally.
    QVERIFY(QDir().rmdir(pending));
    QVERIFY(run(vote, &Vote::handleVote, User, "ГОЛОСОВАНИЕ").endsWith(Vote::CancelHint));

    // The list cannot lose him: he stays asked, and is told so.
    QString cancelled;
    {
        // Storage refuses to remove the pending file. The guard restores removals when the block
        // ends, even if a check inside it fails.
        Storage::setRemovalRefusedForTest([pending](const QString &path) { return path == pending; });
        const auto allowRemovals = qScopeGuard([] { Storage::setRemovalRefusedForTest({}); });
        // The expected "cannot delete" warning is swallowed, and the test fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot delete")));
        cancelled = run(vote, &Vote::handleVote, User, "!отмена голосования");
    }
    // The cancel is reported as not saved, User is still pending, and his answer is counted.
    QCOMPARE(cancelled, Vote::CancelNotSavedText);
    QCOMPARE(TextFile::readLines(Vote::PendingPath), QStringList{User});
    QCOMPARE(run(vote, &Vote::handleVote, User, "да"), Vote::ThanksText);
}

// A vote counts once the voters' list holds the number: a list that refuses him counts
// and thanks nothing, however often he answers.
void tst_Services::voteNotKeptAsVotedIsNotCounted()
{
    mustWrite(TextFile::writeAll(Vote::DefinitionPath, QStringLiteral("Вопрос:^:Да:^:Нет\r\n")));
    const QString voters = TextFile::filePath(Vote::VotersPath);
    QVERIFY(QDir().mkpath(voters)); // a folder in its place refuses the append, root's too
    Vote vote(m_send);
    // Asking works because only the voters' list is blocked.
    QVERIFY(run(vote, &Vote::handleVote, User, "ГОЛОСОВАНИЕ").endsWith(Vote::CancelHint));
    // Each of three answers is refused as not saved, and neither the results file nor the counted
    // results gain a vote.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(run(vote, &Vote::handleVote, User, "Да"), Vote::NotSavedText);
    QVERIFY(TextFile::readLines(Vote::ResultsPath).isEmpty());
    QVERIFY(VoteFile::results().value(0).votes == 0);

    // Once the voters' list can be written, the answer is counted and thanked. The same answer
    // again is not taken, and the result is stored once, in capitals.
    QVERIFY(QDir().rmdir(voters));
    QCOMPARE(run(vote, &Vote::handleVote, User, "да"), Vote::ThanksText);
    QCOMPARE(run(vote, &Vote::handleVote, User, "Да"), NotTaken);
    QCOMPARE(TextFile::readLines(Vote::ResultsPath), QStringList{QStringLiteral("ДА")});
    QCOMPARE(TextFile::readLines(Vote::VotersPath), QStringList{User});
}

// --- anti-spam -------------------------------------------------------------------------

void tst_Services::antiSpamSettings_data()
{
    // Columns: the settings file text and the parsed switch, question, answer and success text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("success");

    // A bare "1" line turns the service on with every text empty.
    QTest::newRow("flag typed by hand") << "1\r\n"
                                        << true << ""
                                        << ""
                                        << "";
    // Sections follow "---" lines. The question keeps its own line end, the answer loses all
    // trailing line breaks, and the success text runs to the end of the file unchanged.
    QTest::newRow("window defaults")
        << " 1 \r\n---\r\nВопрос?\r\n\r\n---\r\nPlumwerk\r\n\r\n---\r\nУспех.\r\nДальше.\r\n\r\n"
        << true << "Вопрос?\r\n"
        << "Plumwerk"
        << "Успех.\r\nДальше.\r\n\r\n";
    // With no empty line before each "---", the question and the answer have no line end.
    QTest::newRow("typed without Enter") << " 1 \r\n---\r\nQ\r\n---\r\nA\r\n---\r\nS\r\n"
                                         << true << "Q"
                                         << "A"
                                         << "S\r\n";
    // " 0 " switches the service off but the texts are still parsed, and a missing file gives off
    // with all texts empty.
    QTest::newRow("off") << " 0 \r\n---\r\nQ\r\n---\r\nA\r\n---\r\nS\r\n"
                         << false << "Q"
                         << "A"
                         << "S\r\n";
    QTest::newRow("missing") << "" << false << ""
                             << ""
                             << "";
    // "---" inside a line is not a separator. After the third separator everything, later "---"
    // lines included, belongs to the success text.
    QTest::newRow("dashes inside a line")
        << " 1 \r\n---\r\nQ --- q\r\n---\r\nA---a\r\n---\r\nS\r\n---\r\nT\r\n"
        << true << "Q --- q"
        << "A---a"
        << "S\r\n---\r\nT\r\n";
    // A two-line answer keeps its inner CR LF. A success text with no line end at the end of the
    // file stays as it is.
    QTest::newRow("answer with two lines")
        << " 1 \r\n---\r\nQ\r\n---\r\nA\r\nB\r\n\r\n---\r\nS" << true << "Q"
        << "A\r\nB"
        << "S";
    // A file that ends after the answer leaves the success text empty.
    QTest::newRow("cut short") << " 1 \r\n---\r\nQ\r\n---\r\nA\r\n"
                               << true << "Q"
                               << "A"
                               << "";
}

void tst_Services::antiSpamSettings()
{
    QFETCH(QString, text);
    const AntiSpam::Settings settings = AntiSpam::parse(text);
    // QTEST compares each parsed field with the row's column of the same name.
    QTEST(settings.on, "on");
    QTEST(settings.question, "question");
    QTEST(settings.answer, "answer");
    QTEST(settings.success, "success");
}

void tst_Services::antiSpamFirstMessageNeverPasses()
{
    mustWrite(TextFile::writeAll(AntiSpam::SettingsPath,
                                 QStringLiteral(" 1 \r\n---\r\nQ\r\n---\r\nA\r\n\r\n---\r\nS\r\n")));
    AntiSpam service(m_send);
    // The first message from a number is never taken as an answer, even the right one. It gets the
    // question and the not-handled notice.
    const QString question = QStringLiteral("Q\r\n\r\n") + AntiSpam::NotHandledText;
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, User, "A"), question);
    // The answer must match exactly: a trailing blank or line break is wrong. The reply is the
    // wrong-answer text followed by the question.
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, User, "A "), AntiSpam::WrongAnswerText + "Q");
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, User, "A\r\n"), AntiSpam::WrongAnswerText + "Q");
    // The right answer gets the success text, and after that the user is not taken at all.
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, User, "A"), QStringLiteral("S\r\n"));
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, User, "anything"), NotTaken);
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, "12", "A"), question);
    // The asked list holds User and 12 in that order, and only User has passed.
    QCOMPARE(TextFile::readLines(AntiSpam::AskedPath), (QStringList{User, "12"}));
    QCOMPARE(TextFile::readLines(AntiSpam::PassedPath), QStringList{User});

    // Switched off, a new sender is not taken and not added to the asked list.
    mustWrite(TextFile::writeAll(AntiSpam::SettingsPath,
                                 QStringLiteral(" 0 \r\n---\r\nQ\r\n---\r\nA\r\n---\r\nS\r\n")));
    QCOMPARE(run(service, &AntiSpam::checkAntiSpam, "99", "x"), NotTaken);
    QCOMPARE(TextFile::readLines(AntiSpam::AskedPath), (QStringList{User, "12"}));
}

// --- "!add" ----------------------------------------------------------------------------

void tst_Services::addAnswer_data()
{
    // Columns: the message, the stage's outcome, and the command's added-answers file afterwards.
    QTest::addColumn<QString>("input");
    QTest::addColumn<StageOutcome>("outcome");
    QTest::addColumn<QString>("added"); // the command's added answers afterwards

    // The text after the command name is kept as typed, trailing blank included, and stored as an
    // entry ending in CR LF, "#", CR LF.
    QTest::newRow("added") << "!add шутка новая, с пробелами " << StageOutcome::Stop
                           << "новая, с пробелами \r\n#\r\n";
    QTest::newRow("several lines") << "!add шутка раз\r\nдва" << StageOutcome::Stop << "раз\r\nдва\r\n#\r\n";
    // "!add" must be written in exactly that case. Without a blank after it, the stage lets the
    // message go on.
    QTest::newRow("not !add") << "!Add шутка новая" << StageOutcome::Continue << "";
    QTest::newRow("no blank") << "!add" << StageOutcome::Continue << "";
    // The rows from here on are taken (Stop) but add nothing: a missing or empty text, a name not
    // listed, or a listed name with no such command.
    QTest::newRow("name only") << "!add шутка" << StageOutcome::Stop << "";
    QTest::newRow("empty text") << "!add шутка " << StageOutcome::Stop << "";
    QTest::newRow("not listed") << "!add шуткадня новая" << StageOutcome::Stop << "";
    QTest::newRow("prefix of a listed name") << "!add шут новая" << StageOutcome::Stop << "";
    // A text holding "====", a line starting "Команда:" or "Действие:", or "#" is refused.
    QTest::newRow("terminator") << "!add шутка а====б" << StageOutcome::Stop << "";
    QTest::newRow("head line") << "!add шутка а\r\nКоманда: x" << StageOutcome::Stop << "";
    QTest::newRow("action line") << "!add шутка а\r\nДействие: x" << StageOutcome::Stop << "";
    QTest::newRow("separator") << "!add шутка а#б" << StageOutcome::Stop << "";
    // "текст" is listed but is not a random answer, so nothing is added for it.
    QTest::newRow("not a random answer") << "!add текст новая" << StageOutcome::Stop << "";
}

void tst_Services::addAnswer()
{
    QFETCH(QString, input);
    QFETCH(StageOutcome, outcome);
    QFETCH(QString, added);
    // The group file with two random-answer commands and one plain one. The list names three
    // entries of the group, one of which has no command.
    const QString base = rec("шуткадня", randomBody("2", "длинная\r\n#")) +
                         rec("шутка", randomBody("2", "старая\r\n#")) + rec("текст", "просто текст");
    mustWrite(TextFile::writeAll(Group, base));
    mustWrite(TextFile::writeAll(AdditionalAnswers::ListPath,
                                 QStringLiteral("Друзья шутка\r\nДрузья шут\r\nДрузья текст\r\n")));

    AdditionalAnswers service;
    MessageState state;
    state.senderUin = User;
    state.messageText = input;
    QCOMPARE(service.addAnswerVariant(state), outcome);
    // The command file is never rewritten: the answer is appended to a file of its own.
    QCOMPARE(TextFile::readAll(Group), base);
    QCOMPARE(TextFile::readAll(CommandBase::addedAnswersPath("Друзья", "шутка")), added);
    // No added-answers file is ever made for the plain command.
    QVERIFY(!TextFile::exists(CommandBase::addedAnswersPath("Друзья", "текст")));
}

void tst_Services::addAnswerToFileAndTwice()
{
    // "цитата" is type 1 and takes its answers from a file. "шутка" is type 2.
    mustWrite(TextFile::writeAll(Group, rec("цитата", randomBody("1", "цитаты.txt")) +
                                            rec("шутка", randomBody("2", "а\r\n#"))));
    mustWrite(TextFile::writeAll(QStringLiteral("\\цитаты.txt"), QStringLiteral("первая\r\n#\r\n")));
    mustWrite(
        TextFile::writeAll(AdditionalAnswers::ListPath,
                           QStringLiteral("Друзья цитата\r\nДрузья шутка\r\nДрузья шутка\r\nНет шутка\r\n")));
    const QString groupBefore = TextFile::readAll(Group);

    AdditionalAnswers service;
    MessageState state;
    // No sender is set; the addition does not depend on one.
    state.messageText = QStringLiteral("!add цитата вторая");
    QCOMPARE(service.addAnswerVariant(state), StageOutcome::Stop);
    // A type 1 answer is appended to the file it names, after the existing entry, while the group
    // file stays as it was.
    QCOMPARE(TextFile::readAll(QStringLiteral("\\цитаты.txt")),
             QStringLiteral("первая\r\n#\r\nвторая\r\n#\r\n"));
    QCOMPARE(TextFile::readAll(Group), groupBefore);

    // Listed twice: added once per listing.
    state.messageText = QStringLiteral("!add шутка б");
    QCOMPARE(service.addAnswerVariant(state), StageOutcome::Stop);
    QCOMPARE(TextFile::readAll(Group), groupBefore);
    // Two listings of the same command add the answer twice.
    QCOMPARE(TextFile::readAll(CommandBase::addedAnswersPath("Друзья", "шутка")),
             QStringLiteral("б\r\n#\r\nб\r\n#\r\n"));
}

void tst_Services::addAnswerBounded()
{
    mustWrite(TextFile::writeAll(Group, rec("цитата", randomBody("1", "цитаты.txt")) +
                                            rec("шутка", randomBody("2", "а\r\n#"))));
    mustWrite(TextFile::writeAll(QStringLiteral("\\цитаты.txt"), QStringLiteral("12345\r\n#\r\n")));
    mustWrite(
        TextFile::writeAll(AdditionalAnswers::ListPath, QStringLiteral("Друзья цитата\r\nДрузья шутка\r\n")));
    // Without a setting the limit is the default.
    QCOMPARE(AdditionalAnswers::limitBytes(), AdditionalAnswers::DefaultLimitBytes);
    // Room for two entries of ten bytes ("12345", CR LF, "#", CR LF) in all.
    mustWrite(Addresses::setValues({{AdditionalAnswers::LimitKey, QStringLiteral("25")}}));
    QCOMPARE(AdditionalAnswers::limitBytes(), 25);

    AdditionalAnswers service;
    MessageState state;
    state.senderUin = User;
    const auto add = [&](const QString &text) {
        state.replyText.clear();
        state.messageText = QStringLiteral("!add шутка ") + text;
        return service.addAnswerVariant(state);
    };
    // Both fit under the limit and no reply is set.
    QCOMPARE(add("11111"), StageOutcome::Stop);
    QCOMPARE(add("22222"), StageOutcome::Stop);
    QVERIFY(state.replyText.isEmpty());
    // Past the bound: refused, and the user told so.
    QCOMPARE(add("33333"), StageOutcome::SendNow);
    QCOMPARE(state.replyText, AdditionalAnswers::FullText);
    QCOMPARE(TextFile::readAll(CommandBase::addedAnswersPath("Друзья", "шутка")),
             QStringLiteral("11111\r\n#\r\n22222\r\n#\r\n"));

    // A type 1 answers file grows up to the bound too.
    state.messageText = QStringLiteral("!add цитата 67890");
    // The answers file starts at 10 bytes. One more entry brings it to 20, and the next would make
    // 30, so it is refused.
    QCOMPARE(service.addAnswerVariant(state), StageOutcome::Stop);
    state.messageText = QStringLiteral("!add цитата 00000");
    QCOMPARE(service.addAnswerVariant(state), StageOutcome::SendNow);
    QCOMPARE(TextFile::readAll(QStringLiteral("\\цитаты.txt")),
             QStringLiteral("12345\r\n#\r\n67890\r\n#\r\n"));

    // The operator raises the bound.
    mustWrite(Addresses::setValues({{AdditionalAnswers::LimitKey, QStringLiteral("1000")}}));
    // With the higher limit the refused entry now goes in.
    QCOMPARE(add("33333"), StageOutcome::Stop);
}

// --- sounds ----------------------------------------------------------------------------

void tst_Services::eventSounds_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("played"); // program path, or "" for none

    // PlaySounds=0 with no configured paths.
    const QString defaults = QStringLiteral("PlaySounds=0\r\nPlaySoundsOpov=\r\nPlaySoundsHello=\r\n");
    // Kind 1 plays the message sound. Kinds 2 and 3 play the start-up sound.
    QTest::newRow("message, default") << defaults << 1 << "\\Sounds\\sndMsg.wav";
    QTest::newRow("start-up, default") << defaults << 2 << "\\Sounds\\sndStartup.wav";
    QTest::newRow("kind 3 is start-up") << defaults << 3 << "\\Sounds\\sndStartup.wav";
    // PlaySounds=1 switches sounds off. A file without the key, or no file at all, plays nothing.
    QTest::newRow("off") << "PlaySounds=1\r\nPlaySoundsOpov=\r\nPlaySoundsHello=\r\n" << 1 << "";
    QTest::newRow("no key") << "Message=1\r\n" << 1 << "";
    QTest::newRow("no file") << "" << 2 << "";
    // A configured sound file that exists is played instead of the default.
    QTest::newRow("configured") << "PlaySounds=0\r\nPlaySoundsOpov=\r\nPlaySoundsHello=\\свой.wav\r\n"
                                << 2 << "\\свой.wav";
    // A configured file that does not exist falls back to the default message sound, which is
    // played though this test never writes it.
    QTest::newRow("configured but missing") << "PlaySounds=0\r\nPlaySoundsOpov=\\нет.wav\r\n"
                                            << 1 << "\\Sounds\\sndMsg.wav";
    // Only a key named exactly PlaySounds is read, so XPlaySounds=1 does not switch sounds off.
    QTest::newRow("exact key only") << "XPlaySounds=1\r\nPlaySounds=0\r\n" << 1 << "\\Sounds\\sndMsg.wav";
}

void tst_Services::eventSounds()
{
    QFETCH(QString, settings);
    QFETCH(int, kind);
    QFETCH(QString, played);
    if (!settings.isEmpty())
        mustWrite(TextFile::writeAll(GeneralSettings::FilePath, settings));
    // The configured sound file that does exist.
    mustWrite(TextFile::writeAll(QStringLiteral("\\свой.wav"), QStringLiteral("RIFF")));

    RecordingSound sound;
    EventSounds sounds(&sound);
    sounds.playEventSound(kind);
    // Played paths are expected as full program-folder paths.
    QCOMPARE(sound.played, played.isEmpty() ? QStringList() : QStringList{ProgramFolder::path(played)});
}

// --- popup -----------------------------------------------------------------------------

void tst_Services::popup_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("topmost");
    QTest::addColumn<int>("interval"); // 0: Timer2 not armed

    // Message=1 shows the popup, MessageUP=1 puts it on top, and MessageTime arms the hide timer
    // in milliseconds.
    QTest::newRow("shown") << "Message=1\r\nMessageUP=0\r\nMessageTime=5000\r\n" << true << false << 5000;
    QTest::newRow("on top") << "Message=1\r\nMessageUP=1\r\nMessageTime=5000\r\n" << true << true << 5000;
    // With Message=0 nothing is shown, but the topmost flag is still applied and the timer still
    // armed.
    QTest::newRow("off, timer still runs") << "Message=0\r\nMessageUP=1\r\nMessageTime=100\r\n"
                                           << false << true << 100;
    // An empty, non-numeric, zero, negative or fractional time leaves the timer at 3000 ms.
    QTest::newRow("empty time") << "Message=1\r\nMessageUP=0\r\nMessageTime=\r\n" << true << false << 3000;
    QTest::newRow("time not a number") << "Message=1\r\nMessageTime=abc\r\n" << true << false << 3000;
    QTest::newRow("time zero") << "Message=1\r\nMessageTime=0\r\n" << true << false << 3000;
    QTest::newRow("time negative") << "Message=1\r\nMessageTime=-5\r\n" << true << false << 3000;
    QTest::newRow("time fraction") << "Message=1\r\nMessageTime=2.5\r\n" << true << false << 3000;
    // The order of the keys does not matter.
    QTest::newRow("time before the switch") << "MessageTime=4000\r\nMessageUP=0\r\nMessage=1\r\n"
                                            << true << false << 4000;
    // Without a settings file nothing is shown and the timer stays off.
    QTest::newRow("no settings file") << "" << false << false << 0;
}

void tst_Services::popup()
{
    QFETCH(QString, settings);
    QFETCH(bool, visible);
    QFETCH(bool, topmost);
    QFETCH(int, interval);
    if (!settings.isEmpty())
        mustWrite(TextFile::writeAll(GeneralSettings::FilePath, settings));

    // The hide timer, created with a 3000 ms interval.
    NamedTimer timer2(QString::fromLatin1(MessagePopup::TimerName), 3000);
    FakePopup view;
    MessagePopup popup(timer2, &view);
    MessageState state;
    state.senderUin = User;
    state.messageText = QStringLiteral("строка\r\nвторая");
    popup.showMessagePopup(state);
    QCOMPARE(view.visible, visible);
    QCOMPARE(view.topmost, topmost);
    QCOMPARE(timer2.isEnabled(), interval > 0);
    if (interval > 0)
        QCOMPARE(timer2.interval(), interval);
    if (visible)
        QCOMPARE(view.lines, (QStringList{"От кого : " + User, "Сообщение : строка\r\nвторая"}));
    // One tick hides the popup and stops the timer, in every row.
    timer2.tick();
    QVERIFY(!view.visible);
    QVERIFY(!timer2.isEnabled());
}

void tst_Services::popupLatestMessageRestartsTime()
{
    mustWrite(TextFile::writeAll(GeneralSettings::FilePath,
                                 QStringLiteral("Message=1\r\nMessageUP=0\r\nMessageTime=400\r\n")));
    NamedTimer timer2(QString::fromLatin1(MessagePopup::TimerName), 3000);
    FakePopup view;
    MessagePopup popup(timer2, &view);
    // Counts real ticks of the hide timer while the test waits.
    QSignalSpy ticks(&timer2, &NamedTimer::ticked);
    MessageState first;
    first.senderUin = User;
    first.messageText = QStringLiteral("первое");
    popup.showMessagePopup(first);
    // A second message arrives at once. It replaces the shown text and restarts the display time.
    MessageState second = first;
    second.messageText = QStringLiteral("второе");
    // Started just before the second message, so the elapsed time is measured from it.
    QElapsedTimer clock;
    clock.start();
    popup.showMessagePopup(second);
    QCOMPARE(view.lines.value(1), QStringLiteral("Сообщение : второе"));
    // One hide, the display time after the latest message.
    QVERIFY(ticks.wait(30000));
    // At least 390 ms against the 400 set (10 ms slack), and only one tick, so the first message's
    // time did not cause an early hide.
    QVERIFY(clock.elapsed() >= 390);
    QVERIFY(!view.visible);
    QCOMPARE(ticks.size(), 1);
}

// The installed popup stage on a bot with a screen and on one without: without, none of
// its work runs for a message (no settings read, no window, Timer2 stays off), and a
// popup already up is hidden.
void tst_Services::popupWorksOnlyWithAScreen_data()
{
    QTest::addColumn<bool>("headless");
    QTest::newRow("with a screen") << false;
    QTest::newRow("headless") << true;
}

void tst_Services::popupWorksOnlyWithAScreen()
{
    QFETCH(bool, headless);
    mustWrite(TextFile::writeAll(GeneralSettings::FilePath,
                                 QStringLiteral("Message=1\r\nMessageUP=0\r\nMessageTime=5000\r\n")));
    // Registry holding the timers the installed stages create.
    TimerRegistry timers;
    auto *view = new FakePopup;
    std::unique_ptr<PopupView> owned(view);
    ServiceContext context;
    context.send = [](int, const QString &, const QString &) { return true; };
    context.timers = &timers;
    context.popup = view;
    // Stages are installed from a context holding a send function, the registry and the fake view.
    EngineStages stages;
    const std::unique_ptr<BuiltInServices> services = installServiceStages(stages, context);
    QVERIFY(stages.showMessagePopup);
    // The popup's hide timer is looked up in the registry by name.
    NamedTimer *timer2 = TestTimers::named(timers, QString::fromLatin1(MessagePopup::TimerName));
    QVERIFY(timer2);

    MessageState state;
    state.senderUin = User;
    state.messageText = QStringLiteral("привет");
    // A popup up when the screen goes is hidden.
    QCOMPARE(stages.showMessagePopup->run(state), StageOutcome::Continue);
    QVERIFY(view->visible);
    // Going headless hides the visible popup and stops its timer. With a screen both stay.
    services->setHeadless(headless);
    QCOMPARE(view->visible, !headless);
    QCOMPARE(timer2->isEnabled(), !headless);

    view->lines.clear();
    // Counts how often the popup stage did its work, so skipped work can be measured.
    const quint64 before = MessagePopup::workCount();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(stages.showMessagePopup->run(state), StageOutcome::Continue);
    // Headless, three messages do no work: nothing is shown and the timer stays off. With a screen
    // each one is handled.
    QCOMPARE(MessagePopup::workCount() - before, headless ? 0U : 3U);
    QCOMPARE(view->visible, !headless);
    QCOMPARE(view->lines.isEmpty(), headless);
    QCOMPARE(timer2->isEnabled(), !headless);
}

// --- shutdown --------------------------------------------------------------------------

void tst_Services::shutdownRefused()
{
    // The admin file: the administrator's number, then an empty line.
    mustWrite(TextFile::writeAll(AdminFile::FilePath, Admin + CrLf + CrLf));
    RecordingDialogs dialogs;
    // Installs the recording dialogs for as long as installDialogs lives.
    const Installed<Dialogs> installDialogs(dialogs);
    RecordingPower power;
    // The power request is refused.
    power.result = false;
    {
        RemoteShutdown shutdown(m_send, &power);
        // The reboot request is recorded once.
        shutdown.shutdownSystem(RemoteShutdown::Reboot);
        QCOMPARE(power.requests, QList<RecordingPower::Request>{RecordingPower::Request::Reboot});
        // The refusal goes to the administrator on slot 1 with the reboot failure text and no
        // reason, and one notify dialog shows the same text.
        QCOMPARE(m_sent, (QList<SentMessage>{{1, RemoteShutdown::failureText(2, QString()), Admin}}));
        QCOMPARE(m_sent.constFirst().txt, QStringLiteral("Не удалось перезагрузить компьютер."));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.constFirst().kind, RecordingDialogs::Kind::Notify);
        QCOMPARE(dialogs.shown.constFirst().text, QStringLiteral("Не удалось перезагрузить компьютер."));
    }
    // Gone with the service: a later refusal reaches no one.
    Q_EMIT power.requestFailed(QStringLiteral("late"));
    // The late signal reached no one, so the service stopped listening when it was destroyed.
    QCOMPARE(m_sent.size(), 1);

    // Without a fixed instance the program's own one is asked.
    RecordingPower program;
    // Installs the recording power as the program's own, which a service built without one uses.
    const Installed<Power> installPower(program);
    RemoteShutdown shutdown(m_send);
    shutdown.shutdownSystem(RemoteShutdown::PowerOff);
    QCOMPARE(program.requests, QList<RecordingPower::Request>{RecordingPower::Request::PowerOff});
    // The refusal's reason is appended after the failure text and a blank.
    Q_EMIT program.requestFailed(QStringLiteral("нет прав"));
    QCOMPARE(m_sent.constLast(),
             (SentMessage{1, QStringLiteral("Не удалось выключить компьютер. нет прав"), Admin}));
}

// A request that could not even be sent tells the administrator why, as a refusal does.
void tst_Services::shutdownNotSentSaysWhy()
{
    mustWrite(TextFile::writeAll(AdminFile::FilePath, Admin + CrLf + CrLf));
    RecordingDialogs dialogs;
    const Installed<Dialogs> installDialogs(dialogs);
    RecordingPower power;
    power.result = false;
    // The request fails before it is even sent, and this refusal text is its reason.
    power.refusal = QStringLiteral("нет системной шины");
    RemoteShutdown shutdown(m_send, &power);
    shutdown.shutdownSystem(RemoteShutdown::PowerOff);
    // The administrator gets the failure text with the reason appended, and one dialog shows the
    // same text.
    QCOMPARE(m_sent, (QList<SentMessage>{
                         {1, QStringLiteral("Не удалось выключить компьютер. нет системной шины"), Admin}}));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.constFirst().text,
             QStringLiteral("Не удалось выключить компьютер. нет системной шины"));
}

QTEST_GUILESS_MAIN(tst_Services)
#include "tst_services.moc"
