#include "session/connectionlog.h"

#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "storage/storage.h"
#include "storage/textfile.h"

namespace ConnectionLog {

using ReadState = Storage::ReadState;

QString filePath()
{
    return QStringLiteral("\\Логи\\") + DateTexts::dateText(Clock::instance().today()) +
           QStringLiteral(".txt");
}

bool prepend(const QString &event)
{
    const QDateTime now = Clock::instance().now();
    const QString path =
        QStringLiteral("\\Логи\\") + DateTexts::dateText(now.date()) + QStringLiteral(".txt");
    TextFile::ensureFolder(QStringLiteral("\\Логи"));
    const QString line = DateTexts::dateText(now.date()) + QStringLiteral(" - ") +
                         DateTexts::timeText(now.time()) + QStringLiteral(" - ") + event;
    // Journalled beside the log and folded in the background, so no event waits for a
    // rewrite of the log or its sync; at rest the log is byte for byte what a rewrite per
    // event leaves: the line, CR LF, the old content, CR LF. The fold adds that closing
    // CR LF over a non-empty file only, so the first line of an empty one carries it.
    Storage &storage = Storage::instance();
    const QString file = TextFile::filePath(path);
    ReadState state = ReadState::Missing;
    const bool empty = storage.bytes(file, &state).isEmpty();
    if (state == ReadState::Unreadable)
        return false;
    storage.prependLine(file, Cp1251::encode(QString(line + QStringLiteral("\r\n"))) + (empty ? "\r\n" : ""),
                        false);
    return true;
}

QString refusedLine(const QString &number, std::optional<quint16> errorCode)
{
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
    const qsizetype end = line.endsWith(QLatin1Char('.')) ? line.size() - 1 : line.size();
    return line.left(end) + QStringLiteral(" (") + server + QStringLiteral(").");
}

} // namespace ConnectionLog
