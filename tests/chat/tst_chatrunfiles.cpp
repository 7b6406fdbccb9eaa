// The per-run chat files: which rooms have member and queue files, and that an exit
// deletes exactly those files.
#include "chat/chatignorefile.h"
#include "chat/chatinvisiblefile.h"
#include "chat/chatmembersfile.h"
#include "chat/chatregistrationsfile.h"
#include "chat/chatroommembersfile.h"
#include "chat/chatroomqueuefile.h"
#include "chat/chatroomsfile.h"
#include "chat/chatrunfiles.h"
#include "chat/chatswitchfile.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QTest>

// Room lists are read back from file names under the program home, and removeAll must delete the
// per-run files while every other listed file survives.
class tst_ChatRunFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roomsWithFiles_data();
    void roomsWithFiles();
    void removeAllKeepsTheLastingFiles();

private:
    std::unique_ptr<ProgramHome> m_dir;
};

void tst_ChatRunFiles::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
}

void tst_ChatRunFiles::cleanup()
{
    // removeAll and flushAll act on files under the home, so they run before m_dir is reset.
    ChatRunFiles::removeAll();
    Storage::instance().flushAll();
    m_dir.reset();
}

void tst_ChatRunFiles::roomsWithFiles_data()
{
    QTest::addColumn<QStringList>("files");       // program paths
    QTest::addColumn<QStringList>("memberRooms"); // sorted
    QTest::addColumn<QStringList>("queueRooms");  // as RoomQueue::rooms() orders them
    QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{};
    // Member rooms come from the Комнаты folder and queue rooms from the Сообщения_в_группе names;
    // the queue order puts 0 first and then sorts by text, so '12' comes before '5'.
    QTest::newRow("common room first, then by name")
        << QStringList{"\\Подпрограммы\\Сообщения_в_группе5.txt", "\\Подпрограммы\\Сообщения_в_группе12.txt",
                       "\\Подпрограммы\\Сообщения_в_группе0.txt", "\\Подпрограммы\\Комнаты\\5.txt",
                       "\\Подпрограммы\\Комнаты\\0.txt"}
        << QStringList{"0", "5"} << QStringList{"0", "12", "5"};
    // 'x', a blank inside the name and a non-.txt suffix give no room; '+3' and '-1,5' pass, each
    // listed only for the kind of file it names.
    QTest::newRow("names that are no room number")
        << QStringList{"\\Подпрограммы\\Сообщения_в_группеx.txt",
                       "\\Подпрограммы\\Сообщения_в_группе-1,5.txt", "\\Подпрограммы\\Комнаты\\1 2.txt",
                       "\\Подпрограммы\\Комнаты\\+3.txt", "\\Подпрограммы\\Комнаты\\7.bak"}
        << QStringList{"+3"} << QStringList{"-1,5"};
}

void tst_ChatRunFiles::roomsWithFiles()
{
    QFETCH(QStringList, files);
    // Every file gets the same single line, so only its path decides which list the room shows in.
    for (const QString &file : files)
        QVERIFY(TextFile::writeLines(file, {QStringLiteral("1 a")}));
    QStringList memberRooms = RoomMembers::rooms();
    // The order of RoomMembers::rooms is not checked, so it is sorted first; RoomQueue::rooms is
    // compared in its own order.
    memberRooms.sort();
    QTEST(memberRooms, "memberRooms");
    QTEST(RoomQueue::rooms(), "queueRooms");
}

void tst_ChatRunFiles::removeAllKeepsTheLastingFiles()
{
    // The member list, the member files of rooms 0 and 5 and the queues of rooms 0 and 5 are all
    // per-run files that removeAll must delete.
    QVERIFY(
        ChatMemberList::add(ChatMember{QStringLiteral("111"), QStringLiteral("Вася"), QStringLiteral("5")}));
    QVERIFY(RoomMembers::add(QStringLiteral("0"), QStringLiteral("222"), QStringLiteral("Петя")));
    QVERIFY(RoomMembers::add(QStringLiteral("5"), QStringLiteral("111"), QStringLiteral("Вася")));
    QVERIFY(RoomQueue::appendNotice(QStringLiteral("0"), QStringLiteral("n")));
    QVERIFY(RoomQueue::appendDataLine(QStringLiteral("5"), QStringLiteral("111"), QStringLiteral("Вася: x")));
    // Files that must outlast removeAll; the ignore file is named by a number, here 111.
    const QStringList lasting{ChatSwitch::FilePath, RegistrationList::FilePath, RoomList::FilePath,
                              InvisibleList::FilePath, IgnoreList::filePath(QStringLiteral("111"))};
    QVERIFY(ChatSwitch::write(true, QStringLiteral("5")));
    QVERIFY(RegistrationList::add(Registration{QStringLiteral("111"), QStringLiteral("Вася")}));
    QVERIFY(RoomList::add(Room{QStringLiteral("5"), QStringLiteral("Кухня")}));
    QVERIFY(InvisibleList::add(QStringLiteral("222")));
    QVERIFY(IgnoreList::add(QStringLiteral("111"), QStringLiteral("222")));

    ChatRunFiles::removeAll();
    // After removeAll the member list is gone, no room has a member or queue file, and room 0's
    // queue yields nothing.
    QVERIFY(!TextFile::exists(ChatMemberList::FilePath));
    QVERIFY(RoomMembers::rooms().isEmpty());
    QVERIFY(RoomQueue::rooms().isEmpty());
    QVERIFY(RoomQueue::take(QStringLiteral("0")).isEmpty());
    for (const QString &file : lasting)
        QVERIFY2(TextFile::exists(file), qPrintable(file));
    // A queue begun after it holds only its own lines.
    QVERIFY(RoomQueue::appendNotice(QStringLiteral("0"), QStringLiteral("m")));
    // A notice is stored with two leading blanks; only 'm' comes back, not the 'n' queued before
    // removeAll.
    QCOMPARE(RoomQueue::take(QStringLiteral("0")), QStringList{QStringLiteral("  m")});
}

QTEST_GUILESS_MAIN(tst_ChatRunFiles)
#include "tst_chatrunfiles.moc"
