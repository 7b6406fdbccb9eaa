/*
 * Picks the sound to play at start-up or for a message. While sounds are off it picks nothing.
 * Otherwise it picks the chosen file when that is an existing regular file, or else the default.
 */
#include "files/startupsound.h"

#include "storage/generalsettings.h"

#include <QFileInfo>

QString StartupSound::playable(const QString &chosen, const QString &fallback)
{
    return QFileInfo(chosen).isFile() ? chosen : fallback;
}

QString StartupSound::file(const Settings &settings)
{
    if (!settings.soundsOn())
        return {};
    return playable(settings.startupSound(), Settings::defaultStartupSound());
}

QString StartupSound::messageFile(const Settings &settings)
{
    if (!settings.soundsOn())
        return {};
    return playable(settings.messageSound(), Settings::defaultMessageSound());
}
