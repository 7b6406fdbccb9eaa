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
        return bool(TextFile::writeAll(FilePath, QStringLiteral("\r\n") + uin + QStringLiteral("\r\n")));
    return bool(TextFile::appendLine(FilePath, uin));
}

bool InvisibleList::remove(const QString &uin)
{
    QStringList lines = ChatFiles::filledLines(FilePath);
    if (lines.removeAll(uin) == 0)
        return false;
    lines.prepend(QString());
    return bool(TextFile::writeLines(FilePath, lines, TextFile::Option::KeepsLines));
}

bool InvisibleList::removeAll(const QSet<QString> &uins)
{
    if (uins.isEmpty() || TextFile::readAll(FilePath).isEmpty())
        return true;
    QStringList lines = ChatFiles::filledLines(FilePath);
    const qsizetype before = lines.size();
    lines.removeIf([&uins](const QString &line) { return uins.contains(line); });
    if (lines.size() == before)
        return true;
    lines.prepend(QString());
    return bool(TextFile::writeLines(FilePath, lines, TextFile::Option::KeepsLines));
}

bool InvisibleList::removeRoleless()
{
    QSet<QString> listed = uins();
    listed.subtract(hiddenUins());
    return removeAll(listed);
}
