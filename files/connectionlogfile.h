#pragma once

#include <QString>

// The day's connection log "\Логи\<date>.txt": newest line first, nothing reads it back.
// Its lines are the texts of ConnectionLog.
namespace ConnectionLogFile {

// The day's log file, named by the clock's date.
QString filePath();
// Puts "<date> - <time> - <event>" in front of the day's log; false when it cannot be written.
bool prepend(const QString &event);

} // namespace ConnectionLogFile
