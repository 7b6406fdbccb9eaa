/*
 * Parses and builds FLAP frames, SNAC headers and TLV lists. PacketReader moves a cursor over
 * borrowed bytes, and every field read goes through take(), so one short read fails the reader and
 * every later read gives zero or empty bytes. PacketWriter appends big- or little-endian fields
 * and sets an overflow flag, without stopping, when a length or SNAC field does not fit; toFlap()
 * and flap() then wrap its bytes in a six-byte header. splitFrames() cuts a received chunk by each
 * header's length, FlapFrame::read() parses one frame, and SnacView and looseTlvs() read the SNAC
 * header and TLV list inside it.
 */
#include "session/packetreader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

bool PacketReader::fail(QByteArrayView *out)
{
    m_failed = true;
    // Moving the cursor to the end makes atEnd() true after a failure as well as failed().
    m_pos = m_data.size();
    *out = {};
    return false;
}

quint16 PacketReader::u16le()
{
    QByteArrayView v;
    return take(2, &v) ? qFromLittleEndian<quint16>(v.data()) : 0;
}

quint32 PacketReader::u32le()
{
    QByteArrayView v;
    return take(4, &v) ? qFromLittleEndian<quint32>(v.data()) : 0;
}

QByteArray PacketReader::bytes(qsizetype n)
{
    return view(n).toByteArray();
}

QByteArray PacketReader::lenBytes8()
{
    const quint8 n = u8();
    // A length larger than what remains fails the reader and gives empty bytes.
    return bytes(n);
}

QByteArray PacketReader::lenBytes16()
{
    const quint16 n = u16();
    return bytes(n);
}

QByteArray PacketReader::rest()
{
    // After a failure the cursor is already at the end, so this gives empty bytes.
    QByteArray out = m_data.sliced(m_pos).toByteArray();
    m_pos = m_data.size();
    return out;
}

bool PacketReader::readTlv(TLVEntry *entry)
{
    quint16 type = 0;
    QByteArrayView value;
    if (!takeTlv(&type, &value))
        return false;
    entry->type = type;
    entry->length = qint32(value.size()); // the whole value, as the header declares
    entry->value = value.toByteArray();
    return true;
}

QList<TLVEntry> PacketReader::tlvs()
{
    QList<TLVEntry> out;
    // A failing readTlv() sets m_failed, which ends the loop; the cut TLV is dropped and the
    // earlier ones are kept.
    while (!atEnd() && !m_failed) {
        TLVEntry entry;
        if (readTlv(&entry))
            out.append(entry);
    }
    return out;
}

QList<TLVEntry> PacketReader::tlvBlock(int count)
{
    QList<TLVEntry> out;
    // A count of zero or less reads nothing; when fewer TLVs are there than count, the list holds
    // those read before the failure.
    for (int i = 0; i < count && !m_failed; ++i) {
        TLVEntry entry;
        if (readTlv(&entry))
            out.append(entry);
    }
    return out;
}

QList<TLVEntry> PacketReader::looseTlvs()
{
    QList<TLVEntry> out;
    // The sign-on version 00 00 00 01, and anything no longer than a bare TLV header, is no list.
    if (m_failed || remaining() <= 4) {
        m_pos = m_data.size();
        return out;
    }
    while (!atEnd()) {
        const qsizetype left = remaining();
        TLVEntry entry;
        if (left < 4) {
            // A header cut short ends the list as an empty entry.
            m_pos = m_data.size();
        } else {
            // With at least four bytes left these two reads cannot fail, so this loop never sets
            // the failed flag.
            entry.type = u16();
            entry.length = u16();
            // The value is clipped to what remains while length keeps the declared number: with 7
            // bytes left and a declared length of 10, value holds 3 bytes and length is 10.
            entry.value = m_data.sliced(m_pos, std::min<qsizetype>(entry.length, remaining())).toByteArray();
            m_pos += entry.value.size();
        }
        out.append(entry);
    }
    return out;
}

bool findTlv(const QList<TLVEntry> &tlvs, qint32 type, QByteArray *value)
{
    for (const TLVEntry &entry : tlvs) {
        if (entry.type == type) {
            if (value)
                *value = entry.value;
            return true;
        }
    }
    // Cleared so that after a false return the caller never sees an earlier value.
    if (value)
        value->clear();
    return false;
}

PacketWriter &PacketWriter::u8(quint8 v)
{
    m_data.append(char(v));
    return *this;
}

PacketWriter &PacketWriter::u16(quint16 v)
{
    qToBigEndian(v, grow(2));
    return *this;
}

PacketWriter &PacketWriter::u32(quint32 v)
{
    qToBigEndian(v, grow(4));
    return *this;
}

PacketWriter &PacketWriter::u16le(quint16 v)
{
    qToLittleEndian(v, grow(2));
    return *this;
}

PacketWriter &PacketWriter::u32le(quint32 v)
{
    qToLittleEndian(v, grow(4));
    return *this;
}

PacketWriter &PacketWriter::bytes(QByteArrayView v)
{
    // An empty view is skipped rather than passed to memcpy, whose pointers must not be null even
    // for a count of zero.
    if (!v.isEmpty())
        std::memcpy(grow(v.size()), v.data(), size_t(v.size()));
    return *this;
}

char *PacketWriter::grow(qsizetype n)
{
    // Written in place: cheaper than an append's insert for a field of a few bytes.
    const qsizetype at = m_data.size();
    m_data.resize(at + n);
    return m_data.data() + at;
}

