#pragma once

#include "storage/storage.h"

#include <QByteArrayView>
#include <QString>

// What the parts behind the Storage façade share among themselves; nothing outside
// storage/ includes this.
namespace StorageParts {

// Each part is lent the others through this, filled in once all of them are made; a part
// calls another only through that one's public members.
struct Context
{
    Storage *facade = nullptr;
    ProblemReports *reports = nullptr;
    StorageCache *cache = nullptr;
    StorageAppends *appends = nullptr;
    StorageRewrites *rewrites = nullptr;
    StorageRounds *rounds = nullptr;
};

inline bool endsWithLineEnd(QByteArrayView bytes)
{
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

// Whether a test has the removal of path refused (Storage::setRemovalRefusedForTest()).
bool removalRefused(const QString &path);

// Hands a Written to the callers' out-parameters (either may be nullptr).
inline bool told(const Storage::Written &written, bool *stale, QString *error)
{
    if (stale)
        *stale = written.stale;
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}

// Reports the failure and returns it.
inline Storage::Written failed(ProblemReports &reports, StorageProblem problem, const QString &path,
                               const QString &reason)
{
    reports.report(problem, path, reason);
    return {false, false, reason};
}

// The marks a reply waits for (Storage::writtenMark()), process-wide; kept in storage.cpp.
// A turn that writes takes the next written mark; the writes made in it are its writer's.
quint64 nextWrittenMark();
void markWrittenBy(quint64 mark);
// The round of mark was refused by the disk: a reply held for it says its failure text.
void markNotKept(quint64 mark);
// The round of mark has run.
void markDurable(quint64 mark);
// The marks from `from` on are not durable until the round of `until` has run.
void holdDurable(quint64 from, quint64 until);

} // namespace StorageParts
