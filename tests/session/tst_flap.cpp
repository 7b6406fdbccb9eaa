/*
 * Tests the FLAP reading and writing code. FlapFrame::read takes a six-byte header (the 0x2A
 * marker, channel, 16-bit sequence, 16-bit declared size) and reads TLVs from the data in a way
 * that depends on the channel, with channel 2 going through a ten-byte SNAC header first.
 * PacketWriter builds the data part, keeps track of overflow and wraps the data with toFlap; the
 * tests then read its frames back. splitFrames cuts one chunk into frames, and any tail left over
 * becomes one incomplete entry.
 */
#include "session/packetreader.h"
#include "support/hex.h"

#include <QTest>

namespace {

// "type/length/value" per entry, so a failing row prints the whole list.
QString describe(const QList<TLVEntry> &tlvs)
{
    // Type is in hex, length in decimal, and the value is spaced hex: type 1 with value "ABC"
    // prints "1/3/41 42 43". An entry with no value ends in a bare slash, as in "0/0/".
    QStringList parts;
    for (const TLVEntry &entry : tlvs)
        parts << QStringLiteral("%1/%2/%3")
                     .arg(entry.type, 0, 16)
                     .arg(entry.length)
                     .arg(QString::fromLatin1(entry.value.toHex(' ')));
    return parts.join(QStringLiteral("; "));
}

QByteArray requestBytes(const SnacView &snac)
{
    // An invalid SNAC gives no bytes rather than four zero bytes, so a test can tell a missing
    // SNAC from a request id of 0.
    return snac.isValid() ? PacketWriter().u32(snac.requestId()).data() : QByteArray();
}

// A request id given as bytes: four of them, or none at all.
quint32 requestIdOf(const QByteArray &bytes)
{
    // Any other size gives 0, which is why the three-byte and five-byte rows of buildFrame expect
    // 00000000 in the frame.
    return bytes.size() == 4 ? PacketReader(bytes).u32() : 0;
}

} // namespace

// The slots come in three groups: reading frames, TLVs and SNACs; building frames with
// PacketWriter; and splitting a chunk with splitFrames.
class tst_Flap : public QObject
{
    Q_OBJECT

private slots:
    void readFlapHeader_data();
    void readFlapHeader();
    void readTlvs_data();
    void readTlvs();
    void readSnacHeader();
    void tlvGettersOutsideTheList();
    void findTlv();
    void reparseForgetsTheEarlierSnac();
    void readAllTlvOnItsOwnValue();

    void buildFrame_data();
    void buildFrame();
    void builtFrameReadsBack();
    void sendTwiceGivesTheSameBytes();
    void overflow_data();
    void overflow();
    void createClearsOverflow();

    void splitFlaps_data();
    void splitFlaps();
};

void tst_Flap::readFlapHeader_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("seqEx");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("unsync");

    // An incomplete header or a wrong marker leaves every field at zero. Only a wrong marker sets
    // badMarker; a short input does not.
    QTest::newRow("empty frame") << hex("2A0200050000") << 2 << 5 << hex("0005") << 0 << QByteArray() << true
                                 << false;
    QTest::newRow("five bytes") << hex("2A02000500") << 0 << 0 << QByteArray() << 0 << QByteArray() << false
                                << false;
    QTest::newRow("no input") << QByteArray() << 0 << 0 << QByteArray() << 0 << QByteArray() << false
                              << false;
    QTest::newRow("wrong marker") << hex("2B0200050000") << 0 << 0 << QByteArray() << 0 << QByteArray()
                                  << false << true;
    // The declared size is 1, yet data() returns all three bytes after the header and complete()
    // is false. By these rows, complete() holds only when the byte count matches the declared
    // size, whether there are fewer bytes or more.
    QTest::newRow("more than one frame") << hex("2A0400070001AA"
                                                "2A02")
                                         << 4 << 7 << hex("0007") << 1 << hex("AA2A02") << false << false;
    QTest::newRow("cut short") << hex("2A0100010004000000") << 1 << 1 << hex("0001") << 4 << hex("000000")
                               << false << false;
    // FFFE reads as 65534, so the sequence is unsigned.
    QTest::newRow("high sequence") << hex("2A05FFFE0000") << 5 << 65534 << hex("FFFE") << 0 << QByteArray()
                                   << true << false;
}

