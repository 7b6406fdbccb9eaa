// Users spread over the secondary bots: assignment, referral, activity and release, and
// the distribution list's own reading and rewriting. Every test runs in a fresh program folder.
#include "connection/distribution.h"
#include "core/clock.h"
#include "core/datetexts.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "storage/storage.h"
#include "storage/textfile.h"
#include "support/badlinereport.h"
#include "support/mustwrite.h"
#include "support/programhome.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

#include <utility>

#include <functional>

namespace {

// One message passed to the send callback: the slot it goes out from, its text and its recipient;
// the defaulted == lets QCOMPARE compare whole lists.
struct Sent
{
    int slot;
    QString text;
    QString to;
    bool operator==(const Sent &) const = default;
};

// The fixed clock's starting time, 23:50:00, ten minutes before midnight on the last day of a
// month; activity lines written at this time end in "23:50:00".
const QDateTime Start(QDate(2026, 3, 31), QTime(23, 50, 0));

} // namespace

// Lets Sent and lists of Sent be held in a QVariant.
Q_DECLARE_METATYPE(Sent)
Q_DECLARE_METATYPE(QList<Sent>)

namespace QTest {
// Lets a failing QCOMPARE print each Sent as "slot -> to: text"; QTest frees the qstrdup copy.
template<> char *toString(const Sent &sent)
{
    return qstrdup(qPrintable(QStringLiteral("%1 -> %2: %3").arg(sent.slot).arg(sent.to, sent.text)));
}
} // namespace QTest

class tst_Distribution : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listLines_data();
    void listLines();
    void countRewriteKeepsOtherLinesAndOwnerOnly();
    void countChangeStaysInRange_data();
    void countChangeStaysInRange();

    void newUserGetsFirstSignedOnBotWithRoom_data();
    void newUserGetsFirstSignedOnBotWithRoom();
    void noRoomLeavesFilesAlone_data();
    void noRoomLeavesFilesAlone();
    void assignedUserWritingToMainBot();
    void secondaryBotServesOnlyItsOwn_data();
    void secondaryBotServesOnlyItsOwn();
    void emptyListMainBotServesEveryone();
    void pendingActivityWrittenWhereItBelongs();
    void burstRefreshesOnlyTheWritersLines();
    void unchangedActivityIsNotRewritten_data();
    void unchangedActivityIsNotRewritten();
    void activityFollowsOperatorsEdit_data();
    void activityFollowsOperatorsEdit();
    void refreshWaitsThroughEditsThatDropItsLine();
    void refreshWrittenInPlace_data();
    void refreshWrittenInPlace();
    void newUsersLineTakenInWithoutARewrite();

    void idleRelease_data();
    void idleRelease();
    void releaseOfLastUsersDeletesFiles();
    void badAssignmentReportedOncePerVersion_data();
    void badAssignmentReportedOncePerVersion();
    void ownWritesOfAssignmentsAreNoNews();
    void assignmentsFollowEveryChange_data();
    void assignmentsFollowEveryChange();
    void countsSetFromAssignments_data();
    void countsSetFromAssignments();

private:
    // Slots 2 and 3 are signed on unless a test says otherwise.
    BotDistribution makeDistribution(QSet<int> signedOn = {2, 3});
    void writeList(const QStringList &lines)
    {
        QVERIFY(TextFile::writeLines(DistributionList::FilePath, lines));
    }

    // m_dir owns each test's program folder; m_clock is installed as the Clock instance, so every
    // time the code reads is Start unless a test moves it; m_sent collects what the send callback
    // received.
    std::unique_ptr<ProgramHome> m_dir;
    FixedClock m_clock{Start};
    QList<Sent> m_sent;
};

// The clock is set back to Start because tests advance it.
void tst_Distribution::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
    m_clock.set(Start);
    Clock::setInstance(&m_clock);
    m_sent.clear();
}

// The clock is uninstalled before the folder goes, in reverse order of init.
void tst_Distribution::cleanup()
{
    Clock::setInstance(nullptr);
    m_dir.reset();
}

// The send callback records each message in m_sent; the sign-on callback answers from a copy of
// signedOn taken when the distribution is made.
BotDistribution tst_Distribution::makeDistribution(QSet<int> signedOn)
{
    return BotDistribution(
        [this](int slot, const QString &text, const QString &to) {
            m_sent.append({slot, text, to});
        },
        [signedOn](int slot) { return signedOn.contains(slot); });
}

// A list line reads as "index number password count".
void tst_Distribution::listLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("slotNumbers");
    QTest::addColumn<QList<int>>("counts");

    // A missing or negative count reads as 0; a line with no password, a non-numeric number, or an
    // index that is not a secondary slot (1 or "x") is skipped, and the lines after it are still
    // read.
    QTest::newRow("four fields") << QStringList{"2 222222 pw 4", "3 333333 pw2 0"} << QList<int>{2, 3}
                                 << QList<int>{4, 0};
    QTest::newRow("missing count is 0") << QStringList{"2 222222 pw"} << QList<int>{2} << QList<int>{0};
    QTest::newRow("negative count is 0") << QStringList{"2 222222 pw -3"} << QList<int>{2} << QList<int>{0};
    QTest::newRow("no password skipped, next line kept")
        << QStringList{"2 222222", "3 333333 pw 1"} << QList<int>{3} << QList<int>{1};
    QTest::newRow("number not numeric skipped")
        << QStringList{"2 abc pw 0", "3 333333 pw 0"} << QList<int>{3} << QList<int>{0};
    QTest::newRow("index not a secondary slot skipped")
        << QStringList{"1 222222 pw 0", "x 333333 pw 0"} << QList<int>{} << QList<int>{};
    // An empty line ends the list: the entry for 3 that follows it is not read.
    QTest::newRow("empty line ends the list")
        << QStringList{"2 222222 pw 0", "", "3 333333 pw 0"} << QList<int>{2} << QList<int>{0};
}

