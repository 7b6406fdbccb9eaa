/*
 * Keeps one shared counter per path, starting at 1, and advances counters in place, so every
 * holder of a path's pointer sees each change without a look-up.
 */
#include "storage/filehandle.h"

std::shared_ptr<quint64> FreshnessBoard::of(const QString &path)
{
    auto it = m_numbers.find(path);
    if (it != m_numbers.end())
        return it.value();
    // Handles of files named by user text (a sender's files) come and go.
    constexpr qsizetype PruneAt = 1024;
    if (m_numbers.size() >= PruneAt)
        prune();
    return m_numbers.insert(path, std::make_shared<quint64>(1)).value();
}

void FreshnessBoard::advanceOf(const QString &path)
{
    if (auto it = m_numbers.constFind(path); it != m_numbers.cend())
        ++*it.value();
}

void FreshnessBoard::advanceAll()
{
    for (const std::shared_ptr<quint64> &number : std::as_const(m_numbers))
        ++*number;
}

void FreshnessBoard::prune()
{
    // A use count of 1 means only this table holds the number.
    m_numbers.removeIf([](const auto &it) { return it.value().use_count() == 1; });
}
