#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the layer knows of the rewrites it put in place before their data was durable,
// kept in a folder of the bot's own inside the program folder (FolderName), never as
// names beside the operator's files:
//   new/      the new files of rewrites and folds while they are written;
//   kept/     a second name of each version a rewrite replaced, until the new one is
//             durable;
//   rewrites.journal  one line per such rewrite, written before its rename:
//     "+" <target, hex> <kept name or "-"> <new file: device inode size mtime hash>
//         <replaced: device inode size mtime, or "-"> <checksum, hex>
//     "-" <target, hex> <checksum, hex>   (the new version is durable: nothing to undo)
// A line cut by a power loss fails its checksum and is dropped. The start (recover())
// acts only on what a line proves: the target's name still leads to the very file the
// bot wrote, unchanged since. A whole one stays; a cut one (a power cut before its data
// reached the disk) gives way to the kept version, or goes when there was none. Anything
// else is the operator's: left as it is. The folder itself is the bot's: what is in new/
// and kept/ goes once the journal is taken in.
namespace RewriteJournal {

inline constexpr char FolderName[] = ".korvane";
inline constexpr char FileName[] = "rewrites.journal";

// One version of a file as the journal names it.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint32 hash = 0; // of the bytes, for a version the bot wrote
};

// A hash of a file's bytes (FNV-1a), continued from seed.
quint32 hash(const char *data, qsizetype size, quint32 seed = 2166136261u);
// The same for an open file, read through from its start; nullopt when it cannot be read.
std::optional<quint32> hashOf(int fd, qint64 size);

// The bot's folder for a rewrite of target (a native path): the one in the program folder
// when target lies under it, on the same file system and the folder can be made; else
// empty (the rewrite then syncs its new file before the rename instead).
QByteArray folderFor(const QByteArray &target);

// Records, before the rename, that target's name is about to lead to `written`; kept: the
// name under kept/ of what it replaced (empty: no file was there), old its identity.
// false: nothing could be recorded (the caller syncs first instead).
bool recordRewrite(const QByteArray &folder, const QByteArray &target, const QByteArray &kept,
                   const Identity &written, const std::optional<Identity> &old);
// target's rewrites are durable or undone: nothing of them is left to undo.
void recordSettled(const QByteArray &folder, const QByteArray &target);

struct Recovered
{
    int putBack = 0; // kept versions renamed back over a cut rewrite
    int removed = 0; // files the bot made that were cut, removed
    int kept = 0;    // rewrites found whole: left in place
    int left = 0;    // names that lead elsewhere now: the operator's, left as they are
    QStringList touched;
};
// Takes in the journal of the bot's folder in root (the program folder) at start. Targets
// this process itself keeps a version of (isOwnTarget) are passed over (tests that start
// twice in one process).
Recovered recover(const QString &root);

} // namespace RewriteJournal
