/*
 * Cuts a recorded connection stream into FLAP frames through one FrameReader, then names them for
 * failure output.
 */
#include "support/frames.h"

#include "session/framereader.h"

QList<FlapFrame> framesOf(const QByteArray &stream)
{
    FrameReader reader;
    QList<FlapFrame> frames;
    for (const QByteArray &bytes : reader.feed(stream))
        frames.append(FlapFrame::read(bytes));
    return frames;
}

QString frameName(const FlapFrame &frame)
{
    // Only channel-2 frames carry a SNAC to name; family 0x13, subtype 0x1a gives "13,1A".
    if (frame.channel() != 2)
        return QStringLiteral("ch %1").arg(frame.channel());
    return QStringLiteral("%1,%2")
        .arg(frame.snac().family(), 0, 16)
        .arg(frame.snac().subtype(), 0, 16)
        .toUpper();
}

QStringList frameNames(const QList<FlapFrame> &frames, qsizetype from)
{
    QStringList out;
    // A `from` at or past the end gives an empty list.
    for (qsizetype i = from; i < frames.size(); ++i)
        out.append(frameName(frames[i]));
    return out;
}
