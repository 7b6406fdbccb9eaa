#include "connection/distribution.h"

#include "core/clock.h"
#include "core/datetexts.h"
#include "core/storage.h"
#include "core/textfile.h"
#include "files/distributionlist.h"

#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDistribution, "korvane.distribution", QtInfoMsg)

namespace {

using Assignment = BotDistribution::Assignment;

// "slot number" of the assignment list, compared as whole fields.
std::optional<Assignment> parseAssignment(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    bool ok = false;
    const int slot = line.left(blank).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return Assignment{slot, line.mid(blank + 1)};
}

// A line that is not "slot number": reported once per version of the file.
void reportUnparsedAssignment(int lineNumber, const QString &line)
{
    if (line.isEmpty())
        return;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    TextFile::reportSkippedLine(BotDistribution::AssignmentFile, lineNumber, line,
                                blank < 0 ? TextFile::missingSeparator(u" ")
                                          : TextFile::notANumber(QStringView(line).left(blank)));
}

QString firstField(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

// firstField(line) == uin, without a copy: it runs over every line per message.
bool firstFieldIs(QStringView line, QStringView uin)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    return (blank < 0 ? line : line.left(blank)) == uin;
}

// parseAssignment(line) names this slot and number, without a copy.
bool assigns(QStringView line, int slot, QStringView uin)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0 || line.mid(blank + 1) != uin)
        return false;
    bool ok = false;
    return line.left(blank).toInt(&ok) == slot && ok;
}

QString activityLine(const QString &uin)
{
    return uin + QLatin1Char(' ') + DateTexts::dateTimeText(Clock::instance().now());
}

// Writes the lines, or deletes the file when none are left.
void rewriteOrRemove(const QString &path, const QStringList &lines, TextFile::Options options = {})
{
    if (lines.isEmpty())
        TextFile::remove(path);
    else
        (void)TextFile::writeLines(path, lines, options); // skipped on failure, as every step here
}

} // namespace

BotDistribution::BotDistribution(SendFunction send, SignedOnCheck isSignedOn)
    : m_send(std::move(send))
    , m_isSignedOn(std::move(isSignedOn))
{}

BotDistribution::~BotDistribution()
{
    if (m_activity && m_activity->pending)
        Storage::instance().flushPending(TextFile::filePath(ActivityFile));
}

QList<BotDistribution::Assignment> BotDistribution::assignments()
{
    QList<Assignment> list;
    const QStringList lines = TextFile::readLines(AssignmentFile);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (std::optional<Assignment> assignment = parseAssignment(lines.at(n)))
            list.append(std::move(*assignment));
        else
            reportUnparsedAssignment(int(n + 1), lines.at(n));
    }
    return list;
}

namespace {

// Reports an assignment line whose slot is no bot of the list; the user counts as new.
void reportStrayAssignment(int lineNumber, int slot)
{
    TextFile::reportBadLine(
        BotDistribution::AssignmentFile, lineNumber,
        QStringLiteral("бота %1 нет в списке распределения, пользователь будет назначен заново").arg(slot));
}

// The slot of the user's first line that names a bot of the list, 0 when none.
int assignedSlotIn(const DistributionList &list, const QString &uin)
{
    // Without secondary bots nobody is distributed: the lines are taken as they stand.
    const bool checked = !list.entries().isEmpty();
    const QStringList lines = TextFile::readLines(BotDistribution::AssignmentFile);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const std::optional<Assignment> assignment = parseAssignment(lines.at(n));
        if (!assignment) {
            reportUnparsedAssignment(int(n + 1), lines.at(n));
            continue;
        }
        if (assignment->uin != uin)
            continue;
        if (!checked || list.entryForSlot(assignment->slot))
            return assignment->slot;
        reportStrayAssignment(int(n + 1), assignment->slot);
    }
    return 0;
}

} // namespace

int BotDistribution::assignedSlot(const QString &uin)
{
    return assignedSlotIn(DistributionList::load(), uin);
}

int BotDistribution::reconcileCounts()
{
    DistributionList list = DistributionList::load();
    if (list.entries().isEmpty())
        return 0;
    QHash<int, int> assigned;
    for (const Assignment &assignment : assignments())
        ++assigned[assignment.slot];
    QStringList corrections;
    for (const DistributionList::Entry &entry : list.entries()) {
        const int lines = assigned.value(entry.index);
        if (entry.count != lines)
            corrections.append(
                QStringLiteral("бот %1: было %2, назначено %3").arg(entry.index).arg(entry.count).arg(lines));
    }
    if (corrections.isEmpty())
        return 0;
    int corrected = 0;
    for (const DistributionList::Entry &entry : list.entries()) {
        const int lines = assigned.value(entry.index);
        if (entry.count != lines && list.changeCount(entry.index, lines - entry.count))
            ++corrected;
    }
    qCWarning(lcDistribution).noquote()
        << "user counts set from the assignment list:" << corrections.join(QStringLiteral("; "));
    Storage::instance().report(Storage::Problem::Corrected, TextFile::filePath(DistributionList::FilePath),
                               QStringLiteral("Счётчики пользователей исправлены по списку назначений (") +
                                   corrections.join(QStringLiteral("; ")) +
                                   (corrected == corrections.size()
                                        ? QStringLiteral(").")
                                        : QStringLiteral("), но записать их не удалось.")));
    return corrected;
}

