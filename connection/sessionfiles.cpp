/*
 * Each record call goes straight to its file helper: events are prepended to the connection log,
 * received bytes appended to the hex log, visible-list lines read back.
 */
#include "connection/sessionfiles.h"

#include "files/connectionlogfile.h"
#include "files/hexlog.h"
#include "files/visiblelistfile.h"
#include "storage/textfile.h"

bool SessionFiles::logEvent(const QString &event)
{
    return ConnectionLogFile::prepend(event);
}

bool SessionFiles::logReceived(QByteArrayView bytes)
{
    return HexLog::append(bytes);
}

QStringList SessionFiles::visibleListLines()
{
    return TextFile::readLines(VisibleListFile::Path);
}
