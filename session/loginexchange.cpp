/*
 * Builds the login packet for the login connection and reads what the login server sends back: the
 * hello check, then the channel-4 reply walked TLV by TLV into a Reply, with the number compared
 * and the session address split into host and port. The functions keep no state. The caller frames
 * what loginPacket returns and acts on a Reply only after the whole frame has been read.
 */
#include "session/loginexchange.h"

#include "session/databytes.h"
#include "session/packetreader.h"

namespace LoginExchange {

namespace {

const char ClientId[] = "ICQ Inc. - Product of ICQ (TM).2000b.4.60.1.3278.85";

} // namespace

QByteArray loginPacket(QByteArrayView numberText, QByteArrayView password)
{
    return PacketWriter()
        .u32(1)
        .tlv(0x0001, numberText)
        .tlv(0x0002, DataForm::roastPassword(password))
        .tlv(0x0003, QByteArrayView(ClientId))
        .tlv(0x0016, DataForm::hexToBytes("010A"))
        .tlv(0x0017, DataForm::hexToBytes("0005"))
        .tlv(0x0018, DataForm::hexToBytes("003C"))
        .tlv(0x0019, DataForm::hexToBytes("0001"))
        .tlv(0x001A, DataForm::hexToBytes("0CCE"))
        .tlv(0x0014, DataForm::hexToBytes("00000055"))
        .tlv(0x000F, QByteArrayView("en"))
        .tlv(0x000E, QByteArrayView("us"))
        .data();
}

bool isHello(const FlapFrame &frame)
{
    // The match is byte for byte against exactly four bytes, so a channel-1 frame that is longer
    // or shorter is not a hello.
    return frame.channel() == ChannelSignOn && frame.data() == QByteArrayView("\0\0\0\1", 4);
}

bool numberMatches(QByteArrayView value, qint32 uin)
{
    // With at most fifteen digits, the number built in 64 bits cannot overflow, since fifteen
    // nines stay far below the qint64 limit. Leading zeros compare by value, so "0042" matches 42.
    if (value.isEmpty() || value.size() > 15)
        return false;
    qint64 number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    // A value beyond the qint32 range simply never equals the expected uin.
    return number == qint64(uin);
}

void splitAddress(QByteArrayView value, QString *host, quint16 *port)
{
    // Only the first colon splits. "a:b:80" gives host "a" and no leading digits after the colon,
    // so the port falls back to DefaultPort.
    const qsizetype colon = value.indexOf(':');
    if (colon < 0) {
        *host = QString::fromLatin1(value);
        *port = DefaultPort;
        return;
    }
    *host = QString::fromLatin1(value.first(colon));
    // The leading digits after the colon.
    quint32 number = 0;
    // Parsing "host:80x" gives port 80. Parsing "host:0" or "host:70000" gives DefaultPort; for
    // the latter, 70000 passes 65535 and is refused after the loop.
    qsizetype digits = 0;
    for (const char c : value.sliced(colon + 1)) {
        // The bound is checked before each digit is added, so number never exceeds 655359 and
        // stays well inside quint32.
        if (c < '0' || c > '9' || number > 0xFFFF)
            break;
        number = number * 10 + quint32(c - '0');
        ++digits;
    }
    *port = (digits == 0 || number == 0 || number > 0xFFFF) ? DefaultPort : quint16(number);
}

Reply readReply(const FlapFrame &frame, qint32 expectedUin)
{
    Reply reply;
    // A frame on any other channel gives an empty Reply, and its handsOver() is false.
    if (frame.channel() != ChannelSignOff)
        return reply;
    // Every TLV is read before anything is judged, so a refusal anywhere in the frame blocks the
    // hand-over even when a cookie and an address are present. A repeated address or cookie TLV
    // overwrites the earlier one.
    for (const TLVEntry &tlv : frame.tlvs()) {
        switch (tlv.type) {
        case 0x0001:
            if (numberMatches(tlv.value, expectedUin))
                reply.matched = true;
            break;
        case 0x0004: // error address
            reply.refused = true;
            break;
        case 0x0008: // error code; some servers refuse with this one alone
            reply.refused = true;
            // Two or more bytes are read big-endian from the first two, so 01 18 gives 0x0118,
            // which is 280. An empty value refuses without a code.
            if (tlv.value.size() >= 2)
                reply.errorCode = quint16((quint8(tlv.value.at(0)) << 8) | quint8(tlv.value.at(1)));
            else if (tlv.value.size() == 1)
                reply.errorCode = quint8(tlv.value.at(0));
            break;
        case 0x0005:
            reply.hasAddress = true;
            splitAddress(tlv.value, &reply.host, &reply.port);
            break;
        case 0x0006:
            reply.hasCookie = true;
            reply.cookie = tlv.value;
            break;
        default:
            break;
        }
    }
    return reply;
}

} // namespace LoginExchange
