#include "storage/newestfirstjournal.h"

#include "core/eventloopturn.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/syncround.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fold of a large file runs less often than the timer, so it never takes more
// than about a twentieth of the time; the journal is made durable in between.
constexpr qint64 FoldCostFactor = 20;
constexpr qint64 MaxFoldIntervalMs = 60'000;
// A file is folded once its unfolded lines reach this share of it (1/16), but never for
// less than FoldFloor bytes of them: a line then costs at most about seventeen of its
// size in copies whatever the file's size, and a small file is not rewritten for every
// few lines. Lines fewer than that wait at most FoldWaitIntervals intervals (half a
// minute with the one-second timer) in a small file, MaxJournalAgeMs in a large one:
// what another program reading the file may lag. Lines at rest wait as well: their fold
// shares the wake-up that syncs the second's other lines, and a bot that has gone quiet
// does nothing more until then. The bot's own readers see them at once. The threshold and the first wait need
// no look at the file.
constexpr qint64 FoldGrowthShare = 16;
constexpr qint64 FoldFloor = 64 * 1024;
constexpr qint64 FoldWaitIntervals = 30;
constexpr qint64 SmallFoldFile = 1024 * 1024; // copied at once, not in the background
constexpr qint64 MaxJournalAgeMs = 10 * 60'000;
constexpr qint64 FoldStepBytes = 4 * 1024 * 1024;

quint32 journalChecksum(const char *data, qsizetype size)
{
    return FileIo::checksum(data, size);
}

} // namespace

QString NewestFirstJournal::pathFor(const QString &path)
{
    return path + QStringLiteral(".journal");
}

namespace {

qint64 wallClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

bool NewestFirstJournal::foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs)
{
    if (unfoldedBytes <= 0 && ageMs < MaxJournalAgeMs)
        return false;
    // The journal grown by a share of the file: a line costs the same however large it is.
    const bool grown = unfoldedBytes >= std::max(fileSize / FoldGrowthShare, FoldFloor);
    const qint64 wait = fileSize <= SmallFoldFile ? std::min(FoldWaitIntervals * intervalMs, MaxJournalAgeMs)
                                                  : MaxJournalAgeMs;
    return (grown && ageMs >= intervalMs) || ageMs >= wait;
}

bool NewestFirstJournal::mayBeDue(qint64 unfoldedBytes, qint64 ageMs, qint64 intervalMs)
{
    // Below the floor and the shortest wait nothing is due, whatever the file's size.
    return unfoldedBytes >= FoldFloor || ageMs >= std::min(FoldWaitIntervals * intervalMs, MaxJournalAgeMs);
}

NewestFirstJournal::NewestFirstJournal(ProblemReports &reports, std::unique_ptr<JournalFiles> files,
                                       QString path, bool ownerOnly)
    : m_reports(reports)
    , m_files(std::move(files))
    , m_path(std::move(path))
    , m_journalPath(pathFor(m_path))
    , m_ownerOnly(ownerOnly)
{
    m_sinceFold.start();
    if (QFileInfo(m_journalPath).isFile())
        recover();
}

NewestFirstJournal::~NewestFirstJournal()
{
    writeGathered();
    if (m_out)
        m_out->cancel();
    closeFd();
}

void NewestFirstJournal::add(const QByteArray &line)
{
    if (m_broken) {
        prependDirectly(line);
        return;
    }
    if (!openFd())
        return prependDirectly(line);
    // The first line of a turn goes to the journal at once, so a lone message costs one
    // write; the later lines of the same turn leave together once its handlers have run.
    // Readers see them at once either way: the lines are held in memory from here.
    const quint64 turn = eventLoopTurn();
    if (turn == m_writtenTurn) {
        if (m_gathered.isEmpty())
            callAtTurnEnd(&m_turnEnd, [this] { writeGathered(); });
        m_gathered += frame(line);
        ++m_gatheredLines;
        taken(line);
        return;
    }
    writeGathered();
    if (!writeRecords(frame(line)))
        return;
    m_writtenTurn = turn;
    taken(line);
}

bool NewestFirstJournal::writeRecords(const QByteArray &records)
{
    if (!FileIo::writeAll(m_fd, records.constData(), records.size())) {
        const int error = errno;
        // A record cut short would hide every record after it.
        ::ftruncate(m_fd, m_journalSize);
        m_reports.report(StorageProblem::Append, m_journalPath, FileIo::errnoText(error));
        return false;
    }
    m_journalSize += records.size();
    m_reports.resolved(StorageProblem::Append, m_journalPath);
    return true;
}

