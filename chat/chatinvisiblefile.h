#pragma once

#include <QSet>
#include <QString>

// "\Подпрограммы\Инвиз.txt": the staff who are invisible, one UIN a line (a line that is no
// UIN is skipped and reported once, as in a room member file). (The chat files' common
// rules: chat/chatfilecommon.h.)
class InvisibleList
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Инвиз.txt");

    // The numbers the file lists.
    static QSet<QString> uins();
    static bool contains(const QString &uin);
    // The members the chat hides: listed, and administrator or moderator now. Hiding is
    // a right of those roles, so a line left behind when a role ended, in the chat window,
    // the staff file or by a command, hides nobody. (These three join the file and the
    // roles: chat/chathiding.cpp.)
    static QSet<QString> hiddenUins();
    static bool isHidden(const QString &uin);
    [[nodiscard]] static bool add(const QString &uin);
    [[nodiscard]] static bool remove(const QString &uin);
    // Every line of these numbers goes (their hiding role ended). True when none is left.
    static bool removeAll(const QSet<QString> &uins);
    // The lines of numbers that hold no hiding role now go: at start, for roles that
    // ended while the program was not running.
    static bool removeRoleless();
};
