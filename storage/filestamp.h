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
    // True when the file changed so recently that a second change within the same
    // timestamp tick could leave the stamp as it is: such a stamp proves nothing yet.
    bool isRecent() const;
};
