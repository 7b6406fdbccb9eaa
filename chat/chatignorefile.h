#pragma once

#include <QSet>
#include <QString>

// "\Подпрограммы\Чат\Игнор\<UIN>.txt": the UINs whose lines the owner does not see. A line
// that is no UIN is skipped and reported once, as in a room member file. (The chat files'
// common rules: chat/chatfilecommon.h.)
class IgnoreList
{
public:
    static inline const QString Folder = QStringLiteral("\\Подпрограммы\\Чат\\Игнор");

    static QString filePath(const QString &ownerUin);
    static QSet<QString> ignored(const QString &ownerUin);
    static bool ignores(const QString &ownerUin, const QString &senderUin);
    // Adds the UIN (a new list starts with an empty line, as the file always has).
    [[nodiscard]] static bool add(const QString &ownerUin, const QString &uin);
    // Drops every line holding the UIN. False when the list is empty or missing.
    [[nodiscard]] static bool remove(const QString &ownerUin, const QString &uin);
};
