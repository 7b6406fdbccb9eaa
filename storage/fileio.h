#pragma once

#include "core/textencoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

struct stat;

// The plain system calls the storage layer is made of: reading a file whole, writing
// or reading at an offset until done, the folder a file goes into. Paths are file-system
// paths; errno tells why a call failed.
namespace FileIo {

QByteArray nativePath(const QString &path);
QString errnoText(int error);

// stat() that also tells whether the path itself is a symbolic link: the file it names
// may change without any notification from the folder that holds the link.
int statThrough(const QByteArray &native, struct stat &st, bool *viaLink);
bool isLink(const QByteArray &native);

// open(2), once more after the descriptors the layer keeps open were given back when the
// process has reached its limit (EMFILE, ENFILE). Only on the thread that set the relief.
int openFile(const char *native, int flags, mode_t mode = 0);
// The same around any call that makes a descriptor (mkostemp, dup): made again once after
// a relief when it failed for the limit.
int withDescriptor(const std::function<int()> &make);
// What gives kept descriptors back: true when it gave any. nullptr: none.
void setDescriptorRelief(std::function<bool()> relief);
// Raises the process's soft descriptor limit to its hard one, as a server does at start:
// the layer keeps a descriptor open for each file appended to again and again (each
// sender's day file), a share of the limit. Nothing in the program uses select().
void raiseDescriptorLimit();
// Gives a program the bot starts the soft limit the bot itself was started with: a program
// may use select(), which a descriptor numbered past 1024 breaks. Called in the child,
// between fork and exec.
void restoreDescriptorLimitInChild();

// Reads a regular file whole; false with errno set when it cannot be opened or read.
bool readWhole(const QByteArray &native, qint64 sizeHint, QByteArray &out);
// Whether the file holds exactly bytes, read through a small buffer; false when it cannot
// be read.
bool holdsExactly(const QByteArray &native, QByteArrayView bytes);
// Asks for huge pages under a buffer of megabytes not touched yet (a hint; nothing when
// smaller or when the kernel gives none).
void adviseLarge(char *data, qsizetype size);
// Reads exactly size bytes at offset; false on an error or an early end.
bool preadAll(int fd, char *data, qint64 size, qint64 offset);
// The encoding of an open file of the given size without reading a large one whole: a
// BOM at its start, else the valid UTF-8 in its last part.
FileEncoding sniffEncoding(int fd, qint64 size);
// Writes all of data; false with errno set on an error. *done, when given, gets the
// bytes that were written all the same.
bool writeAll(int fd, const char *data, qsizetype size, qsizetype *done = nullptr);
// The same at offset (pwrite), the file's position left as it is.
bool writeAllAt(int fd, const char *data, qsizetype size, qint64 offset);
// fstat() of an open file, stat() of a path.
int lookAt(int fd, struct stat &st);
int statPath(const QByteArray &native, struct stat &st);

// A checksum of a journal's record (FNV-1a), continued from seed.
quint32 checksum(const char *data, qsizetype size, quint32 seed = 2166136261u);
// CRC-32C (Castagnoli), continued from crc (0 to begin): eight bytes a step with the
// processor's own instruction where it has one, the same value from a table where not.
// crc32c("123456789") is 0xE3069283.
quint32 crc32c(const char *data, qsizetype size, quint32 crc = 0);
// The same from the table alone, whatever the processor (for a test to hold the two equal).
quint32 crc32cByTable(const char *data, qsizetype size, quint32 crc = 0);
// A journal record's checksum field: CRC-32C written "crc<hex>", or the plain "<hex>" of
// FNV-1a over the same bytes, as a journal an earlier run left may hold it.
enum class SumForm { Fnv, Crc };
inline constexpr char CrcMark[] = "crc";
inline constexpr qsizetype CrcMarkSize = sizeof CrcMark - 1;
// "crc<hex>" of a CRC-32C appended to out.
void appendCrcField(QByteArray &out, quint32 crc);
// A checksum field in either form: plain hex digits after the mark (no sign, prefix or
// blank); false when it is neither.
bool readSumField(QByteArrayView field, quint32 *sum, SumForm *form);
// The checksum of data in the given form.
quint32 sumOf(SumForm form, const char *data, qsizetype size);
// A journal record's header field appended to out as text: a number in decimal, a
// checksum in lower-case hex. No temporary is made, as QByteArray::number would.
void appendDecimal(QByteArray &out, qint64 number);
void appendHex(QByteArray &out, quint32 number);

// Creates the folder that holds path; false with *error set when it cannot be made.
// *created, when given, gets the folders made for it, outermost first: each is a new
// name in the folder above it.
bool makeParent(const QString &path, QString *error, QStringList *created = nullptr);
// Asks the disk to keep what was written to fd (fdatasync); every device sync of the
// storage layer goes through these two, so they can be counted.
bool syncData(int fd);
// The same for the names in a folder (fsync of the folder): a new or renamed name is
// durable only after it.
bool syncFolder(const QString &folder);
// Has syncData() of the files fault names fail with the errno it returns (0: as the
// device says), as a flaky card or a thin device fails one sync (tests); nullptr ends it.
void setSyncFaultForTest(std::function<int(const QString &path)> fault);
// Device syncs asked for since the process started (tests and benchmarks).
quint64 syncCount();

// The calls above as a test sees them: what the storage layer asked of the disk, in
// order, from whichever thread asked. The recorder runs after the call has returned, on
// that thread, beside the calls of other threads (it keeps its own lock).
// Open is every openFile() (path: the file opened), whatever it was opened for.
enum class Call { SyncData, SyncFolder, Rename, Link, MakeTemp, JournalAppend, Unlink, MakeFolder, Open };
using CallRecorder = std::function<void(Call call, const QString &path)>;
// nullptr ends the recording.
void setCallRecorder(CallRecorder recorder);
// The calls of a rewrite that change names or make files, recorded as above (path: the
// name made or the target): rename(2) or renameat2(2) with flags, link(2), mkostemp(3).
// A journal's record of a rewrite is recorded by its writer (journalAppended()).
int renameFile(const char *from, const char *to, unsigned flags = 0);
int linkFile(const char *from, const char *to);
int makeTemp(char *pattern, int flags);
void journalAppended(const QByteArray &journal);
// unlink(2) of a file the layer removes (a removal, a journal that goes), recorded as above;
// makeParent() records each folder it makes.
int unlinkFile(const char *path);

// Looks at files (stat, fstat), writes, writes and reads at an offset made through the
// calls above since the process started (tests and benchmarks).
quint64 lookCount();
quint64 writeCount();
quint64 writeAtCount();
quint64 readAtCount();

} // namespace FileIo