// Loads the file and compares each entry's index and count, in order, against the row.
void tst_Distribution::listLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, slotNumbers);
    QFETCH(QList<int>, counts);
    writeList(lines);
    const DistributionList list = DistributionList::load();
    QList<int> gotSlots;
    QList<int> gotCounts;
    for (const DistributionList::Entry &entry : list.entries()) {
        gotSlots.append(entry.index);
        gotCounts.append(entry.count);
    }
    QCOMPARE(gotSlots, slotNumbers);
    QCOMPARE(gotCounts, counts);
}

// Raising slot 3 from 5 to 6 rewrites that line only; the bad line, the empty line and the entry
// after it stay byte for byte, joined by CR LF.
void tst_Distribution::countRewriteKeepsOtherLinesAndOwnerOnly()
{
    writeList({"2 222222 pw 0", "bad line", "3 333333 pw2 5", "", "4 444444 pw 0"});
    DistributionList list = DistributionList::load();
    QVERIFY(list.changeCount(3, +1));
    QCOMPARE(TextFile::readAll(DistributionList::FilePath),
             QStringLiteral("2 222222 pw 0\r\nbad line\r\n3 333333 pw2 6\r\n\r\n4 444444 pw 0\r\n"));
    // The 0x0077 mask covers the group and other permission bits, so the check is that only the
    // owner has access after the rewrite.
    QCOMPARE(QFile::permissions(TextFile::filePath(DistributionList::FilePath)) & 0x0077,
             QFile::Permissions());

    // Lowering a count that is already 0 leaves slot 2's line as it was; slot 7 is not in the
    // list, so changeCount returns false.
    QVERIFY(list.changeCount(2, -1));
    QVERIFY(TextFile::readAll(DistributionList::FilePath).startsWith(QStringLiteral("2 222222 pw 0\r\n")));
    QVERIFY(!list.changeCount(7, +1));
}

void tst_Distribution::countChangeStaysInRange_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("written");

    // 2147483647 plus one stays at 2147483647 and 0 minus one stays at 0; a count too large for an
    // int reads as 0, so adding one writes 1.
    QTest::newRow("largest count, one more") << "2 222222 pw 2147483647" << +1 << "2 222222 pw 2147483647";
    QTest::newRow("largest count, one less") << "2 222222 pw 2147483647" << -1 << "2 222222 pw 2147483646";
    QTest::newRow("zero, one less") << "2 222222 pw 0" << -1 << "2 222222 pw 0";
    QTest::newRow("count too large to read is 0") << "2 222222 pw 99999999999" << +1 << "2 222222 pw 1";
}

void tst_Distribution::countChangeStaysInRange()
{
    QFETCH(QString, line);
    QFETCH(int, delta);
    QFETCH(QString, written);
    writeList({line});
    DistributionList list = DistributionList::load();
    QVERIFY(list.changeCount(2, delta));
    QCOMPARE(TextFile::readLines(DistributionList::FilePath), QStringList{written});
    // Reloads the list and compares the count with the fourth field of the written line, so the
    // rewrite and the loader agree.
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, written.section(QLatin1Char(' '), 3).toInt());
}

// In these rows a count of 10 is full and 3 has room; a slot that is not signed on is passed over;
// and a list whose only entry is slot 5 assigns slot 5.
void tst_Distribution::newUserGetsFirstSignedOnBotWithRoom_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QList<int>>("signedOn");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("listAfter");

    QTest::newRow("first has room") << QStringList{"2 222222 pw 0", "3 333333 pw 0"} << QList<int>{2, 3} << 2
                                    << QStringLiteral("2 222222 pw 1\r\n3 333333 pw 0\r\n");
    QTest::newRow("first full") << QStringList{"2 222222 pw 10", "3 333333 pw 3"} << QList<int>{2, 3} << 3
                                << QStringLiteral("2 222222 pw 10\r\n3 333333 pw 4\r\n");
    QTest::newRow("first not signed on") << QStringList{"2 222222 pw 0", "3 333333 pw 0"} << QList<int>{3}
                                         << 3 << QStringLiteral("2 222222 pw 0\r\n3 333333 pw 1\r\n");
    QTest::newRow("index not from 2")
        << QStringList{"5 555555 pw 0"} << QList<int>{5} << 5 << QStringLiteral("5 555555 pw 1\r\n");
}

