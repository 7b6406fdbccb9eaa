#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Pure parts of the incoming readers: the layout of SNAC 4,7 and of the user block
// of 1,F, 3,B and 3,C, and the text decoding.
namespace IncomingReader {

// Views into the SNAC data it was read from: keep those bytes alive while it is used.
struct Message
{
    QByteArrayView sender; // as it stands in the packet; check it with isValidUin()
    QByteArrayView text;   // the bytes of the last text fragment (0x0101) after its 4-byte header
    quint16 charset = 0;   // that fragment's character set
};

// Reads the SNAC data of 4,7: cookie, channel, sender, warning level, TLV count, then
// every TLV to the end; text fragments are looked for inside each TLV 2. nullopt when
// the data cannot even hold the sender.
std::optional<Message> parseMessage(QByteArrayView snacData);

// Charset 2 is UTF-16BE. A charset-0 text that is valid UTF-8 and not plain ASCII is
// UTF-8 (some servers relay texts re-encoded that way). Everything else is Windows-1251.
// A leading byte-order mark is dropped (FF FE: the UTF-16 is little-endian).
QString decodeText(QByteArrayView bytes, quint16 charset);

// 1 to 15 ASCII digits: a number that may name a file.
bool isValidUin(QByteArrayView number);

// The number at the start of the user block of 1,F, 3,B and 3,C; nullopt when the
// data is empty or too short for the number its length byte announces.
std::optional<QByteArray> userNumber(QByteArrayView snacData);

} // namespace IncomingReader

// What the session hands on for each incoming text message it could read: the slot it
// came in on, the sender's number (checked: 1 to 15 digits) and the decoded text (not
// empty in the packet; it may decode to nothing).
struct IncomingMessage
{
    int slot = 0;
    QString sender;
    QString text;
};
