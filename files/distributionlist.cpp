/*
 * Parses and rewrites the bot list file. load() records the file's state and hands its lines to
 * take(), which turns each line into an Entry that remembers its line position, reports and sets
 * aside lines it cannot parse, and stops at the first empty line. accounts(), entryForSlot() and
 * slotForNumber() only search the parsed entries. changeCount() edits one count inside
 * TextFile::updateLines and first reparses when the file's lines differ from the ones held, so the
 * lines it does not touch are written back as they stood. write() replaces the whole file from a
 * list of accounts.
 */
#include "files/distributionlist.h"

#include "core/cp1251.h"
#include "core/loginnumber.h"

#include <algorithm>
#include <limits>

std::optional<qint32> DistributionList::loginNumber(const QString &text)
{
    return LoginNumber::fromText(text);
}

std::optional<DistributionList::PasswordProblem> DistributionList::passwordProblem(const QString &password)
{
    if (password.isEmpty())
        return PasswordProblem::Empty;
    // isSpace() refuses tabs and other Unicode blanks as well, not only the ' ' that parseLine
    // splits on.
    for (const QChar c : password) {
        if (c.isSpace())
            return PasswordProblem::HasBlank;
    }
    // Any length: the login packet roasts a password cyclically.
    if (!Cp1251::canEncode(password))
        return PasswordProblem::NotStorable;
    return std::nullopt;
}

std::optional<DistributionList::Entry> DistributionList::parseLine(const QString &line)
{
    // A NUL reads as the blank every rewrite puts in its place, so a line says the same
    // before and after the counts are rewritten.
    QString blanked = line;
    blanked.replace(QChar(0), QLatin1Char(' '));
    // Runs of blanks give no empty fields: "3  123456 pw" splits into "3", "123456", "pw", and the
    // count stays 0.
    const QStringList fields = blanked.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 3)
        return std::nullopt;
    Entry entry;
    bool ok = false;
    entry.index = fields.at(0).toInt(&ok);
    // Slot 1 is never listed, so "1 123456 pw" is left out, as is any index that is not a number.
    if (!ok || entry.index < 2 || entry.index > MaxSlot)
        return std::nullopt;
    entry.number = fields.at(1);
    if (!isLoginNumber(entry.number))
        return std::nullopt;
    entry.password = fields.at(2);
    // A count that is not a number reads as 0, a negative one such as "-5" is raised to 0 by the
    // max below, and any fields after the fourth are ignored.
    if (fields.size() >= 4) {
        entry.count = fields.at(3).toInt(&ok);
        if (!ok)
            entry.count = 0;
    }
    entry.count = std::max(entry.count, 0);
    return entry;
}

QString DistributionList::formatLine(const Entry &entry)
{
    const QChar blank(QLatin1Char(' '));
    return QString::number(entry.index) + blank + entry.number + blank + entry.password + blank +
           QString::number(entry.count);
}

QStringList DistributionList::fileLines(const QList<Account> &accounts)
{
    QStringList lines;
    lines.reserve(accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i)
        lines.append(formatLine({int(i) + 2, accounts.at(i).number, accounts.at(i).password, 0, int(i)}));
    return lines;
}

DistributionList::State DistributionList::state()
{
    switch (TextFile::readState(FilePath)) {
    case TextFile::ReadState::Missing:
        return State::Missing;
    case TextFile::ReadState::Unreadable:
        return State::Unreadable;
    case TextFile::ReadState::Readable:
        break;
    }
    // Only a readable file gets here, and one with no text at all counts as Empty.
    return TextFile::readAll(FilePath).isEmpty() ? State::Empty : State::Listed;
}

DistributionList DistributionList::load()
{
    DistributionList list;
    list.m_state = state();
    list.take(TextFile::readLines(FilePath));
    return list;
}

void DistributionList::take(const QStringList &lines)
{
    DistributionList &list = *this;
    list.m_lines = lines;
    list.m_entries.clear();
    list.m_skipped.clear();
    for (int n = 0; n < list.m_lines.size(); ++n) {
        const QString &line = list.m_lines.at(n);
        // Lines after the first empty one stay in m_lines, so a rewrite keeps them, but they are
        // never parsed.
        if (line.isEmpty())
            break;
        std::optional<Entry> entry = parseLine(line);
        if (!entry) {
            // Never the password in a report: the line's number is enough to find it.
            const QString trouble = TextFile::lineTrouble(line);
            TextFile::reportBadLine(
                FilePath, n + 1,
                trouble.isEmpty() ? QStringLiteral("нужны номер бота, UIN и пароль через пробел") : trouble);
            list.m_skipped.append(line);
            continue;
        }
        // changeCount uses this position to replace exactly this line in m_lines.
        entry->line = n;
        list.m_entries.append(*entry);
    }
}

bool DistributionList::isEmpty()
{
    const State now = state();
    return now == State::Missing || now == State::Empty;
}

QList<DistributionList::Account> DistributionList::accounts() const
{
    QList<Account> found;
    found.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        found.append({entry.number, entry.password});
    return found;
}

std::optional<DistributionList::Entry> DistributionList::entryForSlot(int slot) const
{
    for (const Entry &entry : m_entries) {
        if (entry.index == slot)
            return entry;
    }
    return std::nullopt;
}

int DistributionList::slotForNumber(const QString &number) const
{
    const std::optional<qint32> wanted = loginNumber(number);
    // Both misses return slot 1, so a caller cannot tell an unparseable number from an unlisted
    // one.
    if (!wanted)
        return 1;
    for (const Entry &entry : m_entries) {
        // Compares parsed values, not texts, so two spellings match whenever loginNumber gives
        // them the same value.
        if (loginNumber(entry.number) == wanted)
            return entry.index;
    }
    return 1;
}

bool DistributionList::changeCount(int slot, int delta)
{
    // The change goes onto the file as it is when written: a count the operator set
    // since the list was loaded is the one changed.
    return bool(TextFile::updateLines(
        FilePath,
        [&](QStringList &lines) {
            // A file changed on disk since load is parsed again, so the edit lands on the current
            // entries and line positions.
            if (lines != m_lines)
                take(lines);
            bool found = false;
            // There is no break: every entry listing this slot has its count changed.
            for (Entry &entry : m_entries) {
                if (entry.index != slot)
                    continue;
                found = true;
                // A hand-edited count may stand at the top of the range: it stays there.
                entry.count =
                    int(std::clamp<qint64>(qint64(entry.count) + delta, 0, std::numeric_limits<int>::max()));
                m_lines[entry.line] = formatLine(entry);
            }
            // Every line goes back unchanged except the reformatted entries, and skipped lines
            // stay as well.
            lines = m_lines;
            return found;
        },
        TextFile::Option::OwnerOnly));
}

TextFile::Result DistributionList::write(const QList<Account> &accounts)
{
    // An empty list would leave no bots, so the old file is kept instead.
    if (accounts.isEmpty())
        return {false, QStringLiteral("no bot numbers")};
    // Storage refuses to rewrite an unreadable file too; say so in the result.
    if (TextFile::readState(FilePath) == TextFile::ReadState::Unreadable)
        return {false, QStringLiteral("%1 cannot be read").arg(TextFile::filePath(FilePath))};
    return TextFile::writeLines(FilePath, fileLines(accounts), TextFile::Option::OwnerOnly);
}
