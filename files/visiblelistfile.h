#pragma once

#include <QString>

// The visible list: one number per line, kept by the operator's visible list window and
// sent by every bot's sign-on.
namespace VisibleListFile {

inline const QString Path = QStringLiteral("\\видимый список.txt");

} // namespace VisibleListFile
