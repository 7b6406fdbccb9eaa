/*
 * Handles the signature file. parse turns its text into the switch, the separator and the
 * signature lines. read reports a first line that is not a number and caches the parse per version
 * of the file. format and write build the file from a separator and a signature text. remove turns
 * signatures off by deleting the file, and withSignature puts a signature under a reply using a
 * separator.
 */
#include "files/signaturefile.h"

#include "core/linetexts.h"
#include "core/vbvalues.h"

namespace {}

QString SignatureFile::Contents::signatureText() const
{
    qsizetype first = 0;
    // Skips only the leading empty signatures: ["", "", "Bye", ""] gives first = 2 and the text
    // "Bye" CR LF, since the trailing empty one is still joined.
    while (first < signatures.size() && signatures.at(first).isEmpty())
        ++first;
    return signatures.mid(first).join(CrLf);
}

SignatureFile::Contents SignatureFile::parse(const QString &text)
{
    Contents contents;
    // Empty text keeps the defaults of Contents: off, the empty-line separator, no signatures.
    if (text.isEmpty())
        return contents;
    const QStringList lines = TextFile::splitLines(text);
    contents.on = VbValues::holdsNumber(lines.value(0), 1);
    contents.separator = lines.value(1);
    // A file of one or two lines gives no signatures, since mid(2) is then empty.
    contents.signatures = lines.mid(2);
    return contents;
}

SignatureFile::Contents SignatureFile::read()
{
    thread_local TextFile::Handle file(FilePath);
    // Read for every message: read and parsed once per version of the file.
    thread_local TextFile::WhileUnchanged<Contents> parsed;
    return parsed.of(file, [] {
        const QStringList lines = TextFile::readLines(file);
        if (!lines.isEmpty() && !VbValues::isNumber(lines.at(0)))
            TextFile::reportBadLine(FilePath, 1, TextFile::notANumber(lines.at(0)));
        return parse(TextFile::readAll(file));
    });
}

QString SignatureFile::format(const QString &separator, const QString &signatureText)
{
    return VbValues::printForm(1) + CrLf + separator + CrLf + signatureText + CrLf;
}

TextFile::Result SignatureFile::write(const QString &separator, const QString &signatureText)
{
    return TextFile::writeAll(FilePath, format(separator, signatureText));
}

bool SignatureFile::remove()
{
    TextFile::remove(FilePath);
    // Success is judged by the file's absence afterwards, so an already missing file also counts
    // as removed.
    return !TextFile::exists(FilePath);
}

QString SignatureFile::withSignature(const QString &reply, const QString &separator, const QString &signature)
{
    // The empty-line separator becomes two CR LFs ("Hi" CR LF CR LF "Sig"). Any other separator
    // text follows the reply's line break and runs straight into the signature, with no break of
    // its own.
    if (separator == EmptyLineSeparator)
        return reply + CrLf + CrLf + signature;
    return reply + CrLf + separator + signature;
}