PacketWriter &PacketWriter::lenBytes8(QByteArrayView v)
{
    if (v.size() > 0xFF)
        m_overflow = true;
    // After an overflow the prefix is the size cut to its low byte, yet all the bytes are still
    // written; toFlap() then refuses the whole packet.
    return u8(quint8(v.size())).bytes(v);
}

PacketWriter &PacketWriter::lenBytes16(QByteArrayView v)
{
    if (v.size() > 0xFFFF)
        m_overflow = true;
    return u16(quint16(v.size())).bytes(v);
}

PacketWriter &PacketWriter::tlv(quint16 type, QByteArrayView value)
{
    return u16(type).lenBytes16(value);
}

PacketWriter &PacketWriter::tlvU16(quint16 type, quint16 value)
{
    // The length field is a fixed 2: type, 00 02, value, six bytes in all.
    return u16(type).u16(2).u16(value);
}

PacketWriter &PacketWriter::tlvU32(quint16 type, quint32 value)
{
    return u16(type).u16(4).u32(value);
}

PacketWriter &PacketWriter::snac(qint32 family, qint32 subtype, quint16 flags, quint32 requestId)
{
    if (family < 0 || family > 0xFFFF || subtype < 0 || subtype > 0xFFFF)
        m_overflow = true;
    // The fields are 2 + 2 + 2 + 4 bytes, the ten that SnacView::HeaderSize expects.
    return u16(quint16(family)).u16(quint16(subtype)).u16(flags).u32(requestId);
}

void PacketWriter::clear()
{
    m_data.clear();
    // Resetting the flag lets the writer be reused after a refused packet.
    m_overflow = false;
}

QByteArray PacketWriter::toFlap(quint8 channel, quint16 sequence) const
{
    if (m_overflow)
        return {};
    return flap(channel, sequence, m_data);
}

QByteArray PacketWriter::flap(quint8 channel, quint16 sequence, QByteArrayView data)
{
    // The length field has 16 bits, so larger data gives an empty result rather than a wrong
    // header.
    if (data.size() > 0xFFFF)
        return {};
    PacketWriter frame;
    frame.m_data.reserve(6 + data.size());
    frame.u8(0x2A).u8(channel).u16(sequence).u16(quint16(data.size())).bytes(data);
    return frame.m_data;
}

SnacView::SnacView(QByteArrayView frameData)
{
    if (frameData.size() < HeaderSize)
        return;
    PacketReader header(frameData);
    m_family = header.u16();
    m_subtype = header.u16();
    m_flags = header.u16();
    m_requestId = header.u32();
    m_data = frameData.sliced(HeaderSize);
    m_valid = true;
}

FlapFrame FlapFrame::read(const QByteArray &bytes)
{
    FlapFrame frame;
    if (bytes.size() < HeaderSize)
        return frame;
    if (bytes[0] != Marker) {
        frame.m_badMarker = true;
        return frame;
    }
    frame.m_valid = true;
    PacketReader header(bytes);
    header.skip(1);
    frame.m_channel = header.u8();
    frame.m_sequence = header.u16();
    frame.m_declaredSize = header.u16();
    // A frame with more bytes than it declares is valid but not complete, as is one cut short.
    frame.m_complete = bytes.size() == HeaderSize + frame.m_declaredSize;
    // Shares the caller's bytes when the frame is all of them.
    frame.m_data = bytes.size() == HeaderSize ? QByteArray() : bytes.sliced(HeaderSize);
    return frame;
}

FlapFrame FlapFrame::read(QByteArrayView bytes)
{
    // A copy first: the view may point into bytes the caller is about to replace.
    return read(bytes.toByteArray());
}

SnacView FlapFrame::snac() const
{
    return m_channel == ChannelSnac ? SnacView(QByteArrayView(m_data)) : SnacView();
}

QList<TLVEntry> FlapFrame::tlvs() const
{
    switch (m_channel) {
    case 1:
    case 3:
    case 4:
        return PacketReader(m_data).looseTlvs();
    case 2:
        if (const SnacView view = snac(); view.isValid())
            return view.reader().looseTlvs();
        return {};
    default:
        return {};
    }
}

QByteArray FlapFrame::bytes() const
{
    // The length is the data's own size, not declaredSize, so a frame read with extra bytes is
    // rebuilt longer, and data over 65535 bytes gives empty bytes.
    return PacketWriter::flap(m_channel, m_sequence, m_data);
}

QList<FlapFrame> splitFrames(QByteArrayView chunk)
{
    QList<FlapFrame> frames;
    qsizetype p = 0;
    while (p < chunk.size()) {
        // A length field cut after its first byte counts that byte alone.
        const qsizetype left = chunk.size() - p;
        const qsizetype size = left >= 6   ? ((quint8(chunk[p + 4]) << 8) | quint8(chunk[p + 5]))
                               : left == 5 ? quint8(chunk[p + 4])
                                           : 0;
        // With under five bytes left, size is 0 and the slice is the short tail, which read()
        // makes an invalid frame: a 14-byte chunk whose first header declares 4 gives a 10-byte
        // frame, then a 4-byte invalid one, and p reaches 16, ending the loop.
        frames.append(FlapFrame::read(chunk.sliced(p, std::min(size + FlapFrame::HeaderSize, left))));
        p += size + FlapFrame::HeaderSize;
    }
    return frames;
}
