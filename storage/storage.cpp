#include "storage/storage.h"

#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/ownerpermissions.h"
#include "storage/storageparts.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

// The façade's instance, the turn's round and the marks a reply waits for, the
// newest-first files and the reports. The write kinds and the reads are each in a file
// of their own: storageread.cpp, storageappend.cpp, storagecheckedrewrite.cpp,
// storagerewrite.cpp and storagetick.cpp.

namespace {

Storage *g_installedStorage = nullptr;
// The marks of writes a reply may tell of (Storage::writtenMark()), and who hears of them.
quint64 g_writtenMark = 0;
quint64 g_durableMark = 0;
// Marks whose round found a rewrite stale: its change was made again in the round of a
// later mark, and the replies that tell of it wait for that one (from, until).
std::vector<std::pair<quint64, quint64>> g_heldMarks;
quint64 g_roundsRun = 0;
// Whose writes the present ones are (Storage::WriterScope), and the marks of the writes
// not durable yet by whose they are; empty: everybody's.
QString g_writer;
QString g_instead;
QString g_insteadTo;
int g_insteadSlot = 0;
QHash<QString, quint64> g_writerMarks;
quint64 g_everybodyMark = 0;
// The marks of the turns whose round the disk refused, the latest few.
constexpr qsizetype MaxNotKept = 1024;
QList<quint64> g_notKept;
// After the state above: a default instance destroyed at exit still finds it in place.
std::unique_ptr<Storage> g_defaultStorage;
using DurableListeners = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;
// Never destroyed: a default instance destroyed at exit still tells them.
DurableListeners &durableListeners()
{
    static auto *listeners = new DurableListeners;
    return *listeners;
}
std::function<bool(const QString &)> g_removalRefused; // tests
// The instance whose kept descriptors are given back at the descriptor limit.
const Storage *g_reliefOwner = nullptr;

// The journal's view of the layer: the file calls it needs, nothing else of Storage.
class JournalFilesOf final : public JournalFiles
{
public:
    explicit JournalFilesOf(Storage &storage)
        : m_storage(storage)
    {}
    void changed(const QString &path) override { m_storage.invalidate(path); }
    void replaced(const QString &path, int fd, qint64 size) override
    {
        m_storage.watchReplaced(path, fd, size);
    }
    bool read(const QString &path, QByteArray *bytes) override
    {
        Storage::ReadState state = Storage::ReadState::Missing;
        *bytes = m_storage.bytes(path, &state);
        return state != Storage::ReadState::Unreadable;
    }
    void rewrite(const QString &path, const QByteArray &bytes, bool ownerOnly) override
    {
        QString error;
        m_storage.rewrite(path, bytes, ownerOnly, &error);
    }
    void syncLater(SyncRound round) override { m_storage.syncWithNextTick(std::move(round)); }
    std::optional<FileStamp> stamp(const QString &path) override { return m_storage.knownStamp(path); }

private:
    Storage &m_storage;
};

void flushWhenQuitting(Storage *storage)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, storage, &Storage::flushAll);
}

} // namespace

bool StorageParts::removalRefused(const QString &path)
{
    return g_removalRefused && g_removalRefused(path);
}

// --- the instance ---------------------------------------------------------------------

void Storage::keepLargeBuffers()
{
    // A file of megabytes is read, patched and grown as one buffer, again and again. Left
    // to its defaults the allocator maps each such buffer afresh and gives it back when
    // freed, and every 4 KiB page of a fresh mapping costs a fault at its first touch
    // (tens of ms for a list of 100,000 lines on a virtual machine). Taken from the heap and
    // kept there once freed, the next one reuses pages already mapped.
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, LargeBufferHeap / 2);
        mallopt(M_TRIM_THRESHOLD, LargeBufferHeap);
        return true;
    }();
    Q_UNUSED(tuned);
}

