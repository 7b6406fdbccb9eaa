/*
 * Reads the help and news texts for their windows and converts CR LF line ends to LF for display.
 */
#include "settings/infotexts.h"

#include "storage/textfile.h"

namespace InfoTexts {

std::optional<QString> helpText()
{
    if (TextFile::readState(HelpPath) != TextFile::ReadState::Readable)
        return std::nullopt;
    return TextFile::readAll(HelpPath);
}

QString takeNews()
{
    const QString news = TextFile::readAll(AllNewsPath);
    // The downloaded news file is removed each time news is taken, after the combined news has
    // been read.
    TextFile::remove(NewsDownloadPath);
    return lineBreaks(news);
}

QString lineBreaks(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

} // namespace InfoTexts