void NewestFirstJournal::writeGathered()
{
    if (m_gathered.isEmpty())
        return;
    const QByteArray records = std::exchange(m_gathered, {});
    const qsizetype count = std::exchange(m_gatheredLines, 0);
    if (openFd() && writeRecords(records))
        return;
    // Refused: the turn's later lines go, as a line the journal refuses at once goes.
    for (qsizetype i = 0; i < count && !m_records.isEmpty(); ++i) {
        m_recordBytes -= m_records.constLast().size();
        m_records.removeLast();
        m_addedNs.removeLast();
    }
    ++m_version;
}

void NewestFirstJournal::forgetGathered()
{
    m_gathered.clear();
    m_gatheredLines = 0;
}

void NewestFirstJournal::taken(const QByteArray &line)
{
    if (m_records.isEmpty())
        m_sinceFold.restart();
    m_records.append(line);
    m_addedNs.append(wallClockNs());
    m_recordBytes += line.size();
    m_addedSinceTick = true;
    ++m_version;
    m_unsynced = true;
}

void NewestFirstJournal::tick(qint64 tickMs, SyncRound &round)
{
    writeGathered();
    if (m_unsynced && m_fd >= 0) {
        addTo(round);
        m_unsynced = false;
    }
    // A line came since the last tick: a fold's round may wait for the next ones.
    m_linesComing = std::exchange(m_addedSinceTick, false);
    if (folding() || m_records.isEmpty())
        return;
    const qint64 interval = foldInterval(tickMs);
    const qint64 age = m_sinceFold.elapsed();
    if (!mayBeDue(m_recordBytes, age, interval))
        return;
    // The layer's own knowledge of the file, looked at only when its watch cannot vouch.
    const std::optional<FileStamp> stamp = m_files->stamp(m_path);
    const qint64 fileSize = stamp ? stamp->size : 0;
    if (!foldDue(m_recordBytes, fileSize, age, interval))
        return;
    if (fileSize > SmallFoldFile || m_broken) {
        startBackgroundFold();
        return;
    }
    // A small file is copied at once; the rename waits for the round's sync, so neither
    // the marker nor the new file costs a sync of its own.
    if (!startFold() || !m_out)
        return;
    m_awaitingRound = true;
    step(std::numeric_limits<qint64>::max());
    if (!m_out) {
        m_awaitingRound = false;
        return;
    }
    QString error;
    if (!m_out->finishWriting(&error)) {
        m_awaitingRound = false;
        m_out->cancel();
        failFold(error);
        return;
    }
    addTo(round);
    round.add(m_out->handle());
}

qint64 NewestFirstJournal::foldInterval(qint64 tickMs) const
{
    return std::clamp(FoldCostFactor * m_foldCostMs, tickMs, MaxFoldIntervalMs);
}

qint64 NewestFirstJournal::foldWaitMs(qint64 tickMs) const
{
    if (m_records.isEmpty() || folding())
        return -1;
    const qint64 age = m_sinceFold.elapsed();
    if (mayBeDue(m_recordBytes, age, foldInterval(tickMs)))
        return 0;
    return std::max<qint64>(1, std::min(FoldWaitIntervals * foldInterval(tickMs), MaxJournalAgeMs) - age);
}

void NewestFirstJournal::afterRound(bool synced)
{
    if (namesPending() && !synced)
        syncFoldName(); // the next round tries the folder again
    if (m_journalStale && !folding() && !namesPending())
        tidyJournal();
    if (!m_awaitingRound)
        return;
    m_awaitingRound = false;
    if (!m_out)
        return;
    // After a failed round the new file and the marker go to the next round, the version
    // the new file replaces kept until then.
    if (synced)
        m_out->markSynced();
    commit(false);
}

bool NewestFirstJournal::fold()
{
    // Asked for now (a writer of the file, the start, the exit): the journal is tidied at
    // once, as no round is waited for here.
    m_foldNamed.reset();
    m_awaitingRound = false; // the commit leaves the new file and the marker to a round
    if (m_journalStale && !folding())
        tidyJournal();
    while (folding())
        step(std::numeric_limits<qint64>::max());
    m_foldNamed.reset();
    if (m_journalStale && !folding())
        tidyJournal();
    if (m_records.isEmpty())
        return true;
    if (!startFold())
        return false;
    while (folding())
        step(std::numeric_limits<qint64>::max());
    m_foldNamed.reset();
    if (m_journalStale && !folding())
        tidyJournal();
    return m_records.isEmpty();
}

