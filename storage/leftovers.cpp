#include "storage/leftovers.h"

#include "storage/appendjournal.h"
#include "storage/rewritejournal.h"

#include <QDir>
#include <QFileInfo>

namespace Leftovers {

namespace {

// The program folder's files lie at most this deep (\Подпрограммы\Чат\Игнор\<UIN>.txt).
constexpr int MaxDepth = 4;

// The appends a killed run's journal holds and its files lack are put back.
void replayAppends(const QDir &folder)
{
    const AppendJournal::Replayed replayed = AppendJournal::replay(folder.path());
    if (replayed.restored > 0)
        qInfo("Put back %d appended records in %s: the run that wrote them was cut short", replayed.restored,
              qPrintable(folder.path()));
    if (!replayed.failure.isEmpty())
        qWarning("Could not put back the appends of %s: %s", qPrintable(folder.path()),
                 qPrintable(replayed.failure));
}

void replayIn(const QDir &folder, int depth)
{
    if (QFileInfo(folder.filePath(QLatin1StringView(AppendJournal::FileName))).isFile())
        replayAppends(folder);
    if (depth >= MaxDepth)
        return;
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() && entry.fileName() != QLatin1StringView(RewriteJournal::FolderName))
            replayIn(QDir(entry.filePath()), depth + 1);
    }
}

} // namespace

int recover(const QString &folder)
{
    const RewriteJournal::Recovered rewrites = RewriteJournal::recover(folder);
    // After the rewrites are settled: the appends came after them.
    replayIn(QDir(folder), 1);
    return rewrites.putBack + rewrites.removed;
}

} // namespace Leftovers
