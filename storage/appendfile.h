#pragma once

#include "core/textencoding.h"
#include "storage/filestamp.h"
#include "storage/syncround.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A file opened for an append that lands whole or not at all: after a short write (a
// full disk, the file-size limit) rollBack() cuts it back to its length at open().
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Opens path to append, creating it (and its folder); a symbolic link is followed.
    // A file we may only write is opened so. false sets *reason.
    bool open(const QString &path, bool ownerOnly, QString *reason);
    // Takes over fd, kept open for path since an earlier append (see OpenAppends): false,
    // with fd let go, when the file it names is no longer there under any name (replaced
    // or removed), so path must be opened anew. Only a descriptor open() opened for
    // reading too (canRead()) is kept. known: the file's stamp as the last write left it,
    // while the folder watch vouches that nothing else changed it: no look then.
    bool adopt(const QString &path, SharedFd fd, const FileStamp *known = nullptr);
    bool viaLink() const { return m_viaLink; }
    // The descriptor, open until close() or rollBack().
    int handle() const { return m_fd; }
    // open() made the file, and the folders listed (outermost first) for it: names new
    // in their folders.
    bool created() const { return m_created; }
    const QStringList &newFolders() const { return m_newFolders; }
    bool canRead() const { return m_canRead; }
    // The file as open() found it.
    const FileStamp &before() const { return m_before; }

    // How the file ends and what encoding it is in, read from it.
    char lastByte() const;
    FileEncoding sniffEncoding() const;

    // false: errno is in writeError(); nothing more should be written.
    bool write(const QByteArray &bytes);
    int writeError() const { return m_writeError; }
    // Cuts the file back to its length at open() and closes it.
    void rollBack();
    // Closes the file; *after is its stamp after the append when it could be taken. A
    // failed close cuts the file back and sets *reason.
    bool close(std::optional<FileStamp> *after, QString *reason);
    // Hands the descriptor over to be kept open (*after as for close()); the file is the
    // caller's to let go.
    SharedFd release(std::optional<FileStamp> *after);
    // The same without a look: its caller knows what the file is now.
    SharedFd releaseUnlooked();

private:
    QByteArray m_native;
    int m_fd = -1;
    SharedFd m_shared; // m_fd's, when adopted
    bool m_viaLink = false;
    bool m_canRead = true;
    bool m_created = false;
    QStringList m_newFolders;
    FileStamp m_before;
    bool m_unlooked = false; // m_before as the last write left it, not looked at
    qint64 m_written = 0;
    int m_writeError = 0;
};
