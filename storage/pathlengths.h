#pragma once

#include <QString>

#include <array>

// How many of the paths a keeper holds have each length (modulo 64): a path of a length
// none of them has is known not to be there without hashing it. The keeper counts each
// path it adds and each it lets go, once.
class PathLengths
{
public:
    void add(const QString &path) { ++m_count[slot(path)]; }
    void remove(const QString &path) { --m_count[slot(path)]; }
    void clear() { m_count.fill(0); }
    bool mayHold(const QString &path) const { return m_count[slot(path)] != 0; }

private:
    static std::size_t slot(const QString &path) { return std::size_t(path.size()) & 63; }
    std::array<quint32, 64> m_count{};
};