void tst_Distribution::newUserGetsFirstSignedOnBotWithRoom()
{
    QFETCH(QStringList, list);
    QFETCH(QList<int>, signedOn);
    QFETCH(int, slot);
    QFETCH(QString, listAfter);
    writeList(list);
    BotDistribution distribution = makeDistribution(QSet<int>(signedOn.begin(), signedOn.end()));

    // A new user's message reaches the main bot, slot 1; distribute returns false, so the main bot
    // does not serve it itself.
    MessageState state;
    state.slot = 1;
    state.senderUin = QStringLiteral("5000");
    QVERIFY(!distribution.distribute(state));

    // The greeting goes out from the assigned bot's slot, not slot 1.
    QCOMPARE(m_sent, (QList<Sent>{{slot, BotDistribution::AssignedText, QStringLiteral("5000")}}));
    QCOMPARE(TextFile::readAll(DistributionList::FilePath), listAfter);
    // The assignment line is "slot number"; the activity line is the number followed by the date
    // and time at Start.
    QCOMPARE(TextFile::readLines(BotDistribution::AssignmentFile),
             QStringList{QStringLiteral("%1 5000").arg(slot)});
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile), QStringList{"5000 31.03.2026 23:50:00"});
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5000")), slot);
}

void tst_Distribution::noRoomLeavesFilesAlone_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QList<int>>("signedOn");
    QTest::newRow("all full") << QStringList{"2 222222 pw 10", "3 333333 pw 12"} << QList<int>{2, 3};
    QTest::newRow("none signed on") << QStringList{"2 222222 pw 0", "3 333333 pw 0"} << QList<int>{};
}

// With no bot that is both signed on and has room, slot 1 answers AllBusyText, the list stays byte
// for byte, and neither assignment nor activity file is created.
void tst_Distribution::noRoomLeavesFilesAlone()
{
    QFETCH(QStringList, list);
    QFETCH(QList<int>, signedOn);
    writeList(list);
    const QString before = TextFile::readAll(DistributionList::FilePath);
    BotDistribution distribution = makeDistribution(QSet<int>(signedOn.begin(), signedOn.end()));

    MessageState state;
    state.slot = 1;
    state.senderUin = QStringLiteral("5000");
    QVERIFY(!distribution.distribute(state));
    QCOMPARE(m_sent, (QList<Sent>{{1, BotDistribution::AllBusyText, QStringLiteral("5000")}}));
    QCOMPARE(TextFile::readAll(DistributionList::FilePath), before);
    QVERIFY(!TextFile::exists(BotDistribution::AssignmentFile));
    QVERIFY(!TextFile::exists(BotDistribution::ActivityFile));
}

// 5000 is already on the second assignment line, for slot 3, so the main bot points him there from
// slot 3 and no count changes.
void tst_Distribution::assignedUserWritingToMainBot()
{
    writeList({"2 222222 pw 1", "3 333333 pw 1"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 12345", "3 5000"}));
    BotDistribution distribution = makeDistribution();

    MessageState state;
    state.slot = 1;
    state.senderUin = QStringLiteral("5000");
    QVERIFY(!distribution.distribute(state));
    QCOMPARE(m_sent, (QList<Sent>{{3, BotDistribution::YourBotText, QStringLiteral("5000")}}));
    QCOMPARE(TextFile::readAll(DistributionList::FilePath),
             QStringLiteral("2 222222 pw 1\r\n3 333333 pw 1\r\n"));
}

// The number must equal the line's whole second field, and the slot field is read as a number, so
// "02" matches 2 while "12" and "2x" do not.
void tst_Distribution::secondaryBotServesOnlyItsOwn_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("letThrough");

    QTest::newRow("own user") << QStringList{"2 1234"} << 2 << true;
    QTest::newRow("no assignment list") << QStringList{} << 2 << false;
    QTest::newRow("user of another bot") << QStringList{"3 1234"} << 2 << false;
    QTest::newRow("number only a prefix of the line's") << QStringList{"2 12345"} << 2 << false;
    QTest::newRow("slot only a suffix of the line's") << QStringList{"12 1234"} << 2 << false;
    // The first line gives 1234 to bot 3, yet the second line, pairing slot 2 with 1234, still
    // lets him through to bot 2.
    QTest::newRow("slot with a leading zero") << QStringList{"3 1234", "02 1234"} << 2 << true;
    QTest::newRow("slot not a number") << QStringList{"x 1234", "2x 1234"} << 2 << false;
}

// A let-through message moves the sender's activity line from 23:00:00 to Start and leaves 777's;
// a refused one gets ReferralText from slot 1 and his line keeps 23:00:00.
void tst_Distribution::secondaryBotServesOnlyItsOwn()
{
    QFETCH(QStringList, assignments);
    QFETCH(int, slot);
    QFETCH(bool, letThrough);
    writeList({"2 222222 pw 1", "3 333333 pw 1"});
    if (!assignments.isEmpty())
        mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, assignments));
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                   {"1234 31.03.2026 23:00:00", "777 31.03.2026 23:01:00"}));
    BotDistribution distribution = makeDistribution();

    MessageState state;
    state.slot = slot;
    state.senderUin = QStringLiteral("1234");
    QCOMPARE(distribution.distribute(state), letThrough);
    if (letThrough) {
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile),
                 (QStringList{"1234 31.03.2026 23:50:00", "777 31.03.2026 23:01:00"}));
    } else {
        QCOMPARE(m_sent, (QList<Sent>{{1, BotDistribution::ReferralText, QStringLiteral("1234")}}));
        QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile).first(), "1234 31.03.2026 23:00:00");
    }
}

