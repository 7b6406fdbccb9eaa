/*
 * Gathers every fixed text of the chat as static inline constants, so each part that quotes a
 * reply, a notice or a log label reads the same QString instead of its own copy of the wording.
 */
#pragma once

#include "core/linetexts.h"

#include <QString>
#include <QStringList>

// What the chat says: its replies, notices and the labels of its log lines, in one place
// for every part of the chat, moderation and the tests (chat/chatservice.h brings it in).
struct ChatTexts
{
    // How the chat's texts join their lines and their pieces.
    static inline const QString Dash = QStringLiteral(" - ");

    // The state text that ChatService::chatState() is described as giving once the run has a join
    // or a registration.
    static inline const QString ConnectedState = QStringLiteral("Да, подключен");

    // Replies and notices.
    static inline const QString AlreadyInChatText = QStringLiteral("Вы уже в чате.");
    static inline const QString NickBlankText = QStringLiteral("Регистрация ников с пробелами запрещена.");
    // The quoted characters are only wording here. A change to what a nick may hold has to be
    // carried into this text by hand.
    static inline const QString NickForbiddenText =
        QStringLiteral("Вы ввели запрщённые символы ':^:' (без кавычек)");
    // A nick with letters the files cannot hold: stored, it would read back as another.
    static inline const QString NickUnstorableText =
        QStringLiteral("В нике есть символы, которые бот не может сохранить.");
    // The limit of 15 is part of the literal, not taken from ChatService::MaxNickLength, so the
    // two must be changed together.
    static inline const QString NickTooLongText =
        QStringLiteral("Слишком длинный ник. Ограничение на длинну ника 15 символов.");
    static inline const QString OneNickText =
        QStringLiteral("Вы не можете зарегистрировать более одного ника.");
    static inline const QString NickTakenText = QStringLiteral("Такой ник уже занят.");
    // A member's change that could not be written: nothing changed.
    static inline const QString SaveFailedText = QStringLiteral("Не удалось сохранить, попробуйте позже.");
    static inline const QString NotRegisteredText = QStringLiteral("Вы ещё не зарегестрировались");
    static inline const QString JoinedText = QStringLiteral("Вы авторизовались в чате");
    // Kept as separate lines rather than one text, in reading order, so each user of the list
    // joins them as it needs.
    static inline const QStringList RegisteredLines = {
        QStringLiteral("Благодарю за регистрацию! Теперь можете войти в чат."),
        QStringLiteral("Для входа введите: !chat"),
        QStringLiteral("Для выхода: !exit"),
        QStringLiteral("Для того чтобы проверить кто в комнате, введите: !inroom 0"),
        QStringLiteral(
            "Сейчас вы уже в чате. Используйте !chat после того вы выдите или вас 'выкинет' из чата за "
            "молчание."),
    };
    // Like the other leads below, this ends in a space so the name that follows reads apart from
    // it.
    static inline const QString JoinNotice = QStringLiteral("К нам присоединился: ");
    static inline const QString LeaveNotice = QStringLiteral("Чат покинул : ");
    // Ends in ": " like JoinNotice, so the auto-message's own text follows it directly.
    static inline const QString AutoMessageNotice = QStringLiteral("Автоматическое сообщение: ");
    static inline const QString ObscenityText =
        QStringLiteral("Программа обнаружила матное слово в вашем сообщении. Вы получаете предупреждение.");
    static inline const QString PrivateOffText =
        QStringLiteral("Функция отправки приватных сообщений не включена. Обратитесь к администратору бота.");
    static inline const QString NoSuchNickText = QStringLiteral("Человека с таким ником нет в чате.");
    // Ends in ": " so the sender's name follows it directly.
    static inline const QString PrivateLead = QStringLiteral("Вам приватное сообщение от: ");
    static inline const QString NoSuchMemberText = QStringLiteral("Такого участника не существует.");
    static inline const QString IgnoredText =
        QStringLiteral("Сообщения указаного участника не будут вам видны.");
    static inline const QString UnignoredText =
        QStringLiteral("Сообщения указаного участника будут вам видны.");
    static inline const QString FunctionOffText = QStringLiteral("Эта функция отключена");
    // Replies to a member-list request when there is nobody to list; EmptyRoomText below is the
    // per-room counterpart.
    static inline const QString NobodyText = QStringLiteral("В чате ни кого нет.");
    static inline const QString HistoryHeading = QStringLiteral("История чата:");
    static inline const QString MemberListHeading = QStringLiteral("Список пользователей чата:");
    static inline const QString EmptyRoomText = QStringLiteral("В комнате пусто");
    static inline const QString BadInputText = QStringLiteral("Не правильный ввод данных.");
    static inline const QString NoRoomsText = QStringLiteral("В этом чате комнат нет.");
    // Points the member to the !allroom command, so its wording depends on that command's name
    // staying as is.
    static inline const QString NoSuchRoomText =
        QStringLiteral("Такой комнаты нет. Введите !allroom для проверки доступных комнат.");
    static inline const QString RoomChangedText = QStringLiteral("Вы перешли в другую комнату.");
    static inline const QString LeftText = QStringLiteral("Вы вышли из чата.");
    // The text of the reconnection notice described in ChatService for the "chat_tim" timer.
    static inline const QString ReconnectedText = QStringLiteral(
        "Бот востановил соединение, после обырва связи. Пожалуйста продолжайте разговор в чате.");

    // Labels of the chat log's event lines (after the date and time).
    static inline const QString LogRegistered = QStringLiteral(" Регистрация нового ника: ");
    // Each log label starts with a space to stand apart from the date and time before it. The
    // request and leave labels end in "от " so the member after them reads apart too.
    static inline const QString LogJoined = QStringLiteral(" Авторизовался: ");
    static inline const QString LogPrivate = QStringLiteral(" Послано приватное сообщение от: ");
    static inline const QString LogHistoryRequest =
        QStringLiteral(" Сделан запрос на показ истории чата: от ");
    static inline const QString LogListRequest =
        QStringLiteral(" Сделан запрос на показ списка пользователей чата: от ");
    static inline const QString LogLeft = QStringLiteral(" Из чата вышел: от ");
};
