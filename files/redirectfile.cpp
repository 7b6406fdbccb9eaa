#include "files/redirectfile.h"

#include "core/linetexts.h"
#include "core/vbvalues.h"

namespace {}

bool RedirectFile::Contents::answersToo() const
{
    return VbValues::holdsNumber(mode, 1);
}

bool RedirectFile::Contents::forwardOnly() const
{
    return VbValues::holdsNumber(mode, 2);
}

RedirectFile::Contents RedirectFile::parse(const QString &text)
{
    const QStringList lines = TextFile::splitLines(text);
    // value() gives an empty string for a missing line, so an empty or one-line file has an empty
    // mode, which neither mode test accepts.
    return Contents{lines.value(0), lines.value(1)};
}

RedirectFile::Contents RedirectFile::read()
{
    thread_local TextFile::Handle file(FilePath);
    // Read for every message: read and parsed once per version of the file.
    thread_local TextFile::WhileUnchanged<Contents> parsed;
    return parsed.of(file, [] {
        Contents contents = parse(TextFile::readAll(file));
        if (!contents.mode.isEmpty() && !VbValues::isNumber(contents.mode))
            TextFile::reportBadLine(FilePath, 2, TextFile::notANumber(contents.mode));
        return contents;
    });
}

QString RedirectFile::format(const QString &target, bool answersToo)
{
    return target + CrLf + VbValues::printForm(answersToo ? 1 : 2) + CrLf;
}

TextFile::Result RedirectFile::write(const QString &target, bool answersToo)
{
    return TextFile::writeAll(FilePath, format(target, answersToo));
}
