// The distribution's own files as they stand on disk, read and rewritten by its own
// code: the distribution list "index number password count", the assignment list
// "slot number" and the activity list "number date time". Each input writes the three
// files, then loads the list, changes counts, hands out users, refers strangers and
// releases idle users. The same bytes then stand in the command base's side files.
//
// Input: a byte of choices, then the three files' bytes, two with a 2-byte length before
// them, the last to the end.

#include "fuzzsupport.h"
#include "setupwrite.h"

#include "commands/commandsettings.h"
#include "connection/distribution.h"
#include "core/clock.h"
#include "core/datetexts.h"
#include "core/programfolder.h"
#include "files/distributionlist.h"
#include "files/groupnumbers.h"
#include "session/icqsession.h"
#include "storage/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>

using Fuzz::require;

namespace {

FixedClock *g_clock = nullptr;
const QDateTime Start(QDate(2008, 3, 5), QTime(9, 5, 7));

// The distribution's files as they stand on disk, read and rewritten by its own code.
void fuzzDistribution(quint8 choices, QByteArrayView list, QByteArrayView assignments,
                      QByteArrayView activity)
{
    Fuzz::must(bool(TextFile::writeBytes(DistributionList::FilePath, list.toByteArray())));
    Fuzz::must(bool(TextFile::writeBytes(BotDistribution::AssignmentFile, assignments.toByteArray())));
    Fuzz::must(bool(TextFile::writeBytes(BotDistribution::ActivityFile, activity.toByteArray())));

    const DistributionList loaded = DistributionList::load();
    QList<int> indexes;
    for (const DistributionList::Entry &entry : loaded.entries()) {
        if (!indexes.contains(entry.index))
            indexes.append(entry.index);
    }
    for (const int slot : indexes.first(std::min<qsizetype>(indexes.size(), 3))) {
        const int before = DistributionList::load().entryForSlot(slot)->count;
        const qsizetype nulsBefore = TextFile::readBytes(DistributionList::FilePath).count('\0');
        const int delta = (choices & 1) ? -1 : +1;
        DistributionList reloaded = DistributionList::load();
        require(reloaded.changeCount(slot, delta));
        const DistributionList after = DistributionList::load();
        // A rewrite drops no bot.
        require(after.entries().size() == reloaded.entries().size());
        const int now = after.entryForSlot(slot)->count;
        require(now >= 0);
        // The lines it leaves keep their bytes, a NUL among them; it writes none of its own.
        require(TextFile::readBytes(DistributionList::FilePath).count('\0') <= nulsBefore);
        if (delta > 0)
            require(now >= before);
        else
            require(now <= before);
    }

    int sent = 0;
    BotDistribution distribution(
        [&sent](int slot, const QString &text, const QString &toUin) {
            require(slot >= 1 && slot <= IcqSession::MaxSlot && !text.isEmpty() && !toUin.isEmpty());
            ++sent;
        },
        [choices](int slot) { return (choices & 2) || slot % 2 == 0; });
    const QString uins[] = {QStringLiteral("111111"), QStringLiteral("222222")};
    for (const QString &uin : uins) {
        (void)BotDistribution::assignedSlot(uin);
        for (const int slot : {1, 2}) {
            MessageState state;
            state.slot = slot;
            state.senderUin = uin;
            state.messageText = QStringLiteral("привет");
            const int sentBefore = sent;
            if (!distribution.distribute(state))
                require(sent == sentBefore + 1);
        }
    }
    g_clock->advanceSecs((choices >> 2) * 60);
    distribution.releaseIdle();
    // A kept line is rewritten with a blank for each NUL, which may move the first blank
    // the date is found after; such a line is only checked to hold no NUL.
    for (const QString &line : TextFile::readLines(BotDistribution::ActivityFile)) {
        if (activity.contains('\0'))
            require(!line.contains(QChar(0)));
        else
            require(DateTexts::parseDateTime(line.mid(line.indexOf(QLatin1Char(' ')) + 1)).has_value());
    }
}

// The command base's side files, read the same way with every message.
void fuzzCommandSideFiles(QByteArrayView options, QByteArrayView groups, QByteArrayView information)
{
    Fuzz::must(bool(TextFile::writeBytes(CommandOptions::FilePath, options.toByteArray())));
    Fuzz::must(bool(TextFile::writeBytes(GroupNumbers::FilePath, groups.toByteArray())));
    Fuzz::must(bool(TextFile::writeBytes(BotInformation::FilePath, information.toByteArray())));
    (void)CommandOptions::load();
    // "number:group": the last line of a number counts.
    const QStringList lines = TextFile::readLines(GroupNumbers::FilePath);
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), 8))) {
        const QString uin = line.section(QLatin1Char(':'), 0, 0);
        QString group;
        for (const QString &other : lines) {
            if (other.contains(QLatin1Char(':')) && other.section(QLatin1Char(':'), 0, 0) == uin)
                group = other.section(QLatin1Char(':'), 1);
        }
        require(GroupNumbers::groupOf(uin) == group);
    }
    const QString answer = BotInformation::answer();
    require(answer.size() <= information.size() * 2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::startProgram(argc, argv);
    g_clock = new FixedClock(Start);
    Clock::setInstance(g_clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    Fuzz::Cursor cursor(input);
    const quint8 choices = cursor.u8();
    const QByteArrayView list = cursor.piece16();
    const QByteArrayView assignments = cursor.piece16();
    const QByteArrayView activity = cursor.rest();
    fuzzDistribution(choices, list, assignments, activity);
    fuzzCommandSideFiles(list, assignments, activity);
    g_clock->set(Start);
    QCoreApplication::processEvents();
    return 0;
}
