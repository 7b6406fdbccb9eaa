/*
 * Reads and writes the general settings file and the address file through the shared Key=Value
 * line lookup and merge. The GeneralSettings functions look keys up in the whole file text, read
 * through one handle per thread. Settings holds one such text and turns each key into a typed
 * value with its fallback. Settings::read builds that object through a per-thread cache keyed on
 * the file handle, and also checks the lines for one without "=". Every settings write goes
 * through mergeSettings, which creates the folder first; Addresses keeps its own handle and merges
 * with default options.
 */
#include "storage/generalsettings.h"

#include "core/programfolder.h"
#include "core/vbvalues.h"

#include <algorithm>

namespace GeneralSettings {

TextFile::Result mergeSettings(const Pairs &pairs)
{
    // The folder is created before the merge, so a first write can succeed when the folder is
    // missing.
    TextFile::ensureFolder(FolderPath);
    // Every settings write passes OwnerOnly here, while Addresses::setValues below writes with the
    // default options.
    return KeyValueFile::merge(FilePath, pairs, TextFile::Option::OwnerOnly);
}

namespace {

TextFile::Handle &settingsFile()
{
    // Each thread holds its own handle to FilePath, and readText and Settings::read on that thread
    // both go through it.
    thread_local TextFile::Handle file(FilePath);
    return file;
}

} // namespace

QString readText()
{
    return TextFile::readAll(settingsFile());
}

std::optional<QString> lookupByLine(const QString &key)
{
    // This overload reads the whole file again for each key; to look up several keys, read the
    // text once and use the two-argument overload.
    return KeyValueFile::lookup(readText(), key);
}

std::optional<QString> lookupByLine(const QString &text, const QString &key)
{
    return KeyValueFile::lookup(text, key);
}

std::optional<QString> lookupInText(const QString &key, LookupKind kind)
{
    return lookupInText(readText(), key, kind);
}

std::optional<QString> lookupInText(const QString &text, const QString &key, LookupKind kind)
{
    auto value = KeyValueFile::lookup(text, key);
    // Flag keeps only the first character, so "10" becomes "1", while an empty value stays empty.
    if (value && kind == LookupKind::Flag)
        value->truncate(1);
    return value;
}

} // namespace GeneralSettings

namespace {

namespace Key = GeneralSettings::Key;

bool startsWithOne(const std::optional<QString> &value)
{
    // A missing value is false; "1", "10" and "1x" are true, but "01" is false.
    return value && value->startsWith(QLatin1Char('1'));
}

} // namespace

std::optional<int> Settings::positiveWhole(const std::optional<QString> &value)
{
    // Both readings must agree: whatever toInt32 makes of "400.5", its number 400.5 equals no
    // whole number, so it is rejected. A value toNumber cannot read also compares unequal and is
    // rejected, and "0" or "-1" fail the check above 0.
    qint32 number = 0;
    if (!value || !VbValues::toInt32(*value, number) || number <= 0 ||
        VbValues::toNumber(*value) != double(number))
        return std::nullopt;
    return number;
}

Settings Settings::read()
{
    // Read for every message: read, and its lines looked over, once per version of the file.
    thread_local TextFile::WhileUnchanged<Settings> kept;
    return kept.of(GeneralSettings::settingsFile(), [] {
        const QString text = GeneralSettings::readText();
        thread_local TextFile::PerVersion<QString, bool> checked;
        checked.of(text, [](const QString &) {
            // The lines are read again from the file by path rather than cut from text, and n + 1
            // turns the zero-based index into the line number that gets reported.
            const QStringList lines = TextFile::readLines(GeneralSettings::FilePath);
            for (qsizetype n = 0; n < lines.size(); ++n) {
                // Empty lines are allowed; only the first non-empty line without "=" is reported,
                // after which the loop stops.
                if (!lines.at(n).isEmpty() && !KeyValueFile::keyOf(lines.at(n))) {
                    TextFile::reportBadLine(GeneralSettings::FilePath, int(n + 1),
                                            TextFile::missingSeparator(u"="));
                    break;
                }
            }
            // The result only marks this text as checked.
            return true;
        });
        return fromText(text);
    });
}

