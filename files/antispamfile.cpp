/*
 * Reads and writes the anti-spam file: a numeric switch and three texts separated by "---" lines.
 * `parse` cuts the text at up to three separators, `read` also reports a switch line that is not a
 * number, and `format` writes the seven items back, each followed by CR LF. `defaults` supplies
 * the texts shown while there is no file.
 */
#include "files/antispamfile.h"

#include "core/linetexts.h"
#include "core/vbvalues.h"

#include <QStringList>

namespace {

// The items are separated by lines that hold only "---".
const QString ItemSeparator = QStringLiteral("\r\n---\r\n");

} // namespace

AntiSpamFile::Contents AntiSpamFile::defaults()
{
    Contents contents;
    contents.question = QStringLiteral("Движок какой компании использует этот бот?") + CrLf;
    contents.answer = QStringLiteral("Plumwerk") + CrLf;
    contents.success = QStringLiteral("Вы прошли защиту на спам.") + CrLf +
                       QStringLiteral("Теперь Вы можете воспользоваться услугами бота.") + CrLf;
    return contents;
}

AntiSpamFile::Contents AntiSpamFile::parse(const QString &text)
{
    Contents parsed;
    // A switch typed by hand as "1" and a line end reads as on, like the window's " 1 ".
    parsed.on = VbValues::holdsNumber(text.left(2).trimmed(), 1);
    QStringList items;
    qsizetype from = 0;
    // switch, question, answer; the success text is the rest.
    while (items.size() < 3) {
        const qsizetype at = text.indexOf(ItemSeparator, from);
        if (at < 0)
            break;
        items.append(text.mid(from, at - from));
        from = at + ItemSeparator.size();
    }
    // `from` stays 0 when no separator was found; the items list then stays empty, and all three
    // texts are empty.
    if (from > 0) {
        QString last = text.mid(from);
        // `storedSuccess` is set only after all three separators; it keeps the final CR LF, which
        // `success` loses below.
        if (items.size() == 3)
            parsed.storedSuccess = last;
        if (last.endsWith(CrLf))
            last.chop(CrLf.size());
        items.append(last);
    }
    parsed.question = items.value(1);
    parsed.answer = items.value(2);
    parsed.success = items.value(3);
    return parsed;
}

AntiSpamFile::Contents AntiSpamFile::read()
{
    const QString text = TextFile::readAll(FilePath);
    // Only the leading part is split to get the switch line, not the whole file.
    const QString switchLine = TextFile::splitLines(text.left(TextFile::MaxRecordLength)).value(0);
    if (!text.isEmpty() && !VbValues::isNumber(switchLine))
        TextFile::reportBadLine(FilePath, 1, TextFile::notANumber(switchLine));
    return parse(text);
}

QString AntiSpamFile::format(const Contents &contents)
{
    const QString items[] = {VbValues::printForm(contents.on ? 1 : 0),
                             Separator,
                             contents.question,
                             Separator,
                             contents.answer,
                             Separator,
                             contents.success};
    QString text;
    // Each item, the success text included, gets one CR LF, which `parse` chops off `success`
    // again.
    for (const QString &item : items)
        text += item + CrLf;
    return text;
}

TextFile::Result AntiSpamFile::write(const Contents &contents)
{
    return TextFile::writeAll(FilePath, format(contents));
}
