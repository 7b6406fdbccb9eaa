#pragma once

#include "storage/syncround.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The journal of the records the background tick writes to files under one folder (the
// program folder: the day's per-user records, the hex log, the day's request counter,
// the activity list): each second's appends and patches are framed into
// "<folder>/.appends.journal" and that one file is synced, instead of each file written.
// The files themselves are synced at a checkpoint, once their records are at least
// RecordsPerFileSync a file held (a file's sync is paid for by many of its records,
// however many users wrote) and have waited MaxHeldTicks ticks or the bot falls quiet
// (a tick brings no record); else once the journal reaches MaxJournalBytes, and at the
// exit. After it the journal is emptied (removed when nothing more waits): it exists only
// while records wait for their files' syncs. Records held wait for no tick of their own,
// and no second checkpoint starts while one waits for its round. A record is one of
//   "+" <offset> " " <name length> " " <bytes length> " " <checksum, hex> LF <name> <bytes>
//   "*" <offset> " " <name length> " " <bytes length> " " <checksum, hex> LF <name> <old> <new>
//   "-" <name length> " " <checksum, hex> LF <name>
//   "@" <device> " " <inode> " " <name length> " " <checksum, hex> LF <name>
//   "#" <length> " " <checksum, hex> LF <boot id>
// (name: the file's path under the folder, "/" between folders; offset: where the bytes
// were appended, or where a patch put new bytes over old ones of the same length; "-":
// the layer rewrote or removed the file, so no earlier record of it stands; "@": the
// file the later records of the name were written to; "#", first: the boot of the
// machine the journal was written in). A record cut by a power loss is recognised and
// dropped with everything after it. A journal found at the start is taken in: after a
// run killed in the same boot the page cache kept every write, so the files are synced as
// they are, whatever the operator did to them since; after the machine went down, a
// record is put back only into the very file it was written to (same device and inode),
// at its offset, when the file is still at least that long, was not changed after the
// journal's last record, and holds there a part of the record or zeros (a patch only
// where its old bytes are still there). Then the journal is removed.
class AppendJournal
{
public:
    static constexpr char FileName[] = ".appends.journal";
    static constexpr int MaxHeldTicks = 30;
    static constexpr qint64 RecordsPerFileSync = 20;
    static constexpr qint64 MaxJournalBytes = 32 * 1024 * 1024;
    // A larger write (a burst's batch of the hex log) is synced on its own: written twice
    // it would cost more than its sync saves.
    static constexpr qint64 MaxRecordBytes = 64 * 1024;

    static QString pathIn(const QString &folder);
    static QByteArray frame(const QByteArray &name, qint64 offset, const QByteArray &bytes);
    // The same records framed onto the end of out (a journal's records waiting for the tick).
    static void frameInto(QByteArray &out, const QByteArray &name, qint64 offset, QByteArrayView bytes);
    static void patchFrameInto(QByteArray &out, const QByteArray &name, qint64 offset, QByteArrayView old,
                               QByteArrayView bytes);
    static QByteArray patchFrame(const QByteArray &name, qint64 offset, const QByteArray &old,
                                 const QByteArray &bytes);
    static QByteArray dropFrame(const QByteArray &name);
    static QByteArray identityFrame(const QByteArray &name, quint64 device, quint64 inode);
    static QByteArray bootFrame(const QByteArray &bootId);
    // This boot of the machine (/proc/sys/kernel/random/boot_id); empty when unknown.
    static QByteArray bootId();
    // Makes bootId() say id (empty: the machine's own again), for a test that plays a
    // machine that went down.
    static void setBootIdForTest(const QByteArray &id);
    struct Record
    {
        char kind = '+';    // see above
        quint64 device = 0; // "@"
        quint64 inode = 0;
        QByteArray name;    // "#": the boot id
        qint64 offset = -1; // -1: the file's earlier records no longer stand
        QByteArray bytes;
        std::optional<QByteArray> old; // a patch: the bytes it wrote over
    };
    // The valid records, in order.
    static QList<Record> parse(const QByteArray &bytes);
    struct Replayed
    {
        int restored = 0;  // records put back in their files
        QStringList files; // paths written to
        QString failure;   // empty: the journal was taken in whole and removed
    };
    // Replays the journal in folder, if there is one (see above), syncs the files it names,
    // then removes it.
    static Replayed replay(const QString &folder);