void tst_Flap::readFlapHeader()
{
    QFETCH(QByteArray, input);
    QFETCH(int, channel);
    QFETCH(int, seq);
    QFETCH(QByteArray, seqEx);
    QFETCH(int, dataSize);
    QFETCH(QByteArray, data);
    QFETCH(bool, full);
    QFETCH(bool, unsync);

    const FlapFrame frame = FlapFrame::read(input);
    // The sequence bytes are only built from a valid frame, so the rows with no header expect an
    // empty seqEx.
    const QByteArray sequenceBytes =
        frame.isValid() ? PacketWriter().u16(frame.sequence()).data() : QByteArray();
    QCOMPARE(int(frame.channel()), channel);
    QCOMPARE(int(frame.sequence()), seq);
    QCOMPARE(sequenceBytes.toHex(' '), seqEx.toHex(' '));
    QCOMPARE(int(frame.declaredSize()), dataSize);
    QCOMPARE(frame.data().toHex(' '), data.toHex(' '));
    QCOMPARE(frame.complete(), full);
    QCOMPARE(frame.badMarker(), unsync);
}

void tst_Flap::readTlvs_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("useTlv");
    QTest::addColumn<QString>("tlvs");

    // The expected lists show channels 1 and 5 reading no TLVs, while channels 3 and 4 read them
    // straight from the data.
    QTest::newRow("sign-on version only") << hex("2A010001000400000001") << false << QString();
    QTest::newRow("one TLV") << hex("2A040001000700010003414243") << true << "1/3/41 42 43";
    QTest::newRow("whole TLV of four bytes") << hex("2A040001000400050000") << false << QString();
    QTest::newRow("three data bytes") << hex("2A0400010003000100") << false << QString();
    // A tail too short for a TLV header still adds one entry, 0/0/ with no value, whether it is
    // one, two or three bytes.
    QTest::newRow("two bytes after the last TLV") << hex("2A0400010007"
                                                         "0001000141"
                                                         "0002")
                                                  << true << "1/1/41; 0/0/";
    QTest::newRow("one byte after the last TLV") << hex("2A0400010006"
                                                        "0001000141"
                                                        "07")
                                                 << true << "1/1/41; 0/0/";
    // The one length byte that is there counts as the length.
    QTest::newRow("three bytes after the last TLV") << hex("2A0400010008"
                                                           "0001000141"
                                                           "000205")
                                                    << true << "1/1/41; 0/0/";
    // The declared length of 10 is kept even though only three value bytes follow; the value holds
    // just the bytes that are there.
    QTest::newRow("value cut short") << hex("2A0400010007"
                                            "0008000A414243")
                                     << true << "8/10/41 42 43";
    QTest::newRow("empty value between others") << hex("2A040001000D"
                                                       "00010000"
                                                       "000200014A"
                                                       "00030000")
                                                << true << "1/0/; 2/1/4a; 3/0/";
    QTest::newRow("channel 3 reads TLVs") << hex("2A030001000600090002BEEF") << true << "9/2/be ef";
    QTest::newRow("channel 5 reads nothing") << hex("2A050001000600090002BEEF") << false << QString();
    // On channel 2 the ten SNAC header bytes are skipped and the TLVs come from the SNAC data.
    // Declared size 0x18 = 10 + 5 + 7 + 2.
    QTest::newRow("SNAC with TLVs") << hex("2A0200010018"
                                           "0004000700000000000A"
                                           "0001000141"
                                           "00020003414243"
                                           "0003")
                                    << true << "1/1/41; 2/3/41 42 43; 0/0/";
    QTest::newRow("SNAC without data") << hex("2A020001000A"
                                              "00010007000000000007")
                                       << false << QString();
    QTest::newRow("SNAC data of four bytes") << hex("2A020001000E"
                                                    "00010007000000000007"
                                                    "00050000")
                                             << false << QString();
    QTest::newRow("channel 2, short of a SNAC header") << hex("2A02000100050001000600") << false << QString();
}

void tst_Flap::readTlvs()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, useTlv);
    QFETCH(QString, tlvs);

    const FlapFrame frame = FlapFrame::read(input);
    QVERIFY(!frame.badMarker());
    QCOMPARE(describe(frame.tlvs()), tlvs);
    // Checking for emptiness as well as the text separates a list of no entries from one whose
    // entries print as empty.
    QCOMPARE(!frame.tlvs().isEmpty(), useTlv);
}

