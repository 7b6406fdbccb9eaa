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

    static QSet<QString> uins();
    static bool contains(const QString &uin);
    [[nodiscard]] static bool add(const QString &uin);
    [[nodiscard]] static bool remove(const QString &uin);
};
