#include "files/connectionlogfile.h"

#include "core/clock.h"
#include "core/cp1251.h"
#include "core/datetexts.h"
#include "storage/storage.h"
#include "storage/textfile.h"

namespace ConnectionLogFile {

using ReadState = Storage::ReadState;

namespace {

QString filePathOn(const QDate &day)
{
    return QStringLiteral("\\Логи\\") + DateTexts::dateText(day) + QStringLiteral(".txt");
}

} // namespace

QString filePath()
{
    return filePathOn(Clock::instance().today());
}

bool prepend(const QString &event)
{
    // The line's date and the file's from one reading of the clock.
    const QDateTime now = Clock::instance().now();
    const QString path = filePathOn(now.date());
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

} // namespace ConnectionLogFile
