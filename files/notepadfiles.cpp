/*
 * Handles the notepad's files: isOn caches per thread whether the switch file's first line holds 1
 * and reads it again only when the file changes, setOn writes or deletes the switch, and notePath
 * and owners check numbers with the same 1-to-15-digit rule.
 */
#include "files/notepadfiles.h"

#include "core/vbvalues.h"

namespace {

bool isUin(const QString &number)
{
    // Fifteen digits pass; a sixteenth digit, a sign or a blank fails.
    if (number.isEmpty() || number.size() > 15)
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

namespace NotepadFiles {

bool isOn()
{
    thread_local TextFile::Handle file(SwitchPath);
    thread_local TextFile::WhileUnchanged<bool> on;
    return on.of(file, [] { return VbValues::holdsNumber(TextFile::firstLine(file), 1); });
}

TextFile::Result setOn(bool on)
{
    if (on)
        return TextFile::writeAll(SwitchPath, VbValues::printForm(1) + QStringLiteral("\r\n"));
    TextFile::remove(SwitchPath);
    // Success is judged by whether the file is gone afterwards, not by the remove call.
    if (TextFile::exists(SwitchPath))
        return {false, QStringLiteral("не удалось удалить файл")};
    return {true, {}};
}

QString notePath(const QString &uin)
{
    if (!isUin(uin))
        return {};
    return QStringLiteral("\\Блокноты\\") + uin + QStringLiteral(".txt");
}

QStringList owners()
{
    const QStringList lines = TextFile::readLines(ListPath);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!lines.at(n).isEmpty() && !isUin(lines.at(n)))
            TextFile::reportBadLine(ListPath, int(n + 1), TextFile::notANumber(lines.at(n)));
    }
    // Every line is returned, including empty and reported ones; checking only reports them.
    return lines;
}

} // namespace NotepadFiles