    explicit AppendJournal(QString folder);
    ~AppendJournal();
    AppendJournal(const AppendJournal &) = delete;
    AppendJournal &operator=(const AppendJournal &) = delete;

    const QString &folder() const { return m_folder; }
    // The tick wrote record (framed) to fileName (under this folder), whose descriptor the
    // layer keeps: the journal makes it durable now, the file's own sync waits for a
    // checkpoint. created: the write made the file (its name is synced then too).
    void add(QStringView fileName, const QByteArray &record, const SharedFd &fd, quint64 device,
             quint64 inode, bool created);
    // The same, the record framed by frame straight onto the records waiting.
    void add(QStringView fileName, const std::function<void(QByteArray &pending)> &frame, const SharedFd &fd,
             quint64 device, quint64 inode, bool created);
    // The layer rewrites or removes fileName: its records must not come back onto what
    // takes its place. Written at once, before the rename or removal. false: failure says
    // why (the files are synced at the next tick instead).
    bool drop(QStringView fileName, QString *failure);
    // The tick: the records since the last one written to the journal and the journal
    // added to round, or at a checkpoint every file held added instead. false: the
    // journal could not be written (failure says why); the files went to round.
    bool tick(SyncRound &round, QString *failure);
    // Everything held goes to round now (the exit); the journal is removed after it.
    void checkpoint(SyncRound &round);
    void afterRound(bool synced);
    // Records to write or files to sync: a tick is wanted.
    bool waits() const { return !m_pending.isEmpty() || m_unsynced || m_forceCheckpoint; }
    // A checkpoint's files wait for their round (its end is afterRound()).
    bool checkpointWaits() const { return m_checkpointAt >= 0; }
    // Nothing held, nothing open: the owner may let it go.
    bool idle() const
    {
        return !waits() && m_fd < 0 && m_held.isEmpty() && m_inRound.isEmpty() && m_droppedInRound.isEmpty();
    }

private:
    // An append's ('+') or a patch's ('*') record; old is empty for an append.
    static QByteArray written(char kind, const QByteArray &name, qint64 offset, const QByteArray &old,
                              const QByteArray &bytes);
    static void writtenInto(QByteArray &out, char kind, const QByteArray &name, qint64 offset,
                            QByteArrayView old, QByteArrayView bytes);
    struct Held
    {
        SharedFd fd;
        quint64 device = 0;
        quint64 inode = 0;
        QString fileName;
        bool created = false;
        bool dropped = false; // its records no longer stand: its descriptor is still synced
    };
    bool open(QString *failure);
    bool write(const QByteArray &bytes, QString *failure);
    void toRound(SyncRound &round);
    void droppedToRound(SyncRound &round);
    void closeAndRemove();
    // m_pending emptied once written, its room kept for the next tick's records.
    void emptyPending();
    static constexpr qsizetype KeptPendingBytes = 256 * 1024;

    QString m_folder;
    QString m_path;
    int m_fd = -1;
    SharedFd m_shared; // owns m_fd
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    bool m_created = false;  // its name is new: the round syncs the folder
    QStringList m_newNames;  // files the records made: their names are synced with the journal
    QByteArray m_pending;    // framed, not written yet
    bool m_unsynced = false; // written outside a tick (a drop): the next tick's round syncs it
    QHash<std::pair<quint64, quint64>, Held> m_held;
    // Files whose identity the journal holds (see "@").
    QSet<std::pair<quint64, quint64>> m_identified;
    QList<Held> m_inRound;
    QList<Held> m_droppedInRound; // dropped files synced by the round under way
    bool m_droppedHeld = false;   // m_held may hold dropped files
    int m_heldTicks = 0;
    qint64 m_recordsHeld = 0; // records since the last checkpoint
    bool m_forceCheckpoint = false;
    bool m_removeAfterRound = false;
    qint64 m_checkpointAt = -1; // the journal's size when the round took its files
};
