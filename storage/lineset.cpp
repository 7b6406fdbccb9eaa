/*
 * The set is cached per path and storage generation and refilled only when the storage's known
 * stamp for the file differs from the one it was read at.
 */
#include "storage/lineset.h"

bool LineSet::contains(const TextFile::Absolute &file, const QString &line)
{
    Storage &storage = Storage::instance();
    if (file.path != m_path || storage.generation() != m_generation) {
        *this = LineSet(m_stopAtEmpty);
        m_path = file.path;
        m_generation = storage.generation();
    }
    const std::optional<Storage::Stamp> now = storage.knownStamp(m_path);
    if (!m_loaded || now != m_stamp) {
        m_lines.clear();
        m_stopped = false;
        const QStringList lines = TextFile::readLines(file);
        for (const QString &each : lines) {
            if (m_stopAtEmpty && each.isEmpty()) {
                m_stopped = true;
                break;
            }
            m_lines.insert(each);
        }
        m_stamp = now;
        // A stamp of this very moment could hide a second change: read next time too.
        m_loaded = !now || !Storage::isRecent(*now) || storage.isWatched(m_path);
    }
    return m_lines.contains(line);
}

void LineSet::added(const QString &line)
{
    // After an empty line stopped the read, an appended line lies beyond it and does not count.
    if (!m_stopped)
        m_lines.insert(line);
    Storage &storage = Storage::instance();
    // The program's own write is taken as read, so the next contains() does not reread the file.
    m_stamp = storage.knownStamp(m_path);
    m_loaded = m_stamp && (!Storage::isRecent(*m_stamp) || storage.isWatched(m_path));
}
