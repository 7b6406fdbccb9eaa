#include "engine/eventsounds.h"

#include "files/startupsound.h"
#include "platform/sound.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

EventSounds::EventSounds(Sound *sound)
    : m_sound(sound)
{}

QString EventSounds::soundFile(int kind)
{
    const Settings settings = Settings::read();
    // Asked for every message: whether sounds play is looked up once a version of the settings.
    thread_local TextFile::PerVersion<QString, bool> on;
    if (!on.of(settings.text(), [&settings](const QString &) { return settings.soundsOn(); }))
        return {};
    return kind == NewMessage ? StartupSound::messageFile(settings) : StartupSound::file(settings);
}

void EventSounds::playEventSound(int kind)
{
    const QString file = soundFile(kind);
    if (file.isEmpty())
        return;
    (m_sound ? *m_sound : Sound::instance()).play(file);
}
