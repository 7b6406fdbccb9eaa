#include "session/messagesender.h"

#include "core/cp1251.h"
#include "core/random.h"
#include "session/databytes.h"
#include "session/packetreader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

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

namespace {

void putU16(char *at, quint16 v)
{
    at[0] = char(v >> 8);
    at[1] = char(v & 0xFF);
}

// Writes the message at the end of out in one go: the FLAP header when a sequence is
// given, the SNAC, the cookie (drawn in place when none is given), the recipient and the
// text (put by their writers, which return the bytes they wrote, at most their views'
// sizes). False, out as it was, when a length does not fit.
template<typename PutRecipient, typename PutText>
bool writeMessage(QByteArray &out, std::optional<quint16> sequence, QByteArrayView cookie, quint32 requestId,
                  qsizetype recipientRoom, const PutRecipient &putRecipient, qsizetype textRoom,
                  const PutText &putText, QString *why)
{
    // Capabilities 01 01 01, then the text fragment's header: the text's length with its
    // charset (ASCII) and subset, then the text.
    static constexpr char Capabilities[] = {0x05, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01};
    static constexpr char Charset[] = {0x00, 0x03, 0x00, 0x00};
    const qsizetype start = out.size();
    const qsizetype flapBytes = sequence ? 6 : 0;
    out.resize(start + flapBytes + FixedDataBytes + recipientRoom + textRoom);
    char *const frame = out.data() + start;
    char *at = frame + flapBytes;
    putU16(at, 0x0004);
    putU16(at + 2, 0x0006);
    putU16(at + 4, 0x0000);
    qToBigEndian<quint32>(requestId, at + 6);
    at += SnacView::HeaderSize;
    if (cookie.isNull())
        fillCookie(at);
    else
        std::memcpy(at, cookie.data(), 8);
    at += 8;
    putU16(at, 0x0001);
    char *const recipientLength = at + 2;
    const qsizetype recipient = putRecipient(recipientLength + 1);
    at = recipientLength + 1 + recipient;
    // TLV 2's length, then its fixed start and the text fragment's length, after the text.
    char *const tlvLength = at + 2;
    putU16(at, 0x0002);
    at += 4;
    std::memcpy(at, Capabilities, sizeof Capabilities);
    at += sizeof Capabilities;
    char *const fragmentLength = at;
    std::memcpy(at + 2, Charset, sizeof Charset);
    at += 2 + sizeof Charset;
    const qsizetype text = putText(at);
    at += text;
    putU16(at, 0x0006);
    putU16(at + 2, 0x0000);
    at += 4;
    if (QString reason = refusal(recipient, text); !reason.isEmpty()) {
        out.truncate(start);
        if (why)
            *why = std::move(reason);
        return false;
    }
    *recipientLength = char(recipient);
    putU16(tlvLength, quint16(sizeof Capabilities + 2 + sizeof Charset + text));
    putU16(fragmentLength, quint16(text + 4));
    const qsizetype dataBytes = at - frame - flapBytes;
    if (sequence) {
        frame[0] = 0x2A;
        frame[1] = char(ChannelSnac);
        putU16(frame + 2, *sequence);
        putU16(frame + 4, quint16(dataBytes));
    }
    out.truncate(start + flapBytes + dataBytes);
    return true;
}

bool writeEncoded(QByteArray &out, std::optional<quint16> sequence, quint32 requestId, QStringView toUin,
                  QStringView text, QString *why)
{
    // A character takes one byte, a surrogate pair one for two: what half the characters
    // would not fit is refused before a byte is drawn or written.
    if (QString reason = refusal(toUin.size() / 2, text.size() / 2); !reason.isEmpty()) {
        if (why)
            *why = std::move(reason);
        return false;
    }
    return writeMessage(
        out, sequence, {}, requestId, toUin.size(),
        [toUin](char *to) { return Cp1251::encodeInto(toUin, to); }, text.size(),
        [text](char *to) { return Cp1251::encodeInto(text, to); }, why);
}

} // namespace

Payload messagePayload(QByteArrayView cookie, QByteArrayView toUin, QByteArrayView text)
{
    if (const QString why = refusal(toUin.size(), text.size()); !why.isEmpty())
        return {{}, why};
    if (cookie.size() != 8)
        return {{}, QStringLiteral("message frame cannot be built")};
    const auto copy = [](QByteArrayView bytes) {
        return [bytes](char *to) {
            if (!bytes.isEmpty())
                std::memcpy(to, bytes.data(), size_t(bytes.size()));
            return bytes.size();
        };
    };
    Payload payload;
    if (!writeMessage(payload.data, std::nullopt, cookie, 0x00010006, toUin.size(), copy(toUin), text.size(),
                      copy(text), &payload.refusal))
        payload.data.clear();
    return payload;
}

bool appendPayload(QByteArray &out, quint32 requestId, QStringView toUin, QStringView text, QString *why)
{
    return writeEncoded(out, std::nullopt, requestId, toUin, text, why);
}

bool appendFrame(QByteArray &out, quint16 sequence, quint32 requestId, QStringView toUin, QStringView text,
                 QString *why)
{
    return writeEncoded(out, sequence, requestId, toUin, text, why);
}

void fillCookie(char *out)
{
    int drawn[8];
    Random::instance().bounded(255, drawn, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = char(1 + drawn[i]);
}

QByteArray randomCookie()
{
    QByteArray cookie(8, Qt::Uninitialized);
    fillCookie(cookie.data());
    return cookie;
}

} // namespace MessageSender
