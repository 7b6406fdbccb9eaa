// The whole program on the local OSCAR server: a reply that says a write is done reaches
// the server only after that write is durable. The storage layer's file calls are
// recorded beside what the server receives: each record the step wrote is synced, and
// for a new file its folder too, before the reply is sent.
#include "chat/chatinvisiblefile.h"
#include "chat/chatreference.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatservice.h"
#include "chat/chattexts.h"
#include "connection/distribution.h"
#include "core/cp1251.h"
#include "engine/notepad.h"
#include "engine/vote.h"
#include "files/chatbanlist.h"
#include "files/distributionlist.h"
#include "files/notepadfiles.h"
#include "files/votefile.h"
#include "moderation/chatmoderation.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/chatprogram.h"

#include <QFileInfo>
#include <QMutex>
#include <QTest>

#include <cerrno>

namespace {

constexpr int Timeout = ChatProgram::Timeout;
const QString Admin = QStringLiteral("710001");

// One call of the storage layer or one message the server took, in the order they came.
struct Event
{
    enum Kind { SyncData, SyncFolder, Sent } kind;
    QString path; // the file or folder (canonical); for Sent, the recipient
    QString text; // what was sent
};

} // namespace

class tst_DurableReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void replyLeavesAfterItsRecordIsDurable_data();
    void replyLeavesAfterItsRecordIsDurable();
    void refusedSyncSaysTheFailureText_data();
    void refusedSyncSaysTheFailureText();

private:
    // The user writes to his bot (the main bot when he has none yet).
    void say(const QString &uin, const QString &text);
    bool got(const QString &uin, const QString &reply, qsizetype from) const;
    void meet(const QString &uin);
    void signUp(const QString &uin, const QString &nick);
    QList<Event> events() const
    {
        QMutexLocker lock(&m_lock);
        return m_events;
    }
    void note(const Event &event)
    {
        QMutexLocker lock(&m_lock);
        m_events.append(event);
    }

    ChatProgram m_program;
    mutable QMutex m_lock;
    QList<Event> m_events;
};

void tst_DurableReplies::initTestCase()
{
    m_program.setUp();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(TextFile::writeLines(ChatStaff::FilePath, {ChatStaff::Administrator + QLatin1Char(':') + Admin}));
    // Room on the secondary bots for every user of the tables.
    QVERIFY(TextFile::writeLines(DistributionList::FilePath,
                                 {QStringLiteral("2 %1 first 0").arg(ChatProgram::First),
                                  QStringLiteral("3 %1 second 0").arg(ChatProgram::Second)}));
    QVERIFY(VoteFile::write(QStringLiteral("Какой цвет?"), {QStringLiteral("Red"), QStringLiteral("blue")}));
    QVERIFY(NotepadFiles::setOn(true));
    m_program.start();
    if (QTest::currentTestFailed())
        return;
    FileIo::setCallRecorder([this](FileIo::Call call, const QString &path) {
        if (call != FileIo::Call::SyncData && call != FileIo::Call::SyncFolder)
            return; // names and new files: not what a reply waits for
        const QFileInfo info(path);
        note({call == FileIo::Call::SyncData ? Event::SyncData : Event::SyncFolder,
              info.exists() ? info.canonicalFilePath() : path,
              {}});
    });
    connect(&m_program.server(), &OscarServer::messageRouted, this,
            [this](const QString &, const QString &to, const QByteArray &text) {
                note({Event::Sent, to, Cp1251::decode(text)});
            });
    // The administrator is in the chat, to ban.
    meet(Admin);
    signUp(Admin, QStringLiteral("Админ"));
}

void tst_DurableReplies::cleanupTestCase()
{
    FileIo::setCallRecorder(nullptr);
    m_program.tearDown();
}

void tst_DurableReplies::say(const QString &uin, const QString &text)
{
    const QString bot = m_program.botOf(uin);
    QVERIFY(m_program.server().injectText(uin, bot.isEmpty() ? ChatProgram::Bot : bot, text));
}

bool tst_DurableReplies::got(const QString &uin, const QString &reply, qsizetype from) const
{
    const QList<Event> all = events();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all.at(i).kind == Event::Sent && all.at(i).path == uin && all.at(i).text.startsWith(reply))
            return true;
    }
    return false;
}

void tst_DurableReplies::meet(const QString &uin)
{
    m_program.meetBot(uin);
}

void tst_DurableReplies::signUp(const QString &uin, const QString &nick)
{
    const qsizetype from = events().size();
    say(uin, QStringLiteral("!рег ") + nick);
    QTRY_VERIFY_WITH_TIMEOUT(got(uin, ChatTexts::RegisteredLines.first(), from), Timeout);
}

