/*
 * Reads and rewrites the invisible staff file. Every read goes through ChatFiles::uinSet, so each
 * call sees the file as it is now. add starts an empty file with a leading line end or appends a
 * line. remove and removeAll rewrite through updateFilled over the lines read, and put back the
 * empty first line that a new file has.
 */
#include "chat/chatinvisiblefile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

QSet<QString> InvisibleList::uins()
{
    return ChatFiles::uinSet(FilePath);
}

bool InvisibleList::contains(const QString &uin)
{
    return uins().contains(uin);
}

bool InvisibleList::add(const QString &uin)
{
    if (TextFile::readAll(FilePath).isEmpty())
        return ChatFiles::startOrAppend(FilePath, uin, QStringLiteral("\r\n"));
    return bool(TextFile::appendLine(FilePath, uin));
}

bool InvisibleList::remove(const QString &uin)
{
    return ChatFiles::updateFilled(
        FilePath,
        [&uin](QStringList &lines) {
            // An unlisted number leaves the lines untouched, and the callback answers false.
            if (lines.removeAll(uin) == 0)
                return false;
            lines.prepend(QString());
            return true;
        },
        TextFile::Option::KeepsLines);
}

bool InvisibleList::removeAll(const QSet<QString> &uins)
{
    // Nothing asked or nothing listed: none of these numbers is left, so true without a write.
    if (uins.isEmpty() || TextFile::readAll(FilePath).isEmpty())
        return true;
    // Over the version read: a line written meanwhile stays.
    bool removing = false;
    const bool written = ChatFiles::updateFilled(
        FilePath,
        [&uins, &removing](QStringList &lines) {
            const qsizetype before = lines.size();
            lines.removeIf([&uins](const QString &line) { return uins.contains(line); });
            removing = lines.size() != before;
            if (removing)
                lines.prepend(QString());
            return removing;
        },
        TextFile::Option::KeepsLines);
    // Cases: nothing matched gives removing false, so true, as none was listed. Matched and
    // rewritten gives true. Matched but not rewritten gives false, as the lines are still there.
    return written || !removing;
}
