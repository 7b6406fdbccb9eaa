// Feeds arbitrary bytes to every parser a server's stream reaches: the frame splitter,
// the frame and TLV readers, the stream's frame reader and the packet cursor.

#include "session/databytes.h"
#include "session/framereader.h"
#include "session/packetreader.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts instead of asserting, so a failed check ends the run as a crash that libFuzzer saves with
// its input, whatever the build's NDEBUG setting.
void require(bool condition)
{
    if (!condition)
        abort();
}

// Message handler that drops every Qt message; LLVMFuzzerInitialize installs it.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Big-endian read of the two bytes at pos and pos + 1, so the caller must ensure both exist; bytes
// 0x01 0x02 give 258.
quint16 be16(QByteArrayView bytes, qsizetype pos)
{
    return quint16((quint8(bytes[pos]) << 8) | quint8(bytes[pos + 1]));
}

// Piece sizes come from the input itself, so a crash replays exactly.
class Pieces
{
public:
    // Folds every input byte into the state, so one input always yields one sequence of piece
    // sizes; an empty input keeps the starting state.
    explicit Pieces(QByteArrayView input)
    {
        for (const char c : input)
            m_state = m_state * 31 + quint8(c);
    }
    qsizetype next()
    {
        // Linear congruential step; the top 31 bits of the state become r.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // One draw in eight (r % 8 == 0) gives 1 to 70000 bytes, the rest 1 to 40; no draw is 0,
        // so the loop in fuzzFrameReader always advances.
        const quint32 r = quint32(m_state >> 33);
        // Mostly small pieces, now and then one large enough to hold several frames.
        return (r % 8 == 0) ? 1 + r % 70000 : 1 + r % 40;
    }

private:
    quint64 m_state = 0x9E3779B97F4A7C15ULL;
};

// A loosely read entry may hold less than its declared length but never more; the findTlv call for
// type 1 only runs the lookup over the list.
void checkTlvs(const QList<TLVEntry> &tlvs)
{
    for (const TLVEntry &entry : tlvs)
        require(entry.value.size() <= entry.length);
    QByteArray value;
    findTlv(tlvs, 1, &value);
}

// A valid SNAC view covers the frame data minus its header, a complete frame holds exactly its
// declared size, and a frame with a bad marker carries channel 0 and no data.
void checkParsed(const FlapFrame &frame)
{
    checkTlvs(frame.tlvs());
    const SnacView snac = frame.snac();
    if (snac.isValid())
        require(snac.data().size() == frame.data().size() - SnacView::HeaderSize);
    if (frame.complete())
        require(frame.data().size() == frame.declaredSize());
    if (frame.badMarker())
        require(frame.channel() == 0 && frame.data().isEmpty());
}

void fuzzFlap(QByteArrayView input)
{
    const QList<FlapFrame> frames = splitFrames(input);
    // The bound allows one frame per 6 header bytes plus one, so 13 input bytes may give at most 3
    // frames.
    require(frames.size() <= input.size() / 6 + 1);
    for (const FlapFrame &frame : frames)
        checkParsed(frame);

    const FlapFrame whole = FlapFrame::read(input);
    checkParsed(whole);
    // A complete frame read from the whole input must span it exactly, and writing it again from
    // channel, sequence and data must give back the same bytes.
    if (whole.complete()) {
        require(input.size() == whole.declaredSize() + 6);
        require(PacketWriter::flap(whole.channel(), whole.sequence(), whole.data()) == input);
        require(whole.bytes() == input);
    }

    const QList<TLVEntry> tlvs = PacketReader(input).looseTlvs();
    checkTlvs(tlvs);
    // Readers walk lists nested inside a value of the list before.
    if (!tlvs.isEmpty()) {
        checkTlvs(PacketReader(tlvs.first().value).looseTlvs());
        checkParsed(FlapFrame::read(tlvs.last().value));
    }
}

