/*
 * Builds the sign-on's packets and runs its steps. start keeps the cookie and waits for the hello.
 * Each handler takes a Together hold on the slot's frames, moves the step on and queues its
 * answers through the Link, so one step's frames are written together when the hold ends.
 * onRateInfo stops when rateClassesCame reports the slot given up. onPrivacyRights lets the hold
 * go around postLoginActions, so those come after the frames queued before them, then holds again
 * for the last frames.
 */
#include "session/signon.h"

#include "session/databytes.h"
#include "session/packetreader.h"

#include <optional>

namespace {

QByteArray hex(const char *text)
{
    return DataForm::hexToBytes(text);
}

// Length is checked first, so an empty text with minLength 1 is false; then every character must
// be an ASCII digit, e.g. "12345" passes and "12a45" fails.
bool isDigits(QStringView text, int minLength, int maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A SNAC with no data; these sign-on requests carry their subtype as the request id.
QByteArray bareSnac(quint16 family, quint16 subtype)
{
    // The request id repeats the subtype, e.g. rateRequest is SNAC 1,6 with request id 6.
    return PacketWriter().snac(family, subtype, 0, subtype).data();
}

} // namespace

QByteArray SignOn::sessionHello(QByteArrayView authCookie)
{
    return PacketWriter().u32(1).tlv(0x0006, authCookie).data();
}

QByteArray SignOn::serviceVersions()
{
    // Family, version pairs.
    PacketWriter writer;
    writer.snac(0x0001, 0x0017, 0, 0x0017);
    // Eight family, version pairs: family 1 gets version 3, every other family version 1.
    for (const quint16 family : {0x0001, 0x0002, 0x0003, 0x0015, 0x0004, 0x0006, 0x0009, 0x000A})
        writer.u16(family).u16(family == 0x0001 ? 3 : 1);
    return writer.data();
}

QByteArray SignOn::rateRequest()
{
    return bareSnac(0x0001, 0x0006);
}

QByteArray SignOn::rateAcknowledge()
{
    PacketWriter writer;
    writer.snac(0x0001, 0x0008, 0, 0x0008);
    // The acknowledgement always names classes 1 to 5, whatever classes the SNAC 1,7 data listed.
    for (quint16 rateClass = 1; rateClass <= 5; ++rateClass)
        writer.u16(rateClass);
    return writer.data();
}

QByteArray SignOn::ownInfoRequest()
{
    return bareSnac(0x0001, 0x000E);
}

QByteArray SignOn::locationRightsRequest()
{
    return bareSnac(0x0002, 0x0002);
}

QByteArray SignOn::contactRightsRequest()
{
    return bareSnac(0x0003, 0x0002);
}

QByteArray SignOn::messageParamsRequest()
{
    return bareSnac(0x0004, 0x0004);
}

QByteArray SignOn::privacyRightsRequest()
{
    return bareSnac(0x0009, 0x0002);
}

QByteArray SignOn::setMessageParams()
{
    // Channel 0, flags 3, messages up to 8000 bytes, warning levels up to 999, no minimum interval.
    return PacketWriter()
        .snac(0x0004, 0x0002, 0, 0x0002)
        .u16(0)
        .u32(3)
        .u16(8000)
        .u16(999)
        .u16(999)
        .u32(0)
        .data();
}

QByteArray SignOn::setLocationInfo()
{
    const QByteArray capabilities = hex("094613494C7F11D18222444553540000"
                                        "094613444C7F11D18222444553540000");
    return PacketWriter().snac(0x0002, 0x0004, 0, 0x0004).tlv(0x0005, capabilities).data();
}

QByteArray SignOn::addVisible(const QStringList &numbers)
{
    PacketWriter writer;
    writer.snac(0x0009, 0x0007, 0, 0x0007);
    // Each number gets a one-byte length before it; numbers from visibleNumbers are at most 15
    // digits, so the length fits and Latin-1 keeps them byte for byte.
    for (const QString &number : numbers)
        writer.lenBytes8(number.toLatin1());
    return writer.data();
}

QByteArray SignOn::setStatusOnline()
{
    // Direct-connection block of the sign-on: a private address, port 22997, type 4,
    // protocol 7, our fixed cookie, web port 80, features 3 and the update stamps.
    PacketWriter directConnection;
    directConnection.u32(0xC0A80002)
        .u32(22997)
        .u8(4)
        .u16(7)
        .u32(0x5A3C91E7)
        .u32(80)
        .u32(3)
        .u32(0x42DF18BF)
        .u32(0)
        .u32(0x42DF18B8)
        .u16(0);
    return PacketWriter()
        .snac(0x0001, 0x001E, 0, 0x001E)
        .tlvU32(0x0006, 0x00030000)
        .tlvU16(0x0008, 0)
        .tlv(0x000C, directConnection.data())
        .data();
}

QByteArray SignOn::clientReady()
{
    // Family, version, tool id, tool version.
    PacketWriter writer;
    writer.snac(0x0001, 0x0002, 0, 0x0002);
    // The versions match serviceVersions; the tool id is 0x0101 for family 2 and 0x0110 for the
    // rest, and the tool version is 0x028A for all.
    for (const quint16 family : {0x0001, 0x0002, 0x0003, 0x0015, 0x0004, 0x0006, 0x0009, 0x000A})
        writer.u16(family).u16(family == 0x0001 ? 3 : 1).u16(family == 0x0002 ? 0x0101 : 0x0110).u16(0x028A);
    return writer.data();
}

QByteArray SignOn::offlineMessagesRequest(qint32 uin)
{
    // Meta requests carry little-endian numbers: length 8, the number, type 60, sequence 2.
    PacketWriter meta;
    // The length 8 counts the bytes after it: 4 of the number, 2 of the type, 2 of the sequence.
    meta.u16le(8).u32le(quint32(uin)).u16le(0x003C).u16le(2);
    return PacketWriter().snac(0x0015, 0x0002, 0, 0x00010002).tlv(0x0001, meta.data()).data();
}

QByteArray SignOn::infoRequest(qint32 uin, int n, const QString &key)
{
    const QByteArray keyBytes = key.toLatin1();
    PacketWriter meta;
    // The length counts 4 number, 2 type, 2 n, 2 subtype, 2 key length, the key and the closing
    // zero byte: 13 plus the key, e.g. "<key>BannersIP</key>" (20 bytes) gives 33.
    meta.u16le(quint16(13 + keyBytes.size()))
        .u32le(quint32(uin))
        .u16le(2000)
        .u16le(quint16(n))
        .u16le(0x0898)
        .u16le(quint16(keyBytes.size()))
        .bytes(keyBytes)
        .u8(0);
    // n goes into the high 16 bits of the request id, e.g. n = 2 gives 0x00020002, so the three
    // requests carry different ids.
    return PacketWriter()
        .snac(0x0015, 0x0002, 0x0000, (quint32(n) << 16) | 0x0002)
        .tlv(0x0001, meta.data())
        .data();
}

QStringList SignOn::infoKeys()
{
    return {QStringLiteral("<key>DataFilesIP</key>"), QStringLiteral("<key>BannersIP</key>"),
            QStringLiteral("<key>ChannelsIP</key>")};
}

QStringList SignOn::visibleNumbers(const QStringList &lines)
{
    QStringList numbers;
    for (const QString &line : lines) {
        const QString number = line.trimmed();
        // Lines are trimmed first, e.g. " 12345 " is kept as "12345"; blank lines and lines with
        // other characters are dropped.
        if (isDigits(number, 1, 15))
            numbers.append(number);
    }
    return numbers;
}

// --- the steps -----------------------------------------------------------------------

void SignOn::start(const QByteArray &cookie)
{
    // Nothing is queued here; the first frame goes only from onHello.
    m_cookie = cookie;
    m_step = Step::Hello;
}

void SignOn::reset()
{
    // Only the step is reset; the cookie stays until the next start.
    m_step = Step::Idle;
}

void SignOn::onHello()
{
    // The hold lasts to the end of the handler, so the frames it queues leave in one write.
    const Together together(m_link);
    // The sequence starts before the answer is queued, so the answer is numbered from it.
    m_link.helloCame();
    m_step = Step::ServerReady;
    m_link.queueFrame(ChannelSignOn, sessionHello(m_cookie), QString());
}

void SignOn::onServerReady()
{
    const Together together(m_link);
    m_step = Step::Versions;
    m_link.queueFrame(ChannelSnac, serviceVersions(), QStringLiteral("> SNAC 1,17"));
}

void SignOn::onVersions()
{
    const Together together(m_link);
    m_step = Step::RateInfo;
    m_link.queueFrame(ChannelSnac, rateRequest(), QStringLiteral("> SNAC 1,6"));
}

void SignOn::onRateInfo(QByteArrayView data)
{
    const Together together(m_link);
    // From here on every SNAC counts against its class, the acknowledgement first.
    if (!m_link.rateClassesCame(data))
        return;
    m_step = Step::PrivacyRights;
    m_link.queueFrame(ChannelSnac, rateAcknowledge(), QStringLiteral("> SNAC 1,8"));
    m_link.queueFrame(ChannelSnac, ownInfoRequest(), QStringLiteral("> SNAC 1,E"));
    m_link.queueFrame(ChannelSnac, locationRightsRequest(), QStringLiteral("> SNAC 2,2"));
    m_link.queueFrame(ChannelSnac, contactRightsRequest(), QStringLiteral("> SNAC 3,2"));
    m_link.queueFrame(ChannelSnac, messageParamsRequest(), QStringLiteral("> SNAC 4,4"));
    m_link.queueFrame(ChannelSnac, privacyRightsRequest(), QStringLiteral("> SNAC 9,2"));
}

void SignOn::onPrivacyRights()
{
    const Link &link = m_link;
    // An optional hold can be let go and taken again inside the handler.
    std::optional<Together> together(std::in_place, link);
    link.queueFrame(ChannelSnac, setMessageParams(), QStringLiteral("> SNAC 4,2"));
    link.queueFrame(ChannelSnac, setLocationInfo(), QStringLiteral("> SNAC 2,4"));

    const QStringList lines = link.visibleListLines();
    const QStringList numbers = visibleNumbers(lines);
    // The note gives the lines dropped, e.g. 5 non-empty lines with 3 numbers gives 2.
    int nonEmpty = 0;
    for (const QString &line : lines)
        nonEmpty += line.trimmed().isEmpty() ? 0 : 1;
    if (numbers.size() != nonEmpty)
        link.note(QStringLiteral("visible list: %1 lines are not ICQ numbers and were left out")
                      .arg(nonEmpty - numbers.size()));
    link.queueFrame(ChannelSnac, addVisible(numbers), QStringLiteral("> SNAC 9,7"));
    link.queueFrame(ChannelSnac, setStatusOnline(), QString());
    // The slot is reported signed on while the frames up to set-status are still held.
    m_step = Step::Done;
    link.reachedSignedOn();

    // The post-login actions come after the frames before them have gone out.
    together.reset();
    link.postLoginActions();
    together.emplace(link);

    // The number this slot logged in with, whatever log-in has started since.
    const qint32 uin = link.loggedInUin();
    link.queueFrame(ChannelSnac, clientReady(), QStringLiteral("> SNAC 1,2"));
    link.queueFrame(ChannelSnac, offlineMessagesRequest(uin),
                    QStringLiteral("> SNAC 15,2 (offline messages)"));
    const QStringList keys = infoKeys();
    // n runs from 1 to 3, matching each key's place in infoKeys.
    for (int n = 1; n <= keys.size(); ++n)
        link.queueFrame(ChannelSnac, infoRequest(uin, n, keys.at(n - 1)),
                        QStringLiteral("> SNAC 15,2 XML (%1)").arg(keys.at(n - 1)));

    // What waited for this sign-on goes now, unless it has waited too long to mean anything.
    link.waitingMayGo();
    // The hold is let go before ranToEnd, so the last frames are written before the end is
    // reported.
    together.reset();
    link.ranToEnd();
}
