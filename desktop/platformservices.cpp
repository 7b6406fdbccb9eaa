/*
 * Installs one owned desktop implementation each as the global Dialogs, Sound, WebOpener, Power
 * and Autostart instance for as long as an InstalledServices object lives.
 */
#include "desktop/platformservices.h"

#include "desktop/desktopwebopener.h"
#include "desktop/logindpower.h"
#include "desktop/soundeffectplayer.h"
#include "desktop/widgetdialogs.h"
#include "desktop/xdgautostart.h"

namespace {

class InstalledServices : public PlatformServices
{
public:
    explicit InstalledServices(const QStringList &arguments)
        : m_autostart(XdgAutostart::forRunningProgram(arguments))
    {
        // The members are fully built before this body runs, so each registered pointer refers to
        // a finished object. The destructor clears all five pointers before the members are
        // destroyed.
        Dialogs::setInstance(&m_dialogs);
        Sound::setInstance(&m_sound);
        WebOpener::setInstance(&m_webOpener);
        Power::setInstance(&m_power);
        Autostart::setInstance(&m_autostart);
    }

    ~InstalledServices() override
    {
        Dialogs::setInstance(nullptr);
        Sound::setInstance(nullptr);
        WebOpener::setInstance(nullptr);
        Power::setInstance(nullptr);
        Autostart::setInstance(nullptr);
    }

private:
    WidgetDialogs m_dialogs;
    SoundEffectPlayer m_sound;
    DesktopWebOpener m_webOpener;
    LogindPower m_power;
    XdgAutostart m_autostart;
};

} // namespace

std::unique_ptr<PlatformServices> installPlatformServices(const QStringList &arguments)
{
    return std::make_unique<InstalledServices>(arguments);
}
