#include "storage/appendjournal.h"

#include "storage/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a replay reads of a journal: far more than any run's checkpoints let it grow to.
constexpr qint64 MaxReplayBytes = 256 * 1024 * 1024;

// A record's checksum: CRC-32C (the processor sums eight bytes a step); a journal of an
// earlier run may hold FNV-1a over the same bytes, which is read as well.
using FileIo::CrcMark;
using FileIo::CrcMarkSize;
using FileIo::SumForm;

// Sums the pieces in order, in the given form.
class Summer
{
public:
    explicit Summer(SumForm form)
        : m_form(form)
        , m_sum(form == SumForm::Crc ? 0u : 2166136261u)
    {}
    Summer &add(QByteArrayView bytes)
    {
        m_sum = m_form == SumForm::Crc ? FileIo::crc32c(bytes.data(), bytes.size(), m_sum)
                                       : FileIo::checksum(bytes.data(), bytes.size(), m_sum);
        return *this;
    }
    quint32 sum() const { return m_sum; }

private:
    SumForm m_form;
    quint32 m_sum;
};

quint32 recordSum(char kind, QByteArrayView name, qint64 offset, QByteArrayView bytes,
                  QByteArrayView old = {}, SumForm form = SumForm::Crc)
{
    char at[24] = {kind};
    const std::to_chars_result end = std::to_chars(at + 1, at + sizeof at, offset);
    return Summer(form).add(QByteArrayView(at, end.ptr - at)).add(name).add(old).add(bytes).sum();
}

quint32 identitySum(QByteArrayView numbers, QByteArrayView name, SumForm form = SumForm::Crc)
{
    return Summer(form).add(numbers).add(name).sum();
}

// A name a record may write to: a file under the folder, not out of it.
bool isPathUnder(const QByteArray &name)
{
    if (name.isEmpty() || name.contains('\0') || name.startsWith('/') || name == AppendJournal::FileName)
        return false;
    for (const QByteArray &part : name.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

// The plain calls of a replay: false with *failure set when one fails.
bool failed(QString *failure)
{
    *failure = FileIo::errnoText(errno);
    return false;
}

bool sizeOf(int fd, qint64 &size, QString *failure)
{
    struct stat st
    {
    };
    if (FileIo::lookAt(fd, st) != 0)
        return failed(failure);
    size = st.st_size;
    return true;
}

bool readAt(int fd, qint64 offset, qint64 size, QByteArray &bytes, QString *failure)
{
    bytes.resize(size);
    return FileIo::preadAll(fd, bytes.data(), size, offset) || failed(failure);
}

bool writeAt(int fd, QByteArrayView bytes, qint64 offset, QString *failure)
{
    return FileIo::writeAllAt(fd, bytes.data(), bytes.size(), offset) || failed(failure);
}

// Makes a lost patch again: only where the bytes it wrote over are still there.
bool repatch(int fd, qint64 offset, const QByteArray &old, const QByteArray &bytes, QString *failure)
{
    qint64 size = 0;
    QByteArray there;
    if (!sizeOf(fd, size, failure) || offset + bytes.size() > size ||
        !readAt(fd, offset, bytes.size(), there, failure) || there != old || there == bytes)
        return false;
    return writeAt(fd, bytes, offset, failure);
}

bool allZero(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c != '\0')
            return false;
    }
    return true;
}

// Puts one record back in the file open at fd, at its offset only: true when something
// was written. A file shorter than the offset lost more than this record, and bytes
// there that are neither the record nor zeros are another's: either is left as it is.
bool restore(int fd, qint64 offset, const QByteArray &bytes, QString *failure)
{
    qint64 size = 0;
    if (!sizeOf(fd, size, failure) || size < offset)
        return false;
    const qint64 end = offset + bytes.size();
    QByteArray there;
    if (!readAt(fd, offset, std::min(size, end) - offset, there, failure))
        return false;
    // There whole, or as far as the file goes: the rest follows it.
    if (there == bytes.first(there.size())) {
        if (there.size() == bytes.size())
            return false;
        return writeAt(fd, QByteArrayView(bytes).sliced(there.size()), offset + there.size(), failure);
    }
    // Zeros where the record went: a power loss kept the size and lost the data.
    if (allZero(there))
        return writeAt(fd, bytes, offset, failure);
    return false;
}

} // namespace

