#include "session/messagesender.h"

#include "core/random.h"
#include "session/databytes.h"
#include "session/packetreader.h"

#include <algorithm>

namespace MessageSender {

namespace {

constexpr qsizetype MaxRecipient = 255;
constexpr qsizetype MaxText = 0xFFFF - 4; // the text fragment's length counts 4 more bytes
constexpr qsizetype MaxDataPart = 0xFFFF;
constexpr qsizetype FixedDataBytes = 42; // everything but the recipient and the text

} // namespace

QString refusal(qsizetype recipientBytes, qsizetype textBytes)
{
    if (recipientBytes > MaxRecipient)
        return QStringLiteral("recipient longer than 255 bytes");
    if (textBytes > MaxText)
        return QStringLiteral("text longer than 65531 bytes");
    if (FixedDataBytes + recipientBytes + textBytes > MaxDataPart)
        return QStringLiteral("message frame longer than 65535 bytes");
    return {};
}

Payload messagePayload(QByteArrayView cookie, QByteArrayView toUin, QByteArrayView text)
{
    if (const QString why = refusal(toUin.size(), text.size()); !why.isEmpty())
        return {{}, why};

    // Capabilities 01 01 01, then the text fragment's header: the text's length with its
    // charset (ASCII) and subset, then the text. Written into the frame in one go.
    static constexpr char Capabilities[] = {0x05, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01};
    static constexpr char Charset[] = {0x00, 0x03, 0x00, 0x00};
    const qsizetype fragmentsSize =
        qsizetype(sizeof Capabilities) + 2 + qsizetype(sizeof Charset) + text.size();
    if (fragmentsSize > 0xFFFF)
        return {{}, QStringLiteral("message frame cannot be built")};

    PacketWriter writer;
    writer.reserve(SnacView::HeaderSize + 8 + 2 + 1 + toUin.size() + 4 + fragmentsSize + 4);
    writer.snac(0x0004, 0x0006, 0x0000, 0x00010006)
        .bytes(cookie.first(std::min<qsizetype>(cookie.size(), 8)))
        .u16(0x0001)
        .lenBytes8(toUin)
        .u16(0x0002)
        .u16(quint16(fragmentsSize))
        .bytes(QByteArrayView(Capabilities, sizeof Capabilities))
        .u16(quint16(text.size() + 4))
        .bytes(QByteArrayView(Charset, sizeof Charset))
        .bytes(text)
        .tlv(0x0006, {});
    if (writer.overflowed() || cookie.size() != 8)
        return {{}, QStringLiteral("message frame cannot be built")};
    return {writer.data(), {}};
}

QByteArray randomCookie()
{
    QByteArray cookie(8, '\0');
    for (char &byte : cookie)
        byte = char(1 + Random::instance().bounded(255));
    return cookie;
}

} // namespace MessageSender
