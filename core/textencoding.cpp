/*
 * Detects whether file bytes are UTF-8 (with or without a BOM) or Windows-1251, decodes them to
 * text and encodes text back. decode() and encodeForRewrite() handle a whole file at once.
 * splitKeeping() and joinKeeping() work line by line: each decoded line is paired with its raw
 * bytes, so that joinKeeping() writes unchanged lines back byte for byte and encodes only new
 * ones. Every path picks the encoding through of(), which checks the BOM first and then runs the
 * strict UTF-8 scan.
 */
#include "core/textencoding.h"

#include "core/cp1251.h"
#include "core/linetexts.h"

#include <QHash>

#include <cstring>

namespace TextEncoding {

// Russian text in Windows-1251 almost never passes: its small letters are lead bytes
// of three-byte sequences that would need two continuation bytes after them.
bool isMultiByteUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    bool multiByte = false;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, most of a list file, eight bytes at a time.
        for (quint64 word = 0; i + 8 <= n; i += 8) {
            // memcpy reads the eight bytes without an unaligned or type-punned load; the mask
            // tests the top bit of every byte at once, whatever the byte order.
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        quint32 code = 0;
        // 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 and above would pass
        // U+10FFFF, so those and stray continuation bytes fail in the else branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // Bytes i+1 through i+extra must lie inside the buffer; e.g. n = 5, i = 3, extra = 2 gives
        // 5 >= 5, a sequence cut off at the end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // E.g. E0 80 80 decodes to 0, an overlong form, and fails.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        multiByte = true;
        i += extra + 1;
    }
    // Pure ASCII gives false, so of() treats an all-ASCII file as Windows-1251, whose bytes read
    // the same.
    return multiByte;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

FileEncoding of(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return FileEncoding::Utf8Bom;
    return isMultiByteUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Cp1251;
}

QByteArray encodeForRewrite(const QString &text, FileEncoding encoding)
{
    if (encoding == FileEncoding::Cp1251 || Cp1251::canEncode(text))
        return Cp1251::encode(text);
    if (encoding == FileEncoding::Utf8Bom)
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

QString decode(const QByteArray &bytes, bool *converted)
{
    bool changed = false;
    QString text;
    switch (of(bytes)) {
    case FileEncoding::Utf8Bom:
        // The three BOM bytes are skipped so they do not become a U+FEFF character.
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        changed = true;
        break;
    case FileEncoding::Utf8:
        text = QString::fromUtf8(bytes);
        changed = true;
        break;
    case FileEncoding::Cp1251:
        text = Cp1251::decode(bytes);
        break;
    }
    // Only a file with no CR at all is converted; e.g. "a\nb" becomes "a\r\nb", while mixed
    // endings are left as read.
    if (!text.contains(QLatin1Char('\r')) && text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        changed = true;
    }
    if (converted)
        *converted = changed;
    return text;
}

bool isWide(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // A CR LF of UTF-16, either byte order; a NUL in 1251 text never stands so.
    return bytes.contains(QByteArrayView("\r\0\n\0", 4)) || bytes.contains(QByteArrayView("\0\r\0\n", 4));
}

namespace {

QString decodeLine(QByteArrayView line, FileEncoding encoding)
{
    return encoding == FileEncoding::Cp1251 ? Cp1251::decode(line) : QString::fromUtf8(line);
}

QByteArray encodeLine(const QString &line, FileEncoding encoding)
{
    return encoding == FileEncoding::Cp1251 ? Cp1251::encode(line) : line.toUtf8();
}

} // namespace

KeptLines splitKeeping(const QByteArray &bytes)
{
    KeptLines kept;
    kept.encoding = of(bytes);
    kept.writable = !isWide(bytes);
    // A file with no line end at all keeps the CR LF default.
    if (bytes.contains('\n') && !bytes.contains('\r'))
        kept.lineEnd = "\n";
    const qsizetype size = bytes.size();
    qsizetype start = kept.encoding == FileEncoding::Utf8Bom ? 3 : 0;
    const auto take = [&](qsizetype end) {
        const QByteArrayView line(bytes.constData() + start, end - start);
        kept.bytes.append(line.toByteArray());
        kept.texts.append(decodeLine(line, kept.encoding));
    };
    for (qsizetype i = start; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        take(i);
        // A CR followed directly by LF is one line end; "a\r\rb" yields a, an empty line, then b.
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        take(size);
    // Empty input gives false; a BOM alone gives true with no lines.
    kept.ended = start == size && size > 0;
    return kept;
}

QByteArray joinKeeping(const KeptLines &read, const QStringList &lines)
{
    // Each text read -> its lines, in file order; the next of them is taken first.
    QHash<QString, QList<qsizetype>> byText;
    byText.reserve(read.texts.size());
    for (qsizetype n = read.texts.size() - 1; n >= 0; --n)
        byText[read.texts.at(n)].append(n);
    QByteArray out;
    if (read.encoding == FileEncoding::Utf8Bom)
        out += "\xEF\xBB\xBF";
    // No lines still writes one line end, the single empty line.
    if (lines.isEmpty())
        return out + read.lineEnd;
    for (const QString &line : lines) {
        auto it = byText.find(line);
        if (it != byText.end() && !it->isEmpty()) {
            out += read.bytes.at(it->takeLast());
        } else {
            // A new line brings no line end of its own, nor a NUL.
            out += encodeLine(LineTexts::oneLine(line), read.encoding);
        }
        out += read.lineEnd;
    }
    return out;
}

} // namespace TextEncoding
