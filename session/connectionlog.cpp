/*
 * Builds connection-log lines from the header's templates, adding an error code or a server
 * address where a line needs one.
 */
#include "session/connectionlog.h"

namespace ConnectionLog {

QString refusedLine(const QString &number, std::optional<quint16> errorCode)
{
    // Four upper-case hex digits, so 26 gives 001A. Without a code, a fixed placeholder text
    // stands in.
    const QString code = errorCode ? QStringLiteral("%1").arg(*errorCode, 4, 16, QLatin1Char('0')).toUpper()
                                   : QStringLiteral("нет");
    return RefusedText.arg(number, code);
}

QString serverText(const QString &host, int port, const QString &reason)
{
    if (host.isEmpty())
        return QString();
    const QString server = host + QLatin1Char(':') + QString::number(port);
    return reason.isEmpty() ? server : server + QStringLiteral(": ") + reason;
}

QString withServer(const QString &line, const QString &server)
{
    if (server.isEmpty())
        return line;
    // Only one closing period is dropped: "Cut." with "h:1" gives "Cut (h:1).".
    const qsizetype end = line.endsWith(QLatin1Char('.')) ? line.size() - 1 : line.size();
    return line.left(end) + QStringLiteral(" (") + server + QStringLiteral(").");
}

} // namespace ConnectionLog
