#pragma once

#include <QString>

#include <optional>

// The lines of the day's connection log (ConnectionLogFile writes them): newest first,
// nothing reads them back.
namespace ConnectionLog {

inline const QString LogInText = QStringLiteral("Вы подключились к серверу.");
inline const QString LogOffText = QStringLiteral("Вы отключились от сервера.");

// Lines of the log-ins and sessions that ended without the operator; %1 is the number.
inline const QString RefusedText = QStringLiteral("Сервер отказал во входе номеру %1, код ошибки: %2.");
inline const QString NoConnectionText = QStringLiteral("Вход номера %1 прерван: нет соединения с сервером.");
inline const QString LoginClosedText =
    QStringLiteral("Вход номера %1 прерван: сервер входа закрыл соединение без ответа.");
inline const QString SignOnCutText = QStringLiteral("Вход номера %1 прерван: сервер закрыл соединение.");
inline const QString TimedOutText = QStringLiteral("Вход номера %1 прерван: сервер не ответил вовремя.");
inline const QString SessionClosedText = QStringLiteral("Сервер разорвал соединение номера %1.");
inline const QString SignedOffText = QStringLiteral("Сервер отключил номер %1.");
inline const QString AnotherClientText =
    QStringLiteral("Сервер отключил номер %1: с этим номером вошёл другой клиент.");
inline const QString UnmetRateText =
    QStringLiteral("Номер %1: сервер задал ограничение скорости, которого нельзя соблюсти (класс %2); номер "
                   "войдёт заново.");
// When a bot that is down logs in again: %1 is the number, %2 the time.
inline const QString NextAttemptText = QStringLiteral("Номер %1 войдёт заново в %2.");
inline const QString ProbeLostText =
    QStringLiteral("Пробное сообщение номера %1 не вернулось: соединение считается потерянным.");

// The outbox of a number: %1 is the number.
inline const QString BacklogText =
    QStringLiteral("Номер %1: ждут отправки %2 сообщений, больше, чем сервер пропускает за минуту; "
                   "ответы задерживаются.");
inline const QString BacklogClearedText = QStringLiteral("Номер %1: все ждавшие сообщения отправлены.");
inline const QString DroppedText = QStringLiteral(
    "Номер %1: для %2 ждало слишком много его сообщений; самые старые из них (%3) не будут отправлены.");
inline const QString DroppedOthersText = QStringLiteral(
    "Номер %1: для %2 ждало слишком много сообщений от %3; самые старые из них (%4) не будут отправлены.");
inline const QString NotQueuedText = QStringLiteral(
    "Номер %1: для %2 ждёт больше, чем можно держать; новое сообщение от %3 не будет отправлено.");
// How the two lines above name a cause that is not a user.
inline const QString BotCauseText = QStringLiteral("бота");
inline const QString OperatorCauseText = QStringLiteral("оператора");
// What waited at a stop: kept for the next start, and what that start did with it.
inline const QString WaitingKeptText =
    QStringLiteral("При выходе ждали отправки %1 текстов; они сохранены и уйдут после следующего запуска.");
inline const QString WaitingNotKeptText =
    QStringLiteral("При выходе ждали отправки %1 текстов; сохранить их не удалось, они не будут отправлены.");
inline const QString WaitingRestoredText =
    QStringLiteral("Сохранённые при выходе тексты: %1 будут отправлены, %2 ждали дольше десяти минут и не "
                   "будут отправлены.");
inline const QString StaleDroppedText =
    QStringLiteral("Номер %1: %2 сообщений ждали отправки дольше десяти минут и не будут отправлены.");

// The refusal line: the error code of the login reply as four hex digits.
QString refusedLine(const QString &number, std::optional<quint16> errorCode);

// "host:port", and ": reason" after it when there is one.
QString serverText(const QString &host, int port, const QString &reason);
// A log-in's line with the server it was cut at, before the line's closing period.
QString withServer(const QString &line, const QString &server);

} // namespace ConnectionLog