void tst_DurableReplies::replyLeavesAfterItsRecordIsDurable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("before");  // what the user says first: the step's setting
    QTest::addColumn<QString>("text");        // the step
    QTest::addColumn<QString>("speaker");     // who takes the step ("": the user)
    QTest::addColumn<QString>("reply");       // how the reply begins
    QTest::addColumn<QStringList>("records"); // what the step writes

    const QString noteUser = QStringLiteral("710003");
    QTest::newRow("assignment") << QStringLiteral("710002") << QStringList() << QString() << QString()
                                << BotDistribution::AssignedText
                                << QStringList{BotDistribution::AssignmentFile,
                                               BotDistribution::ActivityFile};
    QTest::newRow("note") << noteUser << QStringList() << QStringLiteral("!блокнот_запись\r\nкупить хлеб")
                          << QString() << Notepad::CreatedText
                          << QStringList{NotepadFiles::notePath(noteUser), NotepadFiles::ListPath};
    QTest::newRow("vote") << QStringLiteral("710004") << QStringList{Vote::AskWord} << QStringLiteral("BLUE")
                          << QString() << Vote::ThanksText
                          << QStringList{VoteFile::ResultsPath, VoteFile::VotersPath};
    QTest::newRow("registration") << QStringLiteral("710005") << QStringList() << QStringLiteral("!рег Боря")
                                  << QString() << ChatTexts::RegisteredLines.first()
                                  << QStringList{RegistrationList::FilePath};
    QTest::newRow("chat ban") << QStringLiteral("710006") << QStringList{QStringLiteral("!рег Вася")}
                              << QStringLiteral("!БАН Вася 30 флуд") << Admin << ChatModeration::BannedText
                              << QStringList{ChatBanList::FilePath};
}

void tst_DurableReplies::replyLeavesAfterItsRecordIsDurable()
{
    QFETCH(QString, user);
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QString, speaker);
    QFETCH(QString, reply);
    QFETCH(QStringList, records);

    // The user's setting: his bot, then what he says before the step.
    const bool assignment = text.isEmpty();
    if (!assignment)
        meet(user);
    for (const QString &line : std::as_const(before)) {
        const qsizetype from = events().size();
        say(user, line);
        QTRY_VERIFY_WITH_TIMEOUT(events().size() > from && got(user, QString(), from), Timeout);
    }
    // What the step writes anew: its name must be made durable as well.
    QHash<QString, bool> isNew;
    for (const QString &record : std::as_const(records))
        isNew.insert(record, !TextFile::exists(record));

    const qsizetype from = events().size();
    if (assignment)
        QVERIFY(m_program.server().injectText(user, ChatProgram::Bot, QStringLiteral("привет")));
    else
        say(speaker.isEmpty() ? user : speaker, text);
    // The user is told (of a chat ban too: the banned user).
    const QString told = user;
    QTRY_VERIFY_WITH_TIMEOUT(got(told, reply, from), Timeout);

    const QList<Event> all = events();
    qsizetype sent = -1;
    for (qsizetype i = from; i < all.size() && sent < 0; ++i) {
        if (all.at(i).kind == Event::Sent && all.at(i).path == told && all.at(i).text.startsWith(reply))
            sent = i;
    }
    QVERIFY(sent > from);
    const auto syncedBefore = [&](Event::Kind kind, const QString &path, bool orNewFileOf) {
        for (qsizetype i = from; i < sent; ++i) {
            const Event &event = all.at(i);
            if (event.kind != kind)
                continue;
            // A rewrite syncs its new file before the rename, under its temporary name.
            if (event.path == path || (orNewFileOf && event.path.startsWith(path + QLatin1Char('.'))))
                return true;
        }
        return false;
    };
    for (const QString &record : std::as_const(records)) {
        const QFileInfo file(TextFile::filePath(record));
        QVERIFY2(file.exists(), qPrintable(record));
        const QString path = file.canonicalFilePath();
        QVERIFY2(syncedBefore(Event::SyncData, path, true), qPrintable(record + QStringLiteral(": no sync")));
        if (isNew.value(record))
            QVERIFY2(syncedBefore(Event::SyncFolder, file.canonicalPath(), false),
                     qPrintable(record + QStringLiteral(": its folder not synced")));
    }
}