// Three messages one second apart: 1234's line ends at 23:50:02 from his second message, 777's at
// 23:50:01, and 9, who wrote nothing, keeps his line.
void tst_Distribution::burstRefreshesOnlyTheWritersLines()
{
    writeList({"2 222222 pw 2"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 1234", "2 777"}));
    mustWrite(TextFile::writeLines(
        BotDistribution::ActivityFile,
        {"1234 31.03.2026 23:00:00", "", "777 31.03.2026 23:01:00", "9 31.03.2026 23:02:00"}));
    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = 2;
    // Many messages before the list is written: each changes only its writer's line.
    for (const char *uin : {"1234", "777", "1234"}) {
        state.senderUin = QString::fromLatin1(uin);
        // A secondary bot serves its own assigned users, so distribute returns true.
        QVERIFY(distribution.distribute(state));
        m_clock.advanceSecs(1);
    }
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile),
             (QStringList{"1234 31.03.2026 23:50:02", "777 31.03.2026 23:50:01", "9 31.03.2026 23:02:00"}));
}

namespace {

// What tells one write of a file from the next: a rewrite replaces the file.
struct WrittenVersion
{
    // Inode and modification time in nanoseconds: a rewrite that replaces the file changes the
    // inode, a write in place keeps it, and an equal version means the file was not written at
    // all.
    ino_t inode = 0;
    qint64 modified = 0;
    bool operator==(const WrittenVersion &) const = default;
};

// Zeros when stat fails, so a missing file shows inode 0; the time is seconds times 1000000000
// plus nanoseconds.
WrittenVersion writtenVersion(const QString &programPath)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(TextFile::filePath(programPath)).constData(), &st) != 0)
        return {};
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// Each row expects the activity file to be left exactly as it was.
void tst_Distribution::unchangedActivityIsNotRewritten_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("slot");

    // Within the second of his last message his line says the same.
    QTest::newRow("same second") << QStringLiteral("777") << 2;
    // A sender the list does not hold is not added to it.
    QTest::newRow("sender without a line") << QStringLiteral("1234") << 1;
}

void tst_Distribution::unchangedActivityIsNotRewritten()
{
    QFETCH(QString, sender);
    QFETCH(int, slot);
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 777"}));
    const QStringList lines{"777 31.03.2026 23:50:00", "9 31.03.2026 23:02:00"};
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile, lines));
    // The list is written only for the secondary-bot row; without one the main bot serves
    // everyone.
    if (slot > 1)
        writeList({"2 222222 pw 1"});
    const WrittenVersion before = writtenVersion(BotDistribution::ActivityFile);
    // The file must exist for an unchanged version to mean anything.
    QVERIFY(before.inode != 0);

    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = slot;
    state.senderUin = sender;
    // Three messages within the same clock second as 777's line.
    for (int i = 0; i < 3; ++i)
        QVERIFY(distribution.distribute(state));
    // Writes out anything still waiting, so that any rewrite would show in the version.
    Storage::instance().flushAll();

    // Same inode and same modification time: nothing was written.
    QCOMPARE(writtenVersion(BotDistribution::ActivityFile), before);
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile), lines);
}

void tst_Distribution::activityFollowsOperatorsEdit_data()
{
    QTest::addColumn<bool>("pending");

    QTest::newRow("after the rewrite") << false;
    // The edit lands while the refresh waits for its rewrite: both stay.
    QTest::newRow("while a rewrite waits") << true;
}

// Without pending, the refreshes are flushed before the edit: 200's line reaches 23:50:05 and is
// then overwritten by the operator's 23:01:00; with pending, 200's 23:50:05 is still waiting and
// lands on the edited file.
void tst_Distribution::activityFollowsOperatorsEdit()
{
    QFETCH(bool, pending);
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                   {"100 31.03.2026 23:00:00", "200 31.03.2026 23:01:00"}));
    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = 1;
    for (const char *uin : {"100", "200"}) {
        state.senderUin = QString::fromLatin1(uin);
        QVERIFY(distribution.distribute(state));
    }
    // Flushes only in the row where the edit comes after the rewrite.
    if (!pending)
        Storage::instance().flushAll();
    m_clock.advanceSecs(5);
    state.senderUin = QStringLiteral("200");
    QVERIFY(distribution.distribute(state));
    if (!pending)
        Storage::instance().flushAll();

    // The operator puts a user first and 100's line last, with an empty line between.
    const QByteArray edited("300 31.03.2026 23:05:00\r\n200 31.03.2026 23:01:00\r\n\r\n"
                            "100 31.03.2026 23:02:00 \r\n");
    {
        // Written with QFile, straight to disk as an outside editor would, bypassing TextFile.
        QFile file(TextFile::filePath(BotDistribution::ActivityFile));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(edited), qint64(edited.size()));
    }
    // Makes Storage look at the file now, so it takes in the edit.
    Storage::instance().checkForChanges();
    if (!pending)
        QTRY_COMPARE_WITH_TIMEOUT(TextFile::readBytes(BotDistribution::ActivityFile), edited, 30000);

    // 100's refresh at 23:50:10 is then written onto the line the edit gave him, now the last one.
    m_clock.advanceSecs(5);
    state.senderUin = QStringLiteral("100");
    QVERIFY(distribution.distribute(state));
    Storage::instance().flushAll();
    // Only 100's line changed; the others are as the operator left them, or as the refresh
    // that waited made them.
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile),
             (QStringList{"300 31.03.2026 23:05:00",
                          pending ? "200 31.03.2026 23:50:05" : "200 31.03.2026 23:01:00",
                          "100 31.03.2026 23:50:10"}));
}

