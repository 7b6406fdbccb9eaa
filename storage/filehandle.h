#pragma once

#include <QHash>
#include <QString>

#include <memory>

struct CachedFile;

// The freshness of the files handles name: a number per file that every change the
// storage layer learns of advances (the folder watch's news of it, the layer's own
// writes, what waits to be written to it). A handle that saw a number still there knows
// its file is as it was, without looking the path up.
class FreshnessBoard
{
public:
    // The number of path, shared with the handles that name it.
    std::shared_ptr<quint64> of(const QString &path);
    void advance(const QString &path)
    {
        if (!m_numbers.isEmpty())
            advanceOf(path);
    }
    void advanceAll();
    qsizetype size() const { return m_numbers.size(); }

private:
    void advanceOf(const QString &path);
    // Numbers no handle holds any more are let go.
    void prune();

    QHash<QString, std::shared_ptr<quint64>> m_numbers;
};

// A file read again and again (on every message), resolved once: its file-system path and
// what the storage layer last found there, good while the file's freshness stays the
// number it was. Reads through it (Storage::text(FileHandle &) and the like) cost no path
// look-up while the file is unchanged; a change the folder watch tells of (an operator's
// edit) is read at the next read, as with a path.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(QString path)
        : m_path(std::move(path))
    {}
    const QString &path() const { return m_path; }

    // What a reader saw of the file through this handle, to be told later, without a
    // look-up, whether the file is still that version (Storage::held(), stillHolds()).
    // Empty when the layer did not vouch for what it found (no watch, a change pending).
    struct Held
    {
        const quint64 *number = nullptr;
        quint64 seen = 0;
        quint64 storage = 0;
    };

private:
    friend class StorageCache;

    QString m_path;
    std::shared_ptr<quint64> m_freshness;
    quint64 m_storage = 0;         // the instance whose board gave m_freshness (its generation)
    quint64 m_seen = 0;            // the number the file had when m_entry was found; 0: nothing held
    CachedFile *m_entry = nullptr; // nullptr with m_seen set: no file there
};
