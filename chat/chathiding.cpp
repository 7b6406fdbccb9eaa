// Who the invisible list hides: the file is InvisibleList's, the right to hide is the
// staff's (ChatStaff), so the rule that joins them stands apart from both files.
#include "chat/chatinvisiblefile.h"
#include "chat/chatreference.h"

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

bool InvisibleList::removeRoleless()
{
    QSet<QString> listed = uins();
    listed.subtract(hiddenUins());
    return removeAll(listed);
}