// Refreshes waiting for their batch while the operator edits the list: each is put
// onto the number's line where the edit left it, one whose line the edit dropped is not
// written back, and once written nothing of them is put onto a later edit.
void tst_Distribution::refreshWaitsThroughEditsThatDropItsLine()
{
    // Overwrites the activity file from outside, then has Storage take in the change.
    const auto edit = [](const QByteArray &bytes) {
        QFile file(TextFile::filePath(BotDistribution::ActivityFile));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        Storage::instance().checkForChanges();
    };
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                   {"100 31.03.2026 23:00:00", "200 31.03.2026 23:01:00"}));
    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = 1;
    // Refreshes at 23:50:05 for 100, then 23:50:10 and 23:50:15 for 200; none is written yet.
    for (const char *uin : {"100", "200", "200"}) {
        m_clock.advanceSecs(5);
        state.senderUin = QString::fromLatin1(uin);
        QVERIFY(distribution.distribute(state));
    }
    // 100's line dropped, 200's moved after a new one, while both refreshes wait.
    edit("300 31.03.2026 23:02:00\r\n200 31.03.2026 23:01:00\r\n");
    Storage::instance().flushAll();
    // 100's refresh is dropped along with his line, 200's line, now second, takes 23:50:15, and
    // 300's is kept as edited.
    QCOMPARE(TextFile::readBytes(BotDistribution::ActivityFile),
             QByteArray("300 31.03.2026 23:02:00\r\n200 31.03.2026 23:50:15\r\n"));

    // The second edit brings back a line for 100; his earlier dropped refresh is not put onto it,
    // so it keeps 23:03:00 while 300 is refreshed to 23:50:20.
    edit("100 31.03.2026 23:03:00\r\n300 31.03.2026 23:02:00\r\n200 31.03.2026 23:50:15\r\n");
    m_clock.advanceSecs(5);
    state.senderUin = QStringLiteral("300");
    QVERIFY(distribution.distribute(state));
    Storage::instance().flushAll();
    QCOMPARE(TextFile::readBytes(BotDistribution::ActivityFile),
             QByteArray("100 31.03.2026 23:03:00\r\n300 31.03.2026 23:50:20\r\n200 31.03.2026 23:50:15\r\n"));
}

void tst_Distribution::refreshWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QByteArray>("appended"); // an operator's >> before the batch
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("inPlace");

    const QByteArray two("1234 31.03.2026 23:00:00\r\n777 31.03.2026 23:01:00\r\n");
    const QByteArray refreshed("1234 31.03.2026 23:50:00\r\n777 31.03.2026 23:01:00\r\n");
    // Same-length lines and appended lines are written in place; a longer time such as 9:50:00
    // becoming 10:00:00, an empty line, or LF endings make the file be written anew with CR LF and
    // no empty line.
    QTest::newRow("a line of the same length") << two << QTime(23, 50) << QByteArray() << refreshed << true;
    QTest::newRow("a line appended meanwhile")
        << two << QTime(23, 50) << QByteArray("55 31.03.2026 23:40:00\r\n")
        << refreshed + "55 31.03.2026 23:40:00\r\n"
        << true;
    // Rare: the file is written anew.
    QTest::newRow("the hour gains a digit")
        << QByteArray("1234 31.03.2026 9:50:00\r\n777 31.03.2026 9:51:00\r\n") << QTime(10, 0) << QByteArray()
        << QByteArray("1234 31.03.2026 10:00:00\r\n777 31.03.2026 9:51:00\r\n") << false;
    QTest::newRow("an empty line") << QByteArray(
                                          "1234 31.03.2026 23:00:00\r\n\r\n777 31.03.2026 23:01:00\r\n")
                                   << QTime(23, 50) << QByteArray() << refreshed << false;
    QTest::newRow("LF line ends") << QByteArray("1234 31.03.2026 23:00:00\n777 31.03.2026 23:01:00\n")
                                  << QTime(23, 50) << QByteArray() << refreshed << false;
}

