#pragma once

#include <QList>
#include <QString>

// "\Подпрограммы\Чат_дополнительно.txt": eleven option lines " 0 "/" 1 ". (The chat
// files' common rules: chat/chatfilecommon.h.)
class ChatOptions
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Чат_дополнительно.txt");
    enum Option {
        ShowDate = 1,         // "Выводить дату"
        ShowTime = 2,         // "Выводить время"
        ShowSenderUin = 3,    // "Выводить ICQ-номер написавшего"
        ShowNick = 4,         // "Выводить ник"
        JoinLeaveNotices = 5, // "Оповещать кто зашёл/вышел в чат(а)"
        MemberListAllowed = 6, // "Возможность запрашивать список пользователей"
        ShowMemberUins = 7,    // "Показывать ICQ-номер пользователей"
        PrivateMessages = 8,   // "Возможность писать приватные сообщения"
        IgnoreOwnMessages = 9, // "Игнорировать "свои" сообщения" (read by nobody)
        RememberMembers = 10, // "Запоминать участников чата при выключении бота" (read by nobody)
        HistoryAllowed = 11, // "Показывать историю по запросу"
    };
    static constexpr int Count = 11;

    // The line equals 1 numerically; a missing file or line is not set.
    static bool isSet(Option option);
    // All eleven, index 0 = option 1.
    static QList<bool> readAll();
    // The options window's rewrite of all eleven lines; refused (false, nothing written)
    // unless one of options 1 to 4 is set.
    [[nodiscard]] static bool write(const QList<bool> &values);
};