void tst_DurableReplies::refusedSyncSaysTheFailureText_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("before"); // what the user says first ("@...": the administrator)
    QTest::addColumn<QString>("text");       // the step ("": his first message, an assignment)
    QTest::addColumn<QString>("speaker");    // who takes the step ("": the user)
    QTest::addColumn<QString>("record");     // the file whose sync the disk refuses once
    QTest::addColumn<QString>("done");       // the reply that must not come, to the user
    QTest::addColumn<QString>("failed");     // the one that comes instead
    QTest::addColumn<QString>("toldFailed"); // who hears it ("": the user)
    const QString noteUser = QStringLiteral("710013");
    QTest::newRow("note") << noteUser << QStringList() << QStringLiteral("!блокнот_запись\r\nкупить соль")
                          << QString() << NotepadFiles::notePath(noteUser) << Notepad::CreatedText
                          << Notepad::NotSavedText << QString();
    QTest::newRow("vote") << QStringLiteral("710014") << QStringList{Vote::AskWord} << QStringLiteral("BLUE")
                          << QString() << VoteFile::VotersPath << Vote::ThanksText << Vote::NotSavedText
                          << QString();
    QTest::newRow("registration") << QStringLiteral("710015") << QStringList() << QStringLiteral("!рег Гоша")
                                  << QString() << RegistrationList::FilePath
                                  << ChatTexts::RegisteredLines.first() << ChatTexts::SaveFailedText
                                  << QString();
    QTest::newRow("assignment") << QStringLiteral("710016") << QStringList() << QString() << QString()
                                << BotDistribution::AssignmentFile << BotDistribution::AssignedText
                                << BotDistribution::NotAssignedText << QString();
    QTest::newRow("chat ban") << QStringLiteral("710017") << QStringList{QStringLiteral("!рег Петя")}
                              << QStringLiteral("!БАН Петя 30 флуд") << Admin << ChatBanList::FilePath
                              << ChatModeration::BannedText << ChatTexts::SaveFailedText << Admin;
    QTest::newRow("unban") << QStringLiteral("710018")
                           << QStringList{QStringLiteral("!рег Федя"), QStringLiteral("@!БАН Федя 30 флуд")}
                           << QStringLiteral("!УБАН Федя") << Admin << ChatBanList::FilePath
                           << ChatModeration::UnbannedText << ChatTexts::SaveFailedText << Admin;
    QTest::newRow("room created") << Admin << QStringList() << QStringLiteral("!CRROOM 7 Кухня") << QString()
                                  << RoomList::FilePath << ChatModeration::RoomCreatedText
                                  << ChatTexts::SaveFailedText << QString();
    QTest::newRow("invisibility") << Admin << QStringList() << QStringLiteral("!INVIZ ON") << QString()
                                  << InvisibleList::FilePath << ChatModeration::InvisibleOnText
                                  << ChatTexts::SaveFailedText << QString();
}

// One sync the disk refuses (a flaky card): the reply that would say "done" is the step's
// failure text instead, told to whoever asked for the step.
void tst_DurableReplies::refusedSyncSaysTheFailureText()
{
    QFETCH(QString, user);
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QString, speaker);
    QFETCH(QString, record);
    QFETCH(QString, done);
    QFETCH(QString, failed);
    QFETCH(QString, toldFailed);
    const bool assignment = text.isEmpty();
    if (!assignment && user != Admin)
        meet(user);
    for (const QString &line : std::as_const(before)) {
        const qsizetype from = events().size();
        const bool byAdmin = line.startsWith(QLatin1Char('@'));
        say(byAdmin ? Admin : user, byAdmin ? line.mid(1) : line);
        QTRY_VERIFY_WITH_TIMEOUT(events().size() > from && got(user, QString(), from), Timeout);
    }
    const QFileInfo refused(TextFile::filePath(record));
    QMutex lock;
    int refusals = 1;
    FileIo::setSyncFaultForTest([&](const QString &file) {
        QMutexLocker held(&lock);
        if (refusals > 0 && QFileInfo(file) == refused) {
            --refusals;
            return EIO;
        }
        return 0;
    });
    const qsizetype from = events().size();
    if (assignment)
        QVERIFY(m_program.server().injectText(user, ChatProgram::Bot, QStringLiteral("привет")));
    else
        say(speaker.isEmpty() ? user : speaker, text);
    const QString told = toldFailed.isEmpty() ? user : toldFailed;
    QTRY_VERIFY_WITH_TIMEOUT(got(told, failed, from), Timeout);
    FileIo::setSyncFaultForTest(nullptr);
    QCOMPARE(refusals, 0);
    QVERIFY(!got(user, done, from));
}

QTEST_MAIN(tst_DurableReplies)
#include "tst_durablereplies.moc"
