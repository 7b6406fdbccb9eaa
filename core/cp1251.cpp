/*
 * Converts between Windows-1251 bytes and UTF-16 text one byte per character: bytes below 0x80
 * keep their value, the upper half is looked up in a 128-entry table, and the reverse direction
 * answers ASCII and U+0410..U+044F by arithmetic before scanning the table. The encoders write '?'
 * for what the code page lacks and never write more bytes than the text has UTF-16 units, which
 * lets encode() size its buffer from the text and trim it afterwards; encodedSize() predicts that
 * trimmed length and canEncode() tells whether any '?' would be a substitute.
 */
#include "core/cp1251.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace {

// 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98 (0x98 undefined)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

} // namespace

namespace Cp1251 {

QChar toChar(quint8 byte)
{
    if (byte < 0x80)
        return QChar(char16_t(byte));
    // The high byte indexes the table from its start: 0x80 reads entry 0, 0xC0 reads entry 64.
    return QChar(kHighHalf[byte - 0x80]);
}

std::optional<quint8> toByte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return quint8(u);
    if (u >= 0x0410 && u <= 0x044F)
        return quint8(u - 0x0410 + 0xC0);
    // Only the entries for bytes 0x80..0xBF are scanned; a byte from 0xC0 up comes back only
    // through the range above, e.g. U+0410 gives 0x0410 - 0x0410 + 0xC0 = 0xC0.
    for (int i = 0; i < 0x40; ++i) {
        if (kHighHalf[i] == u)
            return quint8(0x80 + i);
    }
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = toChar(quint8(bytes[i]));
    return text;
}

qsizetype encodeInto(QStringView text, char *out)
{
    const char16_t *const in = text.utf16();
    const qsizetype size = text.size();
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < size) {
        // Most of a line is digits, Latin and punctuation: four such characters at a time.
        while (i + 4 <= size) {
            quint64 four;
            // memcpy reads four UTF-16 units with no alignment requirement; taken as
            // little-endian, the first character lands in the low 16 bits on any host.
            std::memcpy(&four, in + i, sizeof four);
            four = qFromLittleEndian(four);
            // The mask keeps bits 7..15 of each unit, so the word is zero only when all four are
            // below 0x80: "ab12" is 0x0032003100620061, the test passes, and each shift below
            // takes one unit's low byte.
            if (four & 0xFF80'FF80'FF80'FF80ULL)
                break;
            out[n] = char(four);
            out[n + 1] = char(four >> 16);
            out[n + 2] = char(four >> 32);
            out[n + 3] = char(four >> 48);
            n += 4;
            i += 4;
        }
        if (i == size)
            break;
        const char16_t u = in[i];
        if (u < 0x80) {
            out[n++] = char(u);
        } else if (u >= 0x0410 && u <= 0x044F) { // the Russian alphabet, without the table
            out[n++] = char(u - 0x0410 + 0xC0);
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            out[n++] = '?';
            ++i;
        } else {
            const auto byte = toByte(QChar(u));
            out[n++] = byte ? char(*byte) : '?';
        }
        ++i;
    }
    return n;
}

qsizetype encodedSize(QStringView text)
{
    qsizetype n = text.size();
    // Each high surrogate followed by a low one counts once, as encodeInto() writes it: "a" plus
    // one pair is 3 units and 2 bytes.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    }
    return n;
}

QByteArray encode(QStringView text)
{
    // Written in place: a text may be megabytes.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    // encodeInto() writes at most text.size() bytes, so the buffer cannot overrun and only shrinks
    // here when pairs were joined.
    bytes.truncate(encodeInto(text, bytes.data()));
    return bytes;
}

bool canEncode(QStringView text)
{
    for (const QChar c : text) {
        // Latin letters and the Russian alphabet without a look at the table.
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0x0410 && u <= 0x044F))
            continue;
        // Everything outside the two ranges, surrogates included, goes to toByte(); a nullopt
        // means encode() would write '?'.
        if (!toByte(c))
            return false;
    }
    return true;
}

} // namespace Cp1251