void tst_Flap::readSnacHeader()
{
    FlapFrame frame = FlapFrame::read(hex("2A02000100"
                                          "0C"
                                          "00010007"
                                          "8001"
                                          "00000007"
                                          "ABCD"));
    QVERIFY(frame.complete());
    SnacView snac = frame.snac();
    QCOMPARE(int(snac.family()), 1);
    QCOMPARE(int(snac.subtype()), 7);
    // The flags word 0x8001 is compared as its high byte 0x80 and its low byte 1.
    QCOMPARE(int(snac.flags() >> 8), 0x80);
    QCOMPARE(int(snac.flags() & 0xFF), 1);
    QCOMPARE(requestBytes(snac).toHex(' '), hex("00000007").toHex(' '));
    QCOMPARE(snac.data().toByteArray().toHex(' '), hex("ABCD").toHex(' '));
    // Two bytes of SNAC data on their own give no TLV list.
    QCOMPARE(frame.tlvs().size(), 0);

    // Exactly the ten header bytes: no SNAC data, no TLVs.
    frame = FlapFrame::read(hex("2A02000100"
                                "0A"
                                "00010007000000000007"));
    snac = frame.snac();
    QCOMPARE(int(snac.family()), 1);
    QCOMPARE(int(snac.subtype()), 7);
    QCOMPARE(requestBytes(snac).toHex(' '), hex("00000007").toHex(' '));
    QCOMPARE(snac.data().toByteArray(), QByteArray());
    QCOMPARE(frame.tlvs().size(), 0);
    QVERIFY(frame.tlvs().isEmpty());
}

void tst_Flap::tlvGettersOutsideTheList()
{
    FlapFrame frame;
    QCOMPARE(frame.tlvs().size(), 0);
    // QList::value returns a default-built entry when asked for an index outside the list, so an
    // empty list reads as type 0.
    QCOMPARE(frame.tlvs().value(0).type, 0);

    frame = FlapFrame::read(hex("2A04000100080001000341424300")); // 1/3/ABC, then one stray byte
    const QList<TLVEntry> tlvs = frame.tlvs();
    // The 1/3/ABC TLV plus one stray byte makes two entries, the second one being the empty tail
    // entry.
    QCOMPARE(tlvs.size(), 2);
    QCOMPARE(tlvs.value(0).type, 1);
    QCOMPARE(tlvs.value(0).length, 3);
    QCOMPARE(tlvs.value(0).value, QByteArray("ABC"));
    // Numbered from 1 as a sign-on list is read out: 0 and past the end are no entry.
    for (int index : {0, -1, 3, 65535}) {
        // Shifted down by one, the indexes become -1, -2, 2 and 65534, all outside the two-entry
        // list, so each gives the default entry.
        QCOMPARE(tlvs.value(index - 1).type, 0);
        QCOMPARE(tlvs.value(index - 1).length, 0);
        QCOMPARE(tlvs.value(index - 1).value, QByteArray());
    }
}

void tst_Flap::findTlv()
{
    // Data of 14 bytes: 1/1/"J", then 5 with an empty value, then 1/1/"B".
    const FlapFrame frame = FlapFrame::read(hex("2A040001000E"
                                                "000100014A"
                                                "00050000"
                                                "0001000142"));
    const QList<TLVEntry> tlvs = frame.tlvs();
    QByteArray value("stale");
    // When a type appears twice, the first match wins, and the stale contents of value are
    // overwritten.
    QVERIFY(::findTlv(tlvs, 1, &value));
    QCOMPARE(value, QByteArray("J")); // the first of two
    QVERIFY(::findTlv(tlvs, 5, &value));
    // A match with an empty value still returns true and empties the output.
    QCOMPARE(value, QByteArray());
    QVERIFY(!::findTlv(tlvs, 9, &value));
    QCOMPARE(value, QByteArray());
    // A null output pointer is accepted; the call then only reports whether the type is present.
    QVERIFY(::findTlv(tlvs, 1, nullptr));
}

void tst_Flap::reparseForgetsTheEarlierSnac()
{
    FlapFrame frame = FlapFrame::read(hex("2A020001000C"
                                          "00040007000000000009"
                                          "FFFF"));
    QCOMPARE(int(frame.snac().family()), 4);
    // Assigning a freshly read channel-4 frame replaces the whole object, so none of the earlier
    // SNAC fields survive.
    frame = FlapFrame::read(hex("2A0400020000"));
    QCOMPARE(frame.channel(), quint8(4));
    QCOMPARE(int(frame.snac().family()), 0);
    QCOMPARE(int(frame.snac().subtype()), 0);
    QCOMPARE(requestBytes(frame.snac()), QByteArray());
    QCOMPARE(frame.snac().data().toByteArray(), QByteArray());
}