QString AppendJournal::pathIn(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1StringView(FileName);
}

QByteArray AppendJournal::frame(const QByteArray &name, qint64 offset, const QByteArray &bytes)
{
    return written('+', name, offset, {}, bytes);
}

QByteArray AppendJournal::patchFrame(const QByteArray &name, qint64 offset, const QByteArray &old,
                                     const QByteArray &bytes)
{
    Q_ASSERT(old.size() == bytes.size());
    return written('*', name, offset, old, bytes);
}

QByteArray AppendJournal::written(char kind, const QByteArray &name, qint64 offset, const QByteArray &old,
                                  const QByteArray &bytes)
{
    QByteArray framed;
    writtenInto(framed, kind, name, offset, old, bytes);
    return framed;
}

void AppendJournal::writtenInto(QByteArray &out, char kind, const QByteArray &name, qint64 offset,
                                QByteArrayView old, QByteArrayView bytes)
{
    // The header made on the stack, then the record in one growth of out.
    char head[96];
    char *const end = head + sizeof head;
    char *at = head;
    *at++ = kind;
    at = std::to_chars(at, end, offset).ptr;
    *at++ = ' ';
    at = std::to_chars(at, end, name.size()).ptr;
    *at++ = ' ';
    at = std::to_chars(at, end, bytes.size()).ptr;
    *at++ = ' ';
    at = std::copy_n(CrcMark, CrcMarkSize, at);
    at = std::to_chars(at, end, recordSum(kind, name, offset, bytes, old), 16).ptr;
    *at++ = '\n';
    const qsizetype size = (at - head) + name.size() + old.size() + bytes.size();
    const qsizetype from = out.size();
    if (out.capacity() - from < size)
        out.reserve(std::max(from + size, 2 * out.capacity()));
    out.resize(from + size);
    char *to = out.data() + from;
    const auto put = [&to](const char *data, qsizetype length) {
        if (length > 0)
            std::memcpy(to, data, size_t(length));
        to += length;
    };
    put(head, at - head);
    put(name.constData(), name.size());
    put(old.data(), old.size());
    put(bytes.data(), bytes.size());
}

void AppendJournal::frameInto(QByteArray &out, const QByteArray &name, qint64 offset, QByteArrayView bytes)
{
    writtenInto(out, '+', name, offset, {}, bytes);
}

void AppendJournal::patchFrameInto(QByteArray &out, const QByteArray &name, qint64 offset, QByteArrayView old,
                                   QByteArrayView bytes)
{
    Q_ASSERT(old.size() == bytes.size());
    writtenInto(out, '*', name, offset, old, bytes);
}

QByteArray AppendJournal::dropFrame(const QByteArray &name)
{
    QByteArray framed;
    framed.reserve(32 + name.size());
    framed += '-';
    FileIo::appendDecimal(framed, name.size());
    framed += ' ';
    FileIo::appendCrcField(framed, recordSum('-', name, -1, {}));
    framed += '\n';
    framed += name;
    return framed;
}

QByteArray AppendJournal::identityFrame(const QByteArray &name, quint64 device, quint64 inode)
{
    QByteArray framed;
    framed += '@';
    FileIo::appendDecimal(framed, qint64(device));
    framed += ' ';
    FileIo::appendDecimal(framed, qint64(inode));
    const QByteArray numbers = framed.mid(1);
    framed += ' ';
    FileIo::appendDecimal(framed, name.size());
    framed += ' ';
    FileIo::appendCrcField(framed, identitySum(numbers, name));
    framed += '\n';
    framed += name;
    return framed;
}

QByteArray AppendJournal::bootFrame(const QByteArray &bootId)
{
    QByteArray framed;
    framed += '#';
    FileIo::appendDecimal(framed, bootId.size());
    framed += ' ';
    FileIo::appendCrcField(framed, recordSum('#', bootId, -1, {}));
    framed += '\n';
    framed += bootId;
    return framed;
}

namespace {
QByteArray g_bootIdForTest;
} // namespace

