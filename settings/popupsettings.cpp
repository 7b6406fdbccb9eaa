/*
 * Reads and writes the popup and human-imitation pages' values in the general settings file. Each
 * load() marks the read values as both shown and stored. Each save() runs PageSave::checkLines on
 * the time text, merges its keys into the file and marks the values saved only when every write
 * succeeded. The imitation save also writes a two-line copy file.
 */
#include "settings/popupsettings.h"

#include "core/vbvalues.h"

namespace {

namespace Key = GeneralSettings::Key;

} // namespace

void PopupSettings::load()
{
    m_values.loaded(fromSettings(Settings::read()));
}

PopupSettings::Values PopupSettings::fromSettings(const Settings &settings)
{
    Values values;
    values.on = settings.popupOn();
    values.topmost = settings.popupTopmost();
    const std::optional<QString> time = settings.value(Key::MessageTime);
    // The stored time is kept only when positiveWhole accepts it; otherwise the default stays, so
    // "0" or a missing key leaves Default::MessageTime.
    if (Settings::positiveWhole(time))
        values.time = *time;
    return values;
}

PageSave PopupSettings::save()
{
    const Values &values = m_values.shown();
    if (const PageSave refused = PageSave::checkLines({values.time}); !refused)
        return refused;
    const TextFile::Result written = GeneralSettings::mergeSettings({
        {Key::Message, GeneralSettings::flagText(values.on)},
        {Key::MessageUP, GeneralSettings::flagText(values.topmost)},
        {Key::MessageTime, values.time},
    });
    if (!written)
        return PageSave::failed(PageSave::Outcome::WriteFailed, written.error);
    m_values.saved();
    return PageSave::saved();
}

void ImitationSettings::load()
{
    m_values.loaded(fromSettings(Settings::read()));
}

ImitationSettings::Values ImitationSettings::fromSettings(const Settings &settings)
{
    Values values;
    values.on = settings.answerDelayOn();
    values.time = settings.value(Key::AITime).value_or(values.time);
    return values;
}

PageSave ImitationSettings::save()
{
    const Values &values = m_values.shown();
    if (const PageSave refused = PageSave::checkLines({values.time}); !refused)
        return refused;
    const TextFile::Result written = GeneralSettings::mergeSettings({
        {Key::AI, GeneralSettings::flagText(values.on)},
        {Key::AITime, values.time},
    });
    // The copy is written even when the merge failed. Both results are checked afterwards, the
    // merge first, so the merge's error is the one reported when both fail.
    const TextFile::Result copied =
        TextFile::writeLines(CopyPath, {VbValues::printForm(values.on ? 1 : 0), values.time});
    if (!written)
        return PageSave::failed(PageSave::Outcome::WriteFailed, written.error);
    if (!copied)
        return PageSave::failed(PageSave::Outcome::WriteFailed, copied.error);
    m_values.saved();
    return PageSave::saved();
}
