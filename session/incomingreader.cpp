#include "session/incomingreader.h"

#include "core/cp1251.h"
#include "core/numbers.h"
#include "session/packetreader.h"

#include <QStringDecoder>

namespace IncomingReader {

namespace {

constexpr qint32 MessageTlv = 0x0002;
constexpr qint32 TextFragment = 0x0101;
constexpr quint16 CharsetUnicode = 2;
constexpr quint16 CharsetAscii = 0;
constexpr QByteArrayView Utf16BeMark("\xFE\xFF", 2);
constexpr QByteArrayView Utf16LeMark("\xFF\xFE", 2);
constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF", 3);

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<Message> parseMessage(QByteArrayView snacData)
{
    PacketReader reader(snacData);
    reader.skip(8); // message cookie
    reader.u16();   // message channel, not checked
    Message message;
    message.sender = reader.view(reader.u8());
    reader.u16(); // warning level
    reader.u16(); // count of user-information TLVs: they are read with the rest
    if (reader.failed())
        return std::nullopt;

    // User information and message TLVs form one list; a TLV cut short ends it.
    quint16 type = 0;
    QByteArrayView value;
    while (reader.nextTlv(&type, &value)) {
        if (type != MessageTlv)
            continue;
        PacketReader fragments(value);
        quint16 fragmentType = 0;
        QByteArrayView fragment;
        while (fragments.nextTlv(&fragmentType, &fragment)) {
            if (fragmentType != TextFragment)
                continue;
            PacketReader text(fragment);
            message.charset = text.u16();
            text.u16(); // character subset
            message.text = text.failed() ? QByteArrayView() : text.data().sliced(text.position());
        }
    }
    return message;
}

QString decodeText(QByteArrayView bytes, quint16 charset)
{
    // A byte-order mark some clients put in front is no part of the text: a command after
    // it must still be found. FF FE says the UTF-16 that follows is little-endian.
    if (charset == CharsetUnicode) {
        const bool littleEndian = bytes.startsWith(Utf16LeMark);
        if (littleEndian || bytes.startsWith(Utf16BeMark))
            bytes = bytes.sliced(Utf16BeMark.size());
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    // The UTF-8 mark may stand before text in any code page; the rest decides.
    if (bytes.startsWith(Utf8Mark))
        bytes = bytes.sliced(Utf8Mark.size());
    if (charset == CharsetAscii && !isAscii(bytes)) {
        if (const std::optional<QString> text = strictUtf8(bytes))
            return *text;
    }
    return Cp1251::decode(bytes);
}

bool isValidUin(QByteArrayView number)
{
    // A sender on the wire runs up to 15 digits; the files it names take as many.
    constexpr int MaxUinDigits = 15;
    return Numbers::isNumber(number, MaxUinDigits);
}

std::optional<QByteArray> userNumber(QByteArrayView snacData)
{
    PacketReader reader(snacData);
    const QByteArray number = reader.lenBytes8();
    if (reader.failed())
        return std::nullopt;
    return number;
}

} // namespace IncomingReader
