#pragma once

#include "core/filestamp.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// A rewrite that leaves either the old file or the whole new one: the bytes go to a new
// file beside path, which then takes path's place.
namespace AtomicWrite {

enum class Outcome { Written, Failed, Stale };

// ownerOnly: the new file is owner-only before any byte is in it, and so is path after.
// stillCurrent, when given, is asked once the new file is synced, just before it takes
// path's place; false leaves path as it is (Stale). *written: the new file's stamp when
// it could be taken (its inode tells it from whatever is at path later). Failed sets
// *reason.
Outcome write(const QString &path, const QByteArray &bytes, bool ownerOnly,
              const std::function<bool()> &stillCurrent, std::optional<FileStamp> *written, QString *reason);

} // namespace AtomicWrite
