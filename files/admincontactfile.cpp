#include "files/admincontactfile.h"

#include "core/vbvalues.h"

#include <QStringList>

AdminContactFile::Contents AdminContactFile::parse(const QString &text)
{
    const QStringList lines = TextFile::splitLines(text);
    // `value()` gives an empty string for a missing line, so empty text reads as switched off with
    // no administrator.
    return Contents{VbValues::holdsNumber(lines.value(0), 1), lines.value(1)};
}

AdminContactFile::Contents AdminContactFile::read()
{
    thread_local TextFile::Handle file(FilePath);
    // Read for every message: read and parsed once per version of the file.
    thread_local TextFile::WhileUnchanged<Contents> parsed;
    return parsed.of(file, [] {
        const QStringList lines = TextFile::readLines(file);
        if (!lines.isEmpty() && !VbValues::isNumber(lines.at(0)))
            TextFile::reportBadLine(FilePath, 1, TextFile::notANumber(lines.at(0)));
        else if (!lines.value(1).isEmpty() && !VbValues::isNumber(lines.at(1)))
            TextFile::reportBadLine(FilePath, 2, TextFile::notANumber(lines.at(1)));
        return parse(TextFile::readAll(file));
    });
}

QString AdminContactFile::format(const Contents &contents)
{
    const QString crLf = QStringLiteral("\r\n");
    // For example, on with admin "123" becomes `printForm(1)`, CR LF, "123", CR LF.
    return VbValues::printForm(contents.on ? 1 : 0) + crLf + contents.admin + crLf;
}

TextFile::Result AdminContactFile::write(const Contents &contents)
{
    return TextFile::writeAll(FilePath, format(contents));
}
