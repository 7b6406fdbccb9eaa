/*
 * Builds, with PacketWriter, the SNAC bodies the session server sends during sign-on. Constant
 * tables describe five announced rate classes, the subtype range of each family, and the pairs
 * that belong to a class other than 1. rateInformation combines these through classOf into the
 * groups of its 1,7 reply. The remaining functions are standalone builders; metaReply is the only
 * one that parses its input.
 */
#include "tools/server/signonreplies.h"

#include "session/packetreader.h"

#include <algorithm>
#include <array>

namespace {

// Fields in the order they go out in 1,7 and 1,A: window, clear, alert, limit, disconnect, current
// level, maximum.
struct RateClass
{
    quint16 id;
    quint32 window, clear, alert, limit, disconnect, current, max;
};

// The windows of a real server's classes, with levels of 0: announced, never enforced,
// and no client that keeps to them is held back.
constexpr std::array<RateClass, 5> RateClasses = {{
    {1, 0x50, 0, 0, 0, 0, 7900, 8000},
    {2, 0x50, 0, 0, 0, 0, 6900, 7000},
    {3, 0x14, 0, 0, 0, 0, 6900, 7000},
    {4, 0x14, 0, 0, 0, 0, 7900, 8000},
    {5, 0x0A, 0, 0, 0, 0, 8900, 9000},
}};

// Covers the subtypes 1 through lastSubtype of the family.
struct FamilyRange
{
    quint16 family;
    quint16 lastSubtype;
};

// Every subtype from 1 up to the last of each family belongs to some class.
constexpr std::array<FamilyRange, 13> RatedFamilies = {{
    {0x01, 0x21},
    {0x02, 0x15},
    {0x03, 0x0C},
    {0x04, 0x14},
    {0x06, 0x03},
    {0x07, 0x09},
    {0x08, 0x02},
    {0x09, 0x0B},
    {0x0A, 0x03},
    {0x0B, 0x04},
    {0x0C, 0x03},
    {0x13, 0x28},
    {0x15, 0x03},
}};

struct RatedPair
{
    quint16 rateClass, family, subtype;
};

// The pairs outside class 1.
constexpr std::array<RatedPair, 14> StricterPairs = {{
    {2, 0x03, 0x04},
    {2, 0x03, 0x05},
    {2, 0x09, 0x05},
    {2, 0x09, 0x06},
    {2, 0x09, 0x07},
    {2, 0x09, 0x08},
    {3, 0x04, 0x06},
    {3, 0x04, 0x08},
    {4, 0x02, 0x06},
    {4, 0x02, 0x0B},
    {4, 0x02, 0x15},
    {5, 0x15, 0x02},
    {5, 0x13, 0x08},
    {5, 0x13, 0x09},
}};

// A linear search of the stricter pairs, falling back to class 1: (0x04,0x06) gives 3, while
// (0x04,0x07) gives 1.
quint16 classOf(quint16 family, quint16 subtype)
{
    for (const RatedPair &pair : StricterPairs) {
        if (pair.family == family && pair.subtype == subtype)
            return pair.rateClass;
    }
    return 1;
}

// The same thirteen families as RatedFamilies, listed in 1,3 and 1,18.
constexpr std::array<quint16, 13> Families = {0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08,
                                              0x09, 0x0A, 0x0B, 0x0C, 0x13, 0x15};

// The number is written as Latin-1 with a one-byte length, then a warning level of 0, the TLV
// count and the TLVs themselves.
QByteArray userBlock(const QString &uin, const QList<TLVEntry> &userInfo)
{
    PacketWriter w;
    w.lenBytes8(uin.toLatin1()).u16(0).u16(quint16(userInfo.size()));
    for (const TLVEntry &tlv : userInfo)
        w.tlv(quint16(tlv.type), tlv.value);
    return w.data();
}

} // namespace