bool NewestFirstJournal::drop()
{
    forgetGathered();
    const bool had = !m_records.isEmpty();
    if (m_out) {
        m_out->cancel();
        m_out.reset();
        m_old.reset();
    }
    if (m_stepTimer)
        m_stepTimer->stop();
    m_awaitingRound = false;
    m_journalStale = false;
    m_foldNamed.reset();
    closeFd();
    ::unlink(FileIo::nativePath(m_journalPath).constData());
    m_records.clear();
    m_addedNs.clear();
    m_recordBytes = 0;
    m_journalSize = 0;
    ++m_version;
    return had;
}

CachedFile *NewestFirstJournal::view(const QByteArray &fileBytes, const FileStamp &fileStamp)
{
    if (fileBytes.isEmpty())
        forgetEmptied(fileStamp);
    if (m_viewValid && m_viewVersion == m_version && m_viewStamp == fileStamp &&
        m_viewFile.constData() == fileBytes.constData() && m_viewFile.size() == fileBytes.size())
        return &m_view;
    QByteArray bytes;
    bytes.reserve(fileBytes.size() + m_recordBytes + 2 * m_records.size());
    for (qsizetype i = m_records.size() - 1; i >= 0; --i)
        bytes += m_records.at(i);
    bytes += fileBytes;
    const qint64 lineEnds = fileBytes.isEmpty() ? m_records.size() - 1 : m_records.size();
    if (lineEnds > 0)
        bytes += QByteArray("\r\n").repeated(lineEnds);
    if (bytes.size() > FileCache::MaxCachedFile) {
        // Too large to keep: handed out once, like a large file.
        m_viewValid = false;
        m_view = CachedFile{};
        m_viewFile.clear();
        static CachedFile large;
        large = CachedFile{};
        large.stamp = fileStamp;
        large.racy = true;
        large.bytes = std::move(bytes);
        large.transient = true;
        return &large;
    }
    m_view = CachedFile{};
    m_view.stamp = fileStamp;
    m_view.bytes = std::move(bytes);
    m_viewValid = true;
    m_viewVersion = m_version;
    m_viewStamp = fileStamp;
    m_viewFile = fileBytes;
    return &m_view;
}

QList<QByteArray> NewestFirstJournal::parse(const QByteArray &bytes, qint64 fileSize, qsizetype &validEnd)
{
    QList<QByteArray> pending;
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    while (pos < n) {
        const qsizetype lineFeed = bytes.indexOf('\n', pos);
        if (lineFeed < 0)
            break;
        const QByteArray header = bytes.mid(pos + 1, lineFeed - pos - 1);
        if (bytes.at(pos) == '=') {
            bool ok = false;
            const qint64 size = header.toLongLong(&ok);
            if (!ok)
                break;
            if (size == fileSize)
                pending.clear(); // folded before the previous run ended
            pos = lineFeed + 1;
            continue;
        }
        if (bytes.at(pos) != '+')
            break;
        const qsizetype blank = header.indexOf(' ');
        bool lengthOk = false;
        bool sumOk = false;
        const qint64 length = header.left(blank).toLongLong(&lengthOk);
        const quint32 sum = header.mid(blank + 1).toUInt(&sumOk, 16);
        // Compared against what is left, so no length can overflow the sum.
        if (blank < 0 || !lengthOk || !sumOk || length < 0 || length > n - (lineFeed + 1))
            break;
        const char *data = bytes.constData() + lineFeed + 1;
        if (journalChecksum(data, length) != sum)
            break;
        pending.append(QByteArray(data, length));
        pos = lineFeed + 1 + length;
    }
    validEnd = pos;
    return pending;
}

QByteArray NewestFirstJournal::frame(const QByteArray &line)
{
    QByteArray framed;
    framed.reserve(32 + line.size());
    framed += '+';
    FileIo::appendDecimal(framed, line.size());
    framed += ' ';
    FileIo::appendHex(framed, journalChecksum(line.constData(), line.size()));
    framed += '\n';
    framed += line;
    return framed;
}