Storage::Storage()
    : m_watch(
          [this](const QString &path) {
              m_cache.markSuspect(path);
              closeKept(path);
          },
          [this] {
              m_cache.markAllSuspect();
              closeAllKept();
          },
          &m_fresh)
    , m_deferred([this](const QString &path, const QString &text, bool ownerOnly) {
        appendText(path, text, ownerOnly, nullptr);
    })
{
    // A file written in place is still the file a kept append descriptor writes to: kept,
    // looked at before its next append. Closing it would tell the watch of one more write
    // (the close of a descriptor that wrote), and so on at every turn.
    m_watch.setWrittenInPlace([this](const QString &path) {
        m_cache.markSuspect(path);
        m_openAppends.unstamp(path);
        m_openPatches.close(path);
    });
    keepLargeBuffers();
    static quint64 instances = 0;
    m_generation = ++instances;
    // At the descriptor limit the kept ones are given back, and the open is tried again.
    g_reliefOwner = this;
    FileIo::setDescriptorRelief([this] {
        const bool any = !m_openAppends.isEmpty() || !m_openPatches.isEmpty();
        closeAllKept();
        return any;
    });
    // Under a file-size limit (ulimit -f, a service's LimitFSIZE) a write past it would
    // kill the bot; ignored, it fails with EFBIG and goes the way of a full disk.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

Storage::~Storage()
{
    // What was synced or is being synced is let be; nothing more is renamed (a discarded
    // instance is a killed process). The replies waiting for it go.
    m_closing = true;
    if (g_reliefOwner == this) {
        FileIo::setDescriptorRelief(nullptr);
        g_reliefOwner = nullptr;
    }
    m_staged.clear();
    if (m_turnQueued)
        submitTurn();
    m_worker.finish();
    // No round is to come for what a hold waits for.
    g_heldMarks.clear();
    markDurable(g_roundsRun);
    for (const WorkerJob &job : m_onWorker) {
        if (job->state.load() == WorkerRewrite::Placed && job->replacedFd >= 0)
            ::close(job->replacedFd);
    }
    for (const Replaced &replaced : std::as_const(m_replaced))
        ::close(replaced.fd);
    if (g_installedStorage == this)
        g_installedStorage = nullptr;
}

Storage &Storage::instance()
{
    if (g_installedStorage)
        return *g_installedStorage;
    if (!g_defaultStorage) {
        g_defaultStorage.reset(new Storage);
        flushWhenQuitting(g_defaultStorage.get());
    }
    return *g_defaultStorage;
}

void Storage::setInstance(Storage *storage)
{
    if (storage == g_installedStorage)
        return;
    if (QCoreApplication *app = QCoreApplication::instance(); app && g_installedStorage)
        QObject::disconnect(app, &QCoreApplication::aboutToQuit, g_installedStorage, &Storage::flushAll);
    g_installedStorage = storage;
    if (storage)
        flushWhenQuitting(storage);
}

void Storage::discard()
{
    // A killed process leaves its journals as they are.
    if (g_installedStorage) {
        g_installedStorage->m_deferred.drop();
        setInstance(nullptr);
    }
    if (!g_defaultStorage)
        return;
    g_defaultStorage->m_deferred.drop();
    g_defaultStorage.reset();
}

void Storage::setNotificationsForTest(bool on)
{
    FolderWatch::setNotificationsForTest(on);
}

void Storage::setRemovalRefusedForTest(std::function<bool(const QString &path)> refused)
{
    g_removalRefused = std::move(refused);
}

int Storage::tighten(const QStringList &paths)
{
    return OwnerPermissions::tighten(paths);
}

void Storage::toRound(int fd, const QStringList &newNames, const Stamp *identity, qint64 written)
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

void Storage::toRound(SyncRound part)
{
    if (m_staging || m_recordWork > 0) {
        m_nextTick.absorb(std::move(part));
        ensureTimer();
        return;
    }
    m_turn.absorb(std::move(part));
    joinTurn(-1, {});
}

void Storage::syncWithNextTick(SyncRound round)
{
    if (round.isEmpty())
        return;
    if (!QCoreApplication::instance())
        return toRound(std::move(round)); // no tick to come (a tool): durable now
    m_nextTick.absorb(std::move(round));
    ensureTimer();
}

void Storage::joinTurn(int fd, const QStringList &newNames, const Stamp *identity, qint64 written)
{
    if (!m_turnQueued) {
        m_turnQueued = true;
        m_turnMark = ++g_writtenMark;
        // The writes of this turn join it until the turn is over.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(this, &Storage::submitTurn, Qt::QueuedConnection);
    }
    if (g_writer.isEmpty())
        g_everybodyMark = m_turnMark;
    else
        g_writerMarks.insert(g_writer, m_turnMark);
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

void Storage::submitTurn()
{
    if (!m_turnQueued)
        return;
    m_turnQueued = false;
    // Lines nobody waited for are synced with the first write a reply waits for.
    submitLazy();
    const quint64 mark = m_turnMark;
    m_worker.submit(std::exchange(m_turn, {}),
                    [this, mark, writes = std::exchange(m_turnWrites, {}),
                     jobs = std::exchange(m_turnJobs, {}),
                     waiters = std::exchange(m_turnWaiters, {})](bool ok, const QString &failure) mutable {
                        // The rewrites the worker made for this turn first: a refused one fails
                        // the turn's replies; a placed one is written again should the sync fail.
                        if (!takeInWorkerRewrites(jobs, mark, ok, writes))
                            ok = false; // reported as a write that failed
                        afterTurnRound(mark, ok, failure, writes);
                        for (const Settled &settled : waiters)
                            settled(ok ? AtomicWrite::Outcome::Written : AtomicWrite::Outcome::Failed);
                    });
}

void Storage::keepTurnAppend(const QString &path, const Stamp &before, const std::optional<Stamp> &after,
                             const QByteArray &bytes)
{
    if (!after || before.inode == 0 || after->device != before.device || after->inode != before.inode ||
        m_turnWrites.appendBytes + bytes.size() > MaxTurnAppendBytes)
        return;
    m_turnWrites.appendBytes += bytes.size();
    m_turnWrites.appends.append({path, *after, before.size, bytes});
}

void Storage::countAttempt(const QString &path, int attempt)
{
    for (auto it = m_turnWrites.rewrites.rbegin(); it != m_turnWrites.rewrites.rend(); ++it) {
        if (it->path == path) {
            it->attempt = attempt;
            return;
        }
    }
}

void Storage::afterTurnRound(quint64 mark, bool ok, const QString &failure, const TurnWrites &writes)
{
    // The replies held for it say their failure texts instead, where they have one; the
    // operator hears that the disk refused, once a file.
    if (!ok) {
        if (g_notKept.size() >= MaxNotKept)
            g_notKept.removeFirst();
        g_notKept.append(mark);
    }
    if (!ok && !m_closing) {
        // Empty: a write of the round failed and was reported as such, its syncs did not.
        if (!failure.isEmpty())
            reportFailedRound(failure);
        writeAgain(writes, false);
    }
    markDurable(mark);
}

void Storage::writeAgain(const TurnWrites &writes, bool atTick)
{
    // Nobody's: the replies that told of them have gone (with their failure texts), and no
    // other reply waits for these rounds.
    const WriterScope nobody(QStringLiteral("\x01written again"));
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
        const std::optional<Stamp> now = stampOf(rewrite.path);
        if (!unchanged(now, rewrite.written))
            continue;
        if (!atTick && rewrite.attempt + 1 >= MaxWriteAttempts) {
            later(m_retryLater.rewrites, rewrite);
            continue;
        }
        const std::optional<Stamp> from = now;
        if (rewriteNow(rewrite.path, rewrite.bytes, &from, rewrite.ownerOnly, {}, {},
                       m_watch.watchFolderOf(rewrite.path)))
            countAttempt(rewrite.path, rewrite.attempt + 1);
    }
    // An appended record goes again over its own bytes, in place: the file is exactly as
    // the append left it, so nothing of anyone else's is touched.
    for (const TurnAppend &appended : writes.appends) {
        // A stamp given without a look is the one a look finds while nothing else wrote.
        const Stamp expected = onDisk(appended.path, appended.written);
        if (!unchanged(stampOf(appended.path), expected))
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
        invalidate(appended.path);
        const Stamp written = FileStamp::fromStat(st);
        toRound(fd, {}, &written, appended.bytes.size());
        ::close(fd);
        if (m_turnQueued)
            m_turnWrites.appends.append(
                {appended.path, written, appended.offset, appended.bytes, appended.attempt + 1});
    }
}

void Storage::writeAgainLater()
{
    if (m_retryLater.rewrites.isEmpty() && m_retryLater.appends.isEmpty())
        return;
    writeAgain(std::exchange(m_retryLater, {}), true);
}

quint64 Storage::writtenMark()
{
    return g_writtenMark;
}

Storage::WriterScope::WriterScope(const QString &key)
    : m_previous(std::exchange(g_writer, key))
    , m_previousInstead(std::exchange(g_instead, QString()))
    , m_previousTo(std::exchange(g_insteadTo, QString()))
    , m_previousSlot(std::exchange(g_insteadSlot, 0))
{}

Storage::WriterScope::~WriterScope()
{
    g_writer = std::move(m_previous);
    g_instead = std::move(m_previousInstead);
    g_insteadTo = std::move(m_previousTo);
    g_insteadSlot = m_previousSlot;
}

void Storage::insteadIfNotKept(const QString &text, const QString &to, int slot)
{
    if (g_writer.isEmpty())
        return;
    g_instead = text;
    g_insteadTo = to;
    g_insteadSlot = slot;
}

QString Storage::insteadText()
{
    return g_instead;
}

bool Storage::inWriterScope()
{
    return !g_writer.isEmpty();
}

QString Storage::insteadRecipient()
{
    return g_insteadTo;
}

int Storage::insteadSlot()
{
    return g_insteadSlot;
}

bool Storage::notKept(quint64 mark)
{
    return g_notKept.contains(mark);
}

quint64 Storage::writtenMarkFor(const QString &recipient)
{
    quint64 mark = std::max(g_everybodyMark, g_writerMarks.value(recipient, 0));
    // Sent while a message is handled (a ban's notice to the banned): it tells of what
    // that message's sender wrote.
    if (!g_writer.isEmpty())
        mark = std::max(mark, g_writerMarks.value(g_writer, 0));
    return std::min(mark, g_writtenMark);
}

quint64 Storage::durableMark()
{
    return g_durableMark;
}

void Storage::onDurable(QObject *context, std::function<void()> advanced)
{
    durableListeners().emplace_back(context, std::move(advanced));
}

void Storage::holdDurable(quint64 from, quint64 until)
{
    if (until > from)
        g_heldMarks.emplace_back(from, until);
}

void Storage::markDurable(quint64 mark)
{
    g_roundsRun = std::max(g_roundsRun, mark);
    std::erase_if(g_heldMarks, [](const auto &held) { return held.second <= g_roundsRun; });
    mark = g_roundsRun;
    for (const auto &held : g_heldMarks)
        mark = std::min(mark, held.first - 1);
    if (mark <= g_durableMark)
        return;
    g_durableMark = mark;
    // Only the marks still to come are kept: as many as the writers of the rounds under way.
    g_writerMarks.removeIf(
        [mark](const QHash<QString, quint64>::iterator &it) { return it.value() <= mark; });
    DurableListeners &listeners = durableListeners();
    // A listener may add another: called by index.
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (listeners[i].first) {
            const std::function<void()> advanced = listeners[i].second;
            advanced();
        }
    }
    std::erase_if(listeners, [](const auto &listener) { return listener.first.isNull(); });
}

