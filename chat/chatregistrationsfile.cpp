#include "chat/chatregistrationsfile.h"

#include "chat/chatfilecommon.h"
#include "storage/textfile.h"

#include <algorithm>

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
// nick or shows registered nicks asks it, and it only grows. A nick or number on more
// than one line is rare: the indexes hold the first line, the others stand apart.
struct RegistrationTable
{
    QString text; // the text parsed: the storage layer hands out this same shared text
                  // while the file is unchanged
    QList<Registration> list;
    QHash<QString, qsizetype> firstOfUin;              // number -> its first line
    QHash<QString, qsizetype> firstOfNick;             // nick -> its first line
    QMultiHash<QString, qsizetype> laterOfNick;        // nick -> its further lines
    QHash<QString, QString> holderOfStored;            // stored form -> the first number
    QHash<QString, QString> otherOfStored;             // stored form -> a second number, if any
    std::optional<QHash<QString, QString>> firstNicks; // made when first asked
};

RegistrationTable &registrationTable()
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
    table = RegistrationTable{};
    table.text = text;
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
        if (!table.firstOfUin.contains(registration->uin))
            table.firstOfUin.insert(registration->uin, at);
        if (table.firstOfNick.contains(registration->nick))
            table.laterOfNick.insert(registration->nick, at);
        else
            table.firstOfNick.insert(registration->nick, at);
        const QString stored = ChatFiles::storedForm(registration->nick);
        const auto holder = table.holderOfStored.constFind(stored);
        if (holder == table.holderOfStored.constEnd())
            table.holderOfStored.insert(stored, registration->uin);
        else if (holder.value() != registration->uin && !table.otherOfStored.contains(stored))
            table.otherOfStored.insert(stored, registration->uin);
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
    const auto it = table.firstOfNick.constFind(nick);
    if (it == table.firstOfNick.constEnd())
        return std::nullopt;
    return table.list.at(it.value());
}

QList<Registration> RegistrationList::allByNick(const QString &nick)
{
    const RegistrationTable &table = registrationTable();
    const auto first = table.firstOfNick.constFind(nick);
    if (first == table.firstOfNick.constEnd())
        return {};
    QList<qsizetype> lines = table.laterOfNick.values(nick);
    lines.append(first.value());
    std::sort(lines.begin(), lines.end());
    QList<Registration> found;
    for (const qsizetype at : std::as_const(lines))
        found.append(table.list.at(at));
    return found;
}

bool RegistrationList::storedNickHeldByAnother(const QString &storedNick, const QString &uin)
{
    const RegistrationTable &table = registrationTable();
    const auto holder = table.holderOfStored.constFind(storedNick);
    if (holder == table.holderOfStored.constEnd())
        return false;
    return holder.value() != uin || table.otherOfStored.contains(storedNick);
}

QHash<QString, QString> RegistrationList::firstNicks()
{
    // Asked by the history of a member who is shown nicks, not numbers: made once per
    // version of the list.
    RegistrationTable &table = registrationTable();
    if (!table.firstNicks) {
        QHash<QString, QString> nicks;
        nicks.reserve(table.firstOfUin.size());
        for (auto it = table.firstOfUin.cbegin(); it != table.firstOfUin.cend(); ++it)
            nicks.insert(it.key(), table.list.at(it.value()).nick);
        table.firstNicks = std::move(nicks);
    }
    return *table.firstNicks;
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
