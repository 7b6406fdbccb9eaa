#include "records/contactbook.h"

#include "core/cp1251.h"
#include "records/linesplice.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

Contact Contact::fromFields(const QStringList &fields)
{
    const auto at = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    return {at(0), at(1), at(2), at(3), at(4), at(5), at(6)};
}

Contact Contact::fromLine(const QString &line)
{
    QStringList fields;
    qsizetype from = 0;
    for (int k = 0; k < FieldCount - 1; ++k) {
        const qsizetype at = TextFile::find(line, ListFile::Separator, from);
        if (at < 0)
            break;
        fields.append(line.mid(from, at - from));
        from = at + ListFile::Separator.size();
    }
    fields.append(line.mid(from));
    return fromFields(fields);
}

QString Contact::line() const
{
    return fields().join(ListFile::Separator);
}

ContactBook::ContactBook(QObject *parent)
    : QObject(parent)
{}

QList<ContactEntry> ContactBook::entries()
{
    QList<ContactEntry> result;
    const QStringList lines = TextFile::readLines(FilePath);
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            result.append({i + 1, Contact::fromLine(lines.at(i))});
    }
    return result;
}

bool ContactBook::isStorable(const Contact &contact)
{
    for (const QString &field : contact.fields()) {
        if (!ListFile::canHoldField(field) || field.contains(QLatin1Char('\r')) ||
            field.contains(QLatin1Char('\n')) || !Cp1251::canEncode(field))
            return false;
    }
    return true;
}

QStringView ContactBook::keyField(QStringView line, Key key)
{
    const qsizetype first = TextFile::find(line, ListFile::Separator);
    if (key == Key::Fio)
        return first < 0 ? line : line.first(first);
    if (first < 0)
        return {};
    const qsizetype from = first + ListFile::Separator.size();
    const qsizetype second = TextFile::find(line, ListFile::Separator, from);
    return second < 0 ? line.sliced(from) : line.sliced(from, second - from);
}

ContactBook::Result ContactBook::add(const Contact &contact)
{
    if (!isStorable(contact))
        return Result::InvalidField;
    qsizetype lines = 0;
    {
        // Only the lines that begin with the name and number are looked at: a long book
        // is not cut into lines.
        const LineSplice::File file = LineSplice::File::of(FilePath);
        if (file.isPlain()) {
            const QString head = contact.fio + ListFile::Separator + contact.uin;
            const QByteArray separator = file.encoded(ListFile::Separator);
            for (const LineSplice::Range &range : file.linesStartingWith(head)) {
                const qsizetype after = range.start + file.encoded(head).size();
                if (after == range.end || QByteArrayView(file.bytes()).sliced(after).startsWith(separator))
                    return Result::Duplicate;
            }
            lines = file.lineCount();
        } else {
            const QStringList read = TextFile::readLines(FilePath);
            for (const QString &line : read) {
                if (!line.isEmpty() && keyField(line, Key::Fio) == contact.fio &&
                    keyField(line, Key::Uin) == contact.uin)
                    return Result::Duplicate;
            }
            lines = read.size();
        }
    }
    if (!TextFile::appendLine(FilePath, contact.line()))
        return Result::WriteFailed;
    // Appended after every line read, an unended last line being ended first.
    emit added({int(lines) + 1, contact});
    return Result::Done;
}

namespace {

// Whether line (from 1) of lines still holds contact.
bool stillThere(const QStringList &lines, int line, const Contact &contact)
{
    return line >= 1 && line <= lines.size() && !lines.at(line - 1).isEmpty() &&
           Contact::fromLine(lines.at(line - 1)) == contact;
}

// The same for a line found in the file's bytes.
bool stillThere(const LineSplice::File &file, const std::optional<LineSplice::Range> &range,
                const Contact &contact)
{
    return range && range->end > range->start && Contact::fromLine(file.text(*range)) == contact;
}

} // namespace

ContactBook::Result ContactBook::change(int line, const Contact &original, const Contact &updated)
{
    if (!isStorable(updated))
        return Result::InvalidField;
    // Over the version read: an entry the operator added meanwhile stays. Only that
    // line is written, in place when it keeps its length.
    bool moved = false;
    const LineSplice::Outcome spliced = LineSplice::edit(
        FilePath, [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            const std::optional<LineSplice::Range> range = file.line(line - 1);
            moved = !stillThere(file, range, original);
            if (moved)
                return std::nullopt;
            return QList<LineSplice::Splice>{{range->start, range->end, file.encoded(updated.line())}};
        });
    TextFile::Result result{spliced == LineSplice::Outcome::Written, QString()};
    if (spliced == LineSplice::Outcome::NotPlain) {
        result = TextFile::updateLines(FilePath, [&](QStringList &lines) {
            moved = !stillThere(lines, line, original);
            if (moved)
                return false;
            lines[line - 1] = updated.line();
            return true;
        });
    }
    if (moved) {
        // Changed behind the window's back: whoever shows the book reads it again.
        emit changed();
        return Result::Moved;
    }
    if (!result)
        return Result::WriteFailed;
    emit replaced({line, updated});
    return Result::Done;
}

ContactBook::Result ContactBook::remove(int line, const Contact &contact)
{
    bool moved = false;
    const LineSplice::Outcome spliced = LineSplice::edit(
        FilePath,
        [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            const std::optional<LineSplice::Range> range = file.line(line - 1);
            moved = !stillThere(file, range, contact);
            if (moved)
                return std::nullopt;
            return QList<LineSplice::Splice>{{range->start, range->next, {}}};
        },
        LineSplice::Option::RemovedWhenEmpty | LineSplice::Option::DropsEmptyLines);
    TextFile::Result result{spliced == LineSplice::Outcome::Written, QString()};
    if (spliced == LineSplice::Outcome::NotPlain)
        result = TextFile::updateLines(
            FilePath,
            [&](QStringList &lines) {
                moved = !stillThere(lines, line, contact);
                if (moved)
                    return false;
                QStringList kept;
                for (int i = 0; i < lines.size(); ++i) {
                    if (i != line - 1 && !lines.at(i).isEmpty())
                        kept.append(lines.at(i));
                }
                lines = kept;
                return true;
            },
            TextFile::Option::RemovedWhenEmpty);
    if (moved) {
        emit changed();
        return Result::Moved;
    }
    if (!result)
        return Result::WriteFailed;
    emit removed(line);
    return Result::Done;
}

std::optional<ContactEntry> ContactBook::find(const QString &text, Key key, int afterLine)
{
    const QStringList lines = TextFile::readLines(FilePath);
    for (qsizetype i = std::max(afterLine, 0); i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!line.isEmpty() && keyField(line, key) == text)
            return ContactEntry{int(i + 1), Contact::fromLine(line)};
    }
    return std::nullopt;
}