QByteArray AppendJournal::bootId()
{
    static const QByteArray id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }();
    return g_bootIdForTest.isEmpty() ? id : g_bootIdForTest;
}

void AppendJournal::setBootIdForTest(const QByteArray &id)
{
    g_bootIdForTest = id;
}

QList<AppendJournal::Record> AppendJournal::parse(const QByteArray &bytes)
{
    QList<Record> records;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const char kind = bytes[pos];
        const qsizetype lineFeed = bytes.indexOf('\n', pos);
        if ((kind != '+' && kind != '*' && kind != '-' && kind != '@' && kind != '#') || lineFeed < 0 ||
            lineFeed - pos > 80)
            break;
        const QList<QByteArray> fields = bytes.sliced(pos + 1, lineFeed - pos - 1).split(' ');
        const qint64 left = bytes.size() - lineFeed - 1;
        if (kind == '@' || kind == '#') {
            // A file's identity, or the boot the journal was written in.
            const bool identity = kind == '@';
            if (fields.size() != (identity ? 4 : 2))
                break;
            bool ok[4] = {true, true, false, false};
            Record record;
            record.kind = kind;
            if (identity) {
                record.device = fields[0].toULongLong(&ok[0]);
                record.inode = fields[1].toULongLong(&ok[1]);
            }
            const qint64 size = fields[identity ? 2 : 0].toLongLong(&ok[2]);
            quint32 sum = 0;
            SumForm form = SumForm::Crc;
            ok[3] = FileIo::readSumField(fields.constLast(), &sum, &form);
            if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || size < 0 || size > left)
                break;
            record.name = bytes.sliced(lineFeed + 1, size);
            const QByteArray numbers = identity ? fields[0] + ' ' + fields[1] : QByteArray();
            const quint32 expected = identity ? identitySum(numbers, record.name, form)
                                              : recordSum('#', record.name, -1, {}, {}, form);
            if (sum != expected)
                break;
            records.append(std::move(record));
            pos = lineFeed + 1 + size;
            continue;
        }
        const bool written = kind != '-';
        const qint64 copies = kind == '*' ? 2 : 1; // a patch: the old bytes, then the new
        if (fields.size() != (written ? 4 : 2))
            break;
        bool offsetOk = true;
        bool nameOk = false;
        bool sizeOk = true;
        bool sumOk = false;
        const qint64 offset = written ? fields[0].toLongLong(&offsetOk) : -1;
        const qint64 nameSize = fields[written ? 1 : 0].toLongLong(&nameOk);
        const qint64 size = written ? fields[2].toLongLong(&sizeOk) : 0;
        quint32 sum = 0;
        SumForm form = SumForm::Crc;
        sumOk = FileIo::readSumField(fields.constLast(), &sum, &form);
        if (!offsetOk || !nameOk || !sizeOk || !sumOk || (written && offset < 0) || nameSize < 0 ||
            size < 0 || nameSize > left || size > (left - nameSize) / copies)
            break;
        Record record;
        record.kind = kind;
        record.name = bytes.sliced(lineFeed + 1, nameSize);
        record.offset = offset;
        qsizetype at = lineFeed + 1 + nameSize;
        if (copies == 2) {
            record.old = bytes.sliced(at, size);
            at += size;
        }
        record.bytes = bytes.sliced(at, size);
        if (recordSum(kind, record.name, record.offset, record.bytes, record.old.value_or(QByteArray()),
                      form) != sum)
            break;
        records.append(std::move(record));
        pos = at + size;
    }
    return records;
}

