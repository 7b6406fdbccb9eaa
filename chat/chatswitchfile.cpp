/*
 * Reads and writes the chat switch file, whose first line says whether the chat is on and whose
 * second gives the delivery interval. Reads share one per-thread copy of the lines held through
 * TextFile::WhileUnchanged, so the per-message checks do not reread the file each time.
 */
#include "chat/chatswitchfile.h"

#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <optional>

namespace {

// Asked for every message.
QStringList switchLines()
{
    thread_local TextFile::Handle file(ChatSwitch::FilePath);
    thread_local TextFile::WhileUnchanged<QStringList> lines;
    return lines.of(file, [] { return TextFile::readLines(file); });
}

} // namespace

bool ChatSwitch::isOn()
{
    // A missing file gives an empty list, so value(0) is empty and the chat reads as off.
    return switchLines().value(0) == OnText;
}

bool ChatSwitch::holdsOne()
{
    return VbValues::holdsNumber(switchLines().value(0), 1);
}

QString ChatSwitch::intervalText()
{
    return switchLines().value(1);
}

bool ChatSwitch::write(bool on, const QString &interval)
{
    if (!on) {
        TextFile::remove(FilePath);
        // The result is whether the file is gone, so a file that was already missing also counts
        // as off written.
        return !TextFile::exists(FilePath);
    }
    const std::optional<double> seconds = VbValues::toNumber(interval);
    // Example: "15" is stored as typed, while "0", "-5" or "abc" store DefaultInterval.
    const QString stored = seconds && *seconds > 0 ? interval : DefaultInterval;
    return bool(TextFile::writeLines(FilePath, {OnText, stored}));
}
