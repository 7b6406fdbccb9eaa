#include "storage/leftovers.h"

#include "storage/appendjournal.h"
#include "storage/atomicwrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace Leftovers {

namespace {

constexpr qsizetype RandomPart = 6;

bool isRandomPart(QStringView part)
{
    if (part.size() != RandomPart)
        return false;
    for (const QChar c : part) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

// The target's name of an earlier version's copy, or empty. Only the program's own
// kinds of file are taken: text files, journals and logs.
QString olderTarget(const QString &name)
{
    const qsizetype dot = name.size() - RandomPart - 1;
    if (dot <= 0 || name.at(dot) != QLatin1Char('.'))
        return {};
    const QStringView part = QStringView(name).sliced(dot + 1);
    if (!isRandomPart(part))
        return {};
    bool word = true;
    for (const QChar c : part)
        word = word && c >= QLatin1Char('a') && c <= QLatin1Char('z');
    const QString target = name.left(dot);
    const bool ours = target.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ||
                      target.endsWith(QLatin1String(".journal")) ||
                      target.endsWith(QLatin1String(".log"), Qt::CaseInsensitive);
    return word || !ours ? QString() : target;
}

// The program folder's files lie at most this deep (\Подпрограммы\Чат\Игнор\<UIN>.txt).
constexpr int MaxDepth = 4;

// The target of a kept version or of a no-file mark (see KeptMark), or empty.
QString keptTarget(const QString &name, QLatin1StringView mark)
{
    const qsizetype at = name.size() - RandomPart - mark.size();
    if (at <= 1 || !name.startsWith(QLatin1Char('.')) || QStringView(name).sliced(at, mark.size()) != mark ||
        !isRandomPart(QStringView(name).sliced(at + mark.size())))
        return {};
    return name.mid(1, at - 1);
}

// A rewrite whose data never became durable: what was there before it comes back.
bool undoRewrite(const QDir &folder, const QString &name)
{
    // This run's own, for a rewrite whose round has not run yet (a start in a process
    // that wrote before it: the tests).
    if (AtomicWrite::keepsVersion(folder.filePath(name)))
        return false;
    if (const QString target = keptTarget(name, QLatin1StringView(KeptMark)); !target.isEmpty()) {
        if (::rename(QFile::encodeName(folder.filePath(name)).constData(),
                     QFile::encodeName(folder.filePath(target)).constData()) != 0)
            return false;
        qInfo("Put back %s: its rewrite was cut short", qPrintable(folder.filePath(target)));
        return true;
    }
    if (const QString target = keptTarget(name, QLatin1StringView(NoneMark)); !target.isEmpty()) {
        QFile::remove(folder.filePath(target));
        QFile::remove(folder.filePath(name));
        qInfo("Removed %s: it was made by a write cut short", qPrintable(folder.filePath(target)));
        return true;
    }
    return false;
}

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

int removeIn(const QDir &folder, int depth)
{
    int removed = 0;
    bool appendJournal = false;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (depth < MaxDepth)
                removed += removeIn(QDir(entry.filePath()), depth + 1);
            continue;
        }
        const QString name = entry.fileName();
        if (name == QLatin1StringView(AppendJournal::FileName)) {
            appendJournal = true;
            continue;
        }
        if (undoRewrite(folder, name)) {
            ++removed;
            continue;
        }
        const QString older = olderTarget(name);
        const bool targetExists = !older.isEmpty() && QFileInfo::exists(folder.filePath(older));
        if (!isLeftover(name, targetExists))
            continue;
        if (QFile::remove(entry.filePath())) {
            ++removed;
            qInfo("Removed %s, a new file an interrupted rewrite left", qPrintable(entry.filePath()));
        }
    }
    // After the rewrites are put back: the appends came after them.
    if (appendJournal)
        replayAppends(folder);
    return removed;
}

} // namespace

bool isLeftover(const QString &name, bool targetExists)
{
    const QLatin1StringView mark(NewFileMark);
    const qsizetype at = name.size() - RandomPart - mark.size();
    if (at > 0 && QStringView(name).sliced(at, mark.size()) == mark &&
        isRandomPart(QStringView(name).sliced(at + mark.size())))
        return true;
    return targetExists && !olderTarget(name).isEmpty();
}

int removeUnder(const QString &folder)
{
    return removeIn(QDir(folder), 1);
}

} // namespace Leftovers
