#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The people of the moderation tests' chat: staff of each rank and two plain members, each
// signed up under his nick.
struct ChatPerson
{
    QString uin;
    QString nick;
    QString rank; // as the staff file names it; empty for a plain member
};

namespace ChatPeople {

inline const ChatPerson Admin{QStringLiteral("700001"), QStringLiteral("Админ"),
                              QStringLiteral("Администратор")};
inline const ChatPerson Moder{QStringLiteral("700002"), QStringLiteral("Модер"), QStringLiteral("Модератор")};
inline const ChatPerson Premod{QStringLiteral("700003"), QStringLiteral("Премод"),
                               QStringLiteral("Премодератор")};
inline const ChatPerson Borya{QStringLiteral("700004"), QStringLiteral("Боря"), {}};
inline const ChatPerson Vasya{QStringLiteral("700005"), QStringLiteral("Вася"), {}};

// The staff file's lines for the staff among people, in their order.
inline QStringList staffLines(const QList<ChatPerson> &people)
{
    QStringList lines;
    for (const ChatPerson &person : people) {
        if (!person.rank.isEmpty())
            lines.append(person.rank + QLatin1Char(':') + person.uin);
    }
    return lines;
}

} // namespace ChatPeople
