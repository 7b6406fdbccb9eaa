/*
 * Loads the connection page's values from the general settings file and writes them back. load()
 * reads the file once through fromSettings and marks the result as both shown and stored. save()
 * checks the three text boxes, puts the first listed server in place of an empty one, merges the
 * seven key pairs into the file and then sets the autostart entry from autoRun.
 */
#include "settings/connectionsettings.h"

#include "platform/autostart.h"

namespace {

namespace Key = GeneralSettings::Key;

} // namespace

const QStringList ConnectionSettings::Servers = {
    QStringLiteral("login.icq.com"),
    QStringLiteral("login.oscar.aol.com"),
    QStringLiteral("ibucp-vip-d.blue.aol.com"),
    QStringLiteral("ibucp-vip-m.blue.aol.com"),
};

void ConnectionSettings::load()
{
    m_values.loaded(fromSettings(Settings::read()));
}

ConnectionSettings::Values ConnectionSettings::fromSettings(const Settings &settings)
{
    Values values;
    // value_or keeps the struct's own default when a key is missing; for example, a file without
    // Port leaves GeneralSettings::Default::Port.
    values.server = settings.value(Key::Server).value_or(values.server);
    values.port = settings.value(Key::Port).value_or(values.port);
    values.autoRun = settings.autoRun();
    values.autoUpdate = settings.autoUpdate();
    values.hideTray = settings.hideTray();
    values.reconnect = settings.reconnectOn();
    values.interval = settings.value(Key::IntervalConnect).value_or(values.interval);
    return values;
}

GeneralSettings::Pairs ConnectionSettings::pairs(const Values &values)
{
    return {
        {Key::Server, values.server},
        {Key::Port, values.port},
        {Key::AutoRun, GeneralSettings::flagText(values.autoRun)},
        {Key::AutoUpdate, GeneralSettings::flagText(values.autoUpdate)},
        {Key::HideTray, GeneralSettings::flagText(values.hideTray)},
        {Key::ReConnect, GeneralSettings::flagText(values.reconnect)},
        {Key::IntervalConnect, values.interval},
    };
}

PageSave ConnectionSettings::save()
{
    Values &values = m_values.shown();
    if (const PageSave refused = PageSave::checkLines({values.server, values.port, values.interval});
        !refused)
        return refused;
    // The prompt is no server: an empty line would send the next log-in nowhere.
    if (values.server.trimmed().isEmpty())
        values.server = Servers.constFirst();
    const TextFile::Result written = GeneralSettings::mergeSettings(pairs(values));
    const bool autostart = Autostart::instance().setEnabled(values.autoRun);
    if (!written)
        return PageSave::failed(PageSave::Outcome::WriteFailed, written.error);
    // This runs only after the file write succeeded, so a refused autostart entry still leaves the
    // page unchanged, because the file then holds what is shown.
    m_values.saved();
    if (!autostart)
        return PageSave::failed(PageSave::Outcome::AutostartRefused, QString());
    return PageSave::saved();
}
