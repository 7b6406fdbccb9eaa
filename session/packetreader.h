#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtEndian>

struct TLVEntry
{
    qint32 type = 0;
    qint32 length = 0; // as the header declares; value may be shorter when the buffer ended early
    QByteArray value;
};

// The FLAP channels the bot and the local server use.
inline constexpr quint8 ChannelSignOn = 1;  // hello, login and cookie
inline constexpr quint8 ChannelSnac = 2;    // SNACs
inline constexpr quint8 ChannelSignOff = 4; // login reply, goodbye

// Reads packet fields with a cursor over bytes it does not own (keep them alive).
// A read past the end sets the sticky failed() flag, moves the cursor to the end and
// gives zero or empty bytes, so a handler reads on and checks failed() once.
class PacketReader
{
public:
    PacketReader() = default;
    explicit PacketReader(QByteArrayView data)
        : m_data(data)
    {}
    // A view of a temporary would dangle after the statement: name the bytes first.
    PacketReader(QByteArray &&) = delete;
    PacketReader(const QByteArray &&) = delete;

    quint8 u8()
    {
        QByteArrayView v;
        return take(1, &v) ? quint8(v[0]) : 0;
    }
    quint16 u16() // big-endian, as in FLAP, SNAC and TLV headers
    {
        QByteArrayView v;
        return take(2, &v) ? qFromBigEndian<quint16>(v.data()) : 0;
    }
    quint32 u32()
    {
        QByteArrayView v;
        return take(4, &v) ? qFromBigEndian<quint32>(v.data()) : 0;
    }
    quint16 u16le(); // little-endian, as in ICQ meta requests
    quint32 u32le();

    QByteArray bytes(qsizetype n);
    QByteArrayView view(qsizetype n) // like bytes(), without a copy
    {
        QByteArrayView v;
        take(n, &v);
        return v;
    }
    QByteArray lenBytes8();  // a one-byte length, then that many bytes (screen names)
    QByteArray lenBytes16(); // a two-byte big-endian length, then that many bytes
    QByteArray rest();       // everything left; never fails
    bool skip(qsizetype n)
    {
        QByteArrayView v;
        return take(n, &v);
    }

    // TLVs up to the end; a TLV cut short fails the reader and is not returned.
    QList<TLVEntry> tlvs();
    // Exactly count TLVs (a block whose count stands before it).
    QList<TLVEntry> tlvBlock(int count);
    // TLVs up to the end, read the lenient way a sign-on list is: nothing unless more than
    // a bare TLV header is left; a TLV cut short keeps the value bytes that are there, and a
    // header cut short is a last, empty entry. Never fails.
    QList<TLVEntry> looseTlvs();
    // The next TLV as a view into the bytes, for a loop that looks at each once without
    // copying them; false at the end or when one is cut short (which fails the reader).
    bool nextTlv(quint16 *type, QByteArrayView *value)
    {
        return !atEnd() && !m_failed && takeTlv(type, value);
    }

