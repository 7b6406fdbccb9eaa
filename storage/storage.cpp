#include "storage/storage.h"

#include "storage/atomicwrite.h"
#include "storage/fileio.h"
#include "storage/newestfirstjournal.h"
#include "storage/ownerpermissions.h"
#include "storage/storageappends.h"
#include "storage/storagecache.h"
#include "storage/storageparts.h"
#include "storage/storagerewrites.h"
#include "storage/storagerounds.h"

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

// The façade's instance, the marks a reply waits for and the reports. Its parts' bodies
// are in files by job: the cache and reads (storageread.cpp), appends and their journals
// (storageappend.cpp), checked rewrites (storagecheckedrewrite.cpp,
// storageworkerrewrite.cpp, storagerewrite.cpp), the sync rounds (storagerounds.cpp,
// storagetick.cpp).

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

namespace {

// Freed memory the heap keeps for the next large file's bytes instead of giving it back;
// buffers under half of it come from the heap rather than a mapping of their own.
constexpr int LargeBufferHeap = 64 * 1024 * 1024;

void keepLargeBuffers()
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

} // namespace

Storage::Storage()
    : m_parts(std::make_unique<StorageParts::Context>())
{
    m_cache = std::make_unique<StorageCache>(*m_parts);
    m_appends = std::make_unique<StorageAppends>(*m_parts);
    m_rewrites = std::make_unique<StorageRewrites>(*m_parts);
    m_rounds = std::make_unique<StorageRounds>(*m_parts);
    *m_parts = {this, &m_reports, m_cache.get(), m_appends.get(), m_rewrites.get(), m_rounds.get()};
    keepLargeBuffers();
    static quint64 instances = 0;
    m_generation = ++instances;
    // At the descriptor limit the kept ones are given back, and the open is tried again.
    g_reliefOwner = this;
    FileIo::setDescriptorRelief([this] { return m_appends->closeAllKept(); });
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
    if (g_reliefOwner == this) {
        FileIo::setDescriptorRelief(nullptr);
        g_reliefOwner = nullptr;
    }
    m_rounds->close();
    // No round is to come for what a hold waits for.
    g_heldMarks.clear();
    StorageParts::markDurable(g_roundsRun);
    m_rewrites->closeKeptFiles();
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
        g_installedStorage->m_appends->dropDeferred();
        setInstance(nullptr);
    }
    if (!g_defaultStorage)
        return;
    g_defaultStorage->m_appends->dropDeferred();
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

quint64 StorageParts::nextWrittenMark()
{
    return ++g_writtenMark;
}

void StorageParts::markWrittenBy(quint64 mark)
{
    if (g_writer.isEmpty())
        g_everybodyMark = mark;
    else
        g_writerMarks.insert(g_writer, mark);
}

void StorageParts::markNotKept(quint64 mark)
{
    if (g_notKept.size() >= MaxNotKept)
        g_notKept.removeFirst();
    g_notKept.append(mark);
}

void StorageParts::holdDurable(quint64 from, quint64 until)
{
    if (until > from)
        g_heldMarks.emplace_back(from, until);
}

void StorageParts::markDurable(quint64 mark)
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
    m_appends->openNewestFirst(path, ownerOnly);
}

void Storage::prependLine(const QString &path, const QByteArray &lineBytes, bool ownerOnly)
{
    m_appends->prependLine(path, lineBytes, ownerOnly);
}

QList<QByteArray> Storage::unfoldedLines(const QString &path)
{
    return m_appends->unfoldedLines(path);
}

void Storage::foldInBackground(const QString &path)
{
    m_appends->foldInBackground(path);
}

bool Storage::isFolding(const QString &path) const
{
    return m_appends->isFolding(path);
}

void Storage::setJournalFolder(const QString &folder)
{
    m_appends->setJournalFolder(folder);
}

// --- reporting ------------------------------------------------------------------------

void Storage::reportBadLine(const QString &path, int lineNumber, const QString &why)
{
    // The version the parser was given: what the layer holds, else what is on disk.
    Stamp version;
    if (const std::optional<Stamp> staged = m_rewrites->stagedViewStamp(path))
        version = *staged;
    else if (const CachedFile *entry = m_cache->files().find(path))
        version = entry->stamp;
    else if (const std::optional<Stamp> stamp = stampOf(path))
        version = *stamp;
    m_reports.reportBadLine(path, version, lineNumber, why);
}

void Storage::carryBadLineReport(const QString &path, const Stamp &from)
{
    if (!m_reports.badLineToldOf(path, from))
        return;
    if (m_rewrites->carryOnStaged(path, from))
        return; // when the new file takes its place
    if (const std::optional<Stamp> now = knownStamp(path))
        m_reports.carryBadLine(path, from, *now);
}
