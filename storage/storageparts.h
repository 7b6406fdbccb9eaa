#pragma once

#include <QByteArrayView>
#include <QString>

// What the files of the Storage façade share among themselves; nothing outside
// storage/ includes this.
namespace StorageParts {

inline bool endsWithLineEnd(QByteArrayView bytes)
{
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

// Whether a test has the removal of path refused (Storage::setRemovalRefusedForTest()).
bool removalRefused(const QString &path);

} // namespace StorageParts