// A journal a previous run left: its valid records are taken in and folded at once.
void NewestFirstJournal::recover()
{
    QFile journal(m_journalPath);
    if (!journal.open(QIODevice::ReadOnly)) {
        // What it holds cannot be taken in, so it is left alone.
        m_reports.report(StorageProblem::Read, m_journalPath, journal.errorString());
        m_broken = true;
        return;
    }
    const QByteArray bytes = journal.readAll();
    journal.close();
    const std::optional<FileStamp> stamp = FileStamp::of(m_path);
    qsizetype validEnd = 0;
    m_records = parse(bytes, stamp ? stamp->size : 0, validEnd);
    for (const QByteArray &record : std::as_const(m_records))
        m_recordBytes += record.size();
    // Added at the latest when the journal last changed.
    const std::optional<FileStamp> journalStamp = FileStamp::of(m_journalPath);
    m_addedNs = QList<qint64>(m_records.size(), journalStamp ? journalStamp->mtimeNs : 0);
    ++m_version;
    // A torn or damaged tail is cut off before anything is appended after it; what
    // came before it is folded as usual.
    if (validEnd != bytes.size()) {
        m_reports.report(StorageProblem::Damaged, m_journalPath,
                         QStringLiteral("повреждённая запись с байта %1 отброшена (%2 байт)")
                             .arg(validEnd)
                             .arg(bytes.size() - validEnd));
        ::truncate(FileIo::nativePath(m_journalPath).constData(), validEnd);
    }
    m_journalSize = validEnd;
    if (m_records.isEmpty())
        removeJournal();
    else
        fold();
}

void NewestFirstJournal::startBackgroundFold()
{
    if (folding())
        return;
    if (!startFold())
        return;
    if (!QCoreApplication::instance()) {
        fold();
        return;
    }
    if (!m_stepTimer) {
        m_stepTimer = std::make_unique<QTimer>();
        m_stepTimer->setInterval(0);
        QObject::connect(m_stepTimer.get(), &QTimer::timeout, [this] {
            if (folding())
                step(FoldStepBytes);
            else if (m_journalStale)
                tidyJournal();
            // A journal waiting for the fold's name is tidied by the round that syncs it.
            if (!folding() && (!m_journalStale || namesPending()))
                m_stepTimer->stop();
        });
    }
    m_stepTimer->start();
}

