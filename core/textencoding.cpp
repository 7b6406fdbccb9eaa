#include "core/textencoding.h"

#include "core/cp1251.h"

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
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        quint32 code = 0;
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
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        multiByte = true;
        i += extra + 1;
    }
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
    if (!text.contains(QLatin1Char('\r')) && text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        changed = true;
    }
    if (converted)
        *converted = changed;
    return text;
}

} // namespace TextEncoding