// --- newest-first files ---------------------------------------------------------------

QString Storage::journalPath(const QString &path)
{
    return NewestFirstJournal::pathFor(path);
}

bool Storage::foldDue(qint64 unfoldedBytes, qint64 fileSize, qint64 ageMs, qint64 intervalMs)
{
    return NewestFirstJournal::foldDue(unfoldedBytes, fileSize, ageMs, intervalMs);
}

void Storage::openNewestFirst(const QString &path, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end())
        it = m_journals
                 .emplace(path, std::make_unique<NewestFirstJournal>(
                                    m_reports, std::make_unique<JournalFilesOf>(*this), path, ownerOnly))
                 .first;
    m_fresh.advance(path);
    if (it->second->needsTick() || it->second->foldWaitMs(m_tickMs) >= 0)
        ensureTimer();
}

void Storage::prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly)
{
    auto it = m_journals.find(path);
    if (it == m_journals.end()) {
        openNewestFirst(path, ownerOnly);
        it = m_journals.find(path);
    }
    it->second->add(lineBytes);
    m_fresh.advance(path);
    ensureTimer();
}

QList<QByteArray> Storage::unfoldedLines(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end()) {
        QList<QByteArray> records = it->second->records();
        std::reverse(records.begin(), records.end());
        return records;
    }
    QFile journal(journalPath(path));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = journal.readAll();
    const std::optional<Stamp> stamp = stampOf(path);
    qsizetype validEnd = 0;
    QList<QByteArray> records = NewestFirstJournal::parse(bytes, stamp ? stamp->size : 0, validEnd);
    std::reverse(records.begin(), records.end());
    return records;
}

