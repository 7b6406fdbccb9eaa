#include "chat/chatregistrationsfile.h"

#include "chat/chatfilecommon.h"
#include "chat/chatnicks.h"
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

namespace {

// The list parsed once per version of its text: every command that names a member by
// nick or shows registered nicks asks it, and it only grows.
struct RegistrationTable
{
    QString text; // the text parsed: the storage layer hands out this same shared text
                  // while the file is unchanged
    QList<Registration> list;
    QHash<QString, QString> firstNick;            // number -> nick of its first line
    QHash<QString, qsizetype> firstOfUin;         // number -> its first line
    QHash<QString, QList<qsizetype>> linesOfNick; // nick -> its lines, in file order
    QHash<QString, QStringList> uinsOfStoredNick; // stored form -> the numbers, in file order
};

const RegistrationTable &registrationTable()
{
    static RegistrationTable table;
    const QString text = TextFile::readAll(RegistrationList::FilePath);
    if (text.isSharedWith(table.text))
        return table;
    // A copy read afresh (a storage layer started anew): an equal text needs no parse.
    if (text.size() == table.text.size() && text == table.text) {
        table.text = text;
        return table;
    }
    table = RegistrationTable{text, {}, {}, {}, {}, {}};
    const QStringList lines = TextFile::splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        if (line.isEmpty())
            continue;
        const std::optional<Registration> registration = Registration::parse(line);
        if (!registration) {
            ChatFiles::reportSkipped(RegistrationList::FilePath, n, line,
                                     TextFile::missingSeparator(ChatFiles::Dash));
            continue;
        }
        const qsizetype at = table.list.size();
        table.list.append(*registration);
        if (!table.firstOfUin.contains(registration->uin)) {
            table.firstOfUin.insert(registration->uin, at);
            table.firstNick.insert(registration->uin, registration->nick);
        }
        table.linesOfNick[registration->nick].append(at);
        table.uinsOfStoredNick[ChatNicks::storedForm(registration->nick)].append(registration->uin);
    }
    return table;
}

} // namespace

QList<Registration> RegistrationList::registrations()
{
    return registrationTable().list;
}

std::optional<Registration> RegistrationList::find(const QString &uin)
{
    const RegistrationTable &table = registrationTable();
    const auto it = table.firstOfUin.constFind(uin);
    if (it == table.firstOfUin.constEnd())
        return std::nullopt;
    return table.list.at(it.value());
}

std::optional<Registration> RegistrationList::findByNick(const QString &nick)
{
    const RegistrationTable &table = registrationTable();
    const auto it = table.linesOfNick.constFind(nick);
    if (it == table.linesOfNick.constEnd())
        return std::nullopt;
    return table.list.at(it.value().front());
}

QList<Registration> RegistrationList::allByNick(const QString &nick)
{
    const RegistrationTable &table = registrationTable();
    QList<Registration> found;
    for (const qsizetype at : table.linesOfNick.value(nick))
        found.append(table.list.at(at));
    return found;
}

QStringList RegistrationList::uinsByStoredNick(const QString &storedNick)
{
    return registrationTable().uinsOfStoredNick.value(storedNick);
}

QHash<QString, QString> RegistrationList::firstNicks()
{
    return registrationTable().firstNick;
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
