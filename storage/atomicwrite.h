#pragma once

#include "storage/filestamp.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SyncRound;

// A rewrite that leaves either the old file or the whole new one: the bytes go to a new
// file beside path, which then takes path's place.
namespace AtomicWrite {

enum class Outcome { Written, Failed, Stale };

// ownerOnly: the new file is owner-only before any byte is in it, and so is path after.
// stillCurrent, when given, is asked once the new file is synced, just before it takes
// path's place; false leaves path as it is (Stale). *written: the new file's stamp when
// it could be taken (its inode tells it from whatever is at path later). Failed sets
// *reason.
// later, when given, takes the sync of the new file (see NewFile::commit()).
Outcome write(const QString &path, const QByteArray &bytes, bool ownerOnly,
              const std::function<bool()> &stillCurrent, std::optional<FileStamp> *written, QString *reason,
              SyncRound *later = nullptr);

// The same for bytes made from the version `from` of path (nullopt: there was no file),
// while another program (an operator's editor, a shell's >>) may change it at any time:
// Stale, with path as the other program left it, when the file there is another version
// just before the new one takes its place, or when the file it replaced turns out to have
// changed since the read after all (an append through a descriptor opened earlier, an
// editor's rename in between). The caller reads again and makes its bytes anew.
// *replaced, when given, takes an open descriptor of the file the new one replaced (-1 when
// none) for the caller to close: a writer that opened it before the rename and writes only
// after the last look writes there, where the caller can still find his bytes past
// from's size. With lateFrom, Stale may hand over the new file instead, which stood in the
// name's place for a moment (a writer may have opened it then): his bytes are those past
// *lateFrom.
Outcome writeFrom(const QString &path, const QByteArray &bytes, bool ownerOnly,
                  const std::optional<FileStamp> &from, std::optional<FileStamp> *written, QString *reason,
                  int *replaced = nullptr, SyncRound *later = nullptr, qint64 *lateFrom = nullptr);

// Whether the file of st is the version a rewrite not yet durable replaced, kept in the
// bot's own folder: its one name there is no name of its own.
bool isKeptVersion(quint64 device, quint64 inode);

// A new file being written beside path (a symbolic link is followed, as a rewrite replaces
// the file it names), put in path's place by commit(); destroyed uncommitted, it goes.
class NewFile
{
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Owner-only, else with the permissions of the file there (the default of a new one).
    bool open(const QString &path, bool ownerOnly, QString *reason);
    // Writes the bytes, buffered, and takes them into the new file's hash (see
    // RewriteJournal). false: file() tells why.
    bool write(QByteArrayView bytes);
    // What write() writes through (for its error); handle() is its descriptor.
    QFile &file() { return m_file; }
    int handle() const { return m_fd; }
    void cancel();
    // Hands what is buffered to the kernel and closes the buffer; the descriptor stays
    // open, for a sync that covers many files at once.
    bool finishWriting(QString *reason);
    // The new file's bytes are on the disk already (a sync of its file system after
    // finishWriting()): commit() does not sync it again.
    void markSynced() { m_synced = true; }
    bool isSynced() const { return m_synced; }
    // Flushes and syncs the new file (unless markSynced()), then puts it in path's place: unchecked when from
    // is nullptr, else as writeFrom() says. *written as write() says.
    // With later, the new file takes path's place at once and its sync joins that round
    // instead of running here: until the round has made its data durable, the version it
    // replaced keeps a second name in the bot's own folder and the rewrite is recorded in
    // its journal (RewriteJournal), so that the next start can put that version back should
    // a crash cut the new one. Where no such name can be made (a file outside the program
    // folder, a file system without hard links) the new file is synced here after all. Readers on the disk
    // see the new file as soon as this returns; the round's continuation says it is durable.
    Outcome commit(const std::optional<FileStamp> *from, std::optional<FileStamp> *written, QString *reason,
                   const std::function<bool()> &stillCurrent = nullptr, int *replaced = nullptr,
                   SyncRound *later = nullptr, qint64 *lateFrom = nullptr);

private:
    // keep: makes the version there a second name, for a rename before the new file is
    // synced; false when it cannot (the new file is synced first then).
    Outcome put(const std::optional<FileStamp> *from, std::optional<FileStamp> *written, QString *reason,
                const std::function<bool()> &stillCurrent, int *replaced, const std::function<bool()> &keep,
                qint64 *lateFrom);

    QByteArray m_target; // the file that is replaced
    QByteArray m_temp;   // the new file's name until it takes the target's place
    QByteArray m_folder; // the bot's own folder for it (RewriteJournal), or empty
    quint32 m_hash = 0;  // of what write() wrote
    qint64 m_hashed = 0;
    int m_fd = -1;
    bool m_synced = false;
    QFile m_file;
};

} // namespace AtomicWrite
