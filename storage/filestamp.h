#pragma once

#include <QString>

#include <optional>

struct stat;

// What identifies one version of a file on disk.
struct FileStamp
{
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp &) const = default;

    // The stamp of a regular file; nullopt when there is none.
    static std::optional<FileStamp> of(const QString &path);
    static FileStamp fromStat(const struct stat &st);
    // The stamp of the file base names after the layer's own write left it size bytes
    // long, given without a look: told apart from every stat's (negative times) and from
    // every other such stamp. It stands for the file only while the folder watch vouches
    // that nothing else wrote it; held against the disk it is looked at first.
    static FileStamp own(const FileStamp &base, qint64 size);
    bool isOwn() const { return mtimeNs < 0 && ctimeNs < 0; }
    // True when the file changed so recently that a second change within the same
    // timestamp tick could leave the stamp as it is: such a stamp proves nothing yet.
    // An own stamp proves nothing by itself either.
    bool isRecent() const;
};