// Writes the marker and the new lines, and opens the old file for the copy. The marker
// is synced by the round that syncs the new file: until that has run, the file's old
// version is kept for a restart to put back, and the marker, durable or not, cannot be
// taken for a fold that was not.
bool NewestFirstJournal::startFold()
{
    if (m_journalStale)
        tidyJournal();
    // The marker counts every record before it.
    writeGathered();
    if (m_records.isEmpty() || m_broken)
        return true;
    QElapsedTimer cost;
    cost.start();
    struct stat st
    {
    };
    const bool exists = ::stat(FileIo::nativePath(m_path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_reports.report(StorageProblem::KeptUnreadable, m_path, QStringLiteral("not a regular file"));
        return false;
    }
    if (exists && st.st_size == 0) {
        forgetEmptied(FileStamp::fromStat(st));
        if (m_records.isEmpty())
            return true;
    }
    const qint64 oldSize = exists ? qint64(st.st_size) : 0;
    auto old = std::make_unique<QFile>(m_path);
    if (exists && !old->open(QIODevice::ReadOnly)) {
        m_reports.report(StorageProblem::KeptUnreadable, m_path, old->errorString());
        return false;
    }
    const qsizetype count = m_records.size();
    const qint64 lineEnds = oldSize > 0 ? count : count - 1;
    qint64 newSize = oldSize + 2 * lineEnds;
    for (qsizetype i = 0; i < count; ++i)
        newSize += m_records.at(i).size();

    if (!openFd())
        return false;
    const QByteArray marker = '=' + QByteArray::number(newSize) + '\n';
    if (!FileIo::writeAll(m_fd, marker.constData(), marker.size())) {
        m_reports.report(StorageProblem::Append, m_journalPath, FileIo::errnoText(errno));
        ::ftruncate(m_fd, m_journalSize);
        return false;
    }
    m_journalSize += marker.size();
    m_unsynced = false;

    QString error;
    auto out = std::make_unique<AtomicWrite::NewFile>();
    bool ok = FileIo::makeParent(m_path, &error) && out->open(m_path, m_ownerOnly, &error);
    for (qsizetype i = count - 1; ok && i >= 0; --i)
        ok = out->write(m_records.at(i));
    if (!ok) {
        if (error.isEmpty())
            error = ProblemReports::writeError(out->file(), out->handle());
        out->cancel();
        return failFold(error);
    }
    m_old = exists && oldSize > 0 ? std::move(old) : nullptr;
    m_out = std::move(out);
    m_oldStamp = exists ? std::optional<FileStamp>(FileStamp::fromStat(st)) : std::nullopt;
    m_foldCount = count;
    m_foldLineEnds = lineEnds;
    m_copyDone = false;
    m_foldCostMs = cost.elapsed();
    return true;
}

// Copies up to about budget bytes of the old file; commits when all is copied.
void NewestFirstJournal::step(qint64 budget)
{
    if (!m_out)
        return;
    const bool background = budget != std::numeric_limits<qint64>::max();
    QElapsedTimer cost;
    cost.start();
    bool ok = true;
    if (!m_copyDone) {
        qint64 done = 0;
        while (ok && m_old && !m_old->atEnd() && done < budget) {
            const QByteArray chunk = m_old->read(std::min<qint64>(budget - done, 1 << 20));
            if (chunk.isEmpty()) {
                ok = m_old->error() == QFileDevice::NoError && m_old->atEnd();
                break;
            }
            ok = m_out->write(chunk);
            done += chunk.size();
        }
        if (ok && (!m_old || m_old->atEnd())) {
            // The line ends of the rewrites go last.
            if (m_foldLineEnds > 0)
                ok = m_out->write(QByteArray("\r\n").repeated(m_foldLineEnds));
            m_copyDone = true;
        }
        if (!ok) {
            const QString error = ProblemReports::writeError(m_out->file(), m_out->handle());
            m_out->cancel();
            failFold(error);
            return;
        }
        if (!m_copyDone || background || m_awaitingRound) {
            m_foldCostMs += cost.elapsed();
            return;
        }
    }
    commit(background);
    m_foldCostMs += cost.elapsed();
}

void NewestFirstJournal::commit(bool background)
{
    // Looked at just before the rename and, through the descriptor kept open, once more
    // after it: someone who changed the file while it was copied keeps his content, and a
    // later fold folds into it.
    std::optional<FileStamp> written;
    QString error;
    int replaced = -1;
    // The new file's data and the marker are synced by the owner's next round (unless its
    // last one did): the rename does not wait for them, the old version is kept instead.
    SyncRound later;
    if (!m_out->isSynced())
        addTo(later);
    const AtomicWrite::Outcome outcome =
        m_out->commit(&m_oldStamp, &written, &error, nullptr, &replaced, &later);
    m_files->syncLater(std::move(later));
    if (outcome == AtomicWrite::Outcome::Written)
        syncFoldName();
    if (replaced >= 0)
        m_files->replaced(m_path, replaced, m_oldStamp->size);
    switch (outcome) {
    case AtomicWrite::Outcome::Stale:
        failFold(QString(), false);
        return;
    case AtomicWrite::Outcome::Failed:
        failFold(error);
        return;
    case AtomicWrite::Outcome::Written:
        break;
    }
    m_out.reset();
    m_old.reset();
    if (m_ownerOnly)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_files->changed(m_path);
    m_reports.resolved(StorageProblem::Write, m_path);
    // The rename itself is not synced: lost to a crash, it leaves the old file and the
    // marker, which says the file has not taken the lines in, so they are folded again.

    for (qsizetype i = 0; i < m_foldCount; ++i)
        m_recordBytes -= m_records.at(i).size();
    m_records.remove(0, m_foldCount);
    m_addedNs.remove(0, m_foldCount);
    m_foldCount = 0;
    ++m_version;
    // Until the journal is replaced, its marker tells which records the file holds;
    // in the background that waits for a turn of its own.
    m_journalStale = true;
    if (!background)
        tidyJournal();
    m_sinceFold.restart();
}

void NewestFirstJournal::syncFoldName()
{
    SyncRound round;
    round.addFolderOf(m_path);
    auto named = std::make_shared<std::atomic<bool>>(false);
    round.afterNames([named] { *named = true; });
    m_foldNamed = std::move(named);
    m_files->syncLater(std::move(round));
}

void NewestFirstJournal::tidyJournal()
{
    // Stays as it is (its marker tells what the file took in) until the rename is durable;
    // a later fold appends its own marker after it.
    if (namesPending())
        return;
    m_foldNamed.reset();
    m_journalStale = false;
    if (m_records.isEmpty())
        removeJournal();
    else
        rewriteJournal(); // on failure the marker still tells the folded ones
}

bool NewestFirstJournal::failFold(const QString &error, bool reported)
{
    m_out.reset();
    m_old.reset();
    m_foldCount = 0;
    if (reported)
        m_reports.report(StorageProblem::Write, m_path, error);
    // The marker goes, so that it cannot be taken for this file's size later.
    rewriteJournal();
    m_sinceFold.restart();
    return false;
}

// Replaces the journal by one that holds just the unfolded records.
bool NewestFirstJournal::rewriteJournal()
{
    closeFd();
    QByteArray bytes;
    for (const QByteArray &record : std::as_const(m_records))
        bytes += frame(record);
    // The rename is not synced: lost to a crash, it leaves the old journal, whose marker
    // tells which of its records the file holds.
    std::optional<FileStamp> written;
    QString error;
    SyncRound later;
    const AtomicWrite::Outcome outcome =
        AtomicWrite::write(m_journalPath, bytes, m_ownerOnly, nullptr, &written, &error, &later);
    m_files->syncLater(std::move(later));
    if (outcome != AtomicWrite::Outcome::Written)
        return false; // the turn's gathered lines still go to the old journal
    forgetGathered(); // written with the others
    m_journalSize = bytes.size();
    m_unsynced = false;
    return true;
}

void NewestFirstJournal::removeJournal()
{
    forgetGathered(); // no record is left in memory to write
    closeFd();
    if (FileIo::unlinkFile(FileIo::nativePath(m_journalPath).constData()) != 0 && errno != ENOENT) {
        // A journal that can neither go nor be emptied would be folded twice.
        if (::truncate(FileIo::nativePath(m_journalPath).constData(), 0) != 0) {
            m_reports.report(StorageProblem::Remove, m_journalPath, FileIo::errnoText(errno));
            m_broken = true;
        }
    }
    m_journalSize = 0;
    m_unsynced = false;
}

bool NewestFirstJournal::openFd()
{
    if (m_fd >= 0)
        return true;
    QString error;
    if (!FileIo::makeParent(m_journalPath, &error)) {
        m_reports.report(StorageProblem::Append, m_journalPath, error);
        return false;
    }
    m_fd = FileIo::openFile(FileIo::nativePath(m_journalPath).constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, m_ownerOnly ? 0600 : 0666);
    if (m_fd < 0) {
        m_reports.report(StorageProblem::Append, m_journalPath, FileIo::errnoText(errno));
        return false;
    }
    if (m_ownerOnly)
        ::fchmod(m_fd, 0600);
    struct stat st
    {
    };
    // Held by each round that syncs it rather than duplicated for it: closed by whichever
    // lets it go last.
    m_shared = shareFd(m_fd);
    m_device = 0;
    m_inode = 0;
    if (::fstat(m_fd, &st) == 0) {
        m_journalSize = st.st_size;
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }
    return true;
}

void NewestFirstJournal::addTo(SyncRound &round)
{
    if (m_fd < 0)
        return;
    if (m_inode != 0)
        round.add(m_shared, m_device, m_inode);
    else
        round.add(m_fd);
}

void NewestFirstJournal::closeFd()
{
    m_shared.reset();
    m_fd = -1;
}

// Lines added before someone emptied the file (the operator clearing the log) go with
// what he emptied: he never saw them in the file, and they must not come back on top.
void NewestFirstJournal::forgetEmptied(const FileStamp &file)
{
    if (file.size != 0 || m_records.isEmpty() || folding() || m_addedNs.constFirst() >= file.mtimeNs)
        return;
    qsizetype gone = 0;
    while (gone < m_records.size() && m_addedNs.at(gone) < file.mtimeNs)
        m_recordBytes -= m_records.at(gone++).size();
    m_records.remove(0, gone);
    m_addedNs.remove(0, gone);
    ++m_version;
    m_journalStale = false;
    if (m_records.isEmpty())
        removeJournal();
    else
        rewriteJournal();
}

// Without a journal: the whole file rewritten per line, as before.
void NewestFirstJournal::prependDirectly(const QByteArray &line)
{
    QByteArray previous;
    if (!m_files->read(m_path, &previous))
        return;
    QByteArray log = line;
    if (!previous.isEmpty())
        log += previous + "\r\n";
    m_files->rewrite(m_path, log, m_ownerOnly);
}
