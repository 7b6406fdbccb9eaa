/*
 * Reads and writes the eleven-line chat options file. isSet reads one line, readAll reads every
 * line and reports those that hold no number, and write rewrites all lines at once.
 */
#include "chat/chatoptionsfile.h"

#include "chat/chatfilecommon.h"
#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <optional>

bool ChatOptions::isSet(Option option)
{
    // Option n lives on line n-1, and a missing line reads empty, which is not set.
    return VbValues::holdsNumber(TextFile::readLines(FilePath).value(int(option) - 1), 1);
}

QList<bool> ChatOptions::readAll()
{
    const QStringList lines = TextFile::readLines(FilePath);
    QList<bool> values;
    for (int i = 0; i < Count; ++i) {
        const QString line = lines.value(i);
        const std::optional<double> number = VbValues::toNumber(line);
        // Empty lines stay silent; only text that is no number is reported.
        if (!number && !line.isEmpty())
            ChatFiles::reportSkipped(FilePath, i, line, TextFile::notANumber(line));
        // Only exactly 1 counts, so a line holding 2 reads as off.
        values.append(number && *number == 1);
    }
    return values;
}

bool ChatOptions::write(const QList<bool> &values)
{
    bool prefixChosen = false;
    for (int i = 0; i < 4; ++i)
        prefixChosen = prefixChosen || values.value(i);
    if (!prefixChosen)
        return false;
    QStringList lines;
    for (int i = 0; i < Count; ++i)
        lines.append(VbValues::printForm(values.value(i) ? 1 : 0));
    return bool(TextFile::writeLines(FilePath, lines));
}
