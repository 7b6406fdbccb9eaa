#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The bot's own ICQ numbers: the main number and every secondary number. A message from
// one of them is never answered, and nothing is ever forwarded to one: two bots that
// answer each other never stop.
namespace OwnNumbers {

// A number text (blanks around it allowed) as a value: 1 to 15 ASCII digits. Leading
// zeros do not make another number.
std::optional<qint64> value(QStringView number);

// The session notes each number it logs in with, once, and forgets its numbers when it
// goes: a number is the bot's own while some session holds it.
void noteLogin(const QString &number);
void forgetLogin(const QString &number);

// A number a session logged in with, or a number of the distribution list.
bool isOwn(QStringView number);
// isOwn(), or the stored auto-login number, or the number the login window remembers:
// what the operator's windows refuse as a target even before the first log-in.
bool isBotNumber(QStringView number);

} // namespace OwnNumbers
