/*
 * Parses the general settings text into Loaded line by line: keyed lines fill its fields, a later
 * line overwriting an earlier one, and the sound and update lines call their Effects callbacks the
 * moment they are read.
 */
#include "app/settingsload.h"

#include "core/vbvalues.h"
#include "storage/generalsettings.h"
#include "storage/keyvaluefile.h"
#include "storage/textfile.h"

namespace SettingsLoad {

namespace Key = GeneralSettings::Key;

std::optional<Loaded> read(const QString &text, const Effects &effects)
{
    if (text.isEmpty())
        return std::nullopt;
    Loaded loaded;
    for (const QString &line : TextFile::splitLines(text)) {
        const std::optional<QString> key = KeyValueFile::keyOf(line);
        if (!key)
            continue;
        // The value is everything after the key and one separator character: for "AutoEnter=1" the
        // key has 9 characters, so mid(10) gives "1".
        const QString value = line.mid(key->size() + 1);
        if (*key == Key::SaveStatus) {
            loaded.saveStatus = VbValues::holdsNumber(value, 1);
        } else if (*key == Key::PlaySounds) {
            if (Settings::soundsOnValue(value) && effects.playStartupSound)
                effects.playStartupSound();
        } else if (*key == Key::AutoUpdate) {
            if (VbValues::holdsNumber(value, 1) && effects.checkForUpdate)
                effects.checkForUpdate();
        } else if (*key == Key::AutoEnter) {
            quint8 byte = 0;
            // A value that is not a byte leaves autoEnter as an earlier line set it.
            if (VbValues::toByte(value, byte))
                loaded.autoEnter = byte;
        } else if (*key == Key::AutoICQNumber) {
            loaded.autoICQNumber = value;
        } else if (*key == Key::AutoPassword) {
            loaded.autoPassword = value;
        } else if (*key == Key::SaveRejim) {
            loaded.saveRejim = value;
        }
    }
    return loaded;
}

} // namespace SettingsLoad
