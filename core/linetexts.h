#pragma once

#include <QString>

// The line end of every text file in the program folder and of every multi-line message
// the bot sends, defined once for all the libraries.
inline const QString CrLf = QStringLiteral("\r\n");
