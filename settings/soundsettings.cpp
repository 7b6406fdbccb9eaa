/*
 * Carries the sound page between the general settings and the page values. load reads the file
 * through fromSettings into the page values. save takes what the page shows, refuses it when a
 * path fails the line check, merges the three keys, and marks the values saved only when the file
 * was written.
 */
#include "settings/soundsettings.h"

namespace Key = GeneralSettings::Key;

void SoundSettings::load()
{
    m_values.loaded(fromSettings(Settings::read()));
}

SoundSettings::Values SoundSettings::fromSettings(const Settings &settings)
{
    Values values;
    values.soundsOff = settings.soundsOffTicked();
    const QString message = settings.value(Key::PlaySoundsOpov).value_or(QString());
    // An empty or missing entry keeps the default the field starts with, so a blank entry shows
    // the default sound's path.
    if (!message.isEmpty())
        values.messageSound = message;
    const QString startup = settings.value(Key::PlaySoundsHello).value_or(QString());
    if (!startup.isEmpty())
        values.startupSound = startup;
    return values;
}

PageSave SoundSettings::save()
{
    const Values &values = m_values.shown();
    if (const PageSave refused = PageSave::checkLines({values.messageSound, values.startupSound}); !refused)
        return refused;
    const TextFile::Result written = GeneralSettings::mergeSettings({
        {Key::PlaySounds, values.soundsOff ? QStringLiteral("1") : QStringLiteral("0")},
        {Key::PlaySoundsOpov, values.messageSound},
        {Key::PlaySoundsHello, values.startupSound},
    });
    if (!written)
        return PageSave::failed(PageSave::Outcome::WriteFailed, written.error);
    m_values.saved();
    return PageSave::saved();
}