bool BotDistribution::distribute(MessageState &state)
{
    const QString &uin = state.SenderUin;
    if (state.slot > 1) {
        // A secondary bot serves only its own users.
        for (const QString &line : TextFile::readLines(AssignmentFile)) {
            if (assigns(line, state.slot, uin)) {
                refreshActivity(uin);
                return true;
            }
        }
        // Not ours: a line we could not read may have been meant for this user, so it is
        // reported (the full parse only on this rare path).
        assignments();
        m_send(1, ReferralText, uin);
        return false;
    }

    DistributionList list = DistributionList::load();
    if (list.entries().isEmpty()) {
        refreshActivity(uin);
        return true;
    }
    // A bot that is not signed on cannot tell the user anything: he is given another one,
    // as a new user, and leaves the old one only once the new one is written.
    const int oldSlot = assignedSlotIn(list, uin);
    if (oldSlot && m_isSignedOn(oldSlot)) {
        m_send(oldSlot, YourBotText, uin);
        return false;
    }
    for (const DistributionList::Entry &entry : list.entries()) {
        if (entry.count >= UsersPerBot || !m_isSignedOn(entry.index))
            continue;
        const int slot = entry.index;
        // The count and the line change together or not at all: the count first (its
        // rewrite needs the most room), then the line, which else takes the count back.
        // Only a written assignment is announced.
        if (!list.changeCount(slot, +1)) {
            m_send(1, NotAssignedText, uin);
            return false;
        }
        if (!TextFile::appendLine(AssignmentFile, QString::number(slot) + QLatin1Char(' ') + uin)) {
            if (!list.changeCount(slot, -1))
                qCWarning(lcDistribution).noquote()
                    << "the count of bot" << slot << "stays one too high until the next start";
            m_send(1, NotAssignedText, uin);
            return false;
        }
        if (oldSlot)
            unassign(oldSlot, uin);
        // Without its activity line the user is never released: still his bot, said so.
        if (!TextFile::appendLine(ActivityFile, activityLine(uin)))
            qCWarning(lcDistribution).noquote()
                << "no activity line for" << uin << "; not released when idle";
        m_send(slot, AssignedText, uin);
        return false;
    }
    m_send(1, AllBusyText, uin);
    return false;
}

void BotDistribution::unassign(int slot, const QString &uin)
{
    QStringList kept;
    for (const QString &line : TextFile::readLines(AssignmentFile)) {
        if (assigns(line, slot, uin)) {
            DistributionList list = DistributionList::load();
            list.changeCount(slot, -1);
            continue;
        }
        kept.append(line);
    }
    rewriteOrRemove(AssignmentFile, kept, TextFile::Option::KeepsLines);
    // His new activity line follows; an old one left behind would release him early.
    if (!m_activity->pending)
        m_activity->lines = TextFile::readLines(ActivityFile);
    QStringList &activity = m_activity->lines;
    const qsizetype before = activity.size();
    activity.removeIf([&uin](const QString &line) { return firstFieldIs(line, uin); });
    if (activity.size() != before && !m_activity->pending)
        rewriteOrRemove(ActivityFile, activity);
}

void BotDistribution::refreshActivity(const QString &uin)
{
    // While a rewrite is pending the list in memory is the current one; any read or write
    // of the file through the storage layer writes it first. Edited in place: only the
    // user's own line changes, empty lines go.
    if (!m_activity->pending)
        m_activity->lines = TextFile::readLines(ActivityFile);
    QStringList &kept = m_activity->lines;
    if (kept.isEmpty()) {
        kept.append(activityLine(uin));
    } else {
        if (kept.contains(QString()))
            kept.removeAll(QString());
        // Looked over without a copy; only a line that changes is written to.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (firstFieldIs(kept.at(i), uin))
                kept[i] = activityLine(uin);
        }
    }
    if (m_activity->pending)
        return;
    m_activity->pending = true;
    Storage::instance().defer(TextFile::filePath(ActivityFile), [activity = m_activity] {
        activity->pending = false;
        // The lines stay in memory: the next change writes them again.
        (void)TextFile::writeLines(ActivityFile, activity->lines);
    });
}

void BotDistribution::releaseIdle()
{
    const QStringList lines = TextFile::readLines(ActivityFile);
    if (lines.isEmpty())
        return;
    // To the minute: an entry of 10:30:59 is idle at 10:50:00.
    QDateTime now = Clock::instance().now();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    const QDateTime cutOff = now.addSecs(-IdleMinutes * 60);

    QStringList kept;
    int undated = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QString uin = firstField(line);
        const std::optional<QDateTime> seen = DateTexts::parseDateTime(line.mid(uin.size() + 1));
        if (seen) {
            const QDateTime seenMinute(seen->date(), QTime(seen->time().hour(), seen->time().minute()));
            if (seenMinute > cutOff) {
                kept.append(line);
                continue;
            }
        } else {
            ++undated;
        }
        release(uin);
    }
    if (undated > 0)
        qCInfo(lcDistribution).noquote()
            << undated << "activity line(s) without a date and time; users released";
    rewriteOrRemove(ActivityFile, kept);
}

void BotDistribution::release(const QString &uin)
{
    const QStringList lines = TextFile::readLines(AssignmentFile);
    if (lines.isEmpty())
        return;
    QStringList kept;
    for (const QString &line : lines) {
        const std::optional<Assignment> assignment = parseAssignment(line);
        if (assignment && assignment->uin == uin) {
            DistributionList list = DistributionList::load();
            list.changeCount(assignment->slot, -1);
            continue;
        }
        kept.append(line);
    }
    rewriteOrRemove(AssignmentFile, kept, TextFile::Option::KeepsLines);
}
