#include "chat/chatregistrationsfile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

QString Registration::line() const
{
    return uin + ChatFiles::Dash + nick;
}

std::optional<Registration> Registration::parse(const QString &line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return std::nullopt;
    return Registration{line.left(blank), line.mid(blank + 3)};
}

QList<Registration> RegistrationList::registrations()
{
    QList<Registration> list;
    ChatFiles::forFilledLines(FilePath, [&list](qsizetype n, const QString &line) {
        if (std::optional<Registration> registration = Registration::parse(line))
            list.append(*registration);
        else
            ChatFiles::reportSkipped(FilePath, n, line, TextFile::missingSeparator(ChatFiles::Dash));
    });
    return list;
}

std::optional<Registration> RegistrationList::find(const QString &uin)
{
    for (const Registration &registration : registrations()) {
        if (registration.uin == uin)
            return registration;
    }
    return std::nullopt;
}

std::optional<Registration> RegistrationList::findByNick(const QString &nick)
{
    for (const Registration &registration : registrations()) {
        if (registration.nick == nick)
            return registration;
    }
    return std::nullopt;
}

bool RegistrationList::add(const Registration &registration)
{
    const QString line = registration.line();
    return bool(TextFile::updateLines(
        FilePath,
        [&line](QStringList &lines) {
            lines.removeAll(QString());
            lines.append(line);
            return true;
        },
        TextFile::Option::KeepsLines));
}