// One reader gets the input in pseudo-random pieces, the other all at once; the frames each one
// emits are then compared.
void fuzzFrameReader(QByteArrayView input)
{
    FrameReader pieces;
    FrameReader once;
    Pieces sizes(input);
    QByteArray out;
    QList<QByteArray> piecewise;
    for (qsizetype p = 0; p < input.size();) {
        // The last piece is clamped to the bytes still left.
        const qsizetype n = std::min(sizes.next(), input.size() - p);
        for (const QByteArray &frame : pieces.feed(input.sliced(p, n))) {
            require(frame.size() >= 6 && frame[0] == 0x2A);
            // Frame size is the 6-byte header plus the length at offset 4, so length bytes 00 05
            // make an 11-byte frame.
            require(frame.size() == 6 + be16(frame, 4));
            require(FlapFrame::read(frame).complete());
            out += frame;
            piecewise.append(frame);
        }
        require(pieces.buffered() < FrameReader::MaxFrameSize);
        p += n;
    }
    const QList<QByteArray> atOnce = once.feed(input);
    if (pieces.desyncCount() == 0 && once.desyncCount() == 0) {
        // Without a lost marker, how the stream was cut changes nothing.
        require(piecewise == atOnce);
        // Emitted frames plus the buffered tail must account for every input byte, and the frames
        // must be a prefix of the input.
        require(out.size() + pieces.buffered() == input.size());
        require(QByteArrayView(out) == input.first(out.size()));
    }
    pieces.clear();
    require(pieces.buffered() == 0);
}

// Each byte picks a read by its value mod 11, and for bytes 5, 6 and 9 also gives the argument:
// byte 141 gives 141 % 11 = 9, so tlvBlock(12); byte 138 gives skip(10), byte 17 gives skip(-111),
// which must not move the cursor back.
void fuzzPacketReader(QByteArrayView input)
{
    PacketReader reader(input);
    // The input drives which reads are made on itself.
    for (qsizetype k = 0; k < input.size() && !reader.atEnd(); ++k) {
        const qsizetype before = reader.position();
        switch (quint8(input[k]) % 11) {
        case 0:
            reader.u8();
            break;
        case 1:
            reader.u16();
            break;
        case 2:
            reader.u32();
            break;
        case 3:
            reader.u16le();
            break;
        case 4:
            reader.u32le();
            break;
        case 5:
            reader.bytes(quint8(input[k]) / 11);
            break;
        case 6:
            reader.skip(qsizetype(quint8(input[k])) - 128);
            break;
        case 7:
            reader.lenBytes8();
            break;
        case 8:
            reader.lenBytes16();
            break;
        case 9:
            reader.tlvBlock(quint8(input[k]) / 11);
            break;
        default:
            reader.tlvs();
            break;
        }
        require(reader.position() >= before && reader.position() <= input.size());
        require(reader.remaining() == input.size() - reader.position());
        // A reader that failed must also report itself at its end.
        if (reader.failed())
            require(reader.atEnd());
    }

    // A strict TLV walk whose entries are written back: the rewrite must read as the same number
    // of entries, and if the walk did not fail it must equal the input.
    PacketReader walker(input);
    const QList<TLVEntry> tlvs = walker.tlvs();
    PacketWriter writer;
    for (const TLVEntry &entry : tlvs) {
        require(entry.value.size() == entry.length);
        writer.tlv(quint16(entry.type), entry.value);
    }
    require(!writer.overflowed());
    const QByteArray written = writer.data();
    const QList<TLVEntry> again = PacketReader(written).tlvs();
    require(again.size() == tlvs.size());
    if (!walker.failed())
        require(written == input);
}

void fuzzHelpers(QByteArrayView input)
{
    // Only the first 64 bytes, so the hex and password helpers stay cheap.
    const QByteArrayView head = input.first(std::min<qsizetype>(input.size(), 64));
    // Three characters per byte, so 2 bytes give 6 characters.
    require(DataForm::showHex(head).size() == head.size() * 3);
    require(DataForm::roastPassword(DataForm::roastPassword(head)) == head);
    const std::optional<qint32> number =
        DataForm::bytesToNumber(input.first(std::min<qsizetype>(input.size(), 8)));
    if (number)
        require(DataForm::bytesToNumber(DataForm::numberToBytes(*number)) == number);
    // Two hex characters make at most one byte, so 64 characters give at most 32 bytes.
    require(DataForm::hexToBytes(QString::fromLatin1(head)).size() <= head.size() / 2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A lost marker is traced on every such input; the trace is not what is tested.
    qInstallMessageHandler(quiet);
    return 0;
}

// Every check runs on the same bytes; the view wraps libFuzzer's buffer for this call only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzzFlap(input);
    fuzzFrameReader(input);
    fuzzPacketReader(input);
    fuzzHelpers(input);
    return 0;
}
