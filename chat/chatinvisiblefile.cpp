#include "chat/chatinvisiblefile.h"

#include "chat/chatfilecommon.h"
#include "chat/chatreference.h"
#include "storage/textfile.h"

QSet<QString> InvisibleList::uins()
{
    return ChatFiles::uinSet(FilePath);
}

bool InvisibleList::contains(const QString &uin)
{
    return uins().contains(uin);
}

QSet<QString> InvisibleList::hiddenUins()
{
    QSet<QString> hidden = uins();
    hidden.removeIf([](const QString &uin) {
        return !ChatStaff::holds(uin, ChatStaff::Administrator) &&
               !ChatStaff::holds(uin, ChatStaff::Moderator);
    });
    return hidden;
}

bool InvisibleList::isHidden(const QString &uin)
{
    return (ChatStaff::holds(uin, ChatStaff::Administrator) || ChatStaff::holds(uin, ChatStaff::Moderator)) &&
           contains(uin);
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
            if (lines.removeAll(uin) == 0)
                return false;
            lines.prepend(QString());
            return true;
        },
        TextFile::Option::KeepsLines);
}
