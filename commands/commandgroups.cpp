/*
 * Manages the group list, the numbers tied to each group, and the copying of single commands
 * between per-group folders, each operation returning the editor's Result. CommandGroups checks a
 * name with refusalOf() before add() appends it, and remove() rewrites the list over the version
 * read, removing the folder once the list empties. CommandImport splits a copy into prepare(),
 * which checks and reads everything up front into a Copy, and carryOut(), which writes the command
 * file and lists it in the target's index only if it is not listed already.
 */
#include "commands/commandgroups.h"

#include "core/cp1251.h"
#include "core/programfolder.h"
#include "files/groupnumbers.h"
#include "storage/textfile.h"

#include <QDir>

using CommandEditor::Outcome;
using CommandEditor::Result;

namespace {

Result groupFileFailed(Outcome outcome, const QString &programPath)
{
    return {outcome, TextFile::filePath(programPath)};
}

bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Control characters such as a tab or CR are refused even where CommandBase accepts the
        // name.
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool groupFileUnreadable(const QString &programPath)
{
    return TextFile::readState(programPath) == TextFile::ReadState::Unreadable;
}

// The lines of a list file that name something, in file order.
QStringList namingLines(const QString &programPath)
{
    QStringList lines = TextFile::readLines(programPath);
    // Empty lines name nothing and are dropped; other lines keep their order and duplicates.
    lines.removeAll(QString());
    return lines;
}

} // namespace

namespace CommandGroups {

NameRefusal refusalOf(const QString &name)
{
    if (name.isEmpty())
        return NameRefusal::Empty;
    // The common group is refused as BuiltIn even though its name is otherwise usable.
    if (name == CommandBase::CommonGroup)
        return NameRefusal::BuiltIn;
    if (!isUsableFileName(name))
        return NameRefusal::Unusable;
    return NameRefusal::None;
}

bool isUsableFileName(const QString &name)
{
    return CommandBase::isUsableGroupName(name) && !holdsControlCharacter(name);
}

QStringList groups()
{
    return namingLines(FilePath);
}

Result add(const QString &name)
{
    if (refusalOf(name) != NameRefusal::None)
        return {Outcome::BadName, {}};
    // Checked before any folder is made, so a refused name leaves the disk untouched.
    if (!Cp1251::canEncode(name))
        return {Outcome::NotEncodable, {}};
    // An unreadable list is reported before anything is created or appended.
    if (groupFileUnreadable(FilePath))
        return groupFileFailed(Outcome::Unreadable, FilePath);
    // A failed folder shows as the failed append below.
    (void)TextFile::ensureFolder(Folder);
    (void)TextFile::ensureFolder(CommandBase::Folder);
    if (!TextFile::appendLine(FilePath, name))
        return groupFileFailed(Outcome::WriteFailed, FilePath);
    return {};
}

Result remove(const QString &name)
{
    if (groupFileUnreadable(FilePath))
        return groupFileFailed(Outcome::Unreadable, FilePath);
    // Over the version read: groups the operator added meanwhile stay.
    bool emptied = false;
    const TextFile::Result result = TextFile::updateLines(
        FilePath,
        [&](QStringList &lines) {
            // removeAll drops every line equal to name, duplicates included; returning true lets
            // the rewrite go ahead.
            lines.removeAll(name);
            emptied = lines.isEmpty();
            return true;
        },
        TextFile::Option::RemovedWhenEmpty);
    if (!result)
        return groupFileFailed(Outcome::WriteFailed, FilePath);
    // Only an emptied list, which RemovedWhenEmpty deletes, leads on to removing the folder.
    if (!emptied)
        return {};
    // The folder stays while it holds other files, such as the numbers file.
    QDir().rmdir(ProgramFolder::path(Folder));
    return {};
}

QStringList numbersOf(const QString &group)
{
    return GroupNumbers::numbersOf(group);
}

Result addNumber(const QString &typed, const QString &group, QString *stored)
{
    const QString number = GroupNumbers::normalizedNumber(typed);
    // A typed number that normalizes to nothing is refused as BadName before any write.
    if (number.isEmpty())
        return {Outcome::BadName, {}};
    if (!GroupNumbers::add(number, group))
        return groupFileFailed(Outcome::WriteFailed, GroupNumbers::FilePath);
    // stored may be null and receives the normalized form only on success.
    if (stored)
        *stored = number;
    return {};
}

Result removeNumber(const QString &number)
{
    if (!GroupNumbers::removeNumber(number))
        return groupFileFailed(Outcome::WriteFailed, GroupNumbers::FilePath);
    return {};
}

} // namespace CommandGroups

namespace CommandImport {

QString indexFile(const QString &group)
{
    return commandFile(group, IndexName);
}

QString commandFile(const QString &group, const QString &name)
{
    // Either part being unusable yields an empty path, which callers treat as no file; group "A"
    // and name "B" give Folder\A\B.txt.
    if (!CommandGroups::isUsableFileName(group) || !CommandGroups::isUsableFileName(name))
        return {};
    return CommandBase::Folder + QLatin1Char('\\') + group + QLatin1Char('\\') + name +
           QStringLiteral(".txt");
}

QStringList commands(const QString &group)
{
    const QString index = indexFile(group);
    if (index.isEmpty())
        return {};
    return namingLines(index);
}

Copy prepare(const QString &source, const QString &target, const QString &name)
{
    Copy copy;
    copy.source = source;
    copy.target = target;
    copy.name = name;
    // The refusals are tried in order and the first one stops the preparation; content is read
    // only after every check passes.
    if (name.isEmpty() || source.isEmpty() || target.isEmpty()) {
        copy.refusal = Refusal::Incomplete;
        return copy;
    }
    if (source == target) {
        copy.refusal = Refusal::SameGroup;
        return copy;
    }
    const QString sourceFile = commandFile(source, name);
    const QString index = indexFile(target);
    if (sourceFile.isEmpty() || index.isEmpty() ||
        TextFile::readState(sourceFile) != TextFile::ReadState::Readable) {
        copy.refusal = Refusal::NoSource;
        return copy;
    }
    if (groupFileUnreadable(index)) {
        copy.read = groupFileFailed(Outcome::Unreadable, index);
        return copy;
    }
    copy.content = TextFile::readBytes(sourceFile);
    // listed lets carryOut() skip the index append when the target already names this command.
    copy.listed = TextFile::readLines(index).contains(name);
    return copy;
}

Result carryOut(const Copy &copy)
{
    // A stopped copy whose read holds no failure is reported as NotFound; a read failure is
    // returned as it stands.
    if (!copy)
        return copy.read ? Result{Outcome::NotFound, {}} : copy.read;
    const QString targetFile = commandFile(copy.target, copy.name);
    // The command file is written before the index line, so a failed write leaves the index
    // unchanged.
    if (!TextFile::writeBytes(targetFile, copy.content))
        return groupFileFailed(Outcome::WriteFailed, targetFile);
    if (copy.listed)
        return {};
    const QString index = indexFile(copy.target);
    if (!TextFile::appendLine(index, copy.name))
        return groupFileFailed(Outcome::WriteFailed, index);
    return {};
}

} // namespace CommandImport