void Storage::foldInBackground(const QString &path)
{
    if (auto it = m_journals.find(path); it != m_journals.end() && it->second->hasRecords())
        it->second->startBackgroundFold();
}

bool Storage::isFolding(const QString &path) const
{
    auto it = m_journals.find(path);
    return it != m_journals.end() && it->second->folding();
}

// --- reporting ------------------------------------------------------------------------

void Storage::reportBadLine(const QString &path, int lineNumber, const QString &why)
{
    // The version the parser was given: what the layer holds, else what is on disk.
    Stamp version;
    if (const Staged *staged = m_staged.empty() ? nullptr : findStaged(path))
        version = staged->viewStamp;
    else if (const Entry *entry = m_cache.find(path))
        version = entry->stamp;
    else if (const std::optional<Stamp> stamp = stampOf(path))
        version = *stamp;
    m_reports.reportBadLine(path, version, lineNumber, why);
}

void Storage::carryBadLineReport(const QString &path, const Stamp &from)
{
    if (!m_reports.badLineToldOf(path, from))
        return;
    if (Staged *staged = m_staged.empty() ? nullptr : findStaged(path)) {
        staged->carryFrom = from; // when the new file takes its place
        return;
    }
    if (const std::optional<Stamp> now = knownStamp(path))
        m_reports.carryBadLine(path, from, *now);
}
