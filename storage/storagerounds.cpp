#include "storage/storagerounds.h"
#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/storage.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The turn's round: the writes a reply may tell of, synced off the event loop together,
// the replies waiting for it, and what the disk refused written again from memory. The
// tick's rounds are in storagetick.cpp.

StorageRounds::StorageRounds(const StorageParts::Context &parts)
    : m_parts(parts)
{}

StorageRounds::~StorageRounds() = default;

void StorageRounds::close()
{
    m_closing = true;
    // What was synced or is being synced is let be; nothing more is renamed.
    m_parts.rewrites->dropStaged();
    if (m_turnQueued)
        submitTurn();
    m_worker.finish();
}

void StorageRounds::keepTurnRewrite(const QString &path, const Stamp &written, const QByteArray &bytes,
                                    bool ownerOnly)
{
    m_turnWrites.rewrites.append({path, written, bytes, ownerOnly});
}

void StorageRounds::toRound(int fd, const QStringList &newNames, const Stamp *identity, qint64 written)
{
    if (m_staging || m_recordWork > 0) {
        if (identity)
            m_nextTick.add(fd, identity->device, identity->inode, written);
        else
            m_nextTick.add(fd, written);
        for (const QString &name : newNames)
            m_nextTick.addFolderOf(name);
        ensureTimer();
        return;
    }
    joinTurn(fd, newNames, identity, written);
}

void StorageRounds::toRound(SyncRound part)
{
    if (m_staging || m_recordWork > 0) {
        m_nextTick.absorb(std::move(part));
        ensureTimer();
        return;
    }
    m_turn.absorb(std::move(part));
    joinTurn(-1, {});
}

void StorageRounds::syncWithNextTick(SyncRound round)
{
    if (round.isEmpty())
        return;
    if (!QCoreApplication::instance())
        return toRound(std::move(round)); // no tick to come (a tool): durable now
    m_nextTick.absorb(std::move(round));
    ensureTimer();
}

void StorageRounds::joinTurn(int fd, const QStringList &newNames, const Stamp *identity, qint64 written)
{
    if (!m_turnQueued) {
        m_turnQueued = true;
        m_turnMark = StorageParts::nextWrittenMark();
        // The writes of this turn join it until the turn is over.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(this, &StorageRounds::submitTurn, Qt::QueuedConnection);
    }
    StorageParts::markWrittenBy(m_turnMark);
    if (identity)
        m_turn.add(fd, identity->device, identity->inode, written);
    else
        m_turn.add(fd, written);
    for (const QString &name : newNames)
        m_turn.addFolderOf(name);
    if (!QCoreApplication::instance()) {
        // No event loop to come back to (a tool): durable before the write returns.
        submitTurn();
        m_worker.finish();
    }
}

void StorageRounds::runOnWorker(std::function<void(SyncRound &)> step)
{
    SyncRound round;
    round.beforeData(std::move(step));
    m_worker.submit(
        std::move(round),
        [this](bool ok, const QString &failure) {
            if (!ok && !m_closing)
                reportFailedRound(failure);
        },
        SyncWorker::Answer::OnFailure);
}

void StorageRounds::submitTurn()
{
    if (!m_turnQueued)
        return;
    m_turnQueued = false;
    // Lines nobody waited for are synced with the first write a reply waits for.
    submitLazy();
    const quint64 mark = m_turnMark;
    m_worker.submit(std::exchange(m_turn, {}),
                    [this, mark, writes = std::exchange(m_turnWrites, {}),
                     jobs = m_parts.rewrites->takeTurnJobs(),
                     waiters = m_parts.rewrites->takeTurnWaiters()](bool ok, const QString &failure) mutable {
                        // The rewrites the worker made for this turn first: a refused one fails
                        // the turn's replies; a placed one is written again should the sync fail.
                        if (!m_parts.rewrites->takeInWorkerRewrites(jobs, mark, ok, writes))
                            ok = false; // reported as a write that failed
                        afterTurnRound(mark, ok, failure, writes);
                        for (const StorageRewrites::Settled &settled : waiters)
                            settled(ok ? AtomicWrite::Outcome::Written : AtomicWrite::Outcome::Failed);
                    });
}

void StorageRounds::keepTurnAppend(const QString &path, const Stamp &before,
                                   const std::optional<Stamp> &after, const QByteArray &bytes)
{
    if (!after || before.inode == 0 || after->device != before.device || after->inode != before.inode ||
        m_turnWrites.appendBytes + bytes.size() > MaxTurnAppendBytes)
        return;
    m_turnWrites.appendBytes += bytes.size();
    m_turnWrites.appends.append({path, *after, before.size, bytes});
}