Settings Settings::fromText(const QString &text)
{
    Settings settings;
    // Nothing is parsed here. Each getter looks its key up in m_text, and because copies of m_text
    // share its data, KeyValueFile::lookup parses it once and reuses that parse for later keys.
    settings.m_text = text;
    return settings;
}

std::optional<QString> Settings::value(const QString &key) const
{
    return KeyValueFile::lookup(m_text, key);
}

QString Settings::server() const
{
    return value(Key::Server).value_or(QString());
}

quint16 Settings::port() const
{
    const std::optional<QString> text = value(Key::Port);
    if (!text)
        return DefaultPort;
    // The leading digits ("5190 " is 5190).
    quint32 port = 0;
    qsizetype digits = 0;
    // Leading spaces are trimmed first, so " 5190" still counts; "80abc" gives 80 and " x" gives
    // no digits.
    for (const QChar c : text->trimmed()) {
        if (c < u'0' || c > u'9')
            break;
        port = port * 10 + quint32(c.unicode() - u'0');
        // The check runs after every digit, so "70000" falls back as soon as its fifth digit
        // pushes it past 65535, and the sum never grows past 655359.
        if (port > 0xFFFF)
            return DefaultPort;
        ++digits;
    }
    // "0" and a value without leading digits both fall back.
    if (digits == 0 || port == 0)
        return DefaultPort;
    return quint16(port);
}

bool Settings::autoRun() const
{
    const std::optional<QString> on = value(Key::AutoRun);
    return on && VbValues::holdsNumber(*on, 1);
}

bool Settings::hideTray() const
{
    const std::optional<QString> on = value(Key::HideTray);
    return on && VbValues::holdsNumber(*on, 1);
}

bool Settings::autoUpdate() const
{
    const std::optional<QString> on = value(Key::AutoUpdate);
    return on && VbValues::holdsNumber(*on, 1);
}

bool Settings::reconnectOn() const
{
    const std::optional<QString> on = value(Key::ReConnect);
    return on && VbValues::holdsNumber(*on, 1);
}

qint16 Settings::reconnectMinutes() const
{
    return reconnectMinutes(value(Key::ReConnect), value(Key::IntervalConnect));
}

qint16 Settings::reconnectMinutes(const std::optional<QString> &reConnect,
                                  const std::optional<QString> &intervalConnect)
{
    if (!reConnect || !VbValues::holdsNumber(*reConnect, 1))
        return 0;
    const std::optional<double> minutes =
        intervalConnect ? VbValues::toNumber(*intervalConnect) : std::nullopt;
    // Writing !(x > 0) also treats NaN as "not above 0". So "0", "-3" and an unreadable value all
    // give 5 minutes.
    if (!minutes || !(*minutes > 0))
        return DefaultReconnectMinutes;
    // "2.5" rounds to 2, "0.4" rounds to 0 and is raised to 1, and "100000" is capped at 32767
    // before rounding.
    return qint16(std::clamp(VbValues::roundHalfEven(std::min(*minutes, 32767.0)), 1.0, 32767.0));
}

bool Settings::autoEnter() const
{
    const std::optional<QString> on = value(Key::AutoEnter);
    return on && VbValues::holdsNumber(*on, 1);
}

QString Settings::autoICQNumber() const
{
    return value(Key::AutoICQNumber).value_or(QString());
}

QString Settings::autoPassword() const
{
    return value(Key::AutoPassword).value_or(QString());
}

bool Settings::soundsOn() const
{
    const std::optional<QString> off = value(Key::PlaySounds);
    return off && soundsOnValue(*off);
}

bool Settings::soundsOffTicked() const
{
    const std::optional<QString> off = value(Key::PlaySounds);
    // A PlaySounds value holding neither 0 nor 1 makes both soundsOn and soundsOffTicked false,
    // and so does a missing line.
    return off && VbValues::holdsNumber(*off, 1);
}