void tst_Flap::readAllTlvOnItsOwnValue()
{
    // Readers walk a TLV list nested in a TLV value of the same frame.
    FlapFrame frame = FlapFrame::read(hex("2A040001000D"
                                          "00050009"
                                          "000100054142434445"));
    const QList<TLVEntry> outer = frame.tlvs();
    QCOMPARE(outer.size(), 1);
    // looseTlvs reads the 9-byte value 000100054142434445 as its own list, which gives
    // 1/5/"ABCDE".
    const QList<TLVEntry> inner = PacketReader(outer.first().value).looseTlvs();
    QVERIFY(!inner.isEmpty());
    QCOMPARE(describe(inner), QStringLiteral("1/5/41 42 43 44 45"));
    // Five bytes are one short of a header, so the channel stays 0 and no TLVs are read.
    frame = FlapFrame::read(inner.first().value); // too short for a frame
    QCOMPARE(frame.channel(), quint8(0));
    QCOMPARE(frame.tlvs().size(), 0);
}

void tst_Flap::buildFrame_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("reqId");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("message SNAC of slot 1")
        << 2 << 12171 << hex("00010006") << hex("2A022F8B000A00040006000000010006");
    QTest::newRow("sequence 0") << 2 << 0 << hex("00010006") << hex("2A020000000A00040006000000010006");
    // The quint16 cast in buildFrame keeps only the low 16 bits, so 65537 (0x10001) becomes 0001
    // and 73026 (0x11D42) becomes 1D42.
    QTest::newRow("sequence keeps its low 16 bits")
        << 2 << 65537 << hex("00010006") << hex("2A020001000A00040006000000010006");
    QTest::newRow("slot 6") << 2 << 73026 << hex("00010006") << hex("2A021D42000A00040006000000010006");
    QTest::newRow("three-byte request id")
        << 2 << 1 << hex("010203") << hex("2A020001000A00040006000000000000");
    QTest::newRow("empty request id") << 2 << 1 << QByteArray() << hex("2A020001000A00040006000000000000");
    QTest::newRow("five-byte request id")
        << 2 << 1 << hex("0102030405") << hex("2A020001000A00040006000000000000");
}

void tst_Flap::buildFrame()
{
    QFETCH(int, channel);
    QFETCH(int, seq);
    QFETCH(QByteArray, reqId);
    QFETCH(QByteArray, frame);

    PacketWriter writer;
    QCOMPARE(writer.size(), 0);
    // A SNAC header is always ten bytes, and toFlap puts the six-byte header in front with a size
    // of 000A.
    writer.snac(4, 6, 0, requestIdOf(reqId));
    QCOMPARE(writer.size(), 10);
    QVERIFY(writer.fitsFrame());
    QCOMPARE(writer.toFlap(quint8(channel), quint16(seq)).toHex(' '), frame.toHex(' '));
}

void tst_Flap::builtFrameReadsBack()
{
    PacketWriter out;
    out.bytes(hex("00000001"));
    // The value is the text "424242" and not hex, so its bytes are 34 32 34 32 34 32 and its
    // length is 6.
    out.tlv(1, "424242");
    out.tlv(0x25, QByteArray());
    // 18 bytes in total (0x12), which is the size field of the expected header.
    QCOMPARE(out.size(), 4 + 4 + 6 + 4);
    const QByteArray frame = out.toFlap(1, 7);
    QCOMPARE(frame.toHex(' '), hex("2A0100070012"
                                   "00000001"
                                   "00010006343234323432"
                                   "00250000")
                                   .toHex(' '));

    const FlapFrame in = FlapFrame::read(frame);
    QVERIFY(in.complete());
    QCOMPARE(in.channel(), quint8(1));
    QCOMPARE(int(in.sequence()), 7);
    QCOMPARE(in.data().toHex(' '), out.data().toHex(' '));
}

void tst_Flap::sendTwiceGivesTheSameBytes()
{
    PacketWriter writer;
    writer.snac(1, 0x17, 0, requestIdOf(hex("00000017")));
    writer.tlv(5, "ab");
    // toFlap leaves the writer's contents in place, so a second call builds the same frame again.
    const QByteArray first = writer.toFlap(2, 12171);
    QCOMPARE(writer.toFlap(2, 12171).toHex(' '), first.toHex(' '));
    // The six-byte header, ten SNAC bytes, and a TLV made of four header bytes plus "ab".
    QCOMPARE(first.size(), 6 + 10 + 6);
}

