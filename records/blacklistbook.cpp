#include "records/blacklistbook.h"

#include "core/cp1251.h"
#include "files/chatbanlist.h"
#include "files/userblacklist.h"
#include "records/linesplice.h"
#include "storage/listfile.h"
#include "storage/textfile.h"

BlacklistBook::BlacklistBook(QObject *parent)
    : QObject(parent)
{}

QList<BlacklistBook::Row> BlacklistBook::rows()
{
    const QList<UserBlacklist::Entry> users = UserBlacklist::entries();
    const QList<ChatBanList::Entry> bans = ChatBanList::entries();
    QList<Row> result;
    result.reserve(users.size() + bans.size());
    for (const UserBlacklist::Entry &entry : users) {
        if (!entry.number.isEmpty())
            result.append({entry.number, entry.until, entry.reason, false});
    }
    for (const ChatBanList::Entry &entry : bans) {
        if (!entry.number.isEmpty())
            result.append({entry.number, entry.until, entry.reason, true});
    }
    return result;
}

bool BlacklistBook::numberBegins(QStringView line, const QString &number)
{
    return line.startsWith(number) && line.sliced(number.size()).startsWith(ListFile::Separator);
}

BlacklistBook::SaveOutcome BlacklistBook::save(SaveMode mode, const QString &number, const QString &until,
                                               const QString &reason)
{
    TextFile::ensureFolder(QStringLiteral("\\Списки пользователей"));
    const UserBlacklist::Entry entry{number, until, reason};
    if (!UserBlacklist::refusal(entry).isEmpty())
        return SaveOutcome::FieldsMissing;
    // Written as it is, such a reason would come back with question marks.
    if (!Cp1251::canEncode(reason))
        return SaveOutcome::NotEncodable;
    const Row row{number, until, reason, false};
    const QString head = number + ListFile::Separator;
    if (mode == SaveMode::Add) {
        if (TextFile::readState(UserBlacklist::FilePath) == TextFile::ReadState::Unreadable)
            return SaveOutcome::NotWritten;
        bool appendable = false;
        {
            // Only the lines that begin with the number are looked at.
            const LineSplice::File file = LineSplice::File::of(UserBlacklist::FilePath);
            if (file.isPlain() && !file.linesStartingWith(head).isEmpty())
                return SaveOutcome::NumberListed;
            // The ban check stops at an empty line: such a file is rewritten by its owner.
            appendable = file.isPlain() && !file.hasEmptyLines();
        }
        if (appendable) {
            if (!TextFile::appendLine(UserBlacklist::FilePath, UserBlacklist::formatLine(entry)))
                return SaveOutcome::NotWritten;
        } else {
            if (UserBlacklist::contains(number))
                return SaveOutcome::NumberListed;
            if (!UserBlacklist::add(entry))
                return SaveOutcome::NotWritten;
        }
        Q_EMIT added(row);
        return SaveOutcome::Saved;
    }
    // Every line of the number gets the new date and reason, where it stands.
    bool found = false;
    const LineSplice::Outcome outcome = LineSplice::edit(
        UserBlacklist::FilePath,
        [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
            const QList<LineSplice::Range> lines = file.linesStartingWith(head);
            found = !lines.isEmpty();
            if (!found)
                return std::nullopt;
            const QByteArray bytes = file.encoded(UserBlacklist::formatLine(entry));
            QList<LineSplice::Splice> splices;
            for (const LineSplice::Range &line : lines)
                splices.append({line.start, line.end, bytes});
            return splices;
        },
        LineSplice::Option::DropsEmptyLines);
    if (outcome == LineSplice::Outcome::NotPlain) {
        if (!UserBlacklist::change(entry, &found))
            return SaveOutcome::NotWritten;
    } else if (outcome == LineSplice::Outcome::Failed) {
        return SaveOutcome::NotWritten;
    }
    if (!found)
        return SaveOutcome::NotListed;
    Q_EMIT replaced(row);
    return SaveOutcome::Saved;
}

bool BlacklistBook::remove(const Row &row)
{
    bool done = false;
    if (row.chatBan) {
        done = bool(ChatBanList::removeNumber(row.number));
    } else if (TextFile::readState(UserBlacklist::FilePath) == TextFile::ReadState::Missing) {
        // A user blacklist deleted meanwhile holds nothing more to delete.
        done = true;
    } else {
        // The number's lines are cut out where they stand; nothing to lift is no failure.
        const QString head = row.number + ListFile::Separator;
        const LineSplice::Outcome outcome = LineSplice::edit(
            UserBlacklist::FilePath,
            [&](const LineSplice::File &file) -> std::optional<QList<LineSplice::Splice>> {
                const QList<LineSplice::Range> lines = file.linesStartingWith(head);
                if (lines.isEmpty())
                    return std::nullopt;
                QList<LineSplice::Splice> splices;
                for (const LineSplice::Range &line : lines)
                    splices.append({line.start, line.next, {}});
                return splices;
            },
            LineSplice::Option::RemovedWhenEmpty | LineSplice::Option::DropsEmptyLines);
        done = outcome == LineSplice::Outcome::NotPlain ? UserBlacklist::lift(row.number)
                                                        : outcome != LineSplice::Outcome::Failed;
    }
    if (done)
        Q_EMIT removed(row);
    return done;
}

std::optional<int> BlacklistBook::find(const QList<Row> &rows, const QString &number, int from)
{
    for (int i = std::max(from, 0); i < rows.size(); ++i) {
        if (rows.at(i).number == number)
            return i;
    }
    return std::nullopt;
}

QString BlacklistBook::searchPrompt()
{
    return QStringLiteral("Найден номер. Что вы хотите сдлеать:\r\n0 - искать дальше\r\n"
                          "1 - просмотреть информацию\r\n2 - удалить");
}