AppendJournal::Replayed AppendJournal::replay(const QString &folder)
{
    Replayed replayed;
    const QString path = pathIn(folder);
    QFile journal(path);
    if (!journal.exists())
        return replayed;
    if (!journal.open(QIODevice::ReadOnly)) {
        replayed.failure = path + QStringLiteral(": ") + journal.errorString();
        return replayed;
    }
    const QList<Record> records = parse(journal.read(MaxReplayBytes));
    // Written after every record it holds: a file changed later than this is another's.
    const qint64 journalTime =
        journal.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() * 1000000 + 999999;
    journal.close();
    // The boot it was written in: a run killed since left every write it made in the page
    // cache, where the files have it; only a machine that went down may have lost some.
    QByteArray boot;
    for (const Record &record : records) {
        if (record.kind == '#')
            boot = record.name;
    }
    const bool sameBoot = !boot.isEmpty() && boot == bootId();
    // A file the layer rewrote or removed after a record takes none of the records before.
    QHash<QByteArray, qsizetype> lastDrop;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].kind == '-')
            lastDrop.insert(records[i].name, i);
    }
    QHash<QByteArray, std::pair<quint64, quint64>> identity;
    QHash<QByteArray, int> files;
    for (qsizetype i = 0; i < records.size() && replayed.failure.isEmpty(); ++i) {
        const Record &record = records[i];
        if (record.kind == '@')
            identity.insert(record.name, {record.device, record.inode});
        if ((record.kind != '+' && record.kind != '*') || !isPathUnder(record.name) ||
            lastDrop.value(record.name, -1) > i || !identity.contains(record.name))
            continue;
        const QString filePath = folder + QLatin1Char('/') + QFile::decodeName(record.name);
        int fd = files.value(record.name, -1);
        if (fd < 0) {
            const QByteArray native = FileIo::nativePath(filePath);
            // Only the very file the record was written to, never one made or put there since.
            fd = ::open(native.constData(),
                        (sameBoot ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            struct stat st
            {
            };
            if (fd >= 0 &&
                (FileIo::lookAt(fd, st) != 0 || !S_ISREG(st.st_mode) ||
                 identity.value(record.name) != std::pair(quint64(st.st_dev), quint64(st.st_ino)))) {
                ::close(fd);
                fd = -1;
                errno = ENOENT;
            }
            if (fd >= 0 && !sameBoot && st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec > journalTime) {
                // Written after the journal's last record: the operator's change stays.
                ::close(fd);
                fd = -1;
                errno = ENOENT;
            }
            if (fd < 0 && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR))
                continue;
            if (fd < 0) {
                replayed.failure = filePath + QStringLiteral(": ") + FileIo::errnoText(errno);
                break;
            }
            files.insert(record.name, fd);
        }
        if (sameBoot)
            continue; // synced below, as it is
        QString failure;
        if (record.old ? repatch(fd, record.offset, *record.old, record.bytes, &failure)
                       : restore(fd, record.offset, record.bytes, &failure)) {
            ++replayed.restored;
            if (!replayed.files.contains(filePath))
                replayed.files.append(filePath);
        } else if (!failure.isEmpty()) {
            replayed.failure = filePath + QStringLiteral(": ") + failure;
        }
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (replayed.failure.isEmpty() && !FileIo::syncData(*it))
            replayed.failure = folder + QLatin1Char('/') + QFile::decodeName(it.key()) +
                               QStringLiteral(": ") + FileIo::errnoText(errno);
        ::close(*it);
    }
    // Left as it is when anything could not be put back: the next start tries again.
    if (!replayed.failure.isEmpty())
        return replayed;
    if (!QFile::remove(path))
        replayed.failure = path + QStringLiteral(": ") + FileIo::errnoText(errno);
    else
        FileIo::syncFolder(folder);
    return replayed;
}

AppendJournal::AppendJournal(QString folder)
    : m_folder(std::move(folder))
    , m_path(pathIn(m_folder))
{}

AppendJournal::~AppendJournal() = default;

void AppendJournal::add(QStringView fileName, const QByteArray &record, const SharedFd &fd, quint64 device,
                        quint64 inode, bool created)
{
    add(
        fileName, [&record](QByteArray &pending) { pending += record; }, fd, device, inode, created);
}

