#include "storage/leftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

// The target's name of an earlier version's copy, or empty.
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
    return word ? QString() : name.left(dot);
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
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file = it.nextFileInfo();
        if (file.isSymLink())
            continue;
        const QString name = file.fileName();
        const QString older = olderTarget(name);
        const bool targetExists = !older.isEmpty() && QFileInfo::exists(file.dir().filePath(older));
        if (!isLeftover(name, targetExists))
            continue;
        if (QFile::remove(file.filePath())) {
            ++removed;
            qInfo("Removed %s, a new file an interrupted rewrite left", qPrintable(file.filePath()));
        }
    }
    return removed;
}

} // namespace Leftovers
