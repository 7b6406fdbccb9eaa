/*
 * Loads and saves the auto-login page's values. load reads the settings and unscrambles the stored
 * number and password. save checks the shown values, writes them back through StoredLogin, and
 * marks them saved only after a successful write.
 */
#include "settings/autologinsettings.h"

#include "files/distributionlist.h"
#include "files/storedlogin.h"

void AutoLoginSettings::load()
{
    m_values.loaded(fromSettings(Settings::read()));
}

AutoLoginSettings::Values AutoLoginSettings::fromSettings(const Settings &settings)
{
    Values values;
    values.autoEnter = settings.autoEnter();
    // When the stored number does not unscramble, the number stays empty and the load still
    // succeeds.
    if (const std::optional<qint64> number = StoredLogin::unscrambleNumber(settings.autoICQNumber()))
        values.number = QString::number(*number);
    values.password = StoredLogin::unscramblePassword(settings.autoPassword());
    return values;
}

PageSave AutoLoginSettings::save()
{
    const Values &values = m_values.shown();
    if (const PageSave refused = PageSave::checkLines({values.number, values.password}); !refused)
        return refused;
    if (!DistributionList::isLoginNumber(values.number))
        return PageSave::refused(PageSave::Outcome::BadNumber);
    const TextFile::Result written =
        StoredLogin::writeSettings(values.autoEnter, values.number, values.password);
    if (!written)
        return PageSave::failed(PageSave::Outcome::WriteFailed, written.error);
    m_values.saved();
    return PageSave::saved();
}