// The batch writes a refreshed line over the old one, not the whole list; the file
// stays the lines joined by CR LF, one a user, as its readers take it.
void tst_Distribution::refreshWrittenInPlace()
{
    QFETCH(QByteArray, file);
    QFETCH(QTime, now);
    QFETCH(QByteArray, appended);
    QFETCH(QByteArray, written);
    QFETCH(bool, inPlace);
    mustWrite(TextFile::writeBytes(BotDistribution::ActivityFile, file));
    // The clock runs on the same date at the row's time.
    m_clock.set(QDateTime(Start.date(), now));
    const WrittenVersion before = writtenVersion(BotDistribution::ActivityFile);
    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = 1;
    state.senderUin = QStringLiteral("1234");
    QVERIFY(distribution.distribute(state));
    // Appended after the refresh is queued but before it is written, like a shell's >>.
    if (!appended.isEmpty()) {
        QFile shell(TextFile::filePath(BotDistribution::ActivityFile));
        QVERIFY(shell.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(shell.write(appended), qint64(appended.size()));
    }
    Storage::instance().flushAll();
    QCOMPARE(TextFile::readBytes(BotDistribution::ActivityFile), written);
    // The inode stays exactly when the row expects a write in place.
    QCOMPARE(writtenVersion(BotDistribution::ActivityFile).inode == before.inode, inPlace);

    // The next batch starts from what this one wrote.
    m_clock.advanceSecs(61);
    state.senderUin = QStringLiteral("777");
    QVERIFY(distribution.distribute(state));
    Storage::instance().flushAll();
    QStringList lines = TextFile::splitLines(QString::fromLatin1(written));
    lines.removeAll(QString());
    lines[1] = QStringLiteral("777 ") + DateTexts::dateTimeText(m_clock.now());
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile), lines);
}

// A new user's line is appended; the refreshes that follow go over the lines in place,
// his own included.
void tst_Distribution::newUsersLineTakenInWithoutARewrite()
{
    // 1234's message makes the list be read; 5000 then gets bot 2, whose count of 1 leaves room,
    // and his line is appended; ten seconds later both lines are refreshed to 23:50:10 and the
    // inode is unchanged.
    writeList({"2 222222 pw 1"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 1234"}));
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile, {"1234 31.03.2026 23:00:00"}));
    const WrittenVersion before = writtenVersion(BotDistribution::ActivityFile);
    BotDistribution distribution = makeDistribution();
    MessageState state;
    state.slot = 2;
    state.senderUin = QStringLiteral("1234");
    QVERIFY(distribution.distribute(state)); // the list is read
    state.slot = 1;
    state.senderUin = QStringLiteral("5000");
    QVERIFY(!distribution.distribute(state)); // assigned to bot 2
    m_clock.advanceSecs(10);
    state.slot = 2;
    for (const char *uin : {"1234", "5000"}) {
        state.senderUin = QString::fromLatin1(uin);
        QVERIFY(distribution.distribute(state));
    }
    Storage::instance().flushAll();
    QCOMPARE(TextFile::readBytes(BotDistribution::ActivityFile),
             QByteArray("1234 31.03.2026 23:50:10\r\n5000 31.03.2026 23:50:10\r\n"));
    QCOMPARE(writtenVersion(BotDistribution::ActivityFile).inode, before.inode);
}

// With no distribution list, the main bot lets both users through and sends nothing.
void tst_Distribution::emptyListMainBotServesEveryone()
{
    BotDistribution distribution = makeDistribution();
    MessageState first;
    first.slot = 1;
    first.senderUin = QStringLiteral("100");
    QVERIFY(distribution.distribute(first));
    MessageState second = first;
    second.senderUin = QStringLiteral("200");
    QVERIFY(distribution.distribute(second));
    QVERIFY(m_sent.isEmpty());
    // The refresh adds a line only to an empty list.
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile), QStringList{"100 31.03.2026 23:50:00"});
}

// A distribution that goes leaves no rewrite of its activity list behind: it would land in
// whatever program folder is current when it runs.
void tst_Distribution::pendingActivityWrittenWhereItBelongs()
{
    {
        // Two refreshes of 100, one second apart, wait in storage when the distribution is
        // destroyed at the end of this block.
        BotDistribution distribution = makeDistribution();
        MessageState state;
        state.slot = 1;
        state.senderUin = QStringLiteral("100");
        QVERIFY(distribution.distribute(state));
        m_clock.advanceSecs(1);
        QVERIFY(distribution.distribute(state));
    }
    // Another folder: nothing of the first one's arrives there; the first has it all.
    const std::unique_ptr<ProgramHome> first = std::exchange(m_dir, std::make_unique<ProgramHome>());
    QVERIFY(m_dir->isValid());
    Storage::instance().flushAll();
    QVERIFY(!TextFile::exists(BotDistribution::ActivityFile));
    // Read by its full path, since the current folder is now the new one; it holds the later
    // refresh, at 23:50:01.
    QFile written(first->path() + QStringLiteral("/Настройки/Таймер_активности.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("100 31.03.2026 23:50:01\r\n"));
}

// A user is released after 20 minutes, counted in hours and minutes only: 10:30:59 to 10:50 is
// released, while 10:31:00 to 10:50:59 counts 19 minutes and is not; a line that does not parse is
// released.
void tst_Distribution::idleRelease_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("released");

    const QDate first(2026, 4, 1);
    QTest::newRow("across midnight and month, 15 minutes")
        << "5000 31.03.2026 23:50:00" << QDateTime(first, QTime(0, 5)) << false;
    QTest::newRow("across midnight and month, 25 minutes")
        << "5000 31.03.2026 23:40:00" << QDateTime(first, QTime(0, 5)) << true;
    QTest::newRow("seconds do not count")
        << "5000 01.04.2026 10:30:59" << QDateTime(first, QTime(10, 50)) << true;
    QTest::newRow("19 minutes") << "5000 01.04.2026 10:31:00" << QDateTime(first, QTime(10, 50, 59)) << false;
    QTest::newRow("zero-padded hour") << "5000 01.04.2026 09:00:00" << QDateTime(first, QTime(9, 30)) << true;
    QTest::newRow("line that does not parse") << "5000 вчера" << QDateTime(first, QTime(9, 30)) << true;
}

void tst_Distribution::idleRelease()
{
    QFETCH(QString, activity);
    QFETCH(QDateTime, now);
    QFETCH(bool, released);
    // 6000's activity is the current time, so he stays, and bot 2's count of 2 can only drop to 1,
    // through 5000.
    writeList({"2 222222 pw 2", "3 333333 pw 0"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 5000", "2 6000"}));
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                   {activity, "6000 " + now.toString("dd.MM.yyyy H:mm:ss")}));
    m_clock.set(now);

    makeDistribution().releaseIdle();

    // A released user loses his assignment, one from bot 2's count, and his activity line.
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("5000")), released ? 0 : 2);
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("6000")), 2);
    QCOMPARE(DistributionList::load().entryForSlot(2)->count, released ? 1 : 2);
    QCOMPARE(TextFile::readLines(BotDistribution::ActivityFile).size(), released ? 1 : 2);
}