void AppendJournal::add(QStringView fileName, const std::function<void(QByteArray &pending)> &frame,
                        const SharedFd &fd, quint64 device, quint64 inode, bool created)
{
    // Which file the records of a name go to: a replay writes to no other.
    if (!m_identified.contains({device, inode})) {
        m_pending += identityFrame(QFile::encodeName(fileName.toString()), device, inode);
        m_identified.insert({device, inode});
    }
    frame(m_pending);
    ++m_recordsHeld;
    Held &held = m_held[{device, inode}];
    if (!held.fd && held.fileName.isEmpty()) {
        // Descriptors held for the checkpoint stay few: beyond them a file is synced by
        // its name then (a busy second's hundreds of day files).
        if (m_held.size() <= SyncRound::maxDuplicates())
            held.fd = fd;
        held.device = device;
        held.inode = inode;
        held.fileName = fileName.toString();
    }
    held.created = held.created || created;
    // Its name is made durable with the journal's record, so a replay finds the very file.
    if (created)
        m_newNames.append(m_folder + QLatin1Char('/') + fileName.toString());
}

bool AppendJournal::open(QString *failure)
{
    if (m_fd >= 0)
        return true;
    const QByteArray native = FileIo::nativePath(m_path);
    const int fd =
        FileIo::openFile(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st
    {
    };
    if (fd < 0 || FileIo::lookAt(fd, st) != 0) {
        *failure = m_path + QStringLiteral(": ") + FileIo::errnoText(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_shared = shareFd(fd);
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_size = st.st_size;
    m_created = true;
    return true;
}

bool AppendJournal::write(const QByteArray &given, QString *failure)
{
    if (!open(failure))
        return false;
    // A journal begins with the boot it is written in (see replay()).
    const QByteArray bytes = m_size == 0 ? bootFrame(bootId()) + given : given;
    qsizetype done = 0;
    if (FileIo::writeAll(m_fd, bytes.constData(), bytes.size(), &done)) {
        m_size += bytes.size();
        return true;
    }
    *failure = m_path + QStringLiteral(": ") + FileIo::errnoText(errno);
    // A record cut short would hide every later one from a replay.
    if (done > 0 && ::ftruncate(m_fd, m_size) != 0)
        closeAndRemove();
    return false;
}

bool AppendJournal::drop(QStringView fileName, QString *failure)
{
    bool named = false;
    for (const Held &held : std::as_const(m_held))
        named = named || (!held.dropped && held.fileName == fileName);
    for (const Held &held : std::as_const(m_inRound))
        named = named || (!held.dropped && held.fileName == fileName);
    if (!named)
        return true;
    const QByteArray bytes = m_pending + dropFrame(QFile::encodeName(fileName.toString()));
    if (!write(bytes, failure)) {
        m_forceCheckpoint = true;
        return false;
    }
    m_pending.clear();
    m_unsynced = true;
    // Their descriptors are still synced at the checkpoint, which comes at the next tick:
    // what was appended to a file moved aside is kept there.
    for (Held &held : m_held) {
        if (held.fileName == fileName)
            held.dropped = m_droppedHeld = true;
    }
    for (Held &held : m_inRound) {
        if (held.fileName == fileName)
            held.dropped = true;
    }
    // Only its own descriptor is synced at the next tick (dropped ones go to every round):
    // the other files' records still stand in the journal and wait for their checkpoint.
    return true;
}

bool AppendJournal::tick(SyncRound &round, QString *failure)
{
    bool ok = true;
    // A file's own sync is worth it once many of its records wait for it: with many users,
    // most files hold a record or two, and their syncs wait for the journal to fill.
    const bool paidFor = m_recordsHeld >= RecordsPerFileSync * m_held.size();
    const bool waiting = checkpointWaits();
    bool due =
        !waiting &&
        (m_forceCheckpoint ||
         (!m_held.isEmpty() && ((paidFor && (m_pending.isEmpty() || m_heldTicks + 1 >= MaxHeldTicks)) ||
                                m_size + m_pending.size() > MaxJournalBytes)));
    if (!due && (!m_pending.isEmpty() || m_unsynced)) {
        if (m_pending.isEmpty() || write(m_pending, failure)) {
            round.add(m_shared, m_device, m_inode, m_pending.size());
            for (const QString &name : std::as_const(m_newNames))
                round.addFolderOf(name);
            m_newNames.clear();
            if (m_created) {
                // The journal's name, and its folder's in the folder above (a new day's).
                round.addFolderOf(m_path);
                round.addFolderOf(m_folder);
                m_created = false;
            }
            emptyPending();
            m_unsynced = false;
            ++m_heldTicks;
            droppedToRound(round);
            return true;
        }
        // Not in the journal: the files themselves are synced by this round, or by the
        // checkpoint that waits for its round already.
        ok = false;
        due = !waiting;
    }
    if (due) {
        m_pending.clear();
        m_newNames.clear();   // synced with their files below
        m_identified.clear(); // the identities went with the records
        toRound(round);
    } else {
        droppedToRound(round);
    }
    return ok;
}

void AppendJournal::emptyPending()
{
    // The next second's records are framed into the same buffer, not grown into a new one
    // tick after tick; a burst's large one is let go.
    if (m_pending.capacity() <= KeptPendingBytes)
        m_pending.resize(0);
    else
        m_pending = QByteArray();
}

void AppendJournal::droppedToRound(SyncRound &round)
{
    // A file the layer wrote anew or removed: its records no longer stand, so what was
    // appended to it is kept by its own sync, now. Most ticks drop none: thousands of
    // held day files are not looked through then.
    if (!std::exchange(m_droppedHeld, false))
        return;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!it->dropped) {
            ++it;
            continue;
        }
        if (it->fd)
            round.add(it->fd, it->device, it->inode);
        else
            round.addPath(m_folder + QLatin1Char('/') + it->fileName, it->device, it->inode);
        m_droppedInRound.append(*it);
        it = m_held.erase(it);
    }
}

void AppendJournal::checkpoint(SyncRound &round)
{
    m_pending.clear();
    m_identified.clear();
    m_removeAfterRound = true;
    if (m_held.isEmpty() && m_inRound.isEmpty())
        return closeAndRemove();
    toRound(round);
}

void AppendJournal::toRound(SyncRound &round)
{
    for (const Held &held : std::as_const(m_held)) {
        if (held.fd)
            round.add(held.fd, held.device, held.inode);
        else
            round.addPath(m_folder + QLatin1Char('/') + held.fileName, held.device, held.inode);
        // A made file's name: its own folder's, which may lie below this one.
        if (held.created)
            round.addFolderOf(m_folder + QLatin1Char('/') + held.fileName);
        m_inRound.append(held);
    }
    m_held.clear();
    m_heldTicks = 0;
    m_recordsHeld = 0;
    m_forceCheckpoint = false;
    m_unsynced = false;
    m_checkpointAt = m_size;
}

void AppendJournal::afterRound(bool synced)
{
    // Dropped files the round did not make durable: tried again with the next.
    if (!synced) {
        for (const Held &held : std::as_const(m_droppedInRound))
            m_held.insert({held.device, held.inode}, held);
        m_droppedHeld = m_droppedHeld || !m_droppedInRound.isEmpty();
    }
    m_droppedInRound.clear();
    if (m_checkpointAt < 0) {
        // The journal's records may not be durable: the files are, at the next tick.
        if (!synced && !m_held.isEmpty())
            m_forceCheckpoint = true;
        return;
    }
    const qint64 checkpointAt = std::exchange(m_checkpointAt, -1);
    if (!synced) {
        // Held again: the next checkpoint tries them once more.
        for (const Held &held : std::as_const(m_inRound)) {
            m_held.insert({held.device, held.inode}, held);
            m_droppedHeld = m_droppedHeld || held.dropped;
        }
        m_inRound.clear();
        return;
    }
    m_inRound.clear();
    // What the journal held is in its files and synced; a record written since (a drop)
    // keeps it as it is until the next checkpoint.
    if (m_size != checkpointAt)
        return;
    if (m_removeAfterRound || (m_held.isEmpty() && m_pending.isEmpty()))
        closeAndRemove();
    else if (m_fd >= 0 && ::ftruncate(m_fd, 0) == 0) {
        m_size = 0;
        m_identified.clear();
    }
}

void AppendJournal::closeAndRemove()
{
    // Removed, not synced: a journal that comes back after a power loss holds only what
    // its files hold already.
    if (m_fd >= 0)
        ::unlink(FileIo::nativePath(m_path).constData());
    m_shared.reset();
    m_fd = -1;
    m_size = 0;
    m_identified.clear();
    m_created = false;
    m_unsynced = false;
    m_removeAfterRound = false;
}
