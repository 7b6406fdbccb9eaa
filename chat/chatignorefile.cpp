/*
 * Keeps one ignore list per owner UIN in Folder. The readers take the UIN set from
 * ChatFiles::uinSet, so each call sees the file as it is now. add starts a new file or appends a
 * line; remove rewrites the lines it read. Both writers first make sure the folder exists.
 */
#include "chat/chatignorefile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

QString IgnoreList::filePath(const QString &ownerUin)
{
    return Folder + QLatin1Char('\\') + ownerUin + QStringLiteral(".txt");
}

QSet<QString> IgnoreList::ignored(const QString &ownerUin)
{
    return ChatFiles::uinSet(filePath(ownerUin));
}

bool IgnoreList::ignores(const QString &ownerUin, const QString &senderUin)
{
    return ignored(ownerUin).contains(senderUin);
}

bool IgnoreList::add(const QString &ownerUin, const QString &uin)
{
    TextFile::ensureFolder(Folder);
    const QString path = filePath(ownerUin);
    // An empty or missing list is started with a line end before the UIN, so the first entry also
    // stands after an empty line. Any other list just gets the UIN appended as a line.
    if (TextFile::readAll(path).isEmpty())
        return ChatFiles::startOrAppend(path, uin, QStringLiteral("\r\n"));
    return bool(TextFile::appendLine(path, uin));
}

bool IgnoreList::remove(const QString &ownerUin, const QString &uin)
{
    TextFile::ensureFolder(Folder);
    const QString path = filePath(ownerUin);
    // An empty or missing list has nothing to drop: false, and nothing is written.
    if (TextFile::readAll(path).isEmpty())
        return false;
    return ChatFiles::updateFilled(
        path,
        [&uin](QStringList &lines) {
            // Only lines equal to the whole UIN go, so removing "123" leaves "1234".
            lines.removeAll(uin);
            // Every entry stays after a line end, as in a new list.
            lines.prepend(QString());
            return true;
        },
        TextFile::Option::KeepsLines);
}
