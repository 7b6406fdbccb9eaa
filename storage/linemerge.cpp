#include "storage/linemerge.h"

#include <QList>

#include <algorithm>

namespace {

// Lines with their ends ("\r\n", "\n" or none for the last).
QList<QByteArrayView> linesOf(const QByteArray &bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        lines.append(QByteArrayView(bytes).sliced(start, next - start));
        start = next;
    }
    return lines;
}

// The same line whatever its end.
QByteArrayView text(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

bool same(QByteArrayView a, QByteArrayView b)
{
    return text(a) == text(b);
}

void appendLine(QByteArray &out, QByteArrayView line)
{
    if (!out.isEmpty() && !out.endsWith('\n'))
        out.append("\r\n");
    out.append(line.data(), line.size());
}

} // namespace

namespace LineMerge {

std::optional<QByteArray> apply(const QByteArray &base, const QByteArray &mine, const QByteArray &theirs)
{
    if (base == mine)
        return theirs;
    if (base == theirs)
        return mine;
    const QList<QByteArrayView> b = linesOf(base);
    const QList<QByteArrayView> m = linesOf(mine);
    const QList<QByteArrayView> t = linesOf(theirs);
    qsizetype prefix = 0;
    while (prefix < b.size() && prefix < m.size() && b[prefix] == m[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < b.size() - prefix && suffix < m.size() - prefix &&
           b[b.size() - 1 - suffix] == m[m.size() - 1 - suffix])
        ++suffix;
    const QList<QByteArrayView> removed = b.mid(prefix, b.size() - prefix - suffix);
    const QList<QByteArrayView> added = m.mid(prefix, m.size() - prefix - suffix);
    const auto matchesAt = [&](qsizetype at) {
        if (at + removed.size() > t.size())
            return false;
        for (qsizetype i = 0; i < removed.size(); ++i) {
            if (!same(t[at + i], removed[i]))
                return false;
        }
        return true;
    };
    // How well the lines around a place agree with the change's context.
    const auto contextAt = [&](qsizetype at) {
        int score = 0;
        if (prefix == 0 ? at == 0 : at > 0 && same(t[at - 1], b[prefix - 1]))
            ++score;
        const qsizetype after = at + removed.size();
        if (suffix == 0 ? after == t.size() : after < t.size() && same(t[after], b[b.size() - suffix]))
            ++score;
        return score;
    };
    qsizetype place = -1;
    if (removed.isEmpty() && suffix == 0) {
        place = t.size(); // added at the end: after whatever theirs added there
    } else {
        int best = -1;
        qsizetype bestDistance = 0;
        for (qsizetype at = 0; at + removed.size() <= t.size(); ++at) {
            if (!matchesAt(at))
                continue;
            const int score = contextAt(at);
            if (removed.isEmpty() && score == 0)
                continue; // an insertion needs a line of its context to go by
            const qsizetype distance = std::abs(at - prefix);
            if (score > best || (score == best && distance < bestDistance)) {
                best = score;
                bestDistance = distance;
                place = at;
            }
        }
        if (place < 0 && removed.isEmpty()) {
            // Neither neighbour is there any more: at the end.
            place = t.size();
        } else if (place < 0) {
            // The lines it replaced are gone: a removal the other program made too stands;
            // anything else is his to decide.
            if (added.isEmpty())
                return theirs;
            return std::nullopt;
        }
    }
    QByteArray merged;
    merged.reserve(theirs.size() + mine.size() - base.size() + 2);
    for (qsizetype i = 0; i < place; ++i)
        appendLine(merged, t[i]);
    for (const QByteArrayView line : added)
        appendLine(merged, line);
    for (qsizetype i = place + removed.size(); i < t.size(); ++i)
        appendLine(merged, t[i]);
    return merged;
}

} // namespace LineMerge
