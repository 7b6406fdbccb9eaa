#include "chat/chatswitchfile.h"

#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <optional>

bool ChatSwitch::isOn()
{
    return TextFile::readLines(FilePath).value(0) == OnText;
}

bool ChatSwitch::holdsOne()
{
    return VbValues::holdsNumber(TextFile::readLines(FilePath).value(0), 1);
}

QString ChatSwitch::intervalText()
{
    return TextFile::readLines(FilePath).value(1);
}

bool ChatSwitch::write(bool on, const QString &interval)
{
    if (!on) {
        TextFile::remove(FilePath);
        return !TextFile::exists(FilePath);
    }
    const std::optional<double> seconds = VbValues::toNumber(interval);
    const QString stored = seconds && *seconds > 0 ? interval : DefaultInterval;
    return bool(TextFile::writeLines(FilePath, {OnText, stored}));
}
