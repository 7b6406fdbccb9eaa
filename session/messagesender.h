#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The channel-1 text message (SNAC 4,6) that SendMessage puts on a session connection.
namespace MessageSender {

struct Payload
{
    QByteArray data; // the frame's data part; empty when refused
    QString refusal; // why nothing can be sent; empty on success
    bool ok() const { return refusal.isEmpty(); }
};

// Why a message to a recipient of recipientBytes with a text of textBytes cannot be sent;
// empty when it can.
QString refusal(qsizetype recipientBytes, qsizetype textBytes);

// text is sent as it is (the caller encodes it), after the fragments 05 01 and 01 01 with
// character set 3. Refused: a recipient over 255 bytes, a text over 65531 bytes, or a
// frame whose data part would exceed 65535 bytes.
Payload messagePayload(QByteArrayView cookie, QByteArrayView toUin, QByteArrayView text);

// The same message with its request id, the recipient and the text encoded to the code
// page in place and a cookie drawn into it, written at the end of out; with the FLAP
// header of channel 2 and the sequence number too (appendFrame): one buffer, no copy.
// False, out as it was, when refused (why in *refusal).
bool appendPayload(QByteArray &out, quint32 requestId, QStringView toUin, QStringView text,
                   QString *refusal = nullptr);
bool appendFrame(QByteArray &out, quint16 sequence, quint32 requestId, QStringView toUin, QStringView text,
                 QString *refusal = nullptr);

// Eight bytes, each 1 to 255, from the program's random source.
QByteArray randomCookie();
void fillCookie(char *out);

} // namespace MessageSender
