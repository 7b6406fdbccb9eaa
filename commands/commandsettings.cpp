#include "commands/commandsettings.h"

#include "core/vbvalues.h"
#include "storage/textfile.h"

#include <QStringList>

CommandOptions CommandOptions::load()
{
    thread_local TextFile::Handle file(FilePath);
    // Read for every message: read and parsed once per version of the file; none while
    // it is missing or empty.
    thread_local TextFile::WhileUnchanged<std::optional<CommandOptions>> parsed;
    const std::optional<CommandOptions> &options = parsed.of(file, [] {
        const QString text = TextFile::readAll(file);
        if (text.isEmpty())
            return std::optional<CommandOptions>();
        const QStringList lines = TextFile::splitLines(text);
        auto isOne = [&lines](int index) {
            return index < lines.size() && VbValues::holdsNumber(lines.at(index), 1);
        };
        CommandOptions options;
        options.upperCase = isOne(0);
        options.joint = isOne(1);
        options.trim = isOne(2);
        return std::optional<CommandOptions>(options);
    });
    if (options)
        return *options;
    // The defaults hold for this read whether or not they could be stored.
    (void)TextFile::writeLines(FilePath, {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1")});
    return {};
}

namespace {

// Lines joined by CR LF; empty lines before the first text line are dropped.
QString joinDroppingLeadingEmpty(const QStringList &lines, qsizetype from)
{
    QString joined;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (joined.isEmpty()) {
            joined = line;
            continue;
        }
        joined += QStringLiteral("\r\n") + line;
    }
    return joined;
}

} // namespace

QString BotInformation::answer()
{
    thread_local TextFile::Handle file(FilePath);
    const QStringList lines = TextFile::readLines(file);
    if (lines.isEmpty() || !VbValues::holdsNumber(lines.first(), 1))
        return {};
    return joinDroppingLeadingEmpty(lines, 1);
}

QString UnknownCommand::replyText()
{
    thread_local TextFile::Handle file(FilePath);
    const QString text = TextFile::readAll(file);
    return text.isEmpty() ? DefaultReply : text;
}