    qsizetype remaining() const { return m_data.size() - m_pos; }
    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool failed() const { return m_failed; }
    QByteArrayView data() const { return m_data; }

private:
    // One TLV's type and value, viewed in place; false (the reader failed) when cut short.
    bool takeTlv(quint16 *type, QByteArrayView *value)
    {
        const quint16 t = u16();
        const quint16 length = u16();
        const QByteArrayView v = view(length);
        if (m_failed)
            return false;
        *type = t;
        *value = v;
        return true;
    }
    // The next n bytes, or a failure when fewer are left. Inline: every field of every
    // packet comes through here.
    bool take(qsizetype n, QByteArrayView *out)
    {
        if (m_failed || n < 0 || n > remaining()) [[unlikely]]
            return fail(out);
        *out = QByteArrayView(m_data.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    bool fail(QByteArrayView *out);
    bool readTlv(TLVEntry *entry);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// The value of the first TLV of this type; false (and empty) when there is none.
bool findTlv(const QList<TLVEntry> &tlvs, qint32 type, QByteArray *value = nullptr);

// Builds packet bytes field by field. A TLV value over 65535 bytes or a length-prefixed
// field too long for its prefix marks the writer overflowed; toFlap() then gives nothing.
class PacketWriter
{
public:
    PacketWriter &u8(quint8 v);
    PacketWriter &u16(quint16 v);
    PacketWriter &u32(quint32 v);
    PacketWriter &u16le(quint16 v);
    PacketWriter &u32le(quint32 v);
    PacketWriter &bytes(QByteArrayView v);
    PacketWriter &lenBytes8(QByteArrayView v);
    PacketWriter &lenBytes16(QByteArrayView v);
    PacketWriter &tlv(quint16 type, QByteArrayView value);
    PacketWriter &tlvU16(quint16 type, quint16 value);
    PacketWriter &tlvU32(quint16 type, quint32 value);
    // A family or subtype outside 0..65535 marks the writer overflowed.
    PacketWriter &snac(qint32 family, qint32 subtype, quint16 flags, quint32 requestId);

    QByteArray data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }
    void reserve(qsizetype n) { m_data.reserve(n); }
    bool overflowed() const { return m_overflow; }
    // Whether the bytes make the data part of one frame: nothing overflowed, at most 65535.
    bool fitsFrame() const { return !m_overflow && m_data.size() <= 0xFFFF; }
    void clear();

    // The written bytes as the data part of one FLAP frame; empty when they do not fit.
    QByteArray toFlap(quint8 channel, quint16 sequence) const;
    static QByteArray flap(quint8 channel, quint16 sequence, QByteArrayView data);

private:
    // n more bytes at the end, to be written.
    char *grow(qsizetype n);

    QByteArray m_data;
    bool m_overflow = false;
};

// A SNAC header and its data, viewed in bytes it does not own (keep them alive). A view of
// data shorter than the ten header bytes is empty: every field 0, no data.
class SnacView
{
public:
    static constexpr qsizetype HeaderSize = 10;

    SnacView() = default;
    explicit SnacView(QByteArrayView frameData);
    SnacView(QByteArray &&) = delete;
    SnacView(const QByteArray &&) = delete;

    bool isValid() const { return m_valid; }
    quint16 family() const { return m_family; }
    quint16 subtype() const { return m_subtype; }
    quint16 flags() const { return m_flags; }
    quint32 requestId() const { return m_requestId; }
    // The bytes after the header.
    QByteArrayView data() const { return m_data; }
    PacketReader reader() const { return PacketReader(m_data); }

private:
    bool m_valid = false;
    quint16 m_family = 0;
    quint16 m_subtype = 0;
    quint16 m_flags = 0;
    quint32 m_requestId = 0;
    QByteArrayView m_data;
};

// One FLAP frame as read from bytes: its header and everything after the header (not cut
// at the declared length, so a caller that passed more sees all of it). It owns its bytes.
// Never reads past its input: input shorter than a header, or without the 0x2A marker,
// gives a frame whose fields are all 0 and whose data is empty.
class FlapFrame
{
public:
    static constexpr char Marker = 0x2A;
    static constexpr qsizetype HeaderSize = 6;

    FlapFrame() = default;
    static FlapFrame read(const QByteArray &bytes);
    static FlapFrame read(QByteArrayView bytes);

    // Whether a header was read: six bytes or more, starting with the marker.
    bool isValid() const { return m_valid; }
    quint8 channel() const { return m_channel; }
    quint16 sequence() const { return m_sequence; }
    // The length the header declares.
    quint16 declaredSize() const { return m_declaredSize; }
    const QByteArray &data() const { return m_data; }
    // Exactly the header and the length it declares.
    bool complete() const { return m_complete; }
    // Six bytes or more that do not start with the marker.
    bool badMarker() const { return m_badMarker; }

    // The SNAC of a channel-2 frame; an empty view for any other frame. A view into this
    // frame: keep the frame alive while it is used.
    SnacView snac() const;
    // The frame's TLV list, read loosely (PacketReader::looseTlvs): the data of channels
    // 1, 3 and 4, the SNAC data of channel 2, none of other channels.
    QList<TLVEntry> tlvs() const;
    // The frame's bytes again: the header with the data's own length, then the data.
    QByteArray bytes() const;

private:
    quint8 m_channel = 0;
    quint16 m_sequence = 0;
    quint16 m_declaredSize = 0;
    QByteArray m_data;
    bool m_valid = false;
    bool m_complete = false;
    bool m_badMarker = false;
};

// Cuts one received chunk into frames, trusting each length field even where the marker
// is missing; a cut tail gives a last frame that is not complete.
QList<FlapFrame> splitFrames(QByteArrayView chunk);