void tst_Distribution::releaseOfLastUsersDeletesFiles()
{
    // A count already at 0 stays there.
    writeList({"2 222222 pw 0", "3 333333 pw 1"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, {"2 5000", "3 6000"}));
    mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                   {"5000 31.03.2026 23:00:00", "", "6000 31.03.2026 23:10:00"}));

    makeDistribution().releaseIdle();

    // With no assignment left, both files are deleted rather than left empty; bot 3 drops from 1
    // to 0.
    QVERIFY(!TextFile::exists(BotDistribution::AssignmentFile));
    QVERIFY(!TextFile::exists(BotDistribution::ActivityFile));
    QCOMPARE(TextFile::readAll(DistributionList::FilePath),
             QStringLiteral("2 222222 pw 0\r\n3 333333 pw 0\r\n"));
}

void tst_Distribution::badAssignmentReportedOncePerVersion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<std::function<void()>>("read");
    using Read = std::function<void()>;
    QTest::newRow("no blank") << QByteArray("2 5000\r\n6000\r\n") << 2
                              << Read([] { BotDistribution::assignedSlot(QStringLiteral("6000")); });
    QTest::newRow("slot not a number")
        << QByteArray("\r\nдва 5000\r\n") << 2 << Read([] { BotDistribution::assignments(); });
    QTest::newRow("binary") << QByteArray("2 5000\r\n\x01 1\r\n") << 2 << Read([this] {
        MessageState state;
        state.slot = 2;
        state.senderUin = QStringLiteral("7000");
        makeDistribution().distribute(state);
    });
}

void tst_Distribution::badAssignmentReportedOncePerVersion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(std::function<void()>, read);
    checkBadLineReportedOncePerVersion(BotDistribution::AssignmentFile, bytes, line, read,
                                       "2 5000\r\n3 6000\r\n");
}

void tst_Distribution::ownWritesOfAssignmentsAreNoNews()
{
    const auto read = [] { BotDistribution::assignments(); };
    const QByteArray bytes("мусор\r\n2 5000\r\n3 6000\r\n");
    // A user given a bot is appended; a user released leaves a rewrite that keeps the rest.
    writeList({"2 222222 pw 1", "3 333333 pw 1"});
    // The first own write appends 7000's assignment, for bot 2, the first bot signed on with room.
    checkOwnWriteIsNoNews(BotDistribution::AssignmentFile, bytes, read, [this] {
        MessageState state;
        state.slot = 1;
        state.senderUin = QStringLiteral("7000");
        makeDistribution().distribute(state);
    });
    QCOMPARE(BotDistribution::assignedSlot(QStringLiteral("7000")), 2);
    // The second releases 5000, idle 50 minutes, and keeps 6000, who was active a minute ago.
    checkOwnWriteIsNoNews(BotDistribution::AssignmentFile, bytes, read, [this] {
        mustWrite(TextFile::writeLines(BotDistribution::ActivityFile,
                                       {"5000 31.03.2026 23:00:00", "6000 31.03.2026 23:49:00"}));
        makeDistribution().releaseIdle();
    });
    // The released user's line is gone; the unreadable first line and 6000's line stay.
    QCOMPARE(TextFile::readLines(BotDistribution::AssignmentFile), (QStringList{"мусор", "3 6000"}));
}