void StorageRounds::countAttempt(const QString &path, int attempt)
{
    for (auto it = m_turnWrites.rewrites.rbegin(); it != m_turnWrites.rewrites.rend(); ++it) {
        if (it->path == path) {
            it->attempt = attempt;
            return;
        }
    }
}

void StorageRounds::afterTurnRound(quint64 mark, bool ok, const QString &failure, const TurnWrites &writes)
{
    // The replies held for it say their failure texts instead, where they have one; the
    // operator hears that the disk refused, once a file.
    if (!ok)
        StorageParts::markNotKept(mark);
    if (!ok && !m_closing) {
        // Empty: a write of the round failed and was reported as such, its syncs did not.
        if (!failure.isEmpty())
            reportFailedRound(failure);
        writeAgain(writes, false);
    }
    StorageParts::markDurable(mark);
}

void StorageRounds::writeAgain(const TurnWrites &writes, bool atTick)
{
    // Nobody's: the replies that told of them have gone (with their failure texts), and no
    // other reply waits for these rounds.
    const Storage::WriterScope nobody(QStringLiteral("\x01written again"));
    // What the disk may have dropped is written again from memory and synced by the next
    // round; its kept version stays until then. A file changed since is let be. One the
    // disk went on refusing is tried again at the ticks, not at once round after round.
    const auto unchanged = [](const std::optional<Stamp> &now, const Stamp &written) {
        return now && now->device == written.device && now->inode == written.inode &&
               now->size == written.size && now->mtimeNs == written.mtimeNs;
    };
    const auto later = [this](auto &list, auto write) {
        if (m_retryLater.rewrites.size() + m_retryLater.appends.size() >= MaxRetriedWrites)
            return;
        write.attempt = MaxWriteAttempts - 1;
        list.append(std::move(write));
        ensureTimer();
    };
    for (const TurnRewrite &rewrite : writes.rewrites) {
        const std::optional<Stamp> now = FileStamp::of(rewrite.path);
        if (!unchanged(now, rewrite.written))
            continue;
        if (!atTick && rewrite.attempt + 1 >= MaxWriteAttempts) {
            later(m_retryLater.rewrites, rewrite);
            continue;
        }
        const std::optional<Stamp> from = now;
        if (m_parts.rewrites->rewriteNow(rewrite.path, rewrite.bytes, &from, rewrite.ownerOnly, {}, {},
                                         m_parts.cache->watch().watchFolderOf(rewrite.path)))
            countAttempt(rewrite.path, rewrite.attempt + 1);
    }
    // An appended record goes again over its own bytes, in place: the file is exactly as
    // the append left it, so nothing of anyone else's is touched.
    for (const TurnAppend &appended : writes.appends) {
        // A stamp given without a look is the one a look finds while nothing else wrote.
        const Stamp expected = m_parts.cache->onDisk(appended.path, appended.written);
        if (!unchanged(FileStamp::of(appended.path), expected))
            continue;
        if (!atTick && appended.attempt + 1 >= MaxWriteAttempts) {
            TurnAppend waiting = appended;
            waiting.written = expected;
            later(m_retryLater.appends, std::move(waiting));
            continue;
        }
        const int fd =
            ::open(FileIo::nativePath(appended.path).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || !unchanged(FileStamp::fromStat(st), expected) ||
            !FileIo::writeAllAt(fd, appended.bytes.constData(), appended.bytes.size(), appended.offset) ||
            ::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        m_parts.cache->invalidate(appended.path);
        const Stamp written = FileStamp::fromStat(st);
        toRound(fd, {}, &written, appended.bytes.size());
        ::close(fd);
        if (m_turnQueued)
            m_turnWrites.appends.append(
                {appended.path, written, appended.offset, appended.bytes, appended.attempt + 1});
    }
}

void StorageRounds::writeAgainLater()
{
    if (m_retryLater.rewrites.isEmpty() && m_retryLater.appends.isEmpty())
        return;
    writeAgain(std::exchange(m_retryLater, {}), true);
}

void Storage::syncWithNextTick(SyncRound round)
{
    m_rounds->syncWithNextTick(std::move(round));
}

quint64 Storage::roundsRun() const
{
    return m_rounds->roundsRun();
}

quint64 Storage::roundAnswers() const
{
    return m_rounds->roundAnswers();
}

bool Storage::syncWorkerWaits() const
{
    return m_rounds->syncWorkerWaits();
}
