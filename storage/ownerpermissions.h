#pragma once

#include <QStringList>

// Owner-only permissions for the secret files of the program folder.
namespace OwnerPermissions {

// Takes group and other access from the regular files named (and their journals) and
// from every file under the folders named; returns how many were tightened.
int tighten(const QStringList &paths);

} // namespace OwnerPermissions
