#include "files/admincontactfile.h"

#include "core/vbvalues.h"

#include <QStringList>

AdminContactFile::Contents AdminContactFile::parse(const QString &text)
{
    const QStringList lines = TextFile::splitLines(text);
    return Contents{VbValues::holdsNumber(lines.value(0), 1), lines.value(1)};
}

AdminContactFile::Contents AdminContactFile::read()
{
    thread_local TextFile::Handle file(FilePath);
    const QStringList lines = TextFile::readLines(file);
    if (!lines.isEmpty() && !VbValues::isNumber(lines.at(0)))
        TextFile::reportBadLine(FilePath, 1, TextFile::notANumber(lines.at(0)));
    else if (!lines.value(1).isEmpty() && !VbValues::isNumber(lines.at(1)))
        TextFile::reportBadLine(FilePath, 2, TextFile::notANumber(lines.at(1)));
    // Read for every message: parsed once per version of the text.
    thread_local TextFile::PerVersion<QString, Contents> parsed;
    return parsed.of(TextFile::readAll(file), &AdminContactFile::parse);
}

QString AdminContactFile::format(const Contents &contents)
{
    const QString crLf = QStringLiteral("\r\n");
    return VbValues::printForm(contents.on ? 1 : 0) + crLf + contents.admin + crLf;
}

TextFile::Result AdminContactFile::write(const Contents &contents)
{
    return TextFile::writeAll(FilePath, format(contents));
}
