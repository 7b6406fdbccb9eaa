/*
 * Keeps the session's waiting texts across a stop. save writes one space-separated record per
 * text, in slot and outbox order, all stamped with one wall-clock time. restore reads the records
 * back once, drops malformed or too-old ones, and groups consecutive records by slot before
 * handing each group to the session. Both report their counts to the connection log.
 */
#include "connection/savedoutbox.h"

#include "core/clock.h"
#include "files/connectionlogfile.h"
#include "session/connectionlog.h"
#include "session/icqsession.h"
#include "storage/textfile.h"

namespace {

// One text a line: numbers, then the texts percent-encoded, so no line break, separator or
// character of any code page in them can cut or change a record.
constexpr int SavedFields = 13;

// Percent-encoding the UTF-8 bytes leaves only unreserved ASCII, so a field never holds a space.
// An empty text becomes an empty field, which split still keeps as its own field.
QString encodeField(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

// The inverse of encodeField; toLatin1 loses nothing because an encoded field is plain ASCII.
QString decodeField(QStringView text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

QString savedLine(qint64 savedAt, int slot, const Outbox::Saved &text)
{
    // The field order here must match the indexes restore reads; the chat flag is written as 1 or
    // 0.
    return QStringList{QString::number(savedAt),
                       QString::number(slot),
                       QString::number(int(text.kind)),
                       QString::number(int(text.form)),
                       QString::number(text.ageMs),
                       QString::number(text.markedLength),
                       QString::number(text.partsGone),
                       QString::number(text.source.lead),
                       text.source.chat ? QStringLiteral("1") : QStringLiteral("0"),
                       encodeField(text.toUin),
                       encodeField(text.source.cause),
                       encodeField(text.text),
                       QStringLiteral("end")}
        .join(QLatin1Char(' '));
}

} // namespace

int SavedOutbox::save(const IcqSession &session)
{
    // One timestamp for every record, so restore adds the same downtime to each.
    const qint64 savedAt = Clock::instance().msecsSinceEpoch();
    QStringList lines;
    for (const auto &[slot, texts] : session.waitingTexts()) {
        for (const Outbox::Saved &text : texts)
            lines.append(savedLine(savedAt, slot, text));
    }
    // With nothing waiting, any existing file is left as it is and nothing is logged.
    if (lines.isEmpty())
        return 0;
    // A failed write keeps nothing and returns 0, and the log records how many texts were lost.
    if (!TextFile::writeLines(FilePath, lines)) {
        ConnectionLogFile::prepend(ConnectionLog::WaitingNotKeptText.arg(lines.size()));
        return 0;
    }
    ConnectionLogFile::prepend(ConnectionLog::WaitingKeptText.arg(lines.size()));
    return int(lines.size());
}

SavedOutbox::Restored SavedOutbox::restore(IcqSession &session)
{
    Restored restored;
    if (!TextFile::exists(FilePath))
        return restored;
    const QStringList lines = TextFile::readLines(FilePath);
    // Once: what is put back now is kept again by the next stop if it still waits then.
    (void)TextFile::remove(FilePath);
    const qint64 now = Clock::instance().msecsSinceEpoch();
    QList<QPair<int, QList<Outbox::Saved>>> bySlot;
    for (const QString &record : lines) {
        const QStringList f = record.split(QLatin1Char(' '));
        // A wrong field count or a missing end marker, as from a cut-off line, skips the record
        // without a report.
        if (f.size() != SavedFields || f.last() != QStringLiteral("end"))
            continue;
        // ok gathers every number parse: one bad number field rejects the whole record at the
        // check below, after all fields are read.
        bool ok = true;
        const auto number = [&ok](const QString &field) {
            bool good = false;
            const qint64 value = field.toLongLong(&good);
            ok = ok && good;
            return value;
        };
        const qint64 savedAt = number(f.at(0));
        const int slot = int(number(f.at(1)));
        const int kind = int(number(f.at(2)));
        const int form = int(number(f.at(3)));
        Outbox::Saved text;
        text.ageMs = number(f.at(4));
        text.markedLength = number(f.at(5));
        text.partsGone = int(number(f.at(6)));
        text.source.lead = number(f.at(7));
        text.source.chat = f.at(8) == QStringLiteral("1");
        text.toUin = decodeField(f.at(9));
        text.source.cause = decodeField(f.at(10));
        text.text = decodeField(f.at(11));
        // Rejected are a bad number, a slot below 1, a kind or form outside its enum's range, and
        // an empty recipient.
        if (!ok || slot < 1 || kind < int(Outbox::Kind::Reply) || kind > int(Outbox::Kind::Bulk) ||
            form < int(Outbox::Form::Whole) || form > int(Outbox::Form::Marked) || text.toUin.isEmpty())
            continue;
        text.kind = Outbox::Kind(kind);
        text.form = Outbox::Form(form);
        // How long it waited before the stop and since: the wall clock is all two runs share.
        text.ageMs = std::max<qint64>(0, text.ageMs) + std::max<qint64>(0, now - savedAt);
        if (text.ageMs > Outbox::MaxAgeMs) {
            ++restored.tooOld;
            continue;
        }
        // Only consecutive records of one slot share a group; a slot that comes back after another
        // starts a new group, so file order is kept across restoreWaiting calls.
        if (bySlot.isEmpty() || bySlot.last().first != slot)
            bySlot.append(qMakePair(slot, QList<Outbox::Saved>()));
        bySlot.last().second.append(text);
        ++restored.kept;
    }
    for (const auto &[slot, texts] : std::as_const(bySlot))
        session.restoreWaiting(slot, texts);
    // The log line is written only when at least one record passed the checks, whether kept or too
    // old.
    if (restored.kept > 0 || restored.tooOld > 0)
        ConnectionLogFile::prepend(
            ConnectionLog::WaitingRestoredText.arg(restored.kept).arg(restored.tooOld));
    return restored;
}