void tst_Flap::overflow_data()
{
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<int>("tlvBytes");
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("overflows");

    // The data part can hold at most 0xFFFF bytes: 10 SNAC bytes plus 0xFFFF - 10 just fits, and
    // one byte more overflows.
    QTest::newRow("largest data part") << 0xFFFF - 10 << -1 << 4 << false;
    QTest::newRow("data part one byte too long") << 0xFFFF - 9 << -1 << 4 << true;
    // 10 + 4 + (0xFFFF - 14) = 0xFFFF. A value of 0x10000 cannot be described by the 16-bit TLV
    // length at all.
    QTest::newRow("largest TLV that fits the frame") << 0 << 0xFFFF - 14 << 4 << false;
    QTest::newRow("TLV value over 65535") << 0 << 0x10000 << 4 << true;
    // 10 + (0xFFFF - 16) + 4 + 4 = 0xFFFF + 2, so the TLV pushes the total over even though each
    // part fits on its own.
    QTest::newRow("TLV pushes the frame over") << 0xFFFF - 16 << 4 << 4 << true;
    // A family that does not fit in 16 bits, including -1, also counts as overflow.
    QTest::newRow("family over 16 bits") << 0 << -1 << 0x10004 << true;
    QTest::newRow("negative family") << 0 << -1 << -1 << true;
}

void tst_Flap::overflow()
{
    QFETCH(int, dataBytes);
    QFETCH(int, tlvBytes);
    QFETCH(int, family);
    QFETCH(bool, overflows);

    PacketWriter writer;
    writer.snac(family, 6, 0, requestIdOf(hex("00000001")));
    writer.bytes(QByteArray(dataBytes, 'x'));
    // A tlvBytes of -1 means that row adds no TLV.
    if (tlvBytes >= 0)
        writer.tlv(2, QByteArray(tlvBytes, 'y'));
    QCOMPARE(!writer.fitsFrame(), overflows);
    // By these rows, an overflowed writer's toFlap returns no bytes at all.
    const QByteArray frame = writer.toFlap(2, 1);
    if (overflows) {
        QVERIFY(frame.isEmpty());
        return;
    }
    QCOMPARE(frame.size(), 6 + writer.size());
    const FlapFrame back = FlapFrame::read(frame);
    QVERIFY(back.complete());
    // The frame that does fit reads back with a declared size equal to the writer's size.
    QCOMPARE(qsizetype(back.declaredSize()), writer.size());
}

void tst_Flap::createClearsOverflow()
{
    PacketWriter writer;
    writer.bytes(QByteArray(0x10000, 'x'));
    QVERIFY(!writer.fitsFrame());
    // clear() drops both the bytes and the overflow state, so the 0x10000 bytes written before it
    // leave no trace in the next frame.
    writer.clear();
    QVERIFY(writer.fitsFrame());
    writer.bytes("ab");
    QCOMPARE(writer.toFlap(2, 2).toHex(' '), hex("2A02000200026162").toHex(' '));
}

void tst_Flap::splitFlaps_data()
{
    QTest::addColumn<QByteArray>("chunk");
    // channel:full:unsync per frame
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("empty chunk") << QByteArray() << QStringList();
    QTest::newRow("two whole frames")
        << hex("2A0100010004000000012A0200020000") << QStringList{"1:1:0", "2:1:0"};
    // The three bytes left over cannot form a header, so they come out as one incomplete entry
    // with channel 0.
    QTest::newRow("one frame and three bytes of the next") << hex("2A0400010000"
                                                                  "2A0200")
                                                           << QStringList{"4:1:0", "0:0:0"};
    // A full header whose data is cut short keeps its channel (2) but is incomplete.
    QTest::newRow("second frame cut in its data") << hex("2A0400010000"
                                                         "2A0200020004AABB")
                                                  << QStringList{"4:1:0", "2:0:0"};
    // Lengths are trusted even without the marker: the next frame still comes out.
    QTest::newRow("bad marker, good length") << hex("000000000001FF"
                                                    "2A0400010000")
                                             << QStringList{"0:0:1", "4:1:0"};
    // A tail that is too short always gives exactly one incomplete entry; an empty chunk gives
    // none.
    QTest::newRow("single byte") << hex("2A") << QStringList{"0:0:0"};
    QTest::newRow("five header bytes") << hex("2A02000100") << QStringList{"0:0:0"};
    QTest::newRow("length cut after one byte") << hex("2A020001FF") << QStringList{"0:0:0"};
}

void tst_Flap::splitFlaps()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, frames);

    QStringList actual;
    // Each frame becomes "channel:complete:badMarker" so it can be compared with the rows in
    // order.
    for (const FlapFrame &frame : splitFrames(chunk))
        actual << QStringLiteral("%1:%2:%3")
                      .arg(frame.channel())
                      .arg(int(frame.complete()))
                      .arg(int(frame.badMarker()));
    QCOMPARE(actual, frames);
}

QTEST_GUILESS_MAIN(tst_Flap)
#include "tst_flap.moc"
