/*
 * Wraps the POSIX file calls the storage layer makes. Stats, writes, positioned reads and writes,
 * and syncs add to relaxed atomic counters that the count functions return; opens, syncs and the
 * calls that change the file system also hand their path to an optional recorder, with errno kept
 * as the call left it. An open that meets the descriptor limit can be retried once through a
 * relief callback bound to the thread that set it. The rest sniffs a file's encoding, raises the
 * descriptor limit and restores it in a child, and computes the two checksum forms with their hex
 * field text.
 */
#include "storage/fileio.h"

#include "core/textencoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#endif

namespace {

// A file up to this size is sniffed whole; of a larger one, its BOM and its last part
// (whose first bytes may be a cut sequence).
constexpr qint64 SniffWhole = 1024 * 1024;
constexpr qint64 SniffTail = 64 * 1024;

// Counted on the main thread and read by tests from it; atomic all the same.
std::atomic<quint64> g_looks{0};
// Each counts call attempts, not bytes: a write the kernel splits, or one retried after EINTR,
// counts more than once.
std::atomic<quint64> g_writes{0};
std::atomic<quint64> g_writesAt{0};
std::atomic<quint64> g_readsAt{0};

} // namespace

namespace FileIo {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Returns 0 or -1 as stat does. A link costs two looks, lstat then stat, and viaLink stays true
// even when following the link fails.
int statThrough(const QByteArray &native, struct stat &st, bool *viaLink)
{
    *viaLink = false;
    g_looks.fetch_add(1, std::memory_order_relaxed);
    if (::lstat(native.constData(), &st) != 0)
        return -1;
    if (!S_ISLNK(st.st_mode))
        return 0;
    *viaLink = true;
    g_looks.fetch_add(1, std::memory_order_relaxed);
    return ::stat(native.constData(), &st);
}

// Also false when lstat fails, as for a missing path.
bool isLink(const QByteArray &native)
{
    struct stat st
    {
    };
    return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {
std::function<bool()> g_relief;
std::thread::id g_reliefThread;
} // namespace

// Only calls made later on this same thread can use the relief; other threads just get the failed
// open.
void setDescriptorRelief(std::function<bool()> relief)
{
    g_relief = std::move(relief);
    g_reliefThread = std::this_thread::get_id();
}

// Relief runs only for a descriptor-limit failure (EMFILE or ENFILE) on the relief's thread. If
// relief reports false, errno is put back to the open's error; otherwise make runs a second and
// last time and its result stands.
int withDescriptor(const std::function<int()> &make)
{
    const int fd = make();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !g_relief ||
        std::this_thread::get_id() != g_reliefThread)
        return fd;
    const int error = errno;
    if (!g_relief()) {
        errno = error;
        return fd;
    }
    return make();
}

namespace {
void record(Call call, const std::function<QString()> &path);
// A recorder is set: the frequent calls (opens) look at this before they record.
std::atomic<bool> g_recording{false};
} // namespace

// The path is decoded only while a recorder is set, and errno is kept across the recording so the
// caller reads the open's own error.
int openFile(const char *native, int flags, mode_t mode)
{
    const int fd = withDescriptor([&] { return ::open(native, flags, mode); });
    if (g_recording.load(std::memory_order_relaxed)) {
        const int error = errno;
        record(Call::Open, [native] { return QFile::decodeName(native); });
        errno = error;
    }
    return fd;
}

// Only whole aligned huge pages inside the buffer are advised. For data at 0x1000 and a size of 5
// MiB, start rounds up to 2 MiB and end down to 4 MiB, so one page is advised; buffers under 4 MiB
// are skipped.
void adviseLarge(char *data, qsizetype size)
{
    // Pages of 2 MiB where the kernel has them: a file of megabytes read into fresh memory
    // faults once per huge page instead of once per 4 KiB, and so does its first scan.
    constexpr quintptr Huge = 2 * 1024 * 1024;
    if (size < qsizetype(2 * Huge))
        return;
    const quintptr start = (quintptr(data) + Huge - 1) & ~(Huge - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(Huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

// Reads to end of file whatever sizeHint said: while the reserved capacity lasts, reads go
// straight into the array; a file larger than the hint goes on through the 64 KiB stack buffer,
// appended piece by piece.
bool readWhole(const QByteArray &native, qint64 sizeHint, QByteArray &out)
{
    const int fd = openFile(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // An open failure leaves out untouched; a read failure leaves it holding what arrived so far.
    out.clear();
    out.reserve(qsizetype(sizeHint) + 1);
    adviseLarge(out.data(), out.capacity());
    char buffer[65536];
    for (;;) {
        if (out.size() < out.capacity()) {
            // Read straight into the array while the hint holds.
            const qsizetype old = out.size();
            // The array is grown to its capacity for the read and cut back to what arrived, so its
            // size only ever counts real bytes; on EINTR the old size is restored before retrying.
            out.resize(out.capacity());
            const ssize_t got = ::read(fd, out.data() + old, size_t(out.size() - old));
            if (got < 0) {
                if (errno == EINTR) {
                    out.resize(old);
                    continue;
                }
                // close may change errno, so the read's error is saved and put back for the
                // caller.
                const int saved = errno;
                ::close(fd);
                errno = saved;
                return false;
            }
            out.resize(old + got);
            if (got == 0)
                break;
            continue;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    ::close(fd);
    return true;
}

// Streams the file against bytes: a read that differs or would run past the end of bytes stops at
// once. True needs end of file exactly at bytes.size(); a file "abc" against "ab" fails on the
// first read, 3 being more than 2. An open or read failure gives false.
bool holdsExactly(const QByteArray &native, QByteArrayView bytes)
{
    const int fd = openFile(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Through one small buffer: no memory of the file's size is taken, or touched.
    char buffer[65536];
    qsizetype at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && (got > bytes.size() - at ||
                                    std::memcmp(buffer, bytes.data() + at, size_t(got)) != 0))) {
            same = false;
            break;
        }
        if (got == 0)
            break;
        at += got;
    }
    ::close(fd);
    return same && at == bytes.size();
}

// Loops until all size bytes have arrived. End of file before then (pread returning 0) is a
// failure, so a short file never passes for a full read.
bool preadAll(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        g_readsAt.fetch_add(1, std::memory_order_relaxed);
        const ssize_t got = ::pread(fd, data, size_t(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// When given, done holds the bytes written even after a failure, telling the caller how much of
// data reached the file.
bool writeAll(int fd, const char *data, qsizetype size, qsizetype *done)
{
    if (done)
        *done = 0;
    while (size > 0) {
        g_writes.fetch_add(1, std::memory_order_relaxed);
        const ssize_t wrote = ::write(fd, data, size_t(size));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += wrote;
        size -= wrote;
        if (done)
            *done += wrote;
    }
    return true;
}

bool writeAllAt(int fd, const char *data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        g_writesAt.fetch_add(1, std::memory_order_relaxed);
        const ssize_t done = ::pwrite(fd, data, size_t(size), offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A pwrite of zero bytes is reported as EIO rather than retried.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

// Every stat-style call, by descriptor or path, counts as one look.
int lookAt(int fd, struct stat &st)
{
    g_looks.fetch_add(1, std::memory_order_relaxed);
    return ::fstat(fd, &st);
}

int statPath(const QByteArray &native, struct stat &st)
{
    g_looks.fetch_add(1, std::memory_order_relaxed);
    return ::stat(native.constData(), &st);
}

namespace {
// The soft limit the program was started with, once raised (0: not raised).
std::atomic<rlim_t> g_startSoftLimit{0};
} // namespace

// Lifts the soft limit to the hard one. The start value is kept only when setrlimit succeeded and
// it was non-zero, since 0 marks "not raised" here.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    const rlim_t started = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && started > 0)
        g_startSoftLimit.store(started, std::memory_order_relaxed);
}

// Puts the start soft limit back, leaving the hard limit as found, so a program run from the child
// starts with the limit this process started with.
void restoreDescriptorLimitInChild()
{
    // Between fork and exec: system calls only.
    const rlim_t started = g_startSoftLimit.load(std::memory_order_relaxed);
    if (started == 0)
        return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = started;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

quint64 lookCount()
{
    return g_looks.load(std::memory_order_relaxed);
}

quint64 writeCount()
{
    return g_writes.load(std::memory_order_relaxed);
}

quint64 writeAtCount()
{
    return g_writesAt.load(std::memory_order_relaxed);
}

quint64 readAtCount()
{
    return g_readsAt.load(std::memory_order_relaxed);
}

// An existing parent returns true with created untouched. Otherwise the walk up collects each
// folder that does not exist, outermost first: for a file in /a/b/c with only /a present, missing
// is /a/b then /a/b/c. Each is recorded, and created filled, even when mkpath fails.
bool makeParent(const QString &path, QString *error, QStringList *created)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (QFileInfo(parent).isDir())
        return true;
    QStringList missing;
    for (QString folder = parent; !folder.isEmpty() && !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            break;
        folder = above;
    }
    if (created)
        *created = missing;
    const bool made = QDir().mkpath(parent);
    for (const QString &folder : std::as_const(missing))
        record(Call::MakeFolder, [&folder] { return folder; });
    if (made)
        return true;
    if (error)
        *error = QStringLiteral("cannot create folder %1").arg(parent);
    return false;
}

namespace {

// Counted and recorded from the sync worker's thread too.
std::atomic<quint64> g_syncs{0};
// Held shared by each call recorded, so that a recorder one thread waits in (a test's slow
// disk) holds no other thread's call; a new recorder waits for the calls in flight.
std::shared_mutex g_recorderLock;
CallRecorder g_recorder;

// path is a callback so its text is built only when a recorder is set.
void record(Call call, const std::function<QString()> &path)
{
    const std::shared_lock<std::shared_mutex> lock(g_recorderLock);
    if (g_recorder)
        g_recorder(call, path());
}

// Reads the name back through /proc/self/fd, so the result depends on that file system being
// there.
QString pathOfDescriptor(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

} // namespace

namespace {
// The device errors a test has syncs meet, by the path of the file synced.
std::mutex g_faultLock;
std::function<int(const QString &path)> g_syncFault;
} // namespace

void setSyncFaultForTest(std::function<int(const QString &path)> fault)
{
    const std::lock_guard<std::mutex> lock(g_faultLock);
    g_syncFault = std::move(fault);
}

// fdatasync is retried on EINTR. A test fault then overrides the outcome whenever it returns
// non-zero, even after a sync that succeeded; errno is saved around the recording so the caller
// sees the sync's error.
bool syncData(int fd)
{
    ++g_syncs;
    int result = 0;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    {
        const std::lock_guard<std::mutex> lock(g_faultLock);
        if (g_syncFault) {
            if (const int error = g_syncFault(pathOfDescriptor(fd)); error != 0) {
                result = -1;
                errno = error;
            }
        }
    }
    const int saved = errno;
    record(Call::SyncData, [fd] { return pathOfDescriptor(fd); });
    errno = saved;
    return result == 0;
}

int renameFile(const char *from, const char *to, unsigned flags)
{
    // Any flags select renameat2 with both paths relative to the working folder; without flags,
    // plain rename is used.
    const int result = flags == 0 ? ::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    const int saved = errno;
    record(Call::Rename, [to] { return QFile::decodeName(to); });
    errno = saved;
    return result;
}

int linkFile(const char *from, const char *to)
{
    const int result = ::link(from, to);
    const int saved = errno;
    record(Call::Link, [to] { return QFile::decodeName(to); });
    errno = saved;
    return result;
}

// mkostemp fills in the pattern's trailing X's in place, so the recorded path is the file actually
// made.
int makeTemp(char *pattern, int flags)
{
    const int result = ::mkostemp(pattern, flags);
    const int saved = errno;
    record(Call::MakeTemp, [pattern] { return QFile::decodeName(pattern); });
    errno = saved;
    return result;
}

int unlinkFile(const char *path)
{
    const int result = ::unlink(path);
    const int saved = errno;
    record(Call::Unlink, [path] { return QFile::decodeName(path); });
    errno = saved;
    return result;
}

// Makes no system call: records an append the caller made to the journal, keeping errno.
void journalAppended(const QByteArray &journal)
{
    const int saved = errno;
    record(Call::JournalAppend, [&journal] { return QFile::decodeName(journal); });
    errno = saved;
}

// Opens the folder itself and fsyncs it, which is what makes entries created or renamed in it
// durable. This open bypasses openFile, so it is neither recorded as an open nor relieved; an open
// failure returns false without counting a sync.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ++g_syncs;
    int result = 0;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int saved = errno;
    ::close(fd);
    record(Call::SyncFolder, [&folder] { return folder; });
    errno = saved;
    return result == 0;
}

quint64 syncCount()
{
    return g_syncs;
}

void setCallRecorder(CallRecorder recorder)
{
    const std::unique_lock<std::shared_mutex> lock(g_recorderLock);
    g_recorder = std::move(recorder);
    // The flag follows the recorder under the exclusive lock; openFile reads it without a lock and
    // only then takes the shared lock in record.
    g_recording = bool(g_recorder);
}

// Empty files and failed reads fall back to Cp1251. Up to SniffWhole the whole file goes to
// TextEncoding::of; beyond it a BOM decides alone, else the last SniffTail bytes decide between
// Utf8 and Cp1251, and the middle is never read.
FileEncoding sniffEncoding(int fd, qint64 size)
{
    if (size <= 0)
        return FileEncoding::Cp1251;
    if (size <= SniffWhole) {
        QByteArray bytes(size, Qt::Uninitialized);
        if (!preadAll(fd, bytes.data(), size, 0))
            return FileEncoding::Cp1251;
        return TextEncoding::of(bytes);
    }
    char bom[3];
    if (preadAll(fd, bom, 3, 0) && QByteArrayView(bom, 3) == QByteArrayView("\xEF\xBB\xBF"))
        return FileEncoding::Utf8Bom;
    QByteArray tail(SniffTail, Qt::Uninitialized);
    if (!preadAll(fd, tail.data(), SniffTail, size - SniffTail))
        return FileEncoding::Cp1251;
    // Up to three leading UTF-8 continuation bytes (10xxxxxx) are skipped, so a sequence cut by
    // the tail's start is not judged as broken.
    qsizetype cut = 0;
    while (cut < 3 && (quint8(tail.at(cut)) & 0xC0) == 0x80)
        ++cut;
    return TextEncoding::isMultiByteUtf8(tail.mid(cut)) ? FileEncoding::Utf8 : FileEncoding::Cp1251;
}

// Mixes one byte at a time from seed, xor then multiply; empty data returns seed unchanged.
quint32 checksum(const char *data, qsizetype size, quint32 seed)
{
    quint32 hash = seed;
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= quint8(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// CRC-32C's table, reflected polynomial 0x82F63B78: eight tables for eight bytes a step.
struct Crc32cTables
{
    // t[0] is the byte-at-a-time table; t[k] gives a byte's effect k bytes further on, which lets
    // crc32cTable fold eight bytes in one step. The constexpr constructor builds them at compile
    // time.
    quint32 t[8][256];
    constexpr Crc32cTables()
        : t{}
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};
constexpr Crc32cTables Crc32c;

quint32 crc32cTable(const char *data, qsizetype size, quint32 crc)
{
    const auto *p = reinterpret_cast<const quint8 *>(data);
    // The register is inverted on entry and on return, so the crc returned for one part can be
    // passed in to go on with the next.
    crc = ~crc;
    for (; size >= 8; size -= 8, p += 8) {
        quint64 word = 0;
        std::memcpy(&word, p, 8);
        // Taken little-endian, the word's low byte is the first in memory, and the running crc
        // lands on its first four bytes.
        word = qToLittleEndian(word) ^ crc;
        crc = Crc32c.t[7][word & 0xFF] ^ Crc32c.t[6][(word >> 8) & 0xFF] ^ Crc32c.t[5][(word >> 16) & 0xFF] ^
              Crc32c.t[4][(word >> 24) & 0xFF] ^ Crc32c.t[3][(word >> 32) & 0xFF] ^
              Crc32c.t[2][(word >> 40) & 0xFF] ^ Crc32c.t[1][(word >> 48) & 0xFF] ^ Crc32c.t[0][word >> 56];
    }
    for (; size > 0; --size, ++p)
        crc = (crc >> 8) ^ Crc32c.t[0][(crc ^ *p) & 0xFF];
    return ~crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) quint32 crc32cSse(const char *data, qsizetype size, quint32 crc)
{
    quint64 c = ~crc;
    for (; size >= 8; size -= 8, data += 8) {
        quint64 word = 0;
        std::memcpy(&word, data, 8);
        // The instruction computes the same CRC-32C as the table, so both paths give equal values
        // for equal input.
        c = _mm_crc32_u64(c, word);
    }
    quint32 c32 = quint32(c);
    for (; size > 0; --size, ++data)
        c32 = _mm_crc32_u8(c32, quint8(*data));
    return ~c32;
}

// Probed once during static initialisation; off x86-64, only the table is used.
const bool HasSse42 = [] {
    __builtin_cpu_init(); // may run before the runtime's own start-up has asked
    return __builtin_cpu_supports("sse4.2") != 0;
}();
#endif

} // namespace

quint32 crc32c(const char *data, qsizetype size, quint32 crc)
{
#if defined(__x86_64__)
    if (HasSse42)
        return crc32cSse(data, size, crc);
#endif
    return crc32cTable(data, size, crc);
}

// Always the table path, whatever the processor offers.
quint32 crc32cByTable(const char *data, qsizetype size, quint32 crc)
{
    return crc32cTable(data, size, crc);
}

void appendCrcField(QByteArray &out, quint32 crc)
{
    out.append(CrcMark, CrcMarkSize);
    appendHex(out, crc);
}

// form is set even when parsing fails. An empty hex after CrcMark passes the digit loop but fails
// toUInt, so it returns false; a field without the mark is read as the byte-wise sum with toUInt's
// own rules.
bool readSumField(QByteArrayView field, quint32 *sum, SumForm *form)
{
    bool ok = false;
    if (field.startsWith(CrcMark)) {
        *form = SumForm::Crc;
        const QByteArrayView hex = field.sliced(CrcMarkSize);
        // Plain hex digits only: no sign, no prefix, no blank.
        for (const char c : hex) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        *sum = hex.toUInt(&ok, 16);
    } else {
        *form = SumForm::Fnv;
        *sum = field.toUInt(&ok, 16);
    }
    return ok;
}

// Choosing by form lets a sum read by readSumField be checked with the same function that produced
// it.
quint32 sumOf(SumForm form, const char *data, qsizetype size)
{
    return form == SumForm::Crc ? crc32c(data, size) : checksum(data, size);
}

// to_chars adds no terminator or prefix; 24 chars hold any qint64 with its sign.
void appendDecimal(QByteArray &out, qint64 number)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, end.ptr - digits);
}

// At most 8 lowercase hex digits, without leading zeros, which readSumField reads back at any
// length.
void appendHex(QByteArray &out, quint32 number)
{
    char digits[8];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number, 16);
    out.append(digits, end.ptr - digits);
}

} // namespace FileIo
