#include "core/linetexts.h"

#include <algorithm>

namespace LineTexts {

bool isOneLine(QStringView text)
{
    // One pass: every message's line comes through here, often more than once.
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u <= u'\r' && (u == u'\r' || u == u'\n' || u == 0);
    });
}

QString joinBreaks(const QString &text, QStringView between)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += between;
        } else if (c == QChar(0)) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString oneLine(const QString &text)
{
    if (isOneLine(text))
        return text;
    return joinBreaks(text, u" ");
}

QString entryLines(const QString &text)
{
    if (isOneLine(text))
        return text;
    return joinBreaks(text, u"\r\n ");
}

QStringList entries(const QString &text)
{
    QStringList result;
    bool open = false; // the last entry may take continuations
    for (const QStringView line : splitLineViews(text)) {
        if (line.isEmpty()) {
            open = false;
            continue;
        }
        if (open && isContinuation(line)) {
            result.last() += QLatin1String("\r\n");
            result.last() += line;
            continue;
        }
        result.append(line.toString());
        open = true;
    }
    return result;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    for (const QStringView line : splitLineViews(text))
        lines.append(line.size() == text.size() ? text : line.toString()); // a lone line is shared
    return lines;
}

QList<QStringView> splitLineViews(QStringView text)
{
    // The next CR and the next LF are each looked for with the library's vector search,
    // and looked for again only once passed, so a line of megabytes is walked at memory
    // speed and a file of short lines still once.
    QList<QStringView> lines;
    const qsizetype size = text.size();
    qsizetype nextCr = text.indexOf(QLatin1Char('\r'));
    qsizetype nextLf = text.indexOf(QLatin1Char('\n'));
    qsizetype start = 0;
    while (nextCr >= 0 || nextLf >= 0) {
        const bool cr = nextCr >= 0 && (nextLf < 0 || nextCr < nextLf);
        const qsizetype at = cr ? nextCr : nextLf;
        lines.append(text.sliced(start, at - start));
        start = at + 1;
        if (cr && nextLf == start)
            ++start; // CR LF
        if (nextCr >= 0 && nextCr < start)
            nextCr = text.indexOf(QLatin1Char('\r'), start);
        if (nextLf >= 0 && nextLf < start)
            nextLf = text.indexOf(QLatin1Char('\n'), start);
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

qsizetype find(QStringView text, QStringView needle, qsizetype from)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const QChar head = needle.front();
    const QStringView tail = needle.sliced(1);
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = text.indexOf(head, from); at >= 0 && at <= last; at = text.indexOf(head, at + 1)) {
        if (text.sliced(at + 1, tail.size()) == tail)
            return at;
    }
    return -1;
}

} // namespace LineTexts