void tst_Distribution::countsSetFromAssignments_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("assigned");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("corrected");

    const QStringList twoBots{QStringLiteral("2 200 a 0"), QStringLiteral("3 300 b 0")};
    // Rows give the stored counts, the assignment lines, the counts expected afterwards, and how
    // many entries are corrected.
    QTest::newRow("agrees") << QStringList{QStringLiteral("2 200 a 1"), QStringLiteral("3 300 b 1")}
                            << QStringList{"2 5001", "3 5002"} << QList<int>{1, 1} << 0;
    QTest::newRow("none assigned, counts left high")
        << QStringList{QStringLiteral("2 200 a 10"), QStringLiteral("3 300 b 4")} << QStringList{}
        << QList<int>{0, 0} << 2;
    // A count rewrite that failed while the append still fitted.
    QStringList many;
    // Twelve lines for bot 2 against a stored count of 10, so only slot 2 is corrected, to 12.
    for (int n = 0; n < 12; ++n)
        many.append(QStringLiteral("2 %1").arg(6000 + n));
    QTest::newRow("more lines than counted")
        << QStringList{QStringLiteral("2 200 a 10"), QStringLiteral("3 300 b 0")} << many << QList<int>{12, 0}
        << 1;
    // Slots 9, 40000 and -3 are not in the list and are not counted; only "3 5004" counts, raising
    // bot 3 to 1.
    QTest::newRow("lines of no bot do not count")
        << twoBots << QStringList{"9 5001", "40000 5002", "-3 5003", "3 5004"} << QList<int>{0, 1} << 1;
}

// At start-up every count is the number of its bot's assignment lines, whatever an earlier
// run left; a correction is reported once.
void tst_Distribution::countsSetFromAssignments()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, assigned);
    QFETCH(QList<int>, counts);
    QFETCH(int, corrected);
    writeList(list);
    if (!assigned.isEmpty())
        QVERIFY(TextFile::writeLines(BotDistribution::AssignmentFile, assigned));
    QStringList reports;
    // Collects only the paths reported as corrected.
    Storage::setReporter([&reports](Storage::Problem problem, const QString &path, const QString &) {
        if (problem == Storage::Problem::Corrected)
            reports.append(path);
    });
    const QByteArray before = TextFile::readBytes(DistributionList::FilePath);

    // Returns the number of entries whose count was changed.
    QCOMPARE(BotDistribution::reconcileCounts(), corrected);
    const DistributionList now = DistributionList::load();
    QCOMPARE(now.entryForSlot(2)->count, counts.at(0));
    QCOMPARE(now.entryForSlot(3)->count, counts.at(1));
    // Numbers and passwords stay; an agreeing list is not even rewritten.
    QCOMPARE(now.accounts(), DistributionList::load().accounts());
    if (corrected == 0)
        QCOMPARE(TextFile::readBytes(DistributionList::FilePath), before);
    // Once more: nothing left to correct, nothing more said.
    QCOMPARE(BotDistribution::reconcileCounts(), 0);
    // Cleared before the check, since the reporter holds a reference to this test's local list.
    Storage::setReporter({});
    // A single report, naming the list file by its full path, even though counts are reconciled
    // twice.
    QCOMPARE(reports,
             corrected ? QStringList{TextFile::filePath(DistributionList::FilePath)} : QStringList{});
}

void tst_Distribution::assignmentsFollowEveryChange_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("appended"); // the new lines appended, else the file rewritten
    QTest::addColumn<QString>("uin");
    QTest::addColumn<int>("slot");

    // An appended line for a new user is seen, an appended line for a user already assigned does
    // not move him, and a rewrite that changes or removes a line moves the user or leaves him with
    // slot 0.
    QTest::newRow("new user appended")
        << QStringList{"2 111"} << QStringList{"2 111", "3 222"} << true << "222" << 3;
    QTest::newRow("earlier user kept")
        << QStringList{"2 111"} << QStringList{"2 111", "3 222"} << true << "111" << 2;
    QTest::newRow("first line wins") << QStringList{"2 111"} << QStringList{"2 111", "3 111"} << true << "111"
                                     << 2;
    QTest::newRow("line changed") << QStringList{"2 111", "3 222"} << QStringList{"3 111", "3 222"} << false
                                  << "111" << 3;
    QTest::newRow("line removed") << QStringList{"2 111", "3 222"} << QStringList{"3 222"} << false << "111"
                                  << 0;
    QTest::newRow("list shortened") << QStringList{"2 111", "3 222"} << QStringList{"2 111"} << false << "222"
                                    << 0;
}

void tst_Distribution::assignmentsFollowEveryChange()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, appended);
    QFETCH(QString, uin);
    QFETCH(int, slot);
    writeList({"2 222222 pw 1", "3 333333 pw 1"});
    mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, before));
    for (const QString &line : before) // the index is made of the first version
        QVERIFY(BotDistribution::assignedSlot(line.section(QLatin1Char(' '), 1)) > 0);

    // The file is changed after the index was built, either by appending or by a rewrite, and the
    // lookup must follow the change.
    if (appended) {
        for (const QString &line : after.mid(before.size()))
            mustWrite(TextFile::appendLine(BotDistribution::AssignmentFile, line));
    } else {
        mustWrite(TextFile::writeLines(BotDistribution::AssignmentFile, after));
    }
    QCOMPARE(TextFile::readLines(BotDistribution::AssignmentFile), after);
    QCOMPARE(BotDistribution::assignedSlot(uin), slot);
}

// Runs without a GUI application; the tests touch only files, the clock and callbacks.
QTEST_GUILESS_MAIN(tst_Distribution)
#include "tst_distribution.moc"