namespace SignOnReplies {

QByteArray serverFamilies()
{
    PacketWriter w;
    for (quint16 family : Families)
        w.u16(family);
    return w.data();
}

QByteArray serviceVersions()
{
    PacketWriter w;
    for (quint16 family : Families)
        w.u16(family).u16(family == 0x01 ? 4 : family == 0x13 ? 5 : 1);
    return w.data();
}

// Each class takes 35 bytes. The ranges hold 164 pairs, and classOf puts each pair in exactly one
// group: 150 in class 1 and 14 in the stricter classes. The body comes to 2 + 5*35 + 5*4 + 164*4 =
// 853 bytes.
QByteArray rateInformation()
{
    PacketWriter w;
    w.u16(quint16(RateClasses.size()));
    for (const RateClass &c : RateClasses) {
        w.u16(c.id).u32(c.window).u32(c.clear).u32(c.alert).u32(c.limit).u32(c.disconnect);
        w.u32(c.current).u32(c.max).u32(0).u8(0); // last time, state
    }
    for (const RateClass &c : RateClasses) {
        PacketWriter pairs;
        quint16 count = 0;
        for (const FamilyRange &range : RatedFamilies) {
            for (quint16 subtype = 1; subtype <= range.lastSubtype; ++subtype) {
                if (classOf(range.family, subtype) == c.id) {
                    pairs.u16(range.family).u16(subtype);
                    ++count;
                }
            }
        }
        w.u16(c.id).u16(count).bytes(pairs.data());
    }
    return w.data();
}

// Announces one class with id 1 that covers all 164 pairs. Its current level is firstLevel, the
// same value onRateRequest starts the session at.
QByteArray rateInformation(const RateLimit &limit)
{
    PacketWriter w;
    w.u16(1);
    w.u16(1).u32(limit.window).u32(limit.clearLevel).u32(limit.alertLevel).u32(limit.limitLevel);
    w.u32(limit.disconnectLevel).u32(limit.firstLevel()).u32(limit.maxLevel).u32(0).u8(0);
    PacketWriter pairs;
    quint16 count = 0;
    for (const FamilyRange &range : RatedFamilies) {
        for (quint16 subtype = 1; subtype <= range.lastSubtype; ++subtype) {
            pairs.u16(range.family).u16(subtype);
            ++count;
        }
    }
    w.u16(1).u16(count).bytes(pairs.data());
    return w.data();
}

// Uses the same class layout as 1,7, but with `level` in place of the starting level and the
// change code in front.
QByteArray rateChange(quint16 code, const RateLimit &limit, quint32 level)
{
    PacketWriter w;
    w.u16(code);
    w.u16(1).u32(limit.window).u32(limit.clearLevel).u32(limit.alertLevel).u32(limit.limitLevel);
    w.u32(limit.disconnectLevel).u32(level).u32(limit.maxLevel).u32(0).u8(0);
    return w.data();
}

QByteArray messageOfTheDay(QByteArrayView text)
{
    PacketWriter w;
    w.u16(0x0004).tlv(0x000B, text); // type 4: an ordinary notice
    return w.data();
}

QByteArray reportInterval()
{
    PacketWriter w;
    w.u16(0x0001);
    return w.data();
}

QList<TLVEntry> userInfo(quint32 status, qint64 signOnTime, qint64 now, bool shortTlvs)
{
    const auto tlv = [](quint16 type, const PacketWriter &value) {
        TLVEntry entry;
        entry.type = type;
        entry.value = value.data();
        entry.length = qint32(entry.value.size());
        return entry;
    };
    // Clamped at 0 so a sign-on time later than `now` does not wrap. The short form truncates the
    // status to 16 bits and caps online time: 70000 seconds goes out as 65535.
    const quint32 onlineSeconds = quint32(std::max<qint64>(now - signOnTime, 0));
    QList<TLVEntry> out;
    out.append(tlv(0x0001, PacketWriter().u16(0x0050)));
    if (shortTlvs) {
        out.append(tlv(0x0003, PacketWriter().u32(quint32(signOnTime))));
        out.append(tlv(0x0006, PacketWriter().u16(quint16(status))));
        out.append(tlv(0x000F, PacketWriter().u16(quint16(std::min<quint32>(onlineSeconds, 0xFFFF)))));
    } else {
        out.append(tlv(0x0006, PacketWriter().u32(status)));
        out.append(tlv(0x000F, PacketWriter().u32(onlineSeconds)));
        out.append(tlv(0x0003, PacketWriter().u32(quint32(signOnTime))));
        out.append(tlv(0x000A, PacketWriter().u32(0x7F000001))); // 127.0.0.1
    }
    return out;
}

QByteArray ownInformation(const QString &uin, const QList<TLVEntry> &userInfo)
{
    return userBlock(uin, userInfo);
}

QByteArray locationRights()
{
    PacketWriter w;
    w.tlvU16(0x0001, 0x0400).tlvU16(0x0002, 0x0010).tlvU16(0x0003, 0x000A).tlvU16(0x0004, 0x1000);
    return w.data();
}

QByteArray buddyListRights()
{
    PacketWriter w;
    w.tlvU16(0x0001, 0x0258).tlvU16(0x0002, 0x07D0).tlvU16(0x0003, 0x0200);
    return w.data();
}

QByteArray icbmParameters()
{
    PacketWriter w;
    // channel, flags, largest message, largest warning levels, least interval
    w.u16(0).u32(0x0000000B).u16(0x1F40).u16(0x03E7).u16(0x03E7).u32(0);
    return w.data();
}

QByteArray privacyRights()
{
    PacketWriter w;
    w.tlvU16(0x0001, 0x00DC).tlvU16(0x0002, 0x00DC);
    return w.data();
}

// The request sits little-endian inside TLV 1: a length, the number, a type, a sequence and, for
// meta requests, a subtype. The answer echoes the number and sequence.
std::optional<QByteArray> metaReply(QByteArrayView requestBody)
{
    constexpr quint16 OfflineRequest = 0x003C;
    constexpr quint16 OfflineDone = 0x0042;
    constexpr quint16 MetaRequest = 0x07D0;
    constexpr quint16 MetaAnswer = 0x07DA;
    constexpr quint8 Success = 0x0A;

    PacketReader outer(requestBody);
    QByteArray request;
    if (!findTlv(outer.tlvs(), 0x0001, &request))
        return std::nullopt;
    PacketReader r(request);
    r.u16le(); // length of the rest
    const quint32 uin = r.u32le();
    const quint16 type = r.u16le();
    const quint16 sequence = r.u16le();
    PacketWriter inner;
    inner.u32le(uin);
    if (type == OfflineRequest) {
        inner.u16le(OfflineDone).u16le(sequence).u8(0);
    } else if (type == MetaRequest) {
        const quint16 subtype = r.u16le();
        // Answers carry the request's subtype plus 10 (0x0898 is answered by 0x08A2).
        inner.u16le(MetaAnswer).u16le(sequence).u16le(quint16(subtype + 0x0A)).u8(Success).u16le(1).u8(0);
    } else {
        return std::nullopt;
    }
    // Checked once after every read, so a truncated request yields nullopt. The leading length
    // field is skipped and never compared.
    if (r.failed())
        return std::nullopt;
    PacketWriter value;
    // The length prefix is rebuilt from the inner answer's actual size.
    value.u16le(quint16(inner.size())).bytes(inner.data());
    PacketWriter w;
    w.tlv(0x0001, value.data());
    return w.data();
}

QByteArray icbmError(quint16 code)
{
    PacketWriter w;
    w.u16(code);
    return w.data();
}

QByteArray icbmAck(QByteArrayView cookie, quint16 channel, const QString &recipient)
{
    PacketWriter w;
    // Echoes the sender's cookie and channel, followed by the recipient as a one-byte-length
    // Latin-1 string.
    w.bytes(cookie).u16(channel).lenBytes8(recipient.toLatin1());
    return w.data();
}

} // namespace SignOnReplies
