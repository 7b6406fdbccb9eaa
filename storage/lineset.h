#pragma once

#include "storage/storage.h"
#include "storage/textfile.h"

#include <QSet>
#include <QString>

#include <optional>

// Whether a list file holds a whole line, kept in memory: the file is read again only
// when it changed on disk by another hand (an edit, a removal), so a lookup costs the
// same with any number of lines, where reading the list per message grows with it.
// stopAtEmpty: only the lines before the first empty line count.
class LineSet
{
public:
    explicit LineSet(bool stopAtEmpty = false)
        : m_stopAtEmpty(stopAtEmpty)
    {}

    bool contains(const TextFile::Absolute &file, const QString &line);
    // The program appended line to the file (after contains() said it was not there).
    void added(const QString &line);

private:
    bool m_stopAtEmpty = false;
    QString m_path;
    quint64 m_generation = 0;
    std::optional<Storage::Stamp> m_stamp;
    bool m_loaded = false;
    bool m_stopped = false;
    QSet<QString> m_lines;
};