bool Settings::soundsOnValue(const QString &playSounds)
{
    return VbValues::holdsNumber(playSounds, 0);
}

QString Settings::defaultMessageSound()
{
    return ProgramFolder::path(GeneralSettings::Default::SoundMessage);
}

QString Settings::defaultStartupSound()
{
    return ProgramFolder::path(GeneralSettings::Default::SoundStartup);
}

QString Settings::soundFile(const QString &key, const QString &defaultPath) const
{
    const QString configured = value(key).value_or(QString());
    // An empty value and a missing key both select the default sound.
    if (configured.isEmpty())
        return defaultPath;
    // A value starting with "/" is used unchanged; anything else, such as "\Sounds\x.wav", is
    // resolved inside the program folder.
    return configured.startsWith(QLatin1Char('/')) ? configured : ProgramFolder::path(configured);
}

QString Settings::messageSound() const
{
    return soundFile(Key::PlaySoundsOpov, defaultMessageSound());
}

QString Settings::startupSound() const
{
    return soundFile(Key::PlaySoundsHello, defaultStartupSound());
}

bool Settings::popupOn() const
{
    return startsWithOne(value(Key::Message));
}

bool Settings::popupTopmost() const
{
    return startsWithOne(value(Key::MessageUP));
}

int Settings::popupTimeMs() const
{
    return positiveWhole(value(Key::MessageTime)).value_or(DefaultPopupTimeMs);
}

bool Settings::answerDelayOn() const
{
    return startsWithOne(value(Key::AI));
}

int Settings::answerDelayMs() const
{
    // AITime is ignored when AI is off.
    if (!answerDelayOn())
        return DefaultAnswerDelayMs;
    // "400.5" or "-1" is no delay the page meant: the plain answer timing stays.
    return positiveWhole(value(Key::AITime)).value_or(DefaultAnswerDelayMs);
}

std::optional<bool> Settings::saveStatus() const
{
    const std::optional<QString> on = value(Key::SaveStatus);
    if (!on)
        return std::nullopt;
    // Any SaveStatus line yields a value, and only one holding 1 gives true: "0" or "x" both give
    // false.
    return VbValues::holdsNumber(*on, 1);
}

int Settings::savedStatus() const
{
    const QString status = value(Key::SaveStatusMade).value_or(QString());
    // The first code the value holds is returned, and an empty or missing value matches none.
    for (const int code : {1, 2, 3}) {
        if (VbValues::holdsNumber(status, code))
            return code;
    }
    return 0;
}

QString Settings::botMode() const
{
    return botMode(value(Key::SaveRejim));
}

QString Settings::botMode(const std::optional<QString> &saved)
{
    if (saved) {
        for (const int mode : {1, 2, 3}) {
            if (VbValues::holdsNumber(*saved, mode))
                return QString::number(mode);
        }
    }
    return QStringLiteral("1");
}

TextFile::Result Settings::writeSaveStatus(bool remember)
{
    return GeneralSettings::mergeSettings(
        {{Key::SaveStatus, remember ? QStringLiteral("1") : QStringLiteral("0")}});
}

TextFile::Result Settings::writeExitState(const QString &botMode, int status)
{
    // Both keys are merged in one read and rewrite of the file.
    return GeneralSettings::mergeSettings(
        {{Key::SaveRejim, botMode}, {Key::SaveStatusMade, QString::number(status)}});
}

namespace Addresses {

std::optional<QString> value(const QString &key)
{
    // This handle is separate from settingsFile's and points at the address file.
    thread_local TextFile::Handle file(FilePath);
    auto found = KeyValueFile::lookup(TextFile::readAll(file), key);
    // A "Key=" line with an empty value counts the same as no line.
    if (found && found->isEmpty())
        return std::nullopt;
    return found;
}

TextFile::Result setValues(const KeyValueFile::Pairs &pairs)
{
    return KeyValueFile::merge(FilePath, pairs);
}

} // namespace Addresses
